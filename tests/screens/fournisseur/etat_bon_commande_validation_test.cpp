/*
 * Drives an order form through `valider()` in three situations (changing an existing order,
 * placing a simple order, recording a direct one) and checks what is sent, shown, kept or cleared.
 * The opener is played by lambdas placed in the form's options, which note what they receive and
 * answer through a continuation, a return value or an exception. Input goes in through the form's
 * state object, and results are read back from that state, the message bars and the recorded
 * calls. Answers often arrive through the event loop, so tests wait for a state change before
 * checking.
 */
#include "screens/fournisseur/bon_commande_screen.h"

#include "core/sql/connexion_sql.h"
#include "screens/shared/app_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/pool_attente.h"
#include "screens/shared/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>
#include "support/attente.h"

namespace {

StockProduit produitValidation(int id, const QString& nom, double prixAchat)
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.prix_achat = prixAchat;
    return p;
}

// Options shared by the tests: products 1 (400) and 2 (500), and one supplier with id 7. No
// callback for sending or closing is set here, so a test that adds none exercises the form without
// an opener.
BonCommandeForm::Options optionsValidation(bool direct)
{
    BonCommandeForm::Options o;
    o.produits = {produitValidation(1, QStringLiteral("Castel"), 400), produitValidation(2, QStringLiteral("Flag"), 500)};
    Fournisseur f;
    f.id = 7;
    f.nom = QStringLiteral("Brasseries");
    o.fournisseurs = {f};
    o.modeDirect = direct;
    o.magasinActif = true;
    o.lireScanDirect = [] { return false; };
    return o;
}

// Adds a line the way a user would: pick the product, fill in both text fields, then submit them.
// A false result from `ajouterLigne()` counts as success. The assertion inside ends only this
// helper, not the calling test, and needs its return type to stay void.
void ajouter(EtatBonCommande& e, int produitId, const QString& qte, const QString& prix = QStringLiteral("0"))
{
    for (const StockProduit& p : e.produits())
        if (p.id == produitId) e.selectionnerProduit(p);
    e.texteQteSaisie = qte;
    e.textePrixSaisie = prix;
    ASSERT_FALSE(e.ajouterLigne());
}

// The texts of every message bar of every window, oldest first.
QStringList messages()
{
    QStringList textes;
    for (QWidget* fenetre : QApplication::topLevelWidgets())
        for (SnackBar* barre : fenetre->findChildren<SnackBar*>()) textes << barre->texte();
    return textes;
}

// The message shown over one form.
QString messageDe(const QWidget& form)
{
    // The search starts at the form's window, so bars of other windows are not picked up. With no
    // bar the result is a null string, which compares equal to "", so tests can expect "" for no
    // message.
    const QList<SnackBar*> barres = form.window()->findChildren<SnackBar*>();
    return barres.isEmpty() ? QString() : barres.last()->texte();
}

// A received order with one line: 5 of product 2 at 600. That price differs from the 500 in the
// catalogue of the options, so a test can tell which of the two was sent.
StockAppro commandeRecue()
{
    StockAppro c;
    c.id = 12;
    c.fournisseur_id = 7;
    c.statut = QStringLiteral("recu");
    StockApproLigne l;
    l.produit_id = 2;
    l.quantite = 5;
    l.qte_recue = 5;
    l.prix_unitaire = 600;
    c.lignes = {l};
    return c;
}

class ValidationBonCommande : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTheme::appliquer(false);
        // Forms left by an earlier test would add their message bars to what `messages()`
        // collects, so each test starts without them.
        qDeleteAll(ouverts());
    }
    void TearDown() override
    {
        // Forms on a test's stack are already gone here. What can remain is one made with `new`
        // when an assertion returned before its `delete`, as could happen in
        // `FermeePendantLAttente`.
        qDeleteAll(ouverts());
        attendreFinTaches();
    }
    // The forms a test left open.
    static QList<QWidget*> ouverts()
    {
        // Filling a separate list before anything is deleted lets the callers destroy the widgets
        // without disturbing the traversal.
        QList<QWidget*> liste;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<BonCommandeForm*>(w)) liste << w;
        return liste;
    }
};

