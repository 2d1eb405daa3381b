/*
 * Keeps an online copy of the shop's database in Google Drive: it obtains the account's consent,
 * renews its access, and uploads the local dump by hand, on a schedule or after a till closing. A
 * backup passes through the master station test, the local dump, the exchange of the stored
 * refresh token for an access token, compression and a multipart upload. Slow work runs on the
 * waiting pool, so the state the screens read is guarded by verrou_, and changed() is emitted once
 * that lock is released. init() must run first, as it loads the settings, learns from the secure
 * store whether an account is connected and starts the timer.
 */
#include "services/donnees/google_drive_backup_service.h"
#include "services/donnees/google_drive_backup_service_interne.h"

#include "core/secrets/stockage_secrets.h"
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "services/base/parametres_service.h"
#include "services/donnees/sauvegarde_service.h"

#include <QAbstractOAuthReplyHandler>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPointer>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include <zlib.h>

// Used both to name a new file and to search for an existing one. An update sends no name, so
// changing this constant leaves a file whose id is already stored under its old name.
const QString GoogleDriveBackupService::nomFichierDrive = QStringLiteral("tarmelon_sauvegarde.sql.gz");
// An empty value under this key counts as no account, both in init() and in _client().
const QString GoogleDriveBackupService::cleRefreshToken = QStringLiteral("gdrive_refresh_token");
const QString GoogleDriveBackupService::cleEmail = QStringLiteral("gdrive_email");
// Written after a file is created, so later uploads go straight to it. deconnecter() erases it
// with the token, because an id belongs to the account that created the file.
const QString GoogleDriveBackupService::cleFichier = QStringLiteral("gdrive_file_id_gz");
const QString GoogleDriveBackupService::cleComptesRestauration = QStringLiteral("gdrive_comptes_restauration");

namespace {

// This scope reaches only files created by or opened with the application, so the search by name
// does not see the rest of the user's Drive.
const QString portee = QStringLiteral("https://www.googleapis.com/auth/drive.file");

// The URL alphabet without padding passes through a query string unescaped. Three bytes give four
// characters: 24 bytes become 32, 48 become 64, and a 32-byte digest becomes 43.
QByteArray base64Url(const QByteArray& octets)
{
    return octets.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The size must be a multiple of 4, since the buffer starts uninitialised and is filled by 32-bit
// words: 24 bytes are 6 words, while 10 would fill 8 bytes and leave two undefined. The callers
// pass 12, 24 and 48.
QByteArray aleatoire(int taille)
{
    QByteArray octets(taille, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(octets.data()), taille / 4);
    return octets;
}

} // namespace

using namespace GoogleDriveInterne;

namespace {

// The redirect of the consent flow: a listener on 127.0.0.1 that takes the browser's first
// request, checks it, hands the code to the flow, and answers the browser once the code has
// been exchanged (or refused). It also reads the token endpoint's answer for the flow, so
// that every refusal ends the wait with its reason.
class ReponseNavigateur : public QAbstractOAuthReplyHandler {
public:
    // Both callbacks must be assigned before the flow starts, because calling an empty
    // std::function throws. Each of them ends the wait in _consentement().
    std::function<void(const QString&)> echec;
    std::function<void(const QVariantMap&)> jetons;
    // Stays empty until the consent address is known; _lire() refuses a redirect that arrives
    // before then.
    QString etatAttendu;

    bool ecouter()
    {
        // Port 0 lets the system choose a free one, and the loopback address keeps the listener
        // out of reach of other machines.
        if (!serveur_.listen(QHostAddress::LocalHost, 0)) return false;
        QObject::connect(&serveur_, &QTcpServer::newConnection, this, [this] { _accepter(); });
        return true;
    }

    // The port is known only once ecouter() has succeeded, so the flow must receive this handler
    // after that call.
    QString callback() const override { return QStringLiteral("http://127.0.0.1:%1").arg(serveur_.serverPort()); }

    void networkReplyFinished(QNetworkReply* reponse) override
    {
        const int statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray corps = reponse->readAll();
        // Without an HTTP answer (unknown host, refused connection) the status attribute is
        // missing and converts to 0. The network error is then the only explanation available.
        if (statut == 0) return echec(reponse->errorString());
        // Redirections count as refusals too: a 302 ends here just like a 400.
        if (statut >= 300) return echec(QStringLiteral("échange du code refusé, ") + messageHttp(statut, corps));
        const QJsonDocument document = QJsonDocument::fromJson(corps);
        if (!document.isObject()) return echec(QStringLiteral("réponse de Google illisible"));
        const QJsonObject objet = document.object();
        if (objet.value(QStringLiteral("access_token")).toString().isEmpty())
            return echec(QStringLiteral("Google n'a pas renvoyé de jeton d'accès"));
        if (objet.contains(QStringLiteral("scope")) && !objet.value(QStringLiteral("scope")).isString())
            return echec(QStringLiteral("réponse de Google illisible"));
        const QVariantMap valeurs = objet.toVariantMap();
        // The result is recorded before the flow hears of the tokens. An error the flow might
        // raise while handling the signal then comes too late to replace the success.
        jetons(valeurs);
        Q_EMIT tokensReceived(valeurs);
    }

