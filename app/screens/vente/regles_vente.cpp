/*
 * Turns the shop configuration into the settings the sale screens read, and applies small
 * stateless rules to products, typed text and screen widths. The two reserve tests build on each
 * other: a reserve column can exist when the reserve is marked at all. The expiry colour and its
 * tooltip read the same day count from the product, so they agree on which side of the date it
 * lies. Superscripts and subscripts share one character loop and differ by their digit table.
 */
#include "screens/vente/regles_vente.h"

#include "core/utils/montant_formatter.h"
#include "screens/vente/montants_paiement.h"

#include <algorithm>
#include <cmath>

// A setting missing from this list would silently keep its default from the struct. Designated
// initialisers must also follow the order in which the fields are declared.
ReglagesVente ReglagesVente::depuis(const ConfigCave& c)
{
    return ReglagesVente{
        .remiseActivee = c.remiseActivee,
        .remiseDefautPct = c.remiseDefautPct,
        .seuilPeremptionJours = c.seuilPeremptionJours,
        .peremptionActivee = c.peremptionActivee,
        .venteEnLotActivee = c.venteEnLotActivee,
        .venteEnLotVisiblePour = c.venteEnLotVisiblePour,
        .venteEnLotCocheParDefaut = c.venteEnLotCocheParDefaut,
        .venteEnLotProduitsSansColis = c.venteEnLotProduitsSansColis,
        .affichageStockReserve = c.affichageStockReserve,
        .autoriserVenteStockReserve = c.autoriserVenteStockReserve,
        .affichageStockType = c.affichageStockType,
        .mobileMoneyActif = c.mobileMoneyActif,
        .carteActif = c.carteActif,
    };
}

bool ReglagesVente::reserveMarquee() const
{
    return affichageStockType == QStringLiteral("vendable") && autoriserVenteStockReserve;
}

bool ReglagesVente::colonneReserveActive() const
{
    return reserveMarquee() && affichageStockReserve == QStringLiteral("colonne");
}

namespace {

// The digit's distance from "0" is its index, so "7" takes `chiffres[7]`. The parameter type fixes
// the table at ten entries, and a shorter one does not compile.
QString transposer(const QString& texte, const char16_t (&chiffres)[10])
{
    QString resultat;
    resultat.reserve(texte.size());
    for (const QChar c : texte) {
        if (c >= u'0' && c <= u'9') resultat.append(QChar(chiffres[c.unicode() - u'0']));
        else if (c == u'.' || c == u',') resultat.append(QChar(0x00B7));
        else resultat.append(c);
    }
    return resultat;
}

} // namespace

QString ReglesVente::enExposant(const QString& texte)
{
    static const char16_t exposants[10] = {u'⁰', u'¹', u'²', u'³', u'⁴', u'⁵', u'⁶', u'⁷', u'⁸', u'⁹'};
    return transposer(texte, exposants);
}

QString ReglesVente::enIndice(const QString& texte)
{
    static const char16_t indices[10] = {u'₀', u'₁', u'₂', u'₃', u'₄', u'₅', u'₆', u'₇', u'₈', u'₉'};
    return transposer(texte, indices);
}

CouleurPeremption ReglesVente::couleurPeremption(const StockProduit& produit, bool active, int seuil)
{
    if (!active) return CouleurPeremption::aucune;
    const std::optional<int> jours = produit.joursAvantPeremptionBoutique();
    if (!jours) return CouleurPeremption::aucune;
    // Tested before the threshold, because a negative count is also at or below `seuil` and would
    // come out orange.
    if (*jours < 0) return CouleurPeremption::rouge;
    if (*jours <= seuil) return CouleurPeremption::orange;
    return CouleurPeremption::aucune;
}

QString ReglesVente::infoBullePeremption(const StockProduit& produit)
{
    const std::optional<int> jours = produit.joursAvantPeremptionBoutique();
    if (!jours) return {};
    if (*jours < 0) return QStringLiteral("Périmé depuis %1 jour(s)").arg(-*jours);
    return QStringLiteral("Périme dans %1 jour(s)").arg(*jours);
}

double ReglesVente::largeurListeProduits(double largeurEcran)
{
    // At 1725 px the excess is 575, which is 50 %; less the 15 % allowance, 35 % remains and the
    // list is 540 px wide.
    const double excedent = std::max(0.0, largeurEcran - 1150.0);
    const double pourcent = std::max(0.0, excedent / 1150.0 * 100.0 - 15.0);
    return 400.0 * (1.0 + pourcent / 100.0);
}

QString ReglesVente::ligneAfficheur(const QString& nom, const QString& suffixe, int largeur)
{
    // With a width of 20 and a suffix of 6, up to 14 characters of the name stay. A suffix as long
    // as the display still leaves one character, so the line then exceeds the width.
    const qsizetype garde = std::min<qsizetype>(std::max<qsizetype>(largeur - suffixe.size(), 1), nom.size());
    return nom.left(garde) + suffixe;
}

QString ReglesVente::nomAfficheurCourt(const QString& nom)
{
    return nom.left(18);
}

QString ReglesVente::texteRemiseDefaut(double pourcent)
{
    return ReglesPaiement::textePourcent(pourcent);
}

double ReglesVente::lireQuantite(const QString& texte)
{
    const MontantLu lu = lireQuantiteStockee(texte);
    return lu.estNombre() ? lu.valeur : 0.0;
}
