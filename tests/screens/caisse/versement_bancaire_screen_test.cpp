/*
 * Drives the bank deposit screen and its entry form through their widgets, then checks what is
 * displayed and what the database holds. A test inserts its deposits first and then opens the
 * screen, because the list is read on opening and a filter change reloads nothing by itself.
 * Clicks start work that ends later, so the checks wait on a condition: the read counter, a snack
 * bar, an open dialog or a row count. Expected dates rest on a clock fixed in the fixture, and
 * expected rows on the ids it keeps.
 */
#include "../../services/vente/ventes_support.h"

#include "core/utils/horloge.h"
#include "core/utils/mot_de_passe.h"
#include "screens/caisse/versement_bancaire_screen.h"
#include "screens/caisse/versement_formulaire.h"
#include "screens/ecrans_support.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/snack_bar.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Gives every test the same start: BNI with two accounts, SGBCI with none, one inactive bank, and
// a logged-in accountant whose id is expected in cree_par.
class EcranVersementsBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        // Cleans before inserting, so that rows left in the tables cannot change the counts and
        // totals the tests expect.
        vider();
        // The default period hangs on this date: thirty days back from 15 March 2026 is 13
        // February, the first day expected in the filter and in the printed title. It is set
        // before the screen is built.
        Horloge::fixer(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        services = std::make_unique<ServicesEcranTest>(*db);
        bni = banque("BNI");
        // The leading "A" and "B" of the titles fix the order of the accounts, so compteBni is the
        // one a form preselects for this bank.
        compteBni = compte(bni, "A courant", "0012-BNI");
        compte(bni, "B epargne", "0099-BNI");
        sgbci = banque("SGBCI"); // no account
        fermee = banque("Fermée", false);
        const QString mdp = QStringLiteral("Versement-Essai 3");
        // The table stores the hash while connecter() takes the plain password, so both must come
        // from the same mdp.
        userId = inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif) "
                         "VALUES ('essai_vente_versements', 'Bamba', 'Issa', :mdp, 'comptable', 1)",
                         {{"mdp", MotDePasse::hacher(mdp)}});
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_versements"), mdp).success);
    }
    // GoogleTest also runs this after a fatal failure in SetUp, so services and ecran may still be
    // null here. Dialogs close while the screen exists, and the screen goes before the services it
    // was built on.
    void TearDown() override
    {
        fermerDialogues();
        ecran.reset();
        services.reset();
        Horloge::reinitialiser();
        if (root) vider();
        VentesBd::TearDown();
    }
    // Deposits go before the banks they point to. All deposits are deleted, whatever their bank,
    // which lets tests compare the whole table; banks are deleted by name prefix, so others stay.
    void vider()
    {
        sql("DELETE FROM versements_bancaires");
        sql("DELETE FROM banques WHERE nom LIKE 'ESSAI VENTE %'");
    }
    // The prefix is what vider() matches on. A bank inserted without it would survive the
    // cleaning.
    int banque(const QString& nom, bool actif = true)
    {
        return inserer("INSERT INTO banques (nom, actif) VALUES (:n, :a)",
                       {{"n", QStringLiteral("ESSAI VENTE ") + nom}, {"a", actif ? 1 : 0}});
    }
    int compte(int banqueId, const char* intitule, const char* numero)
    {
        return inserer("INSERT INTO comptes_bancaires (banque_id, intitule, numero_compte, actif) VALUES (:b, :i, :n, 1)",
                       {{"b", banqueId}, {"i", intitule}, {"n", numero}});
    }
    // Writes straight to the table, past the form and its checks, so a test can store an inactive
    // bank or a mode the form does not offer. The author is the logged-in user.
    int versement(const char* jour, int banqueId, std::optional<int> compteId, double montant,
                  const char* mode = "especes", const char* reference = "")
    {
        return inserer("INSERT INTO versements_bancaires (date, banque_id, compte_bancaire_id, montant, mode, reference, "
                       "notes, cree_par) VALUES (:d, :b, :c, :m, :mode, :r, '', :u)",
                       {{"d", jour},
                        {"b", banqueId},
                        {"c", compteId ? QVariant(*compteId) : QVariant()},
                        {"m", montant},
                        {"mode", mode},
                        {"r", reference},
                        {"u", userId}});
    }

    // Call it after inserting the rows a test needs. The returned reference is valid until ecran
    // is reset or ouvrir() is called again.
    VersementBancaireScreen& ouvrir(int largeur = 1100)
    {
        ecran = std::make_unique<VersementBancaireScreen>(services->services);
        ecran->resize(largeur, 760);
        ecran->show();
        attendreListe();
        return *ecran;
    }
    // A failed ASSERT leaves this helper and not the test that called it, so the test goes on with
    // its own checks after a timeout.
    void attendreListe()
    {
        ASSERT_TRUE(attendre([&] { return !ecran->chargement(); }));
    }
    // Clicks a button and waits for the reload it starts.
    void actualiser()
    {
        // Read before the click, so that a read which ends at once still counts. Waiting on
        // chargement() alone could succeed before the reload has begun.
        const int avant = ecran->lectures();
        bouton("actualiser")->click();
        // The list shows the answer to this read (a later one would count too).
        ASSERT_TRUE(attendre([&] { return ecran->lectures() > avant; }));
        EXPECT_FALSE(ecran->chargement());
    }
    void largeur(int w)
    {
        ecran->resize(w, 760);
        // Lets the resize and layout events run, otherwise the checks would see the previous
        // arrangement.
        QApplication::processEvents();
    }
    QPushButton* bouton(const char* nom) { return ecran->findChild<QPushButton*>(QString::fromLatin1(nom)); }
    QComboBox* liste(const char* nom) { return ecran->findChild<QComboBox*>(QString::fromLatin1(nom)); }
    QString texte(const char* nom)
    {
        auto* l = ecran->findChild<QLabel*>(QString::fromLatin1(nom));
        // Amounts are grouped with no-break spaces, replaced here so that expected texts can use
        // plain ones. A missing label gives "∅", which makes the comparison fail instead of
        // dereferencing null.
        return l ? l->text().replace(QChar(0x00A0), QLatin1Char(' ')) : QStringLiteral("∅");
    }
    // Searches from the window, since the bar need not be a child of the screen, and reads the
    // last one found. With no bar the result is an empty string, which tests use to mean "no
    // message".
    QString snack()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }
    static QStringList textes(QComboBox* c)
    {
        QStringList r;
        for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
        return r;
    }
    // Rejects the visible dialogs as if the user had cancelled them, then runs the pending events
    // so that the closing takes effect.
    static void fermerDialogues()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        QApplication::processEvents();
    }
    // One string per deposit, columns joined by "|" and rows in id order. A deposit without
    // account, reference or notes reads like "2026-03-15|4|nul|250000|virement|||9".
    QStringList table()
    {
        return lignes("SELECT date, banque_id, IFNULL(compte_bancaire_id, 'nul'), CAST(montant AS SIGNED), mode, "
                      "reference, notes, cree_par FROM versements_bancaires ORDER BY id");
    }
    // Must build the same name as banque(). The UTF-8 conversion keeps the accent of "Fermée".
    static QString nomBanque(const char* nom) { return QStringLiteral("ESSAI VENTE ") + QString::fromUtf8(nom); }

    int bni = 0, compteBni = 0, sgbci = 0, fermee = 0, userId = 0;
    std::unique_ptr<ServicesEcranTest> services;
    // Declared after services, so that it is also destroyed first when the members are released in
    // reverse order.
    std::unique_ptr<VersementBancaireScreen> ecran;
};