    // 200 with a short page, or 500 without one; then the listener closes.
    void repondre(bool reussi)
    {
        // Closing the listener stops new connections but leaves the accepted socket open, so the
        // answer can still be written. There is no socket when the wait ended before the browser
        // connected.
        serveur_.close();
        if (!navigateur_) return;
        QByteArray reponse;
        if (reussi) {
            const QByteArray page = "<html><head><title>Authorization successful.</title></head><body>"
                                    "<p>Application has successfully obtained access credentials</p>"
                                    "<p>This window can be closed now.</p></body></html>";
            reponse = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
                      QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        } else {
            reponse = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        navigateur_->write(reponse);
        // write() only fills a buffer, and this object is destroyed soon after the wait ends.
        // Blocking for at most two seconds gives the page time to leave.
        navigateur_->waitForBytesWritten(2000);
        navigateur_->disconnectFromHost();
    }

private:
    void _accepter()
    {
        // One newConnection signal may cover several waiting sockets, hence the loop. Browsers can
        // open spare connections, which are dropped so they cannot replace the one being read.
        while (QTcpSocket* socket = serveur_.nextPendingConnection()) {
            if (navigateur_ || recu_) { // only the first request counts
                socket->abort();
                socket->deleteLater();
                continue;
            }
            navigateur_ = socket;
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { _lire(); });
            // A browser that leaves before sending a full request ends the wait at once instead of
            // letting the delay run out. Once recu_ is set a closure is expected, since repondre()
            // itself disconnects.
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this] {
                if (!recu_) {
                    recu_ = true;
                    echec(QStringLiteral("le navigateur a fermé la connexion"));
                }
            });
        }
    }

    // The request may arrive in pieces, so bytes accumulate until the blank line that ends the
    // headers. What follows judges the request once.
    void _lire()
    {
        if (recu_) return;
        tampon_ += navigateur_->readAll();
        const qsizetype fin = tampon_.indexOf("\r\n\r\n");
        if (fin < 0) {
            // Bounds the memory a client can take by sending headers without an end: beyond 16384
            // bytes the attempt is refused.
            if (tampon_.size() > 16 * 1024) {
                recu_ = true;
                echec(QStringLiteral("réponse du navigateur illisible"));
            }
            return;
        }
        // Set before the checks so that, whatever the verdict, later bytes and the disconnection
        // are ignored.
        recu_ = true;
        // For "GET /?state=abc&code=xyz HTTP/1.1" the split gives three parts, and the second
        // holds the parameters.
        const QList<QByteArray> ligne = tampon_.left(tampon_.indexOf("\r\n")).split(' ');
        if (ligne.size() < 2 || ligne.at(0) != "GET")
            return echec(QStringLiteral("le navigateur n'a pas envoyé de requête GET"));
        // The request target carries no host, so one is put in front to make a complete address;
        // only its query is used.
        const QUrlQuery requete(QUrl(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(ligne.at(1))));
        const QString erreur = requete.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        // A refusal on the consent page arrives as "error=access_denied" without a code, and that
        // text becomes the reason. A bare "error=" gives "refus".
        if (requete.hasQueryItem(QStringLiteral("error"))) return echec(erreur.isEmpty() ? QStringLiteral("refus") : erreur);
        // The test for an empty expected state matters: without it, a redirect lacking the
        // parameter would compare equal and pass.
        if (etatAttendu.isEmpty() || requete.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != etatAttendu)
            return echec(QStringLiteral("réponse à une autre demande (état différent)"));
        if (requete.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).isEmpty())
            return echec(QStringLiteral("aucun code d'autorisation reçu"));
        QVariantMap valeurs;
        for (const auto& [cle, valeur] : requete.queryItems(QUrl::FullyDecoded)) valeurs.insert(cle, valeur);
        // The flow now exchanges the code, and the answer comes back through
        // networkReplyFinished(). The browser is kept waiting until repondre() is called.
        Q_EMIT callbackReceived(valeurs);
    }

    QTcpServer serveur_;
    QPointer<QTcpSocket> navigateur_;
    QByteArray tampon_;
    bool recu_ = false;
};

} // namespace

// ---- configuration ----

