/*
 * Prints the pending jobs of a shared database queue on this PC's printers. Calling init, a timer
 * tick or turning a switch on leads to verifierMaintenant, which raises busy_ and hands passe to a
 * one-thread pool; passe walks the two groups and gives their jobs to imprimerJob. Prints by hand
 * enter at the same imprimerJob, which claims the row, lets imprimerDocument read and print the
 * document, then settles the row by outcome. That outcome also steers the pass: go on, stop the
 * group or end the pass. Until composer has supplied the print functions, jobs end in failure.
 */
#include "services/peripheriques/impression_auto_service.h"

#include "core/utils/erreur.h"
#include "core/utils/preferences.h"
#include "services/base/auth_service.h"
#include "services/vente/avoirs_service.h"
#include "services/caisse/caisse_service.h"
#include "services/base/database_service.h"
#include "services/peripheriques/file_impression_service.h"
#include "services/fournisseurs/fournisseur_service.h"
#include "services/vente/historique_vente_service.h"
#include "services/base/parametres_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString cleTickets = QStringLiteral("tarmelon_auto_tickets");
const QString cleFactures = QStringLiteral("tarmelon_auto_factures");

// Gives print failures one shape: "Facture" with the reason below reads "Erreur impression Facture
// : impression indisponible sur ce poste".
QString erreurImpression(const QString& libelle, const QString& raison)
{
    return QStringLiteral("Erreur impression %1 : %2").arg(libelle, raison);
}

// The reason given when composer supplied no function for the kind of document asked for.
const QString indisponible = QStringLiteral("impression indisponible sur ce poste");

// The label of a job's print errors.
QString libelleImpression(const FileImpressionJob& job)
{
    if (job.estBonCommande()) return QStringLiteral("Bon de commande");
    if (job.estAvoir()) return QStringLiteral("Avoir");
    if (job.estArret()) return QStringLiteral("Arrêt de caisse");
    if (job.estFacture()) return QStringLiteral("Facture");
    // The fallback: a job that answers no to the four tests is a sale ticket, the same default
    // that imprimerDocument ends on.
    return QStringLiteral("Ticket");
}
} // namespace

ImpressionAutoService::ImpressionAutoService(AuthService& auth, DatabaseService& db, QObject* parent)
    : QObject(parent), auth_(auth), db_(db)
{
    // Host "CAISSE1" and process 4312 give something like "CAISSE1-4312-9f3ab0c2". The random part
    // keeps two processes apart even if host and process id coincide, so one cannot settle a row
    // under the other's claim. The host is cut at 40 characters to bound the length.
    detenteur_ = QStringLiteral("%1-%2-%3")
                     .arg(QSysInfo::machineHostName().left(40))
                     .arg(QCoreApplication::applicationPid())
                     .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // passe lowers busy_ shortly before it returns, so a new pass can be queued while the old one
    // is finishing; with a single thread it waits its turn.
    passes_.setMaxThreadCount(1);
}

ImpressionAutoService::~ImpressionAutoService()
{
    // The wait must happen here: the mutex and the print functions are declared after the pool, so
    // they would be destroyed before it while a pass still used them. For the same reason auth_
    // and db_, held by reference, must outlive this object.
    if (minuterie_) minuterie_->stop();
    passes_.waitForDone();
}

// May be called during a pass: a job already printing keeps the copy it took, and the next one
// picks up the new functions.
void ImpressionAutoService::composer(ImprimantesFileImpression imprimantes)
{
    QMutexLocker verrou(&verrouImprimantes_);
    imprimantes_ = std::move(imprimantes);
}

// Returns a copy so that the lock is held for the copying alone, not for a print that may take
// seconds.
ImprimantesFileImpression ImpressionAutoService::imprimantes() const
{
    QMutexLocker verrou(&verrouImprimantes_);
    return imprimantes_;
}

void ImpressionAutoService::definirIntervalle(int millisecondes)
{
    intervalle_ = millisecondes;
    // A stopped timer is left stopped; the new interval then takes effect at the next init.
    if (minuterie_ && minuterie_->isActive()) minuterie_->start(intervalle_);
}

void ImpressionAutoService::init()
{
    autoTickets_ = Preferences::valeur(cleTickets, true).toBool();
    autoFactures_ = Preferences::valeur(cleFactures, true).toBool();
    notifier();
    // Created once, so that a second init after arreter restarts the same timer instead of
    // connecting a second one and doubling the ticks.
    if (!minuterie_) {
        minuterie_ = new QTimer(this);
        connect(minuterie_, &QTimer::timeout, this, [this] { (void)verifierMaintenant(); });
    }
    minuterie_->start(intervalle_);
    qInfo().noquote() << "[IMPRESSION] Impression automatique démarrée";
    (void)verifierMaintenant();
}

