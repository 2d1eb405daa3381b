/*
 * Drives the stock screen and its tabs against a real test database, then checks the widgets, the
 * snack bar texts and the rows read back by SQL. A typical test logs in a user, inserts products
 * under a reserved name prefix, opens the screen from the event loop and waits for its first load.
 * Operations run asynchronously, so a test notes the count of applied loads before it starts one
 * and waits for that count to rise before it reads the product list again. Lost answers and slow
 * loads are produced by replacing the screen's write or read functions with wrappers. The layout
 * tests skip the catalogue in the database and feed a tab with products built in memory.
 */
#include "screens/stock/stock_screen.h"

#include "core/utils/horloge.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "screens/ecrans_support.h"
#include "support/attente.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/nouveau_produit_screen.h"
#include "screens/stock/onglets/dialogues_stock.h"
#include "screens/stock/onglets/produits_perimes_tab.h"
#include "screens/stock/onglets/stock_actuel_tab.h"
#include "screens/stock/onglets/table_stock.h"
#include "support/surveillance_gui.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFutureWatcherBase>
#include <QHeaderView>
#include <QScrollBar>
#include <QSemaphore>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace {

// One password serves for the users created here, which lets connecter() hash it a single time.
const QString motDePasse = QStringLiteral("Stock-Essai 7");

// Holds what the tests share: the database, the services on top of it and one screen at a time.
// SetUp and TearDown both clean the database, so a run that was cut short leaves nothing that the
// next one would count.
class EcranStock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed connection ends SetUp with a fatal failure, and googletest then skips the test
        // body, so no test goes on without a database.
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        // The deletion history is reached through static functions and is not tied to one screen,
        // so entries of an earlier test would still be listed. The tests below compare its size
        // and the badge with exact numbers, such as 1 after one deletion.
        for (const StockService::SuppressionEntry& e : StockService::historiqueSuppressions())
            StockService::retirerSuppression(e.numero);
    }
    void TearDown() override
    {
        // The order matters: the screen goes first so that it starts nothing more, then the
        // running tasks are awaited, and the rows are deleted last. Deleting them earlier would
        // let a late task read or write products in the middle of the cleaning.
        ecran.reset();
        // A load the screen started may still run on a worker: it uses the services below.
        attendreFinTaches(10000);
        nettoyer();
        // Puts back the two shop settings that tests switch, warehouse off and expiry tracking on.
        // TearDown also runs after a failed ASSERT, which a reset at the end of a test body would
        // not.
        sql("UPDATE boutiques SET magasin_actif = 0, peremption_activee = 1");
    }

    void nettoyer()
    {
        // The movements go before the products: the subquery finds them through the product names,
        // and once the products are deleted nothing would match. Only names that begin with "ESSAI
        // ECRAN " are touched, so a test that creates a product under another name leaves it in
        // the database.
        sql("DELETE FROM mouvements_stock WHERE boisson_id IN (SELECT id FROM tarifs WHERE nom LIKE 'ESSAI ECRAN %')");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI ECRAN %'");
        sql("DELETE FROM categories WHERE nom LIKE 'ESSAI ECRAN %'");
        // The doubled backslash reaches the server as one, which makes each underscore a literal
        // character. Unescaped, an underscore in LIKE matches any single character.
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_ecran\\_stock\\_%'");
        // Tokens are chosen by type of operation and not by the test prefix, so the tokens of
        // these two types all go, whoever made them.
        sql("DELETE FROM jetons_operation WHERE type_operation IN ('suppression_produits', 'restauration_produits')");
    }

    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    // Reads the first column of the first row as text. No row gives a null string, while a row
    // without a value gives "∅", so a failed comparison shows which of the two happened.
    QString valeur(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? QString() : r.rows.first().valeur(0).value_or(QStringLiteral("∅"));
    }

    // Logs in a user of that role (and own permission list when given).
    void connecter(const QString& role, const QList<int>& permissions = {})
    {
        // Static, so the hash is computed at the first login and reused by the later ones,
        // whatever their role.
        static const QString empreinte = MotDePasse::hacher(motDePasse);
        QStringList codes;
        for (int c : permissions) codes << QString::number(c);
        // The login depends on the role alone. A test that logs in the same role twice has to
        // delete the first user before, as the tab test does between its cases.
        const QString login = QStringLiteral("essai_ecran_stock_") + role;
        // The permissions are stored as a bracketed list: {1001, 1004} becomes "[1001,1004]". An
        // empty list is sent as NULL, so this helper cannot make a user whose own list exists but
        // is empty; {} means no list at all.
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
            "VALUES ('Essai', 'Awa', :login, :mdp, :role, 1, :permissions)",
            {{"login", login}, {"mdp", empreinte}, {"role", role},
             {"permissions", permissions.isEmpty() ? QVariant() : QVariant(QLatin1Char('[') + codes.join(',') + QLatin1Char(']'))}});
        // A fatal failure here leaves connecter() but not the test that called it, which goes on
        // without a session.
        ASSERT_TRUE(s.auth.connecter(login, motDePasse).success);
    }

    int produit(const QString& nom, double boutique = 0, double prixAchat = 500,
                const QString& categorie = QStringLiteral("ESSAI ECRAN Bières"))
    {
        // Inserts straight into the table, without the service, so the product starts with its
        // stock but with no stock movement. The sale price is twice the purchase price: 650 gives
        // 1300 and 0 gives 0. The prefix is added here, so callers pass the short name, and
        // trouver() takes the same short name.
        const int id = int(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
                               "VALUES (:nom, :categorie, :pa, :pa * 2, :stock)",
                               {{"nom", QStringLiteral("ESSAI ECRAN ") + nom}, {"categorie", categorie}, {"pa", prixAchat},
                                {"stock", boutique}})
                           .lastInsertID);
        return id;
    }

    // Opened from an event of the loop, as the shell opens it: a watch sees the load.
    StockScreen& ouvrir(int onglet = 0)
    {
        // A second call builds the new screen, then destroys the previous one, so references and
        // pointers obtained from an earlier call must not be used afterwards. The check is an
        // EXPECT because the function returns a value and ASSERT needs a void one.
        EXPECT_TRUE(parLaBoucleEtAttendre(
            [&] {
                ecran = std::make_unique<StockScreen>(s.services, onglet);
                ecran->resize(1400, 800);
                ecran->show();
            },
            [&] { return ecran && !ecran->chargement(); }));
        return *ecran;
    }

    // Waits for the silent reload that an operation starts.
    void attendreRechargement(int avant)
    {
        // The count in avant has to be read before the operation starts. Read afterwards, it might
        // already include the reload, and the wait would run its full 10 seconds and fail. One
        // more applied load is enough to return, so two operations in a row each need their own
        // wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));
    }

    QString dernierMessage()
    {
        // The bars are read from the last to the first, so when several are visible the later
        // child of the window gives the text. With none visible the result is an empty string,
        // which also satisfies a check that a given message is absent.
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }

    // Returns a copy, so the result outlives the reloads that change the screen's list, but it
    // keeps the quantities of the moment it was read. Tests that need fresh values call it again
    // after attendreRechargement(). Those that dereference it directly rely on the product being
    // in the list.
    std::optional<StockProduit> trouver(const QString& nom)
    {
        for (const StockProduit& p : ecran->produits())
            if (p.nom == QStringLiteral("ESSAI ECRAN ") + nom) return p;
        return std::nullopt;
    }

    void confirmer(bool oui)
    {
        // The question does not block its caller, so it is awaited as a child of the screen and
        // answered with a real click. The button is found by its text; if no button carries that
        // text nothing is clicked, and the failure only shows in the checks that follow.
        QMessageBox* boite = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (boite = ecran->findChild<QMessageBox*>()) && boite->isVisible(); }, 5000));
        for (QAbstractButton* b : boite->buttons())
            if (b->text() == (oui ? QStringLiteral("Supprimer") : QStringLiteral("Annuler")))
                QTest::mouseClick(b, Qt::LeftButton);
    }

    // The members are destroyed in reverse order: the screen, then the services it uses, then the
    // database under them. Moving ecran above s or db would break that.
    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    std::unique_ptr<StockScreen> ecran;
};

