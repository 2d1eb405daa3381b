/*
 * Drives the supplier order history screen against a real test database and checks both what the
 * widgets show and what the tables hold afterwards. A test creates a supplier, products and orders
 * through the fixture's helpers, opens the screen, then picks an order out of the list the
 * screen's loader holds and presses its buttons. Rows must therefore exist before the screen
 * loads, or be followed by a reload, for the helpers to find them. Work finishes after the click
 * returns, so results are polled, on the database for what was written and on the loader for what
 * the screen knows. Suppliers, products and the login carry a reserved prefix, by which the
 * cleanup finds them before and after a test.
 */
#include "screens/fournisseur/historique_commandes_screen.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "screens/dashboard/fabrique_ecrans.h"
#include "screens/ecrans_support.h"
#include "screens/fournisseur/onglets/appros_tab.h"
#include "screens/fournisseur/onglets/form_reception.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/snack_bar.h"
#include "support/attente.h"
#include "support/surveillance_gui.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The same plain text is hashed into the user row and given to the login, so both must read this
// constant.
const QString motDePasseHisto = QStringLiteral("Hcmd-Essai 7");

// The order history over the test server.
class HistoriqueCommandesBd : public ::testing::Test {
protected:
    // Runs before each test. The connection is asserted first because the remaining steps write to
    // the database or rely on it.
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        // Cleaning comes before connecter(), which inserts a fixed login: a row left by an
        // interrupted run would otherwise still be there.
        nettoyer();
        connecter();
        composerDialoguesDocument(dialogues);
        regler(TicketPrinterConfig{});
    }
    // Takes things down from the outside in: dialogs, then the screen, then the background tasks,
    // and the rows last. Deleting rows while a task was still running could let that task write
    // after the cleanup.
    void TearDown() override
    {
        // deleteLater() leaves the deletion to the event loop, so a dialog is not destroyed from
        // under a handler of its own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w)) d->deleteLater();
        ecran.reset();
        attendreFinTaches(10000);
        composerDialoguesDocument(nullptr);
        regler(TicketPrinterConfig{});
        nettoyer();
    }
    // Deletes children before parents. Order lines, orders and transactions are found by joining
    // up to the supplier's name, so the supplier has to go after them; once it was gone the joins
    // would match nothing.
    void nettoyer()
    {
        // Clears the queued purchase orders of any supplier, not just the test's own.
        // RelaisUneLigne counts on this when it expects one such row in the whole table.
        sql("DELETE FROM file_impression WHERE type_document = 'bon_commande'");
        sql("DELETE la FROM lignes_approvisionnement la JOIN approvisionnements a ON a.id = la.appro_id "
            "JOIN fournisseurs f ON f.id = a.fournisseur_id WHERE f.nom LIKE 'ESSAI HCMD %'");
        sql("DELETE a FROM approvisionnements a JOIN fournisseurs f ON f.id = a.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI HCMD %'");
        sql("DELETE ft FROM fournisseur_transactions ft JOIN fournisseurs f ON f.id = ft.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI HCMD %'");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI HCMD %'");
        // Stock movements are found through the product's name, so they go before the products
        // themselves.
        sql("DELETE FROM mouvements_stock WHERE boisson_id IN (SELECT id FROM tarifs WHERE nom LIKE 'ESSAI HCMD %')");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI HCMD %'");
        // The C++ literal yields \_ in the SQL, which LIKE reads as a real underscore; a bare _
        // would match any single character.
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_hcmd\\_%'");
    }
    // Saves first and empties the cache second, so that the next reading of the printer settings
    // cannot come from values cached by an earlier test.
    static void regler(const TicketPrinterConfig& reglages)
    {
        reglages.sauvegarder();
        TicketPrinterService::viderCache();
    }
    // The text is decoded as UTF-8; values go in as named parameters and are not pasted into the
    // SQL.
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    // First column of the first row as a number, or -1 when there is no row or the value is NULL.
    // Counts and amounts expected at 0 or more thus cannot be confused with a missing row:
    // expecting 0 also proves that the row exists.
    double nombre(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? -1 : r.rows.first().valeur(0).value_or(QStringLiteral("-1")).toDouble();
    }
    // Reads the status from the database, whatever the screen shows. A missing order gives an
    // empty string, which equals none of the expected statuses.
    QString statut(int id)
    {
        const ResultatSql r = sql("SELECT statut FROM approvisionnements WHERE id = :id", {{"id", id}});
        return r.rows.isEmpty() ? QString() : r.rows.first().valeur(0).value_or(QString());
    }
    void connecter()
    {
        // Static, so the password is hashed once per run of the program, while the user row is
        // inserted again for each test.
        static const QString empreinte = MotDePasse::hacher(motDePasseHisto);
        const QString login = QStringLiteral("essai_hcmd_gerant");
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
            "VALUES ('Essai', 'Awa', :login, :mdp, 'gerant', 1)",
            {{"login", login}, {"mdp", empreinte}});
        // The session opened here is the one that the order helpers pass to StockService.
        ASSERT_TRUE(s.auth.connecter(login, motDePasseHisto).success);
    }
    // Adds the prefix by which nettoyer() finds the supplier; callers pass the rest of the name.
    int fournisseur(const QString& nom)
    {
        return int(sql("INSERT INTO fournisseurs (nom) VALUES (:nom)", {{"nom", QStringLiteral("ESSAI HCMD ") + nom}})
                       .lastInsertID);
    }
    // The initial stock goes into stock_actuel, the column stock() reads, and stock_magasin starts
    // at 0. The name gets the same cleanup prefix as the suppliers.
    int produit(const QString& nom, double stock = 0, double prixAchat = 100)
    {
        return int(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel, stock_magasin) "
                       "VALUES (:nom, 'ESSAI HCMD', :pa, 1000, :b, 0)",
                       {{"nom", QStringLiteral("ESSAI HCMD ") + nom}, {"b", stock}, {"pa", prixAchat}})
                       .lastInsertID);
    }
    double stock(int p) { return nombre("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", p}}); }
    // A pending order of `qte` of each product.
    int commande(int f, const QList<int>& produits, double qte = 10, double prix = 0)
    {
        QList<StockService::LigneCommande> lignes;
        for (int p : produits) lignes.append({p, qte, prix, std::nullopt});
        // Goes through the service rather than raw SQL, so the order is built as the application
        // builds it. A failure is recorded by the expectation and returns 0 instead of reading an
        // empty optional.
        const std::optional<int> id = StockService(db).saveAppro(s.auth.session(), f, lignes, QString());
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }
    // Receives every line of `id` in full at `prix`, through the service.
    void recevoir(int id, double prix)
    {
        // The line ids come from the database, because saveAppro() returns the order's id and not
        // those of its lines. The ordered quantity is passed back as the received one.
        QList<StockService::LigneReception> lignes;
        for (const LigneSql& l : sql("SELECT id, quantite FROM lignes_approvisionnement WHERE appro_id = :a", {{"a", id}}).rows)
            lignes.append({l.valeur(0)->toInt(), l.valeur(1)->toDouble(), prix, std::nullopt});
        EXPECT_TRUE(StockService(db).recevoirAppro(s.auth.session(), id, QDate::currentDate().toString(Qt::ISODate),
                                                   lignes, false)
                        .success);
    }

    // Builds a new screen in place of any earlier one and waits up to 10 s for its tab, which
    // stays hidden until the load has answered. Orders created before this call are thus in the
    // loader when it returns. Tests replace parts of the screen's work through `d`.
    HistoriqueCommandesScreen& ouvrir(DependancesHistorique d = {}, int largeur = 1100)
    {
        ecran = std::make_unique<HistoriqueCommandesScreen>(s.services, [this] { ++nouvelles; }, std::move(d));
        ecran->resize(largeur, 760);
        ecran->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ecran->onglet().isVisible(); }, 10000));
        return *ecran;
    }
    // Selects order `id` as loaded.
    void selectionner(int id)
    {
        // Searches the loader's list, not the database: an order created after the last load is
        // reported as absent. The assertion ends this helper but not the test that called it.
        for (const StockAppro& x : ecran->chargeur().appros())
            if (x.id == id) ecran->onglet().selectionner(x);
        ASSERT_TRUE(ecran->onglet().selection().has_value()) << "commande " << id << " absente";
    }
    // Selects order `id` as loaded and presses its button `nom`.
    void agir(int id, const char* nom)
    {
        // Works on a copy, so the order stays valid even if the loader replaces its list while the
        // wait below runs the event loop.
        std::optional<StockAppro> a;
        for (const StockAppro& x : ecran->chargeur().appros())
            if (x.id == id) a = x;
        ASSERT_TRUE(a.has_value()) << "commande " << id << " absente";
        ecran->onglet().selectionner(a);
        QPushButton* b = nullptr;
        // The buttons belong to the detail shown for the selection, so the press waits until the
        // named one exists and is visible. The lambda keeps the pointer it found in `b` for the
        // click.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (b = ecran->onglet().findChild<QPushButton*>(QString::fromLatin1(nom))) && b->isVisible(); },
            5000))
            << nom;
        b->click();
    }
    // Polls the application's widgets for a visible one with this object name and the type asked
    // for. After 10 s it records a failure and returns null, so callers assert the result before
    // using it.
    template <class D>
    D* dialogue(const QString& nom)
    {
        D* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::allWidgets())
                    if (w->objectName() == nom && w->isVisible() && (d = qobject_cast<D*>(w))) return true;
                return false;
            },
            10000))
            << nom.toStdString();
        return d;
    }
    // The visible dialog holding a button `texte`, which is pressed.
    static bool presser(const QString& texte)
    {
        // Needs the exact text and presses the first visible match. Returning false instead of
        // failing lets a test repeat the call until the dialog is up; the repetition ends at the
        // first press.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text() == texte) {
                b->click();
                return true;
            }
        return false;
    }
    // Searches from the top-level window, since a message need not be a child of the screen
    // itself. The texts are copied, so the result outlives the bars.
    QStringList snacks()
    {
        QStringList textes;
        for (SnackBar* b : ecran->window()->findChildren<SnackBar*>()) textes << b->texte();
        return textes;
    }
    // Needs both conditions: the loader idle, and the tab back on show.
    void rechargementFini()
    {
        ATTENDRE(!ecran->chargeur().chargement() && ecran->onglet().isVisible());
    }
    // The order as the screen loaded it last.
    QString statutCharge(int id) const
    {
        // While a load is running the list may still be the old one, so it answers with an empty
        // string. A wait on this function therefore ends on a finished load, after which agir()
        // can rely on the order it finds.
        if (ecran->chargeur().chargement()) return QString();
        for (const StockAppro& a : ecran->chargeur().appros())
            if (a.id == id) return a.statut;
        return QString();
    }

    RacineTest racine;
    // Declared before `s`, which is built from it. Members are destroyed in reverse order, so the
    // screen goes before the services and these before the database.
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    // Stands in for the document dialogs: SetUp() installs it and TearDown() withdraws it by
    // passing null.
    std::shared_ptr<DialoguesFaux> dialogues = std::make_shared<DialoguesFaux>();
    std::unique_ptr<HistoriqueCommandesScreen> ecran;
    // Counts the calls to the new-order callback that ouvrir() gives to the screen.
    int nouvelles = 0;
};

