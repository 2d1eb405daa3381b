/*
 * Loads the inventory corrections of a period and shows them in a table where the category and its
 * total span the rows of their products. A change of date goes through setPeriode() to _charger(),
 * which asks the service from a task, then fills the model, rebuilds the spans and picks one of
 * four pages: waiting, message, failure or table. The model flattens categories into rows, and the
 * delegate paints them with the fonts, colours and end-of-category mark the model supplies.
 * Printing and exporting work on a copy of the loaded list and its dates, and are enabled only
 * when that list has content.
 */
#include "screens/stock/onglets/corrections_tab.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "documents/inventaire_corrections_pdf.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/page_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/echec_chargement.h"
#include "services/stock/stock_service.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QColor vert() { return roleCouleur(RoleCouleur::succes).texte; }
QColor rouge() { return roleCouleur(RoleCouleur::danger).texte; }
// One width per column, in the order of ModeleCorrections::Colonne; a new column needs its width
// here, since the constructor indexes this array up to NbColonnes. The sum is 835 pixels.
const int largeurs[] = {140, 280, 80, 80, 80, 80, 95};

// Zero and negative amounts show as a dash, so a product with only a shortage has dashes in its
// two excess columns.
QString quantite(double v) { return v > 0 ? Formatters::quantite(v) : QStringLiteral("-"); }
QString valeur(double v) { return v > 0 ? Formatters::nombre(v) : QStringLiteral("-"); }

// "Arial Narrow" where installed, else its metric twin.
QFont policeEtroite(int pixels, bool gras)
{
    QFont f(QStringLiteral("Arial Narrow"));
    f.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow")});
    f.setPixelSize(pixels);
    f.setBold(gras);
    return f;
}

// Texts cut with an ellipsis on their lines, a thin rule right and below each cell, a
// thicker accent rule under the last row of a category.
class DelegueCorrections : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole cell without calling the base class, so selection, hover and focus get no
    // drawing of their own. Every look comes from the model's roles; a role the model should
    // affect must be read here.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const QVariant fond = index.data(Qt::BackgroundRole);
        if (fond.isValid()) p->fillRect(option.rect, fond.value<QColor>());
        const QFont police = index.data(Qt::FontRole).value<QFont>();
        p->setFont(police);
        const QVariant couleur = index.data(Qt::ForegroundRole);
        p->setPen(couleur.isValid() ? couleur.value<QColor>() : option.palette.color(QPalette::Text));
        const QRect r = option.rect.adjusted(6, 2, -6, -2);
        const int alignement = index.data(Qt::TextAlignmentRole).toInt();
        const QFontMetrics fm(police);
        // Only the category column may wrap. Its cell spans the category's rows, while the other
        // texts are cut to a single line.
        const int lignes = (index.column() == ModeleCorrections::Categorie) ? 2 : 1;
        QString t = index.data().toString();
        if (lignes == 1 || fm.horizontalAdvance(t) <= r.width()) {
            p->drawText(r, alignement | Qt::AlignVCenter, fm.elidedText(t, Qt::ElideRight, r.width()));
        } else {
            // Two lines at most: the first as many words as fit, the rest cut with an ellipsis.
            const QStringList mots = t.split(QLatin1Char(' '));
            QString premiere;
            int i = 0;
            for (; i < mots.size(); ++i) {
                const QString essai = premiere.isEmpty() ? mots.at(i) : premiere + QLatin1Char(' ') + mots.at(i);
                // A word is accepted unconditionally while the line is empty, so the loop always
                // moves forward even when the first word is wider than the cell; that word is then
                // cut when drawn. For a width of 100 and words measuring 60, 30 and 50, the first
                // two stay together if they fit with their space, and the third starts the second
                // line.
                if (fm.horizontalAdvance(essai) > r.width() && !premiere.isEmpty()) break;
                premiere = essai;
            }
            const QString seconde = fm.elidedText(QStringList(mots.mid(i)).join(QLatin1Char(' ')), Qt::ElideRight, r.width());
            const int h = fm.height();
            // The two lines meet at the middle of the cell: with a centre at 50 and a line height
            // of 15, they start at 35 and 50.
            const int y = r.center().y() - h;
            p->drawText(QRect(r.left(), y, r.width(), h), alignement, fm.elidedText(premiere, Qt::ElideRight, r.width()));
            p->drawText(QRect(r.left(), y + h, r.width(), h), alignement, seconde);
        }
        p->setPen(QPen(AppTheme::courant().texte, 0.8));
        p->drawLine(QPointF(option.rect.right() + 0.5, option.rect.top()), QPointF(option.rect.right() + 0.5, option.rect.bottom() + 1));
        // The pen changes after the right rule is drawn, so only the bottom rule becomes thicker.
        if (index.data(ModeleCorrections::FinCategorieRole).toBool())
            p->setPen(QPen(AppTheme::courant().primaireTexte, 1.5));
        p->drawLine(QPointF(option.rect.left(), option.rect.bottom() + 0.5), QPointF(option.rect.right() + 1, option.rect.bottom() + 0.5));
        p->restore();
    }
};

} // namespace