// Follows one product through creation, an unchanged edit, two shop corrections and one in the
// warehouse. Each step waits for the reload of the one before, because the next step works from
// the list held by the screen.
TEST_F(EcranStock, CreationCorrectionEtModificationParLesOperations)
{
    connecter("super_admin");
    StockScreen& e = ouvrir();
    capturer(&e, "stock_ecran_vide");

    // Creation with 12 in the shop, 0 in the warehouse: one "Stock initial" movement.
    SaisieProduit saisie;
    saisie.nom = QStringLiteral("ESSAI ECRAN Castel");
    saisie.categorie = QStringLiteral("ESSAI ECRAN Bières");
    saisie.prixAchat = 3.14;
    saisie.pvStandard = 650;
    saisie.stockInitialBoutique = 12;
    // Empty until the callback runs, which tells an answer that has not come yet from an answer of
    // false.
    std::optional<bool> fini;
    int avant = e.chargementsAppliques();
    e.saveProduit(saisie, [&](const IssueSaveProduit& i) { fini = i.enregistre; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fini.has_value(); }, 10000));
    EXPECT_TRUE(*fini);
    EXPECT_EQ(dernierMessage(), "Produit créé");
    attendreRechargement(avant);
    const std::optional<StockProduit> p = trouver("Castel");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stock_actuel, 12);
    EXPECT_EQ(p->stock_magasin, 0);
    // One text per movement, joined by commas, so a second movement would show as an extra part.
    // The cast to DOUBLE makes the quantity read "12" however many decimals the column keeps.
    EXPECT_EQ(valeur("SELECT GROUP_CONCAT(CONCAT(motif, ':', origine_stock, ':', CAST(stock_apres AS DOUBLE))) "
                     "FROM mouvements_stock WHERE boisson_id = :id",
                     {{"id", p->id}}),
              "Stock initial:boutique:12");

    // A modification through the form, unchanged: 3.14 stays 3.14 and the stock is untouched,
    // even when the caller passes initial quantities.
    NouveauProduitScreen::Options o;
    o.produit = p;
    o.categories = {{1, QStringLiteral("ESSAI ECRAN Bières"), {}}};
    o.stockInitialAutorise = true;
    // The form knows nothing of the screen: it hands over the product and a continuation, and
    // closes when saveProduit() calls it. The product arrives by value, so the lambda can slip in
    // 99, a number that would show in the stock read below if an edit used it.
    NouveauProduitScreen form(o, [&](SaisieProduit s2, Suite<IssueSaveProduit> fin) {
        s2.stockInitialBoutique = 99;
        e.saveProduit(s2, std::move(fin));
    });
    form.resize(760, 560);
    capturer(&form, "stock_formulaire_modification");
    EXPECT_FALSE(form.findChild<QLineEdit*>("champInitialBoutique")->isVisibleTo(&form));
    // The spy has to exist before valider() is called, since it records only signals emitted after
    // its creation. The first argument of the first signal, read below, must be true for a save
    // that succeeded.
    QSignalSpy ferme(&form, &NouveauProduitScreen::ferme);
    avant = e.chargementsAppliques();
    form.valider();
    ASSERT_TRUE(ferme.wait(10000));
    EXPECT_TRUE(ferme.first().first().toBool());
    EXPECT_EQ(dernierMessage(), "Produit modifié");
    attendreRechargement(avant);
    EXPECT_EQ(valeur("SELECT CAST(prix_achat AS DOUBLE) FROM tarifs WHERE id = :id", {{"id", p->id}}), "3.14");
    EXPECT_EQ(valeur("SELECT CAST(stock_actuel AS DOUBLE) FROM tarifs WHERE id = :id", {{"id", p->id}}), "12");

    // The correction form pre-fills one decimal: a stock of 3.14 saved unchanged stores 3.1.
    avant = e.chargementsAppliques();
    e.corrigerStock(p->id, "boutique", 3.14, "Comptage");
    attendreRechargement(avant);
    const StockProduit corrige = *trouver("Castel");
    // Allocated without a matching delete because the dialog has the screen as parent, and Qt
    // deletes children with their parent. corrige was read after the reload, so the form starts
    // from 3.14; read earlier it would have started from 12.
    auto* correction = new FormCorrectionStock(corrige, "boutique", corrige.stock_actuel,
                                               [&](double q, const QString& motif, Suite<bool> fin) {
                                                   e.corrigerStock(corrige.id, "boutique", q, motif, std::move(fin));
                                               },
                                               &e);
    correction->show();
    correction->findChild<QLineEdit*>("champMotif")->setText("Recomptage");
    capturer(correction, "stock_correction");
    // The dialog finishes when the continuation passed to corrigerStock() is called, so this
    // signal marks the end of the write. The value can be read from the database from then on,
    // before the list has reloaded.
    QSignalSpy finie(correction, &QDialog::finished);
    avant = e.chargementsAppliques();
    correction->soumettre();
    ASSERT_TRUE(finie.wait(10000));
    EXPECT_EQ(dernierMessage(), "Stock corrigé");
    EXPECT_EQ(valeur("SELECT CAST(stock_actuel AS DOUBLE) FROM tarifs WHERE id = :id", {{"id", p->id}}), "3.1");

    // A warehouse correction leaves the shop stock.
    attendreRechargement(avant);
    // Counted again now that the form's reload has been applied. With the earlier count, that
    // reload could be mistaken for the one of the warehouse correction.
    avant = e.chargementsAppliques();
    e.corrigerStock(p->id, "magasin", 7, "Arrivage");
    attendreRechargement(avant);
    EXPECT_EQ(valeur("SELECT CONCAT(CAST(stock_actuel AS DOUBLE), '/', CAST(stock_magasin AS DOUBLE)) FROM tarifs "
                     "WHERE id = :id",
                     {{"id", p->id}}),
              "3.1/7");
    // The four are the starting 12, the 3.14, the 3.1 saved by the form and the 7 of the
    // warehouse. The edit through the form added none, and the starting stock is recorded under
    // the same type of movement as the later corrections.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM mouvements_stock WHERE boisson_id = :id AND type_mouvement = 'correction_manuelle'",
                     {{"id", p->id}}),
              "4");
}

// An initial quantity that the service refuses is told, while the created product stays.
TEST_F(EcranStock, CorrectionInitialeRefuseeAnnoncee)
{
    // The role makes the difference: the same save gave a super_admin the starting stock in the
    // test above, while a gerant gets the product without it. The save therefore reports true, the
    // message speaks of the correction, and the stock reads 0 and not 5.
    connecter("gerant");
    StockScreen& e = ouvrir();
    SaisieProduit saisie;
    saisie.nom = QStringLiteral("ESSAI ECRAN Youki");
    saisie.stockInitialBoutique = 5;
    std::optional<bool> fini;
    e.saveProduit(saisie, [&](const IssueSaveProduit& i) { fini = i.enregistre; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fini.has_value(); }, 10000));
    EXPECT_TRUE(*fini);
    EXPECT_EQ(dernierMessage(), "Erreur lors de la correction");
    EXPECT_EQ(valeur("SELECT CAST(stock_actuel AS DOUBLE) FROM tarifs WHERE nom = 'ESSAI ECRAN Youki'"), "0");
}

// A save the server refuses for a field's value reaches the form's callback with the message
// that names the field; nothing is written.
TEST_F(EcranStock, EnregistrementRefuseParLaColonneNommeLeChamp)
{
    connecter("gerant");
    StockScreen& e = ouvrir();
    SaisieProduit saisie;
    // The prefix is 12 characters long and 150 more follow, so the name has 162 and passes the
    // limit of 150 quoted in the expected message.
    saisie.nom = QStringLiteral("ESSAI ECRAN ") + QString(150, QLatin1Char('n'));
    saisie.stockInitialBoutique = 5;
    std::optional<IssueSaveProduit> issue;
    e.saveProduit(saisie, [&](const IssueSaveProduit& i) { issue = i; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return issue.has_value(); }, 10000));
    EXPECT_FALSE(issue->enregistre);
    EXPECT_EQ(issue->refus, QStringLiteral("« Désignation » : 150 caractères au plus"));
    // The pattern asks for the prefix and three letters only, so a name that had been stored cut
    // to size would be counted as well.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'ESSAI ECRAN nnn%'"), "0");
}