// A reception through the form: quantities entered, the price left empty keeps the product's
// purchase price; the stock rises by what was received.
TEST_F(HistoriqueCommandesBd, ReceptionPrixVideGardePrixAchat)
{
    const int f = fournisseur(QStringLiteral("Brasseries"));
    // Starts with 4 in stock and a purchase price of 350, so receiving 10 must give 14, and an
    // untouched price is recognisable.
    const int p = produit(QStringLiteral("Castel"), 4, 350);
    const int id = commande(f, {p});
    ouvrir();
    agir(id, "boutonReceptionner");
    FormReception* form = dialogue<FormReception>(QStringLiteral("formReception"));
    ASSERT_NE(form, nullptr);
    capturer(form, QStringLiteral("historique_reception"));
    // The form names its fields after the id of the order line. The cast to int makes that id
    // print as plain digits, where a large double could come out in exponent form.
    const QString ligne = QString::number(int(nombre("SELECT id FROM lignes_approvisionnement WHERE appro_id = :a", {{"a", id}})));
    auto* qte = form->findChild<QLineEdit*>(QStringLiteral("quantite_") + ligne);
    auto* prix = form->findChild<QLineEdit*>(QStringLiteral("prix_") + ligne);
    ASSERT_TRUE(qte && prix);
    qte->setText(QStringLiteral("10"));
    // Cleared explicitly, so the price is empty even if the form opened with a value in it.
    prix->clear();
    form->confirmer();
    // confirmer() returns before the reception is recorded, so the status is polled; the stock and
    // the price are read after it has changed.
    ATTENDRE_EGAL(statut(id), QStringLiteral("recu"));
    EXPECT_EQ(stock(p), 14);
    EXPECT_EQ(nombre("SELECT prix_achat FROM tarifs WHERE id = :p", {{"p", p}}), 350);
    // The capture should show the list after its reload, not the moment in between.
    rechargementFini();
    capturer(ecran.get(), QStringLiteral("historique_apres_reception"));
}

