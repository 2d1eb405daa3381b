// A shop installed by a previous version (its baseline without the tables added since, its
// triggers and purge in their first form), then started with this version's server script:
// its database gets the schema of a new installation, and its backups, made before the update
// or after it, restore. A server of its own, made and deleted by the test.
#include "services/caisse/caisse_service.h"
#include "services/base/credentials_service.h"
#include "services/base/credentials_support.h"
#include "services/base/database_service.h"
#include "services/base/echec_schema.h"
#include "services/base/outil_mysql.h"
#include "services/donnees/sauvegarde_service.h"
#include "support/base_test.h"
#include "support/outils_mysql_factices.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The data connection of the program on that server (its `tarmelon`), by the installation
// root and port that the environment names.
class BaseBoutique : public DatabaseService {};

class MiseANiveauSchema : public ::testing::Test {
protected:
    // Runs the server script found in `sources` (its migrations beside it) on this test's root.
    bool script(const QString& sources, const QString& action, const QStringList& options = {})
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{sources + QStringLiteral("/scripts/serveur_bd.sh"), action,
                                                    QStringLiteral("--racine"), racine_} + options);
        const bool fini = p.waitForFinished(180'000);
        sortie_ = QString::fromUtf8(p.readAll());
        statut_ = fini && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return statut_ == 0;
    }
    QString lire(const QString& chemin) const
    {
        QFile f(racine_ + chemin);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    QString motDePasse(const char* cle) const
    {
        return QJsonDocument::fromJson(lire(QStringLiteral("/config/db_creds.json")).toUtf8())
            .object()
            .value(QLatin1String(cle))
            .toString();
    }
    unsigned int port() const { return lire(QStringLiteral("/mysql/port")).toUInt(); }
    // `delai`: how long one statement may take before the connection gives up (as a station's).
    std::unique_ptr<ConnexionMariaDb> root(int delai = ParametresConnexion{}.delaiRequeteSecondes) const
    {
        ParametresConnexion p;
        p.delaiRequeteSecondes = delai;
        p.port = port();
        p.utilisateur = QStringLiteral("root");
        p.motDePasse = motDePasse("root_pwd");
        p.fichierAutorite = racine_ + QStringLiteral("/mysql/ssl/ca.pem");
        return ConnexionMariaDb::ouvrir(p);
    }
    // What a database's schema is made of, each line one column, index, trigger or event (their
    // definitions), in a fixed order; an event's state apart.
    static QStringList schema(ConnexionSql& root, const QString& base)
    {
        QStringList lignes;
        const auto ajouter = [&](const QString& sql) {
            for (const LigneSql& ligne : root.execute(sql, {{QStringLiteral("b"), base}}).rows)
                lignes << ligne.texte(QStringLiteral("l"));
        };
        ajouter(QStringLiteral(
            "SELECT CONCAT_WS('|', 'colonne', table_name, ordinal_position, column_name, column_type, is_nullable, "
            "IFNULL(column_default, 'NULL'), extra, collation_name) AS l FROM information_schema.columns "
            "WHERE table_schema = :b ORDER BY table_name, ordinal_position"));
        ajouter(QStringLiteral("SELECT CONCAT_WS('|', 'index', table_name, index_name, seq_in_index, column_name, "
                               "non_unique) AS l FROM information_schema.statistics WHERE table_schema = :b "
                               "ORDER BY table_name, index_name, seq_in_index"));
        ajouter(QStringLiteral("SELECT CONCAT_WS('|', 'table', table_name, engine, table_collation) AS l "
                               "FROM information_schema.tables WHERE table_schema = :b ORDER BY table_name"));
        ajouter(QStringLiteral("SELECT CONCAT_WS('|', 'déclencheur', trigger_name, event_manipulation, action_timing, "
                               "event_object_table, action_statement) AS l FROM information_schema.triggers "
                               "WHERE trigger_schema = :b ORDER BY trigger_name"));
        ajouter(QStringLiteral("SELECT CONCAT_WS('|', 'événement', event_name, event_definition, interval_value, "
                               "interval_field) AS l FROM information_schema.events WHERE event_schema = :b "
                               "ORDER BY event_name"));
        return lignes;
    }
    // A dump as the program makes them (root, without the triggers nor the view of the schema's
    // state); `avecVue` keeps the view, as a plain dump of the server does.
    void dumper(const QString& chemin, bool avecVue = false) const
    {
        const std::atomic<bool> jamais{false};
        QStringList arguments = OutilMysql::argumentsConnexion(QStringLiteral("root"), port())
                                << QStringLiteral("--single-transaction") << QStringLiteral("--skip-triggers");
        if (!avecVue) arguments << QStringLiteral("--ignore-table=tarmelon.etat_schema");
        const ResultatOutil dumpe =
            OutilMysql::executer(OutilMysql::programme(QStringLiteral("mariadb-dump")), motDePasse("root_pwd"),
                                 arguments << QStringLiteral("--result-file=") + chemin << QStringLiteral("tarmelon"), {},
                                 jamais);
        ASSERT_EQ(dumpe.code, 0) << dumpe.erreurs.toStdString();
    }

    void TearDown() override
    {
        script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("supprimer"));
        qputenv("TARMELON_RACINE", racineAvant_);
        qputenv("TARMELON_BD_PORT", portAvant_);
    }

    QTemporaryDir dossier_;
    QString racine_ = dossier_.filePath(QStringLiteral("bd"));
    QString sortie_;
    int statut_ = -1;
    QByteArray racineAvant_ = qgetenv("TARMELON_RACINE");
    QByteArray portAvant_ = qgetenv("TARMELON_BD_PORT");
};

