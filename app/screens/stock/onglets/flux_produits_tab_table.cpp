// The product-flow table: its columns, cell texts, scrolling and painting.
#include "screens/stock/onglets/flux_produits_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"

#include <QFrame>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <map>

namespace {

// Row offsets, bar ranges and painting all derive from these two heights, in pixels. Every body
// row has the same height, so a vertical position is a row count times 48 and never needs
// measuring.
constexpr int hauteurTete = 62;
constexpr int hauteurRang = 48;

QString montant(double v) { return Formatters::nombre(v); }
QString quantite(double v) { return Formatters::quantite(v); }

} // namespace

// --- table ---------------------------------------------------------------------------------

TableFluxProduits::TableFluxProduits(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("tableFluxProduits"));
    setFrameShape(QFrame::NoFrame);
    // With this attribute Qt does not erase the viewport before a paint event, so paintEvent must
    // cover every exposed pixel itself. Leaving a region unfilled would show stale pixels there.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
}

// The 3 is the thickness of the double frame: a line at 0, a gap, a line at 2. Cells therefore
// start at 3 and the rows at 65. The page step, the scrolled rectangle and the clipping in
// paintEvent all use this value and must agree on it.
int TableFluxProduits::hauteurBandeTete() { return 3 + hauteurTete; }

// List order is display order, left to right. Each `cle` ties a column to its content:
// texteCellule answers for the line cells, while _peindre handles the category name and the three
// subtotal keys itself. A new key needs a branch in one of them, otherwise its cells stay blank.
QList<TableFluxProduits::Colonne> TableFluxProduits::colonnes(bool ventes, bool defectueux, bool entrees)
{
    QList<Colonne> c{{QStringLiteral("Catégorie"), 140, 0, QStringLiteral("categorie")},
                     {QStringLiteral("Produit"), 300, 0, QStringLiteral("produit")}};
    if (entrees)
        c << Colonne{QStringLiteral("Prix Achat"), 65, 1, QStringLiteral("pa")}
          << Colonne{QStringLiteral("Qté Entrée"), 65, 1, QStringLiteral("qe")}
          << Colonne{QStringLiteral("Montant Entrée"), 75, 1, QStringLiteral("me")}
          << Colonne{QStringLiteral("Montant Entrée/Catégorie"), 95, 1, QStringLiteral("mec")};
    if (ventes)
        c << Colonne{QStringLiteral("Prix Vente"), 65, 2, QStringLiteral("pv")}
          << Colonne{QStringLiteral("Qté Vendue"), 65, 2, QStringLiteral("qv")}
          << Colonne{QStringLiteral("Montant Vendu"), 75, 2, QStringLiteral("mv")}
          << Colonne{QStringLiteral("Montant Vendu/Catégorie"), 95, 2, QStringLiteral("mvc")};
    if (defectueux)
        c << Colonne{QStringLiteral("Qté Defect."), 65, 3, QStringLiteral("qd")}
          << Colonne{QStringLiteral("Montant Defect."), 75, 3, QStringLiteral("md")}
          << Colonne{QStringLiteral("Montant Defect/Catégorie"), 95, 3, QStringLiteral("mdc")};
    return c;
}

int TableFluxProduits::lignesProduit(const ProduitSortiProduit& p, bool entrees)
{
    // The longer list sets the height, since sales and purchase lines sit side by side on the same
    // rows. With 3 sales and 5 purchases, the product takes 5 rows when `entrees` is set and 3
    // otherwise. A product with no lines still gets one row for its name.
    return int(std::max({p.lignesVente.size(), entrees ? p.lignesAchat.size() : qsizetype(0), qsizetype(1)}));
}

