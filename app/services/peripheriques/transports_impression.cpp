/*
 * Carries print data to a printer over TCP, Bluetooth or the system's lp command, and holds the
 * process-wide printer list and document dialogs. The network and Bluetooth senders return none or
 * a French message, while the lp bridge throws EchecTravailSysteme, so its callers have to catch
 * it. Bluetooth goes through the PiloteBluetooth and CanalBluetooth interfaces, whose signals
 * envoyerBluetooth turns into a blocking call with a local event loop. The installed printer list
 * and the dialogs are each guarded by their own mutex.
 */
#include "services/peripheriques/transports_impression.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QMutex>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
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

// Never negative, because Qt's wait functions take -1 as no time limit.
int restant(const QDeadlineTimer& limite) { return int(std::max<qint64>(0, limite.remainingTime())); }
} // namespace

std::optional<QString> envoyerReseau(const QByteArray& octets, const QString& hote, int port,
                                     const DelaisImpression& delais)
{
    const QString prefixe = QStringLiteral("Connexion WiFi impossible (%1:%2) : ").arg(hote).arg(port);
    QTcpSocket socket;
    // Logs the socket's own error text before abort(). The reason shown to the user is worked out
    // by the caller, also before the socket is reset.
    auto echec = [&](const QString& raison) -> std::optional<QString> {
        qDebug().noquote() << "[IMPRESSION] réseau" << hote << port << ":" << socket.errorString();
        socket.abort();
        return prefixe + raison;
    };
    socket.connectToHost(hote, quint16(port));
    // Qt also reports UnknownSocketError when no error has been set, so it is told as a timeout
    // here.
    if (!socket.waitForConnected(delais.connexionReseau))
        return echec(socket.error() == QAbstractSocket::SocketTimeoutError || socket.error() == QAbstractSocket::UnknownSocketError
                         ? QStringLiteral("délai dépassé")
                         : raisonSocket(socket.error()));

    // One deadline covers both the writing and the closing. With 5000 ms to connect and 10000 ms
    // to send, the call is bounded at about 15 s.
    const QDeadlineTimer limite(delais.envoiReseau);
    // write() only puts the bytes in the socket's buffer; the loop below pushes them out. A
    // failure from here on does not mean that nothing was printed, as part of the ticket may
    // already have left.
    if (socket.write(octets) != octets.size()) return echec(raisonSocket(socket.error()));
    while (socket.bytesToWrite() > 0) {
        if (limite.hasExpired()) return echec(QStringLiteral("délai dépassé"));
        if (!socket.waitForBytesWritten(restant(limite))) {
            if (socket.error() == QAbstractSocket::SocketTimeoutError || limite.hasExpired())
                return echec(QStringLiteral("délai dépassé"));
            return echec(raisonSocket(socket.error()));
        }
    }
    socket.disconnectFromHost();
    // The socket may already be closed, in which case there is nothing to wait for. The state is
    // tested again after a failed wait, because a connection that ended in the meantime is a
    // success.
    if (socket.state() != QAbstractSocket::UnconnectedState && !socket.waitForDisconnected(restant(limite))) {
        if (limite.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError)
            return echec(QStringLiteral("délai dépassé"));
        if (socket.state() != QAbstractSocket::UnconnectedState) return echec(raisonSocket(socket.error()));
    }
    return std::nullopt;
}

// Connects, writes, then waits until the channel has confirmed as many bytes as the ticket holds.
// Each of the two phases has its own delay, and the channel is closed on the way out of both.
std::optional<QString> envoyerBluetooth(const QByteArray& octets, const QString& adresse, const QString& nom,
                                        PiloteBluetooth& pilote, const DelaisImpression& delais)
{
    const auto erreur = [](const QString& raison) { return QStringLiteral("Erreur Bluetooth : ") + raison; };
    std::unique_ptr<CanalBluetooth> canal = pilote.ouvrirCanal();
    if (!canal) return erreur(QStringLiteral("Bluetooth indisponible sur ce poste"));

    // Shared by the two phases: the signal handlers below set it, and it tells why the event loop
    // stopped.
    enum class Fin { Aucune, Connecte, Ecrit, Echec, Delai };
    Fin fin = Fin::Aucune;
    QString raison;
    qint64 confirmes = 0;
    // The loop is the context of the connections below, and it is declared after the channel and
    // the captured variables. It is therefore destroyed before them, which cuts the handlers off
    // while what they refer to still exists.
    QEventLoop boucle;
    QTimer minuterie;
    minuterie.setSingleShot(true);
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
        // A ticket of 1200 bytes may be confirmed as 512, 512 and 176; the loop stops only when
        // the total reaches 1200.
        confirmes += n;
        if (confirmes >= octets.size()) {
            fin = Fin::Ecrit;
            boucle.quit();
        }
    });

    // Started before connecting, so that the delay also covers an attempt that never answers.
    minuterie.start(delais.connexionBluetooth);
    canal->connecter(adresse);
    // A channel may signal during connecter() itself. quit() has no effect on a loop that is not
    // running yet, so entering it then would wait for the timer for nothing.
    if (fin == Fin::Aucune) boucle.exec();
    if (fin != Fin::Connecte) {
        qDebug().noquote() << "[IMPRESSION] Bluetooth" << adresse << ": connexion" << (fin == Fin::Delai ? "sans réponse" : raison);
        canal->fermer();
        return QStringLiteral("Impossible de connecter \"%1\"").arg(nom);
    }

    // Cleared before writing, otherwise the Connecte left by the first phase would keep the loop
    // below from running. start() also rearms the same timer with the writing delay.
    fin = Fin::Aucune;
    minuterie.start(delais.ecritureBluetooth);
    const qint64 acceptes = canal->ecrire(octets);
    // A negative count is a refused write; a smaller one means a truncated ticket, for which no
    // full confirmation could come.
    if (acceptes != octets.size()) {
        canal->fermer();
        return erreur(acceptes < 0 ? QStringLiteral("écriture refusée par l'imprimante")
                                   : QStringLiteral("écriture incomplète (%1 octets sur %2)").arg(acceptes).arg(octets.size()));
    }
    // Skipped when the confirmation or a failure arrived during ecrire(), and for an empty ticket,
    // which has nothing to confirm.
    if (fin == Fin::Aucune && confirmes < octets.size()) boucle.exec();
    canal->fermer();
    // A reported failure takes precedence over the count. A timeout is an error only if bytes are
    // still unconfirmed.
    if (fin == Fin::Echec) return erreur(raison);
    if (confirmes < octets.size()) return erreur(QStringLiteral("envoi non confirmé par l'imprimante (délai dépassé)"));
    return std::nullopt;
}

