/*
 * Shows the clients with their balances beside the movements of the selected one, filtered by
 * period and type, and prints the lines shown as a statement. A change of client, date or type
 * goes through chargerMouvements, which reads in a task and drops an answer that is no longer the
 * latest. majMouvements then passes liste_ to the model shared by the table and the cards,
 * refreshes the footer and the print button, and lets appliquerDisposition choose the page and the
 * panels. The client list follows the same pattern with its own number. Both panels must be built
 * before any of these refreshes, which use their widgets directly.
 */
#include "screens/vente/historique_mouvements_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/suivi_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "documents/mouvements_client_pdf.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/texte_brut.h"
#include "screens/vente/historique_mouvements_vues.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using VuesMouvements::couleurSolde;

namespace {

// Compared with the width of the whole screen in appliquerDisposition: at 699 px one panel shows
// at a time, at 700 px both do.
constexpr int largeurEtroite = 700;
// Compared with the footer's own width, not the screen's, so the footer can be stacked while the
// screen is in its wide layout.
constexpr int largeurPiedEtroit = 500;

// Changes only the weight and keeps the rest of the label's font. The label is returned so that
// the call can wrap its creation.
QLabel* gras(QLabel* l, QFont::Weight poids = QFont::Bold)
{
    QFont f = l->font();
    f.setWeight(poids);
    l->setFont(f);
    return l;
}

// "Ardoise : <montant>", the amount bold in the balance's colour (no text of the database).
QString texteArdoise(double solde)
{
    // The label reads this text as HTML, hence the escaping of the formatted amount.
    return QStringLiteral("Ardoise : <b style=\"color:%1\">%2</b>")
        .arg(couleurSolde(solde).name(), Formatters::montant(solde).toHtmlEscaped());
}

// The label is set to rich text, so whatever is put in it is read as markup: give it the result of
// texteArdoise, not a raw text.
QLabel* puceArdoise(QWidget* parent, const char* nom)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(nom));
    l->setTextFormat(Qt::RichText);
    l->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-radius: 10px; padding: 2px 10px; }"));
    return l;
}

QProgressBar* attente(QWidget* parent)
{
    auto* p = new QProgressBar(parent);
    // A minimum and a maximum both at 0 make Qt show a busy bar without a percentage, as the
    // length of a read is not known.
    p->setRange(0, 0);
    p->setMaximumHeight(6);
    p->setTextVisible(false);
    return p;
}

QLabel* centre(const QString& texte, QWidget* parent, const char* nom)
{
    auto* l = new QLabel(texte, parent);
    l->setObjectName(QString::fromLatin1(nom));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

// Sets the default period, builds the two panels, then starts the first read of the clients. No
// client is selected yet, so the right panel opens on its invitation to choose one.
HistoriqueMouvementsScreen::HistoriqueMouvementsScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db)
{
    setObjectName(QStringLiteral("historiqueMouvementsScreen"));
    fin_ = Horloge::aujourdhui();
    // Together with today as the end, this start covers the whole history by default, until a date
    // is chosen. Both dates must be set before the panels are built, since the date fields take
    // their first values from them.
    debut_ = QDate(2000, 1, 1);
    HistoriqueMouvementsService service = service_;
    // Each reader holds its own copy of the service and does not capture the screen, so a task can
    // run it without touching the widgets or service_. They are mutable because a captured copy is
    // otherwise const inside the lambda.
    lectureClients_ = [service](const QString& recherche) mutable { return service.getClients(recherche); };
    lectureMouvements_ = [service](int id, const QDate& du, const QDate& au, const QString& type) mutable {
        return service.getMouvements(id, du, au, type);
    };

    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    // The width decides the layout, not the other way round.
    colonne->setSizeConstraint(QLayout::SetNoConstraint);
    auto* titre = gras(new QLabel(QStringLiteral("Historique des mouvements client"), this));
    titre->setObjectName(QStringLiteral("titreHistoriqueMouvements"));
    titre->setAlignment(Qt::AlignCenter);
    titre->setFixedHeight(44);
    titre->setProperty("role", QStringLiteral("titre"));
    colonne->addWidget(titre);
    auto* corps = new QHBoxLayout;
    corps->setSpacing(0);
    corps->addWidget(construireClients());
    corps->addWidget(construireMouvements(), 1);
    colonne->addLayout(corps, 1);
    // The movements' count and totals were not read while either list is in failure.
    erreurClients_->setChiffres({pied_});
    // pied_ is created by construireMouvements, so these two calls have to come after both panels.
    erreurMouvements_->setChiffres({pied_});

    // These refreshes put both stacks on the right page and set which panels are visible before
    // the first answer arrives.
    majClients();
    majMouvements();
    chargerClients();
}

