/*
 * Builds the till's collection screen: a queue of pending sales on one side, the chosen sale with
 * its lines and payment fields on the other, and keeps that queue fresh. The constructor settles
 * the user and the till, builds the widgets once, then starts a first load and a timer that
 * repeats it silently; without a till it stops at a page saying so. Each load runs as a task on
 * copied values and comes back through appliquerChargement, which replaces the shared settings,
 * sales and clients, reconciles the open folio with the new queue and then refreshes both panes.
 * Loads are numbered so that a late answer cannot overwrite a newer one. Edits in the payment
 * fields lead to majMontants, while the event filter handles focus, taps and the unit shown inside
 * a field.
 */
#include "screens/vente/caisse_encaissement_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/tache.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/echec_chargement.h"
#include "screens/vente/caisse_encaissement_interne.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/vente/peripheriques_reels.h"
#include "services/base/auth_service.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/clients/clients_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// The screen's life, its layout and the loading of the pending folios. The selection and the
// amounts: caisse_encaissement_saisie; cancelling, sending back and the collection:
// caisse_encaissement_collecte; the tickets: caisse_encaissement_impression.

using namespace EncaissementCaisse;

QLabel* EncaissementCaisse::libelle(const QString& texte, QWidget* parent, bool gras, double echelle)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    QFont f = l->font();
    f.setBold(gras);
    if (echelle != 1.0) f.setPointSizeF(f.pointSizeF() * echelle);
    l->setFont(f);
    return l;
}

// Sets the text colour for every palette group, as it stands at the time of the call. A label that
// must follow a theme change has to be coloured again, as vousLuiDevez_ is through suivreTheme.
void EncaissementCaisse::colorer(QLabel* l, const QColor& couleur)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, couleur);
    l->setPalette(p);
}

namespace {

// One row of the payment column: a 120 px label, then its content.
QWidget* rangee(const QString& texte, QWidget* contenu, QWidget* parent, QLabel** etiquette = nullptr)
{
    auto* ligne = new QWidget(parent);
    auto* h = new QHBoxLayout(ligne);
    h->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(texte, ligne);
    l->setFixedWidth(120);
    h->addWidget(l);
    h->addWidget(contenu, 1);
    // The optional out-pointer hands the caption to a caller that needs it later; the row keeps
    // ownership through the widget tree.
    if (etiquette) *etiquette = l;
    return ligne;
}

// An amount field whose unit is a small label laid inside it. The label starts at the top left
// corner and reaches its place when eventFilter sees the field shown or resized, so a field with a
// suffix needs this screen's event filter installed. An empty suffix adds no label and no margin.
QLineEdit* champMontant(QWidget* parent, const QString& suffixe, const QString& texte = QString())
{
    auto* c = new QLineEdit(texte, parent);
    c->setAlignment(Qt::AlignRight);
    c->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (!suffixe.isEmpty()) {
        auto* s = new QLabel(suffixe, c);
        colorer(s, CouleursVente::gris());
        // Reserves the suffix's width plus 8 px so that digits stop before it; placerSuffixe puts
        // the label 6 px from the edge, which leaves 2 px between the two. A 30 px suffix reserves
        // 38 px.
        c->setTextMargins(0, 0, s->sizeHint().width() + 8, 0);
        s->setObjectName(QStringLiteral("suffixe"));
        // Without this a click on the unit would land on the label instead of putting the cursor
        // in the field.
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        s->move(0, 0);
    }
    return c;
}

// Keeps a field's suffix at its right edge.
void placerSuffixe(QLineEdit* c)
{
    // Fields built without a suffix have no such child and are left as they are.
    if (auto* s = c->findChild<QLabel*>(QStringLiteral("suffixe"))) {
        s->adjustSize();
        // Right edge less 6 px, centred in height: in a 120 by 30 field, a 32 by 16 label goes to
        // x = 82, y = 7.
        s->move(c->width() - s->width() - 6, (c->height() - s->height()) / 2);
    }
}

// A two-way choice: the chosen side filled in the brand colour.
void styleChoix(QPushButton* b)
{
    // The :checked rule below depends on the button being checkable. The brand colour is written
    // into the style sheet as it is at this moment, %1 being replaced in both places.
    b->setCheckable(true);
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 12px; } "
                                    "QPushButton:checked { background: %1; color: palette(highlighted-text); border: 1px solid %1; }")
                         .arg(AppTheme::courant().primaire.name()));
}

} // namespace

// What one load brings back, handed over as a whole so that settings, sales and clients change
// together. A default-made one stands for "nothing read" when the first load fails.
struct CaisseEncaissementScreen::Chargement {
    ConfigCave config;
    QList<VenteAEncaisser> ventes;
    QList<Client> clients;
};

