#include "screens/auth/config_serveur.h"
#include "screens/auth/forcer_changement_mdp_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/logo_boutique.h"
#include "screens/ecrans_support.h"
#include "screens/shared/glyphe.h"

#include "core/utils/image_bornee.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/tache.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>
#include "core/utils/preferences.h"
#include "services/base/auth_service.h"
#include "support/attente.h"
#include "support/proxy_tcp.h"
#include "support/surveillance_gui.h"

#include <atomic>
#include <utility>
#include <vector>

namespace {

// Waits for a condition while the event loop runs; a timeout fails the test and ends it.


const QString motDePasse = QStringLiteral("Bière-Fraîche 42");

class EcransAuth : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    void TearDown() override { nettoyer(); }

    void nettoyer() { db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_ecran\\_%'")); }

    int creer(const QString& login, const QString& role, const QVariant& mdp, int actif = 1,
              const QString& prenom = QStringLiteral("Awa"), const QString& nom = QStringLiteral("Diallo"))
    {
        return int(db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                                           "VALUES (:nom, :prenom, :login, :mdp, :role, :actif)"),
                            {{"nom", nom}, {"prenom", prenom}, {"login", login}, {"mdp", mdp}, {"role", role},
                             {"actif", actif}})
                       .lastInsertID);
    }

    static QString empreinte()
    {
        static const QString hash = MotDePasse::hacher(motDePasse);
        return hash;
    }

    // A login screen in its 480 × 600 window.
    std::unique_ptr<LoginScreen> ecranLogin(ServicesEcranTest& s)
    {
        auto ecran = std::make_unique<LoginScreen>(s.services);
        ecran->resize(480, 600);
        ecran->show();
        return ecran;
    }

    // Types a login in the free identifier field and a password, then presses the button.
    static void saisir(LoginScreen& ecran, const QString& login, const QString& mdp)
    {
        auto* liste = ecran.findChild<QComboBox*>("listeIdentifiant");
        if (liste->isVisible()) {
            const int autre = liste->findData(QStringLiteral("__autre__"));
            liste->setCurrentIndex(autre);
            Q_EMIT liste->activated(autre);
        }
        auto* identifiant = ecran.findChild<QLineEdit*>("champIdentifiant");
        identifiant->setText(login);
        ecran.findChild<QLineEdit*>("champMotDePasse")->setText(mdp);
    }

    static QString message(QWidget& ecran) { return ecran.findChild<QLabel*>("messageErreur")->text(); }

    RacineTest racine;
    DatabaseServiceTest db;
};

TEST_F(EcransAuth, ListeDesUtilisateursEtMauvaisMotDePasse)
{
    creer("essai_ecran_awa", "caissier", empreinte());
    creer("essai_ecran_zed", "gerant", empreinte(), 1, "", ""); // listed under its login
    creer("essai_ecran_off", "caissier", empreinte(), 0);
    creer("essai_ecran_sa", "super_admin", empreinte());
    creer("essai_ecran_sans_role", QStringLiteral("caissier"), empreinte()); // listed, as the users' settings list it
    db.query(QStringLiteral("UPDATE utilisateurs SET role = NULL WHERE login = 'essai_ecran_sans_role'"));
    ServicesEcranTest s(db);
    auto ecran = ecranLogin(s);
    auto* liste = ecran->findChild<QComboBox*>("listeIdentifiant");
    ATTENDRE(liste->isVisible());
    EXPECT_GE(liste->findData("essai_ecran_awa"), 0);
    EXPECT_EQ(liste->itemText(liste->findData("essai_ecran_zed")), QStringLiteral("essai_ecran_zed"));
    EXPECT_EQ(liste->findData("essai_ecran_off"), -1);
    EXPECT_EQ(liste->findData("essai_ecran_sa"), -1);
    EXPECT_GE(liste->findData("essai_ecran_sans_role"), 0);
    EXPECT_EQ(liste->itemText(liste->count() - 1), QStringLiteral("Autre identifiant…"));
    capturer(ecran.get(), "login");

    // Enter with nothing chosen: "Requis" under the identifier, nothing sent.
    QSignalSpy reponses(ecran.get(), &LoginScreen::connexionTerminee);
    ecran->findChild<QLineEdit*>("champMotDePasse")->setText("x");
    QTest::keyClick(ecran->findChild<QLineEdit*>("champMotDePasse"), Qt::Key_Return);
    EXPECT_TRUE(ecran->findChild<QLabel*>("erreurIdentifiant")->isVisible());
    QTest::qWait(50);
    EXPECT_EQ(reponses.count(), 0);

    // The super administrator logs in through the free field; a wrong password keeps the input.
    saisir(*ecran, "essai_ecran_sa", "mauvais");
    EXPECT_TRUE(ecran->findChild<QPushButton*>("boutonChoisirDansListe")->isVisible());
    ecran->findChild<QPushButton*>("boutonConnecter")->click();
    ATTENDRE(reponses.count() == 1);
    EXPECT_EQ(message(*ecran), QStringLiteral("Identifiants incorrects"));
    EXPECT_TRUE(ecran->findChild<QWidget*>("boiteErreur")->isVisible());
    EXPECT_EQ(ecran->findChild<QLineEdit*>("champIdentifiant")->text(), QStringLiteral("essai_ecran_sa"));
    EXPECT_EQ(ecran->findChild<QLineEdit*>("champMotDePasse")->text(), QStringLiteral("mauvais"));
    EXPECT_FALSE(s.auth.userId());
    capturer(ecran.get(), "login_identifiants_incorrects");
}