std::optional<GoogleDriveBackupService::Configuration> GoogleDriveBackupService::lireConfiguration()
{
    // Answers none when the file is missing, the client's id or secret is empty, or one of the
    // three addresses is unusable. Callers treat these cases alike, as a station that is not
    // configured.
    const QString chemin = Installation::dossierConfig() + QStringLiteral("/google_drive.ini");
    if (!QFile::exists(chemin)) return std::nullopt;
    QSettings fichier(chemin, QSettings::IniFormat);
    Configuration configuration;
    configuration.clientId = fichier.value(QStringLiteral("client/id")).toString().trimmed();
    configuration.clientSecret = fichier.value(QStringLiteral("client/secret")).toString().trimmed();
    // Each address may be replaced under the "adresses" group, for instance "adresses/jeton";
    // otherwise Google's public endpoint is used.
    auto adresse = [&](const char* cle, const char* defaut) {
        return QUrl(fichier.value(QStringLiteral("adresses/") + QLatin1String(cle), QString::fromLatin1(defaut)).toString().trimmed());
    };
    configuration.autorisation = adresse("autorisation", "https://accounts.google.com/o/oauth2/v2/auth");
    configuration.jeton = adresse("jeton", "https://oauth2.googleapis.com/token");
    configuration.api = adresse("api", "https://www.googleapis.com");
    const bool essai = fichier.value(QStringLiteral("adresses/essai"), false).toBool();
    if (configuration.clientId.isEmpty() || configuration.clientSecret.isEmpty()) return std::nullopt;
    for (const QUrl& url : {configuration.autorisation, configuration.jeton, configuration.api}) {
        const QString schema = url.scheme();
        if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
        if (schema != QLatin1String("https") && !(essai && schema == QLatin1String("http"))) return std::nullopt;
    }
    return configuration;
}

// ---- life ----

