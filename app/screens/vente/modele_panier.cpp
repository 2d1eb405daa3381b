/*
 * Presents the cart held by the sale state as a Qt table, without a copy of its lines: cells are
 * read from the cart on demand. The model registers as the cart's observer, and the cart's notices
 * before and after a change become the matching begin and end calls that Qt views rely on.
 */
#include "screens/vente/modele_panier.h"

#include "core/utils/formatters.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/vente/etat_vente.h"

// The sale state must outlive the model, since the destructor still reaches the cart through it to
// withdraw the observer.
ModelePanier::ModelePanier(EtatVente& etat, QObject* parent) : QAbstractTableModel(parent), etat_(etat)
{
    etat_.panier().setObservateur(this);
}

ModelePanier::~ModelePanier()
{
    etat_.panier().setObservateur(nullptr);
}

const PanierVente& ModelePanier::panier() const
{
    return etat_.panier();
}

int ModelePanier::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : panier().taille();
}

int ModelePanier::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : nombreColonnes;
}

QVariant ModelePanier::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case colonneNom: return QStringLiteral("Désignation");
    case colonneConditionnement: return QStringLiteral("Conditionnement");
    case colonnePrix: return QStringLiteral("Prix U.");
    case colonneQuantite: return QStringLiteral("Quantité");
    case colonneMontant: return QStringLiteral("Montant");
    default: return {};
    }
}

QVariant ModelePanier::data(const QModelIndex& idx, int role) const
{
    // The row is checked against the cart's present size, so an index kept from before a removal
    // yields an empty value.
    if (!idx.isValid() || idx.row() >= panier().taille()) return {};
    const LigneVente& l = panier().ligne(idx.row());
    switch (role) {
    case roleCle: return PanierVente::cle(l);
    case roleLot: return l.venteEnLot;
    case roleCouleurPeremption:
        switch (etat_.couleurPeremption(l.produit)) {
        case CouleurPeremption::rouge: return CouleursVente::rouge();
        case CouleurPeremption::orange: return CouleursVente::orange();
        case CouleurPeremption::aucune: return QColor();
        }
        return QColor();
    case Qt::ToolTipRole:
        if (idx.column() == colonneNom && etat_.couleurPeremption(l.produit) != CouleurPeremption::aucune)
            return ReglesVente::infoBullePeremption(l.produit);
        return {};
    case Qt::ForegroundRole:
        if (idx.column() == colonneConditionnement) return l.venteEnLot ? CouleursVente::violet() : CouleursVente::gris();
        return {};
    case Qt::DisplayRole:
        switch (idx.column()) {
        case colonneNom: return l.produit.nom;
        case colonneConditionnement:
            return l.venteEnLot ? QStringLiteral("Lot ") + Formatters::quantite(l.produit.qte_par_colis)
                                : QStringLiteral("Unité");
        case colonnePrix:
            // A line sold by lot shows the price of the whole lot: at 50 a unit and 12 per lot,
            // 600.
            return Formatters::montant(l.venteEnLot ? l.prixUnitaire * l.produit.qte_par_colis : l.prixUnitaire);
        case colonneQuantite: return Formatters::quantite(PanierVente::qteAffichee(l));
        case colonneMontant: return Formatters::montant(l.montant());
        default: return {};
        }
    default: return {};
    }
}

void ModelePanier::rafraichir()
{
    // An empty cart has no first or last cell to name, so nothing is emitted.
    if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, nombreColonnes - 1));
}

// Must be called before the cart changes, and apresInsertion() after it, because views compare the
// row counts around the change. Both bounds are inclusive, so i to i means one row.
void ModelePanier::avantInsertion(int i)
{
    beginInsertRows({}, i, i);
}

void ModelePanier::apresInsertion()
{
    endInsertRows();
}

void ModelePanier::avantSuppression(int i)
{
    // As for insertion, row i must still be in the cart at this point.
    beginRemoveRows({}, i, i);
}

void ModelePanier::apresSuppression()
{
    endRemoveRows();
}

void ModelePanier::ligneModifiee(int i)
{
    Q_EMIT dataChanged(index(i, 0), index(i, nombreColonnes - 1));
}

void ModelePanier::avantReinitialisation()
{
    // Used when the cart changes as a whole; views drop their indexes and read everything again
    // after the end call.
    beginResetModel();
}

void ModelePanier::apresReinitialisation()
{
    endResetModel();
}