TEST_F(EcransAuth, MessageDeVerrouillage)
{
    const int id = creer("essai_ecran_bloque", "caissier", empreinte());
    db.query(QStringLiteral("UPDATE utilisateurs SET verrouille_jusqu_a = DATE_ADD(NOW(), INTERVAL 590 SECOND) "
                            "WHERE id = :id"),
             {{"id", id}});
    ServicesEcranTest s(db);
    auto ecran = ecranLogin(s);
    QSignalSpy reponses(ecran.get(), &LoginScreen::connexionTerminee);
    saisir(*ecran, "essai_ecran_bloque", motDePasse);
    ecran->findChild<QPushButton*>("boutonConnecter")->click();
    ATTENDRE(reponses.count() == 1);
    EXPECT_EQ(message(*ecran),
              QStringLiteral("Compte temporairement verrouillé après plusieurs échecs — réessayez dans 10 min."));
    capturer(ecran.get(), "login_compte_verrouille");
}

// While the database holds the login's statement, the window keeps answering and the
// button says that a login runs.
TEST_F(EcransAuth, FenetreReactivePendantUneConnexionLente)
{
    creer("essai_ecran_lent", "caissier", empreinte());
    ServicesEcranTest s(db);
    auto ecran = ecranLogin(s);
    auto root = ServeurTest::actuel().connexionRoot();
    root->execute(QStringLiteral("LOCK TABLES utilisateurs WRITE"));
    QSignalSpy reponses(ecran.get(), &LoginScreen::connexionTerminee);
    saisir(*ecran, "essai_ecran_lent", motDePasse);
    auto* bouton = ecran->findChild<QPushButton*>("boutonConnecter");
    auto* anneau = bouton->findChild<QWidget*>("anneauConnexion");
    ASSERT_NE(anneau, nullptr);
    // At rest: the login icon; the close button's cross is an icon too, not a character.
    EXPECT_FALSE(bouton->icon().isNull());
    EXPECT_FALSE(anneau->isVisible());
    auto* fermer = ecran->findChild<QPushButton*>("boutonFermer");
    EXPECT_EQ(fermer->text(), QStringLiteral("Fermer"));
    EXPECT_FALSE(fermer->icon().isNull());
    bouton->click();

    SurveillanceGui surveillance;
    QTest::qWait(1000);
    surveillance.arreter();
    EXPECT_EQ(reponses.count(), 0);
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_EQ(bouton->text(), QStringLiteral("Connexion…"));
    // The small ring in place of the icon, just left of the text, inside the button.
    EXPECT_TRUE(bouton->icon().isNull());
    EXPECT_TRUE(anneau->isVisible());
    const int debutTexte = (bouton->width() - bouton->fontMetrics().horizontalAdvance(bouton->text())) / 2;
    EXPECT_LE(anneau->geometry().right(), debutTexte);
    EXPECT_GE(anneau->x(), 0);
    EXPECT_GUI_LIBRE(surveillance, 100);
    capturer(ecran.get(), "login_connexion_en_cours");

    root->execute(QStringLiteral("UNLOCK TABLES"));
    ATTENDRE_MS(reponses.count() == 1, 12000);
    EXPECT_FALSE(anneau->isVisible());
    EXPECT_TRUE(reponses.first().first().toBool());
    EXPECT_TRUE(s.auth.userId());
}

