#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A pending folio as a cash desk lists it. Amounts in FCFA.
struct VenteAEncaisser {
    int id = 0;
    QDateTime created_at;
    std::optional<int> client_id;
    QString client_nom = QStringLiteral("Client de passage");
    QString client_tel;
    double montant_total = 0; // gross total while pending
    QString statut_livraison = QStringLiteral("livre");
    QString poste_nom = QStringLiteral("-");
    int nb_lignes = 0;
    std::optional<int> verrouillee_par;        // holder of a live soft lock
    std::optional<QString> verrouillee_par_nom; // that user's name
    // The folio's version as read (`folios.version`), raised by every change of a pending
    // folio: a collection is recorded only while the folio is still at this version.
    int version = 0;

    // Throws an Erreur when the row has no whole-number `id`; an unreadable date gives now.
    static VenteAEncaisser fromJson(const LigneSql& ligne);
};
