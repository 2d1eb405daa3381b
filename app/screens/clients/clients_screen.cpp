/*
 * Shows the clients in a filterable table with a totals row, and opens from it the client sheet,
 * the form, the deletion and the printed lists. charger reads the clients and the country, then
 * majVue filters clients_ into filtres_ and hands the result to the model, which the delegate
 * paints. The search, the type and the balance box only run majVue again on what is loaded, while
 * the inactive box reloads. A successful save or deletion ends in a silent charger rather than an
 * edit of the list in memory, and printing is handed filtres_, the rows on screen.
 */
#include "screens/clients/clients_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "core/utils/telephone_input_formatter.h"
#include "documents/clients_liste_pdf.h"
#include "screens/clients/client_formulaire.h"
#include "screens/clients/fiche_client.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/page_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"
#include "services/base/auth_service.h"
#include "services/clients/clients_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The order here is shared by the widths below and by the titles in headerData, both indexed by
// these values. A new column goes before nbColonnes and needs an entry at the same place in both
// arrays.
enum Colonne { colClient, colAdresse, colContact, colCreance, colType, nbColonnes };
constexpr int largeurs[nbColonnes] = {400, 160, 150, 140, 110};
// Custom roles start one above Qt::UserRole because that one already carries the client's
// initials.
constexpr int roleTotaux = Qt::UserRole + 1;
constexpr int roleBadge = Qt::UserRole + 2; // the theme's role of the type badge

// An inactive client's colour wins over the striping. Active rows alternate: even ones take the
// plain surface, odd ones a shade slightly lighter in a dark theme or slightly darker in a light
// one.
QColor fondLigne(int ligne, bool actif)
{
    const bool sombre = AppTheme::courant().sombre;
    if (!actif) return AppTheme::courant().fondErreur;
    if (ligne % 2 == 0) return AppTheme::courant().surface;
    return sombre ? AppTheme::courant().surface.lighter(112) : AppTheme::courant().surface.darker(102);
}

} // namespace

// The filtered clients, one row each, then the totals row.
class ModeleClients : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The total is computed inside the reset, so a view reading the model afterwards finds rows
    // and total from the same list. The reset replaces clients_, so a pointer obtained from
    // client() must not be kept across this call.
    void remplacer(const QList<Client>& clients)
    {
        beginResetModel();
        clients_ = clients;
        total_ = ClientsRegles::totalSoldes(clients_);
        endResetModel();
    }
    // The client of a row; none for the totals row.
    const Client* client(int ligne) const { return ligne >= 0 && ligne < clients_.size() ? &clients_[ligne] : nullptr; }

    // Three clients give four rows, with row 3 as the totals; an empty list gives no row at all,
    // not a lone total of zero. A valid parent has no children, since the table is flat.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || clients_.isEmpty() ? 0 : int(clients_.size()) + 1;
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : nbColonnes; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) {
            // fromUtf8 is needed for the accent in "Créance"; the entries follow the order of
            // Colonne.
            static const char* titres[] = {"Client", "Adresse", "Contact", "Créance", "Type"};
            return QString::fromUtf8(titres[section]);
        }
        if (role == Qt::TextAlignmentRole)
            return int((section == colClient ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        // The index is valid here, so a null client can only mean the row just past the last
        // client, which is the totals row.
        const Client* c = client(index.row());
        if (!c) return donneesTotaux(index, role);
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case colClient: return c->nomComplet();
            case colAdresse: return c->adresse.isEmpty() ? QStringLiteral("—") : c->adresse;
            case colContact: {
                const QString tel = formatTelephoneAffichage(c->telephone);
                return tel.isEmpty() ? QStringLiteral("—") : tel;
            }
            case colCreance: return Formatters::solde(c->solde);
            case colType: return c->labelType();
            }
            return {};
        case Qt::ToolTipRole:
            // These two columns can be cut short by their width, so the tooltip gives the full
            // text, taken from the display role to stay identical to the cell. Qt tooltips detect
            // rich text by themselves, hence the pass through infobulleBrute for text typed by
            // users.
            if (index.column() == colClient || index.column() == colAdresse)
                return infobulleBrute(data(index, Qt::DisplayRole).toString());
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == colCreance || index.column() == colType) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole:
            if (index.column() == colCreance || index.column() == colClient) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            if (index.column() == colCreance) return ClientsRegles::couleurSolde(c->solde, AppTheme::courant().texte);
            if (index.column() == colType)
                return roleCouleur(ClientsRegles::roleType(c->type_client)).texte;
            return {};
        // Sent as an int because the delegate reads it through a QVariant; paint casts it back to
        // RoleCouleur. The two casts must stay in step.
        case roleBadge: return int(ClientsRegles::roleType(c->type_client));
        case Qt::BackgroundRole: return fondLigne(index.row(), c->actif);
        case Qt::UserRole: return c->initiales();
        }
        return {};
    }

