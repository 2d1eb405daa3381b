/*
 * Plays both outside parties of a Drive backup test: an HTTP server for sign-in and file calls,
 * and a browser that follows the consent page. Each connection carries one request, which is
 * gathered until complete, recorded, and answered from the public fields, all on the server's own
 * thread. The browser part runs on another thread and talks to the redirect address, not to this
 * server. Test code therefore shares state with two threads: it takes `verrou` for the server's
 * fields, and calls `attendre` before it reads the browser's answer.
 */
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>
#include <thread>

// Google's token endpoint and the few Drive calls of the off-site backup, over plain HTTP on
// 127.0.0.1, served by a thread of its own so that a test may block on a call. It records
// every request; its answers follow the public fields below (read under `verrou`).
class GoogleFactice {
public:
    struct Requete {
        QByteArray verbe;
        QString chemin;
        QUrlQuery parametres;
        QHash<QByteArray, QByteArray> entetes; // names in lower case
        QByteArray corps;
    };

    // Held by the server thread for the whole choice of an answer, so a test that changes several
    // fields under it never has a request see half of them. It is not recursive: copieRequetes
    // must not be called with it held. Mutable so that this const method can lock it.
    mutable QMutex verrou;
    QString codeAttendu = QStringLiteral("code-essai");
    bool renvoyerRefresh = true;
    QString email = QStringLiteral("boutique@example.com");
    QStringList jetonsRefuses;     // refresh tokens answered invalid_grant
    QMap<QString, QByteArray> fichiers; // Drive file id → content (multipart body part), listed in id order
    QList<Requete> requetes;
    // Such an upload is still recorded in `requetes`, but it stores no content and leaves
    // `fichiersCrees` as it was.
    bool retenirEnvois = false;    // uploads get no answer at all
    // Also numbers the new files: the first creation gives "fichier-1". Replacing a file's content
    // does not change it.
    int fichiersCrees = 0;
    // Downloads (files.get with alt=media): `telechargementRetenuApres` bytes sent, then the
    // rest held without closing (-1: all sent); one byte of the content flipped in transit;
    // `telechargementTronque` bytes fewer sent, the length announced matching; a status in
    // place of the content (0: none). The description (files.get with fields) gives the
    // stored content's size and MD5, a wrong MD5 with `md5Faux`.
    qsizetype telechargementRetenuApres = -1;
    bool telechargementCorrompu = false;
    qsizetype telechargementTronque = 0;
    int statutTelechargement = 0;
    bool md5Faux = false;
    // The consent page (GET /auth) sends the browser straight back to its redirect address
    // with a code, or with error=access_denied; every Drive call answers `statutDrive` (0: as
    // above).
    bool consentementRefuse = false;
    int statutDrive = 0;

    GoogleFactice()
    {
        // The thread must run its event loop before the blocking call below, which would otherwise
        // wait forever.
        fil_.start();
        contexte_ = new QObject;
        // Moving the context first makes the lambda below run on `fil_`. The server created there,
        // and the sockets it accepts, then belong to that thread, as Qt requires of objects whose
        // events it handles.
        contexte_->moveToThread(&fil_);
        // Blocking, so that `port_` is set and the server listening when the constructor returns;
        // a test may call `adresse()` at once.
        QMetaObject::invokeMethod(contexte_, [this] {
            auto* serveur = new QTcpServer(contexte_);
            // Port 0 lets the system choose a free one, so several fakes can run at the same time.
            serveur->listen(QHostAddress::LocalHost, 0);
            port_ = serveur->serverPort();
            // One signal may stand for several waiting connections, hence the loop until none is
            // left.
            QObject::connect(serveur, &QTcpServer::newConnection, contexte_, [this, serveur] {
                while (QTcpSocket* socket = serveur->nextPendingConnection()) _servir(socket);
            });
        }, Qt::BlockingQueuedConnection);
    }
    ~GoogleFactice()
    {
        // The context is deleted on its own thread, and takes the server and its remaining sockets
        // with it, including those held without an answer. This has to come before `quit`, since
        // the blocking call needs the event loop. It would deadlock if the destructor ran on
        // `fil_` itself.
        QMetaObject::invokeMethod(contexte_, [this] { delete contexte_; }, Qt::BlockingQueuedConnection);
        fil_.quit();
        fil_.wait();
    }

