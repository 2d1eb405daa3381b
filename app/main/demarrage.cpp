#include "main/demarrage.h"

#include "screens/shared/app_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/preferences.h"
#include "core/utils/tache.h"
#include "main/impression_documents.h"
#include "main/tarmelon_app.h"
#include "screens/shared/dialogues_document.h"
#include "screens/shared/overlay_occupe.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/donnees/export_service.h"
#include "services/donnees/google_drive_backup_service.h"
#include "services/donnees/import_service.h"
#include "services/peripheriques/impression_auto_service.h"
#include "services/donnees/nettoyage_service.h"
#include "services/base/parametres_service.h"
#include "services/reseau_tablette/garde_compte_jumelage.h"
#include "services/reseau_tablette/partage_tablette_service.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/base/services_application.h"

#include <QDebug>
#include <QMainWindow>

// The services of the process, built once in this order; none starts anything when built.
struct DemarrageTarmelon::Composition {
    AuthService auth{DatabaseService::instance()};
    DatabaseService& db = DatabaseService::instance();
    CredentialsService coffre;
    SauvegardeService sauvegarde{coffre};
    ParametresService parametres{db};
    GoogleDriveBackupService drive{sauvegarde, parametres};
    ImpressionAutoService impressionAuto{auth, db};
    NettoyageService nettoyage{db};
    ExportService exportation{db};
    ImportService importation{db};
    GardeCompteJumelage gardeJumelage{coffre};
    ServicesApplication services{auth,     db, coffre, sauvegarde, parametres, drive, impressionAuto,
                                 PartageTabletteService::instance(), nettoyage, exportation, importation};
};

DemarrageTarmelon* DemarrageTarmelon::lancer(QMainWindow& fenetre, const QStringList& arguments)
{
    try {
        auto* demarrage = new DemarrageTarmelon(fenetre, arguments);
        demarrage->demarrer();
        return demarrage;
    } catch (const std::exception& e) {
        qCritical().noquote() << "[APP] Démarrage impossible :" << messageErreur(e);
        return nullptr;
    }
}

DemarrageTarmelon::DemarrageTarmelon(QMainWindow& fenetre, const QStringList& arguments)
    : QObject(&fenetre), composition_(std::make_unique<Composition>()), fenetre_(fenetre), arguments_(arguments)
{
}

DemarrageTarmelon::~DemarrageTarmelon()
{
    // The services live until the process ends: a task still running on a worker thread
    // while the window goes may use them to the end.
    (void)composition_.release();
}

ServicesApplication& DemarrageTarmelon::services() { return composition_->services; }

void DemarrageTarmelon::demarrer()
{
    // The saved theme first, so that the start already wears it.
    const bool sombre = Preferences::valeur(QStringLiteral("theme_mode"), false).toBool();
    AppTheme::appliquer(sombre);
    // The system's print and save dialogs for every document preview and list print; a
    // print leaves under the busy veil of the window that asked for it.
    ChoixDialoguesDocument dialogues;
    dialogues.voile = voilerPendant;
    installerDialoguesSysteme(dialoguesDocumentSysteme(std::move(dialogues)));
    // The tickets and the system's printer list under the ticket printing.
    installerImpressionSysteme();
    // The queue's documents print through the document layer.
    composition_->impressionAuto.composer(imprimantesFileImpressionSysteme());

    auto* attente = new QWidget(&fenetre_);
    auto* voile = new OverlayOccupe(attente);
    fenetre_.setCentralWidget(attente);
    voile->montrer(QStringLiteral("Démarrage…"));

    Composition* c = composition_.get();
    auto suite = [this, sombre, c] {
        ServicesApplication& s = c->services;
        if (s.sauvegarde.estDisponibleLocalement()) {
            s.sauvegarde.init();
            s.drive.init();
            c->gardeJumelage.init();
        }
        s.partageTablette.init();
        vueRacine_ = new TarmelonApp(s, fenetre_, sombre);
        fenetre_.setCentralWidget(vueRacine_); // the waiting page goes
        Q_EMIT vueRacinePrete(vueRacine_);
    };
    // Off the GUI thread: the installer's one-time file into the vault, the database
    // password, the root password read (which levels its two copies) and dropped, the
    // database opened, then the saved session re-read from it.
    lancerTache(
        this,
        [c] {
            c->coffre.init();
            const std::optional<QString> motDePasse = c->coffre.userPwd();
            (void)c->coffre.rootPwd();
            c->db.init(motDePasse.value_or(QString()));
            c->auth.chargerSession();
        },
        suite,
        [suite](const QString& message) {
            // The services keep their state (no password, server silent…): the login
            // screen shows it.
            qWarning().noquote() << "[APP] Démarrage :" << message;
            suite();
        });
}
