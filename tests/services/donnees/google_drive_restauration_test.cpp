// The restore accounts of the off-site backup and the update of this PC's data from one of
// them: the registry in the secure store, the consent for a new account, then the download
// from the loopback fake of Drive, inflated into a private temporary folder and restored into
// a database of the test server made and dropped by each test.
#include "support/attente.h"
#include "support/base_test.h"
#include "support/compte_acteur.h"
#include "support/google_factice.h"
#include "support/outils_mysql_factices.h"
#include "support/surveillance_gui.h"

#include "services/base/credentials_support.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/donnees/google_drive_backup_service.h"
#include "services/base/parametres_service.h"
#include "services/donnees/sauvegarde_service.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

const QString emailSite = QStringLiteral("site@example.com");
const QString registreSite =
    QStringLiteral(R"([{"email":"site@example.com","label":"Site Nord","refreshToken":"refresh-site"}])");

QByteArray gzip(const QByteArray& octets)
{
    z_stream flux{};
    if (deflateInit2(&flux, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray sortie(static_cast<qsizetype>(deflateBound(&flux, static_cast<uLong>(octets.size()))) + 32, Qt::Uninitialized);
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.constData()));
    flux.avail_in = static_cast<uInt>(octets.size());
    flux.next_out = reinterpret_cast<Bytef*>(sortie.data());
    flux.avail_out = static_cast<uInt>(sortie.size());
    const int resultat = deflate(&flux, Z_FINISH);
    sortie.truncate(static_cast<qsizetype>(flux.total_out));
    deflateEnd(&flux);
    return resultat == Z_STREAM_END ? sortie : QByteArray();
}

// What must never reach the log: the account's tokens, its e-mail, the file id.
void verifierJournalSansSecret(const CaptureJournal& journal)
{
    const QString texte = journal.lignes().join(QLatin1Char('\n'));
    for (const QString& secret : {QStringLiteral("refresh-site"), QStringLiteral("acces-essai"), emailSite, QStringLiteral("fichier-site")})
        EXPECT_FALSE(texte.contains(secret)) << secret.toStdString() << " dans : " << texte.toStdString();
}

SessionAuth session(bool droitRestauration = true)
{
    SessionAuth s;
    s.userId = 1;
    s.role = droitRestauration ? QStringLiteral("admin") : QStringLiteral("caissier");
    return s;
}

// ---- the registry and the consent of a new account (no database needed) ----

class ComptesRestaurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        google.ecrireConfiguration(racine.chemin());
        drive.definirOuvreur([this](const QUrl& url) { return navigateur.ouvrir(url); });
    }
    void TearDown() override { navigateur.attendre(); }

    std::optional<QString> registre() const
    {
        const auto it = stockage.entrees.find(GoogleDriveBackupService::cleComptesRestauration);
        return it == stockage.entrees.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    // The consent of an account, through the browser stand-in.
    std::optional<QString> consentir()
    {
        navigateur.attendre();
        navigateur = Navigateur{};
        return drive.connecterCompteRestauration();
    }

    RacineTemporaire racine;
    GoogleFactice google;
    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService coffre{stockage, secours};
    SauvegardeService sauvegarde{coffre};
    DatabaseServiceTest db; // never opened: the registry needs no database
    ParametresService parametres{db};
    GoogleDriveBackupService drive{sauvegarde, parametres, &stockage};
    Navigateur navigateur;
};

// Missing, empty and unreadable registries list nothing; the next addition writes a fresh
// one-entry registry over an unreadable one, compact, with its members in their order.
TEST_F(ComptesRestaurationTest, RegistreAbsentVideOuIllisible)
{
    EXPECT_TRUE(drive.listerComptesRestauration().isEmpty());
    for (const QString& texte : {QString(), QStringLiteral("pas du json"), QStringLiteral(R"({"email":"x"})"),
                                QStringLiteral("[1, \"deux\"]")}) {
        SCOPED_TRACE(texte.toStdString());
        stockage.entrees[GoogleDriveBackupService::cleComptesRestauration] = texte;
        EXPECT_TRUE(drive.listerComptesRestauration().isEmpty());
    }
    stockage.entrees[GoogleDriveBackupService::cleComptesRestauration] = QStringLiteral("{corrompu");
    ASSERT_EQ(consentir(), QStringLiteral("boutique@example.com")) << drive.derniereErreur().value_or(QString()).toStdString();
    QSignalSpy changements(&drive, &GoogleDriveBackupService::changed);
    drive.confirmerAjoutCompteRestauration(QStringLiteral("Dépôt « Sud » \"2\""));
    EXPECT_EQ(changements.count(), 1);
    EXPECT_EQ(registre(), QStringLiteral(R"([{"email":"boutique@example.com","label":"Dépôt « Sud » \"2\"",)"
                                         R"("refreshToken":"refresh-essai"}])"));
    EXPECT_EQ(drive.listerComptesRestauration(),
              (QList<CompteDriveRestauration>{{QStringLiteral("boutique@example.com"), QStringLiteral("Dépôt « Sud » \"2\"")}}));
    // The upload account is another one.
    EXPECT_EQ(stockage.entrees.count(GoogleDriveBackupService::cleRefreshToken), 0u);
    EXPECT_FALSE(drive.connecte());
}