    // Read without the lock: the port is written once, before the constructor returns.
    quint16 port() const { return port_; }
    QString adresse() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // config/google_drive.ini of the installation root, pointing at this fake.
    void ecrireConfiguration(const QString& racine) const
    {
        QDir().mkpath(racine + QStringLiteral("/config"));
        // The settings object writes its file when it is destroyed, so the configuration is on
        // disk once this method returns.
        QSettings ini(racine + QStringLiteral("/config/google_drive.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("client/id"), QStringLiteral("123456789012-essai.apps.example.com"));
        ini.setValue(QStringLiteral("client/secret"), QStringLiteral("SECRET-essai"));
        ini.setValue(QStringLiteral("adresses/autorisation"), adresse() + QStringLiteral("/auth"));
        ini.setValue(QStringLiteral("adresses/jeton"), adresse() + QStringLiteral("/token"));
        ini.setValue(QStringLiteral("adresses/api"), adresse());
        ini.setValue(QStringLiteral("adresses/essai"), true);
    }

    QList<Requete> copieRequetes() const
    {
        // The test gets a copy, which it can go through without the lock while the server goes on
        // recording.
        QMutexLocker v(&verrou);
        return requetes;
    }

private:
    struct Reponse {
        // 0 is not sent as a status: it tells `_servir` to leave the connection open with no
        // answer.
        int statut = 200;
        QByteArray corps;
        QByteArray type = "application/json";
        qsizetype retenirApres = -1; // bytes of the body sent before the rest is held
        QByteArray emplacement{};    // a redirect's Location
    };

    void _servir(QTcpSocket* socket)
    {
        // Shared with the slot below, so the bytes gathered last as long as the connection does.
        auto tampon = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, tampon] {
            *tampon += socket->readAll();
            // TCP may deliver a request in several pieces. Until the blank line that ends the
            // headers has come, nothing is parsed and the bytes stay in the buffer.
            const qsizetype fin = tampon->indexOf("\r\n\r\n");
            if (fin < 0) return;
            Requete requete;
            const QList<QByteArray> lignes = tampon->left(fin).split('\n');
            const QList<QByteArray> premiere = lignes.first().trimmed().split(' ');
            qsizetype longueur = 0;
            for (qsizetype i = 1; i < lignes.size(); ++i) {
                const qsizetype deux = lignes[i].indexOf(':');
                if (deux < 0) continue;
                requete.entetes.insert(lignes[i].left(deux).trimmed().toLower(), lignes[i].mid(deux + 1).trimmed());
            }
            // A request without this header, such as a GET, gives 0 and is complete at the blank
            // line.
            longueur = requete.entetes.value("content-length").toLongLong();
            // With the blank line found at 100 and a length of 20, 124 bytes are needed. Nothing
            // has been consumed yet, so the headers are simply parsed again when more arrives.
            if (tampon->size() < fin + 4 + longueur) return;
            requete.verbe = premiere.value(0);
            // The request line carries just a path and query; the made-up host lets QUrl split
            // them.
            const QUrl url(QStringLiteral("http://x") + QString::fromLatin1(premiere.value(1)));
            requete.chemin = url.path();
            requete.parametres = QUrlQuery(url);
            requete.corps = tampon->mid(fin + 4, longueur);
            tampon->clear();
            // The lock is released when this returns, so the socket is written to without it.
            const Reponse reponse = _repondre(requete);
            if (reponse.statut == 0) return; // held: the client waits
            // The length announced is that of the whole body, even when only part of it is sent
            // below: this is what keeps the client waiting for the rest.
            const QByteArray entete = "HTTP/1.1 " + QByteArray::number(reponse.statut) + " X\r\nContent-Type: " + reponse.type +
                                      "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(reponse.corps.size()) +
                                      (reponse.emplacement.isEmpty() ? QByteArray() : "\r\nLocation: " + reponse.emplacement) +
                                      "\r\n\r\n";
            if (reponse.retenirApres >= 0) { // part of the body, then nothing: the client waits
                socket->write(entete + reponse.corps.left(reponse.retenirApres));
                return;
            }
            socket->write(entete + reponse.corps);
            // Closes after the pending bytes are written, so the answer is not cut short.
            socket->disconnectFromHost();
        });
    }

    static QByteArray json(const QJsonObject& objet) { return QJsonDocument(objet).toJson(QJsonDocument::Compact); }

    // The gzip part of a multipart upload.
    static QByteArray contenu(const Requete& requete)
    {
        // The boundary is taken as everything after "boundary=" (9 characters), so it must be the
        // last parameter and unquoted.
        const QByteArray type = requete.entetes.value("content-type");
        const QByteArray frontiere = "--" + type.mid(type.indexOf("boundary=") + 9);
        // The first delimiter opens the metadata part, the second the content. The content starts
        // after that part's own blank line and stops before the line break of the closing
        // delimiter, so binary bytes come out unchanged.
        const qsizetype seconde = requete.corps.indexOf(frontiere, requete.corps.indexOf(frontiere) + 1);
        const qsizetype debut = requete.corps.indexOf("\r\n\r\n", seconde) + 4;
        const qsizetype fin = requete.corps.indexOf("\r\n" + frontiere + "--", debut);
        return requete.corps.mid(debut, fin - debut);
    }