// The filters: the active banks, the accounts of the filtered bank, nothing reloaded before
// "Actualiser"; the period is inclusive and a first day after the last gives the empty text.
TEST_F(EcranVersementsBd, FiltresEtPeriode)
{
    // With the default period starting on 13 February, the deposit of 10 February stays out: two
    // rows, and 100 000 + 50 000 = 150 000.
    versement("2026-03-15", bni, compteBni, 100000);
    versement("2026-03-10", sgbci, std::nullopt, 50000, "cheque", "CHQ-7");
    versement("2026-02-10", fermee, std::nullopt, 20000, "virement");
    VersementBancaireScreen& e = ouvrir();
    EXPECT_EQ(e.versements().size(), 2);
    EXPECT_EQ(ecran->findChild<ChampDate*>(QStringLiteral("du"))->date(), QDate(2026, 2, 13));
    // The inactive bank is not offered. "Toutes" takes index 0, so below BNI is index 1 and SGBCI
    // index 2.
    EXPECT_EQ(textes(liste("banqueFiltre")), (QStringList{"Toutes", nomBanque("BNI"), nomBanque("SGBCI")}));
    EXPECT_FALSE(liste("compteFiltre")->isEnabled());
    EXPECT_EQ(texte("totalLarge"), "150 000 FCFA");
    capturer(ecran.get(), QStringLiteral("versements_1100"));

    liste("banqueFiltre")->setCurrentIndex(1);
    EXPECT_EQ(textes(liste("compteFiltre")), (QStringList{"Tous", "0012-BNI", "0099-BNI"}));
    EXPECT_TRUE(liste("compteFiltre")->isEnabled());
    // Index 2 is account 0099-BNI, which has no deposit, so the reload must come back empty.
    liste("compteFiltre")->setCurrentIndex(2);
    EXPECT_EQ(e.versements().size(), 2); // not before "Actualiser"
    actualiser();
    EXPECT_TRUE(e.versements().isEmpty());
    EXPECT_EQ(texte("vide"), "Aucun versement sur cette periode");
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    liste("banqueFiltre")->setCurrentIndex(2); // another bank clears the account
    EXPECT_EQ(textes(liste("compteFiltre")), QStringList{"Tous"});
    EXPECT_FALSE(liste("compteFiltre")->isEnabled());
    actualiser();
    ASSERT_EQ(e.versements().size(), 1);
    EXPECT_EQ(e.versements()[0].reference, "CHQ-7");

    liste("banqueFiltre")->setCurrentIndex(0);
    // The period now starts and ends on the very days of two deposits, 10 February and 10 March;
    // the one of 15 March falls out.
    ecran->findChild<ChampDate*>(QStringLiteral("du"))->setDate(QDate(2026, 2, 10));
    ecran->findChild<ChampDate*>(QStringLiteral("au"))->setDate(QDate(2026, 3, 10));
    actualiser();
    EXPECT_EQ(e.versements().size(), 2); // both ends included, the inactive bank's deposit listed by name
    // The list runs from the newest to the oldest, so index 1 is the deposit of 10 February.
    EXPECT_EQ(e.versements()[1].banqueNom, nomBanque("Fermée"));
    // The last day is still 10 March, so the period is now reversed: no row, and no error
    // expected.
    ecran->findChild<ChampDate*>(QStringLiteral("du"))->setDate(QDate(2026, 3, 11));
    actualiser();
    EXPECT_TRUE(e.versements().isEmpty());
}