// A correction whose answer is lost: the screen offers "Réessayer", which sends the same
// token, and the stock is set once.
TEST_F(EcranStock, CorrectionIssueInconnueReessayee)
{
    connecter("super_admin");
    const int id = produit("Castel", 10);
    StockScreen& e = ouvrir();
    // The real functions are kept to be called from inside the replacement, and fausses starts as
    // a copy so that only the correction changes.
    const EcrituresStock vraies = e.ecritures();
    EcrituresStock fausses = vraies;
    QMutex verrou;
    QStringList jetons;
    fausses.corriger = [&, vraies](const SessionAuth& s, const QString& stock, const QString& motif, int p, double q,
                                   const QString& jeton) {
        // The real correction runs first and the exception comes after, so the write is done in
        // the database while the screen is told that the outcome is unknown. Throwing before it
        // would test a correction that never happened.
        const std::optional<double> r = vraies.corriger(s, stock, motif, p, q, jeton);
        QMutexLocker l(&verrou);
        jetons << jeton;
        // Only the first call loses its answer. The second one, sent by "Réessayer", returns what
        // the real function gives for a token it has already seen.
        if (jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return r;
    };
    e.setEcritures(fausses);
    std::optional<bool> fini;
    const int avant = e.chargementsAppliques();
    e.corrigerStock(id, "boutique", 4, "Recompte", [&](bool ok) { fini = ok; });
    QDialog* boite = nullptr;
    // The assignment inside the condition keeps the dialog found by the last try, so boite can be
    // used directly once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (boite = e.findChild<QDialog*>("dialogueIssueInconnue")) && boite->isVisible(); }, 10000));
    EXPECT_FALSE(fini.has_value()); // the form stays, locked
    boite->findChild<QPushButton*>("boutonReessayer")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fini.has_value(); }, 10000));
    EXPECT_TRUE(*fini);
    EXPECT_EQ(dernierMessage(), "Stock corrigé");
    attendreRechargement(avant);
    ASSERT_EQ(jetons.size(), 2);
    EXPECT_EQ(jetons.at(0), jetons.at(1));
    // One movement, ending at 4, although the correction was sent twice: the second sending of the
    // token wrote nothing. The initial 10 adds no movement, because produit() writes it straight
    // into the table.
    EXPECT_EQ(valeur("SELECT CONCAT(COUNT(*), '/', CAST(MAX(stock_apres) AS DOUBLE)) FROM mouvements_stock "
                     "WHERE boisson_id = :id",
                     {{"id", id}}),
              "1/4");
}

// The numbers follow from four products. Refusing leaves 4, deleting Awooyo leaves 3 and one
// history entry, deleting the group of three leaves 0 and two entries, and undoing the group gives
// 3 products and one entry.
TEST_F(EcranStock, SuppressionsEtAnnulation)
{
    connecter("super_admin");
    for (const char* nom : {"Awooyo", "Beaufort", "Castel", "Doppel"}) produit(QString::fromUtf8(nom), 10);
    StockScreen& e = ouvrir();

    // Declined: nothing deleted.
    e.supprimerProduit(*trouver("Awooyo"));
    confirmer(false);
    // The absence of a deletion has no event to wait for, so a fixed delay gives one started by
    // mistake the time to reach the database.
    QTest::qWait(200);
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'ESSAI ECRAN %' AND actif = 1"), "4");

    // Confirmed from the row's menu, as the manager does: the menu, the question and the
    // deletion never hold the window.
    int avant = e.chargementsAppliques();
    {
        SurveillanceGui surveillance;
        // Copied and then captured by value, because the menu is opened later, from the event
        // loop, and not during this call.
        const StockProduit awooyo = *trouver("Awooyo");
        StockActuelTab* tab = e.ongletStock();
        QMenu* menu = nullptr;
        ASSERT_TRUE(parLaBoucleEtAttendre([tab, awooyo] { tab->showActionsMenu(awooyo, tab->mapToGlobal(QPoint(200, 200))); },
                                          [&] { return (menu = tab->findChild<QMenu*>("menuActions")) && menu->isVisible(); }));
        auto* supprimer = menu->findChild<QAction*>("actionSupprimer");
        ASSERT_TRUE(supprimer);
        // The action's rectangle is in the menu's coordinates, so its centre can serve as the
        // point to click. A real click also closes the menu, which calling trigger() would not do.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(supprimer).center());
        confirmer(true);
        attendreRechargement(avant);
        // The watch is stopped before its result is read, so that it covers the menu, the
        // question, the deletion and the reload and nothing that follows.
        surveillance.arreter();
        EXPECT_GUI_LIBRE(surveillance, 100);
    }
    ASSERT_EQ(StockService::historiqueSuppressions().size(), 1);
    EXPECT_EQ(e.findChild<QLabel*>("titreBande")->text(), "Produit supprimé");

    std::optional<bool> lot;
    avant = e.chargementsAppliques();
    e.supprimerProduitsLot({*trouver("Beaufort"), *trouver("Castel"), *trouver("Doppel")}, [&](bool ok) { lot = ok; });
    confirmer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lot.has_value(); }, 10000));
    EXPECT_TRUE(*lot);
    attendreRechargement(avant);
    // The badge counts deletions, not products: Awooyo alone and the group of three make 2,
    // although four products are gone. The newest deletion comes first, both in the banners and in
    // the history.
    EXPECT_EQ(e.findChild<QLabel*>("badgeRestaurer")->text(), "2");
    const QList<QLabel*> titres = e.findChildren<QLabel*>("titreBande");
    ASSERT_EQ(titres.size(), 2);
    EXPECT_EQ(titres.first()->text(), "3 produits supprimés");
    EXPECT_EQ(e.findChildren<QLabel*>("apercuBande").first()->toolTip(),
              "ESSAI ECRAN Beaufort, ESSAI ECRAN Castel, ESSAI ECRAN Doppel");
    EXPECT_GT(e.findChild<QWidget*>("surcoucheAnnulation")->height(), 100);
    capturer(&e, "stock_annulation_suppressions");

    // Closing a banner keeps the count; folding and unfolding shows it again.
    const quint64 groupe = StockService::historiqueSuppressions().first().numero;
    // Hides one banner without removing its history entry, which is why the badge stays at 2. The
    // two calls to togglePile() fold and unfold the pile, whose banners are then built again from
    // the history, the hidden one included.
    e.masquerEntree(groupe);
    EXPECT_EQ(e.findChildren<QLabel*>("titreBande").size(), 1);
    EXPECT_EQ(e.findChild<QLabel*>("badgeRestaurer")->text(), "2");
    e.togglePile();
    e.togglePile();
    EXPECT_EQ(e.findChildren<QLabel*>("titreBande").size(), 2);

    // The group comes back whole, from the rows the deletion returned. Its "ANNULER" is
    // disabled while the restore runs, and pressing again restores nothing twice.
    avant = e.chargementsAppliques();
    // The first button belongs to the newest deletion, the same entry as groupe.
    QPushButton* annuler = e.findChildren<QPushButton*>("boutonAnnulerSuppression").first();
    annuler->click();
    // Checked before the event loop runs again: the button has to be disabled by the click itself,
    // not once the restore has answered. The direct call that follows tries the same entry without
    // going through the button.
    EXPECT_FALSE(annuler->isEnabled());
    e.restaurerEntree(groupe);
    attendreRechargement(avant);
    EXPECT_EQ(dernierMessage(), "Suppression annulée");
    // 3 and not 4, because only the group was undone; Awooyo stays deleted and keeps its own
    // entry, which the badge counts as 1.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'ESSAI ECRAN %' AND actif = 1"), "3");
    EXPECT_EQ(valeur("SELECT GROUP_CONCAT(CAST(stock_actuel AS DOUBLE)) FROM tarifs WHERE nom IN "
                     "('ESSAI ECRAN Beaufort', 'ESSAI ECRAN Castel', 'ESSAI ECRAN Doppel')"),
              "10,10,10");
    EXPECT_EQ(e.findChild<QLabel*>("badgeRestaurer")->text(), "1");
}

