#pragma once

#include "models/ligne_vente.h"
#include "core/sql/resultat_sql.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A folio sent by a sale station, as that station lists it. Amounts in FCFA.
struct VenteEnAttente {
    int id = 0;
    QDateTime created_at;
    QString client_nom = QStringLiteral("Client de passage");
    double montant_total = 0; // gross total of the lines
    QString statut = QStringLiteral("en_attente"); // "en_attente" or "renvoyee"
    QString statut_livraison = QStringLiteral("livre");
    int nb_lignes = 0;

    // Throws an Erreur when the row has no whole-number `id`; an unreadable date gives now.
    static VenteEnAttente fromJson(const LigneSql& ligne);
};

// A station folio reloaded into the station's cart for correction.
struct VenteEnAttenteDetail {
    int id = 0;
    std::optional<int> client_id;
    QString client_nom_cache;
    QString client_tel_cache;
    QString statut_livraison = QStringLiteral("livre");
    QList<LigneVente> lignes;
};
