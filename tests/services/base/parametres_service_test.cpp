/*
 * Tests a shop's settings service against a live MariaDB server, checking both what its calls
 * return and what the tables then hold. The fixture has two ways into the base: a root connection
 * that prepares and reads rows directly, and a second connection on which the service runs, so a
 * fault that cancels out between the service's own write and read still shows. The settings table
 * is copied aside before a test and put back after it, and trial rows are cleared at both ends.
 * User writes also need a session, made from a fresh acting account whose rights decide the
 * outcome.
 */
#include "support/base_test.h"
#include "support/compte_acteur.h"

#include "core/utils/mot_de_passe.h"
#include "services/base/parametres_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Rows made by these tests carry this prefix (logins: "essai_"), so that the shop's own
// rows are never touched. The settings row is copied aside and put back after each test.
const QString prefixe = QStringLiteral("ESSAI ");

// The order in SetUp and TearDown matters: the settings are copied before a test can touch them,
// and the cleanup runs before the acting account is made, because it deletes the acting accounts
// too.
class ParametresServiceBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        sql("CREATE DATABASE IF NOT EXISTS tarmelon_essais");
        // A copy left by a run that stopped before its TearDown would make the CREATE TABLE below
        // fail.
        sql("DROP TABLE IF EXISTS tarmelon_essais.boutiques_copie");
        // This form copies columns and rows but no keys or constraints, which is enough here:
        // TearDown reads the rows back with SELECT * and so needs the same columns in the same
        // order.
        sql("CREATE TABLE tarmelon_essais.boutiques_copie AS SELECT * FROM boutiques");
        // Set once the copy exists. TearDown empties the settings table only if this is true;
        // without the check, a SetUp that broke off earlier would lose the shop's row with nothing
        // to put back.
        copieFaite = true;
        // Rows left by an interrupted run would upset the exact name lists and counts that the
        // tests expect.
        nettoyer();
        db = std::make_unique<DatabaseServiceTest>();
        db->init(ServeurTest::actuel().motDePasseUtilisateur);
        // A fatal failure here skips the test body, but GoogleTest still calls TearDown, so the
        // settings copied above are put back.
        ASSERT_TRUE(db->connecte());
        service = std::make_unique<ParametresService>(*db);
        // Must come after nettoyer(), which deletes the logins starting with "acteur_essai_". No
        // list of codes is given, so the account has the defaults of its role.
        administrateur = sessionDe(QStringLiteral("admin"));
    }

    // Also runs after a SetUp that stopped halfway, so each step has to cope with members that
    // were never filled.
    void TearDown() override
    {
        // The service was built on *db, so it is released before the connection it uses.
        service.reset();
        db.reset();
        // Without a root connection no SQL can run, and without the copy the DELETE below could
        // not be undone.
        if (!root || !copieFaite) return;
        nettoyer();
        // The whole table is emptied, not just row 1, because a test may have given the row
        // another id; restoring beside it would leave two shops.
        sql("DELETE FROM boutiques");
        sql("INSERT INTO boutiques SELECT * FROM tarmelon_essais.boutiques_copie");
        sql("DROP TABLE tarmelon_essais.boutiques_copie");
    }

    // In the LIKE patterns the C++ text \\_ reaches SQL as \_, a real underscore, where a bare _
    // would match any character. A pattern is anchored at the start, so 'essai\_%' does not match
    // "acteur_essai_1": tests can delete their target users by that pattern and keep the acting
    // accounts.
    void nettoyer()
    {
        sql("DELETE FROM utilisateurs WHERE login LIKE 'acteur\\_essai\\_%'");
        // Goes before the banks: while a row of this table refers to a bank, its foreign key
        // refuses the bank's deletion.
        sql("DROP TABLE IF EXISTS tarmelon_essais.ref_banque");
        sql("DELETE FROM banques WHERE nom LIKE 'ESSAI %'"); // accounts follow (ON DELETE CASCADE)
        sql("DELETE FROM caisses WHERE nom LIKE 'ESSAI %'");
        sql("DELETE FROM postes_travail WHERE nom LIKE 'ESSAI %'");
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_%'");
    }

    // Runs a statement as root, outside the service under test. Table names without a database
    // refer to the tested base; the copy and the helper table are named with theirs. Values go
    // through params, under names written :name in the text.
    ResultatSql sql(const char* texte, const ParametresSql& params = {})
    {
        return root->execute(QString::fromUtf8(texte), params);
    }
    // One value of the first row, or none.
    ValeurTexte valeur(const char* texte, const ParametresSql& params = {})
    {
        const ResultatSql r = sql(texte, params);
        // None has two meanings here: no row was found, or the first column is NULL. A test that
        // must tell them apart counts rows instead.
        return r.rows.isEmpty() ? std::nullopt : r.rows.first().valeur(0);
    }
    // Gives -1 when there is no value, so that a query that found nothing is not mistaken for a
    // true count of 0.
    qint64 compter(const char* texte, const ParametresSql& params = {})
    {
        return valeur(texte, params).value_or(QStringLiteral("-1")).toLongLong();
    }

    // The session of a new acting account of this role and own list (none: the role's
    // defaults), as its login would make it.
    SessionAuth sessionDe(const QString& role, const QList<int>& permissions = {})
    {
        // The counter grows with each call, giving "acteur_essai_1", then "acteur_essai_2", so
        // several acting accounts can exist in one test without a clash of logins. The fixture is
        // built anew for each test, so the count restarts once SetUp has removed the old accounts.
        return compteActeur(*root, QStringLiteral("acteur_essai_%1").arg(++acteurs), role, permissions);
    }

    // Keeps the rows whose nom starts with the trial prefix, in the order received, so a test can
    // still check the service's sorting on the result. Works for types that have a nom field.
    template <class T>
    static QList<T> desEssais(const QList<T>& liste)
    {
        QList<T> essais;
        std::copy_if(liste.begin(), liste.end(), std::back_inserter(essais),
                     [](const T& t) { return t.nom.startsWith(prefixe); });
        return essais;
    }
    // Drops the six characters of the prefix: "ESSAI Coris" becomes "Coris". Meant for lists
    // already filtered by desEssais(); other names would lose their first six characters as well.
    template <class T>
    static QStringList noms(const QList<T>& liste)
    {
        QStringList n;
        for (const T& t : liste) n << t.nom.mid(prefixe.size());
        return n;
    }

    RacineTest racine;
    std::unique_ptr<ConnexionMariaDb> root;
    bool copieFaite = false;
    // Declared before service: members are destroyed in reverse order, so the service also goes
    // first when TearDown has not released it.
    std::unique_ptr<DatabaseServiceTest> db;
    std::unique_ptr<ParametresService> service;
    SessionAuth administrateur; // every settings code from the role's defaults
    int acteurs = 0;
};

// ---------------------------------------------------------------------------------------
// Shop settings

Utilisateur nouvelUtilisateur(const QString& login, const QString& nom, const QString& prenom)
{
    Utilisateur u;
    u.login = login;
    u.nom = nom;
    u.prenom = prenom;
    // The id is left at its default, which makes a save create the user. A test that edits a user
    // first sets the id to that of the stored row.
    u.role = RoleUtilisateur::vendeur;
    return u;
}

