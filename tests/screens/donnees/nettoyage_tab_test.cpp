/*
 * Drives the data clean-up tab through its real widgets against a live MySQL test server and
 * checks what ends up in the tables. A test seeds its rows first and then opens the tab, because
 * the analysis and the table list load on opening and the cards show what they found. From there
 * it finds buttons, boxes and dialogs by object name, clicks them, and waits for background work
 * to show in a snack bar or in the tab's busy state. A row count then tells whether the emptying
 * or the refusal really happened. The login decides what the tab builds, so an account is always
 * connected before the tab is made.
 */
#include "support/attente.h"
#include "support/outils_mysql_factices.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "models/marqueurs_import.h"
#include "screens/donnees/onglets/nettoyage_tab.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/echec_chargement.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The clean-up tab over the test server, in an installation root of its own (the safety
// backups go there). The five history tables are emptied before and after each test, and
// the users it logs in ("essai_nett_…") removed.
class OngletNettoyageTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp and the test body is skipped, so no test runs without a
    // connection. Cleaning here as well as in TearDown drops the rows an aborted run left behind.
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    void TearDown() override
    {
        // The order matters: the tab goes first so it starts nothing new, then the running tasks
        // end, and only then are the tables emptied. Emptying sooner would let a late task work on
        // them during the clean-up.
        onglet.reset();
        attendreFinTaches(10000);
        nettoyer();
    }
    void nettoyer()
    {
        // A table name cannot be a bound parameter in SQL, so it is joined to the text; the names
        // come from this fixed list.
        for (const char* table : {"lignes_approvisionnement", "approvisionnements", "caisses_arrets",
                                  "versements_client", "mouvements_stock", "fournisseur_transactions"})
            db.query(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // The escaped underscores match only a real "_". Bare, each would stand for any one
        // character in LIKE and the pattern could take in other logins.
        db.query("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_nett\\_%'");
    }
    qint64 compter(const char* table)
    {
        return db.query(QStringLiteral("SELECT COUNT(*) AS n FROM ") + QLatin1String(table)).rows.value(0).texte("n").toLongLong();
    }
    // Two marked repayments with equal keys, one unmarked.
    void doublons()
    {
        // All three rows share client, amount and date; only the notes differ, and an invalid
        // QVariant there gives the unmarked row. The analysis therefore sees one group of two with
        // one row too many, and a clean-up takes the count from 3 to 2.
        for (const QVariant& notes : {QVariant(MarqueursImport::debutNotes), QVariant(MarqueursImport::debutNotes), QVariant()})
            db.query("INSERT INTO versements_client (client_id, montant, created_at, notes) "
                     "VALUES (4, 2500, '2026-03-01 10:00:00', :n)",
                     {{"n", notes}});
    }

    // Creates the account, then logs in through the real authentication, which is why the password
    // is stored hashed. The login is built from the role, "gerant" giving "essai_nett_gerant", so
    // nettoyer() finds it by its prefix. The codes are written as a bracketed list, {1201, 1202}
    // becoming "[1201,1202]", and no code at all is stored as NULL. An ASSERT failing here ends
    // this helper only, not the test that called it.
    void connecter(const QString& role, const QList<int>& permissions = {})
    {
        static const QString motDePasse = QStringLiteral("Nett-Essai 7");
        QStringList codes;
        for (int c : permissions) codes << QString::number(c);
        const QString login = QStringLiteral("essai_nett_") + role;
        db.query("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
                 "VALUES ('ESSAI NETT', 'Awa', :login, :mdp, :role, 1, :permissions)",
                 {{"login", login}, {"mdp", MotDePasse::hacher(motDePasse)}, {"role", role},
                  {"permissions", permissions.isEmpty() ? QVariant() : QVariant('[' + codes.join(',') + ']')}});
        ASSERT_TRUE(s.auth.connecter(login, motDePasse).success);
    }
    // Opens the tab (as the support account unless someone else is logged in) and waits for
    // both loads.
    NettoyageTab& ouvrir()
    {
        // A test that wants another role calls connecter() before ouvrir(); with a session already
        // open this line does nothing.
        if (!s.auth.session().userId) connecter(QStringLiteral("super_admin"));
        onglet = std::make_unique<NettoyageTab>(s.services, nettoyage);
        onglet->resize(900, 1100);
        onglet->show();
        // EXPECT and not ASSERT: the latter returns without a value, which a function returning a
        // reference cannot do.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !onglet->analyseEnCours() && !onglet->chargementTables(); }, 10000));
        return *onglet;
    }
    // A server on this PC with a dump tool that writes a small file, and the account's password.
    void outilsDump()
    {
        OutilsFactices::installerServeurLocal(racine.chemin());
        OutilsFactices::installerDump(racine.chemin());
        s.stockage.ecrire(CredentialsService::cleUserPwd, ServeurTest::actuel().motDePasseUtilisateur);
    }

    // The card is searched for on each call instead of being kept, so a card rebuilt after a new
    // analysis is found again. The two helpers below dereference the result and need the card to
    // exist.
    QFrame* carte(const QString& table) { return onglet->findChild<QFrame*>(QStringLiteral("carte_") + table); }
    QPushButton* action(const QString& table) { return carte(table)->findChild<QPushButton*>("action"); }
    QCheckBox* toutSupprimer(const QString& table) { return carte(table)->findChild<QCheckBox*>("toutSupprimer"); }
    // Joins the texts of the visible bars only, so an empty string means that nothing is being
    // said to the user.
    QString messages()
    {
        QStringList textes;
        for (SnackBar* b : onglet->findChildren<SnackBar*>())
            if (b->isVisible()) textes << b->texte();
        return textes.join(" | ");
    }
    // The typed confirmation of the card's emptying, opened.
    QDialog* confirmationVidage(const QString& table)
    {
        // A click toggles the box, so one already ticked is left alone; clicking it again would
        // bring the button back to the duplicates' action.
        if (!toutSupprimer(table)->isChecked()) toutSupprimer(table)->click();
        action(table)->click();
        // The lambda stores the dialog it finds at each poll. If none appears within 3 seconds the
        // pointer may still be null, hence the callers' ASSERT before using it.
        QDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = onglet->findChild<QDialog*>("dialogueViderTable")) && d->isVisible(); }, 3000));
        return d;
    }

    // Declaration order is a dependency order: the services are built on db, and the tab on both s
    // and nettoyage. Members are destroyed in reverse, so the tab would go before what it refers
    // to even without TearDown's reset.
    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    NettoyageService nettoyage{db};
    std::unique_ptr<NettoyageTab> onglet;
};

