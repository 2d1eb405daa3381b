#pragma once

#include "models/avoir.h"
#include "models/client.h"
#include "models/config_cave.h"
#include "models/ligne_vente.h"
#include "models/recu_vente_data.h"
#include "models/vente_a_encaisser.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/caisse_encaissement_regles.h"
#include "screens/vente/etat_encaissement.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class EchecChargement;
class AnneauProgression;
class DatabaseService;
class ModeleVentesEnAttente;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QFocusEvent;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;
struct ServicesApplication;

// What the cash collection screen is built with: the shop's database (its services are
// built over it), the session, the drawer and the printing steps, which tests replace.
struct DependancesEncaissement {
    DatabaseService* db = nullptr;
    std::function<std::optional<int>()> caisseId;
    std::function<std::optional<int>()> userId;
    std::function<QString()> userNomComplet;
    // CaisseEncaissementService::encaisserAvecAvoir, throwing as it does; empty: over `db`.
    std::function<std::optional<CaisseEncaissementService::ResultatEncaissement>(
        const CaisseEncaissementService::DonneesEncaissement&)>
        encaisser;
    std::shared_ptr<TiroirVente> tiroir = std::make_shared<TiroirVente>();
    std::function<TicketPrinterConfig()> configImpression;
    std::function<std::optional<QString>(const RecuVenteData&)> imprimerVente;
    std::function<std::optional<QString>(const Avoir&, const ConfigCave&)> imprimerAvoir;
    // Queues a document for the PC that prints (TypesImpression), as enfilerImpressionRelais.
    std::function<void(QWidget* contexte, int documentId, const QString& type, double montant,
                       const OptionsRelais& options)>
        relayer;
    AccesCaisses accesCaisses; // what a user without a cash desk is told, and where he may go

    // The shop's services, the session, the real drawer and printer.
    static DependancesEncaissement depuis(ServicesApplication& services);
};

// The cash desk's collection of the folios that sale stations send: the pending folios
// (reloaded every 20 s without a veil), one of them opened under a 10-minute lock that the
// other desks see, its lines, delivery choice and payment row, then the collection, the
// drawer, the credit note of a walk-in overpayment and the ticket. Needs the user's cash
// desk. Closing the screen releases the folio it holds.
class CaisseEncaissementScreen : public QWidget {
    Q_OBJECT

public:
    explicit CaisseEncaissementScreen(ServicesApplication& services, QWidget* parent = nullptr);
    explicit CaisseEncaissementScreen(DependancesEncaissement dependances, QWidget* parent = nullptr);
    ~CaisseEncaissementScreen() override;

    static constexpr int intervalleRechargementMs = 20'000;
    static constexpr int largeurEtroite = 700;

    void charger(bool silencieux = false);
    void selectionner(const VenteAEncaisser& vente);
    void annuler(const VenteAEncaisser& vente);
    void renvoyer(const VenteAEncaisser& vente);
    void encaisser();
    void evaluerModePaiement();
    void choisirMode(const QString& mode);
    void choisirLivraison(const QString& statut);

    // State read by the tests.
    bool chargement() const { return chargement_; }
    bool chargementDetail() const { return chargementDetail_; }
    // An attempt runs; after it, an unknown outcome keeps the folio and its amounts locked.
    bool encaissementEnCours() const { return encaissement_.enEnregistrement(); }
    bool issueInconnue() const { return encaissement_.issueInconnue(); }
    const QString& jeton() const { return encaissement_.jeton(); }
    bool sansCaisse() const { return sansCaisse_; }
    bool etroit() const { return etroit_; }
    const QList<VenteAEncaisser>& ventes() const { return ventes_; }
    const std::optional<VenteAEncaisser>& selection() const { return selection_; }
    const QList<LigneVente>& lignes() const { return lignes_; }
    const std::optional<Client>& client() const { return client_; }
    const QString& modePaiement() const { return modePaiement_; }
    const QString& statutLivraisonCorrige() const { return statutLivraisonCorrige_; }
    SaisiePaiement saisie() const;
    MontantsPaiement montants() const;
    int chargementsAppliques() const { return chargementsAppliques_; }
    bool verrouilleeParAutre(const VenteAEncaisser& vente) const;