TEST_F(MiseANiveauSchema, BaseDUneVersionPrecedenteMiseAuSchemaEtSesSauvegardesRestaurees)
{
    // The previous version's sources: this script, the baseline as it was.
    const QString ancien = dossier_.filePath(QStringLiteral("ancien"));
    ASSERT_TRUE(QDir().mkpath(ancien + QStringLiteral("/scripts")));
    ASSERT_TRUE(QDir().mkpath(ancien + QStringLiteral("/sql/migrations")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARMELON_SOURCES "/scripts/serveur_bd.sh"),
                            ancien + QStringLiteral("/scripts/serveur_bd.sh")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARMELON_SOURCES "/tests/sql/migration_v1_precedente.sql"),
                            ancien + QStringLiteral("/sql/migrations/migration_v1.sql")));
    ASSERT_TRUE(script(ancien, QStringLiteral("demarrer"), {"--port", "auto", "--neuf"})) << sortie_.toStdString();
    // The program's installation is the server's (its authority, its port, its tools).
    qputenv("TARMELON_RACINE", racine_.toUtf8());
    qputenv("TARMELON_BD_PORT", QByteArray::number(port()));
    OutilsFactices::installerOutilsReels(racine_);
    {
        auto r = root();
        EXPECT_TRUE(schema(*r, QStringLiteral("tarmelon")).filter(QStringLiteral("remboursements_annulation")).isEmpty());
        r->execute(QStringLiteral("INSERT INTO tarmelon.caisses (nom) VALUES ('Caisse 1')"));
        r->execute(QStringLiteral("INSERT INTO tarmelon.clients (nom) VALUES ('Awa')"));
    }
    const QString avantMiseANiveau = dossier_.filePath(QStringLiteral("avant.sql"));
    ASSERT_NO_FATAL_FAILURE(dumper(avantMiseANiveau));
    ASSERT_TRUE(script(ancien, QStringLiteral("arreter")));

    // This version's start, then a new installation's database beside it on the same server.
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"))) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("Schéma : migration v2"))) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("Schéma : migration v3"))) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("Schéma : migration v4"))) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("Schéma : migration v5"))) << sortie_.toStdString();
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("creer-base"), {"--base", "tarmelon_neuve"}))
        << sortie_.toStdString();
    auto r = root();
    const QStringList neuve = schema(*r, QStringLiteral("tarmelon_neuve"));
    ASSERT_TRUE(neuve.filter(QStringLiteral("table|remboursements_annulation|")).size() == 1);
    ASSERT_TRUE(neuve.filter(QStringLiteral("colonne|folios|")).filter(QStringLiteral("|version|int(11)|NO|0|")).size() == 1);
    // The statistics' period index carries the account credit used, last (made again by the
    // update as a new installation has it: the two schemas are compared below).
    ASSERT_TRUE(neuve.contains(QStringLiteral("index|folios|idx_folios_periode|8|solde_utilise|1")));
    ASSERT_TRUE(neuve.filter(QStringLiteral("CONVERT_TZ(SYSDATE()")).size() >= 2); // the triggers' and the purge's clock
    EXPECT_EQ(schema(*r, QStringLiteral("tarmelon")), neuve);
    const auto valeur = [&](const QString& sql) { return r->execute(sql).rows.value(0).valeur(0).value_or(QString()); };
    EXPECT_EQ(valeur(QStringLiteral("SELECT status FROM information_schema.events WHERE event_schema = 'tarmelon'")),
              QStringLiteral("ENABLED"));
    EXPECT_EQ(valeur(QStringLiteral("SELECT GROUP_CONCAT(version) FROM tarmelon.db_version")), QStringLiteral("5"));
    EXPECT_EQ(valeur(QStringLiteral("SELECT nom FROM tarmelon.clients")), QStringLiteral("Awa"));
    // A start over the running server puts back what went missing, and raises no version.
    r->execute(QStringLiteral("DROP TRIGGER tarmelon.pairing_codes_avant_maj"));
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"))) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("déjà démarré"))) << sortie_.toStdString();
    EXPECT_FALSE(sortie_.contains(QStringLiteral("Schéma : migration"))) << sortie_.toStdString();
    EXPECT_EQ(schema(*r, QStringLiteral("tarmelon")), neuve);

    // The program on the server PC: its restores, and the till's figures.
    QDir().mkpath(racine_ + QStringLiteral("/logs"));
    StockageMemoire stockage;
    SecoursMemoire secours;
    stockage.entrees[CredentialsService::cleRootPwd] = motDePasse("root_pwd");
    CredentialsService coffre(stockage, secours);
    SauvegardeService service(coffre, SauvegardeService::Cible{QStringLiteral("tarmelon"), port(), 5});
    SessionAuth admin;
    admin.userId = 1; // the installation's administrator
    admin.role = QStringLiteral("super_admin");

    const QString apresMiseANiveau = dossier_.filePath(QStringLiteral("apres.sql"));
    ASSERT_NO_FATAL_FAILURE(dumper(apresMiseANiveau));
    ASSERT_TRUE(service.restaurer(admin, avantMiseANiveau)) << service.derniereErreur().value_or("").toStdString();
    EXPECT_EQ(service.tablesCreeesParRestauration(),
              (QStringList{"editions_solde_client", "remboursements_annulation"}));
    EXPECT_EQ(schema(*r, QStringLiteral("tarmelon")), neuve);
    EXPECT_EQ(valeur(QStringLiteral("SELECT GROUP_CONCAT(version) FROM tarmelon.db_version")), QStringLiteral("5"));
    ASSERT_TRUE(service.restaurer(admin, apresMiseANiveau)) << service.derniereErreur().value_or("").toStdString();
    EXPECT_TRUE(service.tablesCreeesParRestauration().isEmpty());
    EXPECT_EQ(schema(*r, QStringLiteral("tarmelon")), neuve);
    EXPECT_EQ(valeur(QStringLiteral("SELECT nom FROM tarmelon.clients")), QStringLiteral("Awa"));
    // The program's own dump leaves the view of the schema's state out; a plain dump of the
    // server carries it, with its maker (an account of this server): refused, nothing changed.
    const QString avecVue = dossier_.filePath(QStringLiteral("avec_vue.sql"));
    ASSERT_NO_FATAL_FAILURE(dumper(avecVue, true));
    EXPECT_FALSE(service.restaurer(admin, avecVue));
    EXPECT_TRUE(service.derniereErreur().value_or("").contains(QStringLiteral("Les données n'ont pas changé")))
        << service.derniereErreur().value_or("").toStdString();
    EXPECT_EQ(schema(*r, QStringLiteral("tarmelon")), neuve);
    EXPECT_EQ(valeur(QStringLiteral("SELECT nom FROM tarmelon.clients")), QStringLiteral("Awa"));

    BaseBoutique db;
    db.init(motDePasse("user_pwd"));
    ASSERT_TRUE(db.connecte());
    CaisseService caisses(db);
    const int caisse = valeur(QStringLiteral("SELECT id FROM tarmelon.caisses")).toInt();
    std::optional<CaisseArretData> arret;
    ASSERT_NO_THROW(arret = caisses.getCaisseArret(caisse));
    ASSERT_TRUE(arret.has_value());
    EXPECT_EQ(arret->nbTransactions, 0);
    // The shop's view of the schema's state went through the restores: the program writes.
    EXPECT_NO_THROW(
        db.transaction([](ConnexionSql& c) { c.execute(QStringLiteral("INSERT INTO clients (nom) VALUES ('Binta')")); }));
}

