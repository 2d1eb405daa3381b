/*
 * Paints the product flow report (entries, sales, defective withdrawals, margins) straight onto a
 * PDF with QPainter, in points. genererFluxPdfBytesV2 runs the steps in a fixed order:
 * miseEnPageFlux chooses columns, page and font size, donneesFlux flattens the categories into
 * rows, planFlux gives each row a page and a rank, and PagesFlux paints page by page through
 * Peintre. The plan is complete before painting starts, which is how the first page can already
 * print the page count. Rows and plan share one index: entry i of `plan.page` and `plan.rang`
 * belongs to row i of `lignes`.
 */
#include "documents/flux_produits_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace MiseEnPage;

namespace {

// These heights, in points, serve both the capacity calculation in miseEnPageFlux and the painting
// in PagesFlux. Changing one moves both; a height written directly into the painting code would
// make rows run into the footer.
constexpr qreal margePage = 22;
constexpr qreal hauteurBandeau = 46;
constexpr qreal hauteurEdition = 14;
constexpr qreal hauteurPied = 16;
constexpr qreal hauteurRubrique = 16;
constexpr qreal hauteurTitres = 26;
constexpr qreal hauteurEntete = hauteurRubrique + hauteurTitres;
constexpr qreal hauteurLigne = 22;
// Taller than one row, so the grand total needs two free rows; planFlux checks this.
constexpr qreal hauteurTotal = 32;

const QColor bleuTitre(0x1A, 0x3A, 0x5C);
const QColor fondEntete(0xDC, 0xE3, 0xEC);
const QColor fondTotal(0xEE, 0xF1, 0xF5);
const QColor grisNote(0x61, 0x61, 0x61);

const QSizeF formatA4(595.28, 841.89);
const QSizeF formatA5(419.53, 595.28);

QString m(double v) { return Formatters::nombre(v); }
QString q(double v) { return Formatters::quantite(v); }
// Zero and negative values both print as "-".
QString positif(double v, bool quantite) { return v > 0 ? (quantite ? q(v) : m(v)) : QStringLiteral("-"); }

// One printed row.
struct LigneFluxV2 {
    // True on the first of a product's rows; the defective cells are printed on that row alone.
    bool premiere = false;
    QString produitNom;
    // `vente` and `achat` are filled independently: a product with more sale prices than
    // receptions has rows without `achat`, and the reverse.
    std::optional<ProduitSortiLignePrix> vente;
    std::optional<ProduitSortiLigneAchat> achat;
    double qteDefect = 0;
    double montantDefect = 0;
    // The category name and the three totals below are set in category mode only; product mode
    // keeps them in GroupeFluxV2.
    std::optional<QString> categorieNom;
    std::optional<double> catTotalEntree;
    std::optional<double> catTotal;
    std::optional<double> catTotalDefectueux;
    // Empty in product mode when the row has no sale or no margin column is shown, which leaves
    // its cell blank instead of printing 0.
    std::optional<double> marge;
    // The sales amount the margin is divided by to get the rate.
    std::optional<double> montantVente;
};

// The rows of one category in product mode.
struct GroupeFluxV2 {
    QString categorieNom;
    // Index into the whole list of rows, not into a page.
    int indexDebut = 0;
    // One past the last row, so a category without products has both indexes equal and is skipped
    // when painting.
    int indexFin = 0;
    double catTotalEntree = 0;
    double catTotal = 0;
    double catTotalDefectueux = 0;
};

struct StyleFlux {
    QFont police;
    QColor couleur = Qt::black;
};

// The lines of `texte` broken at words within `largeur`, at most `max` of them; the rest is
// dropped (clipped, never ellipsised).
QStringList couper(const QString& texte, const QFont& police, QPaintDevice* appareil, qreal largeur, int max)
{
    QStringList lignes;
    if (texte.isEmpty()) return lignes;
    // Split by hand because QTextLayout does not start a new line at "\n"; the title "Taux
    // de\nmarge" depends on it.
    for (const QString& paragraphe : texte.split(QLatin1Char('\n'))) {
        QTextLayout disposition(paragraphe, police, appareil);
        QTextOption option;
        // A word wider than the column is cut inside the word instead of running past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        disposition.setTextOption(option);
        disposition.beginLayout();
        for (;;) {
            QTextLine l = disposition.createLine();
            if (!l.isValid()) break;
            // The width has to be set before textStart and textLength are read, since it decides
            // how many characters the line holds.
            l.setLineWidth(largeur);
            lignes << paragraphe.mid(l.textStart(), l.textLength()).trimmed();
            if (lignes.size() >= max) break;
        }
        disposition.endLayout();
        if (lignes.size() >= max) break;
    }
    return lignes.mid(0, max);
}

struct Bloc {
    QString texte;
    StyleFlux style;
    // The largest number of lines kept after wrapping.
    int max = 1;
};

// Draws boxes and stacked texts. The methods that change the pen, brush, font or clip do so
// between save and restore, so no call affects the next. The painter and the device are borrowed
// and must outlive this object; the device is passed to the text measurements so that they match
// the PDF's resolution.
class Peintre {
public:
    Peintre(QPainter& p, QPaintDevice* appareil) : p_(p), appareil_(appareil) {}

