/*
 * Keeps this PC's station id under one preferences key; a stored value that does not convert to an
 * integer counts as unset.
 */
#include "services/base/poste_local_service.h"

#include "core/utils/preferences.h"

std::optional<int> PosteLocalService::getPosteAssigne()
{
    bool ok = false;
    const int id = Preferences::valeur(cle).toInt(&ok);
    if (!ok || id == 0) return std::nullopt;
    return id;
}

bool PosteLocalService::assigner(int posteId)
{
    return Preferences::ecrire(cle, posteId);
}

bool PosteLocalService::retirerAssignation()
{
    return Preferences::supprimer(cle);
}
