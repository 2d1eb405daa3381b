/*
 * Prints tickets and test pages, lists printers and paired Bluetooth devices, and carries the
 * drawer pulse to the ticket printer. A ticket print goes through distribuer(), which reads the
 * shared settings, builds ESC/POS bytes or a PDF according to the connection, and passes them to
 * the matching _envoyer function. Builders come from the installed documents, while the print
 * bridge, the Bluetooth driver, the delays and the ticket PDFs come from the composition. All of
 * these and the cached settings are shared between threads under one mutex and handed out as
 * copies or shared pointers. Prints return nothing on success and a French message on failure.
 */
#include "services/peripheriques/ticket_printer_service.h"

#include "core/escpos/escpos_builder.h"
#include "core/utils/erreur.h"

#include <QDebug>

#include <mutex>

namespace {
// Guards the variables below, down to `installes`. It is not recursive, so code that holds it must
// not call config(), composition() or documents().
std::mutex verrou;
std::shared_ptr<const TicketPrinterConfig> cache;
std::optional<CompositionImpression> compose;
bool composeParDefaut = false; // made by composition() from the system's and the installed PDFs
DocumentsTicket installes;

const QString titreTicket = QStringLiteral("TARMELON - Ticket");
const QString titreTiroir = QStringLiteral("TARMELON - Tiroir");

QString introuvable(const QString& nom) { return QStringLiteral("Imprimante \"%1\" introuvable").arg(nom); }

QString erreurImpression(const QString& raison) { return QStringLiteral("Erreur impression : ") + raison; }

// A ticket PDF builder that is not there.
[[noreturn]] void pdfIndisponible()
{
    throw Erreur(QStringLiteral("le ticket PDF de ce document n'est pas disponible sur ce poste"));
}

// A ticket builder of the document layer, or the failure of a print when none is installed.
template <class Generateur>
const Generateur& generateur(const Generateur& f)
{
    // Tested before the call so that the user reads a reason in French. The result refers to the
    // caller's object, which must outlive its use.
    if (!f) throw Erreur(QStringLiteral("le ticket de ce document n'est pas disponible sur ce poste"));
    return f;
}

// The dispatch shared by the prints: settings, switch, connection type, one guard.
template <class EscPos, class Pdf>
std::optional<QString> distribuer(EscPos escpos, Pdf pdf)
{
    try {
        // Holding this share keeps the record alive until the sender returns, even if viderCache()
        // runs meanwhile.
        const std::shared_ptr<const TicketPrinterConfig> r = TicketPrinterService::config();
        if (!r->actif) return QStringLiteral("Impression ticket désactivée");
        // Only the form that the connection needs is built: bytes for wifi and bluetooth, a PDF
        // for usb. A missing PDF builder therefore does not stop a network print.
        if (r->typeConnexion == QStringLiteral("wifi")) return TicketPrinterService::_envoyerWifi(escpos(*r), *r);
        if (r->typeConnexion == QStringLiteral("bluetooth"))
            return TicketPrinterService::_envoyerBluetooth(escpos(*r), *r);
        if (r->typeConnexion == QStringLiteral("usb")) return TicketPrinterService::_envoyerUsb(pdf(*r), *r);
        // The comparison respects case, so "WiFi" ends here.
        return QStringLiteral("Type de connexion inconnu");
    } catch (const std::exception& e) {
        qDebug().noquote() << "[IMPRESSION]" << messageErreur(e);
        // This prefix is for exceptions, such as unreadable settings or a missing builder; a
        // message returned by a sender passes through unchanged.
        return erreurImpression(messageErreur(e));
    } catch (...) {
        return erreurImpression(QStringLiteral("erreur inattendue"));
    }
}

// Virtual printers, compared in lower case inside the lower-cased name.
const QStringList imprimantesVirtuelles = {
    QStringLiteral("microsoft print to pdf"), QStringLiteral("microsoft xps document writer"),
    QStringLiteral("fax"),                    QStringLiteral("onenote"),
    QStringLiteral("send to onenote"),        QStringLiteral("adobe pdf"),
    QStringLiteral("cutepdf"),                QStringLiteral("pdfcreator"),
    QStringLiteral("fichier pdf"),            QStringLiteral("anydesk printer"),
    QStringLiteral("cups-pdf")};
} // namespace

