#include "documents/recu_vente_pdf.h"

#include "core/utils/erreur.h"

namespace DocumentsPdf {

QByteArray genererRecuPdf(const RecuVenteData&)
{
    throw Erreur(QStringLiteral("la facture PDF n'a pas pu être créée"));
}

} // namespace DocumentsPdf
