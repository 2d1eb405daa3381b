/*
 * Exercises the backup tab of the data screen, from its text helpers and the rights that make tabs
 * visible up to real clicks on the widget. The fixture builds the tab in a window over a real
 * service whose files live under a temporary root. A refresh reads the backup folder and passes
 * the list and the local server state to the tab, and the tab calls that same refresh back through
 * a callback. Fake server and dump tools are installed before the step that depends on them. Work
 * that ends on another thread or through a queued call is awaited with the ATTENDRE macros before
 * its result is checked.
 */
#include "core/data/droits.h"
#include "core/data/role_utilisateur.h"
#include "core/utils/pool_attente.h"
#include "screens/donnees/donnees_screen.h"
#include "screens/donnees/fichier_tile.h"
#include "screens/donnees/onglets/onglet_sauvegarde.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_support.h"
#include "services/donnees/sauvegarde_service.h"
#include "support/attente.h"
#include "support/outils_mysql_factices.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using Donnees::FichierSauvegarde;

namespace {

TEST(DonneesFormats, TaillesEtNoms)
{
    // The cases sit on both sides of each unit change. The unit is expected to follow the byte
    // count and not the rounded figure: 1048575 is one byte short of 1 Mo, so it stays in Ko, and
    // 1023.999 rounds to "1024.0 Ko".
    const QList<std::pair<qint64, QString>> tailles{
        {0, QStringLiteral("0 o")},           {1023, QStringLiteral("1023 o")},       {1024, QStringLiteral("1.0 Ko")},
        {1536, QStringLiteral("1.5 Ko")},     {1048575, QStringLiteral("1024.0 Ko")}, {1048576, QStringLiteral("1.0 Mo")},
        {1572864, QStringLiteral("1.5 Mo")},
    };
    for (const auto& [octets, texte] : tailles) EXPECT_EQ(Donnees::_formatTaille(octets), texte) << octets;

    // Both separators have to work whatever system runs the test, and a name without a folder
    // comes back whole.
    EXPECT_EQ(Donnees::_nomFichier(QStringLiteral("C:\\TARMELON\\backups\\tarmelon_auto.sql")), QStringLiteral("tarmelon_auto.sql"));
    EXPECT_EQ(Donnees::_nomFichier(QStringLiteral("/srv/tarmelon/backups/tarmelon_2026-12-15_1400.sql")),
              QStringLiteral("tarmelon_2026-12-15_1400.sql"));
    EXPECT_EQ(Donnees::_nomFichier(QStringLiteral("seul.sql")), QStringLiteral("seul.sql"));
}

// Without a permission list, the session carries its role alone, which is how the tests below
// reach the defaults of a role.
SessionAuth session(const QString& role, const QList<int>& permissions = {})
{
    SessionAuth s;
    s.userId = 7;
    s.role = role;
    s.permissions = permissions;
    return s;
}

TEST(DonneesOnglets, VisiblesSelonLesDroits)
{
    // The lists are compared in order, so the keys must come out in the order of the tabs as well
    // as be the right ones: 1201 and 1203 give "sauvegarde" then "import", with nothing in
    // between.
    EXPECT_EQ(DonneesScreen::calculerClesVisibles(session(QStringLiteral("gerant"), {1201, 1203})),
              (QStringList{QStringLiteral("sauvegarde"), QStringLiteral("import")}));
    // Permissions that open none of these tabs give an empty list, and so does a default session
    // without a role.
    EXPECT_TRUE(DonneesScreen::calculerClesVisibles(session(QStringLiteral("gerant"), {101, 901})).isEmpty());
    EXPECT_TRUE(DonneesScreen::calculerClesVisibles(SessionAuth{}).isEmpty());

    // The roles' defaults: only the support account holds the clean-up.
    const QStringList cinq{QStringLiteral("sauvegarde"), QStringLiteral("restauration"), QStringLiteral("export"),
                           QStringLiteral("import"), QStringLiteral("kelvo")};
    EXPECT_EQ(DonneesScreen::calculerClesVisibles(session(Droits::roleSuperAdmin())),
              cinq + QStringList{QStringLiteral("nettoyage")});
    // This passes only if tousLesRoles() leaves out the super admin role checked just above, since
    // that one does hold "nettoyage". The five common tabs are required only of roles whose
    // defaults open the data group.
    for (RoleUtilisateur role : tousLesRoles()) {
        const QStringList cles = DonneesScreen::calculerClesVisibles(session(nomRole(role)));
        EXPECT_FALSE(cles.contains(QStringLiteral("nettoyage"))) << nomRole(role).toStdString();
        if (Droits::accesGroupe(nomRole(role), {}, Droits::groupeDonnees)) {
            EXPECT_EQ(cles, cinq) << nomRole(role).toStdString();
        }
    }
}

// The backup tab alone in a window, over the process's kind of service in an installation
// root of its own; its refresh reads the folder like the data screen (here at once).
class OngletSauvegardeTest : public ::testing::Test {
protected:
    void SetUp() override { AppTheme::appliquer(false); }
    void TearDown() override
    {
        // The order matters. The running dump is cancelled first so that the final wait stays
        // short, then the window goes with the tab that uses the service. The wait comes last but
        // still inside TearDown, because background tasks may use the service, which is destroyed
        // with the fixture right after.
        service.annuler();
        fenetre.reset();
        attendreFinTaches(20000);
    }