// The file is read outside the lock, so a slow disk does not hold up the other users of the mutex.
// Two threads may both load it at first; the one that locks first stores its copy and both return
// that one. If loading throws, the cache stays empty and the next call tries again.
std::shared_ptr<const TicketPrinterConfig> TicketPrinterService::config()
{
    {
        std::lock_guard garde(verrou);
        if (cache) return cache;
    }
    auto charge = std::make_shared<const TicketPrinterConfig>(TicketPrinterConfig::charger());
    std::lock_guard garde(verrou);
    if (!cache) cache = std::move(charge);
    return cache;
}

// Makes the next config() read the file again. Records already handed out stay valid and unchanged
// for those who hold them.
void TicketPrinterService::viderCache()
{
    std::lock_guard garde(verrou);
    cache.reset();
}

void TicketPrinterService::composer(CompositionImpression composition)
{
    std::lock_guard garde(verrou);
    compose = std::move(composition);
    // Marks the composition as given from outside, so that installerDocuments() keeps it, along
    // with the PDF builders it carries.
    composeParDefaut = false;
}

CompositionImpression TicketPrinterService::composition()
{
    std::lock_guard garde(verrou);
    if (!compose) {
        // Reads `installes` directly, because documents() would lock the same mutex again. The
        // empty braces leave the third member, the delays, at its defaults.
        compose = CompositionImpression{pontImpressionSysteme(), piloteBluetoothSysteme(), {}, installes.pdf};
        composeParDefaut = true;
    }
    return *compose;
}

void TicketPrinterService::installerDocuments(DocumentsTicket documents)
{
    std::lock_guard garde(verrou);
    installes = std::move(documents);
    // A default composition made before took the PDFs of then: made again at the next print.
    if (composeParDefaut) compose.reset();
}

// Returns a copy, so builders run without the lock and a later installerDocuments() does not
// disturb a print under way.
DocumentsTicket TicketPrinterService::documents()
{
    std::lock_guard garde(verrou);
    return installes;
}

QByteArray TicketPrinterService::_genererVenteEscPos(const RecuVenteData& recu)
{
    // The temporary copies from documents() and config() last until the end of the statement, so
    // the references into them hold while the builder runs. An absent builder throws, which
    // distribuer() turns into a message.
    return generateur(documents().escpos.vente)(recu, *config());
}

QByteArray TicketPrinterService::_genererArretCaisseEscPos(const ArretCaisseTicketData& arret, const ConfigCave& c)
{
    return generateur(documents().escpos.arretCaisse)(arret, c, *config());
}

QByteArray TicketPrinterService::_genererAvoirEscPos(const Avoir& avoir, const ConfigCave& c)
{
    return generateur(documents().escpos.avoir)(avoir, c, *config());
}

QByteArray TicketPrinterService::_genererProduitsNonLivresEscPos(const QList<ProduitNonLivre>& produits,
                                                                 const QDate& debut, const QDate& fin,
                                                                 const ConfigCave& c)
{
    return generateur(documents().escpos.produitsNonLivres)(produits, debut, fin, c, *config());
}

QByteArray TicketPrinterService::_genererTestEscPos(const QString& nomBoutique)
{
    return generateur(documents().escpos.test)(nomBoutique, *config());
}

std::optional<QString> TicketPrinterService::imprimerVente(const RecuVenteData& recu)
{
    // distribuer() runs at most one of the two closures. The first ignores the record it is given,
    // as _genererVenteEscPos() asks config() itself.
    return distribuer([&](const TicketPrinterConfig&) { return _genererVenteEscPos(recu); },
                      [&](const TicketPrinterConfig& r) {
                          // Binding a reference to a member of the returned temporary keeps the
                          // whole copy alive until the closure ends.
                          const auto& f = composition().pdf.vente;
                          if (!f) pdfIndisponible();
                          return f(recu, r);
                      });
}

