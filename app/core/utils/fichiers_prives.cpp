/*
 * Prepares a folder reserved for its owner.
 */
#include "core/utils/fichiers_prives.h"

#include <QDir>
#include <QFile>

bool preparerDossierPrive(const QString& dossier)
{
    // mkpath also succeeds on an existing folder, whose permissions are then reset.
    return QDir().mkpath(dossier) && QFile::setPermissions(dossier, droitsDossierPrive);
}
