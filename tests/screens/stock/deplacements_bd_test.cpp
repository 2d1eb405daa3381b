/*
 * Tests the two ways stock leaves its place, a transfer from warehouse to shop and a withdrawal of
 * defective goods, from the dialog's buttons down to the stored quantities. Each test logs an
 * account in, inserts products, opens the stock screen, which then loads them, fills a dialog or
 * the quick form, and compares messages, stock and movement rows. Besides the plain success, the
 * cases cover stock changed by another station, refusals, missing permissions, a second press and
 * an answer lost after the write. To simulate that loss, the screen's write commands are replaced
 * by a wrapper around the real ones.
 */
#include "screens/stock/retrait_defectueux_screen.h"
#include "screens/stock/stock_screen.h"
#include "screens/stock/transfert_magasin_screen.h"

#include "core/utils/mot_de_passe.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/onglets/stock_actuel_tab.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString motDePasse = QStringLiteral("Depl-Essai 7");

// The stock screen's moves over the test server, through their dialogs.
class DeplacementsStock : public ::testing::Test {
protected:
    // Cleaning before the test removes rows from an interrupted run. The warehouse is then
    // switched on, since the transfers start from it.
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        sql("UPDATE boutiques SET magasin_actif = 1");
    }
    // The screen goes first so that it no longer uses the rows being deleted. The shop settings
    // are put back to fixed values, not to those found at the start.
    void TearDown() override
    {
        ecran.reset();
        nettoyer();
        sql("UPDATE boutiques SET magasin_actif = 0, peremption_activee = 1");
    }
    // Movements and withdrawals are found through the products and accounts they refer to, so
    // those two are deleted after them. In the login pattern the underscores are escaped, because
    // a bare one matches any character in LIKE.
    void nettoyer()
    {
        sql("DELETE FROM mouvements_stock WHERE boisson_id IN (SELECT id FROM tarifs WHERE nom LIKE 'ESSAI DEPL %')");
        sql("DELETE FROM retraits_defectueux WHERE created_by IN (SELECT id FROM utilisateurs WHERE login LIKE 'essai\\_depl\\_%')");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI DEPL %'");
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_depl\\_%'");
    }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    // Returns -1 when there is no row or the value is NULL, so that a missing product is not
    // mistaken for a stock of 0.
    double nombre(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? -1 : r.rows.first().valeur(0).value_or(QStringLiteral("-1")).toDouble();
    }
    double boutique(int id) { return nombre("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", id}}); }
    double magasin(int id) { return nombre("SELECT stock_magasin FROM tarifs WHERE id = :id", {{"id", id}}); }

    // Creates an account and logs it in. The login is built from the role, so a test can use each
    // role once. The permission codes are stored as a bracketed list, 1001 and 1002 giving
    // "[1001,1002]", and an empty list is stored as NULL.
    void connecter(const QString& role, const QList<int>& permissions = {})
    {
        // Hashed once for the whole run, as one hash of the same password serves every account.
        static const QString empreinte = MotDePasse::hacher(motDePasse);
        QStringList codes;
        for (int c : permissions) codes << QString::number(c);
        const QString login = QStringLiteral("essai_depl_") + role;
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
            "VALUES ('Essai', 'Awa', :login, :mdp, :role, 1, :permissions)",
            {{"login", login}, {"mdp", empreinte}, {"role", role},
             {"permissions", permissions.isEmpty() ? QVariant() : QVariant(QLatin1Char('[') + codes.join(',') + QLatin1Char(']'))}});
        ASSERT_TRUE(s.auth.connecter(login, motDePasse).success);
    }

    // Inserts a product and returns its id. The prefix added to the name is what the cleaning
    // looks for, so products should be created through this helper.
    int produit(const QString& nom, double boutique, double magasin = 0)
    {
        return int(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel, stock_magasin) "
                       "VALUES (:nom, 'ESSAI DEPL', 500, 1000, :b, :m)",
                       {{"nom", QStringLiteral("ESSAI DEPL ") + nom}, {"b", boutique}, {"m", magasin}})
                       .lastInsertID);
    }

    // To be called after the login and the product inserts: the list is read when the screen
    // loads, and rows added later would be missing from it.
    StockScreen& ouvrir()
    {
        ecran = std::make_unique<StockScreen>(s.services, 0);
        ecran->resize(1400, 900);
        ecran->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 10000));
        return *ecran;
    }
    // Reads the list the screen has loaded, not the database, so it also shows whether a reload
    // took place. A missing product is recorded as a failure and an empty one is returned, which
    // lets the test go on to its end.
    StockProduit trouver(int id)
    {
        for (const StockProduit& p : ecran->produits())
            if (p.id == id) return p;
        ADD_FAILURE() << "produit " << id << " absent";
        return {};
    }
    // Goes from the last bar back, so the newest visible message is returned, or an empty text
    // when none is showing.
    QString dernierMessage()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }
    // Serves both dialogs, which offer the same three members. The product is handed over directly
    // instead of being searched for in the field.
    template <class D>
    static void ajouter(D* d, const StockProduit& p, const QString& quantite)
    {
        d->_selectionnerProduit(p);
        d->champQuantite()->setText(quantite);
        d->boutonAjouter()->click();
    }

    RacineTest racine;
    DatabaseServiceTest db;
    // Built from the connection above it, so the two must keep this order.
    ServicesEcranTest s{db};
    std::unique_ptr<StockScreen> ecran;
};

