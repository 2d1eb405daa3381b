#pragma once

#include "models/arret_caisse_ticket_data.h"
#include "models/arret_historique.h"
#include "models/avoir.h"
#include "models/config_cave.h"
#include "models/file_impression.h"
#include "models/recu_vente_data.h"
#include "models/stock_appro.h"
#include "services/peripheriques/ticket_printer_config.h"
#include "services/peripheriques/transports_impression.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AuthService;
class DatabaseService;
class QTimer;

// How the queue's documents reach this PC's printers: the document layer's builders and
// prints, composed once at start (tests give their own). Each runs on a worker thread and
// answers like the ticket prints: none on success, else the French message; the builders
// throw when the document cannot be made.
struct ImprimantesFileImpression {
    // This PC's printer settings (throws when they cannot be read).
    std::function<std::shared_ptr<const TicketPrinterConfig>()> reglages;
    // The tickets, on the ticket printer of this PC.
    std::function<std::optional<QString>(const RecuVenteData&)> ticketVente;
    std::function<std::optional<QString>(const Avoir&, const ConfigCave&)> ticketAvoir;
    std::function<std::optional<QString>(const ArretCaisseTicketData&, const ConfigCave&)> ticketArret;
    // The A4/A5 documents as PDF bytes, laid out on their page (A5 or A4).
    std::function<QByteArray(const RecuVenteData&)> facture; // in recu.config.formatFacture
    std::function<QByteArray(const ArretHistorique&, const ConfigCave&, bool a4)> pageArret;
    std::function<QByteArray(const StockAppro&, const ConfigCave&)> bonCommande; // empty: not printable here
    // The system's printers, and the system's default one (may be empty).
    std::function<std::shared_ptr<PontImpression>()> pont;
    std::function<QString()> imprimanteParDefaut;
    int delaiTravailMs = 15000; // one system print job
};

// Automatic printing of the shared print queue on this PC: while a user is logged in
// (`init` at login, `arreter` at logout, both called by the root view), a timer checks the
// queue every 2 s and each tick starts a pass unless one runs. A pass prints, oldest first,
// the pending jobs of each group whose switch is on here (tickets: `autoTickets`, A4/A5
// documents: `autoFactures`, kept in the preferences "tarmelon_auto_tickets" and
// "tarmelon_auto_factures", absent = on), fetching each document from the database at that
// moment. Passes run on a worker thread of their own; `changed` tells the views on this
// object's thread when a pass starts and ends and when a switch changes.
//
// Before printing a pending job, the PC claims it (FileImpressionService::prendre), so that
// no document prints twice across the shop: a pass skips a job claimed elsewhere. A print
// that fails writes its message on the job and stops the job's group for this pass (the job
// is retried first at the next one). A job whose document's read answers without it is
// abandoned once with its "… introuvable" message (FileImpressionService::abandonner): no
// pass of any PC takes it again, and the group goes on. A read that fails (connection lost,
// statement refused) proves nothing: the job stays pending. One instance per process.
class ImpressionAutoService : public QObject {
    Q_OBJECT

public:
    ImpressionAutoService(AuthService& auth, DatabaseService& db, QObject* parent = nullptr);
    ~ImpressionAutoService() override; // waits for a running pass

    void composer(ImprimantesFileImpression imprimantes);

    // Reads the two switches, tells the views, (re)starts the polling timer and starts a pass.
    void init();
    // Stops the polling; a running pass goes on to its end.
    void arreter();
    bool demarre() const;

    // Starts one pass on the worker thread unless one runs or the database is not connected;
    // the future ends with the pass (at once when none was started).
    QFuture<void> verifierMaintenant();

    // Prints one job here, now. With `marquer`, a pending job is claimed first and marked
    // printed on success (a reprint of a printed job writes no new printing time). None on
    // success, else the French message, also written on the job's row for a failed print; a
    // pending job whose document is gone is abandoned with it. An abandoned job is refused
    // with its own message, and nothing is written. Synchronous and thread-safe (screens run
    // it through lancerTache).
    std::optional<QString> imprimerJobFileImpression(const FileImpressionJob& job, bool marquer);

    // Prints the PDF that `document` builds on the system printer named `imprimante` (empty:
    // the system's default one, else the first listed), without a dialog. None once the
    // printing system took the job, else "Aucune imprimante détectée sur ce poste",
    // "Imprimante « <nom> » introuvable" or "Erreur impression <libelle> : <raison>".
    std::optional<QString> imprimerPdfDirecte(const QString& imprimante, const QString& libelle,
                                              const std::function<QByteArray()>& document);

    // Sets and saves a switch and tells the views; turned on, a pass starts at once. A pass
    // running sees the change before its next job.
    void setAutoTickets(bool actif);
    void setAutoFactures(bool actif);

    bool autoTickets() const { return autoTickets_; }
    bool autoFactures() const { return autoFactures_; }
    bool busy() const { return busy_; }

    // The claim holder of this process (host, process id and a random part).
    QString detenteur() const { return detenteur_; }
    // Tests shorten the tick (2 s) and the claim's lease (120 s).
    void definirIntervalle(int millisecondes);
    void definirBail(double secondes) { bail_ = secondes; }
    void definirDetenteur(const QString& detenteur) { detenteur_ = detenteur; }

Q_SIGNALS:
    void changed();

private:
    enum class Issue { imprime, pasPourCePoste, documentIntrouvable, echec, baseInaccessible };
    struct Resultat {
        Issue issue;
        std::optional<QString> message;
    };
    Resultat imprimerJob(const FileImpressionJob& job, bool marquer);
    Resultat imprimerDocument(const FileImpressionJob& job, const ImprimantesFileImpression& imprimantes);
    void passe();
    void notifier();
    ImprimantesFileImpression imprimantes() const;

    AuthService& auth_;
    DatabaseService& db_;
    QString detenteur_;
    double bail_ = 120;
    int intervalle_ = 2000;
    std::atomic<bool> autoTickets_ = true;
    std::atomic<bool> autoFactures_ = true;
    std::atomic<bool> busy_ = false;
    QTimer* minuterie_ = nullptr;
    QThreadPool passes_;
    mutable QMutex verrouImprimantes_;
    ImprimantesFileImpression imprimantes_;
};
