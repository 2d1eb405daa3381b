/*
 * Drives the database restore tab from end to end: choosing a source, managing the Google
 * accounts, restoring a file and updating from an account. The Google side, the browser and the
 * MySQL tools are fakes, so each test decides when an answer comes, or that it never does. The
 * tab's own dialogs are mostly replaced by callbacks that answer at once from the fixture's
 * fields, which a test must therefore set before pressing a button. The results are read from the
 * widgets, from the accounts stored by the Drive service and from the message shown. The last
 * tests build tabs by hand, to destroy them in the middle of an operation or to try the real
 * naming dialogs.
 */
#include "core/utils/mot_de_passe.h"
#include "screens/donnees/onglets/onglet_restauration.h"
#include "screens/donnees/restauration_support.h"
#include "screens/shared/dialogue_voile.h"
#include "services/base/credentials_service.h"
#include "support/outils_mysql_factices.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using Donnees::FichierSauvegarde;

namespace {

// The restore tab alone in a window; its dialogs answered by the test.
class OngletRestaurationTest : public DriveEcranTest {
protected:
    // Builds the tab with scripted dialogs and waits for the first read of the accounts. It is
    // meant to be called once per test, since a widget takes a single layout. The window owns the
    // tab, so the raw pointer is never deleted here.
    void ouvrir()
    {
        OngletRestauration::Dialogues d;
        // Answers before returning, with whatever fichierChoisi holds at that moment; an empty
        // path stands for a cancelled picker.
        d.choisirFichier = [this](QWidget*, std::function<void(const QString&)> suite) { suite(fichierChoisi); };
        // The address is recorded before the answer is given, so ajouter() can tell from the
        // list's length that the naming took place.
        d.nommerCompte = [this](QWidget*, const QString& email, std::function<void(std::optional<QString>)> suite) {
            emailsNommes << email;
            suite(nom);
            if (relireApresNommage) onglet->_chargerComptes(); // a newer read than the addition's
        };
        d.renommerCompte = [this](QWidget*, const QString& label, std::function<void(std::optional<QString>)> suite) {
            labelsRenommes << label;
            suite(nouveauNom);
        };
        auto* l = new QVBoxLayout(fenetre.get());
        onglet = new OngletRestauration(s.services, d, fenetre.get());
        l->addWidget(onglet);
        fenetre->resize(760, 900);
        fenetre->show();
        ATTENDRE(!onglet->chargementComptes());

    }
    // Registers an account through the list's last entry, the fake answering `email`.
    void ajouter(const QString& email, const std::optional<QString>& libelle)
    {
        {
            // The fake's fields are shared with the code that serves its requests, so they are
            // written under its lock; the inner block releases it before the addition starts.
            QMutexLocker v(&google.verrou);
            google.email = email;
        }
        // Set before the signal below, because the naming callback reads it as soon as the consent
        // is through; std::nullopt plays a cancelled naming.
        nom = libelle;
        // The length is noted first so that a second addition in the same test waits for its own
        // naming and not for an earlier one.
        const qsizetype avant = emailsNommes.size();
        QComboBox* liste = onglet->listeSources();
        const int dernier = liste->count() - 1;
        ASSERT_EQ(liste->itemData(dernier).toString(), OngletRestauration::sourceNouveau);
        // Emitted by hand because QComboBox sends activated only for a user's choice, not when the
        // index is set by code.
        Q_EMIT liste->activated(dernier);
        ATTENDRE_MS(emailsNommes.size() == avant + 1, 10000);
        ATTENDRE(!onglet->ajoutEnCours());
    }
    QStringList entrees() const
    {
        QStringList l;
        for (int i = 0; i < onglet->listeSources()->count(); ++i) l << onglet->listeSources()->itemText(i);
        return l;
    }
    QString aide() const { return onglet->findChild<QLabel*>(QStringLiteral("aideSource"))->text(); }
    // Describes a backup without creating it: date and size are fixed, and the path need not exist
    // as long as the test does not restore from it.
    static FichierSauvegarde fichier(const QString& chemin) { return {chemin, QDateTime(QDate(2026, 12, 15), QTime(14, 5)), 2048}; }
    // Writes a small dump with a header, one table and the closing line, and returns its path. The
    // parameter nom is the file's name and hides the member of the same name. The file is closed,
    // and so fully written, when f goes out of scope.
    QString dump(const QString& nom)
    {
        const QString chemin = racine.chemin() + QLatin1Char('/') + nom;
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("-- Host: 127.0.0.1    Database: tarmelon\nCREATE TABLE t (id INT);\n"
                "-- Dump completed on 2026-12-15 14:05:00\n");
        return chemin;
    }