// A basket that was valid when filled meets a lower stock when it is confirmed. The line that no
// longer fits is left out and reported, while the other one goes through.
TEST_F(DeplacementsStock, TransfertPartielApresUneAutreStation)
{
    connecter(QStringLiteral("super_admin"));
    const int a = produit(QStringLiteral("Castel"), 0, 10);
    const int b = produit(QStringLiteral("Flag"), 1, 6);
    StockScreen& e = ouvrir();
    e._ouvrirTransfert();
    auto* d = e.findChild<TransfertMagasinScreen*>();
    ASSERT_TRUE(d);
    // The screen still knows a warehouse stock of 10, so 8 is accepted at this point.
    ajouter(d, trouver(a), QStringLiteral("8"));
    ajouter(d, trouver(b), QStringLiteral("2"));
    ASSERT_EQ(d->panier().lignes.size(), 2);
    // Another station leaves 5 in the warehouse meanwhile.
    sql("UPDATE tarifs SET stock_magasin = 5 WHERE id = :id", {{"id", a}});

    // Read before the confirmation, so that the reload following the warning can be told from
    // earlier ones.
    const int avant = e.chargementsAppliques();
    d->boutonValider()->click();
    QDialog* avertissements = nullptr;
    // The warning belongs to the transfer dialog, so it is searched for under it and not under the
    // screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (avertissements = d->findChild<QDialog*>(QStringLiteral("avertissementsTransfert"))); }, 10000));
    QStringList textes;
    for (QLabel* l : avertissements->findChildren<QLabel*>()) textes << l->text();
    EXPECT_TRUE(textes.join('\n').contains(QStringLiteral("Transfert partiel")));
    EXPECT_TRUE(textes.contains(QStringLiteral("• ESSAI DEPL Castel : 8.0 demandé, seulement 5.0 encore disponible au moment du "
                                               "transfert — ignoré.")))
        << textes.join('\n').toStdString();
    capturer(avertissements, QStringLiteral("transfert_partiel"));
    avertissements->findChild<QPushButton*>(QStringLiteral("boutonCompris"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.chargementsAppliques() > avant; }, 10000));
    // The line asking for 8 is skipped whole and not cut down to the 5 available, so that product
    // does not move. The other goes from 6 to 4 in the warehouse and from 1 to 3 in the shop.
    EXPECT_EQ(magasin(a), 5);
    EXPECT_EQ(boutique(a), 0);
    EXPECT_EQ(magasin(b), 4);
    EXPECT_EQ(boutique(b), 3);
    EXPECT_EQ(trouver(b).stock_actuel, 3); // the screen reloaded
}

// A withdrawal is recorded as a whole: one line above its stock makes the two valid ones fail with
// it.
TEST_F(DeplacementsStock, RetraitRefuseSansRienEnregistrer)
{
    connecter(QStringLiteral("gerant"));
    const int p1 = produit(QStringLiteral("Beaufort"), 5);
    const int p2 = produit(QStringLiteral("Guinness"), 5);
    const int p3 = produit(QStringLiteral("Heineken"), 1);
    StockScreen& e = ouvrir();
    e._ouvrirRetrait();
    auto* d = e.findChild<RetraitDefectueuxScreen*>();
    ASSERT_TRUE(d);
    ajouter(d, trouver(p1), QStringLiteral("1"));
    ajouter(d, trouver(p2), QStringLiteral("1"));
    ajouter(d, trouver(p3), QStringLiteral("3")); // above its stock: the screen keeps it
    ASSERT_EQ(d->panier().lignes.size(), 3);
    // The table may hold withdrawals from elsewhere, so the test compares with this count and not
    // with 0.
    const double retraits = nombre("SELECT COUNT(*) FROM retraits_defectueux");
    const int avant = e.chargementsAppliques();
    d->boutonValider()->click();
    // The third line asks for 3 with 1 in stock, which refuses the basket.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->dernierMessage() == QStringLiteral("Erreur lors du retrait"); }, 10000));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM retraits_defectueux"), retraits);
    // The first two lines fit their stock, so a movement here would mean that part of the basket
    // had been kept.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE boisson_id IN (:a, :b, :c)", {{"a", p1}, {"b", p2}, {"c", p3}}), 0);
    EXPECT_EQ(boutique(p1), 5);
    // The basket and the dialog stay as they were, so the user can correct the line without typing
    // the others again.
    EXPECT_EQ(d->panier().lignes.size(), 3);
    EXPECT_TRUE(d->isVisible());

    // The third line corrected: recorded, the dialog closes and the screen reloads.
    d->_supprimerLigne(2);
    // Goes back in with 1, exactly what is in stock, which shows that a withdrawal may bring a
    // product down to 0.
    ajouter(d, trouver(p3), QStringLiteral("1"));
    d->boutonValider()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(boutique(p3), 0);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM retraits_defectueux"), retraits + 1);
}

