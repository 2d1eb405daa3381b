/*
 * Shows the bank deposits of a period, filtered by bank and account, with ways to add, edit,
 * delete and print them. One model feeds two views, a table when the page is wide and a list of
 * cards when it is narrow, and both delegates report icon clicks through the same callback to
 * actionLigne. The constructor builds the widgets, then reads the banks; the deposits are read
 * once that ends, well or badly. Each read lands in versements_, and majListe derives the model,
 * the totals and the print button from it. Saving or deleting a deposit leads back to charger, so
 * the rows come from the service and are not patched in place.
 */
#include "screens/caisse/versement_bancaire_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "screens/caisse/versement_formulaire.h"
#include "screens/caisse/versement_liste_pdf.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/page_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Compares the stored code of the mode, not its label; an unknown or empty code gets the neutral
// colour, so its badge is still drawn.
QColor couleurMode(const QString& mode)
{
    if (mode == QLatin1String("especes")) return roleCouleur(RoleCouleur::especes).texte;
    if (mode == QLatin1String("mobile")) return roleCouleur(RoleCouleur::mobile).texte;
    if (mode == QLatin1String("cheque")) return roleCouleur(RoleCouleur::cheque).texte;
    if (mode == QLatin1String("virement")) return roleCouleur(RoleCouleur::virement).texte;
    return roleCouleur(RoleCouleur::neutre).texte;
}

// The text is scaled from the caller's font, so 10 pt gives 8.8 pt. The font must be sized in
// points, since pointSizeF() returns -1 for one sized in pixels.
void peindreBadgeMode(QPainter* p, const QRect& zone, const QString& mode, Qt::Alignment alignement, const QFont& base)
{
    const QString texte = VersementBancaireService::libelleMode(mode);
    QFont f = base;
    f.setPointSizeF(f.pointSizeF() * 0.88);
    f.setWeight(QFont::DemiBold);
    peindrePastille(p, zone, texte, couleurMode(mode), f, alignement);
}

// The edit (pencil) and delete (red bin) icons, drawn in strokes.
void peindreIcone(QPainter* p, const QRect& zone, bool supprimer)
{
    const QColor c = supprimer ? AppTheme::courant().erreur : AppTheme::courant().primaire;
    // The painter is shared with the calling delegate; pen, brush and antialiasing are given back
    // by restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    // An inset of 7 px on each side leaves a 16 px drawing in a 30 px zone; the margin still
    // belongs to the clickable area.
    const QRectF r = QRectF(zone).adjusted(7, 7, -7, -7);
    if (supprimer) {
        // The bin is made of a lid, a short handle above it, the body and one stroke down the
        // middle, all placed relative to the inset square.
        p->drawLine(QPointF(r.left(), r.top() + 3), QPointF(r.right(), r.top() + 3));
        p->drawLine(QPointF(r.center().x() - 3, r.top()), QPointF(r.center().x() + 3, r.top()));
        p->drawRect(QRectF(r.left() + 2, r.top() + 3, r.width() - 4, r.height() - 3));
        p->drawLine(QPointF(r.center().x(), r.top() + 6), QPointF(r.center().x(), r.bottom() - 3));
    } else {
        // The outline repeats its first point at the end because drawPolyline does not close a
        // shape by itself.
        QPolygonF crayon;
        crayon << QPointF(r.left(), r.bottom()) << QPointF(r.left() + 1, r.bottom() - 4)
               << QPointF(r.right() - 3, r.top()) << QPointF(r.right(), r.top() + 3)
               << QPointF(r.left() + 4, r.bottom() - 1) << QPointF(r.left(), r.bottom());
        p->drawPolyline(crayon);
    }
    p->restore();
}

// Side in pixels of an icon's square. Painting, click detection and the height of a card all
// depend on it.
constexpr int tailleIcone = 30;

// Places an icon from the right edge of its cell, centred in height, with "delete" outermost.
// Painting and click detection both call this, so an icon cannot move without its clickable area.
QRect zoneIcone(const QRect& cellule, bool supprimer)
{
    // In a 72 px cell starting at 0, right() is 71: "delete" starts at 71 - 30 - 4 = 37 and "edit"
    // at 71 - 62 - 4 = 5. The edit icon thus covers 5 to 34, which leaves 2 px between the two.
    const int x = cellule.right() - (supprimer ? tailleIcone : 2 * tailleIcone + 2) - 4;
    return QRect(x, cellule.center().y() - tailleIcone / 2, tailleIcone, tailleIcone);
}

// Keeps an optional text from showing as a blank that looks like a loading or display error.
QString ouTiret(const QString& t) { return t.isEmpty() ? QStringLiteral("-") : t; }

} // namespace