// Widths: table and total under the amounts from 1000 px; cards with count and total below;
// the filters on one line from an 800 px bar.
TEST_F(EcranVersementsBd, LargeursEtPiedDeListe)
{
    versement("2026-03-15", bni, compteBni, 100000, "mobile", "R-1");
    // A mode without a label of its own, to check that the table then shows the stored text as it
    // is, while "mobile" becomes "Mobile Money".
    versement("2026-03-14", sgbci, std::nullopt, 25000, "inconnu");
    VersementBancaireScreen& e = ouvrir(1000);
    EXPECT_TRUE(e.tableauLarge());
    EXPECT_TRUE(e.filtresSurUneLigne());
    EXPECT_TRUE(ecran->findChild<QLabel*>(QStringLiteral("totalLarge"))->isVisible());
    EXPECT_FALSE(ecran->findChild<QLabel*>(QStringLiteral("nombreVersements"))->isVisible());
    auto* table = ecran->findChild<QTableView*>(QStringLiteral("tableVersements"));
    EXPECT_EQ(table->model()->index(1, 3).data().toString(), "inconnu");
    EXPECT_EQ(table->model()->index(0, 3).data().toString(), "Mobile Money");
    capturer(ecran.get(), QStringLiteral("versements_1000"));
    // One pixel under the limit, so a comparison changed from "at least" to "more than" would show
    // up between this width and the last.
    largeur(999);
    EXPECT_FALSE(e.tableauLarge());
    EXPECT_TRUE(ecran->findChild<QLabel*>(QStringLiteral("nombreVersements"))->isVisible());
    EXPECT_EQ(texte("nombreVersements"), "2 versement(s)");
    EXPECT_EQ(texte("totalEtroit"), "Total : 125 000 FCFA");
    capturer(ecran.get(), QStringLiteral("versements_999"));
    largeur(824); // a bar of 800 px: one line, cards
    EXPECT_EQ(ecran->findChild<QWidget*>(QStringLiteral("barreFiltres"))->width(), 800);
    EXPECT_TRUE(e.filtresSurUneLigne());
    capturer(ecran.get(), QStringLiteral("versements_barre_800"));
    // The bar is 24 px narrower than the screen, so 823 leaves it 799 px, just under its own
    // limit.
    largeur(823);
    EXPECT_FALSE(e.filtresSurUneLigne());
    // 700 and 699 are captured without any check on the layout.
    largeur(700);
    capturer(ecran.get(), QStringLiteral("versements_700"));
    largeur(699);
    capturer(ecran.get(), QStringLiteral("versements_699"));
}

