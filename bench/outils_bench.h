#pragma once

// What several benches share: a watch of the GUI thread, a wait that keeps the event loop
// running, and a long invoice.

#include "documents/recu_vente_pdf.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// The lateness of a 50 ms timer on the GUI thread, worst since the last reset.
struct Veilleur {
    QTimer minuterie;
    QElapsedTimer horloge;
    qint64 dernier = 0;
    qint64 pire = 0;
    Veilleur()
    {
        minuterie.setInterval(50);
        minuterie.setTimerType(Qt::PreciseTimer);
        QObject::connect(&minuterie, &QTimer::timeout, [this] {
            const qint64 t = horloge.elapsed();
            pire = std::max(pire, t - dernier);
            dernier = t;
        });
        horloge.start();
        minuterie.start();
    }
    void remettre()
    {
        dernier = horloge.elapsed();
        pire = 0;
    }
    qint64 retard() const { return std::max<qint64>(0, pire - minuterie.interval()); }
};

// Runs the event loop until `condition` holds; false when `ms` ran out first.
inline bool attendre(const std::function<bool()>& condition, int ms = 600'000)
{
    QDeadlineTimer limite(ms);
    while (!condition()) {
        if (limite.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// An invoice of `lignes` lines for the shop `boutique` (every third line sold by the case).
inline RecuVenteData factureBench(int lignes, const ConfigCave& boutique)
{
    QList<LigneVente> l;
    double total = 0;
    for (int i = 0; i < lignes; ++i) {
        LigneVente v;
        v.produit.nom = QStringLiteral("Bière blonde %1 65cl").arg(i + 1);
        v.produit.qte_par_colis = 12;
        v.venteEnLot = i % 3 == 0;
        v.quantite = v.venteEnLot ? 24 : 1 + i % 7;
        v.prixUnitaire = 450 + i % 5 * 50;
        total += v.montant();
        l.push_back(v);
    }
    return RecuVenteData(4242, QStringLiteral("Client de passage"), QString(), QDateTime(QDate(2026, 3, 5), QTime(9, 7)),
                         l, QStringLiteral("cash"), total, 0, total, 0, 0, 0, true, total, 0, 0, boutique,
                         QStringLiteral("Awa"));
}