// The listed deposits: seven columns and a last one for the icons.
class ModeleVersements : public QAbstractTableModel {
public:
    // The values are the column numbers. The titles in headerData and the widths in the screen's
    // constructor are arrays in this same order, so a column added or moved here must be added or
    // moved there too; nbColonnes stays last to give the count.
    enum Colonne { date, banque, compte, mode, montant, reference, agent, actions, nbColonnes };
    using QAbstractTableModel::QAbstractTableModel;

    // The whole list is swapped inside a model reset, which makes both views drop their old
    // indexes and read every row again.
    void remplacer(const QList<VersementBancaire>& versements)
    {
        beginResetModel();
        versements_ = versements;
        endResetModel();
    }
    // The row must exist. The reference points into the model's list, so a caller that needs the
    // deposit beyond the next remplacer() has to copy it.
    const VersementBancaire& versement(int i) const { return versements_.at(i); }
    // A table has no child rows, hence 0 under a valid parent.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(versements_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : nbColonnes; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) {
            static const char* titres[] = {"Date", "Banque", "Compte", "Mode", "Montant", "Reference", "Agent", ""};
            // Indexes the array directly, so a section must lie between 0 and nbColonnes - 1. The
            // texts are read as Latin-1; an accent typed in this UTF-8 source would come out
            // wrong.
            return QString::fromLatin1(titres[section]);
        }
        if (role == Qt::TextAlignmentRole)
            return int((section == montant ? Qt::AlignRight : section == mode || section == agent ? Qt::AlignHCenter
                                                                                                  : Qt::AlignLeft)
                       | Qt::AlignVCenter);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const VersementBancaire& v = versements_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case date: return Formatters::date(v.date);
            case banque: return v.banqueNom;
            case compte: return ouTiret(v.compteNumero);
            // The table's delegate paints this column itself from the deposit; the text here
            // serves whatever else reads the model.
            case mode: return VersementBancaireService::libelleMode(v.mode);
            case montant: return Formatters::montant(v.montant);
            case reference: return ouTiret(v.reference);
            // A missing agent and an empty name end the same way, as a dash.
            case agent: return ouTiret(v.agentNom.value_or(QString()));
            }
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == montant) return int(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == agent) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole:
            if (index.column() == montant || index.column() == banque) {
                // Just the weight is set on this font; the standard delegate completes it with the
                // view's own family and size.
                QFont f;
                f.setBold(index.column() == montant);
                f.setWeight(index.column() == montant ? QFont::Bold : QFont::DemiBold);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            if (index.column() == montant) return AppTheme::courant().succes;
            return {};
        // Stripes the odd rows with the theme's text colour at an opacity of 12 out of 255, so the
        // tint follows the theme. Even rows get the same colour fully transparent rather than no
        // value, because DelegueTable reads a QColor from this role.
        case Qt::BackgroundRole: {
            QColor c = AppTheme::courant().texte;
            c.setAlpha(index.row() % 2 ? 12 : 0);
            return c;
        }
        }
        return {};
    }

private:
    QList<VersementBancaire> versements_;
};

namespace {

// The table's mode badge and icons; a click on an icon edits or deletes its deposit.
class DelegueTable : public QStyledItemDelegate {
public:
    // The callback receives the row and true for "delete", false for "edit".
    DelegueTable(QObject* parent, std::function<void(int, bool)> action)
        : QStyledItemDelegate(parent), action_(std::move(action))
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Columns other than the badge and the icons keep the standard painting, with the fonts,
        // colours and alignments given by the model.
        if (index.column() != ModeleVersements::mode && index.column() != ModeleVersements::actions) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The standard painting is bypassed from here on, so the row's stripe must be filled by
        // hand or it would break off in these two columns.
        p->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
        // The cast is unchecked: this delegate works on a view whose model is a ModeleVersements
        // itself, not a sorting or filtering proxy placed over one.
        const auto* m = static_cast<const ModeleVersements*>(index.model());
        if (index.column() == ModeleVersements::mode) {
            peindreBadgeMode(p, option.rect, m->versement(index.row()).mode, Qt::AlignHCenter, option.font);
            return;
        }
        peindreIcone(p, zoneIcone(option.rect, false), false);
        peindreIcone(p, zoneIcone(option.rect, true), true);
    }
    // Item views offer mouse events to the delegate even when their edit triggers are off, which
    // lets drawn icons act as buttons without a widget in each row.
    bool editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (e->type() != QEvent::MouseButtonRelease || index.column() != ModeleVersements::actions) return false;
        // The event's position and option.rect are both in viewport coordinates, so they compare
        // directly, scrolled or not.
        const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
        for (bool supprimer : {false, true})
            if (zoneIcone(option.rect, supprimer).contains(pos)) {
                action_(index.row(), supprimer);
                // Returning true tells the view that the click has been used; elsewhere in the
                // cell it stays unhandled.
                return true;
            }
        return false;
    }

