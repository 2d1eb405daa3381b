#pragma once

#include <QString>
#include <QVariant>

// The preferences of this PC (session, server host, printer settings, intervals…),
// kept in config/preferences.ini below the installation root. Safe from any thread:
// every call opens its own view of the file.
class Preferences {
public:
    static QString fichier();

    static bool contient(const QString& cle);
    static QVariant valeur(const QString& cle, const QVariant& defaut = {});
    static QString texte(const QString& cle, const QString& defaut = {});
    // Both answer whether the file now holds the change: false when it could not be
    // written (read-only file or folder, full disk); the reason goes to the debug output.
    static bool ecrire(const QString& cle, const QVariant& valeur);
    static bool supprimer(const QString& cle);
};