// A new deposit: "Enregistrer" needs a bank and an amount above 0; a bank without accounts
// has no account field and the deposit is saved without one, by the logged-in user.
TEST_F(EcranVersementsBd, NouveauVersement)
{
    VersementBancaireScreen& e = ouvrir();
    FormulaireVersement* f = e.ouvrirFormulaire();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Nouveau versement bancaire");
    EXPECT_EQ(f->banqueChoisie(), bni);
    EXPECT_EQ(f->compteChoisi(), compteBni); // the first account in title order
    auto* enregistrer = f->findChild<QPushButton*>(QStringLiteral("enregistrer"));
    auto* montant = f->findChild<QLineEdit*>(QStringLiteral("montant"));
    EXPECT_FALSE(enregistrer->isEnabled());
    // Typed key by key rather than set, so that the field's handling of input runs: a zero must
    // not enable the button, and 250000 must be regrouped as it is entered.
    QTest::keyClicks(montant, QStringLiteral("0"));
    EXPECT_FALSE(enregistrer->isEnabled());
    montant->clear();
    QTest::keyClicks(montant, QStringLiteral("250000"));
    EXPECT_EQ(montant->text(), "250 000");
    EXPECT_TRUE(enregistrer->isEnabled());
    auto* banque = f->findChild<QComboBox*>(QStringLiteral("banque"));
    // This list has no "Toutes" entry, so its indexes are one lower than those of the filter.
    banque->setCurrentIndex(1); // SGBCI, no account
    EXPECT_FALSE(f->findChild<QComboBox*>(QStringLiteral("compte"))->isVisible());
    EXPECT_EQ(f->compteChoisi(), std::nullopt);
    auto* mode = f->findChild<QComboBox*>(QStringLiteral("mode"));
    EXPECT_EQ(textes(mode), (QStringList{"Espèces", "Mobile Money", "Chèque", "Virement"}));
    mode->setCurrentIndex(3);
    // The surrounding spaces must be gone in the stored row, which is expected to hold "VIR-88".
    f->findChild<QLineEdit*>(QStringLiteral("reference"))->setText(QStringLiteral("  VIR-88 "));
    capturer(f, QStringLiteral("versements_formulaire_nouveau"));
    enregistrer->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Versement enregistre"); }));
    // The message and the reloaded list are waited for separately, since one does not prove that
    // the other is there.
    ASSERT_TRUE(attendre([&] { return e.versements().size() == 1; }));
    EXPECT_EQ(table(), QStringList{QStringLiteral("2026-03-15|%1|nul|250000|virement|VIR-88||%2").arg(sgbci).arg(userId)});

    // Without any bank, the form does not open.
    ecran.reset();
    // The next statement switches off every bank, including those the fixture did not create, so
    // the ids of the active ones are kept for the loop at the end.
    const QStringList actives = lignes("SELECT id FROM banques WHERE actif = 1 AND nom NOT LIKE 'ESSAI VENTE %'");
    sql("UPDATE banques SET actif = 0");
    ouvrir();
    EXPECT_FALSE(liste("banqueFiltre")->isVisible());
    EXPECT_EQ(ecran->ouvrirFormulaire(), nullptr);
    EXPECT_EQ(snack(), "Aucune banque disponible. Veuillez en creer une.");
    // The checks above are EXPECTs, which let the test go on after a failure, so this restoring
    // loop is still reached. An ASSERT placed before it could skip it.
    for (const QString& id : actives) sql("UPDATE banques SET actif = 1 WHERE id = :id", {{"id", id}});
}

