#include "documents/arret_caisse_document.h"

#include "core/utils/erreur.h"

namespace DocumentsPdf {

QByteArray buildArretCaissePagePdf(const ArretCaisseTicketData&, bool, const ConfigCave&, const QFont&, const QFont&,
                                   bool)
{
    throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
}

QByteArray buildArretCaissePdf(const ArretHistorique& h, const ConfigCave& config, const QFont& regular,
                               const QFont& bold, bool a4)
{
    return buildArretCaissePagePdf(arretCaisseTicketDataFromHistorique(h), true, config, regular, bold, a4);
}

} // namespace DocumentsPdf
