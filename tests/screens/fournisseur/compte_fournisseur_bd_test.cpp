/*
 * Drives the supplier account screen on a live test database: a test signs in a throwaway user,
 * inserts suppliers, acts through the widgets, then compares the database and the widgets with
 * what it expects. Writes run off the interface thread, so results are polled with a time limit. A
 * reload replaces the suppliers tab, so a pointer to it must be taken again after each successful
 * write. Failures, lost answers and slow answers are produced by swapping single operations in the
 * dependencies given to the screen. Rows carry a fixed name prefix, by which they are removed
 * before and after each test.
 */
#include "screens/fournisseur/compte_fournisseur_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "documents/bon_commande_pdf.h"
#include "screens/dashboard/fabrique_ecrans.h"
#include "screens/ecrans_support.h"
#include "screens/fournisseur/onglets/etats_fournisseur_tab.h"
#include "screens/fournisseur/onglets/fournisseurs_tab.h"
#include "screens/fournisseur/versements_fournisseur_screen.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/snack_bar.h"
#include "services/clients/edition_solde.h"
#include "support/attente.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// Used twice by connecter(): its hash goes into the user row and the plain text into the sign-in,
// so both must come from this one constant.
const QString motDePasseCompte = QStringLiteral("Cptf-Essai 7");

// The supplier account screen over the test server.
class CompteFournisseurBd : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body, though TearDown still runs. Cleaning before the
    // test, and not just after it, removes rows left by a run that stopped halfway and would
    // otherwise upset the counts by name.
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        composerDialoguesDocument(dialogues);
    }
    void TearDown() override
    {
        // Dialogs still open after a failed assertion are closed here. The deletion is only
        // scheduled; if the screen, destroyed next, takes one of them with it first, Qt drops the
        // pending deletion along with the object.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w)) d->deleteLater();
        ecran.reset();
        // The wait stands between the end of the screen and the cleaning: a write still running in
        // the background could otherwise insert rows after the deletes and leave them to the next
        // test.
        attendreFinTaches(10000);
        composerDialoguesDocument(nullptr);
        nettoyer();
    }
    // The order matters: order lines, then orders and transactions, then suppliers. The first
    // three deletes find their rows by joining on the supplier's name, so once the suppliers were
    // gone they would match nothing. A test that creates a supplier or an article must give it the
    // "ESSAI CPTF " prefix to have it removed.
    void nettoyer()
    {
        sql("DELETE la FROM lignes_approvisionnement la JOIN approvisionnements a ON a.id = la.appro_id "
            "JOIN fournisseurs f ON f.id = a.fournisseur_id WHERE f.nom LIKE 'ESSAI CPTF %'");
        sql("DELETE a FROM approvisionnements a JOIN fournisseurs f ON f.id = a.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI CPTF %'");
        sql("DELETE ft FROM fournisseur_transactions ft JOIN fournisseurs f ON f.id = ft.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI CPTF %'");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI CPTF %'");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI CPTF %'");
        // In LIKE a bare underscore matches any one character. The backslash, doubled for C++,
        // makes it literal, so that only logins starting with exactly "essai_cptf_" are deleted.
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_cptf\\_%'");
    }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    // Reads the first column of the first row as a number. No row and a NULL both give -1, which
    // no count or 0/1 flag can equal, so an expected 0 is not met by a row that does not exist.
    double nombre(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? -1 : r.rows.first().valeur(0).value_or(QStringLiteral("-1")).toDouble();
    }
    // A manager, or a cashier holding only `codes`.
    void connecter(const QString& codes = {})
    {
        // Hashed at the first call and kept for the rest of the run, since every test user has the
        // same password.
        static const QString empreinte = MotDePasse::hacher(motDePasseCompte);
        // The login depends on the codes: none gives "essai_cptf_gerant", "[201]" gives
        // "essai_cptf_c" followed by the hash of that text. A test can thus go through several
        // users in turn, and all their logins match the pattern that nettoyer() deletes.
        const QString login = QStringLiteral("essai_cptf_") + (codes.isEmpty() ? QStringLiteral("gerant") : QStringLiteral("c%1").arg(qHash(codes)));
        // Any session already open is ended first, because BoutonsParCodesEtDialogues signs in
        // several times on the same services. The row is then deleted and inserted again, so the
        // role and codes are those of this call.
        s.auth.deconnecter();
        sql("DELETE FROM utilisateurs WHERE login = :login", {{"login", login}});
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
            "VALUES ('Essai', 'Awa', :login, :mdp, :role, 1, :p)",
            {{"login", login}, {"mdp", empreinte}, {"role", codes.isEmpty() ? QStringLiteral("gerant") : QStringLiteral("caissier")},
             {"p", codes.isEmpty() ? QVariant() : QVariant(codes)}});
        ASSERT_TRUE(s.auth.connecter(login, motDePasseCompte).success);
    }
    // Inserts the row directly and returns its id. The balance therefore has no entry behind it in
    // fournisseur_transactions; a test that compares balances with entries must create its
    // suppliers through the service instead, as DesactivationDUnSoldeConfirmeeEtTotauxAccordes
    // does.
    int fournisseur(const QString& nom, double solde = 0, const QString& contact = {})
    {
        return int(sql("INSERT INTO fournisseurs (nom, solde_credit, contact, telephone) VALUES (:nom, :s, :c, '0700000000')",
                       {{"nom", QStringLiteral("ESSAI CPTF ") + nom}, {"s", solde}, {"c", contact}})
                       .lastInsertID);
    }
    // Reads the stored balance, not the one displayed, so a check on it proves what was written
    // whatever the screen shows.
    double solde(int f) { return nombre("SELECT solde_credit FROM fournisseurs WHERE id = :id", {{"id", f}}); }

    // Shows the screen at the given width and returns once its tabs are visible, that is after the
    // first load. A test whose load is meant to fail cannot use it, as the tabs would not appear;
    // ErreursDeLecture builds its screen by hand for that reason.
    CompteFournisseurScreen& ouvrir(DependancesCompteFournisseur d = {}, int largeur = 1100)
    {
        ecran = std::make_unique<CompteFournisseurScreen>(s.services, std::move(d));
        ecran->resize(largeur, 760);
        ecran->show();
        attendreOnglets();
        return *ecran;
    }
    // Waits for the tabs to show and returns the current suppliers tab. Given the tab in use
    // before a write or a reload, it also waits until that tab is destroyed, so the caller does
    // not get the old one back. The old tab must still exist at the call, because a QPointer can
    // follow only a live object.
    FournisseursTab* attendreOnglets(FournisseursTab* ancien = nullptr)
    {
        // A QPointer turns null when its object is destroyed. Comparing raw addresses would be
        // weaker, as a new tab may be allocated where the old one was.
        QPointer<FournisseursTab> vieux(ancien);
        FournisseursTab* t = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                t = ecran->fournisseursTab();
                return t && (!ancien || vieux.isNull()) && ecran->onglets()->isVisible();
            },
            10000));
        return t;
    }
    // Polls for a descendant of the screen with this type and object name, until it is visible.
    // The search returns the first match, so a closed dialog of the same name must be gone, or at
    // least hidden and not found first, before the next one is looked for. On a timeout the result
    // may be null, hence the assertions in the callers.
    template <class D>
    D* dialogue(const QString& nom)
    {
        D* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = ecran->findChild<D*>(nom)) && d->isVisible(); }, 10000));
        return d;
    }
    // Gives null when the button does not exist, which is how the tab leaves out an action the
    // user has no code for.
    static QPushButton* bouton(QWidget* w, const char* nom) { return w->findChild<QPushButton*>(QString::fromLatin1(nom)); }
    // An absent label gives a text of its own instead of a null pointer, so the comparison fails
    // with a readable message and the test does not crash.
    static QString texte(QWidget* w, const char* nom)
    {
        auto* l = w->findChild<QLabel*>(QString::fromLatin1(nom));
        return l ? l->text() : QStringLiteral("<absent>");
    }
    // Searches from the window that holds the widget, so the same call works with a dialog or with
    // the screen. With no snack bar the text is empty, which lets a test poll until a message
    // appears.
    static QString snack(QWidget* w)
    {
        auto* b = w->window()->findChild<SnackBar*>();
        return b ? b->texte() : QString();
    }

    // The order of these members counts: they are destroyed from last to first, so the screen goes
    // before the services it was given, and the services before the database they are built on.
    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    // Stands in for the document dialogs during a test: SetUp installs it and TearDown removes it
    // by passing null, so that it does not stay in place for other tests.
    std::shared_ptr<DialoguesFaux> dialogues = std::make_shared<DialoguesFaux>();
    std::unique_ptr<CompteFournisseurScreen> ecran;
};

