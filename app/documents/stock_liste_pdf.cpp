/*
 * Draws the stock list as a paginated table, straight on a QPdfWriter with coordinates in points.
 * The masked columns decide the mode, one line per product (flat or grouped by category) or one
 * per category, and the mode decides the columns and the contents of the lines. donneesStock makes
 * the lines and totals, planStockPdf gives each line a page and a rank from fixed heights, and
 * PagesStock then paints page by page by following that plan. Planning and painting share the same
 * constants and height estimates, and must keep doing so for the lines to land where the plan
 * counted them.
 */
#include "documents/stock_liste_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"

#include <QBuffer>
#include <QFontInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <map>

using namespace MiseEnPage;

namespace {

// In points, shared by the plan and the painting. Rows have a fixed height whatever their text,
// which is what lets the pages be planned before anything is drawn.
constexpr qreal margePage = 22;
constexpr qreal hauteurLigne = 22;
constexpr qreal hauteurEntete = 26;
constexpr qreal hauteurPied = 16;
const QColor bleuFonce(0x1A, 0x3A, 0x5C);

// True when the column is masked: the list names the columns to hide, not those to show.
bool cache(const QStringList& m, const char* cle) { return m.contains(QString::fromLatin1(cle)); }

QString surUneLigne(QString t)
{
    // The pair goes first; replacing the single characters before it would turn one Windows line
    // end into two spaces.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.trimmed();
}

QString n(double v) { return Formatters::quantite(v); }

} // namespace

// A margin of 250 on a base of 1000 gives a rate of 25. A base of zero or less has no meaningful
// rate and prints a dash, which also avoids the division by zero.
QString tauxMargeStock(double marge, double base)
{
    return base > 0 ? Formatters::pourcentageFixe(marge / base * 100) + QStringLiteral(" %") : QStringLiteral("—");
}

namespace {

// One printed row. donneesStock fills it by position, so the order of the fields matters. In
// category mode produit is only the first product of the category, there for its category name.
struct Ligne {
    StockProduit produit;
    double valeurPa = 0;
    double valeurPv = 0;
    // Totals of the whole category, repeated on each of its lines in grouped mode and left at 0 in
    // flat mode.
    double totalCatPa = 0;
    double totalCatPv = 0;
    // Filled in category mode only; elsewhere the quantities are read from the product.
    double quantite = 0;
};

// The run of lines of one category in grouped mode: debut is included and fin excluded, both being
// indexes in DonneesStock::lignes.
struct Groupe {
    QString nom;
    int debut = 0;
    int fin = 0;
    double totalPa = 0;
    double totalPv = 0;
};

} // namespace

// Hiding the designation wins over everything else: without product names the lines collapse to
// one per category, even when the category column is hidden too. Hiding the category alone gives
// the flat list.
ModeStockPdf modeStockPdf(const QStringList& m)
{
    if (cache(m, "designation")) return ModeStockPdf::parCategorie;
    return cache(m, "categorie") ? ModeStockPdf::aplati : ModeStockPdf::groupe;
}