// Wires the screen to the running application. The callables keep pointers into the services,
// which must therefore outlive the screen. The encaisser callable is not set here; the constructor
// supplies one from the database if it is empty.
DependancesEncaissement DependancesEncaissement::depuis(ServicesApplication& services)
{
    DependancesEncaissement d;
    d.db = &services.db;
    AuthService* auth = &services.auth;
    // These ask the session when called instead of keeping a value: charger asks for the till
    // again at each load.
    d.caisseId = [auth] { return auth->caisseId(); };
    d.userId = [auth] { return auth->userId(); };
    d.userNomComplet = [auth] { return auth->userNomComplet(); };
    d.accesCaisses = AccesCaisses::pour(auth->session(), {});
    const PeripheriquesVente reels = peripheriquesReels();
    // Replaced just when the real devices provide a drawer; otherwise the value the structure
    // starts with stays.
    if (reels.tiroir) d.tiroir = reels.tiroir;
    // The lambda returns by value, so the caller gets its own copy of the printing settings.
    d.configImpression = [] { return *TicketPrinterService::config(); };
    d.imprimerVente = [](const RecuVenteData& recu) { return TicketPrinterService::imprimerVente(recu); };
    d.imprimerAvoir = [](const Avoir& avoir, const ConfigCave& config) {
        return TicketPrinterService::imprimerAvoir(avoir, config);
    };
    ServicesApplication* s = &services;
    d.relayer = [s](QWidget* contexte, int id, const QString& type, double montant, const OptionsRelais& options) {
        enfilerImpressionRelais(contexte, *s, id, type, montant, options);
    };
    return d;
}

CaisseEncaissementScreen::CaisseEncaissementScreen(ServicesApplication& services, QWidget* parent)
    : CaisseEncaissementScreen(DependancesEncaissement::depuis(services), parent)
{
}

CaisseEncaissementScreen::CaisseEncaissementScreen(DependancesEncaissement dependances, QWidget* parent)
    : QWidget(parent), dep_(std::move(dependances))
{
    // A collection function given by the caller wins; the service is the fallback and needs a
    // database. The lambda keeps the pointer, not the screen, and creates a service for each call.
    if (!dep_.encaisser && dep_.db) {
        DatabaseService* db = dep_.db;
        dep_.encaisser = [db](const CaisseEncaissementService::DonneesEncaissement& e) {
            return CaisseEncaissementService(*db).encaisserAvecAvoir(e);
        };
    }
    userId_ = dep_.userId ? dep_.userId() : std::nullopt;
    // Worked out before construire, which picks the opening page from it. The test is on the
    // presence of an id, not its value, so a till numbered 0 counts as a till. A missing callable
    // counts as no till.
    sansCaisse_ = !(dep_.caisseId && dep_.caisseId());
    construire();
    if (sansCaisse_) {
        // Nothing will be loaded, so the loading state is closed here and no timer is created; the
        // destructor has to cope with a null minuterie_.
        chargement_ = false;
        return;
    }
    charger();
    minuterie_ = new QTimer(this);
    minuterie_->setInterval(intervalleRechargementMs);
    // Silent, so the queue is not swapped for the waiting page at each tick. It also retries a
    // first load that failed: the failure stays in view until a load succeeds.
    connect(minuterie_, &QTimer::timeout, this, [this] { charger(true); });
    minuterie_->start();
}

CaisseEncaissementScreen::~CaisseEncaissementScreen()
{
    if (minuterie_) minuterie_->stop();
    // The folio held is released even though the screen is going away; nobody waits for it.
    if (selection_) lacherFolio(selection_->id);
}

void CaisseEncaissementScreen::lacherFolio(int id) const
{
    // A lock is released in the name of a user, so without a user or a database there is nothing
    // to do.
    if (!userId_ || !dep_.db) return;
    // The task takes copies of the pointer and the ids and no reference to the screen, because the
    // destructor calls this and the screen may be gone before the task runs. The database itself
    // must still exist by then.
    DatabaseService* db = dep_.db;
    const int utilisateur = *userId_;
    (void)QtConcurrent::run(&poolAttente(), [db, id, utilisateur] {
        CaisseEncaissementService(*db).deselectionner(id, utilisateur);
    });
}

// --- building ----------------------------------------------------------------------------

void CaisseEncaissementScreen::construire()
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    // The width is the one given: below 700 px the panes stack instead.
    racine->setSizeConstraint(QLayout::SetNoConstraint);
    pages_ = new QStackedWidget(this);
    racine->addWidget(pages_);
    // The retry is not silent: if no queue was read yet, it hides the failure and brings the
    // waiting page back.
    echec_ = EchecChargement::sur(pages_, [this] { charger(false); });

    auto* attente = new QWidget(pages_);
    auto* va = new QVBoxLayout(attente);
    auto* barre = new QProgressBar(attente);
    // A range of 0 to 0 makes Qt show a busy bar with no percentage.
    barre->setRange(0, 0);
    barre->setMaximumWidth(220);
    va->addStretch();
    va->addWidget(barre, 0, Qt::AlignCenter);
    va->addStretch();
    // The waiting page and the till-required page are chosen by index, 0 and 1, here and in
    // charger; keep these additions in order if a page is added. The content page is chosen by
    // pointer.
    pages_->addWidget(attente);

    pages_->addWidget(new CaisseRequiseView(pages_, dep_.accesCaisses));

    pageContenu_ = new QWidget(pages_);
    // A plain QBoxLayout, because majDisposition turns its direction when the screen becomes
    // narrow.
    disposition_ = new QBoxLayout(QBoxLayout::LeftToRight, pageContenu_);
    disposition_->setContentsMargins(0, 0, 0, 0);
    disposition_->setSpacing(0);
    colonneFile_ = construireFile();
    separateur_ = new QFrame(pageContenu_);
    separateur_->setFixedWidth(1);
    separateur_->setAutoFillBackground(true);
    // The palette is filled again from the theme passed in, since a colour set once would stay
    // that of the old theme. The capture is the widget's pointer, not the screen.
    suivreTheme(separateur_, [s = separateur_](const AppTheme& t) {
        QPalette ps = s->palette();
        ps.setColor(QPalette::Window, t.bordure);
        s->setPalette(ps);
    });
    disposition_->addWidget(colonneFile_);
    disposition_->addWidget(separateur_);

    pilesDetail_ = new QStackedWidget(pageContenu_);
    // Shown in the detail pane while no folio is open, so the pane is not left blank beside the
    // queue.
    auto* rien = new QLabel(QStringLiteral("Sélectionnez une vente à encaisser"), pilesDetail_);
    rien->setAlignment(Qt::AlignCenter);
    colorer(rien, CouleursVente::gris());
    pilesDetail_->addWidget(rien);
    detail_ = construireDetail();
    pilesDetail_->addWidget(detail_);
    disposition_->addWidget(pilesDetail_, 1);
    pages_->addWidget(pageContenu_);

    pages_->setCurrentIndex(sansCaisse_ ? 1 : 0);
}

