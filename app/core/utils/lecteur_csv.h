#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QStringList>

// Reads a delimited text file (RFC 4180): the records of `octets`, each the list of its
// values as written (not trimmed), the separator given (";" for the program's own files, ","
// for others). Strict UTF-8 (any invalid sequence refuses the file), a leading byte-order
// mark dropped, CR LF and LF ending a record, a line break or a separator inside quotes kept
// in the value, "" inside quotes read as one quote. A quote still open at the end refuses the
// file. Throws an Erreur whose message says why.
namespace LecteurCsv {
QList<QStringList> lire(const QByteArray& octets, QChar separateur = QLatin1Char(';'));
}