// --- ModeleCorrections ----------------------------------------------------------------------

ModeleCorrections::ModeleCorrections(QObject* parent) : QAbstractTableModel(parent) {}

// Builds one row per product as a pair of indexes into categories_. Two categories of 2 and 1
// products give (0,0), (0,1), (1,0); a category without products gives no row. Both lists must
// change between the reset calls, since data() follows the indexes without checking them against
// the categories. A reset does not set the spans, so the caller rebuilds them from blocs().
void ModeleCorrections::setCategories(const QList<CorrectionCategorie>& categories)
{
    beginResetModel();
    categories_ = categories;
    rangees_.clear();
    for (int c = 0; c < categories_.size(); ++c)
        for (int p = 0; p < categories_.at(c).produits.size(); ++p) rangees_.append({c, p});
    endResetModel();
}

// Adds up the product counts to find where each category starts. Sizes 2, 0 and 3 give (0,2) and
// (2,3): an empty category is left out and does not shift the next one. The rows agree with
// setCategories() because both walk the categories in the same order.
QList<QPair<int, int>> ModeleCorrections::blocs() const
{
    QList<QPair<int, int>> r;
    int debut = 0;
    for (const CorrectionCategorie& c : categories_) {
        if (!c.produits.isEmpty()) r.append({debut, int(c.produits.size())});
        debut += int(c.produits.size());
    }
    return r;
}

int ModeleCorrections::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rangees_.size()); }
int ModeleCorrections::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : NbColonnes; }

// Category name and net value are returned on every row of the category, not just the first. The
// view shows them once through the spans, and a category with a single product needs no span.
QVariant ModeleCorrections::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rangees_.size()) return {};
    const Rangee& r = rangees_.at(index.row());
    const CorrectionCategorie& cat = categories_.at(r.categorie);
    const CorrectionProduit& p = cat.produits.at(r.produit);
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case Categorie:
            return cat.categorie;
        case Produit:
            return p.nom;
        case QteManquante:
            return quantite(p.qteManquante);
        case ValeurManquante:
            return valeur(p.valeurManquante);
        case QteExcedent:
            return quantite(p.qteExcedent);
        case ValeurExcedent:
            return valeur(p.valeurExcedent);
        case Total:
            // A net value of zero also gets the plus sign, but it takes the accent colour below
            // rather than green.
            return (cat.valeurNette >= 0 ? QStringLiteral("+") : QString()) + Formatters::nombre(cat.valeurNette);
        }
        return {};
    case Qt::ForegroundRole:
        if (c == ValeurManquante && p.valeurManquante > 0) return rouge();
        if (c == ValeurExcedent && p.valeurExcedent > 0) return vert();
        if (c == Total) return cat.valeurNette > 0 ? vert() : (cat.valeurNette < 0 ? rouge() : AppTheme::courant().primaireTexte);
        return {};
    case Qt::BackgroundRole:
        if (c == Total) return AppTheme::alpha(AppTheme::courant().primaireTexte, 18);
        return {};
    case Qt::FontRole: {
        if (c == Categorie || c == Total) return policeEtroite(13, true);
        QFont f = policeEtroite(12, false);
        if (c == Produit) f.setWeight(QFont::DemiBold);
        return f;
    }
    case Qt::TextAlignmentRole:
        if (c == Produit) return int(Qt::AlignLeft);
        if (c == ValeurManquante || c == ValeurExcedent) return int(Qt::AlignRight);
        return int(Qt::AlignHCenter);
    // Tells the delegate where to draw the thick rule. A spanned cell is painted from its first
    // row, so the category and total columns must answer true there although the block ends
    // further down. In a block of 3 rows, row 0 gives true for those two columns and false for the
    // product; row 2 gives true for all columns, unless the category is the last one.
    case FinCategorieRole: {
        const bool derniereDeCategorie = r.produit == cat.produits.size() - 1;
        if (!derniereDeCategorie) return c == Categorie || c == Total; // the spanning cells end on the block's last row
        return r.categorie < categories_.size() - 1;
    }
    }
    return {};
}

