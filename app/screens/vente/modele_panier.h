#pragma once

#include "screens/vente/panier_vente.h"

#include <QAbstractTableModel>

class EtatVente;

// The cart lines of a sale screen as an item model, following the cart through its observer.
class ModelePanier : public QAbstractTableModel, private ObservateurPanier {
    Q_OBJECT

public:
    enum Colonne { colonneNom, colonneConditionnement, colonnePrix, colonneQuantite, colonneMontant, nombreColonnes };
    enum Role {
        roleCle = Qt::UserRole + 1, // the line key
        roleCouleurPeremption,      // QColor, invalid when none
        roleLot,                    // bool
    };

    explicit ModelePanier(EtatVente& etat, QObject* parent = nullptr);
    ~ModelePanier() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    EtatVente& etat() { return etat_; }
    const PanierVente& panier() const;
    // The expiry marks may have changed (settings loaded): every row is drawn again.
    void rafraichir();

private:
    void avantInsertion(int index) override;
    void apresInsertion() override;
    void avantSuppression(int index) override;
    void apresSuppression() override;
    void ligneModifiee(int index) override;
    void avantReinitialisation() override;
    void apresReinitialisation() override;

    EtatVente& etat_;
};
