/*
 * Drives the supplier order screen, its form and its loader against a live test database, then
 * checks both the widgets and the rows that were written. A test typically inserts a supplier and
 * products, opens the screen, waits for the background load to show a form, fills the form's state
 * and validates, then reads the tables back through SQL helpers. Failures are brought in by
 * replacing functions in the dependencies given to the screen: a read that fails or is slow, or a
 * save whose answer is lost. Rows carry a fixed name prefix, which the cleanup relies on before
 * and after a test. Loads and saves finish asynchronously, so results are polled or awaited
 * through signals before being checked.
 */
#include "screens/fournisseur/commande_fournisseur_screen.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "documents/bon_commande_pdf.h"
#include "screens/dashboard/fabrique_ecrans.h"
#include "screens/ecrans_support.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/impression_support.h"
#include "support/attente.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The clear password: connecter() stores its hash in the user row, then signs in with this text.
const QString motDePasse = QStringLiteral("Cmdf-Essai 7");

// The direct-order screen and the suppliers' loader over the test server.
class CommandeFournisseurBd : public ::testing::Test {
protected:
    // Connects, clears old rows, switches the warehouse on, signs in and installs the fake
    // document dialogs, all before a test opens the screen. The cleanup must come before
    // connecter(), as it also deletes the test user that connecter() inserts.
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        // Also run before the test: a run stopped midway leaves rows behind, and some checks count
        // tokens by operation type alone, so one old token would give 2 instead of 1.
        nettoyer();
        // No WHERE clause: the switch is set for all rows of the table. The form reports it
        // through magasinActif(), and TearDown sets it back to 0.
        sql("UPDATE boutiques SET magasin_actif = 1");
        connecter();
        composerDialoguesDocument(dialogues);
    }
    // The order matters: the screen goes first, then the background tasks are awaited, and then
    // the rows are deleted, so that a late save does not write after the cleanup.
    void TearDown() override
    {
        ecran.reset();
        attendreFinTaches(10000);
        composerDialoguesDocument(nullptr);
        nettoyer();
        sql("UPDATE boutiques SET magasin_actif = 0");
    }
    // Deletes children before parents. Order lines, orders and transactions find their supplier by
    // joining on its name, so the suppliers must go after them; stock movements likewise look up
    // their products by name and go before the products. A new test must keep the "ESSAI CMDF "
    // prefix for its rows to be found here.
    void nettoyer()
    {
        // Tokens carry no test prefix, so those of both operation types are deleted whatever order
        // they belong to.
        sql("DELETE FROM jetons_operation WHERE type_operation IN ('commande_directe', 'commande_fournisseur')");
        sql("DELETE la FROM lignes_approvisionnement la JOIN approvisionnements a ON a.id = la.appro_id "
            "JOIN fournisseurs f ON f.id = a.fournisseur_id WHERE f.nom LIKE 'ESSAI CMDF %'");
        sql("DELETE a FROM approvisionnements a JOIN fournisseurs f ON f.id = a.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI CMDF %'");
        sql("DELETE ft FROM fournisseur_transactions ft JOIN fournisseurs f ON f.id = ft.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI CMDF %'");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI CMDF %'");
        sql("DELETE FROM mouvements_stock WHERE boisson_id IN (SELECT id FROM tarifs WHERE nom LIKE 'ESSAI CMDF %')");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI CMDF %'");
        // An underscore is a one-character wildcard in LIKE. The doubled backslash in C++ sends a
        // single one to the server, which makes the underscore literal.
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_cmdf\\_%'");
    }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    // First column of the first row as a number. No row and SQL NULL both give -1, which keeps
    // them apart from a true 0 such as an empty COUNT or a settled balance.
    double nombre(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? -1 : r.rows.first().valeur(0).value_or(QStringLiteral("-1")).toDouble();
    }
    // One string per row, its columns joined by "|" and NULL written as "∅", so that a whole
    // result compares with a QStringList: a status with a NULL date reads "en_attente|∅".
    QStringList lignes(const char* texte, const ParametresSql& p = {})
    {
        QStringList resultat;
        for (const LigneSql& l : sql(texte, p).rows) {
            QStringList valeurs;
            for (int i = 0; i < l.taille(); ++i) valeurs << l.valeur(i).value_or(QStringLiteral("∅"));
            resultat << valeurs.join(QLatin1Char('|'));
        }
        return resultat;
    }

    // Inserts the manager's account and signs in through the real authentication, which gives the
    // services the session that the saves receive.
    void connecter()
    {
        // Static, so the password is hashed on the first call and the result reused by later tests
        // in the same process.
        static const QString empreinte = MotDePasse::hacher(motDePasse);
        const QString login = QStringLiteral("essai_cmdf_gerant");
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
            "VALUES ('Essai', 'Awa', :login, :mdp, 'gerant', 1)",
            {{"login", login}, {"mdp", empreinte}});
        ASSERT_TRUE(s.auth.connecter(login, motDePasse).success);
    }
    // Inserts a supplier under the prefix that nettoyer() searches for and returns its new id.
    int fournisseur(const QString& nom)
    {
        return int(sql("INSERT INTO fournisseurs (nom) VALUES (:nom)", {{"nom", QStringLiteral("ESSAI CMDF ") + nom}})
                       .lastInsertID);
    }
    // Inserts a product with the given shop and warehouse stocks. The purchase price starts at
    // 100, so a later 500 or 1250 can only come from an order.
    int produit(const QString& nom, double boutique, double magasin = 0)
    {
        return int(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel, stock_magasin) "
                       "VALUES (:nom, 'ESSAI CMDF', 100, 1000, :b, :m)",
                       {{"nom", QStringLiteral("ESSAI CMDF ") + nom}, {"b", boutique}, {"m", magasin}})
                       .lastInsertID);
    }
    double solde(int f) { return nombre("SELECT solde_credit FROM fournisseurs WHERE id = :id", {{"id", f}}); }

    // Builds and shows the screen, with the default dependencies unless the test replaces some. It
    // returns without waiting for the lists: callers go through attendreFormulaire() before
    // touching the form. Showing is needed because the waits below test isVisible().
    CommandeFournisseurScreen& ouvrir(DependancesCommandeFournisseur d = {})
    {
        ecran = std::make_unique<CommandeFournisseurScreen>(s.services, std::move(d));
        ecran->resize(1150, 800);
        ecran->show();
        return *ecran;
    }
    // Polls until the screen has a visible form. With an earlier form given, it also waits for
    // that one to be destroyed, so the caller does not get the old form back. A timeout records a
    // failure without stopping the test, hence the ASSERT_TRUE on the result in the callers.
    BonCommandeForm* attendreFormulaire(BonCommandeForm* ancien = nullptr)
    {
        // The old form is gone once a new one stands (the new one may take its address).
        QPointer<BonCommandeForm> vieux(ancien);
        BonCommandeForm* f = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                f = ecran->formulaire();
                return f && (!ancien || vieux.isNull()) && f->isVisible();
            },
            10000));
        return f;
    }
    // Copies the product out of the form's own list, so it also shows what the last load brought.
    // A missing id records a failure and gives a default product.
    static StockProduit trouver(const BonCommandeForm& f, int id)
    {
        for (const StockProduit& p : f.etat().produits())
            if (p.id == id) return p;
        ADD_FAILURE() << "produit " << id << " absent";
        return {};
    }
    // Adds a line by way of the input state: the product is selected, quantity and price are set
    // as text, and ajouterLigne() converts them. An empty result means the line was accepted;
    // otherwise the expectation fails.
    static void ajouter(BonCommandeForm& f, int produitId, const QString& qte, const QString& prix)
    {
        EtatBonCommande& e = f.etat();
        e.selectionnerProduit(trouver(f, produitId));
        e.texteQteSaisie = qte;
        e.textePrixSaisie = prix;
        EXPECT_EQ(e.ajouterLigne(), std::nullopt);
    }
    QDialog* dialogue(const QString& nom)
    {
        // The shown one: an earlier dialog of the same name may still await its deletion.
        QDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Cleared at each poll, so that a dialog seen visible in one pass and hidden in
                // the next is not returned.
                d = nullptr;
                for (QDialog* candidat : ecran->findChildren<QDialog*>(nom))
                    if (candidat->isVisible()) d = candidat;
                return d != nullptr;
            },
            10000));
        return d;
    }
    // Clicks the first button with exactly this text, so a changed label fails here. It returns
    // right after the click, without going on through a list of buttons that the click may have
    // caused to be deleted.
    static void cliquer(QDialog* d, const QString& texte)
    {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == texte) return b->click();
        ADD_FAILURE() << "bouton " << texte.toStdString() << " absent";
    }

    RacineTest racine;
    DatabaseServiceTest db;
    // Built from db, so it must stay declared after it. Members are destroyed in reverse order:
    // the screen, then the services, then the database.
    ServicesEcranTest s{db};
    // Shared with the code that opens document dialogs: the fake records print jobs and saves, and
    // the tests read them from here.
    std::shared_ptr<DialoguesFaux> dialogues = std::make_shared<DialoguesFaux>();
    std::unique_ptr<CommandeFournisseurScreen> ecran;
};