// An update's start while a station keeps a transaction open on the folios (a sale under way,
// a connection left hanging): the period index, which the update makes again, waits for that
// transaction a few seconds at most, then is left for a later start; meanwhile the other
// stations' sales go on. Once the transaction has ended, the next start makes it.
TEST_F(MiseANiveauSchema, IndexRefaitSansArreterLesVentesDerriereUneTransactionOuverte)
{
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"), {"--port", "auto", "--neuf"}))
        << sortie_.toStdString();
    auto r = root();
    const auto colonnesIndex = [&] {
        return r->execute(QStringLiteral("SELECT GROUP_CONCAT(column_name ORDER BY seq_in_index) AS c "
                                         "FROM information_schema.statistics WHERE table_schema = 'tarmelon' "
                                         "AND table_name = 'folios' AND index_name = 'idx_folios_periode'"))
            .rows.value(0).texte(QStringLiteral("c"));
    };
    const QString colonnesV2 = QStringLiteral("created_at,statut,montant_total,montant_paye,vers_compte,mode_paiement");
    const QString colonnesV4 = colonnesV2 + QStringLiteral(",remise,solde_utilise");
    ASSERT_EQ(colonnesIndex(), colonnesV4);
    // The base as version 2 left it: its index without the columns added since.
    r->execute(QStringLiteral("ALTER TABLE tarmelon.folios DROP INDEX idx_folios_periode, "
                              "ADD KEY idx_folios_periode (%1)").arg(colonnesV2));
    r->execute(QStringLiteral("UPDATE tarmelon.db_version SET version = 2"));

    // A station's sale left open (written, not committed).
    auto ouverte = root();
    ouverte->execute(QStringLiteral("START TRANSACTION"));
    ouverte->execute(QStringLiteral("INSERT INTO tarmelon.folios (statut) VALUES ('attente')"));

    // The update's start, while another station sells without pause: each sale is done well
    // within the connection's own limit (a sale held behind the index gives up after 30 s).
    auto station = root(30);
    QProcess demarrage;
    demarrage.setProcessChannelMode(QProcess::MergedChannels);
    demarrage.start(QStringLiteral("bash"), QStringList{QStringLiteral(TARMELON_SOURCES "/scripts/serveur_bd.sh"),
                                                        QStringLiteral("demarrer"), QStringLiteral("--racine"), racine_});
    ASSERT_TRUE(demarrage.waitForStarted());
    const QDeadlineTimer bloque(180'000); // a hang, not a duration
    int ventes = 0;
    while (demarrage.state() != QProcess::NotRunning && !bloque.hasExpired()) {
        ASSERT_NO_THROW(station->execute(QStringLiteral("INSERT INTO tarmelon.folios (statut) VALUES ('payee')")))
            << "vente n° " << ventes + 1;
        ++ventes;
        demarrage.waitForFinished(100);
    }
    ASSERT_EQ(demarrage.state(), QProcess::NotRunning) << "le démarrage attend toujours";
    sortie_ = QString::fromUtf8(demarrage.readAll());
    ASSERT_EQ(demarrage.exitCode(), 0) << sortie_.toStdString();
    EXPECT_GT(ventes, 1);
    // Both files ran to their end: the index left as it was, each saying it is left for later;
    // the version raised, since the statistics read the same through the older index.
    EXPECT_EQ(sortie_.count(QStringLiteral("Base tarmelon : l'index idx_folios_periode de folios sera refait à un "
                                           "prochain démarrage")),
              2)
        << sortie_.toStdString();
    EXPECT_FALSE(sortie_.contains(QStringLiteral("avis"))) << sortie_.toStdString(); // no column header
    EXPECT_EQ(colonnesIndex(), colonnesV2);
    EXPECT_EQ(r->execute(QStringLiteral("SELECT GROUP_CONCAT(version) AS v FROM tarmelon.db_version"))
                  .rows.value(0).texte(QStringLiteral("v")),
              QStringLiteral("5"));
    // The open sale was never touched and ends as its station decides.
    ouverte->execute(QStringLiteral("COMMIT"));
    EXPECT_EQ(r->execute(QStringLiteral("SELECT COUNT(*) AS n FROM tarmelon.folios"))
                  .rows.value(0).texte(QStringLiteral("n")),
              QString::number(ventes + 1));

    // The next start makes the index, with nothing left to say.
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"))) << sortie_.toStdString();
    EXPECT_FALSE(sortie_.contains(QStringLiteral("prochain démarrage"))) << sortie_.toStdString();
    EXPECT_EQ(colonnesIndex(), colonnesV4);
}

// A start that cannot bring the database to the schema: a stray row beside the version (which
// a station could once write) no longer stops it, but a column that a migration needs, taken
// away by hand, does. The script says so in French and ends with status 4, the server running,
// so that the start command opens the program; the program then refuses every write in a
// transaction (a sale first), naming why, until a start brings the database to the schema.
TEST_F(MiseANiveauSchema, MigrationEnEchecAuDemarrageOuvreLeProgrammeQuiRefuseDeVendre)
{
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"), {"--port", "auto", "--neuf"}))
        << sortie_.toStdString();
    auto r = root();
    const auto valeur = [&](const QString& sql) { return r->execute(sql).rows.value(0).valeur(0).value_or(QString()); };
    r->execute(QStringLiteral("INSERT INTO tarmelon.db_version VALUES (1)"));
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"))) << sortie_.toStdString();
    EXPECT_EQ(valeur(QStringLiteral("SELECT GROUP_CONCAT(version) FROM tarmelon.db_version")), QStringLiteral("5"));

    r->execute(QStringLiteral("ALTER TABLE tarmelon.folios DROP COLUMN remise"));
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("arreter")));
    EXPECT_FALSE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer")));
    EXPECT_EQ(statut_, 4) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("Base tarmelon : la migration v3 a échoué (ERROR 1072")))
        << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("le programme s'ouvre et refuse les ventes"))) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("Serveur MariaDB démarré"))) << sortie_.toStdString();

    // The program on that server: its reads go on, its writes are refused, naming why.
    qputenv("TARMELON_RACINE", racine_.toUtf8());
    qputenv("TARMELON_BD_PORT", QByteArray::number(port()));
    r = root();
    BaseBoutique db;
    db.init(motDePasse("user_pwd"));
    ASSERT_TRUE(db.connecte());
    EXPECT_NO_THROW(db.query(QStringLiteral("SELECT COUNT(*) FROM clients")));
    try {
        db.transaction([](ConnexionSql& c) { c.execute(QStringLiteral("INSERT INTO clients (nom) VALUES ('Awa')")); });
        ADD_FAILURE() << "écriture acceptée";
    } catch (const ErreurBd& e) {
        EXPECT_TRUE(e.messagePourUtilisateur());
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Enregistrement refusé : la base de données n'est pas au schéma de cette version du "
                           "programme (la migration v3 a échoué (ERROR 1072")))
            << e.what();
    }
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM tarmelon.clients WHERE nom = 'Awa'")), QStringLiteral("0"));

    // Mended: the next start brings it to the schema and the writes go through.
    r->execute(QStringLiteral("ALTER TABLE tarmelon.folios ADD COLUMN remise DECIMAL(12,2) NOT NULL DEFAULT 0"));
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"))) << sortie_.toStdString();
    EXPECT_FALSE(EchecSchema::refus().has_value());
    EXPECT_NO_THROW(
        db.transaction([](ConnexionSql& c) { c.execute(QStringLiteral("INSERT INTO clients (nom) VALUES ('Awa')")); }));
}