TEST_F(ValidationBonCommande, ModificationParOnModifier)
{
    for (const bool reponse : {true, false}) {
        BonCommandeForm::Options o = optionsValidation(false); // prices hidden: sent all the same
        o.commandeAModifier = commandeRecue();
        // Declared before the form because the callbacks hold references to them: locals are
        // destroyed in reverse order, so the form goes first.
        int fermetures = 0, appels = 0, approId = 0;
        QList<StockService::LigneCommande> envoyees;
        o.onFermer = [&] { ++fermetures; };
        o.onModifier = [&](int id, const QList<StockService::LigneCommande>& lignes, SuiteBonCommande suite) {
            ++appels;
            approId = id;
            envoyees = lignes;
            // The zero timer delays the answer until the event loop runs, which leaves the form in
            // its saving state when `valider()` returns. `suite` and `reponse` are copied because
            // the callback's own frame has ended by then.
            QTimer::singleShot(0, [suite, reponse] { suite({reponse, {}}); });
        };
        BonCommandeForm form(o);
        form.show();
        // Lowers the quantity from 5 to 3, so the value checked below must come from the edited
        // basket and not from the loaded order.
        form.etat().setPanierQte(0, 3);
        form.valider();
        EXPECT_TRUE(form.etat().enregistrement);
        form.valider(); // one validation at a time
        ATTENDRE(!form.etat().enregistrement);
        EXPECT_EQ(appels, 1);
        EXPECT_EQ(approId, 12);
        ASSERT_EQ(envoyees.size(), 1);
        EXPECT_DOUBLE_EQ(envoyees[0].qteCommandee, 3);
        EXPECT_DOUBLE_EQ(envoyees[0].prixUnitaire, 600);
        EXPECT_EQ(messageDe(form), reponse ? QStringLiteral("Commande modifiée avec succès")
                                            : QStringLiteral("Erreur lors de la modification"));
        EXPECT_EQ(fermetures, reponse ? 1 : 0);
        EXPECT_EQ(form.etat().lignes().size(), 1); // kept for a correction
    }
}

TEST_F(ValidationBonCommande, CommandeSimpleSelonLaReponseEtOnFermer)
{
    // One row per answer and presence of `onFermer`. A recorded order without `onFermer` shows the
    // success message and empties the form for the next one; with `onFermer` the form calls it,
    // shows nothing and keeps its input. A refusal keeps the input in both cases, and its own
    // text, if there is one, replaces the general message.
    struct Cas {
        ReponseBonCommande reponse;
        bool avecFermer;
        const char* message; // "" : none
        bool videe;
    };
    const Cas cas[] = {
        {{true, {}}, false, "Commande enregistrée avec succès", true},
        {{true, {}}, true, "", false},
        {{false, {}}, false, "Erreur lors de l'enregistrement", false},
        {{false, {}}, true, "Erreur lors de l'enregistrement", false},
        {{false, QStringLiteral("Connexion perdue")}, false, "Erreur : Connexion perdue", false},
    };
    const QDateTime maintenant(QDate(2026, 12, 15), QTime(11, 0));
    // The order's date is compared with a literal below, so the clock is pinned to that day.
    Horloge::fixer(maintenant);
    for (const Cas& c : cas) {
        BonCommandeForm::Options o = optionsValidation(false);
        int fermetures = 0;
        if (c.avecFermer) o.onFermer = [&] { ++fermetures; };
        // Stays empty until the callback runs, so a call that never came is distinguished from an
        // order with default values.
        std::optional<CommandeSimple> recue;
        o.onCommander = [&](const CommandeSimple& commande, SuiteBonCommande suite) {
            recue = commande;
            QTimer::singleShot(0, [suite, r = c.reponse] { suite(r); });
        };
        auto form = std::make_unique<BonCommandeForm>(o);
        form->show();
        form->etat().setFournisseurId(7);
        ajouter(form->etat(), 2, QStringLiteral("2"));
        // The decimal comma must be read as a point: "1,5" is expected as 1.5 in the second line
        // sent.
        ajouter(form->etat(), 1, QStringLiteral("1,5"));
        form->valider();
        ATTENDRE(!form->etat().enregistrement);
        ASSERT_TRUE(recue);
        EXPECT_EQ(recue->fournisseurId, 7);
        EXPECT_EQ(recue->date, QStringLiteral("2026-12-15"));
        EXPECT_TRUE(recue->notes.isEmpty());
        ASSERT_EQ(recue->lignes.size(), 2);
        EXPECT_DOUBLE_EQ(recue->lignes[1].qteCommandee, 1.5);
        for (const StockService::LigneCommande& l : recue->lignes) EXPECT_DOUBLE_EQ(l.prixUnitaire, 0);
        EXPECT_EQ(messageDe(*form), QString::fromUtf8(c.message)) << c.message;
        EXPECT_EQ(fermetures, c.avecFermer && c.reponse.enregistre ? 1 : 0);
        EXPECT_EQ(form->etat().lignes().isEmpty(), c.videe) << c.message;
        // The supplier is cleared in the same cases as the lines: both are reset together or both
        // kept.
        EXPECT_EQ(form->etat().fournisseurId().has_value(), !c.videe);
        form.reset(); // its message bar goes with it
    }
    Horloge::reinitialiser();
}