    Reponse _repondre(const Requete& requete)
    {
        QMutexLocker v(&verrou);
        // Recorded before any answer is chosen, so refused and held requests show up in the list
        // too.
        requetes.append(requete);
        const QUrlQuery formulaire(QString::fromLatin1(requete.corps));
        auto champ = [&](const char* cle) { return formulaire.queryItemValue(QLatin1String(cle), QUrl::FullyDecoded); };
        // Worked out here but tested only after the consent and token pages, which are called
        // before the client has an access token.
        const bool autorise = requete.entetes.value("authorization") == "Bearer acces-essai";
        if (requete.chemin == QLatin1String("/auth")) {
            QUrl retour(requete.parametres.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            // Only a redirect to the loopback address is followed; any other host gets a 400.
            if (retour.host() != QLatin1String("127.0.0.1")) return {400, "redirect_uri", "text/plain"};
            QUrlQuery suite;
            // The state comes back as it was sent, so that the client can match the answer to its
            // own request.
            suite.addQueryItem(QStringLiteral("state"), requete.parametres.queryItemValue(QStringLiteral("state")));
            if (consentementRefuse) suite.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
            else suite.addQueryItem(QStringLiteral("code"), codeAttendu);
            retour.setQuery(suite);
            return {302, {}, "text/plain", -1, retour.toEncoded()};
        }
        if (requete.chemin == QLatin1String("/token")) {
            if (champ("grant_type") == QLatin1String("authorization_code")) {
                if (champ("code") != codeAttendu) return {400, json({{"error", "invalid_grant"}})};
                QJsonObject jetons{{"access_token", "acces-essai"}, {"expires_in", 3599}, {"token_type", "Bearer"},
                                   {"scope", "https://www.googleapis.com/auth/drive.file"}};
                // Without a refresh token the answer is still a 200, which lets a test cover a
                // sign-in that yields access only for now.
                if (renvoyerRefresh) jetons.insert(QStringLiteral("refresh_token"), QStringLiteral("refresh-essai"));
                return {200, json(jetons)};
            }
            // Any grant type other than authorization_code is handled as a refresh. A token is
            // accepted unless it is listed as refused.
            if (jetonsRefuses.contains(champ("refresh_token")))
                return {400, json({{"error", "invalid_grant"}, {"error_description", "Token has been expired or revoked."}})};
            return {200, json({{"access_token", "acces-essai"}, {"expires_in", 3599}})};
        }
        // Comes before the simulated outage, so a call without the right token gets 401 even when
        // `statutDrive` is set.
        if (!autorise) return {401, json({{"error", QJsonObject{{"message", "Invalid Credentials"}}}})};
        // Covers the uploads as well, since it is tested before `retenirEnvois`: with both set, an
        // upload gets the status and is not held.
        if (statutDrive != 0) return {statutDrive, json({{"error", QJsonObject{{"message", "Backend Error"}}}})};
        if (requete.chemin == QLatin1String("/drive/v3/about"))
            return {200, json({{"user", QJsonObject{{"emailAddress", email}}}})};
        if (requete.chemin == QLatin1String("/drive/v3/files") && requete.verbe == "GET") {
            QJsonArray liste;
            for (auto it = fichiers.cbegin(); it != fichiers.cend(); ++it)
                liste.append(QJsonObject{{"id", it.key()}, {"name", "tarmelon_sauvegarde.sql.gz"}});
            return {200, json({{"files", liste}})};
        }
        if (requete.chemin.startsWith(QLatin1String("/drive/v3/files/")) && requete.verbe == "GET") {
            const QString id = requete.chemin.section(QLatin1Char('/'), -1);
            if (!fichiers.contains(id)) return {404, json({{"error", QJsonObject{{"message", "File not found: " + id}}}})};
            const QByteArray octets = fichiers.value(id);
            // The description is answered before the download faults are looked at, so a client
            // can learn the size and MD5 of a file whose download then fails.
            if (requete.parametres.queryItemValue(QStringLiteral("alt")) != QLatin1String("media")) {
                const QByteArray md5 = md5Faux ? QByteArray(32, '0') : QCryptographicHash::hash(octets, QCryptographicHash::Md5).toHex();
                return {200, json({{"id", id}, {"size", QString::number(octets.size())}, {"md5Checksum", QString::fromLatin1(md5)}})};
            }
            if (statutTelechargement == 404) return {404, json({{"error", QJsonObject{{"message", "File not found: " + id}}}})};
            if (statutTelechargement != 0)
                return {statutTelechargement, json({{"error", QJsonObject{{"message", "Backend Error"}}}})};
            // With 1000 bytes stored and 10 cut, 990 are sent and announced as 990. The transfer
            // looks complete over HTTP; only the description's size of 1000 and its MD5 show the
            // loss.
            Reponse reponse{200, octets.left(octets.size() - telechargementTronque), "application/octet-stream", telechargementRetenuApres};
            // Changes the middle byte of the answer alone: the length stays right, the stored
            // content is untouched, and the MD5 no longer matches.
            if (telechargementCorrompu && !reponse.corps.isEmpty()) reponse.corps[reponse.corps.size() / 2] ^= 0x5a;
            return reponse;
        }
        if (retenirEnvois && requete.chemin.startsWith(QLatin1String("/upload/"))) return {0, {}};
        if (requete.chemin == QLatin1String("/upload/drive/v3/files") && requete.verbe == "POST") {
            const QString id = QStringLiteral("fichier-%1").arg(++fichiersCrees);
            fichiers.insert(id, contenu(requete));
            return {200, json({{"id", id}})};
        }
        if (requete.chemin.startsWith(QLatin1String("/upload/drive/v3/files/")) && requete.verbe == "PATCH") {
            const QString id = requete.chemin.section(QLatin1Char('/'), -1);
            // Only an existing id can be replaced, and it keeps that id; an unknown one gets a 404
            // and creates nothing.
            if (!fichiers.contains(id)) return {404, json({{"error", QJsonObject{{"message", "File not found: " + id}}}})};
            fichiers.insert(id, contenu(requete));
            return {200, json({{"id", id}})};
        }
        return {404, json({{"error", QJsonObject{{"message", "Not Found"}}}})};
    }

    QThread fil_;
    QObject* contexte_ = nullptr;
    quint16 port_ = 0;
};

// What the browser does with the consent page: it goes straight to the redirect address with
// the page's state and a code (or what a case changes of them), and keeps the listener's
// answer.
struct Navigateur {
    std::optional<QString> etat; // none: the consent page's own
    // Left empty, the parameter is absent from the request, as when consent is refused.
    QString code = QStringLiteral("code-essai");
    QString erreur;
    QByteArray verbe = "GET";

