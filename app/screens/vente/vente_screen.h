#pragma once

#include "models/avoir.h"
#include "models/client.h"
#include "models/recu_vente_data.h"
#include "core/data/pays_afrique.h"
#include "models/config_cave.h"
#include "models/stock_produit.h"
#include "screens/shared/bouton_icone_dessus.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/corps_vente.h"
#include "screens/vente/encaissement_vente.h"
#include "screens/vente/etat_encaissement.h"
#include "screens/vente/etat_vente.h"
#include "screens/vente/montants_paiement.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/peripheriques/ticket_printer_config.h"
#include "services/vente/tickets_attente_service.h"
#include "services/vente/vente_service.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BarreTicketsAttente;
class ChampCodeBarre;
class EnteteVente;
class PanneauPaiement;
class QPushButton;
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
class QTimer;
class QVBoxLayout;
class SaisieRapide;
struct ServicesApplication;

// What a sale screen reads when it loads, each part left empty when its read fails.
struct LectureVente {
    QList<StockProduit> produits;
    QList<Client> clients;
    ConfigCave config = ConfigCave::vide();
    TicketPrinterConfig impression;
    QMap<int, double> reservations;
    QString erreurProduits; // why the products could not be read
    QString erreurClients;  // why the account clients could not be read
    // Why the shop's settings or the reservations could not be read: the sale's rules and the
    // stock the list shows would be guesses (the default settings, nothing reserved).
    QString erreurReglages;

    // What the product list says in place of its products: the products' failure, else the
    // settings' or reservations'; empty when all were read.
    QString erreurListe() const { return erreurProduits.isEmpty() ? erreurReglages : erreurProduits; }
};

// The reads of a sale screen, each synchronous (run off the GUI thread); a read that fails
// throws its message as the services do (this PC's printer settings alone fall back to
// their defaults).
struct SourceVente {
    std::function<QList<StockProduit>()> produits;
    std::function<QList<Client>()> clients;
    std::function<ConfigCave()> config;
    std::function<TicketPrinterConfig()> configImpression;
    std::function<QMap<int, double>()> reservations;
    // One client as its row holds it now (ClientsService::lireClient), read again when a
    // client is chosen and after a sale on its account, so that a page left open never
    // offers a credit spent meanwhile; not one of the load's reads. Throws on failure.
    std::function<std::optional<Client>(int clientId)> client;

    // The services over the shop's database; `produits` throws when the products cannot be
    // read, with `messageProduitsIndisponibles`.
    static SourceVente services(DatabaseService& db);

    // How many reads `lire` starts.
    static constexpr int lectures = 5;
    // Starts the five reads on workers at once, into `lecture`; each answer then runs `fin` on
    // the GUI thread, a failure `echec` instead (the products', the clients', the settings' and
    // the reservations' messages also kept in `erreurProduits`, `erreurClients` and
    // `erreurReglages`), while `contexte` lives. The caller counts the answers.
    void lire(QObject* contexte, std::shared_ptr<LectureVente> lecture, std::function<void()> fin,
              std::function<void(const QString&)> echec) const;
    // Why the products could not be read: the tablet that no longer answers on a station
    // paired with one, else a plain failure.
    static QString messageProduitsIndisponibles(bool tabletteInjoignable);
};

// The writes and prints of a checkout and of a credit note. Each is synchronous and runs off
// the GUI thread, except `relais`, which is called on it.
struct OperationsVente {
    // ClientsService::trouverClient: the walk-in customer of that name, none when there is
    // none yet (the sale creates it); throws when it cannot be read.
    std::function<std::optional<Client>(const QString& nom)> trouverClient;
    // VenteService::saveVente, throwing as it does.
    std::function<std::optional<int>(const VenteService::DonneesVente&)> enregistrerVente;
    // AvoirsService::getAvoirDeVente: the overpayment credit note written with a sale.
    std::function<std::optional<Avoir>(int folioId)> avoirDeVente;
    // AvoirsService::creerAvoir, throwing as it does.
    std::function<std::optional<Avoir>(std::optional<int> caisseId, const QString& client,
                                       std::optional<int> utilisateurId, const QString& motif, double montant,
                                       const QString& notes, const QString& jeton)>
        creerAvoir;
    // The till lock's message, none when the till is free.
    std::function<std::optional<QString>(std::optional<int> caisseId)> caisseVerrouillee;
    std::function<std::optional<QString>(const RecuVenteData&)> imprimerVente;
    std::function<std::optional<QString>(const Avoir&, const ConfigCave&)> imprimerAvoir;
    // Queues a document for the PC that prints it (enfilerImpressionRelais).
    std::function<void(QWidget* contexte, int documentId, const QString& type, double montant,
                       const QString& clientNom)>
        relais;
    // Whether the station's data layer is busy with a long read (a statistics report,
    // LectureLongue): called on the GUI thread, never waits. None: never.
    std::function<bool()> baseOccupee;

