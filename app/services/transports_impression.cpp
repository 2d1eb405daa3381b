/*
 * Sends print jobs over TCP, over Bluetooth or through the system's lp command, and runs the
 * dialogs that print or save a PDF. The direct senders block their caller and return nothing on
 * success or a French message on failure. Printing from the dialogs is a chain of callbacks: a
 * worker counts the pages, the print dialog opens, then another worker hands the PDF to the
 * bridge, or paints it with Qt when the bridge does not list the printer or cannot start its
 * command. The set of dialogs in use is shared state behind a mutex, built on first request.
 */
#include "services/transports_impression.h"

#include "core/utils/tache.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <QPageRanges>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QPrinterInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {
QString raisonSocket(QAbstractSocket::SocketError erreur)
{
    switch (erreur) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("connexion refusée");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("connexion fermée par l'imprimante");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("adresse introuvable");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("délai dépassé");
    case QAbstractSocket::NetworkError: return QStringLiteral("réseau injoignable");
    case QAbstractSocket::SocketAccessError: return QStringLiteral("accès au réseau refusé");
    default: return QStringLiteral("erreur réseau");
    }
}

// Qt's blocking waits take a negative time as "wait forever", so the remaining time is clamped at
// 0. A deadline that never expires reports -1 and also becomes 0 here, so the delays must be
// finite.
int restant(const QDeadlineTimer& limite) { return int(std::max<qint64>(0, limite.remainingTime())); }
} // namespace

// Blocks through connection, sending and closing. The connection has its own delay; writing and
// closing share a second one, so a slow write leaves less time for the close.
std::optional<QString> envoyerReseau(const QByteArray& octets, const QString& hote, int port,
                                     const DelaisImpression& delais)
{
    const QString prefixe = QStringLiteral("Connexion WiFi impossible (%1:%2) : ").arg(hote).arg(port);
    QTcpSocket socket;
    // Every failure goes through here: the technical reason is logged before abort() drops the
    // connection, and the caller gets the prefix plus a short reason for the user.
    auto echec = [&](const QString& raison) -> std::optional<QString> {
        qDebug().noquote() << "[IMPRESSION] réseau" << hote << port << ":" << socket.errorString();
        socket.abort();
        return prefixe + raison;
    };
    socket.connectToHost(hote, quint16(port));
    // UnknownSocketError is also the value a socket holds before any error is recorded, so a wait
    // that ends without a specific cause is reported as a timeout.
    if (!socket.waitForConnected(delais.connexionReseau))
        return echec(socket.error() == QAbstractSocket::SocketTimeoutError || socket.error() == QAbstractSocket::UnknownSocketError
                         ? QStringLiteral("délai dépassé")
                         : raisonSocket(socket.error()));

    const QDeadlineTimer limite(delais.envoiReseau);
    // write() only fills Qt's buffer; the loop below pushes the bytes to the network.
    if (socket.write(octets) != octets.size()) return echec(raisonSocket(socket.error()));
    while (socket.bytesToWrite() > 0) {
        if (limite.hasExpired()) return echec(QStringLiteral("délai dépassé"));
        // One wait may send only part of the buffer, hence the loop. Each turn gets what is left
        // of the common deadline, so many small writes cannot stretch the total time.
        if (!socket.waitForBytesWritten(restant(limite))) {
            if (socket.error() == QAbstractSocket::SocketTimeoutError || limite.hasExpired())
                return echec(QStringLiteral("délai dépassé"));
            return echec(raisonSocket(socket.error()));
        }
    }
    socket.disconnectFromHost();
    // With nothing left to send, the socket may already be disconnected here, and
    // waitForDisconnected() returns false in that state, so the state is tested first.
    if (socket.state() != QAbstractSocket::UnconnectedState && !socket.waitForDisconnected(restant(limite))) {
        if (limite.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError)
            return echec(QStringLiteral("délai dépassé"));
        // A failed wait counts as an error only if the socket is still not disconnected; a printer
        // that closes its side first does not spoil a finished job.
        if (socket.state() != QAbstractSocket::UnconnectedState) return echec(raisonSocket(socket.error()));
    }
    return std::nullopt;
}

