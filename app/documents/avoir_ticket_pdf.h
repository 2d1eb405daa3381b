#pragma once

#include "models/avoir.h"
#include "models/config_cave.h"
#include "models/produit_non_livre.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace DocumentsPdf {

// The credit-note ticket: 58 or 80 mm wide, as tall as its content, `margeMm` on all four
// sides; font name and base size (sizes scale by taille / 8) from the printer settings.
// The amount is the note's full amount, whatever was paid out of it.
QByteArray genererAvoirTicketPdf(const Avoir& avoir, const ConfigCave& config, const QString& formatPapier,
                                 const QString& piedTicket, const QString& police, double margeMm, double taille);

// The products still owed to clients over a period, one line each with the quantity left:
// the closing ticket's page (58 or 80 mm, 10 pt margins), default font, fixed sizes, no logo.
QByteArray genererProduitsNonLivresTicketPdf(const QList<ProduitNonLivre>& produits, const QDate& debut,
                                             const QDate& fin, const ConfigCave& config,
                                             const QString& formatPapier, const QString& piedTicket);

} // namespace DocumentsPdf
