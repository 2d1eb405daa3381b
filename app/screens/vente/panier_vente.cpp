#include "screens/vente/panier_vente.h"

#include "core/utils/montant.h"
#include "services/vente/ecriture_folio.h"
#include "services/stock/ecriture_stock.h"

namespace {

// A line as its folio row will keep it: the quantity at four decimals, the price at the
// centime. The amount charged (quantity × price, at the centime) is then the stored one.
LigneVente stockee(LigneVente ligne)
{
    ligne.quantite = EcritureStock::quantiteStockee(ligne.quantite);
    ligne.prixUnitaire = auCentime(ligne.prixUnitaire);
    if (ligne.montantFixe) ligne.montantFixe = auCentime(*ligne.montantFixe);
    return ligne;
}

} // namespace

QString PanierVente::cle(int produitId, bool venteEnLot)
{
    return QString::number(produitId) + (venteEnLot ? QStringLiteral("_lot") : QStringLiteral("_det"));
}

double PanierVente::qteAffichee(const LigneVente& ligne)
{
    if (!ligne.venteEnLot) return ligne.quantite;
    return ligne.produit.qte_par_colis > 0 ? ligne.quantite / ligne.produit.qte_par_colis : 0.0;
}

double PanierVente::pas(const LigneVente& ligne)
{
    return ligne.venteEnLot ? ligne.produit.qte_par_colis : 1.0;
}

int PanierVente::indexDe(const QString& c) const
{
    for (int i = 0; i < lignes_.size(); ++i)
        if (cle(lignes_.at(i)) == c) return i;
    return -1;
}

double PanierVente::quantiteProduit(int produitId) const
{
    double somme = 0;
    for (const LigneVente& l : lignes_)
        if (l.produit.id == produitId) somme += l.quantite;
    return somme;
}

double PanierVente::total() const
{
    // As the sale will store it: each line's amount at the centime, then their sum.
    return EcritureFolio::totalBrut(lignes_);
}

int PanierVente::ajouter(const StockProduit& produit, double quantite, double prix, bool venteEnLot,
                         bool remplacerPrix)
{
    const int index = indexDe(cle(produit.id, venteEnLot));
    if (index >= 0) {
        LigneVente& l = lignes_[index];
        // A line with its own amount (a label's) keeps it and adds the units' amount at its
        // price; a new price charges the whole line at that price.
        if (l.montantFixe) {
            if (remplacerPrix && auCentime(prix) != l.prixUnitaire) l.montantFixe.reset();
            else l.montantFixe = (Montant(l.montant()) + Montant(quantite * l.prixUnitaire)).valeur();
        }
        l.quantite += quantite;
        if (remplacerPrix) l.prixUnitaire = prix;
        l = stockee(l);
        if (observateur_) observateur_->ligneModifiee(index);
        return index;
    }
    const int nouvel = int(lignes_.size());
    if (observateur_) observateur_->avantInsertion(nouvel);
    lignes_.append(stockee(LigneVente{produit, quantite, prix, venteEnLot}));
    if (observateur_) observateur_->apresInsertion();
    return nouvel;
}

int PanierVente::ajouterEtiquette(const StockProduit& produit, double quantite, double prix, double montant)
{
    const int index = indexDe(cle(produit.id, false));
    if (index >= 0) {
        LigneVente& l = lignes_[index];
        l.montantFixe = (Montant(l.montant()) + Montant(montant)).valeur();
        l.quantite += quantite;
        l = stockee(l);
        if (observateur_) observateur_->ligneModifiee(index);
        return index;
    }
    const int nouvel = int(lignes_.size());
    if (observateur_) observateur_->avantInsertion(nouvel);
    LigneVente l{produit, quantite, prix, false};
    l.montantFixe = montant;
    lignes_.append(stockee(l));
    if (observateur_) observateur_->apresInsertion();
    return nouvel;
}

bool PanierVente::definirQuantite(int index, double quantite)
{
    const double gardee = EcritureStock::quantiteStockee(quantite);
    if (index < 0 || index >= lignes_.size() || !(gardee > 0)) return false;
    LigneVente& l = lignes_[index];
    // A quantity changed by hand is charged at the line's price, as on any line: the
    // label's amount described the weight it came with, not this one.
    if (gardee != l.quantite) l.montantFixe.reset();
    l.quantite = gardee;
    if (observateur_) observateur_->ligneModifiee(index);
    return true;
}

void PanierVente::definirPrix(int index, double prix)
{
    const double gardee = auCentime(prix);
    if (index < 0 || index >= lignes_.size() || lignes_.at(index).prixUnitaire == gardee) return;
    lignes_[index].prixUnitaire = gardee;
    lignes_[index].montantFixe.reset(); // a new price charges the quantity at that price
    if (observateur_) observateur_->ligneModifiee(index);
}

double PanierVente::quantiteApresPlus(int index) const
{
    const LigneVente& l = lignes_.at(index);
    return l.quantite + pas(l);
}

std::optional<double> PanierVente::quantiteApresMoins(int index) const
{
    const LigneVente& l = lignes_.at(index);
    const double p = pas(l);
    if (!(l.quantite > p)) return std::nullopt;
    return l.quantite - p;
}

void PanierVente::supprimer(int index)
{
    if (index < 0 || index >= lignes_.size()) return;
    if (observateur_) observateur_->avantSuppression(index);
    lignes_.removeAt(index);
    if (observateur_) observateur_->apresSuppression();
}

void PanierVente::vider()
{
    remplacer({});
}

void PanierVente::remplacer(const QList<LigneVente>& lignes)
{
    if (observateur_) observateur_->avantReinitialisation();
    lignes_.clear();
    for (const LigneVente& l : lignes) lignes_.append(stockee(l));
    if (observateur_) observateur_->apresReinitialisation();
}