GoogleDriveBackupService::GoogleDriveBackupService(SauvegardeService& sauvegarde, ParametresService& parametres,
                                                   StockageSecrets* stockage, QObject* parent)
    : QObject(parent), sauvegarde_(sauvegarde), parametres_(parametres), stockage_(stockage),
      ouvrir_([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

// The tasks capture this object, so it must outlive them. The timer stops first so that no new
// check starts, then the running work is awaited. A transfer in progress is not cancelled, so
// closing may last as long as it does.
GoogleDriveBackupService::~GoogleDriveBackupService()
{
    if (minuteur_) minuteur_->stop();
    verification_.waitForFinished();
    QList<QFuture<void>> taches;
    {
        // The list is copied so that the wait below does not hold the lock.
        QMutexLocker verrou(&verrouTaches_);
        taches = taches_;
    }
    for (QFuture<void>& tache : taches) tache.waitForFinished();
}

// These two setters take no lock, so they belong before connecter() or a backup is started.
void GoogleDriveBackupService::definirOuvreur(Ouvreur ouvrir) { ouvrir_ = std::move(ouvrir); }
void GoogleDriveBackupService::definirDelais(Delais delais) { delais_ = delais; }

// A store given to the constructor takes precedence over the system's, and must then outlive the
// service, which keeps only a pointer.
StockageSecrets& GoogleDriveBackupService::_stockage() { return stockage_ ? *stockage_ : StockageSecrets::systeme(); }

void GoogleDriveBackupService::init()
{
    {
        // Preferences are loaded at once, so the settings are ready before the secure store
        // answers. A missing or unreadable date becomes none, which makes a backup due at the
        // first check.
        QMutexLocker verrou(&verrou_);
        intervalle_ = Preferences::texte(QStringLiteral("gdrive_intervalle"), QStringLiteral("quotidien"));
        apresArretCaisse_ = Preferences::valeur(QStringLiteral("gdrive_apres_arret_caisse"), true).toBool();
        const QDateTime derniere =
            QDateTime::fromString(Preferences::texte(QStringLiteral("gdrive_derniere_sauvegarde")), Qt::ISODateWithMs);
        derniereSauvegarde_ = derniere.isValid() ? std::optional<QDateTime>(derniere) : std::nullopt;
    }
    // A second call to init() reuses the timer. The minute is the rhythm of the checks, not of the
    // backups: one that falls due may start up to a minute later.
    if (!minuteur_) {
        minuteur_ = new QTimer(this);
        minuteur_->setInterval(60 * 1000);
        connect(minuteur_, &QTimer::timeout, this, &GoogleDriveBackupService::_lancerVerification);
    }
    minuteur_->start();
    // The secure store may answer slowly (a keyring over the session bus): read with the
    // first check, off this thread.
    if (verification_.isRunning()) return;
    verification_ = QtConcurrent::run(&poolAttente(), [this] {
        try {
            const std::optional<QString> jeton = _stockage().lire(cleRefreshToken);
            const std::optional<QString> email = _stockage().lire(cleEmail);
            // The lock is taken after both reads, so a slow keyring does not block the getters. If
            // either read throws, the connection state stays as it was.
            QMutexLocker verrou(&verrou_);
            connecte_ = jeton && !jeton->isEmpty();
            emailCompte_ = email && !email->isEmpty() ? email : std::nullopt;
        } catch (const std::exception& e) {
            qWarning().noquote() << "[DRIVE] Coffre illisible :" << messageErreur(e);
        }
        Q_EMIT changed();
        // The check has to follow the reads: before them connecte() is still false and it would
        // return at once.
        verifierEtSauvegarderSiNecessaire();
    });
}

void GoogleDriveBackupService::_lancerVerification()
{
    // A check includes the backup it starts, which can exceed a minute. Ticks that fall in the
    // meantime are dropped instead of queueing behind it.
    if (verification_.isRunning()) return;
    verification_ = QtConcurrent::run(&poolAttente(), [this] { verifierEtSauvegarderSiNecessaire(); });
}

void GoogleDriveBackupService::_lancer(std::function<void()> travail)
{
    // Futures are kept so the destructor can wait for them. Finished ones are removed at each
    // launch, otherwise the list would grow with every till closing.
    QMutexLocker verrou(&verrouTaches_);
    taches_.erase(std::remove_if(taches_.begin(), taches_.end(), [](const QFuture<void>& f) { return f.isFinished(); }),
                  taches_.end());
    taches_.append(QtConcurrent::run(&poolAttente(), std::move(travail)));
}

// ---- state ----

bool GoogleDriveBackupService::connecte() const { QMutexLocker v(&verrou_); return connecte_; }
// The getters copy under the lock, so a caller holds a stable value while a task changes the
// original. Two calls in a row may still describe different moments.
std::optional<QString> GoogleDriveBackupService::emailCompte() const { QMutexLocker v(&verrou_); return emailCompte_; }
bool GoogleDriveBackupService::sauvegardeEnCours() const { QMutexLocker v(&verrou_); return sauvegardeEnCours_; }
bool GoogleDriveBackupService::miseAJourEnCours() const { QMutexLocker v(&verrou_); return miseAJourEnCours_; }
std::optional<QString> GoogleDriveBackupService::derniereErreur() const { QMutexLocker v(&verrou_); return derniereErreur_; }
std::optional<QDateTime> GoogleDriveBackupService::derniereSauvegarde() const { QMutexLocker v(&verrou_); return derniereSauvegarde_; }
QString GoogleDriveBackupService::intervalle() const { QMutexLocker v(&verrou_); return intervalle_; }
bool GoogleDriveBackupService::apresArretCaisse() const { QMutexLocker v(&verrou_); return apresArretCaisse_; }
bool GoogleDriveBackupService::reconnexionRequise() const { QMutexLocker v(&verrou_); return reconnexionRequise_; }

// None clears the error. The lock is released before the signal, because a directly connected slot
// may call a getter that takes it.
void GoogleDriveBackupService::_definirErreur(const std::optional<QString>& message)
{
    {
        QMutexLocker verrou(&verrou_);
        derniereErreur_ = message;
    }
    Q_EMIT changed();
}

// None means no scheduled backup. Keys outside the table last a day, which is how the default
// "quotidien" gets its 86400 seconds; "3h" gives 10800.
std::optional<qint64> GoogleDriveBackupService::dureeIntervalle(const QString& cle)
{
    static const QHash<QString, qint64> durees{
        {QStringLiteral("5min"), 300},          {QStringLiteral("10min"), 600},     {QStringLiteral("quart_heure"), 900},
        {QStringLiteral("demi_heure"), 1800},   {QStringLiteral("horaire"), 3600},  {QStringLiteral("3h"), 10800},
        {QStringLiteral("6h"), 21600},          {QStringLiteral("12h"), 43200},     {QStringLiteral("hebdomadaire"), 604800}};
    if (cle == QLatin1String("desactive")) return std::nullopt;
    return durees.value(cle, 86400);
}

bool GoogleDriveBackupService::definirIntervalle(const QString& cle)
{
    // The preference is written first. If that fails, the interval in memory is unchanged, so the
    // screen does not show a choice that the next start would forget.
    if (!Preferences::ecrire(QStringLiteral("gdrive_intervalle"), cle)) {
        _definirErreur(QStringLiteral("Impossible d'enregistrer la fréquence de sauvegarde sur ce poste."));
        return false;
    }
    {
        QMutexLocker verrou(&verrou_);
        intervalle_ = cle;
    }
    Q_EMIT changed();
    return true;
}

bool GoogleDriveBackupService::definirApresArretCaisse(bool actif)
{
    // Same order as for the interval: memory follows the disk, and a failed write leaves the
    // previous choice in force.
    if (!Preferences::ecrire(QStringLiteral("gdrive_apres_arret_caisse"), actif)) {
        _definirErreur(QStringLiteral("Impossible d'enregistrer ce réglage sur ce poste."));
        return false;
    }
    {
        QMutexLocker verrou(&verrou_);
        apresArretCaisse_ = actif;
    }
    Q_EMIT changed();
    return true;
}

// ---- master station ----

bool GoogleDriveBackupService::estPosteMaitre()
{
    // A station that cannot read which one is the master does not back up (the read's
    // failure is logged by the settings service).
    std::optional<QString> maitre;
    try {
        maitre = parametres_.getPosteMaitreSauvegarde();
    } catch (const std::exception&) {
        return false;
    }
    // No designated station means false everywhere, so nobody backs up. The comparison is exact: a
    // renamed computer stops being the master until it is designated again.
    return maitre && *maitre == QSysInfo::machineHostName();
}

// Unlike estPosteMaitre(), this lets a failed read reach the caller, who can tell it from a
// station not yet designated.
std::optional<QString> GoogleDriveBackupService::getPosteMaitreActuel() { return parametres_.getPosteMaitreSauvegarde(); }

bool GoogleDriveBackupService::designerCePosteCommeMaitre()
{
    // Stores the same host name that estPosteMaitre() compares; the two must keep using one source
    // for the name.
    const bool fait = parametres_.definirPosteMaitreSauvegarde(QSysInfo::machineHostName());
    if (fait) Q_EMIT changed();
    return fait;
}

// ---- account ----

GoogleDriveBackupService::Consentement GoogleDriveBackupService::_consentement(const Configuration& configuration)
{
    // Turns an asynchronous exchange into a blocking call by running a local event loop, so it can
    // work from a pool thread. The network objects live on this stack and belong to the calling
    // thread. Success, refusal, flow error and timeout all end in the same lambda.
    Consentement resultat;
    QNetworkAccessManager nam;
    QOAuth2AuthorizationCodeFlow flux(&nam);
    flux.setAuthorizationUrl(configuration.autorisation);
    flux.setAccessTokenUrl(configuration.jeton);
    flux.setClientIdentifier(configuration.clientId);
    flux.setClientIdentifierSharedKey(configuration.clientSecret);
    flux.setScope(portee);
    flux.setState(QString::fromLatin1(base64Url(aleatoire(24)))); // from the system's secure source
    ReponseNavigateur navigateur;
    if (!navigateur.ecouter()) {
        resultat.erreur = QStringLiteral("impossible d'attendre la réponse du navigateur sur ce poste");
        return resultat;
    }
    flux.setReplyHandler(&navigateur);

    // PKCE (S256): the verifier goes with the code exchange, its digest with the consent page.
    const QByteArray verificateur = base64Url(aleatoire(48));
    // The digest covers the encoded text, not the 48 random bytes, because the server hashes the
    // verifier as it receives it. Hashing the raw bytes would make the exchange fail.
    const QByteArray defi = base64Url(QCryptographicHash::hash(verificateur, QCryptographicHash::Sha256));
    flux.setModifyParametersFunction([&](QAbstractOAuth::Stage etape, QMultiMap<QString, QVariant>* parametres) {
        if (etape == QAbstractOAuth::Stage::RequestingAuthorization) {
            parametres->insert(QStringLiteral("code_challenge"), QString::fromLatin1(defi));
            parametres->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        } else if (etape == QAbstractOAuth::Stage::RequestingAccessToken) {
            parametres->insert(QStringLiteral("code_verifier"), QString::fromLatin1(verificateur));
        }
    });

    QEventLoop boucle;
    bool fini = false;
    // The first ending wins and later ones are ignored. The flag is set before the browser is
    // answered, because closing its socket can report a failure from inside this very call.
    auto terminer = [&](const std::optional<QString>& erreur, const QVariantMap& jetons) {
        if (fini) return;
        fini = true;
        resultat.erreur = erreur;
        resultat.jetonAcces = jetons.value(QStringLiteral("access_token")).toString();
        resultat.refreshToken = jetons.value(QStringLiteral("refresh_token")).toString();
        navigateur.repondre(!erreur);
        boucle.quit();
    };
    navigateur.echec = [&](const QString& message) { terminer(message, {}); };
    navigateur.jetons = [&](const QVariantMap& jetons) { terminer(std::nullopt, jetons); };
    QObject::connect(&flux, &QAbstractOAuth2::error, &boucle, [&](const QString& erreur, const QString& description, const QUrl&) {
        terminer(description.isEmpty() ? erreur : erreur + QStringLiteral(" (") + description + QLatin1Char(')'), {});
    });
    // The opener and the address are copied into the queued call, which may run after the delay
    // has expired and this method has returned.
    const Ouvreur ouvrir = ouvrir_;
    QObject::connect(&flux, &QAbstractOAuth::authorizeWithBrowser, &boucle, [&navigateur, ouvrir](const QUrl& url) {
        // The state is read back from the address actually sent, so the redirect is compared with
        // what the browser carried.
        navigateur.etatAttendu = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        // The browser opens from the application's thread.
        QMetaObject::invokeMethod(qApp, [ouvrir, url] {
            if (!ouvrir(url)) qWarning().noquote() << "[DRIVE] Le navigateur ne s'est pas ouvert.";
        }, Qt::QueuedConnection);
    });
    QTimer delai;
    delai.setSingleShot(true);
    QObject::connect(&delai, &QTimer::timeout, &boucle, [&] { terminer(QStringLiteral("délai dépassé"), {}); });
    // A single delay covers the whole exchange, from opening the page to receiving the tokens.
    delai.start(delais_.consentementMs);
    flux.grant();
    // quit() has no effect on a loop that has not started. If grant() already ended the attempt,
    // entering the loop would wait without end.
    if (!fini) boucle.exec();
    return resultat;
}

std::optional<QString> GoogleDriveBackupService::_emailDuCompte(const Configuration& configuration, const QString& jetonAcces)
{
    // The address is optional: a failure is logged and answers none, and connecter() goes on
    // without it.
    ClientDrive client(configuration, delais_.sansProgresMs);
    client.jetonAcces = jetonAcces;
    try {
        // Drive requires the "fields" parameter on this resource.
        const QJsonObject reponse =
            client.json("GET", client.adresseApi(QStringLiteral("/drive/v3/about"), {{QStringLiteral("fields"), QStringLiteral("user")}}));
        const QString adresse = reponse.value(QStringLiteral("user")).toObject().value(QStringLiteral("emailAddress")).toString();
        if (!adresse.isEmpty()) return adresse;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DRIVE] Adresse du compte inconnue :" << messageErreur(e);
    }
    return std::nullopt;
}

bool GoogleDriveBackupService::connecter()
{
    const std::optional<Configuration> configuration = lireConfiguration();
    if (!configuration) {
        _definirErreur(prefixeConnexion + QStringLiteral("Google Drive n'est pas configuré sur ce poste."));
        return false;
    }
    const Consentement consentement = _consentement(*configuration);
    if (consentement.erreur) {
        qWarning().noquote() << "[DRIVE] Consentement refusé :" << *consentement.erreur;
        _definirErreur(prefixeConnexion + *consentement.erreur);
        return false;
    }
    // An access token alone expires soon, and every later backup starts from the refresh token, so
    // without one the connection is refused.
    if (consentement.refreshToken.isEmpty()) {
        _definirErreur(QStringLiteral("Google n'a pas renvoyé de jeton de renouvellement."));
        return false;
    }
    const std::optional<QString> email = _emailDuCompte(*configuration, consentement.jetonAcces);
    try {
        _stockage().ecrire(cleRefreshToken, consentement.refreshToken);
        if (email) _stockage().ecrire(cleEmail, *email);
    } catch (const std::exception& e) {
        _definirErreur(prefixeConnexion + messageErreur(e));
        return false;
    }
    {
        QMutexLocker verrou(&verrou_);
        emailCompte_ = email;
        connecte_ = true;
        reconnexionRequise_ = false;
        derniereErreur_.reset();
    }
    Q_EMIT changed();
    return true;
}

bool GoogleDriveBackupService::deconnecter()
{
    // The token first: once it is gone the account is disconnected, whatever follows.
    std::optional<QString> echec;
    bool jetonSupprime = false;
    // If the token cannot be removed the loop stops, leaving the address and file id in place for
    // an account that is still connected. If a later key fails, the account is disconnected but
    // the method still answers false, with the first error kept.
    for (const QString& cle : {cleRefreshToken, cleEmail, cleFichier}) {
        try {
            _stockage().supprimer(cle);
            if (cle == cleRefreshToken) jetonSupprime = true;
        } catch (const std::exception& e) {
            if (!echec) echec = messageErreur(e);
            if (cle == cleRefreshToken) break;
        }
    }
    if (echec) qWarning().noquote() << "[DRIVE] Déconnexion incomplète :" << *echec;
    {
        QMutexLocker verrou(&verrou_);
        if (jetonSupprime) {
            connecte_ = false;
            emailCompte_.reset();
            reconnexionRequise_ = false;
        }
        if (echec) derniereErreur_ = QStringLiteral("Déconnexion impossible : ") + *echec;
    }
    Q_EMIT changed();
    return !echec;
}

std::unique_ptr<ClientDrive> GoogleDriveBackupService::_clientDepuisToken(const QString& token, bool estComptePrincipal)
{
    // Exchanges a refresh token for an access token and answers a ready client, or null with the
    // error set. A missing configuration is thrown inside the block so that it takes the same path
    // as a refusal.
    const std::optional<Configuration> configuration = lireConfiguration();
    try {
        if (!configuration) throw Erreur(QStringLiteral("Google Drive n'est pas configuré sur ce poste."));
        auto client = std::make_unique<ClientDrive>(*configuration, delais_.sansProgresMs);
        QUrlQuery formulaire;
        const QList<std::pair<QString, QString>> champs{{QStringLiteral("client_id"), configuration->clientId},
                                                         {QStringLiteral("client_secret"), configuration->clientSecret},
                                                         {QStringLiteral("refresh_token"), token},
                                                         {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
        // Values are encoded by hand because QUrlQuery leaves "+" as it is, and a form decoder
        // reads that as a space: "a+b" must leave as "a%2Bb".
        for (const auto& [cle, valeur] : champs)
            formulaire.addQueryItem(cle, QString::fromLatin1(QUrl::toPercentEncoding(valeur)));
        const QJsonObject reponse = client->json("POST", configuration->jeton, formulaire.query(QUrl::FullyEncoded).toLatin1(),
                                                 "application/x-www-form-urlencoded");
        client->jetonAcces = reponse.value(QStringLiteral("access_token")).toString();
        if (client->jetonAcces.isEmpty()) throw Erreur(QStringLiteral("Google n'a pas renvoyé de jeton d'accès"));
        return client;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DRIVE] Renouvellement refusé :" << messageErreur(e);
        {
            QMutexLocker verrou(&verrou_);
            derniereErreur_ = estComptePrincipal ? QStringLiteral("Connexion Google expirée — reconnecte le compte.")
                                                 : QStringLiteral("Connexion Google expirée pour ce compte — reconnecte-le.");
            // Only the main account raises the reconnection flag; another account's failure
            // changes just the error text.
            if (estComptePrincipal) reconnexionRequise_ = true;
        }
        Q_EMIT changed();
        return nullptr;
    }
}

std::unique_ptr<ClientDrive> GoogleDriveBackupService::_client()
{
    // Null has two meanings: without a readable token the last error is left untouched, while
    // after a failed renewal it has been set by _clientDepuisToken().
    std::optional<QString> token;
    try {
        token = _stockage().lire(cleRefreshToken);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DRIVE] Coffre illisible :" << messageErreur(e);
    }
    if (!token || token->isEmpty()) return nullptr;
    std::unique_ptr<ClientDrive> client = _clientDepuisToken(*token, true);
    if (client) {
        // A successful renewal lowers the reconnection flag, and the signal is sent only if it was
        // raised, which spares the screens a refresh at each backup.
        bool change = false;
        {
            QMutexLocker verrou(&verrou_);
            change = reconnexionRequise_;
            reconnexionRequise_ = false;
        }
        if (change) Q_EMIT changed();
    }
    return client;
}

// ---- upload ----

std::optional<QString> GoogleDriveBackupService::_trouverFichierExistant(ClientDrive& client)
{
    try {
        // Trashed files are excluded, since updating one would leave the backup in the bin. If
        // several files match, the first in the answer is used. A failed search answers none like
        // an empty one, and _envoyer() then creates a file.
        const QJsonObject reponse = client.json(
            "GET", client.adresseApi(QStringLiteral("/drive/v3/files"),
                                     {{QStringLiteral("q"), QStringLiteral("name='%1' and trashed=false").arg(nomFichierDrive)},
                                      {QStringLiteral("spaces"), QStringLiteral("drive")},
                                      {QStringLiteral("fields"), QStringLiteral("files(id,name)")}}));
        const QJsonArray fichiers = reponse.value(QStringLiteral("files")).toArray();
        if (fichiers.isEmpty()) return std::nullopt;
        const QString id = fichiers.first().toObject().value(QStringLiteral("id")).toString();
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DRIVE] Recherche du fichier impossible :" << messageErreur(e);
        return std::nullopt;
    }
}