// A station (another PC: neither the server's files nor any right on db_version) reads the
// schema's state through the view that migration v5 makes, and refuses every write in a
// transaction, naming why, while the database is not at this program's version: a base left
// at version 4 (no view yet), behind, ahead, with two versions, without the view. Its reads go
// on. The update of that base by the server script (v4 to v5) gives the view and its grant, and
// the same station, without a restart, sells again.
TEST_F(MiseANiveauSchema, PosteRefuseDeVendreSurUneBaseQuiNEstPasAuSchemaDuProgramme)
{
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"), {"--port", "auto", "--neuf"}))
        << sortie_.toStdString();
    auto r = root();
    const auto valeur = [&](const QString& sql) { return r->execute(sql).rows.value(0).valeur(0).value_or(QString()); };
    // The station's installation: the shop's authority only.
    QTemporaryDir poste;
    ASSERT_TRUE(QDir().mkpath(poste.filePath(QStringLiteral("mysql/ssl"))));
    ASSERT_TRUE(QFile::copy(racine_ + QStringLiteral("/mysql/ssl/ca.pem"), poste.filePath(QStringLiteral("mysql/ssl/ca.pem"))));
    qputenv("TARMELON_RACINE", poste.path().toUtf8());
    qputenv("TARMELON_BD_PORT", QByteArray::number(port()));

    // The stations' account: the view and nothing of db_version.
    ParametresConnexion p;
    p.port = port();
    p.motDePasse = motDePasse("user_pwd");
    p.fichierAutorite = racine_ + QStringLiteral("/mysql/ssl/ca.pem");
    auto station = ConnexionMariaDb::ouvrir(p);
    const LigneSql etat = station->execute(QStringLiteral("SELECT version, lignes FROM etat_schema")).rows.value(0);
    EXPECT_EQ(etat.texte(QStringLiteral("version")), QStringLiteral("5"));
    EXPECT_EQ(etat.texte(QStringLiteral("lignes")), QStringLiteral("1"));
    for (const char* interdit : {"SELECT version FROM db_version", "INSERT INTO db_version VALUES (1)",
                                 "UPDATE db_version SET version = 999", "DELETE FROM db_version",
                                 "UPDATE etat_schema SET version = 999"}) {
        SCOPED_TRACE(interdit);
        EXPECT_THROW(station->execute(QString::fromUtf8(interdit)), ErreurBd);
    }
    EXPECT_EQ(valeur(QStringLiteral("SELECT GROUP_CONCAT(version) FROM tarmelon.db_version")), QStringLiteral("5"));

    const auto vendre = [](DatabaseService& db, const QString& nom) -> std::optional<QString> {
        try {
            db.transaction([&](ConnexionSql& c) {
                c.execute(QStringLiteral("INSERT INTO clients (nom) VALUES (:n)"), {{QStringLiteral("n"), nom}});
            });
            return std::nullopt;
        } catch (const ErreurBd& e) {
            EXPECT_TRUE(e.messagePourUtilisateur()) << e.what();
            return QString::fromUtf8(e.what());
        }
    };
    const QString relancer = QStringLiteral(" : la mise à jour a échoué sur le poste serveur ; relancez le programme sur le "
                                            "poste serveur pour en voir la raison.");
    const QString sansVersion = QStringLiteral("Enregistrement refusé : la base du serveur ne dit pas sa version (antérieure à "
                                               "la version 5, ou sa mise à jour inachevée), ce programme attend la version 5")
                                + relancer;
    struct Cas {
        const char* nom;
        QStringList avant, apres;
        QString refus;
    };
    const std::vector<Cas> cas = {
        {"en retard", {"UPDATE tarmelon.db_version SET version = 3"}, {"UPDATE tarmelon.db_version SET version = 5"},
         QStringLiteral("Enregistrement refusé : la base du serveur est en version 3, ce programme attend 5") + relancer},
        {"en avance", {"UPDATE tarmelon.db_version SET version = 6"}, {"UPDATE tarmelon.db_version SET version = 5"},
         QStringLiteral("Enregistrement refusé : la base du serveur est en version 6, ce programme attend 5 : mettez ce "
                        "programme à jour.")},
        {"deux versions", {"INSERT INTO tarmelon.db_version VALUES (1)"}, {"DELETE FROM tarmelon.db_version WHERE version = 1"},
         QStringLiteral("Enregistrement refusé : la version de la base du serveur est ambiguë (2 lignes, la plus haute 5), "
                        "ce programme attend une seule version 5")
             + relancer},
        {"vue absente", {"RENAME TABLE tarmelon.etat_schema TO tarmelon.etat_cache"},
         {"RENAME TABLE tarmelon.etat_cache TO tarmelon.etat_schema"}, sansVersion},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        for (const QString& sql : c.avant) r->execute(sql);
        BaseBoutique db; // a station's program started now
        db.init(motDePasse("user_pwd"));
        ASSERT_TRUE(db.connecte());
        EXPECT_NO_THROW(db.query(QStringLiteral("SELECT COUNT(*) FROM clients")));
        const std::optional<QString> refus = vendre(db, QStringLiteral("Awa"));
        ASSERT_TRUE(refus.has_value());
        EXPECT_TRUE(refus->startsWith(c.refus)) << refus->toStdString();
        EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM tarmelon.clients WHERE nom = 'Awa'")), QStringLiteral("0"));
        for (const QString& sql : c.apres) r->execute(sql);
    }

    // A base as version 4 left it (no view, no grant on it): refused, and again after a while.
    r->execute(QStringLiteral("DROP VIEW tarmelon.etat_schema"));
    r->execute(QStringLiteral("REVOKE SELECT ON tarmelon.etat_schema FROM 'tarmelon_user'@'%'"));
    r->execute(QStringLiteral("UPDATE tarmelon.db_version SET version = 4"));
    BaseBoutique db;
    db.init(motDePasse("user_pwd"));
    ASSERT_TRUE(db.connecte());
    for (int essai = 0; essai < 2; ++essai)
        EXPECT_TRUE(vendre(db, QStringLiteral("Awa")).value_or(QString()).startsWith(sansVersion)) << "essai " << essai;

    // Its update by the server script: the view, its grant, the version; the station sells.
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"))) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("Schéma : migration v5"))) << sortie_.toStdString();
    EXPECT_EQ(station->execute(QStringLiteral("SELECT version FROM etat_schema")).rows.value(0).texte(QStringLiteral("version")),
              QStringLiteral("5"));
    EXPECT_THROW(station->execute(QStringLiteral("SELECT version FROM db_version")), ErreurBd);
    EXPECT_EQ(vendre(db, QStringLiteral("Awa")), std::nullopt);
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM tarmelon.clients WHERE nom = 'Awa'")), QStringLiteral("1"));

    // A station that holds tables (its grants allow LOCK TABLES) while the program on the server
    // PC starts again: the start runs the files again without waiting for it, leaves for the
    // next start what the lock kept from running, and gives no right again; the lock is let go
    // only after the start (a start that waited would end on the script's 180-s bound).
    const QString droitsDonnes = QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', grantee, table_name, privilege_type) "
                                                "ORDER BY 1) FROM information_schema.table_privileges "
                                                "WHERE table_schema = 'tarmelon'");
    const QString droitsAvant = valeur(droitsDonnes);
    station->execute(QStringLiteral("LOCK TABLES clients WRITE, etat_schema READ"));
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"))) << sortie_.toStdString();
    EXPECT_TRUE(sortie_.contains(QStringLiteral("non rejouée, une session d'un poste tient une de ses tables ; elle le "
                                                "sera au prochain démarrage")))
        << sortie_.toStdString();
    EXPECT_NO_THROW(station->execute(QStringLiteral("INSERT INTO clients (nom) VALUES ('Binta')"))); // its lock still held
    station->execute(QStringLiteral("UNLOCK TABLES"));
    EXPECT_EQ(valeur(droitsDonnes), droitsAvant);
    ASSERT_TRUE(script(QStringLiteral(TARMELON_SOURCES), QStringLiteral("demarrer"))) << sortie_.toStdString();
    EXPECT_FALSE(sortie_.contains(QStringLiteral("non rejouée"))) << sortie_.toStdString();
    EXPECT_EQ(vendre(db, QStringLiteral("Coumba")), std::nullopt);
}

} // namespace