// The role decides, not the permission codes: a gerant given five of them still gets the reserved
// notice. The button and the card are looked for as absent, not merely hidden.
TEST_F(OngletNettoyageTest, AutreQueLeCompteDeSupportVoitAccesReserve)
{
    connecter(QStringLiteral("gerant"), {1201, 1202, 1203, 1204, 1205});
    ouvrir();
    ASSERT_NE(onglet->findChild<QLabel*>("accesReserve"), nullptr);
    EXPECT_EQ(onglet->findChild<QLabel*>("accesReserve")->text(), "Accès réservé");
    EXPECT_EQ(onglet->findChild<QPushButton*>("reanalyser"), nullptr);
    EXPECT_EQ(onglet->findChild<QFrame*>("carte_versements_client"), nullptr);
    capturer(onglet.get(), "nettoyage_acces_reserve");
}

TEST_F(OngletNettoyageTest, CartesEtCaseDeVidageComplet)
{
    doublons();
    ouvrir();
    // Five reports, while nettoyer() empties six tables.
    ASSERT_EQ(onglet->rapports().size(), 5);
    // Three rows were seeded: the marked pair makes one group, with 2 - 1 = 1 row in excess, and
    // the unmarked row does not count.
    EXPECT_EQ(carte("versements_client")->findChild<QLabel*>("etat")->text(),
              "1 groupe(s) dupliqué(s) — 1 ligne(s) en trop");
    EXPECT_TRUE(action("versements_client")->isEnabled());
    EXPECT_EQ(action("versements_client")->text(), "Nettoyer les doublons");
    EXPECT_EQ(carte("caisses_arrets")->findChild<QLabel*>("etat")->text(), "Aucun doublon détecté");
    EXPECT_FALSE(action("caisses_arrets")->isEnabled());

    // The box turns the same button from removing duplicates into emptying the table, so it
    // becomes usable on a card without duplicates. Unticking it further down must disable it
    // again.
    toutSupprimer("caisses_arrets")->click();
    EXPECT_TRUE(action("caisses_arrets")->isEnabled());
    EXPECT_EQ(action("caisses_arrets")->text(), "Vider la table");
    ATTENDRE(carte("caisses_arrets")->isVisible() && onglet->findChild<QCheckBox*>("table_versements_client")->isVisible());
    QTest::qWait(100); // the scrolling page takes the new cards' height
    capturer(onglet.get(), "nettoyage_onglet_cartes");

    toutSupprimer("caisses_arrets")->click();
    EXPECT_FALSE(action("caisses_arrets")->isEnabled());

    // The duplicates removed after the confirmation; the card follows the new analysis.
    action("versements_client")->click();
    QMessageBox* boite = nullptr;
    ATTENDRE((boite = onglet->findChild<QMessageBox*>()) && boite->isVisible());
    EXPECT_EQ(boite->windowTitle(), "Supprimer les doublons ?");
    // The button is picked by its visible text. If the wording changes nothing is clicked, and the
    // wait for the message below fails.
    for (QAbstractButton* b : boite->buttons())
        if (b->text() == "Supprimer les doublons") b->click();
    ATTENDRE(messages().contains("1 ligne(s) supprimée(s) dans \"Remboursements clients\""));
    // The message can come before the tab has finished with the table; the count and the card's
    // state are read once no table is busy any more.
    ATTENDRE(onglet->tablesOccupees().isEmpty());
    EXPECT_EQ(compter("versements_client"), 2);
    EXPECT_EQ(carte("versements_client")->findChild<QLabel*>("etat")->text(), "Aucun doublon détecté");
}