QWidget* CaisseEncaissementScreen::construireFile()
{
    auto* colonne = new QWidget(pageContenu_);
    colonne->setFixedWidth(380);
    auto* v = new QVBoxLayout(colonne);
    v->setContentsMargins(0, 12, 0, 0);
    titreFile_ = libelle(QStringLiteral("Ventes en attente (0)"), colonne, true, 1.15);
    titreFile_->setObjectName(QStringLiteral("titreFile"));
    titreFile_->setContentsMargins(12, 0, 12, 8);
    v->addWidget(titreFile_);
    // A refresh that failed once the queue was read: the queue, the folio opened and its
    // amounts stay as they are, and this line says the list may be out of date.
    echecActualisation_ = new QLabel(colonne);
    echecActualisation_->setObjectName(QStringLiteral("echecActualisation"));
    echecActualisation_->setTextFormat(Qt::PlainText);
    echecActualisation_->setWordWrap(true);
    echecActualisation_->setContentsMargins(12, 0, 12, 8);
    colorer(echecActualisation_, CouleursVente::rouge());
    echecActualisation_->hide();
    v->addWidget(echecActualisation_);
    fileVide_ = new QLabel(QStringLiteral("Aucune vente en attente"), colonne);
    fileVide_->setAlignment(Qt::AlignCenter);
    colorer(fileVide_, CouleursVente::gris());
    v->addWidget(fileVide_, 1);
    // The model asks the screen whether a row is locked by someone else, so the answer follows the
    // current user_ and settings rather than a flag stored in the row.
    modele_ = new ModeleVentesEnAttente([this](const VenteAEncaisser& x) { return verrouilleeParAutre(x); }, this);
    liste_ = new QListView(colonne);
    liste_->setObjectName(QStringLiteral("listeVentes"));
    liste_->setModel(modele_);
    liste_->setItemDelegate(nouveauDelegueVente(liste_));
    liste_->setFrameShape(QFrame::NoFrame);
    liste_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the rows cut their texts
    // The view keeps no selection of its own: the open folio is selection_, whose id majFile
    // passes to the model.
    liste_->setSelectionMode(QAbstractItemView::NoSelection);
    // Makes the list receive mouse moves with no button held, which hover effects on rows depend
    // on.
    liste_->setMouseTracking(true);
    connect(liste_, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) selectionner(modele_->vente(i.row()));
    });
    // The keyboard moves along the sales (Up, Down, Home, End, the pages), the row it stands
    // on framed; Return opens that sale as a click does.
    liste_->setFocusPolicy(Qt::StrongFocus);
    connect(liste_, &QListView::activated, this, [this](const QModelIndex& i) {
        // The row is checked against the present count before the sale is fetched, so an index
        // past the end of the queue does nothing.
        if (i.isValid() && i.row() < modele_->rowCount()) selectionner(modele_->vente(i.row()));
    });
    v->addWidget(liste_, 1);
    return colonne;
}

