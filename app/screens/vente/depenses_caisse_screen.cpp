/*
 * Shows the expenses of a period and lets the user filter, add, delete and print them. Each load
 * goes through charger(), which reads the filter widgets and hands a task to the page; its result
 * replaces depenses_, then the model's rows, and majVue() refreshes the footer and the buttons
 * from that same list. Adding and deleting do not edit the list in place: they call the service
 * and then load again. The layout is worked out anew on each resize by moving the second half of
 * the filters and of the footer between two grid cells. The widgets must all exist before the
 * first layout and load.
 */
#include "screens/vente/depenses_caisse_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/page_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/depense_dialogue.h"
#include "screens/vente/depense_liste_pdf.h"
#include "screens/vente/depense_regles.h"
#include "screens/vente/historique_vente_regles.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "screens/shared/texte_brut.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace DepenseRegles;
using HistoriqueVenteRegles::couleur;
using HistoriqueVenteRegles::Teinte;

namespace {

// The footer totals use the same two tints, so a row's badge matches the sum it counts in.
QColor couleurType(const Depense& d) { return couleur(d.estCaisse() ? Teinte::rouge : Teinte::orange); }

} // namespace

// The loaded expenses, one row each; the last column holds the delete icon where allowed.
class ModeleDepenses : public QAbstractTableModel {
public:
    // The order is the column order. The titles in headerData() and the widths in
    // appliquerDisposition() are arrays read by these positions, so a new column needs an entry in
    // both, and nbColonnes must stay last to be the count.
    enum Colonne { date, description, motif, beneficiaire, type, montant, supprimer, nbColonnes };

    ModeleDepenses(std::function<bool(const Depense&)> peutSupprimer, QObject* parent)
        : QAbstractTableModel(parent), peutSupprimer_(std::move(peutSupprimer))
    {
    }

    void remplacer(const QList<Depense>& depenses)
    {
        // The list may change only between these two calls: the reset makes the view drop its
        // indexes into the old rows, whose number may differ.
        beginResetModel();
        depenses_ = depenses;
        endResetModel();
    }
    // The reference points into the model's own list and does not outlive the next remplacer(), so
    // a caller that waits must copy what it needs.
    const Depense& depense(int ligne) const { return depenses_.at(ligne); }
    bool icone(int ligne) const { return peutSupprimer_(depenses_.at(ligne)); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(depenses_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : nbColonnes; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) {
            static const char* titres[] = {"Date", "Description", "Motif", "Beneficiaire", "Type", "Montant", ""};
            return QString::fromLatin1(titres[section]);
        }
        if (role == Qt::TextAlignmentRole)
            return int((section == montant ? Qt::AlignRight : section == type ? Qt::AlignHCenter : Qt::AlignLeft)
                       | Qt::AlignVCenter);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const Depense& d = depenses_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case date: return Formatters::date(d.date);
            case description: return d.description;
            case motif: return d.categorie;
            case beneficiaire: return d.beneficiaire;
            case type: return libelleType(d.type);
            case montant: return Formatters::montant(d.montant);
            }
            return {};
        case Qt::DecorationRole:
            // The same test decides the icon, its tooltip and whether a click deletes, so the
            // three cannot disagree on a row.
            if (index.column() == supprimer && icone(index.row()))
                return QApplication::style()->standardIcon(QStyle::SP_TrashIcon);
            return {};
        case Qt::ToolTipRole:
            if (index.column() == supprimer && icone(index.row())) return QStringLiteral("Supprimer");
            // These texts can be cut by the table's right elision; the tooltip starts from the
            // full display text of the cell.
            if (index.column() == description || index.column() == motif || index.column() == beneficiaire)
                return infobulleBrute(data(index, Qt::DisplayRole).toString());
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == montant) return int(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == type || index.column() == supprimer) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole:
            if (index.column() == montant) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            // For the type column this colour is also what DelegueType reads to tint its badge.
            if (index.column() == montant || index.column() == type) return couleurType(d);
            return {};
        case Qt::BackgroundRole: {
            QColor c = AppTheme::courant().texte;
            // Odd rows get the theme's text colour at alpha 12 of 255, a faint stripe that follows
            // the theme; even rows get alpha 0 and stay transparent.
            c.setAlpha(index.row() % 2 ? 12 : 0);
            return c;
        }
        }
        return {};
    }

