/*
 * Shows the ranking of the clients over a period, as a table when the screen is wide and as cards
 * when it is narrow, with a row of totals and a printed list. Both views read the same
 * ModelePerformances; two delegates paint what plain text cannot. charger takes the chosen dates
 * and runs the read, then appliquer stores the rows together with those dates, refills the model
 * and refreshes the totals and the layout. appliquerDisposition picks the layout from the width,
 * and placerPied then lines the totals up with the columns. Printing uses the rows and dates held,
 * not the dates in the fields.
 */
#include "screens/clients/performance_clients_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/page_liste.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Narrow means strictly below this width: at exactly 700 the table is shown, with its columns at
// their narrowest.
constexpr int largeurEtroite = 700;

// These helpers ask the current theme at every call instead of keeping a colour, so each repaint
// follows a change of theme.
QColor vert() { return AppTheme::courant().succes; }
QColor gris() { return AppTheme::courant().texteSecondaire; }
// Only an amount above zero stands out. Zero, and a negative rest when more was paid than sold,
// stay grey.
QColor couleurReste(double reste) { return reste > 0 ? AppTheme::courant().attention : gris(); }
QColor couleurSolde(double solde) { return solde > 0 ? AppTheme::courant().erreur : gris(); }

// The trophy of the first three ranks: gold, silver, bronze.
QColor couleurTrophee(int rang)
{
    // Another rank falls through to an invalid colour, so callers test for the first three ranks
    // before they paint a trophy.
    switch (rang) {
    case 1: return roleCouleur(RoleCouleur::medailleOr).texte;
    case 2: return roleCouleur(RoleCouleur::medailleArgent).texte;
    case 3: return roleCouleur(RoleCouleur::medailleBronze).texte;
    }
    return {};
}

// A cup on its stem and base, filled, with its two handles, centred in `zone`.
void peindreTrophee(QPainter& p, const QRectF& zone, const QColor& couleur)
{
    // `c` is the side of the largest square that fits in the zone, and the whole drawing is
    // expressed as fractions of it, so the cup keeps its proportions at any size.
    const qreal c = std::min(zone.width(), zone.height());
    const QRectF r(zone.center().x() - c / 2, zone.center().y() - c / 2, c, c);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the side, but at least 1.5 so that the handles stay visible when small: a side of
    // 22 gives 2.2, a side of 10 gives 1.5 instead of 1.
    QPen anses(couleur, std::max<qreal>(1.5, c / 10));
    p.setPen(anses);
    p.setBrush(Qt::NoBrush);
    // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 90 and turning by 180 draws the left half of the ellipse; the next line starts
    // at -90 and draws the right half.
    p.drawArc(QRectF(r.left() + c * 0.04, r.top() + c * 0.14, c * 0.32, c * 0.3), 90 * 16, 180 * 16);
    p.drawArc(QRectF(r.right() - c * 0.36, r.top() + c * 0.14, c * 0.32, c * 0.3), -90 * 16, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(couleur);
    // The outline goes along the rim, down the right side to the stem, across its foot and back up
    // the left side with mirrored numbers. A change on one side has to be repeated on the other.
    QPainterPath coupe;
    coupe.moveTo(r.left() + c * 0.2, r.top() + c * 0.08);
    coupe.lineTo(r.right() - c * 0.2, r.top() + c * 0.08);
    coupe.cubicTo(r.right() - c * 0.2, r.top() + c * 0.5, r.center().x() + c * 0.1, r.top() + c * 0.6,
                  r.center().x() + c * 0.06, r.top() + c * 0.62);
    coupe.lineTo(r.center().x() + c * 0.06, r.top() + c * 0.76);
    coupe.lineTo(r.center().x() - c * 0.06, r.top() + c * 0.76);
    coupe.lineTo(r.center().x() - c * 0.06, r.top() + c * 0.62);
    coupe.cubicTo(r.center().x() - c * 0.1, r.top() + c * 0.6, r.left() + c * 0.2, r.top() + c * 0.5,
                  r.left() + c * 0.2, r.top() + c * 0.08);
    p.drawPath(coupe);
    p.drawRoundedRect(QRectF(r.left() + c * 0.26, r.top() + c * 0.78, c * 0.48, c * 0.14), c * 0.03, c * 0.03);
    p.restore();
}

// Gives the gold trophy on a transparent square; the printed list uses it as its mark.
QPixmap pixmapTrophee(int taille)
{
    QPixmap image(taille, taille);
    image.fill(Qt::transparent);
    QPainter p(&image);
    peindreTrophee(p, QRectF(0, 0, taille, taille), couleurTrophee(1));
    return image;
}

// A rounded pill in the colours of `role` holding `texte`, placed in `zone` per `alignement`.
void peindrePilule(QPainter* p, const QRect& zone, const QString& texte, RoleCouleur role, Qt::Alignment alignement)
{
    // The text is drawn in the font the painter holds at that moment, so callers set it first.
    peindrePastille(p, zone, texte, roleCouleur(role), p->font(), alignement, {.rayon = -1});
}

} // namespace