HistoriqueMouvementsScreen::~HistoriqueMouvementsScreen() = default;

// Replaces the readers used by the next loads. An empty function leaves the current reader in
// place, and nothing is reloaded here: a task already started keeps the copy it was given,
// including the client read started by the constructor.
void HistoriqueMouvementsScreen::definirLectures(LectureClients clients, LectureMouvements mouvements)
{
    if (clients) lectureClients_ = std::move(clients);
    if (mouvements) lectureMouvements_ = std::move(mouvements);
}

// Builds the search field, the column titles and the stack holding the list. It leaves
// modeleClients_ empty; majClients fills it.
QWidget* HistoriqueMouvementsScreen::construireClients()
{
    auto* panneau = new QFrame(this);
    panneauClients_ = panneau;
    panneau->setObjectName(QStringLiteral("panneauClients"));
    panneau->setStyleSheet(QStringLiteral("#panneauClients { border-right: 1px solid palette(mid); }"));
    auto* c = new QVBoxLayout(panneau);
    c->setContentsMargins(10, 8, 10, 8);
    recherche_ = new ChampRecherche(panneau, 400);
    recherche_->setObjectName(QStringLiteral("rechercheClient"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un client..."));
    recherche_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    // The search text is not passed on: chargerClients reads it from the field, so a search and a
    // retry after a failure take the same path.
    connect(recherche_, &ChampRecherche::rechercheDemandee, this, [this] { chargerClients(); });
    c->addWidget(recherche_);
    auto* entete = new QHBoxLayout;
    entete->addWidget(gras(new QLabel(QStringLiteral("Client"), panneau), QFont::DemiBold));
    entete->addStretch();
    entete->addWidget(gras(new QLabel(QStringLiteral("Ardoise"), panneau), QFont::DemiBold));
    c->addLayout(entete);
    pileClients_ = new QStackedWidget(panneau);
    erreurClients_ = EchecChargement::sur(pileClients_, [this] { chargerClients(); });
    erreurClients_->setObjectName(QStringLiteral("erreurClients"));
    modeleClients_ = new ModeleClientsSoldes(this);
    listeClients_ = new QListView(pileClients_);
    listeClients_->setObjectName(QStringLiteral("listeClients"));
    listeClients_->setModel(modeleClients_);
    listeClients_->setUniformItemSizes(true);
    listeClients_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listeClients_->setSelectionMode(QAbstractItemView::NoSelection);
    // The delegate asks for the selected id each time it needs it, with 0 standing for no
    // selection. This is why a change of selection only needs a repaint of the viewport and no
    // change in the model.
    listeClients_->setItemDelegate(VuesMouvements::delegueClient(
        modeleClients_, [this] { return selection_ ? selection_->id : 0; }, listeClients_));
    connect(listeClients_, &QListView::clicked, this, [this](const QModelIndex& i) {
        // The row is looked up in clients_, which majClients gives to the model in the same order.
        // The two must be changed together, or a click would select another client than the one
        // shown.
        if (i.isValid() && i.row() < clients_.size()) selectionnerClient(clients_.at(i.row()));
    });
    auto* haut = new QWidget(pileClients_);
    auto* h = new QVBoxLayout(haut);
    h->addWidget(attente(haut));
    h->addStretch();
    // The order of these three pages gives the indexes used by majClients: 0 the list, 1 the busy
    // bar, 2 the text for an empty result.
    pileClients_->addWidget(listeClients_);
    pileClients_->addWidget(haut);
    pileClients_->addWidget(centre(QStringLiteral("Aucun client"), pileClients_, "aucunClient"));
    c->addWidget(pileClients_, 1);
    return panneau;
}

// Builds the client row of the narrow layout, the controls, and the client row of the wide layout.
// The name and balance exist twice, once per layout: majEnteteClient fills both and
// appliquerDisposition shows one at most.
QWidget* HistoriqueMouvementsScreen::construireFiltres(QWidget* parent)
{
    auto* barre = new QWidget(parent);
    auto* c = new QVBoxLayout(barre);
    c->setContentsMargins(0, 0, 0, 0);

    barreRetour_ = new QWidget(barre);
    auto* retour = new QHBoxLayout(barreRetour_);
    retour->setContentsMargins(0, 0, 0, 0);
    auto* fleche = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QString(), barreRetour_);
    fleche->setObjectName(QStringLiteral("retourClients"));
    fleche->setToolTip(QStringLiteral("Retour aux clients"));
    connect(fleche, &QPushButton::clicked, this, [this] { revenirAuxClients(); });
    retour->addWidget(fleche);
    nomEtroit_ = gras(libelleBrut(new QLabel(barreRetour_)));
    nomEtroit_->setObjectName(QStringLiteral("nomClientEtroit"));
    nomEtroit_->setMinimumWidth(40);
    // With an ignored width hint, a long name takes the room left in the row instead of widening
    // the panel; the minimum above keeps 40 px of it.
    nomEtroit_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    retour->addWidget(nomEtroit_, 1);
    ardoiseEtroite_ = puceArdoise(barreRetour_, "ardoiseEtroite");
    retour->addWidget(ardoiseEtroite_);
    c->addWidget(barreRetour_);

    auto* controles = new QWidget(barre);
    auto* flux = new DispositionFlux(controles, 10, 6);
    flux->setContentsMargins(0, 0, 0, 0);
    auto* dates = new QWidget(controles);
    auto* ligneDates = new QHBoxLayout(dates);
    ligneDates->setContentsMargins(0, 0, 0, 0);
    du_ = new ChampDate(debut_, dates);
    au_ = new ChampDate(fin_, dates);
    du_->setObjectName(QStringLiteral("du"));
    au_->setObjectName(QStringLiteral("au"));
    // One loop sets up both fields so that they keep the same behaviour. The latest day offered is
    // today's date as read when the screen was built.
    for (auto [texte, champ] : {std::pair{"Du", du_}, std::pair{"Au", au_}}) {
        champ->setFixedWidth(130);
        // "Du" starts on 1 January 2000, before the days offered: the field keeps it.
        champ->setPlage(ChampDate::premierJourSelecteur(champ->date()), fin_);
        // When the field holds no valid day, the period and the lines stay as they were. Otherwise
        // the field tells which bound to change, and the movements are read again.
        connect(champ, &ChampDate::jourChoisi, this, [this, champ] {
            const std::optional<QDate> jour = champ->jour();
            if (!jour) return;
            (champ == du_ ? debut_ : fin_) = *jour;
            chargerMouvements();
        });
        auto* bloc = new QVBoxLayout;
        bloc->setSpacing(2);
        bloc->addWidget(new QLabel(QString::fromLatin1(texte), dates));
        bloc->addWidget(champ);
        ligneDates->addLayout(bloc);
    }
    flux->addWidget(dates);
    auto* blocType = new QWidget(controles);
    auto* colType = new QVBoxLayout(blocType);
    colType->setContentsMargins(0, 0, 0, 0);
    colType->setSpacing(2);
    colType->addWidget(new QLabel(QStringLiteral("Type"), blocType));
    choixType_ = new QComboBox(blocType);
    choixType_->setObjectName(QStringLiteral("type"));
    for (auto [texte, valeur] : {std::pair{"Tous", "tous"}, std::pair{"Ventes", "vente"},
                                 std::pair{"Versements", "versement"}, std::pair{"Retours", "retour"}})
        choixType_->addItem(QString::fromLatin1(texte), QString::fromLatin1(valeur));
    // Qt emits activated for a choice made by the user, not for setCurrentIndex. setType can
    // therefore move the selection and start its own load without causing a second one here.
    connect(choixType_, &QComboBox::activated, this, [this](int i) {
        const QString v = choixType_->itemData(i).toString();
        type_ = v.isEmpty() ? QStringLiteral("tous") : v;
        chargerMouvements();
    });
    colType->addWidget(choixType_);
    flux->addWidget(blocType);
    auto* actualiser = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                       QStringLiteral("Actualiser"), controles);
    actualiser->setObjectName(QStringLiteral("actualiser"));
    // Reads again with the client, period and type already chosen. The client list and the balance
    // in the header are not refreshed by it.
    connect(actualiser, &QPushButton::clicked, this, [this] { chargerMouvements(); });
    flux->addWidget(actualiser);
    imprimer_ = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Imprimer"), controles);
    imprimer_->setObjectName(QStringLiteral("imprimer"));
    connect(imprimer_, &QPushButton::clicked, this, [this] { imprimerMouvements(); });
    flux->addWidget(imprimer_);
    c->addWidget(controles);

    ligneClientLarge_ = new QWidget(barre);
    auto* large = new QHBoxLayout(ligneClientLarge_);
    large->setContentsMargins(0, 0, 0, 0);
    large->addStretch();
    auto* icone = new QLabel(ligneClientLarge_);
    icone->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(18, 18));
    large->addWidget(icone);
    nomLarge_ = gras(libelleBrut(new QLabel(ligneClientLarge_)));
    nomLarge_->setObjectName(QStringLiteral("nomClientLarge"));
    large->addWidget(nomLarge_);
    ardoiseLarge_ = puceArdoise(ligneClientLarge_, "ardoiseLarge");
    large->addWidget(ardoiseLarge_);
    c->addWidget(ligneClientLarge_);
    return barre;
}

