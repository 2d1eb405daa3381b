/*
 * Shows the recorded closings of the tills over a period, filtered by agent and till, with their
 * totals, and lets the user open, correct or print them. Filter changes lead to charger(), which
 * reads the list through a background task and stores the answer in historique_; majListe() then
 * redraws from that one copy. The same data fills a table on a wide tab or cards on a narrow one,
 * as compact_ says, and the detail dialog, the footer and the printed list use it too. A
 * correction goes through remplacer(), which saves it, patches the list in memory and reads it
 * again.
 */
#include "screens/caisse/arret_historique_tab.h"

#include "core/data/droits.h"
#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "screens/caisse/arret_detail_dialogue.h"
#include "screens/caisse/arret_dialogue.h"
#include "screens/caisse/arret_impression.h"
#include "screens/caisse/historique_arrets_pdf.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A small calendar: a frame, its header band and two rows of days.
QIcon iconeCalendrier(const QColor& couleur)
{
    // Drawn by hand on a 32 by 32 transparent image, so the colour can be that of the current
    // theme.
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(couleur, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 6, 24, 22), 3, 3);
    p.fillRect(QRectF(4, 6, 24, 6), couleur);
    p.drawLine(QPointF(10, 3), QPointF(10, 8));
    p.drawLine(QPointF(22, 3), QPointF(22, 8));
    // The day squares are 3 wide and 6 apart: x is 9, 15 and 21, y is 16 and 22, which keeps them
    // inside the frame (x 4 to 28, y 6 to 28) and below the band that ends at y 12.
    for (int ligne = 0; ligne < 2; ++ligne)
        for (int c = 0; c < 3; ++c)
            p.fillRect(QRectF(9 + c * 6, 16 + ligne * 6, 3, 3), couleur);
    return QIcon(image);
}

// Uses the closing dialog's own rule, so a difference has the same colour in the list, the footer
// and the dialog.
QColor couleurEcart(double ecart) { return DialogueArret::couleurEcart(ecart); }

// A name that is absent and a name that is empty both give "-", so a cell or a card line is not
// left blank.
QString nomOuTiret(const std::optional<QString>& nom)
{
    return nom && !nom->isEmpty() ? *nom : QStringLiteral("-");
}

// The total counted at the closing, over the three means of payment: 100000 in cash, 25000 by
// mobile and 0 by card give 125000. It is shown as "Mt Caisse", whereas the Especes, Mobile and
// Carte columns show the sys_ amounts, so those three columns need not add up to it.
double compte(const ArretHistorique& a) { return a.cntEspeces + a.cntMobile + a.cntCarte; }

} // namespace

