/*
 * Decides, on integer centimes, whether a balance typed on a form replaces the stored one, and
 * holds the wording of the refusals and of the account entries.
 */
#include "services/clients/edition_solde.h"

#include "core/utils/erreur.h"
#include "services/base/jeton_operation.h"

namespace EditionSolde {

QString messageSoldeChange() { return QStringLiteral("Le solde a changé entre-temps : rouvrez la fiche."); }

QString messageSansSoldeCharge()
{
    return QStringLiteral("Modification refusée : le solde chargé par la fiche n'a pas été transmis.");
}

QString motifOuverture() { return QStringLiteral("Solde d'ouverture"); }

QString motifModification() { return QStringLiteral("Solde modifié sur la fiche"); }

qint64 exigerSoldeCharge(const std::optional<qint64>& charge)
{
    if (!charge) throw Erreur(messageSansSoldeCharge());
    return *charge;
}

bool aEcrire(qint64 saisi, qint64 charge, qint64 stocke)
{
    // Tested first, so that an edit leaving the balance alone goes through even when the stored
    // one has moved.
    if (saisi == charge) return false;
    // Loaded 5000, typed 7000, stored 6000: refused, since writing 7000 would erase the 1000
    // recorded in between.
    if (stocke != charge) throw RienAEnregistrer(messageSoldeChange());
    return true;
}

} // namespace EditionSolde