// Stacks the filters, the pages and the footer. The page numbers noted below are those used by
// appliquerDisposition, so a page inserted among them shifts the ones that follow.
QWidget* HistoriqueMouvementsScreen::construireMouvements()
{
    auto* panneau = new QWidget(this);
    panneauMouvements_ = panneau;
    panneau->setObjectName(QStringLiteral("panneauMouvements"));
    auto* c = new QVBoxLayout(panneau);
    c->setContentsMargins(10, 8, 10, 8);
    c->addWidget(construireFiltres(panneau));
    pileMouvements_ = new QStackedWidget(panneau);
    erreurMouvements_ = EchecChargement::sur(pileMouvements_, [this] { chargerMouvements(); });
    erreurMouvements_->setObjectName(QStringLiteral("erreurMouvements"));
    auto* invite = new QWidget(pileMouvements_);
    auto* colInvite = new QVBoxLayout(invite);
    colInvite->addStretch();
    auto* main = new QLabel(invite);
    main->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(40, 40));
    main->setAlignment(Qt::AlignCenter);
    colInvite->addWidget(main);
    colInvite->addWidget(centre(QStringLiteral("Selectionnez un client"), invite, "selectionnezClient"));
    colInvite->addStretch();

    modeleMouvements_ = new ModeleMouvementsClient(this);
    table_ = new QTableView(pileMouvements_);
    table_->setObjectName(QStringLiteral("tableMouvements"));
    table_->setModel(modeleMouvements_);
    table_->verticalHeader()->hide();
    // Fixed heights and widths: a list of thousands of lines is laid out without measuring them.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(34);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    QHeaderView* entete = table_->horizontalHeader();
    suivreTheme(entete, [entete](const AppTheme& t) {
        const TeinteRole& r = roleCouleur(t, RoleCouleur::entete);
        entete->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: %2; font-weight: 600; "
                                             "padding: 6px; border: none; }")
                                  .arg(r.plein.name(), r.surPlein.name()));
    });
    entete->setSectionResizeMode(QHeaderView::Fixed);
    // The description column takes the width left by the four others, so it is the one column
    // without a width of its own here or in eventFilter.
    entete->setSectionResizeMode(2, QHeaderView::Stretch);
    table_->setColumnWidth(0, 130);
    table_->setColumnWidth(1, 100);
    table_->setColumnWidth(3, 120);
    table_->setColumnWidth(4, 120);
    // The viewport is watched rather than the table, because its width is the one really available
    // to the columns, without the frame and the vertical scroll bar.
    table_->viewport()->installEventFilter(this);

    cartes_ = new QListView(pileMouvements_);
    cartes_->setObjectName(QStringLiteral("cartesMouvements"));
    // The same model serves the table and the cards, so passing from one layout to the other needs
    // no reload and no copy of the lines.
    cartes_->setModel(modeleMouvements_);
    cartes_->setUniformItemSizes(true);
    cartes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cartes_->setSpacing(4); // 8 px between two cards
    cartes_->setSelectionMode(QAbstractItemView::NoSelection);
    cartes_->setFrameShape(QFrame::NoFrame);
    cartes_->setItemDelegate(VuesMouvements::delegueCarte(modeleMouvements_, cartes_));

    auto* haut = new QWidget(pileMouvements_);
    auto* h = new QVBoxLayout(haut);
    h->addWidget(attente(haut));
    h->addStretch();
    pileMouvements_->addWidget(invite);                                                                    // 0
    pileMouvements_->addWidget(haut);                                                                      // 1
    pileMouvements_->addWidget(centre(QStringLiteral("Aucun mouvement sur cette periode"), pileMouvements_,
                                      "aucunMouvement"));                                                   // 2
    pileMouvements_->addWidget(table_);                                                                    // 3
    pileMouvements_->addWidget(cartes_);                                                                   // 4
    c->addWidget(pileMouvements_, 1);
    // The footer must be built after table_: from the moment its event filter is installed,
    // eventFilter uses table_ for the footer's events too.
    c->addWidget(construirePied(panneau));
    return panneau;
}