// The ranking held by the screen, for the table (nine columns) and the cards (column 0).
class ModelePerformances : public QAbstractTableModel {
public:
    // The order of these values is the order of the columns, and other code counts on it: the
    // titles in headerData, the two width tables of appliquerDisposition, the test `>= total` for
    // right alignment, and the four totals of the footer, found at total + i. nbColonnes must stay
    // last, since it serves as the count.
    enum Colonne { rang, client, telephone, nbVentes, total, paye, reste, solde, panier, nbColonnes };

    explicit ModelePerformances(QObject* parent) : QAbstractTableModel(parent) {}

    // Replaces everything inside a model reset, so both views forget their old rows and ask for
    // the new ones. The screen keeps its own list for the totals and the print.
    void remplacer(const QList<PerformanceClient>& lignes)
    {
        beginResetModel();
        lignes_ = lignes;
        endResetModel();
    }
    // No test on `i`: the delegates pass the row of an index that comes from this model.
    const PerformanceClient& ligne(int i) const { return lignes_.at(i); }

    // A valid parent has no rows or columns, as Qt expects from a flat table.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(lignes_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : nbColonnes; }

    static Qt::Alignment alignement(int colonne)
    {
        // From `total` to `panier` the columns hold amounts and align to the right, so that the
        // figures can be compared down the column.
        if (colonne >= total) return Qt::AlignRight | Qt::AlignVCenter;
        if (colonne == rang || colonne == nbVentes) return Qt::AlignCenter;
        return Qt::AlignLeft | Qt::AlignVCenter;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) {
            static const char* titres[] = {"Rang",         "Client", "Tel.",          "Nb ventes",   "Total achats",
                                           "Paye",         "Reste periode", "Solde actuel", "Panier moyen"};
            return QString::fromUtf8(titres[section]);
        }
        if (role == Qt::TextAlignmentRole) return int(alignement(section));
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const PerformanceClient& l = lignes_.at(index.row());
        // What the period's sales leave unpaid: 1000 sold and 700 paid give 300, shown in the
        // attention colour. The balance `l.solde` is a separate figure, not derived from these
        // two.
        const double resteLigne = l.totalVentes - l.totalPaye;
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            // The first three ranks give no text, as DelegueTable paints a trophy in their place.
            case rang: return l.rang > 3 ? QString::number(l.rang) : QString();
            case client: return l.nom;
            case telephone: return l.telephone;
            case nbVentes: return QString::number(l.nbVentes);
            case total: return Formatters::montant(l.totalVentes);
            case paye: return Formatters::montant(l.totalPaye);
            case reste: return Formatters::montant(resteLigne);
            case solde: return Formatters::solde(l.solde);
            case panier: return Formatters::montant(l.panierMoyen);
            }
            return {};
        case Qt::TextAlignmentRole: return int(alignement(index.column()));
        case Qt::FontRole:
            if (index.column() == total) {
                // Only the weight is set on this font. The delegate completes it from the font of
                // the view, so the bold totals keep the reduced size given to the table.
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            switch (index.column()) {
            case paye: return vert();
            case reste: return couleurReste(resteLigne);
            case solde: return couleurSolde(l.solde);
            case panier: return gris();
            }
            return {};
        case Qt::BackgroundRole:
            // Every second row gets the text colour at 12 out of 255, a faint veil that works on a
            // light theme as well as on a dark one.
            if (index.row() % 2) {
                QColor c = AppTheme::courant().texte;
                c.setAlpha(12);
                return c;
            }
            return {};
        }
        return {};
    }

private:
    QList<PerformanceClient> lignes_;
};

