/*
 * Assembles the sale screen and keeps its parts in step: products, clients and settings are read
 * off the GUI thread, and the header, product list, cart and payment are refreshed from what was
 * read. One constructor turns the application's services into a set of functions and passes it to
 * the other, which does the work. A load starts five reads together and keeps the loading page
 * until the last has answered, failures included. The parts are built once, and a resize moves
 * them between columns and tabs. Later refreshes read one piece again and keep the previous value
 * when they fail.
 */
#include "screens/vente/vente_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/tache.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "services/lien_tablette/transport_tablette.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/corps_vente.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/vente/dialogue_peremption.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_panier.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/panneau_paiement.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/peripheriques_reels.h"
#include "screens/vente/saisie_rapide.h"
#include "screens/vente/tickets_attente_vente.h"
#include "services/base/auth_service.h"
#include "services/vente/avoirs_service.h"
#include "services/caisse/caisse_service.h"
#include "services/clients/clients_service.h"
#include "services/base/database_service.h"
#include "services/base/lecture_longue.h"
#include "services/vente/livraison_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "services/vente/vente_service.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Used by erreur and information alike, so that both kinds of message stay as long.
constexpr int dureeMessage = 3000;

} // namespace

// The lambdas share ownership of the three services, which therefore live as long as a copy of the
// source does. The database is not owned and must outlive those copies. The settings service is
// made anew for each read.
SourceVente SourceVente::services(DatabaseService& db)
{
    auto vente = std::make_shared<VenteService>(db);
    auto clients = std::make_shared<ClientsService>(db);
    auto livraison = std::make_shared<LivraisonService>(db);
    DatabaseService* base = &db;
    return SourceVente{
        .produits =
            [vente, base] {
                // A failed read (its own text logged by the service) is told in the sale screen's
                // words: what to check, the tablet first when it is the one that went away.
                try {
                    return vente->getProduits();
                } catch (const std::exception&) {
                    // The link is tested when the read has failed, not when it starts, so the
                    // message speaks of the connection as it is at that moment.
                    throw Erreur(messageProduitsIndisponibles(base->modeClientTablette() && !base->connecte()));
                }
            },
        .clients = [clients] { return clients->getClients(); },
        .config = [base] { return ParametresService(*base).getConfig(); },
        .configImpression =
            [] {
                // A printer configuration that cannot be read becomes the default one, so a
                // printer problem is logged here and does not reach the page as a failed load.
                try {
                    return *TicketPrinterService::config();
                } catch (const std::exception& e) {
                    qDebug().noquote() << "TicketPrinterService.config error:" << messageErreur(e);
                    return TicketPrinterConfig{};
                }
            },
        .reservations = [livraison] { return livraison->getReservations(); },
        .client = [clients](int id) { return clients->lireClient(id); },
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

// The database operations build their service for the length of one call, so nothing is kept
// between two calls. The database and the application are held as plain pointers and must outlive
// this set.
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
        .baseOccupee = [db] { return LectureLongue::enCours(*db); },
    };
}

DependancesVente DependancesVente::depuis(ServicesApplication& services)
{
    DependancesVente d;
    d.source = SourceVente::services(services.db);
    d.operations = OperationsVente::services(services);
    AuthService* auth = &services.auth;
    // Till, user and cashier name are functions, not values: a change in the session after the
    // screen opened is seen at the next call. accesCaisses, in contrast, is worked out once, from
    // the session as it is now.
    d.caisseId = [auth] { return auth->caisseId(); };
    d.utilisateurId = [auth] { return auth->userId(); };
    d.caissierNom = [auth] { return auth->userNomComplet(); };
    d.accesCaisses = AccesCaisses::pour(auth->session(), {});
    const PeripheriquesVente reels = peripheriquesReels();
    // A device missing from the real set is not copied over what d already holds; the screen's
    // constructor fills the pointers still null.
    if (reels.afficheur) d.afficheur = reels.afficheur;
    if (reels.balance) d.balance = reels.balance;
    if (reels.tiroir) d.tiroir = reels.tiroir;
    if (reels.tpe) d.tpe = reels.tpe;
    return d;
}

