#include "services/transports_impression.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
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

int restant(const QDeadlineTimer& limite) { return int(std::max<qint64>(0, limite.remainingTime())); }
} // namespace

std::optional<QString> envoyerReseau(const QByteArray& octets, const QString& hote, int port,
                                     const DelaisImpression& delais)
{
    const QString prefixe = QStringLiteral("Connexion WiFi impossible (%1:%2) : ").arg(hote).arg(port);
    QTcpSocket socket;
    auto echec = [&](const QString& raison) -> std::optional<QString> {
        qDebug().noquote() << "[IMPRESSION] réseau" << hote << port << ":" << socket.errorString();
        socket.abort();
        return prefixe + raison;
    };
    socket.connectToHost(hote, quint16(port));
    if (!socket.waitForConnected(delais.connexionReseau))
        return echec(socket.error() == QAbstractSocket::SocketTimeoutError || socket.error() == QAbstractSocket::UnknownSocketError
                         ? QStringLiteral("délai dépassé")
                         : raisonSocket(socket.error()));

    const QDeadlineTimer limite(delais.envoiReseau);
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
    if (socket.state() != QAbstractSocket::UnconnectedState && !socket.waitForDisconnected(restant(limite))) {
        if (limite.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError)
            return echec(QStringLiteral("délai dépassé"));
        if (socket.state() != QAbstractSocket::UnconnectedState) return echec(raisonSocket(socket.error()));
    }
    return std::nullopt;
}

std::optional<QString> envoyerBluetooth(const QByteArray& octets, const QString& adresse, const QString& nom,
                                        PiloteBluetooth& pilote, const DelaisImpression& delais)
{
    const auto erreur = [](const QString& raison) { return QStringLiteral("Erreur Bluetooth : ") + raison; };
    std::unique_ptr<CanalBluetooth> canal = pilote.ouvrirCanal();
    if (!canal) return erreur(QStringLiteral("Bluetooth indisponible sur ce poste"));

    enum class Fin { Aucune, Connecte, Ecrit, Echec, Delai };
    Fin fin = Fin::Aucune;
    QString raison;
    qint64 confirmes = 0;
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
        confirmes += n;
        if (confirmes >= octets.size()) {
            fin = Fin::Ecrit;
            boucle.quit();
        }
    });

    minuterie.start(delais.connexionBluetooth);
    canal->connecter(adresse);
    if (fin == Fin::Aucune) boucle.exec();
    if (fin != Fin::Connecte) {
        qDebug().noquote() << "[IMPRESSION] Bluetooth" << adresse << ": connexion" << (fin == Fin::Delai ? "sans réponse" : raison);
        canal->fermer();
        return QStringLiteral("Impossible de connecter \"%1\"").arg(nom);
    }

    fin = Fin::Aucune;
    minuterie.start(delais.ecritureBluetooth);
    const qint64 acceptes = canal->ecrire(octets);
    if (acceptes != octets.size()) {
        canal->fermer();
        return erreur(acceptes < 0 ? QStringLiteral("écriture refusée par l'imprimante")
                                   : QStringLiteral("écriture incomplète (%1 octets sur %2)").arg(acceptes).arg(octets.size()));
    }
    if (fin == Fin::Aucune && confirmes < octets.size()) boucle.exec();
    canal->fermer();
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
    void fermer() override { socket_.abort(); }

private:
    QBluetoothSocket socket_;
};

class PiloteQtBluetooth : public PiloteBluetooth {
public:
    std::unique_ptr<CanalBluetooth> ouvrirCanal() override { return std::make_unique<CanalQtBluetooth>(); }

    QList<AppareilBluetooth> appareilsAppaires(int delaiMs) override
    {
        QBluetoothLocalDevice local;
        if (!local.isValid()) return {};
        QBluetoothDeviceDiscoveryAgent agent;
        QEventLoop boucle;
        QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::finished, &boucle, &QEventLoop::quit);
        QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &boucle, &QEventLoop::quit);
        QTimer::singleShot(delaiMs, &boucle, &QEventLoop::quit);
        agent.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
        if (agent.isActive()) boucle.exec();
        agent.stop();
        QList<AppareilBluetooth> appareils;
        for (const QBluetoothDeviceInfo& info : agent.discoveredDevices())
            if (local.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired)
                appareils.append({info.name(), info.address().toString()});
        return appareils;
    }
};

class PontCups : public PontImpression {
public:
    explicit PontCups(std::function<QStringList()> lister) : lister_(std::move(lister)) {}

    QStringList imprimantes() override
    {
        return lister_ ? lister_() : QPrinterInfo::availablePrinterNames();
    }

    void imprimerPdf(const QString& imprimante, const QByteArray& pdf, const QString& titre, int delaiMs) override
    {
        lancer({QStringLiteral("-d"), imprimante, QStringLiteral("-t"), titre}, pdf, delaiMs);
    }