private:
    // Answers for the last row only. Columns without a total show an empty string, and roles not
    // handled here return an empty QVariant.
    QVariant donneesTotaux(const QModelIndex& index, int role) const
    {
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case colClient: return QStringLiteral("TOTAUX");
            case colContact: return QStringLiteral("%1 clients").arg(clients_.size());
            case colCreance: return Formatters::solde(total_);
            }
            return QString();
        case Qt::TextAlignmentRole:
            return int((index.column() == colClient ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        case Qt::ForegroundRole:
            if (index.column() == colCreance) return ClientsRegles::couleurSolde(total_, AppTheme::courant().texte);
            return {};
        case Qt::BackgroundRole:
            // The total balance on its role's pale fill, where its colour reads.
            if (const auto solde = ClientsRegles::roleSolde(total_); solde && index.column() == colCreance)
                return roleCouleur(*solde).pale;
            return AppTheme::courant().bordure;
        // Client rows return nothing for this role, which toBool reads as false, so this single
        // value is enough for the delegate to tell the totals row apart.
        case roleTotaux: return true;
        }
        return {};
    }

    QList<Client> clients_;
    double total_ = 0;
};

namespace {

// The client column (the initials in a round badge, then the name) and the type badge;
// texts are drawn as they stand, never as markup.
class DelegueClients : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws only two kinds of cell by hand, the client name and the type badge of ordinary rows.
    // The other cells, and the totals row in every column, go to the base class, which applies the
    // model's fonts, colours and alignment.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool totaux = index.data(roleTotaux).toBool();
        const bool badgeType = index.column() == colType && !totaux;
        const bool client = index.column() == colClient && !totaux;
        if (!badgeType && !client) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->save();
        // The base class is not called for these cells, so the row's background has to be painted
        // here; without it the stripes and the inactive colour would stop at the two hand-drawn
        // columns.
        p->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
        p->setRenderHint(QPainter::Antialiasing);
        const QString texte = index.data().toString();
        if (client) {
            const int d = 32;
            // The circle starts 8 pixels in and is 32 wide, so it ends 40 pixels from the left
            // edge. The name starts at d + 18 = 50, which leaves a gap of 10 pixels. Changing d
            // moves both together.
            const QRect rond(option.rect.left() + 8, option.rect.center().y() - d / 2, d, d);
            p->setPen(Qt::NoPen);
            const TeinteRole& avatar = roleCouleur(RoleCouleur::marque);
            p->setBrush(avatar.pale);
            p->drawEllipse(rond);
            QFont f = option.font;
            f.setBold(true);
            p->setFont(f);
            p->setPen(avatar.texte);
            p->drawText(rond, Qt::AlignCenter, index.data(Qt::UserRole).toString());
            p->setPen(AppTheme::courant().texte);
            const QRect zone = option.rect.adjusted(d + 18, 0, -6, 0);
            p->drawText(zone, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(texte, Qt::ElideRight, zone.width()));
        } else {
            // The role comes from the model rather than from the label, so the wording of a type
            // can change without touching its colour.
            const TeinteRole& teinte = roleCouleur(RoleCouleur(index.data(roleBadge).toInt()));
            QFont f = option.font;
            f.setPointSizeF(f.pointSizeF() * 0.85);
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            const QFontMetrics fm(f);
            const QString vu = fm.elidedText(texte, Qt::ElideRight, option.rect.width() - 20);
            // The badge hugs its text with 7 pixels on each side. In a cell 110 pixels wide the
            // text is cut at 90, so the badge is at most 104 wide and stays inside the cell.
            const int l = fm.horizontalAdvance(vu) + 14, h = fm.height() + 4;
            const QRect r(option.rect.center().x() - l / 2, option.rect.center().y() - h / 2, l, h);
            p->setPen(QPen(AppTheme::alpha(teinte.texte, 77), 1));
            p->setBrush(teinte.pale);
            p->drawRoundedRect(r, 6, 6);
            p->setPen(teinte.texte);
            p->drawText(r, Qt::AlignCenter, vu);
        }
        // Matches the save above. The view uses the same painter for the following cells, so a
        // font, brush or pen left behind would leak into them.
        p->restore();
    }
};

} // namespace