QVariant ModeleCorrections::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    // Same order as the Colonne enum. value() returns an empty string for a section outside the
    // list instead of asserting.
    static const QStringList titres = {QStringLiteral("Catégorie"),    QStringLiteral("Produit"),
                                       QStringLiteral("Qté Manq."),    QStringLiteral("Montant manquant"),
                                       QStringLiteral("Qté excédent"), QStringLiteral("Montant excédent"),
                                       QStringLiteral("Total catégorie")};
    if (role == Qt::DisplayRole) return titres.value(section);
    if (role == Qt::FontRole) return policeEtroite(12, true);
    return {};
}

// --- CorrectionsTab -------------------------------------------------------------------------

CorrectionsTab::CorrectionsTab(std::shared_ptr<StockService> service, std::function<ConfigCave()> lireConfig,
                               QWidget* parent)
    : QWidget(parent), service_(std::move(service)), lireConfig_(std::move(lireConfig))
{
    setObjectName(QStringLiteral("ongletCorrections"));
    fin_ = Horloge::maintenant();
    // 2 592 000 seconds are 30 days of 86 400 seconds.
    debut_ = fin_.addSecs(-2592000);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    auto* zoneBarre = new QWidget;
    zoneBarre->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    barre_ = new QGridLayout(zoneBarre);
    barre_->setContentsMargins(12, 8, 12, 8);
    groupeDates_ = new QWidget;
    auto* dates = new QHBoxLayout(groupeDates_);
    dates->setContentsMargins(0, 0, 0, 0);
    const QString styleChip = (QStringLiteral("QPushButton { border: 1px solid ") + AppTheme::courant().bordure.name() + QStringLiteral("; border-radius: 14px; padding: 4px 12px; }"));
    chipDebut_ = new QPushButton;
    chipDebut_->setObjectName(QStringLiteral("chipDebut"));
    chipFin_ = new QPushButton;
    chipFin_->setObjectName(QStringLiteral("chipFin"));
    for (QPushButton* b : {chipDebut_, chipFin_}) b->setStyleSheet(styleChip);
    dates->addWidget(chipDebut_);
    dates->addWidget(new QLabel(QStringLiteral("→")));
    dates->addWidget(chipFin_);
    connect(chipDebut_, &QPushButton::clicked, this, [this] { pickDate(true); });
    connect(chipFin_, &QPushButton::clicked, this, [this] { pickDate(false); });
    exporter_ = new QPushButton(QStringLiteral("Exporter"));
    exporter_->setObjectName(QStringLiteral("boutonExporter"));
    imprimer_ = new QPushButton(QStringLiteral("Imprimer"));
    imprimer_->setObjectName(QStringLiteral("boutonImprimer"));
    connect(exporter_, &QPushButton::clicked, this, &CorrectionsTab::exporterPdf);
    connect(imprimer_, &QPushButton::clicked, this, &CorrectionsTab::imprimerListe);
    racine->addWidget(zoneBarre);
    auto* regle = new QFrame;
    regle->setFrameShape(QFrame::HLine);
    regle->setFixedHeight(1);
    regle->setStyleSheet(QStringLiteral("background: ") + AppTheme::courant().bordure.name() + QStringLiteral("; border: none;"));
    racine->addWidget(regle);

    corps_ = new QStackedWidget;
    attente_ = new QLabel(QStringLiteral("Chargement…"));
    attente_->setAlignment(Qt::AlignCenter);
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("messageCorrections"));
    message_->setAlignment(Qt::AlignCenter);
    // This widget gives the table its margins and is the actual page of the stack, so showing the
    // table means selecting its parent.
    auto* zoneTable = new QWidget;
    auto* margeTable = new QVBoxLayout(zoneTable);
    margeTable->setContentsMargins(12, 12, 12, 12);
    modele_ = new ModeleCorrections(this);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("tableCorrections"));
    table_->setModel(modele_);
    // A view does not take ownership of its delegate, so the table is given as parent to have it
    // deleted with it.
    table_->setItemDelegate(new DelegueCorrections(table_));
    preparerTableListe(table_, 34);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* entete = table_->horizontalHeader();
    entete->setFixedHeight(62);
    // Word wrap is a text flag and not an alignment, hence the detour through int. It lets titles
    // such as "Montant manquant" break over lines in an 80 pixel column, within the fixed height
    // of 62.
    entete->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    for (int c = 0; c < ModeleCorrections::NbColonnes; ++c) entete->resizeSection(c, largeurs[c]);
    table_->setStyleSheet(QStringLiteral("QTableView#tableCorrections { border: 3px double %1; }"
                                         "QHeaderView::section { background: %2; border: none; border-right: 1px solid %1;"
                                         " border-bottom: 1px solid %1; padding: 2px; }")
                              .arg(AppTheme::courant().texte.name(), AppTheme::courant().fond.name()));
    table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // As large as its rows, scrolling beyond the room it has.
    margeTable->addWidget(table_, 1, Qt::AlignLeft | Qt::AlignTop);
    corps_->addWidget(attente_);
    corps_->addWidget(message_);
    vueEchec_ = new EchecChargement(corps_);
    // Retrying runs the same load again with the dates held at that moment.
    vueEchec_->setRelance([this] { _charger(); });
    corps_->addWidget(vueEchec_);
    corps_->addWidget(zoneTable);
    racine->addWidget(corps_, 1);

    // These three calls come last because they use widgets built above. _disposer() has to run
    // once here: resizeEvent() calls it only on a change of mode, and etroit_ already starts as
    // false, so a wide tab would otherwise never get its bar filled.
    _majChips();
    _disposer(false);
    _charger();
}

