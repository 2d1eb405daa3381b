#pragma once

#include "models/arret_caisse_ticket_data.h"
#include "models/avoir.h"
#include "models/config_cave.h"
#include "models/produit_non_livre.h"
#include "models/recu_vente_data.h"
#include "services/peripheriques/ticket_printer_config.h"
#include "services/peripheriques/transports_impression.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The ESC/POS tickets sent to a network or Bluetooth printer.
struct GenerateursTicketEscPos {
    std::function<QByteArray(const RecuVenteData&, const TicketPrinterConfig&)> vente;
    std::function<QByteArray(const ArretCaisseTicketData&, const ConfigCave&, const TicketPrinterConfig&)> arretCaisse;
    std::function<QByteArray(const Avoir&, const ConfigCave&, const TicketPrinterConfig&)> avoir;
    std::function<QByteArray(const QList<ProduitNonLivre>&, const QDate&, const QDate&, const ConfigCave&,
                             const TicketPrinterConfig&)>
        produitsNonLivres;
    std::function<QByteArray(const QString& nomBoutique, const TicketPrinterConfig&)> test;
};

// The ticket PDFs that the "usb" connection prints on a system printer. A document whose
// builder is not given cannot be printed that way, and the print says so.
struct GenerateursTicketPdf {
    std::function<QByteArray(const RecuVenteData&, const TicketPrinterConfig&)> vente;
    std::function<QByteArray(const ArretCaisseTicketData&, const ConfigCave&, const TicketPrinterConfig&)> arretCaisse;
    std::function<QByteArray(const Avoir&, const ConfigCave&, const TicketPrinterConfig&)> avoir;
    std::function<QByteArray(const QList<ProduitNonLivre>&, const QDate&, const QDate&, const ConfigCave&,
                             const TicketPrinterConfig&)>
        produitsNonLivres;
};

// The two printer test documents as PDF: the ticket printer's page (58 or 80 mm wide) and
// the secondary printer's (A5 when the format is "A5", else A4).
struct GenerateursPagesTest {
    std::function<QByteArray(const QString& nomBoutique, const TicketPrinterConfig& reglages)> ticket;
    std::function<QByteArray(const QString& nomBoutique, const QString& format)> pageSecondaire;
};

// What the tickets are made of. The document layer builds them (`documentsTicket`,
// documents/documents_ticket) and the start-up installs them once, before any print
// (`TicketPrinterService::installerDocuments`): this service sits below the documents.
// A print whose document is missing answers that it is not available on this PC.
struct DocumentsTicket {
    GenerateursTicketEscPos escpos;
    GenerateursTicketPdf pdf;
    GenerateursPagesTest pagesTest;
};

// What the printing goes through, composed once at start-up (tests give fakes). Without
// a composition: the system's printers and Bluetooth, and the installed ticket PDFs.
struct CompositionImpression {
    std::shared_ptr<PontImpression> pont;
    std::shared_ptr<PiloteBluetooth> bluetooth;
    DelaisImpression delais;
    GenerateursTicketPdf pdf;
};

// The one road of every ticket to the ticket printer of this PC, the printer lists and the
// printer tests. The prints read the printer settings, refuse when ticket printing is off,
// and send ESC/POS bytes over the network or Bluetooth, or a ticket PDF to a system
// printer ("usb"). Every call is synchronous (screens run it through lancerTache), bounded
// in time and never throws: a print answers none on success, else the French message to
// show; the lists answer empty on failure. Whether to queue a ticket for another PC
// instead is the caller's choice: these always print here.
class TicketPrinterService {
public:
    // The printer settings shared by the whole process, loaded at the first read and kept
    // until viderCache(). Safe from any thread; throws an Erreur when the preferences file
    // cannot be read (the cache stays empty).
    static std::shared_ptr<const TicketPrinterConfig> config();
    static void viderCache();

    static std::optional<QString> imprimerVente(const RecuVenteData& recu);
    static std::optional<QString> imprimerArretCaisse(const ArretCaisseTicketData& arret, const ConfigCave& config);
    static std::optional<QString> imprimerAvoir(const Avoir& avoir, const ConfigCave& config);
    static std::optional<QString> imprimerProduitsNonLivres(const QList<ProduitNonLivre>& produits,
                                                            const QDate& debut, const QDate& fin,
                                                            const ConfigCave& config);
    static std::optional<QString> testerImpression(const QString& nomBoutique);
    // Prints the A4/A5 test page on the secondary printer, even when ticket printing is off.
    static std::optional<QString> testerFactureSecondaire(const QString& nomBoutique);

    // The system's printers without the virtual ones (PDF and XPS writers, fax…).
    static QStringList listerImprimantesUsb();
    // The Bluetooth devices paired with this PC.
    static QList<AppareilBluetooth> scannerBluetooth();

    // The transports, also used by the cash drawer.
    static std::optional<QString> _envoyerWifi(const QByteArray& octets, const TicketPrinterConfig& reglages);
    static std::optional<QString> _envoyerBluetooth(const QByteArray& octets, const TicketPrinterConfig& reglages);
    static std::optional<QString> _envoyerUsb(const QByteArray& pdf, const TicketPrinterConfig& reglages);
    // The drawer pulse as a raw job on the named system printer.
    static std::optional<QString> _envoyerUsbRaw(const QString& imprimante);

    // Replaces the transports and PDF builders; without a call, the system's are used.
    static void composer(CompositionImpression composition);
    static CompositionImpression composition();

    // The tickets' builders of the process, installed once at start-up (the test main does
    // too). Safe from any thread.
    static void installerDocuments(DocumentsTicket documents);
    static DocumentsTicket documents();

    TicketPrinterService() = delete;

private:
    static QByteArray _genererVenteEscPos(const RecuVenteData& recu);
    static QByteArray _genererArretCaisseEscPos(const ArretCaisseTicketData& arret, const ConfigCave& config);
    static QByteArray _genererAvoirEscPos(const Avoir& avoir, const ConfigCave& config);
    static QByteArray _genererProduitsNonLivresEscPos(const QList<ProduitNonLivre>& produits, const QDate& debut,
                                                      const QDate& fin, const ConfigCave& config);
    static QByteArray _genererTestEscPos(const QString& nomBoutique);
};