void GoogleDriveBackupService::_envoyer(ClientDrive& client, const QByteArray& contenu)
{
    // The target is the stored id, else a file found by name, else a new file. An id found by name
    // is not stored, so that search is repeated at the next upload.
    const std::optional<QString> memorise = _stockage().lire(cleFichier);
    std::optional<QString> id = memorise && !memorise->isEmpty() ? memorise : _trouverFichierExistant(client);
    // The boundary must not occur inside the compressed data; 12 random bytes, written as 24
    // hexadecimal digits, make that practically impossible.
    const QByteArray frontiere = "tarmelon_" + aleatoire(12).toHex();
    const QByteArray metadonnees = id ? QByteArray("{}")
                                      : QJsonDocument(QJsonObject{{QStringLiteral("name"), nomFichierDrive}}).toJson(QJsonDocument::Compact);
    // The order of the parts is fixed: metadata first, then content, then the boundary with two
    // closing dashes. The body is built whole in memory, so it needs room for the compressed dump
    // twice.
    QByteArray corps;
    corps += "--" + frontiere + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadonnees + "\r\n";
    corps += "--" + frontiere + "\r\nContent-Type: application/gzip\r\nContent-Length: " + QByteArray::number(contenu.size()) +
             "\r\n\r\n" + contenu + "\r\n";
    corps += "--" + frontiere + "--\r\n";
    const QByteArray type = "multipart/related; boundary=" + frontiere;
    const QList<std::pair<QString, QString>> envoi{{QStringLiteral("uploadType"), QStringLiteral("multipart")}};
    if (id) {
        // Replaces the content under the same id, so Drive keeps one file instead of gaining one
        // per backup.
        client.envoyer("PATCH", client.adresseApi(QStringLiteral("/upload/drive/v3/files/") + *id, envoi), corps, type);
        return;
    }
    const QJsonObject reponse = client.json("POST", client.adresseApi(QStringLiteral("/upload/drive/v3/files"), envoi), corps, type);
    const QString nouveau = reponse.value(QStringLiteral("id")).toString();
    // With the id stored, the next upload becomes an update. If Google returned none, the file can
    // still be found by its name.
    if (!nouveau.isEmpty()) _stockage().ecrire(cleFichier, nouveau);
}

