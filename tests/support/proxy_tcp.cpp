/*
 * Runs a TCP relay with one thread that accepts connections and one more for each connection
 * relayed. The accepting thread picks the treatment of a client, opens the matching socket to the
 * target and starts the thread that copies bytes both ways. The lists, the planned treatments and
 * the source address are shared under `verrou_`; the end, mute and held-answer switches are
 * atomics reread between short polls. A cut only shuts sockets down, and each relay thread closes
 * its own pair.
 */
#include "support/proxy_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <tuple>

namespace {

sockaddr_in adresseLocale(unsigned short port, const char* adresse = "127.0.0.1")
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, adresse, &a.sin_addr);
    return a;
}

} // namespace

ProxyTcp::ProxyTcp(unsigned short portCible, const char* adresse, unsigned short port) : portCible_(portCible)
{
    ecoute_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int oui = 1;
    ::setsockopt(ecoute_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in a = adresseLocale(port, adresse);
    if (::bind(ecoute_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ecoute_, 16) != 0)
        throw std::runtime_error("proxy: écoute impossible");
    // With `port` 0 the kernel picks a free port at bind, so the real number must be read back.
    socklen_t taille = sizeof a;
    ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&a), &taille);
    port_ = ntohs(a.sin_port);
    accepteur_ = std::thread([this] { accepter(); });
}

ProxyTcp::~ProxyTcp()
{
    // Set before the shutdown, so that the accepting thread sees it on waking.
    fin_ = true;
    ::shutdown(ecoute_, SHUT_RDWR);
    // Joined before the cut: no relay can be added afterwards, so `relais_` is walked without the
    // lock. Holding it during the joins would deadlock, as each relay thread takes it to finish.
    accepteur_.join();
    ::close(ecoute_);
    couper();
    for (Relais& r : relais_)
        if (r.fil.joinable()) r.fil.join();
}

void ProxyTcp::accepter()
{
    for (;;) {
        pollfd p{ecoute_, POLLIN, 0};
        if (::poll(&p, 1, 100) < 0 || fin_) return;
        if (!(p.revents & POLLIN)) continue;
        const int client = ::accept(ecoute_, nullptr, nullptr);
        if (client < 0) {
            if (fin_) return;
            continue;
        }
        ++connexions_;
        Accueil accueil = Accueil::relayer;
        int retardMs = 0;
        {
            std::lock_guard garde(verrou_);
            accueil = accueil_;
            // A planned treatment replaces the default once: after `prevoir(refuser, 300)`, the
            // next client is closed after 300 ms and the following one gets `accueil_` with no
            // delay.
            if (!prevus_.empty()) {
                std::tie(accueil, retardMs) = prevus_.front();
                prevus_.pop_front();
            }
        }
        // Slept outside the lock, so the other methods stay usable; later clients wait in the
        // listen queue.
        if (retardMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(retardMs));
        if (accueil == Accueil::refuser) {
            ::close(client);
            continue;
        }
        if (accueil == Accueil::retenir) {
            std::lock_guard garde(verrou_);
            retenues_.push_back(client);
            continue;
        }
        const int serveur = ::socket(AF_INET, SOCK_STREAM, 0);
        const char* source = nullptr;
        {
            std::lock_guard garde(verrou_);
            source = source_;
        }
        // Port 0 leaves the source port to the kernel.
        sockaddr_in depart = adresseLocale(0, source ? source : "127.0.0.1");
        sockaddr_in cible = adresseLocale(portCible_);
        if ((source && ::bind(serveur, reinterpret_cast<sockaddr*>(&depart), sizeof depart) != 0)
            || ::connect(serveur, reinterpret_cast<sockaddr*>(&cible), sizeof cible) != 0) {
            ::close(serveur);
            ::close(client);
            continue;
        }
        std::lock_guard garde(verrou_);
        // A list keeps its elements in place as it grows, so the thread's reference stays valid.
        Relais& r = relais_.emplace_back();
        r.client = client;
        r.serveur = serveur;
        r.fil = std::thread([this, &r] { relayer(&r); });
    }
}

void ProxyTcp::relayer(Relais* r)
{
    char tampon[16384];
    for (;;) {
        if (muet_ && !fin_) {
            // Held: nothing read, nothing passed on; a cut (shutdown) still ends the connection.
            pollfd coupe[2] = {{r->client, 0, 0}, {r->serveur, 0, 0}};
            ::poll(coupe, 2, 50);
            if ((coupe[0].revents | coupe[1].revents) & (POLLHUP | POLLERR)) break;
            continue;
        }
        // Answers held back: the server's side is not read, its bytes wait in the socket.
        pollfd p[2] = {{r->client, POLLIN, 0}, {r->serveur, short(reponsesRetenues_ ? 0 : POLLIN), 0}};
        // The timeout lets a quiet relay notice a changed switch within 200 ms.
        if (::poll(p, 2, 200) < 0) break;
        if (fin_) break;
        bool fini = false;
        for (int i = 0; i < 2 && !fini; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (i == 1 && reponsesRetenues_ && !(p[i].revents & (POLLHUP | POLLERR))) continue;
            const ssize_t lu = ::read(p[i].fd, tampon, sizeof tampon);
            // End of stream or an error on one side ends both directions.
            if (lu <= 0) {
                fini = true;
                break;
            }
            const int vers = i == 0 ? r->serveur : r->client;
            // A write may take part of the bytes: of 16384 read, if 10000 go, the next pass sends
            // 6384 from offset 10000.
            for (ssize_t ecrit = 0; ecrit < lu;) {
                const ssize_t n = ::write(vers, tampon + ecrit, size_t(lu - ecrit));
                if (n <= 0) {
                    fini = true;
                    break;
                }
                ecrit += n;
            }
        }
        if (fini) break;
    }
    std::lock_guard garde(verrou_);
    if (!r->ferme) {
        // Marked and closed under the lock, so `couper` cannot shut down a descriptor number
        // already reused elsewhere.
        r->ferme = true;
        ::close(r->client);
        ::close(r->serveur);
    }
}

void ProxyTcp::definirAccueil(Accueil accueil)
{
    std::lock_guard garde(verrou_);
    accueil_ = accueil;
}

void ProxyTcp::prevoir(Accueil accueil, int retardMs)
{
    std::lock_guard garde(verrou_);
    prevus_.emplace_back(accueil, retardMs);
}

void ProxyTcp::couper()
{
    std::lock_guard garde(verrou_);
    for (const int retenue : retenues_) ::close(retenue);
    retenues_.clear();
    // The relay's own thread closes the sockets once it sees them end.
    for (Relais& r : relais_) {
        if (r.ferme) continue;
        ::shutdown(r.client, SHUT_RDWR);
        ::shutdown(r.serveur, SHUT_RDWR);
    }
}
