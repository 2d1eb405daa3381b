/*
 * Runs the screen of a sale station, where a cart is prepared and sent to a cash desk, and where
 * the station's pending sales are listed. The constructor fills in missing dependencies, builds
 * the widgets, then looks up the station assigned to this computer; once found, several reads
 * start together and the last answer applies them all at once. The models, the header, the product
 * list and the quick entry share etat_, so it is updated before they are refreshed. generation_
 * makes the answers of an overtaken load harmless, and encaissement_ decides when the cart, the
 * client and the desk are locked. The same widgets serve the wide and the narrow layout, moved
 * from one to the other when the width crosses a threshold.
 */
#include "screens/vente/poste_vente_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/corps_vente.h"
#include "screens/vente/dialogue_peremption.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_panier.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/peripheriques_reels.h"
#include "screens/vente/saisie_rapide.h"
#include "services/base/auth_service.h"
#include "services/clients/clients_service.h"
#include "services/base/parametres_service.h"
#include "services/base/poste_local_service.h"
#include "services/base/services_application.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

constexpr int dureeMessage = 3000;

} // namespace

// The results of one load, gathered until the last read has answered. The callbacks share it
// through a shared_ptr, so it lives as long as one of them is pending, even when a newer load has
// started.
struct PosteVenteScreen::Chargement : LectureVente {
    QList<Caisse> caisses;
    QList<VenteEnAttente> ventes;
    QString erreurVentes; // why the pending sales could not be read
    // Answers still awaited: the source's own reads plus the two started in _chargerDonnees (desks
    // and pending sales). If the source made 4 reads, the count would start at 6 and the sixth
    // answer would bring it to 0. A read added there must raise the 2: too low a count applies the
    // load early, too high a count leaves the loading page up.
    int restants = SourceVente::lectures + 2;
};

// Binds each dependency to the application's services. The lambdas keep plain pointers to the
// database and login services and build a short-lived service object per call, so the
// ServicesApplication must outlive the screen and its running tasks.
DependancesPosteVente DependancesPosteVente::services(ServicesApplication& services)
{
    DatabaseService* db = &services.db;
    AuthService* auth = &services.auth;
    DependancesPosteVente d;
    d.source = SourceVente::services(services.db);
    // Replaces the product reader with the sale station's own, so it has to come after the
    // assignment of the whole source.
    d.source.produits = [db] { return VentePosteService(*db).getProduits(); };
    d.posteAssigne = [] { return PosteLocalService::getPosteAssigne(); };
    d.postesVente = [db] { return ParametresService(*db).getPostesTravail(true, QStringLiteral("vente")); };
    d.caisses = [db] { return ParametresService(*db).getCaisses(true); };
    d.ventesEnAttente = [db](int poste) { return VentePosteService(*db).getVentesEnAttentePoste(poste); };
    d.envoyer = [db](const VentePosteService::DonneesVenteEnAttente& v) {
        return VentePosteService(*db).creerVenteEnAttente(v);
    };
    d.renvoyer = [db](const VentePosteService::DonneesRenvoi& v) { return VentePosteService(*db).modifierEtRenvoyer(v); };
    d.reprendre = [db](int id) { return VentePosteService(*db).reprendreVente(id); };
    d.annuler = [db](int id) { return VentePosteService(*db).annulerVenteEnAttente(id); };
    d.detail = [db](int id) { return VentePosteService(*db).getDetailVente(id); };
    // Searches the list of getClients(true) one by one; an id that is not in it gives none rather
    // than an error.
    d.clientParId = [db](int id) -> std::optional<Client> {
        for (const Client& c : ClientsService(*db).getClients(true))
            if (c.id == id) return c;
        return std::nullopt;
    };
    d.utilisateurId = [auth] { return auth->userId(); };
    // This screen takes the display and the scale from the set; the drawer and the terminal are
    // left aside.
    const PeripheriquesVente reels = peripheriquesReels();
    if (reels.afficheur) d.afficheur = reels.afficheur;
    if (reels.balance) d.balance = reels.balance;
    return d;
}

PosteVenteScreen::PosteVenteScreen(ServicesApplication& services, QWidget* parent)
    : PosteVenteScreen(DependancesPosteVente::services(services), parent)
{
}

