#include "screens/vente/vente_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"
#include "core/utils/tache.h"
#include "documents/recu_vente_pdf.h"
#include "services/ticket_printer_service.h"
#include "models/file_impression.h"
#include "services/reseau_tablette/transport_tablette.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/corps_vente.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/vente/dialogue_peremption.h"
#include "screens/vente/dialogues_vente.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_panier.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/panneau_paiement.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/peripheriques_reels.h"
#include "screens/vente/saisie_rapide.h"
#include "screens/vente/tickets_attente_vente.h"
#include "services/auth_service.h"
#include "services/avoirs_service.h"
#include "services/caisse_service.h"
#include "services/clients_service.h"
#include "services/database_service.h"
#include "services/livraison_service.h"
#include "services/parametres_service.h"
#include "services/services_application.h"
#include "services/transports_impression.h"
#include "services/vente_service.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int dureeMessage = 3000;

} // namespace

SourceVente SourceVente::services(DatabaseService& db)
{
    auto vente = std::make_shared<VenteService>(db);
    auto clients = std::make_shared<ClientsService>(db);
    auto livraison = std::make_shared<LivraisonService>(db);
    DatabaseService* base = &db;
    return SourceVente{
        .produits =
            [vente, base] {
                if (std::optional<QList<StockProduit>> produits = vente->lireProduits()) return *produits;
                throw Erreur(messageProduitsIndisponibles(base->modeClientTablette() && !base->connecte()));
            },
        .clients = [clients] { return clients->getClients(); },
        .config = [base] { return ParametresService(*base).getConfig(); },
        .configImpression =
            [] {
                try {
                    return *TicketPrinterService::config();
                } catch (const std::exception& e) {
                    qDebug().noquote() << "TicketPrinterService.config error:" << messageErreur(e);
                    return TicketPrinterConfig{};
                }
            },
        .reservations = [livraison] { return livraison->getReservations(); },
    };
}

QString SourceVente::messageProduitsIndisponibles(bool tabletteInjoignable)
{
    if (tabletteInjoignable)
        return ErreurEchangeTablette::messageInjoignable()
               + QStringLiteral(" Les produits n'ont pas pu être chargés : vérifiez qu'elle est allumée et sur le "
                                "même réseau que ce poste.");
    return QStringLiteral("Les produits n'ont pas pu être chargés.");
}

OperationsVente OperationsVente::services(ServicesApplication& services)
{
    DatabaseService* db = &services.db;
    ServicesApplication* app = &services;
    return OperationsVente{
        .trouverClient = [db](const QString& nom) { return ClientsService(*db).trouverClient(nom); },
        .enregistrerVente = [db](const VenteService::DonneesVente& d) { return VenteService(*db).saveVente(d); },
        .avoirDeVente = [db](int folioId) { return AvoirsService(*db).getAvoirDeVente(folioId); },
        .creerAvoir = [db](std::optional<int> caisse, const QString& client, std::optional<int> user,
                           const QString& motif, double montant, const QString& notes, const QString& jeton) {
            return AvoirsService(*db).creerAvoir(caisse, client, user, motif, montant, notes, jeton);
        },
        .caisseVerrouillee = [db](std::optional<int> caisse) { return CaisseService(*db).caisseVerrouilleeMessage(caisse); },
        .imprimerVente = [](const RecuVenteData& recu) { return TicketPrinterService::imprimerVente(recu); },
        .imprimerAvoir = [](const Avoir& avoir, const ConfigCave& config) {
            return TicketPrinterService::imprimerAvoir(avoir, config);
        },
        .relais = [app](QWidget* contexte, int id, const QString& type, double montant, const QString& clientNom) {
            enfilerImpressionRelais(contexte, *app, id, type, montant, {.clientNom = clientNom});
        },
    };
}

DependancesVente DependancesVente::depuis(ServicesApplication& services)
{
    DependancesVente d;
    d.source = SourceVente::services(services.db);
    d.operations = OperationsVente::services(services);
    AuthService* auth = &services.auth;
    d.caisseId = [auth] { return auth->caisseId(); };
    d.utilisateurId = [auth] { return auth->userId(); };
    d.caissierNom = [auth] { return auth->userNomComplet(); };
    d.accesCaisses = AccesCaisses::pour(auth->session(), {});
    const PeripheriquesVente reels = peripheriquesReels();
    if (reels.afficheur) d.afficheur = reels.afficheur;
    if (reels.balance) d.balance = reels.balance;
    if (reels.tiroir) d.tiroir = reels.tiroir;
    if (reels.tpe) d.tpe = reels.tpe;
    return d;
}

struct VenteScreen::Chargement {
    QList<StockProduit> produits;
    QList<Client> clients;
    ConfigCave config = ConfigCave::vide();
    TicketPrinterConfig impression;
    QMap<int, double> reservations;
    QString erreurProduits; // why the products could not be read
    int restants = 5;
};

VenteScreen::VenteScreen(ServicesApplication& services, QWidget* parent)
    : VenteScreen(DependancesVente::depuis(services), parent)
{
}

VenteScreen::VenteScreen(DependancesVente dependances, QWidget* parent)
    : QWidget(parent), dependances_(std::move(dependances))
{
    setObjectName(QStringLiteral("venteScreen"));
    if (!dependances_.afficheur) dependances_.afficheur = std::make_shared<AfficheurVente>();
    if (!dependances_.balance) dependances_.balance = std::make_shared<BalanceVente>();
    if (!dependances_.tiroir) dependances_.tiroir = std::make_shared<TiroirVente>();
    if (!dependances_.tpe) dependances_.tpe = std::make_shared<TpeVente>();
    tickets_ = dependances_.tickets ? dependances_.tickets : TicketsAttenteService::vente();
    if (!dependances_.demandePeremption) dependances_.demandePeremption = demanderVenteProduitPerime;
    construire();
    _charger();
    // The carts parked before (another screen, an earlier run) are read from this PC's
    // preferences once per store, off the GUI thread; the bar follows the store.
    lancerTache(
        this, [store = tickets_] { store->charger(); }, [] {},
        [](const QString& message) { qDebug().noquote() << "VenteScreen: tickets en attente illisibles :" << message; });
}

VenteScreen::~VenteScreen()
{
    // The widgets go before the models they read, and the models before the state they follow.
    delete pages_;
    delete modelePanier_;
    delete modeleProduits_;
}

ChampCodeBarre* VenteScreen::champCodeBarre() const
{
    return entete_->champCodeBarre();
}

bool VenteScreen::sansCaisse() const
{
    return !dependances_.caisseId || !dependances_.caisseId().has_value();
}

