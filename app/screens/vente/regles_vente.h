#pragma once

#include "models/config_cave.h"
#include "models/stock_produit.h"

#include <QString>

// The shop settings that the sale screens copy when they load, with the values they hold
// until the load ends.
struct ReglagesVente {
    bool remiseActivee = false;
    double remiseDefautPct = 0;
    int seuilPeremptionJours = 7;
    bool peremptionActivee = true;
    bool venteEnLotActivee = true;
    QString venteEnLotVisiblePour = QStringLiteral("tous");
    bool venteEnLotCocheParDefaut = false;
    QString venteEnLotProduitsSansColis = QStringLiteral("unite"); // unite | griser
    QString affichageStockReserve = QStringLiteral("colonne");     // colonne | exposant | indice | point
    bool autoriserVenteStockReserve = false;
    QString affichageStockType = QStringLiteral("vendable");       // vendable | physique
    bool mobileMoneyActif = true;
    bool carteActif = true;

    static ReglagesVente depuis(const ConfigCave& config);

    // The reserved quantity has a column of its own beside the stock.
    bool colonneReserveActive() const;
    // Reserved quantities are marked beside the stock (physical stock shown, reserve sellable).
    bool reserveMarquee() const;
};

enum class CouleurPeremption { aucune, orange, rouge };

// Small rules of the sale screens that need no state of their own.
namespace ReglesVente {

// The digits written as superscript (subscript) digits, "." and "," as a middle dot; every
// other character unchanged: "1,5" gives "¹·⁵".
QString enExposant(const QString& texte);
QString enIndice(const QString& texte);

// Expiry colour of a product: none when the marks are off or the product has no shop expiry
// date; red once the date has passed; orange from `seuil` days before it (the day itself
// included).
CouleurPeremption couleurPeremption(const StockProduit& produit, bool active, int seuil);
// "Périmé depuis N jour(s)" or "Périme dans N jour(s)"; empty without a date.
QString infoBullePeremption(const StockProduit& produit);

// Width of the product list in the wide layout, from the width given to the whole screen:
// 400 px up to 1322.5 px, growing beyond.
double largeurListeProduits(double largeurEcran);

// The first line of the customer display after a quick-entry add: as much of the name as
// the display's width leaves beside the suffix (at least one character), then the suffix.
QString ligneAfficheur(const QString& nom, const QString& suffixe, int largeur);
// A product name for the display's first line after a quantity change: its first 18 characters.
QString nomAfficheurCourt(const QString& nom);

// The default discount percent as the discount field shows it (ReglesPaiement::textePourcent):
// "5", "2.50"; empty for 0.
QString texteRemiseDefaut(double pourcent);

// Quantities typed in the sale screens, read by `lireQuantiteStockee` to the columns' four
// decimals ("1 000", "2,5", "0,33333" is 0.3333); 0 when the text is empty or not such a number.
double lireQuantite(const QString& texte);

} // namespace ReglesVente
