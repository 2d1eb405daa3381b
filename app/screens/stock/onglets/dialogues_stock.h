#pragma once

#include "screens/stock/onglets/etat_stock_actuel.h"
#include "screens/stock/rappels_stock.h"

#include <QDate>
#include <QDialog>
#include <QSet>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The small dialogs of the current-stock tab. Each opens window-modal with open() and acts
// through the callbacks it was given; none reaches the database.

// Sets the shop or warehouse stock of a product to a counted quantity, with a reason.
class FormCorrectionStock : public QDialog {
    Q_OBJECT

public:
    FormCorrectionStock(const StockProduit& produit, const QString& stock, double quantiteActuelle,
                        std::function<void(double, const QString&, Suite<bool>)> valider, QWidget* parent);
    // "Enregistrer": a quantity above BorneQuantite::saisieMax is confirmed first.
    void soumettre(bool grandeQuantiteConfirmee = false);
    QString erreur() const;

private:
    std::function<void(double, const QString&, Suite<bool>)> valider_;
    QLineEdit* quantite_;
    QLineEdit* motif_;
    QLabel* erreur_;
    QPushButton* enregistrer_;
    bool enCours_ = false;
};

// The scale's article code of a product; `suite` receives the trimmed text ("" removes it).
void editerCodeBalance(QWidget* parent, const QString& actuel, std::function<void(const QString&)> suite);

// A day between 1 January 2020 and five years from now; `suite` runs only for a picked day.
void choisirDatePeremption(QWidget* parent, const QDate& affichee, std::function<void(const QDate&)> suite);

// One choice among the packagings; `suite` runs only for a choice.
void choisirConditionnement(QWidget* parent, std::function<void(const QString&)> suite);

// "Colonnes": the on-screen columns that may be hidden. Each tick calls `basculer(cle, visible)`.
class ColonnesDialog : public QDialog {
    Q_OBJECT

public:
    ColonnesDialog(const QStringList& masquees, const QList<ColonneOfferte>& offertes,
                   std::function<void(const QString&, bool)> basculer, QWidget* parent);
    QCheckBox* caseDe(const QString& cle) const;

private:
    QStringList masquees_;
};

// "Colonnes à imprimer": the twelve PDF columns; "designation" and "categorie" may not both
// be left out, and the product-specific ones are frozen while "designation" is.
class ColonnesPdfDialog : public QDialog {
    Q_OBJECT

public:
    ColonnesPdfDialog(const QStringList& masquees, std::function<void(const QString&, bool)> basculer,
                      QWidget* parent);
    QCheckBox* caseDe(const QString& cle) const;

private:
    void _rafraichir();

    QStringList masquees_;
    QLabel* note_;
};

// One list of names with its input: the body of the category dialog and of each shelf section.
class ListeNomsCatalogue : public QWidget {
    Q_OBJECT

public:
    struct Textes {
        QString indice;   // "Nouvelle catégorie…"
        QString vide;     // "Aucune catégorie"
        QString existe;   // "Cette catégorie existe déjà."
        QString enUsage;  // " est utilisée par des produits — impossible de supprimer."
        int hauteurMax = 300;
    };
    ListeNomsCatalogue(QList<EntreeCatalogue> entrees, Textes textes,
                       std::function<void(const QString&, Suite<StockService::ResultatAjout>)> ajouter,
                       std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> supprimer,
                       QWidget* parent);
    void ajouter();
    void supprimer(int index);
    const QList<EntreeCatalogue>& entrees() const { return entrees_; }
    QString erreur() const;

private:
    void _redessiner();

    QList<EntreeCatalogue> entrees_;
    Textes textes_;
    std::function<void(const QString&, Suite<StockService::ResultatAjout>)> ajouter_;
    std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> supprimer_;
    QLineEdit* saisie_;
    QPushButton* bouton_;
    QLabel* erreur_;
    QVBoxLayout* liste_;
    bool ajoutEnCours_ = false;
    QSet<int> suppressionsEnCours_;
};

// "Catégories".
QDialog* ouvrirCategoriesDialog(QWidget* parent, const QList<EntreeCatalogue>& categories,
                                std::function<void(const QString&, Suite<StockService::ResultatAjout>)> ajouter,
                                std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> supprimer);

// "Étages": a shop section and a warehouse section, as shown.
QDialog* ouvrirEtagesDialog(QWidget* parent, const QList<EntreeCatalogue>& etages, bool boutique, bool magasin,
                            std::function<void(const QString&, const QString&, Suite<StockService::ResultatAjout>)> ajouter,
                            std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> supprimer);