// 10 × 500 and 4 × 1 250 with 4 000 paid: one received order of 10 000, the shop's stock and
// the purchase prices set, 6 000 owed; then a new, empty form, whose order to the warehouse
// goes there.
TEST_F(CommandeFournisseurBd, CommandeDirectePuisNouveauFormulaire)
{
    const int f = fournisseur(QStringLiteral("Brasserie"));
    const int a = produit(QStringLiteral("Castel"), 2, 1);
    const int b = produit(QStringLiteral("Flag"), 0);
    ouvrir();
    // Taken before any wait, to picture the screen while it loads.
    capturer(ecran.get(), QStringLiteral("commande_fournisseur_chargement"));
    BonCommandeForm* form = attendreFormulaire();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->etat().mode(), EtatBonCommande::Mode::direct);
    EXPECT_TRUE(form->etat().magasinActif());
    capturer(ecran.get(), QStringLiteral("commande_fournisseur_formulaire"));

    form->etat().setFournisseurId(f);
    ajouter(*form, a, QStringLiteral("10"), QStringLiteral("500"));
    ajouter(*form, b, QStringLiteral("4"), QStringLiteral("1250"));
    form->etat().textePaye = QStringLiteral("4000");
    // The spy is set before valider(), so the signal cannot be missed however fast the save ends.
    QSignalSpy enregistree(form, &BonCommandeForm::commandeDirecteEnregistree);
    form->valider();
    ASSERT_TRUE(enregistree.wait(10000));
    // The signal's first argument is the new order's id, compared below with the result kept
    // beside the token.
    const int id = enregistree.first().first().toInt();
    EXPECT_EQ(lignes("SELECT statut, CAST(montant_total AS DOUBLE), fournisseur_id FROM approvisionnements "
                     "WHERE fournisseur_id = :f",
                     {{"f", f}}),
              QStringList{QStringLiteral("recu|10000|%1").arg(f)});
    // The goods go to the shop by default: 2 + 10 = 12 there, while the warehouse keeps its 1.
    EXPECT_EQ(nombre("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", a}}), 12);
    EXPECT_EQ(nombre("SELECT stock_magasin FROM tarifs WHERE id = :id", {{"id", a}}), 1);
    EXPECT_EQ(nombre("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", b}}), 4);
    EXPECT_EQ(nombre("SELECT prix_achat FROM tarifs WHERE id = :id", {{"id", a}}), 500);
    EXPECT_EQ(nombre("SELECT prix_achat FROM tarifs WHERE id = :id", {{"id", b}}), 1250);
    // 10 × 500 + 4 × 1250 = 10000, less the 4000 paid.
    EXPECT_EQ(solde(f), 6000);
    EXPECT_EQ(nombre("SELECT resultat_id FROM jetons_operation WHERE type_operation = 'commande_directe'"), id);

    // The lists reloaded, then a new, empty form.
    BonCommandeForm* nouveau = attendreFormulaire(form);
    ASSERT_TRUE(nouveau);
    EXPECT_TRUE(nouveau->etat().lignes().isEmpty());
    EXPECT_EQ(nouveau->etat().fournisseurId(), std::nullopt);
    // The newest order comes first in the reloaded list. value(0) gives a default entry on an
    // empty list, so a missing order fails the comparison instead of stopping the program.
    EXPECT_EQ(ecran->chargeur().appros().value(0).id, id);
    EXPECT_EQ(trouver(*nouveau, a).stock_actuel, 12);

    nouveau->etat().setFournisseurId(f);
    // A second order of 3 at price 0, sent to the warehouse: 1 + 3 = 4 there, 12 still in the
    // shop. Its total is 0, so the 6000 owed does not change.
    ajouter(*nouveau, a, QStringLiteral("3"), QStringLiteral("0"));
    nouveau->etat().stockage = QStringLiteral("magasin");
    QSignalSpy seconde(nouveau, &BonCommandeForm::commandeDirecteEnregistree);
    nouveau->valider();
    ASSERT_TRUE(seconde.wait(10000));
    EXPECT_EQ(nombre("SELECT stock_magasin FROM tarifs WHERE id = :id", {{"id", a}}), 4);
    EXPECT_EQ(nombre("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", a}}), 12);
    EXPECT_EQ(nombre("SELECT prix_achat FROM tarifs WHERE id = :id", {{"id", a}}), 500); // a price of 0 keeps it
    EXPECT_EQ(solde(f), 6000);
}