// Whatever the caller left empty gets a default first, because the callbacks dereference the
// display and the scale without a test. The widgets come next, and the loading last, since it
// switches pages that must already exist.
PosteVenteScreen::PosteVenteScreen(DependancesPosteVente dependances, QWidget* parent)
    : QWidget(parent), dependances_(std::move(dependances))
{
    setObjectName(QStringLiteral("posteVenteScreen"));
    if (!dependances_.afficheur) dependances_.afficheur = std::make_shared<AfficheurVente>();
    if (!dependances_.balance) dependances_.balance = std::make_shared<BalanceVente>();
    if (!dependances_.demandePeremption) dependances_.demandePeremption = demanderVenteProduitPerime;
    etat_.setNomPassageDefaut(nomPassageDefaut);
    construire();
    _initialiser();
}

PosteVenteScreen::~PosteVenteScreen()
{
    // The widgets go before the models they read.
    delete pages_;
    // Deleted by hand while etat_ still exists: left to QWidget's destructor, the children would
    // go after this class's members, and the models, created first, before the widgets. A deleted
    // child leaves its parent's list, so nothing is deleted twice.
    delete modelePanier_;
    delete modeleProduits_;
}

// ---------------------------------------------------------------------------------------
// Building

void PosteVenteScreen::construire()
{
    modeleProduits_ = new ModeleProduitsVente(etat_, false, this);
    modelePanier_ = new ModelePanier(etat_, this);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    racine->addWidget(pages_);

    // Must stay the first page added: majPage shows the loading page by its index 0, the two
    // others by their pointer.
    pages_->addWidget(pageChargementVente(pages_));

    pageNonConfigure_ = construireNonConfigure();
    pages_->addWidget(pageNonConfigure_);

    pagePrete_ = new QWidget(pages_);
    auto* prete = new QVBoxLayout(pagePrete_);
    prete->setContentsMargins(0, 0, 0, 0);
    prete->setSpacing(0);
    auto* barre = new QWidget(pagePrete_);
    auto* lb = new QHBoxLayout(barre);
    lb->setContentsMargins(12, 6, 12, 6);
    nomPoste_ = libelleBrut(new QLabel(barre));
    nomPoste_->setObjectName(QStringLiteral("nomPoste"));
    nomPoste_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    badgeAttente_ = new QLabel(barre);
    badgeAttente_->setObjectName(QStringLiteral("badgeEnAttente"));
    badgeAttente_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 8px;")
                                     .arg(roleCouleur(RoleCouleur::attention).plein.name(), roleCouleur(RoleCouleur::attention).surPlein.name()));
    lb->addWidget(nomPoste_);
    lb->addStretch();
    lb->addWidget(badgeAttente_);
    prete->addWidget(barre);
    onglets_ = new QTabBar(pagePrete_);
    onglets_->setObjectName(QStringLiteral("ongletsPoste"));
    onglets_->setExpanding(true);
    onglets_->addTab(QStringLiteral("Nouvelle vente"));
    onglets_->addTab(QStringLiteral("Mes ventes en attente (0)"));
    prete->addWidget(onglets_);
    pagesOnglets_ = new QStackedWidget(pagePrete_);
    prete->addWidget(pagesOnglets_, 1);
    // Connected after the tabs are added and the page stack exists, because adding the first tab
    // already emits currentChanged and the slot uses pagesOnglets_.
    connect(onglets_, &QTabBar::currentChanged, this, &PosteVenteScreen::_selectionnerOnglet);
    pages_->addWidget(pagePrete_);

    // "Nouvelle vente" scrolls over its footer, which stays in view in the wide layout.
    auto* nouvelleVente = new QWidget(pagesOnglets_);
    basNouvelleVente_ = new QVBoxLayout(nouvelleVente);
    basNouvelleVente_->setContentsMargins(0, 0, 0, 0);
    basNouvelleVente_->setSpacing(0);
    basNouvelleVente_->addWidget(defilementPageVente(construireNouvelleVente(), nouvelleVente), 1);
    // The pages go in the order of the tabs, since _selectionnerOnglet uses the tab's index as the
    // page's index.
    pagesOnglets_->addWidget(nouvelleVente);
    pagesOnglets_->addWidget(construireMesVentes());

    // The total, the send button and the tab's count follow the cart model's signals, so code that
    // changes the cart does not have to refresh them itself.
    auto suivrePanier = [this] {
        majPied();
        majBadgePanier();
    };
    connect(modelePanier_, &QAbstractItemModel::rowsInserted, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::rowsRemoved, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::modelReset, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::dataChanged, this, suivrePanier);

    // The starting value does not decide the first layout: the cart panel is not in a column yet,
    // which makes majDisposition place everything. majPied comes after, as it also locks or
    // unlocks the header, the list, the entry and the cart, which must all be built.
    large_ = false;
    majDisposition();
    majPied();
    majPage();
}

