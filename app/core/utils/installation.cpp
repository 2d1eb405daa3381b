/*
 * Builds the program's paths as text from one root, which is worked out again on each call, so a
 * changed environment variable applies at once. Most methods only compute a path; the tools folder
 * and the security settings also depend on which files exist, and only assurerDossier creates
 * anything.
 */
#include "core/utils/installation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString Installation::racine()
{
    const QString variable = qEnvironmentVariable("TARMELON_RACINE").trimmed();
    // A relative value is resolved against the current working directory.
    if (!variable.isEmpty()) return QDir::cleanPath(QDir(variable).absolutePath());
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/tarmelon"));
}

QString Installation::chemin(const QString& relatif)
{
    return QDir::cleanPath(racine() + QLatin1Char('/') + relatif);
}

QString Installation::dossierConfig() { return chemin(QStringLiteral("config")); }
QString Installation::dossierSauvegardes() { return chemin(QStringLiteral("backups")); }
QString Installation::dossierExports() { return chemin(QStringLiteral("exports")); }
QString Installation::dossierMigrations() { return chemin(QStringLiteral("sql/migrations")); }
QString Installation::dossierJournaux() { return chemin(QStringLiteral("logs")); }

QString Installation::dossierOutilsMysql()
{
    const QString propre = chemin(QStringLiteral("mysql/bin"));
    // One client program found is enough to choose this folder; the others may be absent from it.
    if (QFileInfo::exists(propre + QStringLiteral("/mariadb"))
        || QFileInfo::exists(propre + QStringLiteral("/mariadb-dump"))
        || QFileInfo::exists(propre + QStringLiteral("/mysql")))
        return propre;
    return QStringLiteral("/usr/bin");
}

QString Installation::fichierIdentifiantsInstallation()
{
    return chemin(QStringLiteral("config/db_creds.json"));
}

QString Installation::fichierAutoriteCertification()
{
    return chemin(QStringLiteral("mysql/ssl/ca.pem"));
}

QString Installation::fichierServeursConnus()
{
    return chemin(QStringLiteral("config/serveurs_connus.txt"));
}

// Writes just one of the two arguments; the other keeps what the caller put in it.
void Installation::completerSecurite(QString& fichierAutorite, QString& fichierServeursConnus)
{
    const QString autorite = fichierAutoriteCertification();
    if (QFileInfo::exists(autorite))
        fichierAutorite = autorite;
    else
        fichierServeursConnus = Installation::fichierServeursConnus();
}

QString Installation::assurerDossier(const QString& relatif)
{
    const QString dossier = chemin(relatif);
    // Creates missing parents too, and an existing folder is no error, so repeated calls are fine.
    QDir().mkpath(dossier);
    return dossier;
}
