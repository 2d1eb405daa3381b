#pragma once

#include "screens/fournisseur/onglets/fournisseur_chargement_mixin.h"
#include "services/stock/stock_service.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

struct ServicesApplication;
class ApprosTab;
class QStackedWidget;
class TentativeEcriture;

// What the order history calls, each replaceable (tests); empty means the real call over the
// screen's data layer. Each runs off the GUI thread and may throw ErreurBd.
struct DependancesHistorique {
    DependancesChargement chargement;
    std::function<StockService::ResultatReception(const SessionAuth&, int approId, const QString& date,
                                                   const QList<StockService::LigneReception>&, bool magasin)>
        recevoir;
    std::function<StockService::AnnulationCommande(const SessionAuth&, int approId)> annulerRecue;
    std::function<bool(const SessionAuth&, int approId)> annulerAppro;
    std::function<bool(const SessionAuth&, int approId)> reprendre;
    std::function<bool(const SessionAuth&, int approId, const QList<StockService::LigneCommande>&)> modifier;
};

// "Historique des commandes": the 100 newest orders through the suppliers' loader, shown by
// the orders tab, and the five actions of its detail (receive, cancel, resume, modify, print
// the order). Each action opens its dialog after the current frame, runs its write on the
// acting session off the GUI thread (stock and money under a TentativeEcriture: a retry after
// an unknown outcome that finds the order received or cancelled is a success) and reloads.
class HistoriqueCommandesScreen : public QWidget {
    Q_OBJECT

public:
    HistoriqueCommandesScreen(ServicesApplication& services, std::function<void()> onNouvelleCommande,
                              DependancesHistorique dependances = {}, QWidget* parent = nullptr);
    ~HistoriqueCommandesScreen() override;

    FournisseurChargementMixin& chargeur() { return *chargeur_; }
    ApprosTab& onglet() const { return *onglet_; }

    void receptionner(const StockAppro& appro);
    void annuler(const StockAppro& appro);
    void reprendre(const StockAppro& appro);
    void modifier(const StockAppro& appro);
    void imprimerBC(const StockAppro& appro);

private:
    void _suivreChargement();
    void _apresImage(std::function<void()> suite);
    void _envoyerReception(const StockAppro& appro, const QString& date,
                           const QList<StockService::LigneReception>& lignes, SuiteBonCommande suite,
                           std::shared_ptr<TentativeEcriture> tentative, std::shared_ptr<std::atomic<bool>> inconnue);
    void _envoyerAnnulation(const StockAppro& appro, bool recue);
    void _ouvrirModification(const StockAppro& appro);
    void _envoyerModification(int approId, const QList<StockService::LigneCommande>& lignes, SuiteBonCommande suite,
                              std::shared_ptr<TentativeEcriture> tentative);

    ServicesApplication& services_;
    std::function<void()> onNouvelleCommande_;
    DependancesHistorique dependances_;
    FournisseurChargementMixin* chargeur_;
    QStackedWidget* pile_;
    QWidget* attente_;
    QWidget* erreur_;
    ApprosTab* onglet_;
};
