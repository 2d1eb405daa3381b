/*
 * Drives an import from an Access file: choose a file, analyse it, tick the phases, import on a
 * worker, then show the result. Three outcomes lead elsewhere: a cancelled import asks whether to
 * keep or remove what was written, an unknown outcome locks the tab on a retry with the same
 * token, and closing the tab cancels and rolls back. The tab's state lives on the GUI thread and
 * _majTout redraws it from the members. The worker holds shared pointers to the service and to
 * Partage, so both outlive the tab.
 */
#include "screens/donnees/onglets/kelvo_import_tab.h"

#include "core/utils/formatters.h"
#include "core/utils/pool_attente.h"
#include "core/utils/tache.h"
#include "screens/donnees/onglets/kelvo_import_tab_interne.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/choix_fichier.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/texte_brut.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/base/jeton_operation.h"
#include "services/base/services_application.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

// What the tab and the import's worker both reach. `onglet` is null once the tab is gone:
// the worker then queues no more progress and rolls back an import that it finds cancelled.
struct KelvoImportTab::Partage {
    // Guards onglet and importEnCours, which must be read and changed together when the tab
    // closes; annulation is atomic and is used without it.
    QMutex verrou;
    KelvoImportTab* onglet = nullptr;
    bool importEnCours = false;       // from the import's start until its worker has its result
    std::atomic<bool> annulation{false}; // asked by the user during this import
};

using namespace OngletKelvo;

namespace {

// The system's picker, window-modal, answering once it closes.
void choisirSysteme(QWidget* parent, std::function<void(const QString&)> suite)
{
    choisirFichierExistant(parent, QStringLiteral("Sélectionner la base de données KELVO SHOP"),
                           QStringLiteral("Base Access (*.accdb *.mdb)"), std::move(suite), QDir::homePath());
}

KelvoImportResult importerService(KelvoImportService& service, const SessionAuth& acteur, const KelvoAnalyse& analyse,
                                  const KelvoImportOptions& options, const QString& jeton,
                                  KelvoImportService::Progression progression)
{
    return service.importer(acteur, analyse, options, jeton, std::move(progression));
}

} // namespace

namespace OngletKelvo {

// The colour goes into the palette's text role, so it applies to this label without a style sheet.
QLabel* libelleCouleur(const QString& texte, const QColor& couleur, QWidget* parent, bool gras)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, couleur);
    l->setPalette(p);
    if (gras) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLabel* icone(const QPixmap& pixmap, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(pixmap);
    return l;
}

} // namespace OngletKelvo

QString KelvoImportTab::cheminParDefaut()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral("DONNEES Kelvo SHOP.accdb"));
}

bool KelvoImportTab::toutCoche(const KelvoImportOptions& options)
{
    // Each row holds a pointer to a member, so the expression reads the option belonging to that
    // row. The table alone decides which options count as phases.
    for (const LignePhase& l : lignesPhases)
        if (!(options.*l.option)) return false;
    return true;
}

// Starts from the default options and sets only those that the table lists.
KelvoImportOptions KelvoImportTab::options(bool valeur)
{
    KelvoImportOptions o;
    for (const LignePhase& l : lignesPhases) o.*l.option = valeur;
    return o;
}

KelvoImportTab::KelvoImportTab(ServicesApplication& services, ChoisirFichier choisir,
                               std::shared_ptr<KelvoImportService> service, Importeur importeur, QWidget* parent)
    : QWidget(parent), services_(services), choisir_(choisir ? std::move(choisir) : ChoisirFichier(choisirSysteme)),
      service_(service ? std::move(service) : std::make_shared<KelvoImportService>(services.db)),
      importeur_(importeur ? std::move(importeur) : Importeur(importerService)), partage_(std::make_shared<Partage>()),
      chemin_(cheminParDefaut())
{
    setObjectName(QStringLiteral("kelvoImportTab"));
    // Set before an import can start, since the worker reads it to find out whether the tab still
    // exists.
    partage_->onglet = this;
    // The widgets must exist before _majTout, which uses them without testing for null.
    _construire();
    _majTout();
}