// Builds the columns from left to right. The weights are relative: PagesStock divides them by
// their sum, so hiding a column widens the others. The keys are the ones texteCellule and
// alignementColonne test, and a key unknown to texteCellule gives an empty cell.
QList<ColonneStockPdf> colonnesStockPdf(const QStringList& m, bool magasin)
{
    const ModeStockPdf mode = modeStockPdf(m);
    const bool parCat = mode == ModeStockPdf::parCategorie;
    QList<ColonneStockPdf> c;
    auto ajouter = [&](bool actif, const char* cle, const QString& entete, double poids) {
        if (actif) c.append({QString::fromLatin1(cle), entete, poids});
    };
    ajouter(!cache(m, "categorie"), "categorie", QStringLiteral("Catégorie"), 0.14);
    ajouter(!cache(m, "designation"), "designation", QStringLiteral("Désignation"), 0.22);
    ajouter(!parCat && !cache(m, "qte_colis"), "qte_colis", QStringLiteral("Qté/colis"), 0.06);
    ajouter(!parCat && !cache(m, "conditionnement"), "conditionnement", QStringLiteral("Cond."), 0.07);
    // The "stock" mask hides this column and "mag" together. Without the second store this is the
    // only stock column, so it gets another title and more width.
    ajouter(!parCat && !cache(m, "stock"), "bout", magasin ? QStringLiteral("Bout.") : QStringLiteral("Stock"),
            magasin ? 0.06 : 0.08);
    ajouter(!parCat && magasin && !cache(m, "stock"), "mag", QStringLiteral("Mag."), 0.06);
    // Category mode shows this total even without the second store, since the detailed stock
    // columns are absent there.
    ajouter((parCat || magasin) && !cache(m, "stock_total"), "stock_total", QStringLiteral("Stock T."), 0.07);
    ajouter(!parCat && !cache(m, "pa"), "pa", QStringLiteral("P.A"), 0.08);
    ajouter(!parCat && !cache(m, "pv"), "pv", QStringLiteral("PV Std"), 0.08);
    ajouter(!cache(m, "valo_pa"), "valo_pa", QStringLiteral("Val. PA"), 0.06);
    ajouter(!cache(m, "valo_pv"), "valo_pv", QStringLiteral("Val. PV"), 0.06);
    // The two category subtotals follow the mode alone; no mask removes them.
    ajouter(mode == ModeStockPdf::groupe, "mt_total_pa_cat", QStringLiteral("Mt Total PA/Cat."), 0.09);
    ajouter(mode == ModeStockPdf::groupe, "mt_total_pv_cat", QStringLiteral("Mt Total PV/Cat."), 0.09);
    ajouter(!cache(m, "marge"), "marge", QStringLiteral("Marge"), 0.07);
    ajouter(!cache(m, "taux_marge"), "taux_marge", QStringLiteral("Taux de\nmarge"), 0.07);
    return c;
}

namespace {

QSizeF taillePage(bool a5) { return a5 ? QSizeF(mm(148), mm(210)) : QSizeF(mm(210), mm(297)); }

// On A4 with three identity lines: 28 + 3 x (12 + 4) = 76 points.
qreal estimationBandeau(bool a5, int lignesIdentite)
{
    const qreal g = a5 ? 11 : 12;
    return (a5 ? 24 : 28) + lignesIdentite * (g + 4);
}

// The banner's share of the first page: its estimate, 16, the title row, 10.
qreal hauteurBandeau(bool a5, int lignesIdentite)
{
    return estimationBandeau(a5, lignesIdentite) + 16 + (a5 ? 20 : 22) + 10;
}

} // namespace

// Gives each line its page and its rank on that page, then finds room for the summary. Both lists
// end with one entry per line, under the same index as DonneesStock::lignes. lignesIdentite must
// be the count that the banner prints, as it sets the room left on the first page.
PlanStockPdf planStockPdf(bool a5, int lignesIdentite, int nombreLignes)
{
    const qreal H = taillePage(a5).height();
    PlanStockPdf plan;
    // A4 with three identity lines: 841.89 - 44 - 124 - 16 - 26 = 631.89, so 28 rows of 22. The
    // following pages have no banner: 755.89, so 34 rows.
    plan.lignesPremierePage = int(std::floor(
        (H - 2 * margePage - hauteurBandeau(a5, lignesIdentite) - hauteurPied - hauteurEntete) / hauteurLigne));
    plan.lignesPageSuivante = int(std::floor((H - 2 * margePage - hauteurPied - hauteurEntete) / hauteurLigne));
    int page = 0;
    int rang = 0;
    int capacite = plan.lignesPremierePage;
    for (int i = 0; i < nombreLignes; ++i) {
        // The test comes before the line is placed, so a page filled exactly opens no empty page
        // after it.
        if (rang >= capacite) {
            ++page;
            rang = 0;
            capacite = plan.lignesPageSuivante;
        }
        plan.pageDeLigne << page;
        plan.rangDeLigne << rang;
        ++rang;
    }
    const qreal f = a5 ? 8 : 9;
    // The summary's three lines, the 8 points above them and the two gaps of 8 painted by
    // resume(); a change there must be carried here. A4 gives 15 x 3 + 24 = 69, hence four free
    // rows; A5 gives 66, exactly three.
    const qreal besoin = (6 + f) * 3 + 8 + 16;
    if ((capacite - rang) * hauteurLigne >= besoin) {
        plan.pages = page + 1;
        plan.lignesPageResume = rang;
    } else {
        // Not enough room: the summary gets a page of its own, under a head row with no lines.
        // With no lines at all the first branch applies, so there is always at least one page.
        plan.pages = page + 2;
        plan.lignesPageResume = 0;
    }
    return plan;
}