// The build order matters: the footer connects to table_, which _construirePile() creates, and
// charger() calls majListe() at once, which touches the print button, the pages, the table and the
// footer labels. Both reads therefore start last.
HistoriqueTab::HistoriqueTab(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(std::make_shared<CaisseService>(services.db))
{
    // The default period runs from the first of the month to today: opened on 17 March, it covers
    // 1 to 17 March. The clock is read once, so both ends come from the same day even around
    // midnight.
    const QDate aujourdhui = Horloge::maintenant().date();
    debut_ = QDate(aujourdhui.year(), aujourdhui.month(), 1);
    fin_ = aujourdhui;

    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(16, 12, 16, 12);
    colonne->addWidget(_construireFiltres());
    colonne->addWidget(_construirePile(), 1);
    colonne->addWidget(_construirePied());
    majFiltres();
    _chargerCaisses();
    charger();
}

// Creates the controls without placing them in the grid; majFiltres() does that, since their
// places depend on the width of the tab.
QWidget* HistoriqueTab::_construireFiltres()
{
    filtres_ = new QWidget(this);
    auto* grille = new QGridLayout(filtres_);
    grille->setContentsMargins(0, 0, 0, 0);
    // Both date blocks have to exist before majDates(), which writes on the two buttons.
    for (const bool debut : {true, false}) _construireBlocDate(debut);
    majDates();
    agent_ = new QLineEdit(filtres_);
    agent_->setObjectName(QStringLiteral("agent"));
    agent_->setPlaceholderText(QStringLiteral("Rechercher un agent…"));
    agent_->setFixedWidth(180);
    agent_->setClearButtonEnabled(true);
    // Each change of the text restarts the 400 ms countdown, so typing a name without a long pause
    // causes one read after the last letter and not one per letter.
    minuterie_ = new QTimer(this);
    minuterie_->setSingleShot(true);
    minuterie_->setInterval(400);
    connect(minuterie_, &QTimer::timeout, this, &HistoriqueTab::charger);
    connect(agent_, &QLineEdit::textChanged, minuterie_, qOverload<>(&QTimer::start));
    // Enter reads at once. The timer is stopped first, otherwise it would fire a moment later and
    // run the same read again.
    connect(agent_, &QLineEdit::returnPressed, this, [this] {
        minuterie_->stop();
        charger();
    });
    choixCaisse_ = new QComboBox(filtres_);
    choixCaisse_->setObjectName(QStringLiteral("caisse"));
    choixCaisse_->setFixedWidth(160);
    choixCaisse_->addItem(QStringLiteral("Toutes les caisses"));
    echecCaisses_ = EchecChargement::sur(choixCaisse_, [this] { _chargerCaisses(); });
    // The activated signal comes from a choice by the user, so filling the box from code starts no
    // read. Entry 0 stands for all tills and carries no id, hence the empty optional; other
    // entries give the id stored with them by _chargerCaisses().
    connect(choixCaisse_, &QComboBox::activated, this, [this](int index) {
        caisse_ = index <= 0 ? std::nullopt : std::optional<int>(choixCaisse_->itemData(index).toInt());
        charger();
    });
    auto* actualiser = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                       QStringLiteral("Actualiser"), filtres_);
    // majFiltres() finds this button again by its object name, as no field keeps it; renaming it
    // here alone would put a null widget in the grid.
    actualiser->setObjectName(QStringLiteral("actualiser"));
    actualiser->setProperty("plein", true);
    connect(actualiser, &QPushButton::clicked, this, &HistoriqueTab::charger);
    imprimer_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                QStringLiteral("Imprimer liste"), filtres_);
    imprimer_->setObjectName(QStringLiteral("imprimerListe"));
    connect(imprimer_, &QPushButton::clicked, this, &HistoriqueTab::imprimerListe);
    return filtres_;
}

// "Du" (debut) or "Au": a small label above a button showing the day; the button opens the
// picker.
void HistoriqueTab::_construireBlocDate(bool debut)
{
    // One method builds both ends of the period. The flag picks the label, the object name and the
    // fields that receive the widgets, and is captured by value for the click.
    auto* bloc = new QWidget(filtres_);
    auto* b = new QVBoxLayout(bloc);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(2);
    auto* libelle = new QLabel(debut ? QStringLiteral("Du") : QStringLiteral("Au"), bloc);
    libelle->setProperty("role", QStringLiteral("secondaire"));
    QFont petite = libelle->font();
    petite.setPointSizeF(petite.pointSizeF() * 0.85);
    libelle->setFont(petite);
    auto* bouton = new QToolButton(bloc);
    bouton->setObjectName(debut ? QStringLiteral("du") : QStringLiteral("au"));
    // The icon is painted in the theme's primary colour, so it is set through suivreTheme and not
    // once at construction.
    suivreTheme(bouton, [bouton](const AppTheme& t) { bouton->setIcon(iconeCalendrier(t.primaire)); });
    bouton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bouton->setCursor(Qt::PointingHandCursor);
    connect(bouton, &QToolButton::clicked, this, [this, debut] { choisirJour(debut); });
    b->addWidget(libelle);
    b->addWidget(bouton);
    (debut ? du_ : au_) = bloc;
    (debut ? boutonDu_ : boutonAu_) = bouton;
}

// The pages of the list: waiting, empty, the table (wide) and the cards (compact).
QStackedWidget* HistoriqueTab::_construirePile()
{
    // majListe() selects the pages by number: 0 waiting, 1 empty, 2 table, 3 cards. The order in
    // which they are added here has to match those numbers.
    pile_ = new QStackedWidget(this);
    echec_ = EchecChargement::sur(pile_, [this] { charger(); });
    auto* attente = new QWidget(pile_);
    auto* a = new QVBoxLayout(attente);
    a->addWidget(new AnneauProgression(36, AppTheme::courant().primaire, attente), 0, Qt::AlignCenter);
    pile_->addWidget(attente);
    auto* vide = new QLabel(QStringLiteral("Aucun arret sur cette periode"), pile_);
    vide->setObjectName(QStringLiteral("vide"));
    vide->setAlignment(Qt::AlignCenter);
    pile_->addWidget(vide);

    pile_->addWidget(_construireTable());

    auto* defilement = new QScrollArea(pile_);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    cartes_ = new QWidget(defilement);
    cartes_->setObjectName(QStringLiteral("cartes"));
    colonneCartes_ = new QVBoxLayout(cartes_);
    colonneCartes_->setSpacing(8);
    defilement->setWidget(cartes_);
    pile_->addWidget(defilement);
    return pile_;
}