namespace {

// The rank (trophy or number) and the number of sales (a green pill) of the table.
class DelegueTable : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes over two columns and leaves the others to the standard painting. For those two nothing
    // of the base class runs, so the row tint has to be filled here first.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int colonne = index.column();
        if (colonne != ModelePerformances::rang && colonne != ModelePerformances::nbVentes) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The cast holds because the view is set directly on ModelePerformances. A proxy model
        // placed between them would break it, here and in the cards.
        const PerformanceClient& l = static_cast<const ModelePerformances*>(index.model())->ligne(index.row());
        if (const QVariant fond = index.data(Qt::BackgroundRole); fond.isValid())
            p->fillRect(option.rect, fond.value<QColor>());
        if (colonne == ModelePerformances::nbVentes) {
            p->save();
            p->setFont(option.font);
            peindrePilule(p, option.rect, QString::number(l.nbVentes), RoleCouleur::succes, Qt::AlignHCenter);
            p->restore();
        } else if (l.rang <= 3) {
            // The trophy leaves 5 pixels above and below and stops at 22: a cell 30 high gives 20,
            // one 32 high or more gives 22.
            const int c = std::min(option.rect.height() - 10, 22);
            peindreTrophee(*p, QRectF(option.rect.center().x() - c / 2.0, option.rect.center().y() - c / 2.0, c, c),
                           couleurTrophee(l.rang));
        } else {
            p->save();
            p->setPen(option.palette.color(QPalette::Text));
            p->drawText(option.rect, Qt::AlignCenter, QString::number(l.rang));
            p->restore();
        }
    }
};

// A row as a card of the narrow layout: the rank, the name and the number of sales, the phone
// when there is one, then the five labelled sums, wrapped as the width needs.
class DelegueCartes : public QStyledItemDelegate {
public:
    // The view is the parent as well as the source of the width, so it outlives the delegate and
    // vue_ stays valid.
    explicit DelegueCartes(QListView* vue) : QStyledItemDelegate(vue), vue_(vue) {}

    // One labelled amount of a card, with the colour used for its text and, much lighter, for its
    // background.
    struct Puce {
        QString texte;
        QColor couleur;
        bool gras = false;
    };

    // sizeHint and paint both take their chips from here, so the texts measured are the texts
    // drawn.
    static std::vector<Puce> puces(const PerformanceClient& l)
    {
        const double reste = l.totalVentes - l.totalPaye;
        const QColor normal = AppTheme::courant().texte;
        return {{QStringLiteral("Total achats : ") + Formatters::montant(l.totalVentes), normal, true},
                {QStringLiteral("Payé : ") + Formatters::montant(l.totalPaye), vert()},
                {QStringLiteral("Reste période : ") + Formatters::montant(reste), couleurReste(reste)},
                {QStringLiteral("Solde actuel : ") + Formatters::solde(l.solde), couleurSolde(l.solde)},
                {QStringLiteral("Panier moyen : ") + Formatters::montant(l.panierMoyen), gris()}};
    }

    // The chips' boxes from (0, 0) within `largeur`, wrapped; `hauteur` gets their height.
    static std::vector<QRect> placer(const QFont& police, const std::vector<Puce>& liste, int largeur, int& hauteur)
    {
        // Places the chips from left to right with gaps of 6. With 300 available and chips of 160,
        // 120 and 100, the first starts at 0, the second at 166 and ends at 286; the third would
        // start at 292 and end at 392, so it goes to a new line. Measuring and painting share this
        // function, which keeps the height of a card in step with its content.
        std::vector<QRect> boites;
        QFont grasse = police;
        grasse.setBold(true);
        const QFontMetrics fm(police), fmGras(grasse);
        const int h = fm.height() + 6;
        int x = 0, y = 0;
        for (const Puce& puce : liste) {
            const int avance = (puce.gras ? fmGras : fm).horizontalAdvance(puce.texte);
            // The 20 covers the 14 of inner margins used when painting and a little slack, so an
            // uncapped chip shows its whole text. A chip wider than the line is cut to the line,
            // and the lower bound of 1 keeps the width positive before the view has a real size.
            const int l = std::min(avance + 20, std::max(largeur, 1));
            // The test on x keeps the first chip of a line where it is, even when it fills the
            // line, so no empty line can appear.
            if (x > 0 && x + l > largeur) {
                x = 0;
                y += h + 6;
            }
            boites.emplace_back(x, y, l, h);
            x += l + 6;
        }
        // `y` is the top of the last line, so its height is added; a single line gives just `h`.
        hauteur = y + h;
        return boites;
    }

