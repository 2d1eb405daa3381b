/*
 * Groups the loaded counts into cards, adds up the progress of both members of a pair, and decides
 * from the occupied stocks whether a new count is blocked, leaving the pairing and occupation
 * rules to commandes_inventaire.
 */
#include "screens/stock/onglets/entrees_inventaire.h"

#include "screens/stock/onglets/commandes_inventaire.h"

#include <QSet>

int EntreeInventaire::nbSaisies() const
{
    return inventaire.nbLignesSaisies() + (magasin ? magasin->nbLignesSaisies() : 0);
}

int EntreeInventaire::nbLignes() const
{
    return int(inventaire.lignes.size()) + (magasin ? int(magasin->lignes.size()) : 0);
}

namespace entrees_inventaire {

QList<EntreeInventaire> entrees(const QList<StockInventaire>& inventaires)
{
    QSet<int> vus;
    QList<EntreeInventaire> resultat;
    for (const StockInventaire& i : inventaires) {
        // Skips a count already placed as the partner of an earlier one: for A and B paired,
        // meeting A records both ids, so B adds no second card. A repeated id is dropped the same
        // way.
        if (vus.contains(i.id)) continue;
        vus.insert(i.id);
        const std::optional<StockInventaire> autre = commandes_inventaire::partenaire(inventaires, i);
        if (!autre) {
            resultat.append({i, std::nullopt});
            continue;
        }
        vus.insert(autre->id);
        // The member that is not the warehouse's is taken as the shop side.
        if (i.origine_stock == QLatin1String("magasin"))
            resultat.append({*autre, i});
        else
            resultat.append({i, *autre});
    }
    return resultat;
}

bool creationBloquee(const QList<StockInventaire>& inventaires, bool magasinActif)
{
    const commandes_inventaire::Occupation o = commandes_inventaire::occupation(inventaires);
    return magasinActif ? (o.boutique && o.magasin) : o.boutique;
}

} // namespace entrees_inventaire