    QLineEdit* champMontantRecu() const { return montantRecu_; }
    QLineEdit* champMobile() const { return mobile_; }
    QLineEdit* champCarte() const { return carte_; }
    QLineEdit* champVersCompte() const { return versCompte_; }
    QLineEdit* champRemiseFcfa() const { return remiseFcfa_; }
    QLineEdit* champRemisePct() const { return remisePct_; }
    QLineEdit* champNomClient() const { return nomClient_; }
    QCheckBox* caseSolde() const { return utiliserSolde_; }
    QPushButton* boutonEncaisser() const { return boutonEncaisser_; }
    QPushButton* boutonAnnuler() const { return boutonAnnuler_; }
    QPushButton* boutonRenvoyer() const { return boutonRenvoyer_; }
    AnneauProgression* anneauEncaissement() const { return anneauEncaissement_; }
    QListView* liste() const { return liste_; }

Q_SIGNALS:
    void chargementApplique();
    void encaissementTermine(); // a collection's outcome is known (recorded or not)

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // Whether the keyboard moved by the cashier's own act (a click, Tab, a shortcut).
    static bool parLeCaissier(Qt::FocusReason raison);
    void quitterMontantRecu(const QFocusEvent& evenement);
    struct Chargement;
    struct IssueEncaissement;
    // What a collection records and shows, taken when "Encaisser" is pressed and read by its
    // retries, whatever a reload does meanwhile.
    struct Collecte {
        CaisseEncaissementService::DonneesEncaissement donnees;
        bool creerClient = false;
        QString nomSaisi;
        QString telephone;
        MontantsPaiement montants;
        bool avecClient = false;
        QString clientNom;
    };
    // The ticket asked for once a collection is recorded: previewed, or printed.
    struct DemandeTicket {
        QString caissier;
        QString clientNom;
        int folioId = 0;
        double montant = 0;
        bool imprimer = false;
    };
    // The shop's settings and the printer's.
    using ReglagesImpression = std::pair<ConfigCave, TicketPrinterConfig>;

    void construire();
    QWidget* construireFile();
    QWidget* construireDetail();
    QWidget* construirePaiement();
    QWidget* construireTotaux(QWidget* parent);
    QWidget* construireReglement(QWidget* parent);
    void majFile();
    void majDetail();
    // The folio `id` has left the queue (cancelled, sent back, or found so): says so, drops it if
    // shown, reloads.
    void folioSorti(int id, const QString& message, bool erreur = false);
    void majPanier();
    void majMontants();
    // The "Encaisser" button while a collection runs: no text, the turning ring.
    void majOccupation();
    void majDisposition();
    void appliquerChargement(const Chargement& c);
    void ouvrir(const VenteAEncaisser& vente);
    // Reads the folio shown as it is now, its row, lines and client together: when it opens,
    // again after "Réessayer", and when a collection finds it changed by its seller.
    void chargerLignes();
    struct FolioLu;
    // Shows the folio read, keeping what was typed where it still applies to it.
    void appliquerFolio(const FolioLu& lu);
    void syncRemiseFcfaVersPct();
    void syncRemisePctVersFcfa();
    // A confirmed cancellation.
    void annulerConfirme(int id);
    void imprimerTicketCaisse(const QString& caissier, const QString& clientNom, int folioId, double montant);
    void imprimerAvoir(const Avoir& avoir);
    // Reads the settings off the GUI thread (the shop's known ones, else read), then `suite`.
    void lireReglagesImpression(std::function<void(const ReglagesImpression&)> suite,
                                std::function<void(const QString&)> echec);
    // The ticket's steps once the settings, then the receipt, are read.
    void ticketReglagesLus(const DemandeTicket& demande, const ReglagesImpression& reglages);
    void ticketRecuLu(const DemandeTicket& demande, const TicketPrinterConfig& reglages,
                      const std::optional<RecuVenteData>& recu);
    void snack(const QString& message, bool erreur = false);
    std::optional<Client> trouverClient(std::optional<int> id) const;
    // Reads the folio's client again: its balance in the list, and in the amounts while that
    // folio is shown and no collection runs (a credit spent meanwhile by another desk).
    void rafraichirClient(int clientId);
    void lancerEncaissement();
    void proposerIssueInconnue();
    // Lets this user's hold on the folio `id` go, on a worker; nobody waits for it.
    void lacherFolio(int id) const;
    // Whether input on the folio or the list must wait (a collection runs or its outcome is
    // unknown, or a cancellation or a send-back runs).
    bool occupe() const { return !encaissement_.enSaisie() || actionEnCours_; }

