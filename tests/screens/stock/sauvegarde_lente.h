/*
 * Stands in for an inventory save: each call records its id and quantity, then blocks its thread
 * on that id's semaphore until the test releases it.
 */
#pragma once

#include "screens/stock/onglets/saisie_inventaire.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QSemaphore>

#include <map>
#include <memory>
#include <optional>

// A save function whose answers the test releases one by one, in any order.
struct SauvegardeLente {
    QMutex verrou;
    std::map<int, std::shared_ptr<QSemaphore>> feux;
    std::map<int, std::optional<double>> reponses;
    QList<QPair<int, double>> appels;

    std::shared_ptr<QSemaphore> feu(int id)
    {
        QMutexLocker l(&verrou);
        auto& f = feux[id];
        if (!f) f = std::make_shared<QSemaphore>(0);
        return f;
    }
    SaisieInventaire::Enregistrement fonction()
    {
        return [this](int id, double q) -> std::optional<double> {
            {
                QMutexLocker l(&verrou);
                appels.append({id, q});
            }
            // Waits with verrou free: feu() takes it too, and a QMutex is not recursive.
            feu(id)->acquire();
            QMutexLocker l(&verrou);
            // An id without an entry in reponses answers 0.0; a stored nullopt comes back as
            // nullopt.
            return reponses.count(id) ? reponses[id] : std::optional<double>(0.0);
        };
    }
};

