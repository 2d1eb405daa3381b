/*
 * Reads a catalogue row into a StockProduit and answers two questions about it: how many days
 * remain before each expiry date, and whether shop stock is low. Both expiry methods share one
 * helper, so shop and warehouse dates are counted by the same rule. The day count depends on the
 * current time from Horloge, so it changes between calls on an unchanged product.
 */
#include "models/stock_produit.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

namespace {

std::optional<int> joursJusqua(const std::optional<QDateTime>& date)
{
    if (!date) return std::nullopt;
    constexpr qint64 msParJour = 86'400'000;
    // Integer division drops the part day: 36 hours ahead is 129,600,000 ms and gives 1, 36 hours
    // past gives -1, and 12 hours either side gives 0. A result of 0 therefore does not tell
    // whether the date has passed.
    return int(Horloge::maintenant().msecsTo(*date) / msParJour);
}

} // namespace

StockProduit StockProduit::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    StockProduit p;
    p.id = l.entier(QStringLiteral("id"));
    p.nom = l.texte(QStringLiteral("nom"));
    p.code_barre = l.texte(QStringLiteral("code_barre"));
    p.reference = l.texte(QStringLiteral("reference"));
    p.categorie = l.texte(QStringLiteral("categorie"), QStringLiteral("autre"));
    p.unite = l.texte(QStringLiteral("unite"), QStringLiteral("unité"));
    p.conditionnement = l.texte(QStringLiteral("conditionnement"));
    p.qte_par_colis = l.decimal(QStringLiteral("qte_par_colis"));
    p.prix_achat = l.decimal(QStringLiteral("prix_achat"));
    p.stock_actuel = l.decimal(QStringLiteral("stock_actuel"));
    p.stock_magasin = l.decimal(QStringLiteral("stock_magasin"));
    p.stock_minimum = l.decimal(QStringLiteral("stock_minimum"));
    p.pv_standard = l.decimal(QStringLiteral("pv_standard"));
    p.pv_special2 = l.decimal(QStringLiteral("pv_special2"));
    p.fournisseur_id = l.entierOptionnel(QStringLiteral("fournisseur_id"));
    p.origine = l.texte(QStringLiteral("origine"));
    p.vente_a_decouvert = l.drapeau(QStringLiteral("vente_a_decouvert"));
    p.vendu_au_poids = l.drapeau(QStringLiteral("vendu_au_poids"));
    p.code_balance = l.texte(QStringLiteral("code_balance"));
    p.date_peremption_boutique = l.dateHeure(QStringLiteral("date_peremption_boutique"));
    p.date_peremption_magasin = l.dateHeure(QStringLiteral("date_peremption_magasin"));
    p.etage = l.texte(QStringLiteral("etage"));
    p.etage_magasin = l.texte(QStringLiteral("etage_magasin"));
    return p;
}

std::optional<int> StockProduit::joursAvantPeremptionBoutique() const
{
    return joursJusqua(date_peremption_boutique);
}

std::optional<int> StockProduit::joursAvantPeremptionMagasin() const
{
    return joursJusqua(date_peremption_magasin);
}

bool produitEnAlerte(const StockProduit& produit, double seuilDefaut)
{
    // With a default of 5, a product at 5 with no minimum of its own is in alert, but with its own
    // minimum of 3 it is not.
    const double seuil = produit.stock_minimum > 0 ? produit.stock_minimum : seuilDefaut;
    return produit.stock_actuel <= seuil;
}
