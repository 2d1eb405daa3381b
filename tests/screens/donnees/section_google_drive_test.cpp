/*
 * Tests the online-copy section of the backup tab with the fake browser and fake Google of the
 * fixture: connection, choice of the master station, upload, cancellation and expired access. Most
 * tests go through ouvrir(), then connecter(), and then act on the buttons by object name.
 * Settings are checked on both sides, on the widgets and in the service, because one can change
 * without the other having caught up. Some states would pass too quickly to be seen, so the tests
 * make the browser or the fake Google hold its answer.
 */
#include "screens/donnees/onglets/onglet_restauration.h"
#include "screens/donnees/onglets/onglet_sauvegarde.h"
#include "screens/donnees/onglets/section_google_drive.h"
#include "screens/donnees/restauration_support.h"
#include "services/base/credentials_service.h"
#include "support/outils_mysql_factices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The backup tab with its online-copy section, on a PC that serves the database.
class SectionDriveTest : public DriveEcranTest {
protected:
    // The local server tools are installed before the tab is built, then setFichiers() with true
    // tells it that this PC serves the database, which makes the section visible. The final wait
    // matters: the master station is read in the background, and its label means nothing before
    // that.
    void ouvrir()
    {
        OutilsFactices::installerServeurLocal(racine.chemin());
        auto* l = new QVBoxLayout(fenetre.get());
        onglet = new OngletSauvegarde(s.sauvegarde, [] {}, &s.drive, false, fenetre.get());
        l->addWidget(onglet);
        fenetre->resize(900, 1100);
        fenetre->show();
        onglet->setFichiers({}, true);
        section = onglet->sectionDrive();
        EXPECT_TRUE(section && section->isVisible());
        ATTENDRE_MS(section->posteMaitreLu(), 5000);

    }
    // Searches inside the section only, not the whole tab, and gives null when no child has that
    // name and type.
    template <class T>
    T* enfant(const char* nom) const
    {
        return section->findChild<T*>(QString::fromLatin1(nom));
    }
    QString texte(const char* nom) const { return enfant<QLabel>(nom) ? enfant<QLabel>(nom)->text() : QStringLiteral("<absent>"); }
    // Returns all the checked chips and not just the first, so comparing with a list of one name
    // also proves that the others are off.
    QStringList puces() const
    {
        QStringList l;
        for (QPushButton* b : section->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("intervalle_")) && b->isChecked()) l << b->objectName();
        return l;
    }
    // Needs ouvrir() first and a browser that answers at once; with a held page the wait would run
    // out. It ends when the service, the section and the reading of the master station have all
    // settled.
    void connecter()
    {
        enfant<QPushButton>("connecterDrive")->click();
        ATTENDRE_MS(s.drive.connecte() && !section->connexionEnCours(), 10000);
        ATTENDRE(enfant<QPushButton>("deconnecterDrive")->isVisible() && section->posteMaitreLu());
    }

    // Both belong to the window, so they must not be used once TearDown() has reset `fenetre`.
    OngletSauvegarde* onglet = nullptr;
    SectionGoogleDrive* section = nullptr;
};

// Without the database tools the section is absent; it shows once this PC is known to serve.
TEST_F(SectionDriveTest, AbsenteSansServeurLocal)
{
    // The tab is built by hand because ouvrir() would already declare this PC a server.
    auto* l = new QVBoxLayout(fenetre.get());
    onglet = new OngletSauvegarde(s.sauvegarde, [] {}, &s.drive, false, fenetre.get());
    l->addWidget(onglet);
    fenetre->show();
    // The section exists from the start and is only hidden, so the tab can show it later without
    // building it.
    ASSERT_NE(onglet->sectionDrive(), nullptr);
    EXPECT_FALSE(onglet->sectionDrive()->isVisible()); // not known yet
    onglet->setFichiers({}, false);
    EXPECT_FALSE(onglet->sectionDrive()->isVisible());
    onglet->setFichiers({}, true);
    EXPECT_TRUE(onglet->sectionDrive()->isVisible());
}