    OngletRestauration* onglet = nullptr;
    QString fichierChoisi;
    // Answers of the naming and renaming callbacks: no value means cancelled, while an empty
    // string is an answer with a blank name.
    std::optional<QString> nom;
    std::optional<QString> nouveauNom;
    // When true, the naming callback starts another read of the accounts right after its answer,
    // to make two reads overlap.
    bool relireApresNommage = false;
    QStringList emailsNommes, labelsRenommes;
};

// A PC without the database tools: the banner, the main button and the list's buttons
// disabled (a press on one does nothing); the accounts are still added, renamed and removed.
TEST_F(OngletRestaurationTest, SansOutilsLesComptesSeGerent)
{
    ouvrir();
    EXPECT_EQ(onglet->source(), OngletRestauration::sourceLocale);
    EXPECT_EQ(entrees(), (QStringList{QStringLiteral("Fichier local"), QStringLiteral("+ Ajouter un compte Google")}));
    // Whether the tools are there reaches the tab through the second argument of setFichiers();
    // until that call the button stays disabled.
    EXPECT_FALSE(onglet->boutonPrincipal()->isEnabled()); // not known yet
    EXPECT_FALSE(onglet->findChild<QPushButton*>(QStringLiteral("gererComptes"))->isVisible());

    onglet->setFichiers({fichier(QStringLiteral("/sauvegardes/tarmelon_auto.sql"))}, false);
    EXPECT_TRUE(onglet->findChild<BanniereServeurRequis*>()->isVisible());
    EXPECT_FALSE(onglet->boutonPrincipal()->isEnabled());
    EXPECT_EQ(onglet->boutonPrincipal()->text(), QStringLiteral("Parcourir et choisir un fichier .sql"));
    EXPECT_EQ(aide(), QStringLiteral("Sélectionnez un fichier .sql sur votre ordinateur."));
    auto* restaurer = onglet->findChild<FichierTile*>()->findChild<QToolButton*>(QStringLiteral("restaurer"));
    EXPECT_FALSE(restaurer->isEnabled());
    EXPECT_EQ(restaurer->toolTip(), QStringLiteral("Restaurer depuis ce fichier"));
    // Calls the action directly, past the disabled button: the refusal must also be in the method
    // itself, or the confirmation would open.
    onglet->_restaurer(QStringLiteral("/sauvegardes/tarmelon_auto.sql"));
    onglet->_choisirFichier();
    QCoreApplication::processEvents();
    EXPECT_EQ(confirmation(), nullptr);
    capturer(fenetre.get(), QStringLiteral("restauration_sans_outils"));

    // Added from the list: the new account becomes the source, its label in the list.
    ajouter(QStringLiteral("ouaga@example.com"), QStringLiteral("Site Ouaga"));
    EXPECT_EQ(emailsNommes, QStringList{QStringLiteral("ouaga@example.com")});
    EXPECT_EQ(onglet->source(), QStringLiteral("ouaga@example.com"));
    EXPECT_EQ(entrees(), (QStringList{QStringLiteral("Fichier local"), QStringLiteral("Site Ouaga"),
                                      QStringLiteral("+ Ajouter un compte Google")}));
    EXPECT_EQ(onglet->listeSources()->currentText(), QStringLiteral("Site Ouaga"));
    EXPECT_EQ(onglet->boutonPrincipal()->text(), QStringLiteral("Mettre à jour les données"));
    // The source changes the button's text but not its state: an update from an account needs the
    // same missing tools as a local file.
    EXPECT_FALSE(onglet->boutonPrincipal()->isEnabled());
    EXPECT_EQ(aide(), QStringLiteral("Télécharge la dernière sauvegarde en ligne (Site Ouaga — ouaga@example.com) et remplace "
                                     "les données de ce poste."));
    auto* gerer = onglet->findChild<QPushButton*>(QStringLiteral("gererComptes"));
    EXPECT_TRUE(gerer->isVisible());
    ajouter(QStringLiteral("bobo@example.com"), QStringLiteral("Site Bobo"));
    EXPECT_EQ(onglet->source(), QStringLiteral("bobo@example.com"));

    gerer->click();
    DialogueVoile* d = onglet->dialogueComptes();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Comptes Google Drive enregistrés"));
    // Reads the dialog's rows afresh at each call as "label/address", since the dialog updates
    // them after a change.
    const auto lignes = [&] {
        QStringList l;
        for (QWidget* w : d->findChildren<QWidget*>(QStringLiteral("compte")))
            if (w->parent()) l << w->findChild<QLabel*>(QStringLiteral("labelCompte"))->text() + QLatin1Char('/')
                                       + w->findChild<QLabel*>(QStringLiteral("emailCompte"))->text();
        return l;
    };
    // Finds a row's button by the address the row carries as a property, because labels change
    // during the test. It gives null for an unknown address, and the callers click without
    // checking.
    const auto bouton = [&](const QString& email, const char* nomBouton) {
        for (QWidget* w : d->findChildren<QWidget*>(QStringLiteral("compte")))
            if (w->parent() && w->property("email").toString() == email)
                return w->findChild<QToolButton*>(QLatin1String(nomBouton));
        // The cast gives this return the same type as the one above, which a lambda without a
        // declared return type requires.
        return static_cast<QToolButton*>(nullptr);
    };
    EXPECT_EQ(lignes(), (QStringList{QStringLiteral("Site Ouaga/ouaga@example.com"), QStringLiteral("Site Bobo/bobo@example.com")}));
    QTest::qWait(50);
    capturer(d, QStringLiteral("restauration_gerer_comptes"));

    // A blank new name keeps the label; a name is trimmed by its dialog and stored.
    nouveauNom = QString();
    // The answer set above holds an empty string and is not std::nullopt, so this covers a blank
    // name and not a cancelled dialog.
    bouton(QStringLiteral("ouaga@example.com"), "renommer")->click();
    EXPECT_EQ(labelsRenommes, QStringList{QStringLiteral("Site Ouaga")});
    nouveauNom = QStringLiteral("Ouaga centre");
    bouton(QStringLiteral("ouaga@example.com"), "renommer")->click();
    // The new label is waited for, then checked in three places: the dialog's row, the stored
    // account and the source list, where index 0 is the local file and index 1 the first account.
    ATTENDRE(lignes().value(0) == QStringLiteral("Ouaga centre/ouaga@example.com"));
    EXPECT_EQ(s.drive.listerComptesRestauration().value(0).label, QStringLiteral("Ouaga centre"));
    EXPECT_EQ(entrees().value(1), QStringLiteral("Ouaga centre"));

    // Removing the selected account brings the source back to the local file.
    bouton(QStringLiteral("bobo@example.com"), "supprimer")->click();
    // The account removed was the last one added, and so the selected source; keeping it would
    // leave the tab pointing at an account that no longer exists.
    ATTENDRE(onglet->comptes().size() == 1);
    EXPECT_EQ(onglet->source(), OngletRestauration::sourceLocale);
    EXPECT_EQ(onglet->listeSources()->currentText(), QStringLiteral("Fichier local"));
    EXPECT_EQ(lignes(), QStringList{QStringLiteral("Ouaga centre/ouaga@example.com")});
    bouton(QStringLiteral("ouaga@example.com"), "supprimer")->click();
    ATTENDRE(onglet->comptes().isEmpty());
    // With the last account gone the dialog stays open and shows a sentence in place of the rows;
    // the button that manages accounts disappears from the tab.
    ATTENDRE(d->findChild<QLabel*>(QStringLiteral("aucunCompte")) != nullptr);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("aucunCompte"))->text(), QStringLiteral("Aucun compte enregistré."));
    d->findChild<QPushButton*>(QStringLiteral("fermerComptes"))->click();
    ATTENDRE(onglet->dialogueComptes() == nullptr);
    EXPECT_FALSE(gerer->isVisible());
}