bool GoogleDriveBackupService::sauvegarderMaintenant()
{
    {
        // A quick exit before the master test, which may be slow and runs without the lock. It
        // reserves nothing: two threads can both pass here.
        QMutexLocker verrou(&verrou_);
        if (sauvegardeEnCours_ || miseAJourEnCours_) return false;
    }
    if (!estPosteMaitre()) {
        _definirErreur(QStringLiteral("Ce poste n'est pas désigné comme responsable de la sauvegarde en ligne."));
        return false;
    }
    {
        QMutexLocker verrou(&verrou_);
        // Test and reservation share one lock, so of two threads arriving together one sets the
        // flag and the other leaves.
        if (sauvegardeEnCours_ || miseAJourEnCours_) return false;
        sauvegardeEnCours_ = true;
        annulationSauvegarde_ = false;
        derniereErreur_.reset();
    }
    Q_EMIT changed();
    // Ends the backup once the flag is up. None leaves the existing error alone. The client
    // pointer is cleared here, before the local client is destroyed on return.
    auto finir = [this](const std::optional<QString>& erreur) {
        {
            QMutexLocker verrou(&verrou_);
            if (erreur) derniereErreur_ = erreur;
            sauvegardeEnCours_ = false;
            clientSauvegarde_ = nullptr;
        }
        Q_EMIT changed();
    };

    const std::optional<QString> dump = sauvegarde_.sauvegarderMaintenant();
    if (!dump) {
        finir(sauvegarde_.derniereErreur().value_or(QStringLiteral("Échec de l'export local")));
        return false;
    }
    {
        QMutexLocker verrou(&verrou_);
        // A cancellation during the dump finds no client to close and can only raise the flag,
        // which is read here before the network is used.
        if (annulationSauvegarde_) {
            derniereErreur_ = QStringLiteral("Sauvegarde annulée.");
            sauvegardeEnCours_ = false;
        }
    }
    if (!sauvegardeEnCours()) {
        Q_EMIT changed();
        return false;
    }
    std::unique_ptr<ClientDrive> client = _client();
    if (!client) {
        // No message is passed, so the reason _client() may have recorded is not overwritten.
        finir(std::nullopt);
        return false;
    }
    {
        QMutexLocker verrou(&verrou_);
        // Publishing the pointer and reading the flag under one lock leaves no gap: a cancellation
        // either came before and is seen here, or comes later and finds the client.
        clientSauvegarde_ = client.get();
        if (annulationSauvegarde_) client->fermer();
    }
    try {
        QFile fichier(*dump);
        if (!fichier.open(QIODevice::ReadOnly)) throw Erreur(QStringLiteral("sauvegarde locale illisible"));
        _envoyer(*client, compresser(fichier.readAll()));
        // Taken after the upload, so the interval runs from its end: an hourly backup finished at
        // 10:04 is next due at 11:04.
        const QDateTime maintenant = Horloge::maintenant();
        {
            QMutexLocker verrou(&verrou_);
            // Cleared before the client is destroyed, otherwise annulerSauvegarde() could call a
            // deleted object.
            clientSauvegarde_ = nullptr;
            derniereSauvegarde_ = maintenant;
        }
        client.reset();
        // The copy is already online, so this failure is only logged. After a restart the older
        // date would be read and a backup could come early.
        if (!Preferences::ecrire(QStringLiteral("gdrive_derniere_sauvegarde"), maintenant.toString(Qt::ISODateWithMs)))
            qWarning().noquote() << "[DRIVE] Heure de la dernière sauvegarde non enregistrée.";
        finir(std::nullopt);
        return true;
    } catch (const std::exception& e) {
        bool annulee = false;
        {
            QMutexLocker verrou(&verrou_);
            // Closing the client can surface here as an ordinary exception; the flag distinguishes
            // a requested stop from a real failure.
            annulee = annulationSauvegarde_;
            clientSauvegarde_ = nullptr;
        }
        qWarning().noquote() << "[DRIVE] Envoi échoué :" << messageErreur(e);
        finir(annulee ? QStringLiteral("Sauvegarde annulée.") : QStringLiteral("Sauvegarde Drive échouée : ") + messageErreur(e));
        return false;
    }
}