    static constexpr int margeCarte = 4;  // half the gap between two cards
    static constexpr int margeBord = 8;
    static constexpr int interieur = 12;

    // The room inside a card: a viewport of 400 leaves 400 - 2 * (8 + 12) = 360. It must match the
    // width paint obtains from its two adjustments, or the chips would wrap differently from what
    // was measured.
    int largeurPuces() const { return vue_->viewport()->width() - 2 * (margeBord + interieur); }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const PerformanceClient& l = static_cast<const ModelePerformances*>(index.model())->ligne(index.row());
        const QFontMetrics fm(option.font);
        int hauteurPuces = 0;
        placer(option.font, puces(l), largeurPuces(), hauteurPuces);
        const int h = fm.height();
        const int telephone = l.telephone.isEmpty() ? 0 : h + 4;
        // Adds up, in order, the outer gaps, the inner margins, the first line, the phone when
        // there is one, a space of 6 and the chips. With a font 16 high, a phone and two lines of
        // chips: 8 + 16 + 26 + 20 + 6 + 50 = 126. Each term has its counterpart in paint, and both
        // must change together.
        return {vue_->viewport()->width(), 2 * margeCarte + 2 * 8 + (h + 10) + telephone + 6 + hauteurPuces};
    }

    // Paints the card from top to bottom, with `x` moving along the first line and `y` going down
    // through the blocks that sizeHint has measured.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const PerformanceClient& l = static_cast<const ModelePerformances*>(index.model())->ligne(index.row());
        const AppTheme& t = AppTheme::courant();
        const QFontMetrics fm(option.font);
        const int h = fm.height();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The vertical margin is half of the gap, because the next card brings the other half.
        const QRect carte = option.rect.adjusted(margeBord, margeCarte, -margeBord, -margeCarte);
        p->setPen(t.bordure);
        p->setBrush(t.surface);
        p->drawRoundedRect(carte, 8, 8);
        const QRect dedans = carte.adjusted(interieur, 8, -interieur, -8);

        // First line: rank, name, number of sales.
        QRect ligne1(dedans.left(), dedans.top(), dedans.width(), h + 10);
        int x = ligne1.left();
        QFont gras = option.font;
        gras.setBold(true);
        // A trophy 20 wide is followed by a gap of 6. A written rank takes the width of its text
        // plus 8, so the name starts right after it, however many digits there are.
        if (l.rang <= 3) {
            peindreTrophee(*p, QRectF(x, ligne1.center().y() - 10, 20, 20), couleurTrophee(l.rang));
            x += 26;
        } else {
            const QString rang = QStringLiteral("#%1").arg(l.rang);
            p->setFont(gras);
            p->setPen(t.texte);
            const int lr = QFontMetrics(gras).horizontalAdvance(rang);
            p->drawText(QRect(x, ligne1.top(), lr, ligne1.height()), Qt::AlignLeft | Qt::AlignVCenter, rang);
            x += lr + 8;
        }
        const QString ventes = QStringLiteral("%1 vente(s)").arg(l.nbVentes);
        // The width set aside for the pill at the right, so that the name stops before it.
        const int largeurPilule = fm.horizontalAdvance(ventes) + 14;
        p->setFont(option.font);
        peindrePilule(p, ligne1, ventes, RoleCouleur::succes, Qt::AlignRight);
        p->setFont(gras);
        p->setPen(t.texte);
        // The name gets what remains between the rank and the pill: with a right edge at 350, a
        // pill of 90 and x at 40, that is 350 - 90 - 8 - 40 = 212. On a very narrow card the
        // result could be negative, hence the floor at 0; the name is then elided.
        const QRect nom(x, ligne1.top(), std::max(0, ligne1.right() - largeurPilule - 8 - x), ligne1.height());
        p->drawText(nom, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(gras).elidedText(l.nom, Qt::ElideRight, nom.width()));

        // QRect::bottom() is the last pixel inside the rectangle, so the next block starts one
        // further down.
        int y = ligne1.bottom() + 1;
        p->setFont(option.font);
        if (!l.telephone.isEmpty()) {
            p->setPen(t.texteSecondaire);
            const QRect tel(dedans.left(), y, dedans.width(), h + 4);
            p->drawText(tel, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(l.telephone, Qt::ElideRight, tel.width()));
            y += h + 4;
        }
        y += 6;
        const std::vector<Puce> liste = puces(l);
        int hauteurPuces = 0;
        // The boxes come back relative to (0, 0) and in the order of `liste`, so the same index
        // serves both, and each box is moved to its place in the card.
        const std::vector<QRect> boites = placer(option.font, liste, dedans.width(), hauteurPuces);
        for (std::size_t i = 0; i < liste.size(); ++i) {
            const QRect r = boites[i].translated(dedans.left(), y);
            QColor fond = liste[i].couleur;
            fond.setAlpha(28);
            p->setPen(Qt::NoPen);
            p->setBrush(fond);
            p->drawRoundedRect(r, 6, 6);
            p->setFont(liste[i].gras ? gras : option.font);
            p->setPen(liste[i].couleur);
            // The metrics come from the font set just above, bold or not, and the width to fit is
            // the box less its margins of 8 and 6.
            p->drawText(r.adjusted(8, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(liste[i].texte, Qt::ElideRight, r.width() - 14));
        }
        p->restore();
    }