TEST_F(OngletNettoyageTest, LeNomTapeDoitEtreExactAuxBlancsPres)
{
    ouvrir();
    QDialog* d = confirmationVidage("caisses_arrets");
    ASSERT_NE(d, nullptr);
    auto* champ = d->findChild<QLineEdit*>("saisieNomTable");
    auto* confirmer = d->findChild<QPushButton*>("confirmer");
    EXPECT_FALSE(confirmer->isEnabled());
    EXPECT_EQ(d->focusWidget(), champ);
    // Outer blanks are forgiven, but case and every letter count. The same field goes through all
    // the rows, so the third one also checks that a button already enabled is disabled again.
    const struct {
        const char* saisie;
        bool active;
    } cas[] = {{"caisses_arrets", true}, {"  caisses_arrets ", true}, {"Caisses_arrets", false},
               {"caisses_arret", false}, {"", false}};
    for (const auto& c : cas) {
        champ->setText(QString::fromUtf8(c.saisie));
        EXPECT_EQ(confirmer->isEnabled(), c.active) << c.saisie;
    }
    // A valid text is left in the field, so the cancel is tried at a moment when confirming was
    // possible.
    champ->setText("caisses_arrets ");
    capturer(d, "nettoyage_confirmation_nom_tape");
    d->findChild<QPushButton*>("annulerConfirmation")->click();
    // Waits for the dialog to be gone from the tab's children, not only hidden.
    ATTENDRE(onglet->findChild<QDialog*>("dialogueViderTable") == nullptr);
    EXPECT_TRUE(onglet->tablesOccupees().isEmpty());
    EXPECT_EQ(messages(), "");
}

