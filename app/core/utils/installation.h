#pragma once

#include <QString>

// The installation root and its folders. On the shop's PCs everything the program keeps
// outside the database lives below one folder; it is the environment variable
// TARMELON_RACINE when set, else a per-user folder (~/.local/share/tarmelon).
class Installation {
public:
    static QString racine();
    static QString chemin(const QString& relatif); // path below the root, not created

    static QString dossierConfig();      // config
    static QString dossierSauvegardes(); // backups
    static QString dossierExports();     // exports
    static QString dossierMigrations();  // sql/migrations
    static QString dossierJournaux();    // logs
    // The MySQL client tools: mysql/bin under the root when it holds them, else the
    // system's own (the server script installs none of its own on Linux).
    static QString dossierOutilsMysql();

    // The installer's one-time file with the database passwords.
    static QString fichierIdentifiantsInstallation();
    // The shop's certificate authority, when this installation holds it.
    static QString fichierAutoriteCertification();
    // Without that authority: the certificates of the servers this PC has logged in to.
    static QString fichierServeursConnus();
    // The connection settings' part that depends on the installation: the authority when
    // present, else the servers known to this PC.
    static void completerSecurite(QString& fichierAutorite, QString& fichierServeursConnus);

    // Creates a folder below the root if needed and returns its path.
    static QString assurerDossier(const QString& relatif);
};