private:
    std::function<void(int, bool)> action_;
};

// A deposit as a card: bank and amount, date, account, mode, reference, agent, icons.
class DelegueCartes : public QStyledItemDelegate {
public:
    DelegueCartes(QObject* parent, std::function<void(int, bool)> action)
        : QStyledItemDelegate(parent), action_(std::move(action))
    {
    }
    // Four lines are fixed: bank with amount, date, mode and agent. Account and reference add one
    // each when filled. paint() must advance by the same number of lines, or the text would run
    // into the icons.
    static int nombreLignes(const VersementBancaire& v)
    {
        return 4 + (v.compteNumero.isEmpty() ? 0 : 1) + (v.reference.isEmpty() ? 0 : 1);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* m = static_cast<const ModeleVersements*>(index.model());
        const int h = option.fontMetrics.height() + 4;
        // With a 16 px font, h is 20, and a card with all six lines is 6 * 20 + 30 + 26 = 176 px
        // high. The 26 covers the 24 px of margins taken off by interieur() and 2 px to spare.
        return {option.rect.width(), nombreLignes(m->versement(index.row())) * h + tailleIcone + 26};
    }
    // The first adjustment is the gap around the card, the same as for the rounded rectangle in
    // paint(); the second is the padding inside its border.
    static QRect interieur(const QRect& r) { return r.adjusted(8, 5, -8, -5).adjusted(12, 8, -12, -6); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* m = static_cast<const ModeleVersements*>(index.model());
        const VersementBancaire& v = m->versement(index.row());
        const AppTheme& t = AppTheme::courant();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(t.bordure);
        p->setBrush(t.surface);
        p->drawRoundedRect(option.rect.adjusted(8, 5, -8, -5), 8, 8);
        const QRect in = interieur(option.rect);
        const int h = option.fontMetrics.height() + 4;
        QFont gras = option.font;
        gras.setBold(true);
        // This rectangle is the current text line; it is moved down by h before each further line
        // is written.
        QRect l(in.left(), in.top(), in.width(), h);
        p->setFont(gras);
        p->setPen(t.succes);
        const QString montant = Formatters::montant(v.montant);
        p->drawText(l, Qt::AlignRight | Qt::AlignVCenter, montant);
        p->setPen(t.texte);
        // The amount is drawn first and in full; the bank's name gets what is left. On a 300 px
        // line with an amount 90 px wide, the name is cut at 300 - 90 - 8 = 202 px.
        p->drawText(l.adjusted(0, 0, -QFontMetrics(gras).horizontalAdvance(montant) - 8, 0),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(gras).elidedText(v.banqueNom, Qt::ElideRight,
                                                  l.width() - QFontMetrics(gras).horizontalAdvance(montant) - 8));
        p->setFont(option.font);
        p->setPen(t.texteSecondaire);
        l.translate(0, h);
        p->drawText(l, Qt::AlignLeft | Qt::AlignVCenter, Formatters::date(v.date));
        // Moves to the next line before writing, so a skipped pair leaves no gap. It sets its own
        // pen and font each time and does not rely on what the previous line or the badge left
        // behind.
        const auto paire = [&](const QString& libelle, const QString& valeur) {
            l.translate(0, h);
            p->setPen(t.texteSecondaire);
            p->setFont(option.font);
            const QString tete = libelle + QStringLiteral(" : ");
            p->drawText(l, Qt::AlignLeft | Qt::AlignVCenter, tete);
            p->setPen(t.texte);
            const int x = option.fontMetrics.horizontalAdvance(tete);
            p->drawText(l.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(valeur, Qt::ElideRight, l.width() - x));
        };
        // Unlike the table, which shows a dash, a card leaves out an empty account or reference;
        // nombreLignes() tests the same two fields.
        if (!v.compteNumero.isEmpty()) paire(QStringLiteral("Compte"), v.compteNumero);
        l.translate(0, h);
        peindreBadgeMode(p, l, v.mode, Qt::AlignLeft, option.font);
        if (!v.reference.isEmpty()) paire(QStringLiteral("Reference"), v.reference);
        paire(QStringLiteral("Agent"), ouTiret(v.agentNom.value_or(QString())));
        // The icons are anchored to the bottom of the card, not to the last text line, so that
        // editorEvent can find them without laying out the text again.
        peindreIcone(p, zoneIcone(bas(in), false), false);
        peindreIcone(p, zoneIcone(bas(in), true), true);
        p->restore();
    }
    // The strip across the bottom of the card's inner area, exactly one icon high; zoneIcone then
    // sets the icons at its right end.
    static QRect bas(const QRect& in) { return QRect(in.left(), in.bottom() - tailleIcone, in.width(), tailleIcone); }
    bool editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (e->type() != QEvent::MouseButtonRelease) return false;
        const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
        // Rebuilds the icon rectangles through the same chain as paint(): card, inner area, bottom
        // strip, icon.
        for (bool supprimer : {false, true})
            if (zoneIcone(bas(interieur(option.rect)), supprimer).contains(pos)) {
                action_(index.row(), supprimer);
                return true;
            }
        return false;
    }