// As a new user would: a supplier created owing 50 000, paid 20 000, "États" shows 30 000.
TEST_F(CompteFournisseurBd, CreerPayerEtats)
{
    connecter();
    {
        // Checks that the factory maps this name to the right screen class. The block destroys
        // that widget at once, and the wait after it lets its background work end before the real
        // screen opens.
        const std::unique_ptr<QWidget> fabrique(
            creerEcran(QStringLiteral("CompteFournisseurScreen"), ContexteEcran{s.services, 2, 0, {}}));
        EXPECT_TRUE(qobject_cast<CompteFournisseurScreen*>(fabrique.get()));
    }
    attendreFinTaches(10000);
    ouvrir();
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_vide"));
    FournisseursTab* tab = ecran->fournisseursTab();
    bouton(tab, "nouveauFournisseur")->click();
    auto* form = dialogue<DialogueFournisseur>(QStringLiteral("dialogueFournisseur"));
    ASSERT_TRUE(form);
    form->findChild<QLineEdit*>(QStringLiteral("nom"))->setText(QStringLiteral("ESSAI CPTF Brasserie"));
    form->findChild<QLineEdit*>(QStringLiteral("solde"))->setText(QStringLiteral("50000"));
    capturer(form, QStringLiteral("compte_fournisseur_formulaire_creation"));
    form->enregistrer();
    // The save runs in the background, so the database is polled. A count is used because it is 0
    // before the insert and 1 after it, which also excludes a double insert.
    ASSERT_TRUE(QTest::qWaitFor([&] { return nombre("SELECT COUNT(*) FROM fournisseurs WHERE nom = 'ESSAI CPTF Brasserie'") == 1; }, 10000));
    const int f = int(nombre("SELECT id FROM fournisseurs WHERE nom = 'ESSAI CPTF Brasserie'"));
    EXPECT_EQ(solde(f), 50000);
    // A contact left blank is stored as NULL, not as an empty string: the SQL expression gives 1
    // for NULL and 0 for any text.
    EXPECT_EQ(nombre("SELECT contact IS NULL FROM fournisseurs WHERE id = :id", {{"id", f}}), 1);

    // The save made the screen reload, which replaced the tab. The old pointer must not be used
    // again, and the new tab has no selection carried over by the test, so the supplier is
    // selected by its id.
    tab = attendreOnglets(tab);
    ASSERT_TRUE(tab);
    tab->selectionner(f);
    QTest::qWait(50);
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_detail"));
    bouton(tab, "boutonPaiement")->click();
    auto* paiement = dialogue<DialogueTransactionFournisseur>(QStringLiteral("dialoguePaiement"));
    ASSERT_TRUE(paiement);
    // Sends real key events, so the text passes through the field's input handling as it would for
    // a user; setText would bypass a validator.
    QTest::keyClicks(paiement->findChild<QLineEdit*>(QStringLiteral("montant")), QStringLiteral("20000"));
    capturer(paiement, QStringLiteral("compte_fournisseur_paiement"));
    paiement->enregistrer();
    tab = attendreOnglets(tab);
    ASSERT_TRUE(tab);
    EXPECT_EQ(solde(f), 30000);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM fournisseur_transactions WHERE fournisseur_id = :f AND type = 'paiement' "
                     "AND montant = 20000",
                     {{"f", f}}),
              1);

    ecran->onglets()->setCurrentIndex(1);
    auto* etats = ecran->etatsTab();
    ASSERT_TRUE(etats);
    ASSERT_EQ(ecran->onglets()->currentWidget(), etats);
    // The total covers every active supplier in the database, possibly more than the one created
    // here, so the expected value is read back from it and not written as 30 000.
    const double total = nombre("SELECT SUM(solde_credit) FROM fournisseurs WHERE actif = 1");
    EXPECT_EQ(texte(etats, "totalDette"), Formatters::montant(total));
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_etats"));
    // The tab shown survives a reload.
    ecran->chargeur().charger();
    // Passing the current tab makes the wait last until the reload has really replaced it; the
    // index checked next is then that of the rebuilt content.
    attendreOnglets(tab);
    EXPECT_EQ(ecran->onglets()->currentIndex(), 1);
}

// An unchanged edit keeps 150.6, the stored contact and a debit made meanwhile elsewhere; a
// balance that is not a number saves nothing.
TEST_F(CompteFournisseurBd, EditionInchangeeGardeSoldeEtContact)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Solibra"), 150.6, QStringLiteral("M. Koné"));
    ouvrir();
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    bouton(tab, "boutonModifier")->click();
    auto* form = dialogue<DialogueFournisseur>(QStringLiteral("dialogueFournisseur"));
    ASSERT_TRUE(form);
    auto* champSolde = form->findChild<QLineEdit*>(QStringLiteral("solde"));
    // The field shows the exact stored value, with its decimal. If it were rounded to 151, an edit
    // that touched nothing would count as a change of balance.
    EXPECT_EQ(champSolde->text(), QStringLiteral("150.6"));

    // setText does not go through a validator, so it can put in the field a text that typing might
    // not allow, and the form's own check is what gets tested.
    champSolde->setText(QStringLiteral("1.2.3"));
    form->enregistrer();
    EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("erreurSolde"))->isVisible());
    // The input is locked while an attempt is under way or its outcome is unknown; unlocked right
    // after the call means that no save was started.
    EXPECT_FALSE(form->tentative().saisieVerrouillee());
    QTest::qWait(50); // the box grows for the red line
    capturer(form, QStringLiteral("compte_fournisseur_formulaire_erreur"));

    // The text is again the one the form opened with, so the balance counts as unchanged. The
    // stored one then goes from 150.6 to 250.6 behind the form: the save must leave it there,
    // while writing the field back would give 150.6 and lose the 100 added.
    champSolde->setText(QStringLiteral("150.6"));
    sql("UPDATE fournisseurs SET solde_credit = solde_credit + 100 WHERE id = :id", {{"id", f}}); // elsewhere
    // "Notes" is two lines high, read trimmed.
    auto* notes = form->findChild<QPlainTextEdit*>(QStringLiteral("notes"));
    ASSERT_TRUE(notes);
    // The bounds come from the font in use, not from fixed pixels: with a spacing of 17, a height
    // from 34 to 50 is accepted.
    const int ligne = notes->fontMetrics().lineSpacing();
    EXPECT_GE(notes->height(), 2 * ligne);
    EXPECT_LT(notes->height(), 3 * ligne);
    notes->setPlainText(QStringLiteral("  Livre le mardi\n "));
    form->enregistrer();
    ASSERT_TRUE(attendreOnglets(tab));
    EXPECT_DOUBLE_EQ(solde(f), 250.6);
    EXPECT_EQ(sql("SELECT contact, notes FROM fournisseurs WHERE id = :id", {{"id", f}}).rows.first().texte(QStringLiteral("contact")),
              QStringLiteral("M. Koné"));
    EXPECT_EQ(sql("SELECT notes FROM fournisseurs WHERE id = :id", {{"id", f}}).rows.first().texte(QStringLiteral("notes")),
              QStringLiteral("Livre le mardi"));
}

// A balance changed on a form whose supplier's balance moved meanwhile elsewhere: refused, the
// form says why and stays open with its input.
TEST_F(CompteFournisseurBd, SoldeChangeEntreTempsRefuseAvecSonMessage)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Sibra"), 1000);
    ouvrir();
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    bouton(tab, "boutonModifier")->click();
    auto* form = dialogue<DialogueFournisseur>(QStringLiteral("dialogueFournisseur"));
    ASSERT_TRUE(form);
    form->findChild<QLineEdit*>(QStringLiteral("solde"))->setText(QStringLiteral("0"));
    // The form was opened at 1 000 and now asks for 0, while the stored balance becomes 1 500.
    // Accepting the 0 would wipe out 500 of debt that the user has not seen, so the save has to
    // compare the balance with the one the form started from.
    sql("UPDATE fournisseurs SET solde_credit = solde_credit + 500 WHERE id = :id", {{"id", f}}); // elsewhere
    form->enregistrer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snack(form) == EditionSolde::messageSoldeChange(); }, 10000))
        << snack(form).toStdString();
    // 1 500 proves that neither the 0 typed nor the 1 000 first shown was written.
    EXPECT_EQ(solde(f), 1500);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("solde"))->text(), QStringLiteral("0"));
    capturer(form, QStringLiteral("compte_fournisseur_solde_change"));
}