// Not connected, connecting (the browser holds the page), connected with no master; another
// master refuses a manual upload; designating this PC; "Déconnecter" keeps the master and the
// frequency.
TEST_F(SectionDriveTest, ConnexionPosteMaitreEtDeconnexion)
{
    ouvrir();
    auto* connecterDrive = enfant<QPushButton>("connecterDrive");
    EXPECT_TRUE(connecterDrive->isVisible());
    EXPECT_EQ(connecterDrive->text(), QStringLiteral("Connecter Google Drive"));
    EXPECT_FALSE(enfant<QPushButton>("deconnecterDrive")->isVisible());
    capturer(fenetre.get(), QStringLiteral("drive_non_connecte"));

    // Holding the page keeps the connection pending long enough to check the disabled button and
    // its text.
    navigateur.repondreAussitot = false;
    connecterDrive->click();
    ATTENDRE(!navigateur.enAttente.isEmpty());
    EXPECT_FALSE(connecterDrive->isEnabled());
    EXPECT_EQ(connecterDrive->text(), QStringLiteral("Ouverture du navigateur…"));
    capturer(fenetre.get(), QStringLiteral("drive_connexion_en_cours"));
    // Releases the held page, and the connection then runs to its end as usual.
    navigateur.repondre();
    ATTENDRE_MS(s.drive.connecte() && !section->connexionEnCours(), 10000);
    ATTENDRE(enfant<QPushButton>("deconnecterDrive")->isVisible());
    EXPECT_EQ(texte("emailCompte"), QStringLiteral("boutique@example.com"));
    EXPECT_EQ(texte("posteMaitre"), QStringLiteral("Aucun poste désigné"));
    EXPECT_TRUE(enfant<QPushButton>("designerPoste")->isVisible());
    EXPECT_FALSE(enfant<QWidget>("connexionExpiree")->isVisible());
    // The daily chip is the one checked before any choice has been made.
    EXPECT_EQ(puces(), QStringList{QStringLiteral("intervalle_quotidien")});

    // Another station holds the role: the upload is refused in red.
    ASSERT_TRUE(s.parametres.definirPosteMaitreSauvegarde(QStringLiteral("autre-poste")));
    // The new master was written through the service, behind the back of the section, so it has to
    // be told to read it again.
    section->_rafraichirPosteMaitre();
    ATTENDRE(texte("posteMaitre") == QStringLiteral("autre-poste"));
    capturer(fenetre.get(), QStringLiteral("drive_connecte_autre_maitre"));
    enfant<QPushButton>("sauvegarderSurDrive")->click();
    // The button is blocked from the click on, even though this upload ends in a refusal.
    EXPECT_FALSE(enfant<QPushButton>("sauvegarderSurDrive")->isEnabled());
    ATTENDRE(!section->envoiEnCours());
    EXPECT_EQ(message(), QStringLiteral("Ce poste n'est pas désigné comme responsable de la sauvegarde en ligne."));

    auto* designer = enfant<QPushButton>("designerPoste");
    designer->click();
    EXPECT_FALSE(designer->isEnabled());
    EXPECT_EQ(designer->text(), QStringLiteral("Désignation…"));
    // The label adds "(ce poste)" to the host name, while the stored value is the bare host name,
    // as the check on the service shows.
    const QString cePoste = QSysInfo::machineHostName() + QStringLiteral(" (ce poste)");
    ATTENDRE(texte("posteMaitre") == cePoste);
    EXPECT_FALSE(designer->isVisible());
    EXPECT_EQ(s.parametres.getPosteMaitreSauvegarde(), QSysInfo::machineHostName());

    // Frequency and after-closing upload go to the service.
    enfant<QPushButton>("intervalle_6h")->click();
    ATTENDRE_EGAL(puces(), QStringList{QStringLiteral("intervalle_6h")});
    // The box starts checked, so one click turns the upload after closing off.
    enfant<QCheckBox>("apresArretCaisse")->click();
    ATTENDRE(!s.drive.apresArretCaisse());
    capturer(fenetre.get(), QStringLiteral("drive_connecte_maitre"));

    enfant<QPushButton>("deconnecterDrive")->click();
    // The same button is used again: connecting had only hidden it.
    ATTENDRE(connecterDrive->isVisible());
    EXPECT_FALSE(s.drive.connecte());
    EXPECT_EQ(s.drive.intervalle(), QStringLiteral("6h"));
    EXPECT_EQ(s.parametres.getPosteMaitreSauvegarde(), QSysInfo::machineHostName());
    // Connecting again shows that the section reads back the kept values: this PC as master, the
    // 6-hour chip, and the box still unchecked.
    connecter();
    EXPECT_EQ(texte("posteMaitre"), cePoste);
    EXPECT_EQ(puces(), QStringList{QStringLiteral("intervalle_6h")});
    EXPECT_FALSE(enfant<QCheckBox>("apresArretCaisse")->isChecked());
}

// A refused token shows the expiry box (its "Se reconnecter" runs the consent again); a
// frequency outside the chips marks none.
TEST_F(SectionDriveTest, ConnexionExpireeEtFrequenceInconnue)
{
    // This upload must get as far as Google, unlike the one refused because of another master. It
    // is therefore given a dump tool, a stored database password and the role of master for this
    // host.
    OutilsFactices::installerDump(racine.chemin());
    s.stockage.ecrire(CredentialsService::cleUserPwd, QStringLiteral("Utilisateur-Essai 1"));
    ASSERT_TRUE(s.parametres.definirPosteMaitreSauvegarde(QSysInfo::machineHostName()));
    ouvrir();
    connecter();
    {
        // The fake's state is shared with the code that serves its requests, hence the lock. The
        // block ends before the click, so the lock is free again when the upload calls.
        QMutexLocker v(&google.verrou);
        // Refused only after the connection succeeded, so the account counts as connected until
        // the upload tries to use it.
        google.jetonsRefuses << QStringLiteral("refresh-essai");
    }
    enfant<QPushButton>("sauvegarderSurDrive")->click();
    ATTENDRE_MS(!section->envoiEnCours(), 10000);
    EXPECT_EQ(message(), QStringLiteral("Connexion Google expirée — reconnecte le compte."));
    ATTENDRE(enfant<QWidget>("connexionExpiree")->isVisible());
    EXPECT_TRUE(enfant<QPushButton>("reconnecterDrive")->isEnabled());

    // Set through the service, since no chip offers this value; the section must follow and leave
    // every chip unchecked rather than keep the last one.
    s.drive.definirIntervalle(QStringLiteral("inconnu"));
    ATTENDRE(puces().isEmpty());
    capturer(fenetre.get(), QStringLiteral("drive_connexion_expiree"));

    {
        QMutexLocker v(&google.verrou);
        // The refusal is lifted before the new consent, or the access just renewed could be
        // refused again.
        google.jetonsRefuses.clear();
    }
    enfant<QPushButton>("reconnecterDrive")->click();
    // Waits for the service to drop its request for a new connection and for the section to
    // finish; the box is hidden after that.
    ATTENDRE_MS(!s.drive.reconnexionRequise() && !section->connexionEnCours(), 10000);
    ATTENDRE(!enfant<QWidget>("connexionExpiree")->isVisible());
}

