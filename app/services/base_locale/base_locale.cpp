/*
 * Refuses every local-base operation: each member goes through indisponible(), whose throw is why
 * chemin() needs no return.
 */
#include "services/base_locale/base_locale.h"

#include "core/utils/erreur.h"

void BaseLocale::indisponible()
{
    throw Erreur(QStringLiteral("Base locale indisponible sur ce poste."));
}

void BaseLocale::ouvrir()
{
    indisponible();
}

QString BaseLocale::chemin()
{
    indisponible();
}

void BaseLocale::remplacerFichier(const QString&)
{
    indisponible();
}