// A phone longer than its column, or a balance the column cannot hold, marks its field and
// is named in a snack bar; nothing is sent and the input stays as typed.
TEST_F(CompteFournisseurBd, ChampsHorsColonneRefusesAuFormulaire)
{
    connecter();
    ouvrir();
    bouton(ecran->fournisseursTab(), "nouveauFournisseur")->click();
    auto* form = dialogue<DialogueFournisseur>(QStringLiteral("dialogueFournisseur"));
    ASSERT_TRUE(form);
    // This text is 35 characters long: two numbers of 16 and a separator of 3, so 5 over the limit
    // of 30.
    const QString telephone = QStringLiteral("+226 25 30 00 00 / +226 70 00 00 00");
    form->findChild<QLineEdit*>(QStringLiteral("nom"))->setText(QStringLiteral("ESSAI CPTF Sibra"));
    form->findChild<QLineEdit*>(QStringLiteral("telephone"))->setText(telephone);
    form->enregistrer();
    // Read straight after the call, without waiting: the length is checked in the form itself,
    // before any background work.
    EXPECT_EQ(snack(form), QStringLiteral("« Téléphone » : 30 caractères au plus"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("erreurTelephone"))->text(), QStringLiteral("30 caractères au plus"));
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("telephone"))->text(), telephone);
    QCoreApplication::processEvents(); // the box grows to its red line
    capturer(form, QStringLiteral("compte_fournisseur_telephone_trop_long"));

    form->findChild<QLineEdit*>(QStringLiteral("telephone"))->setText(QStringLiteral("25 30 00 00"));
    // 10 000 000 000 is one more than the largest balance accepted, 9 999 999 999. The phone is
    // first replaced by a valid one, so that the balance is the only reason left to refuse.
    form->findChild<QLineEdit*>(QStringLiteral("solde"))->setText(QStringLiteral("10000000000"));
    form->enregistrer();
    // The limit is displayed with non-breaking spaces between the groups of digits, so an ordinary
    // space here would make the comparison fail.
    const QString nbsp(QChar(0x00A0));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("erreurSolde"))->text(),
              "9" + nbsp + "999" + nbsp + "999" + nbsp + "999 au plus");
    EXPECT_TRUE(form->isVisible());
    // Covers both refused attempts at once: neither the long phone nor the large balance created a
    // row.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM fournisseurs WHERE nom = 'ESSAI CPTF Sibra'"), 0);
}

// A payment equal to the balance brings it to 0; one above a balance lowered elsewhere is
// refused by the service: the dialog's error, its input kept.
TEST_F(CompteFournisseurBd, PaiementsEtRefus)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Castel"), 5000);
    ouvrir();
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    bouton(tab, "boutonPaiement")->click();
    auto* d = dialogue<DialogueTransactionFournisseur>(QStringLiteral("dialoguePaiement"));
    ASSERT_TRUE(d);
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("montant")), QStringLiteral("5000"));
    // Must come after the dialog is opened and before the save. The dialog still knows a balance
    // of 5 000 and lets 5 000 through; the service finds 3 000 and refuses, which is the path
    // tested here.
    sql("UPDATE fournisseurs SET solde_credit = 3000 WHERE id = :id", {{"id", f}}); // paid elsewhere
    d->enregistrer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snack(d) == QStringLiteral("Erreur lors de l'enregistrement du paiement."); }, 10000));
    EXPECT_TRUE(d->isVisible());
    // After a plain refusal the outcome is known, so the input is unlocked and can be corrected,
    // unlike after a lost answer.
    EXPECT_FALSE(d->tentative().saisieVerrouillee());
    capturer(d, QStringLiteral("compte_fournisseur_paiement_refuse"));
    EXPECT_EQ(solde(f), 3000);
    d->reject();

    // The reload brings the 3 000 to the screen. Without it the next dialog would compare with the
    // old 5 000 and would let 3 001 go to the service.
    ecran->chargeur().charger();
    tab = attendreOnglets(tab);
    ASSERT_TRUE(tab);
    tab->selectionner(f);
    // Over the balance shown: refused by the dialog, nothing sent.
    bouton(tab, "boutonPaiement")->click();
    d = dialogue<DialogueTransactionFournisseur>(QStringLiteral("dialoguePaiement"));
    ASSERT_TRUE(d);
    // One franc above the balance shown, the smallest whole amount that must be refused. The
    // message is then read without waiting, because the dialog decides by itself.
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("montant")), QStringLiteral("3001"));
    d->enregistrer();
    EXPECT_EQ(snack(d), QStringLiteral("Le montant payé (%1) dépasse le solde dû (%2).")
                            .arg(Formatters::montant(3001), Formatters::montant(3000)));
    // keyClicks adds to the text already there: without clearing, the field would hold 30013000.
    d->findChild<QLineEdit*>(QStringLiteral("montant"))->clear();
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("montant")), QStringLiteral("3000"));
    d->enregistrer();
    ASSERT_TRUE(attendreOnglets(tab));
    EXPECT_EQ(solde(f), 0);

    // The debt: a text that is not a number sends nothing, "12,5" records 12.5.
    tab = ecran->fournisseursTab();
    tab->selectionner(f);
    bouton(tab, "boutonDebit")->click();
    auto* debit = dialogue<DialogueTransactionFournisseur>(QStringLiteral("dialogueDebit"));
    ASSERT_TRUE(debit);
    auto* montant = debit->findChild<QLineEdit*>(QStringLiteral("montant"));
    // Two commas make no number, and setText puts them in whatever a validator would say.
    montant->setText(QStringLiteral("12,5,0"));
    debit->enregistrer();
    EXPECT_FALSE(debit->tentative().saisieVerrouillee());
    // Leaves time for a write started by mistake to reach the database; checked at once, the
    // balance would still be 0 even if one had been sent.
    QTest::qWait(100);
    EXPECT_EQ(solde(f), 0);
    montant->setText(QStringLiteral("12,5"));
    capturer(debit, QStringLiteral("compte_fournisseur_debit"));
    debit->enregistrer();
    ASSERT_TRUE(attendreOnglets(tab));
    EXPECT_DOUBLE_EQ(solde(f), 12.5);
}

// The debt's write answers false: red message for 4 s, input kept.
TEST_F(CompteFournisseurBd, DetteNonEnregistree)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Refus"), 0);
    DependancesCompteFournisseur d;
    // Replaces the write with one that answers false and touches nothing. This is the path of a
    // refusal reported by return value; a lost answer is reported by an exception, as in
    // PaiementIssueInconnuePuisReessayer.
    d.operations.transaction = [](const SessionAuth&, int, const QString&, const QString&, double, const QString&) {
        return false;
    };
    ouvrir(std::move(d));
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    // The argument chooses the dialog: true opens the payment, false the debt.
    tab->ouvrirTransaction(false);
    auto* debit = dialogue<DialogueTransactionFournisseur>(QStringLiteral("dialogueDebit"));
    ASSERT_TRUE(debit);
    debit->findChild<QLineEdit*>(QStringLiteral("montant"))->setText(QStringLiteral("100"));
    debit->enregistrer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snack(debit) == QStringLiteral("Erreur lors de l'enregistrement de la dette."); }, 10000));
    EXPECT_TRUE(debit->isVisible());
    EXPECT_EQ(debit->findChild<QLineEdit*>(QStringLiteral("montant"))->text(), QStringLiteral("100"));
    capturer(debit, QStringLiteral("compte_fournisseur_debit_refuse"));
}