private:
    std::function<void(int, bool)> action_;
};

// A label and its field, side by side, as one widget.
QWidget* paire(QLabel* libelle, QWidget* champ, QWidget* parent)
{
    // The new widget becomes the parent of both, so the filter bar can move the pair as one cell;
    // the stretch of 1 gives the spare width to the field.
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    libelle->setParent(w);
    l->addWidget(libelle);
    champ->setParent(w);
    l->addWidget(champ, 1);
    return w;
}

} // namespace

// The service is built on the application's database handle and is copied for each background
// task; services_ is kept by reference and must outlive the screen.
VersementBancaireScreen::VersementBancaireScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db)
{
    setObjectName(QStringLiteral("versementBancaireScreen"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);
    // Keeps the layout from imposing its minimum size on the page, which could otherwise be held
    // too wide to reach the narrow layout.
    colonne->setSizeConstraint(QLayout::SetNoConstraint);

    auto* titre = new QLabel(QStringLiteral("Versement bancaire"), this);
    titre->setProperty("role", QStringLiteral("titre"));
    QFont ft = titre->font();
    ft.setBold(true);
    titre->setFont(ft);
    colonne->addLayout(barreTitreListe(this, titre, QStringLiteral("rafraichir"), [this] { charger(); }));
    colonne->addWidget(construireFiltres());

    pile_ = new PageListe(this, PageListe::Attente::anneau);
    modele_ = new ModeleVersements(this);
    // One callback serves both views, since they show the same model and a row number means the
    // same deposit in each.
    const auto action = [this](int ligne, bool supprimer) { actionLigne(ligne, supprimer); };
    table_ = new QTableView(pile_);
    table_->setObjectName(QStringLiteral("tableVersements"));
    table_->setModel(modele_);
    table_->setItemDelegate(new DelegueTable(table_, action));
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // 38 px leaves a margin above and below the 30 px icons.
    table_->verticalHeader()->setDefaultSectionSize(38);
    QHeaderView* entete = table_->horizontalHeader();
    entete->setSectionResizeMode(QHeaderView::Fixed);
    entete->setSectionResizeMode(ModeleVersements::banque, QHeaderView::Stretch);
    // One width per column, in the order of the enum; 0 marks the bank column, which stretches.
    // The others add up to 777 px, so a 1000 px page, less 24 px of margins, leaves about 199 px
    // for the bank before frames and scroll bar.
    const int largeurs[] = {95, 0, 120, 120, 140, 120, 110, 72};
    for (int c = 0; c < ModeleVersements::nbColonnes; ++c)
        if (largeurs[c]) table_->setColumnWidth(c, largeurs[c]);
    // A resized column moves the "Montant" column, and the total below has to follow. The
    // connection comes after the widths above because setting them emits this signal while footer_
    // does not exist yet.
    connect(entete, &QHeaderView::sectionResized, this, [this] { majFooter(); });
    cartes_ = new QListView(pile_);
    cartes_->setObjectName(QStringLiteral("cartesVersements"));
    cartes_->setModel(modele_);
    cartes_->setItemDelegate(new DelegueCartes(cartes_, action));
    cartes_->setSelectionMode(QAbstractItemView::NoSelection);
    cartes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cartes_->setResizeMode(QListView::Adjust);
    cartes_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cartes_->setFrameShape(QFrame::NoFrame);
    pile_->setTable(table_);
    pile_->setCartes(cartes_);
    pile_->setTexteVide(QStringLiteral("Aucun versement sur cette periode"), QStringLiteral("vide"));
    // The retry resumes where things failed: without the banks it reads them first, and that path
    // then loads the deposits itself.
    pile_->setRelance([this] {
        if (banquesLues_) charger();
        else chargerBanques();
    });
    colonne->addWidget(pile_, 1);

    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("footer"));
    // The labels inside are placed by majFooter() and not by a layout, so the footer has no height
    // of its own to ask for.
    footer_->setMinimumHeight(28);
    QFont grasVert = font();
    grasVert.setBold(true);
    totalLarge_ = new QLabel(footer_);
    totalLarge_->setObjectName(QStringLiteral("totalLarge"));
    totalLarge_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalLarge_->setFont(grasVert);
    totalLarge_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::courant().succes.name()));
    nombreEtroit_ = new QLabel(footer_);
    nombreEtroit_->setObjectName(QStringLiteral("nombreVersements"));
    totalEtroit_ = new QLabel(footer_);
    totalEtroit_->setObjectName(QStringLiteral("totalEtroit"));
    totalEtroit_->setFont(grasVert);
    totalEtroit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The filter reports the footer's resizes, after which the labels must be placed again.
    footer_->installEventFilter(this);
    colonne->addWidget(footer_);
    pile_->setChiffres({footer_});

    // Comes after all the widgets are built: majListe(), called from here, touches the print
    // button, both views and the three footer labels.
    appliquerDisposition();
    majListe();

    chargerBanques();
}