    static OperationsVente services(ServicesApplication& services);
};

// What the direct sale screen is built with.
struct DependancesVente {
    SourceVente source;
    OperationsVente operations;
    std::function<std::optional<int>()> caisseId; // the session's cash desk
    std::function<std::optional<int>()> utilisateurId;
    std::function<QString()> caissierNom;
    std::shared_ptr<AfficheurVente> afficheur = std::make_shared<AfficheurVente>();
    std::shared_ptr<BalanceVente> balance = std::make_shared<BalanceVente>();
    std::shared_ptr<TiroirVente> tiroir = std::make_shared<TiroirVente>();
    std::shared_ptr<TpeVente> tpe = std::make_shared<TpeVente>();
    TicketsAttenteService* tickets = nullptr; // none: TicketsAttenteService::vente()
    DemandePeremption demandePeremption; // empty: the "Produit périmé" dialog
    AccesCaisses accesCaisses;           // what a user without a cash desk is told, and where he may go

    static DependancesVente depuis(ServicesApplication& services);
};

// The direct sale screen ("Vendre"): on a PC that sells and collects at once, the cashier
// finds products, fills the cart and checks out on one page. It loads the products, clients,
// shop and printer settings, reservations and this PC's parked carts once when it opens,
// greets on the customer display, and shows the product list beside the quick entry and the
// cart (from 700 px of body width) or both under two tabs.
class VenteScreen : public QWidget {
    Q_OBJECT

public:
    explicit VenteScreen(ServicesApplication& services, QWidget* parent = nullptr);
    explicit VenteScreen(DependancesVente dependances, QWidget* parent = nullptr);
    ~VenteScreen() override;

    static constexpr int largeurCorpsLarge = 700;
    // Below this height (a 900 × 600 window, the page in its card) the header folds its options
    // and the body takes its tabs, the cart's tab with its own scrolling cart over the payment
    // and "Encaisser" under both: the barcode field, the cart's last line, the total and
    // "Encaisser" stand in view together, nothing scrolls sideways.
    static constexpr int hauteurCompacte = 640;
    // The narrow layout's bar under the page that carries "Encaisser" across the width.
    static constexpr int hauteurBarreEncaisser = 60;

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
    bool codeBarreActif() const { return reglages_.codeBarreActif; }
    bool codeBarreDirect() const { return reglages_.codeBarreDirect; }

    ChampCodeBarre* champCodeBarre() const;
    EnteteVente* entete() const { return entete_; }
    PanneauPaiement* panneauPaiement() const { return paiement_; }
    BarreTicketsAttente* barreTickets() const { return barreTickets_; }
    BoutonIconeDessus* boutonEncaisserEtroit() const { return encaisserEtroit_; }
    QLabel* titre() const { return titre_; }
    TicketsAttenteService& tickets() const { return *tickets_; }
    // A checkout runs (receipt included) or its outcome is unknown: the cart waits.
    bool encaissementEnCours() const { return !encaissement_.enSaisie(); }
    bool issueInconnue() const { return encaissement_.issueInconnue(); }
    const std::optional<double>& carteApprouvee() const { return encaissement_.carteApprouvee(); }
    const EtatEncaissementDe<InstantaneVente>& encaissement() const { return encaissement_; }
    // The amounts of the payment panel for the cart and fields as they are.
    MontantsPaiement montants() const;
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
    // Reads the client again (SourceVente::client): its row in the list the search offers,
    // and the balance of the chosen client while it is still the one chosen and no
    // checkout runs, the amounts with it.
    void _rafraichirClient(int clientId);
    // A checkout refused for a credit spent meanwhile: the client goes (the cashier chooses
    // it again, with the balance read anew).
    void _clientARechoisir();

    // Payment, checkout, parked carts, credit note.
    // The automatic payment mode: run when the amount paid field is left and after an add, a
    // quantity set or a removal; never while a quantity is typed, nor at a re-pricing.
    void _evaluerModePaiement();
    void _encaisser();
    void _reset();
    void _mettreEnAttente();
    void _ouvrirTicketsEnAttente();
    void _reprendreTicket(const TicketEnAttente& ticket);
    void _nouvelAvoir();

Q_SIGNALS:
    void chargementTermine(); // the opening load was applied
    void pesageTermine();
    void encaissementTermine(); // a checkout stopped, or its screen was reset after the receipt
    void venteEnregistree(int folioId);
    void ticketMisEnAttente();
    void avoirCree(int avoirId);

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    struct Chargement;

