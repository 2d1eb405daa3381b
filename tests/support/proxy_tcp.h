#pragma once

#include <atomic>
#include <deque>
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
    // The connections that reached the relay so far, whatever it did with them.
    int connexions() const { return connexions_; }
    // Ends every connection relayed now: the client sees the server go away.
    void couper();

    // What the relay does with a new connection: relay it, close it at once (the server is
    // down), or hold it open without a word (a server that hangs).
    enum class Accueil { relayer, refuser, retenir };
    void definirAccueil(Accueil accueil); // for every next connection
    // The next connection only, before the others: `accueil` after `retardMs`.
    void prevoir(Accueil accueil, int retardMs = 0);
    // The server goes away: the open connections end and new ones are closed at once.
    void suspendre()
    {
        definirAccueil(Accueil::refuser);
        couper();
    }
    void reprendre() { definirAccueil(Accueil::relayer); }
    // The server hangs: the open connections stay open and nothing passes either way until
    // `taire(false)` (or a cut).
    void taire(bool muet = true) { muet_ = muet; }
    // The server's answers are held back (the client's words still reach it) until
    // `retenirReponses(false)` or a cut: a statement the server ran whose answer never came.
    void retenirReponses(bool retenir = true) { reponsesRetenues_ = retenir; }
    // The next connections reach the server from `source` (another loopback address, such as
    // "127.0.0.2"), as a PC at another address would.
    void depuis(const char* source)
    {
        std::lock_guard garde(verrou_);
        source_ = source;
    }

private:
    struct Relais {
        int client = -1;
        int serveur = -1;
        bool ferme = false;
        std::thread fil;
    };
    void accepter();
    void relayer(Relais* relais);
    std::atomic<int> connexions_ = 0;

    unsigned short portCible_;
    unsigned short port_ = 0;
    int ecoute_ = -1;
    std::atomic<bool> fin_ = false;
    std::atomic<bool> muet_ = false;
    std::atomic<bool> reponsesRetenues_ = false;
    std::mutex verrou_;
    std::list<Relais> relais_;
    Accueil accueil_ = Accueil::relayer;
    std::deque<std::pair<Accueil, int>> prevus_;
    std::list<int> retenues_;
    const char* source_ = nullptr;
    std::thread accepteur_;
};
