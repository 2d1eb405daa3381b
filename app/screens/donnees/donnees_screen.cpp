/*
 * Assembles the data page from one table of tabs, filtered by the session's rights, and feeds the
 * file list to the backup and restore tabs. The tab bar, the stacked pages and clesVisibles_ share
 * one order, so a single index serves the three. A refresh reads on a worker, comes back to the
 * page with a number, and is applied only if no newer read has been started. Without a permitted
 * tab, the bar and the pages stay null and the other methods test for that.
 */
#include "screens/donnees/donnees_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "screens/donnees/onglets/kelvo_import_tab.h"
#include "screens/donnees/onglets/nettoyage_tab.h"
#include "screens/donnees/onglets/onglet_export.h"
#include "screens/donnees/onglets/onglet_import.h"
#include "screens/donnees/onglets/onglet_restauration.h"
#include "screens/donnees/onglets/onglet_sauvegarde.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/base/services_application.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// One tab: its key inside the program, its label, the access code that the session must hold and
// its icon.
struct DefinitionOnglet {
    const char* cle;
    const char* libelle;
    int code;
    const char* icone; // the glyph of the navigation's entry for this tab
};

// The order of the rows sets both the order on screen and the meaning of the initial tab index;
// the codes follow another order. A new row also needs its branch in _contenuPour, which throws
// otherwise.
const DefinitionOnglet definitions[] = {
    {"sauvegarde", "Sauvegarde", 1201, "backup"},
    {"restauration", "Restauration", 1205, "restore"},
    {"export", "Export", 1202, "table_chart"},
    {"import", "Import", 1203, "upload_file"},
    {"kelvo", "KELVO SHOP", 1206, "import_export"},
    {"nettoyage", "Nettoyage", 1204, "cleaning_services"},
};

// Finds the row of a key by exact comparison. An unknown key throws, so the reference returned is
// always a row of the table.
const DefinitionOnglet& definition(const QString& cle)
{
    for (const DefinitionOnglet& d : definitions)
        if (cle == QLatin1String(d.cle)) return d;
    throw std::invalid_argument((QStringLiteral("Onglet Données inconnu : ") + cle).toStdString());
}

// The list and whether this PC serves the database (both look at the disk), and when the data
// kept by the last restore were replaced (the server).
struct LectureFichiers {
    QList<Donnees::FichierSauvegarde> fichiers;
    bool disponible = false;
    std::optional<QDateTime> donneesAvant;
};

} // namespace

const QStringList& DonneesScreen::clesOnglets()
{
    // Built from the table on the first call and kept, so the reference handed out stays valid.
    static const QStringList cles = [] {
        QStringList l;
        for (const DefinitionOnglet& d : definitions) l << QString::fromLatin1(d.cle);
        return l;
    }();
    return cles;
}

QStringList DonneesScreen::calculerClesVisibles(const SessionAuth& session, bool baseLocaleSeule)
{
    QStringList cles;
    for (const DefinitionOnglet& d : definitions) {
        // The other program's import writes into the shop's server, never into a local base.
        if (baseLocaleSeule && qstrcmp(d.cle, "kelvo") == 0) continue;
        if (session.hasSousAccess(d.code)) cles << QString::fromLatin1(d.cle);
    }
    return cles;
}