// "Nouvelle vente": the correction banner, the header, the product list, the quick entry, the
// cart and the footer that sends to a cash desk.
QWidget* PosteVenteScreen::construireNouvelleVente()
{
    pageNouvelle_ = new QWidget(pagesOnglets_);
    pageNouvelle_->setObjectName(QStringLiteral("pageNouvelleVente"));
    auto* colonne = new QVBoxLayout(pageNouvelle_);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    bandeau_ = new QWidget(pageNouvelle_);
    bandeau_->setObjectName(QStringLiteral("bandeauCorrection"));
    bandeau_->setAttribute(Qt::WA_StyledBackground);
    bandeau_->setStyleSheet(QStringLiteral("#bandeauCorrection { background: %1; }")
                                .arg(roleCouleur(RoleCouleur::attention).pale.name()));
    auto* lband = new QHBoxLayout(bandeau_);
    lband->setContentsMargins(12, 6, 12, 6);
    texteBandeau_ = new QLabel(bandeau_);
    texteBandeau_->setWordWrap(true);
    annulerCorrection_ = new QPushButton(QStringLiteral("Annuler la correction"), bandeau_);
    annulerCorrection_->setObjectName(QStringLiteral("boutonAnnulerCorrection"));
    lband->addWidget(texteBandeau_, 1);
    lband->addWidget(annulerCorrection_);
    // Giving up a correction goes through emptying the cart, so it is refused while a send is
    // running, like other changes to the cart.
    connect(annulerCorrection_, &QPushButton::clicked, this, [this] {
        if (!saisieRefusee()) _viderPanier();
    });
    bandeau_->hide();
    colonne->addWidget(bandeau_);
    titre_ = titreVente(pageNouvelle_);
    colonne->addWidget(titre_);

    // The clients are passed as a call and not as a list, so the header gets the current clients_
    // when it asks, after a load has replaced them. A change of client can alter the title, the
    // lot mode and the footer, hence the three updates; other header changes only recheck the lot
    // mode.
    entete_ = new EnteteVente(etat_, [this] { return clients_; },
                              optionsEntete,
                              {.clientChange =
                                   [this] {
                                       majTitre();
                                       suivreLot();
                                       majPied();
                                   },
                               .changement =
                                   [this] { suivreLot(); },
                               .nouvelAvoir = {},
                               .codeSoumis = [this](const QString& code) { _rechercherParCodeBarre(code); }},
                              pageNouvelle_);
    colonne->addWidget(entete_);
    colonne->addWidget(regleVente(pageNouvelle_));

    liste_ = listeProduitsVente(*modeleProduits_, etat_, [this](const StockProduit& p) { _selectionnerProduit(p); },
                                pageNouvelle_);
    saisie_ = saisieRapideVente(etat_, produitSelectionne_,
                                {.ajouter = [this] { _ajouterLigne(); },
                                 .peser =
                                     [this] {
                                         // saisie_ is read through this at the time of the
                                         // weighing: the pointer is not assigned yet while the
                                         // quick entry is being built with this callback.
                                         peserDansSaisie(this, dependances_.balance, *saisie_,
                                                         [this](const QString& m) { erreur(m); });
                                     },
                                 .rechercherCode = [this](const QString& c) { _rechercherParCodeBarre(c); }},
                                pageNouvelle_);
    // A keystroke in a quantity field writes straight to the cart, while the stepper and the end
    // of the typing go through setPanierQte. Keep the two paths apart: a half-typed number, such
    // as the 1 of 12, is not yet the quantity meant.
    panier_ = new PanneauPanier(*modelePanier_,
                                {.saisieQuantite = [this](int i, double q) { etat_.panier().definirQuantite(i, q); },
                                 .definirQuantite = [this](int i, double q) { setPanierQte(i, q); },
                                 .supprimer = [this](int i) { supprimerLigne(i); }},
                                pageNouvelle_);
    // The list, the entry, the cart and the footer have no place yet at this point; majDisposition
    // puts them in the body, or under it, according to the width.
    pied_ = construirePied();

    corps_ = new CorpsVente(QStringLiteral("ongletsProduitsPanier"), pageNouvelle_);
    colonne->addWidget(corps_, 1);
    ongletsEtroits_ = corps_->onglets();
    connect(ongletsEtroits_, &QTabBar::currentChanged, corps_->pagesEtroit(), &QStackedWidget::setCurrentIndex);
    return pageNouvelle_;
}