// Builds the pane once, from top to bottom: header, delivery warning, lines, payment. The stretch
// is given to the lines, so a taller window shows more of them while the rest keeps its height.
QWidget* CaisseEncaissementScreen::construireDetail()
{
    auto* pane = new QWidget(pilesDetail_);
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(8);

    // Header: who, from where, the delivery choice and the two actions.
    entete_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* entete = entete_;
    auto* qui = new QVBoxLayout;
    nomClientFixe_ = libelle(QString(), pane, true, 1.35);
    nomClientFixe_->setObjectName(QStringLiteral("nomClient"));
    nomClient_ = new QLineEdit(pane);
    nomClient_->setObjectName(QStringLiteral("champNomClient"));
    nomClient_->setPlaceholderText(QStringLiteral("Client de passage"));
    nomClient_->setFixedWidth(260);
    telephone_ = libelleBrut(new QLabel(pane));
    colorer(telephone_, CouleursVente::gris());
    origine_ = libelleBrut(new QLabel(pane));
    origine_->setObjectName(QStringLiteral("origine"));
    colorer(origine_, CouleursVente::gris());
    qui->addWidget(nomClientFixe_);
    qui->addWidget(nomClient_);
    qui->addWidget(telephone_);
    qui->addWidget(origine_);
    entete->addLayout(qui, 1);

    auto* actions = new QHBoxLayout;
    livraison_ = new QButtonGroup(pane);
    livre_ = new QPushButton(QStringLiteral("Livré"), pane);
    nonLivre_ = new QPushButton(QStringLiteral("Non livré"), pane);
    for (QPushButton* b : {livre_, nonLivre_}) {
        styleChoix(b);
        // A button group is exclusive by default, so checking one side unchecks the other without
        // further code.
        livraison_->addButton(b);
        actions->addWidget(b, 0, Qt::AlignTop);
    }
    // Bound to clicked, not toggled: setChecked called by the screen to show a folio's state does
    // not come back here as a choice by the cashier.
    connect(livre_, &QPushButton::clicked, this, [this] { choisirLivraison(livre); });
    connect(nonLivre_, &QPushButton::clicked, this, [this] { choisirLivraison(nonLivre); });

    boutonRenvoyer_ = new QPushButton(QStringLiteral("Renvoyer\nau vendeur"), pane);
    boutonRenvoyer_->setObjectName(QStringLiteral("boutonRenvoyer"));
    connect(boutonRenvoyer_, &QPushButton::clicked, this, [this] {
        // The button may be pressed with no folio open, and reading an empty optional would be
        // undefined.
        if (selection_) renvoyer(*selection_);
    });
    boutonAnnuler_ = new QPushButton(QStringLiteral("Annuler"), pane);
    boutonAnnuler_->setObjectName(QStringLiteral("boutonAnnuler"));
    boutonAnnuler_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; padding: 6px 14px; }")
                                     .arg(roleCouleur(RoleCouleur::danger).plein.name(),
                                          roleCouleur(RoleCouleur::danger).surPlein.name()));
    connect(boutonAnnuler_, &QPushButton::clicked, this, [this] {
        if (selection_) annuler(*selection_);
    });
    actions->addWidget(boutonRenvoyer_, 0, Qt::AlignTop);
    actions->addWidget(boutonAnnuler_, 0, Qt::AlignTop);
    entete->addLayout(actions);
    v->addLayout(entete);

    avertissement_ = new QLabel(pane);
    avertissement_->setObjectName(QStringLiteral("avertissementLivraison"));
    colorer(avertissement_, CouleursVente::orange());
    v->addWidget(avertissement_);

    // The lines.
    pilePanier_ = new QStackedWidget(pane);
    auto* attente = new QWidget(pilePanier_);
    auto* va = new QVBoxLayout(attente);
    auto* barre = new QProgressBar(attente);
    barre->setRange(0, 0);
    barre->setMaximumWidth(200);
    va->addWidget(barre, 0, Qt::AlignCenter);
    pilePanier_->addWidget(attente);
    panierVide_ = new QLabel(QStringLiteral("Panier vide"), pilePanier_);
    panierVide_->setAlignment(Qt::AlignCenter);
    colorer(panierVide_, CouleursVente::gris());
    pilePanier_->addWidget(panierVide_);
    // Lines that could not be read are never shown as an empty cart.
    echecPanier_ = new EchecChargement(pilePanier_);
    echecPanier_->setObjectName(QStringLiteral("echecPanier"));
    // Retries the lines alone; the queue and the open folio are not reloaded.
    echecPanier_->setRelance([this] { chargerLignes(); });
    pilePanier_->addWidget(echecPanier_);
    panier_ = new QTableWidget(0, 5, pilePanier_);
    panier_->setObjectName(QStringLiteral("panier"));
    panier_->setHorizontalHeaderLabels({QStringLiteral("Désignation"), QStringLiteral("Conditionnement"),
                                        QStringLiteral("Prix U."), QStringLiteral("Quantité"), QStringLiteral("Montant")});
    panier_->verticalHeader()->hide();
    panier_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    panier_->setSelectionMode(QAbstractItemView::NoSelection);
    panier_->setAlternatingRowColors(true);
    panier_->setTextElideMode(Qt::ElideRight);
    panier_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The four narrow columns cannot be dragged and take 130 + 110 + 80 + 120 = 440 px; the name
    // column stretches over the rest, so a 700 px viewport leaves it 260 px.
    for (int c = 1; c < 5; ++c) panier_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
    panier_->setColumnWidth(1, 130);
    panier_->setColumnWidth(2, 110);
    panier_->setColumnWidth(3, 80);
    panier_->setColumnWidth(4, 120);
    pilePanier_->addWidget(panier_);
    v->addWidget(pilePanier_, 1);

    v->addWidget(construirePaiement());
    return pane;
}