    QUrl pageConsentement;
    // Filled by `fil`; read it only after `attendre`. It stays empty when the connection fails.
    QByteArray reponse;
    // Must be joined through `attendre` before this object is destroyed or `ouvrir` is called
    // again: a std::thread that is still joinable ends the program in both cases.
    std::thread fil;

    // Returns at once, with the request made in the background, so the caller's thread stays free
    // to accept and answer it. The result is always true; a failed connection shows only in
    // `reponse`.
    bool ouvrir(const QUrl& url)
    {
        pageConsentement = url;
        const QUrlQuery page(url);
        const QUrl retour(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery requete;
        // A state set by the test replaces the page's, even an empty one, since only an unset
        // optional falls back.
        requete.addQueryItem(QStringLiteral("state"), etat.value_or(page.queryItemValue(QStringLiteral("state"))));
        if (!code.isEmpty()) requete.addQueryItem(QStringLiteral("code"), code);
        if (!erreur.isEmpty()) requete.addQueryItem(QStringLiteral("error"), erreur);
        // Written by hand to the path "/", whatever path the redirect has. A POST announces an
        // empty body, so the listener has nothing more to wait for.
        const QByteArray ligne = verbe + " /?" + requete.query(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                 (verbe == "POST" ? "Content-Length: 0\r\n" : "") + "\r\n";
        // The address and request are captured by value because `ouvrir` returns before the thread
        // uses them. The socket is created inside the thread and used through blocking calls, so
        // no event loop is needed. Reading goes on until the listener closes or stays silent for 5
        // s.
        fil = std::thread([this, retour, ligne] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(retour.port()));
            if (!socket.waitForConnected(5000)) return;
            socket.write(ligne);
            socket.waitForBytesWritten(5000);
            while (socket.waitForReadyRead(5000)) reponse += socket.readAll();
        });
        return true;
    }
    void attendre()
    {
        // Does nothing if no page was opened or the thread is already joined, so it can be called
        // twice.
        if (fil.joinable()) fil.join();
    }
};