// The recording runs, then its answer is lost: the input stays locked and "Réessayer" sends
// the same token; one order, one token.
TEST_F(CommandeFournisseurBd, IssueInconnuePuisReessayer)
{
    const int f = fournisseur(QStringLiteral("Brasserie"));
    const int a = produit(QStringLiteral("Castel"), 0);
    QMutex verrou;
    QStringList jetons;
    DependancesCommandeFournisseur d;
    DatabaseService* base = &db;
    // The real save runs first and the exception comes after it, so the order exists although the
    // form is told that the outcome is unknown. Only the first call throws: the second finds two
    // tokens in the list and returns the id.
    d.enregistrerDirect = [&, base](const SessionAuth& session, const CommandeDirecte& c, const QString& jeton) {
        const std::optional<int> id = StockService(*base).enregistrerCommandeDirecte(
            session, c.date, c.fournisseurId, c.lignes, c.modePaiement, c.montantPaye, c.notes, c.magasin, jeton);
        // Taken after the database work, to protect only the list of tokens.
        QMutexLocker l(&verrou);
        jetons << jeton;
        if (jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return id;
    };
    ouvrir(std::move(d));
    BonCommandeForm* form = attendreFormulaire();
    ASSERT_TRUE(form);
    form->etat().setFournisseurId(f);
    ajouter(*form, a, QStringLiteral("6"), QStringLiteral("700"));
    QSignalSpy enregistree(form, &BonCommandeForm::commandeDirecteEnregistree);
    form->valider();
    QDialog* boite = dialogue(QStringLiteral("dialogueIssueInconnue"));
    ASSERT_TRUE(boite);
    EXPECT_TRUE(form->tentative().saisieVerrouillee());
    capturer(ecran.get(), QStringLiteral("commande_fournisseur_issue_inconnue"));
    // Validating again meanwhile sends nothing.
    form->valider();
    boite->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    ASSERT_TRUE(enregistree.wait(10000));
    ASSERT_EQ(jetons.size(), 2);
    // The same token in both calls is what lets the server recognise the retry: the second save
    // gives its answer without adding an order, a token or stock.
    EXPECT_EQ(jetons.at(0), jetons.at(1));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE type_operation = 'commande_directe'"), 1);
    EXPECT_EQ(nombre("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", a}}), 6);
    // 6 × 700 = 4200 with nothing paid, owed once and not twice.
    EXPECT_EQ(solde(f), 4200);
}