// Lays out totals, payment and the collect button, then connects the fields. The connections come
// last because the loop needs the fields of both columns, and because their starting texts are
// then set without calling majMontants on a half-built screen.
QWidget* CaisseEncaissementScreen::construirePaiement()
{
    auto* bloc = new QWidget(detail_);
    // The payment row keeps its whole height; the lines table above takes what is left.
    bloc->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lignePaiement_ = new QBoxLayout(QBoxLayout::LeftToRight, bloc);
    lignePaiement_->setContentsMargins(0, 8, 0, 0);
    lignePaiement_->setSpacing(16);

    lignePaiement_->addWidget(construireTotaux(bloc));
    lignePaiement_->addWidget(construireReglement(bloc));

    boutonEncaisser_ = new QPushButton(QStringLiteral("Encaisser"), bloc);
    boutonEncaisser_->setObjectName(QStringLiteral("boutonEncaisser"));
    boutonEncaisser_->setAccessibleName(QStringLiteral("Encaisser"));
    boutonEncaisser_->setProperty("plein", true);
    boutonEncaisser_->setFixedSize(130, 90);
    // Shown in place of the text while a collection runs.
    anneauEncaissement_ = new AnneauProgression(28, AppTheme::courant().surface, boutonEncaisser_);
    anneauEncaissement_->setObjectName(QStringLiteral("anneauEncaissement"));
    // Centred once, which is enough because the button has a fixed size: a ring 28 px square would
    // sit at (130 - 28) / 2 = 51 and (90 - 28) / 2 = 31.
    anneauEncaissement_->move((boutonEncaisser_->width() - anneauEncaissement_->width()) / 2,
                              (boutonEncaisser_->height() - anneauEncaissement_->height()) / 2);
    anneauEncaissement_->hide();
    connect(boutonEncaisser_, &QPushButton::clicked, this, [this] { encaisser(); });
    lignePaiement_->addStretch();
    lignePaiement_->addWidget(boutonEncaisser_, 0, Qt::AlignBottom);

    for (QLineEdit* c : {montantRecu_, mobile_, carte_, versCompte_, remiseFcfa_, remisePct_}) {
        // textChanged fires for typing and for texts set by code alike, so the amounts are worked
        // out again after either one.
        connect(c, &QLineEdit::textChanged, this, [this] { majMontants(); });
        c->installEventFilter(this);
    }
    // Remembers that the cashier typed here since the amount was last read. quitterMontantRecu
    // needs it to tell a typed amount from one the screen filled in.
    connect(montantRecu_, &QLineEdit::textEdited, this, [this] { montantRecuSaisi_ = true; });
    // Only typing rewrites the other discount field; a text set by the screen does not.
    connect(remiseFcfa_, &QLineEdit::textEdited, this, [this] { syncRemiseFcfaVersPct(); });
    connect(remisePct_, &QLineEdit::textEdited, this, [this] { syncRemisePctVersFcfa(); });
    return bloc;
}

// The totals column: total, discount, the account credit offered, the net.
QWidget* CaisseEncaissementScreen::construireTotaux(QWidget* parent)
{
    auto* totaux = new QWidget(parent);
    // A caption takes 120 px of these 260, so content placed by rangee has a little under 140 px.
    totaux->setFixedWidth(260);
    auto* vt = new QVBoxLayout(totaux);
    vt->setContentsMargins(0, 0, 0, 0);
    total_ = libelle(QString(), totaux, true);
    total_->setObjectName(QStringLiteral("total"));
    vt->addWidget(rangee(QStringLiteral("Total à encaisser"), total_, totaux));
    ligneRemise_ = new QWidget(totaux);
    auto* hr = new QHBoxLayout(ligneRemise_);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->addWidget(new QLabel(QStringLiteral("Remise"), ligneRemise_));
    // Starts empty where the franc field starts at "0"; eventFilter likewise leaves this field out
    // when it empties a "0" on entry.
    remisePct_ = champMontant(ligneRemise_, QStringLiteral("%"));
    remisePct_->setObjectName(QStringLiteral("remisePct"));
    remiseFcfa_ = champMontant(ligneRemise_, QStringLiteral("FCFA"), QStringLiteral("0"));
    remiseFcfa_->setObjectName(QStringLiteral("remiseFcfa"));
    hr->addWidget(remisePct_);
    hr->addWidget(remiseFcfa_);
    vt->addWidget(ligneRemise_);
    // The tick box and its text, which wraps within the column; a tap on the text ticks too.
    ligneSolde_ = new QWidget(totaux);
    auto* hs = new QHBoxLayout(ligneSolde_);
    hs->setContentsMargins(0, 0, 0, 0);
    utiliserSolde_ = new QCheckBox(ligneSolde_);
    utiliserSolde_->setObjectName(QStringLiteral("utiliserSolde"));
    // Catches a click on the box as well as the toggle made by eventFilter when the text is
    // tapped, so both ways refresh the net.
    connect(utiliserSolde_, &QCheckBox::toggled, this, [this] { majMontants(); });
    texteSolde_ = new QLabel(ligneSolde_);
    texteSolde_->setObjectName(QStringLiteral("texteSolde"));
    texteSolde_->setWordWrap(true);
    texteSolde_->installEventFilter(this);
    hs->addWidget(utiliserSolde_, 0, Qt::AlignTop);
    hs->addWidget(texteSolde_, 1);
    vt->addWidget(ligneSolde_);
    auto* regle = new QFrame(totaux);
    regle->setFrameShape(QFrame::HLine);
    vt->addWidget(regle);
    vt->addWidget(new QLabel(QStringLiteral("Net à régler"), totaux));
    net_ = libelle(QString(), totaux, true, 1.6);
    net_->setObjectName(QStringLiteral("net"));
    vt->addWidget(net_);
    vt->addStretch();
    return totaux;
}