TEST_F(ValidationBonCommande, RappelQuiLeveOuAbsent)
{
    // A callback that throws fails like one that answers with its error.
    BonCommandeForm::Options o = optionsValidation(false);
    // The exception leaves the callback during `valider()` itself, so the checks below need no
    // wait: the saving flag must already be down when the call returns.
    o.onCommander = [](const CommandeSimple&, SuiteBonCommande) { throw Erreur(QStringLiteral("Serveur refusé")); };
    BonCommandeForm form(o);
    form.show();
    form.etat().setFournisseurId(7);
    ajouter(form.etat(), 2, QStringLiteral("2"));
    form.valider();
    EXPECT_FALSE(form.etat().enregistrement);
    EXPECT_EQ(messageDe(form), QStringLiteral("Erreur : Serveur refusé"));
    EXPECT_EQ(form.etat().lignes().size(), 1);

    // No callback for the mode in force: the same failure, nothing else.
    BonCommandeForm::Options m = optionsValidation(true);
    m.commandeAModifier = commandeRecue();
    BonCommandeForm modification(m);
    modification.show();
    modification.valider();
    EXPECT_FALSE(modification.etat().enregistrement);
    EXPECT_EQ(messageDe(modification), QStringLiteral("Erreur : opération indisponible"));

    // A new direct order with no `onEnregistrerDirect`. Since nothing was sent, the outcome is
    // known, and the entry must not be locked as it is after an unknown one.
    BonCommandeForm direct(optionsValidation(true));
    direct.show();
    direct.etat().setFournisseurId(7);
    ajouter(direct.etat(), 2, QStringLiteral("1"), QStringLiteral("500"));
    direct.valider();
    EXPECT_EQ(messageDe(direct), QStringLiteral("Erreur : opération indisponible"));
    EXPECT_FALSE(direct.tentative().saisieVerrouillee());

    // A refused check reaches no callback.
    direct.etat().textePaye = QStringLiteral("1.2.3");
    direct.valider();
    EXPECT_EQ(messageDe(direct), QStringLiteral("Montant invalide"));
}

