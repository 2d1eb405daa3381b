/*
 * Keeps the transfer and withdrawal carts as plain lists of lines, each with its own copy of the
 * product. An entry is parsed, checked, then merged or appended, and a refusal returns before the
 * list is touched. The transfer compares additions with the warehouse stock less what the cart
 * already holds. At the end versService reduces the lines to the ids, quantities and details the
 * stock service takes.
 */
#include "screens/stock/paniers_stock.h"

#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"

#include <algorithm>
#include <cmath>

// The 0 for unreadable text lets callers reject it with the same test as a typed zero.
double lireQuantiteSaisie(const QString& texte)
{
    const MontantLu lu = lireMontant(texte, SigneSaisi::refuse);
    return lu.estNombre() ? lu.valeur : 0;
}

// --- transfer ------------------------------------------------------------------------------

int PanierTransfert::indexDe(int produitId) const
{
    for (int i = 0; i < lignes.size(); ++i)
        if (lignes.at(i).produit.id == produitId) return i;
    return -1;
}

// Checks run from the text to the stock, and the first failure gives the message. With 10 in the
// warehouse and 4 in the cart, 6 are available: typing 7 is refused, typing 6 brings the line to
// 10.
std::optional<QString> PanierTransfert::ajouter(const StockProduit& produit, const QString& texteQuantite,
                                                std::optional<QDate> datePeremption)
{
    const double q = lireQuantiteSaisie(texteQuantite);
    // Written as a negation so that NaN is refused too.
    if (!(q > 0)) return QStringLiteral("Quantité invalide");
    if (BorneQuantite::juger(q) == BorneQuantite::Verdict::horsColonne) return BorneQuantite::messageHorsColonne();
    const int i = indexDe(produit.id);
    const double deja = i >= 0 ? lignes.at(i).quantite : 0;
    const double dispo = produit.stock_magasin - deja;
    if (q > dispo)
        return QStringLiteral("Quantité demandée (%1) dépasse le disponible magasin (%2)")
            .arg(Formatters::quantiteUneDecimale(q), Formatters::quantiteUneDecimale(dispo));
    if (i >= 0) {
        lignes[i].quantite += q;
        // An entry without a date leaves the line's date as it was.
        if (datePeremption) lignes[i].datePeremption = datePeremption;
    } else {
        lignes.append({produit, q, datePeremption});
    }
    return std::nullopt;
}

std::optional<QString> PanierTransfert::ajouterDirect(const StockProduit& produit)
{
    const int i = indexDe(produit.id);
    const double deja = i >= 0 ? lignes.at(i).quantite : 0;
    // A whole unit must remain: with 3.5 in stock and 3 in the cart, the 0.5 left is refused.
    if (produit.stock_magasin - deja < 1)
        return QStringLiteral("Quantité disponible en magasin insuffisante pour \"") + produit.nom + QLatin1Char('"');
    if (i >= 0) {
        lignes[i].quantite += 1;
    } else {
        // A new line starts with the product's warehouse expiry date, if it has one; later scans
        // leave the line's date alone.
        std::optional<QDate> date;
        if (produit.date_peremption_magasin) date = produit.date_peremption_magasin->date();
        lignes.append({produit, 1, date});
    }
    return std::nullopt;
}

void PanierTransfert::setQuantite(int index, double quantite)
{
    if (index < 0 || index >= lignes.size() || !(quantite > 0)) return;
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs its bounds in order.
    // With 8 in stock, 12 becomes 8.
    lignes[index].quantite = std::clamp(quantite, 0.0, std::max(0.0, lignes.at(index).produit.stock_magasin));
}

void PanierTransfert::saisirQuantite(int index, const QString& texte)
{
    if (index < 0 || index >= lignes.size()) return;
    const double q = lireQuantiteSaisie(texte);
    // A field emptied in the middle of typing reads as 0 and leaves the previous quantity in
    // place.
    if (q > 0) lignes[index].quantite = q;
}

void PanierTransfert::supprimer(int index)
{
    if (index >= 0 && index < lignes.size()) lignes.removeAt(index);
}

