/*
 * Turns a row of stock movements into a StockMouvement and gives the wording for its type. Reading
 * goes through a LectureLigne wrapped around the row; typeLabel then works on the stored code
 * alone, so the record keeps the raw type and the French label is worked out at display time.
 */
#include "models/stock_mouvement.h"

#include "models/lecture_ligne.h"

StockMouvement StockMouvement::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    StockMouvement m;
    // id, produit_id, produit_nom and produit_unite are not assigned below: they rest on this call
    // or keep their defaults.
    lireLigneProduit(l, m);
    m.type = l.valeur(QStringLiteral("type_mouvement"), QStringLiteral("type")).value_or(QString());
    m.quantite = l.decimal(QStringLiteral("quantite"));
    m.stock_avant = l.decimal(QStringLiteral("stock_avant"));
    m.stock_apres = l.decimal(QStringLiteral("stock_apres"));
    m.motif = l.texte(QStringLiteral("motif"));
    m.origine_stock = l.texte(QStringLiteral("origine_stock"), QStringLiteral("boutique"));
    m.retrait_id = l.entierOptionnel(QStringLiteral("retrait_id"));
    m.prix_unitaire_retrait = l.decimalOptionnel(QStringLiteral("prix_unitaire_retrait"));
    m.reference = l.valeur(QStringLiteral("reference"), QStringLiteral("ref_source")).value_or(QString());
    m.user_nom = l.texte(QStringLiteral("user_nom"));
    m.agent_texte = l.texte(QStringLiteral("agent_texte"));
    m.created_at = l.texte(QStringLiteral("created_at"));
    return m;
}

QString StockMouvement::typeLabel() const
{
    if (type == QLatin1String("entree")) return QStringLiteral("Entrée");
    if (type == QLatin1String("sortie")) return QStringLiteral("Sortie");
    if (type == QLatin1String("defectueux")) return QStringLiteral("Défectueux");
    if (type == QLatin1String("inventaire")) return QStringLiteral("Inventaire");
    if (type == QLatin1String("ajustement")) return QStringLiteral("Ajustement");
    // A code with no match above comes back untouched, so "entree_magasin" is shown as it is.
    return type;
}