ClientsScreen::ClientsScreen(ServicesApplication& services, QWidget* parent) : QWidget(parent), services_(services)
{
    // Captures the address of the database and not the screen, so a read in progress touches no
    // widget or member. charger copies this function into its job, which also lets another reader
    // take its place.
    lecture_ = [db = &services.db](bool avecInactifs) { return ClientsService(*db).getClients(avecInactifs); };
    setObjectName(QStringLiteral("clientsScreen"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);

    auto* titre = new QLabel(QStringLiteral("Gestion des comptes clients"), this);
    titre->setObjectName(QStringLiteral("titre"));
    titre->setProperty("role", QStringLiteral("titre"));
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);
    // The bar must be built before the rest: it creates nombre_, which is handed to the page
    // below, and the filter widgets that majVue reads.
    colonne->addWidget(construireBarre());


    modele_ = new ModeleClients(this);
    pile_ = new PageListe(this);
    pile_->setChiffres({nombre_});

    auto* pageTable = new QWidget(pile_);
    auto* colonneTable = new QVBoxLayout(pageTable);
    colonneTable->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableView(pageTable);
    table_->setObjectName(QStringLiteral("tableClients"));
    table_->setModel(modele_);
    table_->setItemDelegate(new DelegueClients(table_));
    // Rows are neither selected nor edited: the table acts only through clicks and the context
    // menu, whose handlers are connected further down.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(48);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setHighlightSections(false);
    // The header is in Fixed mode, so these widths hold whatever the window's size; a narrower
    // window scrolls sideways, pixel by pixel.
    for (int c = 0; c < nbColonnes; ++c) table_->setColumnWidth(c, largeurs[c]);
    colonneTable->addWidget(table_, 1);
    aucunResultat_ = new QLabel(QStringLiteral("Aucun résultat"), pageTable);
    aucunResultat_->setObjectName(QStringLiteral("aucunResultat"));
    aucunResultat_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    aucunResultat_->hide();
    colonneTable->addWidget(aucunResultat_, 1);

    auto* pageVide = new QWidget(pile_);
    auto* colonneVide = new QVBoxLayout(pageVide);
    colonneVide->addStretch();
    auto* icone = new QLabel(pageVide);
    icone->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(56, 56));
    icone->setAlignment(Qt::AlignCenter);
    auto* aucun = new QLabel(QStringLiteral("Aucun client"), pageVide);
    aucun->setObjectName(QStringLiteral("aucunClient"));
    aucun->setAlignment(Qt::AlignCenter);
    colonneVide->addWidget(icone);
    colonneVide->addWidget(aucun);
    colonneVide->addStretch();

    pile_->setTable(pageTable);
    pile_->setPageVide(pageVide);
    // The page calls this to try again. It is a full load, not a silent one.
    pile_->setRelance([this] { charger(); });
    pile_->setChargement(true); // the first load, shown full screen
    colonne->addWidget(pile_, 1);

    // A click opens the sheet, unless a second click makes it a double click (the menu).
    clicSimple_ = new QTimer(this);
    clicSimple_->setSingleShot(true);
    clicSimple_->setInterval(QApplication::doubleClickInterval());
    // The row is looked up when the delay ends, not when the click happens. A row that no longer
    // holds a client gives null and nothing opens.
    connect(clicSimple_, &QTimer::timeout, this, [this] {
        if (const Client* c = modele_->client(ligneCliquee_)) ouvrirFiche(*c);
    });
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        ligneCliquee_ = i.row();
        // A click on the totals row stores its row number but does not start the timer.
        if (modele_->client(i.row())) clicSimple_->start();
    });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        // Stopped first, otherwise the first click of the pair would still open the sheet over the
        // menu.
        clicSimple_->stop();
        if (const Client* c = modele_->client(i.row())) ouvrirMenu(*c, positionMenu(i));
    });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // indexAt gives an invalid index below the last row. Its row is -1, for which client()
        // returns null, so no menu appears there or on the totals row.
        const QModelIndex i = table_->indexAt(p);
        if (const Client* c = modele_->client(i.row())) ouvrirMenu(*c, table_->viewport()->mapToGlobal(p));
    });

    majVue();
    charger();
}