    DependancesEncaissement dep_;
    std::optional<int> userId_;
    bool sansCaisse_ = false;

    bool chargement_ = true;
    bool fileLue_ = false; // the queue was read once: a failed reload keeps it
    std::optional<ConfigCave> config_;
    QList<VenteAEncaisser> ventes_;
    QList<Client> clients_;
    std::optional<VenteAEncaisser> selection_;
    std::optional<Client> client_;
    QList<LigneVente> lignes_;
    bool chargementDetail_ = false;
    std::optional<QString> echecLignes_; // the lines of the folio shown could not be read
    QString modePaiement_ = QStringLiteral("cash");
    bool syncRemiseEnCours_ = false;
    bool remiseEnPourcent_ = false; // the discount was last typed as a percentage
    QString statutLivraisonCorrige_;
    bool actionEnCours_ = false; // a cancellation or a send-back runs
    quint64 numeroChargement_ = 0;
    quint64 numeroSelection_ = 0;
    int chargementsAppliques_ = 0;
    bool etroit_ = false;
    // The collection: its phase, its token (kept for every retry until it is recorded or
    // abandoned) and what it records.
    EtatEncaissementDe<Collecte> encaissement_;

    QTimer* minuterie_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    EchecChargement* echec_ = nullptr; // the pending sales could not be read
    QWidget* pageContenu_ = nullptr;
    QBoxLayout* disposition_ = nullptr;
    QWidget* colonneFile_ = nullptr;
    QWidget* separateur_ = nullptr;
    QLabel* titreFile_ = nullptr;
    QLabel* echecActualisation_ = nullptr; // the last refresh failed
    QLabel* fileVide_ = nullptr;
    ModeleVentesEnAttente* modele_ = nullptr;
    QListView* liste_ = nullptr;
    QStackedWidget* pilesDetail_ = nullptr;
    QWidget* detail_ = nullptr;
    QBoxLayout* entete_ = nullptr;
    QLabel* nomClientFixe_ = nullptr;
    QLineEdit* nomClient_ = nullptr;
    QLabel* telephone_ = nullptr;
    QLabel* origine_ = nullptr;
    QButtonGroup* livraison_ = nullptr;
    QPushButton* livre_ = nullptr;
    QPushButton* nonLivre_ = nullptr;
    QLabel* avertissement_ = nullptr;
    QStackedWidget* pilePanier_ = nullptr;
    QTableWidget* panier_ = nullptr;
    QLabel* panierVide_ = nullptr;
    EchecChargement* echecPanier_ = nullptr;
    QBoxLayout* lignePaiement_ = nullptr;
    QLabel* total_ = nullptr;
    QWidget* ligneRemise_ = nullptr;
    QLineEdit* remisePct_ = nullptr;
    QLineEdit* remiseFcfa_ = nullptr;
    QWidget* ligneSolde_ = nullptr;
    QCheckBox* utiliserSolde_ = nullptr;
    QLabel* texteSolde_ = nullptr;
    QLabel* net_ = nullptr;
    QPushButton* modeComplet_ = nullptr;
    QPushButton* modeCredit_ = nullptr;
    QLabel* libelleMontant_ = nullptr;
    QLineEdit* montantRecu_ = nullptr;
    bool montantRecuSaisi_ = false; // typed in since the cashier last left it
    QWidget* methodes_ = nullptr;
    QLabel* especes_ = nullptr;
    QWidget* ligneMobile_ = nullptr;
    QLineEdit* mobile_ = nullptr;
    QWidget* ligneCarte_ = nullptr;
    QLineEdit* carte_ = nullptr;
    QWidget* blocComptant_ = nullptr;
    QLabel* vousLuiDevez_ = nullptr;
    QLabel* libelleVersCompte_ = nullptr;
    QLineEdit* versCompte_ = nullptr;
    QLabel* rendu_ = nullptr;
    QWidget* blocCredit_ = nullptr;
    QLabel* resteAPayer_ = nullptr;
    QLabel* erreurChamps_ = nullptr;
    QPushButton* boutonEncaisser_ = nullptr;
    QPushButton* boutonAnnuler_ = nullptr;
    QPushButton* boutonRenvoyer_ = nullptr;
    AnneauProgression* anneauEncaissement_ = nullptr;
};