void ImpressionAutoService::arreter()
{
    if (minuterie_) minuterie_->stop();
    qInfo().noquote() << "[IMPRESSION] Impression automatique arrêtée";
}

bool ImpressionAutoService::demarre() const { return minuterie_ && minuterie_->isActive(); }

void ImpressionAutoService::setAutoTickets(bool actif)
{
    // The running pass reads this atomic from its worker thread, so the change reaches it without
    // a lock.
    autoTickets_ = actif;
    Preferences::ecrire(cleTickets, actif);
    notifier();
    if (actif) (void)verifierMaintenant();
}

void ImpressionAutoService::setAutoFactures(bool actif)
{
    autoFactures_ = actif;
    Preferences::ecrire(cleFactures, actif);
    notifier();
    if (actif) (void)verifierMaintenant();
}

void ImpressionAutoService::notifier()
{
    // Views are told on this object's thread. From the worker the signal is queued with this
    // object as context, so a call still waiting when the object is destroyed is dropped.
    if (QThread::currentThread() == thread())
        Q_EMIT changed();
    else
        QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
}

QFuture<void> ImpressionAutoService::verifierMaintenant()
{
    bool libre = false;
    // The connection is tested first: raising busy_ and then returning would leave it up with no
    // pass to lower it, and polling would stay blocked. The exchange lets one caller through when
    // several ask at once.
    if (!db_.connecte() || !busy_.compare_exchange_strong(libre, true)) return QtFuture::makeReadyFuture();
    notifier();
    return QtConcurrent::run(&passes_, [this] { passe(); });
}