// An e-mail added again replaces its entry (label and token) and moves to the end.
TEST_F(ComptesRestaurationTest, AjoutDUnCompteConnuLeRemplaceEnFin)
{
    stockage.entrees[GoogleDriveBackupService::cleComptesRestauration] = QStringLiteral(
        R"([{"email":"boutique@example.com","label":"Ancien","refreshToken":"ancien"},)"
        R"({"email":"autre@example.com","label":"Autre","refreshToken":"refresh-autre"}])");
    ASSERT_TRUE(consentir().has_value());
    drive.confirmerAjoutCompteRestauration(QStringLiteral("Nouveau"));
    EXPECT_EQ(registre(), QStringLiteral(R"([{"email":"autre@example.com","label":"Autre","refreshToken":"refresh-autre"},)"
                                         R"({"email":"boutique@example.com","label":"Nouveau","refreshToken":"refresh-essai"}])"));
    // The pending account went with its confirmation.
    drive.confirmerAjoutCompteRestauration(QStringLiteral("Encore"));
    EXPECT_EQ(drive.listerComptesRestauration().size(), 2);
}

// Renaming and removing go by the exact e-mail; an unknown one rewrites the registry as it was.
TEST_F(ComptesRestaurationTest, RenommerEtSupprimer)
{
    const QString deux = QStringLiteral(R"([{"email":"a@example.com","label":"A","refreshToken":"ra"},)"
                                        R"({"email":"b@example.com","label":"B","refreshToken":"rb"}])");
    stockage.entrees[GoogleDriveBackupService::cleComptesRestauration] = deux;
    QSignalSpy changements(&drive, &GoogleDriveBackupService::changed);
    drive.renommerCompteRestauration(QStringLiteral("A@example.com"), QStringLiteral("X"));
    drive.supprimerCompteRestauration(QStringLiteral("inconnu@example.com"));
    EXPECT_EQ(registre(), deux);
    EXPECT_EQ(changements.count(), 2);

    drive.renommerCompteRestauration(QStringLiteral("b@example.com"), QStringLiteral("Boutique B"));
    EXPECT_EQ(registre(), QStringLiteral(R"([{"email":"a@example.com","label":"A","refreshToken":"ra"},)"
                                         R"({"email":"b@example.com","label":"Boutique B","refreshToken":"rb"}])"));
    drive.supprimerCompteRestauration(QStringLiteral("a@example.com"));
    EXPECT_EQ(drive.listerComptesRestauration(),
              (QList<CompteDriveRestauration>{{QStringLiteral("b@example.com"), QStringLiteral("Boutique B")}}));
}