// ---------------------------------------------------------------------------------------
// Building

void VenteScreen::construire()
{
    modeleProduits_ = new ModeleProduitsVente(etat_, true, this);
    modelePanier_ = new ModelePanier(etat_, this);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    racine->addWidget(pages_);

    pages_->addWidget(pageChargementVente(pages_));

    caisseRequise_ = new CaisseRequiseView(pages_, dependances_.accesCaisses);
    pages_->addWidget(caisseRequise_);

    pageVente_ = new QWidget(pages_);
    pageVente_->setObjectName(QStringLiteral("pageVente"));
    auto* colonne = new QVBoxLayout(pageVente_);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    titre_ = new QLabel(QStringLiteral("Vente — Standard"), pageVente_);
    titre_->setObjectName(QStringLiteral("titreVente"));
    titre_->setProperty("role", "titre");
    titre_->setAlignment(Qt::AlignCenter);
    titre_->setContentsMargins(0, 6, 0, 6);
    colonne->addWidget(titre_);

    entete_ = new EnteteVente(etat_, [this] { return clients_; }, {},
                              {.clientChange =
                                   [this] {
                                       majTitre();
                                       suivreLot();
                                       majMontants();
                                   },
                               .changement =
                                   [this] {
                                       suivreLot();
                                       majMontants();
                                   },
                               .nouvelAvoir = [this] { _nouvelAvoir(); },
                               .codeSoumis = [this](const QString& code) { _rechercherParCodeBarre(code); }},
                              pageVente_);
    colonne->addWidget(entete_);
    colonne->addWidget(regleVente(pageVente_));

    // The parts, placed by majDisposition.
    liste_ = new ListeProduitsVente(*modeleProduits_, {.produitChoisi = [this](int i) {
                                        if (i >= 0 && i < etat_.produits().size())
                                            _selectionnerProduit(etat_.produits().at(i));
                                    }},
                                    pageVente_);
    saisie_ = new SaisieRapide({.ajouter = [this] { _ajouterLigne(); },
                                .peser = [this] { _peserProduit(); },
                                .totalLigne = [this](const QString& q, const QString& p) { return totalSaisie(q, p); },
                                .codeScanne =
                                    [this](const QString& code) {
                                        traiterCodeDansSaisie(
                                            etat_, *saisie_, produitSelectionne_, code, [this] { _ajouterLigne(); },
                                            [this](const QString& c) { _rechercherParCodeBarre(c); });
                                    }},
                               pageVente_);
    panier_ = new PanneauPanier(*modelePanier_,
                                {.saisieQuantite = [this](int i, double q) { etat_.panier().definirQuantite(i, q); },
                                 .definirQuantite = [this](int i, double q) { _setPanierQte(i, q); },
                                 .supprimer = [this](int i) { _supprimerLigne(i); }},
                                pageVente_);
    paiement_ = new PanneauPaiement({.saisie = [this] { majMontants(); },
                                     .montantPayeQuitte = [this] { _evaluerModePaiement(); },
                                     .encaisser = [this] { _encaisser(); }},
                                    pageVente_);
    barreTickets_ = new BarreTicketsAttente(*tickets_, [this] { _mettreEnAttente(); },
                                            [this] { _ouvrirTicketsEnAttente(); }, pageVente_);
    // A card payment approved by the terminal whose sale is not recorded yet.
    ligneTpe_ = new QWidget(pageVente_);
    ligneTpe_->setObjectName(QStringLiteral("ligneTpe"));
    auto* lt = new QHBoxLayout(ligneTpe_);
    lt->setContentsMargins(12, 4, 12, 4);
    texteTpe_ = new QLabel(ligneTpe_);
    texteTpe_->setWordWrap(true);
    texteTpe_->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursVente::orangeFonce().name()));
    annulerTpe_ = new QPushButton(QStringLiteral("Annulé sur le TPE"), ligneTpe_);
    annulerTpe_->setObjectName(QStringLiteral("boutonAnnuleSurTpe"));
    lt->addWidget(texteTpe_, 1);
    lt->addWidget(annulerTpe_);
    ligneTpe_->hide();
    connect(annulerTpe_, &QPushButton::clicked, this, [this] {
        if (!encaissement_.enSaisie()) return;
        demanderConfirmation(this, QStringLiteral("Paiement carte"),
                             QStringLiteral("Confirmez-vous que ce paiement a été annulé sur le TPE ?"),
                             QStringLiteral("Confirmer"), [this](bool oui) {
                                 if (!oui || !encaissement_.enSaisie()) return;
                                 encaissement_.annulerCarte();
                                 majTpe();
                             });
    });

    pages_->addWidget(pageVente_);

    corps_ = new CorpsVente(QStringLiteral("ongletsVente"), pageVente_);
    corps_->setObjectName(QStringLiteral("corpsVente"));
    colonne->addWidget(corps_, 1);
    regleDroite_ = regleVente(corps_->colonneDroite()->parentWidget());
    onglets_ = corps_->onglets();
    badge_ = new QLabel(onglets_);
    badge_->setObjectName(QStringLiteral("badgePanier"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumWidth(18);
    badge_->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 9px; padding: 0 5px;")
                              .arg(AppTheme::courant().erreur.name()));
    onglets_->setTabButton(1, QTabBar::RightSide, badge_);
    badge_->hide();
    regleSaisie_ = regleVente(corps_->colonnePanier()->parentWidget());
    reglePaiement_ = regleVente(corps_->colonnePanier()->parentWidget());
    // Narrow: the checkout button stands in a bar under the tabs' content.
    barreEncaisser_ = new QWidget(corps_->colonneEtroite()->parentWidget());
    auto* be = new QHBoxLayout(barreEncaisser_);
    be->setContentsMargins(12, 6, 12, 6);
    encaisserEtroit_ = new QPushButton(QStringLiteral("Encaisser"), barreEncaisser_);
    encaisserEtroit_->setObjectName(QStringLiteral("boutonEncaisserEtroit"));
    encaisserEtroit_->setMinimumHeight(44);
    encaisserEtroit_->setStyleSheet(paiement_->boutonEncaisser()->styleSheet());
    be->addWidget(encaisserEtroit_);
    corps_->colonneEtroite()->addWidget(barreEncaisser_);
    connect(encaisserEtroit_, &QPushButton::clicked, this, [this] { _encaisser(); });
    connect(onglets_, &QTabBar::currentChanged, this, &VenteScreen::_selectionnerOnglet);

    // The totals follow every change of the cart, a typed quantity and a re-pricing included;
    // the automatic payment mode waits for a finished change (an add, a quantity set, a removal).
    auto suivrePanier = [this] {
        majTotal();
        majBadge();
    };
    connect(modelePanier_, &QAbstractItemModel::rowsInserted, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::rowsRemoved, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::modelReset, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::dataChanged, this, suivrePanier);

    large_ = false; // forces the first arrangement
    majDisposition();
    majTotal();
    majBadge();
    majPage();
}