// The payment's answer is lost: the input stays locked, "Réessayer" sends the same token, and
// the payment is recorded once.
TEST_F(CompteFournisseurBd, PaiementIssueInconnuePuisReessayer)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Perdu"), 10000);
    QMutex verrou;
    QStringList jetons;
    DatabaseService* base = &db;
    DependancesCompteFournisseur d;
    // Called on a background thread, while the interface goes on running, hence the mutex around
    // the list of tokens. The real service does the write first; the exception that follows on the
    // first call imitates a connection lost between the write and its answer.
    d.operations.transaction = [&, base](const SessionAuth& session, int id, const QString& motif, const QString& type,
                                         double montant, const QString& jeton) {
        QMutexLocker l(&verrou);
        // Noted before the service is called, so that the attempt is counted whatever the service
        // then does, and so that the size tells the first call from the retry.
        jetons << jeton;
        const bool ok = FournisseurService(*base).saveTransaction(session, id, motif, type, montant, jeton);
        // The first answer is lost once the payment is recorded; the retry is the service's own.
        if (jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return ok;
    };
    ouvrir(std::move(d));
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    tab->ouvrirTransaction(true);
    auto* p = dialogue<DialogueTransactionFournisseur>(QStringLiteral("dialoguePaiement"));
    ASSERT_TRUE(p);
    QTest::keyClicks(p->findChild<QLineEdit*>(QStringLiteral("montant")), QStringLiteral("4000"));
    p->enregistrer();
    auto* boite = dialogue<QDialog>(QStringLiteral("dialogueIssueInconnue"));
    ASSERT_TRUE(boite);
    // With the outcome unknown, the amount must not change: a retry under the same token has to
    // describe the same payment.
    EXPECT_TRUE(p->tentative().saisieVerrouillee());
    EXPECT_FALSE(p->findChild<QLineEdit*>(QStringLiteral("montant"))->isEnabled());
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_issue_inconnue"));
    // Called directly, past the disabled widgets. The count of two tokens checked below proves
    // that this call sent nothing: one is the first attempt, the other the retry.
    p->enregistrer(); // meanwhile: nothing sent
    boite->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    ASSERT_TRUE(attendreOnglets(tab));
    ASSERT_EQ(jetons.size(), 2);
    // The shared token is what lets the service recognise the payment already recorded. Paid once,
    // 10 000 becomes 6 000; paid twice, it would be 2 000.
    EXPECT_EQ(jetons.at(0), jetons.at(1));
    EXPECT_FALSE(jetons.at(0).isEmpty());
    EXPECT_EQ(solde(f), 6000);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM fournisseur_transactions WHERE fournisseur_id = :f AND type = 'paiement'", {{"f", f}}), 1);
}

// While a save runs, the saving button of the form and of the two account dialogs is disabled
// and shows a turning ring instead of its text; the history shows a ring while it loads, then
// each entry's amount in its colour, its date and agent in the secondary colour.
TEST_F(CompteFournisseurBd, AttentesPendantLesEcrituresEtLaLecture)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Attente"), 5000);
    // The gate of this test: while it is false, the replaced operations wait, which gives the
    // interface time to be examined in its waiting state. It is atomic because the test sets it on
    // one thread and the tasks read it on others.
    std::atomic<bool> libre{false};
    // Declared after the flag and so destroyed before it: the release on leaving the test, even
    // through a failed assertion, still writes to a live variable.
    struct Liberer {
        std::atomic<bool>& l;
        ~Liberer() { l = true; } // a failed check never leaves a task waiting
    } garde{libre};
    // Runs inside the task, looking at the flag every 5 ms. The interface thread is not blocked,
    // so it can go on painting and answering the checks.
    const auto attendre = [&] {
        while (!libre) QThread::msleep(5);
    };
    DatabaseService* base = &db;
    DependancesCompteFournisseur d;
    // Only the moment of the write is changed: once the gate opens, the real service does the
    // work, so the balance can be checked at the end.
    d.operations.enregistrer = [&, base](const SessionAuth& session, const FournisseurService::FournisseurSaisi& saisie) {
        attendre();
        return FournisseurService(*base).saveFournisseur(session, saisie);
    };
    d.operations.transaction = [&, base](const SessionAuth& session, int id, const QString& motif, const QString& type,
                                         double montant, const QString& jeton) {
        attendre();
        return FournisseurService(*base).saveTransaction(session, id, motif, type, montant, jeton);
    };
    d.operations.lireHistorique = [&, base](int id) {
        attendre();
        return FournisseurService(*base).getHistoriqueComplet(id);
    };
    ouvrir(std::move(d));

    const struct {
        const char* dialogue;
        const char* texte;
        QString montant;
    } cas[] = {
        {"dialogueFournisseur", "Enregistrer", {}},
        {"dialoguePaiement", "Enregistrer", QStringLiteral("1000")},
        {"dialogueDebit", "Ajouter", QStringLiteral("250")},
    };
    // Each round closes the gate, starts a save, examines the button, opens the gate and waits for
    // the new tab. The tab is fetched again at the start, since the round before replaced it.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.dialogue);
        libre = false;
        FournisseursTab* tab = ecran->fournisseursTab();
        tab->selectionner(f);
        const QString nom = QString::fromLatin1(c.dialogue);
        DialogueVoile* dlg = nullptr;
        if (nom == QStringLiteral("dialogueFournisseur")) {
            bouton(tab, "boutonModifier")->click();
            auto* form = dialogue<DialogueFournisseur>(nom);
            ASSERT_TRUE(form);
            // The form is saved with nothing changed, so it runs through a full write without
            // altering the balance computed at the end.
            form->enregistrer();
            dlg = form;
        } else {
            tab->ouvrirTransaction(nom == QStringLiteral("dialoguePaiement"));
            auto* t = dialogue<DialogueTransactionFournisseur>(nom);
            ASSERT_TRUE(t);
            QTest::keyClicks(t->findChild<QLineEdit*>(QStringLiteral("montant")), c.montant);
            t->enregistrer();
            dlg = t;
        }
        QPushButton* valider = bouton(dlg, "valider");
        auto* anneau = valider->findChild<AnneauProgression*>(QStringLiteral("anneauEnregistrement"));
        ASSERT_TRUE(anneau);
        EXPECT_FALSE(valider->isEnabled());
        EXPECT_TRUE(valider->text().isEmpty());
        EXPECT_TRUE(anneau->isVisible());
        // The ring must lie wholly within the button: its geometry is expressed in its parent's
        // coordinates, the rectangle in the button's own.
        EXPECT_TRUE(valider->rect().contains(anneau->geometry()));
        capturer(dlg, QStringLiteral("compte_fournisseur_enregistrement_") + nom);
        libre = true;
        ASSERT_TRUE(attendreOnglets(tab));
    }
    // 4 250: the payment takes 1 000 off, the debt adds 250, and the unchanged form leaves the
    // balance alone.
    EXPECT_EQ(solde(f), 5000 - 1000 + 250);

    // The gate was left open by the last round; it is closed again before the history is asked
    // for, or the read could end before the ring is seen.
    libre = false;
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    bouton(tab, "boutonHistorique")->click();
    auto* histo = dialogue<QDialog>(QStringLiteral("dialogueHistorique"));
    ASSERT_TRUE(histo);
    auto* attente = histo->findChild<AnneauProgression*>(QStringLiteral("attenteHistorique"));
    ASSERT_TRUE(attente);
    EXPECT_TRUE(attente->isVisible());
    EXPECT_FALSE(histo->findChild<QLabel*>(QStringLiteral("etatHistorique"))->isVisible());
    capturer(histo, QStringLiteral("compte_fournisseur_historique_chargement"));
    libre = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return histo->findChild<QLabel*>(QStringLiteral("montantHistorique")) != nullptr; }, 10000));
    EXPECT_FALSE(attente->isVisible());
    const AppTheme& t = AppTheme::courant();
    // At least one entry exists, as the wait above ended on an amount label. A label starting with
    // "Paiement" calls for the success colour, any other for the danger colour, and the colour is
    // looked for by name in the style sheet.
    for (QWidget* ligne : histo->findChildren<QWidget*>(QStringLiteral("ligneHistorique"))) {
        const QString libelle = ligne->findChild<QLabel*>(QStringLiteral("libelleHistorique"))->text();
        const QColor attendu = roleCouleur(t, libelle.startsWith(QStringLiteral("Paiement")) ? RoleCouleur::succes : RoleCouleur::danger).texte;
        EXPECT_TRUE(ligne->findChild<QLabel*>(QStringLiteral("montantHistorique"))->styleSheet().contains(attendu.name()))
            << libelle.toStdString();
        const QString secondaire = ligne->findChild<QLabel*>(QStringLiteral("dateAgentHistorique"))->styleSheet();
        EXPECT_TRUE(secondaire.contains(t.texteSecondaire.name()));
        // The date and agent must not take the colour of the amount, which a style set on the
        // whole line would give them.
        EXPECT_FALSE(secondaire.contains(attendu.name()));
    }
    capturer(histo, QStringLiteral("compte_fournisseur_historique_couleurs"));
    histo->close();
}