// The payment column: the mode, the amount received, its split, the change or the rest.
QWidget* CaisseEncaissementScreen::construireReglement(QWidget* parent)
{
    auto* colonne = new QWidget(parent);
    colonne->setFixedWidth(260);
    auto* vp = new QVBoxLayout(colonne);
    vp->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QHBoxLayout;
    // Exclusive like the delivery pair, and owned by the column; nothing else needs to reach it,
    // so it is not a member.
    auto* groupe = new QButtonGroup(colonne);
    modeComplet_ = new QPushButton(QStringLiteral("Paiement complet"), colonne);
    modeCredit_ = new QPushButton(QStringLiteral("Crédit"), colonne);
    for (QPushButton* b : {modeComplet_, modeCredit_}) {
        styleChoix(b);
        groupe->addButton(b);
        modes->addWidget(b);
    }
    // Reacts to a press by the cashier alone; checking a button from code shows a mode without
    // choosing it again.
    connect(modeComplet_, &QPushButton::clicked, this, [this] { choisirMode(cash); });
    connect(modeCredit_, &QPushButton::clicked, this, [this] { choisirMode(credit); });
    vp->addLayout(modes);
    montantRecu_ = champMontant(colonne, QStringLiteral("FCFA"));
    montantRecu_->setObjectName(QStringLiteral("montantRecu"));
    // The caption is kept in libelleMontant_ as well, so its text can be reached after the row is
    // built.
    vp->addWidget(rangee(QStringLiteral("Montant reçu"), montantRecu_, colonne, &libelleMontant_));

    methodes_ = new QWidget(colonne);
    auto* vm = new QVBoxLayout(methodes_);
    vm->setContentsMargins(0, 0, 0, 0);
    vm->addWidget(libelle(QStringLiteral("Méthode de règlement"), methodes_, true));
    // Cash is a label, not a field: the cashier types the mobile and card parts, and the cash part
    // is only displayed.
    especes_ = new QLabel(methodes_);
    especes_->setObjectName(QStringLiteral("especes"));
    vm->addWidget(rangee(QStringLiteral("Espèces"), especes_, methodes_));
    // No suffix is given, so the whole width of the field is left for digits.
    mobile_ = champMontant(methodes_, QString(), QStringLiteral("0"));
    mobile_->setObjectName(QStringLiteral("mobile"));
    ligneMobile_ = rangee(QStringLiteral("Mobile Money"), mobile_, methodes_);
    vm->addWidget(ligneMobile_);
    carte_ = champMontant(methodes_, QString(), QStringLiteral("0"));
    carte_->setObjectName(QStringLiteral("carte"));
    ligneCarte_ = rangee(QStringLiteral("Carte"), carte_, methodes_);
    vm->addWidget(ligneCarte_);
    vp->addWidget(methodes_);

    // What applies to a paid sale and what applies to credit sit in two separate containers, so
    // each can be shown or hidden as one piece.
    blocComptant_ = new QWidget(colonne);
    auto* vc = new QVBoxLayout(blocComptant_);
    vc->setContentsMargins(0, 0, 0, 0);
    vousLuiDevez_ = libelle(QString(), blocComptant_, true);
    vousLuiDevez_->setObjectName(QStringLiteral("vousLuiDevez"));
    suivreTheme(vousLuiDevez_, [l = vousLuiDevez_](const AppTheme& t) { colorer(l, t.primaireTexte); });
    vc->addWidget(rangee(QStringLiteral("Vous lui devez"), vousLuiDevez_, blocComptant_));
    versCompte_ = champMontant(blocComptant_, QStringLiteral("FCFA"), QStringLiteral("0"));
    versCompte_->setObjectName(QStringLiteral("versCompte"));
    vc->addWidget(rangee(QStringLiteral("Avoir"), versCompte_, blocComptant_, &libelleVersCompte_));
    rendu_ = libelle(QString(), blocComptant_, true);
    rendu_->setObjectName(QStringLiteral("rendu"));
    colorer(rendu_, CouleursVente::vert());
    vc->addWidget(rangee(QStringLiteral("Montant rendu"), rendu_, blocComptant_));
    vp->addWidget(blocComptant_);

    blocCredit_ = new QWidget(colonne);
    auto* vr = new QVBoxLayout(blocCredit_);
    vr->setContentsMargins(0, 0, 0, 0);
    resteAPayer_ = libelle(QString(), blocCredit_, true);
    resteAPayer_->setObjectName(QStringLiteral("resteAPayer"));
    colorer(resteAPayer_, CouleursVente::orange());
    vr->addWidget(rangee(QStringLiteral("Reste à payer"), resteAPayer_, blocCredit_));
    vp->addWidget(blocCredit_);

    erreurChamps_ = new QLabel(colonne);
    erreurChamps_->setObjectName(QStringLiteral("erreurChamps"));
    erreurChamps_->setWordWrap(true);
    colorer(erreurChamps_, CouleursVente::rouge());
    vp->addWidget(erreurChamps_);
    vp->addStretch();
    return colonne;
}