// Cancel a received order (its stock goes back), resume it, receive it, then modify 10 → 6.
TEST_F(HistoriqueCommandesBd, AnnulerReprendreModifier)
{
    const int f = fournisseur(QStringLiteral("Solibra"));
    const int p = produit(QStringLiteral("Flag"), 0, 200);
    const int id = commande(f, {p});
    recevoir(id, 500);
    ASSERT_EQ(stock(p), 10);
    ouvrir();

    agir(id, "boutonAnnuler");
    ATTENDRE(presser(QStringLiteral("Annuler la commande")));
    // Waits on the status as loaded, not on the database, because the next agir() takes the order
    // from the loader and needs it there as cancelled.
    ATTENDRE_EGAL(statutCharge(id), QStringLiteral("annule"));
    EXPECT_EQ(statut(id), QStringLiteral("annule"));
    EXPECT_EQ(stock(p), 0);

    agir(id, "boutonReprendre");
    ATTENDRE_EGAL(statutCharge(id), QStringLiteral("en_attente"));
    EXPECT_EQ(statut(id), QStringLiteral("en_attente"));
    recevoir(id, 500);
    // The reception just above went through the service, behind the screen's back; without this
    // reload the screen would still hold the order as pending and offer the wrong actions.
    ecran->chargeur().charger();
    ATTENDRE_EGAL(statutCharge(id), QStringLiteral("recu"));

    agir(id, "boutonModifier");
    // A guarded pointer, because the dialog may be destroyed once the change is saved; the wait
    // further down accepts either a destroyed or a hidden dialog.
    QPointer<QDialog> d = dialogue<QDialog>(QStringLiteral("dialogueModificationCommande"));
    ASSERT_FALSE(d.isNull());
    capturer(d, QStringLiteral("historique_modification"));
    auto* form = d->findChild<BonCommandeForm*>(QStringLiteral("formulaireModification"));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->etat().lignes().size(), 1);
    // Index 0 is the order's single line, asserted just before. Going from 10 to 6 on a received
    // order must take 4 back out of the stock: 10 - 4 = 6.
    form->etat().setPanierQte(0, 6);
    form->valider();
    ATTENDRE_EGAL(nombre("SELECT quantite FROM lignes_approvisionnement WHERE appro_id = :a", {{"a", id}}), 6);
    ATTENDRE_EGAL(stock(p), 6);
    ATTENDRE(d.isNull() || !d->isVisible());
    EXPECT_EQ(statut(id), QStringLiteral("recu"));
}

// An order the screen shows as received, cancelled meanwhile elsewhere: the cancellation
// says it failed.
TEST_F(HistoriqueCommandesBd, AnnuleeAilleursDonneLErreur)
{
    const int f = fournisseur(QStringLiteral("Ailleurs"));
    const int p = produit(QStringLiteral("Beaufort"));
    const int id = commande(f, {p});
    recevoir(id, 300);
    ouvrir();
    // Done after ouvrir(), so the screen keeps the order as received while the database already
    // has it cancelled.
    ASSERT_TRUE(StockService(db).annulerCommandeRecue(s.auth.session(), id));
    agir(id, "boutonAnnuler");
    ATTENDRE(presser(QStringLiteral("Annuler la commande")));
    ATTENDRE(snacks().contains(QStringLiteral("Erreur lors de l'annulation.")));
    // The first cancellation brought the stock from 10 to 0; a second one taking effect would
    // leave -10.
    EXPECT_EQ(stock(p), 0);
}