// A change of theme recolours the tabs in place: the selected supplier, the search and the tab
// shown stay.
TEST_F(CompteFournisseurBd, ChangementDeThemeGardeLEtat)
{
    // The theme is shared by the whole application. Restoring it in a destructor brings the light
    // one back even if an assertion leaves the test early, so that the following tests do not run
    // in the dark.
    struct RetourClair {
        ~RetourClair() { AppTheme::appliquer(false); }
    } retour;
    AppTheme::appliquer(false);
    connecter();
    const int f = fournisseur(QStringLiteral("Theme"), 3000);
    fournisseur(QStringLiteral("Autre"), 0);
    ouvrir();
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    auto* recherche = tab->findChild<QLineEdit*>(QStringLiteral("rechercheFournisseur"));
    QTest::keyClicks(recherche, QStringLiteral("theme"));
    const QString clair = AppTheme::courant().accentFournisseur.name();
    // The list and the panel both have badges of this name, so the search starts from the panel to
    // get the one of the selected supplier.
    auto* badgeDetail = tab->findChild<QScrollArea*>(QStringLiteral("panneauDetail"))->findChild<QLabel*>(QStringLiteral("badgeFournisseur"));
    ASSERT_TRUE(badgeDetail);
    EXPECT_TRUE(badgeDetail->styleSheet().contains(clair));
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_theme_clair"));

    AppTheme::appliquer(true);
    QTest::qWait(50);
    const QString sombre = AppTheme::courant().accentFournisseur.name();
    // If both themes had the same accent, the colour checks that follow would pass without any
    // recolouring, hence the stop here.
    ASSERT_NE(clair, sombre);
    // The same address means that the tab was kept, so the pointers to the search field and the
    // badge taken before the change can still be used.
    EXPECT_EQ(ecran->fournisseursTab(), tab); // not built again
    EXPECT_EQ(tab->selection(), f);
    EXPECT_EQ(recherche->text(), QStringLiteral("theme"));
    EXPECT_EQ(ecran->onglets()->currentIndex(), 0);
    EXPECT_TRUE(badgeDetail->styleSheet().contains(sombre));
    for (auto* b : tab->findChildren<QLabel*>(QStringLiteral("badgeFournisseur"))) EXPECT_TRUE(b->styleSheet().contains(sombre));
    EXPECT_TRUE(tab->findChild<QLabel*>(QStringLiteral("compteurEnDebit"))->styleSheet().contains(roleCouleur(RoleCouleur::danger).texte.name()));
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_theme_sombre"));
    // The states' tab, hidden during the change, takes the new colours when shown.
    ecran->onglets()->setCurrentIndex(1);
    QTest::qWait(50);
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_etats_theme_sombre"));
}

// A plain order from the panel: the form orders from this supplier only, in a dialog that an
// outside click does not close; once placed, BC-… is offered and the dialog closes.
TEST_F(CompteFournisseurBd, BonCommandeDepuisLePanneau)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Commande"), 0);
    // The order needs an article to put on a line. The name carries the test prefix so that
    // nettoyer() removes it, and the id lets the loop below find it among the form's products.
    const int a = int(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
                          "VALUES ('ESSAI CPTF Castel', 'ESSAI', 100, 1000, 0)")
                          .lastInsertID);
    // Opened wider than 1 150, so that the check on the box's width tests its upper limit and not
    // the size of the window.
    ouvrir({}, 1300);
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    bouton(tab, "boutonBonCommande")->click();
    auto* d = dialogue<QDialog>(QStringLiteral("dialogueBonCommande"));
    ASSERT_TRUE(d);
    auto* form = d->findChild<BonCommandeForm*>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->etat().fournisseurId(), f);
    EXPECT_EQ(form->etat().mode(), EtatBonCommande::Mode::simple);
    EXPECT_LE(form->window()->findChild<QFrame*>()->width(), 1150);
    // A click on the veil leaves it open.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(d->isVisible());
    capturer(d, QStringLiteral("compte_fournisseur_bon_commande"));

    // The line is composed on the form's state object instead of through its widgets: choose the
    // product, set the quantity, then add. The order counts, since adding uses the product and
    // quantity already set; an empty result means the line was accepted.
    EtatBonCommande& e = form->etat();
    for (const StockProduit& p : e.produits())
        if (p.id == a) e.selectionnerProduit(p);
    e.texteQteSaisie = QStringLiteral("12");
    ASSERT_EQ(e.ajouterLigne(), std::nullopt);
    // The dialog may be destroyed when it closes. Through the QPointer, the wait below accepts
    // both outcomes, destroyed or merely hidden, without touching a dead object.
    QPointer<QDialog> garde(d);
    form->valider();
    auto* offre = dialogue<QDialog>(QStringLiteral("dialogueImpressionBC"));
    ASSERT_TRUE(offre);
    // The supplier was created by this test, so its highest order id is that of the order just
    // placed.
    const int id = int(nombre("SELECT MAX(id) FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}));
    EXPECT_EQ(offre->windowTitle(), QStringLiteral("Bon de commande ") + BonCommandePdf::numero(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return garde.isNull() || !garde->isVisible(); }, 10000));
    offre->reject();
}