// A plain order placed from the suppliers' screen whose answer is lost after the server
// recorded it: the form stays locked, validating again sends nothing, and "Réessayer" sends
// the same token; one pending order. The next order, once the form is free, gets a new token.
TEST_F(CommandeFournisseurBd, CommandeSimpleIssueInconnuePuisReessayer)
{
    const int f = fournisseur(QStringLiteral("Brasserie"));
    const int a = produit(QStringLiteral("Castel"), 0);
    // Shared with the worker, which may outlive the test's frame.
    struct Etat {
        QMutex verrou;
        QStringList jetons;
    };
    auto etat = std::make_shared<Etat>();
    DependancesCommandeFournisseur d;
    DatabaseService* base = &db;
    // Saves for real, notes the token, then loses the answer of the first call only, as in the
    // direct-order test but for a plain order.
    d.chargement.saveAppro = [etat, base](const SessionAuth& session, int fournisseurId,
                                          const QList<StockService::LigneCommande>& lignes, const QString& notes,
                                          const QString& jeton) {
        const std::optional<int> id = StockService(*base).saveAppro(session, fournisseurId, lignes, notes, jeton);
        QMutexLocker l(&etat->verrou);
        etat->jetons << jeton;
        if (etat->jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return id;
    };
    ouvrir(std::move(d));
    ASSERT_TRUE(attendreFormulaire());
    // The loader supplies the options of a plain order form, which stands apart from the screen's
    // own direct-order form. The screen is its parent: it deletes the form, and dialogue()
    // searches among the screen's children, so the form's dialogs are found.
    BonCommandeForm::Options o = ecran->chargeur().optionsFormulaire();
    BonCommandeForm* form = new BonCommandeForm(std::move(o), ecran.get());
    form->resize(1150, 700);
    form->show();
    form->etat().setFournisseurId(f);
    ajouter(*form, a, QStringLiteral("6"), QStringLiteral("500"));
    form->valider();
    QDialog* boite = dialogue(QStringLiteral("dialogueIssueInconnue"));
    ASSERT_TRUE(boite);
    EXPECT_TRUE(form->tentative().saisieVerrouillee());
    form->valider(); // sends nothing while the outcome is unknown
    boite->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    // The printing offer follows a successful save, so its appearance shows that the retry went
    // through.
    QDialog* impression = dialogue(QStringLiteral("dialogueImpressionBC"));
    ASSERT_TRUE(impression);
    cliquer(impression, QStringLiteral("Ignorer"));
    EXPECT_FALSE(form->tentative().saisieVerrouillee());
    {
        QMutexLocker l(&etat->verrou);
        ASSERT_EQ(etat->jetons.size(), 2);
        EXPECT_EQ(etat->jetons.at(0), etat->jetons.at(1));
    }
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM approvisionnements WHERE fournisseur_id = :f AND statut = 'en_attente'",
                     {{"f", f}}),
              1);
    // Tied to this supplier's orders through resultat_id, so the token must also point to the
    // order it created.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE type_operation = 'commande_fournisseur' "
                     "AND resultat_id IN (SELECT id FROM approvisionnements WHERE fournisseur_id = :f)",
                     {{"f", f}}),
              1);

    // Recorded: the same order typed again is another order, under another token.
    form->etat().setFournisseurId(f);
    ajouter(*form, a, QStringLiteral("6"), QStringLiteral("500"));
    form->valider();
    impression = dialogue(QStringLiteral("dialogueImpressionBC"));
    ASSERT_TRUE(impression);
    cliquer(impression, QStringLiteral("Ignorer"));
    {
        QMutexLocker l(&etat->verrou);
        ASSERT_EQ(etat->jetons.size(), 3);
        // Index 2 is the third call, the new order. With the first token reused, the server would
        // take it for a repeat and the count below would stay at 1.
        EXPECT_NE(etat->jetons.at(2), etat->jetons.at(0));
    }
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}), 2);
}

