/*
 * Sends the pulse that opens the cash drawer, on the drawer's own serial port or through the route
 * matching the printer's connection type. A drawer switched off in the settings counts as success.
 */
#include "services/peripheriques/tiroir_caisse.h"

#include "core/escpos/escpos_builder.h"
#include "core/utils/erreur.h"
#include "services/peripheriques/port_serie.h"

std::optional<QString> TiroirCaisse::ouvrir(const TicketPrinterConfig& r, const RoutesTiroir& routes)
{
    try {
        if (!r.tiroirActif) return std::nullopt;
        const QByteArray impulsion = EscPosBuilder::impulsionTiroir();
        if (!r.tiroirViaImprimante) return PortsSerie::envoyer(r.tiroirPort, 9600, impulsion);
        const RoutesTiroir::Route* route = nullptr;
        if (r.typeConnexion == QStringLiteral("wifi")) route = &routes.wifi;
        else if (r.typeConnexion == QStringLiteral("bluetooth")) route = &routes.bluetooth;
        else if (r.typeConnexion == QStringLiteral("usb")) route = &routes.usb;
        // An unknown connection type leaves the pointer null, and a matched route may be an empty
        // std::function, which would throw if called.
        if (!route || !*route)
            return QStringLiteral("Tiroir non pilotable — vérifiez la configuration de l'imprimante, ou passez en "
                                  "\"Port COM direct\".");
        return (*route)(impulsion, r);
    } catch (const std::exception& e) {
        return QStringLiteral("Erreur tiroir : ") + messageErreur(e);
    } catch (...) {
        return QStringLiteral("Erreur tiroir : erreur inattendue");
    }
}