// Buttons by codes: "Historique" and "Informations" always; 205 "Nouveau fournisseur"; 206
// "Modifier", "Paiement", "Débit"; 207 "Supprimer"; 208 the order. Then the information and
// history dialogs and the deactivation.
TEST_F(CompteFournisseurBd, BoutonsParCodesEtDialogues)
{
    const int f = fournisseur(QStringLiteral("Codes"), 2500);
    // A case lists the buttons its codes must bring; any other name in the full list must then be
    // absent. With "[201,206]", for example, three are expected and the other three must not
    // exist.
    const struct {
        QString codes;
        QStringList presents;
    } cas[] = {
        {QStringLiteral("[201]"), {}},
        {QStringLiteral("[201,205]"), {QStringLiteral("nouveauFournisseur")}},
        {QStringLiteral("[201,206]"), {QStringLiteral("boutonModifier"), QStringLiteral("boutonPaiement"), QStringLiteral("boutonDebit")}},
        {QStringLiteral("[201,207]"), {QStringLiteral("boutonSupprimer")}},
        {QStringLiteral("[201,208]"), {QStringLiteral("boutonBonCommande")}},
    };
    const QStringList tous{QStringLiteral("nouveauFournisseur"), QStringLiteral("boutonModifier"), QStringLiteral("boutonPaiement"),
                           QStringLiteral("boutonDebit"), QStringLiteral("boutonSupprimer"), QStringLiteral("boutonBonCommande")};
    // Each case signs in as a different cashier and opens a new screen, because the buttons are
    // checked as created or not, not as shown or hidden.
    for (const auto& c : cas) {
        connecter(c.codes);
        ouvrir();
        FournisseursTab* tab = ecran->fournisseursTab();
        tab->selectionner(f);
        EXPECT_TRUE(bouton(tab, "boutonHistorique") && bouton(tab, "boutonInformations")) << c.codes.toStdString();
        for (const QString& nom : tous)
            EXPECT_EQ(tab->findChild<QPushButton*>(nom) != nullptr, c.presents.contains(nom))
                << c.codes.toStdString() << " " << nom.toStdString();
        // Keeps only the digits for the file name: "[201,206]" becomes "201206".
        capturer(ecran.get(), QStringLiteral("compte_fournisseur_codes_") + QString(c.codes).remove(QRegularExpression(QStringLiteral("[^0-9]+"))));
        // The screen is closed and its tasks are finished before the next sign-in, so that no work
        // of one user runs under the session of another.
        ecran.reset();
        attendreFinTaches(10000);
    }

    connecter();
    ouvrir();
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    bouton(tab, "boutonInformations")->click();
    auto* infos = dialogue<QDialog>(QStringLiteral("dialogueInformations"));
    ASSERT_TRUE(infos);
    EXPECT_EQ(texte(infos, "infoContact"), QStringLiteral("–"));
    // Without notes the label is not created at all, whereas an empty contact keeps its line and
    // shows a dash.
    EXPECT_EQ(infos->findChild<QLabel*>(QStringLiteral("infoNotes")), nullptr);
    capturer(infos, QStringLiteral("compte_fournisseur_informations"));
    infos->close();

    // The supplier was inserted without any entry, so this one is the history's first line. It is
    // a cancellation, which the history words as "Débit" followed by the reason.
    sql("INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, ref_source) "
        "VALUES (:f, 'annulation', 700, 'Annulation commande', 'ANNUL-APPRO-1')",
        {{"f", f}});
    bouton(tab, "boutonHistorique")->click();
    auto* histo = dialogue<QDialog>(QStringLiteral("dialogueHistorique"));
    ASSERT_TRUE(histo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return histo->findChild<QWidget*>(QStringLiteral("ligneHistorique")) != nullptr; }, 10000));
    EXPECT_TRUE(texte(histo, "libelleHistorique").startsWith(QStringLiteral("Débit · Annulation commande")));
    capturer(histo, QStringLiteral("compte_fournisseur_historique"));
    histo->close();

    tab->confirmerSuppression();
    QDialog* boite = nullptr;
    // This box is recognised by its title and by being visible, as it is not looked up by object
    // name. The buttons are then told apart by their text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QDialog* dlg : ecran->findChildren<QDialog*>())
                if (dlg->isVisible() && dlg->findChild<QPushButton*>() && dlg->windowTitle() == QStringLiteral("Supprimer ce fournisseur ?"))
                    return (boite = dlg) != nullptr;
            return false;
        },
        10000));
    capturer(boite, QStringLiteral("compte_fournisseur_suppression"));
    for (QPushButton* b : boite->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Supprimer")) b->click();
    ASSERT_TRUE(attendreOnglets(tab));
    // The row is kept and only marked inactive: a supplier really deleted would give -1 here, not
    // 0.
    EXPECT_EQ(nombre("SELECT actif FROM fournisseurs WHERE id = :id", {{"id", f}}), 0);
}

// Brakina, owed 16 737,07, is deactivated only through a confirmation naming what it is owed;
// a debt recorded elsewhere after the confirmation was shown refuses it with the new balance;
// confirmed again it leaves the list, and the states tab's total and "Solde restant dû" of the
// transactions both count the active suppliers only, the entries' own balance shown beside it.
TEST_F(CompteFournisseurBd, DesactivationDUnSoldeConfirmeeEtTotauxAccordes)
{
    connecter();
    const SessionAuth session = s.auth.session();
    // A second service on the same database, used outside the screen, plays the other workstation:
    // what it writes is unknown to the screen until a reload.
    FournisseurService service(db);
    // Balances recorded as entries, as the form records an opening balance.
    const auto creer = [&](const QString& nom, double solde) {
        FournisseurService::FournisseurSaisi saisie;
        saisie.nom = QStringLiteral("ESSAI CPTF ") + nom;
        saisie.solde = solde;
        // A failed save gives 0, which no inserted row has as its id, hence the checks for a value
        // above 0.
        return service.saveFournisseur(session, saisie).value_or(0);
    };
    const int brakina = creer(QStringLiteral("Brakina"), 16737.07);
    ASSERT_GT(brakina, 0);
    ASSERT_GT(creer(QStringLiteral("Solibra"), 22200), 0);
    ouvrir();
    FournisseursTab* tab = ecran->fournisseursTab();
    // Returns the confirmation now visible. Boxes already answered may still be children of the
    // screen, so the visibility is tested along with the title.
    const auto confirmation = [&]() -> QMessageBox* {
        QMessageBox* boite = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QMessageBox* b : ecran->findChildren<QMessageBox*>())
                    if (b->isVisible() && b->windowTitle() == QStringLiteral("Supprimer ce fournisseur ?")) boite = b;
                return boite != nullptr;
            },
            10000));
        return boite;
    };
    const auto repondre = [](QMessageBox* boite, const QString& bouton) {
        for (QPushButton* b : boite->findChildren<QPushButton*>())
            if (b->text() == bouton) b->click();
    };
    const auto actif = [&] { return nombre("SELECT actif FROM fournisseurs WHERE id = :id", {{"id", brakina}}); };

    tab->selectionner(brakina);
    tab->confirmerSuppression();
    QMessageBox* boite = confirmation();
    ASSERT_TRUE(boite);
    // 16 737.07 is announced in whole francs, with non-breaking spaces. The text must name the
    // debt, since the supplier's balance leaves the totals once it is deactivated.
    EXPECT_EQ(boite->text(), QStringLiteral("Le fournisseur \"ESSAI CPTF Brakina\" sera désactivé alors que la boutique "
                                            "lui doit encore %1.\nCe solde ne comptera plus dans les totaux des "
                                            "fournisseurs (liste, États, Historique des Versements).\nCette action est "
                                            "irréversible.")
                                 .arg(QStringLiteral("16\u00A0737\u00A0FCFA")));
    capturer(boite, QStringLiteral("compte_fournisseur_desactivation_solde"));
    // "Annuler" keeps it.
    repondre(boite, QStringLiteral("Annuler"));
    // Leaves time for a write sent by mistake to arrive; without this pause the check would pass
    // even if "Annuler" had started one.
    QTest::qWait(100);
    EXPECT_EQ(actif(), 1);

    // Confirmed at 16 737, but 1 000 more was recorded elsewhere since: refused, said, reloaded.
    tab->confirmerSuppression();
    boite = confirmation();
    ASSERT_TRUE(boite);
    // Written while the box is open, so the user confirms 16 737.07 when the balance has become 17
    // 737.07. The confirmed amount goes with the request, and the difference is what makes the
    // service refuse.
    ASSERT_TRUE(service.saveTransaction(session, brakina, QStringLiteral("Facture"), QStringLiteral("debit"), 1000));
    repondre(boite, QStringLiteral("Supprimer"));
    tab = attendreOnglets(tab);
    ASSERT_TRUE(tab);
    EXPECT_EQ(snack(ecran.get()), FournisseurService::messageSoldeAConfirmer(17737.07, 16737.07));
    EXPECT_EQ(actif(), 1);

    // The new balance confirmed: deactivated, out of the list.
    tab->selectionner(brakina);
    tab->confirmerSuppression();
    boite = confirmation();
    ASSERT_TRUE(boite);
    EXPECT_TRUE(boite->text().contains(QStringLiteral("17\u00A0737\u00A0FCFA"))) << boite->text().toStdString();
    repondre(boite, QStringLiteral("Supprimer"));
    tab = attendreOnglets(tab);
    ASSERT_TRUE(tab);
    EXPECT_EQ(actif(), 0);
    // Deactivating does not settle the debt: the balance stays on the row and is merely left out
    // of the totals.
    EXPECT_EQ(solde(brakina), 17737.07);
    for (QPushButton* ligne : tab->findChildren<QPushButton*>(QStringLiteral("ligneFournisseur")))
        EXPECT_NE(ligne->property("fournisseurId").toInt(), brakina);

    // The list, the states tab and "Solde restant dû" count the same suppliers: the active ones.
    const double actifs = nombre("SELECT COALESCE(SUM(solde_credit), 0) FROM fournisseurs WHERE actif = 1");
    // The balance as the entries give it: debits are added, payments and cancellations subtracted,
    // inactive suppliers included. For the two suppliers of this test it gives 22 200 + 17 737.07
    // = 39 937.07, against 22 200 for the active one alone.
    const double ecritures = nombre(
        "SELECT COALESCE(SUM(CASE type WHEN 'debit' THEN montant ELSE -montant END), 0) FROM fournisseur_transactions "
        "WHERE type IN ('debit', 'paiement', 'annulation')");
    double liste = 0;
    for (const Fournisseur& f : ecran->chargeur().fournisseurs()) liste += f.solde_credit;
    // Compared as displayed amounts: the sums are made in different places, and adding doubles in
    // another order can change their last digits.
    EXPECT_EQ(Formatters::montant(liste), Formatters::montant(actifs));
    ecran->onglets()->setCurrentIndex(1);
    EXPECT_EQ(texte(ecran->etatsTab(), "totalDette"), Formatters::montant(actifs));
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_etats_apres_desactivation"));

    VersementsFournisseurScreen versements(s.services);
    versements.resize(820, 700);
    versements.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !versements.chargement(); }, 10000));
    EXPECT_EQ(texte(&versements, "soldeRestant"), Formatters::solde(actifs));
    // Brakina's entries are still listed: the balance they leave is shown beside, named.
    ASSERT_NE(Formatters::montant(ecritures), Formatters::montant(actifs));
    EXPECT_TRUE(versements.findChild<QLabel*>(QStringLiteral("soldeEcritures"))->isVisible());
    EXPECT_EQ(texte(&versements, "soldeEcritures"),
              QStringLiteral("Solde des écritures affichées : ") + Formatters::solde(ecritures));
    QTest::qWait(60);
    capturer(&versements, QStringLiteral("compte_fournisseur_versements_apres_desactivation"));
}

