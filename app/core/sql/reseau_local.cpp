/*
 * Finds addresses on the local network, to tell another station how to reach the server or to
 * search for one. The system's interfaces are read through Qt and reduced to lists of address
 * texts. The selection functions work on those lists alone, so they can be run with made-up
 * interfaces. The PC's own IPv4 addresses can be given to candidats, which expands them into hosts
 * to try, and portOuvert then keeps those that accept a connection. The probing uses POSIX sockets
 * directly and blocks its caller until the last batch is done.
 */
#include "core/sql/reseau_local.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace ReseauLocal {

namespace {

// Bounds how many sockets portOuvert holds open at the same time.
constexpr int tailleLot = 64;
constexpr int reseauxMax = 4;

// The four numbers of a dotted address, or none.
std::optional<QList<int>> nombres(const QString& adresse)
{
    const QStringList parties = adresse.split(QLatin1Char('.'));
    if (parties.size() != 4) return std::nullopt;
    QList<int> valeurs;
    for (const QString& p : parties) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok) return std::nullopt;
        valeurs << n;
    }
    return valeurs;
}

QString prefixe(const QString& adresse)
{
    const QStringList parties = adresse.split(QLatin1Char('.'));
    return parties.size() == 4 ? parties.mid(0, 3).join(QLatin1Char('.')) : QString();
}

// Subnets of virtual adapters (VirtualBox host-only, Docker for Windows, internet sharing)
// and of Docker's bridge: never the address of the shop's network.
bool sousReseauExclu(const QString& adresse)
{
    // The closing dot matters: without it "172.17" would also match 172.170.x.x.
    static const QStringList prefixes = {QStringLiteral("192.168.56."), QStringLiteral("192.168.99."),
                                         QStringLiteral("192.168.137."), QStringLiteral("172.17.")};
    for (const QString& p : prefixes)
        if (adresse.startsWith(p)) return true;
    return false;
}

bool interfaceVirtuelle(const QString& nom)
{
    static const QStringList marqueurs = {
        QStringLiteral("virtualbox"), QStringLiteral("vboxnet"), QStringLiteral("vmware"),  QStringLiteral("vethernet"),
        QStringLiteral("hyper-v"),    QStringLiteral("docker"),  QStringLiteral("wsl"),     QStringLiteral("tap"),
        QStringLiteral("tailscale"),  QStringLiteral("vpn"),     QStringLiteral("bluetooth"), QStringLiteral("npcap"),
        QStringLiteral("loopback")};
    const QString n = nom.toLower();
    // A marker may sit anywhere in the name, so both "docker0" and a longer readable name holding
    // "docker" match.
    for (const QString& m : marqueurs)
        if (n.contains(m)) return true;
    return false;
}

} // namespace

QString adresseServeurPourReseau(const QString& hote, const QList<InterfaceReseau>& interfaces)
{
    const QString h = hote.trimmed().toLower();
    if (h != QLatin1String("127.0.0.1") && h != QLatin1String("localhost")) return hote;
    // Holds the first usable address that is not private, such as a public or IPv6 one, while the
    // search for a private one goes on through the remaining interfaces.
    QString autre;
    for (const InterfaceReseau& interface : interfaces) {
        if (interfaceVirtuelle(interface.nom)) continue;
        for (const QString& adresse : interface.adresses) {
            if (QHostAddress(adresse).isLoopback() || sousReseauExclu(adresse)) continue;
            if (estPrivee(adresse)) return adresse;
            if (autre.isEmpty()) autre = adresse;
        }
    }
    return autre.isEmpty() ? hote : autre;
}

QString adresseServeurPourReseau(const QString& hote)
{
    return adresseServeurPourReseau(hote, interfacesDuPc());
}

QList<InterfaceReseau> interfacesDuPc()
{
    QList<InterfaceReseau> interfaces;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto drapeaux = interface.flags();
        if (!(drapeaux & QNetworkInterface::IsUp) || (drapeaux & QNetworkInterface::IsLoopBack)) continue;
        InterfaceReseau i;
        // Windows names an interface by a GUID and shows its readable name elsewhere.
        i.nom = interface.name() + QLatin1Char(' ') + interface.humanReadableName();
        for (const QNetworkAddressEntry& entree : interface.addressEntries()) {
            const QHostAddress ip = entree.ip();
            if (ip.isLoopback() || ip.isLinkLocal()) continue;
            QHostAddress sansPortee = ip;
            // Clearing the scope keeps a suffix such as "%eth0", which means something on this PC
            // only, out of the text.
            sansPortee.setScopeId(QString());
            i.adresses << sansPortee.toString();
        }
        interfaces << i;
    }
    return interfaces;
}

