/*
 * Prepares what the current-stock tab displays: a filterable product index, the screen and PDF
 * columns, the expiry list and short labels. IndexStock does the lowercasing, alert tests,
 * counting and sorting once, at construction, so that filtrer only walks prepared vectors. Its
 * results are positions in produits_, not products. The column functions are tied together by
 * string keys: a key in the hidden list removes its columns from colonnesStock, colonnesOffertes
 * proposes those same keys, and basculerColonne adds or removes one.
 */
#include "screens/stock/onglets/etat_stock_actuel.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The list is moved into produits_, so the body must read the member and not the emptied
// parameter. noms_, codes_ and alerte_ are filled in the same loop and share the index of
// produits_; changing the order of one alone would break filtrer.
IndexStock::IndexStock(QList<StockProduit> produits, double seuilDefaut) : produits_(std::move(produits))
{
    const int n = int(produits_.size());
    noms_.reserve(n);
    codes_.reserve(n);
    alerte_.reserve(n);
    ordre_.resize(n);
    QStringList categories;
    for (int i = 0; i < n; ++i) {
        const StockProduit& p = produits_.at(i);
        noms_.push_back(p.nom.toLower());
        codes_.push_back(p.code_barre.toLower());
        const bool alerte = produitEnAlerte(p, seuilDefaut);
        alerte_.push_back(alerte ? 1 : 0);
        // Each product adds to exactly one of alertes and enStock. The ruptures count below is
        // independent, so a product at zero or less is counted there as well as in one of these
        // two.
        if (alerte) ++comptes_.alertes;
        else ++comptes_.enStock;
        if (p.stock_actuel <= 0) ++comptes_.ruptures;
        if (!p.categorie.isEmpty()) categories << p.categorie;
        ordre_[i] = i;
    }
    // Sorts positions instead of products, which keeps the parallel vectors aligned; equal names
    // stay in loading order. The comparison uses the name as typed, so uppercase sorts before
    // lowercase: "Zinc" comes before "ail".
    std::stable_sort(ordre_.begin(), ordre_.end(),
                     [this](int a, int b) { return produits_.at(a).nom < produits_.at(b).nom; });
    categories.removeDuplicates();
    std::sort(categories.begin(), categories.end());
    categories_ = categories;
}

std::vector<int> IndexStock::filtrer(const FiltresStock& f) const
{
    const QString recherche = f.recherche.toLower();
    std::vector<int> resultat;
    resultat.reserve(ordre_.size());
    // Walking ordre_ gives a result already sorted by name. A product must pass every criterion
    // that is set.
    for (const int i : ordre_) {
        const StockProduit& p = produits_.at(i);
        if (f.alerte && !alerte_[i]) continue;
        if (f.rupture && p.stock_actuel > 0) continue;
        // "En stock" here means not in alert, whatever the quantity; combined with f.alerte it
        // leaves nothing.
        if (f.enStock && alerte_[i]) continue;
        if (f.categorie && p.categorie != *f.categorie) continue;
        if (!recherche.isEmpty() && !noms_[i].contains(recherche) && !codes_[i].contains(recherche)) continue;
        resultat.push_back(i);
    }
    return resultat;
}

// The empty check is needed because all_of is true for an empty range, which would report an empty
// stock as entirely sold uncovered.
bool IndexStock::tousDecouvert() const
{
    return !produits_.isEmpty()
           && std::all_of(produits_.cbegin(), produits_.cend(), [](const StockProduit& p) { return p.vente_a_decouvert; });
}

namespace {

using G = ColonneStock::Genre;

bool visible(const QStringList& masquees, const QString& cle) { return !masquees.contains(cle); }

} // namespace