std::optional<QString> TicketPrinterService::imprimerArretCaisse(const ArretCaisseTicketData& arret,
                                                                 const ConfigCave& c)
{
    return distribuer([&](const TicketPrinterConfig&) { return _genererArretCaisseEscPos(arret, c); },
                      [&](const TicketPrinterConfig& r) {
                          // PDF builders are taken from the composition, so one set by composer()
                          // takes precedence over the installed documents.
                          const auto& f = composition().pdf.arretCaisse;
                          if (!f) pdfIndisponible();
                          return f(arret, c, r);
                      });
}

std::optional<QString> TicketPrinterService::imprimerAvoir(const Avoir& avoir, const ConfigCave& c)
{
    return distribuer([&](const TicketPrinterConfig&) { return _genererAvoirEscPos(avoir, c); },
                      [&](const TicketPrinterConfig& r) {
                          const auto& f = composition().pdf.avoir;
                          if (!f) pdfIndisponible();
                          return f(avoir, c, r);
                      });
}

std::optional<QString> TicketPrinterService::imprimerProduitsNonLivres(const QList<ProduitNonLivre>& produits,
                                                                       const QDate& debut, const QDate& fin,
                                                                       const ConfigCave& c)
{
    // Capturing by reference is enough, because distribuer() runs the chosen closure before it
    // returns.
    return distribuer(
        [&](const TicketPrinterConfig&) { return _genererProduitsNonLivresEscPos(produits, debut, fin, c); },
        [&](const TicketPrinterConfig& r) {
            const auto& f = composition().pdf.produitsNonLivres;
            if (!f) pdfIndisponible();
            return f(produits, debut, fin, c, r);
        });
}

std::optional<QString> TicketPrinterService::testerImpression(const QString& nomBoutique)
{
    return distribuer([&](const TicketPrinterConfig&) { return _genererTestEscPos(nomBoutique); },
                      [&](const TicketPrinterConfig& r) {
                          // Unlike the real tickets, the test page comes from the installed
                          // documents, even when composer() has set other PDF builders.
                          return generateur(documents().pagesTest.ticket)(nomBoutique, r);
                      });
}

// Does not look at `actif`: the secondary printer can be tested while ticket printing is switched
// off.
std::optional<QString> TicketPrinterService::testerFactureSecondaire(const QString& nomBoutique)
{
    try {
        const std::shared_ptr<const TicketPrinterConfig> r = config();
        const QString nom = r->factureSecondaireImprimante;
        if (nom.isEmpty()) return QStringLiteral("Aucune imprimante secondaire configurée");
        const CompositionImpression c = composition();
        // The name must match an entry of the system's list exactly; checking first avoids
        // building a page for a printer that is gone.
        if (!c.pont->imprimantes().contains(nom)) return introuvable(nom);
        const QByteArray page =
            generateur(documents().pagesTest.pageSecondaire)(nomBoutique, r->factureSecondaireFormat);
        c.pont->imprimerPdf(nom, page, QStringLiteral("TARMELON - Test facture"), c.delais.travailSysteme);
        return std::nullopt;
    } catch (const EchecTravailSysteme& e) {
        // Caught ahead of the general handler in order to show the reason carried by the failed
        // job.
        return erreurImpression(e.raison);
    } catch (const std::exception& e) {
        return erreurImpression(messageErreur(e));
    } catch (...) {
        return erreurImpression(QStringLiteral("erreur inattendue"));
    }
}

QStringList TicketPrinterService::listerImprimantesUsb()
{
    try {
        QStringList gardees;
        for (const QString& nom : composition().pont->imprimantes()) {
            // Matching is by substring: "Telefax 2" becomes "telefax 2", contains "fax" and is
            // left out. The name is kept with its original case, since the senders look it up
            // exactly.
            const QString minuscule = nom.toLower();
            if (std::none_of(imprimantesVirtuelles.begin(), imprimantesVirtuelles.end(),
                             [&](const QString& v) { return minuscule.contains(v); }))
                gardees.append(nom);
        }
        return gardees;
    } catch (const std::exception& e) {
        // The caller gets an empty list, the same as when there is no printer; the reason goes
        // only to the debug log.
        qDebug().noquote() << "[IMPRESSION] liste des imprimantes :" << messageErreur(e);
        return {};
    } catch (...) {
        return {};
    }
}

