/*
 * Refuses both imports through BaseLocale::indisponible(), without looking at the path or the
 * texts.
 */
#include "services/base_locale/sauvegarde_sql.h"

#include "services/base_locale/base_locale.h"

void SauvegardeSql::importer(const QString&)
{
    BaseLocale::indisponible();
}

void SauvegardeSql::importerTextes(const QStringList&, const QString&)
{
    BaseLocale::indisponible();
}