// Receive, cancel, delete a product, resume, receive: its line stays at 0 received and 0
// amount, the total is the sum of the lines, and the screen says a line was not received.
TEST_F(HistoriqueCommandesBd, ProduitSupprimeEntreDeuxReceptions)
{
    const int f = fournisseur(QStringLiteral("Supprime"));
    const int garde = produit(QStringLiteral("Gardé"));
    const int parti = produit(QStringLiteral("Parti"));
    const int id = commande(f, {garde, parti});
    recevoir(id, 100);
    ASSERT_TRUE(StockService(db).annulerCommandeRecue(s.auth.session(), id));
    // The product goes while the order is cancelled, so its stock has already been given back. The
    // order line survives it and keeps the old product id, by which it is read below.
    sql("DELETE FROM tarifs WHERE id = :p", {{"p", parti}});
    ASSERT_TRUE(StockService(db).reprendreAppro(s.auth.session(), id));
    ouvrir();
    agir(id, "boutonReceptionner");
    FormReception* form = dialogue<FormReception>(QStringLiteral("formReception"));
    ASSERT_NE(form, nullptr);
    // The fields are filled by name prefix, so the line without a product also gets a quantity and
    // a price if the form offers them; the reception still has to leave it at 0.
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        if (e->objectName().startsWith(QStringLiteral("quantite_"))) e->setText(QStringLiteral("10"));
        else if (e->objectName().startsWith(QStringLiteral("prix_"))) e->setText(QStringLiteral("100"));
    form->confirmer();
    ATTENDRE_EGAL(statut(id), QStringLiteral("recu"));
    ATTENDRE(snacks().contains(QStringLiteral("1 ligne(s) sans produit au catalogue non reçue(s).")));
    // One query covers both columns: 10 received at 100 would give 10 + 1000 = 1010, and a
    // vanished line would give -1 rather than 0.
    EXPECT_EQ(nombre("SELECT qte_recue + montant FROM lignes_approvisionnement WHERE appro_id = :a AND boisson_id = :p",
                     {{"a", id}, {"p", parti}}),
              0);
    // With the product that remains, the lines add up to 10 × 100 = 1000; the order's total must
    // not count the other line as well.
    EXPECT_EQ(nombre("SELECT montant_total FROM approvisionnements WHERE id = :a", {{"a", id}}),
              nombre("SELECT SUM(montant) FROM lignes_approvisionnement WHERE appro_id = :a", {{"a", id}}));
    EXPECT_EQ(stock(garde), 10);
    rechargementFini();
    capturer(ecran.get(), QStringLiteral("historique_ligne_sans_produit"));
}

// A reception whose commit got no answer, retried from the dialog: recorded once.
TEST_F(HistoriqueCommandesBd, ReceptionIssueInconnuePuisReessayer)
{
    const int f = fournisseur(QStringLiteral("Perdu"));
    const int p = produit(QStringLiteral("Guinness"));
    const int id = commande(f, {p});
    // Shared and atomic: copies of the function below use the same flag, and the call may come
    // from another thread.
    auto premiere = std::make_shared<std::atomic<bool>>(true);
    DependancesHistorique d;
    DatabaseService* base = &db;
    d.recevoir = [base, premiere](const SessionAuth& session, int approId, const QString& date,
                                  const QList<StockService::LigneReception>& lignes, bool magasin) {
        // The reception really runs and is committed before the exception is thrown, which is the
        // state left by a lost answer: the caller sees an error, the database has the order
        // received.
        const StockService::ResultatReception r = StockService(*base).recevoirAppro(session, approId, date, lignes, magasin);
        // exchange() returns the previous value, so it is true on the first call and false
        // afterwards; the retry gets the service's own result.
        if (premiere->exchange(false))
            throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return r;
    };
    ouvrir(std::move(d));
    agir(id, "boutonReceptionner");
    FormReception* form = dialogue<FormReception>(QStringLiteral("formReception"));
    ASSERT_NE(form, nullptr);
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        if (e->objectName().startsWith(QStringLiteral("quantite_"))) e->setText(QStringLiteral("10"));
        else if (e->objectName().startsWith(QStringLiteral("prix_"))) e->setText(QStringLiteral("250"));
    // Guarded, because the form may be destroyed when the retry closes it.
    QPointer<FormReception> garde(form);
    form->confirmer();
    QDialog* inconnue = dialogue<QDialog>(QStringLiteral("dialogueIssueInconnue"));
    ASSERT_NE(inconnue, nullptr);
    capturer(inconnue, QStringLiteral("historique_reception_issue_inconnue"));
    inconnue->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    ATTENDRE(garde.isNull() || !garde->isVisible());
    EXPECT_EQ(statut(id), QStringLiteral("recu"));
    EXPECT_EQ(stock(p), 10);
    // A reception recorded twice would show here as 2 movements, 2 transactions and a credit of
    // 5000 instead of 10 × 250 = 2500.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE boisson_id = :p", {{"p", p}}), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM fournisseur_transactions WHERE fournisseur_id = :f", {{"f", f}}), 1);
    EXPECT_EQ(nombre("SELECT solde_credit FROM fournisseurs WHERE id = :f", {{"f", f}}), 2500);
}