// A correction: a deposit of an inactive bank opens without a bank and cannot be saved until
// one is chosen, which brings its first account; the amount starts as plain digits, an
// unknown stored mode is kept, and the recording user stays.
TEST_F(EcranVersementsBd, CorrectionBanqueInactiveEtModeInconnu)
{
    // A second user, different from the logged-in one, so that the final row can tell whether a
    // correction overwrites the author.
    const int autre = inserer("INSERT INTO utilisateurs (login, nom, mot_de_passe, role, actif) "
                              "VALUES ('essai_vente_autre', 'Autre', 'x', 'caissier', 1)",
                              {});
    const int id = inserer("INSERT INTO versements_bancaires (date, banque_id, montant, mode, reference, notes, cree_par) "
                           "VALUES ('2026-03-12', :b, 75000.9, 'guichet', 'G-1', 'Vieux', :u)",
                           {{"b", fermee}, {"u", autre}});
    VersementBancaireScreen& e = ouvrir();
    ASSERT_EQ(e.versements().size(), 1);
    FormulaireVersement* f = e.ouvrirModifier(e.versements()[0]);
    EXPECT_EQ(f->windowTitle(), "Modifier le versement");
    EXPECT_EQ(f->banqueChoisie(), std::nullopt);
    // The decimals are cut, not rounded: 75000.9 opens as 75000. The digits stay ungrouped until
    // the first key.
    EXPECT_EQ(f->findChild<QLineEdit*>(QStringLiteral("montant"))->text(), "75000");
    EXPECT_EQ(f->findChild<QComboBox*>(QStringLiteral("mode"))->currentText(), "guichet");
    auto* enregistrer = f->findChild<QPushButton*>(QStringLiteral("enregistrer"));
    EXPECT_FALSE(enregistrer->isEnabled());
    capturer(f, QStringLiteral("versements_formulaire_correction"));
    f->findChild<QComboBox*>(QStringLiteral("banque"))->setCurrentIndex(0);
    EXPECT_EQ(f->compteChoisi(), compteBni);
    EXPECT_TRUE(enregistrer->isEnabled());
    auto* montant = f->findChild<QLineEdit*>(QStringLiteral("montant"));
    // End and Backspace turn 75000 into 7500, and typing 1 gives 75001, which the field then
    // groups.
    QTest::keyClick(montant, Qt::Key_End);
    QTest::keyClick(montant, Qt::Key_Backspace);
    QTest::keyClicks(montant, QStringLiteral("1"));
    EXPECT_EQ(montant->text(), "75 001");
    enregistrer->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Versement modifié"); }));
    // The notes and the author were not touched in the form and must come back unchanged, although
    // another user is logged in.
    EXPECT_EQ(table(), QStringList{QStringLiteral("2026-03-12|%1|%2|75001|guichet|G-1|Vieux|%3")
                                       .arg(bni)
                                       .arg(compteBni)
                                       .arg(autre)});
    // The same id must still exist: a correction updates the row rather than deleting it and
    // inserting a new one.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM versements_bancaires WHERE id = :id", {{"id", id}}), 1);
}

