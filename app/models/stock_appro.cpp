/*
 * Rebuilds a supplier order from its own row and a separate list of line rows. Each line takes its
 * product part from lireLigneProduit, then adds its quantities and price.
 */
#include "models/stock_appro.h"

#include "core/utils/erreur.h"
#include "models/lecture_ligne.h"

StockApproLigne StockApproLigne::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    StockApproLigne x;
    lireLigneProduit(l, x);
    // `qte_commandee` serves when `quantite` is absent or NULL; a stored 0 is kept.
    x.quantite = l.decimal(QStringLiteral("quantite"), QStringLiteral("qte_commandee"));
    x.qte_recue = l.decimal(QStringLiteral("qte_recue"));
    x.prix_unitaire = l.decimal(QStringLiteral("prix_unitaire"));
    return x;
}

StockAppro StockAppro::fromJson(const LigneSql& ligne, const QList<LigneSql>& lignes)
{
    // Tested before anything is read, so an order is never returned with such embedded lines
    // silently dropped.
    if (!ligne.estNul(QStringLiteral("lignes")))
        throw Erreur(QStringLiteral("Impossible de lire la commande : ses lignes doivent être données une à une."));
    const LectureLigne l(ligne);
    StockAppro a;
    a.id = l.entier(QStringLiteral("id"));
    a.fournisseur_id = l.entierOptionnel(QStringLiteral("fournisseur_id"));
    a.fournisseur_nom = l.texte(QStringLiteral("fournisseur_nom"));
    a.date_commande = l.texteDate(QStringLiteral("created_at"), QStringLiteral("date_commande"));
    a.notes = l.texte(QStringLiteral("notes"));
    a.statut = l.texte(QStringLiteral("statut"), QStringLiteral("en_attente"));
    // The total is taken from the row and not recomputed from the lines, so it holds even when
    // `lignes` is left empty.
    a.montant_total = l.decimal(QStringLiteral("montant_total"), QStringLiteral("total_ht"));
    a.cree_par_nom = l.texte(QStringLiteral("cree_par_nom"));
    for (const LigneSql& x : lignes) a.lignes.append(StockApproLigne::fromJson(x));
    return a;
}