QString TableFluxProduits::texteCellule(const ProduitSortiProduit& p, int k, const QString& cle, bool entrees)
{
    // Zero and negative values show as a dash.
    auto valeur = [](double v, bool q) { return v > 0 ? (q ? quantite(v) : montant(v)) : QStringLiteral("-"); };
    if (cle == QLatin1String("produit")) return p.nom;
    // `k` runs to the longer of the two lists, so it can pass the end of the shorter one; these
    // tests keep the `at(k)` calls below in range and turn the missing side into a dash.
    const bool achat = entrees && k < p.lignesAchat.size();
    const bool vente = k < p.lignesVente.size();
    if (cle == QLatin1String("pa")) return achat ? valeur(p.lignesAchat.at(k).prixAchat, false) : QStringLiteral("-");
    if (cle == QLatin1String("qe")) return achat ? valeur(p.lignesAchat.at(k).quantite, true) : QStringLiteral("-");
    if (cle == QLatin1String("me")) return achat ? valeur(p.lignesAchat.at(k).montant, false) : QStringLiteral("-");
    if (cle == QLatin1String("pv")) return vente ? valeur(p.lignesVente.at(k).prixUnitaire, false) : QStringLiteral("-");
    if (cle == QLatin1String("qv")) return vente ? valeur(p.lignesVente.at(k).quantite, true) : QStringLiteral("-");
    if (cle == QLatin1String("mv")) return vente ? valeur(p.lignesVente.at(k).montant, false) : QStringLiteral("-");
    // The defective quantity belongs to the product, not to a line, so it appears on the first row
    // alone. Other rows, and a zero quantity, give an empty text rather than a dash.
    if (cle == QLatin1String("qd")) return k == 0 && p.qteDefectueuse > 0 ? quantite(p.qteDefectueuse) : QString();
    if (cle == QLatin1String("md"))
        return k == 0 && p.qteDefectueuse * p.pvStandard > 0 ? montant(p.qteDefectueuse * p.pvStandard) : QString();
    return {};
}

// Rebuilds every piece of cached geometry from the new data. The columns and `entrees_` must be
// set before the loop, and both totals before _majBarres, which computes the bar ranges from them.
void TableFluxProduits::setDonnees(QList<ProduitSortiCategorie> categories, bool ventes, bool defectueux, bool entrees)
{
    categories_ = std::move(categories);
    colonnes_ = colonnes(ventes, defectueux, entrees);
    entrees_ = entrees;
    hautBloc_.clear();
    nombreLignes_ = 0;
    for (const ProduitSortiCategorie& c : categories_) {
        // The offset is taken before the block's own rows are added. Categories of 3, 0 and 2 rows
        // give offsets 0, 144 and 192, for 6 rows in total and a table height of 6 + 62 + 288 =
        // 356.
        hautBloc_ << nombreLignes_ * hauteurRang;
        int n = 0;
        for (const ProduitSortiProduit& p : c.produits) n += lignesProduit(p, entrees_);
        // A category without products keeps one row, which leaves room for its name and subtotals
        // and keeps the offsets strictly increasing.
        nombreLignes_ += std::max(n, 1);
    }
    // Three pixels of frame on each side. With all three flows shown the columns add up to 1275,
    // so the table is 1281 wide.
    largeur_ = 2 * 3;
    for (const Colonne& c : colonnes_) largeur_ += c.largeur;
    hauteur_ = 2 * 3 + hauteurTete + nombreLignes_ * hauteurRang;
    _majBarres();
    updateGeometry();
    viewport()->update();
}

QSize TableFluxProduits::viewportSizeHint() const { return {largeur_, hauteur_}; }

void TableFluxProduits::_majBarres()
{
    const QSize vue = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    // The range is what the view cannot show, and zero when the table fits. Qt pulls a value that
    // is now too large back into the new range.
    h->setRange(0, std::max(0, largeur_ - vue.width()));
    h->setPageStep(std::max(1, vue.width()));
    h->setSingleStep(20);
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, hauteur_ - vue.height()));
    // The head band hides part of the view, so a page is only the height left for rows: 735 in a
    // view 800 high. The minimum of 1 covers a view shorter than the band.
    v->setPageStep(std::max(1, vue.height() - hauteurBandeTete()));
    v->setSingleStep(hauteurRang);
}

void TableFluxProduits::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    _majBarres();
}

void TableFluxProduits::scrollContentsBy(int dx, int dy)
{
    // A sideways move shifts head and rows together, so everything is repainted, which also covers
    // any vertical move in the same call.
    if (dx != 0) {
        viewport()->update();
        return;
    }
    // Only the rows move: the head band stays where it is.
    const int bande = hauteurBandeTete();
    // Shifts the pixels already drawn and leaves only the uncovered strip to be painted. This
    // works because cells are placed in table coordinates and look the same at any scroll
    // position.
    viewport()->scroll(0, dy, QRect(0, bande, viewport()->width(), std::max(0, viewport()->height() - bande)));
}