// The nine columns keep the order of the texts built in majListe(). The first seven also have a
// footer label with the same index, so moving a column means changing all three places.
QTableWidget* HistoriqueTab::_construireTable()
{
    table_ = new QTableWidget(0, 9, pile_);
    table_->setObjectName(QStringLiteral("table"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Date arret"), QStringLiteral("Net Systeme"),
                                       QStringLiteral("Mt Caisse"), QStringLiteral("Ecart"), QStringLiteral("Especes"),
                                       QStringLiteral("Mobile"), QStringLiteral("Carte"), QStringLiteral("Agent"),
                                       QStringLiteral("Caisse")});
    const int largeurs[] = {120, 130, 130, 100, 130, 130, 130, 70, 70};
    for (int i = 0; i < 9; ++i)
        table_->setColumnWidth(i, largeurs[i] + (i == 6 ? 8 : 0));
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes the width left over when the others do not fill the view.
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(42);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    // The row number is used directly as an index into historique_.arrets, which holds as long as
    // the table shows the rows in list order; sorting in the widget would open another closing.
    // The bounds test covers a row the list no longer has.
    connect(table_, &QTableWidget::cellClicked, this, [this](int ligne, int) {
        if (ligne >= 0 && ligne < historique_.arrets.size())
            ouvrirDetail(historique_.arrets.at(ligne));
    });
    return table_;
}

// The footer: the count and the totals, labelled (compact) or under their columns (wide).
QFrame* HistoriqueTab::_construirePied()
{
    auto* pied = new QFrame(this);
    pied->setObjectName(QStringLiteral("pied"));
    pied->setProperty("carte", true);
    auto* p = new QHBoxLayout(pied);
    nombre_ = new QLabel(pied);
    nombre_->setObjectName(QStringLiteral("nombre"));
    totaux_ = new QLabel(pied);
    totaux_->setObjectName(QStringLiteral("totaux"));
    // The text is read as HTML, for the colour of the difference, so the amounts put in it are
    // escaped in majListe().
    totaux_->setTextFormat(Qt::RichText);
    totaux_->setWordWrap(true);
    p->addWidget(nombre_);
    p->addWidget(totaux_, 1);
    // Wide: the count under the first column and each total under its own column, placed
    // from the table's columns (see alignerTotaux).
    totauxLarges_ = new QWidget(pied);
    // This widget is left out of the footer's layout: alignerTotaux() gives it the footer's whole
    // area and positions its labels by hand.
    totauxLarges_->setObjectName(QStringLiteral("totauxLarges"));
    // Label 0 holds the count and labels 1 to 6 the totals, one for each of the table's columns 0
    // to 6. The agent and till columns have nothing to total.
    for (int i = 0; i < 7; ++i) {
        auto* l = new QLabel(totauxLarges_);
        l->setObjectName(i == 0 ? QStringLiteral("nombreLarge") : QStringLiteral("total_%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        if (i > 0) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        totauxColonnes_.append(l);
    }
    // Anything that moves the columns relative to the footer must lead to alignerTotaux(): the two
    // event filters catch changes of size or position, and the connections below catch a dragged
    // column border and a sideways scroll.
    pied->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, &HistoriqueTab::alignerTotaux);
    connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &HistoriqueTab::alignerTotaux);
    return pied;
}

// The tills of the filter, by name.
void HistoriqueTab::_chargerCaisses()
{
    // The task captures a plain pointer, so the settings service must outlive the read.
    ParametresService* parametres = &services_.parametres;
    echecCaisses_->cacher();
    lancerTache(
        this, [parametres] { return parametres->getCaisses(false); },
        [this](QList<Caisse> caisses) {
            // Sorted with the rules of the user's locale, so accented names fall where a reader
            // expects them.
            std::sort(caisses.begin(), caisses.end(),
                      [](const Caisse& x, const Caisse& y) { return x.nom.localeAwareCompare(y.nom) < 0; });
            caisses_ = caisses;
            // Entries are added after "Toutes les caisses", which stays at index 0 as the filter's
            // handler requires, and each carries its till's id as item data. The box is not
            // cleared first: running this again after a success would list the tills twice.
            for (const Caisse& c : caisses_)
                choixCaisse_->addItem(c.nom, c.id);
        },
        [this](const QString& message) { echecCaisses_->montrer(message); });
}

