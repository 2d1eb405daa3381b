#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

// A loopback relay between a client and a server, for tests that cut a connection at a
// chosen moment or show a server at another address: it listens on `adresse` (a loopback
// address, 127.0.0.1 by default) at `port` (a free one by default) and passes every
// connection on to 127.0.0.1:portCible, both ways, until `couper` ends the open ones. New
// connections are relayed again after a cut.
class ProxyTcp {
public:
    explicit ProxyTcp(unsigned short portCible, const char* adresse = "127.0.0.1", unsigned short port = 0);
    ~ProxyTcp();
    ProxyTcp(const ProxyTcp&) = delete;
    ProxyTcp& operator=(const ProxyTcp&) = delete;

    unsigned short port() const { return port_; }
    // Ends every connection relayed now: the client sees the server go away.
    void couper();

private:
    struct Relais {
        int client = -1;
        int serveur = -1;
        bool ferme = false;
        std::thread fil;
    };
    void accepter();
    void relayer(Relais* relais);

    unsigned short portCible_;
    unsigned short port_ = 0;
    int ecoute_ = -1;
    std::atomic<bool> fin_ = false;
    std::mutex verrou_;
    std::list<Relais> relais_;
    std::thread accepteur_;
};
