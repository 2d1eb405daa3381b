/*
 * Runs the screen where returned products are picked from a catalogue, put in a basket and
 * refunded. The constructor builds the widgets once, then starts a read of the products and
 * clients whose answer fills the catalogue. The basket is shared with the catalogue's model, which
 * tints the products it holds. `majVue` chooses between the waiting, cash desk and content pages,
 * and `appliquerDisposition` moves the same widgets between a side-by-side and a tabbed
 * arrangement. The building methods must have run before either of them, since both use the
 * widgets without testing them.
 */
#include "screens/vente/retour_produit_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/echec_chargement.h"
#include "screens/vente/historique_vente_regles.h"
#include "screens/vente/retour_produit_interne.h"
#include "services/base/auth_service.h"
#include "services/base/services_application.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using HistoriqueVenteRegles::couleur;
using HistoriqueVenteRegles::Teinte;
using namespace RetourProduitInterne;

namespace {

constexpr int largeurEtroite = 700;

QLabel* etiquette(const QString& texte, QWidget* parent, bool gras = false)
{
    auto* l = new QLabel(texte, parent);
    if (gras) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// Adding the field to the layout makes it a child of the block, so the label and the field move
// and hide together.
QWidget* avecLibelle(const QString& libelle, QWidget* champ, QWidget* parent)
{
    auto* bloc = new QWidget(parent);
    auto* c = new QVBoxLayout(bloc);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    c->addWidget(new QLabel(libelle, bloc));
    c->addWidget(champ);
    return bloc;
}

// Takes every item out of `disposition` and its nested layouts, the widgets kept for the next
// arrangement (unlike viderDisposition, which deletes them).
void defaireDisposition(QLayout* disposition)
{
    // Taking index 0 until nothing is left empties the layout whatever its length. For a widget,
    // `element` is just the layout's wrapper, so deleting it spares the widget; for a nested
    // layout it is the layout itself, emptied by the recursion before it goes.
    while (QLayoutItem* element = disposition->takeAt(0)) {
        if (QLayout* l = element->layout()) defaireDisposition(l);
        delete element;
    }
}

// A chosen tab or mode is drawn filled.
void marquer(QAbstractButton* b, bool choisi)
{
    // Set before the early return: a click on the tab already chosen unchecks it although its
    // "plein" property is still right, and this line checks it again.
    b->setChecked(choisi);
    if (b->property("plein").toBool() == choisi) return;
    // Qt does not re-evaluate style rules when a dynamic property changes, so the button is
    // unpolished and polished to be redrawn. Skipping this when nothing changed matters because
    // the method runs at each resize.
    b->setProperty("plein", choisi);
    b->style()->unpolish(b);
    b->style()->polish(b);
}

} // namespace


namespace {

class DelegueTuile : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // As wide as the list: the tiles never scroll sideways.
        const auto* vue = qobject_cast<const QAbstractItemView*>(option.widget);
        // The height depends on the font alone, two text lines plus 22 px for the gaps, so a font
        // height of 16 gives 54. It must stay the same for all tiles, because the list is told
        // that its items have uniform sizes.
        return {vue ? vue->viewport()->width() : option.rect.width(), option.fontMetrics.height() * 2 + 22};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast is unchecked: this delegate must be used on a view whose model is a
        // `ModeleCatalogueRetour` itself, not a proxy placed over one.
        const auto* m = static_cast<const ModeleCatalogueRetour*>(index.model());
        const StockProduit& produit = m->produit(index.row());
        const AppTheme& t = AppTheme::courant();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The inset leaves a gap of 6 px between two tiles, 3 from each.
        const QRect tuile = option.rect.adjusted(4, 3, -4, -3);
        QColor fond = t.surface;
        if (m->dansPanier(index.row())) {
            fond = t.primaire;
            // An alpha of 40 out of 255 lets about 84 % of the background through, so the text
            // keeps its contrast on a tinted tile.
            fond.setAlpha(40);
        }
        p->setPen(t.bordure);
        p->setBrush(fond);
        p->drawRoundedRect(tuile, 6, 6);
        // The text stops 34 px before the tile's right edge and the add sign starts 26 px before
        // it, which keeps 8 px between them.
        const QRect interieur = tuile.adjusted(10, 4, -34, -4);
        const int h = option.fontMetrics.height();
        QFont gras = option.font;
        gras.setBold(true);
        p->setFont(gras);
        p->setPen(t.texte);
        const QRect l1(interieur.left(), interieur.top(), interieur.width(), h + 2);
        p->drawText(l1, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(gras).elidedText(produit.nom, Qt::ElideRight, l1.width()));
        // The stock and the price share this rectangle, one aligned left and the other right.
        const QRect l2 = l1.translated(0, h + 4);
        p->setFont(option.font);
        p->setPen(produit.stock_actuel > 0 ? t.texteSecondaire : couleur(Teinte::rouge));
        p->drawText(l2, Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Stock : ") + Formatters::quantite(produit.stock_actuel));
        p->setPen(t.texte);
        p->drawText(l2, Qt::AlignRight | Qt::AlignVCenter, Formatters::montant(produit.pv_standard));
        // The add sign.
        const QRectF plus(tuile.right() - 26, tuile.center().y() - 9, 18, 18);
        p->setPen(QPen(t.primaire, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(plus);
        p->drawLine(QPointF(plus.center().x() - 5, plus.center().y()), QPointF(plus.center().x() + 5, plus.center().y()));
        p->drawLine(QPointF(plus.center().x(), plus.center().y() - 5), QPointF(plus.center().x(), plus.center().y() + 5));
        p->restore();
    }
};

} // namespace

// `dateRetour_` starts at the present moment, time included, and keeps it unless another day is
// picked.
RetourProduitScreen::RetourProduitScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db), dateRetour_(Horloge::maintenant())
{
    // The default write, held in a replaceable function. It captures a copy of the service rather
    // than the screen, and `mutable` lets it call non-const methods on that copy.
    enregistrement_ = [service = service_](std::optional<int> caisseId, std::optional<int> clientId,
                                           const QDateTime& moment, const QList<LigneRetour>& lignes,
                                           const QString& mode, const QString& notes, const QString& jeton) mutable {
        return service.saveRetour(caisseId, clientId, moment, lignes, mode, notes, jeton);
    };
    setObjectName(QStringLiteral("retourProduitScreen"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    // Without this the layout would impose its contents' minimum size on the screen, which could
    // then not shrink to the narrow arrangement.
    racine->setSizeConstraint(QLayout::SetNoConstraint);
    pile_ = new QStackedWidget(this);
    racine->addWidget(pile_);

    auto* attente = new QWidget(pile_);
    auto* centre = new QVBoxLayout(attente);
    auto* barre = new QProgressBar(attente);
    // An empty range makes the bar a busy indicator, as the length of the read is not known.
    barre->setRange(0, 0);
    barre->setMaximumWidth(200);
    centre->addWidget(barre, 0, Qt::AlignCenter);
    // The order in which pages are added is a contract with `majVue`, which selects them by
    // number: 0 for waiting, 1 for the missing cash desk, 2 for the content.
    pile_->addWidget(attente);
    pile_->addWidget(new CaisseRequiseView(pile_, AccesCaisses::pour(services_.auth.session(), {})));

    auto* contenu = new QWidget(pile_);
    auto* colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);
    auto* titre = etiquette(QStringLiteral("Retour de produits"), contenu, true);
    titre->setProperty("role", QStringLiteral("titre"));
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);
    colonne->addWidget(construireEnTete());
    // Created before the four building calls that follow, which use it as parent. It gets no
    // layout here: `appliquerDisposition` creates one for the current width.
    zone_ = new QWidget(contenu);
    colonne->addWidget(zone_, 1);
    construireCatalogue();
    construirePanier();
    construireFooter();
    construireOnglets();
    pile_->addWidget(contenu);

    // The suggestions float over the screen, under the client field.
    suggestions_ = new ListeSuggestions(clientChamp_, 300, this);
    suggestions_->setObjectName(QStringLiteral("suggestionsClients"));
    connect(suggestions_, &ListeSuggestions::choisi, this, [this](const QVariant& valeur) {
        const int id = valeur.toInt();
        // A suggestion carries just the client's id, looked up in the list last read; an id that
        // is no longer there chooses nobody.
        for (const Client& c : clients_)
            if (c.id == id) choisirClient(c);
    });

    // Called before the read starts, so the arrangement and the first page are in place while the
    // answer is awaited.
    majVue();
    charger();
}

RetourProduitScreen::~RetourProduitScreen()
{
    // The fields go with the screen; none of them may call back into it meanwhile.
    for (QLineEdit* champ : std::as_const(champsQte_)) champ->blockSignals(true);
    if (clientChamp_) clientChamp_->removeEventFilter(this);
}

void RetourProduitScreen::charger()
{
    struct Listes {
        QList<StockProduit> produits;
        QList<Client> clients;
    };
    // The task works on its own copy of the service, so it does not reach into the screen's member
    // while it runs.
    RetourProduitService service = service_;
    // Numbers the reads so that a late answer can be recognised. If read 2 starts before read 1
    // returns, answer 1 finds `lectures_` at 2 and is dropped, whether it succeeded or failed.
    const int numero = ++lectures_;
    echecCatalogue_->cacher();
    lancerTache(
        this, [service]() mutable { return Listes{service.getProduits(), service.getClients()}; },
        [this, numero](const Listes& l) {
            if (numero != lectures_) return; // a newer read follows
            catalogue_ = l.produits;
            clients_ = l.clients;
            // Filters with the text now in the search field, so a reload keeps the search,
            // including what was typed while it ran.
            modeleCatalogue_->remplacer(PanierRetour::produitsFiltres(catalogue_, recherche_->text()));
            chargement_ = false;
            majVue();
        },
        [this, numero](const QString& message) {
            if (numero != lectures_) return;
            // A failure also ends the waiting state, otherwise the page holding the error would
            // stay hidden. The lists from the last successful read are left untouched.
            chargement_ = false;
            majVue();
            echecCatalogue_->montrer(message);
        });
}

QWidget* RetourProduitScreen::construireEnTete()
{
    enTete_ = new QWidget(this);
    clientChamp_ = new QLineEdit(enTete_);
    clientChamp_->setObjectName(QStringLiteral("client"));
    clientChamp_->setPlaceholderText(QStringLiteral("Rechercher un client…"));
    clientChamp_->installEventFilter(this);
    // `textEdited` follows the user's typing but not `setText` or `clear`, so filling the field
    // from code does not start a new search.
    connect(clientChamp_, &QLineEdit::textEdited, this, &RetourProduitScreen::clientEdite);
    effacerClient_ = new QToolButton(enTete_);
    effacerClient_->setObjectName(QStringLiteral("effacerClient"));
    effacerClient_->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    effacerClient_->setToolTip(QStringLiteral("Effacer"));
    effacerClient_->setAutoRaise(true);
    effacerClient_->hide();
    // Clearing the field from code does not reach `clientEdite`, so the chosen client, the button
    // and the suggestions are reset here one by one.
    connect(effacerClient_, &QToolButton::clicked, this, [this] {
        client_.reset();
        clientChamp_->clear();
        effacerClient_->hide();
        cacherSuggestions();
    });
    auto* champ = new QWidget(enTete_);
    auto* ligne = new QHBoxLayout(champ);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(2);
    ligne->addWidget(clientChamp_, 1);
    ligne->addWidget(effacerClient_);
    champ->setFixedWidth(300);
    blocClient_ = avecLibelle(QStringLiteral("Client (optionnel)"), champ, enTete_);

    const QDate aujourdhui = Horloge::aujourdhui();
    dateChamp_ = new ChampDate(aujourdhui, enTete_);
    dateChamp_->setObjectName(QStringLiteral("dateRetour"));
    dateChamp_->setMinimumDate(ChampDate::premierJourSelecteur());
    // A return cannot be dated in the future.
    dateChamp_->setMaximumDate(aujourdhui);
    // Connected after the first value and the bounds are set, so building the field does not
    // overwrite the time in `dateRetour_`. A day picked later is stored at midnight.
    connect(dateChamp_, &QDateEdit::dateChanged, this, [this](const QDate& jour) { dateRetour_ = QDateTime(jour, QTime(0, 0)); });
    blocDate_ = avecLibelle(QStringLiteral("Date"), dateChamp_, enTete_);
    // `appliquerDisposition` casts this layout back to a grid in order to move the date block, so
    // its type must not change alone.
    auto* grille = new QGridLayout(enTete_);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setHorizontalSpacing(16);
    grille->addWidget(blocClient_, 0, 0);
    grille->addWidget(blocDate_, 0, 1);
    // The empty third column takes the spare width and keeps both blocks to the left.
    grille->setColumnStretch(2, 1);
    return enTete_;
}

QWidget* RetourProduitScreen::construireCatalogue()
{
    catalogueBloc_ = new QWidget(zone_);
    catalogueBloc_->setObjectName(QStringLiteral("catalogue"));
    auto* colonne = new QVBoxLayout(catalogueBloc_);
    colonne->setContentsMargins(0, 0, 0, 0);
    recherche_ = new QLineEdit(catalogueBloc_);
    recherche_->setObjectName(QStringLiteral("rechercheProduit"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un produit…"));
    recherche_->setClearButtonEnabled(true);
    // The model is created just below; the lambda reads the member when it runs, so the order does
    // not matter as long as the text is not changed in between.
    connect(recherche_, &QLineEdit::textChanged, this,
            [this](const QString& t) { modeleCatalogue_->remplacer(PanierRetour::produitsFiltres(catalogue_, t)); });
    // The model refers to the live basket instead of copying it. A change in the basket is
    // therefore visible to it at once, but the tiles are repainted only after `teintes()` is
    // called.
    modeleCatalogue_ = new ModeleCatalogueRetour(panier_, this);
    listeCatalogue_ = new QListView(catalogueBloc_);
    listeCatalogue_->setObjectName(QStringLiteral("listeCatalogue"));
    listeCatalogue_->setModel(modeleCatalogue_);
    listeCatalogue_->setItemDelegate(new DelegueTuile(listeCatalogue_));
    listeCatalogue_->setUniformItemSizes(true);
    // Lays the items out again when the list is resized, which the delegate needs since it takes
    // the tile's width from the viewport.
    listeCatalogue_->setResizeMode(QListView::Adjust);
    listeCatalogue_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listeCatalogue_->setSelectionMode(QAbstractItemView::NoSelection);
    listeCatalogue_->setFrameShape(QFrame::NoFrame);
    connect(listeCatalogue_, &QListView::clicked, this,
            [this](const QModelIndex& i) { ajouterAuPanier(modeleCatalogue_->produit(i.row())); });
    colonne->addWidget(recherche_);
    colonne->addWidget(listeCatalogue_, 1);
    // Built over the list it covers, with a new read as its retry action; `charger` hides it at
    // the start of each read.
    echecCatalogue_ = EchecChargement::sur(listeCatalogue_, [this] { charger(); });
    return catalogueBloc_;
}

QWidget* RetourProduitScreen::construirePanier()
{
    panierBloc_ = new QScrollArea(zone_);
    panierBloc_->setObjectName(QStringLiteral("panier"));
    panierBloc_->setWidgetResizable(true);
    panierBloc_->setProperty("carte", true);
    auto* contenu = new QWidget(panierBloc_);
    auto* colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(8, 8, 8, 8);
    colonne->setSpacing(2);
    auto* entete = new QHBoxLayout;
    entete->addWidget(etiquette(QStringLiteral("Produit"), contenu, true), 1);
    const auto colonneEntete = [&](const QString& t, int largeur, Qt::Alignment a) {
        auto* l = etiquette(t, contenu, true);
        l->setFixedWidth(largeur);
        l->setAlignment(a | Qt::AlignVCenter);
        entete->addWidget(l);
    };
    colonneEntete(QStringLiteral("Qté"), colonneQte, Qt::AlignHCenter);
    colonneEntete(QStringLiteral("Prix unit."), colonnePrix, Qt::AlignRight);
    colonneEntete(QStringLiteral("Montant"), colonneMontant, Qt::AlignRight);
    // Leaves 28 + 6 = 34 px without a title, for the column of the remove buttons.
    entete->addSpacing(colonneRetirer + 6);
    colonne->addLayout(entete);
    panierVide_ = new QWidget(contenu);
    panierVide_->setObjectName(QStringLiteral("panierVide"));
    auto* vide = new QVBoxLayout(panierVide_);
    auto* icone = new QLabel(panierVide_);
    icone->setPixmap(style()->standardIcon(QStyle::SP_ArrowBack).pixmap(32, 32));
    icone->setAlignment(Qt::AlignCenter);
    auto* texte = new QLabel(QStringLiteral("Aucun produit sélectionné"), panierVide_);
    texte->setAlignment(Qt::AlignCenter);
    texte->setProperty("role", QStringLiteral("secondaire"));
    vide->addStretch();
    vide->addWidget(icone);
    vide->addWidget(texte);
    vide->addStretch();
    // With a stretch of 1, the empty message takes the free height while it is visible. Once it is
    // hidden, the stretch added at the end holds the lines at the top.
    colonne->addWidget(panierVide_, 1);
    lignesPanier_ = new QVBoxLayout;
    lignesPanier_->setSpacing(0);
    colonne->addLayout(lignesPanier_);
    colonne->addStretch();
    panierBloc_->setWidget(contenu);
    return panierBloc_;
}

QWidget* RetourProduitScreen::construireFooter()
{
    footer_ = new QWidget(zone_);
    footer_->setObjectName(QStringLiteral("footerRetour"));
    auto* pied = new QVBoxLayout(footer_);
    pied->setContentsMargins(0, 4, 0, 0);
    auto* ligne = new QHBoxLayout;
    ligne->setContentsMargins(0, 0, 0, 0);
    // This row must stay the first item of the footer: `appliquerDisposition` finds it through
    // `itemAt(0)`.
    pied->addLayout(ligne);
    ligne->setSpacing(12);

    blocNotes_ = new QWidget(footer_);
    auto* notes = new QHBoxLayout(blocNotes_);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->addWidget(new QLabel(QStringLiteral("Notes"), blocNotes_));
    notesChamp_ = new QLineEdit(blocNotes_);
    notesChamp_->setObjectName(QStringLiteral("notes"));
    notesChamp_->setPlaceholderText(QStringLiteral("Motif du retour, observations…"));
    // The text is mirrored in `notes_`, so it outlives the hiding of the field on a narrow screen.
    connect(notesChamp_, &QLineEdit::textChanged, this, [this](const QString& t) { notes_ = t; });
    notes->addWidget(notesChamp_, 1);
    ligne->addWidget(blocNotes_, 1);

    auto* blocMode = new QWidget(footer_);
    blocMode->setObjectName(QStringLiteral("blocMode"));
    auto* mode = new QHBoxLayout(blocMode);
    mode->setContentsMargins(0, 0, 0, 0);
    mode->setSpacing(0);
    mode->addWidget(new QLabel(QStringLiteral("Mode de remboursement"), blocMode));
    mode->addSpacing(8);
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    for (const auto& [libelle, valeur] : {std::pair{"Espèces", "especes"}, std::pair{"Crédit compte", "compte"}}) {
        auto* b = new QPushButton(QString::fromUtf8(libelle), blocMode);
        b->setObjectName(QStringLiteral("mode_") + QLatin1String(valeur));
        b->setCheckable(true);
        // The stored value travels with the button as a property, which keeps the label free to
        // change. The click handler and `appliquerDisposition` both read it back.
        b->setProperty("valeur", QString::fromLatin1(valeur));
        b->setChecked(mode_ == QLatin1String(valeur));
        modes_->addButton(b);
        mode->addWidget(b);
    }
    // `buttonClicked` answers user clicks and not `setChecked`, so marking the buttons inside the
    // handler does not trigger it again.
    connect(modes_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        mode_ = b->property("valeur").toString();
        for (QAbstractButton* m : modes_->buttons()) marquer(m, m == b);
    });
    ligne->addWidget(blocMode);

    auto* blocTotal = new QWidget(footer_);
    auto* colTotal = new QVBoxLayout(blocTotal);
    colTotal->setContentsMargins(0, 0, 0, 0);
    colTotal->setSpacing(0);
    auto* libelle = new QLabel(QStringLiteral("Total à rembourser"), blocTotal);
    libelle->setProperty("role", QStringLiteral("secondaire"));
    total_ = new QLabel(blocTotal);
    total_->setObjectName(QStringLiteral("totalRembourser"));
    QFont f = total_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    total_->setFont(f);
    colTotal->addWidget(libelle, 0, Qt::AlignRight);
    colTotal->addWidget(total_, 0, Qt::AlignRight);
    ligne->addWidget(blocTotal);

    valider_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Valider le retour"),
                               footer_);
    valider_->setObjectName(QStringLiteral("valider"));
    valider_->setProperty("plein", true);
    valider_->setMinimumHeight(36);
    // A child of the button placed by hand, outside any layout, so it follows the button when that
    // moves between the footer's two lines.
    auto* anneau = new AnneauProgression(14, AppTheme::courant().surface, valider_);
    anneau->move(8, 11);
    anneau->hide();
    connect(valider_, &QPushButton::clicked, this, &RetourProduitScreen::valider);
    ligne->addWidget(valider_);
    majTotal();
    return footer_;
}

QWidget* RetourProduitScreen::construireOnglets()
{
    onglets_ = new QWidget(zone_);
    onglets_->setObjectName(QStringLiteral("ongletsRetour"));
    auto* ligne = new QHBoxLayout(onglets_);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(4);
    ongletProduits_ = new QPushButton(QStringLiteral("Produits"), onglets_);
    ongletProduits_->setObjectName(QStringLiteral("ongletProduits"));
    ongletPanier_ = new QPushButton(QStringLiteral("Panier"), onglets_);
    ongletPanier_->setObjectName(QStringLiteral("ongletPanier"));
    // Lies on top of the tab as its child, outside the row's layout, so `appliquerDisposition` has
    // to position it.
    badgePanier_ = new QLabel(ongletPanier_);
    badgePanier_->setObjectName(QStringLiteral("badgePanier"));
    badgePanier_->setAlignment(Qt::AlignCenter);
    badgePanier_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 0 5px;")
                                    .arg(roleCouleur(RoleCouleur::badge).plein.name(), roleCouleur(RoleCouleur::badge).surPlein.name()));
    badgePanier_->hide();
    for (QPushButton* b : {ongletProduits_, ongletPanier_}) {
        b->setCheckable(true);
        b->setMinimumHeight(34);
        ligne->addWidget(b, 1);
    }
    connect(ongletProduits_, &QPushButton::clicked, this, [this] { choisirOnglet(0); });
    connect(ongletPanier_, &QPushButton::clicked, this, [this] { choisirOnglet(1); });
    return onglets_;
}

