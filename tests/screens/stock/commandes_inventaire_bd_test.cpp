/*
 * Runs the shop count commands against a test database, through the stock screen's own dialogs,
 * and checks both what the screen says and what the tables hold. A test inserts its products,
 * opens a screen, triggers a command, clicks the confirming button and waits for the screen's load
 * counter to move before reading the rows back. The fixture holds one connection, one set of
 * services and a screen, and can add a second set that plays another station on the same tables.
 * Test rows are recognised by a name prefix or a login, and that is how they are removed before
 * and after each test.
 */
#include "screens/stock/stock_screen.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/onglets/commandes_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// The accounts' rows hold the hash of this text and the logins pass the text itself, so both uses
// must keep reading this one constant.
const QString motDePasse = QStringLiteral("Inventaire-Essai 7");

// Declaration order matters in this fixture: the services are built from the connection and the
// screens from the services, so each must be released before what it stands on.
class CommandesInventaireBd : public ::testing::Test {
protected:
    // The connection has to be up before anything else. Cleaning comes next, so that rows left by
    // an interrupted run do not clash with the account inserted further down.
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        // Read before a test overwrites it, so that TearDown can put it back.
        magasinAvant = valeur("SELECT magasin_actif FROM boutiques ORDER BY id LIMIT 1");
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
            "VALUES ('Essai', 'Awa', 'essai_inventaire_admin', :mdp, 'admin', 1)",
            {{"mdp", MotDePasse::hacher(motDePasse)}});
        // The login goes through the same service object the screen receives, so the commands run
        // under this account's session.
        ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_inventaire_admin"), motDePasse).success);
    }
    // The order is strict: screens first, then the wait for their tasks, then the second station's
    // services and its connection. Releasing a connection earlier would pull it from under a save
    // still in progress. The rows go last, when nothing can write them again.
    void TearDown() override
    {
        ecran.reset();
        ecranB.reset();
        attendreFinTaches(); // the screens' last saves may still be using their connections
        sB.reset();
        dbB.reset();
        nettoyer();
        // An empty saved value (no shop row, or a NULL) is written back as 0. The update has no
        // WHERE clause, so the value read from the first shop goes to every shop row.
        sql("UPDATE boutiques SET magasin_actif = :m", {{"m", magasinAvant.isEmpty() ? QStringLiteral("0") : magasinAvant}});
    }
    // A second station: its own connection and services, another user logged in.
    void posteB()
    {
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
            "VALUES ('Essai', 'Binta', 'essai_inventaire_admin_b', :mdp, 'admin', 1)",
            {{"mdp", MotDePasse::hacher(motDePasse)}});
        dbB = std::make_unique<DatabaseServiceTest>();
        dbB->init(ServeurTest::actuel().motDePasseUtilisateur);
        // An ASSERT here leaves this helper but not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a null second
        // station.
        ASSERT_TRUE(dbB->connecte());
        sB = std::make_unique<ServicesEcranTest>(*dbB);
        ASSERT_TRUE(sB->auth.connecter(QStringLiteral("essai_inventaire_admin_b"), motDePasse).success);
    }
    // Opens a screen on the given services and hands over its ownership. A load that takes too
    // long is recorded as a failure, but the screen is still returned.
    std::unique_ptr<StockScreen> ouvrirEcran(ServicesEcranTest& services)
    {
        auto e = std::make_unique<StockScreen>(services.services, 0);
        e->resize(1200, 800);
        e->show();
        // Both conditions are needed: a screen that has not begun its first load is not loading
        // either, so the applied-load count must also have left 0.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !e->chargement() && e->chargementsAppliques() > 0; }, 10000));
        return e;
    }
    // Rows are found through one another: the product name leads to the count lines, and those
    // lead to the inventories. The products must therefore be deleted after the inventories and
    // the stock movements, otherwise the subqueries would find nothing and leave rows behind.
    void nettoyer()
    {
        sql("DELETE FROM inventaires WHERE id IN (SELECT inventaire_id FROM lignes_inventaire WHERE boisson_id IN "
            "(SELECT id FROM tarifs WHERE nom LIKE 'ESSAI INVENTAIRE %'))");
        sql("DELETE FROM mouvements_stock WHERE boisson_id IN (SELECT id FROM tarifs WHERE nom LIKE 'ESSAI INVENTAIRE %')");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI INVENTAIRE %'");
        sql("DELETE FROM utilisateurs WHERE login IN ('essai_inventaire_admin', 'essai_inventaire_admin_b')");
    }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    // Returns the first column of the first row as text. No row and a NULL both give an empty
    // string, which toInt() then turns into 0, so callers test for an empty text or for an id
    // above 0.
    QString valeur(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? QString() : r.rows.first().valeur(0).value_or(QString());
    }
    void cliquer(const QString& texte) { cliquer(ecran.get(), texte); }
    // Clicks the first visible button whose text matches exactly, polling for up to 5 seconds
    // because dialogs may appear late. The click is made after the wait, outside the polled
    // lambda, so the action it starts does not run inside the poll.
    void cliquer(QWidget* poste, const QString& texte)
    {
        QAbstractButton* trouve = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The assignment is part of the return expression: it stores the button and yields
                // true in one step, which ends the wait.
                for (QAbstractButton* b : poste->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->text() == texte) return (trouve = b) != nullptr;
                return false;
            },
            5000))
            << texte.toStdString();
        trouve->click();
    }
    // Searches the top-level window, so bars attached above the screen are found too. The list is
    // walked from its end so that the latest visible bar wins over older ones. A null argument
    // means the first station's screen, and an empty result means no bar is showing.
    QString dernierMessage(QWidget* poste = nullptr)
    {
        const QList<SnackBar*> barres = (poste ? poste : ecran.get())->window()->findChildren<SnackBar*>();
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }

    RacineTest racine;
    DatabaseServiceTest db;
    // Must stay below the connection: members are built in declaration order, and this one takes a
    // reference to it.
    ServicesEcranTest s{db};
    std::unique_ptr<StockScreen> ecran;
    QString magasinAvant;
    // The second station's members stay null until posteB() has run. Tests with a single station
    // leave them so, and resetting a null pointer in TearDown does nothing.
    std::unique_ptr<DatabaseServiceTest> dbB;
    std::unique_ptr<ServicesEcranTest> sB;
    std::unique_ptr<StockScreen> ecranB;
};

} // namespace

