#pragma once

#include "screens/stock/onglets/etat_stock_actuel.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

// The current-stock table: one model over the snapshot, its rows the filtered positions,
// its columns those shown; a delegate paints every cell from it (no widget per row).
class ModeleStockActuel : public QAbstractTableModel {
    Q_OBJECT

public:
    // RoleLibelleFcfa: a price column's header label without its "(FCFA)" line; nothing for
    // the other columns.
    enum Role { RoleGenre = Qt::UserRole + 1, RoleAlerte, RoleLibelleFcfa };

    explicit ModeleStockActuel(QObject* parent = nullptr);

    // A new snapshot or new switches; the filters stay.
    void setDonnees(IndexStock index, OptionsColonnes options, double seuilDefaut);
    void setMasquees(const QStringList& masquees);
    void setFiltres(const FiltresStock& filtres);

    const IndexStock& index() const { return index_; }
    const OptionsColonnes& options() const { return options_; }
    double seuilDefaut() const { return seuil_; }
    const FiltresStock& filtres() const { return filtres_; }
    const QList<ColonneStock>& colonnes() const { return colonnes_; }
    const StockProduit& produit(int ligne) const { return index_.produits().at(lignes_.at(size_t(ligne))); }
    QList<StockProduit> filtres_produits() const;
    int largeurTable() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void _recalculer();

    IndexStock index_;
    OptionsColonnes options_;
    double seuil_ = 5;
    QStringList masquees_;
    FiltresStock filtres_;
    std::vector<int> lignes_;
    QList<ColonneStock> colonnes_;
};

// The table's header, white bold labels on the stock screens' olive, following the theme. The
// price columns draw their label with "(FCFA)" under it in smaller
// type, both right-aligned; the other sections are drawn as usual.
class EnteteStock : public QHeaderView {
    Q_OBJECT

public:
    explicit EnteteStock(QWidget* parent = nullptr);

    // The sections' room around their text: the style sheet's padding on both sides and 2 px
    // on each side to spare.
    static constexpr int marge = 16;

    // The two lines of a price header inside `section`, in the section's bold font and the
    // smaller one.
    struct Ligne {
        QString texte;
        QFont police;
        QRect zone;
    };
    static QList<Ligne> lignesPrix(const QString& libelle, const QFont& police, const QRect& section);

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
};

class DelegueStock : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Etat {
        bool modeSelection = false;
        const QSet<int>* selection = nullptr;
        bool peutModifier = false;
        bool peutCorriger = false;
        bool peutSupprimer = false;
        bool peutRetirer = false; // the quick defective withdrawal
    };
    DelegueStock(const ModeleStockActuel& modele, QObject* parent = nullptr);
    void setEtat(const Etat& etat) { etat_ = etat; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text that a cell shows (also read by the tests).
    static QString texteCellule(const StockProduit& produit, ColonneStock::Genre genre);

private:
    const ModeleStockActuel& modele_;
    Etat etat_;
};
