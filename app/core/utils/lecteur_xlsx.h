#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// Reads an .xlsx workbook held in memory (nothing goes to disk): the rows of its first sheet
// (the first of the workbook's list, found through its relations), each the texts of its
// cells by column from A, trimmed; an absent cell or one without value is an empty text;
// whole numbers are written without ".0". Throws an Erreur whose message says why when the
// workbook cannot be read (damaged, no sheet, entries too many, too large or too compressed).
namespace LecteurXlsx {
QList<QStringList> lirePremiereFeuille(const QByteArray& octets);
// The same, adding to `octetsDecompresses` every byte inflated as it comes, so that a refused
// workbook still tells what it cost before it was stopped.
QList<QStringList> lirePremiereFeuille(const QByteArray& octets, qint64& octetsDecompresses);
}