bool estPrivee(const QString& adresse)
{
    const auto n = nombres(adresse);
    // An IPv6 address or a host name does not split into four numbers and so counts as not
    // private.
    if (!n) return false;
    const int a = n->at(0), b = n->at(1);
    return a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
}

QStringList candidats(const QStringList& adressesPc, const QString& hote)
{
    QStringList prefixes;
    for (const QString& adresse : adressesPc) {
        if (!estPrivee(adresse)) continue;
        const QString p = prefixe(adresse);
        // Two addresses of the PC in the same network must not have its hosts listed twice.
        if (!prefixes.contains(p)) prefixes << p;
    }
    const QString duHote = prefixe(hote);
    // The host's network is moved to the front before the list is cut to reseauxMax, so the limit
    // cannot drop it. A host outside the PC's private networks changes nothing.
    if (!duHote.isEmpty() && prefixes.contains(duHote)) {
        prefixes.removeAll(duHote);
        prefixes.prepend(duHote);
    }
    QStringList adresses;
    for (const QString& p : prefixes.mid(0, reseauxMax))
        for (int i = 1; i <= 254; ++i) adresses << p + QLatin1Char('.') + QString::number(i);
    return adresses;
}

QStringList adressesDuPc()
{
    QStringList adresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto drapeaux = interface.flags();
        if (!(drapeaux & QNetworkInterface::IsUp) || (drapeaux & QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry& entree : interface.addressEntries()) {
            const QHostAddress ip = entree.ip();
            // Unlike interfacesDuPc, this keeps IPv4 only and does not skip virtual adapters by
            // name.
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal()) continue;
            adresses << ip.toString();
        }
    }
    return adresses;
}

// Starts the connections of a batch without blocking, then waits for them together, so silent
// hosts cost one delay per batch instead of one each. For 1016 addresses that makes 16 batches,
// about 8 seconds at most with a delay of 500 ms.
QStringList portOuvert(const QStringList& adresses, unsigned short port, std::chrono::milliseconds delai)
{
    QStringList ouvertes;
    for (qsizetype debut = 0; debut < adresses.size(); debut += tailleLot) {
        const QStringList lot = adresses.mid(debut, tailleLot);
        // A socket left at -1 was not opened, because the address was unreadable or the system
        // refused it. Such an entry counts as closed and has nothing to release.
        std::vector<int> sockets(size_t(lot.size()), -1);
        std::vector<bool> reussi(size_t(lot.size()), false);
        std::vector<pollfd> attente;
        // Runs parallel to attente: entry k gives the place in the batch of the socket polled at
        // k. The two must grow and shrink together.
        std::vector<size_t> indices;
        for (qsizetype i = 0; i < lot.size(); ++i) {
            sockaddr_in cible{};
            cible.sin_family = AF_INET;
            cible.sin_port = htons(port);
            if (::inet_pton(AF_INET, lot[i].toLatin1().constData(), &cible.sin_addr) != 1) continue;
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (s < 0) continue;
            sockets[size_t(i)] = s;
            if (::connect(s, reinterpret_cast<sockaddr*>(&cible), sizeof cible) == 0) {
                reussi[size_t(i)] = true;
            } else if (errno == EINPROGRESS) {
                attente.push_back({s, POLLOUT, 0});
                indices.push_back(size_t(i));
            }
        }
        // The end time is set once for the batch, so answers that trickle in do not prolong the
        // wait.
        const auto fin = std::chrono::steady_clock::now() + delai;
        while (!attente.empty()) {
            const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
            if (reste.count() <= 0) break;
            // Zero means that the time ran out and a negative value an error; either way,
            // connections still pending count as closed.
            if (::poll(attente.data(), attente.size(), int(reste.count())) <= 0) break;
            // Going backwards lets the loop erase entry k without moving those it has yet to
            // visit.
            for (size_t k = attente.size(); k-- > 0;) {
                if (!attente[k].revents) continue;
                int erreur = 0;
                socklen_t taille = sizeof erreur;
                ::getsockopt(attente[k].fd, SOL_SOCKET, SO_ERROR, &erreur, &taille);
                // A refused connection also wakes poll, so SO_ERROR must be read to tell it from
                // an accepted one.
                if (erreur == 0 && (attente[k].revents & POLLOUT)) reussi[indices[k]] = true;
                attente.erase(attente.begin() + std::ptrdiff_t(k));
                indices.erase(indices.begin() + std::ptrdiff_t(k));
            }
        }
        // Results are gathered in batch order and not in order of reply, which keeps the order of
        // the input. Each opened socket is closed here, whether it succeeded or not.
        for (qsizetype i = 0; i < lot.size(); ++i) {
            if (sockets[size_t(i)] >= 0) ::close(sockets[size_t(i)]);
            if (reussi[size_t(i)]) ouvertes << lot[i];
        }
    }
    return ouvertes;
}

} // namespace ReseauLocal