KelvoImportTab::~KelvoImportTab()
{
    bool importEnCours = false;
    {
        // The worker posts its progress under this same lock, so once onglet is null it sends
        // nothing more to this object; Qt drops the events already queued for it. Reading
        // importEnCours in the same section settles who cleans up: the worker if it is still
        // running, this destructor otherwise.
        QMutexLocker verrou(&partage_->verrou);
        partage_->onglet = nullptr;
        importEnCours = partage_->importEnCours;
    }
    if (importEnCours) {
        // The worker rolls the import back once it has stopped.
        partage_->annulation = true;
        service_->demanderAnnulation();
        return;
    }
    // Nothing to drop when a keep-or-remove task is already running or when the service awaits no
    // decision.
    if (finaliserLance_ || !service_->enAttenteDecision()) return;
    // A cancelled import left without an answer: dropped, off this thread.
    (void)QtConcurrent::run(&poolAttente(), [service = service_] {
        // The task holds its own share of the service, and with the tab gone a failure can only be
        // logged.
        try {
            service->finaliserSupprimer();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Kelvo] abandon à la fermeture de l'onglet :" << messageErreur(e);
        }
    });
}

// ---- display ----

void KelvoImportTab::_majTout()
{
    const bool verrouille = reprise_.has_value(); // an unknown outcome: only a retry or giving up
    // Also true while the user is being asked to keep or remove, so that no new import starts
    // before the answer.
    const bool occupe = importEnCours_ || finalisationEnCours_;

    libelleChemin_->setNom(chemin_);
    // Still enabled during an import, which works on its own copies of the analysis and the
    // options.
    parcourir_->setEnabled(!verrouille);
    analyser_->setText(analyseEnCours_ ? QStringLiteral("Analyse…") : QStringLiteral("Analyser"));
    analyser_->setEnabled(!analyseEnCours_ && !verrouille);
    anneauAnalyse_->setVisible(analyseEnCours_);
    boiteErreur_->afficher(erreurAnalyse_.value_or(QString()));

    panneauReprise_->setVisible(verrouille);
    reessayer_->setEnabled(verrouille && !importEnCours_);
    abandonner_->setEnabled(verrouille && !importEnCours_);

    selection_->setVisible(analyse_.has_value());
    if (analyse_) {
        int i = 0;
        // The labels of comptes_ are in the order of lignesPhases, as are the boxes of cases_; the
        // three must stay aligned.
        for (const LignePhase& def : lignesPhases)
            comptes_.at(i++)->setText(Formatters::nombre((*analyse_).*def.compte) + QString::fromUtf8(def.suite));
    }
    _majCases();

    blocProgression_->setVisible(importEnCours_);
    texteProgression_->setText(progression_.phase.isEmpty() ? QStringLiteral("Démarrage…") : progression_.phase);
    compteProgression_->setVisible(progression_.total > 0);
    compteProgression_->setText(Formatters::nombre(progression_.faits) + QStringLiteral(" / ") +
                                Formatters::nombre(progression_.total));
    if (progression_.total > 0) {
        barre_->setRange(0, progression_.total);
        // Kept within the range even if more items are done than announced: 12 of 10 fills the bar
        // at 10, while the text shows "12 / 10".
        barre_->setValue(std::min(progression_.faits, progression_.total));
    } else {
        barre_->setRange(0, 0); // moving, without a value
    }
    annuler_->setEnabled(importEnCours_);

    lancer_->setText(importEnCours_ ? QStringLiteral("Importation en cours…") : QStringLiteral("Lancer l'importation"));
    lancer_->setEnabled(!occupe && !verrouille);
    anneauImport_->setVisible(importEnCours_);
}

void KelvoImportTab::_majCases()
{
    const bool actives = !reprise_.has_value();
    int i = 0;
    for (const LignePhase& def : lignesPhases) {
        QCheckBox* c = cases_.at(i++);
        // Setting a box from the options must not come back as a change made by the user.
        const QSignalBlocker bloque(c);
        c->setChecked(options_.*def.option);
        c->setEnabled(actives);
    }
    // The label names what the next tap will do: with one box clear it offers to tick them all.
    const bool tout = toutCoche(options_);
    const QSignalBlocker bloque(caseTout_);
    caseTout_->setChecked(tout);
    caseTout_->setEnabled(actives);
    libelleTout_->setText(tout ? QStringLiteral("Tout décocher") : QStringLiteral("Cocher tout"));
}

// ---- actions ----

void KelvoImportTab::parcourir()
{
    if (reprise_) return;
    // The answer comes after this method may have returned. The QPointer is null if the tab has
    // gone meanwhile, and reprise_ is tested again because an import may have ended with an
    // unknown outcome while the picker was open.
    choisir_(this, [moi = QPointer<KelvoImportTab>(this)](const QString& chemin) {
        if (!moi || chemin.isEmpty() || moi->reprise_) return;
        moi->chemin_ = chemin;
        ++moi->numeroAnalyse_; // an analysis still running belongs to the previous file
        // The old analysis will be ignored because of its number, so it will not clear this flag
        // itself; left set, it would keep the analyse button disabled.
        moi->analyseEnCours_ = false;
        moi->analyse_.reset();
        moi->erreurAnalyse_.reset();
        moi->_majTout();
    });
}