// With this PC passing its documents on: "Envoyer au PC" queues one "bon_commande" row with
// the order's total and supplier.
TEST_F(HistoriqueCommandesBd, RelaisUneLigne)
{
    TicketPrinterConfig relais;
    relais.reporterFacturesSurPc = true;
    // Set before the screen opens and the button is pressed, so that the print action offers the
    // relay dialog.
    regler(relais);
    const int f = fournisseur(QStringLiteral("Relais"));
    const int p = produit(QStringLiteral("Coca"));
    const int id = commande(f, {p}, 4, 250);
    ouvrir();
    agir(id, "boutonImprimerBC");
    QDialog* choix = dialogue<QDialog>(QStringLiteral("dialogueRelaisBC"));
    ASSERT_NE(choix, nullptr);
    // Styled as the print choice: a flat "Annuler", an outlined preview, a filled sending.
    QHash<QString, QPushButton*> boutons;
    // Keyed by text, so a size of 3 also shows that no two buttons carry the same label.
    for (QPushButton* b : choix->findChildren<QPushButton*>()) boutons.insert(b->text(), b);
    ASSERT_EQ(boutons.size(), 3);
    EXPECT_TRUE(boutons.value(QStringLiteral("Annuler"))->isFlat());
    EXPECT_FALSE(boutons.value(QStringLiteral("Aperçu"))->icon().isNull());
    EXPECT_FALSE(boutons.value(QStringLiteral("Aperçu"))->property("plein").toBool());
    EXPECT_FALSE(boutons.value(QStringLiteral("Envoyer au PC"))->icon().isNull());
    EXPECT_TRUE(boutons.value(QStringLiteral("Envoyer au PC"))->property("plein").toBool());
    // A button narrower than its size hint would have its text cut.
    for (QPushButton* b : std::as_const(boutons))
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    capturer(choix, QStringLiteral("historique_relais"));
    ASSERT_TRUE(presser(QStringLiteral("Envoyer au PC")));
    ATTENDRE_EGAL(nombre("SELECT COUNT(*) FROM file_impression WHERE type_document = 'bon_commande' AND folio_id = :id",
                         {{"id", id}}),
                  1);
    // Counts without the order's id this time, so a second row queued under another id would show
    // too; the table held none of this type when the test began.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM file_impression WHERE type_document = 'bon_commande'"), 1);
}

// A narrow tab showing an order's detail comes back to the cards after a reload, not to an
// empty detail; the bar and the footer wrap there (16 px between the footer's items) and
// stand on one line on a wide tab (the period 20 px after the count, the total and the
// buttons against the right edge).
TEST_F(HistoriqueCommandesBd, EtroitRechargementEtLignes)
{
    const int f = fournisseur(QStringLiteral("Etroit"));
    const int p = produit(QStringLiteral("Malt"));
    const int id = commande(f, {p}, 2, 300);
    // One pixel under 500, narrow enough for the detail to take the list's place instead of
    // standing beside it.
    ouvrir({}, 499);
    ApprosTab& t = ecran->onglet();
    selectionner(id);
    QWidget* liste = t.findChild<QWidget*>(QStringLiteral("listeCommandes"));
    QWidget* detail = t.findChild<QWidget*>(QStringLiteral("detailCommande"));
    ASSERT_TRUE(detail->isVisible());
    EXPECT_FALSE(liste->isVisible());
    ecran->chargeur().charger();
    rechargementFini();
    // Gives the event loop time to apply the layout before visibility and positions are read.
    QTest::qWait(50);
    EXPECT_FALSE(t.selection().has_value());
    EXPECT_TRUE(liste->isVisible());
    EXPECT_FALSE(detail->isVisible());
    EXPECT_FALSE(t.barreSurUneLigne());
    EXPECT_FALSE(t.piedSurUneLigne());
    auto* compte = t.findChild<QLabel*>(QStringLiteral("compteCommandes"));
    auto* periode = t.findChild<QLabel*>(QStringLiteral("periodeCommandes"));
    auto* total = t.findChild<QLabel*>(QStringLiteral("totalCommandes"));
    // The horizontal gap measured next means something only if both labels stand on the same row.
    ASSERT_EQ(compte->mapTo(&t, QPoint()).y(), periode->mapTo(&t, QPoint()).y());
    // Mapping x = width() gives the first pixel after the count, so the difference is the gap
    // itself: a count ending at 100 and a period starting at 116 give 16.
    EXPECT_EQ(periode->mapTo(&t, QPoint()).x() - compte->mapTo(&t, QPoint(compte->width(), 0)).x(), 16);
    capturer(ecran.get(), QStringLiteral("historique_499_recharge"));

    ecran->resize(1100, 760);
    QTest::qWait(50);
    EXPECT_TRUE(t.barreSurUneLigne());
    EXPECT_TRUE(t.piedSurUneLigne());
    EXPECT_EQ(periode->mapTo(&t, QPoint()).x() - compte->mapTo(&t, QPoint(compte->width(), 0)).x(), 20);
    QWidget* pied = t.findChild<QWidget*>(QStringLiteral("piedHistoriqueCommandes"));
    EXPECT_EQ(total->mapTo(pied, QPoint(total->width(), 0)).x(), pied->width());
    QWidget* barre = t.findChild<QWidget*>(QStringLiteral("barreCommandes"));
    auto* nouvelle = t.findChild<QPushButton*>(QStringLiteral("nouvelleCommande"));
    auto* du = t.findChild<QWidget*>(QStringLiteral("filtreDu"));
    EXPECT_EQ(nouvelle->mapTo(barre, QPoint(nouvelle->width(), 0)).x(), barre->width());
    // One line: the buttons at the height of the date fields.
    const int basDu = du->mapTo(barre, QPoint(0, du->height())).y();
    // The two checks together say that the vertical spans meet: the date field ends no higher than
    // the button's top and starts no lower than its bottom. On separate rows one of them would
    // fail.
    EXPECT_GE(basDu, nouvelle->mapTo(barre, QPoint()).y());
    EXPECT_LE(du->mapTo(barre, QPoint()).y(), nouvelle->mapTo(barre, QPoint(0, nouvelle->height())).y());
}