namespace {
// RFCOMM to the serial port profile of the device.
class CanalQtBluetooth : public CanalBluetooth {
public:
    CanalQtBluetooth() : socket_(QBluetoothServiceInfo::RfcommProtocol)
    {
        connect(&socket_, &QBluetoothSocket::connected, this, &CanalBluetooth::connecte);
        connect(&socket_, &QBluetoothSocket::bytesWritten, this, &CanalBluetooth::ecrit);
        // The detailed Qt text goes to the log only; the user gets one of three French reasons.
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
        // Names the service rather than a channel number, which Qt looks up on the device.
        socket_.connectToService(QBluetoothAddress(adresse),
                                 QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    }
    qint64 ecrire(const QByteArray& octets) override { return socket_.write(octets); }
    // abort() drops what has not been sent, so it must come after the confirmations that
    // envoyerBluetooth waits for.
    void fermer() override { socket_.abort(); }

private:
    QBluetoothSocket socket_;
};

class PiloteQtBluetooth : public PiloteBluetooth {
public:
    std::unique_ptr<CanalBluetooth> ouvrirCanal() override { return std::make_unique<CanalQtBluetooth>(); }

    // Runs a discovery and keeps the devices found that are paired. When the time runs out, those
    // found so far are still returned; without a usable Bluetooth adapter the list is empty.
    QList<AppareilBluetooth> appareilsAppaires(int delaiMs) override
    {
        QBluetoothLocalDevice local;
        if (!local.isValid()) return {};
        QBluetoothDeviceDiscoveryAgent agent;
        QEventLoop boucle;
        QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::finished, &boucle, &QEventLoop::quit);
        QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &boucle, &QEventLoop::quit);
        // The loop is the timer's context, so a timer still pending when the method returns is
        // dropped with it.
        QTimer::singleShot(delaiMs, &boucle, &QEventLoop::quit);
        agent.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
        // If the discovery could not start, no later signal would end the loop and it would last
        // the whole delay.
        if (agent.isActive()) boucle.exec();
        agent.stop();
        QList<AppareilBluetooth> appareils;
        for (const QBluetoothDeviceInfo& info : agent.discoveredDevices())
            if (local.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired)
                appareils.append({info.name(), info.address().toString()});
        return appareils;
    }
};

// Guards the function held by listeInstallee(), which hands out a bare reference: take this lock
// before using it.
QMutex verrouListe;
std::function<QStringList()>& listeInstallee()
{
    static std::function<QStringList()> lister;
    return lister;
}

// The system's printer list installed at start-up, read at each call (none: empty).
QStringList imprimantesInstallees()
{
    std::function<QStringList()> lister;
    {
        // Only the copy is made under the lock. The function runs after its release, so a slow
        // listing holds up nobody and may itself install another list without a deadlock.
        QMutexLocker verrou(&verrouListe);
        lister = listeInstallee();
    }
    return lister ? lister() : QStringList();
}

// Prints by feeding the document to the lp command on its standard input. The arguments go as a
// list, without a shell, so a printer name or title with spaces stays one argument.
class PontCups : public PontImpression {
public:
    explicit PontCups(std::function<QStringList()> lister) : lister_(std::move(lister)) {}

    QStringList imprimantes() override
    {
        // A list given to the constructor wins. Otherwise the installed one is looked up at each
        // call, so one installed after this bridge was made still counts.
        return lister_ ? lister_() : imprimantesInstallees();
    }

    void imprimerPdf(const QString& imprimante, const QByteArray& pdf, const QString& titre, int delaiMs) override
    {
        lancer({QStringLiteral("-d"), imprimante, QStringLiteral("-t"), titre}, pdf, delaiMs);
    }