// An upload that Google does not answer: the button waits with its ring and "Annuler"; an
// update asked meanwhile is refused ("Échec de la mise à jour"); "Annuler" ends the upload.
TEST_F(SectionDriveTest, EnvoiEnCoursPuisMiseAJourRefusee)
{
    // As for the expired access, the upload has to be able to reach Google: dump tool, stored
    // password, and this host as master.
    OutilsFactices::installerDump(racine.chemin());
    s.stockage.ecrire(CredentialsService::cleUserPwd, QStringLiteral("Utilisateur-Essai 1"));
    ASSERT_TRUE(s.parametres.definirPosteMaitreSauvegarde(QSysInfo::machineHostName()));
    ouvrir();
    connecter();

    // The restore tab of the same window, with an account registered from its list.
    OngletRestauration::Dialogues dialogues;
    // Stands in for the naming dialog and answers at once. The name given here comes back in the
    // confirmation text, next to the address of the account.
    dialogues.nommerCompte = [](QWidget*, const QString&, std::function<void(std::optional<QString>)> suite) {
        suite(QStringLiteral("Site Ouaga"));
    };
    auto* restauration = new OngletRestauration(s.services, dialogues, fenetre.get());
    fenetre->layout()->addWidget(restauration);
    restauration->setFichiers({}, true);
    ATTENDRE(!restauration->chargementComptes());
    // Choosing the "new" entry starts a consent of its own, which the fake browser answers; the
    // source becomes the address of the account once it is registered.
    restauration->_choisirSource(OngletRestauration::sourceNouveau);
    ATTENDRE_MS(restauration->source() == QStringLiteral("boutique@example.com"), 10000);

    {
        QMutexLocker v(&google.verrou);
        // Set only now, after both connections. It is not switched off again, since the fake
        // belongs to this one test.
        google.retenirEnvois = true;
    }
    auto* envoyer = enfant<QPushButton>("sauvegarderSurDrive");
    envoyer->click();
    // The service must be uploading and the cancel button visible before going on, or the update
    // below could start before there is anything to conflict with.
    ATTENDRE_MS(s.drive.sauvegardeEnCours() && enfant<QPushButton>("annulerEnvoiDrive")->isVisible(), 10000);
    EXPECT_FALSE(envoyer->isEnabled());
    capturer(section, QStringLiteral("drive_envoi_en_cours"));

    // The click only asks the question; the update starts with the answer given through
    // repondre().
    restauration->boutonPrincipal()->click();
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->windowTitle(), QStringLiteral("Mettre à jour les données ?"));
    EXPECT_EQ(confirmation()->text(),
              QStringLiteral("Cette opération va remplacer TOUTES les données actuelles de ce poste par la dernière "
                             "sauvegarde disponible sur le compte \"Site Ouaga\" (boutique@example.com).\n\nLes données "
                             "actuelles seront gardées comme données d'avant la restauration, à la place de celles gardées "
                             "jusqu'ici."));
    capturer(confirmation(), QStringLiteral("restauration_confirmer_mise_a_jour"));
    repondre(QStringLiteral("Oui, mettre à jour"));
    ATTENDRE(!restauration->operationEnCours());
    EXPECT_EQ(message(), QStringLiteral("Échec de la mise à jour"));
    // The refused update must not disturb the upload, which is still waiting for its answer.
    EXPECT_TRUE(s.drive.sauvegardeEnCours());

    // The fake is still holding its answer, so the upload ends through the cancellation alone. The
    // section then returns to rest, with the upload button enabled and the cancel button hidden.
    enfant<QPushButton>("annulerEnvoiDrive")->click();
    ATTENDRE_MS(!section->envoiEnCours(), 5000);
    EXPECT_EQ(message(), QStringLiteral("Sauvegarde annulée."));
    EXPECT_TRUE(envoyer->isEnabled());
    EXPECT_FALSE(enfant<QPushButton>("annulerEnvoiDrive")->isVisible());
}

} // namespace