// What one load has gathered, with the number of answers still awaited. That number must equal the
// number of reads lire starts: too high, the loading page would never go; too low, the result
// would be applied before the last answer.
struct VenteScreen::Chargement : LectureVente {
    int restants = SourceVente::lectures;
};

VenteScreen::VenteScreen(ServicesApplication& services, QWidget* parent)
    : VenteScreen(DependancesVente::depuis(services), parent)
{
}

VenteScreen::VenteScreen(DependancesVente dependances, QWidget* parent)
    : QWidget(parent), dependances_(std::move(dependances))
{
    setObjectName(QStringLiteral("venteScreen"));
    // Fills in the missing devices before anything is built or read. Past these lines the four
    // pointers are set, which is why _afficheur can dereference its own without a test.
    if (!dependances_.afficheur) dependances_.afficheur = std::make_shared<AfficheurVente>();
    if (!dependances_.balance) dependances_.balance = std::make_shared<BalanceVente>();
    if (!dependances_.tiroir) dependances_.tiroir = std::make_shared<TiroirVente>();
    if (!dependances_.tpe) dependances_.tpe = std::make_shared<TpeVente>();
    // A store given with the dependencies wins over the default one. It must be set before
    // construire, whose bar is built on it.
    tickets_ = dependances_.tickets ? dependances_.tickets : TicketsAttenteService::vente();
    if (!dependances_.demandePeremption) dependances_.demandePeremption = demanderVenteProduitPerime;
    construire();
    // Comes after construire because it switches the pages at once and fills the widgets when the
    // reads end.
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
    // A payment field that has the focus loses it as the pages go: nothing of this screen,
    // half destroyed by then, may answer it.
    paiement_->oublierRappels();
    delete pages_;
    // Both models are children of this screen, but Qt deletes children in the base class
    // destructor, which runs after etat_ is gone. Hence the explicit deletes.
    delete modelePanier_;
    delete modeleProduits_;
}

ChampCodeBarre* VenteScreen::champCodeBarre() const
{
    return entete_->champCodeBarre();
}

// True as well when no caisseId function was given. The till is asked for at each call, so one
// assigned later is seen.
bool VenteScreen::sansCaisse() const
{
    return !dependances_.caisseId || !dependances_.caisseId().has_value();
}

// ---------------------------------------------------------------------------------------
// Building