// The two logo fields stay empty because a save does not write them; the round-trip test fills in
// the stored values before comparing. Designated initializers must follow the order in which
// ConfigCave declares its fields, and a field left out silently takes its default, so a new field
// needs a line here to be covered. The decimals 18.5, 2.5 and 12.25 have exact binary forms and
// can be compared with plain equality.
ConfigCave configurationComplete()
{
    // Every field away from its default, texts with quotes and accents.
    return ConfigCave{
        .nom = QStringLiteral("Cave l'Étoile"),
        .adresse = QStringLiteral("Rue 12.34, secteur \"4\""),
        .ville = QStringLiteral("Ouagadougou"),
        .pays = QStringLiteral("Burkina Faso"),
        .telephone = QStringLiteral("25 30 00 00"),
        .mobile1 = QStringLiteral("70 00 00 01"),
        .mobile2 = QStringLiteral("70 00 00 02"),
        .mobile3 = QStringLiteral("70 00 00 03"),
        .email = QStringLiteral("contact@exemple.bf"),
        .siteWeb = QStringLiteral("www.exemple.bf"),
        .devise = QStringLiteral("XOF"),
        .rccm = QStringLiteral("BF-OUA-2026-B-1"),
        .ifu = QStringLiteral("00012345X"),
        .numAutorisation = QStringLiteral("AUT-9"),
        .tva = 18.5,
        .mentionsLegales = QStringLiteral("Mentions\nsur deux lignes"),
        .enteteFacture = QStringLiteral("Vins — bières — sucreries"),
        .regimeFiscal = QStringLiteral("RSI"),
        .formatFacture = QStringLiteral("A5"),
        .logoUrl = {},
        .logoData = {},
        .logoSurTickets = false,
        .logoSurPdf = false,
        .signataire = QStringLiteral("La gérante"),
        .remiseActivee = true,
        .remiseDefautPct = 2.5,
        .magasinActif = true,
        .modeVenteCaisseActif = true,
        .routageCaisse = QStringLiteral("choisie"),
        .venteEnLotActivee = false,
        .venteEnLotVisiblePour = QStringLiteral("tous"),
        .venteEnLotCocheParDefaut = true,
        .venteEnLotProduitsSansColis = QStringLiteral("griser"),
        .affichageStockReserve = QStringLiteral("point"),
        .autoriserVenteStockReserve = true,
        .affichageStockType = QStringLiteral("physique"),
        .peremptionActivee = false,
        .seuilPeremptionJours = 30,
        .seuilStockMinimumDefaut = 12.25,
        .mobileMoneyActif = false,
        .carteActif = false,
        .etageBoutiqueActif = false,
        .etageMagasinActif = false,
        .conditionnementActif = false,
        .qteColisActif = false,
        .caissierUniqueActif = true,
        .avoirMonnaieValiditeValeur = 3,
        .avoirMonnaieValiditeUnite = QStringLiteral("mois"),
    };
}

TEST_F(ParametresServiceBd, ConfigurationAllerRetourDeChaqueChamp)
{
    // The logo and the backup host belong to other operations: a save leaves them alone.
    sql("UPDATE boutiques SET logo_url='/images/logo.png', logo_data='QUJD', "
        "sauvegarde_poste_maitre='PC-1' WHERE id=1");

    // Holds empty logo fields at the moment of the save, while the row has a logo. If the save
    // wrote them, the logo would be lost and the comparison below would fail.
    ConfigCave attendue = configurationComplete();
    ASSERT_TRUE(service->sauvegarderConfig(attendue));
    attendue.logoUrl = QStringLiteral("/images/logo.png");
    attendue.logoData = QStringLiteral("QUJD");
    // Compares the whole structure, so a single field that is lost, swapped with another or cut
    // short is enough to fail.
    EXPECT_EQ(service->getConfig(), attendue);
    // Read straight from the column: a switch inverted both on writing and on reading would pass
    // the comparison above.
    EXPECT_EQ(valeur("SELECT peremption_activee FROM boutiques WHERE id=1"), QStringLiteral("0"));
    EXPECT_EQ(service->getPosteMaitreSauvegarde(), QStringLiteral("PC-1"));

    // And back to the defaults: every switch flips the other way.
    ConfigCave defauts = ConfigCave::vide();
    // A second save with opposite switches catches a column that is not written at all, since it
    // would keep its value from the first save.
    ASSERT_TRUE(service->sauvegarderConfig(defauts));
    defauts.logoUrl = attendue.logoUrl;
    defauts.logoData = attendue.logoData;
    EXPECT_EQ(service->getConfig(), defauts);
    EXPECT_EQ(valeur("SELECT peremption_activee FROM boutiques WHERE id=1"), QStringLiteral("1"));
}

// Without row 1 the read falls back to the default configuration instead of failing, and the
// writes do not create the row. The values left in row 99 show that the updates are limited to id
// 1.
TEST_F(ParametresServiceBd, SansLigneUnRienNEstEcrit)
{
    // Only row 99 is left: it is not the settings row, so nothing reads or writes it.
    sql("UPDATE boutiques SET id=99, nom='Autre boutique', logo_data=NULL, sauvegarde_poste_maitre='PC-9' "
        "WHERE id=1");

    EXPECT_EQ(service->getConfig(), ConfigCave::vide());
    EXPECT_FALSE(service->sauvegarderConfig(configurationComplete()));
    EXPECT_EQ(service->uploadLogo(QByteArray("image")), std::nullopt);
    EXPECT_FALSE(service->definirPosteMaitreSauvegarde(QStringLiteral("PC-2")));
    EXPECT_EQ(service->getPosteMaitreSauvegarde(), std::nullopt);
    // Answers true where the other writes answer false: with no row 1 there is no logo left to
    // remove.
    EXPECT_TRUE(service->supprimerLogo());

    EXPECT_EQ(valeur("SELECT nom FROM boutiques WHERE id=99"), QStringLiteral("Autre boutique"));
    EXPECT_EQ(valeur("SELECT logo_data FROM boutiques WHERE id=99"), std::nullopt);
    EXPECT_EQ(valeur("SELECT sauvegarde_poste_maitre FROM boutiques WHERE id=99"), QStringLiteral("PC-9"));
    // Still a single row, so none of the refused writes inserted a settings row of its own.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM boutiques"), 1);
}

TEST_F(ParametresServiceBd, BaseInjoignableLecturesEchouentEcrituresRefusees)
{
    // A second database service, so that the fixture's own connection stays open for the last
    // check of the test.
    DatabaseServiceTest refuse;
    refuse.init(QStringLiteral("pas-le-bon-mot-de-passe"));
    // Has to stop the test when it fails: with a working connection the calls below would really
    // write, and supprimerBanque(1) could delete a bank of the shop that TearDown does not
    // restore.
    ASSERT_FALSE(refuse.connecte());
    ParametresService s(refuse);

    // Its reads fail, and say so; the shop's writes answer false, and those of the desks,
    // stations, users and banks pass the missing connection on, in words the screen shows.
    EXPECT_THROW(s.getConfig(), ErreurBd);
    EXPECT_FALSE(s.sauvegarderConfig(configurationComplete()));
    EXPECT_EQ(s.uploadLogo(QByteArray("image")), std::nullopt);
    EXPECT_FALSE(s.supprimerLogo());
    EXPECT_THROW(s.getPosteMaitreSauvegarde(), ErreurBd);
    EXPECT_FALSE(s.definirPosteMaitreSauvegarde(QStringLiteral("PC")));
    EXPECT_THROW(s.getCaisses(), ErreurBd);
    EXPECT_THROW(s.sauvegarderCaisse(Caisse{0, prefixe + "X", true}), ErreurBd);
    EXPECT_THROW(s.getPostesTravail(true, QStringLiteral("vente")), ErreurBd);
    EXPECT_THROW(s.getUtilisateurs(), ErreurBd);
    EXPECT_THROW(s.lireUtilisateursConnexion(), ErreurBd);
    // The session is a valid administrator's and the user's data are acceptable, so what stops
    // this write is the connection and not a refusal.
    EXPECT_THROW(s.sauvegarderUtilisateur(administrateur,
                                          nouvelUtilisateur(QStringLiteral("essai_x"), QStringLiteral("X"), {}),
                                          QStringLiteral("secret1")),
                 ErreurBd);
    EXPECT_THROW(s.getBanques(), ErreurBd);
    EXPECT_THROW(s.supprimerBanque(1), ErreurBd);
    EXPECT_THROW(s.getComptesBancaires(), ErreurBd);

    // The shop's row was there all along.
    EXPECT_EQ(service->getConfig().nom, *valeur("SELECT nom FROM boutiques WHERE id=1"));
}

