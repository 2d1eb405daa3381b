/*
 * Opens a plain TCP connection to the database server, reads its greeting, asks for TLS and
 * completes the handshake, with one deadline that the successive waits draw from. A failed check
 * leaves through echouer, which throws, so the lines after it can rely on what was checked. The
 * order of the steps is fixed by the protocol: the server speaks first, in clear, and the TLS
 * request must go out before the handshake starts. No account name or password is sent here.
 */
#include "core/sql/identite_serveur.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>

namespace {

constexpr quint32 clientProtocol41 = 0x00000200;
constexpr quint32 clientSsl = 0x00000800;
constexpr quint32 clientSecureConnection = 0x00008000;
constexpr quint32 clientPluginAuth = 0x00080000;
constexpr quint8 utf8mb4 = 45;

[[noreturn]] void echouer(const QString& raison, unsigned int code = 0)
{
    throw ErreurBd(raison, ErreurBd::Nature::Inaccessible, code);
}

// Reads one packet of the MySQL protocol: its payload.
QByteArray lirePaquet(QSslSocket& s, const QDeadlineTimer& limite)
{
    while (s.bytesAvailable() < 4) {
        if (limite.hasExpired() || !s.waitForReadyRead(int(limite.remainingTime())))
            echouer(QStringLiteral("Le serveur ne répond pas (%1).").arg(s.errorString()));
    }
    // The header is only peeked at, so bytesAvailable still counts its 4 bytes and the next wait
    // aims at 4 + longueur.
    const QByteArray entete = s.peek(4);
    // The payload length takes three bytes, lowest first: 4a 00 00 gives 74. The fourth header
    // byte, the sequence number, is not checked.
    const qint64 longueur = quint8(entete[0]) | (quint8(entete[1]) << 8) | (quint8(entete[2]) << 16);
    while (s.bytesAvailable() < 4 + longueur) {
        if (limite.hasExpired() || !s.waitForReadyRead(int(limite.remainingTime())))
            echouer(QStringLiteral("Le serveur ne répond pas (%1).").arg(s.errorString()));
    }
    s.read(4);
    return s.read(longueur);
}

void ajouter32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

QByteArray verifierIdentiteServeur(const QString& hote, unsigned int port, const QString& fichierAutorite,
                                   const QString& nomServeur, int delaiSecondes)
{
    // A delay of zero or less falls back to 30 seconds.
    return verifierIdentiteServeur(hote, port, fichierAutorite, nomServeur,
                                   QDeadlineTimer(std::chrono::seconds(delaiSecondes > 0 ? delaiSecondes : 30)));
}

QByteArray verifierIdentiteServeur(const QString& hote, unsigned int port, const QString& fichierAutorite,
                                   const QString& nomServeur, const QDeadlineTimer& limite)
{
    QList<QSslCertificate> autorites;
    if (!fichierAutorite.isEmpty()) {
        autorites = QSslCertificate::fromPath(fichierAutorite);
        // A path that yields no certificate must stop here, since an empty list further down
        // selects the mode that does not check the chain.
        if (autorites.isEmpty())
            echouer(QStringLiteral("Autorité de certification illisible : %1").arg(fichierAutorite));
    }

    QSslSocket s;
    s.connectToHost(hote, quint16(port));
    if (!s.waitForConnected(int(limite.remainingTime())))
        echouer(QStringLiteral("Connexion impossible à %1:%2 (%3)").arg(hote).arg(port).arg(s.errorString()));

    // The server's greeting: protocol 10 with TLS offered, or an error packet.
    const QByteArray accueil = lirePaquet(s, limite);
    if (accueil.isEmpty()) echouer(QStringLiteral("Réponse vide du serveur."));
    if (quint8(accueil[0]) == 0xff) {
        // The code follows the 0xff marker, low byte first: 6a 04 gives 1130. If '#' comes next,
        // five characters of SQL state precede the message, which then starts at 9 instead of 3.
        const unsigned int code = accueil.size() >= 3 ? quint8(accueil[1]) | (quint8(accueil[2]) << 8) : 0;
        echouer(QString::fromUtf8(accueil.mid(accueil.size() >= 9 && accueil[3] == '#' ? 9 : 3)), code);
    }
    const qsizetype finVersion = accueil.indexOf('\0', 1);
    // This size check covers the fixed fields read below. With a version "5.5.5" the zero byte is
    // at 6, the capabilities are at 20 and 21, and at least 22 bytes are needed.
    if (accueil[0] != 10 || finVersion < 0 || accueil.size() < finVersion + 1 + 4 + 8 + 1 + 2)
        echouer(QStringLiteral("Ce serveur ne parle pas le protocole attendu."));
    // Between the version and the capabilities lie the connection id (4 bytes), the start of the
    // login challenge (8) and a filler (1).
    const qsizetype posCapacites = finVersion + 1 + 4 + 8 + 1;
    // Only the low 16 bits of the capabilities are read, which is enough because clientSsl lies
    // within them.
    const quint32 capacites = quint8(accueil[posCapacites]) | (quint8(accueil[posCapacites + 1]) << 8);
    if (!(capacites & clientSsl)) echouer(QStringLiteral("Le serveur n'accepte pas les connexions chiffrées."));

    // The request to switch to TLS (sequence number 1), then the handshake.
    QByteArray demande;
    ajouter32(demande, clientProtocol41 | clientSsl | clientSecureConnection | clientPluginAuth);
    ajouter32(demande, 16 * 1024 * 1024);
    demande.append(char(utf8mb4));
    demande.append(QByteArray(23, '\0'));
    QByteArray paquet;
    // The request is 4 + 4 + 1 + 23 = 32 bytes, so its length fits in the first header byte and
    // the other two stay zero.
    paquet.append(char(demande.size())).append('\0').append('\0').append(char(1));
    paquet.append(demande);
    s.write(paquet);

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    if (autorites.isEmpty()) {
        // No authority to check against: the certificate is only read, for the caller to pin.
        configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    } else {
        configuration.setCaCertificates(autorites);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }
    s.setSslConfiguration(configuration);
    // The certificate's name is compared with nomServeur instead of the address that was dialled.
    if (!autorites.isEmpty()) s.setPeerVerifyName(nomServeur);
    s.startClientEncryption();
    // A deadline that has just run out leaves 0, raised here to 1 ms.
    if (!s.waitForEncrypted(int(std::max<qint64>(limite.remainingTime(), 1)))) {
        QStringList raisons;
        for (const QSslError& e : s.sslHandshakeErrors()) raisons << e.errorString();
        // Certificate errors explain a refusal best; without them the socket's own error is given,
        // for instance after a timeout.
        if (raisons.isEmpty()) raisons << s.errorString();
        echouer(QStringLiteral("Certificat du serveur refusé (%1:%2) : %3").arg(hote).arg(port).arg(raisons.join(QStringLiteral("; "))));
    }
    const QSslCertificate certificat = s.peerCertificate();
    s.abort();
    if (certificat.isNull()) echouer(QStringLiteral("Le serveur %1:%2 n'a présenté aucun certificat.").arg(hote).arg(port));
    const QByteArray empreinte = certificat.digest(QCryptographicHash::Sha1).toHex();
    return empreinte;
}