// The short path for one product: row menu, form, save. It takes from the shop stock and needs one
// permission code.
TEST_F(DeplacementsStock, RetraitRapideDepuisLeMenuDuProduit)
{
    connecter(QStringLiteral("caissier"), {1001, 1002});
    const int p = produit(QStringLiteral("Castel"), 4, 7);
    StockScreen& e = ouvrir();
    // Code 1002 alone opens the row menu with its entry.
    e.ongletStock()->showActionsMenu(trouver(p), QPoint(100, 100));
    // The menu is found as soon as the call returns, so it must be shown without blocking.
    auto* menu = e.ongletStock()->findChild<QMenu*>(QStringLiteral("menuActions"));
    ASSERT_TRUE(menu);
    QAction* action = menu->findChild<QAction*>(QStringLiteral("actionRetraitDefectueux"));
    ASSERT_TRUE(action);
    action->trigger();
    QDialog* form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (form = e.findChild<QDialog*>(QStringLiteral("formMouvement"))); }, 5000));
    auto* quantite = form->findChild<QLineEdit*>(QStringLiteral("champQuantite"));
    EXPECT_EQ(quantite->placeholderText(), QStringLiteral("Quantité (unité) *"));
    // A decimal comma is typed on purpose: "4,0" must be read as 4, which empties the shop stock.
    quantite->setText(QStringLiteral("4,0"));
    form->findChild<QPlainTextEdit*>(QStringLiteral("champMotif"))->setPlainText(QStringLiteral("  Cassé  "));
    capturer(form, QStringLiteral("retrait_rapide"));
    const int avant = e.chargementsAppliques();
    form->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(boutique(p), 0);
    EXPECT_EQ(magasin(p), 7); // the warehouse is never touched
    EXPECT_EQ(dernierMessage(), QStringLiteral("Retrait défectueux enregistré"));
}

// The missing code is checked at two levels: the menu does not offer the entry, and the save is
// refused even when the form is opened another way.
TEST_F(DeplacementsStock, RetraitRapideRefuseSansLeCode1002)
{
    connecter(QStringLiteral("caissier"), {1001, 1009});
    const int p = produit(QStringLiteral("Flag"), 4);
    StockScreen& e = ouvrir();
    e.ongletStock()->showActionsMenu(trouver(p), QPoint(100, 100));
    auto* menu = e.ongletStock()->findChild<QMenu*>(QStringLiteral("menuActions"));
    ASSERT_TRUE(menu);
    // The menu itself still opens for this account; what is missing is the withdrawal entry.
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("actionRetraitDefectueux")));
    menu->close();
    // Reached anyway, the save is refused by the service and nothing changes.
    e._showFormDefectueux(trouver(p));
    QDialog* form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (form = e.findChild<QDialog*>(QStringLiteral("formMouvement"))); }, 5000));
    form->findChild<QLineEdit*>(QStringLiteral("champQuantite"))->setText(QStringLiteral("1"));
    form->findChild<QPlainTextEdit*>(QStringLiteral("champMotif"))->setPlainText(QStringLiteral("Cassé"));
    form->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"))->click();
    // The error is shown on the stock screen's bar while the form stays open with its entries.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dernierMessage() == QStringLiteral("Erreur"); }, 10000));
    EXPECT_EQ(boutique(p), 4);
    EXPECT_TRUE(form->isVisible());
}