// Turns the channel's signals into a step-by-step exchange: a local event loop runs until a signal
// or the timer sets `fin`, first for the connection, then for the write. Success needs every byte
// confirmed, not merely accepted.
std::optional<QString> envoyerBluetooth(const QByteArray& octets, const QString& adresse, const QString& nom,
                                        PiloteBluetooth& pilote, const DelaisImpression& delais)
{
    const auto erreur = [](const QString& raison) { return QStringLiteral("Erreur Bluetooth : ") + raison; };
    std::unique_ptr<CanalBluetooth> canal = pilote.ouvrirCanal();
    if (!canal) return erreur(QStringLiteral("Bluetooth indisponible sur ce poste"));

    enum class Fin { Aucune, Connecte, Ecrit, Echec, Delai };
    Fin fin = Fin::Aucune;
    QString raison;
    // Running total of confirmed bytes. For 1000 bytes confirmed as 400, 400 and 200, it passes
    // through 400 and 800, and only at 1000 does the loop end with Fin::Ecrit.
    qint64 confirmes = 0;
    QEventLoop boucle;
    QTimer minuterie;
    minuterie.setSingleShot(true);
    // The lambdas hold references to locals, so their connections use `boucle` as context. It is
    // destroyed before those variables and before the channel, so a signal sent while the channel
    // is torn down no longer reaches them. Keep this declaration order.
    QObject::connect(&minuterie, &QTimer::timeout, &boucle, [&] {
        fin = Fin::Delai;
        boucle.quit();
    });
    QObject::connect(canal.get(), &CanalBluetooth::connecte, &boucle, [&] {
        fin = Fin::Connecte;
        boucle.quit();
    });
    QObject::connect(canal.get(), &CanalBluetooth::echec, &boucle, [&](const QString& r) {
        fin = Fin::Echec;
        raison = r;
        boucle.quit();
    });
    QObject::connect(canal.get(), &CanalBluetooth::ecrit, &boucle, [&](qint64 n) {
        confirmes += n;
        if (confirmes >= octets.size()) {
            fin = Fin::Ecrit;
            boucle.quit();
        }
    });

    minuterie.start(delais.connexionBluetooth);
    canal->connecter(adresse);
    // The channel may answer inside connecter(). A quit() sent before exec() has no effect, so
    // entering the loop then would wait until the timer fires.
    if (fin == Fin::Aucune) boucle.exec();
    if (fin != Fin::Connecte) {
        qDebug().noquote() << "[IMPRESSION] Bluetooth" << adresse << ": connexion" << (fin == Fin::Delai ? "sans réponse" : raison);
        canal->fermer();
        return QStringLiteral("Impossible de connecter \"%1\"").arg(nom);
    }

    // Must be cleared before writing: a leftover Fin::Connecte would skip the wait for
    // confirmations below. Restarting the timer also replaces the connection delay with the write
    // delay.
    fin = Fin::Aucune;
    minuterie.start(delais.ecritureBluetooth);
    const qint64 acceptes = canal->ecrire(octets);
    // A negative result means a refused write, a smaller count a partial one: 300 accepted out of
    // 1000 gives "300 octets sur 1000". Either way the job stops without waiting for
    // confirmations.
    if (acceptes != octets.size()) {
        canal->fermer();
        return erreur(acceptes < 0 ? QStringLiteral("écriture refusée par l'imprimante")
                                   : QStringLiteral("écriture incomplète (%1 octets sur %2)").arg(acceptes).arg(octets.size()));
    }
    // The confirmations may have arrived during ecrire(). An empty payload has nothing to confirm,
    // so it skips the loop and succeeds.
    if (fin == Fin::Aucune && confirmes < octets.size()) boucle.exec();
    canal->fermer();
    if (fin == Fin::Echec) return erreur(raison);
    // A timeout during the write ends up here, since `confirmes` is then still short of the size.
    if (confirmes < octets.size()) return erreur(QStringLiteral("envoi non confirmé par l'imprimante (délai dépassé)"));
    return std::nullopt;
}

