/*
 * Drives the online backup from consent to upload against a fake Google server and a scripted
 * browser, with the dump tools replaced as well. The service under test takes its dump from the
 * backup service, its master station from the database and its tokens from an in-memory store that
 * the tests read and alter directly. A successful run refreshes the token, makes a dump, then
 * creates or replaces one compressed file on the fake Drive. State shared with the fake server is
 * touched under its mutex, and background work must end before the fixture goes away.
 */
#include "support/attente.h"
#include "support/base_test.h"
#include "support/google_factice.h"
#include "support/outils_mysql_factices.h"

#include "services/base/credentials_support.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "services/base/credentials_service.h"
#include "services/donnees/google_drive_backup_service.h"
#include "services/base/parametres_service.h"
#include "services/donnees/sauvegarde_service.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>
#include <QTcpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <thread>

#include <zlib.h>

namespace {

// Gives the original bytes of a gzip stream, or an empty array if it is damaged or cut short.
QByteArray decompresser(const QByteArray& gz)
{
    z_stream flux{};
    // Adding 16 to the largest window size, 15, makes zlib expect a gzip header and trailer.
    if (inflateInit2(&flux, 15 + 16) != Z_OK) return {};
    QByteArray sortie;
    char morceau[16384];
    // zlib's input pointer may be declared non-const, hence the cast; inflate only reads from it.
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
    flux.avail_in = static_cast<uInt>(gz.size());
    int r = Z_OK;
    // Each turn appends just the part of the buffer that was filled: 40000 bytes come out as
    // 16384, 16384 and 7232. Truncated input ends the loop too, because zlib reports an error once
    // it can make no progress.
    while (r == Z_OK) {
        flux.next_out = reinterpret_cast<Bytef*>(morceau);
        flux.avail_out = sizeof morceau;
        r = inflate(&flux, Z_NO_FLUSH);
        sortie.append(morceau, static_cast<qsizetype>(sizeof morceau - flux.avail_out));
    }
    inflateEnd(&flux);
    // Only a stream read through to its end counts, so a partial upload cannot pass for a dump.
    return r == Z_STREAM_END ? sortie : QByteArray();
}

// A station of the shared database with stand-in dump tools, a secure store in memory and the
// fake Google endpoints named by the installation's configuration file.
class GoogleDriveBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OutilsFactices::installerServeurLocal(racine.chemin());
        OutilsFactices::installerDump(racine.chemin());
        QDir().mkpath(Installation::dossierJournaux());
        stockage.entrees[CredentialsService::cleUserPwd] = QStringLiteral("mot-de-passe");
        google.ecrireConfiguration(racine.chemin());
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        // An upload is refused on any station but the master, so this machine takes the role
        // before each test.
        ASSERT_TRUE(parametres.definirPosteMaitreSauvegarde(QSysInfo::machineHostName()));
        // Sends the consent page to the scripted browser instead of opening a real one.
        drive.definirOuvreur([this](const QUrl& url) { return navigateur.ouvrir(url); });
    }
    void TearDown() override
    {
        // The browser and the background tasks use members of this fixture, so both must finish
        // before those are destroyed.
        navigateur.attendre();
        attendreFinTaches();
        // The database is shared with other tests, so the master station set by SetUp is cleared
        // again.
        ServeurTest::actuel().connexionRoot()->execute(QStringLiteral("UPDATE boutiques SET sauvegarde_poste_maitre=NULL WHERE id=1"));
    }

    // Reads the store itself and not the service, and tells a missing entry from an empty one.
    std::optional<QString> secret(const QString& cle) const
    {
        const auto it = stockage.entrees.find(cle);
        return it == stockage.entrees.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    // Takes the first listed backup as the latest, so it relies on the list starting with the
    // newest.
    QByteArray dernierDump() const
    {
        const QFileInfoList fichiers = sauvegarde.listeSauvegardes();
        if (fichiers.isEmpty()) return {};
        QFile f(fichiers.first().absoluteFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray fichierDrive(const QString& id) const
    {
        // The fake server may change the map while a test reads it, so the copy is taken under the
        // lock. An unknown id gives an empty array.
        QMutexLocker v(&google.verrou);
        return google.fichiers.value(id);
    }
    // Plants the refresh token directly, so upload tests can skip the consent steps.
    void connecterCompte() { stockage.entrees[GoogleDriveBackupService::cleRefreshToken] = QStringLiteral("refresh-essai"); }

    // Declaration order matters: the services below hold references to members above them, so they
    // must be built later and destroyed earlier.
    RacineTest racine;
    GoogleFactice google;
    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService coffre{stockage, secours};
    SauvegardeService sauvegarde{coffre};
    DatabaseServiceTest db;
    ParametresService parametres{db};
    GoogleDriveBackupService drive{sauvegarde, parametres, &stockage};
    Navigateur navigateur;
};

// Consent with PKCE, then a first upload creating the file and a second one replacing it.
TEST_F(GoogleDriveBackupTest, ConsentementPuisCreationEtMiseAJour)
{
    ASSERT_TRUE(drive.connecter()) << drive.derniereErreur().value_or(QString()).toStdString();
    // The browser may still be receiving its page when connecter() returns, so its reply is read
    // only after this wait.
    navigateur.attendre();
    EXPECT_TRUE(navigateur.reponse.startsWith("HTTP/1.1 200")) << navigateur.reponse.toStdString();
    EXPECT_TRUE(navigateur.reponse.contains("<title>Authorization successful.</title>"));
    EXPECT_TRUE(drive.connecte());
    EXPECT_EQ(drive.emailCompte(), QStringLiteral("boutique@example.com"));
    EXPECT_EQ(secret(GoogleDriveBackupService::cleRefreshToken), QStringLiteral("refresh-essai"));
    EXPECT_EQ(secret(GoogleDriveBackupService::cleEmail), QStringLiteral("boutique@example.com"));

    const QUrlQuery page(navigateur.pageConsentement);
    EXPECT_EQ(page.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("client_id")), QStringLiteral("123456789012-essai.apps.example.com"));
    EXPECT_TRUE(page.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded).endsWith(QStringLiteral("drive.file")));
    // The first request the fake received is the exchange of the code, and its form must match the
    // consent page opened before it.
    const GoogleFactice::Requete echange = google.copieRequetes().first();
    ASSERT_EQ(echange.chemin, QStringLiteral("/token"));
    const QUrlQuery formulaire(QString::fromLatin1(echange.corps));
    auto champ = [&](const char* cle) { return formulaire.queryItemValue(QLatin1String(cle), QUrl::FullyDecoded); };
    const QByteArray verificateur = champ("code_verifier").toLatin1();
    // 43 characters is the shortest verifier that PKCE allows.
    ASSERT_GE(verificateur.size(), 43);
    // The page carries only the verifier's SHA-256, in URL-safe base64 without padding; the
    // verifier itself appears first in the exchange.
    EXPECT_EQ(page.queryItemValue(QStringLiteral("code_challenge")).toLatin1(),
              QCryptographicHash::hash(verificateur, QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(champ("client_secret"), QStringLiteral("SECRET-essai"));
    // OAuth requires the same redirect address in both steps, including the local port.
    EXPECT_EQ(champ("redirect_uri"), page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_TRUE(champ("redirect_uri").startsWith(QStringLiteral("http://127.0.0.1:")));

    ASSERT_TRUE(drive.sauvegarderMaintenant()) << drive.derniereErreur().value_or(QString()).toStdString();
    const QByteArray premier = dernierDump();
    ASSERT_FALSE(premier.isEmpty());
    // The file on Drive is the gzip form of the local dump, so unpacking it must give the same
    // bytes.
    EXPECT_EQ(decompresser(fichierDrive(QStringLiteral("fichier-1"))), premier);
    EXPECT_EQ(secret(GoogleDriveBackupService::cleFichier), QStringLiteral("fichier-1"));
    EXPECT_TRUE(drive.derniereSauvegarde().has_value());
    EXPECT_FALSE(drive.sauvegardeEnCours());

    ASSERT_TRUE(drive.sauvegarderMaintenant()) << drive.derniereErreur().value_or(QString()).toStdString();
    // With the file id remembered, the second run replaces the content in place instead of adding
    // a file.
    const GoogleFactice::Requete envoi = google.copieRequetes().last();
    EXPECT_EQ(envoi.verbe, QByteArray("PATCH"));
    EXPECT_EQ(envoi.chemin, QStringLiteral("/upload/drive/v3/files/fichier-1"));
    EXPECT_EQ(decompresser(fichierDrive(QStringLiteral("fichier-1"))), dernierDump());
    // Taken only now because fichierDrive() locks the same mutex: holding it any earlier would
    // block that call forever.
    QMutexLocker v(&google.verrou);
    EXPECT_EQ(google.fichiers.size(), 1);
}

// Each refused consent answers the browser 500 (200 once the exchange went through) and stores
// nothing.
TEST_F(GoogleDriveBackupTest, ConsentementsRefuses)
{
    struct Cas {
        const char* nom;
        std::function<void(Navigateur&, GoogleFactice&)> preparer;
        QString message;
        const char* statut;
    };
    const QString prefixe = QStringLiteral("Connexion Google échouée : ");
    // Each case spoils one thing in an otherwise valid consent. In the last one the exchange
    // itself succeeds, so the browser sees 200 and the message has no prefix, yet the connection
    // still fails for want of a refresh token.
    const QList<Cas> cas{
        {"état différent", [](Navigateur& n, GoogleFactice&) { n.etat = QStringLiteral("autre"); },
         prefixe + QStringLiteral("réponse à une autre demande (état différent)"), "HTTP/1.1 500"},
        {"refus de l'utilisateur", [](Navigateur& n, GoogleFactice&) { n.code.clear(); n.erreur = QStringLiteral("access_denied"); },
         prefixe + QStringLiteral("access_denied"), "HTTP/1.1 500"},
        {"POST", [](Navigateur& n, GoogleFactice&) { n.verbe = "POST"; },
         prefixe + QStringLiteral("le navigateur n'a pas envoyé de requête GET"), "HTTP/1.1 500"},
        {"sans code", [](Navigateur& n, GoogleFactice&) { n.code.clear(); },
         prefixe + QStringLiteral("aucun code d'autorisation reçu"), "HTTP/1.1 500"},
        {"code refusé", [](Navigateur& n, GoogleFactice&) { n.code = QStringLiteral("perime"); },
         prefixe + QStringLiteral("échange du code refusé, HTTP 400 : invalid_grant"), "HTTP/1.1 500"},
        {"sans jeton de renouvellement", [](Navigateur&, GoogleFactice& g) { QMutexLocker v(&g.verrou); g.renvoyerRefresh = false; },
         QStringLiteral("Google n'a pas renvoyé de jeton de renouvellement."), "HTTP/1.1 200"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The previous visit must be over before its browser object is overwritten.
        navigateur.attendre();
        navigateur = Navigateur{};
        {
            // The inner block frees the mutex before preparer runs, since the last case locks it
            // again.
            QMutexLocker v(&google.verrou);
            google.renvoyerRefresh = true;
        }
        c.preparer(navigateur, google);
        EXPECT_FALSE(drive.connecter());
        EXPECT_EQ(drive.derniereErreur(), c.message);
        navigateur.attendre();
        EXPECT_TRUE(navigateur.reponse.startsWith(c.statut)) << navigateur.reponse.toStdString();
        EXPECT_FALSE(drive.connecte());
        EXPECT_FALSE(secret(GoogleDriveBackupService::cleRefreshToken).has_value());
    }
}

TEST_F(GoogleDriveBackupTest, SansConfigurationNiDelai)
{
    // The first limit is cut down so that the wait for a browser ends quickly.
    drive.definirDelais({300, 60000});
    navigateur.etat = QStringLiteral("jamais");
    drive.definirOuvreur([](const QUrl&) { return true; }); // the browser never comes back
    EXPECT_FALSE(drive.connecter());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Connexion Google échouée : délai dépassé"));

    // The same service object notices the missing file, so the configuration is looked up on each
    // attempt.
    ASSERT_TRUE(QFile::remove(racine.chemin() + QStringLiteral("/config/google_drive.ini")));
    EXPECT_FALSE(drive.connecter());
    EXPECT_EQ(drive.derniereErreur(),
              QStringLiteral("Connexion Google échouée : Google Drive n'est pas configuré sur ce poste."));
}

// Another station is the master: no dump, no request.
TEST_F(GoogleDriveBackupTest, PasLePosteMaitre)
{
    // With a token in place, the station's role is the only reason left for a refusal.
    connecterCompte();
    ASSERT_TRUE(parametres.definirPosteMaitreSauvegarde(QStringLiteral("autre-poste")));
    EXPECT_FALSE(drive.estPosteMaitre());
    EXPECT_FALSE(drive.sauvegarderMaintenant());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Ce poste n'est pas désigné comme responsable de la sauvegarde en ligne."));
    EXPECT_TRUE(sauvegarde.listeSauvegardes().isEmpty());
    EXPECT_TRUE(google.copieRequetes().isEmpty());

    EXPECT_TRUE(drive.designerCePosteCommeMaitre());
    EXPECT_EQ(drive.getPosteMaitreActuel(), QSysInfo::machineHostName());
    EXPECT_TRUE(drive.estPosteMaitre());
}

// A refused refresh token asks for a new connection; the next accepted one clears it.
TEST_F(GoogleDriveBackupTest, JetonRefuse)
{
    connecterCompte();
    {
        QMutexLocker v(&google.verrou);
        google.jetonsRefuses << QStringLiteral("refresh-essai");
    }
    EXPECT_FALSE(drive.sauvegarderMaintenant());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Connexion Google expirée — reconnecte le compte."));
    EXPECT_TRUE(drive.reconnexionRequise());
    {
        QMutexLocker v(&google.verrou);
        google.jetonsRefuses.clear();
        EXPECT_TRUE(google.fichiers.isEmpty());
    }
    // The same stored token is used again, without a new consent; one success clears both the flag
    // and the error.
    EXPECT_TRUE(drive.sauvegarderMaintenant());
    EXPECT_FALSE(drive.reconnexionRequise());
    EXPECT_FALSE(drive.derniereErreur().has_value());
}

// The remembered file was deleted on Drive: the upload fails and keeps the id.
TEST_F(GoogleDriveBackupTest, FichierMemoriseDisparu)
{
    connecterCompte();
    // An id the fake server does not know. The service must report the 404 and not quietly create
    // another file.
    stockage.entrees[GoogleDriveBackupService::cleFichier] = QStringLiteral("efface");
    EXPECT_FALSE(drive.sauvegarderMaintenant());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Sauvegarde Drive échouée : HTTP 404 : File not found: efface"));
    EXPECT_EQ(secret(GoogleDriveBackupService::cleFichier), QStringLiteral("efface"));
    // Disconnecting forgets the file id along with the token.
    drive.deconnecter();
    EXPECT_FALSE(secret(GoogleDriveBackupService::cleFichier).has_value());
    EXPECT_FALSE(secret(GoogleDriveBackupService::cleRefreshToken).has_value());
}

// A cancel ends an upload that Google does not answer, well before the request's own limit
// (60 s without progress; the service says "annulée" either way, so the time tells them apart).
TEST_F(GoogleDriveBackupTest, AnnulationPendantLEnvoi)
{
    connecterCompte();
    {
        QMutexLocker v(&google.verrou);
        google.retenirEnvois = true;
    }
    // The upload blocks its caller, so it runs on another thread while this one cancels it.
    QFuture<bool> envoi = QtConcurrent::run(&poolAttente(), [this] { return drive.sauvegarderMaintenant(); });
    // Waits until the third request, the upload itself, has arrived; cancelling earlier would test
    // another step.
    ATTENDRE(google.copieRequetes().size() == 3 && google.copieRequetes().last().chemin.startsWith(QStringLiteral("/upload/")));
    EXPECT_TRUE(drive.sauvegardeEnCours());
    drive.annulerSauvegarde();
    // 20 seconds is far below the 60 second limit, so ending in time can only come from the
    // cancel.
    ATTENDRE_MS(envoi.isFinished(), 20'000);
    EXPECT_FALSE(envoi.result());
    EXPECT_EQ(drive.derniereErreur(), QStringLiteral("Sauvegarde annulée."));
    EXPECT_FALSE(drive.sauvegardeEnCours());
    EXPECT_FALSE(drive.derniereSauvegarde().has_value());
    // Google never answered, so there is no new file id to remember.
    EXPECT_FALSE(secret(GoogleDriveBackupService::cleFichier).has_value());
}

// The schedule uploads at start when due; with "desactive" only a till closing does, and only
// while uploads after closings are wanted.
TEST_F(GoogleDriveBackupTest, PlanningEtArretDeCaisse)
{
    connecterCompte();
    drive.init();
    ATTENDRE(!fichierDrive(QStringLiteral("fichier-1")).isEmpty());
    // The fake holds the file before the service has handled the answer, so the end of the run is
    // awaited separately.
    ATTENDRE(!drive.sauvegardeEnCours());
    EXPECT_TRUE(drive.derniereSauvegarde().has_value());

    drive.definirIntervalle(QStringLiteral("desactive"));
    drive.definirApresArretCaisse(false);
    drive.notifierArretCaisse();
    // Lets any upload started by mistake finish first, so that the unchanged count means
    // something.
    attendreFinTaches();
    EXPECT_EQ(google.copieRequetes().size(), 3); // refresh, listing, creation

    drive.definirApresArretCaisse(true);
    drive.notifierArretCaisse();
    // The second upload adds two requests, 3 + 2 = 5, and ends with a PATCH because the file id is
    // already known.
    ATTENDRE(google.copieRequetes().size() == 5);
    attendreFinTaches();
    EXPECT_EQ(google.copieRequetes().last().verbe, QByteArray("PATCH"));
    EXPECT_EQ(Preferences::texte(QStringLiteral("gdrive_intervalle")), QStringLiteral("desactive"));
}

TEST(GoogleDriveIntervalles, Durees)
{
    // Durations are in seconds: 5 x 60 = 300 and 7 x 86400 = 604800. An unknown name falls back to
    // one day, while "desactive" gives no value at all, which keeps it apart from any real
    // interval.
    EXPECT_EQ(GoogleDriveBackupService::dureeIntervalle(QStringLiteral("5min")), 300);
    EXPECT_EQ(GoogleDriveBackupService::dureeIntervalle(QStringLiteral("hebdomadaire")), 604800);
    EXPECT_EQ(GoogleDriveBackupService::dureeIntervalle(QStringLiteral("inconnu")), 86400);
    EXPECT_FALSE(GoogleDriveBackupService::dureeIntervalle(QStringLiteral("desactive")).has_value());
}

} // namespace