// Changes the period and the two buttons without reading anything; the caller has to call
// charger() for the list to follow.
void HistoriqueTab::definirPeriode(const QDate& debut, const QDate& fin)
{
    debut_ = debut;
    fin_ = fin;
    majDates();
}

void HistoriqueTab::majDates()
{
    boutonDu_->setText(Formatters::date(debut_));
    boutonAu_->setText(Formatters::date(fin_));
}

// The chosen day is stored and shown on its button, but no read starts here, so both ends can be
// changed before a single read. The picker opens on the day now in use.
void HistoriqueTab::choisirJour(bool debut)
{
    ChoixJour choix;
    choix.titre = debut ? QStringLiteral("Du") : QStringLiteral("Au");
    choix.nomDialogue = QStringLiteral("choixJour");
    choix.nomCalendrier = QStringLiteral("calendrier");
    // Today is given as the last day of the choice.
    choix.dernier = Horloge::aujourdhui();
    choix.jour = debut ? debut_ : fin_;
    ::choisirJour(this, choix, [this, debut](const QDate& jour) {
        (debut ? debut_ : fin_) = jour;
        majDates();
    });
}

// Starts a read with the current filters and shows the waiting page. Reads may overlap, so each
// takes a number and only the newest is applied: if read 1 answers after read 2 was started,
// lectures_ is 2 and the answer is dropped. chargementTermine is therefore emitted for the newest
// read alone.
void HistoriqueTab::charger()
{
    chargement_ = true;
    const int numero = ++lectures_;
    echec_->cacher();
    majListe();
    // The filters are copied into the task, so later changes on screen do not alter a read under
    // way, and the shared pointer keeps the service alive until it ends.
    lancerTache(
        this,
        [service = service_, agent = agent_->text().trimmed(), caisse = caisse_, du = debut_, au = fin_] {
            return service->getHistorique(agent, caisse, du, au);
        },
        [this, numero](const CaisseService::Historique& historique) {
            if (numero != lectures_)
                return;
            // The flag has to be cleared before majListe(), which would otherwise stay on the
            // waiting page.
            historique_ = historique;
            chargement_ = false;
            majListe();
            emit chargementTermine();
        },
        [this, numero](const QString& message) {
            if (numero != lectures_)
                return;
            // A failed read empties the list, so rows from earlier filters are not taken for the
            // answer to the new ones. The message is shown after the redraw.
            historique_ = {};
            chargement_ = false;
            majListe();
            echec_->montrer(message);
            emit chargementTermine();
        });
}

// When the read stopped at its limit the text speaks of the latest closings: 200 rows give "200
// derniers arrêts", against "200 arret(s)" for a complete list.
QString HistoriqueTab::texteNombre() const
{
    if (historique_.limiteAtteinte)
        return QStringLiteral("%1 derniers arrêts").arg(historique_.arrets.size());
    return QStringLiteral("%1 arret(s)").arg(historique_.arrets.size());
}

void HistoriqueTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // Below 1000 pixels the list becomes cards. It is rebuilt only when that limit is crossed:
    // going from 1200 to 1000 keeps the table, going on to 999 builds the cards. The filters are
    // placed again at each resize, since they have a limit of their own.
    const bool compact = width() < 1000;
    if (compact != compact_) {
        compact_ = compact;
        majListe();
    }
    majFiltres();
}

// Puts the six controls on one row from 700 pixels, else on two rows of three. Control 4, the
// refresh button, is at row 0, column 4 in the first case and at row 1, column 1 in the second.
// Each is taken out of the grid before being added again, so that it does not hold two places.
void HistoriqueTab::majFiltres()
{
    auto* grille = static_cast<QGridLayout*>(filtres_->layout());
    const QList<QWidget*> controles{du_, au_, agent_, choixCaisse_, filtres_->findChild<QPushButton*>(QStringLiteral("actualiser")),
                                    imprimer_};
    const int parLigne = width() >= 700 ? 6 : 3;
    for (int i = 0; i < controles.size(); ++i) {
        grille->removeWidget(controles[i]);
        grille->addWidget(controles[i], i / parLigne, i % parLigne);
    }
    // Column 6 holds no control; it takes the spare width and keeps the controls together on the
    // left.
    grille->setColumnStretch(6, 1);
}

