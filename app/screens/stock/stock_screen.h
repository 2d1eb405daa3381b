#pragma once

#include "models/stock_inventaire.h"
#include "models/stock_mouvement.h"
#include "screens/shared/page_a_onglets.h"
#include "screens/stock/rappels_stock.h"
#include "services/stock/stock_service.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

struct ServicesApplication;
class EchecChargement;
class QLabel;
class QStackedWidget;
class QTabBar;
class IndexStock;
class StockActuelTab;
class QVBoxLayout;
class TentativeEcriture;

// The stock screen's writes that move stock, as it runs them on a worker thread, each under
// its operation token (the inventory closing is guarded by the inventory's status). The
// service's by default; tests give their own (one that records, then loses the answer).
struct EcrituresStock {
    std::function<std::optional<double>(const SessionAuth&, const QString& stock, const QString& motif, int produitId,
                                        double quantite, const QString& jeton)>
        corriger;
    std::function<std::optional<double>(const SessionAuth&, const QString& motif, int produitId, double quantite,
                                        const QString& jeton)>
        retraitRapide;
    std::function<bool(const SessionAuth&, const QString& date, const QList<StockService::LigneRetrait>&,
                       const QString& jeton)>
        retrait;
    std::function<StockService::ResultatTransfert(const SessionAuth&, const QString& date,
                                                  const QList<StockService::LigneTransfert>&, const QString& jeton)>
        transfert;
    std::function<StockService::Cloture(const SessionAuth&, int inventaireId)> cloturer;
    // The deletion of products and its undo, each under its token.
    std::function<std::optional<StockService::SuppressionEntry>(const SessionAuth&, const QList<int>& ids,
                                                                const QString& jeton)>
        supprimer;
    std::function<bool(const StockService::SuppressionEntry&, const QString& jeton)> restaurer;

    static EcrituresStock du(std::shared_ptr<StockService> service);
};

// The page of the "Stock" group: a row of tabs over one content area. It loads once for all
// tabs the catalogue snapshot and the settings they need, hands each tab its data and the
// callbacks that change data, runs those changes through StockService (message, then a
// silent reload) and keeps over its content the undo controls of product deletions.
class StockScreen : public QWidget, public PageAOnglets {
    Q_OBJECT

public:
    StockScreen(ServicesApplication& services, int ongletInitial, QWidget* parent = nullptr);
    ~StockScreen() override;

    // The seven tabs in their fixed order.
    static const QStringList& clesOnglets();
    static int indexCle(const QString& cle); // -1 for an unknown key

    // Another entry of the group while the screen is shown: switches tab, reloads nothing.
    void setOngletInitial(int onglet) override;

    // Reloads everything in one background job; only the newest load is applied, and only
    // its failure ends the wait.
    void charger(bool silencieux = false);
    // Reads a load's catalogue snapshot on the worker: the service's by default; tests give
    // their own (one that waits, or fails).
    using LectureCatalogue = std::function<std::optional<StockService::DonneesStock>(StockService&)>;
    void setLectureCatalogue(LectureCatalogue lecture) { lectureCatalogue_ = std::move(lecture); }

    // State read by the tests.
    const QStringList& clesVisibles() const { return clesVisibles_; }
    QString cleCourante() const;
    bool chargement() const { return chargement_; }
    const QList<StockProduit>& produits() const { return produits_; }
    int nbAlertes() const;
    int nbEnCours() const;
    QList<StockProduit> produitsPerimesListe() const;
    StockActuelTab* ongletStock() const { return ongletStock_; }
    QTabBar* barreOnglets() const { return barre_; }
    bool pileOuverte() const { return pileOuverte_; }
    bool entreeMasquee(quint64 numero) const { return masquees_.contains(numero); }
    int chargementsAppliques() const { return chargementsAppliques_; }
    StockService& service() { return *service_; }
    const EcrituresStock& ecritures() const { return ecritures_; }
    void setEcritures(EcrituresStock ecritures) { ecritures_ = std::move(ecritures); }