// A group deletion, then its undo, each recorded and its answer lost: the screen offers the
// outcome-unknown choice (no failure message), the selection waits and the banner stays with
// its "ANNULER" disabled until the choice; "Réessayer" sends the same token, and the products
// go, then come back, once.
TEST_F(EcranStock, SuppressionEtAnnulationIssueInconnueReessayees)
{
    connecter("super_admin");
    const int a = produit("Castel", 10);
    const int b = produit("Fanta", 4);
    StockScreen& e = ouvrir();
    const EcrituresStock vraies = e.ecritures();
    // Held by the workers too, which may outlive the test's frame.
    struct Jetons {
        QMutex verrou;
        QStringList suppression;
        QStringList annulation;
    };
    auto jetons = std::make_shared<Jetons>();
    EcrituresStock fausses = vraies;
    fausses.supprimer = [jetons, vraies](const SessionAuth& s, const QList<int>& ids, const QString& jeton) {
        // The deletion is carried out before the exception, so the rows are gone while the answer
        // is lost. The token is noted under the lock because the wrapper runs on a worker while
        // the test reads the list from its own thread.
        auto r = vraies.supprimer(s, ids, jeton);
        QMutexLocker l(&jetons->verrou);
        jetons->suppression << jeton;
        if (jetons->suppression.size() == 1)
            throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return r;
    };
    fausses.restaurer = [jetons, vraies](const StockService::SuppressionEntry& entree, const QString& jeton) {
        // Same arrangement for the undo: the products are back in the database before the first
        // answer is lost, and the second call goes through.
        const bool r = vraies.restaurer(entree, jeton);
        QMutexLocker l(&jetons->verrou);
        jetons->annulation << jeton;
        if (jetons->annulation.size() == 1)
            throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return r;
    };
    e.setEcritures(fausses);
    // Counts the rows of the two ids whatever their actif column holds, so "0" means that the rows
    // themselves have left the table and were not merely marked inactive.
    const auto actifs = [&] {
        return valeur("SELECT COUNT(*) FROM tarifs WHERE id IN (:a, :b)", {{"a", a}, {"b", b}});
    };
    // Looks for a visible dialog at each try, because the one answered for the deletion may still
    // exist, hidden, when the undo opens its own. After 10 seconds it returns null, which its
    // callers check before they use the result.
    const auto boiteIssue = [&] {
        QDialog* boite = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                boite = nullptr;
                for (QDialog* d : e.findChildren<QDialog*>("dialogueIssueInconnue"))
                    if (d->isVisible()) boite = d;
                return boite != nullptr;
            },
            10000));
        return boite;
    };

    // Shared with the callback, which may still run after a failed ASSERT has left the test; a
    // local variable captured by reference would be gone by then.
    auto lot = std::make_shared<std::optional<bool>>();
    e.supprimerProduitsLot({*trouver("Castel"), *trouver("Fanta")}, [lot](bool ok) { *lot = ok; });
    confirmer(true);
    QDialog* boite = boiteIssue();
    ASSERT_TRUE(boite);
    EXPECT_EQ(actifs(), "0");
    EXPECT_FALSE(lot->has_value()); // the selection waits for the choice
    EXPECT_NE(dernierMessage(), "Erreur lors de la suppression");
    // The rows are deleted but the history is still empty: an entry is added only when the outcome
    // is known, since it is built from the rows that the deletion returns.
    EXPECT_TRUE(StockService::historiqueSuppressions().isEmpty());
    int avant = e.chargementsAppliques();
    boite->findChild<QPushButton*>("boutonReessayer")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lot->has_value(); }, 10000));
    EXPECT_TRUE(**lot);
    attendreRechargement(avant);
    ASSERT_EQ(StockService::historiqueSuppressions().size(), 1);
    EXPECT_EQ(e.findChild<QLabel*>("titreBande")->text(), "2 produits supprimés");
    {
        // The block releases the lock before the undo starts. Its wrapper takes the same mutex on
        // a worker, which would stay blocked while the test waits for the dialog.
        QMutexLocker l(&jetons->verrou);
        ASSERT_EQ(jetons->suppression.size(), 2);
        EXPECT_EQ(jetons->suppression.at(0), jetons->suppression.at(1));
    }

    const quint64 groupe = StockService::historiqueSuppressions().first().numero;
    e.restaurerEntree(groupe);
    boite = boiteIssue();
    ASSERT_TRUE(boite);
    // The products are already back, although the screen does not know it yet. "Réessayer"
    // therefore has to recognise a finished restore and not insert the rows a second time.
    EXPECT_EQ(actifs(), "2");
    // The banner stays, its "ANNULER" disabled, also when the pile is rebuilt.
    e.togglePile();
    e.togglePile();
    ASSERT_EQ(e.findChildren<QPushButton*>("boutonAnnulerSuppression").size(), 1);
    EXPECT_FALSE(e.findChild<QPushButton*>("boutonAnnulerSuppression")->isEnabled());
    e.restaurerEntree(groupe); // sends nothing while the outcome is unknown
    avant = e.chargementsAppliques();
    boite->findChild<QPushButton*>("boutonReessayer")->click();
    attendreRechargement(avant);
    EXPECT_EQ(dernierMessage(), "Suppression annulée");
    EXPECT_TRUE(StockService::historiqueSuppressions().isEmpty());
    EXPECT_EQ(actifs(), "2");
    // Sorted by id because the two quantities differ: Castel was inserted first, so its 10 comes
    // before the 4 of Fanta. The test above needs no order, its three values being equal.
    EXPECT_EQ(valeur("SELECT GROUP_CONCAT(CAST(stock_actuel AS DOUBLE) ORDER BY id) FROM tarifs WHERE id IN (:a, :b)",
                     {{"a", a}, {"b", b}}),
              "10,4");
    QMutexLocker l(&jetons->verrou);
    // Two sendings in all, the lost one and its retry. The extra call to restaurerEntree() made
    // while the outcome was unknown would have added a third token.
    ASSERT_EQ(jetons->annulation.size(), 2);
    EXPECT_EQ(jetons->annulation.at(0), jetons->annulation.at(1));
}

TEST_F(EcranStock, ColonnesMasqueesEnregistreesDansLOrdre)
{
    connecter("super_admin");
    produit("Castel", 3);
    StockScreen& e = ouvrir();
    StockActuelTab* tab = e.ongletStock();
    ASSERT_TRUE(tab);
    // The width with all the columns shown, taken before the dialog hides one, so that it serves
    // as the reference for the check below.
    const int large = tab->modele().largeurTable();
    tab->showGestionColonnes();
    auto* dialogue = tab->findChild<ColonnesDialog*>();
    ASSERT_TRUE(dialogue);
    capturer(dialogue, "stock_dialogue_colonnes");
    // The three clicks give the hidden lists {pa}, {pa, code_barre} and {code_barre}. They follow
    // each other without a pause, so the saved preference must be that of the last click. The
    // table loses 120, the width of the one column that stays hidden.
    dialogue->caseDe("pa")->click();
    dialogue->caseDe("code_barre")->click();
    dialogue->caseDe("pa")->click();
    EXPECT_EQ(tab->modele().largeurTable(), large - 120);
    EXPECT_TRUE(QTest::qWaitFor([] {
        return Preferences::valeur(StockActuelTab::clePreferences).toStringList() == QStringList{"code_barre"};
    }, 5000));
    dialogue->close();

    // The printed columns: "Désignation" and "Catégorie" may not both be left out.
    tab->showGestionColonnesPdf();
    auto* pdf = tab->findChild<ColonnesPdfDialog*>();
    ASSERT_TRUE(pdf);
    pdf->caseDe("designation")->click();
    EXPECT_FALSE(pdf->caseDe("pa")->isEnabled());
    // This click has no effect: with "designation" already left out, "categorie" stays ticked, and
    // the list of columns left out of the print holds "designation" alone.
    pdf->caseDe("categorie")->click();
    EXPECT_TRUE(pdf->caseDe("categorie")->isChecked());
    capturer(pdf, "stock_dialogue_colonnes_pdf");
    EXPECT_EQ(tab->colonnesPdfMasquees(), QStringList{"designation"});
}