DonneesScreen::DonneesScreen(ServicesApplication& services, int ongletInitial, ContactScreen::Ouvreur ouvrir,
                             QWidget* parent)
    : QWidget(parent), services_(services), ouvrir_(std::move(ouvrir)), clesVisibles_(calculerClesVisibles(services.auth.session(), services.db.modeClientTablette()))
{
    setObjectName(QStringLiteral("donneesScreen"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    // The constructor stops here with barre_ and pages_ null and without listening to the service,
    // since there is no tab to update.
    if (clesVisibles_.isEmpty()) {
        racine->addWidget(libelleAccesRestreint(this), 1);
        return;
    }

    QList<QPair<QString, QString>> onglets;
    for (const QString& cle : clesVisibles_)
        onglets.append({QString::fromUtf8(definition(cle).libelle), QString::fromLatin1(definition(cle).icone)});
    barre_ = nouvelleBarreOnglets(this, QStringLiteral("ongletsDonnees"), onglets);
    auto* ligneBarre = new QHBoxLayout;
    ligneBarre->addStretch();
    ligneBarre->addWidget(barre_);
    ligneBarre->addStretch();
    racine->addLayout(ligneBarre);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pagesDonnees"));
    // Added in the order of clesVisibles_, as the tabs were, so that a tab's index is also its
    // page's.
    for (const QString& cle : clesVisibles_) pages_->addWidget(_contenuPour(cle));
    racine->addWidget(pages_, 1);

    const int depart = _indexPour(ongletInitial);
    // The bar is not connected to the pages yet, so both are set by hand to the same index.
    barre_->setCurrentIndex(depart);
    pages_->setCurrentIndex(depart);
    connect(barre_, &QTabBar::currentChanged, this, [this](int index) {
        // The bar may announce -1 when it has no current tab; the range test keeps the page where
        // it is.
        if (index >= 0 && index < pages_->count()) pages_->setCurrentIndex(index);
    });

    // The service may tell from a worker thread: the tabs follow on this one.
    connect(&services_.sauvegarde, &SauvegardeService::changed, this,
            [this] {
                // Either pointer is null when the user has no right to that tab.
                if (ongletSauvegarde_) ongletSauvegarde_->majEtat();
                if (ongletRestauration_) ongletRestauration_->majEtat();
            },
            Qt::QueuedConnection);
}

DonneesScreen::~DonneesScreen() = default;

// Builds the page of a key, with the stack as parent. The backup and restore tabs are also kept in
// members, because the refresh and the service's changes must reach them later.
QWidget* DonneesScreen::_contenuPour(const QString& cle)
{
    const DefinitionOnglet& d = definition(cle);
    if (cle == QLatin1String("sauvegarde")) {
        ongletSauvegarde_ = new OngletSauvegarde(services_.sauvegarde, [this] { _rafraichirFichiers(); }, &services_.drive,
                                                 services_.db.modeClientTablette(), pages_);
        return ongletSauvegarde_;
    }
    if (cle == QLatin1String("restauration")) {
        ongletRestauration_ = new OngletRestauration(services_, {}, pages_);
        connect(ongletRestauration_, &OngletRestauration::restaurationTerminee, this, &DonneesScreen::_rafraichirFichiers);
        return ongletRestauration_;
    }
    if (cle == QLatin1String("nettoyage")) return new NettoyageTab(services_, services_.nettoyage, pages_);
    if (cle == QLatin1String("export")) return new OngletExport(services_, ouvrir_, pages_);
    if (cle == QLatin1String("import")) return new OngletImport(services_, {}, {}, pages_);
    if (cle == QLatin1String("kelvo")) return new KelvoImportTab(services_, {}, {}, {}, pages_);
    // Reached by a key that is in the table but has no branch above.
    throw std::invalid_argument((QStringLiteral("Onglet Données sans contenu : ") + QString::fromUtf8(d.libelle)).toStdString());
}

int DonneesScreen::_indexPour(int index) const
{
    if (index < 0 || index >= clesOnglets().size()) return 0;
    // Turns an index among the six tabs into one among the visible ones. Index 2 is "export": with
    // only "sauvegarde" and "export" visible it gives 1, and with "export" hidden indexOf gives
    // -1, raised to 0, the first visible tab.
    return std::max<int>(0, int(clesVisibles_.indexOf(clesOnglets().at(index))));
}

// value() answers an empty string for an index outside the list, so a bar without a current tab is
// harmless here.
QString DonneesScreen::cleCourante() const { return barre_ ? clesVisibles_.value(barre_->currentIndex()) : QString(); }

QWidget* DonneesScreen::page(const QString& cle) const
{
    const int i = int(clesVisibles_.indexOf(cle));
    return pages_ && i >= 0 && i < pages_->count() ? pages_->widget(i) : nullptr;
}

void DonneesScreen::setOngletInitial(int onglet)
{
    // The page follows through the bar's currentChanged signal.
    if (barre_) barre_->setCurrentIndex(_indexPour(onglet));
}

void DonneesScreen::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    // Only the first show starts a read; later ones leave the list as it is until a tab asks.
    if (!premierAffichage_ || !pages_) return;
    premierAffichage_ = false;
    QTimer::singleShot(0, this, [this] { _rafraichirFichiers(); }); // after the first frame
}

void DonneesScreen::_rafraichirFichiers()
{
    if (!isVisible() || !pages_) return;
    // Each read takes the next number. If read 5 starts while read 4 is still running, the answer
    // of 4 finds numeroLecture_ at 5 and is dropped, whichever ends first.
    const int numero = ++numeroLecture_;
    // The worker gets the service's address and a flag, not this page, whose members belong to the
    // GUI thread.
    SauvegardeService* service = &services_.sauvegarde;
    // Read here and not in the worker, for the same reason; it also spares the server a question
    // when the restore tab is absent.
    const bool avecDonneesAvant = ongletRestauration_ != nullptr; // only the restore tab shows them
    lancerTache(
        this,
        [service, avecDonneesAvant] {
            LectureFichiers l;
            l.fichiers = Donnees::lireFichiers(service->listeSauvegardes());
            l.disponible = service->estDisponibleLocalement();
            // A server that does not answer hides the row, never the files.
            if (avecDonneesAvant && l.disponible) {
                try {
                    l.donneesAvant = service->donneesAvant();
                } catch (const std::exception& e) {
                    // Caught inside the task so that the files already read are still returned,
                    // with donneesAvant left empty.
                    qWarning().noquote() << "[Sauvegarde] données d'avant la restauration :" << messageErreur(e);
                }
            }
            return l;
        },
        [this, numero](const LectureFichiers& l) {
            if (numero != numeroLecture_) return;
            fichiers_ = l.fichiers;
            ++chargementsAppliques_;
            if (ongletSauvegarde_) ongletSauvegarde_->setFichiers(fichiers_, l.disponible);
            if (ongletRestauration_) ongletRestauration_->setFichiers(fichiers_, l.disponible, l.donneesAvant);
            // Sent after both tabs have the new list, so a listener finds them up to date.
            Q_EMIT fichiersCharges();
        },
        [](const QString& message) { qWarning().noquote() << "[Sauvegarde] liste des fichiers :" << message; });
}