TEST_F(OngletNettoyageTest, SansSauvegardeRienNEstVide)
{
    doublons();
    ouvrir(); // no server on this PC: the safety backup gives no file
    QDialog* d = confirmationVidage("versements_client");
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("saisieNomTable")->setText("versements_client");
    d->findChild<QPushButton*>("confirmer")->click();
    ATTENDRE(messages().contains("Sauvegarde de sécurité impossible — vidage annulé par prudence."));
    ATTENDRE(onglet->tablesOccupees().isEmpty());
    EXPECT_EQ(compter("versements_client"), 3);
    // The box stays ticked and the button enabled, so the user can try again once a backup is
    // possible.
    EXPECT_TRUE(toutSupprimer("versements_client")->isChecked());
    EXPECT_TRUE(action("versements_client")->isEnabled());
}

TEST_F(OngletNettoyageTest, VidageApresLaSauvegardeQuiEstNommee)
{
    outilsDump();
    doublons();
    ouvrir();
    QDialog* d = confirmationVidage("versements_client");
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("saisieNomTable")->setText("versements_client");
    d->findChild<QPushButton*>("confirmer")->click();
    // The longer wait leaves time for the backup, which has to finish before the three rows are
    // deleted.
    ATTENDRE_MS(messages().contains("3 ligne(s) supprimée(s) dans \"Remboursements clients\". Sauvegarde de sécurité : tarmelon_"), 10000);
    ATTENDRE(onglet->tablesOccupees().isEmpty());
    EXPECT_EQ(compter("versements_client"), 0);
    const QStringList fichiers = QDir(SauvegardeService::dossier()).entryList({"tarmelon_*.sql"}, QDir::Files);
    ASSERT_EQ(fichiers.size(), 1);
    // The message must end with the very file found on disk, which ties the name shown to the
    // backup really written.
    EXPECT_TRUE(messages().endsWith(fichiers.first())) << messages().toStdString();
}

// Two tables go in one operation: 3 repayments and 1 till closing make the 4 rows of the message.
// This dialog asks for a ticked box where a single card asks for the typed name.
TEST_F(OngletNettoyageTest, ViderUneSelectionApresLaCaseCochee)
{
    outilsDump();
    doublons();
    db.query("INSERT INTO caisses_arrets (periode_debut, periode_fin) VALUES (NOW(), NOW())");
    ouvrir();
    onglet->findChild<QCheckBox*>("table_versements_client")->click();
    onglet->findChild<QCheckBox*>("table_caisses_arrets")->click();
    auto* vider = onglet->findChild<QPushButton*>("viderSelection");
    ATTENDRE(vider->isVisible());
    EXPECT_EQ(vider->text(), "Vider la sélection (2)");
    vider->click();
    QDialog* d = nullptr;
    ATTENDRE((d = onglet->findChild<QDialog*>("dialogueViderSelection")) && d->isVisible());
    EXPECT_EQ(d->findChild<QLabel*>("titreConfirmation")->text(), "Vider 2 table(s) sélectionnée(s) ?");
    auto* confirmer = d->findChild<QPushButton*>("confirmer");
    EXPECT_FALSE(confirmer->isEnabled());
    d->findChild<QCheckBox*>("caseComprendre")->click();
    ASSERT_TRUE(confirmer->isEnabled());
    confirmer->click();
    ATTENDRE_MS(messages().contains("4 ligne(s) supprimée(s) sur 2 table(s). Sauvegarde de sécurité : tarmelon_"), 10000);
    // The selection is read only after the whole operation is over, when it must have been
    // cleared.
    ATTENDRE(!onglet->videSelectionEnCours());
    EXPECT_TRUE(onglet->selection().isEmpty());
    EXPECT_EQ(compter("versements_client"), 0);
    EXPECT_EQ(compter("caisses_arrets"), 0);
}