namespace {
// RFCOMM to the serial port profile of the device.
class CanalQtBluetooth : public CanalBluetooth {
public:
    CanalQtBluetooth() : socket_(QBluetoothServiceInfo::RfcommProtocol)
    {
        // The Qt signals are relayed as the channel's own; bytesWritten carries the byte count
        // that envoyerBluetooth adds up.
        connect(&socket_, &QBluetoothSocket::connected, this, &CanalBluetooth::connecte);
        connect(&socket_, &QBluetoothSocket::bytesWritten, this, &CanalBluetooth::ecrit);
        // The detailed Qt text goes to the log only; the listener receives one of three short
        // reasons, which envoyerBluetooth may show to the user.
        connect(&socket_, &QBluetoothSocket::errorOccurred, this, [this](QBluetoothSocket::SocketError e) {
            qDebug().noquote() << "[IMPRESSION] Bluetooth :" << socket_.errorString();
            emit echec(e == QBluetoothSocket::SocketError::HostNotFoundError
                           ? QStringLiteral("appareil introuvable")
                           : e == QBluetoothSocket::SocketError::RemoteHostClosedError
                                 ? QStringLiteral("connexion fermée par l'appareil")
                                 : QStringLiteral("la liaison avec l'appareil a échoué"));
        });
    }

    void connecter(const QString& adresse) override
    {
        socket_.connectToService(QBluetoothAddress(adresse),
                                 QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    }
    qint64 ecrire(const QByteArray& octets) override { return socket_.write(octets); }
    // abort() closes at once and discards unsent data, which is why envoyerBluetooth waits for the
    // confirmations before closing.
    void fermer() override { socket_.abort(); }

private:
    QBluetoothSocket socket_;
};

class PiloteQtBluetooth : public PiloteBluetooth {
public:
    std::unique_ptr<CanalBluetooth> ouvrirCanal() override { return std::make_unique<CanalQtBluetooth>(); }

    // Runs a classic Bluetooth discovery for at most about `delaiMs`, then keeps the devices that
    // the local adapter reports as paired. Without a usable adapter the list is empty. A paired
    // device that is not discovered in that time is absent from the result.
    QList<AppareilBluetooth> appareilsAppaires(int delaiMs) override
    {
        QBluetoothLocalDevice local;
        if (!local.isValid()) return {};
        QBluetoothDeviceDiscoveryAgent agent;
        QEventLoop boucle;
        QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::finished, &boucle, &QEventLoop::quit);
        QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &boucle, &QEventLoop::quit);
        // Completion, error or the delay ends the loop, whichever comes first. `boucle` is the
        // timer's context, so a late timeout cannot touch a loop that is already gone.
        QTimer::singleShot(delaiMs, &boucle, &QEventLoop::quit);
        agent.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
        // A discovery that fails at once has already sent its signal, and its quit() would be lost
        // before exec(); the loop is entered only while the search runs.
        if (agent.isActive()) boucle.exec();
        agent.stop();
        QList<AppareilBluetooth> appareils;
        for (const QBluetoothDeviceInfo& info : agent.discoveredDevices())
            if (local.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired)
                appareils.append({info.name(), info.address().toString()});
        return appareils;
    }
};

// Runs one `lp` process per job, with the document on its standard input, so no temporary file is
// needed.
class PontCups : public PontImpression {
public:
    explicit PontCups(std::function<QStringList()> lister) : lister_(std::move(lister)) {}

    QStringList imprimantes() override
    {
        // A supplied lister replaces Qt's printer list; an empty function means the list comes
        // from Qt.
        return lister_ ? lister_() : QPrinterInfo::availablePrinterNames();
    }

    void imprimerPdf(const QString& imprimante, const QByteArray& pdf, const QString& titre, int delaiMs) override
    {
        lancer({QStringLiteral("-d"), imprimante, QStringLiteral("-t"), titre}, pdf, delaiMs);
    }