// Redraws everything from historique_, without reading. Only the layout in use is filled, so a
// change of compact_ must be followed by a call here. During a read the previous rows are still in
// memory, and the footer and the print button keep reflecting them behind the waiting page.
void HistoriqueTab::majListe()
{
    const QList<ArretHistorique>& arrets = historique_.arrets;
    imprimer_->setEnabled(!arrets.isEmpty());
    if (chargement_)
        pile_->setCurrentIndex(0);
    else if (arrets.isEmpty())
        pile_->setCurrentIndex(1);
    else
        pile_->setCurrentIndex(compact_ ? 3 : 2);

    const auto monnaie = [](double m) { return Formatters::montant(m); };
    if (!compact_) {
        // Surplus rows are dropped here, and setItem below replaces and deletes the items of the
        // rows that stay.
        table_->setRowCount(int(arrets.size()));
        for (int i = 0; i < arrets.size(); ++i) {
            const ArretHistorique& a = arrets[i];
            const QStringList textes{Formatters::dateHeure(a.created_at), monnaie(a.netSystemeGlobal()),
                                     monnaie(compte(a)), DialogueArret::texteEcart(a.ecartGlobal()),
                                     monnaie(a.sys_especes), monnaie(a.sys_mobile), monnaie(a.sys_carte),
                                     nomOuTiret(a.agent_nom), nomOuTiret(a.caisse_nom)};
            for (int col = 0; col < textes.size(); ++col) {
                auto* item = new QTableWidgetItem(textes[col]);
                item->setTextAlignment(Qt::AlignCenter);
                // The system's net and the difference are in bold; the difference also takes its
                // colour.
                if (col == 1 || col == 3) {
                    QFont f = item->font();
                    f.setBold(true);
                    item->setFont(f);
                }
                if (col == 3)
                    item->setForeground(couleurEcart(a.ecartGlobal()));
                table_->setItem(i, col, item);
            }
        }
    } else {
        // Taking an item out of a layout leaves its widget alive, so both must be disposed of. The
        // card goes through deleteLater, which lets a signal it is still sending finish. The final
        // stretch has no widget, hence the test.
        while (QLayoutItem* item = colonneCartes_->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        for (const ArretHistorique& a : arrets) {
            auto* carte = new QPushButton(cartes_);
            carte->setObjectName(QStringLiteral("carte_%1").arg(a.id));
            carte->setMinimumHeight(110);
            auto* g = new QGridLayout(carte);
            auto* date = new QLabel(Formatters::dateHeure(a.created_at) + QStringLiteral("  ›"), carte);
            QFont f = date->font();
            f.setBold(true);
            date->setFont(f);
            g->addWidget(date, 0, 0, 1, 3);
            const QList<std::pair<QString, QString>> chiffres{
                {QStringLiteral("Net Systeme"), monnaie(a.netSystemeGlobal())},
                {QStringLiteral("Mt Caisse"), monnaie(compte(a))},
                {QStringLiteral("Ecart"), DialogueArret::texteEcart(a.ecartGlobal())},
                {QStringLiteral("Especes"), monnaie(a.sys_especes)},
                {QStringLiteral("Mobile"), monnaie(a.sys_mobile)},
                {QStringLiteral("Carte"), monnaie(a.sys_carte)}};
            // Three figures per row under the date: figure 4, Mobile, goes to row 2, column 1. Row
            // 3 is left for the agent and the till.
            for (int i = 0; i < chiffres.size(); ++i) {
                auto* l = new QLabel(QStringLiteral("<small>%1</small><br>%2")
                                         .arg(chiffres[i].first.toHtmlEscaped(), chiffres[i].second.toHtmlEscaped()),
                                     carte);
                if (i == 2)
                    l->setStyleSheet(QStringLiteral("color: %1;").arg(couleurEcart(a.ecartGlobal()).name()));
                g->addWidget(l, 1 + i / 3, i % 3);
            }
            const QString qui = nomOuTiret(a.agent_nom) + QStringLiteral(" · ") + nomOuTiret(a.caisse_nom);
            g->addWidget(libelleBrut(new QLabel(qui, carte)), 3, 0, 1, 3);
            // The card keeps its own copy of the closing, so its click does not depend on
            // historique_, which a later read replaces.
            connect(carte, &QPushButton::clicked, this, [this, a] { ouvrirDetail(a); });
            colonneCartes_->addWidget(carte);
        }
        // Keeps the cards at the top when they do not fill the height; the next rebuild removes it
        // with them.
        colonneCartes_->addStretch();
    }

    // The totals cover the rows in memory, so when the limit was reached they are those of the
    // rows listed and not of the whole period.
    const TotauxArrets t = totaliserArrets(arrets);
    nombre_->setText(texteNombre());
    // This value is already HTML, with its text escaped inside, so it joins the others below
    // without being escaped again.
    const QString ecart = QStringLiteral("<span style=\"color:%1\"><b>%2</b></span>")
                              .arg(couleurEcart(t.ecart).name(), DialogueArret::texteEcart(t.ecart).toHtmlEscaped());
    const QStringList libelles{QStringLiteral("Net"),     QStringLiteral("Caisse"), QStringLiteral("Ecart"),
                               QStringLiteral("Especes"), QStringLiteral("Mobile"), QStringLiteral("Carte")};
    const QStringList valeurs{monnaie(t.netSysteme).toHtmlEscaped(), monnaie(t.compte).toHtmlEscaped(), ecart,
                              monnaie(t.especes).toHtmlEscaped(), monnaie(t.mobile).toHtmlEscaped(),
                              monnaie(t.carte).toHtmlEscaped()};
    QStringList morceaux;
    for (int i = 0; i < libelles.size(); ++i)
        morceaux << libelles[i] + QStringLiteral(" : ") + valeurs[i];
    totaux_->setText(morceaux.join(QStringLiteral(" &nbsp;&nbsp; ")));

    const QList<double> montants{t.netSysteme, t.compte, t.ecart, t.especes, t.mobile, t.carte};
    totauxColonnes_[0]->setText(texteNombre());
    // Amount i goes to label i + 1, as label 0 holds the count. Amount 2 is the difference, with
    // its own text format and colour.
    for (int i = 0; i < montants.size(); ++i) {
        QLabel* l = totauxColonnes_[i + 1];
        l->setText(i == 2 ? DialogueArret::texteEcart(t.ecart) : monnaie(montants[i]));
        if (i == 2)
            l->setStyleSheet(QStringLiteral("color: %1;").arg(couleurEcart(t.ecart).name()));
    }
    nombre_->setVisible(compact_);
    totaux_->setVisible(compact_);
    totauxLarges_->setVisible(!compact_);
    // In wide mode the two labels in the layout are hidden and the wide ones are outside it, so
    // nothing else would give the footer a height.
    totauxLarges_->parentWidget()->setMinimumHeight(compact_ ? 0 : 40);
    alignerTotaux();
}

// Gives each label the position and width of its column. The offset is the distance between the
// left edges of the table's viewport and of the footer, both measured in this tab. With an offset
// of 1 and a first column 120 wide, the second label starts at 121; after a scroll of 50 it starts
// at 71.
void HistoriqueTab::alignerTotaux()
{
    if (compact_)
        return;
    QWidget* pied = totauxLarges_->parentWidget();
    totauxLarges_->setGeometry(pied->rect());
    // The table's columns, in the footer's coordinates.
    const int decalage = table_->viewport()->mapTo(this, QPoint(0, 0)).x() - pied->mapTo(this, QPoint(0, 0)).x();
    for (int i = 0; i < totauxColonnes_.size(); ++i)
        totauxColonnes_[i]->setGeometry(decalage + table_->columnViewportPosition(i), 0, table_->columnWidth(i),
                                        totauxLarges_->height());
}

bool HistoriqueTab::eventFilter(QObject* objet, QEvent* evenement)
{
    // The alignment waits for the next turn of the event loop, when the layouts under way have
    // given the table and the footer their final places. The event itself goes on to its target.
    if (evenement->type() == QEvent::Resize || evenement->type() == QEvent::Move)
        QTimer::singleShot(0, this, &HistoriqueTab::alignerTotaux);
    return QWidget::eventFilter(objet, evenement);
}

// Opens the detail with a print action and, for a super administrator only, a modify action; for
// others that function stays empty. A session without a role counts as an empty role. The dialogs
// do not block, so their actions hold a guarded pointer and do nothing once the tab is gone.
void HistoriqueTab::ouvrirDetail(const ArretHistorique& arret)
{
    const bool superAdmin = Droits::estSuperAdmin(services_.auth.role().value_or(QString()));
    std::function<void()> modifier;
    QPointer<HistoriqueTab> garde(this);
    if (superAdmin) {
        modifier = [garde, arret] {
            if (!garde)
                return;
            auto* dialogue = new DialogueModifierArret(arret, garde);
            dialogue->setAttribute(Qt::WA_DeleteOnClose);
            // The correction is read while the dialog still exists, and it is applied to a copy:
            // the closing shown in the list changes only after the save succeeds.
            connect(dialogue, &QDialog::accepted, garde, [garde, dialogue, arret] {
                if (!garde || !dialogue->correction())
                    return;
                garde->remplacer(arret.copyWith(dialogue->correction()->notes, dialogue->correction()->cntEspeces,
                                                dialogue->correction()->cntMobile, dialogue->correction()->cntCarte));
            });
            dialogue->open();
        };
    }
    auto* detail = new DialogueDetailArret(
        arret,
        [garde, arret] {
            if (garde)
                imprimerArret(garde, garde->services_, arretStocke(arret));
        },
        modifier, this);
    detail->setAttribute(Qt::WA_DeleteOnClose);
    detail->open();
}

// Saves the corrected closing in the name of the session read at the start. The differences sent
// are taken from the corrected copy, along with its counts and notes.
void HistoriqueTab::remplacer(const ArretHistorique& corrige)
{
    const SessionAuth session = services_.auth.session();
    lancerTache(
        this,
        [service = service_, session, corrige] {
            return service->modifierArretCaisse(session, corrige.id, corrige.notes, corrige.cntCarte,
                                                corrige.cntEspeces, corrige.cntMobile, corrige.ecartCarte(),
                                                corrige.ecartEspeces(), corrige.ecartMobile());
        },
        [this, corrige](const CaisseService::Resultat& resultat) {
            // If the tab is hidden when the answer comes, neither the list nor a message is
            // updated.
            if (!isVisible())
                return;
            // A refusal returned by the service arrives here, with a default text when it gives no
            // reason; a task that fails outright goes to the last handler.
            if (!resultat.success) {
                SnackBar::afficher(this,
                                   QStringLiteral("Échec : ") + (resultat.message.isEmpty()
                                                                      ? QStringLiteral("erreur inconnue")
                                                                      : resultat.message),
                                   SnackBar::Type::erreur);
                return;
            }
            // The row is replaced in memory first, so the footer already has the corrected figures
            // while charger() reads the list again.
            for (ArretHistorique& a : historique_.arrets)
                if (a.id == corrige.id)
                    a = corrige;
            majListe();
            SnackBar::afficher(this, QStringLiteral("Arrêt de caisse modifié"), SnackBar::Type::succes, 4000);
            charger();
        },
        [this](const QString& message) {
            if (isVisible())
                SnackBar::afficher(this, QStringLiteral("Échec : ") + message, SnackBar::Type::erreur);
        });
}

// Prints the rows already loaded, without a new read. The rows, their limit flag and the period
// are copied into the document function, so a read that ends while the print dialog is open does
// not change what is printed. The configuration is read through its own function.
void HistoriqueTab::imprimerListe()
{
    ImpressionListe impression;
    impression.titreChoix = QStringLiteral("Impression");
    impression.contenuChoix = QStringLiteral("%1 arrêt(s) — %2 → %3")
                                  .arg(historique_.arrets.size())
                                  .arg(Formatters::date(debut_), Formatters::date(fin_));
    impression.prefixe = QStringLiteral("HistoriqueCaisse");
    impression.titreApercu = QStringLiteral("Historique Caisse");
    impression.du = debut_;
    impression.au = fin_;
    impression.paysage = false;
    impression.margePt = 20;
    ParametresService* parametres = &services_.parametres;
    impression.lireConfig = [parametres] { return parametres->getConfig(); };
    impression.document = [arrets = historique_.arrets, limite = historique_.limiteAtteinte, du = debut_,
                           au = fin_](const ConfigCave& config, const MiseEnPage::Polices& polices,
                                      const MiseEnPage::FormatPage& format, bool a4) {
        return construireHistoriqueArretsPdf(config, polices, format, a4, du, au, arrets, limite);
    };
    ::imprimerListe(this, std::move(impression));
}