// Makes a plain square picture and encodes it in memory: the buffer writes into octets, which then
// holds the bytes of a real PNG file. The logo test can thus decode what comes back from the base
// as an image.
QByteArray imagePng(int cote)
{
    QImage image(cote, cote, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets;
}

TEST_F(ParametresServiceBd, LogoEnregistreEtEfface)
{
    // Starts with a logo known by its address only, so that the upload has to fill logo_data and
    // also empty logo_url.
    sql("UPDATE boutiques SET logo_url='/ancien/logo.png', logo_data=NULL WHERE id=1");
    const QByteArray png = imagePng(32);
    const std::optional<QString> base64 = service->uploadLogo(png, QStringLiteral("logo.png"));
    ASSERT_TRUE(base64.has_value());
    // The returned text decodes to the very bytes sent: the picture is stored as received, neither
    // resized nor encoded again.
    EXPECT_EQ(QByteArray::fromBase64(base64->toLatin1()), png);
    ConfigCave config = service->getConfig();
    EXPECT_EQ(config.logoUrl, QString());
    EXPECT_EQ(config.logoData, *base64);
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(config.logoData.toLatin1())).isNull());

    // Empty or over 2 MiB: refused, the stored logo stays.
    EXPECT_EQ(service->uploadLogo(QByteArray()), std::nullopt);
    // One byte over the limit is refused, and the limit itself is accepted two lines further on,
    // which fixes the boundary on both sides.
    EXPECT_EQ(service->uploadLogo(QByteArray(ParametresService::tailleMaxLogo + 1, 'x')), std::nullopt);
    EXPECT_EQ(service->getConfig().logoData, *base64);
    const std::optional<QString> limite = service->uploadLogo(QByteArray(ParametresService::tailleMaxLogo, 'x'));
    ASSERT_TRUE(limite.has_value());
    // Base64 turns each group of 3 bytes into 4 characters, so the 2,097,152 bytes of 2 MiB become
    // 699,051 groups, or 2,796,204 characters. Equal sizes show that the column holds the longest
    // accepted logo without cutting it.
    EXPECT_EQ(service->getConfig().logoData.size(), limite->size());

    // Clearing never deletes a file named by the database, local path or web address.
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("logo.png"));
    // Creates an empty file. The temporary QFile closes it at once, but the file stays on disk
    // until dossier is destroyed at the end of the test.
    ASSERT_TRUE(QFile(fichier).open(QIODevice::WriteOnly));
    for (const QString& chemin : {fichier, QStringLiteral("https://exemple.bf/logo.png")}) {
        // Both columns are filled again on each pass, since the clearing in the pass before has
        // emptied them.
        sql("UPDATE boutiques SET logo_url=:u, logo_data='QUJD' WHERE id=1", {{QStringLiteral("u"), chemin}});
        ASSERT_TRUE(service->supprimerLogo());
        config = service->getConfig();
        EXPECT_EQ(config.logoUrl, QString());
        EXPECT_EQ(config.logoData, QString());
        // A QString comparison treats a null and an empty text as equal, so this query is what
        // proves that the columns are really NULL.
        EXPECT_EQ(compter("SELECT COUNT(*) FROM boutiques WHERE id=1 AND logo_url IS NULL AND logo_data IS NULL"), 1);
    }
    EXPECT_TRUE(QFile::exists(fichier));
}