    // Translates the settings into lp options. Three collated copies of pages 1-3 on both sides,
    // long edge, give: -d printer -t title -n 3 -o collate=true -P 1-3 -o
    // sides=two-sided-long-edge.
    void imprimerDocument(const QString& imprimante, const QByteArray& pdf, const QString& titre,
                          const ReglagesTravail& reglages, int delaiMs) override
    {
        QStringList arguments{QStringLiteral("-d"), imprimante, QStringLiteral("-t"), titre};
        // Collating has no meaning for a single copy, so neither option is sent and lp uses its
        // default of one.
        if (reglages.copies > 1)
            arguments << QStringLiteral("-n") << QString::number(reglages.copies) << QStringLiteral("-o")
                      << (reglages.assembler ? QStringLiteral("collate=true") : QStringLiteral("collate=false"));
        if (!reglages.pages.isEmpty())
            arguments << QStringLiteral("-P") << reglages.pages;
        switch (reglages.faces) {
        // No option at all: the queue keeps its own default for the sides.
        case ReglagesTravail::Faces::Imprimante: break;
        case ReglagesTravail::Faces::RectoSeul: arguments << QStringLiteral("-o") << QStringLiteral("sides=one-sided"); break;
        case ReglagesTravail::Faces::BordLong:
            arguments << QStringLiteral("-o") << QStringLiteral("sides=two-sided-long-edge");
            break;
        case ReglagesTravail::Faces::BordCourt:
            arguments << QStringLiteral("-o") << QStringLiteral("sides=two-sided-short-edge");
            break;
        }
        if (reglages.niveauxDeGris)
            arguments << QStringLiteral("-o") << QStringLiteral("print-color-mode=monochrome");
        lancer(arguments, pdf, delaiMs);
    }

    // The raw option makes CUPS pass the bytes on unconverted, so they must already be in a
    // language the printer understands.
    void envoyerBrut(const QString& imprimante, const QByteArray& octets, const QString& titre, int delaiMs) override
    {
        lancer({QStringLiteral("-d"), imprimante, QStringLiteral("-o"), QStringLiteral("raw"), QStringLiteral("-t"),
                titre},
               octets, delaiMs);
    }

private:
    // Runs lp to its end under one deadline covering start, input and exit. Returns normally only
    // on exit code 0, otherwise throws EchecTravailSysteme. Its nature matters: sortirTravail
    // falls back to Qt painting only for Demarrage.
    static void lancer(const QStringList& arguments, const QByteArray& document, int delaiMs)
    {
        using N = EchecTravailSysteme::Nature;
        const QDeadlineTimer limite(delaiMs);
        QProcess lp;
        lp.setProgram(QStringLiteral("lp"));
        lp.setArguments(arguments);
        lp.start();
        if (!lp.waitForStarted(restant(limite))) {
            qDebug().noquote() << "[IMPRESSION] lp :" << lp.errorString();
            lp.kill();
            lp.waitForFinished(1000);
            throw EchecTravailSysteme{N::Demarrage, QStringLiteral("le service d'impression n'a pas pu être lancé")};
        }
        lp.write(document);
        // Closes lp's input once the pending data is written. Without this end of file, lp would
        // keep waiting for more document.
        lp.closeWriteChannel();
        // Waits in slices of at most 100 ms, so that the deadline and an early exit of lp are
        // noticed between writes.
        while (lp.bytesToWrite() > 0 && !limite.hasExpired() && lp.state() == QProcess::Running)
            lp.waitForBytesWritten(std::min(restant(limite), 100));
        // waitForFinished() also returns false when the process has already ended, for instance
        // during the loop above; only a process still alive counts as a timeout.
        if (!lp.waitForFinished(restant(limite)) && lp.state() != QProcess::NotRunning) {
            lp.kill();
            lp.waitForFinished(1000);
            throw EchecTravailSysteme{N::Delai, QStringLiteral("le service d'impression ne répond pas (délai dépassé)")};
        }
        const QByteArray sortie = lp.readAllStandardError().trimmed();
        // The exit code means something only after a normal exit, so a crash is tested as well and
        // treated as a refusal.
        if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
            qDebug().noquote() << "[IMPRESSION] lp a échoué (" << lp.exitCode() << ") :" << QString::fromLocal8Bit(sortie);
            throw EchecTravailSysteme{N::Refus, QStringLiteral("le service d'impression a refusé le document")};
        }
    }

    std::function<QStringList()> lister_;
};
} // namespace

