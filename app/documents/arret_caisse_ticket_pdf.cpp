#include "documents/arret_caisse_ticket_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/utils/erreur.h"

namespace DocumentsPdf {

FormatTicket _formatTicket(const QString& formatPapier)
{
    return {MiseEnPage::mm(formatPapier == QStringLiteral("58") ? 58 : 80), QMarginsF(10, 10, 10, 10)};
}

QByteArray genererArretCaisseTicketPdf(const ArretCaisseTicketData&, const ConfigCave&, const QString&,
                                       const QString&)
{
    throw Erreur(QStringLiteral("le ticket PDF n'a pas pu être créé"));
}

} // namespace DocumentsPdf