    // A box with 3 pt of padding left and right, its text vertically centred and clipped.
    void cell(const QRectF& boite, const QString& texte, const StyleFlux& style, Qt::Alignment alignement = Qt::AlignLeft,
              int max = 1, const QColor& fond = {}, bool bordure = true)
    {
        // Background, text, then frame: filling later would cover the text and the inner half of
        // the border.
        if (fond.isValid()) p_.fillRect(boite, fond);
        if (!texte.isEmpty()) empiler(boite, {{texte, style, max}}, alignement);
        if (bordure) cadre(boite);
    }

    void cadre(const QRectF& boite)
    {
        p_.save();
        p_.setPen(QPen(Qt::black, 0.5));
        // Without this, drawRect would fill the box with the painter's current brush, over the
        // text already drawn.
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(boite);
        p_.restore();
    }

    // Texts stacked and centred as a whole in the box.
    void empiler(const QRectF& boite, const QList<Bloc>& blocs, Qt::Alignment alignement)
    {
        const QRectF interieur = boite.adjusted(3, 0, -3, 0);
        // Keeps pointers into `blocs`, which stays alive and unchanged until the end of the call.
        QList<std::pair<QStringList, const Bloc*>> lignes;
        qreal total = 0;
        for (const Bloc& b : blocs) {
            // First pass: wraps and measures all blocks, because the starting height depends on
            // their total.
            const QStringList l = couper(b.texte, b.style.police, appareil_, interieur.width(), b.max);
            total += l.size() * QFontMetricsF(b.style.police, appareil_).height();
            lignes.append({l, &b});
        }
        p_.save();
        p_.setClipRect(boite);
        // Text taller than the box starts above it and is clipped equally at both ends: 28 pt of
        // text in a 22 pt row starts at -3.
        qreal y = interieur.top() + (interieur.height() - total) / 2;
        for (const auto& [textes, b] : lignes) {
            const qreal h = QFontMetricsF(b->style.police, appareil_).height();
            p_.setFont(b->style.police);
            p_.setPen(b->style.couleur);
            for (const QString& t : textes) {
                // Only the caller's horizontal alignment is kept; the vertical position is already
                // given by `y`.
                p_.drawText(QRectF(interieur.left(), y, interieur.width(), h),
                            int((alignement & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, t);
                y += h;
            }
        }
        p_.restore();
    }

    void regle(qreal x, qreal y, qreal largeur)
    {
        p_.save();
        p_.setPen(QPen(Qt::black, 1.5));
        p_.drawLine(QPointF(x, y), QPointF(x + largeur, y));
        p_.restore();
    }

private:
    QPainter& p_;
    QPaintDevice* appareil_;
};

} // namespace

// These keys are the ones miseEnPageFlux looks up in `colonnesMasquees`. They are not the keys of
// the printed columns: "taux_marge" here hides the column "taux".
const QList<ColonneOptionnelleFlux>& colonnesOptionnellesFlux()
{
    static const QList<ColonneOptionnelleFlux> cles{{QStringLiteral("produit"), QStringLiteral("Produit")},
                                                    {QStringLiteral("categorie"), QStringLiteral("Catégorie")},
                                                    {QStringLiteral("marge"), QStringLiteral("Marge")},
                                                    {QStringLiteral("taux_marge"), QStringLiteral("Taux de marge")}};
    return cles;
}

// Average purchase price weighted by quantity: 10 units for 1000 and 30 for 4200 give 5200 / 40 =
// 130, not the 120 halfway between 100 and 140. Without a received quantity the product's own
// `prixAchat` is used.
double paMoyenProduit(const ProduitSortiProduit& p)
{
    double montant = 0, quantite = 0;
    for (const ProduitSortiLigneAchat& a : p.lignesAchat) {
        montant += a.montant;
        quantite += a.quantite;
    }
    return quantite > 0 ? montant / quantite : p.prixAchat;
}

// The rate is taken on `base`, the sales amount: a margin of 30 on 120 gives 25 %. A zero or
// negative base, or NaN, gives no rate, which avoids the division.
std::optional<QString> tauxMargeFlux(double marge, double base)
{
    if (!(base > 0)) return std::nullopt;
    return Formatters::pourcentageFixe(marge / base * 100) + QStringLiteral(" %");
}

// Decides everything that depends on the chosen columns. Their number sets orientation and font
// size, and the oriented height then sets how many rows fit, so the steps cannot be reordered.
MiseEnPageFlux miseEnPageFlux(const FluxPdfArgs& a)
{
    MiseEnPageFlux l;
    const QSet<QString>& h = a.colonnesMasquees;
    const bool P = !h.contains(QStringLiteral("produit"));
    // Both names are never left out: without the product the category stays.
    const bool C = !h.contains(QStringLiteral("categorie")) || !P;
    l.modeProduit = P;
    l.categorie = C;
    // Margin and rate are computed from sales, so they disappear with the sales section whatever
    // the masked columns say.
    l.marge = a.ventes && !h.contains(QStringLiteral("marge"));
    l.taux = a.ventes && !h.contains(QStringLiteral("taux_marge"));
    using G = GroupeColonneFlux;
    // The order of the calls is the printed order. Columns of one group must be added one after
    // the other, because etendue describes a group by its first index and a count. The widths are
    // proportions, scaled to the page later.
    auto ajouter = [&](const char* cle, const QString& titre, qreal largeur, G g) {
        l.colonnes.append({QString::fromLatin1(cle), titre, largeur, g});
    };
    if (C) ajouter("categorie", QStringLiteral("Catégorie"), 140, G::nom);
    if (P) ajouter("produit", QStringLiteral("Produit"), 265, G::nom);
    if (a.entrees) {
        if (!P) {
            // "me", "mv" and "md" are used in both modes: the category's total here, the amount of
            // one row in product mode.
            ajouter("me", QStringLiteral("Montant Entrée"), 95, G::entrees);
        } else {
            ajouter("pa", QStringLiteral("Prix Achat"), 65, G::entrees);
            ajouter("qe", QStringLiteral("Qté Entrée"), 65, G::entrees);
            ajouter("me", QStringLiteral("Montant Entrée"), 75, G::entrees);
            // The per-category columns exist only next to the category column, since their merged
            // cells are painted with it by PagesFlux::categories.
            if (C) ajouter("mec", QStringLiteral("Mt Entrée/Cat."), 95, G::entrees);
        }
    }
    if (a.ventes) {
        if (!P) {
            ajouter("mv", QStringLiteral("Montant Vendu"), 95, G::ventes);
        } else {
            ajouter("pv", QStringLiteral("Prix Vente"), 65, G::ventes);
            ajouter("qv", QStringLiteral("Qté Vendue"), 65, G::ventes);
            ajouter("mv", QStringLiteral("Montant Vendu"), 75, G::ventes);
            if (C) ajouter("mvc", QStringLiteral("Mt Vendu/Cat."), 95, G::ventes);
        }
    }
    if (a.defectueux) {
        if (!P) {
            ajouter("md", QStringLiteral("Montant Defect."), 95, G::defectueux);
        } else {
            ajouter("qd", QStringLiteral("Qté Defect."), 65, G::defectueux);
            ajouter("md", QStringLiteral("Montant Defect."), 75, G::defectueux);
            if (C) ajouter("mdc", QStringLiteral("Mt Defect/Cat."), 95, G::defectueux);
        }
    }
    if (l.marge) ajouter("marge", QStringLiteral("Marge"), 95, G::rentabilite);
    if (l.taux) ajouter("taux", QStringLiteral("Taux de\nmarge"), 75, G::rentabilite);

    // With everything shown there are 15 columns (2 names, 4 entries, 4 sales, 3 defective, 2 for
    // profitability): landscape, at size 7 in A4 and 6 in A5.
    const int n = int(l.colonnes.size());
    l.a5 = a.config.formatFacture == QLatin1String("A5");
    l.paysage = l.a5 ? n >= 9 : n >= 11;
    const QSizeF base = l.a5 ? formatA5 : formatA4;
    l.page = l.paysage ? base.transposed() : base;
    if (n <= 6) l.taille = 11;
    else if (n <= 10) l.taille = 10;
    else if (n <= 14) l.taille = l.a5 ? 8 : 9;
    else l.taille = l.a5 ? 6 : 7;
    // Read from the page after the landscape swap; the portrait height would give far too many
    // rows.
    const qreal H = l.page.height();
    // A4 upright: 841.89 - 44 - 46 - 16 - 42 = 693.89, so 31 rows of 22 pt.
    l.capacitePremiere = int(std::floor((H - 2 * margePage - hauteurBandeau - hauteurPied - hauteurEntete) / hauteurLigne));
    // The edition line replaces the taller banner: on the same page 725.89 pt remain, so 32 rows.
    l.capaciteSuivante = int(std::floor((H - 2 * margePage - hauteurEdition - hauteurPied - hauteurEntete) / hauteurLigne));
    return l;
}

// Places `nombre` rows, `c1` on the first page and `c2` on the following ones, then the grand
// total. With capacities 3 and 4, five rows end at rank 1 of page 1 and the total takes rank 2
// there; six rows leave one free place, too low for the total, which moves alone to page 2. Pages
// and ranks count from 0.
PlanFlux planFlux(int c1, int c2, int nombre)
{
    PlanFlux plan;
    int page = 0, rang = 0;
    for (int i = 0; i < nombre; ++i) {
        // Tested before a row is placed, so a page that is exactly full does not open another one
        // by itself.
        if (rang >= (page == 0 ? c1 : c2)) {
            ++page;
            rang = 0;
        }
        plan.page << page;
        plan.rang << rang;
        ++rang;
    }
    const int libres = (page == 0 ? c1 : c2) - rang;
    // Without rows the total stays at the top of the first page, whatever the capacity.
    if (nombre > 0 && libres * hauteurLigne < hauteurTotal) {
        plan.pageTotal = page + 1;
        plan.rangTotal = 0;
    } else {
        plan.pageTotal = page;
        plan.rangTotal = rang;
    }
    plan.pages = plan.pageTotal + 1;
    return plan;
}

namespace {

// The text styles of the document, at the layout's base size.
struct StylesFlux {
    StyleFlux titre, valeur, nom, total, bandeau, petit, note;
};

// The printed rows, the categories' spans in product mode and the grand totals.
struct DonneesFlux {
    // In the order of painting; planFlux is given the size of this list.
    QList<LigneFluxV2> lignes;
    QList<GroupeFluxV2> groupes;
    // `marge` and `base` are summed from the rows, the other three from the categories' own
    // totals.
    double entrees = 0, ventes = 0, defectueux = 0, marge = 0, base = 0;
};

// One row per category, or per product and price line (a product's sales and receptions side
// by side) with the categories' spans.
DonneesFlux donneesFlux(const FluxPdfArgs& a, const MiseEnPageFlux& l)
{
    DonneesFlux d;
    // The average purchase price is worked out only when a column needs it.
    const bool MT = l.marge || l.taux;
    for (const ProduitSortiCategorie& cat : a.categories) {
        if (!l.modeProduit) {
            LigneFluxV2 r;
            r.categorieNom = cat.categorie;
            r.catTotalEntree = cat.totalAchete;
            r.catTotal = cat.totalVendu;
            r.catTotalDefectueux = cat.valeurDefectueux;
            double marge = 0, base = 0;
            if (MT)
                for (const ProduitSortiProduit& p : cat.produits) {
                    const double pa = paMoyenProduit(p);
                    for (const ProduitSortiLignePrix& v : p.lignesVente) {
                        // With an average cost of 130, four units sold at 150 add 80 to the
                        // margin.
                        marge += (v.prixUnitaire - pa) * v.quantite;
                        base += v.montant;
                    }
                }
            // Always set in this mode, to 0 when there is nothing to compute.
            r.marge = marge;
            r.montantVente = base;
            d.lignes << r;
            continue;
        }
        const int debut = int(d.lignes.size());
        for (const ProduitSortiProduit& p : cat.produits) {
            // Sales and receptions are paired by position alone: three sale prices and one
            // reception give three rows, with the reception on the first. The minimum of 1 keeps a
            // product that has neither, for example one with defective units only.
            const int n = int(std::max({p.lignesVente.size(), p.lignesAchat.size(), qsizetype(1)}));
            const double pa = MT ? paMoyenProduit(p) : 0;
            for (int k = 0; k < n; ++k) {
                LigneFluxV2 r;
                r.premiere = k == 0;
                r.produitNom = p.nom;
                if (k < p.lignesVente.size()) r.vente = p.lignesVente.at(k);
                if (k < p.lignesAchat.size()) r.achat = p.lignesAchat.at(k);
                // Copied to all of the product's rows; `premiere` prevents it from being printed
                // more than once.
                r.qteDefect = p.qteDefectueuse;
                r.montantDefect = p.pvStandard * p.qteDefectueuse;
                if (MT && r.vente) {
                    r.marge = (r.vente->prixUnitaire - pa) * r.vente->quantite;
                    r.montantVente = r.vente->montant;
                }
                d.lignes << r;
            }
        }
        // Recorded after the products, when the size of the list gives the end of the span.
        if (l.categorie)
            d.groupes.append(
                {cat.categorie, debut, int(d.lignes.size()), cat.totalAchete, cat.totalVendu, cat.valeurDefectueux});
    }
    // Taken from the categories and not from the rows, so these totals are the same in both modes.
    for (const ProduitSortiCategorie& cat : a.categories) {
        d.entrees += cat.totalAchete;
        d.ventes += cat.totalVendu;
        d.defectueux += cat.valeurDefectueux;
    }
    for (const LigneFluxV2& r : d.lignes) {
        d.marge += r.marge.value_or(0);
        d.base += r.montantVente.value_or(0);
    }
    return d;
}

// The pages of the report, each painted part by part: banner or edition line, the head
// block, the rows, the categories' merged cells, the grand total and the page number.
class PagesFlux {
public:
    PagesFlux(const FluxPdfArgs& a, const MiseEnPageFlux& l, const StylesFlux& st, const DonneesFlux& donnees,
              const PlanFlux& plan);