private:
    QListView* vue_;
};

QLabel* etiquette(const QString& texte, QWidget* parent, const char* nom = nullptr)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    if (nom) l->setObjectName(QString::fromLatin1(nom));
    return l;
}

// Colours through the palette and touches only the weight of the font, so a label keeps the size
// it was given. The weight is set both ways: without `gras`, a label that was bold becomes normal
// again.
void colorer(QLabel* l, const QColor& couleur, bool gras = false)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, couleur);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(gras);
    l->setFont(f);
}

} // namespace

// The order of construction counts: construirePied copies the font of the table, and majPied
// writes to the footer and to the print button made by construireFiltres. The first load starts
// once the whole screen is in place.
PerformanceClientsScreen::PerformanceClientsScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("performanceClientsScreen"));
    // The function holds its own service and refers to nothing of the screen, so charger can copy
    // it into a task.
    lecture_ = [service = PerformanceClientsService(services.db)](const QDate& du, const QDate& au) mutable {
        return service.getPerformances(du, au);
    };
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);
    // The width decides the layout, not the other way round.
    colonne->setSizeConstraint(QLayout::SetNoConstraint);

    auto* titre = etiquette(QStringLiteral("Performance des clients"), this);
    titre->setProperty("role", QStringLiteral("titre"));
    QFont f = titre->font();
    f.setBold(true);
    titre->setFont(f);
    colonne->addLayout(barreTitreListe(this, titre, QStringLiteral("rafraichir"), [this] { charger(); }));
    colonne->addWidget(construireFiltres());

    modele_ = new ModelePerformances(this);
    pile_ = new PageListe(this);
    table_ = new QTableView(pile_);
    table_->setObjectName(QStringLiteral("tablePerformances"));
    table_->setModel(modele_);
    // A view does not take ownership of its delegate, so the table is also given as its parent;
    // the cards do the same.
    table_->setItemDelegate(new DelegueTable(table_));
    preparerTableListe(table_, 34);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    // The name's column absorbs whatever the others leave. appliquerDisposition sets the width of
    // the others and skips this one.
    table_->horizontalHeader()->setSectionResizeMode(ModelePerformances::client, QHeaderView::Stretch);
    table_->horizontalHeader()->setHighlightSections(false);
    // Nine columns in 700 px: the table and its sums are set a little smaller than the page.
    QFont petite = table_->font();
    petite.setPointSizeF(petite.pointSizeF() * 0.9);
    table_->setFont(petite);
    table_->horizontalHeader()->setFont(petite);
    // The stretched column changes width without any call from this class, so the footer listens
    // to the header. placerPied uses the footer labels, and the columns get their widths in
    // appliquerDisposition, after construirePied has run.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placerPied(); });
    cartes_ = new QListView(pile_);
    cartes_->setObjectName(QStringLiteral("cartesPerformances"));
    cartes_->setModel(modele_);
    cartes_->setItemDelegate(new DelegueCartes(cartes_));
    cartes_->setSelectionMode(QAbstractItemView::NoSelection);
    cartes_->setFocusPolicy(Qt::NoFocus);
    cartes_->setFrameShape(QFrame::NoFrame);
    // With Adjust the cards are laid out again when the view changes width, which asks sizeHint
    // for heights that suit the new wrapping.
    cartes_->setResizeMode(QListView::Adjust);
    // Cards differ in height: they are measured a hundred at a time, between events.
    cartes_->setLayoutMode(QListView::Batched);
    cartes_->setBatchSize(100);
    cartes_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    pile_->setTable(table_);
    pile_->setCartes(cartes_);
    pile_->setTexteVide(QStringLiteral("Aucune vente sur cette periode"), QStringLiteral("aucuneVente"));
    pile_->setRelance([this] { charger(); });
    colonne->addWidget(pile_, 1);
    colonne->addWidget(construirePied());
    pile_->setChiffres({pied_});

    majPeriode();
    // No row is held yet: the totals are written for an empty list and the print button is off
    // until a load brings rows.
    majPied();
    // The sums' colours are set on their labels: they follow a change of theme.
    suivreTheme(pied_, [this](const AppTheme&) { colorerPied(); });
    appliquerDisposition();
    charger();
}