// A second press of "Valider" after a recorded move, in the 500 ms before its dialog closes,
// moves nothing.
TEST_F(DeplacementsStock, SecondClicApresSuccesSansEffet)
{
    connecter(QStringLiteral("super_admin"));
    const int a = produit(QStringLiteral("Castel"), 5, 10);
    StockScreen& e = ouvrir();
    // Taken before the transfer, as the final check expects one more withdrawal than this.
    const double retraits = nombre("SELECT COUNT(*) FROM retraits_defectueux");

    e._ouvrirTransfert();
    auto* t = e.findChild<TransfertMagasinScreen*>();
    ASSERT_TRUE(t);
    ajouter(t, trouver(a), QStringLiteral("2"));
    t->boutonValider()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->dernierMessage() == QStringLiteral("Transfert effectué avec succès"); }, 10000));
    // The button is disabled, so another click would do nothing. The slot is therefore called
    // directly on the next line, to check that it refuses a second run by itself.
    EXPECT_FALSE(t->boutonValider()->isEnabled());
    t->_valider();
    // Read after the second call and before the dialog closes, so the reload waited for is the one
    // that follows the closing.
    int avant = e.chargementsAppliques();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.chargementsAppliques() > avant; }, 10000));
    // One transfer of 2 gives 10 - 2 = 8 and 5 + 2 = 7. A second would have left 6 and 9.
    EXPECT_EQ(magasin(a), 8);
    EXPECT_EQ(boutique(a), 7);

    e._ouvrirRetrait();
    auto* r = e.findChild<RetraitDefectueuxScreen*>();
    ASSERT_TRUE(r);
    // The product is read again from the reloaded screen, where its shop stock is now 7.
    ajouter(r, trouver(a), QStringLiteral("1"));
    r->boutonValider()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->dernierMessage() == QStringLiteral("Retrait effectué avec succès"); }, 10000));
    EXPECT_FALSE(r->boutonValider()->isEnabled());
    r->_valider();
    avant = e.chargementsAppliques();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(boutique(a), 6);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM retraits_defectueux"), retraits + 1);
    // One movement for the transfer and one for the withdrawal; each second call added none.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE boisson_id = :a", {{"a", a}}), 2);
}

// A quick withdrawal whose answer is lost: the form's entries are locked and "Réessayer"
// sends the same token; the stock moves once.
TEST_F(DeplacementsStock, RetraitRapideIssueInconnueReessaye)
{
    connecter(QStringLiteral("gerant"));
    const int p = produit(QStringLiteral("Flag"), 4);
    StockScreen& e = ouvrir();
    const EcrituresStock vraies = e.ecritures();
    EcrituresStock fausses = vraies;
    // Guards the list of tokens, which the replaced command may fill from a task's thread.
    QMutex verrou;
    QStringList jetons;
    fausses.retraitRapide = [&, vraies](const SessionAuth& s, const QString& motif, int id, double q, const QString& jeton) {
        // The real withdrawal is made before the first call throws, so the stock has already moved
        // when the form learns that the outcome is unknown.
        const std::optional<double> r = vraies.retraitRapide(s, motif, id, q, jeton);
        QMutexLocker l(&verrou);
        jetons << jeton;
        // The list's size tells the calls apart: it is 1 on the first, which throws, and 2 on the
        // retry, which returns normally.
        if (jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return r;
    };
    // Installed before the form is opened, so that its save goes through the replacement.
    e.setEcritures(fausses);
    e._showFormDefectueux(trouver(p));
    QDialog* form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (form = e.findChild<QDialog*>(QStringLiteral("formMouvement"))); }, 5000));
    auto* quantite = form->findChild<QLineEdit*>(QStringLiteral("champQuantite"));
    auto* enregistrer = form->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"));
    quantite->setText(QStringLiteral("1"));
    form->findChild<QPlainTextEdit*>(QStringLiteral("champMotif"))->setPlainText(QStringLiteral("Cassé"));
    enregistrer->click();
    QDialog* boite = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (boite = form->findChild<QDialog*>(QStringLiteral("dialogueIssueInconnue"))) && boite->isVisible(); },
        10000));
    // While the outcome is unknown the entries cannot change, otherwise the retry could send
    // another quantity under the token of the first.
    EXPECT_FALSE(quantite->isEnabled());
    EXPECT_FALSE(enregistrer->isEnabled());
    capturer(form, QStringLiteral("retrait_rapide_issue_inconnue"));
    const int avant = e.chargementsAppliques();
    boite->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Retrait défectueux enregistré"));
    // 4 - 1 = 3. The retry reached the real command as well, so a withdrawal made twice would have
    // left 2.
    EXPECT_EQ(boutique(p), 3);
    ASSERT_EQ(jetons.size(), 2);
    // The token ties the two calls together: being the same, it lets the second be recognised as a
    // repeat and not as a new withdrawal.
    EXPECT_EQ(jetons.at(0), jetons.at(1));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE boisson_id = :p", {{"p", p}}), 1);
}

} // namespace