// Creates the count and the two totals without placing them in the grid; disposerPied does that,
// here for the first time and then when the width crosses its limit.
QWidget* HistoriqueMouvementsScreen::construirePied(QWidget* parent)
{
    pied_ = new QFrame(parent);
    pied_->setObjectName(QStringLiteral("piedMouvements"));
    pied_->setStyleSheet(QStringLiteral("#piedMouvements { border-top: 1px solid palette(mid); }"));
    pied_->installEventFilter(this);
    grillePied_ = new QGridLayout(pied_);
    grillePied_->setContentsMargins(4, 6, 4, 2);
    compte_ = new QLabel(pied_);
    compte_->setObjectName(QStringLiteral("compteMouvements"));
    // Builds a title above its amount and returns the pair as one widget, so that disposerPied can
    // move them together. The label of the amount comes back through the valeur reference, for
    // majMouvements to fill.
    const auto bloc = [this](const QString& titre, QLabel*& valeur, const char* nom, const QColor& couleur) {
        auto* w = new QWidget(pied_);
        auto* c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
        auto* t = new QLabel(titre, w);
        t->setAlignment(Qt::AlignRight);
        valeur = gras(new QLabel(w));
        valeur->setObjectName(QString::fromLatin1(nom));
        valeur->setAlignment(Qt::AlignRight);
        valeur->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(couleur.name()));
        c->addWidget(t);
        c->addWidget(valeur);
        return w;
    };
    blocDebit_ = bloc(QStringLiteral("Total Débit"), totalDebit_, "totalDebit", AppTheme::courant().erreur);
    blocCreance_ = bloc(QStringLiteral("Total Créance"), totalCreance_, "totalCreance", AppTheme::courant().succes);
    disposerPied();
    return pied_;
}