// A correction keeps the stored account: none opens on "-- Aucun --" and an amount-only change
// saves no account; a second account of the bank opens on that account, not the first.
TEST_F(EcranVersementsBd, CorrectionGardeLeCompte)
{
    // SetUp does not keep the id of its own "B epargne" account, so another with the same title
    // and number is added here to have an id to compare with.
    const int second = compte(bni, "B epargne", "0099-BNI");
    inserer("INSERT INTO versements_bancaires (date, banque_id, montant, mode, cree_par) "
            "VALUES ('2026-03-12', :b, 50000, 'especes', :u)",
            {{"b", bni}, {"u", userId}});
    inserer("INSERT INTO versements_bancaires (date, banque_id, compte_bancaire_id, montant, mode, cree_par) "
            "VALUES ('2026-03-11', :b, :c, 60000, 'especes', :u)",
            {{"b", bni}, {"c", second}, {"u", userId}});
    VersementBancaireScreen& e = ouvrir();
    ASSERT_EQ(e.versements().size(), 2);
    // Opens the deposit at this position in the list, replaces its amount alone and returns the
    // form unsaved. Position 0 is the deposit of 12 March without account, position 1 the one of
    // 11 March.
    const auto corriger = [&](int indice, const QString& montantSaisi) {
        FormulaireVersement* f = e.ouvrirModifier(e.versements()[indice]);
        EXPECT_EQ(f->banqueChoisie(), bni);
        auto* montant = f->findChild<QLineEdit*>(QStringLiteral("montant"));
        montant->clear();
        QTest::keyClicks(montant, montantSaisi);
        return f;
    };

    FormulaireVersement* f = corriger(0, QStringLiteral("51000"));
    EXPECT_EQ(f->findChild<QComboBox*>(QStringLiteral("compte"))->currentText(), "-- Aucun --");
    EXPECT_EQ(f->compteChoisi(), std::nullopt);
    capturer(f, QStringLiteral("versements_formulaire_correction_sans_compte"));
    f->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Versement modifié"); }));
    fermerDialogues();
    // Reloads so that the second correction starts from a fresh row. The dates have not changed,
    // so neither have the positions.
    actualiser();

    f = corriger(1, QStringLiteral("61000"));
    EXPECT_EQ(f->compteChoisi(), second);
    f->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
    // Waits on the database instead of the snack bar, whose text from the first correction could
    // still be there and end the wait too early.
    ASSERT_TRUE(attendre([&] { return nombre("SELECT COUNT(*) FROM versements_bancaires WHERE montant = 61000") == 1; }));
    EXPECT_EQ(lignes("SELECT CAST(montant AS SIGNED), IFNULL(compte_bancaire_id, 'nul') FROM versements_bancaires "
                     "ORDER BY id"),
              (QStringList{QStringLiteral("51000|nul"), QStringLiteral("61000|%1").arg(second)}));
}

// A failed save keeps the form open with its input and tells the server's message.
TEST_F(EcranVersementsBd, EchecDEnregistrement)
{
    VersementBancaireScreen& e = ouvrir();
    FormulaireVersement* f = e.ouvrirFormulaire();
    ASSERT_NE(f, nullptr);
    // Bank and account are preselected, so an amount is enough to enable the button.
    QTest::keyClicks(f->findChild<QLineEdit*>(QStringLiteral("montant")), QStringLiteral("1000"));
    f->findChild<QLineEdit*>(QStringLiteral("reference"))->setText(QString(300, QLatin1Char('R'))); // too long
    f->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
    // Any message ends the wait; its wording is not compared.
    ASSERT_TRUE(attendre([&] { return !snack().isEmpty(); }));
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->findChild<QPushButton*>(QStringLiteral("enregistrer"))->isEnabled());
    EXPECT_TRUE(table().isEmpty());
}