// The order of the calls is the order of the columns in the returned list.
QList<ColonneStock> colonnesStock(const OptionsColonnes& o, const QStringList& m)
{
    QList<ColonneStock> c;
    auto ajouter = [&](bool condition, G genre, const QString& cle, const QString& entete, int largeur,
                       bool fcfa = false, bool aGauche = false) {
        // An empty key marks a column that cannot be hidden: only its condition is tested, not the
        // hidden list.
        if (condition && (cle.isEmpty() || visible(m, cle))) c.append({genre, cle, entete, largeur, fcfa, aGauche});
    };
    ajouter(true, G::codeBarre, QStringLiteral("code_barre"), QStringLiteral("Code barre"), 120, false, true);
    ajouter(true, G::designation, {}, QStringLiteral("Désignation"), 290, false, true);
    ajouter(o.conditionnementActif, G::conditionnement, QStringLiteral("conditionnement"), QStringLiteral("Conditionn."), 110);
    ajouter(o.qteColisActif, G::qteColis, QStringLiteral("qte_colis"), QStringLiteral("Qté/colis"), 80);
    ajouter(true, G::categorie, QStringLiteral("categorie"), QStringLiteral("Catégorie"), 130);
    ajouter(o.etageBoutiqueActif, G::etage, QStringLiteral("etage"),
            o.magasinActif ? QStringLiteral("Étage\n(Boutique)") : QStringLiteral("Étage"), 90);
    ajouter(o.magasinActif && o.etageMagasinActif, G::etageMagasin, QStringLiteral("etage_magasin"),
            QStringLiteral("Étage\n(Magasin)"), 90);
    ajouter(true, G::stockBoutique, {}, o.magasinActif ? QStringLiteral("Boutique") : QStringLiteral("Stock"), 80);
    ajouter(o.magasinActif, G::stockMagasin, {}, QStringLiteral("Magasin"), 80);
    ajouter(o.magasinActif, G::stockTotal, QStringLiteral("stock_total"), QStringLiteral("Stock T."), 80);
    ajouter(true, G::pa, QStringLiteral("pa"), QStringLiteral("P.A"), 80, true);
    ajouter(true, G::standard, {}, QStringLiteral("Standard"), 95, true);
    ajouter(true, G::grossiste, QStringLiteral("grossiste"), QStringLiteral("Grossiste"), 85, true);
    // Both expiry columns carry the key "peremption", so hiding it removes the two together.
    ajouter(o.peremptionActivee, G::peremptionBoutique, QStringLiteral("peremption"), QStringLiteral("Périme\n(boutique)"), 110);
    ajouter(o.peremptionActivee && o.magasinActif, G::peremptionMagasin, QStringLiteral("peremption"),
            QStringLiteral("Périme\n(magasin)"), 110);
    ajouter(true, G::decouvert, QStringLiteral("decouvert"), QStringLiteral("Vente à\ndécouverte"), 72);
    ajouter(o.venteAuPoidsActive, G::poids, QStringLiteral("poids"), QStringLiteral("Vendu au\npoids"), 65);
    ajouter(true, G::actions, {}, {}, 68);
    return c;
}

// With every option off and nothing hidden, the nine remaining columns add up to 1020: 120 + 290 +
// 130 + 80 + 80 + 95 + 85 + 72 + 68.
int largeurTableStock(const OptionsColonnes& options, const QStringList& masquees)
{
    int total = 0;
    for (const ColonneStock& c : colonnesStock(options, masquees)) total += c.largeur;
    return total;
}

// Keys and conditions must match those of colonnesStock, otherwise a choice would act on no
// column. Columns with an empty key there are left out here.
QList<ColonneOfferte> colonnesOffertes(const OptionsColonnes& o)
{
    QList<ColonneOfferte> c;
    auto offrir = [&](bool condition, const char* cle, const QString& libelle) {
        if (condition) c.append({QString::fromLatin1(cle), libelle});
    };
    offrir(true, "code_barre", QStringLiteral("Code barre"));
    offrir(o.conditionnementActif, "conditionnement", QStringLiteral("Conditionnement"));
    offrir(o.qteColisActif, "qte_colis", QStringLiteral("Qté/colis"));
    offrir(true, "categorie", QStringLiteral("Catégorie"));
    offrir(o.etageBoutiqueActif, "etage", QStringLiteral("Étage (Boutique)"));
    offrir(o.magasinActif && o.etageMagasinActif, "etage_magasin", QStringLiteral("Étage (Magasin)"));
    offrir(o.magasinActif, "stock_total", QStringLiteral("Stock T. (Boutique + Magasin)"));
    offrir(o.peremptionActivee, "peremption", QStringLiteral("Péremption (boutique/magasin)"));
    offrir(true, "pa", QStringLiteral("P.A (Prix Achat)"));
    offrir(true, "grossiste", QStringLiteral("Grossiste"));
    offrir(true, "decouvert", QStringLiteral("Vente à découvert"));
    offrir(o.venteAuPoidsActive, "poids", QStringLiteral("Vendu au poids"));
    return c;
}