ClientsScreen::~ClientsScreen() = default;

// Builds the filters and buttons inside a horizontal scroll area, so a narrow window scrolls the
// bar instead of squeezing or cutting it. The member widgets created here are read by majVue, so
// no signal that leads there may fire before the model and the page exist.
QWidget* ClientsScreen::construireBarre()
{
    auto* defile = new QScrollArea(this);
    defile->setFrameShape(QFrame::NoFrame);
    defile->setWidgetResizable(true);
    defile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defile->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* barre = new QWidget(defile);
    auto* ligne = new QHBoxLayout(barre);
    ligne->setContentsMargins(0, 0, 0, 0);

    recherche_ = new QLineEdit(barre);
    recherche_->setObjectName(QStringLiteral("recherche"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher (nom, adresse…)"));
    recherche_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    recherche_->setClearButtonEnabled(true);
    recherche_->setMinimumWidth(240);
    connect(recherche_, &QLineEdit::textChanged, this, [this] { majVue(); });

    type_ = new QComboBox(barre);
    type_->setObjectName(QStringLiteral("filtreType"));
    // The second argument is the value compared with the stored type, and the first is only the
    // label. majVue passes that value on as the filter, so it must match the stored spelling
    // exactly.
    type_->addItem(QStringLiteral("Tous les types"), QStringLiteral("tous"));
    type_->addItem(QStringLiteral("Ordinaire"), QStringLiteral("ordinaire"));
    type_->addItem(QStringLiteral("Standard"), QStringLiteral("standard"));
    type_->addItem(QStringLiteral("Grossiste"), QStringLiteral("grossiste"));
    // Connected after the items are added: the first addItem moves the current index from -1 to 0
    // and would otherwise call majVue while the model is not yet created.
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { majVue(); });

    avecSolde_ = new QCheckBox(QStringLiteral("Avec solde"), barre);
    avecSolde_->setObjectName(QStringLiteral("avecSolde"));
    connect(avecSolde_, &QCheckBox::toggled, this, [this] { majVue(); });
    inactifs_ = new QCheckBox(QStringLiteral("Inactifs"), barre);
    inactifs_->setObjectName(QStringLiteral("inactifs"));
    // Unlike the other filters this one reads again, because the loaded list holds only what the
    // box allowed at that moment. The load is silent, so it does not take the course of a first
    // load.
    connect(inactifs_, &QCheckBox::toggled, this, [this] { charger(true); });

    nombre_ = new QLabel(barre);
    nombre_->setObjectName(QStringLiteral("nombreClients"));

    auto* nouveau = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Nouveau client"), barre);
    nouveau->setObjectName(QStringLiteral("nouveauClient"));
    nouveau->setProperty("plein", true);
    connect(nouveau, &QPushButton::clicked, this, [this] { ouvrirFormulaire(); });
    auto* separateur = new QFrame(barre);
    separateur->setFrameShape(QFrame::VLine);
    credit_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Créance && Avoir"), barre); // "&&": a plain "&"
    credit_->setObjectName(QStringLiteral("imprimerCredit"));
    connect(credit_, &QPushButton::clicked, this, [this] { imprimerCredit(); });
    liste_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Liste clients"), barre);
    liste_->setObjectName(QStringLiteral("imprimerListe"));
    connect(liste_, &QPushButton::clicked, this, [this] { imprimerListe(); });

    ligne->addWidget(recherche_);
    ligne->addWidget(type_);
    ligne->addWidget(avecSolde_);
    ligne->addWidget(inactifs_);
    ligne->addWidget(nombre_);
    ligne->addStretch();
    ligne->addWidget(nouveau);
    ligne->addWidget(separateur);
    ligne->addWidget(credit_);
    ligne->addWidget(liste_);
    defile->setWidget(barre);
    // Room for the horizontal scroll bar is reserved from the start, so its appearance in a narrow
    // window does not cover the buttons or shift the table.
    defile->setFixedHeight(barre->sizeHint().height() + defile->horizontalScrollBar()->sizeHint().height());
    return defile;
}

// The single place where the view is brought in line with the data and the filters. It reads
// everything afresh and is cheap to repeat, so each change of either just calls it. filtres_ is
// kept as a member because printing uses the same rows.
void ClientsScreen::majVue()
{
    ClientsRegles::Filtres f;
    f.recherche = recherche_->text();
    f.type = type_->currentData().toString();
    f.avecSolde = avecSolde_->isChecked();
    filtres_ = ClientsRegles::filtrer(clients_, f);
    modele_->remplacer(filtres_);
    nombre_->setText(QStringLiteral("%1 client(s)").arg(filtres_.size()));
    credit_->setEnabled(!filtres_.isEmpty());
    liste_->setEnabled(!filtres_.isEmpty());
    // True only when clients are loaded but the filters reject them all. With 40 clients and a
    // search that matches none, the label shows; with no client at all, setVide below brings up
    // "Aucun client" instead.
    const bool sansResultat = filtres_.isEmpty() && !clients_.isEmpty();
    aucunResultat_->setVisible(sansResultat);
    // Without rows the table keeps only its header, "Aucun résultat" under it.
    table_->setMaximumHeight(sansResultat ? table_->horizontalHeader()->sizeHint().height() + 2 * table_->frameWidth()
                                          : QWIDGETSIZE_MAX);
    pile_->setSansDonnees(!charge_); // nothing loaded yet (a failed first load): a blank page
    pile_->setVide(clients_.isEmpty());
}

bool ClientsScreen::chargement() const { return pile_->chargement(); }

int ClientsScreen::chargementsEnCours() const { return pile_->chargementsEnCours(); }

// Loads the clients and the country together, then refreshes the view. `silencieux` is for reloads
// behind a list already on screen, and `apres` runs only after a success, so a confirmation
// message is not shown when the reload fails.
void ClientsScreen::charger(bool silencieux, std::function<void()> apres)
{
    // Read here, before the job is built, so the job works on a plain bool and does not consult
    // the widget later.
    const bool inactifs = inactifs_->isChecked();
    struct Lu {
        QList<Client> clients;
        std::optional<PaysInfo> pays;
    };
    ParametresService* parametres = &services_.parametres;
    // clients_ is left as it was, so after a failed reload the earlier list is still what majVue
    // filters; charge_ stays false if nothing was ever loaded.
    const auto echec = [this](const QString& message) {
        pile_->setEchec(message);
        majVue();
    };
    pile_->charger(
        [lecture = lecture_, parametres, inactifs] {
            Lu l;
            l.clients = lecture(inactifs);
            // Only the settings are guarded. An exception from the client read above leaves the
            // job, since without clients there is nothing to show, whereas the country only serves
            // the form.
            try {
                l.pays = trouverPays(parametres->getConfig().pays);
            } catch (...) {
                // Without the settings the form gets no country.
            }
            return l;
        },
        [this, apres](const Lu& l) {
            clients_ = l.clients;
            pays_ = l.pays;
            charge_ = true;
            majVue();
            // Called after majVue, so what it displays comes on top of the refreshed list.
            if (apres) apres();
        },
        echec, silencieux);
    // A load that is not silent updates the view at once, without waiting for its result.
    if (!silencieux) majVue();
}

void ClientsScreen::ouvrirFiche(const Client& client)
{
    // The sheet keeps these callbacks for later, when the screen may have been destroyed. The
    // QPointer then reads null and the call is dropped; a screen that is merely hidden is skipped
    // too.
    QPointer<ClientsScreen> moi(this);
    ouvrirFicheClient(
        this, services_, client,
        [moi] {
            if (moi && moi->isVisible()) moi->charger(true);
        },
        [moi](const Client& aJour) {
            if (moi && moi->isVisible()) moi->ouvrirFormulaire(aJour);
        });
}

// Without a client the form creates one; with a client it edits that one. The country comes from
// the last successful load and may be absent.
void ClientsScreen::ouvrirFormulaire(const std::optional<Client>& client)
{
    auto* dialogue = new DialogueClient(services_, client, pays_, this);
    // The dialog is opened without blocking and frees itself when closed, so no pointer to it is
    // kept here.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    const bool creation = !client.has_value();
    // The saved client is ignored: the list is read again so that filters, order and total all
    // come from stored data. The message waits for that reload.
    connect(dialogue, &DialogueClient::enregistre, this, [this, creation](const Client&) {
        charger(true, [this, creation] {
            SnackBar::afficher(this, creation ? QStringLiteral("Client ajouté") : QStringLiteral("Client mis à jour"),
                               SnackBar::Type::succes);
        });
    });
    dialogue->open();
}

// Places the menu just under the visible part of a cell. The cell is first clipped to the
// viewport: if what remains spans y 96 to 143, the menu opens at 144, even when the full cell runs
// on past the edge.
QPoint ClientsScreen::positionMenu(const QModelIndex& cellule) const
{
    const QRect r = table_->visualRect(cellule).intersected(table_->viewport()->rect());
    return table_->viewport()->mapToGlobal(QPoint(r.left(), r.bottom() + 1));
}

// Shows the menu without waiting for a choice. It deletes itself on closing, so the returned
// pointer is only good while it is open.
QMenu* ClientsScreen::ouvrirMenu(const Client& client, const QPoint& position)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuClient"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* fiche = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogInfoView), QStringLiteral("Fiche && Versement"));
    QAction* modifier = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Modifier"));
    QAction* supprimer = menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Supprimer"));
    // The client is captured by value, as are those of the two actions below. The caller's
    // reference points into the model's list, which a reload can replace while the menu is open.
    connect(fiche, &QAction::triggered, this, [this, client] { if (isVisible()) ouvrirFiche(client); });
    connect(modifier, &QAction::triggered, this, [this, client] { if (isVisible()) ouvrirFormulaire(client); });
    connect(supprimer, &QAction::triggered, this, [this, client] { if (isVisible()) confirmerSuppression(client); });
    menu->popup(position);
    return menu;
}