// The banks once, then the first list; the reloads keep the list on screen meanwhile. Banks
// that could not be read leave the filter on "Toutes" and are read again by "Réessayer".
void VersementBancaireScreen::chargerBanques()
{
    pile_->setChargement(true);
    majListe();
    // The task gets its own copy of the service and so does not reach into the screen while it
    // runs.
    VersementBancaireService service = service_;
    lancerTache(
        this, [service]() mutable { return service.getBanques(); },
        [this](const QList<VersementBancaireService::Banque>& banques) {
            banquesLues_ = true;
            banques_ = banques;
            // clear() and the first addItem() change the current index and would each refill the
            // accounts. The signals are held back, and choisirBanqueFiltre() is called once when
            // the list is complete.
            banque_->blockSignals(true);
            banque_->clear();
            // An invalid QVariant as data is the mark for "no filter", which banqueFiltre() turns
            // into nullopt.
            banque_->addItem(QStringLiteral("Toutes"), QVariant());
            for (const auto& b : banques_) banque_->addItem(b.nom, b.id);
            banque_->setCurrentIndex(0);
            banque_->blockSignals(false);
            choisirBanqueFiltre();
            // The bank and account fields are hidden while banques_ is empty, so the bar is laid
            // out again now that it may hold some.
            disposerFiltres();
            // Comes last because charger() reads the filters that were just reset.
            charger();
        },
        // Fallback: the bank filter stays on "Toutes"; the list's "Réessayer" reads the banks again.
        [this](const QString&) { charger(); });
}

VersementBancaireScreen::~VersementBancaireScreen() = default;

// Runs early in the constructor, before the list and the footer exist, so it may touch nothing but
// the bar's own widgets.
QWidget* VersementBancaireScreen::construireFiltres()
{
    barre_ = new QWidget(this);
    barre_->setObjectName(QStringLiteral("barreFiltres"));
    grille_ = new QGridLayout(barre_);
    grille_->setContentsMargins(0, 0, 0, 0);
    // The clock is read once for both ends of the period, so they cannot disagree around midnight.
    const QDateTime maintenant = Horloge::maintenant();
    const QDate aujourdhui = maintenant.date();
    // 2,592,000 seconds are 30 days of 86,400, so on 31 July the period starts on 1 July.
    const ChampsPeriode periode =
        ChampsPeriode::creer(maintenant.addSecs(-2'592'000).date(), aujourdhui, aujourdhui, barre_);
    du_ = periode.du;
    au_ = periode.au;
    du2_ = paire(periode.libelleDu, du_, barre_);
    au2_ = paire(periode.libelleAu, au_, barre_);
    banque_ = new QComboBox(barre_);
    banque_->setObjectName(QStringLiteral("banqueFiltre"));
    banque_->setToolTip(QStringLiteral("Banque"));
    compte_ = new QComboBox(barre_);
    compte_->setObjectName(QStringLiteral("compteFiltre"));
    compte_->setToolTip(QStringLiteral("Compte"));
    // Long bank names and account numbers are cut in the bar, whole in the open list.
    for (QComboBox* c : {banque_, compte_}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
    }
    libelleBanque_ = new QLabel(QStringLiteral("Banque"), barre_);
    libelleCompte_ = new QLabel(QStringLiteral("Compte"), barre_);
    // Choosing a bank refills the accounts but does not read the deposits; the new filters take
    // effect at the next charger(), for example through "Actualiser".
    connect(banque_, &QComboBox::currentIndexChanged, this, [this] { choisirBanqueFiltre(); });
    actualiser_ = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Actualiser"), barre_);
    actualiser_->setObjectName(QStringLiteral("actualiser"));
    connect(actualiser_, &QPushButton::clicked, this, &VersementBancaireScreen::charger);
    imprimer_ = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Imprimer liste"), barre_);
    imprimer_->setObjectName(QStringLiteral("imprimerListe"));
    // Stays off until majListe() finds rows to print.
    imprimer_->setEnabled(false);
    connect(imprimer_, &QPushButton::clicked, this, &VersementBancaireScreen::imprimerListe);
    nouveau_ = new QPushButton(QStringLiteral("Nouveau versement"), barre_);
    nouveau_->setObjectName(QStringLiteral("nouveauVersement"));
    nouveau_->setProperty("plein", true);
    connect(nouveau_, &QPushButton::clicked, this, [this] { ouvrirFormulaire(); });
    actualiser_->setToolTip(QStringLiteral("Actualiser"));
    imprimer_->setToolTip(QStringLiteral("Imprimer liste"));
    // No control is squeezed below what its text needs.
    for (QWidget* w : {static_cast<QWidget*>(du_), static_cast<QWidget*>(au_), static_cast<QWidget*>(nouveau_)})
        w->setMinimumWidth(w->sizeHint().width());
    grille_->setHorizontalSpacing(4);
    // Installed once actualiser_ exists, because eventFilter() reads its text on each resize of
    // the bar.
    barre_->installEventFilter(this);
    disposerFiltres();
    return barre_;
}

