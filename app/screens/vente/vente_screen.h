#pragma once

#include "models/client.h"
#include "core/data/pays_afrique.h"
#include "models/config_cave.h"
#include "models/stock_produit.h"
#include "screens/vente/etat_vente.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/ticket_printer_config.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChampCodeBarre;
class DatabaseService;
class ListeProduitsVente;
class ModelePanier;
class ModeleProduitsVente;
class PanneauPanier;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class SaisieRapide;
struct ServicesApplication;

// The reads of a sale screen, each synchronous (run off the GUI thread) and answering empty
// on failure as the services do.
struct SourceVente {
    std::function<QList<StockProduit>()> produits;
    std::function<QList<Client>()> clients;
    std::function<ConfigCave()> config;
    std::function<TicketPrinterConfig()> configImpression;
    std::function<QMap<int, double>()> reservations;

    // The services over the shop's database.
    static SourceVente services(DatabaseService& db);
};

// What the direct sale screen is built with.
struct DependancesVente {
    SourceVente source;
    std::function<std::optional<int>()> caisseId; // the session's cash desk
    std::shared_ptr<AfficheurVente> afficheur = std::make_shared<AfficheurVente>();
    std::shared_ptr<BalanceVente> balance = std::make_shared<BalanceVente>();
    DemandePeremption demandePeremption; // empty: the "Produit périmé" dialog

    static DependancesVente depuis(ServicesApplication& services);
};

// The direct sale screen ("Vendre"): on a PC that sells and collects at once, the cashier
// finds products, fills the cart and checks out on one page. It loads the products, clients,
// shop and printer settings and reservations once when it opens, greets on the customer
// display, and shows the product list beside the quick entry and the cart (from 700 px of
// body width) or both under two tabs.
class VenteScreen : public QWidget {
    Q_OBJECT

public:
    explicit VenteScreen(ServicesApplication& services, QWidget* parent = nullptr);
    explicit VenteScreen(DependancesVente dependances, QWidget* parent = nullptr);
    ~VenteScreen() override;

    static constexpr int largeurCorpsLarge = 700;

    bool enChargement() const { return chargement_; }
    bool sansCaisse() const;
    bool dispositionLarge() const { return large_; }
    int ongletMobile() const { return ongletMobile_; }
    const EtatVente& etat() const { return etat_; }
    EtatVente& etat() { return etat_; }
    const QList<Client>& clients() const { return clients_; }
    QString nomBoutique() const { return nomBoutique_; }
    const std::optional<StockProduit>& produitSelectionne() const { return produitSelectionne_; }
    QString remisePourcent() const { return remisePourcent_; }
    bool codeBarreActif() const { return codeBarreActif_; }
    bool codeBarreDirect() const { return codeBarreDirect_; }

    ChampCodeBarre* champCodeBarre() const { return codeBarre_; }
    ListeProduitsVente* listeProduits() const { return liste_; }
    SaisieRapide* saisieRapide() const { return saisie_; }
    PanneauPanier* panneauPanier() const { return panier_; }
    QTabBar* onglets() const { return onglets_; }
    QLabel* badgePanier() const { return badge_; }

    // The adding paths, also driven by the widgets.
    void _selectionnerProduit(const StockProduit& produit);
    void _ajouterLigne();
    bool _ajouterProduitDirect(const StockProduit& produit, bool resterSurProduits = false);
    void _rechercherParCodeBarre(const QString& code);
    bool _ajouterEtiquettePesee(const StockProduit& produit, qint64 valeur);
    void _peserProduit();
    void _setPanierQte(int index, double quantite);
    void _supprimerLigne(int index);
    void _viderPanier();
    void _focusPremierChamp();
    void _rafraichirStock();
    void _rafraichirReservations();

Q_SIGNALS:
    void chargementTermine(); // the opening load was applied
    void pesageTermine();

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    struct Chargement;

    void construire();
    void _charger();
    void appliquerChargement(const Chargement& c);
    void _initRemise();
    void _afficheur(const LignesAfficheur& lignes);
    void _confirmerVenteProduitPerime(const StockProduit& produit, std::function<void()> suite);
    void _ajouterLigneConfirmee(const StockProduit& produit);
    void _selectionnerOnglet(int onglet);
    void erreur(const QString& message);
    void majPage();
    void majDisposition();
    void majTotal();
    void majBadge();
    QString totalSaisie(const QString& quantite, const QString& prix) const;

    DependancesVente dependances_;
    EtatVente etat_;
    QList<Client> clients_;
    bool chargement_ = true;
    bool large_ = true;
    int ongletMobile_ = 0;
    std::optional<StockProduit> produitSelectionne_;
    QString nomBoutique_;
    std::optional<PaysInfo> paysBoutique_;
    QString remisePourcent_;
    bool codeBarreActif_ = true;
    bool codeBarreDirect_ = false;
    bool balanceActive_ = false;
    bool pesageEnCours_ = false;

    ModeleProduitsVente* modeleProduits_;
    ModelePanier* modelePanier_;
    QStackedWidget* pages_;
    QWidget* pageVente_;
    QWidget* caisseRequise_;
    QLabel* titre_;
    QWidget* ligneCodeBarre_;
    ChampCodeBarre* codeBarre_;
    QWidget* corps_;
    // wide layout
    QWidget* conteneurLarge_;
    QHBoxLayout* ligneLarge_;
    QVBoxLayout* colonneDroite_;
    QWidget* regleDroite_;
    // narrow layout
    QWidget* etroit_;
    QTabBar* onglets_;
    QLabel* badge_;
    QStackedWidget* pagesEtroit_;
    QWidget* pageProduits_;
    QVBoxLayout* colonneProduits_;
    QScrollArea* defilementPanier_;
    QVBoxLayout* colonnePanier_;
    QWidget* regleSaisie_;
    QWidget* reglePaiement_;
    // parts
    ListeProduitsVente* liste_;
    SaisieRapide* saisie_;
    PanneauPanier* panier_;
    QWidget* paiement_;
    QLabel* total_;
};
