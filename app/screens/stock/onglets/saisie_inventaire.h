#pragma once

#include "models/stock_inventaire.h"

#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class ModeleSaisieInventaire;
class QBoxLayout;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QTableView;
class QToolButton;
class QProgressBar;

// A count field with its confirm button: digits, "." and "," only; while its line saves the
// button gives way to a progress indicator.
class SaisieChamp : public QWidget {
    Q_OBJECT

public:
    SaisieChamp(bool enregistrement, int largeur, QWidget* parent = nullptr);
    // The count field and the confirm check alone, for a view that places them apart.
    static QLineEdit* creerChamp(QWidget* parent = nullptr);
    static QToolButton* creerBouton(QWidget* parent = nullptr);
    QLineEdit* champ() const { return champ_; }
    QToolButton* bouton() const { return bouton_; }

Q_SIGNALS:
    void valider();

private:
    QLineEdit* champ_;
    QToolButton* bouton_;
    QProgressBar* progression_;
};

// Paints the count column of the rows and gives the row being edited a SaisieChamp; a
// click on a row's painted check saves that row without opening its field.
class DelegueSaisie : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit DelegueSaisie(std::function<void(int ligneId)> enregistrer, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editeur, const QModelIndex& index) const override;
    void setModelData(QWidget* editeur, QAbstractItemModel* modele, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editeur, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* peintre, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* evenement, QAbstractItemModel* modele, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    std::function<void(int)> enregistrer_;
};

// Count entry of one inventory: one row per line (a card per line below 700 px available),
// each saved alone when confirmed.
class SaisieInventaire : public QDialog {
    Q_OBJECT

public:
    using Enregistrement = std::function<std::optional<double>(int ligneId, double quantite)>;

    // `enregistrer` runs on a worker thread; `fermer` closes the dialog (and reloads the
    // screen behind it). Nothing is saved on closing.
    SaisieInventaire(const StockInventaire& inventaire, Enregistrement enregistrer, std::function<void()> fermer,
                     QWidget* parent = nullptr);

    void saveLigne(int ligneId);
    // Reads the current geometry of the parent window: narrow below 700 px available.
    bool estEtroit() const { return etroit_; }

    ModeleSaisieInventaire* modele() const { return modele_; }
    QTableView* vue() const { return vue_; }
    QListView* cartes() const { return cartes_; } // the narrow layout's cards
    QLabel* progression() const { return progression_; }
    QLabel* vide() const { return vide_; }
    QLineEdit* filtreRecherche() const { return recherche_; }
    QLineEdit* filtreCategorie() const { return categorie_; }
    QLineEdit* filtreEtage() const { return etage_; }
    QButtonGroup* chips() const { return chips_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* evenement) override;

private:
    void _appliquerDisposition();
    void _majFiltres();
    void _majProgression();

    Enregistrement enregistrer_;
    std::function<void()> fermer_;
    bool ferme_ = false;
    bool etroit_ = false;
    ModeleSaisieInventaire* modele_;
    QTableView* vue_;
    QListView* cartes_;
    QLabel* progression_;
    QLabel* vide_;
    QBoxLayout* filtres_;
    QLineEdit* recherche_;
    QLineEdit* categorie_;
    QLineEdit* etage_;
    QButtonGroup* chips_;
};