// Follows one product through the whole cycle: created with 10 in stock, counted at 7.5, then
// closed, which must leave 7.5 in stock and a movement that refers to the inventory.
TEST_F(CommandesInventaireBd, CreerCompterEtCloturerUnInventaireBoutique)
{
    const QString id = QString::number(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
                                           "VALUES ('ESSAI INVENTAIRE Bière', 'Bières', 500, 1000, 10)")
                                           .lastInsertID);
    ecran = std::make_unique<StockScreen>(s.services, 0);
    ecran->resize(1200, 800);
    ecran->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 10000));

    // The counter is read before the command and the wait looks for a higher value. Read
    // afterwards, it could already include the reload, and the wait would run out.
    int avant = ecran->chargementsAppliques();
    ecran->creerInventaire();
    cliquer(QStringLiteral("Créer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Inventaire créé — saisissez les quantités comptées"));
    const QString inventaireId =
        valeur("SELECT inventaire_id FROM lignes_inventaire WHERE boisson_id = :id", {{"id", id}});
    // An empty id means the creation wrote no line for this product, and the later steps would
    // then work on inventory 0.
    ASSERT_FALSE(inventaireId.isEmpty());

    // The count entry over the loaded inventory saves "7,5" as 7.5.
    StockInventaire inventaire;
    // The inventory is filled by hand with just what the dialog and the closing need here: its id,
    // the line's id and the theoretical stock. The other fields keep their defaults.
    inventaire.id = inventaireId.toInt();
    inventaire.lignes.append(StockInventaireLigne{});
    inventaire.lignes[0].id = valeur("SELECT id FROM lignes_inventaire WHERE boisson_id = :id", {{"id", id}}).toInt();
    inventaire.lignes[0].stock_theorique = 10;
    ecran->showSaisieInventaire(inventaire);
    SaisieInventaire* saisie = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (saisie = ecran->findChild<SaisieInventaire*>()) != nullptr; }, 2000));
    saisie->modele()->setTexte(inventaire.lignes[0].id, QStringLiteral("7,5"));
    saisie->saveLigne(inventaire.lignes[0].id);
    // Typing alone does not raise this count, as the refused save in the next test shows, so
    // reaching 1 means the save has come back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saisie->modele()->nbSaisies() == 1; }, 10000));
    capturer(saisie, QStringLiteral("saisie_inventaire_bd"));
    avant = ecran->chargementsAppliques();
    // Leaving the count entry makes the screen reload. That reload is waited for here, otherwise
    // it could be mistaken for the one that follows the closing.
    saisie->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));

    // The save went to the database, not to this local copy. The line is marked as counted by hand
    // so that the confirmation text announces one article.
    inventaire.lignes[0].stock_reel = 7.5;
    avant = ecran->chargementsAppliques();
    ecran->cloturerInventaire(inventaire);
    // The box is looked up with no wait, so the command must create it before returning and must
    // not block on it.
    QMessageBox* boite = ecran->findChild<QMessageBox*>();
    ASSERT_TRUE(boite);
    EXPECT_EQ(boite->text(), commandes_inventaire::texteCloture(1));
    cliquer(QStringLiteral("Clôturer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Inventaire clôturé — stock mis à jour"));
    EXPECT_EQ(valeur("SELECT statut FROM inventaires WHERE id = :id", {{"id", inventaireId}}), QStringLiteral("cloture"));
    // The theoretical 10 and the counted 7.5 differ by -2.5, and 10 - 2.5 gives the expected
    // stock.
    EXPECT_DOUBLE_EQ(valeur("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", id}}).toDouble(), 7.5);
    EXPECT_EQ(valeur("SELECT reference FROM mouvements_stock WHERE boisson_id = :id AND type_mouvement = 'inventaire'", {{"id", id}}),
              QStringLiteral("INV-") + inventaireId);
}