// Tasks held by the database never starve a screen's load: with as many tasks waiting as the
// PC has cores (four at least), the login screen still fills its user list while they wait,
// and its GUI thread is never held.
TEST_F(EcransAuth, ChargementPendantQueDesTachesAttendentLaBase)
{
    creer("essai_ecran_libre", "caissier", empreinte());
    const int bloquees = std::max(4, QThread::idealThreadCount());
    std::vector<std::unique_ptr<DatabaseServiceTest>> bases;
    auto root = ServeurTest::actuel().connexionRoot();
    root->execute(QStringLiteral("LOCK TABLES tarifs WRITE"));
    // Whatever happens below, the blocked tasks end before their data layers go away.
    struct Liberation {
        ConnexionMariaDb& root;
        ~Liberation()
        {
            root.execute(QStringLiteral("UNLOCK TABLES"));
            attendreFinTaches(10000);
        }
    } liberation{*root};
    QObject contexte;
    int terminees = 0;
    for (int i = 0; i < bloquees; ++i) {
        bases.push_back(std::make_unique<DatabaseServiceTest>());
        DatabaseServiceTest* base = bases.back().get();
        base->init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(base->connecte());
        lancerTache(
            &contexte, [base] { return base->query(QStringLiteral("SELECT COUNT(*) FROM tarifs")).rows.size(); },
            [&](qsizetype) { ++terminees; }, [&](const QString&) { ++terminees; });
    }
    QTest::qWait(300); // every blocked task has reached the server
    EXPECT_EQ(terminees, 0);

    ServicesEcranTest s(db);
    auto ecran = ecranLogin(s); // its loads start from the event loop
    SurveillanceGui surveillance;
    auto* liste = ecran->findChild<QComboBox*>("listeIdentifiant");
    // A load queued behind the held tasks would wait for the unlock below, which never comes
    // first: the generous limit catches it without timing the load.
    ATTENDRE_MS(liste->findData("essai_ecran_libre") >= 0, 20'000);
    QTest::qWait(500);
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_EQ(terminees, 0);

    root->execute(QStringLiteral("UNLOCK TABLES"));
    ATTENDRE_MS(terminees == bloquees, 10000);
}

TEST_F(EcransAuth, PanneauServeurQuandLaBaseNeRepondPas)
{
    quint16 portFerme = 0;
    {
        QTcpServer serveur;
        ASSERT_TRUE(serveur.listen(QHostAddress::LocalHost, 0));
        portFerme = serveur.serverPort();
    }
    qputenv("TARMELON_BD_PORT", QByteArray::number(portFerme));
    DatabaseServiceTest horsLigne;
    horsLigne.init(ServeurTest::actuel().motDePasseUtilisateur);
    ASSERT_FALSE(horsLigne.connecte());
    ServicesEcranTest s(horsLigne);
    auto ecran = ecranLogin(s);
    EXPECT_TRUE(ecran->findChild<QWidget*>("panneauServeur")->isVisible());
    EXPECT_FALSE(ecran->findChild<QWidget*>("formulaireConnexion")->isVisible());
    EXPECT_EQ(ecran->findChild<QLabel*>("titrePanneau")->text(), QStringLiteral("Serveur non connecté"));
    EXPECT_EQ(ecran->findChild<QLabel*>("textePanneau")->text(),
              QStringLiteral("Le serveur (127.0.0.1) ne répond pas.\nVérifiez qu'il est allumé : ce poste se "
                             "reconnectera tout seul dès qu'il sera prêt."));
    EXPECT_EQ(ecran->findChild<QLabel*>("etatPanneau")->text(),
              QStringLiteral("Nouvelle tentative automatique toutes les 10 secondes"));
    EXPECT_TRUE(ecran->findChild<QPushButton*>("boutonConfigurer")->isVisible());
    EXPECT_EQ(ecran->findChild<QToolButton*>("boutonConfigServeur")->toolTip(), QStringLiteral("Configurer le serveur"));
    capturer(ecran.get(), "login_serveur_non_connecte");

    // The dialog tests an address without changing the data layer; typing clears the result.
    auto* dialogue = new DialogConfigServeur(s.services, ecran.get());
    dialogue->show();
    auto* adresse = dialogue->findChild<QLineEdit*>("champAdresse");
    EXPECT_EQ(adresse->text(), QStringLiteral("127.0.0.1"));
    adresse->setText("   ");
    EXPECT_FALSE(dialogue->findChild<QPushButton*>("boutonEnregistrer")->isEnabled());
    adresse->setText(" 127.0.0.1 ");
    QSignalSpy teste(dialogue, &DialogConfigServeur::testTermine);
    dialogue->_tester();
    ATTENDRE_MS(teste.count() == 1, 8000);
    EXPECT_TRUE(dialogue->findChild<QLabel*>("resultatTest")->text().startsWith(QStringLiteral("✗ ")));
    capturer(dialogue, "dialogue_config_serveur");
    adresse->setText("127.0.0.2");
    EXPECT_TRUE(dialogue->findChild<QLabel*>("resultatTest")->text().isEmpty());
    EXPECT_FALSE(horsLigne.connecte());

    // An address that cannot be stored: the dialog stays open with the reason, and the
    // address in use stays the stored one.
    QFile::remove(Preferences::fichier());
    ASSERT_TRUE(QDir().mkpath(Preferences::fichier()));
    QSignalSpy refuse(dialogue, &DialogConfigServeur::enregistrementRefuse);
    dialogue->_enregistrer();
    ATTENDRE(refuse.count() == 1);
    EXPECT_TRUE(dialogue->isVisible());
    EXPECT_TRUE(dialogue->findChild<QLabel*>("resultatTest")->text().startsWith(
        QStringLiteral("✗ L'adresse du serveur n'a pas pu être enregistrée")));
    EXPECT_TRUE(dialogue->findChild<QPushButton*>("boutonEnregistrer")->isEnabled());
    EXPECT_EQ(horsLigne.hote(), QStringLiteral("127.0.0.1"));
    capturer(dialogue, "dialogue_config_serveur_non_enregistre");
    ASSERT_TRUE(QDir().rmdir(Preferences::fichier()));

    // Without a stored password: the pairing case.
    DatabaseServiceTest sansMotDePasse;
    sansMotDePasse.init(QString());
    ServicesEcranTest s2(sansMotDePasse);
    auto ecran2 = ecranLogin(s2);
    EXPECT_EQ(ecran2->findChild<QLabel*>("titrePanneau")->text(), QStringLiteral("Identifiants introuvables"));
    EXPECT_EQ(ecran2->findChild<QPushButton*>("boutonJumeler")->text(), QStringLiteral("Jumeler ce poste"));
    EXPECT_FALSE(ecran2->findChild<QPushButton*>("boutonReessayer")->isVisible());
    capturer(ecran2.get(), "login_identifiants_introuvables");
}

// A login refused because the server went away says so; once the station has reconnected by
// itself the form comes back without that message.
TEST_F(EcransAuth, ReconnexionRetireLeMessageDeBaseInaccessible)
{
    creer(QStringLiteral("essai_ecran_relais"), QStringLiteral("caissier"), empreinte());
    ProxyTcp relais{static_cast<unsigned short>(ServeurTest::actuel().port)};
    BaseParRelais base(relais.port(), 300);
    ASSERT_TRUE(base.connecte());
    ServicesEcranTest s(base);
    auto ecran = ecranLogin(s);
    auto* formulaire = ecran->findChild<QWidget*>("formulaireConnexion");
    ATTENDRE(formulaire->isVisible());

    relais.suspendre();
    saisir(*ecran, QStringLiteral("essai_ecran_relais"), motDePasse);
    ecran->findChild<QPushButton*>("boutonConnecter")->click();
    ATTENDRE_EGAL(message(*ecran), AuthService::messageBaseInaccessible());

    relais.reprendre();
    ATTENDRE(base.connecte() && formulaire->isVisible());
    EXPECT_TRUE(message(*ecran).isEmpty());
    EXPECT_FALSE(ecran->findChild<QWidget*>("boiteErreur")->isVisible());
    capturer(ecran.get(), "login_reconnecte_sans_message");

    // A refusal of the account itself stays through a reconnection.
    saisir(*ecran, QStringLiteral("essai_ecran_relais"), QStringLiteral("mauvais"));
    ecran->findChild<QPushButton*>("boutonConnecter")->click();
    ATTENDRE(!message(*ecran).isEmpty());
    const QString refus = message(*ecran);
    relais.suspendre();
    try {
        base.query(QStringLiteral("SELECT 1")); // the loss is seen at the next statement
    } catch (const std::exception&) {
    }
    ATTENDRE(!base.connecte());
    relais.reprendre();
    ATTENDRE(base.connecte() && formulaire->isVisible());
    EXPECT_EQ(message(*ecran), refus);
}

// The shop's logo: the stored image, else the address (a file here), else the default;
// anything that cannot be read within bounds gives the default logo.
TEST_F(EcransAuth, LogoDeLaBoutique)
{
    const LigneSql avant =
        db.query(QStringLiteral("SELECT nom, logo_url, logo_data FROM boutiques WHERE id = 1")).rows.value(0);
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath("logo.png");
    image.save(fichier);

    struct Cas {
        QVariant url, donnees;
        bool parDefaut;
    };
    const QList<Cas> cas{
        {QVariant(), QString::fromLatin1(octets.toBase64()), false},
        {fichier, QStringLiteral("pas du base64 !"), true}, // the data wins, and is invalid
        {fichier, QVariant(), false},
        {dossier.path(), QVariant(), true},
        {QStringLiteral("/dev/zero"), QVariant(), true},
        {QVariant(), QVariant(), true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.url.toString().toStdString());
        db.query(QStringLiteral("UPDATE boutiques SET nom = 'Cave du Logo', logo_url = :u, logo_data = :d WHERE id = 1"),
                 {{"u", c.url}, {"d", c.donnees}});
        ServicesEcranTest s(db);
        auto ecran = ecranLogin(s);
        auto* logo = ecran->findChild<LogoBoutique*>();
        QSignalSpy charge(logo, &LogoBoutique::charge);
        ATTENDRE(charge.count() >= 1);
        EXPECT_EQ(logo->estLogoParDefaut(), c.parDefaut);
        EXPECT_EQ(ecran->findChild<QLabel*>("nomBoutique")->text(), QStringLiteral("CAVE DU LOGO"));
        if (!c.parDefaut && !c.url.isNull()) capturer(ecran.get(), "login_logo_fichier");
    }
    db.query(QStringLiteral("UPDATE boutiques SET nom = :n, logo_url = :u, logo_data = :d WHERE id = 1"),
             {{"n", avant.valeur("nom").has_value() ? QVariant(*avant.valeur("nom")) : QVariant()},
              {"u", avant.valeur("logo_url").has_value() ? QVariant(*avant.valeur("logo_url")) : QVariant()},
              {"d", avant.valeur("logo_data").has_value() ? QVariant(*avant.valeur("logo_data")) : QVariant()}});
}

// The stored image, a file and a fetched body are decoded and scaled on the worker: the GUI
// thread gets the picture at the size it shows.
std::atomic<QThread*> filDuDecodage{nullptr};

TEST(LogoBoutiqueHorsDuFilGraphique, DecodeSurLeTravailleur)
{
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath("logo.png");
    image.save(fichier);

    const auto decodeur = LogoBoutique::decodeur;
    LogoBoutique::decodeur = [](const QByteArray& o) {
        filDuDecodage = QThread::currentThread();
        return ImageBornee::decoder(o);
    };
    for (const auto& [adresse, donnees] :
         {std::pair{QString(), QString::fromLatin1(octets.toBase64())}, std::pair{fichier, QString()}}) {
        SCOPED_TRACE(adresse.toStdString());
        filDuDecodage = nullptr;
        LogoBoutique logo;
        logo.resize(100, LogoBoutique::hauteur);
        QSignalSpy charge(&logo, &LogoBoutique::charge);
        logo.definir(adresse, donnees);
        EXPECT_EQ(charge.count(), 0); // nothing decoded here
        ATTENDRE(charge.count() == 1);
        EXPECT_FALSE(logo.estLogoParDefaut());
        EXPECT_NE(filDuDecodage.load(), nullptr);
        EXPECT_NE(filDuDecodage.load(), QThread::currentThread());
        EXPECT_EQ(logo.pixmap().size(), QSize(216, LogoBoutique::hauteur));
    }
    LogoBoutique::decodeur = decodeur;
}

TEST_F(EcransAuth, ChangementForceDuMotDePasse)
{
    const int id = creer("essai_ecran_admin", "admin", AuthService::sentinelle());
    ServicesEcranTest s(db);
    ASSERT_TRUE(s.auth.connecter("essai_ecran_admin", AuthService::motDePasseAdminInitial()).success);
    ASSERT_TRUE(s.auth.doitChangerMdp());
    ForcerChangementMdpScreen ecran(s.auth);
    ecran.resize(480, 600);
    ecran.show();
    auto* nouveau = ecran.findChild<QLineEdit*>("champNouveau");
    auto* confirmation = ecran.findChild<QLineEdit*>("champConfirmation");
    QSignalSpy fin(&ecran, &ForcerChangementMdpScreen::enregistrementTermine);

    // The badge shows the password-reset glyph, not the lock.
    auto* badge = ecran.findChild<QLabel*>("badgeMotDePasse");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->pixmap().toImage(),
              pixmapGlyphe(Glyphe::motDePasseReinitialise, 32, AppTheme::courant().primaire).toImage());

    // Each eye shows its own field, and turns to the struck eye while the text shows.
    QAction* oeil = ecran.findChild<QAction*>("champNouveauOeil");
    const QImage barre = pixmapGlyphe(Glyphe::oeilBarre, 24, AppTheme::courant().texteSecondaire).toImage();
    EXPECT_NE(oeil->icon().pixmap(24).toImage(), barre);
    oeil->trigger();
    EXPECT_EQ(nouveau->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(confirmation->echoMode(), QLineEdit::Password);
    EXPECT_EQ(oeil->icon().pixmap(24).toImage(), barre);

    // Return in the first field moves to the confirmation; Return there submits, as the
    // button does.
    nouveau->setText("  Rhum42  ");
    nouveau->setFocus();
    QTest::keyClick(nouveau, Qt::Key_Return);
    EXPECT_TRUE(confirmation->hasFocus() || !ecran.isActiveWindow());
    EXPECT_FALSE(ecran.findChild<QLabel*>("erreurConfirmation")->isVisible());
    confirmation->setText("Rhum43");
    QTest::keyClick(confirmation, Qt::Key_Return);
    EXPECT_EQ(ecran.findChild<QLabel*>("erreurConfirmation")->text(),
              QStringLiteral("Les mots de passe ne correspondent pas"));
    EXPECT_FALSE(ecran.findChild<QLabel*>("erreurConfirmation")->isHidden());
    EXPECT_EQ(fin.count(), 0);
    capturer(&ecran, "changement_force_erreur");

    // The session ended meanwhile: the refusal in the red box, the button free again, the
    // fields as typed.
    auto* bouton = ecran.findChild<QPushButton*>("boutonEnregistrer");
    auto* anneau = ecran.findChild<QWidget*>("anneauEnregistrement");
    ASSERT_NE(anneau, nullptr);
    EXPECT_FALSE(anneau->isVisible());
    s.auth.deconnecter();
    confirmation->setText("Rhum42");
    bouton->click();
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_TRUE(anneau->isVisible());
    ATTENDRE(fin.count() == 1);
    EXPECT_FALSE(fin.takeFirst().first().toBool());
    EXPECT_EQ(message(ecran), QStringLiteral("Non connecté"));
    EXPECT_TRUE(ecran.findChild<QWidget*>("boiteErreur")->isVisible());
    EXPECT_TRUE(bouton->isEnabled());
    EXPECT_FALSE(anneau->isVisible());
    EXPECT_EQ(confirmation->text(), QStringLiteral("Rhum42"));
    ASSERT_TRUE(s.auth.connecter("essai_ecran_admin", AuthService::motDePasseAdminInitial()).success);

    QTest::keyClick(confirmation, Qt::Key_Enter); // the keypad's Enter too
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_TRUE(anneau->isVisible());
    capturer(&ecran, "changement_force_enregistrement");
    ATTENDRE(fin.count() == 1);
    EXPECT_TRUE(fin.first().first().toBool());
    EXPECT_FALSE(s.auth.doitChangerMdp());
    // Saved: the screen waits, busy, for the main screen to take its place.
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_FALSE(ecran.findChild<QWidget*>("boiteErreur")->isVisible());
    const QString stocke = db.query(QStringLiteral("SELECT mot_de_passe FROM utilisateurs WHERE id = :id"), {{"id", id}})
                               .rows.value(0)
                               .texte("mot_de_passe");
    EXPECT_TRUE(MotDePasse::verifier("Rhum42", stocke)); // stored without the spaces
}

} // namespace
