#include "services/base/reconnexion.h"

#include "core/utils/pool_attente.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr int intervalleParDefautMs = 10'000;
}

Reconnexion::Reconnexion(Etapes etapes, std::function<void()> notifier, QObject* parent)
    : QObject(parent), etapes_(std::move(etapes)), notifier_(std::move(notifier))
{
    if (!etapes_.enchainer) etapes_.enchainer = [](const std::function<void()>& essai) { essai(); };
    minuterie_ = new QTimer(this);
    minuterie_->setInterval(intervalleParDefautMs);
    connect(minuterie_, &QTimer::timeout, this, &Reconnexion::surTick);
}

void Reconnexion::perdu()
{
    if (!minuterieActive_.exchange(true)) {
        ticks_ = 0;
        // The timer belongs to this object's thread; the loss may be seen on any other.
        QMetaObject::invokeMethod(this, [this] { if (minuterieActive_) minuterie_->start(); }, Qt::QueuedConnection);
    }
    notifier_();
}

void Reconnexion::retabli()
{
    ticks_ = 0;
    if (!minuterieActive_.exchange(false)) return;
    QMetaObject::invokeMethod(this, [this] { if (!minuterieActive_) minuterie_->stop(); }, Qt::QueuedConnection);
    // The link may have come back through a statement's own try rather than a tick: the
    // screens that showed it lost learn it here all the same.
    notifier_();
}

void Reconnexion::definirIntervalle(int millisecondes)
{
    QMetaObject::invokeMethod(this, [this, millisecondes] { minuterie_->setInterval(millisecondes); },
                              Qt::QueuedConnection);
}

void Reconnexion::surTick()
{
    if (!minuterieActive_) {
        minuterie_->stop();
        return;
    }
    if (enCours_) return; // the previous try is still running: not counted
    const int tick = ++ticks_;
    (void)QtConcurrent::run(&poolAttente(), [this, tick] {
        try {
            reessayer(tick % 3 == 0);
        } catch (...) {
            // A try that failed leaves the link down and the timer running.
        }
    });
}

bool Reconnexion::reessayer(bool rechercher)
{
    if (enCours_.exchange(true)) return etapes_.estConnecte();
    notifier_();
    struct Fin {
        Reconnexion* r;
        ~Fin()
        {
            r->enCours_ = false;
            r->notifier_();
        }
    } fin{this};
    bool connecte = false;
    etapes_.enchainer([&] {
        connecte = etapes_.estConnecte() || etapes_.retablir();
        if (!connecte && rechercher && etapes_.rechercher) connecte = etapes_.rechercher();
    });
    if (connecte) retabli();
    return connecte;
}