private:
    QList<Depense> depenses_;
    std::function<bool(const Depense&)> peutSupprimer_;
};

namespace {

// The type column: a rounded badge in the type's colour.
class DelegueType : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The delegate is installed on the whole table, so each column but the type goes to the
        // standard painting.
        if (index.column() != ModeleDepenses::type) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->save();
        // The standard painting is skipped for this cell, so the row's stripe has to be filled
        // here or it would break off at the type column.
        p->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
        const QString texte = index.data().toString();
        const QColor teinte = index.data(Qt::ForegroundRole).value<QColor>();
        QFont f = option.font;
        f.setPointSizeF(f.pointSizeF() * 0.85);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        const QFontMetrics fm(f);
        // Padding of 7 px on each side and 2 px above and below: a text 40 px wide in a font 16 px
        // high gives a badge of 54 by 20, centred in the cell.
        const int l = fm.horizontalAdvance(texte) + 14, h = fm.height() + 4;
        const QRect r(option.rect.center().x() - l / 2, option.rect.center().y() - h / 2, l, h);
        // One tint serves twice: at alpha 35 behind, and in full for the text.
        QColor fond = teinte;
        fond.setAlpha(35);
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(fond);
        p->drawRoundedRect(r, 6, 6);
        p->setPen(teinte);
        p->drawText(r, Qt::AlignCenter, texte);
        p->restore();
    }
};

QLabel* etiquette(const QString& texte, QWidget* parent, const char* nom = nullptr)
{
    auto* l = new QLabel(texte, parent);
    if (nom) l->setObjectName(QString::fromLatin1(nom));
    return l;
}

// A footer amount: its label above it.
QWidget* totalItem(const QString& libelle, QLabel* valeur, const QColor& teinte, qreal taille, QWidget* parent)
{
    // The caller creates the value label and keeps its pointer, because majVue() writes the
    // amounts later; adding it to this layout makes the block its parent.
    auto* bloc = new QWidget(parent);
    auto* c = new QVBoxLayout(bloc);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    auto* l = new QLabel(libelle, bloc);
    l->setProperty("role", QStringLiteral("secondaire"));
    c->addWidget(l, 0, Qt::AlignRight);
    QFont f = valeur->font();
    f.setBold(true);
    // A factor on the current size: 1 leaves it alone, 1.35 makes the grand total stand out.
    f.setPointSizeF(f.pointSizeF() * taille);
    valeur->setFont(f);
    // An invalid colour, as passed for the grand total, means no style of its own.
    if (teinte.isValid()) valeur->setStyleSheet(QStringLiteral("color: %1;").arg(teinte.name()));
    valeur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c->addWidget(valeur, 0, Qt::AlignRight);
    return bloc;
}

} // namespace