// The detail of a pending order: quantities as the stock screens write them, the status as a
// badge, line rows of 36 px, the actions in their colours against the right edge. A change of
// theme recolours the tab with its selection and its filters kept.
TEST_F(HistoriqueCommandesBd, DetailEtTheme)
{
    const int f = fournisseur(QStringLiteral("Theme"));
    const int p = produit(QStringLiteral("Stout"));
    // A fractional quantity, to see that the row writes 2.5 and does not round it.
    const int id = commande(f, {p}, 2.5, 1000);
    ouvrir();
    ApprosTab& t = ecran->onglet();
    selectionner(id);
    QWidget* detail = t.findChild<QWidget*>(QStringLiteral("detailCommande"));
    EXPECT_EQ(detail->width(), 400);
    // Looks the row up again on each call and skips hidden ones, since the detail can be redrawn
    // and leave earlier rows waiting for deletion.
    const auto ligne = [&]() -> QWidget* {
        for (QWidget* w : detail->findChildren<QWidget*>(QStringLiteral("ligneCommande")))
            if (w->isVisible()) return w;
        return nullptr;
    };
    ATTENDRE(ligne() != nullptr);
    EXPECT_EQ(ligne()->height(), 36);
    QStringList textes;
    for (QLabel* l : ligne()->findChildren<QLabel*>()) textes << l->text();
    EXPECT_TRUE(textes.contains(QStringLiteral("2.5"))) << textes.join('|').toStdString();
    const auto badge = [&]() -> QLabel* {
        for (QLabel* l : detail->findChildren<QLabel*>(QStringLiteral("badgeStatut")))
            if (l->isVisible()) return l;
        return nullptr;
    };
    ASSERT_NE(badge(), nullptr);
    EXPECT_EQ(badge()->text(), QStringLiteral("Commandé"));
    EXPECT_EQ(badge()->font().pointSize(), 10);
    EXPECT_EQ(badge()->font().weight(), QFont::DemiBold);
    // The badge's background is the text colour of the information role at 12 % opacity.
    EXPECT_TRUE(badge()->styleSheet().contains(AppTheme::rgba(roleCouleur(RoleCouleur::information).texte, 0.12)))
        << badge()->styleSheet().toStdString();
    const auto bouton = [&](const char* nom) { return t.findChild<QPushButton*>(QString::fromLatin1(nom)); };
    struct Cas {
        const char* nom;
        QString style;
    };
    // Each action in its role: outlined in the role's text, filled with the role's pair.
    const auto contour = [](RoleCouleur r) {
        return QStringLiteral("color: %1; background: transparent").arg(roleCouleur(r).texte.name());
    };
    const TeinteRole& vert = roleCouleur(RoleCouleur::succes);
    for (const Cas& c : {Cas{"boutonImprimerBC", contour(RoleCouleur::attention)},
                         Cas{"boutonAnnuler", contour(RoleCouleur::danger)},
                         Cas{"boutonReceptionner", QStringLiteral("color: %1; background: %2").arg(vert.surPlein.name(), vert.plein.name())}}) {
        ASSERT_NE(bouton(c.nom), nullptr) << c.nom;
        EXPECT_TRUE(bouton(c.nom)->styleSheet().contains(c.style)) << c.nom;
        EXPECT_FALSE(bouton(c.nom)->icon().isNull()) << c.nom;
    }
    QWidget* boutons = bouton("boutonReceptionner")->parentWidget();
    EXPECT_EQ(bouton("boutonReceptionner")->geometry().right(), boutons->contentsRect().right());
    // QRect::right() is the last pixel inside the button, hence the - 1: one ending at pixel 99
    // and the next starting at 108 leave 108 - 99 - 1 = 8.
    EXPECT_EQ(bouton("boutonAnnuler")->geometry().left() - bouton("boutonImprimerBC")->geometry().right() - 1, 8);

    FiltresAppros filtres = t.filtres();
    // Moves the filters off their earlier value, so that finding them again after the theme change
    // proves they were kept and not reset.
    filtres.statut = QStringLiteral("en_cours");
    t.setFiltres(filtres);
    QTest::qWait(50); // the list lays its rows out after the reset
    capturer(ecran.get(), QStringLiteral("historique_theme_clair"));
    const QString avant = detail->styleSheet();
    const QString boutonAvant = bouton("nouvelleCommande")->styleSheet();
    // Shows that the theme change recolours the existing panel: a rebuilt one would leave this
    // pointer null, and `detail` could no longer be read.
    QPointer<QWidget> meme(detail);
    AppTheme::appliquer(true);
    QTest::qWait(50);
    ASSERT_TRUE(meme);
    EXPECT_EQ(t.filtres(), filtres);
    ASSERT_TRUE(t.selection().has_value());
    EXPECT_EQ(t.selection()->id, id);
    EXPECT_NE(detail->styleSheet(), avant);
    EXPECT_TRUE(detail->styleSheet().contains(AppTheme::dark().bordure.name()));
    EXPECT_TRUE(bouton("nouvelleCommande")->styleSheet().contains(AppTheme::dark().accentFournisseur.name()));
    EXPECT_NE(bouton("nouvelleCommande")->styleSheet(), boutonAvant);
    EXPECT_TRUE(bouton("boutonImprimerBC")->styleSheet().contains(contour(RoleCouleur::attention)))
        << bouton("boutonImprimerBC")->styleSheet().toStdString();
    capturer(ecran.get(), QStringLiteral("historique_theme_sombre"));
    // The theme belongs to the application rather than to this screen, so it is put back for the
    // tests that follow.
    AppTheme::appliquer(false);
}

