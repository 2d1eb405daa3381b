#pragma once

#include <QString>

#include "core/sql/resultat_sql.h"

// The shop settings: the row of `boutiques` whose id is 1. A plain value built once from
// the row; callers may overwrite `formatFacture` on their own copy before printing.
// Built by name with designated initialisers; the identity texts (nom, adresse, ville,
// pays, telephone, email, devise) are meant to be given.
struct ConfigCave {
    QString nom;
    QString adresse;
    QString ville;
    QString pays;
    QString telephone;
    QString mobile1;
    QString mobile2;
    QString mobile3;
    QString email;
    QString siteWeb;
    QString devise = QStringLiteral("FCFA");
    QString rccm;
    QString ifu;
    QString numAutorisation;
    double tva = 0;
    QString mentionsLegales;
    QString enteteFacture;
    QString regimeFiscal;
    QString formatFacture = QStringLiteral("A4");      // "A5" gives A5 pages, anything else A4
    QString logoUrl;                                    // older form: a file path on this PC
    QString logoData;                                   // Base64 image, takes precedence
    bool logoSurTickets = true;
    bool logoSurPdf = true;
    QString signataire;
    bool remiseActivee = false;
    double remiseDefautPct = 0;
    bool magasinActif = false;
    bool modeVenteCaisseActif = false;
    QString routageCaisse = QStringLiteral("toutes");           // toutes | choisie
    bool venteEnLotActivee = true;
    QString venteEnLotVisiblePour = QStringLiteral("grossiste"); // tous | compte | grossiste
    bool venteEnLotCocheParDefaut = false;
    QString venteEnLotProduitsSansColis = QStringLiteral("unite"); // unite | griser
    QString affichageStockReserve = QStringLiteral("colonne");   // colonne | exposant | indice | point
    bool autoriserVenteStockReserve = false;
    QString affichageStockType = QStringLiteral("vendable");     // physique | vendable
    bool peremptionActivee = true;
    int seuilPeremptionJours = 7;
    double seuilStockMinimumDefaut = 5;
    bool mobileMoneyActif = true;
    bool carteActif = true;
    bool etageBoutiqueActif = true;
    bool etageMagasinActif = true;
    bool conditionnementActif = true;
    bool qteColisActif = true;
    bool caissierUniqueActif = false;
    int avoirMonnaieValiditeValeur = 0;                          // <= 0: no expiry
    QString avoirMonnaieValiditeUnite = QStringLiteral("jours"); // jours | mois

    bool operator==(const ConfigCave&) const = default;

    // The settings used when the row cannot be read: shop "TARMELON", currency "FCFA",
    // every switch at its default.
    static ConfigCave vide();

    // From a `boutiques` row. Never throws: NULL, absent or unreadable values give the
    // field's default (a NULL peremption_activee reads false).
    static ConfigCave fromJson(const LigneSql& ligne);
};