    void imprimerDocument(const QString& imprimante, const QByteArray& pdf, const QString& titre,
                          const ReglagesTravail& reglages, int delaiMs) override
    {
        // Two collated copies of pages 1-3 on both sides add "-n 2 -o collate=true -P 1-3 -o
        // sides=two-sided-long-edge". A setting left at its default adds nothing, and the
        // printer's own choice applies.
        QStringList arguments{QStringLiteral("-d"), imprimante, QStringLiteral("-t"), titre};
        if (reglages.copies > 1)
            arguments << QStringLiteral("-n") << QString::number(reglages.copies) << QStringLiteral("-o")
                      << (reglages.assembler ? QStringLiteral("collate=true") : QStringLiteral("collate=false"));
        if (!reglages.pages.isEmpty())
            arguments << QStringLiteral("-P") << reglages.pages;
        switch (reglages.faces) {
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

    void envoyerBrut(const QString& imprimante, const QByteArray& octets, const QString& titre, int delaiMs) override
    {
        // "raw" makes the print system pass the bytes on unconverted, which printer commands need.
        lancer({QStringLiteral("-d"), imprimante, QStringLiteral("-o"), QStringLiteral("raw"), QStringLiteral("-t"),
                titre},
               octets, delaiMs);
    }

private:
    // Runs lp under one deadline shared by its start, the writing and its end. Returning normally
    // means that lp accepted the job, not that the paper came out.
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
            // Gives the killed process up to a second to end, so the call can exceed its delay by
            // about that much.
            lp.waitForFinished(1000);
            throw EchecTravailSysteme{N::Demarrage, QStringLiteral("le service d'impression n'a pas pu être lancé")};
        }
        lp.write(document);
        // lp reads until the end of its input, so without this it would wait for more. Bytes still
        // pending are written before the channel closes.
        lp.closeWriteChannel();
        // Waits in slices of at most 100 ms, so that the end of lp or of the delay is noticed
        // before all the bytes are written.
        while (lp.bytesToWrite() > 0 && !limite.hasExpired() && lp.state() == QProcess::Running)
            lp.waitForBytesWritten(std::min(restant(limite), 100));
        // waitForFinished() also returns false for a process that has already ended, hence the
        // second test; the exit code then decides.
        if (!lp.waitForFinished(restant(limite)) && lp.state() != QProcess::NotRunning) {
            lp.kill();
            lp.waitForFinished(1000);
            throw EchecTravailSysteme{N::Delai, QStringLiteral("le service d'impression ne répond pas (délai dépassé)")};
        }
        const QByteArray sortie = lp.readAllStandardError().trimmed();
        if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
            qDebug().noquote() << "[IMPRESSION] lp a échoué (" << lp.exitCode() << ") :" << QString::fromLocal8Bit(sortie);
            throw EchecTravailSysteme{N::Refus, QStringLiteral("le service d'impression a refusé le document")};
        }
    }

    std::function<QStringList()> lister_;
};
} // namespace

// For bridges without job settings of their own: the settings are dropped, so a request for three
// copies sends the PDF once.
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

void installerListeImprimantes(std::function<QStringList()> lister)
{
    QMutexLocker verrou(&verrouListe);
    listeInstallee() = std::move(lister);
}

namespace {
// Guards both dialog slots below, whose functions return references: hold it while using them.
QMutex verrouDialogues;
std::shared_ptr<DialoguesDocument>& dialoguesComposes()
{
    static std::shared_ptr<DialoguesDocument> dialogues;
    return dialogues;
}
std::shared_ptr<DialoguesDocument>& dialoguesSysteme()
{
    static std::shared_ptr<DialoguesDocument> dialogues;
    return dialogues;
}

// What answers before the system's dialogs are installed: nothing is shown or sent.
class DialoguesAbsents final : public DialoguesDocument {
public:
    // The callback runs before the call returns, so a caller must have its state ready beforehand.
    void imprimer(QWidget*, const QByteArray&, const QString&, Fin fini) override { fini(message()); }
    void enregistrer(QWidget*, const QByteArray&, const QString&, Fin fini) override { fini(message()); }

private:
    static QString message() { return QStringLiteral("Impression impossible : aucune boîte de dialogue n'est disponible."); }
};
} // namespace

// Takes precedence over the system's dialogs; passing null brings those back.
void composerDialoguesDocument(std::shared_ptr<DialoguesDocument> dialogues)
{
    QMutexLocker verrou(&verrouDialogues);
    dialoguesComposes() = std::move(dialogues);
}

void installerDialoguesSysteme(std::shared_ptr<DialoguesDocument> dialogues)
{
    QMutexLocker verrou(&verrouDialogues);
    dialoguesSysteme() = std::move(dialogues);
}

std::shared_ptr<DialoguesDocument> dialoguesDocument()
{
    QMutexLocker verrou(&verrouDialogues);
    if (dialoguesComposes())
        return dialoguesComposes();
    if (!dialoguesSysteme())
        dialoguesSysteme() = std::make_shared<DialoguesAbsents>();
    return dialoguesSysteme();
}
