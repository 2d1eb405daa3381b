#pragma once

#include "models/caisse.h"
#include "models/client.h"
#include "models/config_cave.h"
#include "models/poste_travail.h"
#include "models/vente_en_attente.h"
#include "screens/vente/corps_vente.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/etat_encaissement.h"
#include "screens/vente/etat_vente.h"
#include "screens/vente/peripheriques_vente.h"
#include "screens/vente/vente_screen.h"
#include "services/vente/vente_poste_service.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <variant>
#include <memory>
#include <optional>

class EchecChargement;
class AnneauBouton;
class EnteteVente;
class ListeProduitsVente;
class ModelePanier;
class ModeleProduitsVente;
class PanneauPanier;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class SaisieRapide;
struct ServicesApplication;

// How a send to the cash desk ended.
struct IssueEnvoiPoste {
    enum class Etat { envoyee, stockRefuse, inconnue, echec };
    Etat etat = Etat::echec;
    int folioId = 0;
    QString message;
};

// What a send records: a new pending folio, or a folio sent back and corrected; with its token.
using EnvoiPoste = std::variant<VentePosteService::DonneesVenteEnAttente, VentePosteService::DonneesRenvoi>;

// What the sale-station screen is built with. Reads and writes are synchronous and run off
// the GUI thread; reads answer empty on failure as the services do.
struct DependancesPosteVente {
    SourceVente source;
    std::function<std::optional<int>()> posteAssigne;
    std::function<QList<PosteTravail>()> postesVente; // active "vente" stations
    std::function<QList<Caisse>()> caisses;           // active cash desks
    std::function<QList<VenteEnAttente>(int posteId)> ventesEnAttente;
    // VentePosteService::creerVenteEnAttente and modifierEtRenvoyer, throwing as they do.
    std::function<std::optional<int>(const VentePosteService::DonneesVenteEnAttente&)> envoyer;
    std::function<std::optional<int>(const VentePosteService::DonneesRenvoi&)> renvoyer;
    std::function<bool(int folioId)> reprendre;
    std::function<bool(int folioId)> annuler;
    std::function<std::optional<VenteEnAttenteDetail>(int folioId)> detail;
    std::function<std::optional<Client>(int clientId)> clientParId; // inactive ones included
    std::function<std::optional<int>()> utilisateurId;
    std::shared_ptr<AfficheurVente> afficheur = std::make_shared<AfficheurVente>();
    std::shared_ptr<BalanceVente> balance = std::make_shared<BalanceVente>();
    DemandePeremption demandePeremption; // empty: the "Produit périmé" dialog

    // Everything over the shop's database; the user from `services.auth`.
    static DependancesPosteVente services(ServicesApplication& services);
};

// The screen of a sale station: the seller fills a cart from the product list, names the
// client and sends the cart to a cash desk as a pending folio; the second tab lists this
// station's folios not yet collected, to take one back, correct it or cancel it. Built from
// the direct sale screen's parts without its payment side.
class PosteVenteScreen : public QWidget {
    Q_OBJECT

public:
    explicit PosteVenteScreen(ServicesApplication& services, QWidget* parent = nullptr);
    explicit PosteVenteScreen(DependancesPosteVente dependances, QWidget* parent = nullptr);
    ~PosteVenteScreen() override;

    static constexpr int largeurCorpsLarge = 700;
    static constexpr int largeurPiedLarge = 700;
    static inline const QString nomPassageDefaut = QStringLiteral("Client de passage");
    // The sale header without payment mode, date and "Nouvel avoir", never folded.
    static constexpr OptionsEntete optionsEntete{.avecPaiementEtDate = false, .avecNouvelAvoir = false,
                                                 .repliable = false};

    bool enChargement() const { return chargement_; }
    bool nonConfigure() const { return !chargement_ && !poste_; }
    const std::optional<PosteTravail>& poste() const { return poste_; }
    const QList<VenteEnAttente>& ventesEnAttente() const { return ventes_; }
    const std::optional<int>& folioEnCorrection() const { return folioCorrection_; }
    const std::optional<int>& caisseChoisie() const { return caisseChoisie_; }
    // A send runs, or its outcome is unknown: the cart waits.
    bool envoiEnCours() const { return !encaissement_.enSaisie(); }
    bool issueInconnue() const { return encaissement_.issueInconnue(); }
    bool dispositionLarge() const { return large_; }
    const QString& jeton() const { return encaissement_.jeton(); }
    EtatVente& etat() { return etat_; }
    const EtatVente& etat() const { return etat_; }