double PanierTransfert::totalUnites() const
{
    double t = 0;
    for (const LigneTransfertPanier& l : lignes) t += l.quantite;
    return t;
}

QString PanierTransfert::libelleUnites() const
{
    // The plural starts above 1: a total of 1 stays "unité", 3 gives "unités".
    const double t = totalUnites();
    return Formatters::quantiteUneDecimale(t) + QStringLiteral(" unité") + (t > 1 ? QStringLiteral("s") : QString()) + QStringLiteral(" au total");
}

QList<StockService::LigneTransfert> PanierTransfert::versService() const
{
    QList<StockService::LigneTransfert> r;
    for (const LigneTransfertPanier& l : lignes) {
        StockService::LigneTransfert t;
        t.produitId = l.produit.id;
        t.quantite = l.quantite;
        // Dates leave as year-month-day text; a line without one leaves the service's field at its
        // default.
        if (l.datePeremption) t.datePeremption = l.datePeremption->toString(QStringLiteral("yyyy-MM-dd"));
        r << t;
    }
    return r;
}

// --- withdrawal ----------------------------------------------------------------------------

const QStringList& PanierRetrait::motifs()
{
    // The last entry must stay equal to the text tested in motifEffectif, which is what switches
    // to the free text.
    static const QStringList m{QStringLiteral("Périmé"), QStringLiteral("Cassé / Abîmé"), QStringLiteral("Erreur de livraison"),
                               QStringLiteral("Volé"), QStringLiteral("Autre")};
    return m;
}

// "Autre" with "  Moisi " gives "Moisi"; with blanks it gives an empty text, which both add
// methods refuse.
QString PanierRetrait::motifEffectif(const QString& choix, const QString& texteLibre)
{
    return choix == QLatin1String("Autre") ? texteLibre.trimmed() : choix;
}

// Quantity is judged before the motif, so when both are wrong the message is about the quantity.
std::optional<QString> PanierRetrait::ajouter(const StockProduit& produit, const QString& texteQuantite,
                                              const QString& motifChoix, const QString& texteLibre, bool depuisMagasin)
{
    const double q = lireQuantiteSaisie(texteQuantite);
    if (!(q > 0)) return QStringLiteral("Quantité invalide");
    if (BorneQuantite::juger(q) == BorneQuantite::Verdict::horsColonne) return BorneQuantite::messageHorsColonne();
    const QString motif = motifEffectif(motifChoix, texteLibre);
    if (motif.isEmpty()) return QStringLiteral("Motif requis");
    lignes.append({produit, q, motif, depuisMagasin});
    return std::nullopt;
}

std::optional<QString> PanierRetrait::ajouterDirect(const StockProduit& produit, const QString& motifChoix,
                                                    const QString& texteLibre, bool depuisMagasin)
{
    const QString motif = motifEffectif(motifChoix, texteLibre);
    if (motif.isEmpty()) return QStringLiteral("Motif requis");
    // Compares the effective motif, so free texts differing only by outer spaces share a line. The
    // first match takes the unit, even if ajouter created it.
    for (LigneRetraitPanier& l : lignes)
        if (l.produit.id == produit.id && l.motif == motif && l.depuisMagasin == depuisMagasin) {
            l.quantite += 1;
            return std::nullopt;
        }
    lignes.append({produit, 1, motif, depuisMagasin});
    return std::nullopt;
}

void PanierRetrait::supprimer(int index)
{
    if (index >= 0 && index < lignes.size()) lignes.removeAt(index);
}

// Values the cart at purchase price, from the product copies in the lines: 2 at 500 and 3 at 200
// give 1600.
double PanierRetrait::valeurTotale() const
{
    double t = 0;
    for (const LigneRetraitPanier& l : lignes) t += l.quantite * l.produit.prix_achat;
    return t;
}

QList<StockService::LigneRetrait> PanierRetrait::versService() const
{
    QList<StockService::LigneRetrait> r;
    // The values are matched by position, so they must follow the order of the service struct's
    // fields.
    for (const LigneRetraitPanier& l : lignes) r << StockService::LigneRetrait{l.depuisMagasin, l.motif, l.produit.id, l.quantite};
    return r;
}