// Fallback for bridges that do not override it: the settings are dropped and the PDF goes out as a
// plain job.
void PontImpression::imprimerDocument(const QString& imprimante, const QByteArray& pdf, const QString& titre,
                                      const ReglagesTravail&, int delaiMs)
{
    imprimerPdf(imprimante, pdf, titre, delaiMs);
}

std::shared_ptr<PiloteBluetooth> piloteBluetoothSysteme() { return std::make_shared<PiloteQtBluetooth>(); }

std::shared_ptr<PontImpression> pontImpressionSysteme(std::function<QStringList()> lister)
{
    return std::make_shared<PontCups>(std::move(lister));
}

namespace {
const QString documentIllisible = QStringLiteral("Impression impossible : le document est illisible.");

// A PDF read from bytes, or none when QtPdf cannot open it.
std::unique_ptr<QPdfDocument> ouvrirPdf(const QByteArray& pdf, QBuffer& tampon)
{
    // The document reads from this buffer as long as it lives, so the caller must declare the
    // buffer before the document, as compterPages and peindrePdf do.
    tampon.setData(pdf);
    tampon.open(QIODevice::ReadOnly);
    auto document = std::make_unique<QPdfDocument>();
    document->load(&tampon);
    // A PDF without pages counts as unreadable, so a non-null result has at least one page.
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1)
        return nullptr;
    return document;
}

// The pages of `pdf`; 0 when it cannot be read.
int compterPages(const QByteArray& pdf)
{
    QBuffer tampon;
    const auto document = ouvrirPdf(pdf, tampon);
    return document ? document->pageCount() : 0;
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failed or short
// write leaves an existing file at that path untouched.
std::optional<QString> ecrireFichier(const QString& chemin, const QByteArray& octets)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size() || !fichier.commit())
        return QStringLiteral("Impossible d'enregistrer « %1 » : %2")
            .arg(QFileInfo(chemin).fileName(), fichier.errorString());
    return std::nullopt;
}

// Returns at once; the answer reaches `suite` when the dialog finishes, with an empty path if the
// user cancelled.
void choisirCheminSysteme(QWidget* parent, const QString& nomFichier, std::function<void(const QString&)> suite)
{
    QString dossier = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dossier.isEmpty())
        dossier = QDir::homePath();
    auto* dialogue = new QFileDialog(parent, QStringLiteral("Enregistrer le document"),
                                     QDir(dossier).filePath(nomFichier), QStringLiteral("Documents PDF (*.pdf)"));
    dialogue->setAcceptMode(QFileDialog::AcceptSave);
    dialogue->setDefaultSuffix(QStringLiteral("pdf"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialogue, &QDialog::finished, dialogue, [dialogue, suite = std::move(suite)](int resultat) {
        const QStringList choisis = dialogue->selectedFiles();
        suite(resultat == QDialog::Accepted && !choisis.isEmpty() ? choisis.first() : QString());
    });
    dialogue->open();
}

// Returns while the dialog is still open and writing to `imprimante`, so the caller must keep the
// printer alive until `suite` is called.
void choisirImprimanteSysteme(QWidget* parent, QPrinter& imprimante, int pages, std::function<void(bool)> suite)
{
    auto* dialogue = new QPrintDialog(&imprimante, parent);
    dialogue->setWindowTitle(QStringLiteral("Imprimer"));
    dialogue->setMinMax(1, pages);
    // A page range is offered only when there are at least two pages to choose from.
    dialogue->setOption(QAbstractPrintDialog::PrintPageRange, pages > 1);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    // The answer waits for the dialog to be gone: from then on a worker thread alone uses the printer.
    auto accepte = std::make_shared<bool>(false);
    QObject::connect(dialogue, &QDialog::finished, dialogue,
                     [accepte](int resultat) { *accepte = resultat == QDialog::Accepted; });
    // The result sits in a shared flag because the dialog can no longer be asked at this point.
    // The flag starts as false, so a dialog destroyed without finishing counts as a refusal.
    QObject::connect(dialogue, &QObject::destroyed, [accepte, suite = std::move(suite)] { suite(*accepte); });
    dialogue->open();
}