// Cancelling the naming leaves the source and the registry as they were; a refused consent
// says why in red.
TEST_F(OngletRestaurationTest, NommageAnnuleEtConsentementRefuse)
{
    ouvrir();
    // Tools present and no file in the list: enough for the main button to be usable with an
    // account as source.
    onglet->setFichiers({}, true);
    ajouter(QStringLiteral("ouaga@example.com"), QStringLiteral("Site Ouaga"));
    ASSERT_EQ(onglet->source(), QStringLiteral("ouaga@example.com"));
    EXPECT_TRUE(onglet->boutonPrincipal()->isEnabled());
    capturer(fenetre.get(), QStringLiteral("restauration_source_compte"));

    // The consent succeeds and only the naming is cancelled, so the service has an account waiting
    // that must be dropped.
    ajouter(QStringLiteral("bobo@example.com"), std::nullopt);
    EXPECT_EQ(onglet->source(), QStringLiteral("ouaga@example.com"));
    EXPECT_EQ(s.drive.listerComptesRestauration(), (QList<CompteDriveRestauration>{{QStringLiteral("ouaga@example.com"),
                                                                                    QStringLiteral("Site Ouaga")}}));
    // Nothing stays pending: a confirmation now stores nothing.
    s.drive.confirmerAjoutCompteRestauration(QStringLiteral("X"));
    EXPECT_EQ(s.drive.listerComptesRestauration().size(), 1);

    // Without its configuration file the service refuses the addition, while the account
    // registered earlier stays selected.
    ASSERT_TRUE(QFile::remove(racine.chemin() + QStringLiteral("/config/google_drive.ini")));
    // Called directly and not through ajouter(), which waits for a naming dialog that never opens
    // here.
    onglet->_ajouterCompte();
    ATTENDRE(!onglet->ajoutEnCours());
    EXPECT_EQ(message(), QStringLiteral("Connexion Google échouée : Google Drive n'est pas configuré sur ce poste."));
    EXPECT_EQ(onglet->source(), QStringLiteral("ouaga@example.com"));
}

