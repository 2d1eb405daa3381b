#pragma once

#include "screens/stock/dialogue_panier_stock.h"
#include "screens/stock/paniers_stock.h"
#include "services/stock/stock_service.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ChampDate;

// Warehouse stock moved to the shop in one operation: a cart of the products that hold
// warehouse stock, each line with its quantity and the shop expiry date it records.
class TransfertMagasinScreen : public DialoguePanierStock {
    Q_OBJECT

public:
    // Runs on a worker thread: the transfer of the lines on the day "yyyy-MM-dd" under the
    // operation token `jeton`; throws ErreurBd (issueInconnue) when its answer is lost.
    using Operation = std::function<StockService::ResultatTransfert(
        const QString& jeton, const QString& date, const QList<StockService::LigneTransfert>& lignes)>;
    // Reads the scan mode ("direct" or "preparation") on a worker thread.

    TransfertMagasinScreen(QList<StockProduit> produits, Operation operation, bool peremptionActivee,
                           QWidget* parent = nullptr, LireModeCodeBarre lireMode = {});


    const PanierTransfert& panier() const { return panier_; }
    std::optional<StockProduit> produitSelectionne() const { return selection_; }
    QLineEdit* champQuantite() const { return qte_; }
    QPushButton* boutonAjouter() const { return ajouter_; }
    QLabel* boiteProduit() const { return boiteProduit_; }

    void _selectionnerProduit(const StockProduit& produit);
    void _ajouterProduitDirect(const StockProduit& produit);
    void _ajouterLigne();
    void _ajouterLigneConfirmee(); // its quantity accepted
    void _setPanierQte(int index, double quantite);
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
    void _afficherAvertissements(const QStringList& avertissements);

    Operation operation_;
    bool peremptionActivee_;
    PanierTransfert panier_;
    std::optional<StockProduit> selection_;
    std::optional<QDate> datePeremptionSaisie_;

    QLabel* boiteProduit_ = nullptr;
    QLineEdit* qte_ = nullptr;
    ChampDate* peremption_ = nullptr;
    QPushButton* ajouter_ = nullptr;
};