// The order of construction matters. The filters come first because charger() reads the dates and
// the type from them; the table and the footer follow because appliquerDisposition() measures and
// moves them and ends in majVue(), which writes to the footer labels. Only then does the first
// load start.
DepensesCaisseScreen::DepensesCaisseScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db, services.auth)
{
    setObjectName(QStringLiteral("depensesCaisseScreen"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);
    // The layout then does not force its minimum size on the screen, which can shrink to the
    // widths where the filters and the footer wrap.
    colonne->setSizeConstraint(QLayout::SetNoConstraint);

    auto* titre = etiquette(QStringLiteral("Gestion des dépenses"), this, "titre");
    titre->setProperty("role", QStringLiteral("titre"));
    colonne->addLayout(barreTitreListe(this, titre, QStringLiteral("actualiser"), [this] { charger(); }));
    colonne->addWidget(construireFiltres());

    // The right is asked of the current session at each call instead of being stored with the
    // rows, and it depends on who created the expense, so icons can differ from row to row.
    modele_ = new ModeleDepenses(
        [this](const Depense& d) { return DepensesService::peutSupprimer(services_.auth.session(), d.cree_par); }, this);
    page_ = new PageListe(this);
    table_ = new QTableView(page_);
    table_->setObjectName(QStringLiteral("tableDepenses"));
    table_->setModel(modele_);
    table_->setItemDelegate(new DelegueType(table_));
    preparerTableListe(table_, 44);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->horizontalHeader()->setHighlightSections(false);
    // The signal also comes for cells of the last column that show no icon, hence the second test.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == ModeleDepenses::supprimer && modele_->icone(i.row())) supprimer(modele_->depense(i.row()));
    });
    page_->setTable(table_);
    page_->setTexteVide(QStringLiteral("Aucune depense sur cette periode"), QStringLiteral("aucuneDepense"));
    page_->setRelance([this] { charger(); });
    colonne->addWidget(page_, 1);
    colonne->addWidget(construireFooter());
    // Both widgets are created by construireFooter(), so this must come after it.
    page_->setChiffres({nombre_, totauxBloc_});

    appliquerDisposition();
    charger();
}

DepensesCaisseScreen::~DepensesCaisseScreen() = default;

// Sets du_, au_ and type_, the inputs of each load, and the two buttons that majVue() enables or
// disables.
QWidget* DepensesCaisseScreen::construireFiltres()
{
    auto* barre = new QWidget(this);
    auto* grille = new QGridLayout(barre);
    grille->setContentsMargins(0, 0, 0, 0);
    const ChampsPeriode periode = ChampsPeriode::duMois(barre);
    du_ = periode.du;
    au_ = periode.au;
    // The footer's period follows at once; the rows wait for the next reload.
    for (ChampDate* champ : {du_, au_}) connect(champ, &QDateEdit::dateChanged, this, [this] { majVue(); });
    type_ = new QComboBox(barre);
    type_->setObjectName(QStringLiteral("type"));
    type_->addItem(QStringLiteral("Tous"), QStringLiteral("tous"));
    type_->addItem(QStringLiteral("Caisse"), QStringLiteral("caisse"));
    type_->addItem(QStringLiteral("Comptable"), QStringLiteral("comptable"));
    // Connected after the items are added: the first addItem() selects index 0 and emits this
    // signal, which would call charger() while page_ is still null.
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { charger(); });
    auto* filtrer = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Filtrer"),
                                    barre);
    filtrer->setObjectName(QStringLiteral("filtrer"));
    connect(filtrer, &QPushButton::clicked, this, [this] { charger(); });
    imprimer_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Imprimer liste"),
                                barre);
    imprimer_->setObjectName(QStringLiteral("imprimerListe"));
    connect(imprimer_, &QPushButton::clicked, this, [this] { imprimerListe(); });
    nouvelle_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Nouvelle depense"),
                                barre);
    nouvelle_->setObjectName(QStringLiteral("nouvelleDepense"));
    nouvelle_->setProperty("plein", true);
    connect(nouvelle_, &QPushButton::clicked, this, [this] { ouvrirDialog(); });

    // The filters are two separate rows, dates and the rest, so that appliquerDisposition() can
    // put the second beside the first or under it. They start side by side.
    QHBoxLayout* dates = periode.ligne();
    dates->addStretch();
    auto* reste = new QHBoxLayout;
    reste->addWidget(new QLabel(QStringLiteral("Type"), barre));
    reste->addWidget(type_);
    reste->addWidget(filtrer);
    reste->addWidget(imprimer_);
    reste->addStretch();
    reste->addWidget(nouvelle_);
    grille->addLayout(dates, 0, 0);
    grille->addLayout(reste, 0, 1);
    grille->setColumnStretch(1, 1);
    grilleFiltres_ = grille;
    filtresDates_ = dates;
    filtresSuite_ = reste;
    return barre;
}