void VenteScreen::majPage()
{
    if (chargement_) pages_->setCurrentIndex(0);
    else if (sansCaisse()) pages_->setCurrentWidget(caisseRequise_);
    else pages_->setCurrentWidget(pageVente_);
}

void VenteScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    majDisposition();
}

void VenteScreen::majDisposition()
{
    const int w = width();
    const bool large = w >= largeurCorpsLarge;
    entete_->setLargeurEcran(w);
    if (large) liste_->setFixedWidth(int(std::round(ReglesVente::largeurListeProduits(w))));

    if (large == large_ && !corps_->horsColonnes(panier_)) return;
    large_ = large;

    corps_->retirer({liste_, saisie_, regleDroite_, panier_, paiement_, regleSaisie_, reglePaiement_, barreTickets_,
                     ligneTpe_});
    corps_->placerListe(liste_, large, w);
    if (large) {
        QVBoxLayout* colonne = corps_->colonneDroite();
        colonne->addWidget(saisie_);
        colonne->addWidget(barreTickets_);
        colonne->addWidget(regleDroite_);
        colonne->addWidget(panier_, 1);
        colonne->addWidget(ligneTpe_);
        colonne->addWidget(paiement_);
        paiement_->setAvecBouton(true);
        panier_->setDefilant(true);
        for (QWidget* part : {static_cast<QWidget*>(saisie_), regleDroite_}) part->show();
        corps_->montrer(true);
    } else {
        QVBoxLayout* colonne = corps_->colonnePanier();
        colonne->insertWidget(0, saisie_);
        colonne->insertWidget(1, regleSaisie_);
        colonne->insertWidget(2, barreTickets_);
        colonne->insertWidget(3, panier_);
        colonne->insertWidget(4, reglePaiement_);
        colonne->insertWidget(5, ligneTpe_);
        colonne->insertWidget(6, paiement_);
        paiement_->setAvecBouton(false);
        panier_->setDefilant(false);
        saisie_->setVisible(produitSelectionne_.has_value());
        regleSaisie_->setVisible(produitSelectionne_.has_value());
        corps_->montrer(false);
        _selectionnerOnglet(ongletMobile_);
    }
    liste_->show();
    panier_->show();
    paiement_->show();
    barreTickets_->show();
    majTpe();
}

void VenteScreen::_selectionnerOnglet(int onglet)
{
    ongletMobile_ = onglet;
    if (onglets_->currentIndex() != onglet) onglets_->setCurrentIndex(onglet);
    corps_->pagesEtroit()->setCurrentIndex(onglet);
}

void VenteScreen::majTotal()
{
    majMontants();
}

void VenteScreen::majBadge()
{
    const int n = etat_.panier().taille();
    badge_->setText(QString::number(n));
    badge_->adjustSize();
    onglets_->setTabButton(1, QTabBar::RightSide, nullptr);
    onglets_->setTabButton(1, QTabBar::RightSide, badge_); // lays the tab out for the new width
    badge_->setVisible(n > 0);
}

QString VenteScreen::totalSaisie(const QString& quantite, const QString& prix) const
{
    if (!produitSelectionne_) return QStringLiteral("—");
    double q = ReglesVente::lireQuantite(quantite);
    if (etat_.parColis(*produitSelectionne_)) q *= produitSelectionne_->qte_par_colis;
    const MontantLu p = lireMontant(prix);
    return Formatters::montant(q * (p.estNombre() ? p.valeur : 0.0));
}

// ---------------------------------------------------------------------------------------
// Loading

void VenteScreen::_charger()
{
    chargement_ = true;
    majPage();
    auto c = std::make_shared<Chargement>();
    auto fin = [this, c] {
        if (--c->restants == 0) appliquerChargement(*c);
    };
    auto echec = [fin](const QString& message) {
        qDebug().noquote() << "VenteScreen._charger error:" << message;
        fin();
    };
    const SourceVente& s = dependances_.source;
    lancerTache(
        this, [f = s.produits] { return f ? f() : QList<StockProduit>{}; },
        [c, fin](QList<StockProduit> v) {
            c->produits = std::move(v);
            fin();
        },
        [c, echec](const QString& message) {
            c->erreurProduits = message;
            echec(message);
        });
    lancerTache(
        this, [f = s.clients] { return f ? f() : QList<Client>{}; },
        [c, fin](QList<Client> v) {
            c->clients = std::move(v);
            fin();
        },
        echec);
    lancerTache(
        this, [f = s.config] { return f ? f() : ConfigCave::vide(); },
        [c, fin](ConfigCave v) {
            c->config = std::move(v);
            fin();
        },
        echec);
    lancerTache(
        this, [f = s.configImpression] { return f ? f() : TicketPrinterConfig{}; },
        [c, fin](TicketPrinterConfig v) {
            c->impression = std::move(v);
            fin();
        },
        echec);
    lancerTache(
        this, [f = s.reservations] { return f ? f() : QMap<int, double>{}; },
        [c, fin](QMap<int, double> v) {
            c->reservations = std::move(v);
            fin();
        },
        echec);
}

void VenteScreen::appliquerChargement(const Chargement& c)
{
    etat_.setProduits(c.produits);
    clients_ = c.clients;
    etat_.setReservations(c.reservations);
    etat_.setReglages(ReglagesVente::depuis(c.config));
    etat_.setConfigImpression(c.impression);
    nomBoutique_ = c.config.nom;
    paysBoutique_ = trouverPays(c.config.pays);
    reglages_ = ReglagesSaisieVente::depuis(c.impression);
    chargement_ = false;

    entete_->setCodeBarreActif(reglages_.codeBarreActif);
    entete_->setPays(paysBoutique_);
    entete_->synchroniser();
    modeleProduits_->rafraichir();
    modelePanier_->rafraichir();
    liste_->setErreurChargement(c.erreurProduits);
    liste_->majColonnes();
    majPage();

    _initRemise();
    _afficheur(EtatVente::accueil(nomBoutique_));
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) _focusPremierChamp();
    });
    Q_EMIT chargementTermine();
}