// "Mes ventes en attente": this station's folios waiting at a cash desk, refreshed by F5.
QWidget* PosteVenteScreen::construireMesVentes()
{
    pageMesVentes_ = new QWidget(pagesOnglets_);
    pageMesVentes_->setObjectName(QStringLiteral("pageMesVentes"));
    auto* lm = new QVBoxLayout(pageMesVentes_);
    lm->setContentsMargins(0, 0, 0, 0);
    auto* outils = new QHBoxLayout;
    outils->setContentsMargins(16, 8, 16, 0);
    outils->addStretch();
    actualiser_ = new QPushButton(QStringLiteral("Actualiser"), pageMesVentes_);
    actualiser_->setObjectName(QStringLiteral("boutonActualiser"));
    actualiser_->setToolTip(QStringLiteral("Actualiser (F5)"));
    actualiser_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    outils->addWidget(actualiser_);
    lm->addLayout(outils);
    // The button and F5 load silently, so the list stays on screen until the new data is there.
    // The retry of the failure panel further down is not silent and brings back the loading page.
    connect(actualiser_, &QPushButton::clicked, this, [this] { _chargerDonnees(true); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), pageMesVentes_);
    // F5 works when the focus is in this page or one of its children, so it does not reload in the
    // middle of typing a new sale.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { _chargerDonnees(true); });
    pileMesVentes_ = new QStackedWidget(pageMesVentes_);
    auto* vide = new QLabel(QStringLiteral("Aucune vente en attente"), pileMesVentes_);
    vide->setObjectName(QStringLiteral("aucuneVenteEnAttente"));
    vide->setAlignment(Qt::AlignCenter);
    pileMesVentes_->addWidget(vide);
    auto* defilement = new QScrollArea(pileMesVentes_);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    listeMesVentes_ = new QWidget;
    colonneMesVentes_ = new QVBoxLayout(listeMesVentes_);
    colonneMesVentes_->setContentsMargins(16, 16, 16, 16);
    colonneMesVentes_->setSpacing(8);
    // The stretch at the end takes the spare height, which keeps a short list of sales packed at
    // the top.
    colonneMesVentes_->addStretch();
    defilement->setWidget(listeMesVentes_);
    pileMesVentes_->addWidget(defilement);
    lm->addWidget(pileMesVentes_, 1);
    echecMesVentes_ = EchecChargement::sur(pileMesVentes_, [this] { _chargerDonnees(false); });
    echecMesVentes_->setObjectName(QStringLiteral("echecMesVentes"));
    return pageMesVentes_;
}

QWidget* PosteVenteScreen::construireNonConfigure()
{
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("posteNonConfigure"));
    auto* l = new QVBoxLayout(page);
    l->addStretch();
    auto* icone = new QLabel(page);
    icone->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    icone->setAlignment(Qt::AlignCenter);
    l->addWidget(icone);
    auto* titre = new QLabel(QStringLiteral("Ce poste n'est pas encore configuré"), page);
    titre->setProperty("role", "titre");
    titre->setAlignment(Qt::AlignCenter);
    l->addWidget(titre);
    auto* texte = new QLabel(QStringLiteral("Demandez à un gérant ou administrateur d'assigner cet ordinateur\n"
                                            "à un poste de vente, dans Paramètres > Poste de travail."),
                             page);
    texte->setProperty("role", "secondaire");
    texte->setAlignment(Qt::AlignCenter);
    texte->setWordWrap(true);
    l->addWidget(texte);
    reessayer_ = new QPushButton(QStringLiteral("Réessayer"), page);
    reessayer_->setObjectName(QStringLiteral("boutonReessayer"));
    l->addWidget(reessayer_, 0, Qt::AlignCenter);
    l->addStretch();
    // Starts again from the station lookup, so an assignment made in the meantime is picked up
    // without rebuilding the screen.
    connect(reessayer_, &QPushButton::clicked, this, [this] { _initialiser(); });
    return page;
}