// The bar is rebuilt only when the width crosses 500 pixels, not on every resize: going from 520
// to 510 changes nothing, from 510 to 499 switches to the narrow layout.
void CorrectionsTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    const bool etroit = evenement->size().width() < 500;
    if (etroit != etroit_) _disposer(etroit);
}

// Moves the same three widgets between two arrangements of one grid. They are taken out of the
// layout without being destroyed, and only the remaining layout items are deleted, so each
// arrangement starts from an empty grid. On the first call there is nothing to remove.
void CorrectionsTab::_disposer(bool etroit)
{
    etroit_ = etroit;
    for (QWidget* w : {static_cast<QWidget*>(groupeDates_), static_cast<QWidget*>(exporter_), static_cast<QWidget*>(imprimer_)})
        barre_->removeWidget(w);
    while (barre_->count() > 0) delete barre_->takeAt(0);
    if (etroit) {
        // The dates on their own line, the two buttons under them.
        barre_->setHorizontalSpacing(8);
        barre_->setVerticalSpacing(8);
        barre_->addWidget(groupeDates_, 0, 0, 1, 3, Qt::AlignLeft);
        barre_->addWidget(exporter_, 1, 0);
        barre_->addWidget(imprimer_, 1, 1);
        // Column stretches survive the removal of the widgets, so each branch sets its own and
        // clears the one left by the other: column 2 takes the free room when narrow, column 1
        // when wide.
        barre_->setColumnStretch(2, 1);
        barre_->setColumnStretch(1, 0);
    } else {
        barre_->setHorizontalSpacing(6);
        barre_->addWidget(groupeDates_, 0, 0);
        barre_->setColumnStretch(1, 1);
        barre_->setColumnStretch(2, 0);
        barre_->addWidget(exporter_, 0, 2);
        barre_->addWidget(imprimer_, 0, 3);
    }
    barre_->invalidate();
    barre_->parentWidget()->updateGeometry();
}

