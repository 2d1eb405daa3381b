#pragma once

#include "models/fournisseur.h"
#include "models/stock_appro.h"
#include "screens/fournisseur/onglets/appros_regles.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class ChampDate;
class ModeleAppros;
class DispositionFlux;
class QComboBox;
class QHBoxLayout;
class QSpacerItem;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The body of the order history: the filter bar, the orders retained (rows on a wide window,
// cards below 700 px, painted over a model), the selected order's detail with the actions its
// status and the user's codes allow, and the footer (count, period, total). Reads nothing:
// every action is a callback into the screen.
class ApprosTab : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void(const StockAppro&)>;
    struct Actions {
        std::function<void()> onNouvelleCommande;
        Action onReceptionner, onImprimer, onAnnuler, onReprendre, onModifier;
    };

    static constexpr int largeurLarge = 700;

    ApprosTab(ServicesApplication& services, Actions actions, QWidget* parent = nullptr);
    ~ApprosTab() override;

    // The screen's data, each load; the filters and the selection start afresh.
    void definir(const QList<StockAppro>& appros, const QList<Fournisseur>& fournisseurs);
    void setFiltres(const FiltresAppros& filtres);
    void selectionner(const std::optional<StockAppro>& appro);
    void imprimerListe();

    // State read by the tests.
    const FiltresAppros& filtres() const { return filtres_; }
    QList<StockAppro> retenues() const;
    std::optional<StockAppro> selection() const { return selection_; }
    bool large() const { return large_; }
    // Whether the filter bar and the footer stand on one line (from 700 px of their width).
    bool barreSurUneLigne() const { return barreLarge_; }
    bool piedSurUneLigne() const { return piedLarge_; }
    QString textePied() const;

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    QWidget* construireBarre();
    QWidget* construireDetail();
    void appliquer();
    void majDetail();
    void majDroits();
    void disposer();
    void disposerBarre();
    void disposerPied();

    ServicesApplication& services_;
    Actions actions_;
    QList<StockAppro> appros_;
    QList<Fournisseur> fournisseurs_;
    FiltresAppros filtres_;
    QList<int> positions_;
    std::optional<StockAppro> selection_;
    bool large_ = true;
    bool barreLarge_ = false;
    bool piedLarge_ = false;
    bool barreDisposee_ = false;
    bool piedDispose_ = false;

    ChampDate* du_ = nullptr;
    ChampDate* au_ = nullptr;
    QWidget* barre_ = nullptr;
    QHBoxLayout* ligneBarre_ = nullptr;
    QWidget* filtresBarre_ = nullptr;
    DispositionFlux* fluxBarre_ = nullptr;
    QSpacerItem* espaceBarre_ = nullptr;
    QWidget* boutonsBarre_ = nullptr;
    QComboBox* statut_ = nullptr;
    QComboBox* fournisseur_ = nullptr;
    QPushButton* imprimer_ = nullptr;
    QPushButton* nouvelle_ = nullptr;
    ModeleAppros* modele_ = nullptr;
    QListView* liste_ = nullptr;
    QWidget* entete_ = nullptr;
    QLabel* vide_ = nullptr;
    QStackedWidget* pileListe_ = nullptr;
    QStackedWidget* corpsEtroit_ = nullptr;
    QWidget* corps_ = nullptr;
    QWidget* detail_ = nullptr;
    QWidget* retour_ = nullptr;
    QWidget* iconeDetail_ = nullptr;
    QVBoxLayout* contenuDetail_ = nullptr;
    QWidget* pied_ = nullptr;
    QWidget* piedLigne_ = nullptr;
    QHBoxLayout* ligneLarge_ = nullptr;
    QWidget* piedFlux_ = nullptr;
    DispositionFlux* fluxPied_ = nullptr;
    QLabel* compte_ = nullptr;
    QLabel* periode_ = nullptr;
    QLabel* total_ = nullptr;
};