// Asks first, deletes next, then reloads. Only the id goes through the callbacks; the name is
// needed just for the question.
void ClientsScreen::confirmerSuppression(const Client& client)
{
    const int id = client.id;
    demanderConfirmation(
        this, QStringLiteral("Supprimer le client"),
        QStringLiteral("Supprimer « %1 » définitivement ?").arg(client.nomComplet()), QStringLiteral("Supprimer"),
        [this, id](bool oui) {
            if (!oui || !isVisible()) return;
            DatabaseService* db = &services_.db;
            // The session is taken once the user has agreed, not when the question opens, and is
            // copied into the job with the id, so the job does not read the screen.
            const SessionAuth session = services_.auth.session();
            lancerTache(
                this, [db, session, id] { ClientsService(*db).retirerClient(session, id); },
                [this] {
                    // The user may have moved to another screen during the deletion. The client is
                    // gone all the same; only the reload and its message are skipped.
                    if (!isVisible()) return;
                    charger(true, [this] {
                        SnackBar::afficher(this, QStringLiteral("Client supprimé"), SnackBar::Type::succes);
                    });
                },
                [this](const QString& message) {
                    // A service message is shown as it is; the general wording serves only when
                    // that message is empty.
                    if (!isVisible()) return;
                    SnackBar::afficher(this, message.isEmpty() ? QStringLiteral("Erreur lors de la suppression") : message,
                                       SnackBar::Type::erreur);
                });
        },
        true);
}