PerformanceClientsScreen::~PerformanceClientsScreen() = default;

// Groups the dates, the buttons and the period text in one box layout, whose direction
// appliquerDisposition turns from a row into a column on a narrow screen. Dates and buttons each
// have their own widget, so they stay side by side within their group.
QWidget* PerformanceClientsScreen::construireFiltres()
{
    auto* barre = new QWidget(this);
    barre->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    filtres_ = new QBoxLayout(QBoxLayout::LeftToRight, barre);
    filtres_->setContentsMargins(0, 0, 0, 0);
    auto* dates = new QWidget(barre);
    const ChampsPeriode periode = ChampsPeriode::duMois(dates);
    du_ = periode.du;
    au_ = periode.au;
    for (ChampDate* champ : {du_, au_}) {
        // The natural width becomes the minimum, so a date is not cut when the bar is short of
        // room; the buttons get the same treatment below.
        champ->setMinimumWidth(champ->sizeHint().width());
        // A new date shows in the period text at once and counts at the next load.
        connect(champ, &QDateEdit::dateChanged, this, [this] { majPeriode(); });
    }
    QHBoxLayout* ligneDates = periode.ligne();
    dates->setLayout(ligneDates);
    ligneDates->setContentsMargins(0, 0, 0, 0);
    ligneDates->addStretch();

    auto* boutons = new QWidget(barre);
    auto* ligneBoutons = new QHBoxLayout(boutons);
    ligneBoutons->setContentsMargins(0, 0, 0, 0);
    auto* actualiser = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                       QStringLiteral("Actualiser"), boutons);
    actualiser->setObjectName(QStringLiteral("actualiser"));
    actualiser->setProperty("plein", true);
    connect(actualiser, &QPushButton::clicked, this, [this] { charger(); });
    imprimer_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Imprimer liste"),
                                boutons);
    imprimer_->setObjectName(QStringLiteral("imprimerListe"));
    connect(imprimer_, &QPushButton::clicked, this, [this] { imprimerListe(); });
    ligneBoutons->addWidget(actualiser);
    ligneBoutons->addWidget(imprimer_);
    ligneBoutons->addStretch();

    for (QPushButton* b : {actualiser, imprimer_}) b->setMinimumWidth(b->sizeHint().width());
    periode_ = etiquette(QString(), barre, "periode");
    periode_->setWordWrap(true);
    // With its width ignored, a long period text wraps in the room left over and does not force
    // the bar to widen.
    periode_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    filtres_->addWidget(dates);
    filtres_->addWidget(boutons);
    filtres_->addWidget(periode_, 1);
    return barre;
}

// Creates the labels in the order of the columns, which is also the order of the flow. `videRang_`
// is an empty widget that stands under the rank column.
QWidget* PerformanceClientsScreen::construirePied()
{
    pied_ = new QWidget(this);
    pied_->setObjectName(QStringLiteral("pied"));
    fluxPied_ = new DispositionFlux(pied_, 0, 4);
    fluxPied_->setContentsMargins(0, 4, 0, 4);
    videRang_ = new QWidget(pied_);
    nombre_ = etiquette(QString(), pied_, "nombreClients");
    total_ = etiquette(QString(), pied_, "totalGeneral");
    paye_ = etiquette(QString(), pied_, "totalPaye");
    reste_ = etiquette(QString(), pied_, "totalReste");
    solde_ = etiquette(QString(), pied_, "totalSolde");
    // The list mixes a QWidget with QLabels, so its element type has to be written out.
    for (QWidget* w : std::initializer_list<QWidget*>{videRang_, nombre_, total_, paye_, reste_, solde_})
        fluxPied_->addWidget(w);
    // The sums use the smaller font of the table they stand under; the count keeps the font of the
    // page.
    for (QLabel* l : {total_, paye_, reste_, solde_}) l->setFont(table_->font());
    return pied_;
}

void PerformanceClientsScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    appliquerDisposition();
}

// Chooses the table or the cards from the current width and sizes everything that depends on it.
// It runs at each resize and after each load, and repeating it at the same width gives the same
// result.
void PerformanceClientsScreen::appliquerDisposition()
{
    etroit_ = width() < largeurEtroite;
    // The fixed columns go from their narrowest (at 700 px) to their full width as the window
    // grows; the client's name takes the rest.
    static constexpr int pleines[] = {56, 0, 120, 90, 125, 125, 125, 125, 125};
    static constexpr int etroites[] = {40, 0, 70, 62, 86, 86, 86, 86, 86};
    // The totals are 891 for the full widths and 602 for the narrow ones; the name counts for 0 in
    // both tables.
    int sommePleine = 0, sommeEtroite = 0;
    for (int c = 0; c < ModelePerformances::nbColonnes; ++c) {
        sommePleine += pleines[c];
        sommeEtroite += etroites[c];
    }
    // 24 stands for the left and right margins of the screen, 12 each.
    const int disponible = width() - 24 - 2 * table_->frameWidth() - 80; // 80: the least left to the name
    // Position between the narrow widths (0) and the full ones (1). With a frame of 1, a screen
    // 800 wide leaves 800 - 24 - 2 - 80 = 694, so k = (694 - 602) / 289, about 0.32, and the phone
    // column gets 70 + 15 = 85. At 700 the result is below zero and is held at 0; from 997 on it
    // is 1.
    const double k = std::clamp(double(disponible - sommeEtroite) / (sommePleine - sommeEtroite), 0.0, 1.0);
    for (int c = 0; c < ModelePerformances::nbColonnes; ++c)
        if (c != ModelePerformances::client)
            table_->setColumnWidth(c, etroites[c] + int((pleines[c] - etroites[c]) * k));

    const QBoxLayout::Direction sens = etroit_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Only a real change of direction goes through here, so an ordinary resize does not ask for a
    // new layout of the bar.
    if (filtres_->direction() != sens) {
        filtres_->setDirection(sens);
        // The bar's height changes with its direction: the column above must ask again.
        filtres_->invalidate();
        filtres_->parentWidget()->updateGeometry();
    }
    periode_->setAlignment((etroit_ ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);

    pile_->setEtroit(etroit_);
    pile_->setVide(lignes_.isEmpty());
    // Called even when no column changed width: the header then sends no signal, yet the screen
    // may just have gone from narrow to wide.
    placerPied();
}

// Lines the totals up with the table, or lets them follow one another on a narrow screen. Each
// branch sets widths, alignment and margins again, so that nothing remains of the other one.
void PerformanceClientsScreen::placerPied()
{
    const QList<QLabel*> sommes{total_, paye_, reste_, solde_};
    videRang_->setVisible(!etroit_);
    if (etroit_) {
        for (QLabel* l : QList<QLabel*>{nombre_, total_, paye_, reste_, solde_}) {
            // setFixedWidth set both the minimum and the maximum, so both must be released for the
            // labels to return to their natural width.
            l->setMinimumWidth(0);
            l->setMaximumWidth(QWIDGETSIZE_MAX);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            l->setContentsMargins(0, 0, 14, 0);
        }
    } else {
        // Each text under its column of the table.
        const QHeaderView* h = table_->horizontalHeader();
        const int cadre = table_->frameWidth();
        // The sections are measured from inside the frame, so its thickness is added here once and
        // shifts everything that follows.
        videRang_->setFixedSize(cadre + h->sectionSize(ModelePerformances::rang), 1);
        // The count starts under the client's column and may run on under the phone and the
        // number of sales, which have no sum.
        nombre_->setFixedWidth(h->sectionSize(ModelePerformances::client) + h->sectionSize(ModelePerformances::telephone)
                               + h->sectionSize(ModelePerformances::nbVentes));
        nombre_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        nombre_->setContentsMargins(4, 0, 4, 0);
        // Index 0 is the total, then paid, rest and balance, in the order of the columns from
        // `total`. The average basket has no total, so its column stays empty.
        for (int i = 0; i < sommes.size(); ++i) {
            sommes[i]->setFixedWidth(h->sectionSize(ModelePerformances::total + i));
            sommes[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            sommes[i]->setContentsMargins(0, 0, 4, 0);
        }
    }
    fluxPied_->invalidate();
}

// Shows the dates chosen in the fields, which may differ from those of the rows on screen until
// the next load.
void PerformanceClientsScreen::majPeriode()
{
    periode_->setText(QStringLiteral("Periode : %1 → %2").arg(Formatters::date(du_->date()), Formatters::date(au_->date())));
}

void PerformanceClientsScreen::majPied()
{
    // The totals are kept in a member because colorerPied needs them again when the theme changes,
    // without new rows.
    totaux_ = totaliserPerformances(lignes_);
    nombre_->setText(QStringLiteral("%1 client(s) actif(s)").arg(lignes_.size()));
    total_->setText(Formatters::montant(totaux_.general));
    paye_->setText(Formatters::montant(totaux_.paye));
    reste_->setText(Formatters::montant(totaux_.reste));
    solde_->setText(Formatters::solde(totaux_.solde));
    colorerPied();
    // With no row there is nothing to print; imprimerListe makes the same test itself.
    imprimer_->setEnabled(!lignes_.isEmpty());
}

// The colours of the rest and the balance follow the sign of their totals, by the same rules as
// the cells above them, so this runs after each new sum as well as after a change of theme.
void PerformanceClientsScreen::colorerPied()
{
    colorer(total_, AppTheme::courant().texte, true);
    colorer(paye_, vert());
    colorer(reste_, couleurReste(totaux_.reste));
    colorer(solde_, couleurSolde(totaux_.solde));
}

bool PerformanceClientsScreen::chargement() const { return pile_->chargement(); }

void PerformanceClientsScreen::charger()
{
    // The dates are copied when the load starts and travel with it: changing a field during the
    // read affects neither the query nor the period stored with its rows.
    const QDate du = du_->date();
    const QDate au = au_->date();
    ++lectures_;
    // A failure leaves lignes_ and its dates untouched, so the totals and the print still match
    // the last rows applied. The layout pass then tells the page whether it holds any rows.
    const auto echec = [this](const QString& message) {
        pile_->setEchec(message);
        appliquerDisposition();
    };
    pile_->charger(
        [lecture = lecture_, du, au] { return lecture(du, au); },
        [this, du, au](const QList<PerformanceClient>& lignes) { appliquer(lignes, du, au); },
        echec);
}

// Rows and dates are stored together, since the print names the period of the rows it lists.
// lignes_ comes before the rest because the totals and the test for an empty list both read it.
void PerformanceClientsScreen::appliquer(const QList<PerformanceClient>& lignes, const QDate& du, const QDate& au)
{
    lignes_ = lignes;
    lignesDu_ = du;
    lignesAu_ = au;
    modele_->remplacer(lignes_);
    majPied();
    appliquerDisposition();
}

void PerformanceClientsScreen::imprimerListe()
{
    if (lignes_.isEmpty()) return;
    ParametresService& parametres = services_.parametres;
    ImpressionListe impression;
    // The rows held and the period they were read for, whatever was chosen since.
    impression.contenuChoix = QStringLiteral("%1 client(s) — %2 → %3")
                                  .arg(lignes_.size())
                                  .arg(Formatters::date(lignesDu_), Formatters::date(lignesAu_));
    impression.prefixe = QStringLiteral("PerformanceClients");
    impression.titreApercu = QStringLiteral("Performance des clients");
    impression.du = lignesDu_;
    impression.au = lignesAu_;
    // Landscape for any format other than A4, portrait for A4.
    impression.paysageSelonFormat = [](bool a4) { return !a4; };
    impression.margePt = 22;
    impression.tailleApercu = QSize(1040, 700);
    impression.marque = pixmapTrophee(28);
    // Refers to the settings service of the application, not to the screen, and reads the settings
    // when the print asks for them.
    impression.lireConfig = [&parametres] { return parametres.getConfig(); };
    // The rows and the dates are copied into the function, so a load that ends later does not
    // change the document being produced.
    impression.document = [lignes = lignes_, du = lignesDu_, au = lignesAu_](
                              const ConfigCave& config, const MiseEnPage::Polices& polices,
                              const MiseEnPage::FormatPage& format, bool a4) {
        return construirePerformanceClientsPdf(config, polices, format, a4, du, au, lignes);
    };
    ::imprimerListe(this, std::move(impression));
}