// Where the job of the chosen printer goes; on a worker thread, the printer its own.
std::optional<QString> sortirTravail(QPrinter& imprimante, const QByteArray& pdf, const QString& nomTravail,
                                     PontImpression& pont, const ChoixDialoguesDocument& choix)
{
    // Printing to a PDF file needs no rendering: the original bytes are written whole, and the
    // dialog's other settings are not applied.
    if (imprimante.outputFormat() == QPrinter::PdfFormat && !imprimante.outputFileName().isEmpty())
        return ecrireFichier(imprimante.outputFileName(), pdf);
    const QString file = imprimante.printerName();
    // Only a queue known to the bridge goes through it; any other printer is painted by Qt below.
    if (!file.isEmpty() && pont.imprimantes().contains(file)) {
        try {
            pont.imprimerDocument(file, pdf, nomTravail, reglagesTravail(imprimante), DelaisImpression{}.travailSysteme);
            return std::nullopt;
        } catch (const EchecTravailSysteme& e) {
            qDebug().noquote() << "[IMPRESSION]" << file << ":" << e.raison;
            // Only a command that never started leads to painting. After a refusal or a timeout
            // the spooler may already hold the job, and painting could print it twice.
            if (e.nature != EchecTravailSysteme::Nature::Demarrage)
                return QStringLiteral("Impression impossible sur « %1 » : %2.").arg(file, e.raison);
            // No spooler command on this PC: Qt's own print engine still reaches the queue.
        }
    }
    return choix.peindre ? choix.peindre(pdf, imprimante) : peindrePdf(pdf, imprimante);
}

class DialoguesSysteme final : public DialoguesDocument {
public:
    // Fills in the missing choices, so path, printer and bridge can be used without a test.
    // `voile` and `peindre` may stay empty and are checked where they are used.
    explicit DialoguesSysteme(ChoixDialoguesDocument choix) : choix_(std::move(choix))
    {
        if (!choix_.cheminEnregistrement)
            choix_.cheminEnregistrement = choisirCheminSysteme;
        if (!choix_.imprimante)
            choix_.imprimante = choisirImprimanteSysteme;
        if (!choix_.pont)
            choix_.pont = pontImpressionSysteme();
    }

    // Each callback checks `garde` again, because the parent may be destroyed between two steps;
    // `fini` is then not called. A cancelled dialog reports no error, so `fini` cannot tell it
    // from a finished job.
    void imprimer(QWidget* parent, const QByteArray& pdf, const QString& nomTravail, Fin fini) override
    {
        QPointer<QWidget> garde(parent);
        // The callbacks work on a copy and do not capture `this`, so they do not depend on this
        // object still existing when they run.
        const ChoixDialoguesDocument choix = choix_;
        // The pages are counted off the GUI thread, for the dialog's range.
        lancerTache(
            parent, [pdf] { return compterPages(pdf); },
            [garde, choix, pdf, nomTravail, fini](int pages) {
                if (!garde)
                    return;
                if (pages < 1) {
                    fini(documentIllisible);
                    return;
                }
                // Shared ownership, because the printer must outlive this function: the dialog
                // fills it in, then the worker prints with it.
                auto imprimante = std::make_shared<QPrinter>(QPrinter::HighResolution);
                imprimante->setDocName(nomTravail);
                choix.imprimante(garde, *imprimante, pages, [garde, choix, imprimante, pdf, nomTravail, fini](bool accepte) {
                    if (!garde)
                        return;
                    if (!accepte) {
                        fini(std::nullopt);
                        return;
                    }
                    envoyer(garde, choix, imprimante, pdf, nomTravail, fini);
                });
            },
            [garde, fini](const QString&) {
                if (garde)
                    fini(documentIllisible);
            });
    }

