/*
 * Checks that a refused database connection reaches the user as a French sentence, first from a
 * table of codes and texts, then over real sockets. For the second part, a fake host runs on its
 * own thread and serves two connections in a fixed order: an identity check that succeeds, then a
 * login that fails in the chosen way. The test thread and the host's thread share only atomics
 * once the host has started, and destroying the host waits for its thread.
 */
#include "support/base_test.h"

#include "services/base/credentials_support.h"

#include "core/sql/connexion_mariadb.h"
#include "core/sql/refus_connexion.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString serveurSansTls = QStringLiteral("Le serveur 10.0.0.5:3307 n'accepte pas les connexions chiffrées : "
                                              "connexion refusée, aucun identifiant n'a été envoyé. Vérifiez l'adresse "
                                              "du serveur.");
// Shared by rows with codes 2026, 2013 and 2003: a timeout reads the same to the user at whichever
// stage it struck.
const QString sansReponse = QStringLiteral("Le serveur 10.0.0.5:3307 n'a pas répondu à temps : connexion abandonnée. "
                                           "Vérifiez que le serveur est démarré et que ce poste le joint sur le réseau.");

// The connector's texts, as it writes them on this system and on Windows, each to its sentence;
// no English word of the connector's reaches the user.
TEST(RefusConnexion, ChaqueRefusDuConnecteurEnFrancais)
{
    const QString coupee =
        QStringLiteral("Le serveur 10.0.0.5:3307 a coupé la connexion pendant son ouverture. Réessayez dans un instant.");
    // The code alone does not settle the sentence. Code 2026 leads to four of them depending on
    // the text, and 2013 depends on the system error at its end: 110 on Linux and 10060 on Windows
    // are timeouts, while 0 and 104 count as a cut connection. For 2003, 110 is again a timeout
    // but 111 means that nothing listens there. The last two rows have no sentence of their own
    // and keep just the number, credited to the connector for 2027 and to the server for 1927.
    const struct {
        unsigned int code;
        const char* texte;
        QString attendu;
    } cas[] = {
        {2026, "TLS/SSL error: SSL is required, but the server does not support it", serveurSansTls},
        {2026, "TLS/SSL error: Connection timed out (110)", sansReponse},
        {2026, "TLS/SSL error: Resource temporarily unavailable (11)", sansReponse},
        {2013, "Lost connection to server at 'handshake: reading initial communication packet', system error: 110",
         sansReponse},
        {2013, "Lost connection to server at 'handshake: reading initial communication packet', system error: 10060",
         sansReponse},
        {2013, "Lost connection to server at 'handshake: reading initial communication packet', system error: 0", coupee},
        {2013, "Lost connection to server at 'reading authorization packet', system error: 104", coupee},
        {2006, "Server has gone away", coupee},
        {2003, "Can't connect to server on '10.0.0.5' (110)", sansReponse},
        {2003, "Can't connect to server on '10.0.0.5' (111)",
         QStringLiteral("Connexion impossible à 10.0.0.5:3307 : aucun serveur ne répond à cette adresse. Vérifiez que le "
                        "serveur est démarré et l'adresse saisie.")},
        {2005, "Unknown server host '10.0.0.5' (-2)",
         QStringLiteral("Adresse du serveur introuvable : 10.0.0.5. Vérifiez l'adresse saisie.")},
        {2026, "TLS/SSL error: Fingerprint verification of peer certificate failed",
         QStringLiteral("Le serveur 10.0.0.5:3307 ne présente pas le certificat du serveur de la boutique : connexion "
                        "refusée, aucun identifiant n'a été envoyé.")},
        {2026, "TLS/SSL error: unexpected eof while reading",
         QStringLiteral("La connexion chiffrée avec le serveur 10.0.0.5:3307 n'a pas pu être établie : connexion "
                        "refusée, aucun identifiant n'a été envoyé.")},
        {2059, "Authentication plugin 'mysql_clear_password' couldn't be loaded: restricted",
         QStringLiteral("Le serveur 10.0.0.5:3307 demande une méthode de connexion non admise : le mot de passe n'a pas "
                        "été envoyé.")},
        {5010, "Plugin mysql_clear_password could not be loaded: not allowed",
         QStringLiteral("Le serveur 10.0.0.5:3307 demande une méthode de connexion non admise : le mot de passe n'a pas "
                        "été envoyé.")},
        {1045, "Access denied for user 'tarmelon_user'@'10.0.0.9' (using password: YES)",
         QStringLiteral("Connexion refusée par le serveur 10.0.0.5:3307 : compte ou mot de passe incorrect.")},
        {1226, "User 'tarmelon_pairing' has exceeded the 'max_user_connections' resource (current value: 10)",
         QStringLiteral("Le serveur 10.0.0.5:3307 refuse de nouvelles connexions pour le moment (trop de connexions "
                        "ouvertes). Réessayez dans un instant.")},
        {1049, "Unknown database 'tarmelon'",
         QStringLiteral("Connexion refusée par le serveur 10.0.0.5:3307 : la base de données de la boutique y est "
                        "introuvable ou interdite à ce compte.")},
        {1130, "Host '10.0.0.9' is not allowed to connect to this MariaDB server",
         QStringLiteral("Le serveur 10.0.0.5:3307 n'accepte pas les connexions de ce poste.")},
        {2027, "Malformed packet", QStringLiteral("Connexion impossible à 10.0.0.5:3307 (erreur 2027 du connecteur).")},
        {1927, "Connection was killed", QStringLiteral("Le serveur 10.0.0.5:3307 a refusé la connexion (erreur 1927).")},
    };
    for (const auto& c : cas)
        EXPECT_EQ(messageConnexionImpossible(c.code, QString::fromUtf8(c.texte), QStringLiteral("10.0.0.5"), 3307),
                  c.attendu)
            << c.code << " " << c.texte;
}