    // The screen's operations, reached by its tabs through RappelsStock.
    void saveProduit(const SaisieProduit& saisie, Suite<IssueSaveProduit> fin);
    void corrigerStock(int produitId, const QString& stock, double quantite, const QString& motif, Suite<bool> fin = {});
    void setDatePeremption(int produitId, const QString& stock, std::optional<QDate> date);
    void setCodeBalance(int produitId, const QString& code);
    void toggleVenduAuPoids(int produitId, bool valeur);
    void toggleDecouvert(int produitId, bool valeur);
    void tousDecouvert(bool valeur);
    void supprimerProduit(const StockProduit& produit);
    void supprimerProduitsLot(const QList<StockProduit>& produits, Suite<bool> fin);
    void assignerConditionnementLot(const QList<int>& ids, const QString& conditionnement, Suite<bool> fin);
    void reglageProduitEchoue(const QString& message);
    void addCategorie(const QString& nom, Suite<StockService::ResultatAjout> fin);
    void creerCategorie(const QString& nom, Suite<QList<EntreeCatalogue>> fin);
    void deleteCategorie(int id, const QString& nom, Suite<StockService::ResultatSuppression> fin);
    void addEtage(const QString& nom, const QString& type, Suite<StockService::ResultatAjout> fin);
    void deleteEtage(int id, const QString& nom, Suite<StockService::ResultatSuppression> fin);

    // Undo of deletions.
    void restaurerEntree(quint64 numero);
    void masquerEntree(quint64 numero);
    void togglePile();

    // Inventory commands, called by the inventories tab: each asks, calls the service, then
    // shows its message and reloads silently.
    void creerInventaire();
    void showSaisieInventaire(const StockInventaire& inventaire);
    void cloturerInventaire(const StockInventaire& inventaire);
    void annulerInventaire(const StockInventaire& inventaire);

    // Stock moves: the transfer and withdrawal dialogs over the loaded products, and the
    // quick withdrawal form of one product; each reloads silently after a recorded move.
    void _ouvrirTransfert();
    void _ouvrirRetrait();
    void _showFormDefectueux(const StockProduit& produit);

Q_SIGNALS:
    // A load was applied (tests wait on it).
    void charge();

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    struct Charge;
    void _appliquer(const Charge& charge);
    QStringList _calculerClesVisibles() const;
    int _indexPour(int index) const;
    void _reconstruireOnglets(const QString& cleGardee);
    void _majContenus();
    void _majBadges();
    QWidget* _contenuPour(const QString& cle);
    void _snack(const QString& texte, bool erreur = false);
    void _ajouterSuppression(const StockService::SuppressionEntry& entree);
    void _majPile();
    RappelsStock _rappels();
    SessionAuth _session() const;
    void _corrigerStock(std::shared_ptr<TentativeEcriture> tentative, int produitId, const QString& stock,
                        double quantite, const QString& motif, Suite<bool> fin);
    void _cloturerInventaire(int inventaireId);
    // Deletes the products `ids` (confirmed) under the deletion's token, kept while the ids
    // are unchanged; `fin` once recorded, refused or given up.
    void _supprimer(const QList<int>& ids, Suite<bool> fin);

    ServicesApplication& services_;
    // Shared with the background work, which may outlive the screen.
    std::shared_ptr<StockService> service_;
    EcrituresStock ecritures_;
    LectureCatalogue lectureCatalogue_;
    QSet<quint64> restaurations_; // undo entries whose restore runs, or whose outcome is unknown
    std::shared_ptr<TentativeEcriture> tentativeSuppression_;
    QHash<quint64, std::shared_ptr<TentativeEcriture>> tentativesRestauration_; // per undo entry
    QList<StockProduit> produits_;
    std::shared_ptr<const IndexStock> index_; // made with produits_ on the worker
    QList<StockMouvement> mouvementsDefectueux_;
    QList<StockInventaire> inventaires_;
    QList<EntreeCatalogue> categories_;
    QList<EntreeCatalogue> etages_;
    bool chargement_ = true;
    bool magasinActif_ = false;
    bool venteAuPoidsActive_ = false;
    double seuilAlerte_ = 5;
    int seuilPeremptionJours_ = 7;
    bool peremptionActivee_ = true;
    bool etageBoutiqueActif_ = true;
    bool etageMagasinActif_ = true;
    bool conditionnementActif_ = true;
    bool qteColisActif_ = true;
    bool pileOuverte_ = false;
    QSet<quint64> masquees_; // banners closed since the pile was last unfolded
    QSet<QString> ongletsVisites_;
    QStringList clesVisibles_;
    quint64 generation_ = 0;
    int chargementsAppliques_ = 0;

    QVBoxLayout* racine_;
    QTabBar* barre_;
    QStackedWidget* pile_;
    EchecChargement* echec_ = nullptr;
    QLabel* restreint_;
    QWidget* spinner_;
    StockActuelTab* ongletStock_ = nullptr;
    QHash<QString, QWidget*> contenus_;
    QWidget* surcouche_;
};