// The main screen builds it for "Enregistrer une commande", in place of the page under
// construction.
TEST_F(CommandeFournisseurBd, OuvertParLaNavigation)
{
    // The cast gives null if the factory returns another kind of screen, which the assertion then
    // reports. The fixture takes ownership, so TearDown destroys this screen like the others.
    ecran.reset(qobject_cast<CommandeFournisseurScreen*>(
        creerEcran(QStringLiteral("CommandeFournisseurScreen"), ContexteEcran{s.services, 2, 1, {}})));
    ASSERT_TRUE(ecran);
    ecran->show();
    ASSERT_TRUE(attendreFormulaire());
}

// A product saved through the loader is in the form's list at once.
TEST_F(CommandeFournisseurBd, NouveauProduitDansLaListe)
{
    ouvrir();
    BonCommandeForm* form = attendreFormulaire();
    ASSERT_TRUE(form);
    SaisieProduit p;
    p.nom = QStringLiteral("ESSAI CMDF Nouveau");
    p.prixAchat = 350;
    p.pvStandard = 600;
    // Empty until the callback runs, which keeps "no answer yet" apart from "answered false".
    std::optional<bool> fait;
    ecran->chargeur().saveProduit(p, [&](const IssueSaveProduit& i) { fait = i.enregistre; });
    ATTENDRE(fait.has_value());
    EXPECT_EQ(fait, true);
    bool present = false;
    // Reads the list of the form obtained before the save, so the product must reach the open form
    // without a rebuild.
    for (const StockProduit& pr : form->etat().produits()) present |= pr.nom == p.nom;
    EXPECT_TRUE(present);
    EXPECT_EQ(ecran->formulaire(), form); // the same form, its input kept
}