void VersementBancaireScreen::disposerFiltres()
{
    // Before the bar has a width, it is estimated from the page less the layout's side margins, 12
    // + 12.
    const int largeur = barre_->width() > 0 ? barre_->width() : width() - 24;
    // The limits 800 and 940 are repeated in eventFilter(), which decides when to come back here;
    // they must be changed together.
    filtresUneLigne_ = largeur >= 800;
    QWidget* elements[] = {du2_, au2_, libelleBanque_, banque_, libelleCompte_, compte_, actualiser_, imprimer_, nouveau_};
    // Both layouts share one grid, so the former places and stretches are cleared first. The
    // single line uses columns 0 to 9, nine controls and an empty one, and 12 covers them.
    for (QWidget* w : elements) grille_->removeWidget(w);
    for (int c = 0; c < 12; ++c) grille_->setColumnStretch(c, 0);
    const bool avecBanques = !banques_.isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(libelleBanque_), static_cast<QWidget*>(banque_),
                       static_cast<QWidget*>(libelleCompte_), static_cast<QWidget*>(compte_)})
        w->setVisible(avecBanques);
    // On one line the drop-downs go without their labels (their tooltips name them) and,
    // below 940 px, "Actualiser" and "Imprimer liste" show only their icons.
    libelleBanque_->setVisible(avecBanques && !filtresUneLigne_);
    libelleCompte_->setVisible(avecBanques && !filtresUneLigne_);
    const bool icones = filtresUneLigne_ && largeur < 940;
    actualiser_->setText(icones ? QString() : QStringLiteral("Actualiser"));
    imprimer_->setText(icones ? QString() : QStringLiteral("Imprimer liste"));
    // Recomputed after each change of text; otherwise the minimum of the full label would still
    // hold when only the icon is shown.
    for (QPushButton* b : {actualiser_, imprimer_}) b->setMinimumWidth(b->sizeHint().width());
    if (filtresUneLigne_) {
        int c = 0;
        for (QWidget* w : elements) {
            // An empty stretching column before the last button takes up the spare width and
            // pushes the button to the right end.
            if (w == nouveau_) grille_->setColumnStretch(c++, 1);
            grille_->addWidget(w, 0, c++);
        }
        return;
    }
    // Below 800 px the bar has three rows on four columns: the period, the filters with their
    // labels, then the buttons. Columns 1 and 3, which hold the drop-downs, share the spare width.
    grille_->addWidget(du2_, 0, 0, 1, 2);
    grille_->addWidget(au2_, 0, 2, 1, 2);
    grille_->addWidget(libelleBanque_, 1, 0);
    grille_->addWidget(banque_, 1, 1);
    grille_->addWidget(libelleCompte_, 1, 2);
    grille_->addWidget(compte_, 1, 3);
    grille_->addWidget(actualiser_, 2, 0, 1, 2);
    grille_->addWidget(imprimer_, 2, 2, 1, 1);
    grille_->addWidget(nouveau_, 2, 3, 1, 1);
    grille_->setColumnStretch(1, 1);
    grille_->setColumnStretch(3, 1);
}

// Rebuilds the accounts from the chosen bank and goes back to "Tous", so that an account of the
// former bank cannot stay selected.
void VersementBancaireScreen::choisirBanqueFiltre()
{
    compte_->clear();
    compte_->addItem(QStringLiteral("Tous"), QVariant());
    const std::optional<int> banqueId = banqueFiltre();
    for (const auto& b : banques_)
        if (banqueId && b.id == *banqueId)
            for (const auto& c : b.comptes) compte_->addItem(c.numeroCompte, c.id);
    compte_->setCurrentIndex(0);
    // With "Toutes", or a bank without accounts, "Tous" is the sole entry and there is nothing to
    // choose.
    compte_->setEnabled(compte_->count() > 1);
}