TEST_F(EcranStock, OngletsSelonLesDroitsEtLesReglages)
{
    // One row per user: the permission codes, the tab number asked for, then the tabs expected in
    // their order and the one expected to be open.
    struct Cas {
        const char* nom;
        QList<int> codes;
        int onglet;
        QStringList visibles;
        QString courant;
    };
    // The number counts from 0 over the full list of seven, so 6 is "perimes". A number outside
    // that list (-1 or 7), or one whose tab the user may not see, opens the first visible tab: 7
    // with the codes 1004 and 1005 gives "flux".
    const std::vector<Cas> cas = {
        {"tous_moins_1", {1001, 1002, 1003, 1004, 1005, 1006, 1007}, -1,
         {"stock", "defectueux", "inventaire", "flux", "corrections", "mouvements", "perimes"}, "stock"},
        {"perimes", {1001, 1004, 1007}, 6, {"stock", "mouvements", "perimes"}, "perimes"},
        {"six_sans_1007", {1001, 1004}, 6, {"stock", "mouvements"}, "stock"},
        {"sept", {1004, 1005}, 7, {"flux", "mouvements"}, "flux"},
    };
    for (const Cas& c : cas) {
        // The cases share one role and thus one login, so the user of the previous case has to go
        // before the next is inserted.
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_ecran\\_stock\\_%'");
        connecter("caissier", c.codes);
        StockScreen& e = ouvrir(c.onglet);
        EXPECT_EQ(e.clesVisibles(), c.visibles) << c.nom;
        EXPECT_EQ(e.cleCourante(), c.courant) << c.nom;
        capturer(&e, QStringLiteral("stock_onglets_") + QString::fromLatin1(c.nom));
    }

    // Another entry of the group while shown: the tab changes without a load.
    StockScreen& e = *ecran;
    const int charges = e.chargementsAppliques();
    // 5 is the place of "mouvements" in the full list, although it is only the second tab this
    // last user sees. Numbers are not shifted when tabs are hidden.
    e.setOngletInitial(5);
    EXPECT_EQ(e.cleCourante(), "mouvements");
    EXPECT_FALSE(e.chargement());
    // Leaves time for a load started by mistake to be applied, which would raise the count
    // compared below.
    QTest::qWait(100);
    EXPECT_EQ(e.chargementsAppliques(), charges);

    // Nothing of the group: "Accès restreint".
    sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_ecran\\_stock\\_%'");
    // The code 1 opens none of the tabs, so the list of keys is empty and the notice is shown in
    // their place.
    connecter("caissier", {1});
    StockScreen& restreint = ouvrir(0);
    EXPECT_TRUE(restreint.clesVisibles().isEmpty());
    EXPECT_TRUE(restreint.findChild<QLabel*>("accesRestreint")->isVisible());

    // Expiry tracking off: the expiry tab goes after the load and its selection falls back.
    sql("UPDATE boutiques SET peremption_activee = 0");
    sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_ecran\\_stock\\_%'");
    connecter("caissier", {1001, 1007});
    // The user holds 1007, which opened "perimes" for the number 6 in the table of cases. With the
    // shop's setting off the tab goes all the same, and the selection falls back on "stock".
    StockScreen& sansPeremption = ouvrir(6);
    EXPECT_EQ(sansPeremption.clesVisibles(), QStringList{"stock"});
    EXPECT_EQ(sansPeremption.cleCourante(), "stock");
    capturer(&sansPeremption, "stock_onglets_peremption_off");
}

// Keeps one screen from start to end: loading and searching, the row's menu, the tool bar,
// selection mode, then the warehouse switched on. The later steps rely on the filter and on the
// mode set by the earlier ones.
TEST_F(EcranStock, TableMenusEtSelection)
{
    connecter("super_admin");
    const int castel = produit("Castel", 3, 650);
    produit("Youki", 40, 0);
    produit("Flag", -2, 400, QStringLiteral("ESSAI ECRAN Sodas"));
    // The expiry date is relative to the server's current day, so the product is one day past it
    // whenever the test runs.
    sql("UPDATE tarifs SET vendu_au_poids = 1, date_peremption_boutique = CURDATE() - INTERVAL 1 DAY WHERE id = :id",
        {{"id", castel}});
    // The list's load and a search never hold the window.
    SurveillanceGui surveillance;
    StockScreen& e = ouvrir();
    StockActuelTab* tab = e.ongletStock();
    // Typed in the search field: each key's search runs in its event.
    auto* recherche = tab->findChild<QLineEdit*>("champRecherche");
    // Typed in lower case while the names are in capitals, so the search has to ignore case. The
    // prefix also leaves out products that other data may have put in the database, which makes 3
    // rows a reliable count.
    QTest::keyClicks(recherche, "essai ecran");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->modele().rowCount() == 3; }, 5000));
    // Stopped before the capture below, so that the time spent drawing the picture is not counted
    // as a blocked window.
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_EQ(tab->modele().rowCount(), 3);
    capturer(&e, "stock_table_sans_magasin");

    // The three dots of a row open its menu; super_admin sees every entry.
    tab->showActionsMenu(*trouver("Castel"), e.mapToGlobal(QPoint(200, 200)));
    auto* menu = tab->findChild<QMenu*>("menuActions");
    ASSERT_TRUE(menu);
    QStringList entrees;
    for (QAction* a : menu->actions()) {
        entrees << a->text();
        // Each entry its glyph, drawn: no character that the font may lack (an empty box).
        EXPECT_FALSE(glypheVideOuPuce(a->icon().pixmap(24, 24).toImage())) << a->text().toStdString();
    }
    // Compares the whole list, so an entry that is missing, added or moved fails the test.
    EXPECT_EQ(entrees, (QStringList{"Modifier", "Code balance", "Supprimer", "Retrait défectueux"}));
    capturer(menu, "stock_menu_actions");
    menu->close();

    // The tool bar's buttons under their own names, each glyph drawn (never a character the
    // font may lack); the search field shows its magnifier.
    auto* selection = tab->findChild<QPushButton*>("boutonSelection");
    auto* nouveau = tab->findChild<QPushButton*>("boutonNouveauProduit");
    EXPECT_EQ(nouveau->text(), "Nouveau produit");
    EXPECT_EQ(selection->text(), "Sélection");
    for (QPushButton* b : {nouveau, selection, tab->findChild<QPushButton*>("boutonImprimer")})
        EXPECT_FALSE(glypheVideOuPuce(b->icon().pixmap(24, 24).toImage())) << b->objectName().toStdString();
    auto* loupe = tab->findChild<QLineEdit*>("champRecherche")->findChild<QAction*>("iconeRecherche");
    ASSERT_TRUE(loupe);
    EXPECT_FALSE(glypheVideOuPuce(loupe->icon().pixmap(24, 24).toImage()));
    // Picture of the unticked box, kept before the mode changes; the icon is compared with it once
    // selection mode is on.
    const QImage caseVide = selection->icon().pixmap(24, 24).toImage();

    // Selection mode: "Tout sélectionner" takes the filtered rows only.
    tab->basculerModeSelection();
    EXPECT_EQ(selection->text(), "Terminer");
    EXPECT_FALSE(glypheVideOuPuce(selection->icon().pixmap(24, 24).toImage()));
    EXPECT_NE(selection->icon().pixmap(24, 24).toImage(), caseVide); // the box ticked
    // Among the three rows only Castel still matches, so "select all" takes 1. Widening the filter
    // again brings the other two rows back without selecting them.
    tab->setRecherche("essai ecran c");
    tab->toutSelectionner();
    tab->setRecherche("essai ecran");
    EXPECT_EQ(tab->selection().size(), 1);
    EXPECT_EQ(tab->findChild<QLabel*>("nbSelection")->text(), "1 sélectionné(s)");
    capturer(&e, "stock_table_selection");

    // Warehouse on: its columns appear after a reload; the filters stay.
    sql("UPDATE boutiques SET magasin_actif = 1");
    // The setting was changed in the database only. The screen learns of it by reading it again
    // during the reload, so the new headers cannot be checked before that reload is applied.
    const int avant = e.chargementsAppliques();
    SurveillanceGui surveillanceRechargement;
    // Run from the event loop, where the watch can see how long the call holds the thread. The
    // argument true asks for the silent reload, under which the tab keeps its filter and its
    // selection mode.
    parLaBoucle([&] { e.charger(true); });
    attendreRechargement(avant);
    surveillanceRechargement.arreter();
    EXPECT_GUI_LIBRE(surveillanceRechargement, 100);
    EXPECT_EQ(tab->modele().rowCount(), 3);
    EXPECT_TRUE(tab->modeSelection());
    QStringList entetes;
    for (int i = 0; i < tab->modele().columnCount(); ++i)
        entetes << tab->modele().headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_TRUE(entetes.contains("Magasin"));
    EXPECT_TRUE(entetes.contains("Boutique"));
    capturer(&e, "stock_table_magasin");
}

// Every header of the table holds its lines whole in its column, in the header's bold font,
// with every optional column shown (weighed sale on).
TEST_F(EcranStock, EntetesEntiersDansLeursColonnes)
{
    connecter("super_admin");
    produit("Castel", 3, 650);
    sql("UPDATE boutiques SET magasin_actif = 1");
    // Turns the scale on for this test and writes a default configuration back when the block
    // ends, also when an ASSERT leaves it early. The cache is emptied both times, because the
    // service would otherwise go on with the configuration it read before. Declared before the
    // screen opens, so that the first load finds the scale active.
    struct Balance {
        Balance()
        {
            TicketPrinterConfig config;
            config.balanceActive = true;
            config.sauvegarder();
            TicketPrinterService::viderCache();
        }
        ~Balance()
        {
            TicketPrinterConfig{}.sauvegarder();
            TicketPrinterService::viderCache();
        }
    } balance;
    StockScreen& e = ouvrir();
    StockActuelTab* tab = e.ongletStock();
    auto* table = tab->findChild<QTableView*>("tableStock");
    ASSERT_NE(table, nullptr);
    QHeaderView* entete = table->horizontalHeader();
    // Measured in bold, the font in which the titles are drawn; the regular font is narrower and
    // would let a title that is cut pass.
    QFont gras = entete->font();
    gras.setBold(true);
    const QFontMetrics mesure(gras);
    QStringList vus;
    for (int i = 0; i < tab->modele().columnCount(); ++i) {
        const QString texte = tab->modele().headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        vus << texte;
        // A title may hold a line break, so each line is measured alone. The 12 pixels stand for
        // the room kept around the text: a line of 60 needs a column of at least 72.
        for (const QString& ligne : texte.split(QLatin1Char('\n')))
            EXPECT_LE(mesure.horizontalAdvance(ligne) + 12, entete->sectionSize(i)) << ligne.toStdString();
    }
    // Makes sure that the optional columns are really there. The loop above checks whatever
    // columns it finds and would pass just as well without them.
    EXPECT_TRUE(vus.contains(QStringLiteral("Vente à\ndécouverte")));
    // Its "tick all" box stands under its two lines, not over them.
    EXPECT_GE(tab->findChild<QCheckBox*>("caseTousDecouvert")->geometry().top(), 2 + 2 * mesure.height());
    EXPECT_TRUE(vus.contains(QStringLiteral("Vendu au\npoids")));
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum()); // the last columns
    capturer(&e, "stock_entetes_entiers");
}