// A product the server refuses for a field's value: the loader answers the message that
// names the field, and the form stays as it was.
TEST_F(CommandeFournisseurBd, NouveauProduitRefuseNommeLeChamp)
{
    ouvrir();
    BonCommandeForm* form = attendreFormulaire();
    ASSERT_TRUE(form);
    SaisieProduit p;
    p.nom = QStringLiteral("ESSAI CMDF Refus");
    // 101 characters, one more than the 100 that the message allows.
    p.codeBarre = QString(101, QLatin1Char('7'));
    std::optional<IssueSaveProduit> issue;
    ecran->chargeur().saveProduit(p, [&](const IssueSaveProduit& i) { issue = i; });
    ATTENDRE(issue.has_value());
    EXPECT_FALSE(issue->enregistre);
    EXPECT_EQ(issue->refus, QStringLiteral("« Code barre » : 100 caractères au plus"));
    EXPECT_EQ(ecran->formulaire(), form);
}

// A category created from one new-product form is offered by the next one.
TEST_F(CommandeFournisseurBd, NouvelleCategorieOfferteEnsuite)
{
    ouvrir();
    BonCommandeForm* form = attendreFormulaire();
    ASSERT_TRUE(form);
    const QString nom = QStringLiteral("ESSAI CMDF Catégorie");
    // Filled by the callback; here it only tells that the creation has ended, so the form is not
    // opened too early.
    std::optional<QList<EntreeCatalogue>> lues;
    ecran->chargeur().creerCategorie(nom, [&](QList<EntreeCatalogue> l) { lues = l; });
    ATTENDRE(lues.has_value());
    auto* bouton = form->findChild<QPushButton*>(QStringLiteral("boutonNouveauProduit"));
    ASSERT_TRUE(bouton);
    bouton->click();
    QComboBox* choix = nullptr;
    // The search starts at the window because the new-product dialog is not looked for inside the
    // form itself. It is repeated until the list exists.
    ATTENDRE((choix = form->window()->findChild<QComboBox*>(QStringLiteral("choixCategorie"))) != nullptr);
    // findText() gives -1 for a missing entry, so any index from 0 up means the category is
    // offered.
    EXPECT_GE(choix->findText(nom), 0);
    capturer(form->window(), QStringLiteral("commande_fournisseur_nouvelle_categorie"));
    // Closed so that the dialog is not still open when TearDown destroys the screen.
    if (auto* d = form->window()->findChild<QDialog*>(QStringLiteral("dialogueNouveauProduit"))) d->close();
}

// The database does not answer: the error view with "Réessayer"; once it answers, the form.
TEST_F(CommandeFournisseurBd, ErreurDeChargementPuisReessayer)
{
    // Atomic because the read function may run on a worker thread while the test changes the
    // value.
    std::atomic<bool> injoignable = true;
    DependancesCommandeFournisseur d;
    DatabaseService* base = &db;
    // An empty optional stands for a failed read. Once the flag is down, the same function reads
    // the real suppliers, so the retry needs no other setup.
    d.chargement.lireFournisseurs = [&injoignable, base]() -> std::optional<FournisseurService::Donnees> {
        if (injoignable) return std::nullopt;
        return FournisseurService(*base).getData();
    };
    ouvrir(std::move(d));
    // The error view is already there, hidden, when the screen opens: it is found at once, and the
    // wait is for it to become visible.
    QWidget* vue = ecran->findChild<QWidget*>(QStringLiteral("erreurChargement"));
    ASSERT_TRUE(vue);
    ATTENDRE(vue->isVisible());
    EXPECT_EQ(ecran->formulaire(), nullptr);
    EXPECT_EQ(vue->findChild<QLabel*>(QStringLiteral("titreEchec"))->text(), QStringLiteral("Chargement impossible."));
    capturer(ecran.get(), QStringLiteral("commande_fournisseur_erreur_chargement"));
    // Lowered before the click, or the retry would fail like the first load.
    injoignable = false;
    auto* reessayer = vue->findChild<QPushButton*>(QStringLiteral("reessayer"));
    ASSERT_TRUE(reessayer);
    EXPECT_EQ(reessayer->text(), QStringLiteral("Réessayer"));
    reessayer->click();
    ASSERT_TRUE(attendreFormulaire());
    EXPECT_FALSE(vue->isVisible());
}