// A consent that gives no usable account keeps nothing pending; a cancelled naming stores
// nothing.
TEST_F(ComptesRestaurationTest, ConsentementSansCompteOuNommageAnnule)
{
    struct Cas {
        const char* nom;
        bool refresh;
        QString email;
        QString message;
    };
    const QList<Cas> cas{
        {"sans jeton de renouvellement", false, QStringLiteral("boutique@example.com"),
         QStringLiteral("Google n'a pas renvoyé de jeton de renouvellement.")},
        {"sans adresse", true, QString(), QStringLiteral("Impossible de récupérer l'adresse du compte Google.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        {
            QMutexLocker v(&google.verrou);
            google.renvoyerRefresh = c.refresh;
            google.email = c.email;
        }
        EXPECT_FALSE(consentir().has_value());
        EXPECT_EQ(drive.derniereErreur(), c.message);
        drive.confirmerAjoutCompteRestauration(QStringLiteral("Site"));
        EXPECT_FALSE(registre().has_value());
    }
    {
        QMutexLocker v(&google.verrou);
        google.renvoyerRefresh = true;
        google.email = emailSite;
    }
    ASSERT_EQ(consentir(), emailSite);
    drive.annulerAjoutCompteRestauration();
    drive.confirmerAjoutCompteRestauration(QStringLiteral("Site"));
    EXPECT_FALSE(registre().has_value());
    EXPECT_TRUE(drive.listerComptesRestauration().isEmpty());
}

// A secure store whose reads of the registry are slow (the window of a read-modify-write
// held open), and whose removals may fail.
class StockageLent : public StockageMemoire {
public:
    std::optional<QString> lire(const QString& cle) override
    {
        std::optional<QString> valeur;
        {
            QMutexLocker garde(&verrou);
            valeur = StockageMemoire::lire(cle);
        }
        if (cle == GoogleDriveBackupService::cleComptesRestauration) QThread::msleep(50);
        return valeur;
    }
    void ecrire(const QString& cle, const QString& valeur) override
    {
        QMutexLocker garde(&verrou);
        StockageMemoire::ecrire(cle, valeur);
    }
    void supprimer(const QString& cle) override
    {
        if (suppressionEnEchec) throw Erreur(QStringLiteral("trousseau verrouillé"));
        QMutexLocker garde(&verrou);
        StockageMemoire::supprimer(cle);
    }

    QMutex verrou;
    bool suppressionEnEchec = false;
};

// A store that cannot be read or written: each change fails without writing (the registry
// is never replaced by an empty one), says why and notifies; the listing and the update find
// nothing; the pending account is dropped; nothing throws.
TEST_F(ComptesRestaurationTest, CoffreIllisibleOuPleinNeReecritRien)
{
    struct Cas {
        const char* nom;
        bool lecture;
        QString message;
    };
    const QList<Cas> cas{
        {"lecture", true, QStringLiteral("Lecture des comptes impossible : trousseau verrouillé")},
        {"écriture", false, QStringLiteral("Enregistrement des comptes impossible : trousseau plein")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        stockage.entrees[GoogleDriveBackupService::cleComptesRestauration] = registreSite;
        ASSERT_TRUE(consentir().has_value());
        stockage.lectureEnEchec = c.lecture;
        stockage.ecrituresEnEchec = c.lecture ? 0 : -1;
        const QList<std::function<bool()>> changements{
            [&] { return drive.renommerCompteRestauration(emailSite, QStringLiteral("Autre")); },
            [&] { return drive.supprimerCompteRestauration(emailSite); },
            [&] { return drive.confirmerAjoutCompteRestauration(QStringLiteral("Nouveau")); },
        };
        for (const auto& changer : changements) {
            QSignalSpy changements(&drive, &GoogleDriveBackupService::changed);
            bool fait = true;
            EXPECT_NO_THROW(fait = changer());
            EXPECT_FALSE(fait);
            EXPECT_EQ(drive.derniereErreur(), c.message);
            EXPECT_EQ(changements.count(), 1);
        }
        EXPECT_EQ(drive.listerComptesRestauration().isEmpty(), c.lecture);
        if (c.lecture) {
            EXPECT_FALSE(drive.mettreAJourLesDonneesDepuisCompte(session(), emailSite));
            EXPECT_EQ(drive.derniereErreur(), c.message);
        }
        stockage.lectureEnEchec = false;
        stockage.ecrituresEnEchec = 0;
        EXPECT_EQ(registre(), registreSite);
        EXPECT_FALSE(drive.confirmerAjoutCompteRestauration(QStringLiteral("Nouveau"))); // nothing pending any more
        EXPECT_EQ(registre(), registreSite);
    }

    // Disconnecting the upload account from a store that refuses the removal.
    StockageLent refus;
    refus.entrees[GoogleDriveBackupService::cleRefreshToken] = QStringLiteral("refresh-envoi");
    refus.suppressionEnEchec = true;
    GoogleDriveBackupService envoi{sauvegarde, parametres, &refus};
    bool fait = true;
    EXPECT_NO_THROW(fait = envoi.deconnecter());
    EXPECT_FALSE(fait);
    EXPECT_EQ(envoi.derniereErreur(), QStringLiteral("Déconnexion impossible : trousseau verrouillé"));
    EXPECT_EQ(refus.valeur(GoogleDriveBackupService::cleRefreshToken), QStringLiteral("refresh-envoi"));
}

// Changes asked at once run one after the other: none writes back a registry read before
// another's change.
TEST_F(ComptesRestaurationTest, ChangementsSimultanesUnAUn)
{
    StockageLent lent;
    lent.entrees[GoogleDriveBackupService::cleComptesRestauration] = QStringLiteral(
        R"([{"email":"a@example.com","label":"A","refreshToken":"ra"},)"
        R"({"email":"b@example.com","label":"B","refreshToken":"rb"},)"
        R"({"email":"c@example.com","label":"C","refreshToken":"rc"}])");
    GoogleDriveBackupService service{sauvegarde, parametres, &lent};
    QList<QFuture<bool>> taches{
        QtConcurrent::run(&poolAttente(), [&] { return service.supprimerCompteRestauration(QStringLiteral("a@example.com")); }),
        QtConcurrent::run(&poolAttente(), [&] { return service.supprimerCompteRestauration(QStringLiteral("b@example.com")); }),
        QtConcurrent::run(&poolAttente(), [&] { return service.renommerCompteRestauration(QStringLiteral("c@example.com"), QStringLiteral("Site C")); }),
    };
    for (QFuture<bool>& tache : taches) EXPECT_TRUE(tache.result());
    EXPECT_EQ(service.listerComptesRestauration(),
              (QList<CompteDriveRestauration>{{QStringLiteral("c@example.com"), QStringLiteral("Site C")}}));
}

// ---- the update ----

// A server PC with the real client tools, the root password and a database of its own whose
// schema is the one table `temoin` (the installation's baseline declares it), one restore
// account whose Drive holds a gzip dump of that table, and a temporary folder of the test's own
// (TMPDIR) that must be empty after every update.
class MiseAJourDepuisCompteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ServeurTest& serveur = ServeurTest::actuel();
        base = baseCible();
        root = serveur.connexionRoot();
        root->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(base));
        root->execute(QStringLiteral("CREATE DATABASE `%1`").arg(base));
        root->execute(QStringLiteral("CREATE TABLE `%1`.temoin (id INT PRIMARY KEY, texte VARCHAR(40))").arg(base));
        root->execute(QStringLiteral("INSERT INTO `%1`.temoin VALUES (1, 'locale')").arg(base));
        copierCompte(*root, base, *session().userId);
        OutilsFactices::installerServeurLocal(racine.chemin());
        OutilsFactices::installerOutilsReels(racine.chemin());
        QDir().mkpath(racine.chemin() + QStringLiteral("/logs"));
        OutilsFactices::installerSocle(racine.chemin(), {QStringLiteral("temoin")});
        // The baseline makes `temoin` as the files hold it: the restore compares the whole schema.
        QFile socle(racine.chemin() + QStringLiteral("/sql/migrations/migration_v1.sql"));
        EXPECT_TRUE(socle.open(QIODevice::WriteOnly | QIODevice::Truncate));
        socle.write("CREATE TABLE IF NOT EXISTS temoin (id INT PRIMARY KEY, texte VARCHAR(40));\n");
        socle.close();
        stockage.entrees[CredentialsService::cleRootPwd] = serveur.motDePasseRoot;
        stockage.entrees[GoogleDriveBackupService::cleComptesRestauration] = registreSite;
        google.ecrireConfiguration(racine.chemin());
        contenu = gzip(dump(QStringLiteral("sauvegarde du site"), 3000));
        deposer(QStringLiteral("fichier-site"), contenu);

        ASSERT_TRUE(temporaire.isValid());
        ancienTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporaire.path().toUtf8());
        ASSERT_EQ(QDir::tempPath(), QDir(temporaire.path()).canonicalPath());
    }
    void TearDown() override
    {
        attendreFinTaches();
        qputenv("TMPDIR", ancienTmp);
        for (const QString& b : {base, sauvegarde.baseAvant(), sauvegarde.baseChargement()})
            root->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(b));
    }

    static QString baseCible() { return ServeurTest::actuel().base + QStringLiteral("_maj_drive"); }
    // A dump as the dump tool writes it: the table replaced by `lignes` rows of `texte`, then
    // the closing line.
    static QByteArray dump(const QString& texte, int lignes)
    {
        QByteArray sql = "-- Sauvegarde d'essai\n--\n-- Host: 127.0.0.1    Database: " + baseCible().toUtf8()
                         + "\n--\nDROP TABLE IF EXISTS temoin;\n"
                         "CREATE TABLE temoin (id INT PRIMARY KEY, texte VARCHAR(40));\n";
        for (int debut = 1; debut <= lignes; debut += 500) {
            QStringList valeurs;
            for (int i = debut; i < debut + 500 && i <= lignes; ++i) valeurs << QStringLiteral("(%1, '%2')").arg(i).arg(texte);
            sql += "INSERT INTO temoin VALUES " + valeurs.join(QLatin1Char(',')).toUtf8() + ";\n";
        }
        return sql + "-- Dump completed on 2026-12-15  9:00:00\n";
    }
    void deposer(const QString& id, const QByteArray& octets)
    {
        QMutexLocker v(&google.verrou);
        google.fichiers.insert(id, octets);
    }
    // The rows of `temoin` (in the shop's database unless told): their count and their
    // distinct texts.
    QString etatTemoin(const QString& dans = {}) const
    {
        const ResultatSql r = root->execute(QStringLiteral("SELECT CONCAT(COUNT(*), ' ', GROUP_CONCAT(DISTINCT texte)) AS e "
                                                           "FROM `%1`.temoin")
                                                .arg(dans.isEmpty() ? base : dans));
        return r.rows.value(0).texte(QStringLiteral("e"));
    }
    QStringList restesTemporaires() const
    {
        return QDir(temporaire.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    bool demandeTelechargement() const
    {
        for (const GoogleFactice::Requete& r : google.copieRequetes())
            if (r.parametres.queryItemValue(QStringLiteral("alt")) == QLatin1String("media")) return true;
        return false;
    }
    QFuture<bool> lancerMiseAJour(const SessionAuth& acteur = session())
    {
        return QtConcurrent::run(&poolAttente(), [this, acteur] { return drive.mettreAJourLesDonneesDepuisCompte(acteur, emailSite); });
    }

    RacineTest racine;
    GoogleFactice google;
    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService coffre{stockage, secours};
    QString base;
    std::unique_ptr<ConnexionMariaDb> root;
    SauvegardeService sauvegarde{coffre, SauvegardeService::Cible{baseCible(), ServeurTest::actuel().port}};
    DatabaseServiceTest db;
    ParametresService parametres{db};
    GoogleDriveBackupService drive{sauvegarde, parametres, &stockage};
    QByteArray contenu;
    QTemporaryDir temporaire;
    QByteArray ancienTmp;
};

// The account's backup replaces the data, through the acting session, the replaced ones kept as
// the previous data; the requests carry the account's own token, and neither it, the e-mail
// nor the file id reaches the log.
TEST_F(MiseAJourDepuisCompteTest, RestaureLaSauvegardeDuCompte)
{
    QSignalSpy changements(&drive, &GoogleDriveBackupService::changed);
    CaptureJournal journal;
    ASSERT_TRUE(drive.mettreAJourLesDonneesDepuisCompte(session(), emailSite))
        << drive.derniereErreur().value_or(QString()).toStdString();
    EXPECT_EQ(etatTemoin(), QStringLiteral("3000 sauvegarde du site"));
    EXPECT_EQ(etatTemoin(sauvegarde.baseAvant()), QStringLiteral("1 locale"));
    EXPECT_TRUE(sauvegarde.donneesAvant().has_value());
    EXPECT_FALSE(drive.derniereErreur().has_value());
    EXPECT_FALSE(drive.miseAJourEnCours());
    EXPECT_GE(changements.count(), 2);
    EXPECT_TRUE(restesTemporaires().isEmpty()) << restesTemporaires().join(QLatin1Char(' ')).toStdString();

    const QList<GoogleFactice::Requete> requetes = google.copieRequetes();
    ASSERT_EQ(requetes.size(), 4);
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(requetes[0].corps)).queryItemValue(QStringLiteral("refresh_token")),
              QStringLiteral("refresh-site"));
    EXPECT_EQ(requetes[1].chemin, QStringLiteral("/drive/v3/files"));
    EXPECT_EQ(requetes[2].chemin, QStringLiteral("/drive/v3/files/fichier-site"));
    EXPECT_EQ(requetes[2].parametres.queryItemValue(QStringLiteral("fields"), QUrl::FullyDecoded),
              QStringLiteral("id,size,md5Checksum"));
    EXPECT_EQ(requetes[3].chemin, QStringLiteral("/drive/v3/files/fichier-site"));
    EXPECT_EQ(requetes[3].parametres.queryItemValue(QStringLiteral("alt")), QStringLiteral("media"));
    verifierJournalSansSecret(journal);
}