void VenteScreen::_initRemise()
{
    remisePourcent_ = ReglesVente::texteRemiseDefaut(etat_.reglages().remiseDefautPct);
    paiement_->initialiserRemise(etat_.reglages().remiseDefautPct > 0 ? remisePourcent_ : QString(),
                                 etat_.panier().total());
    majMontants();
}

void VenteScreen::_focusPremierChamp()
{
    if (reglages_.codeBarreActif) champCodeBarre()->setFocus();
    else liste_->champRecherche()->setFocus();
}

void VenteScreen::_rafraichirStock()
{
    lancerTache(
        this, [f = dependances_.source.produits] { return f ? f() : QList<StockProduit>{}; },
        [this](QList<StockProduit> produits) {
            etat_.setProduits(std::move(produits));
            modeleProduits_->rafraichir();
        },
        [](const QString& message) { qDebug().noquote() << "VenteScreen._rafraichirStock error:" << message; });
}

void VenteScreen::_rafraichirReservations()
{
    lancerTache(
        this, [f = dependances_.source.reservations] { return f ? f() : QMap<int, double>{}; },
        [this](QMap<int, double> reservations) {
            etat_.setReservations(std::move(reservations));
            modeleProduits_->rafraichir();
        },
        [](const QString& message) { qDebug().noquote() << "VenteScreen._rafraichirReservations error:" << message; });
}

void VenteScreen::_afficheur(const LignesAfficheur& l)
{
    envoyerAfficheurVente(*dependances_.afficheur, l);
}

void VenteScreen::erreur(const QString& message)
{
    SnackBar::afficher(this, message, SnackBar::Type::erreur, dureeMessage);
}

// ---------------------------------------------------------------------------------------
// Adding

bool VenteScreen::saisieRefusee()
{
    if (encaissement_.saisieAutorisee()) return false;
    erreur(QStringLiteral("Encaissement en cours : le panier ne peut pas changer avant son issue."));
    return true;
}

void VenteScreen::_selectionnerProduit(const StockProduit& p)
{
    if (saisieRefusee()) return;
    produitSelectionne_ = p;
    if (!large_) {
        saisie_->show();
        regleSaisie_->show();
    }
    choisirProduitSaisie(etat_, *saisie_, *modeleProduits_, reglages_, p);
}

void VenteScreen::_confirmerVenteProduitPerime(const StockProduit& produit, std::function<void()> suite)
{
    QPointer<VenteScreen> garde(this);
    dependances_.demandePeremption(this, produit, [garde, suite = std::move(suite)](bool oui) {
        if (oui && garde) suite();
    });
}

void VenteScreen::_ajouterLigne()
{
    if (!produitSelectionne_ || saisieRefusee()) return;
    const StockProduit p = *produitSelectionne_;
    if (etat_.estPerime(p)) _confirmerVenteProduitPerime(p, [this, p] { _ajouterLigneConfirmee(p); });
    else _ajouterLigneConfirmee(p);
}

void VenteScreen::_ajouterLigneConfirmee(const StockProduit& p)
{
    if (saisieRefusee()) return; // a checkout began while the expiry was asked
    const std::optional<int> index =
        ajouterSaisieAuPanier(etat_, *saisie_, *modeleProduits_, p, [this](const QString& m) { erreur(m); });
    if (!index) return;
    produitSelectionne_.reset();
    if (!large_) {
        saisie_->hide();
        regleSaisie_->hide();
    }
    _evaluerModePaiement();
    _afficheur(etat_.afficheurSaisie(*index, etat_.configImpression().afficheurLargeur));
    if (reglages_.codeBarreActif) champCodeBarre()->setFocus();
    else _focusPremierChamp();
}

bool VenteScreen::_ajouterProduitDirect(const StockProduit& p, bool resterSurProduits)
{
    if (saisieRefusee()) return false;
    const ResultatAjout r = etat_.ajouterUnite(p);
    if (!r.ok()) {
        erreur(r.message);
        _focusPremierChamp();
        return false;
    }
    _evaluerModePaiement();
    _afficheur(etat_.afficheurTotal());
    if (!resterSurProduits) {
        if (reglages_.codeBarreActif) champCodeBarre()->setFocus();
        else _focusPremierChamp();
    }
    return true;
}

void VenteScreen::_rechercherParCodeBarre(const QString& code)
{
    champCodeBarre()->clear();
    if (saisieRefusee()) return;
    traiterCodeScanne(etat_, code, reglages_.codeBarreDirect, this, dependances_.demandePeremption,
                      {.erreur =
                           [this](const QString& message) {
                               erreur(message);
                               _focusPremierChamp();
                           },
                       .etiquette = [this](const StockProduit& p, qint64 valeur) { _ajouterEtiquettePesee(p, valeur); },
                       .selectionner = [this](const StockProduit& p) { _selectionnerProduit(p); },
                       .ajouter = [this](const StockProduit& p) { _ajouterProduitDirect(p); }});
}

bool VenteScreen::_ajouterEtiquettePesee(const StockProduit& p, qint64 valeur)
{
    if (saisieRefusee()) return false;
    const ResultatAjout r = etat_.ajouterEtiquette(p, valeur);
    if (!r.ok()) {
        erreur(r.message);
        _focusPremierChamp();
        return false;
    }
    _evaluerModePaiement();
    _afficheur(etat_.afficheurTotal());
    _focusPremierChamp();
    return true;
}

void VenteScreen::_peserProduit()
{
    if (pesageEnCours_) return;
    pesageEnCours_ = true;
    saisie_->setPesageEnCours(true);
    lancerTache(
        this, [balance = dependances_.balance] { return balance->lireBalance(); },
        [this](const PeseeBalance& lecture) {
            pesageEnCours_ = false;
            saisie_->setPesageEnCours(false);
            if (!lecture.ok || !lecture.poids) erreur(lecture.message);
            else saisie_->champQuantite()->setText(quantiteSaisieVente(*lecture.poids));
            Q_EMIT pesageTermine();
        },
        [this](const QString& message) {
            pesageEnCours_ = false;
            saisie_->setPesageEnCours(false);
            erreur(QStringLiteral("Erreur balance : ") + message);
            Q_EMIT pesageTermine();
        });
}

// ---------------------------------------------------------------------------------------
// Cart panel

void VenteScreen::_setPanierQte(int index, double quantite)
{
    if (saisieRefusee()) return;
    if (!etat_.panier().definirQuantite(index, quantite)) return;
    _evaluerModePaiement();
    _afficheur(etat_.afficheurQuantite(index));
}