// A supplier named with markup over 95 characters: the detail shows it plain, cut at the
// panel's width and whole in its tooltip; the product's name is plain too; the date, the
// badge, the amounts and every action stay within the panel, wide (400 px) and narrow.
TEST_F(HistoriqueCommandesBd, DetailNomLongEnTexteBrut)
{
    const QString nom = QStringLiteral("ESSAI HCMD <b>Gros</b> & Fils: boissons, glace et emballages pour les bars, hôtels, maquis, Sud");
    ASSERT_EQ(nom.size(), 95);
    // fournisseur() adds the 11 characters of "ESSAI HCMD " itself; removing them here makes the
    // stored name equal to `nom`.
    const int f = fournisseur(nom.mid(11));
    const int id = commande(f, {produit(QStringLiteral("<b>Stout</b> & Co"))}, 2, 1000);
    // One width on each side of the 700 px limit from which the tab counts as wide.
    for (int largeur : {1100, 650}) {
        ouvrir({}, largeur);
        selectionner(id);
        QWidget* detail = ecran->onglet().findChild<QWidget*>(QStringLiteral("detailCommande"));
        const auto visible = [&](const char* nomObjet) -> NomCoupe* {
            for (NomCoupe* l : detail->findChildren<NomCoupe*>(QLatin1String(nomObjet)))
                if (l->isVisible()) return l;
            return nullptr;
        };
        ATTENDRE(visible("fournisseurDetailCommande") && visible("produitLigneCommande"));
        // Deferred deletions are delivered explicitly, because processEvents() alone does not run
        // them; a panel still waiting for deletion could otherwise be found among the children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the detail drawn before
        QApplication::processEvents();
        const QString ou = QStringLiteral("largeur %1").arg(largeur);
        NomCoupe* fournisseurDetail = visible("fournisseurDetailCommande");
        EXPECT_EQ(fournisseurDetail->textFormat(), Qt::PlainText);
        EXPECT_EQ(fournisseurDetail->nom(), nom);
        const QString montre = fournisseurDetail->text();
        // The shown text must be an ellipsis after an unaltered beginning of the name: chopped(1)
        // removes the ellipsis before the comparison.
        EXPECT_TRUE(montre.endsWith(QChar(0x2026)) && nom.startsWith(montre.chopped(1))) << montre.toStdString();
        QTextDocument bulle;
        // The tooltip is read as rich text. If the name's <b> had not been escaped it would be
        // taken as markup and be missing from the plain text.
        bulle.setHtml(fournisseurDetail->toolTip());
        EXPECT_EQ(bulle.toPlainText(), nom) << ou.toStdString();
        NomCoupe* produitDetail = visible("produitLigneCommande");
        EXPECT_EQ(produitDetail->textFormat(), Qt::PlainText);
        EXPECT_EQ(produitDetail->nom(), QStringLiteral("ESSAI HCMD <b>Stout</b> & Co"));

        // Every shown text and button lies across within the panel.
        const QRect panneau(detail->mapTo(ecran.get(), QPoint()), detail->size());
        int boutons = 0;
        for (QWidget* w : detail->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w))) continue;
            // Adds 1 for a visible button whose name starts with "bouton"; the final count makes
            // sure the actions were really among the widgets checked.
            boutons += qobject_cast<QPushButton*>(w) && w->objectName().startsWith(QStringLiteral("bouton"));
            const QRect r(w->mapTo(ecran.get(), QPoint()), w->size());
            EXPECT_TRUE(r.left() >= panneau.left() && r.right() <= panneau.right())
                << ou.toStdString() << " : " << w->metaObject()->className() << " " << w->objectName().toStdString()
                << " « " << w->property("text").toString().toStdString() << " » de " << r.left() << " à " << r.right()
                << ", panneau de " << panneau.left() << " à " << panneau.right();
        }
        EXPECT_EQ(boutons, 3) << ou.toStdString(); // "Imprimer BC", "Annuler", "Réceptionner"
        capturer(ecran.get(), QStringLiteral("historique_detail_nom_long_%1").arg(largeur));
    }
}

// "Imprimer liste": the choice counts the purchase orders; the preview is titled without
// "Aperçu — " and keeps 24 px from the window's edges, 1040 × 700 at most.
TEST_F(HistoriqueCommandesBd, ImpressionListeApercu)
{
    const int f = fournisseur(QStringLiteral("Liste"));
    const int p = produit(QStringLiteral("Lager"));
    commande(f, {p});
    // A second order, so that the choice dialog must announce 2.
    commande(f, {p}, 3, 0);
    ouvrir({}, 1000);
    ecran->onglet().findChild<QPushButton*>(QStringLiteral("imprimerListeCommandes"))->click();
    QDialog* choix = dialogue<QDialog>(QStringLiteral("choixImpression"));
    ASSERT_NE(choix, nullptr);
    bool compte = false;
    for (QLabel* l : choix->findChildren<QLabel*>()) compte |= l->text() == QStringLiteral("2 bon(s) de commande");
    EXPECT_TRUE(compte);
    ASSERT_TRUE(presser(QStringLiteral("Aperçu")));
    DialogueApercu* apercu = dialogue<DialogueApercu>(QStringLiteral("apercuListe"));
    ASSERT_NE(apercu, nullptr);
    EXPECT_EQ(apercu->titre(), QStringLiteral("Historique des commandes"));
    // The screen is 1000 × 760. Less 24 px on each side the width is 952, under the 1040 limit, so
    // the margins decide; the height would be 712, over 700, so there the limit decides.
    ATTENDRE(apercu->boite()->width() == 1000 - 48);
    EXPECT_EQ(apercu->boite()->geometry().left(), 24);
    EXPECT_EQ(apercu->boite()->height(), 700);
    QTest::qWait(300);
    capturer(apercu, QStringLiteral("historique_liste_apercu"));
    apercu->close();
}