// Watches the six amount fields and the account-credit text. It returns the base class's answer
// instead of swallowing the event, so a press that empties a field still goes on to place the
// cursor in it.
bool CaisseEncaissementScreen::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == texteSolde_ && evenement->type() == QEvent::MouseButtonRelease) utiliserSolde_->toggle();
    auto* champ = qobject_cast<QLineEdit*>(objet);
    if (champ) {
        // Show is needed as well as Resize: it puts the suffix in place for a field that appears
        // without a new size.
        if (evenement->type() == QEvent::Resize || evenement->type() == QEvent::Show) placerSuffixe(champ);
        // Tapping a field that reads "0", or reaching it by Tab, empties it; the keyboard brought
        // back by the window or moved by the screen leaves it as it is.
        const bool entree = evenement->type() == QEvent::MouseButtonPress
                            || (evenement->type() == QEvent::FocusIn
                                && parLeCaissier(static_cast<QFocusEvent*>(evenement)->reason()));
        // The amount received and the percentage are left out and keep their "0". Spaces around
        // the zero are ignored, but "00" is not matched. Emptying the field emits textChanged, so
        // majMontants runs and must accept an empty text.
        if (entree && champ != montantRecu_ && champ != remisePct_ && champ->text().trimmed() == QStringLiteral("0"))
            champ->clear();
        if (evenement->type() == QEvent::FocusOut && champ == montantRecu_)
            quitterMontantRecu(*static_cast<QFocusEvent*>(evenement));
    }
    return QWidget::eventFilter(objet, evenement);
}

// Tells a move made by the cashier from one made by the program. setFocus() called without a
// reason gives OtherFocusReason, which is refused here, as are window, pop-up and menu changes.
bool CaisseEncaissementScreen::parLeCaissier(Qt::FocusReason raison)
{
    return raison == Qt::MouseFocusReason || raison == Qt::TabFocusReason || raison == Qt::BacktabFocusReason
           || raison == Qt::ShortcutFocusReason;
}

// The amount received is read (and the mode follows it) when the cashier leaves it: by Tab or
// a click elsewhere, or after typing in it. Another window taking the keyboard, a pop-up, the
// field disabled or the screen moving the keyboard leave an untouched field and the mode as
// they are.
void CaisseEncaissementScreen::quitterMontantRecu(const QFocusEvent& evenement)
{
    const Qt::FocusReason raison = evenement.reason();
    // Returns before the flag is cleared, so an amount typed before switching windows is still
    // taken into account when the field is really left.
    if (raison == Qt::ActiveWindowFocusReason || raison == Qt::PopupFocusReason) return;
    // Untouched and left by code: nothing happens. Untouched and left by Tab: the mode is
    // evaluated. Typed in and then disabled by the screen: evaluated too, thanks to the flag.
    if (!parLeCaissier(raison) && !montantRecuSaisi_) return;
    // From here the amount counts as read; a later move made by the screen will not evaluate it
    // again unless something is typed.
    montantRecuSaisi_ = false;
    evaluerModePaiement();
}

void CaisseEncaissementScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    majDisposition();
}

