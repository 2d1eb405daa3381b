#pragma once

#include <QString>
#include <QStringList>

// A statement with `:name` parameters turned into one with positional `?` markers.
// Quoted texts, quoted identifiers and comments are left alone, and so are `::` and the
// assignment operator `:=`. The same name may appear several times; each place becomes
// its own marker, listed in `noms` in order.
struct RequeteNommee {
    QString sql;
    QStringList noms;

    static RequeteNommee analyser(const QString& sql);
};

// Whether a statement only reads (SELECT, SHOW, DESCRIBE, EXPLAIN, a WITH query): such a
// statement may be sent again after a connection broke while it ran.
bool estLectureSeule(const QString& sql);
