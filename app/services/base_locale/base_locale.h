#pragma once

#include <QString>

// The local base of a stand-alone tablet, which works on its own data instead of the shop's
// server. This version never opens a local base: no path leads here, and every member throws
// Erreur("Base locale indisponible sur ce poste.") if it is called.
class BaseLocale {
public:
    BaseLocale() = delete;

    static void ouvrir();
    static QString chemin();
    // Replaces the base's file by the file at `chemin` (a restore on the tablet).
    static void remplacerFichier(const QString& chemin);

    // Throws the refusal that every operation on the local base gives here.
    [[noreturn]] static void indisponible();
};