    EnteteVente* entete() const { return entete_; }
    ListeProduitsVente* listeProduits() const { return liste_; }
    SaisieRapide* saisieRapide() const { return saisie_; }
    PanneauPanier* panneauPanier() const { return panier_; }
    QTabBar* onglets() const { return onglets_; }
    QTabBar* ongletsEtroits() const { return ongletsEtroits_; }
    QPushButton* boutonEnvoyer() const { return envoyer_; }
    QPushButton* boutonReessayer() const { return reessayer_; }
    QPushButton* boutonActualiser() const { return actualiser_; }
    QComboBox* choixCaisse() const { return choixCaisse_; }
    QLabel* badgeEnAttente() const { return badgeAttente_; }
    QLabel* totalPied() const { return total_; }
    QWidget* bandeauCorrection() const { return bandeau_; }
    QWidget* pageMesVentes() const { return pageMesVentes_; }
    // The row of a pending folio in the list, or nullptr.
    QWidget* ligneVente(int folioId) const;

    void _initialiser();
    void _chargerDonnees(bool silent = false);
    void _viderPanier();
    void _envoyerALaCaisse();
    void _occuperListe(bool occupee);
    void _reprendre(int folioId);
    void _modifier(int folioId);
    void _annuler(int folioId);
    void _annulerConfirme(int folioId);
    void _selectionnerOnglet(int onglet);
    void _selectionnerProduit(const StockProduit& produit);
    void _ajouterLigne();
    void _rechercherParCodeBarre(const QString& code);

Q_SIGNALS:
    void chargementTermine(); // a load (silent or not) was applied, or no station was found
    void envoiTermine();      // a send ended, whatever its outcome
    void actionTerminee();    // "Reprendre", "Modifier" or "Annuler" ended

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    struct Chargement;

    void construire();
    QWidget* construireNouvelleVente();
    QWidget* construireMesVentes();
    QWidget* construireNonConfigure();
    QWidget* construirePied();
    void appliquerChargement(const Chargement& c, bool silent);
    void majPage();
    void majDisposition();
    void majPied();
    void majEnTete();
    void majMesVentes();
    void majTitre();
    void majBadgePanier();
    void suivreLot();
    void afficher(const LignesAfficheur& lignes);
    void accueil();
    void focusPremierChamp();
    void ajouterConfirme(const StockProduit& produit);
    void ajouterDirect(const StockProduit& produit);
    void setPanierQte(int index, double quantite);
    void supprimerLigne(int index);
    void erreur(const QString& message);
    void information(const QString& message);
    bool saisieRefusee();
    void majVerrou();
    void envoyer();
    void proposerIssueInconnue();

    DependancesPosteVente dependances_;
    EtatVente etat_;
    QList<Client> clients_;
    QList<Caisse> caisses_;
    QList<VenteEnAttente> ventes_;
    bool ventesIllisibles_ = false; // the last read of the pending sales failed
    ConfigCave config_ = ConfigCave::vide();
    std::optional<PosteTravail> poste_;
    std::optional<int> caisseChoisie_;
    std::optional<int> folioCorrection_;
    std::optional<StockProduit> produitSelectionne_;
    bool chargement_ = true;
    bool large_ = true;
    bool lotAffiche_ = false;
    ReglagesSaisieVente reglages_;
    int generation_ = 0; // the newest load; older answers are dropped
    EtatEncaissementDe<EnvoiPoste> encaissement_; // the send: its phase, token and content
    std::optional<int> ongletApresChargement_; // the tab to show once the running load is applied

    ModeleProduitsVente* modeleProduits_;
    ModelePanier* modelePanier_;
    QStackedWidget* pages_;
    QWidget* pageNonConfigure_;
    QWidget* pagePrete_;
    QLabel* nomPoste_;
    QLabel* badgeAttente_;
    QTabBar* onglets_;
    QStackedWidget* pagesOnglets_;
    QWidget* pageNouvelle_;
    QWidget* bandeau_;
    QPushButton* annulerCorrection_;
    QLabel* texteBandeau_;
    QLabel* titre_;
    EnteteVente* entete_;
    // body
    CorpsVente* corps_;
    QTabBar* ongletsEtroits_;
    ListeProduitsVente* liste_;
    SaisieRapide* saisie_;
    PanneauPanier* panier_;
    // footer
    QWidget* pied_;
    QVBoxLayout* basNouvelleVente_ = nullptr; // the page's scroll area, then the wide footer
    QLabel* total_;
    QComboBox* choixCaisse_;
    QPushButton* envoyer_;
    AnneauBouton* anneauEnvoi_;
    QPushButton* reessayer_;
    // pending sales
    QWidget* pageMesVentes_;
    QPushButton* actualiser_;
    QStackedWidget* pileMesVentes_;
    EchecChargement* echecMesVentes_ = nullptr;
    QWidget* listeMesVentes_;
    QVBoxLayout* colonneMesVentes_;
};