    void enregistrer(QWidget* parent, const QByteArray& pdf, const QString& nomFichier, Fin fini) override
    {
        QPointer<QWidget> garde(parent);
        // The parent is checked once the path is known: if it is gone by then, nothing is written.
        // An empty path is a cancellation and reports no error.
        choix_.cheminEnregistrement(parent, nomFichier, [garde, pdf, fini = std::move(fini)](const QString& chemin) {
            if (!garde)
                return;
            if (chemin.isEmpty()) {
                fini(std::nullopt);
                return;
            }
            lancerTache(
                garde, [chemin, pdf] { return ecrireFichier(chemin, pdf); },
                [fini](const std::optional<QString>& erreur) { fini(erreur); },
                [fini, chemin](const QString& erreur) {
                    fini(QStringLiteral("Impossible d'enregistrer « %1 » : %2").arg(QFileInfo(chemin).fileName(), erreur));
                });
        });
    }

private:
    // The job leaves on a worker under the veil over the window; the window only waits for
    // the answer. The job goes on to its end even when the screen is closed meanwhile.
    static void envoyer(QWidget* parent, const ChoixDialoguesDocument& choix, std::shared_ptr<QPrinter> imprimante,
                        const QByteArray& pdf, const QString& nomTravail, const Fin& fini)
    {
        QPointer<QWidget> garde(parent);
        // The task and the veil are tied to the top-level window rather than to the screen that
        // asked, so closing that screen does not take them along.
        QWidget* fenetre = parent->window();
        const std::function<void()> lever =
            choix.voile ? choix.voile(fenetre, QStringLiteral("Impression en cours…")) : std::function<void()>();
        // Common ending for success and failure. The veil is lifted before the parent is checked,
        // otherwise a screen closed during printing would leave it over the window.
        auto finir = [garde, lever, fini](const std::optional<QString>& issue) {
            if (lever)
                lever();
            if (garde)
                fini(issue);
        };
        lancerTache(
            fenetre,
            [imprimante, pdf, nomTravail, choix] {
                return sortirTravail(*imprimante, pdf, nomTravail, *choix.pont, choix);
            },
            finir,
            [finir](const QString& erreur) { finir(QStringLiteral("Impression impossible : %1").arg(erreur)); });
    }

    ChoixDialoguesDocument choix_;
};

QMutex verrouDialogues;
// Holds the dialogs in use, empty until set. It returns a reference to the shared pointer itself,
// so callers must hold verrouDialogues while they read or replace it.
std::shared_ptr<DialoguesDocument>& dialoguesComposes()
{
    static std::shared_ptr<DialoguesDocument> dialogues;
    return dialogues;
}
} // namespace

std::shared_ptr<DialoguesDocument> dialoguesDocumentSysteme(ChoixDialoguesDocument choix)
{
    return std::make_shared<DialoguesSysteme>(std::move(choix));
}

// Reads the dialog's choices back from the printer for PontImpression::imprimerDocument. Pages are
// filled in only for an explicit, non-empty range, and the copy count is raised to at least 1.
ReglagesTravail reglagesTravail(const QPrinter& imprimante)
{
    ReglagesTravail r;
    r.copies = std::max(1, imprimante.copyCount());
    r.assembler = imprimante.collateCopies();
    if (imprimante.printRange() == QPrinter::PageRange && !imprimante.pageRanges().isEmpty())
        r.pages = imprimante.pageRanges().toString();
    switch (imprimante.duplex()) {
    case QPrinter::DuplexNone: r.faces = ReglagesTravail::Faces::RectoSeul; break;
    // Automatic duplex leaves the decision to the queue, whereas DuplexNone above explicitly asks
    // for one side.
    case QPrinter::DuplexAuto: r.faces = ReglagesTravail::Faces::Imprimante; break;
    case QPrinter::DuplexLongSide: r.faces = ReglagesTravail::Faces::BordLong; break;
    case QPrinter::DuplexShortSide: r.faces = ReglagesTravail::Faces::BordCourt; break;
    }
    r.niveauxDeGris = imprimante.colorMode() == QPrinter::GrayScale;
    return r;
}