// Only the newest load is applied: a slow read that a reload overtook changes nothing when it
// ends, and the lists it would have brought are not shown.
TEST_F(CommandeFournisseurBd, SeulLeDernierChargementSApplique)
{
    std::atomic<int> appels = 0;
    DependancesCommandeFournisseur d;
    d.chargement.lireFournisseurs = [&appels]() -> std::optional<FournisseurService::Donnees> {
        FournisseurService::Donnees donnees;
        Fournisseur f;
        f.id = 1;
        // Call 1 is the load on opening, call 2 the slow reload and call 3 the one that overtakes
        // it. Only call 2 answers "ancien", so that name in the list would betray an outdated
        // result.
        if (++appels == 2) {
            QThread::msleep(400); // the first reload, overtaken
            f.nom = QStringLiteral("ancien");
        } else {
            f.nom = QStringLiteral("récent");
        }
        donnees.fournisseurs = {f};
        return donnees;
    };
    ouvrir(std::move(d));
    ASSERT_TRUE(attendreFormulaire());
    FournisseurChargementMixin& chargeur = ecran->chargeur();
    // Attached once the first load has shown its form, to count only the signals of the two
    // reloads.
    QSignalSpy changements(&chargeur, &FournisseurChargementMixin::changed);
    chargeur.charger();
    // Leaves the first reload time to enter its read and take number 2 before the next one starts.
    QTest::qWait(50);
    chargeur.charger();
    ATTENDRE(!chargeur.chargement());
    // Longer than the 400 ms of the slow read, so its result has arrived, and had its chance to be
    // applied, before the checks.
    QTest::qWait(600); // the overtaken read ends meanwhile
    ASSERT_EQ(chargeur.fournisseurs().size(), 1);
    EXPECT_EQ(chargeur.fournisseurs().first().nom, QStringLiteral("récent"));
    // A fourth signal would mean that the overtaken load had also announced its end.
    EXPECT_EQ(changements.count(), 3); // two starts, one end
}

// A plain order whose answer is lost: the form gets the message, nothing is offered.
TEST_F(CommandeFournisseurBd, CommandeSimpleIssueInconnueDonneLeMessage)
{
    DependancesCommandeFournisseur d;
    // Throws without touching the database, so the supplier 1 and product 1 used below need not
    // exist.
    d.chargement.saveAppro = [](const SessionAuth&, int, const QList<StockService::LigneCommande>&, const QString&,
                                const QString&) -> std::optional<int> {
        throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
    };
    ouvrir(std::move(d));
    ASSERT_TRUE(attendreFormulaire());
    std::optional<ReponseBonCommande> reponse;
    ecran->chargeur().passerCommande(CommandeSimple{1, QStringLiteral("2026-03-02"), {}, {{1, 1, 0, std::nullopt}}, {}},
                                     [&](ReponseBonCommande r) { reponse = r; });
    ATTENDRE(reponse.has_value());
    EXPECT_FALSE(reponse->enregistre);
    EXPECT_TRUE(reponse->issueInconnue);
    EXPECT_EQ(reponse->erreur, ErreurBd::messageIssueInconnue());
    // An absence can only be checked after leaving the offer some time to appear.
    QTest::qWait(200);
    EXPECT_EQ(ecran->findChild<QDialog*>(QStringLiteral("dialogueImpressionBC")), nullptr);
}

