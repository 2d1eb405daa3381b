#pragma once

#include "core/sql/resultat_sql.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// Results that did not come from MariaDB (the answers of a paired tablet) made to read like
// the server's: every value turned into the text that the MySQL text protocol would give.

// The text of a value: null stays null; a text as it is; an integer in decimal digits; a
// real without fraction below 10^15 as that integer ("2", "-0.0" gives "0"); another real
// rounded to 6 decimals and written in its shortest form with at least one decimal (0.3,
// 1000000.0, 1000000000000000.0), in exponent form from 10^21 (1e+21, 1e+300); NaN "NaN",
// infinities "Infinity" and "-Infinity"; bytes as UTF-8 (malformed sequences replaced);
// a boolean "true" or "false"; anything else its ordinary text.
ValeurTexte valeurEnTexte(const QVariant& valeur);

// One row from its columns and values, in the given order.
LigneSql ligneLocale(const QList<QPair<QString, QVariant>>& colonnes);

// A result with rows (no affected rows, no id) or without rows.
ResultatSql resultatLocal(const QList<QList<QPair<QString, QVariant>>>& lignes);
ResultatSql resultatLocal(quint64 lignesTouchees, quint64 idInsere);
