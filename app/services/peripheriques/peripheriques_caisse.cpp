/*
 * Gives the screens one static entry point for the cash drawer, customer display, scale, payment
 * terminal and list of serial ports. Calls that depend on the settings read
 * TicketPrinterService::config() inside a try, because loading it can throw, and turn the
 * exception into that device's own result type with a French prefix. Port listing, port closing
 * and the two detections use no settings and pass straight through. No state is kept here.
 */
#include "services/peripheriques/peripheriques_caisse.h"

#include "core/escpos/escpos_builder.h"
#include "core/utils/erreur.h"
#include "services/peripheriques/port_serie.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "services/peripheriques/tiroir_caisse.h"

#include <QPromise>

namespace {

// Gives back a future that is already finished, so a failure met before anything is sent reaches
// the caller in the same form as a later one. The result has to be added before finish(), since a
// finished promise takes no more.
AfficheurClient::Resultat echecAfficheur(const std::exception& e)
{
    QPromise<std::optional<QString>> promesse;
    promesse.start();
    promesse.addResult(QStringLiteral("Erreur afficheur : ") + messageErreur(e));
    promesse.finish();
    return promesse.future();
}

} // namespace

QStringList PeripheriquesCaisse::listerPortsCom()
{
    return PortsSerie::listerPortsCom();
}

std::optional<QString> PeripheriquesCaisse::ouvrirTiroir()
{
    try {
        RoutesTiroir routes;
        routes.wifi = &TicketPrinterService::_envoyerWifi;
        routes.bluetooth = &TicketPrinterService::_envoyerBluetooth;
        // The bytes offered by the drawer code are ignored on this route: _envoyerUsbRaw() builds
        // the pulse itself and needs only the printer's name.
        routes.usb = [](const QByteArray&, const TicketPrinterConfig& r) {
            return TicketPrinterService::_envoyerUsbRaw(r.usbImprimante);
        };
        // The pointer returned by config() lives until the end of this statement, so the record
        // stays valid during the call even if viderCache() runs meanwhile.
        return TiroirCaisse::ouvrir(*TicketPrinterService::config(), routes);
    } catch (const std::exception& e) {
        return QStringLiteral("Erreur tiroir : ") + messageErreur(e);
    }
}

AfficheurClient::Resultat PeripheriquesCaisse::envoyerAfficheur(const QString& ligne1, const QString& ligne2,
                                                                bool centrer1, bool centrer2,
                                                                std::optional<double> montant)
{
    try {
        return AfficheurClient::envoyerAfficheur(*TicketPrinterService::config(),
                                                 EscPosBuilder::sansAccents(ligne1),
                                                 EscPosBuilder::sansAccents(ligne2), centrer1, centrer2, montant);
    } catch (const std::exception& e) {
        return echecAfficheur(e);
    }
}

AfficheurClient::Resultat PeripheriquesCaisse::testerAfficheur(const QString& nomBoutique)
{
    try {
        return AfficheurClient::testerAfficheur(*TicketPrinterService::config(),
                                                EscPosBuilder::sansAccents(nomBoutique));
    } catch (const std::exception& e) {
        return echecAfficheur(e);
    }
}

std::optional<QString> PeripheriquesCaisse::detecterAfficheur(const QString& port, int baud)
{
    return AfficheurClient::detecterAfficheur(port, baud);
}

void PeripheriquesCaisse::fermerPortAfficheur()
{
    AfficheurClient::fermerPortAfficheur();
}

PeseeBalance PeripheriquesCaisse::lireBalance()
{
    try {
        return BalanceService::lireBalance(*TicketPrinterService::config());
    } catch (const std::exception& e) {
        return {QStringLiteral("Erreur balance : ") + messageErreur(e), false, std::nullopt};
    }
}

TestBalance PeripheriquesCaisse::testerBalance()
{
    // Makes a real reading, so a settings failure comes back as a message here too; the third
    // member of the reading is dropped.
    const PeseeBalance lecture = lireBalance();
    return {lecture.message, lecture.ok};
}

ResultatTpe PeripheriquesCaisse::envoyerMontantTpe(double montant)
{
    try {
        return TpeService::envoyerMontantTpe(*TicketPrinterService::config(), montant);
    } catch (const std::exception& e) {
        return {false, QStringLiteral("Erreur TPE : ") + messageErreur(e), false};
    }
}

std::optional<QString> PeripheriquesCaisse::detecterTpe()
{
    return TpeService::detecterTpe();
}