// A file picked, then refused and confirmed; the restore runs (its server never answers) until
// the service gives up, "Annuler" shown meanwhile; its message is the tab's; a file of the
// list asks the same confirmation.
TEST_F(OngletRestaurationTest, RestaurationDUnFichierEnCoursPuisAnnulee)
{
    EXPECT_EQ(OngletRestauration::texteRestaurationEnCours(false), QStringLiteral("Restauration en cours…"));
    EXPECT_EQ(OngletRestauration::texteRestaurationEnCours(true), QStringLiteral("Restauration en cours (via Google Drive)…"));

    // A server that takes connections and never greets: the restore waits on it.
    QTcpServer silencieux;
    // No port is given, so the system picks a free one, which is then written to the port file
    // below.
    ASSERT_TRUE(silencieux.listen(QHostAddress::LocalHost));
    OutilsFactices::installerServeurLocal(racine.chemin());
    OutilsFactices::installerSocle(racine.chemin(), {QStringLiteral("t")});
    {
        // The block closes the file before the restore can read it, so the port number is on disk
        // in full.
        QFile port(racine.chemin() + QStringLiteral("/mysql/port"));
        ASSERT_TRUE(port.open(QIODevice::WriteOnly));
        port.write(QByteArray::number(silencieux.serverPort()));
    }
    s.stockage.ecrire(CredentialsService::cleRootPwd, QStringLiteral("Racine-Essai 1"));
    static const QString motDePasse = QStringLiteral("Restauration-Essai 5");
    // Removes the account an aborted run may have left before it is inserted again; the end of the
    // test deletes it too.
    db.query("DELETE FROM utilisateurs WHERE login = 'essai_restauration'");
    db.query("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
             "VALUES ('ESSAI RESTAURATION', 'Awa', 'essai_restauration', :mdp, 'gerant', 1, '[1205]')",
             {{"mdp", MotDePasse::hacher(motDePasse)}});
    ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_restauration"), motDePasse).success);

    ouvrir();
    // The data screen hands the tab the backup service's changes, queued.
    QObject::connect(&s.sauvegarde, &SauvegardeService::changed, onglet, [this] { onglet->majEtat(); }, Qt::QueuedConnection);
    // The same dump serves the list's tile and the picker, so both ways of starting work on a real
    // file.
    fichierChoisi = dump(QStringLiteral("choisi.sql"));
    onglet->setFichiers({fichier(fichierChoisi)}, true);
    auto* principal = onglet->boutonPrincipal();
    ASSERT_TRUE(principal->isEnabled());

    fichierChoisi.clear(); // the picker cancelled: nothing asked
    principal->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(confirmation(), nullptr);

    fichierChoisi = dump(QStringLiteral("choisi.sql"));
    principal->click();
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->windowTitle(), QStringLiteral("Confirmer la restauration"));
    EXPECT_EQ(confirmation()->text(), QStringLiteral("Cette opération va remplacer TOUTES les données actuelles par celles du "
                                                     "fichier sélectionné.\n\nLes données actuelles seront gardées comme "
                                                     "données d'avant la restauration, à la place de celles gardées "
                                                     "jusqu'ici."));
    EXPECT_EQ(confirmation()->icon(), QMessageBox::Warning);
    capturer(confirmation(), QStringLiteral("restauration_confirmer"));
    repondre(QStringLiteral("Annuler"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(onglet->operationEnCours());

    principal->click();
    repondre(QStringLiteral("Oui, restaurer"));
    // Checked without waiting: the tab must lock its controls in the same call that receives the
    // answer, or a second press could start another restore.
    EXPECT_TRUE(onglet->operationEnCours());
    EXPECT_FALSE(principal->isEnabled());
    EXPECT_FALSE(onglet->listeSources()->isEnabled());
    auto* annuler = onglet->findChild<QPushButton*>(QStringLiteral("annulerRestauration"));
    // The cancel button follows the service's change signal, which is connected as queued; it
    // appears only once the event loop has run.
    ATTENDRE(s.sauvegarde.restaurationEnCours() && annuler->isVisible());
    EXPECT_EQ(principal->text(), QStringLiteral("Restauration en cours…"));
    EXPECT_FALSE(onglet->findChild<FichierTile*>()->findChild<QToolButton*>(QStringLiteral("restaurer"))->isEnabled());
    QTest::qWait(50);
    capturer(fenetre.get(), QStringLiteral("restauration_en_cours"));
    // Still connecting: the cancel is the service's to honour once it reaches its load.
    annuler->click();
    // The long limit covers the time the service takes to give up on a server that stays silent.
    ATTENDRE_MS(!onglet->operationEnCours(), 20000);
    // The tab must show the service's own error word for word. If the service recorded none, the
    // placeholder makes the comparison fail instead of matching an empty message.
    EXPECT_EQ(message(), s.sauvegarde.derniereErreur().value_or(QStringLiteral("<aucun>")));
    EXPECT_TRUE(principal->isEnabled());
    EXPECT_EQ(principal->text(), QStringLiteral("Parcourir et choisir un fichier .sql"));

    // From the list: the same confirmation.
    onglet->findChild<FichierTile*>()->findChild<QToolButton*>(QStringLiteral("restaurer"))->click();
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->windowTitle(), QStringLiteral("Confirmer la restauration"));
    repondre(QStringLiteral("Annuler"));
    (void)s.auth.deconnecter();
    db.query("DELETE FROM utilisateurs WHERE login = 'essai_restauration'");
}