// Creates the footer's parts without a layout: majDisposition gives it a row or a column and
// replaces that layout whenever the form changes.
QWidget* PosteVenteScreen::construirePied()
{
    auto* pied = new QWidget(pageNouvelle_);
    pied->setObjectName(QStringLiteral("piedNouvelleVente"));
    total_ = new QLabel(pied);
    total_->setObjectName(QStringLiteral("totalPied"));
    total_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    choixCaisse_ = new QComboBox(pied);
    choixCaisse_->setObjectName(QStringLiteral("choixCaisse"));
    choixCaisse_->setPlaceholderText(QStringLiteral("Envoyer à la caisse"));
    choixCaisse_->setToolTip(QStringLiteral("Envoyer à la caisse"));
    // activated is emitted for a choice made by the user and not for setCurrentIndex, so majPied
    // can restore the shown desk without coming back here.
    connect(choixCaisse_, &QComboBox::activated, this, [this](int i) {
        if (saisieRefusee()) return;
        const QVariant id = choixCaisse_->itemData(i);
        // An entry without data counts as no desk chosen.
        caisseChoisie_ = id.isValid() ? std::optional<int>(id.toInt()) : std::nullopt;
    });
    envoyer_ = new QPushButton(QStringLiteral("Envoyer à la caisse"), pied);
    envoyer_->setObjectName(QStringLiteral("boutonEnvoyer"));
    envoyer_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    anneauEnvoi_ = new AnneauBouton(envoyer_, 16, AppTheme::courant().primaire);
    anneauEnvoi_->setObjectName(QStringLiteral("anneauEnvoi"));
    // The ring in the button's text colour.
    suivreTheme(anneauEnvoi_, [this](const AppTheme& t) {
        anneauEnvoi_->setCouleur(t.sombre ? t.primaire.lighter(150) : t.primaire);
    });
    connect(envoyer_, &QPushButton::clicked, this, [this] { _envoyerALaCaisse(); });
    return pied;
}

// Loading wins over the rest, then the missing station. A silent load leaves chargement_ alone and
// so keeps the current page.
void PosteVenteScreen::majPage()
{
    if (chargement_) pages_->setCurrentIndex(0);
    else if (!poste_) pages_->setCurrentWidget(pageNonConfigure_);
    else pages_->setCurrentWidget(pagePrete_);
}

void PosteVenteScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    majDisposition();
}

// Three cases. Still wide: only the list's width is worked out again. Still narrow: nothing to
// move. First call or change of form: the parts are taken out, the footer's layout is rebuilt and
// everything is placed anew. Without the early returns, each pixel of a window resize would
// rebuild the layout.
void PosteVenteScreen::majDisposition()
{
    const int w = width();
    const bool large = w >= largeurCorpsLarge;
    entete_->setLargeurEcran(w);
    // True until the cart panel has been put in a column, which forces the first layout even
    // though large may equal large_.
    const bool premiere = corps_->horsColonnes(panier_);
    if (large && !premiere && large == large_) {
        liste_->setFixedWidth(corps_->largeurListe(w));
        return;
    }
    if (large == large_ && !premiere) return;
    large_ = large;

    // The parts leave their old places before they are put in the new ones; the footer is also
    // taken out of the page's bottom, where the wide form keeps it.
    corps_->retirer({liste_, saisie_, panier_, pied_});
    basNouvelleVente_->removeWidget(pied_);
    // The footer: one row from 700 px, a column of full-width parts below.
    delete pied_->layout();
    // A widget takes a new layout only when it has none, hence the deletion just before. Deleting
    // a layout does not delete its widgets, so the total, the chooser and the button are simply
    // added again. On the first call there is no layout and the deletion does nothing.
    if (large) {
        auto* l = new QHBoxLayout(pied_);
        l->setContentsMargins(12, 8, 12, 8);
        l->addWidget(total_, 1);
        l->addWidget(choixCaisse_);
        l->addWidget(envoyer_);
        choixCaisse_->setFixedWidth(200);
        envoyer_->setFixedSize(170, 56);
    } else {
        auto* l = new QVBoxLayout(pied_);
        l->setContentsMargins(12, 8, 12, 8);
        l->addWidget(total_);
        l->addWidget(choixCaisse_);
        l->addWidget(envoyer_);
        // setFixedWidth sets both the minimum and the maximum, so both are released here.
        // Otherwise the chooser would stay 200 px wide and the button 170 px after a passage
        // through the wide form; the button's height is fixed again, from 56 to 52.
        choixCaisse_->setMinimumWidth(0);
        choixCaisse_->setMaximumWidth(QWIDGETSIZE_MAX);
        envoyer_->setMinimumWidth(0);
        envoyer_->setMaximumWidth(QWIDGETSIZE_MAX);
        envoyer_->setFixedHeight(52);
    }

    corps_->placerListe(liste_, large, w);
    if (large) {
        corps_->colonneDroite()->addWidget(saisie_);
        corps_->colonneDroite()->addWidget(panier_, 1);
        // Under the page, across it: the total and the send button never scroll away.
        basNouvelleVente_->addWidget(pied_);
        panier_->setDefilant(true);
        liste_->setFixedWidth(corps_->largeurListe(w)); // the column's parts are in it now
    } else {
        // The quick entry shows in "Panier" even with no product selected.
        corps_->colonnePanier()->insertWidget(0, saisie_);
        corps_->colonnePanier()->insertWidget(1, panier_);
        corps_->colonnePanier()->insertWidget(2, pied_);
        panier_->setDefilant(false);
    }
    corps_->montrer(large);
    // Qt hides a widget that changes parent, so the moved parts are shown again. The desk chooser
    // is not among them because majPied decides whether it is visible.
    for (QWidget* part : {static_cast<QWidget*>(liste_), static_cast<QWidget*>(saisie_),
                          static_cast<QWidget*>(panier_), pied_})
        part->show();
}