// Two stations share one inventory: B has the count entry open while A closes it. The line B saved
// before the closing must reach the stock, and the one it saves afterwards must change nothing.
TEST_F(CommandesInventaireBd, DeuxPostesUnCompteApresLaClotureEstRefuse)
{
    // Sets a known starting value, since the one found in the database depends on what was there
    // before; TearDown restores it.
    sql("UPDATE boutiques SET magasin_actif = 0");
    const QString compte = QString::number(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
                                               "VALUES ('ESSAI INVENTAIRE Compté', 'Bières', 500, 1000, 10)")
                                               .lastInsertID);
    const QString tardif = QString::number(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
                                               "VALUES ('ESSAI INVENTAIRE Tardif', 'Bières', 500, 1000, 10)")
                                               .lastInsertID);
    ASSERT_NO_FATAL_FAILURE(posteB());
    ecran = ouvrirEcran(s);
    ecranB = ouvrirEcran(*sB);

    // Station A starts the shop count.
    int avant = ecran->chargementsAppliques();
    ecran->creerInventaire();
    cliquer(QStringLiteral("Créer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));
    StockInventaire inventaire;
    inventaire.id = valeur("SELECT inventaire_id FROM lignes_inventaire WHERE boisson_id = :id", {{"id", compte}}).toInt();
    // A missing line reads as an empty text, so as id 0, which this check stops.
    ASSERT_GT(inventaire.id, 0);
    for (const QString& produit : {compte, tardif}) {
        StockInventaireLigne l;
        l.id = valeur("SELECT id FROM lignes_inventaire WHERE inventaire_id = :i AND boisson_id = :p",
                      {{"i", inventaire.id}, {"p", produit}})
                   .toInt();
        l.produit_id = produit.toInt();
        l.stock_theorique = 10;
        inventaire.lignes.append(l);
    }
    const int ligneComptee = inventaire.lignes[0].id;
    const int ligneTardive = inventaire.lignes[1].id;

    // Station B counts one line, then station A closes the count under it.
    ecranB->showSaisieInventaire(inventaire);
    SaisieInventaire* saisie = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (saisie = ecranB->findChild<SaisieInventaire*>()) != nullptr; }, 2000));
    // B counts 8 against a theoretical 10, so the closing has to bring this product down by 2.
    saisie->modele()->setTexte(ligneComptee, QStringLiteral("8"));
    saisie->saveLigne(ligneComptee);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saisie->modele()->nbSaisies() == 1; }, 10000));

    // A's copy knows nothing of B's save, so the counted value is entered by hand before A closes.
    inventaire.lignes[0].stock_reel = 8;
    avant = ecran->chargementsAppliques();
    // B's count entry is still open at this point and is not told of the closing, which is the
    // situation under test.
    ecran->cloturerInventaire(inventaire);
    cliquer(QStringLiteral("Clôturer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Inventaire clôturé — stock mis à jour"));

    // B's next save is refused: its line stays uncounted, the typed text stays, nothing is written.
    saisie->modele()->setTexte(ligneTardive, QStringLiteral("7"));
    saisie->saveLigne(ligneTardive);
    // The save must first be seen in progress. Without this check the next wait could succeed at
    // once on a save that had not started.
    ASSERT_TRUE(saisie->modele()->enregistrement(ligneTardive));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saisie->modele()->enregistrement(ligneTardive); }, 10000));
    // Still 1: the line saved before the closing counts, the refused one does not.
    EXPECT_EQ(saisie->modele()->nbSaisies(), 1);
    EXPECT_EQ(saisie->modele()->texte(ligneTardive), QStringLiteral("7"));
    capturer(saisie, QStringLiteral("saisie_inventaire_apres_cloture"));
    // The row is matched on both columns being NULL, so a count of 1 shows that neither the
    // quantity nor the difference was written.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM lignes_inventaire WHERE id = :id AND stock_reel IS NULL AND ecart IS NULL",
                     {{"id", ligneTardive}}),
              QStringLiteral("1"));
    // Adding 0 makes the server return a number whatever form the column is stored in. The late
    // product keeps its original 10.
    EXPECT_EQ(valeur("SELECT stock_actuel + 0 FROM tarifs WHERE id = :id", {{"id", tardif}}).toDouble(), 10);
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM mouvements_stock WHERE boisson_id = :id", {{"id", tardif}}), QStringLiteral("0"));
    // The line counted before the closing was applied, once.
    EXPECT_EQ(valeur("SELECT stock_actuel + 0 FROM tarifs WHERE id = :id", {{"id", compte}}).toDouble(), 8);
    // GROUP_CONCAT joins all the references of the product, so a closing applied twice would give
    // the reference twice, separated by a comma, and fail the comparison.
    EXPECT_EQ(valeur("SELECT GROUP_CONCAT(reference) FROM mouvements_stock WHERE boisson_id = :id", {{"id", compte}}),
              QStringLiteral("INV-") + QString::number(inventaire.id));
    // B's reload after leaving the dialog is awaited, so the test does not end with that load
    // still running.
    avant = ecranB->chargementsAppliques();
    saisie->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecranB->chargementsAppliques() > avant; }, 10000));
}