// The previous data's label, and a success's message with what other stations changed during
// the load: none, one (singular), many (grouped digits).
TEST(OngletRestaurationTextes, DonneesDAvantEtEcrituresPendantLeChargement)
{
    // The seconds are dropped, not rounded: 09:05:59 is shown as 09:05.
    EXPECT_EQ(OngletRestauration::libelleDonneesAvant(QDateTime(QDate(2026, 12, 7), QTime(9, 5, 59))),
              QStringLiteral("Données d'avant la restauration du 07/12/2026 à 09:05"));
    const QString debut = QStringLiteral("Restauration réussie.");
    const QString fin = QStringLiteral("Redémarrez l'application pour actualiser les données.");
    const QString gardees = QStringLiteral(" pendant le chargement sont gardées dans les données d'avant la restauration. ");
    // Zero and a negative count both leave the sentence out. 1 takes the singular for the line,
    // the station and the verb, 12 the plural, and 1500 is grouped with a no-break space.
    const struct {
        qint64 ecritures;
        QString attendu;
    } cas[] = {
        {0, debut + QLatin1Char(' ') + fin},
        {-1, debut + QLatin1Char(' ') + fin},
        {1, debut + QStringLiteral(" 1 ligne modifiée par un autre poste pendant le chargement est gardée dans les données "
                                   "d'avant la restauration. ")
                + fin},
        {12, debut + QStringLiteral(" 12 lignes modifiées par d'autres postes") + gardees + fin},
        {1500, debut + QStringLiteral(" 1\u00A0500 lignes modifiées par d'autres postes") + gardees + fin},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.ecritures);
        EXPECT_EQ(OngletRestauration::texteReussite(debut, c.ecritures, fin), c.attendu);
    }    // A backup of an older version: the tables it lacked, made empty, named.
    EXPECT_EQ(OngletRestauration::texteReussite(debut, 0, fin, {QStringLiteral("editions_solde_client")}),
              debut + QStringLiteral(" La sauvegarde, d'une version précédente, n'avait pas la table "
                                     "« editions_solde_client » : elle a été créée vide. ")
                  + fin);
    // With both notes present, the created tables come first and the other stations' changes
    // second, each agreeing in number with its own count.
    EXPECT_EQ(OngletRestauration::texteReussite(debut, 2, fin, {QStringLiteral("a"), QStringLiteral("b")}),
              debut + QStringLiteral(" La sauvegarde, d'une version précédente, n'avait pas les tables « a », « b » : "
                                     "elles ont été créées vides. 2 lignes modifiées par d'autres postes")
                  + gardees + fin);
}