void PosteVenteScreen::_selectionnerOnglet(int onglet)
{
    // Setting the tab emits currentChanged, which calls this method again; the second call finds
    // the tab already in place, so it stops there. It can therefore be called from code as well as
    // by a click.
    if (onglets_->currentIndex() != onglet) onglets_->setCurrentIndex(onglet);
    pagesOnglets_->setCurrentIndex(onglet);
}

void PosteVenteScreen::majBadgePanier()
{
    const int n = etat_.panier().taille();
    // The cart is tab 1 of the narrow layout: with 3 it reads "Panier (3)", with 0 just "Panier".
    ongletsEtroits_->setTabText(1, n > 0 ? QStringLiteral("Panier (%1)").arg(n) : QStringLiteral("Panier"));
}

// Rebuilds the whole footer from the state, so it can be called after any change and as often as
// needed. It also updates the correction banner and ends with the lock, which keeps the button and
// the locked widgets in step.
void PosteVenteScreen::majPied()
{
    total_->setText(QStringLiteral("Total  %1").arg(Formatters::montant(etat_.panier().total())));
    // The chooser shows only when the settings leave the choice of the desk to the seller.
    const bool choisie = config_.routageCaisse == QStringLiteral("choisie");
    choixCaisse_->setVisible(choisie);
    envoyer_->setText(folioCorrection_ ? QStringLiteral("Renvoyer à la caisse") : QStringLiteral("Envoyer à la caisse"));
    // True both while the send runs and after an unknown outcome, whereas the ring turns only in
    // the first case. The button also needs a cart that is not empty.
    const bool enCours = !encaissement_.enSaisie();
    // The ring while the send runs; after an unknown outcome the button only stays disabled.
    anneauEnvoi_->occuper(encaissement_.enEnregistrement(), style()->standardIcon(QStyle::SP_ArrowRight));
    envoyer_->setEnabled(!enCours && !etat_.panier().estVide());
    // The chooser shows the chosen desk, none at first.
    int index = -1;
    // findData answers -1 for a desk that is not in the list, which shows the placeholder as if
    // none were chosen.
    if (caisseChoisie_) index = choixCaisse_->findData(*caisseChoisie_);
    choixCaisse_->setCurrentIndex(index);
    bandeau_->setVisible(folioCorrection_.has_value());
    if (folioCorrection_)
        texteBandeau_->setText(QStringLiteral("Correction de la vente N°%1 renvoyée par la caisse").arg(*folioCorrection_));
    majVerrou();
}

void PosteVenteScreen::majVerrou()
{
    // While a send runs or its outcome is unknown, the cart, the client and the desk stay
    // as they were sent.
    const bool enCours = !encaissement_.enSaisie();
    entete_->setVerrouille(enCours);
    liste_->setEnabled(!enCours);
    saisie_->setEnabled(!enCours);
    panier_->setEnabled(!enCours);
    choixCaisse_->setEnabled(!enCours);
    annulerCorrection_->setEnabled(!enCours);
}