// The tab over a catalogue with one product in each stock state and every switch on, for a
// super_admin: every control of the tool bar shown.
struct OngletComplet {
    // Gives the tab its data directly through setDonnees(), so its content does not depend on the
    // database. The tab works with the session it is given, so the user has to be logged in before
    // this is built. The transfer callback is set but does nothing, so pressing its button has no
    // effect.
    explicit OngletComplet(AuthService& auth)
        : tab(auth, [] {
              RappelsStock r;
              r.transfert = [] {};
              return r;
          }())
    {
        const auto produit = [](int id, const char* nom, double boutique) {
            StockProduit p;
            p.id = id;
            p.nom = QString::fromUtf8(nom);
            p.categorie = QStringLiteral("Bières");
            p.stock_actuel = boutique;
            p.prix_achat = 650;
            p.pv_standard = 800;
            p.pv_special2 = 750;
            return p;
        };
        DonneesStockActuel d;
        // One product low at 3, one below zero at -2 and one well stocked at 40.
        d.produits = {produit(1, "Castel", 3), produit(2, "Flag", -2), produit(3, "Youki", 40)};
        d.options = {.magasinActif = true, .venteAuPoidsActive = true};
        tab.setDonnees(d);
    }
    StockActuelTab tab;
};

// The tool bar is one run of controls, in their order, wrapping onto as many lines as the
// tab's width needs: every control whole inside the tab, over no other one and above the
// table, each line centred in the bar, 8 px between lines.
TEST_F(EcranStock, BarreDOutilsEnrouleeEtCentree)
{
    connecter("super_admin");
    OngletComplet o(s.auth);
    StockActuelTab& tab = o.tab;
    auto* barre = tab.findChild<QWidget*>("barreOutils");
    ASSERT_NE(barre, nullptr);
    // The order expected on screen, from left to right and then line by line. The loop below walks
    // this list and would report a control placed before its predecessor.
    const QStringList ordre = {"champRecherche", "choixCategorie", "boutonNouveauProduit", "boutonCategories",
                               "boutonEtages", "boutonColonnes", "boutonTransfert", "boutonColonnesPdf",
                               "boutonImprimer", "boutonSelection"};
    // Wide enough for one line (the bar's own wish, and the tab's margins), the stock screen
    // in a 900 px window, and narrow.
    const int large = barre->sizeHint().width() + 40;
    QMap<int, int> lignesParLargeur;
    for (const int largeur : {large, 900, 420}) {
        tab.resize(largeur, 600);
        tab.show();
        // Positions are read only after the pending resize events have been handled and the layout
        // applied; before that, the controls still stand where the previous width put them.
        QCoreApplication::processEvents();
        tab.layout()->activate();
        const QString cas = QString::number(largeur);
        ASSERT_EQ(tab.width(), largeur);

        // Each line: its controls left to right, as laid out.
        QList<QList<QWidget*>> lignes;
        QList<QRect> zones;
        int basLigne = -1;
        for (const QString& nom : ordre) {
            auto* w = tab.findChild<QWidget*>(nom);
            ASSERT_NE(w, nullptr) << nom.toStdString();
            EXPECT_TRUE(w->isVisible()) << nom.toStdString() << " à " << largeur;
            // Brought into the tab's coordinates, because a widget's own position is relative to
            // its parent and could be compared neither with the tab nor with the table.
            const QRect r(w->mapTo(&tab, QPoint(0, 0)), w->size());
            EXPECT_TRUE(tab.rect().contains(r)) << nom.toStdString() << " à " << largeur;
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << nom.toStdString() << " à " << largeur;
            for (const QRect& autre : zones)
                EXPECT_FALSE(r.intersects(autre)) << nom.toStdString() << " à " << largeur;
            zones << r;
            // A control below the whole of the line so far starts the next line; on a line,
            // each stands right of the one before.
            if (lignes.isEmpty() || r.top() > basLigne) {
                lignes.append(QList<QWidget*>());
                basLigne = r.bottom();
            } else {
                // The control's own rectangle was added to zones just above, so the one before it
                // is the last but one.
                EXPECT_GT(r.left(), zones.at(zones.size() - 2).right()) << nom.toStdString() << " à " << largeur;
            }
            // The line reaches down to its tallest control so far. Keeping only the first
            // control's bottom would let a taller neighbour make the next line look as if it
            // started too early.
            basLigne = std::max(basLigne, r.bottom());
            lignes.last() << w;
        }
        lignesParLargeur[largeur] = int(lignes.size());

        int basPrecedent = -1;
        for (const QList<QWidget*>& ligne : lignes) {
            QRect zone;
            // The union gives the whole line. QRect::right() is the last pixel inside, hence the 1
            // taken off below: in a tab of 900, a line from 100 to 799 leaves 100 pixels on both
            // sides.
            for (QWidget* w : ligne) zone |= QRect(w->mapTo(&tab, QPoint(0, 0)), w->size());
            // As much room on either side of the line, within a pixel of rounding.
            EXPECT_LE(std::abs(zone.left() - (largeur - 1 - zone.right())), 1) << cas.toStdString();
            if (basPrecedent >= 0) {
                // bottom() is also the last pixel inside, so a line ending at 39 and the next one
                // starting at 48 are 48 - 39 - 1 = 8 pixels apart.
                EXPECT_EQ(zone.top() - basPrecedent - 1, 8) << cas.toStdString();
            }
            basPrecedent = zone.bottom();
        }
        EXPECT_GT(tab.table()->mapTo(&tab, QPoint(0, 0)).y(), basPrecedent) << cas.toStdString();
        capturer(&tab, QStringLiteral("stock_barre_outils_") + (largeur == large ? QStringLiteral("large") : cas));
    }
    // These counts show that the bar really wrapped: the checks on each line would hold just as
    // well if the three widths had produced a single line.
    EXPECT_EQ(lignesParLargeur[large], 1);
    EXPECT_GE(lignesParLargeur[900], 2);
    EXPECT_GT(lignesParLargeur[420], lignesParLargeur[900]);
}