// An update whose download stalls leaves the button and the list as they were; a second
// press is refused by the service and says so; the first ends at its cancel.
TEST_F(OngletRestaurationTest, SecondeMiseAJourPendantLeTelechargement)
{
    // A gzip stream of one stored block, longer than what the fake sends before holding the rest.
    QByteArray gzip = QByteArray::fromHex("1f8b0800000000000003") + QByteArray::fromHex("00e80317fc");
    // The two headers take 10 + 5 bytes, so the stream is 1015 bytes long; the fake sends 200 and
    // keeps the rest, which holds the download open for as long as the test needs.
    gzip += QByteArray(1000, 'x');
    {
        QMutexLocker v(&google.verrou);
        google.fichiers.insert(QStringLiteral("fichier-site"), gzip);
        google.telechargementRetenuApres = 200;
    }
    // The account is written straight to the storage, before the tab opens, so its first read
    // finds it and no consent has to be played.
    s.stockage.ecrire(GoogleDriveBackupService::cleComptesRestauration,
                      QStringLiteral(R"([{"email":"site@example.com","label":"Site Nord","refreshToken":"refresh-site"}])"));
    // The held download would not end by itself. The guard cancels it on every way out, including
    // an ASSERT that leaves the test early.
    const auto arreter = qScopeGuard([this] { s.drive.annulerMiseAJour(); });
    ouvrir();
    onglet->setFichiers({}, true);
    QComboBox* liste = onglet->listeSources();
    // The entry is found by the address kept as its data, not by the label displayed.
    Q_EMIT liste->activated(liste->findData(QStringLiteral("site@example.com")));
    ASSERT_EQ(onglet->source(), QStringLiteral("site@example.com"));
    auto* principal = onglet->boutonPrincipal();
    // Tells from the requests the fake has received whether a file's content was asked for, which
    // the Drive API marks with alt=media. It works on a copy, since requests may still be
    // arriving.
    const auto telechargement = [this] {
        for (const GoogleFactice::Requete& r : google.copieRequetes())
            if (r.parametres.queryItemValue(QStringLiteral("alt")) == QLatin1String("media")) return true;
        return false;
    };

    principal->click();
    repondre(QStringLiteral("Oui, mettre à jour"));
    ATTENDRE_MS(telechargement() && s.drive.miseAJourEnCours(), 10000);
    QCoreApplication::processEvents();
    // An operation counts as running although the controls stay usable: during the download the
    // data is not touched yet, so the tab locks nothing and offers no cancel.
    EXPECT_TRUE(onglet->operationEnCours());
    EXPECT_TRUE(principal->isEnabled());
    EXPECT_EQ(principal->text(), QStringLiteral("Mettre à jour les données"));
    EXPECT_TRUE(liste->isEnabled());
    EXPECT_FALSE(onglet->findChild<QPushButton*>(QStringLiteral("annulerRestauration"))->isVisible());

    principal->click();
    repondre(QStringLiteral("Oui, mettre à jour"));
    ATTENDRE(message() == QStringLiteral("Échec de la mise à jour"));
    // The refused second attempt must not clear the state of the first, neither in the service nor
    // in the tab.
    EXPECT_TRUE(s.drive.miseAJourEnCours());
    EXPECT_TRUE(onglet->operationEnCours()); // the first one still runs

    // Cancelled at the service, as the tab shows no button for it at this stage; the tab learns of
    // it and displays the outcome.
    s.drive.annulerMiseAJour();
    ATTENDRE_MS(!onglet->operationEnCours(), 5000);
    EXPECT_EQ(message(), QStringLiteral("Mise à jour annulée."));
}