void VenteScreen::construire()
{
    // The models come before the views because the list and the cart panel take them by reference.
    modeleProduits_ = new ModeleProduitsVente(etat_, true, this);
    modelePanier_ = new ModelePanier(etat_, this);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    racine->addWidget(pages_);

    // majPage picks this page by its index 0, so it must stay the first one added.
    pages_->addWidget(pageChargementVente(pages_));

    caisseRequise_ = new CaisseRequiseView(pages_, dependances_.accesCaisses);
    pages_->addWidget(caisseRequise_);

    pageVente_ = new QWidget(pages_);
    pageVente_->setObjectName(QStringLiteral("pageVente"));
    auto* colonne = new QVBoxLayout(pageVente_);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    titre_ = titreVente(pageVente_);
    colonne->addWidget(titre_);

    // The header asks for the clients through a function instead of receiving a list, so it finds
    // the new ones after a reload without being handed them.
    entete_ = new EnteteVente(etat_, [this] { return clients_; }, {},
                              {.clientChange =
                                   [this] {
                                       majTitre();
                                       suivreLot();
                                       majMontants();
                                       // The list was read when the page opened: the balance
                                       // of the client chosen is read again.
                                       if (etat_.client() && etat_.client()->id > 0)
                                           _rafraichirClient(etat_.client()->id);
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
    liste_ = listeProduitsVente(*modeleProduits_, etat_, [this](const StockProduit& p) { _selectionnerProduit(p); },
                                pageVente_);
    saisie_ = saisieRapideVente(etat_, produitSelectionne_,
                                {.ajouter = [this] { _ajouterLigne(); },
                                 .peser = [this] { _peserProduit(); },
                                 .rechercherCode = [this](const QString& c) { _rechercherParCodeBarre(c); }},
                                pageVente_);
    // Two routes for a quantity: saisieQuantite writes straight into the cart, and the model's
    // signals bring the totals along; definirQuantite goes through _setPanierQte, the route of a
    // finished change.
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
    construireLigneTpe();

    // The scrolling page, and under it the narrow layout's checkout bar, which never scrolls away
    // however tall the header grows (its options and client row unfolded).
    cadreVente_ = new QWidget(pages_);
    auto* cadre = new QVBoxLayout(cadreVente_);
    cadre->setContentsMargins(0, 0, 0, 0);
    cadre->setSpacing(0);
    defilementVente_ = defilementPageVente(pageVente_, cadreVente_);
    cadre->addWidget(defilementVente_, 1);
    pages_->addWidget(cadreVente_);

    // Needs cadreVente_, whose layout receives the checkout bar, and paiement_, whose button lends
    // its look to the narrow one.
    construireCorps(colonne);

    // The totals follow every change of the cart, a typed quantity and a re-pricing included;
    // the automatic payment mode waits for a finished change (an add, a quantity set, a removal).
    auto suivrePanier = [this] {
        majTotal();
        majBadge();
    };
    // The model reports adds, removals, resets and changed values by separate signals. Without
    // dataChanged, for example, a quantity edited in place would leave the old total on show.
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

// The line under the cart that tells of a card payment approved by the terminal whose sale is
// not recorded yet, with the way to say it was cancelled on the terminal.
void VenteScreen::construireLigneTpe()
{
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
        // Tested at the click and again in the answer: the confirmation replies later, through a
        // callback, and the checkout may have left its entry state meanwhile. Cancelling the card
        // then would act on a sale already moving on.
        if (!encaissement_.enSaisie()) return;
        demanderConfirmation(this, QStringLiteral("Paiement carte"),
                             QStringLiteral("Confirmez-vous que ce paiement a été annulé sur le TPE ?"),
                             QStringLiteral("Confirmer"), [this](bool oui) {
                                 if (!oui || !encaissement_.enSaisie()) return;
                                 encaissement_.annulerCarte();
                                 majTpe();
                             });
    });
}

// The body under the header: the columns of the wide layout, the tabs of the narrow one with
// the cart's badge, and the narrow layout's checkout bar.
void VenteScreen::construireCorps(QVBoxLayout* colonne)
{
    corps_ = new CorpsVente(QStringLiteral("ongletsVente"), pageVente_);
    corps_->setObjectName(QStringLiteral("corpsVente"));
    colonne->addWidget(corps_, 1);
    // Created here without a place of its own: majDisposition puts it in the column with the other
    // parts.
    regleDroite_ = regleVente(corps_->colonneDroite()->parentWidget());
    regleDroite_->setObjectName(QStringLiteral("regleSaisie"));
    onglets_ = corps_->onglets();
    badge_ = new QLabel(onglets_);
    badge_->setObjectName(QStringLiteral("badgePanier"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumWidth(18);
    const TeinteRole& badge = roleCouleur(RoleCouleur::badge);
    badge_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 0 5px;")
                              .arg(badge.plein.name(), badge.surPlein.name()));
    onglets_->setTabButton(1, QTabBar::RightSide, badge_);
    badge_->hide();
    regleSaisie_ = regleVente(corps_->colonnePanier()->parentWidget());
    reglePaiement_ = regleVente(corps_->colonnePanier()->parentWidget());
    // Narrow: the checkout button stands in a bar under the page.
    barreEncaisser_ = new QWidget(cadreVente_);
    barreEncaisser_->setObjectName(QStringLiteral("barreEncaisser"));
    barreEncaisser_->setFixedHeight(hauteurBarreEncaisser);
    auto* be = new QHBoxLayout(barreEncaisser_);
    be->setContentsMargins(12, 6, 12, 6);
    encaisserEtroit_ = new BoutonIconeDessus(PanneauPaiement::iconeEncaisser(), QStringLiteral("Encaisser"), barreEncaisser_);
    encaisserEtroit_->setObjectName(QStringLiteral("boutonEncaisserEtroit"));
    // Icon size and style are taken from the panel's button so that the two look alike. They are
    // copied once, so a later change to that button does not follow.
    encaisserEtroit_->setIconSize(paiement_->boutonEncaisser()->iconSize());
    encaisserEtroit_->setMinimumHeight(44);
    encaisserEtroit_->setStyleSheet(paiement_->boutonEncaisser()->styleSheet());
    // The sum to pay stays in view beside the button, whatever the tab and its scrolling.
    totalEtroit_ = new QLabel(barreEncaisser_);
    totalEtroit_->setObjectName(QStringLiteral("totalEtroit"));
    totalEtroit_->setTextFormat(Qt::PlainText);
    QFont gras = totalEtroit_->font();
    gras.setBold(true);
    totalEtroit_->setFont(gras);
    be->addWidget(totalEtroit_, 1);
    be->addWidget(encaisserEtroit_, 1);
    // Goes under the scroll area, which has the stretch, so the bar keeps its fixed height at the
    // bottom while the page above gives way.
    cadreVente_->layout()->addWidget(barreEncaisser_);
    barreEncaisser_->hide();
    connect(encaisserEtroit_, &QPushButton::clicked, this, [this] { _encaisser(); });
    connect(onglets_, &QTabBar::currentChanged, this, &VenteScreen::_selectionnerOnglet);
}

// Loading comes first, then the missing till, then the sale: a post without a till still sees the
// loading page while a load runs. Must be called after chargement_ or the till changes, since
// nothing here watches them.
void VenteScreen::majPage()
{
    if (chargement_) pages_->setCurrentIndex(0);
    else if (sansCaisse()) pages_->setCurrentWidget(caisseRequise_);
    else pages_->setCurrentWidget(cadreVente_);
}

void VenteScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    majDisposition();
}

void VenteScreen::majDisposition()
{
    const int w = width();
    const bool compact = height() < hauteurCompacte;
    // Height counts as much as width: a low window gets the tabs however wide it is.
    const bool large = w >= largeurCorpsLarge && !compact;
    entete_->setLargeurEcran(w);
    entete_->setReplie(compact);
    // Before the early return, because the list's width follows the window even while the
    // arrangement stays the same.
    if (large) liste_->setFixedWidth(corps_->largeurListe(w));

    // Nothing has to move when both flags are unchanged, unless the cart panel is still outside
    // the columns, as on the first call; then the parts are placed even if the flags happen to
    // match.
    if (large == large_ && compact == compact_ && !corps_->horsColonnes(panier_)) return;
    large_ = large;
    compact_ = compact;

    // The parts leave their old places before they enter the new ones. They are moved, not
    // rebuilt, so a price half typed or a cart scrolled down is not lost by turning the screen.
    corps_->retirer({liste_, saisie_, regleDroite_, panier_, paiement_, regleSaisie_, reglePaiement_, barreTickets_,
                     ligneTpe_});
    corps_->placerListe(liste_, large, w);
    if (large) {
        QVBoxLayout* colonne = corps_->colonneDroite();
        colonne->addWidget(saisie_);
        colonne->addWidget(regleDroite_);
        colonne->addWidget(barreTickets_);
        colonne->addWidget(panier_, 1);
        colonne->addWidget(ligneTpe_);
        colonne->addWidget(paiement_);
        // One checkout button at a time: the panel's own in the wide layout, the one in
        // barreEncaisser_ in the narrow.
        paiement_->setAvecBouton(true);
        panier_->setDefilant(true);
        // The narrow layout may have hidden these two for want of a product; the wide one shows
        // them with or without.
        for (QWidget* part : {static_cast<QWidget*>(saisie_), regleDroite_}) part->show();
        corps_->montrer(true);
        liste_->setFixedWidth(corps_->largeurListe(w)); // the column's parts are in it now
    } else {
        QVBoxLayout* colonne = corps_->colonnePanier();
        // Inserted at places 0 to 6 rather than appended, so that the parts stand ahead of
        // whatever else the column holds.
        colonne->insertWidget(0, saisie_);
        colonne->insertWidget(1, regleSaisie_);
        colonne->insertWidget(2, barreTickets_);
        colonne->insertWidget(3, panier_);
        colonne->insertWidget(4, reglePaiement_);
        colonne->insertWidget(5, ligneTpe_);
        colonne->insertWidget(6, paiement_);
        paiement_->setAvecBouton(false);
        // Low but wide: the cart scrolls by itself and takes the tab's height left by the
        // payment, so that its last line and the total show together.
        panier_->setDefilant(compact);
        colonne->setStretchFactor(panier_, compact ? 1 : 0);
        // In the tab, the strip and its rule show once a product is chosen; before that their
        // height goes to the rest.
        saisie_->setVisible(produitSelectionne_.has_value());
        regleSaisie_->setVisible(produitSelectionne_.has_value());
        corps_->montrer(false);
        // Brings back the tab used last, which ongletMobile_ remembers through a stay in the wide
        // layout.
        _selectionnerOnglet(ongletMobile_);
    }
    barreEncaisser_->setVisible(!large);
    liste_->show();
    panier_->show();
    paiement_->show();
    barreTickets_->show();
    // ligneTpe_ is left out of the show() calls above because it depends on the card payment: the
    // decision is majTpe's.
    majTpe();
}

// Reached from a tab click and from code. Called by code, setCurrentIndex emits currentChanged and
// this method runs a second time; the indexes are equal by then, so it sets the same page again
// and stops.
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
    // Comes last because setTabButton shows the widget it is given: done earlier, an empty cart
    // would display a "0".
    badge_->setVisible(n > 0);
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

// ---------------------------------------------------------------------------------------
// Loading

void SourceVente::lire(QObject* contexte, std::shared_ptr<LectureVente> lecture, std::function<void()> fin,
                       std::function<void(const QString&)> echec) const
{
    // A task ends in fin or in echec, which lets the caller count the answers. The function is
    // copied into the task, so the task does not reach back into this source while it runs, and an
    // unset function yields an empty value. Results are stored before fin() is called, because the
    // last fin() uses them together.
    lancerTache(contexte, [f = produits] { return f ? f() : QList<StockProduit>{}; },
                [lecture, fin](QList<StockProduit> v) { lecture->produits = std::move(v); fin(); },
                [lecture, echec](const QString& message) {
                    lecture->erreurProduits = message;
                    echec(message);
                });
    lancerTache(contexte, [f = clients] { return f ? f() : QList<Client>{}; },
                [lecture, fin](QList<Client> v) { lecture->clients = std::move(v); fin(); },
                [lecture, echec](const QString& message) {
                    lecture->erreurClients = message;
                    echec(message);
                });
    // Settings and reservations share one error text, and the first failure keeps it: if both
    // fail, the second message is passed to echec without replacing the first.
    const auto echecReglages = [lecture, echec](const QString& message) {
        if (lecture->erreurReglages.isEmpty()) lecture->erreurReglages = message;
        echec(message);
    };
    lancerTache(contexte, [f = config] { return f ? f() : ConfigCave::vide(); },
                [lecture, fin](ConfigCave v) { lecture->config = std::move(v); fin(); }, echecReglages);
    // A failure here goes to echec without leaving a text in lecture: it counts as an answer, and
    // impression keeps its default.
    lancerTache(contexte, [f = configImpression] { return f ? f() : TicketPrinterConfig{}; },
                [lecture, fin](TicketPrinterConfig v) { lecture->impression = std::move(v); fin(); }, echec);
    lancerTache(contexte, [f = reservations] { return f ? f() : QMap<int, double>{}; },
                [lecture, fin](QMap<int, double> v) { lecture->reservations = std::move(v); fin(); }, echecReglages);
}

void VenteScreen::_charger()
{
    chargement_ = true;
    majPage();
    // A new object for each load, so the late answers of an earlier one count down their own total
    // and not this one's.
    auto c = std::make_shared<Chargement>();
    auto fin = [this, c] {
        // With five reads of which two fail, the result is applied at the fifth answer, whatever
        // the order. The count has no lock: it relies on these callbacks running one after another
        // on the GUI thread, where they also touch the widgets.
        if (--c->restants == 0) appliquerChargement(*c);
    };
    // A failure is logged and then counted like a success. Without this fin() one failed read
    // would leave the loading page up for good.
    auto echec = [fin](const QString& message) {
        qDebug().noquote() << "VenteScreen._charger error:" << message;
        fin();
    };
    dependances_.source.lire(this, c, fin, echec);
}

// Runs once per load with whatever was read. A failed read leaves its default in c, so a failed
// product read empties the list, which then carries the error. The state is filled before the
// widgets are refreshed, because they draw from it.
void VenteScreen::appliquerChargement(const Chargement& c)
{
    etat_.setProduits(c.produits);
    // Clients that could not be read again stay as they were read before.
    if (c.erreurClients.isEmpty()) clients_ = c.clients;
    etat_.setReservations(c.reservations);
    etat_.setReglages(ReglagesVente::depuis(c.config));
    etat_.setConfigImpression(c.impression);
    nomBoutique_ = c.config.nom;
    paysBoutique_ = trouverPays(c.config.pays);
    reglages_ = ReglagesSaisieVente::depuis(c.impression);
    // Cleared before majPage below, which would otherwise keep the loading page.
    chargement_ = false;

    entete_->setCodeBarreActif(reglages_.codeBarreActif);
    entete_->setPays(paysBoutique_);
    entete_->synchroniser();
    modeleProduits_->rafraichir();
    modelePanier_->rafraichir();
    // The retry offered in the list runs the whole load again, while the one for the clients, just
    // below, reads the clients alone.
    liste_->setErreurChargement(c.erreurListe(), [this] { _charger(); });
    entete_->setEchecClients(c.erreurClients, [this] { rechargerClients(); });
    liste_->majColonnes();
    majPage();

    // Needs the settings already in etat_, where the default discount is found.
    _initRemise();
    _afficheur(EtatVente::accueil(nomBoutique_));
    // Put off to the next turn of the event loop, after the page switch has taken effect. A screen
    // that is hidden by then leaves the focus where it is. With this as context, the call is
    // dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) _focusPremierChamp();
    });
    Q_EMIT chargementTermine();
}