// The filter chips come and go with the stock, and the count changes, on their own line under
// the tool bar: "+ Nouveau produit" and every other control of the bar keep their place,
// from no chip to all three, at every width; the chips stay whole inside the tab, above the
// table.
TEST_F(EcranStock, BarreDOutilsFixeQuandLesPucesChangent)
{
    connecter("super_admin");
    OngletComplet o(s.auth);
    StockActuelTab& tab = o.tab;
    const QStringList controles = {"champRecherche", "choixCategorie", "boutonNouveauProduit", "boutonCategories",
                                   "boutonEtages", "boutonColonnes", "boutonTransfert", "boutonColonnesPdf",
                                   "boutonImprimer", "boutonSelection"};
    const auto produit = [](int id, const char* nom, double boutique) {
        StockProduit p;
        p.id = id;
        p.nom = QString::fromUtf8(nom);
        p.categorie = QStringLiteral("Bières");
        p.stock_actuel = boutique;
        // The threshold that separates the states: 3 is below it and raises the alert, -2 is out
        // of stock and 40 is in stock.
        p.stock_minimum = 5;
        p.pv_standard = 800;
        return p;
    };
    // No product, then products in stock, then in every state, then many more of them.
    QList<QList<StockProduit>> catalogues = {
        {},
        {produit(1, "Castel", 40)},
        {produit(1, "Castel", 3), produit(2, "Flag", -2), produit(3, "Youki", 40)},
    };
    QList<StockProduit> beaucoup;
    // The remainder by 3 gives stocks of 0, 2 and 50 in turn, so 40 products fall in each state.
    // The ids run from 10 to 129 without a repeat.
    for (int i = 0; i < 120; ++i) beaucoup << produit(10 + i, "Bière", i % 3 == 0 ? 0 : i % 3 == 1 ? 2 : 50);
    catalogues << beaucoup;
    const QStringList puces = {"puceAlerte", "puceRupture", "puceEnStock"};
    for (const int largeur : {1366, 900, 420}) {
        tab.resize(largeur, 600);
        tab.show();
        // Emptied for each width, since the bar wraps differently; positions are compared only
        // between catalogues shown at the same width.
        QMap<QString, QRect> places;
        for (qsizetype c = 0; c < catalogues.size(); ++c) {
            const QString cas = QStringLiteral("%1 px, catalogue %2").arg(largeur).arg(c);
            DonneesStockActuel d;
            d.produits = catalogues.at(c);
            d.options = {.magasinActif = true, .venteAuPoidsActive = true};
            tab.setDonnees(d);
            QCoreApplication::processEvents();
            tab.layout()->activate();
            for (const QString& nom : controles) {
                auto* w = tab.findChild<QWidget*>(nom);
                ASSERT_NE(w, nullptr) << nom.toStdString();
                const QRect r(w->mapTo(&tab, QPoint(0, 0)), w->size());
                // The empty catalogue sets the reference, and the three others are compared with
                // it. At c = 0 the comparison that follows is between equal values.
                if (c == 0) places[nom] = r;
                EXPECT_EQ(r, places.value(nom)) << nom.toStdString() << ", " << cas.toStdString();
            }
            int visibles = 0;
            for (const QString& nom : puces) {
                auto* w = tab.findChild<QWidget*>(nom);
                // A chip that is hidden has no place to check; the count after the loop makes sure
                // that the right number of them was shown.
                if (!w->isVisible()) continue;
                ++visibles;
                const QRect r(w->mapTo(&tab, QPoint(0, 0)), w->size());
                EXPECT_TRUE(tab.rect().contains(r)) << nom.toStdString() << ", " << cas.toStdString();
                EXPECT_LT(r.bottom(), tab.table()->mapTo(&tab, QPoint(0, 0)).y()) << nom.toStdString();
            }
            // No product gives no chip, a single product in stock gives one, and the two
            // catalogues that hold the three states give all three.
            EXPECT_EQ(visibles, c == 0 ? 0 : c == 1 ? 1 : 3) << cas.toStdString();
            if (largeur == 900 && (c == 0 || c == 2))
                capturer(&tab, QStringLiteral("stock_barre_puces_%1").arg(c));
        }
    }
}

// The selection bar with a selection (every control shown) wraps in a narrow tab rather than
// widening it, and its red button follows a change of theme.
TEST_F(EcranStock, BarreDeSelectionEnrouleeEtSuitLeTheme)
{
    connecter("super_admin");
    OngletComplet o(s.auth);
    StockActuelTab& tab = o.tab;
    // The mode is entered before the rows are taken, so the bar is measured with its three
    // products selected, the state in which the buttons that act on a selection are shown.
    tab.basculerModeSelection();
    tab.toutSelectionner();
    const QStringList noms = {"nbSelection", "boutonToutSelectionner", "boutonDeselectionner", "boutonAssigner",
                              "boutonSupprimerSelection"};
    for (const int largeur : {900, 420}) {
        tab.resize(largeur, 600);
        tab.show();
        QCoreApplication::processEvents();
        tab.layout()->activate();
        ASSERT_EQ(tab.width(), largeur);
        QList<QRect> zones;
        for (const QString& nom : noms) {
            auto* w = tab.findChild<QWidget*>(nom);
            ASSERT_NE(w, nullptr) << nom.toStdString();
            EXPECT_TRUE(w->isVisible()) << nom.toStdString() << " à " << largeur;
            const QRect r(w->mapTo(&tab, QPoint(0, 0)), w->size());
            EXPECT_TRUE(tab.rect().contains(r)) << nom.toStdString() << " à " << largeur;
            // Tells wrapping from squeezing: a control pushed below its minimum would still fit
            // inside the tab, but its text would be cut.
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << nom.toStdString() << " à " << largeur;
            for (const QRect& autre : zones) EXPECT_FALSE(r.intersects(autre)) << nom.toStdString() << " à " << largeur;
            zones << r;
        }
        capturer(&tab, QStringLiteral("stock_barre_selection_%1").arg(largeur));
    }

    auto* supprimer = tab.findChild<QPushButton*>("boutonSupprimerSelection");
    // Goes through the dark theme and then the light one, so at least one of the two is a real
    // change whatever the theme was before. The theme belongs to the whole application, and this
    // order leaves the light one for what runs next.
    for (const bool sombre : {true, false}) {
        AppTheme::appliquer(sombre);
        QCoreApplication::processEvents();
        // Compares with the error colour of the theme just applied, so a style sheet built once
        // and kept would fail after the change.
        EXPECT_TRUE(supprimer->styleSheet().contains(AppTheme::courant().erreur.name())) << sombre;
    }
}

// The three price headers: their label with "(FCFA)" under it in smaller type than the
// header's bold, both lines right-aligned in the section, read from the header as drawn.
TEST_F(EcranStock, EntetesDePrixEnDeuxTailles)
{
    connecter("super_admin");
    OngletComplet o(s.auth);
    StockActuelTab& tab = o.tab;
    tab.resize(1400, 600);
    tab.show();
    QCoreApplication::processEvents();
    QHeaderView* entete = tab.table()->horizontalHeader();
    QFont gras = entete->font();
    gras.setBold(true);
    // Width that "(FCFA)" would take in the header's bold at full size, the reference for the
    // smaller line measured in the picture.
    const int largeurPleine = QFontMetrics(gras).boundingRect(QStringLiteral("(FCFA)")).width();

    QStringList prix;
    for (int i = 0; i < tab.modele().columnCount(); ++i) {
        const QString texte = tab.modele().headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!texte.endsWith(QStringLiteral("\n(FCFA)"))) continue;
        prix << texte.section(QLatin1Char('\n'), 0, 0);
        // Brings the column into view first: the picture holds only what the header shows, and the
        // position of the section is relative to that visible part.
        tab.table()->scrollTo(tab.table()->model()->index(0, i));
        QCoreApplication::processEvents();
        const QImage image = entete->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect section(entete->sectionViewportPosition(i), 0, entete->sectionSize(i), entete->height());
        ASSERT_TRUE(image.rect().contains(section)) << texte.toStdString();
        // Taken from the corner of the section, where no text is drawn, so the test does not
        // depend on the theme's colours.
        const QColor fond = image.pixelColor(section.left() + 1, section.top() + 1);
        // The bands of rows with ink, each with its left and right ends.
        struct Bande {
            int haut, bas, gauche, droite;
        };
        QList<Bande> bandes;
        for (int y = section.top(); y <= section.bottom(); ++y) {
            // Start values that any inked pixel replaces. If droite is still -1 at the end of the
            // row, the row is blank and is skipped.
            int gauche = INT_MAX, droite = -1;
            for (int x = section.left(); x <= section.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The three colour differences are added, up to 765, and more than 150 counts as
                // ink. The pale pixels that smoothing leaves at the edge of letters stay under it
                // and do not widen the measure.
                if (std::abs(c.red() - fond.red()) + std::abs(c.green() - fond.green()) + std::abs(c.blue() - fond.blue()) > 150)
                    gauche = std::min(gauche, x), droite = std::max(droite, x);
            }
            if (droite < 0) continue;
            // A row that directly follows the last inked one extends its band, and a blank row in
            // between starts another. The two lines of the title thus give two bands; the dot of
            // an "i" makes no band of its own, because taller letters have ink in the blank rows
            // under it.
            if (!bandes.isEmpty() && bandes.last().bas == y - 1) {
                Bande& b = bandes.last();
                b.bas = y, b.gauche = std::min(b.gauche, gauche), b.droite = std::max(b.droite, droite);
            } else {
                bandes.append({y, y, gauche, droite});
            }
        }
        ASSERT_EQ(bandes.size(), 2) << texte.toStdString();
        const int largeurFcfa = bandes.at(1).droite - bandes.at(1).gauche + 1;
        // Under 90 % of the full width, written with whole numbers: for a full width of 50, 44
        // passes (440 < 450) and 45 does not.
        EXPECT_LT(largeurFcfa * 10, largeurPleine * 9) << texte.toStdString() << " : " << largeurFcfa << " / " << largeurPleine;
        // Both lines end at the same place within 2 pixels, since the last letters and the
        // parenthesis do not fill their cells equally. The next two checks place that end near the
        // right edge and leave the left one free.
        EXPECT_LE(std::abs(bandes.at(0).droite - bandes.at(1).droite), 2) << texte.toStdString();
        EXPECT_GE(bandes.at(0).droite, section.right() - 12) << texte.toStdString();
        EXPECT_GT(bandes.at(0).gauche, section.left() + 6) << texte.toStdString();
    }
    // Proves that the loop met the three price columns, in this order. With no title ending in
    // "(FCFA)" it would have checked nothing.
    EXPECT_EQ(prix, (QStringList{"P.A", "Standard", "Grossiste"}));
    capturer(entete, "stock_entetes_prix");
}