// An account added while another read of the list started meanwhile still becomes the source.
TEST_F(OngletRestaurationTest, CompteAjouteDevientLaSourceMalgreUneAutreLecture)
{
    ouvrir();
    // The naming callback will start a second read just after the answer, so the addition's own
    // read is no longer the latest. The tab must remember which account to select and not rely on
    // that read alone.
    relireApresNommage = true;
    ajouter(QStringLiteral("ouaga@example.com"), QStringLiteral("Site Ouaga"));
    ATTENDRE(onglet->source() == QStringLiteral("ouaga@example.com"));
    EXPECT_EQ(onglet->listeSources()->currentText(), QStringLiteral("Site Ouaga"));
}

// An account consented to leaves nothing pending in the service when its tab goes before the
// consent answers, when its naming dialog is destroyed without an answer, and when the tab
// goes with that dialog open (the system's, or one of the caller's that never answered).
TEST_F(OngletRestaurationTest, CompteEnAttenteOublieQuandLOngletOuLeDialogueDisparait)
{
    // Tries to confirm an addition that should no longer exist. An account left waiting would be
    // stored under the name "X", so both the refusal and the empty list are checked.
    const auto rienEnAttente = [this] {
        EXPECT_FALSE(s.drive.confirmerAjoutCompteRestauration(QStringLiteral("X")));
        EXPECT_TRUE(s.drive.listerComptesRestauration().isEmpty());
    };
    fenetre->resize(760, 900);
    fenetre->show();

    // The browser still on the consent page when the tab goes.
    navigateur.repondreAussitot = false;
    // Empty callbacks leave the tab with the system's own dialogs, found further down by their
    // object name. The tab is built without ouvrir() because the test deletes it itself.
    auto* t = new OngletRestauration(s.services, {}, fenetre.get());
    t->_ajouterCompte();
    ATTENDRE(!navigateur.enAttente.isEmpty());
    delete t;
    // The browser answers only after the tab is gone. The tasks are then left to finish, so that
    // an account kept by mistake would have time to show.
    navigateur.repondre();
    ASSERT_TRUE(attendreFinTaches(10000));
    rienEnAttente();

    // The system's naming dialog destroyed without an answer, then with its tab.
    for (const bool avecLOnglet : {false, true}) {
        SCOPED_TRACE(avecLOnglet ? "avec l'onglet" : "seul");
        t = new OngletRestauration(s.services, {}, fenetre.get());
        t->_ajouterCompte();
        ATTENDRE_MS(t->findChild<DialogueVoile*>(QStringLiteral("nommerCompte")) != nullptr, 10000);
        if (avecLOnglet) {
            delete t;
        } else {
            // Destroying the dialog alone must count as an answer: the addition ends at once, or
            // the tab would stay blocked on it.
            delete t->findChild<DialogueVoile*>(QStringLiteral("nommerCompte"));
            EXPECT_FALSE(t->ajoutEnCours());
        }
        rienEnAttente();
        // In the first round the tab outlives the check, which proves that losing the dialog was
        // enough; it is deleted only afterwards.
        if (!avecLOnglet) delete t;
        ASSERT_TRUE(attendreFinTaches(10000));
    }

    // A naming dialog of the caller's that has not answered when the tab goes; its late answer
    // stores nothing.
    OngletRestauration::Dialogues muets;
    // Kept outside the tab so that it survives it. Calling it after the deletion checks that the
    // continuation does not touch the destroyed tab.
    std::function<void(std::optional<QString>)> gardee;
    muets.nommerCompte = [&gardee](QWidget*, const QString&, std::function<void(std::optional<QString>)> suite) {
        gardee = std::move(suite);
    };
    t = new OngletRestauration(s.services, muets, fenetre.get());
    t->_ajouterCompte();
    ATTENDRE_MS(bool(gardee), 10000);
    delete t;
    rienEnAttente();
    gardee(QStringLiteral("Trop tard"));
    rienEnAttente();
}