void CorrectionsTab::_majChips()
{
    chipDebut_->setText(QStringLiteral("▦ ") + Formatters::date(debut_));
    chipFin_->setText(QStringLiteral("▦ ") + Formatters::date(fin_));
}

// Replaces the days and keeps the time of day of each bound. The service receives only the days,
// but the full values go to the PDF. A load starts on each call, even when the period is
// unchanged.
void CorrectionsTab::setPeriode(const QDate& debut, const QDate& fin)
{
    debut_ = QDateTime(debut, debut_.time());
    fin_ = QDateTime(fin, fin_.time());
    _majChips();
    _charger();
}

// Starts a load for the current period and makes any load still running obsolete. Both buttons are
// disabled at once because categories_ keeps the previous period's list until the result arrives,
// while the dates are already the new ones.
void CorrectionsTab::_charger()
{
    chargement_ = true;
    corps_->setCurrentWidget(attente_);
    exporter_->setEnabled(false);
    imprimer_->setEnabled(false);
    // Each load keeps its own number. If load 1 answers after load 2 has started, it finds
    // generation_ at 2 and is dropped without touching the page, the buttons or chargement_.
    const quint64 generation = ++generation_;
    const QString debut = debut_.toString(QStringLiteral("yyyy-MM-dd"));
    const QString fin = fin_.toString(QStringLiteral("yyyy-MM-dd"));
    // The task holds its own shared pointer and copies of the dates as text, so it reads no member
    // of the tab while it runs.
    std::shared_ptr<StockService> service = service_;
    // Shared end of success and failure. A missing list means the load failed, while an empty list
    // means the period has no corrections; the two lead to different pages. After a failure the
    // list is emptied too, so nothing from the earlier period can be printed.
    const auto appliquer = [this, generation](const std::optional<QList<CorrectionCategorie>>& liste,
                                              const QString& erreur = {}) {
        // A slower load of an earlier period never replaces the newest one.
        if (generation != generation_) return;
        chargement_ = false;
        categories_ = liste.value_or(QList<CorrectionCategorie>());
        modele_->setCategories(categories_);
        // Spans belong to the view and are tied to row numbers, so those of the previous list must
        // go before the new blocks are merged.
        table_->clearSpans();
        for (const auto& [premiere, n] : modele_->blocs()) {
            // A block of one row has nothing to merge.
            if (n < 2) continue;
            table_->setSpan(premiere, ModeleCorrections::Categorie, n, 1);
            table_->setSpan(premiere, ModeleCorrections::Total, n, 1);
        }
        if (!liste) {
            vueEchec_->setDetail(erreur);
            corps_->setCurrentWidget(vueEchec_);
        } else if (categories_.isEmpty()) {
            message_->setText(QStringLiteral("Aucune correction sur cette période"));
            message_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
            corps_->setCurrentWidget(message_);
        } else {
            corps_->setCurrentWidget(table_->parentWidget());
        }
        exporter_->setEnabled(!categories_.isEmpty());
        imprimer_->setEnabled(!categories_.isEmpty());
        Q_EMIT charge();
    };
    lancerTache(
        this, [service, debut, fin] { return service->getCorrectionsInventaire(debut, fin); },
        [appliquer](const QList<CorrectionCategorie>& liste) { appliquer(liste); },
        [appliquer](const QString& m) { appliquer(std::nullopt, m); });
}

// The callback replaces one bound and reads the other when the day is chosen, not when the dialog
// opens. No day after today is offered.
QDialog* CorrectionsTab::pickDate(bool debut)
{
    ChoixJour choix;
    choix.titre = debut ? QStringLiteral("Date de début") : QStringLiteral("Date de fin");
    choix.nomDialogue = QStringLiteral("choixDate");
    choix.dernier = Horloge::aujourdhui();
    choix.jour = debut ? debut_.date() : fin_.date();
    return choisirJour(this, choix, [this, debut](const QDate& jour) {
        if (debut)
            setPeriode(jour, fin_.date());
        else
            setPeriode(debut_.date(), jour);
    });
}

