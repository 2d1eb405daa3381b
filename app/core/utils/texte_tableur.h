#pragma once

#include <QString>

// Texts written to a file that a spreadsheet opens. A cell beginning with "=", "+", "-", "@",
// a tab or a carriage return is read by the spreadsheet as a formula: a name typed in the
// shop must never run as one. Such a text is written behind a "'" and the import takes that
// "'" away again, so the two functions below are each other's inverse.
namespace TexteTableur {

// Whether a spreadsheet would take `texte` for a formula.
bool ressembleAFormule(const QString& texte);

// The text as written to a file: behind a "'" when it looks like a formula, or when it
// already begins with "'" before such a character (so that the import gives it back whole).
QString proteger(const QString& texte);

// The inverse: one leading "'" removed when what follows it is a protected text; any other
// text unchanged.
QString retirerProtection(const QString& texte);

} // namespace TexteTableur
