#pragma once

#include "documents/inventaire_textes.h"
#include "screens/stock/onglets/entrees_inventaire.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QFrame>
#include <QPointer>

class QAbstractScrollArea;
class QHBoxLayout;
class QPropertyAnimation;
class QVBoxLayout;
class QWheelEvent;

// A modal panel rising from the bottom of the window: rounded top, a drag handle at the left
// of its header. Dragged by its header between its minimum and maximum share of the window's
// height; let go below its minimum, or clicked outside, or Escape, it closes. The list inside
// goes with the drag: the wheel first raises the panel to its maximum before the list
// scrolls, and lowers it towards its minimum once the list is back at its top.
class FeuilleBas : public QWidget {
    Q_OBJECT

public:
    FeuilleBas(QWidget* contexte, double initiale, double minimum, double maximum);
    QHBoxLayout* entete() const { return entete_; }
    QVBoxLayout* contenu() const { return contenu_; }
    QFrame* panneau() const { return panneau_; }
    double fraction() const { return fraction_; }
    // Clamped between the minimum and the maximum; ends a rise under way.
    void setFraction(double f);
    // Shows the sheet, its panel rising from the bottom of the window.
    void ouvrir();
    // Where the panel stands once risen, in the sheet's coordinates.
    QRect geometrieFinale() const;
    bool monteeEnCours() const;
    void terminerMontee();
    // Length of the rise in ms for every sheet opened afterwards (0: shown in place at once).
    static void setDureeMontee(int ms);
    static int dureeMontee();

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void paintEvent(QPaintEvent* evenement) override;
    void mousePressEvent(QMouseEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    void _placer();
    bool _molette(QAbstractScrollArea* liste, QWheelEvent* evenement);

    double fraction_, minimum_, maximum_;
    bool glisse_ = false;
    bool sousMinimum_ = false; // the drag went below the minimum: letting go closes
    int prise_ = 0;            // where the pointer holds the panel, from its top
    QFrame* panneau_;
    QWidget* poignee_;
    QHBoxLayout* entete_;
    QVBoxLayout* contenu_;
    QPropertyAnimation* montee_;
};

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
