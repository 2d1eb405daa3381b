#pragma once

#include "models/stock_mouvement.h"
#include "models/stock_produit.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ChampDate;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

// One withdrawal of defective goods as listed: the movements sharing a withdrawal id, or a
// movement recorded outside a withdrawal alone.
struct OperationRetrait {
    QString cle; // "r<retrait_id>" or "m<id>"
    std::optional<int> retraitId;
    QList<StockMouvement> mouvements;

    int id() const { return retraitId.value_or(mouvements.isEmpty() ? 0 : mouvements.first().id); }
    int nbProduits() const { return int(mouvements.size()); }
    std::optional<QDateTime> date() const;
    QString agentLabel() const;
    // The one motif of its lines, "Divers" for several, "—" for one empty motif.
    QString motifLabel() const;
    // Quantity × the unit price stored with the movement, else the product's purchase price
    // (0 for a product no longer listed).
    static double montantLigne(const StockMouvement& m, const QList<StockProduit>& produits);
    double valeur(const QList<StockProduit>& produits) const;
};

namespace RetraitsDefectueux {
// The `defectueux` movements whose day is not before `debut` (compared with its time of
// day) nor after the day of `fin`; an unreadable date belongs to every period.
QList<StockMouvement> periode(const QList<StockMouvement>& mouvements, const QDateTime& debut, const QDateTime& fin);
// Grouped by withdrawal in the order of their first movement, kept when a product name
// holds `recherche` (case ignored), newest first.
QList<OperationRetrait> operations(const QList<StockMouvement>& periode, const QString& recherche);
} // namespace RetraitsDefectueux

// The history of the defective withdrawals: a period, a product search, the withdrawals
// with their value, the lines of the one tapped, the period's total. It regroups the
// movements the stock screen loaded and queries nothing itself.
class DefectueuxTab : public QWidget {
    Q_OBJECT

public:
    // `onNouveauRetrait` opens the withdrawal screen; without it the button is not shown.
    DefectueuxTab(QList<StockProduit> produits, QList<StockMouvement> mouvements, std::function<void()> onNouveauRetrait,
                  QWidget* parent = nullptr);

    // The stock screen's new data: period, search and selection are kept.
    void setDonnees(QList<StockProduit> produits, QList<StockMouvement> mouvements);

    void setPeriode(const QDateTime& debut, const QDateTime& fin);
    void setRecherche(const QString& texte);
    void selectionner(int ligne); // a row tapped

    QList<StockMouvement> _mouvementsPeriode() const;
    const QList<OperationRetrait>& _operations() const { return operations_; }
    double _valeurTotalePeriode() const;
    const std::optional<OperationRetrait>& selection() const { return selection_; }
    QTableWidget* liste() const { return liste_; }
    QString texteFooter() const;
    QString texteDetail() const;
    bool coteACote() const;
    ChampDate* champDu() const { return du_; }
    ChampDate* champAu() const { return au_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void _reconstruire();
    void _majDetail();
    void _majDisposition();

    QList<StockProduit> produits_;
    QList<StockMouvement> mouvements_;
    std::function<void()> onNouveauRetrait_;
    QString recherche_;
    QDateTime debut_;
    QDateTime fin_;
    std::optional<OperationRetrait> selection_;
    QList<OperationRetrait> operations_;

    QBoxLayout* filtres_;
    QBoxLayout* corps_;
    QBoxLayout* footerLigne_;
    ChampDate* du_;
    ChampDate* au_;
    QLineEdit* champRecherche_;
    QPushButton* nouveau_;
    QTableWidget* liste_;
    QLabel* vide_;
    QWidget* detail_;
    QVBoxLayout* detailContenu_;
    QLabel* nbRetraits_;
    QLabel* periode_;
    QLabel* total_;
};
