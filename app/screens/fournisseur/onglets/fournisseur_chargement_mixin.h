#pragma once

#include "models/config_cave.h"
#include "models/fournisseur.h"
#include "models/stock_appro.h"
#include "models/stock_produit.h"
#include "screens/fournisseur/bon_commande_screen.h"
#include "screens/stock/rappels_stock.h"
#include "services/fournisseurs/fournisseur_service.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct ServicesApplication;
class EchecChargement;
class QLabel;
class QWidget;

// The reads the loader makes, each replaceable (tests); an empty one is the real read over
// the screen's data layer.
struct DependancesChargement {
    std::function<std::optional<FournisseurService::Donnees>()> lireFournisseurs;
    // The plain order, under its token; throws ErreurBd when the commit got no answer.
    std::function<std::optional<int>(const SessionAuth&, int fournisseurId, const QList<StockService::LigneCommande>&,
                                     const QString& notes, const QString& jeton)>
        saveAppro;
    // The order's document (BonCommandePdf::generer); runs off the GUI thread.
    std::function<QByteArray(const StockAppro&, const ConfigCave&)> genererBonCommande;
};

// The loading-error view of the supplier screens, the one of every list (`EchecChargement`):
// "Chargement impossible." and "Réessayer", which runs `reessayer`.
EchecChargement* vueErreurChargementFournisseurs(QWidget* parent, std::function<void()> reessayer);
// The page shown while a supplier screen loads: a progress ring, centred, in the theme's colour.
QWidget* vueAttenteFournisseurs(QWidget* parent, const QString& nomObjet);
// The full-width title strip of a supplier screen: centred, semi-bold, 13 pt.
QLabel* titreEcranFournisseurs(QWidget* parent, const QString& texte, const QString& nomObjet);

// What the supplier screens load and do the same way, owned by each of them: the suppliers
// with their recent orders, the products, categories and shelves, the warehouse flag and the
// six settings of the order form; the loading-error view; a plain order placed and then
// offered for printing; the new product and category of the form.
//
// Every read and write runs off the GUI thread (`lancerTache` on this object, so nothing comes
// back once the owning screen is gone). `charger` makes its six reads in one job and applies
// them at once, then tells `changed()`; a load that a newer one overtook is not applied.
class FournisseurChargementMixin : public QObject {
    Q_OBJECT

public:
    // `ecran` is the owning screen: the parent of this object, of the dialogs and of the
    // error view's button.
    FournisseurChargementMixin(ServicesApplication& services, QWidget* ecran, DependancesChargement dependances = {});
    ~FournisseurChargementMixin() override;

    // Loading state, then the six reads; `fini` runs once the newest load is over (applied
    // or failed).
    void charger(std::function<void()> fini = {});
    // The error view (`vueErreurChargementFournisseurs`) with the last failure's text, and
    // "Réessayer" that runs `charger`.
    QWidget* buildErreurChargement(QWidget* parent);

    // The form's plain-order callback: the pending order is saved under the order's token (the
    // date chosen on the form is not stored), the lists reloaded, and then the order offered
    // for printing; a commit without answer is answered `issueInconnue`.
    void passerCommande(const CommandeSimple& commande, SuiteBonCommande suite);
    // "Bon de commande BC-000042": "Ignorer", "Aperçu", "Imprimer", on this station.
    void proposerImpressionBC(const StockAppro& appro);

    // The form's new-category and new-product callbacks.
    void creerCategorie(const QString& nom, Suite<QList<EntreeCatalogue>> fin);
    void saveProduit(const SaisieProduit& saisie, Suite<IssueSaveProduit> fin);
    void rechargerProduits(std::function<void()> fin = {});

    const QList<Fournisseur>& fournisseurs() const { return fournisseurs_; }
    const QList<StockAppro>& appros() const { return appros_; }
    const QList<StockProduit>& produits() const { return produits_; }
    const QList<EntreeCatalogue>& categories() const { return categories_; }
    const QList<EntreeCatalogue>& etages() const { return etages_; }
    bool chargement() const { return chargement_; }
    bool erreurChargement() const { return erreurChargement_; }
    bool magasinActif() const { return magasinActif_; }
    bool peremptionActivee() const { return peremptionActivee_; }
    double seuilStockMinimumDefaut() const { return seuilStockMinimumDefaut_; }
    bool etageBoutiqueActif() const { return etageBoutiqueActif_; }
    bool etageMagasinActif() const { return etageMagasinActif_; }
    bool conditionnementActif() const { return conditionnementActif_; }
    bool qteColisActif() const { return qteColisActif_; }

    // The settings of a purchase-order form opened now: the lists, the flags and the
    // callbacks of this loader (plain order, new product, new category).
    BonCommandeForm::Options optionsFormulaire();

Q_SIGNALS:
    // The loading state, the error or the lists changed (start and end of a load).
    void changed();
    // The products were read again (a product was created).
    void produitsRecharges();
    // The categories were read again (one was created).
    void categoriesRechargees();

private:
    struct Charge;
    void _appliquer(const Charge& charge);

    ServicesApplication& services_;
    QPointer<QWidget> ecran_;
    DependancesChargement dependances_;
    quint64 generation_ = 0;
    QList<std::function<void()>> enAttente_; // what waits for the newest load

    QList<Fournisseur> fournisseurs_;
    QList<StockAppro> appros_;
    QList<StockProduit> produits_;
    QList<EntreeCatalogue> categories_;
    QList<EntreeCatalogue> etages_;
    bool chargement_ = true;
    bool erreurChargement_ = false;
    QString messageErreur_;
    bool magasinActif_ = false;
    bool peremptionActivee_ = true;
    double seuilStockMinimumDefaut_ = 5;
    bool etageBoutiqueActif_ = true;
    bool etageMagasinActif_ = true;
    bool conditionnementActif_ = true;
    bool qteColisActif_ = true;
};