// A MySQL host on 127.0.0.1 that shows the test server's certificate to the identity check
// (its first connection), then fails the login's connection as `Echec` says. Served on a
// thread of its own; each connection is held until the client leaves.
class HoteDefaillant {
public:
    enum class Echec {
        sansTls,  // greets without offering TLS
        tlsMuet,  // offers TLS, then never answers the handshake
        silence,  // never greets
    };

    // Returns once the port is known or the thread has given up, so the caller can read port()
    // straight away. The certificate and key are loaded before the thread starts, because servir()
    // reads them without a lock.
    explicit HoteDefaillant(Echec echec) : echec_(echec)
    {
        const QString ssl = ServeurTest::actuel().racine + QStringLiteral("/mysql/ssl/");
        QFile fc(ssl + QStringLiteral("server-cert.pem"));
        QFile fk(ssl + QStringLiteral("server-key.pem"));
        // If either file cannot be opened the key stays null: servir() then returns without
        // listening, and pret() is false.
        if (fc.open(QIODevice::ReadOnly) && fk.open(QIODevice::ReadOnly)) {
            certificat_ = QSslCertificate(fc.readAll());
            cle_ = QSslKey(fk.readAll(), QSsl::Rsa);
        }
        fil_ = std::thread([this] { servir(); });
        while (port_ == 0 && !fini_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HoteDefaillant()
    {
        // Blocks until servir() returns. A std::thread destroyed while still joinable would end
        // the whole process.
        if (fil_.joinable()) fil_.join();
    }
    HoteDefaillant(const HoteDefaillant&) = delete;
    HoteDefaillant& operator=(const HoteDefaillant&) = delete;

    bool pret() const { return !cle_.isNull() && port_ != 0; }
    quint16 port() const { return port_; }
    // Connections that reached the login's step.
    int connexionsDeLogin() const { return logins_; }

private:
    // Keeps the accepted descriptor raw instead of letting QTcpServer wrap it in a QTcpSocket.
    // servir() needs it bare to exchange the first packets in clear, and becomes responsible for
    // closing it.
    class Ecoute : public QTcpServer {
    public:
        qintptr descripteur = -1;

    protected:
        void incomingConnection(qintptr d) override { descripteur = d; }
    };

    static QByteArray accueil(bool tls)
    {
        // Protocol 10, the server's version, capabilities (TLS: bit 0x0800), the native login.
        QByteArray corps = QByteArray::fromHex(
            "0a352e352e352d31302e31312e31392d4d6172696144422d302b6465623132753100070000004a684e2c2e454d3500feff2d02"
            "00ff81150000000000001d0000005e5b2f762a674d2a282b3d31006d7973716c5f6e61746976655f70617373776f726400");
        // The version text has no fixed length, so the capabilities are found from its closing
        // zero. The search starts at 1 to skip the protocol byte, then steps over that zero, the
        // 4-byte connection id, 8 bytes of login challenge and 1 filler byte.
        const qsizetype capacites = corps.indexOf('\0', 1) + 1 + 4 + 8 + 1;
        // Capabilities are sent low byte first, so bit 0x0800 is bit 0x08 of the second byte.
        if (!tls) corps[capacites + 1] = char(quint8(corps[capacites + 1]) & ~0x08);
        const int n = int(corps.size());
        QByteArray p;
        // Packet header: the body length on three bytes, low byte first, then sequence number 0
        // for the first packet. A body of 300 bytes would give 2c 01 00 00.
        p.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append('\0');
        return p + corps;
    }

    // Waits, reading and dropping, until the client leaves (20 s at most).
    static void garderJusquAuDepart(int d)
    {
        char tampon[4096];
        pollfd attente{d, POLLIN, 0};
        // recv returns 0 when the client closes and a negative value on error; either ends the
        // loop, as does a poll that times out.
        while (::poll(&attente, 1, 20'000) > 0 && ::recv(d, tampon, sizeof tampon, 0) > 0) {
        }
        ::close(d);
    }

    static bool envoyer(int d, const QByteArray& octets)
    {
        // With MSG_NOSIGNAL, a client that has already left gives an error here instead of a
        // SIGPIPE that would kill the test process. A partial send counts as a failure.
        return ::send(d, octets.constData(), size_t(octets.size()), MSG_NOSIGNAL) == octets.size();
    }

    void servir()
    {
        // Sets fini_ on every way out of servir(), early returns included. Without it the
        // constructor would wait forever when listening fails, since port_ would stay 0.
        struct Fin {
            std::atomic<bool>& fini;
            ~Fin() { fini = true; }
        } fin{fini_};
        Ecoute ecoute;
        if (cle_.isNull() || !ecoute.listen(QHostAddress::LocalHost)) return;
        // Published only after listen() has succeeded, on a free port picked by the system, so a
        // client that sees a port can connect to it.
        port_ = ecoute.serverPort();
        // The identity check: greeting, the request to switch to TLS on the bare socket, then TLS.
        if (!ecoute.waitForNewConnection(20'000) || ecoute.descripteur < 0) return;
        {
            const int d = int(ecoute.descripteur);
            // A 4-byte header and the 32-byte TLS request. Exactly that much is read: the TLS
            // handshake follows on the same socket, and any byte of it taken here would be lost to
            // QSslSocket.
            char demandeTls[4 + 32];
            if (!envoyer(d, accueil(true))
                || ::recv(d, demandeTls, sizeof demandeTls, MSG_WAITALL) != ssize_t(sizeof demandeTls)) {
                ::close(d);
                return;
            }
            QSslSocket s;
            // The QSslSocket owns the descriptor from here and closes it at the end of this block,
            // before the login is awaited.
            s.setSocketDescriptor(d);
            s.setLocalCertificate(certificat_);
            s.setPrivateKey(cle_);
            s.setPeerVerifyMode(QSslSocket::VerifyNone);
            s.startServerEncryption();
            // The check hangs up as soon as it holds the certificate, maybe before this side
            // sees the handshake end.
            if (s.waitForEncrypted(10'000))
                while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(10'000)) s.readAll();
        }
        // The login.
        ecoute.descripteur = -1;
        // The identity check and the login are separate connections; the descriptor was reset so
        // that a stale one cannot pass for the second.
        if (!ecoute.waitForNewConnection(20'000) || ecoute.descripteur < 0) return;
        const int d = int(ecoute.descripteur);
        // Counted before anything is sent, so the silent case counts too.
        ++logins_;
        if (echec_ != Echec::silence && !envoyer(d, accueil(echec_ == Echec::tlsMuet))) {
            ::close(d);
            return;
        }
        // The connection stays open so that the client's own time limit ends the wait. Closing it
        // here would look like a cut connection, not a server that does not answer.
        garderJusquAuDepart(d);
    }

    Echec echec_;
    QSslCertificate certificat_;
    QSslKey cle_;
    // 0 means not listening yet; the constructor polls this value while servir() writes it.
    std::atomic<quint16> port_ = 0;
    std::atomic<bool> fini_ = false;
    std::atomic<int> logins_ = 0;
    std::thread fil_;
};

// The three refusals of the connector, on a real connection each: a host whose identity checks
// out, then at the login offers no TLS, leaves the TLS handshake unanswered, or says nothing.
// The user reads French naming the host; the connector's English text is in the log only.
TEST(RefusConnexionBd, RefusReelsDuConnecteurEnFrancais)
{
    RacineTest racine;
    const struct {
        HoteDefaillant::Echec echec;
        unsigned int code;
        QString debut;
        const char* connecteur; // in its text, in the log
    } cas[] = {
        {HoteDefaillant::Echec::sansTls, 2026, QStringLiteral("n'accepte pas les connexions chiffrées"), "SSL is required"},
        {HoteDefaillant::Echec::tlsMuet, 2026, QStringLiteral("n'a pas répondu à temps"), "TLS/SSL error"},
        {HoteDefaillant::Echec::silence, 2013, QStringLiteral("n'a pas répondu à temps"), "handshake"},
    };
    for (const auto& c : cas) {
        HoteDefaillant hote(c.echec);
        ASSERT_TRUE(hote.pret());
        ParametresConnexion p = ServeurTest::actuel().parametres();
        p.port = hote.port();
        // Well under the 20 s for which the host holds a quiet connection, so the client is the
        // first to give up.
        p.delaiConnexionSecondes = 3;
        p.delaiRequeteSecondes = 3;
        CaptureJournal journal;
        try {
            ConnexionMariaDb::ouvrir(p);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "connexion ouverte " << c.code;
        } catch (const ErreurBd& e) {
            const QString lu = journal.lignes().join(QLatin1Char('\n'));
            SCOPED_TRACE(e.message().toStdString() + " / " + lu.toStdString());
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.nature(), ErreurBd::Nature::Inaccessible);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Le serveur 127.0.0.1:%1 ").arg(hote.port()) + c.debut));
            // The match is case-sensitive and "error" is not part of the French "erreur", so only
            // the connector's own wording trips it.
            for (const char* anglais : {"TLS/SSL", "Lost connection", "error", "timed out"})
                EXPECT_FALSE(e.message().contains(QLatin1String(anglais))) << anglais;
            EXPECT_TRUE(journal.contient(QStringLiteral("[DB] Connexion à 127.0.0.1:%1 refusée : ").arg(hote.port())));
            EXPECT_TRUE(lu.contains(QLatin1String(c.connecteur)));
        }
        // A refusal during the identity check would leave this at 0, so 1 proves that the error
        // came from the login step.
        EXPECT_EQ(hote.connexionsDeLogin(), 1);
    }
}

} // namespace