void VenteScreen::_supprimerLigne(int index)
{
    if (saisieRefusee()) return;
    if (index < 0 || index >= etat_.panier().taille()) return;
    etat_.panier().supprimer(index);
    _evaluerModePaiement();
    _afficheur(etat_.panier().estVide() ? EtatVente::accueil(nomBoutique_) : etat_.afficheurTotal());
}

void VenteScreen::_viderPanier()
{
    etat_.panier().vider();
}

// ---------------------------------------------------------------------------------------
// Payment panel

MontantsPaiement VenteScreen::montants() const
{
    const ReglagesVente& r = etat_.reglages();
    std::optional<double> solde;
    if (etat_.client()) solde = etat_.client()->solde;
    return MontantsPaiement::calculer(etat_.panier().total(), solde, paiement_->saisie(),
                                      {.remiseActivee = r.remiseActivee,
                                       .mobileActif = r.mobileMoneyActif,
                                       .carteActif = r.carteActif,
                                       .credit = etat_.modeCredit()},
                                      ReglesPaiement::venteDirecte);
}

void VenteScreen::majMontants()
{
    if (!paiement_ || !barreTickets_) return;
    paiement_->afficher(montants(), etat_.reglages(), etat_.modeCompte(), etat_.modeCredit());
    const bool actif = !etat_.panier().estVide() && encaissement_.enSaisie();
    paiement_->setBoutonActif(actif);
    encaisserEtroit_->setEnabled(actif);
    barreTickets_->setPanierVide(etat_.panier().estVide());
}

void VenteScreen::suivreLot()
{
    // The product list greys and marks by the lot flag: shown again only when it changed.
    if (etat_.venteEnLot() == lotAffiche_) return;
    lotAffiche_ = etat_.venteEnLot();
    modeleProduits_->rafraichir();
}

void VenteScreen::majTitre()
{
    titre_->setText(etat_.modeCompte() ? QStringLiteral("Vente — Client à compte") : QStringLiteral("Vente — Standard"));
}

void VenteScreen::majTpe()
{
    const std::optional<double>& carte = encaissement_.carteApprouvee();
    ligneTpe_->setVisible(carte.has_value());
    annulerTpe_->setEnabled(encaissement_.enSaisie());
    if (carte)
        texteTpe_->setText(QStringLiteral("Paiement carte de %1 approuvé par le TPE, vente non enregistrée.")
                               .arg(Formatters::montant(*carte)));
}

void VenteScreen::_evaluerModePaiement()
{
    if (!encaissement_.enSaisie() || !paiement_) return;
    const MontantsPaiement m = montants();
    const auto mode =
        ReglesPaiement::modeApresSaisie(paiement_->champMontantPaye()->text(), m, etat_.modePaiement(),
                                        ReglesPaiement::venteDirecte);
    if (mode) {
        etat_.setModePaiement(*mode);
        entete_->synchroniser();
        if (*mode == QStringLiteral("credit")) information(ReglesPaiement::messageModeCredit);
    }
    majMontants();
}

void VenteScreen::information(const QString& message)
{
    SnackBar::afficher(this, message, SnackBar::Type::info, dureeMessage);
}

// ---------------------------------------------------------------------------------------
// Checkout

namespace {

// How a recording ended.
struct IssueVente {
    enum class Etat { enregistree, refusee, inconnue, echec };
    Etat etat = Etat::echec;
    int folioId = 0;
    QString message;
};

const QString messageEchecEnregistrement = QStringLiteral("Erreur lors de l'enregistrement");

} // namespace

void VenteScreen::majVerrou()
{
    const bool enCours = !encaissement_.enSaisie();
    entete_->setVerrouille(enCours);
    paiement_->setVerrouille(enCours);
    paiement_->setEncaissementEnCours(enCours);
    panier_->setEnabled(!enCours);
    saisie_->setEnabled(!enCours);
    liste_->setEnabled(!enCours);
    barreTickets_->setVerrouille(enCours);
    encaisserEtroit_->setText(enCours ? QStringLiteral("…") : QStringLiteral("Encaisser"));
    majTpe();
    majMontants();
}

void VenteScreen::finEncaissement()
{
    encaissement_.terminer();
    majVerrou();
    Q_EMIT encaissementTermine();
}

void VenteScreen::_encaisser()
{
    if (!encaissement_.enSaisie() || chargement_) return;
    const MontantsPaiement m = montants();
    if (const auto refus = ReglesEncaissement::verifier(etat_, m)) {
        if (refus->information) information(refus->message);
        else erreur(refus->message);
        return;
    }
    const bool clientRequis = ReglesEncaissement::clientPassageRequis(etat_);
    if (clientRequis) {
        if (const auto refus = ReglesEncaissement::refusNomPassage(etat_)) {
            erreur(*refus);
            return;
        }
    }
    encaissement_.commencer();
    majVerrou();
    if (!clientRequis) {
        _preparerEncaissement();
        return;
    }
    const QString nom = etat_.nomPassage().trimmed();
    const QString tel = QString(etat_.contactPassage()).remove(QLatin1Char(' ')).trimmed();
    lancerTache(
        this,
        [f = dependances_.operations.trouverClient, nom] { return f ? f(nom) : std::optional<Client>{}; },
        [this, nom, tel](const std::optional<Client>& trouve) {
            // A customer not there yet is created by the sale itself, in its transaction.
            etat_.setClient(trouve ? *trouve : ReglesEncaissement::clientACreer(nom, tel));
            // The amounts now see the client's credit on account.
            majMontants();
            if (const auto refus = ReglesEncaissement::verifier(etat_, montants())) {
                if (refus->information) information(refus->message);
                else erreur(refus->message);
                finEncaissement();
                return;
            }
            _preparerEncaissement();
        },
        [this](const QString& message) {
            erreur(QStringLiteral("Impossible de rechercher le client : la vente n'est pas enregistrée. ") + message);
            finEncaissement();
        });
}