// Builds the count and the period on the left and the three totals on the right. The labels start
// empty and get their text from majVue().
QWidget* DepensesCaisseScreen::construireFooter()
{
    auto* footer = new QWidget(this);
    grilleFooter_ = new QGridLayout(footer);
    grilleFooter_->setContentsMargins(0, 0, 0, 0);
    auto* infos = new QWidget(footer);
    auto* colonneInfos = new QVBoxLayout(infos);
    colonneInfos->setContentsMargins(0, 0, 0, 0);
    nombre_ = etiquette(QString(), infos, "nombreDepenses");
    periode_ = etiquette(QString(), infos, "periode");
    periode_->setProperty("role", QStringLiteral("secondaire"));
    colonneInfos->addWidget(nombre_);
    colonneInfos->addWidget(periode_);
    totauxBloc_ = new QWidget(footer);
    auto* ligne = new QHBoxLayout(totauxBloc_);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(24);
    totalCaisse_ = etiquette(QString(), totauxBloc_, "totalCaisse");
    totalComptable_ = etiquette(QString(), totauxBloc_, "totalComptable");
    total_ = etiquette(QString(), totauxBloc_, "total");
    ligne->addStretch();
    ligne->addWidget(totalItem(QStringLiteral("Depenses caisse"), totalCaisse_, couleur(Teinte::rouge), 1, totauxBloc_));
    ligne->addWidget(
        totalItem(QStringLiteral("Depenses comptables"), totalComptable_, couleur(Teinte::orange), 1, totauxBloc_));
    ligne->addWidget(totalItem(QStringLiteral("Total"), total_, QColor(), 1.35, totauxBloc_));
    infosFooter_ = infos;
    grilleFooter_->addWidget(infos, 0, 0);
    grilleFooter_->addWidget(totauxBloc_, 0, 1);
    grilleFooter_->setColumnStretch(1, 1);
    return footer;
}

bool DepensesCaisseScreen::iconeSuppression(int ligne) const { return modele_->icone(ligne); }

void DepensesCaisseScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    appliquerDisposition();
}

// Recomputes the whole layout from the current width, so it can run any number of times. It uses
// the table, both grids and the footer labels, which must exist by then.
void DepensesCaisseScreen::appliquerDisposition()
{
    etroit_ = width() < largeurEtroite;
    QHeaderView* entete = table_->horizontalHeader();
    // One width per column, in the order of Colonne. The 220 of the description counts only when
    // narrow, since the stretch mode overrides it otherwise.
    const int largeurs[] = {100, 220, 140, 130, 90, 120, 40};
    for (int c = 0; c < ModeleDepenses::nbColonnes; ++c) table_->setColumnWidth(c, largeurs[c]);
    // Wide: the description takes what is left. Narrow: 864 px in all, scrolled sideways.
    entete->setSectionResizeMode(ModeleDepenses::description, etroit_ ? QHeaderView::Fixed : QHeaderView::Stretch);
    // The filters and the footer wrap below 700 px, and also where their one row would not fit.
    const int disponible = width() - 24;
    // The width available is that of the screen less the two side margins of 12 px. With size
    // hints of 300 and 500 the row needs 812: a screen of 840 leaves 816 and keeps one row, one of
    // 830 leaves 806 and wraps.
    const bool filtresEnDeux =
        etroit_ || disponible < filtresDates_->sizeHint().width() + filtresSuite_->sizeHint().width() + 12;
    int r = 0, c = 0, rs = 0, cs = 0;
    grilleFiltres_->getItemPosition(grilleFiltres_->indexOf(filtresSuite_), &r, &c, &rs, &cs);
    // Moves the row only when its place changes, as this runs at each resize. Wrapped means row 1,
    // column 0; otherwise row 0, column 1.
    if (r != (filtresEnDeux ? 1 : 0)) {
        // Takes the layout out of the grid without deleting it, so the same object can be added
        // again.
        grilleFiltres_->removeItem(filtresSuite_);
        grilleFiltres_->addLayout(filtresSuite_, filtresEnDeux ? 1 : 0, filtresEnDeux ? 0 : 1);
    }
    // Same rule for the footer, with 24 px as the gap between its two halves.
    const bool footerEnDeux = etroit_ || disponible < infosFooter_->sizeHint().width() + totauxBloc_->sizeHint().width() + 24;
    grilleFooter_->getItemPosition(grilleFooter_->indexOf(totauxBloc_), &r, &c, &rs, &cs);
    if (r != (footerEnDeux ? 1 : 0)) {
        grilleFooter_->removeWidget(totauxBloc_);
        grilleFooter_->addWidget(totauxBloc_, footerEnDeux ? 1 : 0, footerEnDeux ? 0 : 1);
    }
    majVue();
}