TEST_F(ValidationBonCommande, FermeePendantLAttente)
{
    // Closed (deleted) while the opener works: its late answer shows nothing.
    BonCommandeForm::Options o = optionsValidation(true);
    o.commandeAModifier = commandeRecue();
    SuiteBonCommande enAttente;
    int fermetures = 0;
    o.onFermer = [&] { ++fermetures; };
    // Keeps the continuation without calling it, which holds the form in its waiting state until
    // the test chooses to answer.
    o.onModifier = [&](int, const QList<StockService::LigneCommande>&, SuiteBonCommande suite) { enAttente = suite; };
    auto* form = new BonCommandeForm(o);
    form->show();
    form->valider();
    ASSERT_TRUE(enAttente);
    delete form;
    // Both kinds of answer are tried on the deleted form: the continuation must notice that its
    // form is gone before using it. The messages of all windows are checked afterwards, since this
    // form has no window left to search.
    enAttente({true, {}});
    enAttente({false, QStringLiteral("trop tard")});
    QTest::qWait(20);
    EXPECT_EQ(fermetures, 0);
    EXPECT_TRUE(messages().isEmpty());

    // An opener that answers twice: the answer is taken once.
    BonCommandeForm::Options p = optionsValidation(true);
    p.commandeAModifier = commandeRecue();
    p.onFermer = [&] { ++fermetures; };
    // Both answers come before `onModifier` returns. The second, a refusal, must neither close
    // again nor replace the success message.
    p.onModifier = [&](int, const QList<StockService::LigneCommande>&, SuiteBonCommande suite) {
        suite({true, {}});
        suite({false, {}});
    };
    BonCommandeForm deuxFois(p);
    deuxFois.show();
    deuxFois.valider();
    EXPECT_EQ(fermetures, 1);
    EXPECT_EQ(messageDe(deuxFois), QStringLiteral("Commande modifiée avec succès"));

    // An opener that deletes the form from `onFermer`, within the callback's own call.
    QPointer<BonCommandeForm> fermee;
    p.onFermer = [&] {
        ++fermetures;
        delete fermee.data();
    };
    p.onModifier = [](int, const QList<StockService::LigneCommande>&, SuiteBonCommande suite) { suite({true, {}}); };
    fermee = new BonCommandeForm(p);
    fermee->show();
    fermee->valider();
    EXPECT_TRUE(fermee.isNull());
    EXPECT_EQ(fermetures, 2);
}