// A new deposit's answer is lost after it went in: the form locks its input; "Réessayer"
// passes the same token and the deposit is recorded once. Given up after confirmation, the
// form closes with what the lost attempt recorded.
TEST_F(EcranVersementsBd, VersementSansReponse)
{
    VersementBancaireScreen& e = ouvrir();
    // Holds the token of each attempt, and its size is also the attempt counter read by
    // perdreLaReponse.
    QStringList jetons;
    // The first `tentatives` answers of the form's saves are lost, after the deposit went in.
    const auto perdreLaReponse = [&](int tentatives) {
        // tentatives is copied because the returned function outlives this call, and a reference
        // to the parameter would dangle. jetons belongs to the test and can be captured by
        // reference.
        return [&, tentatives](const QString& jeton,
                               const std::function<VersementBancaireService::Resultat()>& enregistrer) {
            jetons << jeton;
            // The save really runs before the exception, so the row exists while the form sees no
            // answer. With tentatives = 1, the first attempt throws (1 <= 1) and the second
            // returns normally (2 > 1).
            const VersementBancaireService::Resultat r = enregistrer();
            if (jetons.size() <= tentatives)
                throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
            return r;
        };
    };
    const auto issueInconnue = [] {
        QDialog* boite = nullptr;
        // The assignment inside the condition is intended: the wait ends when the pointer is no
        // longer null. After a timeout the caller gets null and must check it.
        attendre([&] { return (boite = dialogueOuvert<QDialog>(QStringLiteral("dialogueIssueInconnue"))); });
        return boite;
    };

    FormulaireVersement* f = e.ouvrirFormulaire();
    // Must be set before the click on "enregistrer", which is when the form calls it.
    f->definirEcriture(perdreLaReponse(1));
    QTest::keyClicks(f->findChild<QLineEdit*>(QStringLiteral("montant")), QStringLiteral("1000"));
    f->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
    QDialog* inconnue = issueInconnue();
    ASSERT_TRUE(inconnue);
    for (const char* nom : {"montant", "banque", "reference", "enregistrer", "annuler"}) {
        SCOPED_TRACE(nom);
        EXPECT_FALSE(f->findChild<QWidget*>(QString::fromLatin1(nom))->isEnabled());
    }
    // While the outcome is unknown, the form must also refuse to be closed.
    f->reject();
    EXPECT_TRUE(f->isVisible());
    capturer(f, QStringLiteral("versements_formulaire_issue_inconnue"));
    inconnue->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Versement enregistre"); }));
    ASSERT_EQ(jetons.size(), 2);
    // Both attempts carry the same token, which is how the single row below is possible although
    // the save function ran twice.
    EXPECT_EQ(jetons[1], jetons[0]);
    EXPECT_EQ(table(),
              QStringList{QStringLiteral("2026-03-15|%1|%2|1000|especes|||%3").arg(bni).arg(compteBni).arg(userId)});

    // Given up: the form goes, the deposit of the lost answer stays.
    jetons.clear();
    // With jetons emptied, the counter starts again and the first answer of this second form is
    // lost too.
    f = e.ouvrirFormulaire();
    f->definirEcriture(perdreLaReponse(1));
    QTest::keyClicks(f->findChild<QLineEdit*>(QStringLiteral("montant")), QStringLiteral("2000"));
    f->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
    inconnue = issueInconnue();
    ASSERT_TRUE(inconnue);
    // Becomes null when the form is deleted, so the wait below can accept a hidden or a destroyed
    // form without touching a dead pointer.
    QPointer<FormulaireVersement> garde(f);
    inconnue->findChild<QPushButton*>(QStringLiteral("boutonAbandonner"))->click();
    QMessageBox* confirmation = nullptr;
    // The title is part of the condition, so a message box with another title does not end the
    // wait.
    ASSERT_TRUE(attendre([&] {
        confirmation = dialogueOuvert<QMessageBox>();
        return confirmation && confirmation->windowTitle() == QStringLiteral("Abandonner");
    }));
    for (QAbstractButton* b : confirmation->buttons())
        if (b->text() == QStringLiteral("Abandonner")) b->click();
    ASSERT_TRUE(attendre([&] { return !garde || !garde->isVisible(); }));
    EXPECT_EQ(jetons.size(), 1);
    // One deposit from the first part and one from the attempt just given up, whose row had gone
    // in before its answer was lost.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM versements_bancaires"), 2);
}