void RetourProduitScreen::choisirOnglet(int onglet)
{
    // A value other than 1 falls back to the products tab, so `onglet_` holds 0 or 1 and one panel
    // is visible on a narrow screen.
    onglet_ = onglet == 1 ? 1 : 0;
    appliquerDisposition();
}

void RetourProduitScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    appliquerDisposition();
}

// Can be called at any time after construction and gives the same result when repeated. The parts
// that move widgets run when their place must change; widths, visibility, marks and the badge are
// refreshed at each call.
void RetourProduitScreen::appliquerDisposition()
{
    etroit_ = width() < largeurEtroite;
    // The header stacks its two blocks when it is narrower than 700.
    auto* grille = static_cast<QGridLayout*>(enTete_->layout());
    // The 24 px are the content's left and right margins of 12. At a width of 710 the header has
    // 686 and stacks, while the panels below still stand side by side because 710 is not under
    // 700.
    const bool empile = width() - 24 < largeurEtroite;
    int r = 0, c = 0, rs = 0, cs = 0;
    grille->getItemPosition(grille->indexOf(blocDate_), &r, &c, &rs, &cs);
    // The row alone tells which arrangement is in place: the date block sits at row 0, column 1
    // when side by side and at row 1, column 0 when stacked. It is moved only when that row is
    // wrong.
    if (r != (empile ? 1 : 0)) {
        grille->removeWidget(blocDate_);
        grille->addWidget(blocDate_, empile ? 1 : 0, empile ? 0 : 1);
    }

    const int disposition = etroit_ ? 1 : 0;
    // Rebuilding is limited to a change of arrangement, so dragging the window's edge within one
    // mode does not take the layout apart.
    if (disposition != dispositionAppliquee_) {
        dispositionAppliquee_ = disposition;
        if (QLayout* ancienne = zone_->layout()) {
            // Qt refuses a second layout on a widget that still has one, so the old layout must be
            // deleted before the new one is created. Emptying it first also disposes of the nested
            // row.
            defaireDisposition(ancienne);
            delete ancienne;
        }
        auto* colonne = new QVBoxLayout(zone_);
        colonne->setContentsMargins(0, 0, 0, 0);
        colonne->setSpacing(8);
        if (etroit_) {
            colonne->addWidget(onglets_);
            colonne->addWidget(catalogueBloc_, 1);
            colonne->addWidget(panierBloc_, 1);
            colonne->addWidget(footer_);
        } else {
            auto* rangee = new QHBoxLayout;
            rangee->setSpacing(12);
            rangee->addWidget(catalogueBloc_);
            rangee->addWidget(panierBloc_, 1);
            colonne->addLayout(rangee, 1);
            colonne->addWidget(footer_);
        }
    }
    if (etroit_) {
        // `setFixedWidth` in the wide arrangement sets both the minimum and the maximum, so both
        // have to be released for the catalogue to fill a narrow screen.
        catalogueBloc_->setMinimumWidth(0);
        catalogueBloc_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        // Recomputed at each resize, as the width depends on the whole screen's: 340 px at 1380 or
        // less, 459 at 1800.
        catalogueBloc_->setFixedWidth(int(PanierRetour::largeurCatalogue(width())));
    }
    onglets_->setVisible(etroit_);
    blocNotes_->setVisible(!etroit_);
    // The chosen tab counts only on a narrow screen. It is kept while the screen is wide, so
    // narrowing it again returns to the same tab; the footer goes with the basket's tab.
    catalogueBloc_->setVisible(!etroit_ || onglet_ == 0);
    panierBloc_->setVisible(!etroit_ || onglet_ == 1);
    footer_->setVisible(!etroit_ || onglet_ == 1);
    // Narrow: the total and the button on their own line, the button across the width.
    // Narrow, or too tight for one row: the button on a line of its own, across the width.
    auto* pied = static_cast<QVBoxLayout*>(footer_->layout());
    auto* ligne = static_cast<QHBoxLayout*>(pied->itemAt(0)->layout());
    const bool seul = etroit_ || width() < 960;
    const bool dansLigne = ligne->indexOf(valider_) >= 0;
    // Equality means the button is in the wrong place: it should be alone but sits in the row, or
    // the reverse. At 800 px, coming from a wider screen, both are true and it moves to its own
    // line.
    if (seul == dansLigne) {
        (dansLigne ? static_cast<QLayout*>(ligne) : static_cast<QLayout*>(pied))->removeWidget(valider_);
        if (seul) pied->addWidget(valider_);
        else ligne->addWidget(valider_);
    }
    marquer(ongletProduits_, onglet_ == 0);
    marquer(ongletPanier_, onglet_ == 1);
    // The buttons are built without the "plein" property, so this call is what first draws the
    // current refund mode filled.
    for (QAbstractButton* b : modes_->buttons()) marquer(b, b->property("valeur").toString() == mode_);
    // Counts lines, not units: three of one product show 1.
    const int n = int(panier_.lignes().size());
    badgePanier_->setText(QString::number(n));
    badgePanier_->setVisible(n > 0);
    // The label must take its new size first, as the position below is computed from its width and
    // height: 8 px from the tab's right edge, centred vertically.
    badgePanier_->adjustSize();
    badgePanier_->move(ongletPanier_->width() - badgePanier_->width() - 8, (ongletPanier_->height() - badgePanier_->height()) / 2);
}

void RetourProduitScreen::majVue()
{
    // Waiting comes first, so the cash desk page does not appear before the read has ended. The
    // session's cash desk is asked for again at each call, and without one the content stays out
    // of reach even when the lists were read.
    if (chargement_) pile_->setCurrentIndex(0);
    else if (!services_.auth.caisseId()) pile_->setCurrentIndex(1);
    else pile_->setCurrentIndex(2);
    appliquerDisposition();
}