void VenteScreen::_preparerEncaissement()
{
    InstantaneVente s = InstantaneVente::depuis(etat_, montants(), encaissement_.jeton());
    s.caisseId = dependances_.caisseId ? dependances_.caisseId() : std::nullopt;
    s.utilisateurId = dependances_.utilisateurId ? dependances_.utilisateurId() : std::nullopt;
    s.caissier = dependances_.caissierNom ? dependances_.caissierNom() : QString();
    encaissement_.instantane() = s;

    const double carte = s.montants.carteVal;
    if (!(carte > 0) || !etat_.configImpression().tpePiloteActif) {
        _enregistrerVente();
        return;
    }
    if (const std::optional<double>& approuvee = encaissement_.carteApprouvee()) {
        if (Montant(*approuvee) == Montant(carte)) {
            _enregistrerVente(); // already approved for this cart: the terminal is not asked again
            return;
        }
        erreur(QStringLiteral("Un paiement carte de %1 est déjà approuvé par le TPE : gardez ce montant, ou confirmez "
                              "son annulation sur le TPE avant d'en demander un autre.")
                   .arg(Formatters::montant(*approuvee)));
        finEncaissement();
        return;
    }
    _confirmerPaiementTpe(carte, [this, carte](bool approuve) {
        if (!approuve) {
            finEncaissement();
            return;
        }
        encaissement_.approuverCarte(carte);
        majTpe();
        _enregistrerVente();
    });
}

void VenteScreen::_confirmerPaiementTpe(double montant, std::function<void(bool)> suite)
{
    // The till lock first: a card must not be charged for a sale that cannot be recorded.
    lancerTache(
        this,
        [f = dependances_.operations.caisseVerrouillee,
         caisse = encaissement_.instantane()->caisseId]() -> std::optional<QString> {
            return f ? f(caisse) : std::nullopt;
        },
        [this, montant, suite](const std::optional<QString>& verrou) {
            if (verrou) {
                erreur(*verrou);
                suite(false);
                return;
            }
            QPointer<QDialog> attente = dialogueAttenteTpe(this, montant);
            lancerTache(
                this, [tpe = dependances_.tpe, montant] { return tpe->envoyerMontantTpe(montant); },
                [this, attente, suite](const ResultatTpe& r) {
                    if (attente) attente->done(QDialog::Accepted);
                    if (r.approuve) information(r.message);
                    else erreur(r.message);
                    suite(r.approuve);
                },
                [this, attente, suite](const QString& message) {
                    if (attente) attente->done(QDialog::Rejected);
                    erreur(message);
                    suite(false);
                });
        },
        [this, suite](const QString& message) {
            erreur(message);
            suite(false);
        });
}

void VenteScreen::_enregistrerVente()
{
    lancerTache(
        this,
        [f = dependances_.operations.enregistrerVente, d = encaissement_.instantane()->donnees()] {
            IssueVente r;
            try {
                const std::optional<int> id = f ? f(d) : std::nullopt;
                if (id) return IssueVente{IssueVente::Etat::enregistree, *id, {}};
                r.message = messageEchecEnregistrement;
            } catch (const CaisseVerrouilleeException& e) {
                r = {IssueVente::Etat::refusee, 0, e.message()};
            } catch (const StockInsuffisantException& e) {
                r = {IssueVente::Etat::refusee, 0, e.message()};
            } catch (const ErreurBd& e) {
                r.etat = e.issueInconnue() ? IssueVente::Etat::inconnue : IssueVente::Etat::echec;
                // A value too large for its column names the field; other failures stay general.
                r.message = e.issueInconnue() || e.valeurHorsColonne() ? e.message() : messageEchecEnregistrement;
            } catch (const std::exception&) {
                r.message = messageEchecEnregistrement;
            }
            return r;
        },
        [this](const IssueVente& r) {
            switch (r.etat) {
            case IssueVente::Etat::enregistree:
                enregistreeLe_ = Horloge::maintenant();
                encaissement_.enregistree();
                majTpe();
                Q_EMIT venteEnregistree(r.folioId);
                _apresVente(r.folioId);
                return;
            case IssueVente::Etat::inconnue:
                encaissement_.inconnue();
                _proposerIssueInconnue();
                return;
            case IssueVente::Etat::refusee:
            case IssueVente::Etat::echec:
                if (encaissement_.reprise() && r.etat == IssueVente::Etat::echec) {
                    // A retry that failed says nothing of the first attempt: still unknown,
                    // the same token for the next retry.
                    encaissement_.echouee();
                    _proposerIssueInconnue();
                    return;
                }
                erreur(r.message);
                if (const std::optional<double> carte = encaissement_.carteApprouvee()) {
                    // The button stays disabled until the cashier has read this.
                    dialogueChoix(this, QStringLiteral("dialogueCarteDebitee"), QStringLiteral("Paiement carte"),
                                       QStringLiteral("La carte a été débitée de %1 mais la vente n'a pas été "
                                                      "enregistrée. Le paiement reste attaché à ce panier : "
                                                      "encaissez-le de nouveau sans repasser la carte.")
                                           .arg(Formatters::montant(*carte)),
                                       {QStringLiteral("OK")}, [this, etat = r.etat](const QString&) {
                                           if (etat == IssueVente::Etat::refusee) encaissement_.refusee();
                                           else encaissement_.echouee();
                                           finEncaissement();
                                       });
                    return;
                }
                if (r.etat == IssueVente::Etat::refusee) encaissement_.refusee();
                else encaissement_.echouee();
                finEncaissement();
                return;
            }
        },
        [this](const QString& message) {
            erreur(message);
            encaissement_.echouee();
            if (encaissement_.issueInconnue()) _proposerIssueInconnue();
            else finEncaissement();
        });
}

void VenteScreen::_proposerIssueInconnue()
{
    majVerrou();
    erreur(ReglesEncaissement::messageIssueInconnue);
    proposerIssueInconnue(
        this, QStringLiteral("Vente peut-être enregistrée"), ReglesEncaissement::messageIssueInconnue,
        [this] {
            if (encaissement_.reessayer()) _enregistrerVente(); // the same token: recorded once
        },
        [this] { _abandonnerPanier(); },
        ReglesEncaissement::libelleAbandonPanier, ReglesEncaissement::questionAbandonPanier);
}

void VenteScreen::_abandonnerPanier()
{
    // The cart goes with its token and any card share approved for it: the next customer's
    // card is asked of the terminal again.
    if (!encaissement_.abandonner()) return;
    _reset();
    finEncaissement();
}