QList<ColonnePdfOfferte> colonnesPdfOffertes()
{
    return {
        {QStringLiteral("designation"), QStringLiteral("Désignation"), false},
        {QStringLiteral("categorie"), QStringLiteral("Catégorie"), false},
        {QStringLiteral("qte_colis"), QStringLiteral("Qté/colis"), true},
        {QStringLiteral("conditionnement"), QStringLiteral("Cond."), true},
        {QStringLiteral("stock"), QStringLiteral("Stock (Bout./Mag.)"), true},
        {QStringLiteral("stock_total"), QStringLiteral("Stock Total"), false},
        {QStringLiteral("pa"), QStringLiteral("P.A"), true},
        {QStringLiteral("pv"), QStringLiteral("PV Std"), true},
        {QStringLiteral("valo_pa"), QStringLiteral("Valorisation PA"), false},
        {QStringLiteral("valo_pv"), QStringLiteral("Valorisation PV"), false},
        {QStringLiteral("marge"), QStringLiteral("Marge"), false},
        {QStringLiteral("taux_marge"), QStringLiteral("Taux de marge"), false},
    };
}

QStringList basculerColonne(QStringList masquees, const QString& cle, bool visibleApres)
{
    // Removing first keeps the key in the list at most once, even if it is hidden twice in a row.
    masquees.removeAll(cle);
    if (!visibleApres) masquees.append(cle);
    return masquees;
}

bool refusPdf(const QStringList& masquees, const QString& cle, bool visibleApres)
{
    // Showing a column is always accepted. With "categorie" already hidden, hiding "designation"
    // is refused, and the reverse holds too.
    if (visibleApres) return false;
    return (cle == QLatin1String("designation") && masquees.contains(QStringLiteral("categorie")))
           || (cle == QLatin1String("categorie") && masquees.contains(QStringLiteral("designation")));
}

QList<StockProduit> produitsPerimes(const QList<StockProduit>& produits, int seuilJours)
{
    struct Garde {
        int plusProche;
        StockProduit produit;
    };
    std::vector<Garde> gardes;
    for (const StockProduit& p : produits) {
        const std::optional<int> b = p.joursAvantPeremptionBoutique();
        const std::optional<int> m = p.joursAvantPeremptionMagasin();
        // One date within the limit is enough, and a missing date is ignored. With a limit of 30,
        // 45 days in the shop and 10 in the warehouse keep the product, ranked at 10.
        const bool concerne = (b && *b <= seuilJours) || (m && *m <= seuilJours);
        if (!concerne) continue;
        // INT_MAX is only a starting value: a product that gets here has at least one date, so it
        // is always replaced.
        int plusProche = INT_MAX;
        if (b) plusProche = std::min(plusProche, *b);
        if (m) plusProche = std::min(plusProche, *m);
        gardes.push_back({plusProche, p});
    }
    std::stable_sort(gardes.begin(), gardes.end(),
                     [](const Garde& a, const Garde& b) { return a.plusProche < b.plusProche; });
    QList<StockProduit> resultat;
    resultat.reserve(qsizetype(gardes.size()));
    for (Garde& g : gardes) resultat.append(std::move(g.produit));
    return resultat;
}

QString apercuSuppression(const QList<StockProduit>& produits)
{
    QStringList noms;
    for (int i = 0; i < std::min<qsizetype>(3, produits.size()); ++i) noms << produits.at(i).nom;
    QString texte = noms.join(QStringLiteral(", "));
    const qsizetype reste = produits.size() - 3;
    // Five products give three names then " +2 autres", four give " +1 autre"; three or fewer get
    // no suffix, and an empty list gives an empty text.
    if (reste > 0) texte += QStringLiteral(" +%1 autre%2").arg(reste).arg(reste > 1 ? QStringLiteral("s") : QString());
    return texte;
}

QString libelleFiltreStock(const FiltresStock& f)
{
    QStringList parties;
    // Tests whether a category is set, not its content, as filtrer does. A category "Vins" with
    // f.alerte gives "Catégorie : Vins | Alertes seules".
    if (f.categorie) parties << QStringLiteral("Catégorie : ") + *f.categorie;
    if (!f.recherche.isEmpty()) parties << QStringLiteral("Recherche : \"") + f.recherche + QLatin1Char('"');
    if (f.alerte) parties << QStringLiteral("Alertes seules");
    if (f.rupture) parties << QStringLiteral("Ruptures totales seules");
    if (f.enStock) parties << QStringLiteral("En stock seules");
    return parties.isEmpty() ? QStringLiteral("Tous les produits") : parties.join(QStringLiteral(" | "));
}
