/*
 * Keeps the lines of a product return and computes the amount to pay back, with the searches and
 * the width used by the catalogue beside it. Changes go through a linear search by product id,
 * which is what holds the basket to one line per product. Changing or removing a product that has
 * no line does nothing.
 */
#include "screens/vente/retour_panier.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"

#include <algorithm>
#include <cmath>

int PanierRetour::indice(int produitId) const
{
    for (int i = 0; i < lignes_.size(); ++i)
        if (lignes_.at(i).produit.id == produitId) return i;
    return -1;
}

std::optional<LigneRetour> PanierRetour::ligne(int produitId) const
{
    const int i = indice(produitId);
    return i < 0 ? std::nullopt : std::optional(lignes_.at(i));
}

void PanierRetour::ajouter(const StockProduit& produit)
{
    const int i = indice(produit.id);
    if (i >= 0) {
        lignes_[i].quantite += 1;
        return;
    }
    // The standard price is the starting value of the line; adding the product again raises the
    // quantity and leaves a price set meanwhile as it is.
    lignes_.append({produit, 1, produit.pv_standard});
}

bool PanierRetour::setQuantite(int produitId, double quantite)
{
    const int i = indice(produitId);
    if (i < 0) return false;
    // Written as a negation so that a NaN quantity also removes the line, which `quantite <= 0`
    // would let through.
    if (!(quantite > 0)) {
        lignes_.removeAt(i);
        return false;
    }
    lignes_[i].quantite = quantite;
    return true;
}

void PanierRetour::setPrix(int produitId, double prix)
{
    const int i = indice(produitId);
    if (i >= 0) lignes_[i].prixUnitaire = prix;
}

void PanierRetour::retirer(int produitId)
{
    const int i = indice(produitId);
    if (i >= 0) lignes_.removeAt(i);
}

double PanierRetour::total() const
{
    // As the return is recorded: each line's amount at the centime, then their sum.
    Montant t;
    // The unit price is rounded before it is multiplied: 3 at 1.254 counts 3 × 1.25 = 3.75, not
    // 3.76.
    for (const LigneRetour& l : lignes_) t += Montant(l.quantite * auCentime(l.prixUnitaire));
    return t.valeur();
}

double PanierRetour::lireQuantite(const QString& texte)
{
    // Four decimals, as the field shows it again: a second reading changes nothing.
    const MontantLu lu = lireQuantiteStockee(texte);
    return lu.estNombre() ? lu.valeur : 0;
}

QString PanierRetour::texteQuantite(double quantite) { return Formatters::quantiteExacte(quantite); }

QList<StockProduit> PanierRetour::produitsFiltres(const QList<StockProduit>& catalogue, const QString& recherche)
{
    const QString q = recherche.trimmed().toLower();
    if (q.isEmpty()) return catalogue;
    QList<StockProduit> r;
    for (const StockProduit& p : catalogue)
        if (p.nom.toLower().contains(q)) r.append(p);
    return r;
}

QList<Client> PanierRetour::clientsFiltres(const QList<Client>& clients, const QString& recherche)
{
    // Blanks around the query are dropped first, so a query of spaces alone returns the whole
    // list.
    const QString q = recherche.trimmed().toLower();
    if (q.isEmpty()) return clients;
    QList<Client> r;
    for (const Client& c : clients)
        if (c.nomComplet().toLower().contains(q) || c.telephone.contains(q)) r.append(c);
    return r;
}

double PanierRetour::largeurCatalogue(double largeurEcran)
{
    // At 1800 px the excess is 50 %, less 15 leaves 35, so the column is 340 × 1.35 = 459 px.
    const double x = std::max(0.0, (largeurEcran - 1200) / 1200 * 100 - 15);
    return 340 * (1 + x / 100);
}
