#pragma once

#include "models/recu_vente_data.h"

#include <QByteArray>
#include <QImage>
#include <QMarginsF>
#include <QString>

namespace DocumentsPdf {

// The page of a ticket PDF: 58 mm wide when the paper setting is exactly "58", else 80 mm;
// as tall as its content. Margins in points: top, bottom and left `margeMm`, right
// `margeDroiteMm`.
struct FormatTicket {
    qreal largeurPt = 0;
    QMarginsF margesPt;
};
FormatTicket _formatTicket(const QString& formatPapier, double margeMm, double margeDroiteMm);

// The receipt of one sale as a one-page ticket PDF for a 58 or 80 mm roll, from the printer
// settings of the PC: paper, footer (empty: none), font name, margins in mm and base size
// (every size scales by taille / 8). Throws an Erreur when the document cannot be made.
QByteArray genererVenteTicketPdf(const RecuVenteData& data, const QString& formatPapier, const QString& piedTicket,
                                 const QString& police, double margeDroiteMm, double margeMm, double taille);

// An estimate in points of a text's width, so that a totals line can choose between one row
// and two lines without measuring: per code point 0.56 for a digit, 0.28 for a space or a
// no-break space, else 0.66 in bold and 0.60 in regular; times the size.
double _largeurEstimee(const QString& texte, double taille, bool gras = true);

} // namespace DocumentsPdf