// Reads the clients without the loading page, so the sale under way stays in view. A success takes
// the warning away with an empty message; a failure leaves clients_ untouched and offers this same
// method as the retry.
void VenteScreen::rechargerClients()
{
    lancerTache(
        this, [f = dependances_.source.clients] { return f ? f() : QList<Client>{}; },
        [this](QList<Client> clients) {
            clients_ = std::move(clients);
            entete_->setEchecClients({}, {});
        },
        [this](const QString& message) { entete_->setEchecClients(message, [this] { rechargerClients(); }); });
}

void VenteScreen::_initRemise()
{
    remisePourcent_ = ReglesVente::texteRemiseDefaut(etat_.reglages().remiseDefautPct);
    // The panel gets an empty text when the default is not above 0, so its field is left blank
    // rather than showing a zero discount; remisePourcent_ keeps the text in both cases. The
    // cart's total goes along with it.
    paiement_->initialiserRemise(etat_.reglages().remiseDefautPct > 0 ? remisePourcent_ : QString(),
                                 etat_.panier().total());
    majMontants();
}

void VenteScreen::_focusPremierChamp()
{
    if (reglages_.codeBarreActif) champCodeBarre()->setFocus();
    else liste_->champRecherche()->setFocus();
}

// Reads the products alone and leaves the loading page out, so the screen stays usable meanwhile.
// On success the new list replaces the old one in etat_ before the model is refreshed from it.
void VenteScreen::_rafraichirStock()
{
    lancerTache(
        this, [f = dependances_.source.produits] { return f ? f() : QList<StockProduit>{}; },
        [this](QList<StockProduit> produits) {
            etat_.setProduits(std::move(produits));
            modeleProduits_->rafraichir();
        },
        [this](const QString& message) {
            qDebug().noquote() << "VenteScreen._rafraichirStock error:" << message;
            // The stock shown is the one before the sale: the list says so until a load reads it.
            liste_->setErreurChargement(message, [this] { _charger(); });
        });
}