TEST_F(ValidationBonCommande, CommandeDirecteIssueInconnuePuisReessai)
{
    BonCommandeForm::Options o = optionsValidation(true);
    // Guards the two lists that the callback fills, as it may run on another thread than the test.
    // Like them, it is declared before the form, which is therefore destroyed first.
    std::mutex verrou;
    QStringList jetons;
    QList<CommandeDirecte> recues;
    std::atomic<bool> perdre = true;
    o.onEnregistrerDirect = [&](const CommandeDirecte& c, const QString& jeton) -> std::optional<int> {
        {
            std::lock_guard garde(verrou);
            jetons << jeton;
            recues << c;
        }
        // `exchange` returns the old value, so the first call throws the unknown-outcome error and
        // later ones return 42. The token and order are noted beforehand, so the failed attempt is
        // counted too.
        if (perdre.exchange(false))
            throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return 42;
    };
    BonCommandeForm form(o);
    form.show();
    QSignalSpy enregistree(&form, &BonCommandeForm::commandeDirecteEnregistree);
    EtatBonCommande& e = form.etat();
    e.setFournisseurId(7);
    ajouter(e, 2, QStringLiteral("10"), QStringLiteral("500"));
    ajouter(e, 1, QStringLiteral("4"), QStringLiteral("1250"));
    e.setPeremption(1, QDate(2027, 5, 1));
    e.modePaiement = QStringLiteral("credit");
    // The lines come to 10 × 500 + 4 × 1250 = 10000, so 4000 is a partial payment on a credit
    // order.
    e.textePaye = QStringLiteral("4000");
    e.stockage = QStringLiteral("magasin");
    form.valider();
    EXPECT_TRUE(e.enregistrement);

    QDialog* issue = nullptr;
    // The condition also assigns `issue`, so the wait ends with the dialog's pointer ready for the
    // click below.
    ATTENDRE((issue = form.findChild<QDialog*>(QStringLiteral("dialogueIssueInconnue"))) != nullptr);
    EXPECT_TRUE(form.tentative().saisieVerrouillee());
    // The saving flag is down while the entry is locked, so it is the lock, not a save in
    // progress, that must stop the next `valider()`.
    EXPECT_FALSE(e.enregistrement);
    EXPECT_EQ(e.lignes().size(), 2);
    form.valider(); // locked: only "Réessayer"
    QTest::qWait(20);
    EXPECT_EQ(jetons.size(), 1);
    EXPECT_EQ(enregistree.count(), 0);

    issue->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    ATTENDRE(enregistree.count() == 1);
    {
        std::lock_guard garde(verrou);
        ASSERT_EQ(jetons.size(), 2);
        EXPECT_FALSE(jetons[0].isEmpty());
        // The retry repeats the first attempt's token: as the outcome was unknown, it stands for
        // the same order and not for a second one.
        EXPECT_EQ(jetons[0], jetons[1]);
        const CommandeDirecte& c = recues[1];
        EXPECT_EQ(c.fournisseurId, 7);
        // The clock is not pinned in this test, so the expected date is taken from the form's own
        // state.
        EXPECT_EQ(c.date, e.dateCommande.date().toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_TRUE(c.notes.isEmpty());
        EXPECT_EQ(c.modePaiement, QStringLiteral("credit"));
        EXPECT_DOUBLE_EQ(c.montantPaye, 4000);
        EXPECT_TRUE(c.magasin);
        ASSERT_EQ(c.lignes.size(), 2);
        EXPECT_DOUBLE_EQ(c.lignes[0].prixUnitaire, 500);
        EXPECT_DOUBLE_EQ(c.lignes[1].prixUnitaire, 1250);
        EXPECT_EQ(c.lignes[1].datePeremption, QStringLiteral("2027-05-01"));
    }
    EXPECT_EQ(enregistree.first().first().toInt(), 42);
    EXPECT_EQ(messageDe(form), QStringLiteral("Commande enregistrée avec succès"));
    EXPECT_FALSE(form.tentative().saisieVerrouillee());
    // Reset for the next order, payment included.
    EXPECT_TRUE(e.lignes().isEmpty());
    EXPECT_FALSE(e.fournisseurId());
    EXPECT_TRUE(e.textePaye.isEmpty());
    EXPECT_EQ(e.modePaiement, QStringLiteral("cash"));
    // Leaves time for a second signal to show up, so the count below proves that the order was
    // announced once.
    QTest::qWait(20);
    EXPECT_EQ(enregistree.count(), 1);
}

TEST_F(ValidationBonCommande, UnJetonParSaisie)
{
    BonCommandeForm::Options o = optionsValidation(true);
    std::mutex verrou;
    QStringList jetons;
    // Answers in turn: nothing recorded, nothing, a refusal, recorded, recorded.
    std::atomic<int> appel = 0;
    o.onEnregistrerDirect = [&](const CommandeDirecte&, const QString& jeton) -> std::optional<int> {
        {
            std::lock_guard garde(verrou);
            jetons << jeton;
        }
        // `n` is the number of earlier calls: 0 and 1 return nothing, 2 throws, 3 and 4 give the
        // ids 53 and 54.
        const int n = appel++;
        if (n < 2) return std::nullopt;
        if (n == 2) throw Erreur(QStringLiteral("Produit introuvable (2)."));
        return 50 + n;
    };
    BonCommandeForm form(o);
    form.show();
    EtatBonCommande& e = form.etat();
    const auto valider = [&](int appels) {
        form.valider();
        // Both conditions are needed. The counter moves inside the callback, before the form has
        // handled the answer, and the state alone could still be the one from before the call.
        ATTENDRE(appel == appels && form.tentative().etat() == TentativeEcriture::Etat::Saisie);
    };
    const auto commande = [&] {
        e.setFournisseurId(7);
        ajouter(e, 2, QStringLiteral("2"), QStringLiteral("500"));
    };
    commande();
    valider(1);
    EXPECT_EQ(messageDe(form), QStringLiteral("Erreur lors de l'enregistrement"));
    EXPECT_EQ(e.lignes().size(), 1);
    valider(2); // unchanged: the same token
    e.plus(0);  // changed: a new one
    valider(3);
    EXPECT_EQ(messageDe(form), QStringLiteral("Erreur : Produit introuvable (2)."));
    valider(4); // unchanged since: the same
    EXPECT_TRUE(e.lignes().isEmpty());
    commande(); // the same input again after a recorded order: a new order, a new token
    // Repeats the earlier `plus(0)`, so this order has the same content as the one just recorded.
    // The new token checked below therefore comes from the recording, not from different input.
    e.plus(0);
    valider(5);
    std::lock_guard garde(verrou);
    ASSERT_EQ(jetons.size(), 5);
    EXPECT_EQ(jetons[1], jetons[0]);
    EXPECT_NE(jetons[2], jetons[1]);
    EXPECT_EQ(jetons[3], jetons[2]);
    EXPECT_NE(jetons[4], jetons[3]);
}

} // namespace