// Several files of that name: the first that Drive lists is restored.
TEST_F(MiseAJourDepuisCompteTest, PlusieursFichiersLePremier)
{
    {
        QMutexLocker v(&google.verrou);
        google.fichiers.clear();
    }
    deposer(QStringLiteral("a-premier"), gzip(dump(QStringLiteral("premier"), 2)));
    deposer(QStringLiteral("b-second"), gzip(dump(QStringLiteral("second"), 5)));
    ASSERT_TRUE(drive.mettreAJourLesDonneesDepuisCompte(session(), emailSite))
        << drive.derniereErreur().value_or(QString()).toStdString();
    EXPECT_EQ(etatTemoin(), QStringLiteral("2 premier"));
}

// Every failure before the restore leaves the data and no file behind.
TEST_F(MiseAJourDepuisCompteTest, EchecsAvantLaRestauration)
{
    const QString echec = QStringLiteral("Mise à jour échouée : ");
    QByteArray crcFaux = contenu;
    crcFaux[crcFaux.size() - 6] = char(crcFaux[crcFaux.size() - 6] ^ 0x01); // in the CRC of the trailer
    struct Cas {
        const char* nom;
        std::function<void(GoogleFactice&)> preparer;
        QString message;
        QString email = emailSite;
    };
    const QList<Cas> cas{
        {"aucun fichier", [](GoogleFactice& g) { g.fichiers.clear(); },
         QStringLiteral("Aucune sauvegarde trouvée sur ce compte Google Drive.")},
        {"corrompu en route", [](GoogleFactice& g) { g.telechargementCorrompu = true; }, echec + QStringLiteral("archive gzip illisible")},
        {"MD5 différent", [](GoogleFactice& g) { g.md5Faux = true; },
         echec + QStringLiteral("somme de contrôle du téléchargement incorrecte")},
        {"téléchargement court", [](GoogleFactice& g) { g.telechargementTronque = 10; },
         echec + QStringLiteral("téléchargement incomplet (%1 octets reçus sur %2)").arg(contenu.size() - 10).arg(contenu.size())},
        {"CRC faux", [crcFaux](GoogleFactice& g) { g.fichiers[QStringLiteral("fichier-site")] = crcFaux; },
         echec + QStringLiteral("archive gzip illisible")},
        {"archive coupée", [this](GoogleFactice& g) { g.fichiers[QStringLiteral("fichier-site")] = contenu.left(contenu.size() - 8); },
         echec + QStringLiteral("archive gzip incomplète")},
        {"octets après la fin", [this](GoogleFactice& g) { g.fichiers[QStringLiteral("fichier-site")] = contenu + "xx"; },
         echec + QStringLiteral("données en trop après la fin de l'archive")},
        {"deux archives", [this](GoogleFactice& g) { g.fichiers[QStringLiteral("fichier-site")] = contenu + contenu; },
         echec + QStringLiteral("données en trop après la fin de l'archive")},
        {"pas du gzip", [](GoogleFactice& g) { g.fichiers[QStringLiteral("fichier-site")] = dump(QStringLiteral("x"), 1); },
         echec + QStringLiteral("archive gzip illisible")},
        {"erreur de Drive", [](GoogleFactice& g) { g.statutTelechargement = 503; }, echec + QStringLiteral("HTTP 503 : Backend Error")},
        {"fichier disparu", [](GoogleFactice& g) { g.statutTelechargement = 404; },
         echec + QStringLiteral("HTTP 404 : File not found: <fichier>")},
        {"jeton refusé", [](GoogleFactice& g) { g.jetonsRefuses << QStringLiteral("refresh-site"); },
         QStringLiteral("Connexion Google expirée pour ce compte — reconnecte-le.")},
        {"compte inconnu", [](GoogleFactice&) {}, QStringLiteral("Compte introuvable dans le registre."),
         QStringLiteral("inconnu@example.com")},
    };
    const QByteArray original = contenu;
    CaptureJournal journal;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        {
            QMutexLocker v(&google.verrou);
            google.requetes.clear();
            google.fichiers = {{QStringLiteral("fichier-site"), original}};
            google.telechargementCorrompu = google.md5Faux = false;
            google.telechargementTronque = 0;
            google.statutTelechargement = 0;
            google.jetonsRefuses.clear();
            c.preparer(google);
        }
        EXPECT_FALSE(drive.mettreAJourLesDonneesDepuisCompte(session(), c.email));
        EXPECT_EQ(drive.derniereErreur(), c.message);
        EXPECT_FALSE(drive.miseAJourEnCours());
        EXPECT_FALSE(drive.reconnexionRequise());
        EXPECT_FALSE(sauvegarde.derniereErreur().has_value()) << "aucune restauration lancée";
        EXPECT_EQ(etatTemoin(), QStringLiteral("1 locale"));
        EXPECT_TRUE(restesTemporaires().isEmpty()) << restesTemporaires().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(google.copieRequetes().isEmpty()) << "compte inconnu : aucune requête";
    verifierJournalSansSecret(journal);
}