    void envoyerBrut(const QString& imprimante, const QByteArray& octets, const QString& titre, int delaiMs) override
    {
        lancer({QStringLiteral("-d"), imprimante, QStringLiteral("-o"), QStringLiteral("raw"), QStringLiteral("-t"),
                titre},
               octets, delaiMs);
    }

private:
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
        lp.closeWriteChannel();
        while (lp.bytesToWrite() > 0 && !limite.hasExpired() && lp.state() == QProcess::Running)
            lp.waitForBytesWritten(std::min(restant(limite), 100));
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

std::shared_ptr<PiloteBluetooth> piloteBluetoothSysteme() { return std::make_shared<PiloteQtBluetooth>(); }

std::shared_ptr<PontImpression> pontImpressionSysteme(std::function<QStringList()> lister)
{
    return std::make_shared<PontCups>(std::move(lister));
}

namespace {
// A PDF read from bytes, or none when QtPdf cannot open it.
std::unique_ptr<QPdfDocument> ouvrirPdf(const QByteArray& pdf, QBuffer& tampon)
{
    tampon.setData(pdf);
    tampon.open(QIODevice::ReadOnly);
    auto document = std::make_unique<QPdfDocument>();
    document->load(&tampon);
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1)
        return nullptr;
    return document;
}

QString ecrireFichier(const QString& chemin, const QByteArray& octets)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size() || !fichier.commit())
        return QStringLiteral("Impossible d'enregistrer « %1 » : %2")
            .arg(QFileInfo(chemin).fileName(), fichier.errorString());
    return {};
}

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

void choisirImprimanteSysteme(QWidget* parent, QPrinter& imprimante, int pages, std::function<void(bool)> suite)
{
    auto* dialogue = new QPrintDialog(&imprimante, parent);
    dialogue->setWindowTitle(QStringLiteral("Imprimer"));
    dialogue->setMinMax(1, pages);
    dialogue->setOption(QAbstractPrintDialog::PrintPageRange, pages > 1);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialogue, &QDialog::finished, dialogue,
                     [suite = std::move(suite)](int resultat) { suite(resultat == QDialog::Accepted); });
    dialogue->open();
}

class DialoguesSysteme final : public DialoguesDocument {
public:
    explicit DialoguesSysteme(ChoixDialoguesDocument choix) : choix_(std::move(choix))
    {
        if (!choix_.cheminEnregistrement)
            choix_.cheminEnregistrement = choisirCheminSysteme;
        if (!choix_.imprimante)
            choix_.imprimante = choisirImprimanteSysteme;
    }

    void imprimer(QWidget* parent, const QByteArray& pdf, const QString& nomTravail, Fin fini) override
    {
        int pages = 0;
        {
            QBuffer tampon;
            const auto document = ouvrirPdf(pdf, tampon);
            if (!document) {
                fini(QStringLiteral("Impression impossible : le document est illisible."));
                return;
            }
            pages = document->pageCount();
        }
        auto imprimante = std::make_shared<QPrinter>(QPrinter::HighResolution);
        imprimante->setDocName(nomTravail);
        QPointer<QWidget> garde(parent);
        choix_.imprimante(parent, *imprimante, pages, [garde, imprimante, pdf, fini = std::move(fini)](bool accepte) {
            if (!garde)
                return;
            if (!accepte) {
                fini(std::nullopt);
                return;
            }
            if (imprimante->outputFormat() == QPrinter::PdfFormat && !imprimante->outputFileName().isEmpty()) {
                const QString erreur = ecrireFichier(imprimante->outputFileName(), pdf);
                fini(erreur.isEmpty() ? std::nullopt : std::optional<QString>(erreur));
                return;
            }
            fini(peindrePdf(pdf, *imprimante));
        });
    }

    void enregistrer(QWidget* parent, const QByteArray& pdf, const QString& nomFichier, Fin fini) override
    {
        QPointer<QWidget> garde(parent);
        choix_.cheminEnregistrement(parent, nomFichier, [garde, pdf, fini = std::move(fini)](const QString& chemin) {
            if (!garde)
                return;
            if (chemin.isEmpty()) {
                fini(std::nullopt);
                return;
            }
            const QString erreur = ecrireFichier(chemin, pdf);
            if (erreur.isEmpty())
                fini(std::nullopt);
            else
                fini(erreur);
        });
    }

private:
    ChoixDialoguesDocument choix_;
};

QMutex verrouDialogues;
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

std::optional<QString> peindrePdf(const QByteArray& pdf, QPrinter& imprimante)
{
    QBuffer tampon;
    const auto document = ouvrirPdf(pdf, tampon);
    if (!document)
        return QStringLiteral("Impression impossible : le document est illisible.");
    int premiere = 0;
    int derniere = document->pageCount() - 1;
    if (imprimante.printRange() == QPrinter::PageRange && imprimante.fromPage() > 0) {
        premiere = std::clamp(imprimante.fromPage() - 1, 0, derniere);
        derniere = std::clamp(std::max(imprimante.toPage(), imprimante.fromPage()) - 1, premiere, derniere);
    }
    const qreal dpi = std::min(imprimante.resolution(), 300);
    imprimante.setFullPage(true);
    QPainter peintre;
    for (int i = premiere; i <= derniere; ++i) {
        const QSizeF taille = document->pagePointSize(i);
        const bool paysage = taille.width() > taille.height();
        const QPageLayout mise(QPageSize(paysage ? taille.transposed() : taille, QPageSize::Point, QString(),
                                         QPageSize::FuzzyMatch),
                               paysage ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
        imprimante.setPageLayout(mise);
        if (i == premiere) {
            if (!peintre.begin(&imprimante))
                return QStringLiteral("Impression impossible : l'imprimante n'a pas pu être ouverte.");
        } else if (!imprimante.newPage()) {
            peintre.end();
            return QStringLiteral("Impression interrompue : l'imprimante a refusé une page.");
        }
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

void composerDialoguesDocument(std::shared_ptr<DialoguesDocument> dialogues)
{
    QMutexLocker verrou(&verrouDialogues);
    dialoguesComposes() = std::move(dialogues);
}

std::shared_ptr<DialoguesDocument> dialoguesDocument()
{
    QMutexLocker verrou(&verrouDialogues);
    if (!dialoguesComposes())
        dialoguesComposes() = dialoguesDocumentSysteme();
    return dialoguesComposes();
}