// Adapts the footer and the table's columns to their own sizes. It only observes: the events still
// go on to their widgets through the base class.
bool HistoriqueMouvementsScreen::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == pied_ && evenement->type() == QEvent::Resize) disposerPied();
    if (objet == table_->viewport() && evenement->type() == QEvent::Resize) {
        // Narrower than the columns' full widths (the wide layout just above 700 px): they
        // shrink together down to what their texts need, the description keeping the rest.
        const double k = std::min(1.0, table_->viewport()->width() / 640.0);
        // Indexed by column, with 0 for the stretched description. With a viewport of 480 px, k is
        // 0.75: the date column would get 97 and is held at 108, the next gets 75, and the last
        // two get 90 each, which leaves 117 px to the description. From 640 px on, k stays at 1
        // and the full widths apply.
        const int pleines[] = {130, 100, 0, 120, 120};
        const int minimales[] = {108, 74, 0, 80, 80};
        for (int c : {0, 1, 3, 4}) table_->setColumnWidth(c, std::max(minimales[c], int(pleines[c] * k)));
    }
    return QWidget::eventFilter(objet, evenement);
}

void HistoriqueMouvementsScreen::disposerPied()
{
    // From 500 px: the count at the left, the totals at the right end in two columns of 130
    // px; narrower, the count on its line and the two totals under it.
    const bool large = pied_->width() >= largeurPiedEtroit;
    // The arrangement in place is remembered in a property of the footer. It is invalid on the
    // first call, so the grid gets filled then; later calls return at once unless the width has
    // crossed the limit, which spares a new layout at each pixel of a resize.
    const QVariant avant = pied_->property("large");
    if (avant.isValid() && avant.toBool() == large) return;
    pied_->setProperty("large", large);
    for (QWidget* w : {static_cast<QWidget*>(compte_), blocDebit_, blocCreance_}) grillePied_->removeWidget(w);
    // A grid keeps the stretch of a column even when its widgets are gone. Without this reset,
    // column 1 would keep the share given to it by the other arrangement.
    for (int i = 0; i < 4; ++i) grillePied_->setColumnStretch(i, 0);
    if (large) {
        grillePied_->addWidget(compte_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // Column 1 is left empty and takes the spare width, which pushes the totals to the right
        // end.
        grillePied_->setColumnStretch(1, 1);
        blocDebit_->setFixedWidth(130);
        blocCreance_->setFixedWidth(130);
        grillePied_->addWidget(blocDebit_, 0, 2);
        grillePied_->addWidget(blocCreance_, 0, 3);
    } else {
        grillePied_->addWidget(compte_, 0, 0, 1, 2, Qt::AlignLeft);
        for (QWidget* bloc : {blocDebit_, blocCreance_}) {
            // setFixedWidth had set both the minimum and the maximum to 130 px. Both are released
            // here, otherwise the totals could not share the narrow width equally.
            bloc->setMinimumWidth(0);
            bloc->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        grillePied_->addWidget(blocDebit_, 1, 0);
        grillePied_->addWidget(blocCreance_, 1, 1);
        grillePied_->setColumnStretch(0, 1);
        grillePied_->setColumnStretch(1, 1);
    }
}

// Starts a read of the clients matching the search field. The number taken here makes the latest
// call win: if search 5 answers after search 6 was started, its answer is ignored. The selected
// client is a copy in selection_, so a new list changes neither the selection nor the balance
// shown in the header.
void HistoriqueMouvementsScreen::chargerClients()
{
    const quint64 numero = ++numeroClients_;
    ++lecturesClients_;
    chargementClients_ = true;
    erreurClients_->cacher();
    majClients();
    // The task gets its own copies of the reader and of the text, so typing on or calling
    // definirLectures meanwhile does not alter the read under way.
    const LectureClients lecture = lectureClients_;
    // Spaces alone give an empty search, the same as an empty field.
    const QString texte = recherche_->text().trimmed();
    const auto appliquer = [this, numero](const std::optional<QList<ClientSolde>>& clients, const QString& message = {}) {
        if (numero != numeroClients_) return; // an earlier search answering late
        chargementClients_ = false;
        if (clients) erreurClients_->cacher();
        else erreurClients_->montrer(message);
        // After a failure clients_ keeps the previous list, which majClients puts back in place of
        // the busy bar.
        if (clients) clients_ = *clients;
        majClients();
    };
    lancerTache(
        this, [lecture, texte] { return lecture(texte); },
        [appliquer](const QList<ClientSolde>& clients) { appliquer(clients); },
        [appliquer](const QString& m) { appliquer(std::nullopt, m); });
}

// The busy page comes first, because clients_ still holds the former list during a read and its
// size says nothing yet about the new one.
void HistoriqueMouvementsScreen::majClients()
{
    modeleClients_->definir(clients_);
    if (chargementClients_) pileClients_->setCurrentIndex(1);
    else pileClients_->setCurrentIndex(clients_.isEmpty() ? 2 : 0);
}

// Selects the client, then reads his movements. selection_ must be set before the calls that
// follow, as they all rely on it; in the narrow layout the refresh made by the load also replaces
// the client list with the movements.
void HistoriqueMouvementsScreen::selectionnerClient(const ClientSolde& client)
{
    selection_ = client;
    listeClients_->viewport()->update();
    majEnteteClient();
    chargerMouvements();
}

// Drops the selection and the lines, which in the narrow layout brings the client list back. The
// period and the type are kept for the next client.
void HistoriqueMouvementsScreen::revenirAuxClients()
{
    selection_.reset();
    ++numeroMouvements_; // a load under way no longer has a client to show
    // The flag is cleared by hand: the answer still to come is now outdated and returns before the
    // place where it would clear it.
    chargementMouvements_ = false;
    liste_ = {};
    avant_ = {};
    erreurMouvements_->cacher();
    listeClients_->viewport()->update();
    majEnteteClient();
    majMouvements();
}

// With no client selected, the dates are kept and nothing is read; they will serve for the first
// client chosen.
void HistoriqueMouvementsScreen::setPeriode(const QDate& du, const QDate& au)
{
    debut_ = du;
    fin_ = au;
    du_->setJour(du);
    au_->setJour(au);
    chargerMouvements();
}

void HistoriqueMouvementsScreen::setType(const QString& type)
{
    const int i = choixType_->findData(type);
    choixType_->setCurrentIndex(std::max(i, 0));
    // A type that is not in the choices falls back to "tous", in the filter as on screen. For
    // example "solde" is a type of line but not a choice: findData gives -1, the box goes to its
    // first entry, and all types are read.
    type_ = i < 0 ? QStringLiteral("tous") : type;
    chargerMouvements();
}

// Reads the movements of the selected client with the current filters, and does nothing without a
// client. As for the clients, only the answer bearing the latest number is applied.
void HistoriqueMouvementsScreen::chargerMouvements()
{
    if (!selection_) return;
    const quint64 numero = ++numeroMouvements_;
    // The client, period and type are copied before the task starts: the answer is then stored
    // with the values it was read for, whatever the fields show by that time.
    const int id = selection_->id;
    const QDate du = debut_, au = fin_;
    const QString type = type_;
    // The list empties while it loads; a failure gives back the lines of this client shown
    // before.
    if (liste_.clientId == id) avant_ = liste_;
    else if (avant_.clientId != id) avant_ = {};
    liste_ = {id, du, au, {}};
    chargementMouvements_ = true;
    erreurMouvements_->cacher();
    majMouvements();
    const LectureMouvements lecture = lectureMouvements_;
    const auto appliquer = [this, numero, id, du, au](const std::optional<QList<MouvementClient>>& lignes,
                                                      const QString& message = {}) {
        if (numero != numeroMouvements_) return; // an earlier load answering late
        chargementMouvements_ = false;
        if (lignes) erreurMouvements_->cacher();
        else erreurMouvements_->montrer(message);
        if (lignes) {
            // The lines are stored with their own period, because imprimerMouvements takes the
            // dates from liste_ and not from the filters.
            liste_ = {id, du, au, *lignes};
            avant_ = {};
        } else if (avant_.clientId == id) {
            // The former lines come back with their former period, so a statement printed after a
            // failure carries the dates of its lines, even if the fields show others. The id test
            // keeps the lines of one client from appearing under another.
            liste_ = avant_;
        }
        majMouvements();
    };
    lancerTache(
        this, [lecture, id, du, au, type] { return lecture(id, du, au, type); },
        [appliquer](const QList<MouvementClient>& lignes) { appliquer(lignes); },
        [appliquer](const QString& m) { appliquer(std::nullopt, m); });
}

void HistoriqueMouvementsScreen::majEnteteClient()
{
    // Without a client the old texts stay in the labels, but appliquerDisposition hides both rows
    // that hold them.
    if (!selection_) return;
    nomEtroit_->setText(selection_->nom);
    nomLarge_->setText(selection_->nom);
    ardoiseEtroite_->setText(texteArdoise(selection_->solde));
    ardoiseLarge_->setText(texteArdoise(selection_->solde));
}

// Brings the model, the footer, the print button and the layout in line with liste_. Call it after
// any change of the selection, of the loading flag or of the lines, since none of them refreshes
// the screen by itself.
void HistoriqueMouvementsScreen::majMouvements()
{
    modeleMouvements_->definir(liste_.lignes);
    const HistoriqueMouvementsRegles::Totaux t = totaux();
    compte_->setText(QStringLiteral("%1 mouvement(s)").arg(liste_.lignes.size()));
    totalDebit_->setText(Formatters::montant(t.debit));
    totalCreance_->setText(Formatters::montant(t.creance));
    // imprimerMouvements tests the same three conditions; keep the two in step.
    imprimer_->setEnabled(selection_ && !chargementMouvements_ && !liste_.lignes.isEmpty());
    appliquerDisposition();
}

void HistoriqueMouvementsScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    appliquerDisposition();
}

// Chooses the page and the visible panels from the width, the selection and the loading flag. It
// reads no data, so it can run at each resize.
void HistoriqueMouvementsScreen::appliquerDisposition()
{
    etroit_ = width() < largeurEtroite;
    // The order of the tests matters: liste_ is empty both without a client and during a load, so
    // the page for an empty period may only be chosen once those two cases are ruled out.
    if (!selection_) pileMouvements_->setCurrentIndex(0);
    else if (chargementMouvements_) pileMouvements_->setCurrentIndex(1);
    else if (liste_.lignes.isEmpty()) pileMouvements_->setCurrentIndex(2);
    else pileMouvements_->setCurrentIndex(etroit_ ? 4 : 3);
    barreRetour_->setVisible(etroit_ && selection_);
    ligneClientLarge_->setVisible(!etroit_ && selection_);
    if (etroit_) {
        // The wide layout fixes the panel at 300 px through its minimum and maximum. Both are
        // released so that the client list can fill a narrow screen.
        panneauClients_->setMinimumWidth(0);
        panneauClients_->setMaximumWidth(QWIDGETSIZE_MAX);
        // The two panels take opposite conditions, so exactly one of them is asked to show: the
        // clients until one is selected, then his movements.
        panneauClients_->setVisible(!selection_);
        panneauMouvements_->setVisible(selection_.has_value());
    } else {
        panneauClients_->setFixedWidth(300);
        panneauClients_->setVisible(true);
        panneauMouvements_->setVisible(true);
    }
}

// Gathers the lines, their period and their totals, then hands them to the shared list printing
// with the texts of the choice and the preview. The tests at the start also cover a call that does
// not come from the button.
void HistoriqueMouvementsScreen::imprimerMouvements()
{
    if (!selection_ || chargementMouvements_ || liste_.lignes.isEmpty()) return;
    const HistoriqueMouvementsRegles::Totaux t = totaux();
    // The statement prints the lines shown with the period they were read for.
    const ReleveMouvements releve{*selection_, liste_.du, liste_.au, liste_.lignes, t.debit, t.creance};
    ImpressionListe impression;
    impression.titreChoix = QStringLiteral("Impression");
    impression.contenuChoix =
        HistoriqueMouvementsRegles::contenuChoix(releve.mouvements.size(), releve.client.nom, releve.du, releve.au);
    impression.prefixe = HistoriqueMouvementsRegles::prefixeReleve(releve.client.nom);
    impression.titreApercu = QStringLiteral("Mouvements de ") + releve.client.nom;
    impression.du = releve.du;
    impression.au = releve.au;
    impression.paysage = false;
    impression.margePt = 22;
    impression.tailleApercu = QSize(1000, 700);
    ParametresService& parametres = services_.parametres;
    // The settings are read when the printing asks for them, not now. The reference is to the
    // application's services, which must outlive the printing.
    impression.lireConfig = [&parametres] { return parametres.getConfig(); };
    // The statement is captured by value: a new load or another client on screen cannot change the
    // document being printed or previewed.
    impression.document = [releve](const ConfigCave& config, const MiseEnPage::Polices& polices,
                                   const MiseEnPage::FormatPage& format, bool a4) {
        return construireMouvementsClientPdf(config, polices, format, a4, releve);
    };
    imprimerListe(this, std::move(impression));
}