// The deactivation's answer is lost once it is recorded: the screen says the outcome is
// unknown and keeps "Supprimer" disabled; "Réessayer" sends the same confirmation with the same
// token, found recorded: the supplier leaves the list, deactivated once. A deactivation that
// failed outright says so.
TEST_F(CompteFournisseurBd, DesactivationIssueInconnuePuisReessayer)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Perdu"), 3000);
    const int g = fournisseur(QStringLiteral("Echoue"), 0);
    QMutex verrou;
    QStringList jetons;
    DatabaseService* base = &db;
    DependancesCompteFournisseur d;
    // The first supplier that is asked for decides the path: one id always fails outright, the
    // other is really deactivated and then has its first answer lost.
    d.operations.supprimer = [&, base](const SessionAuth& session, int id, std::optional<double> solde,
                                       const QString& jeton) {
        // Returns before the token is noted, so the size of 1 tested below is the first attempt on
        // the other supplier, and the failed one does not disturb the count.
        if (id == g) return false;
        QMutexLocker l(&verrou);
        jetons << jeton;
        const bool ok = FournisseurService(*base).supprimerFournisseur(session, id, solde, jeton);
        if (jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return ok;
    };
    ouvrir(std::move(d));
    // Opens the confirmation and accepts it. It returns nothing because ASSERT_TRUE can be used
    // only in a function without a result.
    const auto confirmer = [&](FournisseursTab* tab) {
        tab->confirmerSuppression();
        QMessageBox* boite = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QMessageBox* b : ecran->findChildren<QMessageBox*>())
                    if (b->isVisible() && b->windowTitle() == QStringLiteral("Supprimer ce fournisseur ?")) boite = b;
                return boite != nullptr;
            },
            10000));
        for (QPushButton* b : boite->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Supprimer")) b->click();
    };

    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(g);
    confirmer(tab);
    // Waits for any message before comparing, so that a wrong text is reported as such and not as
    // a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snack(ecran.get()).isEmpty(); }, 10000));
    EXPECT_EQ(snack(ecran.get()), QStringLiteral("Erreur lors de la suppression du fournisseur."));
    // The tab is renewed after a failed deactivation too, so the pointer is taken again before the
    // second supplier is selected.
    tab = attendreOnglets(tab);
    ASSERT_TRUE(tab);

    tab->selectionner(f);
    confirmer(tab);
    auto* inconnue = dialogue<QDialog>(QStringLiteral("dialogueIssueInconnue"));
    ASSERT_TRUE(inconnue);
    EXPECT_EQ(inconnue->windowTitle(), QStringLiteral("Fournisseur peut-être désactivé"));
    EXPECT_TRUE(tab->tentativeSuppression().saisieVerrouillee());
    EXPECT_FALSE(bouton(tab, "boutonSupprimer")->isEnabled());
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_desactivation_inconnue"));
    tab->confirmerSuppression(); // meanwhile: no second confirmation
    // A box opened by mistake would need a moment to appear. Those already answered may still
    // exist, so the loop checks that none is visible, not that there are none.
    QTest::qWait(50);
    for (QMessageBox* b : ecran->findChildren<QMessageBox*>()) EXPECT_FALSE(b->isVisible());
    inconnue->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    tab = attendreOnglets(tab);
    ASSERT_TRUE(tab);
    ASSERT_EQ(jetons.size(), 2);
    EXPECT_EQ(jetons.at(0), jetons.at(1));
    EXPECT_EQ(nombre("SELECT actif FROM fournisseurs WHERE id = :id", {{"id", f}}), 0);
    // Two requests with one token leave a single record: the retry was matched with the first
    // deactivation and did not run as a new one.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE jeton = :j AND type_operation = "
                     "'desactivation_fournisseur'",
                     {{"j", jetons.at(0)}}),
              1);
    for (QPushButton* ligne : tab->findChildren<QPushButton*>(QStringLiteral("ligneFournisseur")))
        EXPECT_NE(ligne->property("fournisseurId").toInt(), f);
}

// A failed history read shows the shared failure state, its error and "Réessayer", which
// reads again (here an empty history); a failed load shows the error view.
TEST_F(CompteFournisseurBd, ErreursDeLecture)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Lecture"), 0);
    DatabaseService* base = &db;
    // Counts the reads, to prove that "Réessayer" starts exactly one. Both variables are atomic
    // because the read runs in a task while the test changes or reads them.
    std::atomic<int> lectures{0};
    std::atomic<bool> enPanne{true};
    DependancesCompteFournisseur d;
    // Counted before the outage is tested, so a failed read counts too. The switch lets the same
    // dialog fail first and then succeed on a retry.
    d.operations.lireHistorique = [&, base](int id) -> QList<LigneSql> {
        ++lectures;
        if (!enPanne) return FournisseurService(*base).getHistoriqueComplet(id);
        throw Erreur(QStringLiteral("Le serveur ne répond pas."));
    };
    ouvrir(std::move(d));
    FournisseursTab* tab = ecran->fournisseursTab();
    tab->selectionner(f);
    const struct {
        const char* nom;
        QString detail;
    } cas[] = {
        {"exception", QStringLiteral("Le serveur ne répond pas.")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        enPanne = true;
        bouton(tab, "boutonHistorique")->click();
        auto* histo = dialogue<QDialog>(QStringLiteral("dialogueHistorique"));
        ASSERT_TRUE(histo);
        auto* echec = histo->findChild<EchecChargement*>();
        ASSERT_TRUE(echec);
        ASSERT_TRUE(QTest::qWaitFor([&] { return echec->isVisible(); }, 10000));
        EXPECT_EQ(texte(histo, "titreEchec"), QStringLiteral("Chargement impossible."));
        EXPECT_EQ(echec->detail(), c.detail);
        EXPECT_FALSE(histo->findChild<QLabel*>(QStringLiteral("etatHistorique"))->isVisible());
        EXPECT_FALSE(histo->findChild<AnneauProgression*>(QStringLiteral("attenteHistorique"))->isVisible());
        capturer(histo, QStringLiteral("compte_fournisseur_historique_erreur_") + QLatin1String(c.nom));

        enPanne = false;
        const int avant = lectures;
        echec->boutonReessayer()->click();
        // The supplier was inserted without entries, so a successful read gives an empty list,
        // which has a text of its own, distinct from the failure state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return texte(histo, "etatHistorique") == QStringLiteral("Aucun mouvement"); }, 10000));
        EXPECT_EQ(lectures, avant + 1);
        EXPECT_FALSE(echec->isVisible());
        QPointer<QDialog> ferme(histo);
        histo->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ferme; }, 10000)); // the next case finds its own dialog
    }
    ecran.reset();
    attendreFinTaches(10000);

    DependancesCompteFournisseur panne;
    // An empty optional stands for a load that failed, as opposed to a load that succeeded with no
    // supplier.
    panne.chargement.lireFournisseurs = [] { return std::optional<FournisseurService::Donnees>(); };
    ecran = std::make_unique<CompteFournisseurScreen>(s.services, std::move(panne));
    ecran->resize(800, 600);
    ecran->show();
    auto* pile = ecran->findChild<QStackedWidget*>();
    // Both conditions are needed: before the load has begun nothing is loading either, and only
    // the error flag tells that it has ended in failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargeur().chargement() && ecran->chargeur().erreurChargement(); }, 10000));
    EXPECT_FALSE(ecran->onglets()->isVisible());
    Q_UNUSED(pile);
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_erreur_chargement"));
}

