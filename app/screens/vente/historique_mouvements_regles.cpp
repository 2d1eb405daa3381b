/*
 * Adds up the debits and créances of a list of client movements and builds the texts shown or
 * printed with them.
 */
#include "screens/vente/historique_mouvements_regles.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "core/utils/nom_fichier.h"

namespace HistoriqueMouvementsRegles {

Totaux totaux(const QList<MouvementClient>& mouvements)
{
    // Each line as its statement prints it, at the centime: the totals are their sums.
    Montant debit, creance;
    for (const MouvementClient& m : mouvements) {
        debit += Montant(m.debit);
        creance += Montant(m.creance);
    }
    return {debit.valeur(), creance.valeur()};
}

QString libelleBadge(const QString& type)
{
    if (type == QStringLiteral("vente")) return QStringLiteral("Vente");
    if (type == QStringLiteral("versement")) return QStringLiteral("Versement");
    if (type == QStringLiteral("solde")) return QStringLiteral("Solde");
    // An empty or unknown type also ends here, so a new type needs its own test above.
    return QStringLiteral("Retour");
}

QString prefixeReleve(const QString& nomClient)
{
    return QStringLiteral("Mouvements_") + nomFichierSur(nomClient);
}

QString contenuChoix(qsizetype nombre, const QString& nomClient, const QDate& du, const QDate& au)
{
    // One arg call with all four texts fills the markers in a single pass: a "%3" inside the
    // client's name stays as typed instead of taking the date.
    return QStringLiteral("%1 mouvement(s) — %2\n%3 → %4")
        .arg(QString::number(nombre), nomClient, Formatters::date(du), Formatters::date(au));
}

} // namespace HistoriqueMouvementsRegles
