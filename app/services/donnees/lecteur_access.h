#pragma once

#include "core/utils/erreur.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// One value of an Access table as text, or none for a NULL. Dates come as
// "MM/dd/yyyy HH:mm:ss", numbers with a point.
using ValeurAccess = std::optional<QString>;
using LigneAccess = std::vector<ValeurAccess>;

// One table read from an Access file, held compactly: the column names once, then each row
// as the values of those columns in the same order. The sales tables of a shop hold a
// hundred thousand rows, so nothing is repeated per row.
struct TableAccess {
    QString nom;
    QStringList colonnes;
    std::vector<LigneAccess> lignes;

    // The place of a column, whatever its case; -1 when the table has none of that name.
    qsizetype colonne(QStringView nomColonne) const;
    // The value of a column in row `ligne`; none for a NULL or a column the table lacks.
    ValeurAccess valeur(std::size_t ligne, QStringView nomColonne) const;
};

// Why a reader could not give a table. `EchecOutil` carries the tool's own error text
// (trimmed); the other two a short French reason.
class ErreurLecteurAccess : public Erreur {
public:
    enum class Nature {
        OutilsAbsents, // the reading tools are not installed on this PC
        EchecOutil,    // a tool ended with an error of its own
        Illisible,     // a run stopped at its bounds, or an output that is not readable text
    };

    ErreurLecteurAccess(Nature nature, const QString& message) : Erreur(message), nature_(nature) {}
    Nature nature() const { return nature_; }

private:
    Nature nature_;
};

// Reads the tables of an Access file (.mdb, .accdb). Synchronous, for a worker thread;
// throws ErreurLecteurAccess. The real one is LecteurMdbtools; tests give a fake.
class LecteurAccess {
public:
    virtual ~LecteurAccess() = default;

    // The names of the file's user tables, as stored.
    virtual QStringList tables(const QString& chemin) const = 0;
    // The whole table `table` (a name as `tables` gives it): its columns and every row, in
    // the order the file gives them.
    virtual TableAccess exporter(const QString& chemin, const QString& table) const = 0;
};