void VenteScreen::_rafraichirReservations()
{
    lancerTache(
        this, [f = dependances_.source.reservations] { return f ? f() : QMap<int, double>{}; },
        [this](QMap<int, double> reservations) {
            // The map is replaced, not merged, so a product absent from the new one no longer
            // counts as reserved.
            etat_.setReservations(std::move(reservations));
            modeleProduits_->rafraichir();
        },
        [this](const QString& message) {
            qDebug().noquote() << "VenteScreen._rafraichirReservations error:" << message;
            // The stock shown would count the sale's reservations wrongly: as for the stock.
            liste_->setErreurChargement(message, [this] { _charger(); });
        });
}

void VenteScreen::_rafraichirClient(int clientId)
{
    // This read is optional: without it the balances stay as the client list brought them.
    if (!dependances_.source.client) return;
    lancerTache(
        this, [f = dependances_.source.client, clientId] { return f(clientId); },
        [this, clientId](const std::optional<Client>& lu) {
            // A client no longer found changes nothing: the entry already in the list is kept.
            if (!lu) return;
            // The list takes the new balance in any case, the selected client under conditions,
            // since another may have been picked while the read ran. An answer for client 7 that
            // comes after client 9 was chosen updates 7 in the list and leaves the amounts on
            // screen alone.
            for (Client& c : clients_)
                if (c.id == clientId) c.solde = lu->solde;
            // A checkout under way keeps the amounts it took.
            if (!encaissement_.enSaisie() || !etat_.client() || etat_.client()->id != clientId) return;
            // The balance alone is replaced, on a copy that is then set again; the other details
            // stay as they were when the client was chosen. The amounts are recomputed because
            // they can depend on that balance.
            Client choisi = *etat_.client();
            choisi.solde = lu->solde;
            etat_.setClient(choisi);
            majMontants();
        },
        [](const QString& message) {
            // Fallback: the balance read with the page stays; a sale on a credit spent meanwhile is refused by its write.
            qDebug().noquote() << "VenteScreen._rafraichirClient error:" << message;
        });
}

void VenteScreen::_clientARechoisir()
{
    // Taken before the lines below clear the choice, because the refresh at the end still needs
    // it. An id of 0 or less is not read again.
    const std::optional<int> id =
        etat_.client() && etat_.client()->id > 0 ? std::optional<int>(etat_.client()->id) : std::nullopt;
    // In account mode the search is cleared through etat_; otherwise the client is simply removed.
    // The header, title, list and amounts are then brought in line with the emptied choice.
    if (etat_.modeCompte()) etat_.effacerRechercheClient();
    else etat_.setClient(std::nullopt); // a walk-in customer is looked up again at the next checkout
    entete_->synchroniser();
    majTitre();
    suivreLot();
    majMontants();
    // The fresh balance goes into clients_, so the next choice of this client starts from it.
    if (id) _rafraichirClient(*id);
}

void VenteScreen::_afficheur(const LignesAfficheur& l)
{
    envoyerAfficheurVente(*dependances_.afficheur, l);
}

void VenteScreen::erreur(const QString& message)
{
    SnackBar::afficher(this, message, SnackBar::Type::erreur, dureeMessage);
}

void VenteScreen::information(const QString& message)
{
    SnackBar::afficher(this, message, SnackBar::Type::infoMarque, dureeMessage);
}