void ImpressionAutoService::passe()
{
    try {
        FileImpressionService file(db_);
        // Holds references to the switches, not their values, so the test before each job sees a
        // switch turned off in mid-pass.
        const struct {
            const std::atomic<bool>& actif;
            QStringList types;
        } groupes[] = {{autoTickets_, TypesImpression::groupeTickets()},
                       {autoFactures_, TypesImpression::groupeDocuments()}};
        for (const auto& groupe : groupes) {
            if (!groupe.actif) continue;
            for (const FileImpressionJob& job : file.getAImprimer(groupe.types)) {
                if (!groupe.actif) break;
                const Resultat r = imprimerJob(job, true);
                // The throw leaves both loops, since the other group would meet the same database.
                // A job not meant for this PC, or one without a document, falls through to the
                // next job instead.
                if (r.issue == Issue::baseInaccessible) throw Erreur(r.message.value_or(QString()));
                // A failed print holds its group until the next pass, in order.
                if (r.issue == Issue::echec) {
                    qDebug().noquote() << "[IMPRESSION] Groupe arrêté au travail" << job.id << ":" << *r.message;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[IMPRESSION] Passe interrompue :" << messageErreur(e);
    } catch (...) {
        qDebug().noquote() << "[IMPRESSION] Passe interrompue";
    }
    // Reached after both handlers as well, so an interrupted pass does not block later ones.
    // Lowered before notifying, so that views reading busy() on the signal find it false.
    busy_ = false;
    notifier();
}

std::optional<QString> ImpressionAutoService::imprimerJobFileImpression(const FileImpressionJob& job, bool marquer)
{
    return imprimerJob(job, marquer).message;
}

// Works in three steps: claim, print, settle the row. Exceptions from the print step become a
// failed result, so that the settling step still runs and the claim is released.
ImpressionAutoService::Resultat ImpressionAutoService::imprimerJob(const FileImpressionJob& job, bool marquer)
{
    using Prise = FileImpressionService::Prise;
    // An abandoned job's document is gone: refused with its message, nothing written.
    const QString messageAbandon = QStringLiteral("Ce document n'existe plus : il ne sera pas imprimé.");
    // Judges by the job as it was read; a row abandoned since then is caught by the claim below.
    if (job.estAbandonne()) return {Issue::pasPourCePoste, job.erreur.value_or(messageAbandon)};
    FileImpressionService file(db_);
    // False for a reprint or when marking is not wanted: no claim is taken and no printing time is
    // written, but a failure still leaves its message on the row.
    const bool prendre = marquer && !job.estImprime();
    if (prendre) {
        QString erreur;
        switch (file.prendre(job.id, detenteur_, bail_, &erreur)) {
        case Prise::prise: break;
        case Prise::priseAilleurs:
            return {Issue::pasPourCePoste, QStringLiteral("Ce document est en cours d'impression sur un autre poste.")};
        case Prise::priseIci:
            // This PC's own claim: its automatic pass, or a print by hand that still runs.
            return {Issue::pasPourCePoste,
                    busy_ ? QStringLiteral("Ce document est en cours d'impression sur ce poste par l'impression "
                                           "automatique.")
                          : QStringLiteral("Ce document est déjà en cours d'impression sur ce poste.")};
        case Prise::dejaImprime:
            return {Issue::pasPourCePoste, QStringLiteral("Ce document vient d'être imprimé sur un autre poste.")};
        case Prise::introuvable:
            return {Issue::pasPourCePoste, QStringLiteral("Ce document n'est plus dans la file d'impression.")};
        case Prise::abandonne: return {Issue::pasPourCePoste, erreur.isEmpty() ? messageAbandon : erreur};
        case Prise::echec: return {Issue::baseInaccessible, QStringLiteral("Base de données inaccessible")};
        }
    }

    Resultat r{Issue::echec, std::nullopt};
    try {
        // Database errors from the document's read are turned into results inside; what arrives
        // here as an exception is, for example, printer settings that cannot be read.
        r = imprimerDocument(job, imprimantes());
    } catch (const std::exception& e) {
        r = {Issue::echec, erreurImpression(libelleImpression(job), messageErreur(e))};
    } catch (...) {
        r = {Issue::echec, erreurImpression(libelleImpression(job), QStringLiteral("erreur inattendue"))};
    }

    if (r.issue == Issue::imprime) {
        // A refused marking does not change the result, because the document has already gone to
        // the printer; it is just logged.
        if (prendre && !file.marquerImprime(job.id, detenteur_))
            qDebug().noquote() << "[IMPRESSION] Travail" << job.id << "imprimé mais non marqué (réservation perdue)";
        return r;
    }
    // The database is gone: nothing can be written; the claim lapses by itself.
    if (r.issue == Issue::baseInaccessible) return r;
    // The document's read answered without it: a pending job is abandoned, once, and leaves
    // the passes of every PC.
    if (r.issue == Issue::documentIntrouvable && !job.estImprime()) {
        if (!file.abandonner(job.id, r.message.value_or(QString())))
            qDebug().noquote() << "[IMPRESSION] Travail" << job.id << "sans document, déjà réglé ou non écrit";
        return r;
    }
    // Passing the holder releases the claim, so the next pass, 2 s later by default, can retry
    // without waiting out the 120 s lease. A reprint passes an empty holder. A reprint whose
    // document is gone also ends here, as printed rows are not abandoned.
    file.marquerErreur(job.id, r.message.value_or(QString()), prendre ? detenteur_ : QString());
    return r;
}

ImpressionAutoService::Resultat ImpressionAutoService::imprimerDocument(const FileImpressionJob& job,
                                                                        const ImprimantesFileImpression& imp)
{
    const QString libelle = libelleImpression(job);
    const QString id = QString::number(job.folio_id);
    const auto base = [] { return Resultat{Issue::baseInaccessible, QStringLiteral("Base de données inaccessible")}; };
    const auto introuvable = [](const QString& message) { return Resultat{Issue::documentIntrouvable, message}; };
    // The print functions answer none for success, so none becomes imprime and a message becomes
    // echec.
    const auto issue = [](const std::optional<QString>& message) {
        return message ? Resultat{Issue::echec, message} : Resultat{Issue::imprime, std::nullopt};
    };
    const auto manque = [&] { return Resultat{Issue::echec, erreurImpression(libelle, indisponible)}; };

    std::optional<ConfigCave> config;
    try {
        // Read before the document, and a failure here counts as the database being out of reach:
        // it ends the whole pass and writes nothing on the row.
        config = ParametresService(db_).getConfig();
    } catch (const std::exception&) {
        return base(); // the job stays pending
    }
    if (!imp.reglages) return manque();
    const std::shared_ptr<const TicketPrinterConfig> reglages = imp.reglages();
    const QString nom = auth_.userNomComplet();

    // Only a read that answered without the document says it is gone; a failed read (the
    // connection lost, the server refusing the statement) leaves the job pending.
    try {
        if (job.estBonCommande()) {
            const std::optional<StockAppro> appro = FournisseurService(db_).getStockApproById(job.folio_id);
            // Tested before the missing builder, here and for the other kinds: a job whose
            // document is gone is abandoned even by a PC that could not have printed it.
            if (!appro) return introuvable(QStringLiteral("Bon de commande introuvable (N°%1)").arg(id));
            if (!imp.bonCommande)
                return {Issue::echec, erreurImpression(libelle, QStringLiteral("ce document ne s'imprime pas encore "
                                                                               "depuis la file d'impression"))};
            return issue(imprimerPdfDirecte(reglages->factureSecondaireImprimante, libelle,
                                            [&] { return imp.bonCommande(*appro, *config); }));
        }
        if (job.estAvoir()) {
            const std::optional<Avoir> avoir = AvoirsService(db_).getAvoirById(job.folio_id);
            if (!avoir) return introuvable(QStringLiteral("Avoir introuvable (N°%1)").arg(id));
            if (!imp.ticketAvoir) return manque();
            return issue(imp.ticketAvoir(*avoir, *config));
        }
        if (job.estArret()) {
            const std::optional<ArretHistorique> arret = CaisseService(db_).getArretHistoriqueParId(job.folio_id);
            if (!arret) return introuvable(QStringLiteral("Arrêt de caisse introuvable (N°%1)").arg(id));
            if (job.estArretPdf()) {
                if (!imp.pageArret) return manque();
                // Any value other than "A5", an empty one included, gives A4.
                const bool a4 = config->formatFacture != QStringLiteral("A5");
                return issue(imprimerPdfDirecte(reglages->factureSecondaireImprimante, libelle,
                                                [&] { return imp.pageArret(*arret, *config, a4); }));
            }
            if (!imp.ticketArret) return manque();
            return issue(imp.ticketArret(arretCaisseTicketDataFromHistorique(*arret), *config));
        }
        // Invoices and sale tickets share this read. The copy is not const because the invoice
        // branch replaces its page format.
        std::optional<RecuVenteData> recu =
            HistoriqueVenteService(db_).getRecuPourReimpression(job.folio_id, *config, nom);
        if (!recu) return introuvable(QStringLiteral("Vente introuvable (folio N°%1)").arg(id));
        if (job.estFacture()) {
            if (!imp.facture) return manque();
            // The invoice is laid out in the secondary printer's format.
            recu->config.formatFacture = reglages->factureSecondaireFormat;
            return issue(imprimerPdfDirecte(reglages->factureSecondaireImprimante, libelle,
                                            [&] { return imp.facture(*recu); }));
        }
        if (!imp.ticketVente) return manque();
        return issue(imp.ticketVente(*recu));
    } catch (const ErreurBd& e) {
        qDebug().noquote() << "[IMPRESSION] Lecture du document du travail" << job.id << "en échec :" << e.message();
        // A lost connection ends the pass and lets the claim lapse. Another database error, such
        // as a refused statement, fails this job alone: its message is written, its claim released
        // and its group stopped until the next pass.
        if (e.connexionPerdue() || e.nature() == ErreurBd::Nature::Inaccessible) return base();
        return {Issue::echec, erreurImpression(libelle, QStringLiteral("lecture du document impossible"))};
    }
}

std::optional<QString> ImpressionAutoService::imprimerPdfDirecte(const QString& imprimante, const QString& libelle,
                                                                 const std::function<QByteArray()>& document)
{
    try {
        const ImprimantesFileImpression imp = imprimantes();
        if (!imp.pont) return erreurImpression(libelle, indisponible);
        const std::shared_ptr<PontImpression> pont = imp.pont();
        const QStringList liste = pont->imprimantes();
        if (liste.isEmpty()) return QStringLiteral("Aucune imprimante détectée sur ce poste");
        QString choisie = imprimante;
        if (!choisie.isEmpty()) {
            // A named printer that is missing is an error, with no fallback, so a document does
            // not come out on an unexpected printer.
            if (!liste.contains(choisie)) return QStringLiteral("Imprimante « %1 » introuvable").arg(choisie);
        } else {
            const QString defaut = imp.imprimanteParDefaut ? imp.imprimanteParDefaut() : QString();
            // With P1 and P2 listed, a default of P2 gives P2; an empty or unlisted default gives
            // P1. The list is known not to be empty here.
            choisie = liste.contains(defaut) ? defaut : liste.first();
        }
        // Built after the printer is chosen, so no layout work is done when there is nowhere to
        // print. An exception from the builder becomes the returned message.
        const QByteArray pdf = document();
        pont->imprimerPdf(choisie, pdf, QStringLiteral("TARMELON - ") + libelle, imp.delaiTravailMs);
        return std::nullopt;
    } catch (const EchecTravailSysteme& e) {
        return erreurImpression(libelle, e.raison);
    } catch (const std::exception& e) {
        return erreurImpression(libelle, messageErreur(e));
    } catch (...) {
        return erreurImpression(libelle, QStringLiteral("erreur inattendue"));
    }
}