// The download succeeds and the restore refuses: its own message, and the file goes.
TEST_F(MiseAJourDepuisCompteTest, RestaurationRefusee)
{
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        bool droit;
        QString message; // the start of the restore's message
    };
    const QList<Cas> cas{
        {"sans le droit de restaurer", [] {}, false, QStringLiteral("Restauration non autorisée pour cet utilisateur.")},
        {"sans les outils", [this] { QFile::remove(racine.chemin() + QStringLiteral("/mysql/bin/mariadb")); }, true,
         QStringLiteral("Impossible de lancer mariadb")},
        {"sans mot de passe root", [this] {
             stockage.entrees.erase(CredentialsService::cleRootPwd);
             secours.entrees.erase(CredentialsService::cleRootPwd);
         }, true,
         QStringLiteral("Identifiants root introuvables — la restauration n'est possible que sur le poste Serveur.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        c.preparer();
        EXPECT_FALSE(drive.mettreAJourLesDonneesDepuisCompte(session(c.droit), emailSite));
        ASSERT_TRUE(drive.derniereErreur().has_value());
        EXPECT_TRUE(drive.derniereErreur()->startsWith(c.message)) << drive.derniereErreur()->toStdString();
        EXPECT_EQ(drive.derniereErreur(), sauvegarde.derniereErreur());
        EXPECT_TRUE(demandeTelechargement());
        EXPECT_EQ(etatTemoin(), QStringLiteral("1 locale"));
        EXPECT_TRUE(restesTemporaires().isEmpty()) << restesTemporaires().join(QLatin1Char(' ')).toStdString();
    }
}

// A download that stalls: a second update, or an upload, is refused without a message while
// it runs; a cancel ends it long before its own limit (60 s without progress).
TEST_F(MiseAJourDepuisCompteTest, AnnulationPendantLeTelechargement)
{
    {
        QMutexLocker v(&google.verrou);
        google.telechargementRetenuApres = 200;
    }
    QFuture<bool> miseAJour = lancerMiseAJour();
    ATTENDRE(demandeTelechargement());
    ATTENDRE(drive.miseAJourEnCours());
    EXPECT_FALSE(drive.mettreAJourLesDonneesDepuisCompte(session(), emailSite));
    EXPECT_FALSE(drive.sauvegarderMaintenant());
    EXPECT_FALSE(drive.derniereErreur().has_value());
    drive.annulerMiseAJour();
    ATTENDRE_MS(miseAJour.isFinished(), 20'000);
    EXPECT_FALSE(miseAJour.result());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Mise à jour annulée."));
    EXPECT_FALSE(drive.miseAJourEnCours());
    EXPECT_FALSE(sauvegarde.derniereErreur().has_value());
    EXPECT_EQ(etatTemoin(), QStringLiteral("1 locale"));
    EXPECT_TRUE(restesTemporaires().isEmpty()) << restesTemporaires().join(QLatin1Char(' ')).toStdString();
}

// A download that stalls fails once it made no progress for `sansProgresMs` (the message
// names that limit), while the thread that started it (through the pool) is never held.
TEST_F(MiseAJourDepuisCompteTest, TelechargementSansProgres)
{
    drive.definirDelais({5 * 60 * 1000, 1000});
    {
        QMutexLocker v(&google.verrou);
        google.telechargementRetenuApres = 200;
    }
    SurveillanceGui surveillance;
    QFuture<bool> miseAJour = lancerMiseAJour();
    ATTENDRE(demandeTelechargement());
    // Only a limit that never fires reaches this wait.
    ATTENDRE_MS(miseAJour.isFinished(), 20'000);
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_FALSE(miseAJour.result());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Mise à jour échouée : aucune réponse de Google depuis 1 s"));
    EXPECT_TRUE(restesTemporaires().isEmpty()) << restesTemporaires().join(QLatin1Char(' ')).toStdString();
}

// A cancel during the restore stops the client tool: the restore's own message, and the data
// never touched.
TEST_F(MiseAJourDepuisCompteTest, AnnulationPendantLaRestauration)
{
    // A load that would sleep a minute once the table is replaced: only the cancel ends it soon.
    QByteArray lent = dump(QStringLiteral("sauvegarde du site"), 3000);
    lent.insert(lent.indexOf("-- Dump completed"), "SELECT SLEEP(60);\n");
    deposer(QStringLiteral("fichier-site"), gzip(lent));
    QFuture<bool> miseAJour = lancerMiseAJour();
    ATTENDRE_MS(!root->execute(QStringLiteral("SELECT id FROM information_schema.processlist WHERE user LIKE "
                                              "'tarmelon\\_restau\\_%' AND info LIKE 'SELECT SLEEP%'"))
                     .rows.isEmpty(),
                60'000);
    drive.annulerMiseAJour();
    ATTENDRE_MS(miseAJour.isFinished(), 60'000);
    EXPECT_FALSE(miseAJour.result());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Restauration annulée : les données n'ont pas été modifiées."));
    EXPECT_EQ(etatTemoin(), QStringLiteral("1 locale"));
    EXPECT_FALSE(drive.miseAJourEnCours());
    EXPECT_FALSE(sauvegarde.restaurationEnCours());
    EXPECT_TRUE(restesTemporaires().isEmpty()) << restesTemporaires().join(QLatin1Char(' ')).toStdString();
}

// ---- the upload's own time limits ----

class EnvoiDriveLimitesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OutilsFactices::installerServeurLocal(racine.chemin());
        QDir().mkpath(Installation::dossierJournaux());
        stockage.entrees[CredentialsService::cleUserPwd] = QStringLiteral("mot-de-passe");
        stockage.entrees[GoogleDriveBackupService::cleRefreshToken] = QStringLiteral("refresh-essai");
        google.ecrireConfiguration(racine.chemin());
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        ASSERT_TRUE(parametres.definirPosteMaitreSauvegarde(QSysInfo::machineHostName()));
    }
    void TearDown() override
    {
        attendreFinTaches();
        ServeurTest::actuel().connexionRoot()->execute(QStringLiteral("UPDATE boutiques SET sauvegarde_poste_maitre=NULL WHERE id=1"));
    }

    RacineTest racine;
    GoogleFactice google;
    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService coffre{stockage, secours};
    SauvegardeService sauvegarde{coffre};
    DatabaseServiceTest db;
    ParametresService parametres{db};
    GoogleDriveBackupService drive{sauvegarde, parametres, &stockage};
};

TEST_F(EnvoiDriveLimitesTest, EnvoiSansProgres)
{
    OutilsFactices::installerDump(racine.chemin());
    drive.definirDelais({5 * 60 * 1000, 1000});
    {
        QMutexLocker v(&google.verrou);
        google.retenirEnvois = true;
    }
    QFuture<bool> envoi = QtConcurrent::run(&poolAttente(), [this] { return drive.sauvegarderMaintenant(); });
    ATTENDRE(!google.copieRequetes().isEmpty() && google.copieRequetes().last().chemin.startsWith(QStringLiteral("/upload/")));
    // Only a limit that never fires reaches this wait; the message names the one that did.
    ATTENDRE_MS(envoi.isFinished(), 20'000);
    EXPECT_FALSE(envoi.result());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Sauvegarde Drive échouée : aucune réponse de Google depuis 1 s"));
    EXPECT_FALSE(drive.sauvegardeEnCours());
}

// A cancel during the dump lets the dump end, then stops before Google is asked anything.
TEST_F(EnvoiDriveLimitesTest, AnnulationPendantLeDump)
{
    OutilsFactices::installerDump(racine.chemin(), OutilsFactices::Dump{3});
    QFuture<bool> envoi = QtConcurrent::run(&poolAttente(), [this] { return drive.sauvegarderMaintenant(); });
    ATTENDRE(sauvegarde.sauvegardeEnCours());
    drive.annulerSauvegarde();
    ATTENDRE_MS(envoi.isFinished(), 30'000);
    EXPECT_FALSE(envoi.result());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Sauvegarde annulée."));
    EXPECT_FALSE(drive.sauvegardeEnCours());
    EXPECT_TRUE(google.copieRequetes().isEmpty());
}

} // namespace