namespace {

// One text in a box: clipped to it, centred vertically, at most two lines when it wraps. A
// one-line text is drawn straight with the document's face (most cells), a wrapping one
// through the layout kit.
void peindreTexte(const Contexte& c, const QRectF& boite, const QString& contenu, StyleTexte style)
{
    if (contenu.isEmpty()) return;
    const QRectF interieur = boite.adjusted(4, 0, -4, 0);
    // Keeps the clip, the font and the pen inside this call; both ways out below must restore.
    c.peintre->save();
    c.peintre->setClipRect(boite);
    if (!style.retour && !contenu.contains(QLatin1Char('\n'))) {
        QFont police = style.gras ? c.polices->grasse : c.polices->normale;
        police.setPointSizeF(style.taille);
        c.peintre->setFont(police);
        c.peintre->setPen(style.couleur);
        // The vertical bits of the style are masked out before AlignVCenter is added, so that two
        // vertical alignments never combine.
        c.peintre->drawText(interieur, int((style.alignement & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine,
                            contenu);
        c.peintre->restore();
        return;
    }
    const Ptr t = texte(contenu, style);
    // Limited to the box: a text that is too tall starts at the top and loses its end to the clip,
    // instead of being centred and cut at both ends.
    const qreal h = std::min(t->hauteur(c, interieur.width()), interieur.height());
    t->peindre(c, QPointF(interieur.left(), interieur.top() + (interieur.height() - h) / 2), interieur.width());
    c.peintre->restore();
}

// An invalid colour, the default, means no fill. The fill is painted first so that it does not
// cover the inner half of the border.
void cadre(const Contexte& c, const QRectF& boite, const QColor& fond = {})
{
    c.peintre->save();
    if (fond.isValid()) c.peintre->fillRect(boite, fond);
    c.peintre->setPen(QPen(Qt::black, 0.5));
    c.peintre->setBrush(Qt::NoBrush);
    c.peintre->drawRect(boite);
    c.peintre->restore();
}

// Money and rates go right and names left; all other keys are centred, stocks and category
// included.
Qt::Alignment alignementColonne(const QString& cle)
{
    static const QStringList aDroite{"pa", "pv", "marge", "taux_marge", "valo_pa", "valo_pv"};
    if (cle == QLatin1String("designation")) return Qt::AlignLeft;
    if (aDroite.contains(cle)) return Qt::AlignRight;
    return Qt::AlignHCenter;
}

} // namespace

namespace {

// The printed lines (one per product, or per category), the groups' spans and the totals.
struct DonneesStock {
    QList<Ligne> lignes;
    QList<Groupe> groupes;
    double totalPa = 0, totalPv = 0;
};

// Computes the lines for one mode, which must be the one PagesStock derives from the same masks.
// Flat mode keeps the order of the products given; the other two sort by category and keep that
// order within each.
DonneesStock donneesStock(const StockPdfArgs& a, ModeStockPdf mode)
{
    DonneesStock d;
    // The quantity that is valued: with 10 in the shop and 5 in the second store at 200 each, the
    // value is 3000 when that store is active and 2000 when it is not.
    auto qteValo = [&](const StockProduit& p) { return a.magasinActif ? p.stock_actuel + p.stock_magasin : p.stock_actuel; };
    if (mode == ModeStockPdf::aplati) {
        for (const StockProduit& p : a.produits) {
            const double q = qteValo(p);
            d.lignes.append({p, q * p.prix_achat, q * p.pv_standard, 0, 0, 0});
        }
    } else {
        std::map<QString, QList<StockProduit>> parCategorie; // code-unit order of QString
        for (const StockProduit& p : a.produits) parCategorie[p.categorie].append(p);
        for (const auto& [categorie, produits] : parCategorie) {
            double pa = 0, pv = 0, q = 0;
            for (const StockProduit& p : produits) {
                pa += qteValo(p) * p.prix_achat;
                pv += qteValo(p) * p.pv_standard;
                q += qteValo(p);
            }
            if (mode == ModeStockPdf::parCategorie) {
                // One line for the whole category, its own values being the category's totals.
                // first() is valid because a category enters the map only when a product is
                // appended to it.
                d.lignes.append({produits.first(), pa, pv, pa, pv, q});
                continue;
            }
            const int debut = int(d.lignes.size());
            // Each product keeps its own value and carries the category's totals beside it.
            for (const StockProduit& p : produits)
                d.lignes.append({p, qteValo(p) * p.prix_achat, qteValo(p) * p.pv_standard, pa, pv, 0});
            d.groupes.append({categorie.isEmpty() ? QStringLiteral("—") : categorie, debut, int(d.lignes.size()), pa, pv});
        }
    }
    // Sums valeurPa and valeurPv, which count each product once in all three modes; in grouped
    // mode, adding the category totals would count them once per product.
    for (const Ligne& l : d.lignes) {
        d.totalPa += l.valeurPa;
        d.totalPv += l.valeurPv;
    }
    return d;
}

// The banner's lines under the shop's name: heading text, address, phones.
QStringList identiteBoutique(const ConfigCave& cfg)
{
    QStringList identite;
    if (!cfg.enteteFacture.isEmpty()) identite << cfg.enteteFacture;
    if (!cfg.adresse.isEmpty()) identite << cfg.adresse + (cfg.ville.isEmpty() ? QString() : QStringLiteral(" - ") + cfg.ville);
    QStringList tel;
    if (!cfg.telephone.isEmpty()) tel << cfg.telephone;
    if (!cfg.mobile1.isEmpty()) tel << cfg.mobile1;
    if (!tel.isEmpty()) identite << tel.join(QStringLiteral(" - "));
    return identite;
}

// The text of a line's cell and whether it is bold.
std::pair<QString, bool> texteCellule(const Ligne& l, const QString& cle, ModeStockPdf mode)
{
    const StockProduit& p = l.produit;
    const bool parCat = mode == ModeStockPdf::parCategorie;
    if (cle == QLatin1String("categorie")) {
        // Left empty because groupes() paints the merged cell over these rows; the two subtotal
        // keys end in the empty return below for the same reason.
        if (mode == ModeStockPdf::groupe) return {{}, false};
        const QString t = surUneLigne(p.categorie);
        return {t.isEmpty() ? QStringLiteral("—") : t, true};
    }
    if (cle == QLatin1String("designation")) return {surUneLigne(p.nom), false};
    if (cle == QLatin1String("qte_colis")) return {p.qte_par_colis > 0 ? n(p.qte_par_colis) : QStringLiteral("—"), false};
    if (cle == QLatin1String("conditionnement")) {
        const QString t = surUneLigne(p.conditionnement);
        return {t.isEmpty() ? QStringLiteral("—") : t, false};
    }
    if (cle == QLatin1String("bout")) return {n(p.stock_actuel), false};
    if (cle == QLatin1String("mag")) return {n(p.stock_magasin), false};
    // In category mode the sum follows the second store's setting. For a product both stocks are
    // added directly, as this column then exists only with that store active.
    if (cle == QLatin1String("stock_total")) return {n(parCat ? l.quantite : p.stock_actuel + p.stock_magasin), true};
    if (cle == QLatin1String("pa")) return {n(p.prix_achat), false};
    if (cle == QLatin1String("pv")) return {n(p.pv_standard), false};
    if (cle == QLatin1String("valo_pa")) return {n(l.valeurPa), false};
    if (cle == QLatin1String("valo_pv")) return {n(l.valeurPv), false};
    // A category compares its total values, a product its unit prices: 40000 against 50000 gives a
    // margin of 10000, 400 against 500 gives 100, and both rates are 25.
    const double marge = parCat ? l.totalCatPv - l.totalCatPa : p.pv_standard - p.prix_achat;
    const double base = parCat ? l.totalCatPa : p.prix_achat;
    if (cle == QLatin1String("marge")) return {n(marge), false};
    if (cle == QLatin1String("taux_marge")) return {tauxMargeStock(marge, base), false};
    return {{}, false};
}

// The pages of the list, each painted part by part: the banner on the first, the head row,
// the lines, the groups' merged cells, the summary on the last and the page number.
class PagesStock {
public:
    PagesStock(const StockPdfArgs& a, const DonneesStock& donnees, const QStringList& identite, const PlanStockPdf& plan);

    QSizeF page() const { return page_; }

    void peindre(int pageIndex, const Contexte& c) const;

private:
    int indexColonne(const char* cle) const;

    bool sansBordure(const QString& cle) const;

    // The shop's name, its identity lines, a rule, the title with the filter and the date;
    // the banner's height.
    qreal bandeau(const Contexte& c) const;

    void entete(qreal haut, const Contexte& c) const;

    // The lines of this page; the first and last painted (-1 when none).
    std::pair<int, int> lignes(int pageIndex, qreal haut, const Contexte& c) const;

    // The merged category and subtotal cells of the groups on this page, "(Suite)" and
    // "(rappel)" on a group begun on an earlier page.
    void groupes(qreal haut, int premiere, int derniere, const Contexte& c) const;

    // The count of products and the stock's value at purchase and sale price with the margin.
    void resume(qreal haut, const Contexte& c) const;

    // The four references are not copies: the arguments, data, identity and plan must outlive the
    // pages.
    const StockPdfArgs& a_;
    const DonneesStock& donnees_;
    const QStringList& identite_;
    const PlanStockPdf& plan_;
    // Declaration order matters from here on: page_ is computed from a5_, W_ from page_, and
    // members are initialised in the order they are declared.
    const bool a5_;
    const QSizeF page_;
    const qreal W_;
    const qreal f_;
    const qreal g_;
    const ModeStockPdf mode_;
    const QList<ColonneStockPdf> colonnes_;
    QList<qreal> x_, largeurs_;
};

PagesStock::PagesStock(const StockPdfArgs& a, const DonneesStock& donnees, const QStringList& identite,
                       const PlanStockPdf& plan)
    : a_(a), donnees_(donnees), identite_(identite), plan_(plan), a5_(a.config.formatFacture == QLatin1String("A5")),
      page_(taillePage(a5_)), W_(page_.width() - 2 * margePage), f_(a5_ ? 8 : 9), g_(a5_ ? 11 : 12),
      mode_(modeStockPdf(a.colonnesMasquees)), colonnes_(colonnesStockPdf(a.colonnesMasquees, a.magasinActif))
{
    // Spreads the usable width by weight. In grouped mode with nothing hidden and no second store
    // the weights add up to 1.17, so on A4 the designation gets 551.28 x 0.22 / 1.17 = 103.7
    // points. With every column hidden the second loop does not run, so nothing is divided by
    // zero.
    double sommePoids = 0;
    for (const ColonneStockPdf& c : colonnes_) sommePoids += c.poids;
    qreal position = margePage;
    for (const ColonneStockPdf& c : colonnes_) {
        x_ << position;
        largeurs_ << W_ * c.poids / sommePoids;
        position += largeurs_.last();
    }
}

// Each page starts at the top margin and only the first adds the banner's height, so haut is where
// the head row begins. The merged cells come after the lines because they need the range of lines
// just painted.
void PagesStock::peindre(int pageIndex, const Contexte& c) const
{
    qreal haut = margePage;
    if (pageIndex == 0) haut += bandeau(c);
    entete(haut, c);
    const auto [premiere, derniere] = lignes(pageIndex, haut, c);
    // premiere is -1 on a page that holds only the summary, which has no group to paint.
    if (mode_ == ModeStockPdf::groupe && premiere >= 0) groupes(haut, premiere, derniere, c);
    if (pageIndex == plan_.pages - 1) resume(haut, c);
    const QRectF pied(margePage, page_.height() - margePage - hauteurPied, W_, hauteurPied);
    peindreTexte(c, pied, QStringLiteral("Page %1/%2").arg(pageIndex + 1).arg(plan_.pages),
                 {.taille = f_, .alignement = Qt::AlignRight, .retour = false});
}

int PagesStock::indexColonne(const char* cle) const
{
    for (int i = 0; i < colonnes_.size(); ++i)
        if (colonnes_.at(i).cle == QLatin1String(cle)) return i;
    return -1;
}

// In grouped mode these cells get no frame per row: groupes() draws a single frame around the
// whole run.
bool PagesStock::sansBordure(const QString& cle) const
{
    return mode_ == ModeStockPdf::groupe
           && (cle == QLatin1String("categorie") || cle == QLatin1String("mt_total_pa_cat")
               || cle == QLatin1String("mt_total_pv_cat"));
}

qreal PagesStock::bandeau(const Contexte& c) const
{
    const ConfigCave& cfg = a_.config;
    std::vector<Ptr> blocs;
    const QString nom = cfg.nom.trimmed().isEmpty() ? QStringLiteral("TARMELON") : cfg.nom.toUpper();
    blocs.push_back(texte(nom, {.taille = a5_ ? 18.0 : 22.0, .gras = true, .alignement = Qt::AlignHCenter}));
    for (const QString& l : identite_) blocs.push_back(texte(l, {.taille = g_, .alignement = Qt::AlignHCenter}));
    blocs.push_back(ecartV(8));
    blocs.push_back(regle(1.5, 1.5));
    blocs.push_back(ecartV(8));
    blocs.push_back(ligne({texte(QStringLiteral("LISTE DES PRODUITS"),
                                   {.taille = a5_ ? 15.0 : 17.0, .gras = true, .retour = false}),
                             espaceur(),
                             colonne({texte(a_.libelleFiltre, {.taille = g_, .alignement = Qt::AlignRight}),
                                      texte(QStringLiteral("Édité le : ") + Formatters::date(Horloge::aujourdhui()),
                                            {.taille = g_, .alignement = Qt::AlignRight})})},
                            Alignement::Centre));
    colonne(blocs)->peindre(c, QPointF(margePage, margePage), W_);
    // Returns the planned height and not the painted one, so the rows start where planStockPdf
    // assumed.
    return hauteurBandeau(a5_, int(identite_.size()));
}

void PagesStock::entete(qreal haut, const Contexte& c) const
{
    for (int i = 0; i < colonnes_.size(); ++i) {
        const QRectF boite(x_.at(i), haut, largeurs_.at(i), hauteurEntete);
        cadre(c, boite, QColor(0xE0, 0xE0, 0xE0));
        // Wrapping is left at the style's default here, unlike in the body cells that turn it off;
        // one of the heads carries its own line break.
        StyleTexte s{.taille = f_, .gras = true, .couleur = bleuFonce, .alignement = alignementColonne(colonnes_.at(i).cle)};
        peindreTexte(c, boite, colonnes_.at(i).entete, s);
    }
}

// Goes through all the lines and paints those the plan puts on this page. Page numbers never
// decrease along the list, so the painted lines follow one another and the returned pair describes
// them fully.
std::pair<int, int> PagesStock::lignes(int pageIndex, qreal haut, const Contexte& c) const
{
    const StyleTexte corps{.taille = f_, .retour = false};
    StyleTexte gras = corps;
    gras.gras = true;
    int premiere = -1, derniere = -1;
    for (int li = 0; li < donnees_.lignes.size(); ++li) {
        if (plan_.pageDeLigne.at(li) != pageIndex) continue;
        if (premiere < 0) premiere = li;
        derniere = li;
        const qreal y = haut + hauteurEntete + plan_.rangDeLigne.at(li) * hauteurLigne;
        for (int i = 0; i < colonnes_.size(); ++i) {
            const QString& cle = colonnes_.at(i).cle;
            const QRectF boite(x_.at(i), y, largeurs_.at(i), hauteurLigne);
            if (!sansBordure(cle)) cadre(c, boite);
            const auto [contenu, enGras] = texteCellule(donnees_.lignes.at(li), cle, mode_);
            StyleTexte s = enGras ? gras : corps;
            s.alignement = alignementColonne(cle);
            // Only the names may wrap; figures stay on one line and are cut at the edge of their
            // cell.
            if (cle == QLatin1String("designation") || (cle == QLatin1String("categorie") && mode_ == ModeStockPdf::parCategorie))
                s.retour = true;
            peindreTexte(c, boite, contenu, s);
        }
    }
    return {premiere, derniere};
}

void PagesStock::groupes(qreal haut, int premiere, int derniere, const Contexte& c) const
{
    const int iCat = indexColonne("categorie");
    const int iPa = indexColonne("mt_total_pa_cat");
    const int iPv = indexColonne("mt_total_pv_cat");
    for (const Groupe& gr : donnees_.groupes) {
        const int debut = std::max(gr.debut, premiere);
        const int fin = std::min(gr.fin, derniere + 1);
        if (debut >= fin) continue;
        const bool suite = gr.debut < premiere;
        const qreal y = haut + hauteurEntete + plan_.rangDeLigne.at(debut) * hauteurLigne;
        const qreal h = (fin - debut) * hauteurLigne;
        // Paints one merged cell as tall as the group's rows on this page. The subtotal is the
        // whole category's on every page it spans, which the note signals from the second page on.
        auto fusion = [&](int i, const QString& principal, const QString& note, const QColor& fond, const QColor& couleur) {
            if (i < 0) return;
            const QRectF boite(x_.at(i), y, largeurs_.at(i), h);
            cadre(c, boite, fond);
            std::vector<Ptr> t{
                texte(principal, {.taille = f_, .gras = true, .couleur = couleur, .alignement = Qt::AlignHCenter})};
            if (suite)
                t.push_back(texte(QLatin1Char('(') + note + QLatin1Char(')'),
                                  {.taille = f_ - 1, .couleur = QColor(0x61, 0x61, 0x61), .alignement = Qt::AlignHCenter}));
            const Ptr bloc = colonne(t);
            const QRectF interieur = boite.adjusted(4, 0, -4, 0);
            const qreal hb = std::min(bloc->hauteur(c, interieur.width()), interieur.height());
            c.peintre->save();
            c.peintre->setClipRect(boite);
            bloc->peindre(c, QPointF(interieur.left(), interieur.top() + (interieur.height() - hb) / 2), interieur.width());
            c.peintre->restore();
        };
        fusion(iCat, gr.nom, QStringLiteral("Suite"), Qt::white, Qt::black);
        fusion(iPa, n(gr.totalPa), QStringLiteral("rappel"), QColor(0xEE, 0xF1, 0xF5), bleuFonce);
        fusion(iPv, n(gr.totalPv), QStringLiteral("rappel"), QColor(0xEE, 0xF1, 0xF5), bleuFonce);
    }
}

void PagesStock::resume(qreal haut, const Contexte& c) const
{
    const double totalPa = donnees_.totalPa, totalPv = donnees_.totalPv;
    // Starts under the last line of the page, or right under the head row when the summary has its
    // own page. The 8 points are part of the room reserved by the plan.
    const qreal y = haut + hauteurEntete + plan_.lignesPageResume * hauteurLigne + 8;
    const StyleTexte st{.taille = f_ + 1, .gras = true, .retour = false};
    StyleTexte droite = st;
    droite.alignement = Qt::AlignRight;
    const double marge = totalPv - totalPa;
    // Counts the products given, not the printed lines, which are categories in category mode. It
    // takes the left 140 points; the values share the same top and use the rest.
    texte(QStringLiteral("%1 produit(s)").arg(a_.produits.size()), st)->peindre(c, QPointF(margePage, y), 140);
    const Ptr resume = colonne(
        {texte(QStringLiteral("Valeur totale du stock au PA : ") + Formatters::avecDevise(n(totalPa)), droite),
         ecartV(8),
         texte(QStringLiteral("Valeur totale du stock au PV : ") + Formatters::avecDevise(n(totalPv)), droite),
         ecartV(8),
         texte(QStringLiteral("Marge bénéficiaire : ") + Formatters::avecDevise(n(marge)) + QStringLiteral(" (")
                   + Formatters::pourcentageFixe(totalPa > 0 ? marge / totalPa * 100 : 0.0) + QStringLiteral(" %)"),
               droite)});
    resume->peindre(c, QPointF(margePage + 140, y), W_ - 140);
}

} // namespace

// Fails without an exception: an absent font or a painter that cannot start gives an empty array,
// which the caller has to test.
QByteArray genererStockPdfBytesV2(const StockPdfArgs& a)
{
    const Polices polices{loadPdfFont(QStringLiteral("arial")), loadPdfFont(QStringLiteral("arial"), true)};
    if (polices.normale.family().isEmpty()) return {};
    const bool a5 = a.config.formatFacture == QLatin1String("A5");
    const DonneesStock donnees = donneesStock(a, modeStockPdf(a.colonnesMasquees));
    const QStringList identite = identiteBoutique(a.config);
    // The plan needs the number of lines and of identity lines, so both are built first; the pages
    // then read the same objects.
    const PlanStockPdf plan = planStockPdf(a5, int(identite.size()), int(donnees.lignes.size()));
    const PagesStock pages(a, donnees, identite, plan);

    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&tampon);
        // At 72 dots per inch one painter unit is one point, the unit of all the sizes here.
        pdf.setResolution(72);
        pdf.setCreator(QStringLiteral("Tarmelon"));
        pdf.setTitle(QStringLiteral("Liste des produits"));
        // Page margins are zero because margePage is already in the coordinates; setting them here
        // too would shift everything twice.
        pdf.setPageLayout(QPageLayout(QPageSize(pages.page(), QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter peintre;
        if (!peintre.begin(&pdf)) return {};
        const Contexte c{&polices, &pdf, &peintre};
        for (int pageIndex = 0; pageIndex < plan.pages; ++pageIndex) {
            // The writer starts with a page open, so a new one is asked only from the second on.
            if (pageIndex > 0) pdf.newPage();
            pages.peindre(pageIndex, c);
        }
        // Ends the painting while the writer still exists. The inner block then destroys the
        // writer, so the document is complete in octets before it is returned.
        peintre.end();
    }
    return octets;
}
