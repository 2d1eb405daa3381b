#pragma once

#include <QObject>

#include <atomic>
#include <functional>

class QTimer;

// The retry of a lost link, one rule for every kind of link: a loss starts a periodic timer
// (10 s); each tick runs one try on the waiting pool (a tick that comes while a try runs is
// skipped and not counted), every third one followed by a search when the try fails; a try
// that finds the link up stops the timer and sets the count back to 0. Every change is
// told through `notifier`.
//
// What a try and a search are belongs to the link: the shop's server reopens its connection
// and looks for the server on the PC's networks; a tablet is pinged and looked for on its port.
class Reconnexion : public QObject {
    Q_OBJECT

public:
    struct Etapes {
        // Whether the link is up now (read at any moment, from any thread).
        std::function<bool()> estConnecte;
        // One try of the link when it is down; whether it is up after it.
        std::function<bool()> retablir;
        // Looks for the peer elsewhere and moves to it; whether the link is up after it. Runs
        // only after a failed try of a tick (or a call) that asks for it.
        std::function<bool()> rechercher;
        // Runs a whole try (the try, then the search) as one step; the data connection runs
        // it under its lock so that no statement comes in between. None: run as it stands.
        std::function<void(const std::function<void()>&)> enchainer;
    };

    Reconnexion(Etapes etapes, std::function<void()> notifier, QObject* parent = nullptr);

    // A loss was seen (any thread): starts the timer when none runs, and tells the listeners.
    void perdu();
    // The link is up (any thread): stops the timer and sets the count back to 0; tells the
    // listeners when it had been lost.
    void retabli();
    // One try now (and a search after a failed one when `rechercher`). A try already running
    // is not doubled: the call answers `estConnecte()` at once. Tells the listeners when it
    // starts and when it ends; a failure of a step goes on to the caller after that.
    bool reessayer(bool rechercher);

    bool enCours() const { return enCours_; }
    bool minuterieActive() const { return minuterieActive_; }
    int ticks() const { return ticks_; }
    void definirIntervalle(int millisecondes); // 10 s unless a test sets it

private:
    void surTick();

    Etapes etapes_;
    std::function<void()> notifier_;
    QTimer* minuterie_ = nullptr;
    std::atomic<bool> enCours_ = false;
    std::atomic<bool> minuterieActive_ = false;
    std::atomic<int> ticks_ = 0;
};
