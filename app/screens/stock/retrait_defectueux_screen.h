#pragma once

#include "screens/stock/dialogue_panier_stock.h"
#include "screens/stock/paniers_stock.h"
#include "services/stock/stock_service.h"

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Defective products taken out of stock as one withdrawal dated with a chosen day: a list of
// lines, each with its quantity, its motif and, with a warehouse, the stock it comes from.
class RetraitDefectueuxScreen : public DialoguePanierStock {
    Q_OBJECT

public:
    // Runs on a worker thread: the withdrawal of the lines on the day "yyyy-MM-dd" under the
    // operation token `jeton`; true once recorded; throws ErreurBd (issueInconnue) when its
    // answer is lost.
    using Operation = std::function<bool(const QString& jeton, const QString& date,
                                         const QList<StockService::LigneRetrait>& lignes)>;

    RetraitDefectueuxScreen(QList<StockProduit> produits, Operation operation, bool magasinActif,
                            QWidget* parent = nullptr, LireModeCodeBarre lireMode = {});

    const PanierRetrait& panier() const { return panier_; }
    std::optional<StockProduit> produitSelectionne() const { return selection_; }
    QLineEdit* champQuantite() const { return qte_; }
    QComboBox* choixMotif() const { return motif_; }
    QComboBox* choixOrigine() const { return origine_; }
    QLineEdit* champMotifLibre() const { return libre_; }
    QLabel* apercuValeur() const { return valeur_; }
    QPushButton* boutonAjouter() const { return ajouter_; }

    void _selectionnerProduit(const StockProduit& produit);
    void _ajouterProduitDirect(const StockProduit& produit);
    void _ajouterLigne();
    void _ajouterLigneConfirmee(); // its quantity accepted
    void _supprimerLigne(int index);
    void _valider();

protected:
    QWidget* creerSaisie() override;
    void majPanier(QVBoxLayout* lignes, bool large) override;
    QString texteFooter() const override;
    QString texteFooterSecond() const override;
    int nombreLignes() const override { return panier_.nbArticles(); }
    QList<StockProduit> produitsFiltres(const QString& recherche) const override;
    void produitChoisi(const StockProduit& produit) override { _selectionnerProduit(produit); }
    void produitScanne(const StockProduit& produit) override;
    void lancerValidation() override { _valider(); }

private:
    void _majSaisie();
    bool _depuisMagasin() const;

    Operation operation_;
    bool magasinActif_;
    PanierRetrait panier_;
    std::optional<StockProduit> selection_;

    QLabel* boiteProduit_ = nullptr;
    QLineEdit* qte_ = nullptr;
    QComboBox* origine_ = nullptr;
    QComboBox* motif_ = nullptr;
    QLineEdit* libre_ = nullptr;
    QLabel* valeur_ = nullptr;
    QPushButton* ajouter_ = nullptr;
};