// Two stations confirm the creation of a shop count at the same moment. One must win, the other
// must get an error, and a single inventory may remain.
TEST_F(CommandesInventaireBd, DeuxPostesCreentUnInventaireBoutiqueEnMemeTemps)
{
    sql("UPDATE boutiques SET magasin_actif = 0");
    sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
        "VALUES ('ESSAI INVENTAIRE Simultané', 'Bières', 500, 1000, 4)");
    // A shop count already open would prevent both creations, so the test stops here if there is
    // one. An inventory with no origin is counted as a shop one.
    ASSERT_EQ(valeur("SELECT COUNT(*) FROM inventaires WHERE statut = 'en_cours' "
                     "AND COALESCE(origine_stock, 'boutique') = 'boutique'"),
              QStringLiteral("0"));
    // Highest id before the race, or 0 in an empty table. Rows above it were added during the
    // test.
    const QString dernierId = valeur("SELECT COALESCE(MAX(id), 0) FROM inventaires");
    ASSERT_NO_FATAL_FAILURE(posteB());
    ecran = ouvrirEcran(s);
    ecranB = ouvrirEcran(*sB);

    // Both screens saw no count in progress: both offer the creation and both confirm at once.
    ecran->creerInventaire();
    ecranB->creerInventaire();
    QPushButton* creerA = nullptr;
    QPushButton* creerB = nullptr;
    // Both buttons are located before either is clicked. Going through cliquer() could run the
    // event loop between the two clicks and let the first creation finish, which would remove the
    // race.
    for (auto [poste, bouton] : {std::pair{ecran.get(), &creerA}, std::pair{ecranB.get(), &creerB}})
        for (QPushButton* b : poste->findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && b->text() == QStringLiteral("Créer")) *bouton = b;
    ASSERT_TRUE(creerA && creerB);
    creerA->click();
    creerB->click();

    // The two answers may arrive in any order, so the wait ends when each screen shows a message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dernierMessage().isEmpty() && !dernierMessage(ecranB.get()).isEmpty(); }, 15000));
    QStringList messages{dernierMessage(), dernierMessage(ecranB.get())};
    // Either station may win. Sorting puts "Erreur" before "Inventaire" whichever screen showed
    // it.
    messages.sort();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Erreur lors de la création"),
                                     QStringLiteral("Inventaire créé — saisissez les quantités comptées")}));
    // Checked in two ways: one row was added, and one shop count is open. The loser left neither a
    // second inventory nor a closed one.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM inventaires WHERE id > :id", {{"id", dernierId}}), QStringLiteral("1"));
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM inventaires WHERE statut = 'en_cours' "
                     "AND COALESCE(origine_stock, 'boutique') = 'boutique'"),
              QStringLiteral("1"));
}