// Brings the footer, the empty state and the buttons in line with depenses_, the two dates and the
// session's rights. It leaves the table rows alone: those change through the model in charger().
void DepensesCaisseScreen::majVue()
{
    page_->setVide(depenses_.isEmpty());
    const Totaux t = totaux(depenses_);
    nombre_->setText(QStringLiteral("%1 depense(s)").arg(depenses_.size()));
    periode_->setText(
        QStringLiteral("Periode : %1 -> %2").arg(Formatters::date(du_->date()), Formatters::date(au_->date())));
    totalCaisse_->setText(Formatters::montant(t.caisse));
    totalComptable_->setText(Formatters::montant(t.comptable));
    total_->setText(Formatters::montant(t.total()));
    imprimer_->setEnabled(!depenses_.isEmpty());
    // Either right enables the button, with no look at the cash desk. ouvrirDialog() is stricter,
    // so a user with 106 alone and no cash desk can click and gets an explanation.
    nouvelle_->setEnabled(services_.auth.hasSousAccess(106) || services_.auth.hasSousAccess(107));
}

bool DepensesCaisseScreen::chargement() const { return page_->chargement(); }

// Starts a load for the current filters. The rows, the totals and the print button change when the
// result is applied, through the same lambda for success and failure.
void DepensesCaisseScreen::charger()
{
    // The filters are read here and the service is copied, so the loading task captures neither
    // this screen nor its widgets.
    DepensesService service = service_;
    const QDate du = du_->date(), au = au_->date();
    const QString type = type_->currentData().toString();
    // The list and the model are replaced together, keeping row numbers valid in both. Called with
    // an empty list after a failure, it also brings the totals to zero and disables printing.
    const auto appliquer = [this](const QList<Depense>& depenses) {
        depenses_ = depenses;
        modele_->remplacer(depenses_);
        majVue();
    };
    page_->charger(
        [service, du, au, type]() mutable { return service.getDepenses(du, au, type.isEmpty() ? QStringLiteral("tous") : type); },
        // The page shows the failure and "Réessayer"; the rows of the former filter go.
        appliquer, [appliquer](const QString&) { appliquer({}); });
    majVue();
}

// Asks first, then deletes in a task. Success and failure both end in a reload, so the table shows
// what the service returns and not a local guess.
void DepensesCaisseScreen::supprimer(const Depense& depense)
{
    const QString texte = QStringLiteral("Supprimer \"%1\" (%2) ?").arg(depense.description, Formatters::montant(depense.montant));
    // Only the id is kept for later: on a click, the reference points into the model's list, which
    // a reload may replace before the user answers.
    const int id = depense.id;
    demanderConfirmation(
        this, QStringLiteral("Confirmer la suppression"), texte, QStringLiteral("Supprimer"),
        [this, id](bool oui) {
            if (!oui) return;
            DepensesService service = service_;
            lancerTache(
                this, [service, id]() mutable { service.supprimerDepense(id); },
                [this] {
                    SnackBar::afficher(this, QStringLiteral("Depense supprimee"), SnackBar::Type::succes);
                    charger();
                },
                [this](const QString& m) {
                    SnackBar::afficher(this, QStringLiteral("Erreur : ") + m, SnackBar::Type::erreur, 6000);
                    charger(); // an expense deleted meanwhile leaves the list
                });
        },
        true);
}