void KelvoImportTab::analyser()
{
    if (analyseEnCours_ || reprise_) return;
    // The number ties the answer to this request: choosing another file raises it, and a late
    // answer then finds a different value and leaves the state alone.
    const int numero = ++numeroAnalyse_;
    analyseEnCours_ = true;
    analyse_.reset();
    erreurAnalyse_.reset();
    _majTout();
    // One ending for both ways out: a task that throws is turned into a result without an analysis
    // and with the message as its error.
    auto fin = [this, numero](const KelvoAnalyseResultat& r) {
        if (numero != numeroAnalyse_) return;
        analyseEnCours_ = false;
        analyse_ = r.analyse;
        erreurAnalyse_ = r.erreur;
        _majTout();
    };
    lancerTache(
        this, [service = service_, chemin = chemin_] { return service->analyser(chemin); }, fin,
        [fin](const QString& message) { fin(KelvoAnalyseResultat{std::nullopt, message}); });
}

void KelvoImportTab::basculerTout()
{
    if (reprise_) return;
    // With at least one phase clear, the tap ticks them all; only when they are all ticked does it
    // clear them.
    options_ = options(!toutCoche(options_));
    _majCases();
}

void KelvoImportTab::importer()
{
    if (!analyse_ || importEnCours_ || finalisationEnCours_ || reprise_) return;
    // A new token for each new import; only a retry uses an earlier one again.
    _lancer(JetonOperation::nouveau(), *analyse_, options_);
}

void KelvoImportTab::annulerImport()
{
    if (!importEnCours_) return;
    // This only asks: importEnCours_ stays true until the worker's result arrives, and that result
    // tells whether the import was cancelled.
    partage_->annulation = true;
    service_->demanderAnnulation();
}

void KelvoImportTab::reessayer()
{
    if (!reprise_ || importEnCours_) return;
    // Sends the token, analysis and options of the first attempt, whatever the tab shows now. They
    // are references into reprise_, which is replaced only after _lancer has copied them into its
    // tasks.
    _lancer(reprise_->jeton, reprise_->analyse, reprise_->options);
}

void KelvoImportTab::abandonner()
{
    if (!reprise_ || importEnCours_) return;
    demanderConfirmation(
        this, QStringLiteral("Abandonner l'import ?"),
        QStringLiteral("L'import a peut-être été enregistré : vérifiez les données importées avant d'importer ce fichier "
                       "à nouveau."),
        QStringLiteral("Abandonner"),
        [moi = QPointer<KelvoImportTab>(this)](bool oui) {
            // Tested again because the answer comes later, when the tab may be gone or a retry
            // running.
            if (!oui || !moi || moi->importEnCours_) return;
            // Forgets the token and unlocks the tab; nothing is undone in the database.
            moi->reprise_.reset();
            moi->_majTout();
        },
        true, QStringLiteral("Retour"));
}