std::optional<int> VersementBancaireScreen::banqueFiltre() const
{
    // The test is on validity and not on the number, so an id of 0 would still filter. A drop-down
    // with no entries, as before the banks are read, also gives an invalid value and so no filter.
    const QVariant id = banque_->currentData();
    return id.isValid() ? std::optional<int>(id.toInt()) : std::nullopt;
}

std::optional<int> VersementBancaireScreen::compteFiltre() const
{
    const QVariant id = compte_->currentData();
    return id.isValid() ? std::optional<int>(id.toInt()) : std::nullopt;
}

double VersementBancaireScreen::totalMontant() const { return totalVersements(versements_); }

bool VersementBancaireScreen::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::Resize) {
        // Lays the bar out again only when a limit is crossed. The empty text of actualiser_
        // records that the icon form is in use: going from 850 to 900 px changes nothing, from 900
        // to 950 brings the labels back.
        if (objet == barre_
            && ((barre_->width() >= 800) != filtresUneLigne_
                || (barre_->width() >= 800 && barre_->width() < 940) != actualiser_->text().isEmpty()))
            disposerFiltres();
        if (objet == footer_) majFooter();
    }
    // The event is only observed and goes on to the widget as usual.
    return QWidget::eventFilter(objet, evenement);
}

void VersementBancaireScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // Works as a switch at 1000 px, the limit also used in appliquerDisposition(), so an ordinary
    // resize does not reset the model.
    if ((evenement->size().width() >= 1000) != large_) appliquerDisposition();
}

void VersementBancaireScreen::appliquerDisposition()
{
    large_ = width() >= 1000;
    majListe();
}

bool VersementBancaireScreen::chargement() const { return pile_->chargement(); }

void VersementBancaireScreen::charger()
{
    VersementBancaireService service = service_;
    // The filters and dates are taken from the widgets now, before the task starts, so the read
    // keeps these values even if the user changes a field meanwhile.
    const std::optional<int> banqueId = banqueFiltre();
    const std::optional<int> compteId = compteFiltre();
    const QDateTime du(du_->date(), QTime(0, 0));
    const QDateTime au(au_->date(), QTime(0, 0));
    // Shared by success and failure, the latter with an empty list; lectures_ therefore counts
    // finished reads of both kinds.
    const auto fin = [this](const QList<VersementBancaire>& liste) {
        versements_ = liste;
        ++lectures_;
        majListe();
    };
    pile_->charger(
        [=]() mutable { return service.getVersements(banqueId, compteId, du, au); }, fin,
        // The page shows the failure and "Réessayer"; the rows of the former filter go.
        [fin](const QString&) { fin({}); }, true);
}

// Brings everything shown into line with versements_ and large_. It can be called again at no risk
// to the data, whether the list or the width has changed.
void VersementBancaireScreen::majListe()
{
    modele_->remplacer(versements_);
    imprimer_->setEnabled(!versements_.isEmpty());
    pile_->setEtroit(!large_);
    pile_->setVide(versements_.isEmpty());
    totalLarge_->setVisible(large_);
    nombreEtroit_->setVisible(!large_);
    totalEtroit_->setVisible(!large_);
    const QString total = Formatters::montant(totalMontant());
    totalLarge_->setText(total);
    nombreEtroit_->setText(QStringLiteral("%1 versement(s)").arg(versements_.size()));
    totalEtroit_->setText(QStringLiteral("Total : ") + total);
    // Last, because the labels' places depend on the layout chosen above.
    majFooter();
}

void VersementBancaireScreen::majFooter()
{
    const int h = footer_->height();
    if (large_) {
        // Under the "Montant" column of the table.
        QHeaderView* entete = table_->horizontalHeader();
        // The column's position is relative to the table's viewport, scrolling included, and the
        // label's to the footer, so both are converted to the screen's coordinates. With the
        // viewport at 13, the footer at 12 and the column at 500, x is 513 - 12 = 501.
        const int x = table_->viewport()->mapTo(this, QPoint(entete->sectionViewportPosition(ModeleVersements::montant), 0)).x()
                      - footer_->mapTo(this, QPoint(0, 0)).x();
        totalLarge_->setGeometry(x, 0, entete->sectionSize(ModeleVersements::montant) - 4, h);
        return;
    }
    nombreEtroit_->setGeometry(0, 0, footer_->width() / 2, h);
    totalEtroit_->setGeometry(footer_->width() / 2, 0, footer_->width() / 2, h);
}

void VersementBancaireScreen::actionLigne(int ligne, bool supprimer)
{
    // Ignores a row number that no longer matches the current list.
    if (ligne < 0 || ligne >= versements_.size()) return;
    // A copy, because a reload replaces the model's list and would leave a reference dangling.
    const VersementBancaire v = modele_->versement(ligne);
    if (supprimer) confirmerSupprimer(v);
    else ouvrirModifier(v);
}