// A plain order through the loader: the printing offer titled with its number; "Ignorer"
// prints nothing, "Aperçu" opens the preview of BC-…pdf, "Imprimer" gives the job BC-…; a
// failed save offers nothing.
TEST_F(CommandeFournisseurBd, CommandeSimpleProposeLImpression)
{
    const int f = fournisseur(QStringLiteral("Brasserie"));
    const int a = produit(QStringLiteral("Castel"), 0);
    // A one-page document standing for the order's, so that the preview shows it.
    DependancesCommandeFournisseur dependances;
    QStringList documents;
    // Notes the number of the order it is asked for, then draws a small but real PDF.
    dependances.chargement.genererBonCommande = [&documents](const StockAppro& appro, const ConfigCave&) {
        documents << BonCommandePdf::numero(appro.id);
        QByteArray octets;
        QBuffer tampon(&octets);
        tampon.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&tampon);
        QPainter p(&pdf);
        p.drawText(100, 100, BonCommandePdf::numero(appro.id));
        // Ending the painter completes the PDF in the buffer; the bytes must not be returned
        // before that.
        p.end();
        return octets;
    };
    ouvrir(std::move(dependances));
    ASSERT_TRUE(attendreFormulaire());
    FournisseurChargementMixin& chargeur = ecran->chargeur();
    CommandeSimple c;
    c.fournisseurId = f;
    c.date = QStringLiteral("2020-01-01");
    c.lignes = {{a, 5, 0, std::nullopt}};

    // Places the order held in c and waits for the answer. c is captured by reference, so the
    // lines changed at the end of the test are the ones sent then. An empty result means that no
    // answer came in time.
    const auto passer = [&]() -> std::optional<ReponseBonCommande> {
        std::optional<ReponseBonCommande> reponse;
        chargeur.passerCommande(c, [&](ReponseBonCommande r) { reponse = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reponse.has_value(); }, 10000));
        return reponse;
    };
    const QString titre = QStringLiteral("Bon de commande ");

    // "Ignorer".
    ASSERT_TRUE(passer()->enregistre);
    // The highest id of this supplier is the order just placed. It is read again after each order,
    // as each one gets its own number.
    int id = int(nombre("SELECT MAX(id) FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}));
    EXPECT_EQ(lignes("SELECT statut, date_livraison FROM approvisionnements WHERE id = :id", {{"id", id}}),
              QStringList{QStringLiteral("en_attente|∅")}); // the chosen date is not stored
    QDialog* d = dialogue(QStringLiteral("dialogueImpressionBC"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), titre + BonCommandePdf::numero(id));
    // The id depends on what other tests stored before: its six digits at least.
    EXPECT_EQ(BonCommandePdf::numero(id), QStringLiteral("BC-%1").arg(id, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("texteDialogue"))->text(),
              QStringLiteral("La commande a été enregistrée. Voulez-vous imprimer le bon de commande ?"));
    capturer(d, QStringLiteral("commande_fournisseur_proposer_impression"));
    cliquer(d, QStringLiteral("Ignorer"));
    QTest::qWait(200);
    EXPECT_TRUE(dialogues->impressions.isEmpty());
    EXPECT_EQ(ecran->findChild<DialogueApercu*>(), nullptr);

    // "Aperçu": the preview titled with the number; its save proposes BC-….pdf.
    ASSERT_TRUE(passer()->enregistre);
    id = int(nombre("SELECT MAX(id) FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}));
    d = dialogue(QStringLiteral("dialogueImpressionBC"));
    ASSERT_TRUE(d);
    cliquer(d, QStringLiteral("Aperçu"));
    DialogueApercu* apercu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (apercu = ecran->findChild<DialogueApercu*>()) != nullptr; }, 10000));
    EXPECT_EQ(apercu->titre(), titre + BonCommandePdf::numero(id));
    // click() does nothing on a disabled button, so the test waits until saving is possible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return apercu->apercu()->boutonEnregistrer()->isEnabled(); }, 10000));
    capturer(apercu, QStringLiteral("commande_fournisseur_apercu"));
    apercu->apercu()->boutonEnregistrer()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogues->enregistrements.isEmpty(); }, 10000));
    EXPECT_EQ(dialogues->enregistrements.first().nom, BonCommandePdf::numero(id) + QStringLiteral(".pdf"));
    apercu->close();

    // "Imprimer": the job named with the number.
    ASSERT_TRUE(passer()->enregistre);
    id = int(nombre("SELECT MAX(id) FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}));
    d = dialogue(QStringLiteral("dialogueImpressionBC"));
    ASSERT_TRUE(d);
    cliquer(d, QStringLiteral("Imprimer"));
    // The list was checked empty after "Ignorer", so its first entry is the job sent now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogues->impressions.isEmpty(); }, 10000));
    EXPECT_EQ(dialogues->impressions.first().nom, BonCommandePdf::numero(id));
    EXPECT_EQ(documents.last(), BonCommandePdf::numero(id)); // the document of that order

    // A failed save: false, no offer.
    const int commandes = int(nombre("SELECT COUNT(*) FROM approvisionnements"));
    // A negative quantity makes the save fail.
    c.lignes = {{a, -1, 0, std::nullopt}};
    const std::optional<ReponseBonCommande> refus = passer();
    ASSERT_TRUE(refus);
    EXPECT_FALSE(refus->enregistre);
    QTest::qWait(200);
    // findChild() also returns hidden dialogs, so the three earlier offers must have been deleted
    // by now, not merely closed.
    EXPECT_EQ(ecran->findChild<QDialog*>(QStringLiteral("dialogueImpressionBC")), nullptr);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM approvisionnements"), commandes);
}

} // namespace
