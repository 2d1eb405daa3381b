#pragma once

#include <QWidget>

#include <functional>

class EchecChargement;
class ModeleProduitsVente;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;

// The product list of a sale screen: the search by name, the column heads and one painted
// row per product (price for the current sale, stock with its reserve, expiry dot). A tap on
// a row that is not greyed hands the product's index over.
class ListeProduitsVente : public QWidget {
    Q_OBJECT

public:
    struct Options {
        std::function<void(int indexProduit)> produitChoisi;
    };

    ListeProduitsVente(ModeleProduitsVente& modele, Options options, QWidget* parent = nullptr);

    QLineEdit* champRecherche() const { return recherche_; }
    QTableView* vue() const { return vue_; }
    // After the model changed its columns (settings loaded, lot flag).
    void majColonnes();
    // Why the products could not be read: the list's failure (`EchecChargement`) in place of
    // the products, its "Réessayer" running `relance`; empty once a load succeeded.
    void setErreurChargement(const QString& message, std::function<void()> relance);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void majVide();

    ModeleProduitsVente& modele_;
    Options options_;
    QLineEdit* recherche_;
    QStackedWidget* pile_;
    QTableView* vue_;
    QLabel* vide_;
    EchecChargement* echec_;
};