TEST_F(OngletNettoyageTest, ToutCocherPuisReactualiserGardeLesTablesQuiExistentEncore)
{
    const auto root = ServeurTest::actuel().connexionRoot();
    // nettoyer() does not know this table, so one left by an aborted run is dropped first;
    // otherwise the CREATE would fail.
    root->execute("DROP TABLE IF EXISTS essai_nett_passagere");
    root->execute("CREATE TABLE essai_nett_passagere (id INT PRIMARY KEY)");
    ouvrir();
    onglet->findChild<QPushButton*>("toutCocher")->click();
    // The count is read from the tab, so the test holds whatever number of tables the schema has.
    const qsizetype toutes = onglet->tables().size();
    ASSERT_EQ(onglet->selection().size(), toutes);
    ASSERT_TRUE(onglet->selection().contains("essai_nett_passagere"));
    root->execute("DROP TABLE essai_nett_passagere");
    onglet->findChild<QPushButton*>("reactualiser")->click();
    // This works because the click marks the load as running before it returns; if it did not, the
    // wait would end at once and the old selection would be checked.
    ATTENDRE(!onglet->chargementTables());
    EXPECT_EQ(onglet->selection().size(), toutes - 1);
    EXPECT_FALSE(onglet->selection().contains("essai_nett_passagere"));
    EXPECT_TRUE(onglet->selection().contains("versements_client"));
    auto* vider = onglet->findChild<QPushButton*>("viderSelection");
    EXPECT_EQ(vider->text(), QStringLiteral("Vider la sélection (%1)").arg(toutes - 1));
    onglet->findChild<QPushButton*>("toutDecocher")->click();
    EXPECT_TRUE(onglet->selection().isEmpty());
}

TEST_F(OngletNettoyageTest, ChargementsEnEchecArretentLeurAttenteEnRouge)
{
    DatabaseServiceTest horsLigne; // never opened
    NettoyageService sansBase(horsLigne);
    // The login goes through the fixture's open database; only the clean-up service handed to the
    // tab has none, so both of the tab's loads fail.
    connecter(QStringLiteral("super_admin"));
    onglet = std::make_unique<NettoyageTab>(s.services, sansBase);
    onglet->show();
    ATTENDRE(!onglet->analyseEnCours() && !onglet->chargementTables());
    auto* analyse = onglet->findChild<EchecChargement*>("erreurAnalyse");
    auto* tables = onglet->findChild<EchecChargement*>("erreurTables");
    ASSERT_NE(analyse, nullptr);
    ASSERT_NE(tables, nullptr);
    EXPECT_FALSE(analyse->detail().isEmpty());
    EXPECT_FALSE(tables->detail().isEmpty());
    EXPECT_TRUE(onglet->findChild<QPushButton*>("reanalyser")->isEnabled());
    EXPECT_TRUE(onglet->findChild<QPushButton*>("reactualiser")->isEnabled());
    // The tab refers to sansBase and horsLigne, locals that die at the end of this body, before
    // TearDown runs. It must be destroyed and its tasks ended here.
    onglet.reset();
    attendreFinTaches(10000);
}

// Both separators are recognised whatever the system running the test, and a name without any
// comes back unchanged.
TEST(NettoyageTabNom, NomDuFichierApresLeDernierSeparateur)
{
    EXPECT_EQ(NettoyageTab::nomFichier("/srv/tarmelon/backups/tarmelon_2026-03-01_1000.sql"), "tarmelon_2026-03-01_1000.sql");
    EXPECT_EQ(NettoyageTab::nomFichier("C:\\Tarmelon\\backups\\tarmelon_auto.sql"), "tarmelon_auto.sql");
    EXPECT_EQ(NettoyageTab::nomFichier("tarmelon_auto.sql"), "tarmelon_auto.sql");
}

} // namespace