// A closing whose answer is lost: the screen offers "Réessayer", which finds the inventory
// closed and says so as done; the stock moved once.
TEST_F(CommandesInventaireBd, ClotureIssueInconnueRetrouveeFaite)
{
    sql("UPDATE boutiques SET magasin_actif = 0");
    const QString id = QString::number(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
                                           "VALUES ('ESSAI INVENTAIRE Bière', 'Bières', 500, 1000, 10)")
                                           .lastInsertID);
    ecran = ouvrirEcran(s);
    const SessionAuth session = s.auth.session();
    // The count is prepared by calling the service directly, since the dialogs that create and
    // fill it are covered by other tests.
    const std::optional<int> inv = ecran->service().creerInventaire(session, QStringLiteral("boutique"));
    ASSERT_TRUE(inv);
    const int ligne = valeur("SELECT id FROM lignes_inventaire WHERE inventaire_id = :i AND boisson_id = :p",
                             {{"i", *inv}, {"p", id}})
                          .toInt();
    // Counts 6 against a theoretical 10, so a closing applied once lowers the stock by 4.
    ASSERT_TRUE(ecran->service().majLigneInventaire(session, ligne, 6));

    const EcrituresStock vraies = ecran->ecritures();
    EcrituresStock fausses = vraies;
    std::atomic<int> appels{0};
    // Stands in for the closing command. It keeps its own copy of the real commands, while the
    // call counter is the test's local variable, made atomic so that it can be raised from a task
    // and read here.
    fausses.cloturer = [&, vraies](const SessionAuth& s, int inventaireId) {
        // The real closing runs before the exception is thrown, so the database is already updated
        // when the screen is told that the outcome is unknown. Throwing first would test a closing
        // that did not happen.
        const StockService::Cloture c = vraies.cloturer(s, inventaireId);
        if (++appels == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return c;
    };
    ecran->setEcritures(fausses);
    StockInventaire inventaire;
    // The id is enough: the counted 6 is already in the database and this copy carries no lines.
    inventaire.id = *inv;
    ecran->cloturerInventaire(inventaire);
    cliquer(QStringLiteral("Clôturer"));
    QDialog* boite = nullptr;
    // The dialog is found by its object name, and it must also be visible, since its button is
    // clicked next.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (boite = ecran->findChild<QDialog*>(QStringLiteral("dialogueIssueInconnue"))) && boite->isVisible(); },
        10000));
    const int avant = ecran->chargementsAppliques();
    boite->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));
    // This text differs from the one of an ordinary closing, which shows that the second call met
    // an inventory already closed.
    EXPECT_EQ(dernierMessage(), QStringLiteral("Cet inventaire est déjà clôturé."));
    // One call whose answer was lost and one retry, but a single movement and a stock of 10 - 4 =
    // 6.
    EXPECT_EQ(appels.load(), 2);
    EXPECT_DOUBLE_EQ(valeur("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", id}}).toDouble(), 6);
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM mouvements_stock WHERE boisson_id = :id", {{"id", id}}), QStringLiteral("1"));
}