// Deletion through the row's icon and its confirmation; "Annuler" keeps the deposit.
TEST_F(EcranVersementsBd, SuppressionConfirmee)
{
    versement("2026-03-14", bni, compteBni, 40000);
    VersementBancaireScreen& e = ouvrir();
    auto* table = ecran->findChild<QTableView*>(QStringLiteral("tableVersements"));
    const QRect cellule = table->visualRect(table->model()->index(0, 7));
    const auto cliquerPoubelle = [&] {
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the table. The point lies 19 px inside the right edge of the cell and must follow if the
        // row's icons move.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cellule.right() - 4 - 15, cellule.center().y()));
    };
    cliquerPoubelle();
    QMessageBox* boite = nullptr;
    ASSERT_TRUE(attendre([&] { return (boite = dialogueOuvert<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(boite->windowTitle(), "Confirmer la suppression");
    EXPECT_EQ(boite->text().replace(QChar(0x00A0), QLatin1Char(' ')),
              QStringLiteral("Supprimer le versement de 40 000 FCFA vers %1 du 14/03/2026 ?").arg(nomBanque("BNI")));
    capturer(boite, QStringLiteral("versements_confirmation"));
    for (QAbstractButton* b : boite->buttons())
        if (b->text() == QStringLiteral("Annuler")) b->click();
    // Nothing should happen after "Annuler", so there is no condition to wait for; a short pause
    // gives an unwanted deletion time to show.
    QTest::qWait(100);
    EXPECT_EQ(table->model()->rowCount(), 1);
    cliquerPoubelle();
    ASSERT_TRUE(attendre([&] { return (boite = dialogueOuvert<QMessageBox>()) != nullptr; }));
    for (QAbstractButton* b : boite->buttons())
        if (b->text() == QStringLiteral("Supprimer")) b->click();
    ASSERT_TRUE(attendre([&] { return e.versements().isEmpty(); }));
    // The local variable table hides the fixture's method, hence this->.
    EXPECT_TRUE(this->table().isEmpty());
    // A successful deletion shows no snack bar, unlike a save.
    EXPECT_EQ(snack(), QString());
}

// The printed list: landscape A5 for an A5 shop, the job and file named after the fields'
// dates, every deposit, the TOTAL row and the page numbers.
TEST_F(EcranVersementsBd, ListeImpriméeEnA5Paysage)
{
    sql("UPDATE boutiques SET format_facture = 'A5' WHERE id = 1");
    // Odd numbers are cheques, which makes 20 of each mode. The amounts run from 1000 to 1039 and
    // add up to 40 000 + 780 = 40 780, the total searched for in the PDF.
    for (int i = 0; i < 40; ++i) versement("2026-03-14", bni, compteBni, 1000 + i, i % 2 ? "cheque" : "especes");
    auto faux = std::make_shared<DialoguesFaux>();
    // Installed before printing, so that the job is handed to this object, where its name and PDF
    // can be read.
    composerDialoguesDocument(faux);
    VersementBancaireScreen& e = ouvrir();
    ASSERT_EQ(e.versements().size(), 40);
    e.imprimerListe();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    bool contenu = false;
    // One matching label is enough, whichever position it has in the dialog.
    for (QLabel* l : choix->findChildren<QLabel*>())
        contenu |= l->text() == QStringLiteral("40 versement(s) — 13/02/2026 → 15/03/2026");
    EXPECT_TRUE(contenu);
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Imprimer")) b->click();
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30'000));
    composerDialoguesDocument(nullptr);
    sql("UPDATE boutiques SET format_facture = 'A4' WHERE id = 1");
    EXPECT_EQ(faux->impressions[0].nom, "VersementsBancaires_13-02-2026_15-03-2026");
    const QList<QSizeF> pages = pagesPdf(faux->impressions[0].pdf);
    ASSERT_GE(pages.size(), 2);
    // Sizes are in PostScript points: 210 mm / 25.4 x 72 = 595.3 wide and 148 mm gives 419.5 high.
    EXPECT_NEAR(pages[0].width(), 595.3, 1); // A5 turned
    EXPECT_NEAR(pages[0].height(), 419.5, 1);
    // The external tools below read the PDF from a path, so the bytes have to be on disk and the
    // file closed first.
    const QString chemin = QDir::temp().filePath(QStringLiteral("tarmelon_versements_liste.pdf"));
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(faux->impressions[0].pdf);
    fichier.close();
    QProcess p;
    // The final "-" sends the text to standard output, and -layout keeps the cells of a row on one
    // line. If the tool cannot start, the text is empty and the counts below fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chemin, QStringLiteral("-")});
    p.waitForFinished(20000);
    const QString texte = QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0x00A0), QLatin1Char(' '));
    // The period runs from 13/02 to 15/03, so its title adds no 14/03/2026 and the count equals
    // the number of rows.
    EXPECT_EQ(texte.count(QStringLiteral("14/03/2026")), 40);
    EXPECT_EQ(texte.count(QStringLiteral("Chèque")), 20);
    EXPECT_EQ(texte.count(QStringLiteral("Référence")), 1); // the head row once, on the first page
    EXPECT_TRUE(texte.contains(QStringLiteral("VERSEMENTS BANCAIRES")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Du 13/02/2026 au 15/03/2026")));
    EXPECT_TRUE(texte.contains(QRegularExpression(QStringLiteral("TOTAL\\s+40 versement\\(s\\)\\s+40 780"))));
    EXPECT_TRUE(texte.contains(QStringLiteral("Page 1/%1").arg(pages.size())));
    // A single arg() fills both places, giving for instance "Page 3/3" for three pages.
    EXPECT_TRUE(texte.contains(QStringLiteral("Page %1/%1").arg(pages.size())));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {chemin});
    info.waitForFinished(20000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("595.28 x 419.53")));
}

} // namespace
