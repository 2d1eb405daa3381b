#pragma once

#include "models/ligne_vente.h"

#include <QList>
#include <QString>

#include <optional>

// Told of every change of a cart, before and after it, so that an item model can follow.
class ObservateurPanier {
public:
    virtual ~ObservateurPanier() = default;
    virtual void avantInsertion(int index) = 0;
    virtual void apresInsertion() = 0;
    virtual void avantSuppression(int index) = 0;
    virtual void apresSuppression() = 0;
    virtual void ligneModifiee(int index) = 0;
    virtual void avantReinitialisation() = 0;
    virtual void apresReinitialisation() = 0;
};

// The cart of a sale screen: its lines in the order in which they were first added, at most
// one per product and lot flag (the line key). Quantities are always in units of the
// product, also for a line entered by packs. Every line holds what its folio row will store
// (the quantity at four decimals, the price at the centime, whatever was added, summed,
// multiplied by a pack size or put back), so the amount charged is the stored line's; a
// weighed-item label's line carries the label's amount as its own.
class PanierVente {
public:
    // "<product id>_lot" for a line entered by packs, "<product id>_det" otherwise.
    static QString cle(int produitId, bool venteEnLot);
    static QString cle(const LigneVente& ligne) { return cle(ligne.produit.id, ligne.venteEnLot); }
    // The quantity a line shows: packs for a lot line (0 without a pack size), else units.
    static double qteAffichee(const LigneVente& ligne);
    // Step of the line's stepper: the pack size for a lot line, else 1.
    static double pas(const LigneVente& ligne);

    void setObservateur(ObservateurPanier* observateur) { observateur_ = observateur; }

    const QList<LigneVente>& lignes() const { return lignes_; }
    const LigneVente& ligne(int index) const { return lignes_.at(index); }
    int taille() const { return int(lignes_.size()); }
    bool estVide() const { return lignes_.isEmpty(); }
    int indexDe(const QString& cle) const; // -1 when absent
    // Units of a product over all its lines, whatever their lot flag.
    double quantiteProduit(int produitId) const;
    double total() const;

    // Adds `quantite` units to the line of (produit, venteEnLot), created at `prix` when
    // absent; an existing line takes `prix` only when `remplacerPrix`. Returns its index. A
    // label's line keeps its amount plus the units' at its price, unless its price changes.
    int ajouter(const StockProduit& produit, double quantite, double prix, bool venteEnLot, bool remplacerPrix);
    // Adds a weighed-item label of `montant` FCFA: `quantite` units (derived from the amount,
    // for the stock) to the product's line by the unit, created at `prix` when absent. The
    // line's amount grows by the label's exactly, whatever quantity × price gives.
    int ajouterEtiquette(const StockProduit& produit, double quantite, double prix, double montant);
    // Sets a line's quantity in units; false (nothing changed) when it is not above 0. A
    // line with its own amount (a label's) whose quantity changes is then charged quantity
    // × price like any other.
    bool definirQuantite(int index, double quantite);
    // Sets a line's unit price (re-pricing after a change of client or mode); a new price
    // also charges a label's line quantity × that price.
    void definirPrix(int index, double prix);
    // The stepper: the quantity after "+", and after "−" (none when the line is at or below
    // one step: the stepper never takes it lower).
    double quantiteApresPlus(int index) const;
    std::optional<double> quantiteApresMoins(int index) const;
    void supprimer(int index);
    void vider();
    void remplacer(const QList<LigneVente>& lignes);

private:
    QList<LigneVente> lignes_;
    ObservateurPanier* observateur_ = nullptr;
};