    // The window owns the tab, so `onglet` is valid only as long as `fenetre` is. The window is
    // really shown because isVisible() on a child stays false while its window is hidden.
    OngletSauvegarde& ouvrir(int largeur = 900)
    {
        fenetre = std::make_unique<QWidget>();
        auto* l = new QVBoxLayout(fenetre.get());
        l->setContentsMargins(0, 0, 0, 0);
        onglet = new OngletSauvegarde(service, [this] { rafraichir(); }, nullptr, false, fenetre.get());
        l->addWidget(onglet);
        fenetre->resize(largeur, 900);
        fenetre->show();
        // Has to come after `onglet` is set, since the refresh dereferences it. It also raises the
        // counter, so tests that count refreshes take their starting value after this call.
        rafraichir();
        return *onglet;
    }
    // Reads the folder synchronously, so the list is up to date when it returns. The counter lets
    // a test tell whether an action asked for a refresh, even if the list did not change.
    void rafraichir()
    {
        ++rafraichissements;
        onglet->setFichiers(Donnees::lireFichiers(service.listeSauvegardes()), service.estDisponibleLocalement());
    }

    // A listed file that exists nowhere (the rows read nothing from the disk).
    static FichierSauvegarde fichier(const QString& nom, qint64 taille = 2048)
    {
        // The date is fixed so that the details text of a row can be compared literally.
        return {QStringLiteral("/sauvegardes/") + nom, QDateTime(QDate(2026, 12, 15), QTime(14, 5)), taille};
    }
    QList<FichierTile*> lignes() const { return onglet->findChildren<FichierTile*>(); }
    // Matches on the bare file name, not on the path, and gives null when no row has it.
    FichierTile* ligne(const QString& nom) const
    {
        for (FichierTile* t : lignes())
            if (Donnees::_nomFichier(t->fichier().chemin) == nom) return t;
        return nullptr;
    }
    // Looks up by objectName and exact enough type. Most callers use the result directly, so a
    // widget renamed in the tab has to be renamed here too.
    template <class T>
    T* enfant(const char* nom) const
    {
        return onglet->findChild<T*>(QString::fromLatin1(nom));
    }
    // Searches from the window and keeps only a visible box, so a closed dialog that still exists
    // as a child is not taken for an open one. The tests call this right after click() returns,
    // which requires the tab to open its dialogs without blocking.
    QMessageBox* dialogue() const
    {
        for (QMessageBox* b : fenetre->findChildren<QMessageBox*>())
            if (b->isVisible()) return b;
        return nullptr;
    }
    // Returns void because ASSERT_NE and FAIL need it. They leave only this function: the calling
    // test records the failure and carries on. The label must match exactly, so "Supprimer" does
    // not press "Tout supprimer".
    void repondre(const QString& bouton)
    {
        QMessageBox* b = dialogue();
        ASSERT_NE(b, nullptr);
        for (QAbstractButton* a : b->buttons())
            if (a->text() == bouton) return a->click();
        FAIL() << "pas de bouton " << bouton.toStdString();
    }
    QString message() const
    {
        const QList<SnackBar*> barres = fenetre->findChildren<SnackBar*>();
        // Walks from the last bar found to the first, so that a later message wins over an earlier
        // one still on screen. The result is empty when no bar is visible.
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }
    // Writes a real file for the tests that delete from the disk. The QFile closes when the
    // function returns, so the content is written out before the caller uses the path. The check
    // on open() is an EXPECT because ASSERT cannot be used in a function that returns a value.
    QString fichierSauvegarde(const QString& nom, const QByteArray& contenu = "-- Dump completed\n")
    {
        QDir().mkpath(SauvegardeService::dossier());
        const QString chemin = SauvegardeService::dossier() + QLatin1Char('/') + nom;
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenu);
        return chemin;
    }