// Renders each requested page to an image and draws it over the whole sheet. Stops at the first
// failure, when earlier pages may already have gone to the printer.
std::optional<QString> peindrePdf(const QByteArray& pdf, QPrinter& imprimante)
{
    QBuffer tampon;
    const auto document = ouvrirPdf(pdf, tampon);
    if (!document)
        return documentIllisible;
    const QPageRanges plages =
        imprimante.printRange() == QPrinter::PageRange ? imprimante.pageRanges() : QPageRanges();
    QList<int> pages;
    // Page ranges count from 1 and QPdfDocument from 0: the range 2-3 of a five-page document
    // gives the indexes 1 and 2. An empty range selects every page.
    for (int i = 0; i < document->pageCount(); ++i)
        if (plages.isEmpty() || plages.contains(i + 1))
            pages.append(i);
    if (pages.isEmpty())
        return QStringLiteral("Impression impossible : le document n'a aucune des pages demandées.");
    // Caps the size of the images. An A4 page of 595 x 842 points gives 2479 x 3508 pixels at 300
    // dpi; at 1200 dpi it would take sixteen times as many.
    const qreal dpi = std::min(imprimante.resolution(), 300);
    // Puts the origin at the paper's edge instead of the printable area, so the drawing rectangle
    // below covers the full sheet.
    imprimante.setFullPage(true);
    QPainter peintre;
    for (const int i : pages) {
        const QSizeF taille = document->pagePointSize(i);
        const bool paysage = taille.width() > taille.height();
        // The page size is given upright and the orientation turns it: a page of 842 x 595 points
        // becomes 595 x 842 with Landscape.
        const QPageLayout mise(QPageSize(paysage ? taille.transposed() : taille, QPageSize::Point, QString(),
                                         QPageSize::FuzzyMatch),
                               paysage ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
        // The layout has to be set before begin() or newPage() to apply to the page they open.
        // begin() opens the first page itself, so newPage() is called only for the following ones.
        imprimante.setPageLayout(mise);
        if (i == pages.first()) {
            if (!peintre.begin(&imprimante))
                return QStringLiteral("Impression impossible : l'imprimante n'a pas pu être ouverte.");
        } else if (!imprimante.newPage()) {
            peintre.end();
            return QStringLiteral("Impression interrompue : l'imprimante a refusé une page.");
        }
        // Sizes are in points, 72 to the inch, hence the division. drawImage then scales the
        // result to the printer's own resolution.
        const QImage image = document->render(i, (taille * dpi / 72.0).toSize());
        if (image.isNull()) {
            peintre.end();
            return QStringLiteral("Impression impossible : la page %1 n'a pas pu être préparée.").arg(i + 1);
        }
        peintre.drawImage(QRectF(0, 0, imprimante.width(), imprimante.height()), image);
    }
    if (!peintre.end())
        return QStringLiteral("Impression interrompue : le document n'a pas été envoyé entièrement.");
    return std::nullopt;
}

// A null pointer is accepted: the next call to dialoguesDocument() then builds the system dialogs
// again.
void composerDialoguesDocument(std::shared_ptr<DialoguesDocument> dialogues)
{
    QMutexLocker verrou(&verrouDialogues);
    dialoguesComposes() = std::move(dialogues);
}

// The check and the creation happen under one lock, so two threads cannot each build a set. The
// creation must not call back into this function or composerDialoguesDocument, since the mutex is
// not recursive. Callers get shared ownership, so a set they hold survives its replacement.
std::shared_ptr<DialoguesDocument> dialoguesDocument()
{
    QMutexLocker verrou(&verrouDialogues);
    if (!dialoguesComposes())
        dialoguesComposes() = dialoguesDocumentSysteme();
    return dialoguesComposes();
}