// Starts the worker for a new import as well as for a retry. The flags are set before the task is
// queued, so a tab closed right after the launch already counts as importing.
void KelvoImportTab::_lancer(const QString& jeton, const KelvoAnalyse& analyse, const KelvoImportOptions& options)
{
    importEnCours_ = true;
    progression_ = {};
    // Cleared before the launch, or a cancel left from the previous import would stop this one at
    // its first progress report.
    partage_->annulation = false;
    {
        QMutexLocker verrou(&partage_->verrou);
        partage_->importEnCours = true;
    }
    _majTout();

    // On the import's worker: the service outlives the tab there, so an import left by a tab
    // that went is rolled back once it stops.
    auto travail = [partage = partage_, service = service_, importeur = importeur_, acteur = services_.auth.session(),
                    analyse, options, jeton] {
        auto progression = [partage, service](const QString& phase, int faits, int total) {
            // A cancel asked before the import had started its phases.
            if (partage->annulation) service->demanderAnnulation();
            // Held while the event is posted, so the destructor cannot finish between the test of
            // onglet and its use.
            QMutexLocker verrou(&partage->verrou);
            if (KelvoImportTab* onglet = partage->onglet)
                QMetaObject::invokeMethod(
                    onglet, [onglet, phase, faits, total] { onglet->_recevoirProgression(phase, faits, total); },
                    Qt::QueuedConnection);
        };
        // Marks the import as ended and tells whether the tab has gone, in one locked step. If the
        // tab closes earlier, the worker sees null here and cleans up; if it closes later, the
        // destructor sees importEnCours false and does it. A cancelled import is thus dropped by
        // one side only.
        const auto arreter = [&partage] {
            QMutexLocker verrou(&partage->verrou);
            partage->importEnCours = false;
            return partage->onglet == nullptr;
        };
        KelvoImportResult resultat;
        try {
            resultat = importeur(*service, acteur, analyse, options, jeton, progression);
        } catch (...) {
            // Needed on this path too, or the destructor would leave the clean-up to a worker that
            // has already ended.
            arreter();
            throw;
        }
        // arreter() has to stay the first operand: after a false resultat.annule, the && would
        // skip it and the import would never be marked as ended.
        if (arreter() && resultat.annule) {
            try {
                service->finaliserSupprimer();
            } catch (const std::exception& e) {
                qWarning().noquote() << "[Kelvo] abandon après la fermeture de l'onglet :" << messageErreur(e);
            }
        }
        return resultat;
    };
    lancerTache(
        this, std::move(travail), [this, jeton, analyse, options](KelvoImportResult r) {
            // Set before _apresImport, whose redraw reads reprise_ to lock or unlock the tab.
            if (r.issueInconnue) reprise_ = Reprise{jeton, analyse, options};
            else reprise_.reset();
            _apresImport(std::move(r));
        },
        [this](const QString& message) {
            // A task that threw becomes a result holding only a message. reprise_ is not touched,
            // so a retry that fails this way keeps its token and can be tried again.
            KelvoImportResult r;
            r.messageErreur = message;
            _apresImport(std::move(r));
        });
}

void KelvoImportTab::_recevoirProgression(const QString& phase, int faits, int total)
{
    // Progress is queued, so a report may arrive after the import has ended; it is then ignored.
    if (!importEnCours_) return;
    // Kept as well as shown, so that a full redraw by _majTout gives the same text and bar.
    progression_ = {phase, faits, total};
    texteProgression_->setText(phase.isEmpty() ? QStringLiteral("Démarrage…") : phase);
    compteProgression_->setVisible(total > 0);
    compteProgression_->setText(Formatters::nombre(faits) + QStringLiteral(" / ") + Formatters::nombre(total));
    if (total > 0) {
        barre_->setRange(0, total);
        barre_->setValue(std::min(faits, total));
    } else {
        barre_->setRange(0, 0);
    }
}

void KelvoImportTab::_apresImport(KelvoImportResult resultat)
{
    // Cleared first, because the redraws below and the retry button depend on it.
    importEnCours_ = false;
    if (resultat.issueInconnue) {
        // Nothing to show but the retry: only the same token tells whether it was recorded.
        _majTout();
        return;
    }
    if (resultat.annule) {
        // Set before the question is asked, which keeps the launch button disabled until
        // _finaliser has ended.
        finalisationEnCours_ = true;
        _majTout();
        _demanderGarderOuSupprimer(resultat, [this, resultat](bool garder) { _finaliser(garder, resultat); });
        return;
    }
    _majTout();
    _afficherResultat(resultat);
}

void KelvoImportTab::_finaliser(bool garder, KelvoImportResult resultat)
{
    // Unlike finalisationEnCours_, which is true from the question on, this is true only once the
    // answer is being carried out. The destructor relies on the difference: it drops an import
    // still undecided but leaves alone one being kept or removed.
    finaliserLance_ = true;
    auto fin = [this, resultat](const std::optional<QString>& erreur) mutable {
        finaliserLance_ = false;
        finalisationEnCours_ = false;
        // An error of this step goes on a new line after the import's own message, or stands alone
        // when there was none.
        if (erreur) resultat.messageErreur = resultat.messageErreur ? *resultat.messageErreur + QLatin1Char('\n') + *erreur : *erreur;
        _majTout();
        _afficherResultat(resultat);
    };
    lancerTache(
        this,
        [service = service_, garder] {
            // Runs on a worker with its own share of the service, so the choice is carried through
            // even if the tab closes meanwhile.
            if (garder) service->finaliserGarder();
            else service->finaliserSupprimer();
        },
        [fin]() mutable { fin(std::nullopt); }, [fin](const QString& message) mutable { fin(message); });
}