// Guards the actions that change the cart or the desk, in addition to the widgets disabled by
// majVerrou. When it answers true the user has already been told, and the caller must return
// without changing anything.
bool PosteVenteScreen::saisieRefusee()
{
    if (encaissement_.saisieAutorisee()) return false;
    erreur(QStringLiteral("Envoi en cours : le panier ne peut pas changer avant son issue."));
    return true;
}

void PosteVenteScreen::majTitre()
{
    titre_->setText(etat_.modeCompte() ? QStringLiteral("Vente — Client à compte") : QStringLiteral("Vente — Standard"));
}

// Called at each header change, so it compares with the mode last shown and reloads the rows and
// columns of the product list only when lot sale was switched on or off.
void PosteVenteScreen::suivreLot()
{
    if (etat_.venteEnLot() == lotAffiche_) return;
    lotAffiche_ = etat_.venteEnLot();
    modeleProduits_->rafraichir();
    liste_->majColonnes();
}

// ---------------------------------------------------------------------------------------
// Loading

void PosteVenteScreen::_initialiser()
{
    chargement_ = true;
    // Each start takes a new number and its answers compare theirs with the current one. If a
    // second start takes 2 while the first is still running, the answer carrying 1 is dropped.
    // _chargerDonnees uses the same counter, so either method overtakes the other.
    const int generation = ++generation_;
    majPage();
    // The common ending when no station is assigned, when it does not qualify and when the lookup
    // fails: the page for an unconfigured station, and the signal, so that whoever waits for the
    // end of the loading is released.
    auto pasDePoste = [this] {
        poste_.reset();
        chargement_ = false;
        majPage();
        Q_EMIT chargementTermine();
    };
    // The task works on a copy of the dependencies and does not touch the screen's members.
    lancerTache(
        this,
        [d = dependances_]() -> std::optional<PosteTravail> {
            const std::optional<int> assigne = d.posteAssigne ? d.posteAssigne() : std::nullopt;
            if (!assigne) return std::nullopt;
            const QList<PosteTravail> postes = d.postesVente ? d.postesVente() : QList<PosteTravail>{};
            // The assigned id alone is not enough: the station must still be listed, active and of
            // type "vente". Otherwise the computer counts as not configured.
            for (const PosteTravail& p : postes)
                if (p.id == *assigne && p.actif && p.type == QStringLiteral("vente")) return p;
            return std::nullopt;
        },
        [this, generation, pasDePoste](const std::optional<PosteTravail>& poste) {
            if (generation != generation_) return;
            if (!poste) {
                pasDePoste();
                return;
            }
            poste_ = poste;
            nomPoste_->setText(poste->nom);
            // This load is not silent, so chargement_ stays true and the loading page remains
            // until the data is applied.
            _chargerDonnees();
        },
        [this, generation, pasDePoste](const QString& message) {
            qDebug().noquote() << "PosteVenteScreen._initialiser error:" << message;
            // The failure is logged in any case, but an overtaken lookup must not change the page.
            if (generation == generation_) pasDePoste();
        });
}

// Starts all the reads together and applies them in one go when the last has answered, so the
// screen does not show new products with old settings. Without a station there is nothing to load.
void PosteVenteScreen::_chargerDonnees(bool silent)
{
    if (!poste_) return;
    const int generation = ++generation_;
    if (!silent) {
        chargement_ = true;
        majPage();
    }
    actualiser_->setEnabled(false);
    auto c = std::make_shared<Chargement>();
    auto fin = [this, c, silent, generation] {
        // The decrement comes first in the condition, so answers are counted even for an overtaken
        // load, which then ends without being applied. The count is a plain int and the ending
        // touches widgets, so the callbacks must run on the screen's thread.
        if (--c->restants == 0 && generation == generation_) appliquerChargement(*c, silent);
    };
    // A failed read counts as an answer and leaves its field at its default value; one failure
    // therefore does not hold back the other results.
    auto echec = [fin](const QString& message) {
        qDebug().noquote() << "PosteVenteScreen._chargerDonnees error:" << message;
        fin();
    };
    const int posteId = poste_->id;
    // The source must call either fin or echec once for each of its reads, or the count does not
    // reach zero at the right time.
    dependances_.source.lire(this, c, fin, echec);
    lancerTache(this, [f = dependances_.caisses] { return f ? f() : QList<Caisse>{}; },
                [c, fin](QList<Caisse> v) { c->caisses = std::move(v); fin(); }, echec);
    lancerTache(this, [f = dependances_.ventesEnAttente, posteId] { return f ? f(posteId) : QList<VenteEnAttente>{}; },
                [c, fin](QList<VenteEnAttente> v) { c->ventes = std::move(v); fin(); },
                [c, echec](const QString& message) {
                    // Stored before echec is called, because echec may be the last answer and
                    // apply the load at once, which reads this message.
                    c->erreurVentes = message;
                    echec(message);
                });
}

