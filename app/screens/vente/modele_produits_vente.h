#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <optional>

class EtatVente;
struct StockProduit;

// The product list of a sale screen: the loaded products that the search keeps, with their
// price for the current sale, their stock and reserve as the settings show them, and their
// expiry mark. Filtering happens here (one pass over names lower-cased at load).
class ModeleProduitsVente : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Colonne { colonneNom, colonnePrix, colonneStock, colonneReserve, nombreColonnes };
    enum Role {
        roleIndexProduit = Qt::UserRole + 1, // index in EtatVente::produits()
        roleGrise,                           // bool: shown at 40 % and inert
        roleCouleurPeremption,               // QColor, invalid when none
        roleStock,                           // text of the shown stock
        roleCouleurStock,                    // QColor
        roleReserve,                         // text of the reserve mark, empty when none
        roleModeReserve,                     // "exposant", "indice", "point", "colonne"
    };

    // `marquesReserve`: the "point", "indice" and "exposant" marks are drawn (off on the
    // sale-station screen, which keeps only the column).
    explicit ModeleProduitsVente(const EtatVente& etat, bool marquesReserve = true, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setRecherche(const QString& texte);
    QString recherche() const { return recherche_; }
    // After the products, reservations, settings, lot flag or client changed.
    void rafraichir();
    void setSelection(std::optional<int> produitId);
    int indexProduit(int ligne) const { return lignes_.at(ligne); }
    bool colonneReserveActive() const;

private:
    const StockProduit& produit(int ligne) const;

    const EtatVente& etat_;
    bool marquesReserve_;
    QString recherche_;
    QString rechercheNormalisee_; // lower-cased and trimmed: what lignes_ was filtered with
    QList<int> lignes_;
    std::optional<int> selection_;
};