void GoogleDriveBackupService::annulerSauvegarde()
{
    // The lock is held during the call so the client cannot be destroyed meanwhile. The method
    // does not wait: the backup's own thread notices the stop and finishes.
    QMutexLocker verrou(&verrou_);
    if (!sauvegardeEnCours_) return;
    annulationSauvegarde_ = true;
    if (clientSauvegarde_) clientSauvegarde_->fermer();
}

// ---- schedule and till closings ----

void GoogleDriveBackupService::verifierEtSauvegarderSiNecessaire()
{
    // The tests in memory come first, and the master station is read only when a backup is due.
    if (!connecte()) return;
    const std::optional<qint64> duree = dureeIntervalle(intervalle());
    if (!duree) return;
    const std::optional<QDateTime> derniere = derniereSauvegarde();
    // With "3h", 10799 seconds since the last success is too early and 10800 is enough; no earlier
    // backup means due now. A failed attempt does not move the date, so the next tick tries again.
    if (derniere && derniere->secsTo(Horloge::maintenant()) < *duree) return;
    if (estPosteMaitre()) sauvegarderMaintenant();
}

void GoogleDriveBackupService::notifierArretCaisse()
{
    // The signal goes out at once on the caller's thread, whether or not a backup follows.
    Q_EMIT arretCaisseNotifie();
    _lancer([this] {
        // Tested inside the task, so reading the master station does not delay the till. The
        // interval is not consulted: even with "desactive", a closing starts a backup if this
        // setting is on.
        if (connecte() && apresArretCaisse() && estPosteMaitre()) sauvegarderMaintenant();
    });
}