// Returns the opened form, or null when there are no banks to choose from, which is also the case
// while they are still being read.
FormulaireVersement* VersementBancaireScreen::ouvrirFormulaire()
{
    if (banques_.isEmpty()) {
        SnackBar::afficher(this, QStringLiteral("Aucune banque disponible. Veuillez en creer une."),
                           SnackBar::Type::erreur, 4000);
        return nullptr;
    }
    // The empty optional asks for a new deposit, where ouvrirModifier() passes an existing one.
    // Without a signed-in user the id given is 0.
    auto* f = new FormulaireVersement(banques_, service_, services_.auth.userId().value_or(0), std::nullopt, this);
    connect(f, &FormulaireVersement::enregistre, this, [this](bool) {
        charger();
        SnackBar::afficher(this, QStringLiteral("Versement enregistre"), SnackBar::Type::info, 4000);
    });
    f->open();
    return f;
}

FormulaireVersement* VersementBancaireScreen::ouvrirModifier(const VersementBancaire& versement)
{
    // The form is a child of the screen, and its outcome comes back through signals, not through
    // the returned pointer.
    auto* f = new FormulaireVersement(banques_, service_, services_.auth.userId().value_or(0), versement, this);
    connect(f, &FormulaireVersement::enregistre, this, [this](bool) {
        charger();
        SnackBar::afficher(this, QStringLiteral("Versement modifié"), SnackBar::Type::info, 4000);
    });
    // This signal reloads the list without announcing a change.
    connect(f, &FormulaireVersement::disparu, this, [this] { charger(); });
    f->open();
    return f;
}

void VersementBancaireScreen::confirmerSupprimer(const VersementBancaire& versement)
{
    // The three values go in through a single arg() call, so a "%3" inside a bank's name is not
    // taken for a placeholder.
    const QString texte = QStringLiteral("Supprimer le versement de %1 vers %2 du %3 ?")
                              .arg(Formatters::montant(versement.montant), versement.banqueNom,
                                   Formatters::date(versement.date));
    // The callbacks keep the id alone; the reference to the deposit need not be valid any more
    // when the user answers.
    const int id = versement.id;
    demanderConfirmation(
        this, QStringLiteral("Confirmer la suppression"), texte, QStringLiteral("Supprimer"),
        [this, id](bool oui) {
            if (!oui) return;
            VersementBancaireService service = service_;
            lancerTache(
                this, [service, id]() mutable { return service.supprimerVersement(id); },
                [this](const VersementBancaireService::Resultat& r) {
                    // A deletion can be refused by the service, which comes here with success
                    // false, or the task itself can fail, which goes to the last callback. The
                    // list is read again in each case, so the screen shows what is really stored.
                    if (!r.success)
                        SnackBar::afficher(this, r.message.isEmpty() ? QStringLiteral("Erreur") : r.message,
                                           SnackBar::Type::erreur);
                    charger();
                },
                [this](const QString& m) {
                    SnackBar::afficher(this, m, SnackBar::Type::erreur);
                    charger();
                });
        },
        true);
}

// Fills a description of the print job and hands it to the free function of the same name; the
// leading "::" on that call is needed because this method hides it.
void VersementBancaireScreen::imprimerListe()
{
    // Repeats the condition of the button, for calls that do not come from it.
    if (versements_.isEmpty()) return;
    ImpressionListe impression;
    const QDate du = du_->date();
    const QDate au = au_->date();
    impression.contenuChoix = QStringLiteral("%1 versement(s) — %2 → %3")
                                  .arg(versements_.size())
                                  .arg(Formatters::date(du), Formatters::date(au));
    impression.prefixe = QStringLiteral("VersementsBancaires");
    impression.titreApercu = QStringLiteral("Versements Bancaires");
    impression.du = du;
    impression.au = au;
    impression.paysage = true;
    impression.margePt = 20;
    // The lambda keeps a pointer to the settings service and not to the screen, so it depends on
    // the application's services staying alive.
    ParametresService* parametres = &services_.parametres;
    impression.lireConfig = [parametres] { return parametres->getConfig(); };
    // The list is captured by value: a reload during the preview does not change the rows being
    // printed. Format and fonts arrive as arguments, so the same rows can be laid out for another
    // page size.
    impression.document = [versements = versements_, du, au](const ConfigCave& config,
                                                             const MiseEnPage::Polices& polices,
                                                             const MiseEnPage::FormatPage& format, bool a4) {
        return construireListeVersementsPdf(config, polices, format, a4, du, au, versements);
    };
    ::imprimerListe(this, std::move(impression));
}