    void peindre(int page, QPainter& peintre, Peintre& d) const;

private:
    // Position of a column by its key, or -1 when the layout left it out.
    int indexDe(const char* cle) const;

    // The span of a group's columns: first index and count.
    std::pair<int, int> etendue(GroupeColonneFlux g) const;

    qreal largeurDe(int premier, int nombre) const;

    // The shop's banner on the first page, the edition line on the others; the top of what
    // follows.
    qreal bandeau(int page, Peintre& d) const;

    // The head block: section row, column titles, merged name heads; the top of the rows.
    qreal entete(qreal haut, Peintre& d) const;

    // The rows of this page; the first and last row painted (-1 when none).
    std::pair<int, int> lignes(int page, qreal corps, Peintre& d) const;

    // Paints one cell of a row, choosing the value by the column's key.
    void cellule(const LigneFluxV2& r, const QString& cle, const QRectF& b, Peintre& d) const;

    // The merged name and subtotal cells of the categories on this page, "(Suite)" and
    // "(rappel)" on a category begun on an earlier page.
    void categories(qreal corps, int premiere, int derniere, QPainter& peintre, Peintre& d) const;

    void totalGeneral(qreal corps, Peintre& d) const;

    // The five references are not copies: the objects given to the constructor must outlive this
    // one, as the locals of genererFluxPdfBytesV2 do.
    const FluxPdfArgs& a_;
    const MiseEnPageFlux& l_;
    const StylesFlux& st_;
    const DonneesFlux& donnees_;
    const PlanFlux& plan_;
    // Width between the left and right margins.
    const qreal W_;
    // Left edge and width of each column, at the same index as `l_.colonnes`.
    QList<qreal> x_, w_;
    // Formatted once, so all pages show the same time even when the current time is used.
    QString edition_;
};

PagesFlux::PagesFlux(const FluxPdfArgs& a, const MiseEnPageFlux& l, const StylesFlux& st, const DonneesFlux& donnees,
                     const PlanFlux& plan)
    : a_(a), l_(l), st_(st), donnees_(donnees), plan_(plan), W_(l.page.width() - 2 * margePage)
{
    // Scales the base widths to fill the page exactly. Upright A4 leaves 551.28 pt; with the six
    // columns of category mode, 595 in all, the category's 140 becomes about 129.7. The sum cannot
    // be zero because a name column is always present.
    qreal somme = 0;
    for (const ColonneFluxPdf& c : l.colonnes) somme += c.largeurBase;
    qreal position = margePage;
    for (const ColonneFluxPdf& c : l.colonnes) {
        x_ << position;
        w_ << c.largeurBase * W_ / somme;
        position += w_.last();
    }
    edition_ = Formatters::dateHeure(a.edition.isValid() ? a.edition : Horloge::maintenant());
}

// Each part returns the height where the next begins. The rows come before the merged category
// cells, which are painted over the space the rows leave blank.
void PagesFlux::peindre(int page, QPainter& peintre, Peintre& d) const
{
    const qreal haut = bandeau(page, d);
    const qreal corps = entete(haut, d);
    const auto [premiere, derniere] = lignes(page, corps, d);
    // `premiere` is -1 on a page that holds nothing but the grand total.
    if (l_.modeProduit && l_.categorie && premiere >= 0) categories(corps, premiere, derniere, peintre, d);
    if (page == plan_.pageTotal) totalGeneral(corps, d);
    d.empiler(QRectF(margePage, l_.page.height() - margePage - hauteurPied, W_, hauteurPied),
              {{QStringLiteral("Page %1 / %2").arg(page + 1).arg(plan_.pages), st_.petit, 1}}, Qt::AlignHCenter);
}

int PagesFlux::indexDe(const char* cle) const
{
    for (int i = 0; i < l_.colonnes.size(); ++i)
        if (l_.colonnes.at(i).cle == QLatin1String(cle)) return i;
    return -1;
}

// Gives -1 and 0 for a group without columns; callers test the index before using it.
std::pair<int, int> PagesFlux::etendue(GroupeColonneFlux g) const
{
    int premier = -1, nombre = 0;
    for (int i = 0; i < l_.colonnes.size(); ++i)
        if (l_.colonnes.at(i).groupe == g) {
            if (premier < 0) premier = i;
            ++nombre;
        }
    return std::pair{premier, nombre};
}

qreal PagesFlux::largeurDe(int premier, int nombre) const
{
    qreal t = 0;
    for (int i = premier; i < premier + nombre; ++i) t += w_.at(i);
    return t;
}

qreal PagesFlux::bandeau(int page, Peintre& d) const
{
    qreal haut = margePage;
    if (page == 0) {
        const QString nom = a_.config.nom.trimmed().isEmpty() ? QStringLiteral("TARMELON") : a_.config.nom;
        QList<Bloc> gauche{{nom, st_.bandeau, 1}};
        if (!a_.config.adresse.trimmed().isEmpty()) gauche.append({pdfSafe(a_.config.adresse), st_.petit, 1});
        // Four points shorter than the banner, which keeps the text clear of the rule drawn at its
        // bottom.
        const QRectF boite(margePage, haut, W_, hauteurBandeau - 4);
        d.empiler(boite, gauche, Qt::AlignLeft);
        d.empiler(boite,
                  {{QStringLiteral("FLUX PRODUITS"), st_.bandeau, 1},
                   {QStringLiteral("Du ") + Formatters::date(a_.debut) + QStringLiteral(" au ") + Formatters::date(a_.fin),
                    st_.petit, 1},
                   {QStringLiteral("Édité le : ") + edition_, st_.petit, 1}},
                  Qt::AlignRight);
        d.regle(margePage, haut + hauteurBandeau, W_);
        return haut + hauteurBandeau;
    }
    d.empiler(QRectF(margePage, haut, W_, hauteurEdition - 2), {{QStringLiteral("Édité le : ") + edition_, st_.petit, 1}},
              Qt::AlignRight);
    d.regle(margePage, haut + hauteurEdition, W_);
    return haut + hauteurEdition;
}

qreal PagesFlux::entete(qreal haut, Peintre& d) const
{
    // Fills the section row above the name columns without a border; their titles are then painted
    // over the full height of the head, as if the two rows were merged.
    for (int i = 0; i < l_.colonnes.size(); ++i)
        if (l_.colonnes.at(i).groupe == GroupeColonneFlux::nom)
            d.cell(QRectF(x_.at(i), haut, w_.at(i), hauteurRubrique), {}, st_.titre, Qt::AlignHCenter, 1, fondEntete,
                   false);
    const std::pair<GroupeColonneFlux, QString> rubriques[] = {
        {GroupeColonneFlux::entrees, QStringLiteral("ENTRÉES")},
        {GroupeColonneFlux::ventes, QStringLiteral("VENTES")},
        {GroupeColonneFlux::defectueux, QStringLiteral("RETRAITS DÉFECTUEUX")},
        {GroupeColonneFlux::rentabilite, QStringLiteral("RENTABILITÉ")}};
    for (const auto& [g, titre] : rubriques) {
        const auto [premier, nombre] = etendue(g);
        // A section that was not requested has no column and gets no heading.
        if (premier < 0) continue;
        d.cell(QRectF(x_.at(premier), haut, largeurDe(premier, nombre), hauteurRubrique), titre, st_.titre,
               Qt::AlignHCenter, 1, fondEntete);
    }
    for (int i = 0; i < l_.colonnes.size(); ++i) {
        const ColonneFluxPdf& c = l_.colonnes.at(i);
        if (c.groupe == GroupeColonneFlux::nom)
            d.cell(QRectF(x_.at(i), haut, w_.at(i), hauteurEntete), c.titre, st_.titre, Qt::AlignHCenter, 2, fondEntete);
        else
            d.cell(QRectF(x_.at(i), haut + hauteurRubrique, w_.at(i), hauteurTitres), c.titre, st_.titre,
                   Qt::AlignHCenter, 2, fondEntete);
    }
    return haut + hauteurEntete;
}

// Selects the rows by their planned page. Those of one page follow each other in the list, so the
// first and last index describe them completely, which `categories` relies on.
std::pair<int, int> PagesFlux::lignes(int page, qreal corps, Peintre& d) const
{
    int premiere = -1, derniere = -1;
    for (int li = 0; li < donnees_.lignes.size(); ++li) {
        if (plan_.page.at(li) != page) continue;
        if (premiere < 0) premiere = li;
        derniere = li;
        const qreal y = corps + plan_.rang.at(li) * hauteurLigne;
        for (int i = 0; i < l_.colonnes.size(); ++i)
            cellule(donnees_.lignes.at(li), l_.colonnes.at(i).cle, QRectF(x_.at(i), y, w_.at(i), hauteurLigne), d);
    }
    return {premiere, derniere};
}

void PagesFlux::cellule(const LigneFluxV2& r, const QString& cle, const QRectF& b, Peintre& d) const
{
    auto valeur = [&](const QString& t, Qt::Alignment al) { d.cell(b, t, st_.valeur, al); };
    if (cle == QLatin1String("categorie")) {
        // Left blank and without a border in product mode, because the merged cell covers several
        // rows and is painted afterwards.
        if (l_.modeProduit) d.cell(b, {}, st_.nom, Qt::AlignLeft, 1, {}, false);
        else d.cell(b, pdfSafe(r.categorieNom.value_or(QString())), st_.nom, Qt::AlignLeft, 2);
    } else if (cle == QLatin1String("produit")) {
        d.cell(b, pdfSafe(r.produitNom), st_.nom, Qt::AlignLeft, 2);
    } else if (cle == QLatin1String("mec") || cle == QLatin1String("mvc") || cle == QLatin1String("mdc")) {
        d.cell(b, {}, st_.valeur, Qt::AlignLeft, 1, {}, false);
    } else if (!l_.modeProduit && cle == QLatin1String("me")) {
        // The tests for category mode must stay ahead of the product-mode tests on the same keys.
        // Here a zero total prints as a number, not as "-".
        valeur(m(r.catTotalEntree.value_or(0)), Qt::AlignRight);
    } else if (!l_.modeProduit && cle == QLatin1String("mv")) {
        valeur(m(r.catTotal.value_or(0)), Qt::AlignRight);
    } else if (!l_.modeProduit && cle == QLatin1String("md")) {
        valeur(m(r.catTotalDefectueux.value_or(0)), Qt::AlignRight);
    } else if (cle == QLatin1String("pa")) {
        // The dash stands both for a row without a reception and for a price that is not positive.
        valeur(r.achat ? positif(r.achat->prixAchat, false) : QStringLiteral("-"), Qt::AlignRight);
    } else if (cle == QLatin1String("qe")) {
        valeur(r.achat ? positif(r.achat->quantite, true) : QStringLiteral("-"), Qt::AlignHCenter);
    } else if (cle == QLatin1String("me")) {
        valeur(r.achat ? positif(r.achat->montant, false) : QStringLiteral("-"), Qt::AlignRight);
    } else if (cle == QLatin1String("pv")) {
        valeur(r.vente ? positif(r.vente->prixUnitaire, false) : QStringLiteral("-"), Qt::AlignRight);
    } else if (cle == QLatin1String("qv")) {
        valeur(r.vente ? positif(r.vente->quantite, true) : QStringLiteral("-"), Qt::AlignHCenter);
    } else if (cle == QLatin1String("mv")) {
        valeur(r.vente ? positif(r.vente->montant, false) : QStringLiteral("-"), Qt::AlignRight);
    } else if (cle == QLatin1String("qd")) {
        // Blank, not a dash, on the product's later rows and when nothing is defective.
        valeur(r.premiere && r.qteDefect > 0 ? q(r.qteDefect) : QString(), Qt::AlignHCenter);
    } else if (cle == QLatin1String("md")) {
        valeur(r.premiere && r.montantDefect > 0 ? m(r.montantDefect) : QString(), Qt::AlignRight);
    } else if (cle == QLatin1String("marge")) {
        valeur(r.marge ? m(*r.marge) : QString(), Qt::AlignRight);
    } else if (cle == QLatin1String("taux")) {
        // A row without a margin, or whose sales amount is not above zero, leaves the cell blank.
        const std::optional<QString> t = r.marge ? tauxMargeFlux(*r.marge, r.montantVente.value_or(0)) : std::nullopt;
        valeur(t.value_or(QString()), Qt::AlignRight);
    }
}

void PagesFlux::categories(qreal corps, int premiere, int derniere, QPainter& peintre, Peintre& d) const
{
    const int iCat = indexDe("categorie");
    // Subtotal columns with the number that selects their value; an index is -1 when the section
    // is not printed, and the loop below skips it.
    const std::pair<int, int> sousTotaux[] = {{indexDe("mec"), 0}, {indexDe("mvc"), 1}, {indexDe("mdc"), 2}};
    for (const GroupeFluxV2& g : donnees_.groupes) {
        // Keeps the part of the category that lies on this page. If the first page holds rows 0 to
        // 30 and a category covers 25 to 39, it gets 6 rows there (132 pt high) and 9 on the next
        // page (198 pt).
        const int debut = std::max(g.indexDebut, premiere);
        const int fin = std::min(g.indexFin, derniere + 1);
        if (debut >= fin) continue;
        // The category started before this page's first row, so its name is repeated with a
        // mention.
        const bool suite = g.indexDebut < premiere;
        const qreal y = corps + plan_.rang.at(debut) * hauteurLigne;
        const qreal h = (fin - debut) * hauteurLigne;
        QRectF b(x_.at(iCat), y, w_.at(iCat), h);
        peintre.fillRect(b, Qt::white);
        QList<Bloc> nom{{pdfSafe(g.categorieNom), st_.nom, 2}};
        if (suite) nom.append({QStringLiteral("(Suite)"), st_.note, 1});
        d.empiler(b, nom, Qt::AlignHCenter);
        d.cadre(b);
        for (const auto& [i, quel] : sousTotaux) {
            if (i < 0) continue;
            // The whole category's subtotal, not this page's share; a repeated one must not be
            // added again, hence the "(rappel)" mark.
            const double v = quel == 0 ? g.catTotalEntree : quel == 1 ? g.catTotal : g.catTotalDefectueux;
            b = QRectF(x_.at(i), y, w_.at(i), h);
            peintre.fillRect(b, fondTotal);
            QList<Bloc> t{{m(v), st_.total, 2}};
            if (suite) t.append({QStringLiteral("(rappel)"), st_.note, 1});
            d.empiler(b, t, Qt::AlignHCenter);
            d.cadre(b);
        }
    }
}

void PagesFlux::totalGeneral(qreal corps, Peintre& d) const
{
    // `rangTotal` is the rank just after the last row, or 0 when the total has a page to itself.
    const qreal y = corps + plan_.rangTotal * hauteurLigne;
    const auto [iNom, nNom] = etendue(GroupeColonneFlux::nom);
    if (iNom >= 0)
        d.cell(QRectF(x_.at(iNom), y, largeurDe(iNom, nNom), hauteurTotal), QStringLiteral("TOTAL GÉNÉRAL"), st_.total,
               Qt::AlignHCenter, 1, fondTotal);
    // Margin and rate are absent from this list: they share one group but need separate cells, so
    // they are painted by key below.
    const std::pair<GroupeColonneFlux, double> totaux[] = {{GroupeColonneFlux::entrees, donnees_.entrees},
                                                           {GroupeColonneFlux::ventes, donnees_.ventes},
                                                           {GroupeColonneFlux::defectueux, donnees_.defectueux}};
    for (const auto& [g, v] : totaux) {
        const auto [premier, nombre] = etendue(g);
        if (premier < 0) continue;
        d.cell(QRectF(x_.at(premier), y, largeurDe(premier, nombre), hauteurTotal), m(v), st_.total, Qt::AlignHCenter,
               1, fondTotal);
    }
    if (const int i = indexDe("marge"); i >= 0)
        d.cell(QRectF(x_.at(i), y, w_.at(i), hauteurTotal), m(donnees_.marge), st_.total, Qt::AlignHCenter, 1,
               fondTotal);
    // Computed from the summed amounts, not as an average of the rows' rates: margins of 20 on 100
    // and 90 on 300 give 110 / 400 = 27.5 %, where the average of the rates would be 25 %.
    if (const int i = indexDe("taux"); i >= 0)
        d.cell(QRectF(x_.at(i), y, w_.at(i), hauteurTotal),
               tauxMargeFlux(donnees_.marge, donnees_.base).value_or(QStringLiteral("-")), st_.total, Qt::AlignHCenter,
               1, fondTotal);
}

} // namespace

// Returns empty bytes, without throwing, when the font is missing or the painter cannot start; the
// caller has to test for that.
QByteArray genererFluxPdfBytesV2(const FluxPdfArgs& a)
{
    const QFont normale = loadPdfFont(QStringLiteral("arial"));
    const QFont grasse = loadPdfFont(QStringLiteral("arial"), true);
    // Checked before any measuring, since widths and line heights all depend on this font.
    if (normale.family().isEmpty()) return {};
    const MiseEnPageFlux l = miseEnPageFlux(a);
    const qreal s = l.taille;
    auto style = [&](bool gras, qreal taille, const QColor& couleur = Qt::black) {
        QFont f = gras ? grasse : normale;
        f.setPointSizeF(taille);
        return StyleFlux{f, couleur};
    };
    // All sizes but the banner's follow the layout's base size, so the text shrinks as columns are
    // added.
    const StylesFlux st{.titre = style(true, s, bleuTitre),
                        .valeur = style(false, s),
                        .nom = style(true, s),
                        .total = style(true, s, bleuTitre),
                        .bandeau = style(true, 16),
                        .petit = style(false, s + 1),
                        .note = style(false, s - 1, grisNote)};
    const DonneesFlux donnees = donneesFlux(a, l);
    const PlanFlux plan = planFlux(l.capacitePremiere, l.capaciteSuivante, int(donnees.lignes.size()));
    const PagesFlux pages(a, l, st, donnees, plan);

    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer's life before `octets` is returned, so the PDF is
        // complete by then. The painter is declared after the writer and is therefore destroyed
        // first.
        QPdfWriter pdf(&tampon);
        // At 72 dots per inch one painter unit is one point, the unit of all the constants and of
        // `l.page`.
        pdf.setResolution(72);
        pdf.setCreator(QStringLiteral("Tarmelon"));
        pdf.setTitle(QStringLiteral("Flux produits"));
        // The upright size is passed along with the orientation; `l.page` is already swapped, and
        // giving it here would turn the page twice.
        const QSizeF portrait = l.a5 ? formatA5 : formatA4;
        pdf.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                                      l.paysage ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                      QPageLayout::Point));
        QPainter peintre;
        if (!peintre.begin(&pdf)) return {};
        Peintre d(peintre, &pdf);
        for (int page = 0; page < plan.pages; ++page) {
            // The writer starts with its first page open, so a new one is requested from the
            // second on.
            if (page > 0) pdf.newPage();
            pages.peindre(page, peintre, d);
        }
        peintre.end();
    }
    return octets;
}