void TableFluxProduits::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const int bande = hauteurBandeTete();
    const QRect vue = viewport()->rect();
    // Beyond the table, the view's own background.
    p.fillRect(e->rect(), viewport()->palette().color(QPalette::Window));
    // The rows, scrolled both ways, under the band of the head.
    const QRect corps = e->rect() & QRect(0, bande, vue.width(), std::max(0, vue.height() - bande));
    if (!corps.isEmpty()) {
        p.save();
        p.setClipRect(corps);
        // The painter moves to table coordinates and the zone is shifted the opposite way to
        // match. With `dy` at 96, the view's y of 65 becomes 161 in the table, which is the top of
        // the third row.
        p.translate(-dx, -dy);
        _peindre(p, corps.translated(dx, dy), false);
        p.restore();
    }
    // The head, scrolled sideways only.
    const QRect tete = e->rect() & QRect(0, 0, vue.width(), bande);
    if (!tete.isEmpty()) {
        p.save();
        p.setClipRect(tete);
        // No vertical shift here, so the head is drawn at the top whatever the vertical bar says.
        p.translate(-dx, 0);
        _peindre(p, tete.translated(dx, 0), true);
        p.restore();
    }
}

// Runs once for the rows and once for the head, each time in table coordinates. Both passes draw
// the frame; the caller's clip keeps each to its own part of the view.
void TableFluxProduits::_peindre(QPainter& p, const QRect& zone, bool tete) const
{
    const AppTheme& t = AppTheme::courant();
    p.fillRect(zone & QRect(0, 0, largeur_, hauteur_), t.surface);
    const QColor accent = t.primaire;
    QColor teinte = accent;
    teinte.setAlpha(40);
    QColor teinteLegere = accent;
    teinteLegere.setAlpha(22);
    const QPen trait(t.bordure, 1);
    const QPen traitFin(accent, 3);
    // Double frame.
    p.setPen(QPen(t.bordure, 1));
    // A one-pixel pen draws a rectangle one pixel larger than its size, hence the -1. The inner
    // one runs from 2 to `largeur_` - 3, the same distance from both edges.
    p.drawRect(QRect(0, 0, largeur_ - 1, hauteur_ - 1));
    p.drawRect(QRect(2, 2, largeur_ - 5, hauteur_ - 5));
    const int x0 = 3, y0 = 3;
    QList<int> xs;
    int x = x0;
    for (const Colonne& c : colonnes_) {
        xs << x;
        x += c.largeur;
    }
    QFont normale = font();
    QFont grasse = normale;
    grasse.setBold(true);
    QFont demi = normale;
    demi.setWeight(QFont::DemiBold);

    // Wraps greedily: each line starts as the whole remaining text and shrinks until it fits the
    // padded cell. At least one character is consumed per line, so the loop ends even in a very
    // narrow cell.
    auto texteDans = [&](const QRect& r, const QString& s, Qt::Alignment al, const QFont& f, const QColor& c, int max) {
        p.setFont(f);
        p.setPen(c);
        const QRect in = r.adjusted(6, 2, -6, -2);
        const QFontMetrics fm(f);
        // Two (or three) lines at most, the last cut with an ellipsis.
        QStringList lignes;
        QString reste = s;
        while (!reste.isEmpty() && lignes.size() < max) {
            int n = int(reste.size());
            while (n > 1 && fm.horizontalAdvance(reste.left(n)) > in.width()) {
                // Break at a space, or after a slash ("Vendu/ Catégorie"), else inside the word.
                const QString debut = reste.left(n - 1);
                const int espace = int(debut.lastIndexOf(QLatin1Char(' ')));
                const int barre = int(debut.lastIndexOf(QLatin1Char('/')));
                // A slash stays at the end of its line, while a space is dropped by the trimming
                // below. Either cut falls before the current end, so `n` shrinks on each pass.
                if (barre > espace && barre > 0) n = barre + 1;
                else n = espace > 0 ? espace : n - 1;
            }
            // On the last allowed line the whole remainder is elided, not just the piece that
            // fitted, so the ellipsis shows that text is missing.
            if (lignes.size() == max - 1 && n < reste.size()) {
                lignes << fm.elidedText(reste, Qt::ElideRight, in.width());
                break;
            }
            lignes << reste.left(n).trimmed();
            reste = reste.mid(n).trimmed();
        }
        const int h = int(lignes.size()) * fm.height();
        int y = in.top() + (in.height() - h) / 2;
        for (const QString& l : lignes) {
            p.drawText(QRect(in.left(), y, in.width(), fm.height()), int(al | Qt::AlignVCenter), l);
            y += fm.height();
        }
    };
    // Draws only the right and bottom edges, so neighbouring cells do not double their lines. The
    // table's top and left edges are drawn separately below.
    auto bordure = [&](const QRect& r, bool finCategorie, const QColor& fond = {}) {
        if (fond.isValid()) p.fillRect(r, fond);
        p.setPen(trait);
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(finCategorie ? traitFin : trait);
        p.drawLine(r.bottomLeft(), r.bottomRight());
    };

    p.setPen(trait);
    p.drawLine(x0, y0, x0 + largeur_ - 6, y0);
    p.drawLine(x0, y0, x0, hauteur_ - 3);
    if (tete) {
        for (int i = 0; i < colonnes_.size(); ++i) {
            const QRect r(xs.at(i), y0, colonnes_.at(i).largeur, hauteurTete);
            bordure(r, false, teinte);
            texteDans(r, colonnes_.at(i).titre, Qt::AlignHCenter, grasse, t.texte, 3);
        }
        return;
    }

    // The blocks that meet the exposed area.
    const int haut = y0 + hauteurTete;
    const int premierY = zone.top() - haut;
    const int dernierY = zone.bottom() - haut;
    // Finds the last block starting at or above the exposed top. With offsets 0, 144, 192 and a
    // top of 150, the search lands on index 2 and the block is 1. The search relies on the offsets
    // being sorted.
    int b = int(std::upper_bound(hautBloc_.cbegin(), hautBloc_.cend(), premierY) - hautBloc_.cbegin()) - 1;
    // A zone starting above the first row, or a table without categories, would give -1.
    b = std::max(b, 0);
    for (; b < categories_.size(); ++b) {
        const int yb = hautBloc_.at(b);
        if (yb > dernierY) break;
        const ProduitSortiCategorie& c = categories_.at(b);
        const int finBloc = b + 1 < hautBloc_.size() ? hautBloc_.at(b + 1) : nombreLignes_ * hauteurRang;
        // The thick accent line separates categories, so the last block ends with an ordinary one.
        const bool fin = b + 1 < categories_.size();
        const QRect bloc(0, haut + yb, 0, finBloc - yb);
        for (int i = 0; i < colonnes_.size(); ++i) {
            const Colonne& col = colonnes_.at(i);
            const QRect r(xs.at(i), bloc.top(), col.largeur, bloc.height());
            // The name is centred over the full block, not its visible part, so its position does
            // not depend on which strip is being repainted.
            if (col.cle == QLatin1String("categorie")) {
                bordure(r, fin);
                texteDans(r, c.categorie, Qt::AlignHCenter, grasse, t.texte, 2);
                continue;
            }
            if (col.cle == QLatin1String("mec") || col.cle == QLatin1String("mvc") || col.cle == QLatin1String("mdc")) {
                const double v = col.cle == QLatin1String("mec") ? c.totalAchete
                                 : col.cle == QLatin1String("mvc") ? c.totalVendu
                                                                   : c.valeurDefectueux;
                bordure(r, fin, teinteLegere);
                texteDans(r, montant(v), Qt::AlignHCenter, grasse, accent, 2);
                continue;
            }
            // Stacked rows of the products.
            int y = bloc.top();
            int rang = 0;
            for (const ProduitSortiProduit& pr : c.produits) {
                const int n = lignesProduit(pr, entrees_);
                for (int k = 0; k < n; ++k, ++rang, y += hauteurRang) {
                    // Rows outside the exposed zone are skipped, but `y` still advances through
                    // the loop header, keeping later rows in place.
                    if (y + hauteurRang < zone.top() || y > zone.bottom()) continue;
                    const QRect rr(xs.at(i), y, col.largeur, hauteurRang);
                    // QRect's bottom() is the last pixel inside, hence the + 1. A block at 65 with
                    // 3 rows has its bottom at 208, and its third row, at 161, ends at 209.
                    const bool dernier = fin && y + hauteurRang >= bloc.bottom() + 1;
                    bordure(rr, dernier, rang % 2 ? QColor() : QColor());
                    Qt::Alignment al = Qt::AlignHCenter;
                    // Names align left and prices and amounts right, while quantities keep the
                    // centred default.
                    if (col.cle == QLatin1String("produit")) al = Qt::AlignLeft;
                    else if (col.cle == QLatin1String("pa") || col.cle == QLatin1String("me") || col.cle == QLatin1String("pv")
                             || col.cle == QLatin1String("mv") || col.cle == QLatin1String("md"))
                        al = Qt::AlignRight;
                    texteDans(rr, texteCellule(pr, k, col.cle, entrees_), al,
                              col.cle == QLatin1String("produit") ? demi : normale, t.texte, 2);
                }
            }
        }
    }
}
