#pragma once

#include "core/utils/erreur.h"
#include "core/utils/pool_attente.h"

#include <QException>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// A fault in a screen's own handler of a task's answer (its `succes` or `echec` threw): not
// the work's failure, so never shown as the service's message. It is logged as a fault
// ("[TACHE] …", qCritical) and handed to the report installed, if any (the test main's fails
// the running test). `installerRapportDefautTache` returns the report it replaces.
using RapportDefautTache = std::function<void(const QString& message)>;
RapportDefautTache installerRapportDefautTache(RapportDefautTache rapport);
void signalerDefautTache(const char* gestionnaire, std::exception_ptr defaut);

namespace tache_detail {

// Runs a handler of the answer; what it throws is a fault of the screen's code.
template <class Gestionnaire>
void executerGestionnaire(const char* nom, Gestionnaire&& gestionnaire) noexcept
{
    try {
        std::forward<Gestionnaire>(gestionnaire)();
    } catch (...) {
        signalerDefautTache(nom, std::current_exception());
    }
}

} // namespace tache_detail

// How a screen reaches a service: `travail` (a synchronous service call) runs on a thread of
// the waiting pool (`poolAttente`), and `succes` or `echec` runs afterwards on the thread of
// `contexte` (the GUI thread for a screen). When `contexte` is destroyed first, neither runs:
// a screen that was closed is never called back. `echec` receives the French message of the
// exception `travail` threw, and only of it: an exception out of `succes` (or `echec`) is a
// fault of the screen's code, reported by `signalerDefautTache`, never turned into `echec`.
//
//     lancerTache(this, [db] { return service.lireX(); },
//                 [this](const X& x) { afficher(x); },
//                 [this](const QString& m) { montrerMessage(m); });
template <class Travail, class Succes, class Echec>
void lancerTache(QObject* contexte, Travail travail, Succes succes, Echec echec)
{
    using T = std::invoke_result_t<Travail>;
    auto* veilleur = new QFutureWatcher<T>(contexte);
    QObject::connect(veilleur, &QFutureWatcherBase::finished, contexte,
                     [veilleur, succes = std::move(succes), echec = std::move(echec)]() mutable {
                         veilleur->deleteLater();
                         QFuture<T> futur = veilleur->future();
                         // The work's answer, or its failure: only this reaches `echec`.
                         using Reponse = std::conditional_t<std::is_void_v<T>, bool, T>;
                         std::optional<Reponse> reponse;
                         QString message;
                         try {
                             if constexpr (std::is_void_v<T>) {
                                 futur.waitForFinished(); // rethrows the worker's exception
                                 reponse.emplace(true);
                             } else {
                                 reponse.emplace(futur.result());
                             }
                         } catch (...) {
                             message = messageErreur(std::current_exception());
                         }
                         if (!reponse) {
                             tache_detail::executerGestionnaire("echec", [&] { echec(message); });
                             return;
                         }
                         tache_detail::executerGestionnaire("succes", [&] {
                             if constexpr (std::is_void_v<T>) succes();
                             else succes(std::move(*reponse));
                         });
                     });
    veilleur->setFuture(QtConcurrent::run(&poolAttente(), std::move(travail)));
}