    void construire();
    void construireLigneTpe();
    void construireCorps(QVBoxLayout* colonne);
    void _charger();
    void appliquerChargement(const Chargement& c);
    // The account clients alone, read again after their read failed.
    void rechargerClients();
    void _initRemise();
    void _afficheur(const LignesAfficheur& lignes);
    void _confirmerVenteProduitPerime(const StockProduit& produit, std::function<void()> suite);
    void _ajouterLigneConfirmee(const StockProduit& produit);
    void _selectionnerOnglet(int onglet);
    // Narrow: the cart's tab comes forward (a scan or a product chosen goes there).
    void montrerPanierEtroit(QWidget* aMontrer = nullptr);
    // Narrow, while "Le client a payé" is typed: its field and the change stay in view.
    void garderRenduEnVue();
    void erreur(const QString& message);
    void information(const QString& message);
    void majMontants();
    void majTitre();
    void suivreLot();
    // The widgets follow the checkout's phase.
    void majVerrou();
    // Input that waits while a checkout runs: refused with a message, false.
    bool saisieRefusee();
    void finEncaissement();
    // The sale's write sent and answered: the busy mark runs meanwhile, and after half a
    // second the screen says why it waits.
    void debutEcriture();
    void finEcriture();
    void _preparerEncaissement();
    void _confirmerPaiementTpe(double montant, std::function<void(bool)> suite);
    void _enregistrerVente();
    void _apresVente(int folioId);
    void _dialogImpression(int folioId, std::function<void()> suite);
    void _imprimerRecu(const QString& choix, const InstantaneVente& s, RecuVenteData recu,
                       const TicketPrinterConfig& impression, std::function<void()> suite);
    void _dialogFacture(const RecuVenteData& recu, const TicketPrinterConfig& impression, double total,
                        const QString& clientNom, std::function<void()> suite);
    void _imprimerFactureA4A5(const RecuVenteData& recu, const QString& imprimante);
    struct ReglagesDocuments {
        ConfigCave config;
        TicketPrinterConfig impression;
    };
    void _lireReglagesDocuments(std::function<void(const ReglagesDocuments&)> succes,
                                std::function<void(const QString&)> echec);
    void _dialogTicketAvoir(const Avoir& avoir, const ConfigCave& config, std::function<void()> suite);
    void _proposerIssueInconnue();
    void _abandonnerPanier();
    void majTpe();
    void majPage();
    void majDisposition();
    void majTotal();
    void majBadge();

    DependancesVente dependances_;
    EtatVente etat_;
    QList<Client> clients_;
    bool chargement_ = true;
    bool large_ = true;
    bool compact_ = false;
    int ongletMobile_ = 0;
    std::optional<StockProduit> produitSelectionne_;
    QString nomBoutique_;
    std::optional<PaysInfo> paysBoutique_;
    QString remisePourcent_;
    ReglagesSaisieVente reglages_;
    bool pesageEnCours_ = false;

    ModeleProduitsVente* modeleProduits_;
    ModelePanier* modelePanier_;
    QStackedWidget* pages_;
    QWidget* pageVente_;
    QWidget* cadreVente_;          // the scrolling page over the narrow layout's checkout bar
    QScrollArea* defilementVente_; // the page, scrolling in a window too low for it
    QWidget* caisseRequise_;
    QLabel* titre_;
    EnteteVente* entete_;
    TicketsAttenteService* tickets_;
    bool lotAffiche_ = false;
    // The checkout: its phase, the sale's token, what it records and the card share the
    // terminal approved for this cart.
    EtatEncaissementDe<InstantaneVente> encaissement_;
    QDateTime enregistreeLe_;
    bool ecritureEnCours_ = false;        // the sale's write sent, not answered yet
    QTimer* attenteEcriture_ = nullptr;   // ticks while it runs (debutEcriture)
    CorpsVente* corps_;
    QWidget* regleDroite_; // wide layout
    // narrow layout
    QTabBar* onglets_;
    QLabel* badge_;
    QWidget* regleSaisie_;
    QWidget* reglePaiement_;
    // parts
    ListeProduitsVente* liste_;
    SaisieRapide* saisie_;
    PanneauPanier* panier_;
    PanneauPaiement* paiement_;
    BarreTicketsAttente* barreTickets_;
    QWidget* ligneTpe_;
    QLabel* texteTpe_;
    QPushButton* annulerTpe_;
    QWidget* barreEncaisser_;
    BoutonIconeDessus* encaisserEtroit_;
    QLabel* totalEtroit_ = nullptr; // "Total à régler" in the narrow layout's bar
};
