#pragma once

#include "screens/stock/rappels_stock.h"

#include <QMap>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The product form: creates a product or modifies one. It writes nothing itself: it checks
// the name and the numbers (a text longer than its column, a number the column cannot hold
// or that is no number marks its field and saves nothing), then calls its caller's save
// function; `ferme(true)` after a save that was written, `ferme(false)` when the user
// closed it. A save that was not written leaves the form open with what was typed, and shows
// the refusal's message when the save function gave one.
class NouveauProduitScreen : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QList<EntreeCatalogue> categories;
        QList<EntreeCatalogue> etages;
        bool magasinActif = false;
        double seuilStockMinimumDefaut = 5;
        bool etageBoutiqueActif = true;
        bool etageMagasinActif = true;
        bool conditionnementActif = true;
        bool qteColisActif = true;
        std::optional<StockProduit> produit; // none: a new product
        bool stockInitialAutorise = false;
        FonctionCreerCategorie creerCategorie; // empty: no creation from the form
    };

    NouveauProduitScreen(Options options, FonctionSaveProduit save, QWidget* parent = nullptr);

    bool modeModification() const { return options_.produit.has_value(); }
    // The stored value as the shortest text that reads back exactly, empty at 0 or below.
    static QString texteNombre(double valeur);

    // Validates and saves (the main button).
    void valider();
    // The new-category step once a name was typed (the dialog's answer).
    void creerCategorie(const QString& saisie);

Q_SIGNALS:
    void ferme(bool enregistre);

private:
    void _snack(const QString& texte, bool erreur = false);
    QHBoxLayout* _buildEntete(bool modif);
    QHBoxLayout* _buildIdentite(const StockProduit& p, bool modif);
    QHBoxLayout* _buildChoix();
    void _buildQuantites(QVBoxLayout* racine, const StockProduit& p, bool modif);
    QHBoxLayout* _buildPrix(const StockProduit& p, bool modif);
    void _brancherErreurs();
    QHBoxLayout* _buildPied(bool modif);
    void _remplirCategories();
    void _creerCategorieDialog();
    QComboBox* _choixEtage(const QString& type, const QString& actuel);

    Options options_;
    FonctionSaveProduit save_;
    QList<EntreeCatalogue> categories_;
    QString categorie_;
    QString categorieStockee_; // the edited product's own, offered even when the list lacks it
    bool enCours_ = false;

    QLineEdit* codeBarre_ = nullptr;
    QLineEdit* nom_ = nullptr;
    QComboBox* categorieChoix_ = nullptr;
    QLabel* categorieVide_ = nullptr;
    QPushButton* plusCategorie_ = nullptr;
    QComboBox* conditionnement_ = nullptr;
    QComboBox* etage_ = nullptr;
    QComboBox* etageMagasin_ = nullptr;
    QLineEdit* qteColis_ = nullptr;
    QLineEdit* stockMinimum_ = nullptr;
    QLineEdit* initialBoutique_ = nullptr;
    QLineEdit* initialMagasin_ = nullptr;
    QLineEdit* prixAchat_ = nullptr;
    QLineEdit* pvStandard_ = nullptr;
    QLineEdit* pvGrossiste_ = nullptr;
    QPushButton* principal_ = nullptr;
    QMap<QLineEdit*, QLabel*> erreurs_; // the red line under each field the save checks
    QString etageValeur_;
    QString etageMagasinValeur_;
    QString conditionnementValeur_;
};