    // Declaration order is a dependency chain: the vault refers to the storage and the service to
    // the vault. Members are destroyed in reverse, so the root is there before the service and
    // outlives it.
    RacineTemporaire racine;
    StockageFichierSecrets stockage;
    CredentialsService coffre{stockage, CopieSecours::coffreWindows()};
    SauvegardeService service{coffre};
    std::unique_ptr<QWidget> fenetre;
    OngletSauvegarde* onglet = nullptr;
    int rafraichissements = 0;
};

TEST_F(OngletSauvegardeTest, LignesIconesEtCompte)
{
    // Installed before the tab opens, because the first refresh is what asks the service whether
    // the server is local.
    OutilsFactices::installerServeurLocal(racine.chemin());
    ouvrir();
    EXPECT_EQ(enfant<QLabel>("aucuneSauvegarde")->isVisible(), true);
    EXPECT_FALSE(enfant<QCheckBox>("toutSelectionner")->isVisible());
    EXPECT_EQ(enfant<QLabel>("compteFichiers")->text(), QStringLiteral("0 fichier"));

    // Given straight to the tab, without the folder, so the names, sizes and dates are entirely
    // those of the test.
    onglet->setFichiers({fichier(QStringLiteral("tarmelon_auto.sql"), 1536), fichier(QStringLiteral("tarmelon_auto_prev.sql")),
                         fichier(QStringLiteral("tarmelon_2026-12-15_1400.sql"), 1048576)},
                        true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(enfant<QLabel>("aucuneSauvegarde")->isVisible());
    EXPECT_EQ(enfant<QLabel>("compteFichiers")->text(), QStringLiteral("3 fichiers"));
    ASSERT_NE(ligne(QStringLiteral("tarmelon_auto.sql")), nullptr);
    // The clock goes to the automatic file and to its "_prev" copy, while a dated name gets the
    // document icon.
    for (const auto& [nom, horloge] : {std::pair{"tarmelon_auto.sql", true}, std::pair{"tarmelon_auto_prev.sql", true},
                                       std::pair{"tarmelon_2026-12-15_1400.sql", false}}) {
        FichierTile* t = ligne(QString::fromLatin1(nom));
        ASSERT_NE(t, nullptr) << nom;
        EXPECT_EQ(t->automatique(), horloge) << nom;
        EXPECT_NE(t->findChild<QLabel*>(horloge ? QStringLiteral("iconeHorloge") : QStringLiteral("iconeDocument")), nullptr);
    }
    // 1536 bytes divided by 1024 gives the 1.5 Ko, and the rest is the fixed date of fichier().
    EXPECT_EQ(ligne(QStringLiteral("tarmelon_auto.sql"))->findChild<QLabel*>(QStringLiteral("detailsFichier"))->text(),
              QStringLiteral("15/12/2026 14:05  •  1.5 Ko"));
    EXPECT_EQ(ligne(QStringLiteral("tarmelon_auto.sql"))->findChild<QToolButton*>(QStringLiteral("supprimer"))->toolTip(),
              QStringLiteral("Supprimer ce fichier"));
    capturer(fenetre.get(), QStringLiteral("donnees_sauvegarde_fichiers"));

    // Together with the checks above, this covers the wording of the count: 0 and 1 take the
    // singular, 3 the plural.
    onglet->setFichiers({fichier(QStringLiteral("tarmelon_auto.sql"))}, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(enfant<QLabel>("compteFichiers")->text(), QStringLiteral("1 fichier"));

    // Narrow: the count and the button go under the title.
    fenetre->resize(360, 900);
    QCoreApplication::processEvents();
    capturer(fenetre.get(), QStringLiteral("donnees_sauvegarde_etroit"));
    // Both positions are mapped to the tab so that they can be compared. The count must start more
    // than 20 pixels below the top of the card, which puts it under the title row and not beside
    // it.
    EXPECT_GT(enfant<QLabel>("compteFichiers")->mapTo(onglet, QPoint()).y(),
              onglet->findChild<QFrame*>(QStringLiteral("carteFichiers"))->mapTo(onglet, QPoint()).y() + 20);
}

TEST_F(OngletSauvegardeTest, SelectionToutEtTextesDuDialogue)
{
    OutilsFactices::installerServeurLocal(racine.chemin());
    ouvrir();
    auto* tout = enfant<QCheckBox>("toutSelectionner");
    auto* groupe = enfant<QPushButton>("supprimerSelection");

    // One file, selected by a tap on its row.
    onglet->setFichiers({fichier(QStringLiteral("tarmelon_2026-12-15_1400.sql"))}, true);
    // The point is in the coordinates of the row.
    QTest::mouseClick(ligne(QStringLiteral("tarmelon_2026-12-15_1400.sql")), Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(onglet->selection().size(), 1);
    // With a single file listed, selecting it selects everything, so the "all" box becomes checked
    // and its text switches to the opposite action.
    EXPECT_TRUE(tout->isChecked());
    EXPECT_EQ(tout->text(), QStringLiteral("Tout désélectionner"));
    EXPECT_TRUE(groupe->isVisible());
    EXPECT_EQ(groupe->text(), QStringLiteral("Supprimer (1)"));
    groupe->click();
    ASSERT_NE(dialogue(), nullptr);
    EXPECT_EQ(dialogue()->windowTitle(), QStringLiteral("Supprimer la sélection ?"));
    EXPECT_EQ(dialogue()->text(), QStringLiteral("1 fichier sera supprimé."));
    repondre(QStringLiteral("Annuler"));
    QCoreApplication::processEvents();
    // Cancelling must leave the selection as it was.
    EXPECT_EQ(onglet->selection().size(), 1);

    // Three files, one selected by its box: all, then none.
    onglet->setFichiers({fichier(QStringLiteral("a.sql")), fichier(QStringLiteral("b.sql")), fichier(QStringLiteral("c.sql"))}, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(onglet->selection().isEmpty()); // the old path is no longer listed
    ligne(QStringLiteral("b.sql"))->findChild<QCheckBox*>(QStringLiteral("selection"))->click();
    // The selection holds full paths, not names, hence the folder added by fichier().
    EXPECT_EQ(onglet->selection(), QStringList{QStringLiteral("/sauvegardes/b.sql")});
    EXPECT_TRUE(ligne(QStringLiteral("b.sql"))->selectionne());
    EXPECT_FALSE(tout->isChecked());
    EXPECT_EQ(tout->text(), QStringLiteral("Tout sélectionner"));
    // From a partial selection, one of three, the click completes it instead of clearing it. The
    // next click, further down, starts from a full selection and empties it.
    tout->click();
    EXPECT_EQ(onglet->selection().size(), 3);
    EXPECT_EQ(groupe->text(), QStringLiteral("Supprimer (3)"));
    QCoreApplication::processEvents();
    capturer(fenetre.get(), QStringLiteral("donnees_sauvegarde_selection"));
    groupe->click();
    EXPECT_EQ(dialogue()->text(), QStringLiteral("3 fichiers seront supprimés."));
    repondre(QStringLiteral("Annuler"));
    tout->click();
    EXPECT_TRUE(onglet->selection().isEmpty());
    EXPECT_FALSE(groupe->isVisible());

    // Works on the listed files and not on the selection, which is empty here while the dialog
    // still announces 3.
    enfant<QPushButton>("toutSupprimer")->click();
    EXPECT_EQ(dialogue()->windowTitle(), QStringLiteral("Tout supprimer ?"));
    EXPECT_EQ(dialogue()->text(), QStringLiteral("Les 3 fichiers de sauvegarde seront supprimés définitivement."));
    repondre(QStringLiteral("Annuler"));
}

TEST_F(OngletSauvegardeTest, SansServeurLocalBanniereEtBoutonsInertes)
{
    ouvrir(); // no mysql/my.cnf: this PC does not serve the database
    EXPECT_TRUE(onglet->findChild<BanniereServeurRequis*>()->isVisible());
    EXPECT_FALSE(enfant<QPushButton>("sauvegarderMaintenant")->isEnabled());
    // The row exists, but with `false` as second argument its delete button must not lead to a
    // dialog.
    onglet->setFichiers({fichier(QStringLiteral("tarmelon_auto.sql"))}, false);
    ligne(QStringLiteral("tarmelon_auto.sql"))->findChild<QToolButton*>(QStringLiteral("supprimer"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogue(), nullptr);
    // The chips still work.
    EXPECT_TRUE(enfant<QPushButton>("intervalle_desactive")->isEnabled());
    capturer(fenetre.get(), QStringLiteral("donnees_sauvegarde_sans_serveur"));

    OutilsFactices::installerServeurLocal(racine.chemin());
    // The tab learns of the server only through a refresh, which asks the service again. The
    // banner then goes and the button becomes usable without the tab being rebuilt.
    rafraichir();
    EXPECT_FALSE(onglet->findChild<BanniereServeurRequis*>()->isVisible());
    EXPECT_TRUE(enfant<QPushButton>("sauvegarderMaintenant")->isEnabled());
}

TEST_F(OngletSauvegardeTest, PuceDuIntervalleCourantEtDesactive)
{
    ouvrir();
    // Collects the names of all checked chips. Comparing with a list of one name checks both that
    // the right chip is on and that no other is.
    const auto cochees = [this] {
        QStringList l;
        for (QPushButton* b : onglet->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("intervalle_")) && b->isChecked()) l << b->objectName();
        return l;
    };
    EXPECT_EQ(cochees(), QStringList{QStringLiteral("intervalle_") + service.intervalle()});
    enfant<QPushButton>("intervalle_desactive")->click();
    ATTENDRE_EGAL(cochees(), QStringList{QStringLiteral("intervalle_desactive")});
    EXPECT_EQ(service.intervalle(), QStringLiteral("desactive"));
    // The "desactive" setting is expressed by the absence of a duration, not by a duration of
    // zero.
    EXPECT_FALSE(SauvegardeService::dureeIntervalle(service.intervalle()).has_value());
}

TEST_F(OngletSauvegardeTest, DumpEnCoursAnnuleDepuisLOnglet)
{
    OutilsFactices::installerServeurLocal(racine.chemin());
    // The fake tool waits 3 seconds, which leaves time to see the running state and to cancel
    // before it would end by itself.
    OutilsFactices::installerDump(racine.chemin(), {.attenteSecondes = 3});
    stockage.ecrire(CredentialsService::cleUserPwd, QStringLiteral("Utilisateur-Essai 1"));
    ouvrir();
    // The data screen hands the tab the service's changes, queued.
    QObject::connect(&service, &SauvegardeService::changed, onglet, [this] { onglet->majEtat(); }, Qt::QueuedConnection);
    auto* bouton = enfant<QPushButton>("sauvegarderMaintenant");
    auto* annuler = enfant<QPushButton>("annulerSauvegarde");
    EXPECT_FALSE(annuler->isVisible());

    // A dump started elsewhere (the schedule): the button waits, "Annuler" stops it.
    QFuture<bool> automatique = QtConcurrent::run([this] { return service.sauvegarderAuto(); });
    ATTENDRE(annuler->isVisible());
    EXPECT_EQ(bouton->text(), QStringLiteral("Sauvegarde en cours…"));
    EXPECT_FALSE(bouton->isEnabled());
    capturer(fenetre.get(), QStringLiteral("donnees_sauvegarde_en_cours"));
    annuler->click();
    ATTENDRE(automatique.isFinished());
    EXPECT_FALSE(automatique.result());
    EXPECT_EQ(service.derniereErreur(), std::optional<QString>(QStringLiteral("Sauvegarde annulée.")));
    // The future can finish before the last queued update reaches the tab, so this waits before
    // the button is checked.
    ATTENDRE(!annuler->isVisible());
    EXPECT_TRUE(bouton->isEnabled());
    EXPECT_EQ(bouton->text(), QStringLiteral("Sauvegarder maintenant"));
    EXPECT_FALSE(QFileInfo::exists(SauvegardeService::dossier() + QLatin1Char('/') + SauvegardeService::nomAuto));

    // The tab's own dump, cancelled too: its error in red, no file.
    bouton->click();
    // Checked without waiting: the button has to be disabled within the click itself, so that a
    // second click cannot start another dump. "Annuler" appears later and is awaited.
    EXPECT_FALSE(bouton->isEnabled());
    ATTENDRE(annuler->isVisible());
    annuler->click();
    ATTENDRE(!onglet->lancementEnCours());
    EXPECT_EQ(message(), QStringLiteral("Sauvegarde annulée."));
    EXPECT_TRUE(service.listeSauvegardes().isEmpty());
}

TEST_F(OngletSauvegardeTest, SauvegardeManuelleEtDerniere)
{
    OutilsFactices::installerServeurLocal(racine.chemin());
    OutilsFactices::installerDump(racine.chemin());
    stockage.ecrire(CredentialsService::cleUserPwd, QStringLiteral("Utilisateur-Essai 1"));
    ouvrir();
    QObject::connect(&service, &SauvegardeService::changed, onglet, [this] { onglet->majEtat(); }, Qt::QueuedConnection);
    // Taken after opening, which has already refreshed once.
    const int avant = rafraichissements;
    enfant<QPushButton>("sauvegarderMaintenant")->click();
    ATTENDRE(!onglet->lancementEnCours());
    ASSERT_EQ(onglet->fichiers().size(), 1);
    // A successful dump refreshes exactly once, and the list checked above comes from that
    // refresh.
    EXPECT_EQ(rafraichissements, avant + 1);
    EXPECT_EQ(message(), QStringLiteral("Sauvegarde enregistrée : ") + Donnees::_nomFichier(onglet->fichiers().first().chemin));
    // The last dump of this run, shown once known.
    ASSERT_TRUE(service.derniereSauvegarde().has_value());
    // Called directly so that the label does not depend on whether the queued update has arrived
    // yet.
    onglet->majEtat();
    EXPECT_EQ(enfant<QLabel>("derniereSauvegarde")->text(),
              QStringLiteral("Dernière : ") + service.derniereSauvegarde()->toString(QStringLiteral("dd/MM/yyyy à HH:mm")));

    // A failing tool: the service's message in red, no refresh.
    OutilsFactices::installerDump(racine.chemin(), {.code = 2});
    enfant<QPushButton>("sauvegarderMaintenant")->click();
    ATTENDRE(!onglet->lancementEnCours());
    EXPECT_EQ(message(), service.derniereErreur().value_or(QStringLiteral("Erreur lors de la sauvegarde")));
    // Rules out the fallback text of the previous check, which starts with "Erreur": the message
    // really comes from the service.
    EXPECT_TRUE(message().startsWith(QStringLiteral("Échec"))) << message().toStdString();
    EXPECT_EQ(rafraichissements, avant + 1);
}

TEST_F(OngletSauvegardeTest, SuppressionsUneSelectionToutEtEchec)
{
    OutilsFactices::installerServeurLocal(racine.chemin());
    const QString a = fichierSauvegarde(QStringLiteral("tarmelon_2026-12-13_0900.sql"));
    const QString b = fichierSauvegarde(QStringLiteral("tarmelon_2026-12-14_0900.sql"));
    const QString c = fichierSauvegarde(QStringLiteral("tarmelon_2026-12-15_0900.sql"));
    // The automatic file joins the three dated ones, so four are listed. The steps below bring
    // that to 3, then to 1.
    fichierSauvegarde(SauvegardeService::nomAuto);
    ouvrir();
    ASSERT_EQ(onglet->fichiers().size(), 4);

    // One file, after its dialog.
    ligne(Donnees::_nomFichier(a))->findChild<QToolButton*>(QStringLiteral("supprimer"))->click();
    ASSERT_NE(dialogue(), nullptr);
    EXPECT_EQ(dialogue()->windowTitle(), QStringLiteral("Supprimer cette sauvegarde ?"));
    EXPECT_EQ(dialogue()->text(), Donnees::_nomFichier(a));
    repondre(QStringLiteral("Supprimer"));
    ATTENDRE_EGAL(onglet->fichiers().size(), 3);
    EXPECT_FALSE(QFileInfo::exists(a));

    // The selection, in one go.
    onglet->_toggleSelection(b);
    onglet->_toggleSelection(c);
    enfant<QPushButton>("supprimerSelection")->click();
    repondre(QStringLiteral("Supprimer"));
    // The one left is the automatic file, which was not selected.
    ATTENDRE_EGAL(onglet->fichiers().size(), 1);
    EXPECT_TRUE(onglet->selection().isEmpty());

    // A path that cannot be deleted (a folder): red message, then the list read again.
    const QString dossier = SauvegardeService::dossier() + QStringLiteral("/rebelle.sql");
    // The subfolder keeps the folder from being empty, so neither removing a file nor removing an
    // empty folder can succeed on it.
    ASSERT_TRUE(QDir().mkpath(dossier + QStringLiteral("/dedans")));
    // Put in the list by hand, in place of what the last refresh read.
    onglet->setFichiers({{dossier, QDateTime::currentDateTime(), 0}}, true);
    QCoreApplication::processEvents();
    const int avant = rafraichissements;
    ligne(QStringLiteral("rebelle.sql"))->findChild<QToolButton*>(QStringLiteral("supprimer"))->click();
    repondre(QStringLiteral("Supprimer"));
    // Unlike a failed dump, a failed deletion still refreshes, so the made-up row is replaced by
    // the real content of the folder.
    ATTENDRE_EGAL(rafraichissements, avant + 1);
    EXPECT_TRUE(message().startsWith(QStringLiteral("Erreur lors de la suppression : "))) << message().toStdString();
    EXPECT_TRUE(QFileInfo::exists(dossier));

    // All, the automatic file included.
    enfant<QPushButton>("toutSupprimer")->click();
    EXPECT_EQ(dialogue()->text(), QStringLiteral("Les 1 fichiers de sauvegarde seront supprimés définitivement."));
    repondre(QStringLiteral("Tout supprimer"));
    ATTENDRE(onglet->fichiers().isEmpty());
    EXPECT_TRUE(enfant<QLabel>("aucuneSauvegarde")->isVisible());
}

} // namespace