QList<AppareilBluetooth> TicketPrinterService::scannerBluetooth()
{
    try {
        const CompositionImpression c = composition();
        // The local copy `c` keeps the driver alive for the length of the scan.
        return c.bluetooth->appareilsAppaires(c.delais.scanBluetooth);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[IMPRESSION] appareils Bluetooth :" << messageErreur(e);
        return {};
    } catch (...) {
        return {};
    }
}

// Has no guard of its own, so an exception goes up to the caller; distribuer() and
// PeripheriquesCaisse::ouvrirTiroir() both catch it.
std::optional<QString> TicketPrinterService::_envoyerWifi(const QByteArray& octets, const TicketPrinterConfig& r)
{
    if (r.wifiIp.isEmpty()) return QStringLiteral("Adresse IP non configurée");
    return envoyerReseau(octets, r.wifiIp, r.wifiPort, composition().delais);
}

std::optional<QString> TicketPrinterService::_envoyerBluetooth(const QByteArray& octets,
                                                               const TicketPrinterConfig& r)
{
    // Checked before composition(), so a missing address is reported without having to create the
    // system's drivers.
    if (r.bluetoothAdresse.isEmpty()) return QStringLiteral("Aucun appareil Bluetooth sélectionné");
    try {
        const CompositionImpression c = composition();
        return envoyerBluetooth(octets, r.bluetoothAdresse, r.bluetoothNom, *c.bluetooth, c.delais);
    } catch (const std::exception& e) {
        return QStringLiteral("Erreur Bluetooth : ") + messageErreur(e);
    }
}

std::optional<QString> TicketPrinterService::_envoyerUsb(const QByteArray& pdf, const TicketPrinterConfig& r)
{
    const QString nom = r.usbImprimante;
    if (nom.isEmpty()) return QStringLiteral("Aucune imprimante USB sélectionnée");
    try {
        const CompositionImpression c = composition();
        // A printer renamed or removed since it was chosen gets a message with its name instead of
        // a failed job.
        if (!c.pont->imprimantes().contains(nom)) return introuvable(nom);
        c.pont->imprimerPdf(nom, pdf, titreTicket, c.delais.travailSysteme);
        return std::nullopt;
    } catch (const EchecTravailSysteme& e) {
        // Returned and not thrown, so distribuer() does not add its own prefix in front of this
        // one.
        return QStringLiteral("Erreur USB : ") + e.raison;
    } catch (const std::exception& e) {
        return QStringLiteral("Erreur USB : ") + messageErreur(e);
    }
}

// Sends the drawer pulse as raw bytes, without going through a PDF. It does not read `actif`, so
// the drawer opens even when ticket printing is off.
std::optional<QString> TicketPrinterService::_envoyerUsbRaw(const QString& imprimante)
{
    if (imprimante.isEmpty()) return QStringLiteral("Aucune imprimante USB sélectionnée");
    try {
        const CompositionImpression c = composition();
        if (!c.pont->imprimantes().contains(imprimante)) return introuvable(imprimante);
        c.pont->envoyerBrut(imprimante, EscPosBuilder::impulsionTiroir(), titreTiroir, c.delais.travailSysteme);
        return std::nullopt;
    } catch (const EchecTravailSysteme& e) {
        // Tells a job that could not start from one that failed later; failures of another nature
        // all give the write message.
        if (e.nature == EchecTravailSysteme::Nature::Demarrage)
            return QStringLiteral("Impossible de démarrer le job d'impression");
        return QStringLiteral("Échec de l'écriture vers l'imprimante");
    } catch (const std::exception& e) {
        return QStringLiteral("Erreur USB : ") + messageErreur(e);
    }
}
