#pragma once

#include <QString>

#include <optional>

// The server's refusal of a value that its column cannot hold, in French and naming the
// field: 1264 ("Out of range value for column 'montant_total'") reads "Montant total trop
// grand : …", 1406 ("Data too long for column 'nom'") "Nom trop long : …". None for any
// other refusal. A column outside the known names is named as the server wrote it. A text cut
// in its bytes (texteTropLongEnOctets) reads as too long.
std::optional<QString> messageValeurHorsColonne(unsigned int code, const QString& texteServeur);

// Whether a refusal is a text cut at its column's size in bytes: the server keeps the bytes
// that fit, and a character cut in two makes it an "Incorrect string value" (1366) instead of
// "Data too long" (1406). Both are a text too long for its column; a TEXT column counts bytes
// (65 535), which an accented letter takes two of.
bool texteTropLongEnOctets(unsigned int code, const QString& texteServeur);

// The column a refusal's text names: "… for column 'telephone' at row 1" or "… for column
// `base`.`table`.`colonne` at row 1" give the column's own name; empty when none is named.
QString colonneRefusee(const QString& texteServeur);

// Whether a refusal's code concerns one value of a column (too long, out of range, incorrect).
inline bool estRefusDeValeur(unsigned int code) { return code == 1264 || code == 1406 || code == 1366; }

// Whether a refusal's code is one of those.
inline bool estValeurHorsColonne(unsigned int code) { return code == 1264 || code == 1406; }