// The system's naming and renaming dialogs: the e-mail shown, the field focused, the text
// trimmed, a blank name standing for the e-mail, "Annuler" answering none.
TEST_F(OngletRestaurationTest, DialoguesDeNommage)
{
    fenetre->resize(600, 500);
    fenetre->show();
    const OngletRestauration::Dialogues systeme = OngletRestauration::dialoguesSysteme();
    // Each case gives the text typed, the button pressed and the expected answer. "  Site Ouaga  "
    // loses its outer blanks, three blanks give the address, and a valid name that is cancelled
    // gives no value.
    struct Cas {
        const char* saisie;
        bool confirmer;
        std::optional<QString> attendu;
    } cas[] = {
        {"  Site Ouaga  ", true, QStringLiteral("Site Ouaga")},
        {"   ", true, QStringLiteral("ouaga@example.com")},
        {"Site Ouaga", false, std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.saisie);
        // Two levels: the outer one tells whether the dialog has answered, the inner one whether
        // the answer is a name or a cancel. A single level could not tell a cancel from no answer
        // yet.
        std::optional<std::optional<QString>> reponse;
        systeme.nommerCompte(fenetre.get(), QStringLiteral("ouaga@example.com"), [&](std::optional<QString> r) { reponse = r; });
        auto* d = fenetre->findChild<DialogueVoile*>(QStringLiteral("nommerCompte"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Nommer ce compte"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("emailCompte"))->text(), QStringLiteral("ouaga@example.com"));
        auto* champ = d->findChild<QLineEdit*>(QStringLiteral("champLibelle"));
        // Focus arrives through the event loop, so it is waited for and not checked at once.
        ATTENDRE(champ->hasFocus());
        QTest::keyClicks(champ, QString::fromUtf8(c.saisie));
        if (c.confirmer && c.attendu == QStringLiteral("Site Ouaga")) capturer(d, QStringLiteral("restauration_nommer_compte"));
        d->findChild<QPushButton*>(c.confirmer ? QStringLiteral("boutonConfirmer") : QStringLiteral("boutonAnnuler"))->click();
        ATTENDRE(reponse.has_value());
        EXPECT_EQ(*reponse, c.attendu);
        // The closed dialog must be gone before the next case, which would otherwise find it by
        // the same object name and test the wrong one.
        ATTENDRE(fenetre->findChild<DialogueVoile*>(QStringLiteral("nommerCompte")) == nullptr);
    }

    std::optional<std::optional<QString>> reponse;
    systeme.renommerCompte(fenetre.get(), QStringLiteral("Site Ouaga"), [&](std::optional<QString> r) { reponse = r; });
    auto* d = fenetre->findChild<DialogueVoile*>(QStringLiteral("renommerCompte"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Renommer"));
    auto* champ = d->findChild<QLineEdit*>(QStringLiteral("champLibelle"));
    // Unlike the naming dialog, whose field starts empty, this one opens on the current label;
    // setText below replaces it whole instead of adding to it.
    EXPECT_EQ(champ->text(), QStringLiteral("Site Ouaga"));
    ATTENDRE(champ->hasFocus());
    capturer(d, QStringLiteral("restauration_renommer_compte"));
    champ->setText(QStringLiteral("  Ouaga centre "));
    d->findChild<QPushButton*>(QStringLiteral("boutonConfirmer"))->click();
    ATTENDRE(reponse.has_value());
    EXPECT_EQ(*reponse, QStringLiteral("Ouaga centre"));
}

} // namespace