// Works in three steps: derive the rights from the session, read the shop's settings in a task,
// then open the dialog with both. A user with no usable right stops at the first step with a
// message.
void DepensesCaisseScreen::ouvrirDialog()
{
    // A single copy of the session, so the user, the cash desk and the rights all belong to the
    // same moment.
    const SessionAuth session = services_.auth.session();
    ContexteDepense contexte;
    contexte.userId = session.userId;
    contexte.caisseId = session.caisseId;
    // 106 counts only with a cash desk. With 106 and 107 but no desk, the dialog still opens, for
    // accounting expenses alone.
    contexte.droitCaisse = session.hasSousAccess(106) && session.caisseId.has_value();
    contexte.droitComptable = session.hasSousAccess(107);
    if (!contexte.droitCaisse && !contexte.droitComptable) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour ajouter une dépense caisse."));
        return;
    }
    // Blocks a second click while the settings are being read, which would open two dialogs. Both
    // outcomes of the task go through ouvrir, whose majVue() sets the button back according to the
    // rights.
    nouvelle_->setEnabled(false);
    // The task captures this service by reference, so it must live until the task ends.
    ParametresService& parametres = services_.parametres;
    const auto ouvrir = [this, contexte](const std::optional<ConfigCave>& config) {
        majVue();
        // The captured context is const inside this lambda, so the settings go into a copy.
        ContexteDepense c = contexte;
        if (config) {
            c.mobileMoney = config->mobileMoneyActif;
            c.carte = config->carteActif;
        }
        auto* dialogue = new DialogueDepense(service_, c, this);
        dialogue->setAttribute(Qt::WA_DeleteOnClose);
        // The dialog reports a saved expense by signal and is closed from here; the reload then
        // brings the new row in if it matches the filters.
        connect(dialogue, &DialogueDepense::enregistree, this, [this, dialogue] {
            dialogue->accept();
            charger();
        });
        // Returns at once, so nothing after it can count on the dialog being finished.
        dialogue->open();
    };
    lancerTache(
        this, [&parametres] { return std::optional<ConfigCave>(parametres.getConfig()); }, ouvrir,
        // Fallback: the shop's settings unread, the dialog offers every payment mode.
        [ouvrir](const QString&) { ouvrir(std::nullopt); });
}

// Describes the print job and hands it to the shared function of the same name; the leading :: at
// the end is needed, or the name would resolve to this method.
void DepensesCaisseScreen::imprimerListe()
{
    // The button is disabled for an empty list, but the method is public and can be called without
    // it.
    if (depenses_.isEmpty()) return;
    const QDate du = du_->date(), au = au_->date();
    // A copy for the callback below: a reload during the choice or the preview does not change
    // what is printed.
    const QList<Depense> depenses = depenses_;
    ParametresService& parametres = services_.parametres;
    ImpressionListe impression;
    // The count fills %1 first, then the two dates fill %2 and %3 in one call.
    impression.contenuChoix = QStringLiteral("%1 dépense(s) — %2 → %3")
                                  .arg(depenses.size())
                                  .arg(Formatters::date(du), Formatters::date(au));
    impression.prefixe = QStringLiteral("Depenses");
    impression.titreApercu = QStringLiteral("Dépenses de caisse");
    impression.du = du;
    impression.au = au;
    impression.paysage = false;
    impression.margePt = 22;
    impression.tailleApercu = QSize(1000, 700);
    // The settings are read when the print function calls this, not when the job is described.
    impression.lireConfig = [&parametres] { return parametres.getConfig(); };
    // The print function supplies the settings, fonts, page format and size flag; the period and
    // the rows were fixed above.
    impression.document = [du, au, depenses](const ConfigCave& config, const MiseEnPage::Polices& polices,
                                              const MiseEnPage::FormatPage& format, bool a4) {
        return construireDepensesPdf(config, polices, format, a4, du, au, depenses);
    };
    ::imprimerListe(this, std::move(impression));
}
