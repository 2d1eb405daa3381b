/*
 * Decides which supplier transactions pass the filters and words the texts shown around them,
 * holding no state. `filtrer` gives positions in the whole list instead of copies, and `extraire`
 * turns these back into entries. `estPaiement` holds the test for a payment, which the label here
 * and the card colours share.
 */
#include "screens/fournisseur/onglets/versements_regles.h"

namespace VersementsRegles {

bool retenue(const FournisseurTransaction& entree, const FiltresVersements& filtres)
{
    if (filtres.fournisseurId && entree.fournisseur_id != *filtres.fournisseurId) return false;
    if (!filtres.type.isEmpty() && entree.type != filtres.type) return false;
    // Compared on the day and the time as read: no time-zone conversion per entry, which a
    // list of tens of thousands would pay at every filter change.
    const QDate jour = entree.created_at.date();
    if (filtres.du.isValid() && jour < filtres.du) return false;
    if (filtres.au.isValid()) {
        static const QTime derniereSeconde(23, 59, 59);
        // With `au` on 10 March, an entry of 10 March at 23:59:59 passes and one of 11 March at
        // 00:00:00 does not.
        if (jour > filtres.au || (jour == filtres.au && entree.created_at.time() > derniereSeconde)) return false;
    }
    return true;
}

QList<int> filtrer(const QList<FournisseurTransaction>& entrees, const FiltresVersements& filtres)
{
    QList<int> positions;
    positions.reserve(entrees.size());
    // Walked from first to last, so the positions come out ascending, which the tab's binary
    // search for opened cards relies on.
    for (int i = 0; i < entrees.size(); ++i)
        if (retenue(entrees.at(i), filtres)) positions.append(i);
    return positions;
}

QList<FournisseurTransaction> extraire(const QList<FournisseurTransaction>& entrees, const QList<int>& positions)
{
    QList<FournisseurTransaction> liste;
    liste.reserve(positions.size());
    // The positions must come from this same list: `at` requires an index within it.
    for (int p : positions) liste.append(entrees.at(p));
    return liste;
}

QString compteur(qsizetype retenues, qsizetype total)
{
    return QStringLiteral("%1 / %2").arg(retenues).arg(total);
}

bool estPaiement(const QString& type)
{
    return type == QStringLiteral("paiement");
}

QString libelleType(const QString& type)
{
    if (estPaiement(type)) return QStringLiteral("Paiement");
    return type == QStringLiteral("annulation") ? QStringLiteral("Annulation") : QStringLiteral("Débit");
}

QString nomAffiche(const QString& nom)
{
    return nom.isEmpty() ? QStringLiteral("Fournisseur inconnu") : nom;
}

QString motifAffiche(const QString& motif)
{
    return motif.isEmpty() ? QStringLiteral("—") : motif;
}

QString listeVide(bool filtreActif)
{
    return filtreActif ? QStringLiteral("Aucune transaction pour ces critères")
                       : QStringLiteral("Aucune transaction enregistrée");
}

QString contenuChoix(qsizetype n)
{
    return QStringLiteral("%1 transaction(s)").arg(n);
}

} // namespace VersementsRegles