void PosteVenteScreen::appliquerChargement(const Chargement& c, bool silent)
{
    // The shared state and the copies kept here are filled first and the widgets refreshed
    // afterwards, since the models and the header read them while refreshing.
    etat_.setProduits(c.produits);
    // Clients that could not be read again stay as they were read before.
    if (c.erreurClients.isEmpty()) clients_ = c.clients;
    etat_.setReservations(c.reservations);
    etat_.setReglages(ReglagesVente::depuis(c.config));
    etat_.setConfigImpression(c.impression);
    config_ = c.config;
    caisses_ = c.caisses;
    ventes_ = c.ventes;
    // After a failed read ventes_ is empty, just as when no sale is waiting; this flag tells the
    // two apart.
    ventesIllisibles_ = !c.erreurVentes.isEmpty();
    if (c.erreurVentes.isEmpty()) echecMesVentes_->cacher();
    else echecMesVentes_->montrer(c.erreurVentes);
    reglages_ = ReglagesSaisieVente::depuis(c.impression);
    chargement_ = false;

    // Clearing the chooser loses the shown desk; majPied, further down, selects caisseChoisie_
    // again in the new list.
    choixCaisse_->clear();
    for (const Caisse& caisse : caisses_) choixCaisse_->addItem(caisse.nom, caisse.id);
    entete_->setCodeBarreActif(reglages_.codeBarreActif);
    entete_->setPays(trouverPays(c.config.pays));
    entete_->synchroniser();
    modeleProduits_->rafraichir();
    modelePanier_->rafraichir();
    liste_->setErreurChargement(c.erreurListe(), [this] { _chargerDonnees(false); });
    entete_->setEchecClients(c.erreurClients, [this] { _chargerDonnees(false); });
    liste_->majColonnes();
    actualiser_->setEnabled(true);
    majEnTete();
    majMesVentes();
    majPied();
    majPage();
    (void)silent;
    accueil();
    // The exchange empties the request before the tab is opened, so it serves once and the next
    // load leaves the user's tab alone.
    if (ongletApresChargement_) _selectionnerOnglet(*std::exchange(ongletApresChargement_, std::nullopt));
    // Put off to the event loop, once the page change is done. The visibility test keeps a load
    // that ends in the background from taking the focus, and with this as context the call is
    // dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) focusPremierChamp();
    });
    Q_EMIT chargementTermine();
}

void PosteVenteScreen::majEnTete()
{
    // A count that could not be read is not zero: "—" in the tab and no badge until a read succeeds.
    if (ventesIllisibles_) {
        onglets_->setTabText(1, QStringLiteral("Mes ventes en attente (—)"));
        badgeAttente_->setVisible(false);
        return;
    }
    const int n = int(ventes_.size());
    onglets_->setTabText(1, QStringLiteral("Mes ventes en attente (%1)").arg(n));
    badgeAttente_->setText(QStringLiteral("%1 en attente").arg(n));
    // With 3 sales both the tab and the badge give the number; with 0 the tab still says (0) but
    // the badge disappears.
    badgeAttente_->setVisible(n > 0);
}

void PosteVenteScreen::afficher(const LignesAfficheur& l)
{
    // Dereferenced without a test: the constructor has put a display that sends nothing where none
    // was given.
    envoyerAfficheurVente(*dependances_.afficheur, l);
}

void PosteVenteScreen::accueil()
{
    // Needs config_ to be set, as the greeting takes its name from it; a load therefore calls it
    // after storing the settings.
    afficher(EtatVente::accueil(config_.nom));
}

// With bar codes active the focus goes to the code field, so a scan can start without a click;
// otherwise to the product search.
void PosteVenteScreen::focusPremierChamp()
{
    if (reglages_.codeBarreActif) entete_->champCodeBarre()->setFocus();
    else liste_->champRecherche()->setFocus();
}

void PosteVenteScreen::erreur(const QString& message)
{
    SnackBar::afficher(this, message, SnackBar::Type::erreur, dureeMessage);
}

void PosteVenteScreen::information(const QString& message)
{
    SnackBar::afficher(this, message, SnackBar::Type::infoMarque, dureeMessage);
}
