/*
 * Builds fixed sample data in memory: the line helper and the shop both feed one complete sale,
 * whose amounts are written out rather than computed.
 */
#pragma once

#include "models/config_cave.h"
#include "models/recu_vente_data.h"

#include <QDateTime>

// A shop and a sale for the ticket tests.
inline ConfigCave boutiqueTest()
{
    ConfigCave c = ConfigCave::vide();
    c.nom = QStringLiteral("Cave Étoile");
    c.adresse = QStringLiteral("Rue des Palmiers, Cotonou");
    c.telephone = QStringLiteral("21 00 00 01");
    // Left empty between filled numbers, so a printed list of phones has a gap to handle before
    // mobile2.
    c.mobile1 = QString();
    c.mobile2 = QStringLiteral("97 00 00 02");
    c.mobile3 = QStringLiteral("96 00 00 03");
    c.devise = QStringLiteral("FCFA");
    c.mobileMoneyActif = true;
    c.carteActif = false;
    return c;
}

inline LigneVente ligneTest(const QString& nom, double quantite, double prix, bool lot = false, double colis = 0)
{
    LigneVente l;
    l.produit.nom = nom;
    l.produit.qte_par_colis = colis;
    l.quantite = quantite;
    l.prixUnitaire = prix;
    l.venteEnLot = lot;
    return l;
}

inline RecuVenteData venteTest()
{
    // The amounts must agree with the lines: 3 × 500 + 24 × 400 = 11100, and 15000 - 11100 = 3900.
    // The second line's 24 units at 12 per pack make 2 packs.
    return RecuVenteData(1042, QStringLiteral("Hélène Çà"), QStringLiteral("97 11 22 33"),
                         QDateTime(QDate(2026, 3, 5), QTime(9, 7)),
                         {ligneTest(QStringLiteral("Bière Flag 65cl"), 3, 500),
                          ligneTest(QStringLiteral("Eau minérale"), 24, 400, true, 12)},
                         QStringLiteral("cash"), 11100, 0, 15000, 3900, 0, 0, false, 15000, 0, 0, boutiqueTest(),
                         QStringLiteral("Awa"));
}
