#pragma once

#include "services/donnees/lecteur_access.h"

#include <QtGlobal>

#include <chrono>

// The Access reader over mdbtools (`mdb-tables`, `mdb-export`, found on PATH). Each tool is
// started directly with an argument list (never a shell), its input closed, under
// LC_ALL=C.UTF-8; the file's path is made absolute, so no path is read as an option. The
// table comes as CSV ("," separator, dates and times "MM/dd/yyyy HH:mm:ss", binary fields
// left out), read as strict UTF-8 by LecteurCsv; an empty field is a NULL (mdbtools prints
// an empty text so too). A run that outlasts its time or writes more than its size is killed.
// mdbtools opens a password-protected .mdb without its password and cannot open an
// encrypted .accdb ("Couldn't open database." on its error output).
class LecteurMdbtools : public LecteurAccess {
public:
    struct Bornes {
        std::chrono::milliseconds duree{std::chrono::minutes(2)}; // one run of a tool
        qint64 octets = qint64(1) << 30;                         // its standard output
    };

    LecteurMdbtools() = default;
    explicit LecteurMdbtools(Bornes bornes) : bornes_(bornes) {}

    QStringList tables(const QString& chemin) const override;
    TableAccess exporter(const QString& chemin, const QString& table) const override;

private:
    Bornes bornes_;
};
