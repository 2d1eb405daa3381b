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
    static void ecrire(const QString& cle, const QVariant& valeur);
    static void supprimer(const QString& cle);
};