void VenteScreen::_apresVente(int folioId)
{
    const InstantaneVente s = *encaissement_.instantane();
    auto suite = [this, folioId, s] {
        _afficheur({QStringLiteral("** MERCI **"), QStringLiteral("Bonne journee !"), true, 0});
        if (ReglesEncaissement::ouvrirTiroir(s.montants))
            lancerTache(
                this, [tiroir = dependances_.tiroir] { return tiroir->ouvrirTiroir(); },
                [](const std::optional<QString>&) {}, [](const QString&) {});
        _dialogImpression(folioId, [this] {
            _reset();
            _rafraichirReservations();
            _rafraichirStock();
            finEncaissement();
            // The next customer's first code goes to the barcode field, not to the amount typed last.
            if (isVisible()) _focusPremierChamp();
        });
    };
    if (!(s.avoirTropPercu > 0)) {
        suite();
        return;
    }
    // The credit note was written with the sale; it is read back for its ticket.
    information(QStringLiteral("Avoir de %1 enregistré").arg(Formatters::montant(s.avoirTropPercu)));
    struct Lu {
        std::optional<Avoir> avoir;
        ConfigCave config;
    };
    lancerTache(
        this,
        [f = dependances_.operations.avoirDeVente, c = dependances_.source.config, folioId] {
            return Lu{f ? f(folioId) : std::nullopt, c ? c() : ConfigCave::vide()};
        },
        [this, suite](const Lu& lu) {
            if (!lu.avoir) {
                suite();
                return;
            }
            Q_EMIT avoirCree(lu.avoir->id);
            _dialogTicketAvoir(*lu.avoir, lu.config, suite);
        },
        [suite](const QString&) { suite(); });
}

void VenteScreen::_dialogTicketAvoir(const Avoir& avoir, const ConfigCave& config, std::function<void()> suite)
{
    dialogueChoix(
        this, QStringLiteral("dialogueTicketAvoir"), QStringLiteral("Avoir %1 créé").arg(avoir.numeroTicket()),
        QStringLiteral("Voulez-vous imprimer le ticket d'avoir ?"),
        {QStringLiteral("Ignorer"), QStringLiteral("Aperçu"), QStringLiteral("Imprimer")},
        [this, avoir, config, suite](const QString& choix) {
            if (choix.isEmpty() || choix == QStringLiteral("Ignorer")) {
                suite();
                return;
            }
            lancerTache(
                this, [f = dependances_.source.configImpression] { return f ? f() : TicketPrinterConfig{}; },
                [this, avoir, config, choix, suite](const TicketPrinterConfig& impr) {
                    if (choix == QStringLiteral("Aperçu")) {
                        apercuAvoirTicket(this, avoir, config, impr.formatPapier, impr.piedTicket, impr.pdfPolice,
                                          impr.pdfMargeMm, impr.pdfTaille);
                    } else if (impr.reporterTicketsSurPc) {
                        if (dependances_.operations.relais)
                            dependances_.operations.relais(this, avoir.id, TypesImpression::avoir, avoir.montant,
                                                           avoir.client_nom);
                    } else {
                        lancerTache(
                            this,
                            [f = dependances_.operations.imprimerAvoir, avoir, config]() -> std::optional<QString> {
                                return f ? f(avoir, config) : std::nullopt;
                            },
                            [this](const std::optional<QString>& message) {
                                if (message) erreur(*message);
                            },
                            [this](const QString& message) { erreur(message); });
                    }
                    suite();
                },
                [suite](const QString&) { suite(); });
        });
}

void VenteScreen::_dialogImpression(int folioId, std::function<void()> suite)
{
    const InstantaneVente s = *encaissement_.instantane();
    const QDateTime enregistreeLe = enregistreeLe_;
    dialogueChoix(
        this, QStringLiteral("dialogueImpression"), QStringLiteral("✔ Folio N°%1 enregistré").arg(folioId),
        QStringLiteral("Voulez-vous imprimer le ticket ?"),
        {QStringLiteral("Ignorer"), QStringLiteral("Facture A4/A5"), QStringLiteral("Aperçu"), QStringLiteral("Imprimer")},
        [this, s, folioId, enregistreeLe, suite](const QString& choix) {
            if (choix.isEmpty() || choix == QStringLiteral("Ignorer")) {
                suite();
                return;
            }
            _lireReglagesDocuments(
                [this, s, folioId, enregistreeLe, choix, suite](const ReglagesDocuments& lu) {
                    RecuVenteData recu = s.recu(folioId, enregistreeLe, lu.config);
                    const TicketPrinterConfig& impr = lu.impression;
                    const QString clientNom = s.clientNomRecu();
                    const double total = s.montants.totalApresRemise;
                    if (choix == QStringLiteral("Imprimer")) {
                        if (impr.reporterTicketsSurPc) {
                            if (dependances_.operations.relais)
                                dependances_.operations.relais(this, folioId, TypesImpression::ticketVente, total,
                                                               clientNom);
                        } else {
                            lancerTache(
                                this,
                                [f = dependances_.operations.imprimerVente, recu]() -> std::optional<QString> {
                                    return f ? f(recu) : std::nullopt;
                                },
                                [this](const std::optional<QString>& message) {
                                    if (message) erreur(*message);
                                },
                                [this](const QString& message) { erreur(message); });
                        }
                        suite();
                    } else if (choix == QStringLiteral("Aperçu")) {
                        apercuVenteTicket(this, recu, impr.formatPapier, impr.piedTicket, impr.pdfPolice,
                                          impr.pdfMargeDroiteMm, impr.pdfMargeMm, impr.pdfTaille);
                        suite();
                    } else {
                        recu.config.formatFacture = impr.factureSecondaireFormat;
                        dialogueChoix(
                            this, QStringLiteral("dialogueFacture"), QStringLiteral("Facture A4/A5"), QString(),
                            {QStringLiteral("Annuler"), QStringLiteral("Aperçu"), QStringLiteral("Imprimer")},
                            [this, recu, impr, folioId, total, clientNom, suite](const QString& c) {
                                if (c == QStringLiteral("Aperçu")) {
                                    apercuRecuVente(this, recu);
                                } else if (c == QStringLiteral("Imprimer")) {
                                    if (impr.reporterFacturesSurPc) {
                                        if (dependances_.operations.relais)
                                            dependances_.operations.relais(this, folioId, TypesImpression::factureA4A5,
                                                                           total, clientNom);
                                    } else {
                                        _imprimerFactureA4A5(recu, impr.factureSecondaireImprimante);
                                    }
                                }
                                suite();
                            });
                    }
                },
                [this, suite](const QString& message) {
                    erreur(message);
                    suite();
                });
        });
}

// The shop's settings and this PC's printer settings that a receipt or a ticket needs, read
// on a worker; `echec` gets the message of a failed read.
void VenteScreen::_lireReglagesDocuments(std::function<void(const ReglagesDocuments&)> succes,
                                         std::function<void(const QString&)> echec)
{
    lancerTache(
        this,
        [c = dependances_.source.config, i = dependances_.source.configImpression] {
            return ReglagesDocuments{c ? c() : ConfigCave::vide(), i ? i() : TicketPrinterConfig{}};
        },
        std::move(succes), std::move(echec));
}

