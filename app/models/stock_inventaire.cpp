/*
 * Rebuilds a stock count from its row and its line rows, values the gap found on a line and tells
 * how many lines have been counted. A line's `stock_reel` without a value means not yet counted,
 * which differs from a count of 0; the gap and the progress figure both rest on that difference.
 */
#include "models/stock_inventaire.h"

#include "core/utils/erreur.h"
#include "models/lecture_ligne.h"

StockInventaireLigne StockInventaireLigne::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    StockInventaireLigne x;
    lireLigneProduit(l, x);
    // Unlike the count below, an unreadable theoretical stock becomes 0.
    x.stock_theorique = l.decimal(QStringLiteral("stock_theorique"), QStringLiteral("qte_systeme"));
    x.prix_achat_moyen = l.decimal(QStringLiteral("prix_achat_moyen"));
    // A stored count that cannot be read stays uncounted; it does not fall back on the other key.
    if (const ValeurTexte compte = l.valeur(QStringLiteral("stock_reel"), QStringLiteral("qte_comptee")))
        x.stock_reel = LectureLigne::lireDecimal(*compte);
    x.categorie = l.texte(QStringLiteral("categorie"));
    x.etage = l.texte(QStringLiteral("etage"));
    x.etage_magasin = l.texte(QStringLiteral("etage_magasin"));
    return x;
}

double StockInventaireLigne::valeurEcart() const
{
    // An uncounted line takes its theoretical stock as the count, so its gap is worth 0. With 10
    // expected, 8 counted and a price of 500, the result is -1000: negative means stock is
    // missing.
    return (stock_reel.value_or(stock_theorique) - stock_theorique) * prix_achat_moyen;
}

StockInventaire StockInventaire::fromJson(const LigneSql& ligne, const QList<LigneSql>& lignes)
{
    // Refused first: lines are taken from the `lignes` argument alone, and a value in the row
    // would otherwise be ignored unnoticed.
    if (!ligne.estNul(QStringLiteral("lignes")))
        throw Erreur(QStringLiteral("Impossible de lire l'inventaire : ses lignes doivent être données une à une."));
    const LectureLigne l(ligne);
    StockInventaire inv;
    inv.id = l.entier(QStringLiteral("id"));
    inv.statut = l.texte(QStringLiteral("statut"), QStringLiteral("en_cours"));
    inv.origine_stock = l.texte(QStringLiteral("origine_stock"), QStringLiteral("boutique"));
    inv.date_debut = l.texteDate(QStringLiteral("created_at"), QStringLiteral("date_debut"));
    inv.cloture_at = l.valeur(QStringLiteral("cloture_at"));
    inv.notes = l.texte(QStringLiteral("notes"));
    inv.created_by_nom = l.texte(QStringLiteral("created_by_nom"));
    for (const LigneSql& x : lignes) inv.lignes.append(StockInventaireLigne::fromJson(x));
    // None when NULL or unreadable, where entier would give a 0 that looks like a group's id.
    inv.groupe_id = l.entierOptionnel(QStringLiteral("groupe_id"));
    return inv;
}

int StockInventaire::nbLignesSaisies() const
{
    int n = 0;
    // Tests that a count is present, not its value, so a product counted at 0 is included.
    for (const StockInventaireLigne& x : lignes)
        if (x.stock_reel) ++n;
    return n;
}
