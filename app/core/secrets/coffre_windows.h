#pragma once

#include <QString>

#include <optional>

// The back-up copy of the database passwords ("copie de secours"), one entry per key under
// the target "TARMELON/secours/<key>" for the user name "TARMELON", the value in UTF-8.
// On this platform the entries are files of their own, apart from the secure store:
// config/secours below the installation root (folder 0700, files 0600), one file per key.
// The operations never throw: failures give false or none, logged with "[Coffre]" except a
// missing entry.
class CoffreWindows {
public:
    static bool ecrire(const QString& cle, const QString& valeur);
    static std::optional<QString> lire(const QString& cle);

    static QString cible(const QString& cle); // "TARMELON/secours/" + cle
    static QString dossier();                 // where the entries are kept
};

// The back-up copy as the credentials vault uses it; CoffreWindows by default, another one
// in tests.
class CopieSecours {
public:
    virtual ~CopieSecours() = default;
    virtual bool ecrire(const QString& cle, const QString& valeur) = 0;
    virtual std::optional<QString> lire(const QString& cle) = 0;

    static CopieSecours& coffreWindows();
};