// Switches between the side-by-side and the stacked arrangement. A width equal to largeurEtroite
// still counts as wide.
void CaisseEncaissementScreen::majDisposition()
{
    const bool etroit = width() < largeurEtroite;
    // A resize calls this for each new size; leaving early when the arrangement already fits
    // avoids laying everything out again at each pixel.
    if (etroit == etroit_ && disposition_->direction() == (etroit ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight))
        return;
    etroit_ = etroit;
    // Narrow: the list above the detail, and the payment row stacked.
    disposition_->setDirection(etroit ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    lignePaiement_->setDirection(etroit ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    entete_->setDirection(etroit ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Equal minimum and maximum fix the column at 380 px when wide. When narrow, the width is
    // freed and the height capped at 220 px so the queue cannot push the detail away; both limits
    // have to be undone on the way back.
    colonneFile_->setMinimumWidth(etroit ? 0 : 380);
    colonneFile_->setMaximumWidth(etroit ? QWIDGETSIZE_MAX : 380);
    colonneFile_->setMaximumHeight(etroit ? 220 : QWIDGETSIZE_MAX);
    if (etroit) {
        // The 1 px rule turns with the layout. Both dimensions are set each time, because the
        // limit left from the other direction would keep it a dot or a thick band.
        separateur_->setMinimumSize(0, 1);
        separateur_->setMaximumSize(QWIDGETSIZE_MAX, 1);
    } else {
        separateur_->setMinimumSize(1, 0);
        separateur_->setMaximumSize(1, QWIDGETSIZE_MAX);
    }
}

// --- loading -----------------------------------------------------------------------------

void CaisseEncaissementScreen::charger(bool silencieux)
{
    // Covers any caller, the retry button included: with no till there is no queue to ask for.
    if (sansCaisse_) return;
    // Once the queue was read, a reload keeps it in view: the folio being collected stays open.
    if (!silencieux && !fileLue_) {
        chargement_ = true;
        echec_->cacher();
        pages_->setCurrentIndex(0);
    }
    // Each load takes the next number, and its answer is used only if that number is still the
    // latest. If load 4 starts while load 3 runs, whatever 3 brings back, result or error, is
    // dropped.
    const quint64 numero = ++numeroChargement_;
    DatabaseService* db = dep_.db;
    // Read here, before the task starts, so that the work below uses copied values and does not
    // touch the screen.
    const std::optional<int> caisse = dep_.caisseId ? dep_.caisseId() : std::nullopt;
    lancerTache(
        this,
        [db, caisse] {
            Chargement c;
            // The settings come first because routageCaisse is needed to ask for the pending
            // sales.
            c.config = ParametresService(*db).getConfig();
            // Both reads at once; a failure of either (or of the settings) fails the load.
            QFuture<QList<Client>> clients =
                QtConcurrent::run(&poolAttente(), [db] { return ClientsService(*db).getClients(true); });
            c.ventes = CaisseEncaissementService(*db).getVentesEnAttente(caisse, c.config.routageCaisse);
            // Waits for the client read begun above and rethrows its exception if it failed, which
            // is how that failure reaches the error callback.
            c.clients = clients.result();
            return c;
        },
        [this, numero](const Chargement& c) {
            if (numero != numeroChargement_) return; // a newer load is under way
            echec_->cacher();
            echecActualisation_->hide();
            // From now on a failed load shows a line above the queue instead of replacing the
            // page.
            fileLue_ = true;
            appliquerChargement(c);
        },
        [this, numero](const QString& message) {
            // An old failure must not cover the result of a newer load.
            if (numero != numeroChargement_) return;
            qDebug().noquote() << "[ENCAISSEMENT] chargement :" << message;
            if (fileLue_) {
                // What was read stays, the folio opened and what was typed too; the next
                // refresh tries again.
                chargement_ = false;
                echecActualisation_->setText(QStringLiteral("Actualisation impossible : %1").arg(message));
                echecActualisation_->show();
                return;
            }
            // Ends the loading state with empty lists. It has to come before montrer, since it
            // switches to the content page. chargementApplique is therefore emitted after a failed
            // first load too, but not after a failed refresh.
            appliquerChargement(Chargement{});
            echec_->montrer(message);
        });
}

void CaisseEncaissementScreen::appliquerChargement(const Chargement& c)
{
    // The shared data is replaced before anything is redrawn: the row locks read config_, and the
    // client lookup below reads clients_.
    config_ = c.config;
    ventes_ = c.ventes;
    clients_ = c.clients;
    chargement_ = false;
    // A folio being collected, or whose collection's outcome is unknown, stays shown as it
    // was taken, listed or not: it is the one its retry resolves.
    if (selection_ && encaissement_.enSaisie()) {
        const auto listee = std::find_if(ventes_.cbegin(), ventes_.cend(),
                                         [&](const VenteAEncaisser& v) { return v.id == selection_->id; });
        if (listee == ventes_.cend()) {
            // The folio has left the queue: selection, lines and the pending read state are
            // dropped together, so majDetail below does not draw lines belonging to no folio.
            selection_.reset();
            lignes_.clear();
            chargementDetail_ = false;
        } else {
            // Looked up again because the client list is new; a client no longer in it gives an
            // empty value.
            client_ = trouverClient(selection_->client_id);
            // Changed by its seller since it was read: shown again as it is now.
            if (listee->version > selection_->version && !chargementDetail_) {
                // Opened at version 3 and now listed at 4: the cashier is told and the lines are
                // read again. If a read of the lines is already under way it is left to finish,
                // and the next refresh compares the versions again.
                snack(CaisseEncaissementService::FolioModifie::message(), true);
                chargerLignes();
            }
        }
    }
    pages_->setCurrentWidget(pageContenu_);
    majFile();
    majDetail();
    // Counted and signalled last, once both panes show the new data, so a listener sees the
    // finished state.
    ++chargementsAppliques_;
    Q_EMIT chargementApplique();
}

std::optional<Client> CaisseEncaissementScreen::trouverClient(std::optional<int> id) const
{
    // A sale without a client is normal and gives an empty value, the same as an id that is not in
    // the list. The result is a copy, so it survives the replacement of clients_.
    if (!id) return std::nullopt;
    for (const Client& c : clients_)
        if (c.id == *id) return c;
    return std::nullopt;
}

bool CaisseEncaissementScreen::verrouilleeParAutre(const VenteAEncaisser& vente) const
{
    // With a single cashier, locks are ignored. Otherwise, for user 7, a sale locked by 7 is free
    // and one locked by 9 is not; with no known user, any lock counts as someone else's. Settings
    // not yet read count as several cashiers.
    const bool caissierUnique = config_ && config_->caissierUniqueActif;
    return !caissierUnique && vente.verrouillee_par && (!userId_ || *vente.verrouillee_par != *userId_);
}

void CaisseEncaissementScreen::majFile()
{
    titreFile_->setText(QStringLiteral("Ventes en attente (%1)").arg(ventes_.size()));
    // The rows and the id of the open folio go in together, so the highlighted row matches the
    // queue just loaded; no open folio gives an empty id.
    modele_->remplacer(ventes_, selection_ ? std::optional<int>(selection_->id) : std::nullopt);
    // The message and the list share the same stretch in the column, and opposite conditions keep
    // exactly one of them visible.
    fileVide_->setVisible(ventes_.isEmpty());
    liste_->setVisible(!ventes_.isEmpty());
}

void CaisseEncaissementScreen::snack(const QString& message, bool erreur)
{
    SnackBar::afficher(this, message, erreur ? SnackBar::Type::erreur : SnackBar::Type::succes);
}
