#pragma once

#include "models/config_cave.h"
#include "models/correction_categorie.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class EchecChargement;
class QDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class StockService;

// The corrections list as the tab's table shows it: one row per product, the category and
// its net value in cells spanning the category's rows.
class ModeleCorrections : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Colonne { Categorie, Produit, QteManquante, ValeurManquante, QteExcedent, ValeurExcedent, Total, NbColonnes };
    enum Role { FinCategorieRole = Qt::UserRole + 1 }; // last row of a category other than the last one

    explicit ModeleCorrections(QObject* parent = nullptr);
    void setCategories(const QList<CorrectionCategorie>& categories);
    // Rows of each category: first row and count.
    QList<QPair<int, int>> blocs() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Rangee {
        int categorie;
        int produit;
    };
    QList<CorrectionCategorie> categories_;
    QList<Rangee> rangees_;
};

// The "Corrections" tab: over a period (the last 30 days at first), the shortages and
// excesses that closed inventories wrote, per category and product with their value; the
// list printed or saved as a PDF. Only the newest load is applied.
class CorrectionsTab : public QWidget {
    Q_OBJECT

public:
    CorrectionsTab(std::shared_ptr<StockService> service, std::function<ConfigCave()> lireConfig,
                   QWidget* parent = nullptr);

    QDate debut() const { return debut_.date(); }
    QDate fin() const { return fin_.date(); }
    void setPeriode(const QDate& debut, const QDate& fin); // then loads
    bool chargement() const { return chargement_; }
    const QList<CorrectionCategorie>& categories() const { return categories_; }
    bool etroit() const { return etroit_; }

    QLabel* message() const { return message_; }
    QTableView* table() const { return table_; }
    QPushButton* boutonExporter() const { return exporter_; }
    QPushButton* boutonImprimer() const { return imprimer_; }
    QPushButton* chipDebut() const { return chipDebut_; }
    QPushButton* chipFin() const { return chipFin_; }

    // The date picker of one bound: 1 January 2020 to today.
    QDialog* pickDate(bool debut);
    void imprimerListe();
    void exporterPdf();
    // Builds the document off the GUI thread and writes it to `chemin` as given.
    void exporterVers(const QString& chemin);

Q_SIGNALS:
    void charge();
    void exporte(bool ok);

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void _charger();
    void _disposer(bool etroit);
    void _majChips();

    std::shared_ptr<StockService> service_;
    std::function<ConfigCave()> lireConfig_;
    QDateTime debut_;
    QDateTime fin_;
    QList<CorrectionCategorie> categories_;
    bool chargement_ = true;
    bool etroit_ = false;
    quint64 generation_ = 0;

    QGridLayout* barre_;
    QWidget* groupeDates_;
    QPushButton* chipDebut_;
    QPushButton* chipFin_;
    QPushButton* exporter_;
    QPushButton* imprimer_;
    QStackedWidget* corps_;
    EchecChargement* vueEchec_ = nullptr;
    QLabel* attente_;
    QLabel* message_;
    QTableView* table_;
    ModeleCorrections* modele_;
};
