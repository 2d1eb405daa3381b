#pragma once

#include "documents/inventaire_textes.h"
#include "screens/shared/feuille_bas.h"
#include "screens/stock/onglets/entrees_inventaire.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QPointer>

// The lines of one closed count as the detail sheet shows them.
class ModeleDetailInventaire : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Colonne { Produit, Systeme, Compte, Ecart, Montant, NbColonnes };
    enum Role { PrixRole = Qt::UserRole + 1 }; // "<price> FCFA/u" under the name, or empty

    explicit ModeleDetailInventaire(const StockInventaire& inventaire, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    StockInventaire inventaire_;
};

// The products of a closed combined count, one block per product present on both sides.
class ModeleDetailCombine : public QAbstractListModel {
    Q_OBJECT

public:
    // Texts of the two side rows: "Sys. 12", "Compté 10.50" or "Compté —", the signed gap or "—".
    enum Role { SystemeBRole = Qt::UserRole + 1, CompteBRole, EcartBRole, CouleurBRole,
                SystemeMRole, CompteMRole, EcartMRole, CouleurMRole };

    ModeleDetailCombine(const StockInventaire& boutique, const StockInventaire& magasin, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<PaireLignesInventaire> paires_;
};

namespace feuilles_inventaire {

// Colour of a gap: secondary when not counted, orange above 0, green at 0, red below.
QColor couleurEcart(const StockInventaireLigne& ligne, const QColor& secondaire);

// The sheets; each returns the sheet it opened (owned by the window).
FeuilleBas* voirHistorique(QWidget* contexte, const QList<EntreeInventaire>& clotures, const ActionsInventaire& actions);
FeuilleBas* voirDetail(QWidget* contexte, const StockInventaire& inventaire);
FeuilleBas* voirDetailCombine(QWidget* contexte, const StockInventaire& boutique, const StockInventaire& magasin);

// Builds the report off the GUI thread, then offers it to be saved as
// "inventaire_<id>_<yyyy-MM-dd>.pdf"; any failure shows "Erreur lors de la génération du
// PDF" over `contexte` while it still exists.
void exporterPdf(QWidget* contexte, const StockInventaire& inventaire, std::function<ConfigCave()> lireConfig);
void exporterPdfCombine(QWidget* contexte, const StockInventaire& boutique, const StockInventaire& magasin,
                        std::function<ConfigCave()> lireConfig);

} // namespace feuilles_inventaire