// The widths where the layout changes: the list alone below 500 (then the back bar over the
// panel), the panel's buttons below it under 480, the order form's two layouts at 700.
TEST_F(CompteFournisseurBd, Largeurs)
{
    connecter();
    const int f = fournisseur(QStringLiteral("Largeur"), 1200);
    ouvrir({}, 800);
    FournisseursTab* tab = ecran->fournisseursTab();
    // The tab's own width decides; the tab widget's frame takes the rest of the screen's.
    const int cadre = ecran->width() - tab->width();
    ecran->resize(499 + cadre, 760);
    tab->selectionner(f);
    QTest::qWait(50);
    // Checks the assumption itself: if the frame's width changed with the layout, the tests around
    // the threshold would be made at the wrong width.
    EXPECT_EQ(tab->width(), 499);
    EXPECT_FALSE(tab->findChild<QWidget*>(QStringLiteral("panneauListe"))->isVisible());
    EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("barreRetour"))->isVisible());
    auto* trait = tab->findChild<QWidget*>(QStringLiteral("traitRetour"));
    ASSERT_TRUE(trait);
    EXPECT_TRUE(trait->isVisible());
    EXPECT_EQ(trait->height(), 1);
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_499"));
    // Going back shows the list again and clears the selection, so the supplier must be selected
    // anew for the next width.
    bouton(tab, "retour")->click();
    EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("panneauListe"))->isVisible());
    EXPECT_EQ(tab->selection(), std::nullopt);

    ecran->resize(500 + cadre, 760);
    tab->selectionner(f);
    QTest::qWait(50);
    EXPECT_EQ(tab->width(), 500);
    EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("panneauListe"))->isVisible());
    EXPECT_FALSE(tab->findChild<QWidget*>(QStringLiteral("barreRetour"))->isVisible());
    EXPECT_FALSE(trait->isVisible());
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_500"));

    // The panel's side is the tab less 281: 479 and 480.
    for (int cote : {479, 480}) {
        ecran->resize(cote + 281 + cadre, 760);
        QTest::qWait(50);
        capturer(ecran.get(), QStringLiteral("compte_fournisseur_panneau_%1").arg(cote));
        // The panel's content fits its side: nothing cut at the right.
        auto* p = tab->findChild<QScrollArea*>(QStringLiteral("panneauDetail"));
        ASSERT_TRUE(p);
        // The content's minimum width is compared with the panel's; a larger one would push the
        // right edge out of view.
        EXPECT_LE(p->widget()->minimumSizeHint().width(), cote);
    }
    // The plain order's form at 699 and 700 (the dialog's box is the window less 48).
    bouton(tab, "boutonBonCommande")->click();
    auto* d = dialogue<QDialog>(QStringLiteral("dialogueBonCommande"));
    ASSERT_TRUE(d);
    // The window is 747 then 748 wide, which gives a box of 699 then 700. The same dialog stays
    // open, so the layout has to change on a resize, not just on opening.
    for (int largeur : {699, 700}) {
        ecran->resize(largeur + 48, 760);
        QTest::qWait(100);
        capturer(d, QStringLiteral("compte_fournisseur_bon_commande_%1").arg(largeur));
    }
    d->close();
}

// A long name is cut to the width its label gets, again on each resize: the detail's header
// and the list's rows (wider in the narrow layout, where the list takes the whole width).
TEST_F(CompteFournisseurBd, NomsCoupesALaLargeur)
{
    connecter();
    const QString long_ = QStringLiteral("Société Industrielle de Distribution des Boissons et Eaux Minérales du Sud, dépôt central de Bouaké");
    const int f = fournisseur(long_, 0);
    ouvrir({}, 900);
    FournisseursTab* tab = ecran->fournisseursTab();
    // Measured at the start, while the list and the panel are side by side, and used below to give
    // the tab a width of exactly 499.
    const int cadre = ecran->width() - tab->width();
    tab->selectionner(f);
    QTest::qWait(50);
    // A cut name must end with an ellipsis, fit the label as measured in its own font, and keep
    // its end readable in the tooltip.
    const auto verifier = [](QLabel* l) {
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->text().endsWith(QStringLiteral("…"))) << l->text().toStdString();
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width());
        EXPECT_TRUE(l->toolTip().contains(QStringLiteral("Minérales du Sud")));
    };
    auto* nomDetail = tab->findChild<QLabel*>(QStringLiteral("nomDetail"));
    verifier(nomDetail);
    const QString auLarge = nomDetail->text();
    ecran->resize(1400, 760);
    QTest::qWait(50);
    verifier(nomDetail);
    // More characters after the widening prove that the cut starts again from the full name and
    // not from the text already shortened.
    EXPECT_GT(nomDetail->text().size(), auLarge.size());

    // With a supplier selected, the narrow layout would show the panel in place of the list, so
    // the selection is cleared before the rows are examined.
    tab->selectionner(std::nullopt);
    auto* ligne = tab->findChild<QLabel*>(QStringLiteral("nomLigne"));
    verifier(ligne);
    const QString etroite = ligne->text();
    ecran->resize(499 + cadre, 760);
    QTest::qWait(50);
    // The row's label is looked up again, so that the check does not depend on the rows surviving
    // the change of layout.
    ligne = tab->findChild<QLabel*>(QStringLiteral("nomLigne"));
    verifier(ligne);
    EXPECT_GT(ligne->width(), 180);
    EXPECT_GT(ligne->text().size(), etroite.size());
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_nom_long_499"));
}

// A debt below one franc never reads as settled: the list and the card show its centimes, in
// the colour of a debt; a whole debt keeps its whole-franc form.
TEST_F(CompteFournisseurBd, DetteSousLeFrancVisible)
{
    connecter();
    // 0.40 rounded to whole francs would read as 0, hence the centimes; 12.40 reads as 12, since
    // the rounding does not hide that something is owed.
    const int centimes = fournisseur(QStringLiteral("Centimes"), 0.40);
    fournisseur(QStringLiteral("Entier"), 12.40);
    ouvrir({}, 1100);
    FournisseursTab* tab = ecran->fournisseursTab();
    QMap<QString, QString> sous; // the list's line of each test supplier: name → amount
    // The key is the full name kept by the label, as its text may be cut to the width. The amount
    // is found through the common parent, and the prefix leaves out suppliers that do not belong
    // to the test.
    for (NomCoupe* n : tab->findChildren<NomCoupe*>(QStringLiteral("nomLigne")))
        if (auto* l = n->parentWidget()->findChild<QLabel*>(QStringLiteral("sousLigne")); l && n->nom().startsWith("ESSAI CPTF "))
            sous.insert(n->nom(), l->text().replace(Formatters::separateur, QLatin1Char(' ')));
    // Comparing the whole map also fails if a row is absent or has no amount line, which checks on
    // single rows could let through.
    EXPECT_EQ(sous, (QMap<QString, QString>{{"ESSAI CPTF Centimes", "0,40 FCFA"}, {"ESSAI CPTF Entier", "12 FCFA"}}));
    tab->selectionner(centimes);
    QTest::qWait(50);
    auto* du = tab->findChild<QLabel*>(QStringLiteral("soldeDu"));
    ASSERT_TRUE(du);
    // The thousands separator is turned into an ordinary space, so that the expected text can be
    // written plainly.
    EXPECT_EQ(du->text().replace(Formatters::separateur, QLatin1Char(' ')), QStringLiteral("0,40 FCFA"));
    EXPECT_TRUE(du->styleSheet().contains(AppTheme::courant().erreur.name())) << du->styleSheet().toStdString();
    capturer(ecran.get(), QStringLiteral("compte_fournisseur_dette_centimes"));
}

} // namespace