// The tab at the widths where its layout changes, the confirmation, the error view.
TEST_F(HistoriqueCommandesBd, CapturesEtVueErreur)
{
    const int f = fournisseur(QStringLiteral("Captures"));
    const int p = produit(QStringLiteral("Pils"));
    const int recue = commande(f, {p});
    recevoir(recue, 400);
    commande(f, {p}, 3, 0);
    ouvrir();
    // Pairs around the two limits, 700 and 500, so that an off-by-one in either shows in the
    // captures; the first one is also asserted.
    for (int largeur : {700, 699, 500, 499}) {
        ecran->resize(largeur, 700);
        QTest::qWait(50);
        EXPECT_EQ(ecran->onglet().large(), largeur >= 700) << largeur;
        capturer(ecran.get(), QStringLiteral("historique_%1").arg(largeur));
    }
    ecran->resize(1100, 760);
    agir(recue, "boutonModifier"); // the received order's detail: its buttons, then its modification
    ASSERT_NE(dialogue<QDialog>(QStringLiteral("dialogueModificationCommande")), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("dialogueModificationCommande")) w->close();
    capturer(ecran.get(), QStringLiteral("historique_detail_recue"));
    ecran->resize(499, 760);
    QTest::qWait(50);
    // On a narrow tab the detail hides the list, so it needs a button to go back; pressing it
    // clears the selection.
    EXPECT_TRUE(ecran->onglet().findChild<QPushButton*>(QStringLiteral("retourListe"))->isVisible());
    capturer(ecran.get(), QStringLiteral("historique_detail_499"));
    ecran->onglet().findChild<QPushButton*>(QStringLiteral("retourListe"))->click();
    EXPECT_FALSE(ecran->onglet().selection().has_value());
    ecran->resize(1100, 760);
    agir(recue, "boutonAnnuler");
    QDialog* confirmation = nullptr;
    // Found by its window title and searched again on each poll, since the dialog appears some
    // time after the click. The pointer is kept for the capture.
    ATTENDRE([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == QStringLiteral("Annuler la commande"))
                confirmation = d;
        return confirmation != nullptr;
    }());
    capturer(confirmation, QStringLiteral("historique_confirmation_annulation"));
    ASSERT_TRUE(presser(QStringLiteral("Non")));
    // Refusing the confirmation must leave the order as it was in the database.
    EXPECT_EQ(statut(recue), QStringLiteral("recu"));
    ecran->onglet().findChild<QPushButton*>(QStringLiteral("nouvelleCommande"))->click();
    EXPECT_EQ(nouvelles, 1);

    DependancesHistorique d;
    // An empty optional stands for a failed read of the suppliers, which is enough to bring up the
    // error view without touching the database.
    d.chargement.lireFournisseurs = [] { return std::optional<FournisseurService::Donnees>(); };
    ecran = std::make_unique<HistoriqueCommandesScreen>(s.services, [] {}, std::move(d));
    ecran->resize(800, 600);
    ecran->show();
    ATTENDRE(ecran->chargeur().erreurChargement());
    capturer(ecran.get(), QStringLiteral("historique_erreur"));
}

// 3,000 orders: opening the history never holds the GUI thread above 100 ms of its own work,
// nor on the database.
TEST_F(HistoriqueCommandesBd, TroisMilleCommandesSansPause)
{
    const int f = fournisseur(QStringLiteral("Volume"));
    const int p = produit(QStringLiteral("Volume"));
    QStringList valeurs;
    for (int i = 0; i < 3000; ++i) valeurs << QStringLiteral("(%1, 'recu', %2)").arg(f).arg(1000 + i);
    // One statement for the 3,000 rows keeps the preparation short; the text is built here as a
    // QString, so it goes to db.query() directly.
    db.query(QStringLiteral("INSERT INTO approvisionnements (fournisseur_id, statut, montant_total) VALUES ") + valeurs.join(','));
    // Gives each of these orders one line, the order ids coming from the SELECT.
    sql("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue, prix_unitaire, montant) "
        "SELECT id, :p, 2, 2, 500, 1000 FROM approvisionnements WHERE fournisseur_id = :f",
        {{"p", p}, {"f", f}});
    // The screen is built before the watch starts: what is measured is what the event loop
    // runs once the load answers (the list, its first paint), not the widgets' creation.
    ecran = std::make_unique<HistoriqueCommandesScreen>(s.services, [] {});
    ecran->resize(1100, 760);
    ecran->show();
    SurveillanceGui surveillance;
    ATTENDRE_MS(ecran->onglet().isVisible(), 15000);
    QTest::qWait(100);
    // Stopped before the verdict, so that the checks that follow are not measured.
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    // The screen loads the latest 100 orders out of the 3,000, and its footer must say that the
    // list is limited.
    EXPECT_EQ(ecran->chargeur().appros().size(), 100);
    EXPECT_TRUE(ecran->onglet().textePied().contains(QStringLiteral("(100 dernières commandes)")));
}

} // namespace
