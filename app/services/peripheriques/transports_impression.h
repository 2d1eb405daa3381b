#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// How printed bytes leave this PC: the network printer, the paired Bluetooth printer and
// the system's printers. Each step is bounded; each failure is a French message, never an
// exception. One print opens and closes its own connection.

// The time limits of every step, in milliseconds (tests shorten them).
struct DelaisImpression {
    int connexionReseau = 6000;
    int envoiReseau = 10000; // write, flush and close, after the connection
    int connexionBluetooth = 10000;
    int ecritureBluetooth = 10000;
    int travailSysteme = 15000; // one system print job
    int scanBluetooth = 8000;
};

// Sends `octets` to host:port over TCP. Error: "Connexion WiFi impossible (<hôte>:<port>) : …".
std::optional<QString> envoyerReseau(const QByteArray& octets, const QString& hote, int port,
                                     const DelaisImpression& delais);

struct AppareilBluetooth {
    QString nom;
    QString adresse;
    bool operator==(const AppareilBluetooth&) const = default;
};

// One Bluetooth serial link, driven by signals; it lives on the thread that made it.
class CanalBluetooth : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void connecter(const QString& adresse) = 0;
    // Queues the bytes; returns the count accepted, or -1 when refused.
    virtual qint64 ecrire(const QByteArray& octets) = 0;
    virtual void fermer() = 0;

signals:
    void connecte();
    void ecrit(qint64 octets);       // the bytes have left for the device
    void echec(const QString& raison); // French reason
};

class PiloteBluetooth {
public:
    virtual ~PiloteBluetooth() = default;
    virtual std::unique_ptr<CanalBluetooth> ouvrirCanal() = 0;
    // The devices already paired with this PC; nothing is discovered. Within `delaiMs`.
    virtual QList<AppareilBluetooth> appareilsAppaires(int delaiMs) = 0;
};

// The Qt Bluetooth pilot: RFCOMM to the serial port service of the device.
std::shared_ptr<PiloteBluetooth> piloteBluetoothSysteme();

// Connects, writes and waits until every byte has left, within the limits; closes on every
// path. Errors: "Impossible de connecter \"<nom>\"" when the device does not answer the
// connection, else "Erreur Bluetooth : …".
std::optional<QString> envoyerBluetooth(const QByteArray& octets, const QString& adresse, const QString& nom,
                                        PiloteBluetooth& pilote, const DelaisImpression& delais);

// A failure of a system print job, with what went wrong.
struct EchecTravailSysteme {
    enum class Nature { Demarrage, Refus, Delai } nature;
    QString raison; // French
};

// What the print dialog chose besides the printer, for a job handed to the spooler.
struct ReglagesTravail {
    enum class Faces { Imprimante, RectoSeul, BordLong, BordCourt };
    int copies = 1;
    bool assembler = true;         // copies collated
    QString pages;                 // "2-4,7" (from 1); empty: every page
    Faces faces = Faces::Imprimante; // Imprimante: the queue's own setting
    bool niveauxDeGris = false;
    bool operator==(const ReglagesTravail&) const = default;
};

// The system's printers and their print jobs.
class PontImpression {
public:
    virtual ~PontImpression() = default;
    virtual QStringList imprimantes() = 0;
    // Prints a PDF on the named printer. Throws EchecTravailSysteme.
    virtual void imprimerPdf(const QString& imprimante, const QByteArray& pdf, const QString& titre,
                             int delaiMs) = 0;
    // The same with the print dialog's settings; the PDF goes as it is, the spooler lays it
    // out for the queue. By default the settings are not passed on.
    virtual void imprimerDocument(const QString& imprimante, const QByteArray& pdf, const QString& titre,
                                  const ReglagesTravail& reglages, int delaiMs);
    // Sends bytes as they are (a raw job). Throws EchecTravailSysteme.
    virtual void envoyerBrut(const QString& imprimante, const QByteArray& octets, const QString& titre,
                             int delaiMs) = 0;
};

// The system's printers (their list from `lister`, else from the one the start-up installed)
// and CUPS `lp`, run with an argument list and fed the document on its standard input.
std::shared_ptr<PontImpression> pontImpressionSysteme(std::function<QStringList()> lister = {});

// The system's printer list as Qt's print support reads it, which lives with the widgets:
// installed once at start-up (the test main does too). Until then the list is empty.
// Safe from any thread.
void installerListeImprimantes(std::function<QStringList()> lister);

class QWidget;

// The dialogs through which a user prints or saves a PDF document on this PC. They run on
// the GUI thread without a nested event loop; `fini` runs once, on the GUI thread, with
// none when the document went out or the user cancelled, else the French message. It never
// runs once `parent` is gone. The system's dialogs live with the screens
// (`dialoguesDocumentSysteme`, screens/shared/dialogues_document).
class DialoguesDocument {
public:
    using Fin = std::function<void(std::optional<QString> erreur)>;
    virtual ~DialoguesDocument() = default;
    // The system print dialog, the job named `nomTravail`; the pages go to the chosen printer.
    virtual void imprimer(QWidget* parent, const QByteArray& pdf, const QString& nomTravail, Fin fini) = 0;
    // A save dialog proposing `nomFichier`; the bytes are written where the user chose.
    virtual void enregistrer(QWidget* parent, const QByteArray& pdf, const QString& nomFichier, Fin fini) = 0;
};

// The document dialogs of the process: the ones composed (tests' fakes), else the system's
// that the start-up installed (the test main does too); before that, dialogs that fail
// every document with their message. Safe from any thread.
void composerDialoguesDocument(std::shared_ptr<DialoguesDocument> dialogues);
void installerDialoguesSysteme(std::shared_ptr<DialoguesDocument> dialogues);
std::shared_ptr<DialoguesDocument> dialoguesDocument();