TEST_F(ParametresServiceBd, PosteMaitreSauvegarde)
{
    sql("UPDATE boutiques SET sauvegarde_poste_maitre=NULL WHERE id=1");
    EXPECT_EQ(service->getPosteMaitreSauvegarde(), std::nullopt);
    // The quote in the name must come back unchanged, which shows that it is passed as data and
    // does not end the SQL text.
    ASSERT_TRUE(service->definirPosteMaitreSauvegarde(QStringLiteral("PC-CAISSE'1")));
    EXPECT_EQ(service->getPosteMaitreSauvegarde(), QStringLiteral("PC-CAISSE'1"));
    // An empty name removes the choice: the next read gives none, not an empty text.
    ASSERT_TRUE(service->definirPosteMaitreSauvegarde(QString()));
    EXPECT_EQ(service->getPosteMaitreSauvegarde(), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Cash desks and work stations

TEST_F(ParametresServiceBd, Caisses)
{
    // An id of 0 asks for a new row. The desks are created in the order B, A, C so that the sorted
    // list A, B, C cannot be mistaken for the order of insertion.
    ASSERT_TRUE(service->sauvegarderCaisse(Caisse{0, prefixe + "B", true}));
    ASSERT_TRUE(service->sauvegarderCaisse(Caisse{0, prefixe + "A", false}));
    ASSERT_TRUE(service->sauvegarderCaisse(Caisse{0, prefixe + "C", true}));
    QList<Caisse> caisses = desEssais(service->getCaisses());
    EXPECT_EQ(noms(caisses), (QStringList{"A", "B", "C"}));
    // With true, the list is limited to active desks, so A, created switched off, is missing.
    EXPECT_EQ(noms(desEssais(service->getCaisses(true))), (QStringList{"B", "C"}));

    Caisse a = caisses[0];
    EXPECT_FALSE(a.actif);
    // The row is switched on while the local copy still says off. The save that follows must turn
    // it off again, which shows that an edit writes the switch as well as the name.
    ASSERT_TRUE(service->toggleActifCaisse(a.id, true));
    a.nom = prefixe + "D";
    a.actif = false;
    ASSERT_TRUE(service->sauvegarderCaisse(a));
    caisses = desEssais(service->getCaisses());
    EXPECT_EQ(noms(caisses), (QStringList{"B", "C", "D"}));
    // The renamed desk now sorts last, hence index 2. Its id is unchanged, so the save edited the
    // row instead of adding one.
    EXPECT_EQ(caisses[2], a);
    ASSERT_TRUE(service->toggleActifCaisse(a.id, true));
    EXPECT_EQ(noms(desEssais(service->getCaisses(true))), (QStringList{"B", "C", "D"}));
}

TEST_F(ParametresServiceBd, PostesDeTravail)
{
    ASSERT_TRUE(service->sauvegarderPosteTravail(PosteTravail{0, prefixe + "P2", "vente", true}));
    ASSERT_TRUE(service->sauvegarderPosteTravail(PosteTravail{0, prefixe + "P1", "vente", false}));
    ASSERT_TRUE(service->sauvegarderPosteTravail(PosteTravail{0, prefixe + "P3", "caisse", true}));
    // Inserted directly to get a station whose type is NULL.
    sql("INSERT INTO postes_travail (nom, type, actif) VALUES ('ESSAI P0', NULL, 1)");

    const QList<PosteTravail> tous = desEssais(service->getPostesTravail());
    EXPECT_EQ(noms(tous), (QStringList{"P0", "P1", "P2", "P3"}));
    // A NULL type is read as "vente". This happens on reading: the filter on "vente" further down
    // gives P1 and P2 but not P0, as it compares the stored column.
    EXPECT_EQ(tous[0].type, "vente");
    EXPECT_EQ(tous[3].type, "caisse");
    EXPECT_EQ(noms(desEssais(service->getPostesTravail(true, QStringLiteral("vente")))), (QStringList{"P2"}));
    EXPECT_EQ(noms(desEssais(service->getPostesTravail(false, QStringLiteral("vente")))), (QStringList{"P1", "P2"}));
    EXPECT_EQ(noms(desEssais(service->getPostesTravail(true))), (QStringList{"P0", "P2", "P3"}));
    // The filter is passed as a value, so no type equals this text and the list is empty. Pasted
    // into the query, the OR would be true for each row and the list would be full.
    EXPECT_TRUE(service->getPostesTravail(false, QStringLiteral("vente' OR '1'='1")).isEmpty());

    // A station keeps its type; name and switch change.
    PosteTravail caisse = tous[3];
    // The copy changes name, type and switch together; the row read back has the new name and
    // switch but still the type "caisse".
    caisse.nom = prefixe + "P4";
    caisse.type = QStringLiteral("vente");
    caisse.actif = false;
    ASSERT_TRUE(service->sauvegarderPosteTravail(caisse));
    // Searching under the old type already proves that it was kept. On an empty list value(0)
    // gives a default station, so the comparison fails cleanly instead of reading out of range.
    const PosteTravail relu = desEssais(service->getPostesTravail(false, QStringLiteral("caisse"))).value(0);
    EXPECT_EQ(relu, (PosteTravail{caisse.id, prefixe + "P4", "caisse", false}));
    ASSERT_TRUE(service->toggleActifPosteTravail(caisse.id, true));
    EXPECT_EQ(noms(desEssais(service->getPostesTravail(true, QStringLiteral("caisse")))), (QStringList{"P4"}));

    ASSERT_TRUE(service->supprimerPosteTravail(caisse.id));
    EXPECT_EQ(noms(desEssais(service->getPostesTravail())), (QStringList{"P0", "P1", "P2"}));
}

// An update by id of a desk or a station that another station has deleted meanwhile
// changes nothing, and says so; one that changes no value still succeeds.
TEST_F(ParametresServiceBd, MiseAJourDUneCaisseOuDUnPosteDisparu)
{
    ASSERT_TRUE(service->sauvegarderCaisse(Caisse{0, prefixe + "K", true}));
    ASSERT_TRUE(service->sauvegarderPosteTravail(PosteTravail{0, prefixe + "PK", "caisse", true}));
    // The cleanup leaves no other trial desk, so the first one is the one just made.
    const Caisse caisse = desEssais(service->getCaisses()).value(0);
    const PosteTravail poste = desEssais(service->getPostesTravail()).value(0);
    // An id of 0 would turn the saves below into creations, and they would succeed for the wrong
    // reason.
    ASSERT_NE(caisse.id, 0);
    ASSERT_NE(poste.id, 0);
    // Writes the same values again. MariaDB by default reports the rows an UPDATE changed, not
    // those it matched, so a count of 0 can also mean an identical row; the service must not take
    // that for a missing one.
    EXPECT_TRUE(service->sauvegarderCaisse(caisse));
    EXPECT_TRUE(service->toggleActifCaisse(caisse.id, true));
    EXPECT_TRUE(service->sauvegarderPosteTravail(poste));
    EXPECT_TRUE(service->toggleActifPosteTravail(poste.id, true));

    sql("DELETE FROM caisses WHERE id = :id", {{"id", caisse.id}});
    sql("DELETE FROM postes_travail WHERE id = :id", {{"id", poste.id}});
    // A save with an id that no longer exists must not fall back to creating a row; the empty
    // lists at the end of the test confirm it.
    EXPECT_FALSE(service->sauvegarderCaisse(Caisse{caisse.id, prefixe + "K2", false}));
    EXPECT_FALSE(service->toggleActifCaisse(caisse.id, false));
    EXPECT_FALSE(service->sauvegarderPosteTravail(PosteTravail{poste.id, prefixe + "PK2", "caisse", false}));
    EXPECT_FALSE(service->toggleActifPosteTravail(poste.id, false));
    EXPECT_TRUE(desEssais(service->getCaisses()).isEmpty());
    EXPECT_TRUE(desEssais(service->getPostesTravail()).isEmpty());
}

// ---------------------------------------------------------------------------------------
// Users

// The login screen's list: the active users the settings list, by the same rule (a user
// without role is one of them, the installation's account in any case is not), by name then
// first name, each under its first name and name or, both empty, its login.
TEST_F(ParametresServiceBd, UtilisateursOffertsALaConnexion)
{
    // Three of the seven must be left out: Ouédraogo is switched off, and both Sawadogo hold the
    // super_admin role, one of them in mixed case.
    sql("INSERT INTO utilisateurs (nom, prenom, login, role, actif) VALUES "
        "('Zongo', 'Awa', 'essai_awa', 'caissier', 1), ('Kaboré', 'Ali', 'essai_ali', 'gerant', 1), "
        "('', '', 'essai_sans_nom', 'caissier', 1), ('Traoré', NULL, 'essai_sans_role', NULL, 1), "
        "('Ouédraogo', 'Inès', 'essai_eteint', 'caissier', 0), ('Sawadogo', 'Paul', 'essai_sa', 'super_admin', 1), "
        "('Sawadogo', 'Marc', 'essai_sa_casse', 'Super_Admin', 1)");
    const QList<ParametresService::UtilisateurConnexion> liste = service->lireUtilisateursConnexion();
    // Filtered by login, because these entries carry a login and a label but no prefixed nom.
    QList<ParametresService::UtilisateurConnexion> essais;
    for (const auto& u : liste)
        if (u.login.startsWith(QStringLiteral("essai_"))) essais << u;
    // An empty name sorts first, then Kaboré, Traoré and Zongo. The label follows the first name,
    // so "Ali Kaboré" stands before "Awa Zongo" because of K and Z, not because of Ali and Awa. A
    // NULL first name leaves "Traoré" without a leading space.
    const QList<ParametresService::UtilisateurConnexion> attendus{
        {QStringLiteral("essai_sans_nom"), QStringLiteral("essai_sans_nom")},
        {QStringLiteral("essai_ali"), QStringLiteral("Ali Kaboré")},
        {QStringLiteral("essai_sans_role"), QStringLiteral("Traoré")},
        {QStringLiteral("essai_awa"), QStringLiteral("Awa Zongo")},
    };
    EXPECT_EQ(essais, attendus);

    // Everyone the login list shows, the settings list too.
    const QList<Utilisateur> reglages = service->getUtilisateurs();
    for (const auto& u : liste)
        EXPECT_TRUE(std::any_of(reglages.begin(), reglages.end(), [&](const Utilisateur& r) { return r.login == u.login; }))
            << u.login.toStdString();
}

TEST_F(ParametresServiceBd, UtilisateursCreesEtModifies)
{
    Utilisateur awa = nouvelUtilisateur(QStringLiteral("essai_awa"), QStringLiteral("Zongo"), QStringLiteral("Awa"));
    awa.permissions = {101, 205};
    ASSERT_TRUE(service->sauvegarderUtilisateur(administrateur, awa, QStringLiteral("secret1")));
    Utilisateur ali = nouvelUtilisateur(QStringLiteral("essai_ali"), QStringLiteral("Zongo"), QStringLiteral("Ali"));
    ali.role = RoleUtilisateur::gerant;
    ASSERT_TRUE(service->sauvegarderUtilisateur(administrateur, ali, QStringLiteral("secret1")));

    const QString hashAwa = *valeur("SELECT mot_de_passe FROM utilisateurs WHERE login='essai_awa'");
    const QString hashAli = *valeur("SELECT mot_de_passe FROM utilisateurs WHERE login='essai_ali'");
    // A bcrypt hash is a text of 60 characters that starts with its variant and cost, here 2a and
    // 10. It contains a random salt, so the same password gives Awa and Ali different hashes.
    EXPECT_EQ(hashAwa.size(), 60);
    EXPECT_TRUE(hashAwa.startsWith(QStringLiteral("$2a$10$")));
    EXPECT_NE(hashAwa, hashAli);
    EXPECT_TRUE(MotDePasse::verifier(QStringLiteral("secret1"), hashAwa));
    // The own list of codes is stored as a JSON array without spaces.
    EXPECT_EQ(valeur("SELECT permissions FROM utilisateurs WHERE login='essai_awa'"), QStringLiteral("[101,205]"));
    EXPECT_EQ(valeur("SELECT caisse_id FROM utilisateurs WHERE login='essai_awa'"), std::nullopt);

    // By name then first name; the super-administrator never shows.
    const QList<Utilisateur> tous = service->getUtilisateurs();
    for (const Utilisateur& u : tous) EXPECT_NE(u.login, QStringLiteral("admin"));
    QList<Utilisateur> essais;
    for (const Utilisateur& u : tous)
        if (u.login.startsWith(QStringLiteral("essai_"))) essais << u;
    ASSERT_EQ(essais.size(), 2);
    // Both are named Zongo, so the first name decides: Ali comes first although Awa was created
    // before him.
    EXPECT_EQ(essais[0].login, "essai_ali");
    EXPECT_EQ(essais[0].role, RoleUtilisateur::gerant);
    // The base chose the id, and the local copy needs it before the two structures can be compared
    // whole.
    awa.id = essais[1].id;
    EXPECT_EQ(essais[1], awa);

    // Edited without a password (none or empty): the hash stays, the rest changes.
    awa.nom = QStringLiteral("Zongo-Kaboré");
    awa.role = RoleUtilisateur::caissier;
    awa.caisseId = 3;
    awa.permissions.clear();
    // A null QString and a missing argument both mean that the password is to be kept.
    ASSERT_TRUE(service->sauvegarderUtilisateur(administrateur, awa, QString()));
    ASSERT_TRUE(service->sauvegarderUtilisateur(administrateur, awa));
    EXPECT_EQ(valeur("SELECT mot_de_passe FROM utilisateurs WHERE login='essai_awa'"), hashAwa);
    // CONCAT_WS skips NULL values together with their separator, so the expected text also proves
    // that none of the four columns is NULL. The cleared list is stored as [] and not as NULL.
    EXPECT_EQ(valeur("SELECT CONCAT_WS('|', nom, role, caisse_id, permissions) FROM utilisateurs "
                     "WHERE login='essai_awa'"),
              QStringLiteral("Zongo-Kaboré|caissier|3|[]"));

    // A new password replaces the hash.
    ASSERT_TRUE(service->sauvegarderUtilisateur(administrateur, awa, QStringLiteral("nouveau-mdp")));
    const QString nouveauHash = *valeur("SELECT mot_de_passe FROM utilisateurs WHERE login='essai_awa'");
    EXPECT_TRUE(MotDePasse::verifier(QStringLiteral("nouveau-mdp"), nouveauHash));

    ASSERT_TRUE(service->toggleActifUtilisateur(administrateur, awa.id, false));
    EXPECT_EQ(valeur("SELECT actif FROM utilisateurs WHERE login='essai_awa'"), QStringLiteral("0"));
    ASSERT_TRUE(service->supprimerUtilisateur(administrateur, awa.id));
    // The row itself is gone; a deletion is not just a change of the actif switch.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM utilisateurs WHERE login='essai_awa'"), 0);
}

TEST_F(ParametresServiceBd, UtilisateursRefuses)
{
    Utilisateur awa = nouvelUtilisateur(QStringLiteral("essai_awa"), QStringLiteral("Zongo"), QStringLiteral("Awa"));
    ASSERT_TRUE(service->sauvegarderUtilisateur(administrateur, awa, QStringLiteral("secret1")));
    awa.id = valeur("SELECT id FROM utilisateurs WHERE login='essai_awa'").value_or("0").toInt();
    const QString hash = *valeur("SELECT mot_de_passe FROM utilisateurs WHERE login='essai_awa'");

    // New users: no password, a short one (spaces not counted), one over 72 bytes, a login taken.
    const struct {
        // Each line breaks one rule and is otherwise acceptable. "  abcde  " has nine characters
        // but five once trimmed. "ESSAI_AWA" shows that logins are compared without regard to
        // case, and "admin" that the installation's account counts as taken although the user list
        // hides it.
        QString login;
        std::optional<QString> motDePasse;
    } nouveaux[] = {
        {QStringLiteral("essai_sans"), std::nullopt},
        {QStringLiteral("essai_vide"), QString()},
        {QStringLiteral("essai_court"), QStringLiteral("  abcde  ")},
        {QStringLiteral("essai_long"), QString(73, QLatin1Char('a'))},
        {QStringLiteral("essai_long2"), QString(37, QChar(0x00E9))}, // 74 bytes in UTF-8
        {QStringLiteral("essai_awa"), QStringLiteral("secret1")},
        {QStringLiteral("ESSAI_AWA"), QStringLiteral("secret1")},
        {QStringLiteral("admin"), QStringLiteral("secret1")},
    };
    for (const auto& n : nouveaux)
        EXPECT_FALSE(service->sauvegarderUtilisateur(administrateur, nouvelUtilisateur(n.login, QStringLiteral("X"), {}), n.motDePasse))
            << n.login.toStdString();
    // Awa's own row, made at the start, is the one that remains: none of the refused users was
    // stored.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM utilisateurs WHERE login LIKE 'essai\\_%'"), 1);

    // Existing user: a short new password or a login taken by another leaves the row as it was.
    Utilisateur modifie = awa;
    // The new name goes along with each refused save, so a write that stored the name before
    // refusing the password or login would show in the final comparison.
    modifie.nom = QStringLiteral("Autre");
    EXPECT_FALSE(service->sauvegarderUtilisateur(administrateur, modifie, QStringLiteral("court")));
    // Six spaces are refused as a password that is too short once trimmed. They are not treated
    // like an empty one, which would keep the hash and save the other changes.
    EXPECT_FALSE(service->sauvegarderUtilisateur(administrateur, modifie, QStringLiteral("      ")));
    modifie.login = QStringLiteral("admin");
    EXPECT_FALSE(service->sauvegarderUtilisateur(administrateur, modifie, QStringLiteral("secret2")));
    EXPECT_EQ(valeur("SELECT CONCAT_WS('|', nom, login, mot_de_passe) FROM utilisateurs WHERE id=:id",
                     {{QStringLiteral("id"), awa.id}}),
              QStringLiteral("Zongo|essai_awa|") + hash);

    // A 72-byte password is the longest accepted.
    ASSERT_TRUE(service->sauvegarderUtilisateur(administrateur, awa, QString(72, QLatin1Char('b'))));
    // bcrypt uses at most 72 bytes of a password, hence the limit. These are 72 one-byte letters,
    // while 37 accented letters above already exceed it.
    EXPECT_TRUE(MotDePasse::verifier(QString(72, QLatin1Char('b')),
                                     *valeur("SELECT mot_de_passe FROM utilisateurs WHERE login='essai_awa'")));

    // The installation account is still there, untouched.
    EXPECT_EQ(valeur("SELECT role FROM utilisateurs WHERE login='admin'"), QStringLiteral("super_admin"));
}

// Each user write checks the acting session's code and the target's role itself: a refused
// write leaves the row exactly as it was.
TEST_F(ParametresServiceBd, EcrituresUtilisateurSelonDroitsEtRole)
{
    enum class Op { creer, modifier, basculer, supprimer };
    // One write attempted by an account with the role caissier and the codes given as its own
    // list. In the table below 914 allows creating, 915 editing and switching, and 916 deleting;
    // none of them replaces another. The target's role can still refuse: an admin can be edited or
    // switched but not deleted, a super_admin none of these, whatever the case of the letters.
    struct Cas {
        QList<int> codes;
        std::optional<QString> roleCible; // none: a row without role
        Op op;
        // Expected answer of the call, and also whether the row must have changed.
        bool ecrit;
    };
    const QString caissier = QStringLiteral("caissier");
    const QString adm = QStringLiteral("admin");
    const QString sa = QStringLiteral("super_admin");
    const Cas cas[] = {
        {{903, 914}, {}, Op::creer, true},
        {{903, 915, 916}, {}, Op::creer, false},
        {{915}, caissier, Op::modifier, true},
        {{914, 916}, caissier, Op::modifier, false},
        {{915}, caissier, Op::basculer, true},
        {{914, 916}, caissier, Op::basculer, false},
        {{916}, caissier, Op::supprimer, true},
        {{903, 914, 915}, caissier, Op::supprimer, false},
        {{915}, adm, Op::modifier, true},
        {{915}, adm, Op::basculer, true},
        {{916}, adm, Op::supprimer, false},
        {{916}, QStringLiteral("Admin"), Op::supprimer, false},
        {{915}, std::nullopt, Op::modifier, true},
        {{915}, std::nullopt, Op::basculer, true},
        {{916}, std::nullopt, Op::supprimer, true},
        {{915}, sa, Op::modifier, false},
        {{915}, QStringLiteral("SUPER_ADMIN"), Op::modifier, false},
        {{915}, sa, Op::basculer, false},
        {{916}, sa, Op::supprimer, false},
    };
    // IFNULL gives a missing role a visible mark, since CONCAT_WS would otherwise drop it. The
    // hash and the list of codes are included, so a refused write that touched either would be
    // seen.
    const char* ligne = "SELECT CONCAT_WS('|', nom, login, IFNULL(role, '-'), mot_de_passe, actif, permissions) "
                        "FROM utilisateurs WHERE login = 'essai_cible'";
    int n = 0;
    for (const Cas& c : cas) {
        const std::string trace = "cas " + std::to_string(n++);
        // Removes the target of the case before. The pattern does not match the acting accounts,
        // so the administrator's row needed after the loop stays.
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_%'");
        const SessionAuth acteur = sessionDe(QStringLiteral("caissier"), c.codes);
        if (c.op == Op::creer) {
            EXPECT_EQ(service->sauvegarderUtilisateur(acteur, nouvelUtilisateur(QStringLiteral("essai_cible"),
                                                                                 QStringLiteral("X"), {}),
                                                      QStringLiteral("secret1")),
                      c.ecrit)
                << trace;
            EXPECT_EQ(compter("SELECT COUNT(*) FROM utilisateurs WHERE login = 'essai_cible'"), c.ecrit ? 1 : 0)
                << trace;
            // A creation has no earlier row to compare with, so it is judged by the count above
            // and skips the rest of the loop.
            continue;
        }
        // The hash 'h' and the list [9] are mere markers for the comparison of the row before and
        // after. An empty QVariant stores NULL, which gives the row without a role.
        sql("INSERT INTO utilisateurs (nom, login, mot_de_passe, role, actif, permissions) "
            "VALUES ('Cible', 'essai_cible', 'h', :role, 1, '[9]')",
            {{QStringLiteral("role"), c.roleCible ? QVariant(*c.roleCible) : QVariant()}});
        const int id = valeur("SELECT id FROM utilisateurs WHERE login = 'essai_cible'").value_or("0").toInt();
        const ValeurTexte avant = valeur(ligne);
        bool reponse = false;
        switch (c.op) {
        case Op::modifier: {
            // Changes name and role at once and gives no password, so an accepted edit differs
            // from the row before and a refused one must not.
            Utilisateur u = nouvelUtilisateur(QStringLiteral("essai_cible"), QStringLiteral("Autre"), {});
            u.id = id;
            u.role = RoleUtilisateur::gerant;
            reponse = service->sauvegarderUtilisateur(acteur, u);
            break;
        }
        case Op::basculer:
            // The row starts with actif 1, so switching it off is a real change.
            reponse = service->toggleActifUtilisateur(acteur, id, false);
            break;
        case Op::supprimer:
            reponse = service->supprimerUtilisateur(acteur, id);
            break;
        // Not reached, as creations leave the loop earlier; it keeps the switch complete for the
        // enum.
        case Op::creer:
            break;
        }
        EXPECT_EQ(reponse, c.ecrit) << trace;
        // After a deletion valeur() finds no row and gives none, which also differs from the text
        // read before.
        if (c.ecrit)
            EXPECT_NE(valeur(ligne), avant) << trace;
        else
            EXPECT_EQ(valeur(ligne), avant) << trace;
    }

    // Without a logged-in user nothing is written, whatever the role says.
    SessionAuth sansUtilisateur = administrateur;
    // The copy keeps the role and codes of the administrator and loses just the user id, so the
    // refusal comes from that alone.
    sansUtilisateur.userId.reset();
    EXPECT_FALSE(service->sauvegarderUtilisateur(
        sansUtilisateur, nouvelUtilisateur(QStringLiteral("essai_x"), QStringLiteral("X"), {}), QStringLiteral("secret1")));
    // The installation's account is not listed; a user without role is.
    sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_%'");
    sql("INSERT INTO utilisateurs (nom, login, role) VALUES ('Cible', 'essai_cible', NULL)");
    const QList<Utilisateur> liste = service->getUtilisateurs();
    EXPECT_TRUE(std::any_of(liste.begin(), liste.end(), [](const Utilisateur& u) { return u.login == "essai_cible"; }));
    EXPECT_TRUE(std::none_of(liste.begin(), liste.end(), [](const Utilisateur& u) { return u.login == "admin"; }));
}

// A user write is decided on the acting account's row as it stands at the write, by the
// login's rule (an empty own list: the role's defaults), not on the session kept since the
// login: an account switched off, deleted or stripped of the code since then writes nothing,
// the same account unchanged writes.
TEST_F(ParametresServiceBd, DroitsDuCompteActeurLusAuMomentDeLEcriture)
{
    enum class Op { creer, modifier, supprimer };
    // One change made to the acting account between the making of its session and its write. The
    // unchanged cases are the controls: the same session and codes then succeed, so a refusal is
    // due to the change.
    struct Cas {
        const char* nom;
        QString role;           // of the account when its session was made
        QList<int> codes;       // its own list then
        const char* changement; // on its row (:id) since; none: unchanged
        Op op;
        bool ecrit;
    };
    const QString caissier = QStringLiteral("caissier");
    const QString admin = QStringLiteral("admin");
    // With the list emptied to [], the account falls back to its role's defaults, and those of
    // caissier do not include 914. The admin case works the other way round: the session was made
    // with an admin's defaults, but the row says caissier when the write comes.
    const Cas cas[] = {
        {"inchangé", caissier, {914}, nullptr, Op::creer, true},
        {"désactivé", caissier, {914}, "UPDATE utilisateurs SET actif = 0 WHERE id = :id", Op::creer, false},
        {"supprimé", caissier, {914}, "DELETE FROM utilisateurs WHERE id = :id", Op::creer, false},
        {"privé de 914", caissier, {903, 914}, "UPDATE utilisateurs SET permissions = '[903]' WHERE id = :id",
         Op::creer, false},
        {"liste vidée, le rôle sans 914", caissier, {914}, "UPDATE utilisateurs SET permissions = '[]' WHERE id = :id",
         Op::creer, false},
        {"droits du rôle, inchangé", admin, {}, nullptr, Op::creer, true},
        {"droits du rôle, rôle changé", admin, {}, "UPDATE utilisateurs SET role = 'caissier' WHERE id = :id",
         Op::creer, false},
        {"inchangé, modification", caissier, {915}, nullptr, Op::modifier, true},
        {"privé de 915", caissier, {915}, "UPDATE utilisateurs SET permissions = '[914, 916]' WHERE id = :id",
         Op::modifier, false},
        {"supprimé, modification", caissier, {915}, "DELETE FROM utilisateurs WHERE id = :id", Op::modifier, false},
        {"inchangé, suppression", caissier, {916}, nullptr, Op::supprimer, true},
        {"désactivé, suppression", caissier, {916}, "UPDATE utilisateurs SET actif = 0 WHERE id = :id",
         Op::supprimer, false},
    };
    const char* cible = "SELECT CONCAT_WS('|', nom, role, actif) FROM utilisateurs WHERE login = 'essai_cible'";
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_%'");
        // The session has to be made before the change is applied further down. Made after it, it
        // would already carry the new rights, and the test could not tell which of the two the
        // service goes by.
        const SessionAuth acteur = sessionDe(c.role, c.codes);
        if (c.op != Op::creer)
            sql("INSERT INTO utilisateurs (nom, login, mot_de_passe, role) VALUES ('Cible', 'essai_cible', 'h', "
                "'caissier')");
        // For a creation there is no target yet, so the id is 0 and is not used.
        const int id = valeur("SELECT id FROM utilisateurs WHERE login = 'essai_cible'").value_or("0").toInt();
        const ValeurTexte avant = valeur(cible);
        if (c.changement) sql(c.changement, {{QStringLiteral("id"), *acteur.userId}});

        bool reponse = false;
        switch (c.op) {
        case Op::creer:
            reponse = service->sauvegarderUtilisateur(
                acteur, nouvelUtilisateur(QStringLiteral("essai_cible"), QStringLiteral("Cible"), {}),
                QStringLiteral("secret1"));
            break;
        case Op::modifier: {
            // Built with the role vendeur and another name, so an accepted edit changes two of the
            // three columns compared.
            Utilisateur u = nouvelUtilisateur(QStringLiteral("essai_cible"), QStringLiteral("Autre"), {});
            u.id = id;
            reponse = service->sauvegarderUtilisateur(acteur, u);
            break;
        }
        case Op::supprimer:
            reponse = service->supprimerUtilisateur(acteur, id);
            break;
        }
        EXPECT_EQ(reponse, c.ecrit);
        // Covers the creations too: the text before is none, and it stays none when the write is
        // refused.
        if (c.ecrit)
            EXPECT_NE(valeur(cible), avant);
        else
            EXPECT_EQ(valeur(cible), avant);
    }

    // A session naming an id that no row holds writes nothing, whatever its role says.
    SessionAuth sansCompte = administrateur;
    // Lies beyond the highest id in use, so no account can match it, while the session's role and
    // codes are still those of an administrator.
    sansCompte.userId = int(compter("SELECT MAX(id) FROM utilisateurs")) + 1000;
    EXPECT_FALSE(service->sauvegarderUtilisateur(
        sansCompte, nouvelUtilisateur(QStringLiteral("essai_x"), QStringLiteral("X"), {}), QStringLiteral("secret1")));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM utilisateurs WHERE login = 'essai_x'"), 0);
}

// A password is checked and stored trimmed: what the login finds once it trims its own.
TEST_F(ParametresServiceBd, MotDePasseUtilisateurRogne)
{
    Utilisateur awa = nouvelUtilisateur(QStringLiteral("essai_awa"), QStringLiteral("Zongo"), QStringLiteral("Awa"));
    // Six characters as typed but one once trimmed, so the length is counted after trimming.
    EXPECT_FALSE(service->sauvegarderUtilisateur(administrateur, awa, QStringLiteral("     a")));
    ASSERT_TRUE(service->sauvegarderUtilisateur(administrateur, awa, QStringLiteral("  secret1 ")));
    const QString hash = *valeur("SELECT mot_de_passe FROM utilisateurs WHERE login='essai_awa'");
    EXPECT_TRUE(MotDePasse::verifier(QStringLiteral("secret1"), hash));
    // verifier() compares the text as given, so a caller has to trim a typed password before
    // checking it.
    EXPECT_FALSE(MotDePasse::verifier(QStringLiteral("  secret1 "), hash));
}

// ---------------------------------------------------------------------------------------
// Banks and accounts

TEST_F(ParametresServiceBd, BanquesEtComptes)
{
    ASSERT_TRUE(service->sauvegarderBanque(Banque{0, prefixe + "Coris", false}));
    ASSERT_TRUE(service->sauvegarderBanque(Banque{0, prefixe + "Ecobank", true}));
    QList<Banque> banques = desEssais(service->getBanques());
    ASSERT_EQ(noms(banques), (QStringList{"Coris", "Ecobank"}));
    const int coris = banques[0].id;
    const int eco = banques[1].id;
    // Coris has both the lower id and the earlier name, so its accounts come first in the list
    // expected below.
    ASSERT_LT(coris, eco);

    // The accounts of Ecobank are created as Épargne, Courant, Dépôts, while the list gives
    // Courant, Dépôts, Épargne: EC-1, EC-3, EC-2. The inactive EC-3 is listed like the others.
    ASSERT_TRUE(service->sauvegarderCompteBancaire(CompteBancaire{0, eco, "Épargne", "EC-2", true}));
    ASSERT_TRUE(service->sauvegarderCompteBancaire(CompteBancaire{0, eco, "Courant", "EC-1", true}));
    ASSERT_TRUE(service->sauvegarderCompteBancaire(CompteBancaire{0, eco, "Dépôts", "EC-3", false}));
    ASSERT_TRUE(service->sauvegarderCompteBancaire(CompteBancaire{0, coris, "Courant", "CO-1", true}));

    // Reads the list again at each call. Accounts carry no trial prefix, so they are recognised by
    // the ids of the two banks.
    auto comptesEssais = [&] {
        QList<CompteBancaire> comptes;
        for (const CompteBancaire& c : service->getComptesBancaires())
            if (c.banque_id == coris || c.banque_id == eco) comptes << c;
        return comptes;
    };
    QList<CompteBancaire> comptes = comptesEssais();
    QStringList ordre;
    for (const CompteBancaire& c : comptes) ordre << c.numero_compte;
    // Accounts of the inactive bank too; by bank, then title.
    EXPECT_EQ(ordre, (QStringList{"CO-1", "EC-1", "EC-3", "EC-2"}));

    // An account never moves to another bank.
    CompteBancaire compte = comptes[0];
    // The bank is changed in the local copy together with the title and the switch; the save keeps
    // the stored bank and writes the other two. The account therefore stays first in the list.
    compte.banque_id = eco;
    compte.intitule = QStringLiteral("Courant principal");
    compte.actif = false;
    ASSERT_TRUE(service->sauvegarderCompteBancaire(compte));
    comptes = comptesEssais();
    EXPECT_EQ(comptes[0], (CompteBancaire{compte.id, coris, "Courant principal", "CO-1", false}));

    Banque banque = banques[0];
    banque.nom = prefixe + "Coris Bank";
    banque.actif = true;
    ASSERT_TRUE(service->sauvegarderBanque(banque));
    EXPECT_EQ(desEssais(service->getBanques())[0], banque);

    ASSERT_TRUE(service->supprimerCompteBancaire(compte.id));
    EXPECT_EQ(comptesEssais().size(), 3);

    // The bank goes with its three accounts; the other bank is untouched.
    ASSERT_TRUE(service->sauvegarderCompteBancaire(CompteBancaire{0, coris, "Courant", "CO-9", true}));
    ASSERT_TRUE(service->supprimerBanque(eco));
    EXPECT_EQ(noms(desEssais(service->getBanques())), (QStringList{"Coris Bank"}));
    comptes = comptesEssais();
    ASSERT_EQ(comptes.size(), 1);
    EXPECT_EQ(comptes[0].numero_compte, "CO-9");
    // Counted in the table itself, so an account left without its bank would be found even if the
    // service's list did not show it.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM comptes_bancaires WHERE banque_id=:b", {{QStringLiteral("b"), eco}}), 0);
}

TEST_F(ParametresServiceBd, SuppressionDeBanqueToutOuRien)
{
    ASSERT_TRUE(service->sauvegarderBanque(Banque{0, prefixe + "BOA", true}));
    const int boa = desEssais(service->getBanques()).value(0).id;
    for (const char* numero : {"B-1", "B-2", "B-3"})
        ASSERT_TRUE(service->sauvegarderCompteBancaire(CompteBancaire{0, boa, "Compte", numero, true}));

    // Another table still refers to the bank: its deletion is refused after the accounts'
    // deletion has run, and the accounts come back.
    root->execute(QStringLiteral("CREATE TABLE tarmelon_essais.ref_banque (banque_id INT NOT NULL, "
                                 "FOREIGN KEY (banque_id) REFERENCES %1.banques (id)) ENGINE=InnoDB")
                      .arg(ServeurTest::actuel().base));
    // It is this row that blocks the deletion: a foreign key without an ON DELETE clause refuses
    // to remove a parent row that is still referred to.
    sql("INSERT INTO tarmelon_essais.ref_banque VALUES (:b)", {{QStringLiteral("b"), boa}});
    EXPECT_FALSE(service->supprimerBanque(boa));
    // All three accounts are still there, so the deletion of the accounts was undone together with
    // the refused deletion of the bank.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM comptes_bancaires WHERE banque_id=:b", {{QStringLiteral("b"), boa}}), 3);
    EXPECT_EQ(desEssais(service->getBanques()).size(), 1);

    sql("DROP TABLE tarmelon_essais.ref_banque");
    // The same call on the same service now succeeds, so the failed attempt did not leave its
    // connection stuck in an unfinished transaction.
    EXPECT_TRUE(service->supprimerBanque(boa));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM comptes_bancaires WHERE banque_id=:b", {{QStringLiteral("b"), boa}}), 0);
    EXPECT_TRUE(desEssais(service->getBanques()).isEmpty());
}

// A deletion by id of a station, an account or a bank that another station has deleted
// meanwhile says so in its own words instead of reporting a success; the other rows stay.
TEST_F(ParametresServiceBd, SuppressionDUneLigneDisparue)
{
    ASSERT_TRUE(service->sauvegarderPosteTravail(PosteTravail{0, prefixe + "PD", "vente", true}));
    ASSERT_TRUE(service->sauvegarderPosteTravail(PosteTravail{0, prefixe + "PE", "vente", true}));
    ASSERT_TRUE(service->sauvegarderBanque(Banque{0, prefixe + "BD", true}));
    // Stations are listed by name, so the first is PD, the one to be deleted. PE remains as the
    // witness for the last check.
    const int poste = desEssais(service->getPostesTravail()).value(0).id;
    const int banque = desEssais(service->getBanques()).value(0).id;
    ASSERT_TRUE(service->sauvegarderCompteBancaire(CompteBancaire{0, banque, "Courant", "D-1", true}));
    int compte = 0;
    for (const CompteBancaire& c : service->getComptesBancaires())
        if (c.banque_id == banque) compte = c.id;
    ASSERT_NE(compte, 0);

    // Holds the direct deletion, the service's own call for the same row and the message expected
    // from it. The call is a function that receives the service and the id, so one loop can serve
    // three different methods.
    struct Cas {
        const char* nom;
        const char* effacement; // what the other station did
        int id;
        std::function<bool(ParametresService&, int)> supprimer;
        QString message;
    };
    const Cas cas[] = {
        {"poste", "DELETE FROM postes_travail WHERE id = :id", poste,
         [](ParametresService& s, int id) { return s.supprimerPosteTravail(id); }, "Ce poste n'existe plus."},
        {"compte", "DELETE FROM comptes_bancaires WHERE id = :id", compte,
         [](ParametresService& s, int id) { return s.supprimerCompteBancaire(id); },
         "Ce compte bancaire n'existe plus."},
        {"banque", "DELETE FROM banques WHERE id = :id", banque,
         [](ParametresService& s, int id) { return s.supprimerBanque(id); }, "Cette banque n'existe plus."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        sql(c.effacement, {{"id", c.id}});
        // A vanished row is reported by an exception here, unlike the edits, which answer false.
        try {
            c.supprimer(*service, c.id);
            // Reached whenever the call returns, whether with true or false, since neither carries
            // the message for the screen.
            ADD_FAILURE() << "a deletion that found no row reported a success";
        } catch (const AidesDonnees::LigneDisparue& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The other station's row was not touched.
    EXPECT_EQ(noms(desEssais(service->getPostesTravail())), (QStringList{"PE"}));
}

// A bank or an account deleted on another station meanwhile: its edit matches no row and is a
// failure, which writes nothing (the same values written again still succeed).
TEST_F(ParametresServiceBd, ModificationDUneLigneSupprimeeEchoue)
{
    ASSERT_TRUE(service->sauvegarderBanque(Banque{0, prefixe + "SGB", true}));
    Banque banque = desEssais(service->getBanques()).value(0);
    ASSERT_TRUE(service->sauvegarderCompteBancaire(CompteBancaire{0, banque.id, "Courant", "S-1", true}));
    CompteBancaire compte;
    for (const CompteBancaire& c : service->getComptesBancaires())
        if (c.banque_id == banque.id) compte = c;
    // Makes sure that the loop found the account; the default id would make the saves below create
    // a new one.
    ASSERT_NE(compte.id, 0);
    EXPECT_TRUE(service->sauvegarderBanque(banque));
    EXPECT_TRUE(service->sauvegarderCompteBancaire(compte));

    // The local copy is kept after the deletion and plays the screen of a station that has not yet
    // noticed it.
    ASSERT_TRUE(service->supprimerCompteBancaire(compte.id));
    compte.intitule = QStringLiteral("Courant bis");
    EXPECT_FALSE(service->sauvegarderCompteBancaire(compte));
    ASSERT_TRUE(service->supprimerBanque(banque.id));
    banque.nom = prefixe + "SGB bis";
    EXPECT_FALSE(service->sauvegarderBanque(banque));
    EXPECT_TRUE(desEssais(service->getBanques()).isEmpty());
    // The lists could hide an account without a bank, so its absence is checked in the table by
    // its old id.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM comptes_bancaires WHERE id=:c", {{QStringLiteral("c"), compte.id}}), 0);
}

} // namespace