// A load that fails after a newer one started leaves the newer one's wait in place: the
// spinner stays until the newer load ends.
TEST_F(EcranStock, EchecDUnChargementPlusAncienGardeLAttente)
{
    connecter("super_admin");
    produit("Castel", 3);
    StockScreen& e = ouvrir();
    // Each running load has a watcher that is a direct child of the screen, so their number tells
    // how many loads have not yet been handed over.
    const auto taches = [&] { return e.findChildren<QFutureWatcherBase*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    const qsizetype avant = taches();
    auto ancien = std::make_shared<QSemaphore>();
    auto recent = std::make_shared<QSemaphore>();
    // The semaphore starts at 0, so the load stays blocked until the test releases it, then fails.
    // It is captured by value and thus lives as long as the function that waits on it.
    e.setLectureCatalogue([ancien](StockService&) -> std::optional<StockService::DonneesStock> {
        ancien->acquire();
        throw std::runtime_error("connexion perdue");
    });
    e.charger(false);
    e.setLectureCatalogue([recent](StockService& service) {
        recent->acquire();
        return service.getData();
    });
    e.charger(false);
    // Only later loads are affected: the two under way keep the function they were started with,
    // which is what lets each have its own semaphore.
    e.setLectureCatalogue({});
    ASSERT_EQ(taches(), avant + 2);

    ancien->release();
    ATTENDRE(taches() == avant + 1); // the older load's failure was handed to the screen
    EXPECT_TRUE(e.chargement());
    EXPECT_TRUE(e.findChild<QWidget*>("chargementStock")->isVisible());
    capturer(&e, "stock_attente_apres_echec_ancien");

    // Noted while the newer load is still blocked, so its arrival is certain to be counted after
    // this. The failed load has added nothing to wait for.
    const int appliques = e.chargementsAppliques();
    recent->release();
    attendreRechargement(appliques);
    EXPECT_FALSE(e.chargement());
    EXPECT_FALSE(e.findChild<QWidget*>("chargementStock")->isVisible());
    EXPECT_TRUE(trouver("Castel").has_value());
}

TEST_F(EcranStock, MenuSelonLesDroits)
{
    // The code 1001 opens the stock tab. With 1010 as the only other right, the row's menu is left
    // with the deletion, where a super_admin saw four entries, and the buttons for selecting and
    // creating are hidden.
    connecter("caissier", {1001, 1010});
    produit("Castel", 3);
    StockScreen& e = ouvrir();
    StockActuelTab* tab = e.ongletStock();
    tab->showActionsMenu(*trouver("Castel"), e.mapToGlobal(QPoint(200, 200)));
    auto* menu = tab->findChild<QMenu*>("menuActions");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Supprimer");
    EXPECT_FALSE(tab->findChild<QPushButton*>("boutonSelection")->isVisible());
    EXPECT_FALSE(tab->findChild<QPushButton*>("boutonNouveauProduit")->isVisible());
    capturer(&e, "stock_table_droits_restreints");
}

// The list's print flow: choice, build off the GUI thread, preview, save where chosen.
TEST_F(EcranStock, ApercuEtEnregistrementDeLaListe)
{
    connecter("super_admin");
    produit("Castel", 3, 650);
    produit("Youki", 40, 0);
    StockScreen& e = ouvrir();
    StockActuelTab* tab = e.ongletStock();
    // Limits the printed list to the two products of this test, whatever else the catalogue holds.
    tab->setRecherche("essai ecran");
    tab->imprimerListe();
    QPushButton* apercu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The button carries no object name to search by, so it is recognised by its text. Only a
        // visible one counts, and the loop waits for the choice to open.
        for (QPushButton* b : e.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Aperçu") && b->isVisible()) apercu = b;
        return apercu != nullptr;
    }, 5000));
    apercu->click();
    QDialog* dialogue = nullptr;
    // The preview appears once the document has been built, hence a longer limit than for the
    // other dialogs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialogue = tab->findChild<QDialog*>("apercuStock")) != nullptr; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* attente = tab->findChild<QDialog*>("attenteGeneration");
        return !attente || !attente->isVisible();
    }, 2000));
    // Leaves the preview time to draw its page before the capture.
    QTest::qWait(500);
    capturer(dialogue, "stock_apercu_liste");

    QTemporaryDir dossier;
    // Opens the file dialog from the preview, checks the proposed name, then accepts the given
    // path. It is called twice, so it looks for a visible dialog and not for the first by that
    // name, which could be the one already used.
    auto enregistrerSous = [&](const QString& chemin) {
        dialogue->findChild<QToolButton*>("boutonEnregistrerPdf")->click();
        QFileDialog* choix = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QFileDialog* d : e.findChildren<QFileDialog*>("choixFichierPdf"))
                if (d->isVisible()) choix = d;
            return choix != nullptr;
        }, 5000));
        EXPECT_TRUE(choix->selectedFiles().value(0).contains(QRegularExpression("stock_produits_\\d{8}_\\d{4}\\.pdf$")));
        choix->selectFile(chemin);
        // Called through the meta-object because accept() is protected in QFileDialog, so the test
        // cannot call it directly.
        QMetaObject::invokeMethod(choix, "accept");
    };
    const QString chemin = dossier.path() + "/liste.pdf";
    enregistrerSous(chemin);
    // Read right after the dialog is accepted, without a wait, so the file has to be written
    // before the call returns. The size rules out a file that was created but left empty.
    EXPECT_TRUE(QFile(chemin).size() > 1000);
    EXPECT_EQ(dernierMessage(), "PDF enregistré : " + chemin);
    // The folder "absent" was never created, so the file cannot be opened, and the screen has to
    // say so and not announce a saved file.
    enregistrerSous(dossier.path() + "/absent/liste.pdf");
    EXPECT_EQ(dernierMessage(), "Impossible d'enregistrer le PDF.");
}

TEST_F(EcranStock, ProduitsBientotPerimesAuxDeuxLargeurs)
{
    // Fixes the time at ten in the morning, so the remaining duration does not change with the
    // hour of the run. The date stays the real one, and the expiry dates below are counted from
    // it.
    Horloge::fixer(QDateTime(QDate::currentDate(), QTime(10, 0)));
    StockProduit p;
    p.nom = QStringLiteral("Castel 65 cl");
    p.unite = QStringLiteral("litre");
    p.stock_actuel = 1234.5;
    p.date_peremption_boutique = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
    p.date_peremption_magasin = QDateTime(QDate::currentDate().addDays(2), QTime(0, 0));
    // The two sides of the limit: at 699 the tab is in its narrow form and at 700 in its wide one.
    // The texts have to be the same in both.
    for (int largeur : {699, 700}) {
        ProduitsPerimesTab tab({p}, true, 7);
        tab.resize(largeur, 400);
        tab.show();
        EXPECT_EQ(tab.large(), largeur >= 700);
        // The thousands are separated by a non-breaking space and the decimals by a comma, so an
        // ordinary space would fail the comparison.
        EXPECT_EQ(tab.findChild<QLabel*>("quantite_Boutique")->text(), QString::fromUtf8("1\u00a0234,5 litre en stock"));
        EXPECT_TRUE(tab.findChild<QLabel*>("date_Boutique")->text().contains("(dépassé)"));
        EXPECT_TRUE(tab.findChild<QLabel*>("date_Magasin")->text().contains("(1j)")); // 1 day 14 hours
        capturer(&tab, QStringLiteral("stock_perimes_%1").arg(largeur));
    }
    ProduitsPerimesTab vide({}, false, 7);
    EXPECT_TRUE(vide.findChild<QLabel*>("aucunPerime"));
    // The fixed time is shared by the whole process, so the real clock is put back for the tests
    // that follow.
    Horloge::reinitialiser();
}

} // namespace