void ClientsScreen::imprimerListe() { imprimer(false); }
void ClientsScreen::imprimerCredit() { imprimer(true); }

// Prepares both printouts, which differ in titles, file prefix, margin and document builder. The
// final call needs its leading "::" because the member function of the same name would otherwise
// hide the free one.
void ClientsScreen::imprimer(bool credit)
{
    if (filtres_.isEmpty()) return;
    // Copied with the date before anything opens, so a reload or a new filter during the preview
    // does not change the document or its count.
    const QList<Client> clients = filtres_;
    const QDate jour = Horloge::aujourdhui();
    ParametresService* parametres = &services_.parametres;
    ImpressionListe impression;
    impression.titreChoix = credit ? QStringLiteral("Créance & Avoir") : QStringLiteral("Liste des clients");
    impression.contenuChoix = QStringLiteral("%1 client(s)").arg(clients.size());
    impression.prefixe = credit ? QStringLiteral("Credit_Avoir") : QStringLiteral("Liste_Clients");
    impression.titreApercu = credit ? QStringLiteral("Créance & Avoir") : QStringLiteral("Liste des clients");
    impression.margePt = credit ? 22 : 20;
    impression.tailleApercu = QSize(1040, 700);
    // The settings are not read here but when the print helper calls this function, which captures
    // only a pointer to the service.
    impression.lireConfig = [parametres] { return parametres->getConfig(); };
    impression.document = [credit, jour, clients](const ConfigCave& config, const MiseEnPage::Polices& polices,
                                                   const MiseEnPage::FormatPage& format, bool a4) {
        return credit ? construireCreditAvoirPdf(config, polices, format, a4, jour, clients)
                      : construireListeClientsPdf(config, polices, format, a4, jour, clients);
    };
    ::imprimerListe(this, std::move(impression));
}