void VenteScreen::_imprimerFactureA4A5(const RecuVenteData& recu, const QString& imprimante)
{
    const QString nomTravail = QStringLiteral("Recu_Folio_%1").arg(recu.folioId);
    if (imprimante.isEmpty()) {
        // The system print dialog, with the document built off the GUI thread.
        lancerTache(
            this, [recu] { return DocumentsPdf::genererRecuPdf(recu); },
            [this, nomTravail](const QByteArray& pdf) {
                dialoguesDocument()->imprimer(this, pdf, nomTravail, [this](std::optional<QString> message) {
                    if (message) erreur(QStringLiteral("Erreur impression facture : ") + *message);
                });
            },
            [this](const QString& message) { erreur(QStringLiteral("Erreur impression facture : ") + message); });
        return;
    }
    lancerTache(
        this,
        [recu, imprimante, nomTravail]() -> std::optional<QString> {
            const auto pont = TicketPrinterService::composition().pont;
            if (!pont || !pont->imprimantes().contains(imprimante))
                return QStringLiteral("Imprimante \"%1\" introuvable").arg(imprimante);
            try {
                pont->imprimerPdf(imprimante, DocumentsPdf::genererRecuPdf(recu), nomTravail,
                                  TicketPrinterService::composition().delais.travailSysteme);
            } catch (const EchecTravailSysteme& e) {
                return QStringLiteral("Erreur impression facture : ") + e.raison;
            }
            return std::nullopt;
        },
        [this](const std::optional<QString>& message) {
            if (message) erreur(*message);
        },
        [this](const QString& message) { erreur(QStringLiteral("Erreur impression facture : ") + message); });
}

void VenteScreen::_reset()
{
    _viderPanier();
    etat_.reinitialiserClient();
    produitSelectionne_.reset();
    saisie_->effacer();
    modeleProduits_->setSelection(std::nullopt);
    paiement_->reinitialiser();
    entete_->synchroniser();
    _initRemise(); // the next sale starts with the default discount again
    LignesAfficheur accueil = EtatVente::accueil(nomBoutique_);
    accueil.montant = 0;
    _afficheur(accueil);
}

// ---------------------------------------------------------------------------------------
// Parked carts

void VenteScreen::_mettreEnAttente()
{
    if (etat_.panier().estVide() || !encaissement_.enSaisie()) return;
    if (encaissement_.carteApprouvee()) {
        erreur(QStringLiteral("Un paiement carte approuvé attend son enregistrement : encaissez ce panier avant de le "
                              "mettre en attente."));
        return;
    }
    const TicketEnAttente ticket = ReglesTicketsAttente::ticket(etat_.panier(), etat_.modePaiement(),
                                                                etat_.nomPassage(), Horloge::maintenant());
    barreTickets_->setVerrouille(true);
    lancerTache(
        this, [store = tickets_, ticket] { return store->ajouter(ticket); },
        [this](bool ecrit) {
            barreTickets_->setVerrouille(false);
            _reset();
            if (ecrit) information(QStringLiteral("Panier mis en attente"));
            else
                erreur(QStringLiteral("Panier mis en attente, mais il n'a pas pu être enregistré sur ce poste : il sera "
                                      "perdu à la fermeture du programme."));
            Q_EMIT ticketMisEnAttente();
        },
        [this](const QString& message) {
            barreTickets_->setVerrouille(false);
            erreur(message);
        });
}

void VenteScreen::_ouvrirTicketsEnAttente()
{
    if (const std::optional<QString> refus = encaissement_.refusRemplacement()) {
        erreur(*refus);
        return;
    }
    dialogueTicketsAttente(this, *tickets_, [this](const std::optional<TicketEnAttente>& choix) {
        if (choix) _reprendreTicket(*choix);
    });
}

void VenteScreen::_reprendreTicket(const TicketEnAttente& ticket)
{
    // The cart in place must not be replaced while it is checked out or holds a card share
    // the terminal approved: that share would be recorded for the resumed cart.
    if (const std::optional<QString> refus = encaissement_.refusRemplacement()) {
        erreur(*refus);
        return;
    }
    const ReglesTicketsAttente::Reprise r = ReglesTicketsAttente::reprendre(ticket, etat_.produits());
    // A resumed cart keeps its parked mode: the automatic mode rule waits for the next change.
    etat_.panier().remplacer(r.lignes);
    if (!r.modePaiement.isEmpty()) etat_.setModePaiement(r.modePaiement);
    entete_->synchroniser();
    if (!large_) _selectionnerOnglet(1);
    else ongletMobile_ = 1;
    majMontants();
    information(ReglesTicketsAttente::messageReprise(r.ignores));
    // The cart taken back leaves the parked list; a removal not written is said, since the
    // ticket would come back at the next start.
    lancerTache(
        this, [store = tickets_, id = ticket.id] { return store->supprimer(id); },
        [this](bool ecrit) {
            if (!ecrit) erreur(TicketsAttenteService::messageSuppressionNonEnregistree());
        },
        [this](const QString&) { erreur(TicketsAttenteService::messageSuppressionNonEnregistree()); });
}

// ---------------------------------------------------------------------------------------
// Credit note

void VenteScreen::_nouvelAvoir()
{
    if (!encaissement_.enSaisie()) return;
    const std::optional<int> caisse = dependances_.caisseId ? dependances_.caisseId() : std::nullopt;
    const std::optional<int> user = dependances_.utilisateurId ? dependances_.utilisateurId() : std::nullopt;
    dialogueNouvelAvoir(
        this,
        // Under the token the dialog keeps for its entry.
        [f = dependances_.operations.creerAvoir, caisse, user](const SaisieNouvelAvoir& s,
                                                               const QString& jeton) -> std::optional<Avoir> {
            return f ? f(caisse, s.client, user, s.motif, s.montant, s.notes, jeton) : std::nullopt;
        },
        [this](const Avoir& avoir) {
            information(QStringLiteral("Avoir créé"));
            Q_EMIT avoirCree(avoir.id);
            _lireReglagesDocuments(
                [this, a = avoir](const ReglagesDocuments& lu) {
                    apercuAvoirTicket(this, a, lu.config, lu.impression.formatPapier, lu.impression.piedTicket,
                                      lu.impression.pdfPolice, lu.impression.pdfMargeMm, lu.impression.pdfTaille);
                },
                [](const QString&) {});
        },
        // The till being closed (CaisseVerrouilleeException) and any other failure.
        [this](const QString& message) {
            erreur(message.isEmpty() ? QStringLiteral("Erreur lors de la création") : message);
        });
}
