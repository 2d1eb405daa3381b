/*
 * Keeps one station id under a single preference key; a value that is not an integer, or is 0,
 * reads as unassigned.
 */
#include "services/poste_local_service.h"

#include "core/utils/preferences.h"

std::optional<int> PosteLocalService::getPosteAssigne()
{
    bool ok = false;
    const int id = Preferences::valeur(cle).toInt(&ok);
    if (!ok || id == 0) return std::nullopt;
    return id;
}

void PosteLocalService::assigner(int posteId)
{
    Preferences::ecrire(cle, posteId);
}

void PosteLocalService::retirerAssignation()
{
    Preferences::supprimer(cle);
}
