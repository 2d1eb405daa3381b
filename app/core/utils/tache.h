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
#include <type_traits>

// How a screen reaches a service: `travail` (a synchronous service call) runs on a thread of
// the waiting pool (`poolAttente`), and `succes` or `echec` runs afterwards on the thread of
// `contexte` (the GUI thread for a screen). When `contexte` is destroyed first, neither runs:
// a screen that was closed is never called back. `echec` receives the French message of the exception.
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
                         try {
                             if constexpr (std::is_void_v<T>) {
                                 futur.waitForFinished(); // rethrows the worker's exception
                                 succes();
                             } else {
                                 T valeur = futur.result();
                                 succes(std::move(valeur));
                             }
                         } catch (...) {
                             echec(messageErreur(std::current_exception()));
                         }
                     });
    veilleur->setFuture(QtConcurrent::run(&poolAttente(), std::move(travail)));
}