// Describes the print job and hands it to the free function of the same name; the leading :: in
// that call is needed, or the name would resolve to this method.
void CorrectionsTab::imprimerListe()
{
    if (categories_.isEmpty()) return;
    ImpressionListe impression;
    impression.titreChoix = QStringLiteral("Imprimer Corrections");
    impression.contenuChoix = QStringLiteral("Choisissez une action :");
    impression.prefixe = QStringLiteral("corrections");
    impression.titreApercu = QStringLiteral("Corrections");
    impression.du = debut_.date();
    impression.au = fin_.date();
    impression.margePt = 22;
    impression.tailleApercu = QSize(700, 750);
    impression.lireConfig = lireConfig_;
    // The list and dates are copied into the job, so a later change of period does not alter a
    // document already requested.
    CorrectionsPdfArgs args;
    args.categories = categories_;
    args.debut = debut_;
    args.fin = fin_;
    // The settings arrive only when the document is built, so they are written into the lambda's
    // own copy of the arguments, which is why it is mutable. The fonts, page format and last flag
    // are ignored: the generator works from the arguments alone. An empty result is turned into an
    // error so that no blank document is passed on.
    impression.document = [args](const ConfigCave& config, const MiseEnPage::Polices&, const MiseEnPage::FormatPage&,
                                 bool) mutable {
        args.config = config;
        const QByteArray octets = genererCorrectionsPdfBytesV2(args);
        if (octets.isEmpty()) throw Erreur(QStringLiteral("Impossible de générer le PDF."));
        return octets;
    };
    ::imprimerListe(this, std::move(impression));
}

// With an empty list no file choice is opened. The writing itself is left to exporterVers().
void CorrectionsTab::exporterPdf()
{
    if (categories_.isEmpty()) return;
    QPointer<CorrectionsTab> moi(this);
    choisirFichierPdf(this, QStringLiteral("corrections_"), [moi](const QString& chemin) {
        if (moi->isVisible()) moi->exporterVers(chemin);
    });
}

// Takes its copies first, then shows a waiting dialog and runs the work in a task. Whatever the
// outcome, the dialog is removed, a message is shown and exporte() is emitted once with the
// result.
void CorrectionsTab::exporterVers(const QString& chemin)
{
    CorrectionsPdfArgs args;
    args.categories = categories_;
    args.debut = debut_;
    args.fin = fin_;
    auto lireConfig = lireConfig_;
    // The customised hints leave a title bar without a close button.
    auto* attente = new QDialog(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    attente->setObjectName(QStringLiteral("attenteGeneration"));
    attente->setWindowModality(Qt::WindowModal);
    auto* h = new QHBoxLayout(attente);
    h->addWidget(new QLabel(QStringLiteral("⌛")));
    h->addWidget(new QLabel(QStringLiteral("Génération du PDF...")));
    // open() returns immediately, unlike exec(), so the task below can be started while the dialog
    // blocks the window.
    attente->open();
    // The dialog is a child of the tab and may be gone before the task ends; the guarded pointer
    // then reads as null and the deletion is skipped.
    QPointer<QDialog> garde(attente);
    // The settings, the document and the file, all on the worker.
    lancerTache(
        this,
        [args, lireConfig, chemin]() mutable {
            // Empty settings are the fallback: when no reader was given, or when it throws, the
            // PDF is still produced with them instead of the export failing.
            args.config = ConfigCave::vide();
            if (lireConfig) {
                try {
                    args.config = lireConfig();
                } catch (...) {
                }
            }
            const QByteArray octets = genererCorrectionsPdfBytesV2(args);
            // The work returns no value, so an empty document or a failed write has to be thrown
            // to reach the failure callback instead of the success message.
            if (octets.isEmpty()) throw Erreur(QStringLiteral("Impossible de générer le PDF."));
            if (!ecrireFichierPdf(chemin, octets)) throw Erreur(QStringLiteral("Impossible d'enregistrer le PDF."));
        },
        [this, garde, chemin] {
            if (garde) garde->deleteLater();
            SnackBar::afficher(this, QStringLiteral("PDF enregistré : ") + chemin, SnackBar::Type::succes);
            Q_EMIT exporte(true);
        },
        [this, garde](const QString& message) {
            if (garde) garde->deleteLater();
            SnackBar::afficher(this, message, SnackBar::Type::erreur);
            Q_EMIT exporte(false);
        });
}
