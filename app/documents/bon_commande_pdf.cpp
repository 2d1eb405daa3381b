#include "documents/bon_commande_pdf.h"

// First version: the number only; the document comes next.

QByteArray BonCommandePdf::generer(const StockAppro&, const ConfigCave&) { return {}; }

QString BonCommandePdf::numero(int approId)
{
    return QStringLiteral("BC-") + QStringLiteral("%1").arg(approId, 6, 10, QLatin1Char('0'));
}
