/*
 * Checks the transfer and withdrawal carts first as plain models, then through their dialogs shown
 * offscreen. The model tests read the returned optional text: a value is the refusal shown to the
 * user, none means the line was added. The dialog tests fill a cart by scan or by selection, press
 * the validate button and wait for a message or signal, because the operation passed as a lambda
 * answers later from another thread. Data that a lambda captures by reference has to outlive its
 * dialog, so each test declares it first.
 */
#include "screens/stock/paniers_stock.h"
#include "screens/stock/retrait_defectueux_screen.h"
#include "screens/stock/transfert_magasin_screen.h"

#include "screens/ecrans_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>
#include "support/attente.h"

namespace {

// Takes the warehouse stock before the shop stock, so produit(1, "Flag", 10, 2) has 10 in the
// warehouse and 2 in the shop. The purchase price defaults to 500, which matters only where a
// cart's value is checked.
StockProduit produit(int id, const QString& nom, double magasin, double boutique = 0, const QString& code = {},
                     double prixAchat = 500)
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.stock_magasin = magasin;
    p.stock_actuel = boutique;
    p.code_barre = code;
    p.prix_achat = prixAchat;
    return p;
}

TEST(PaniersStock, QuantitesSaisiesEtCodesBarres)
{
    // The comma is the decimal mark, outer spaces are dropped and an inner space groups thousands.
    // Unreadable, zero and negative input all give 0, so callers have a single value to refuse.
    const std::pair<const char*, double> quantites[] = {{"1,5", 1.5}, {" 2 ", 2}, {"", 0},         {"1,5,2", 0},
                                                        {"abc", 0},   {"0", 0},   {"1 000", 1000}, {"-2", 0}};
    for (const auto& [texte, attendu] : quantites) EXPECT_DOUBLE_EQ(lireQuantiteSaisie(QString::fromUtf8(texte)), attendu) << texte;

    // Flag and Castel share a barcode to pin which one a scan finds, and the third product has an
    // empty barcode that an empty scan must not match.
    const QList<StockProduit> liste{produit(1, "Flag", 0, 0, "123"), produit(2, "Castel", 5, 0, "123"),
                                    produit(3, "Vide", 5, 0, "")};
    EXPECT_EQ(produitParCodeBarre(liste, QStringLiteral("  123 "))->id, 1); // trimmed, first in list order
    EXPECT_FALSE(produitParCodeBarre(liste, QStringLiteral("12")));
    EXPECT_FALSE(produitParCodeBarre(liste, QStringLiteral("")));              // an empty barcode is never found
    EXPECT_EQ(messageCodeInconnu(QStringLiteral(" 99 ")), QStringLiteral("Code barre \"99\" non reconnu"));
    // The search is trimmed and ignores case, so " CAS" finds Castel alone.
    EXPECT_EQ(filtrerProduitsPanier(liste, QStringLiteral(" CAS"), true).size(), 1);
    EXPECT_EQ(filtrerProduitsPanier(liste, {}, true).size(), 2); // no warehouse stock: not offered
    // Zero takes the singular, as French does. The suffix brings its own leading space.
    EXPECT_EQ(libelleArticles(0, QStringLiteral(" à retirer")), QStringLiteral("0 article à retirer"));
    EXPECT_EQ(libelleArticles(3, QStringLiteral(" à transférer")), QStringLiteral("3 articles à transférer"));
}

// One cart is carried through the whole test, so each expected figure depends on the calls before
// it: 8, then 8 + 1.5 = 9.5, then 10, then 12.
TEST(PaniersStock, TransfertBorneParLeMagasin)
{
    StockProduit p = produit(1, "Flag", 10);
    p.date_peremption_magasin = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    PanierTransfert panier;
    ASSERT_FALSE(panier.ajouter(p, QStringLiteral("8"), std::nullopt));
    // 10 in the warehouse and 8 in the cart: 3 refused, naming 2 as available.
    EXPECT_EQ(panier.ajouter(p, QStringLiteral("3"), std::nullopt),
              QStringLiteral("Quantité demandée (3) dépasse le disponible magasin (2)"));
    // Zero gets its own message, distinct from the one for exceeding the stock.
    EXPECT_EQ(panier.ajouter(p, QStringLiteral("0"), std::nullopt), QStringLiteral("Quantité invalide"));
    ASSERT_FALSE(panier.ajouter(p, QStringLiteral("1,5"), QDate(2026, 4, 1))); // merged, the given date replaces
    ASSERT_EQ(panier.lignes.size(), 1);
    // 8 + 1.5 = 9.5 stays within the 10 in the warehouse, so the second add grows the existing
    // line.
    EXPECT_DOUBLE_EQ(panier.lignes.first().quantite, 9.5);
    EXPECT_EQ(panier.lignes.first().datePeremption, QDate(2026, 4, 1));
    // 0.5 left: a direct scan is refused.
    EXPECT_EQ(panier.ajouterDirect(p), QStringLiteral("Quantité disponible en magasin insuffisante pour \"Flag\""));
    // The two setters differ: setQuantite brings 40 down to the 10 in stock, while saisirQuantite
    // stores 12 as typed. Bounding during typing would change the number under the user's fingers.
    panier.setQuantite(0, 40); // bounded by the stock
    EXPECT_DOUBLE_EQ(panier.lignes.first().quantite, 10);
    panier.setQuantite(0, 0); // ignored
    panier.saisirQuantite(0, QStringLiteral("12")); // typing: unbounded until the field is left
    EXPECT_DOUBLE_EQ(panier.lignes.first().quantite, 12);

    // A direct scan carries the warehouse expiry date, sent with the line.
    PanierTransfert direct;
    // A direct scan adds one unit with no date given, so the line takes 10 March 2026 from the
    // product; versService turns it into ISO text.
    ASSERT_FALSE(direct.ajouterDirect(p));
    EXPECT_EQ(direct.versService().first().datePeremption, QStringLiteral("2026-03-10"));
    // Counts units rather than lines.
    EXPECT_EQ(direct.libelleUnites(), QStringLiteral("1 unité au total"));
    // A product without warehouse stock found by barcode: refused either way.
    const StockProduit vide = produit(2, "Castel", 0);
    EXPECT_EQ(direct.ajouter(vide, QStringLiteral("1"), std::nullopt),
              QStringLiteral("Quantité demandée (1) dépasse le disponible magasin (0)"));
    EXPECT_TRUE(direct.ajouterDirect(vide).has_value());
}

// Unlike a transfer, a withdrawal is not bounded by the stock: 5 are accepted below although the
// product has 3 in the shop and none in the warehouse.
TEST(PaniersStock, RetraitMotifsEtLignes)
{
    const StockProduit p = produit(1, "Flag", 0, 3, {}, 700);
    PanierRetrait panier;
    ASSERT_FALSE(panier.ajouter(p, QStringLiteral("1"), QStringLiteral("Périmé"), {}, false));
    ASSERT_FALSE(panier.ajouter(p, QStringLiteral("1"), QStringLiteral("Périmé"), {}, false)); // "Ajouter" never merges
    EXPECT_EQ(panier.lignes.size(), 2);
    // The motif "Autre" needs a free text, and spaces alone count as none.
    EXPECT_EQ(panier.ajouter(p, QStringLiteral("1"), QStringLiteral("Autre"), QStringLiteral("   "), false), QStringLiteral("Motif requis"));
    ASSERT_FALSE(panier.ajouter(p, QStringLiteral("5"), QStringLiteral("Autre"), QStringLiteral("  Rongé  "), true));
    // The free text, trimmed, takes the place of "Autre" as the line's motif.
    EXPECT_EQ(panier.lignes.last().motif, QStringLiteral("Rongé"));

    PanierRetrait scans;
    // Direct scans do merge: the two "Volé" scans give one line of 2, where two presses of
    // "Ajouter" above gave two lines.
    ASSERT_FALSE(scans.ajouterDirect(p, QStringLiteral("Volé"), {}, false));
    ASSERT_FALSE(scans.ajouterDirect(p, QStringLiteral("Volé"), {}, false));
    ASSERT_FALSE(scans.ajouterDirect(p, QStringLiteral("Cassé / Abîmé"), {}, false)); // two motifs, two lines
    ASSERT_EQ(scans.lignes.size(), 2);
    EXPECT_DOUBLE_EQ(scans.lignes.first().quantite, 2);
    // 2 stolen + 1 broken = 3 units at 700, so 2100.
    EXPECT_DOUBLE_EQ(scans.valeurTotale(), 3 * 700);
}

// The dialogs offscreen over a fake operation.
class DialoguesPanier : public ::testing::Test {
protected:
    // Runs before each test, so each dialog is built under the same theme.
    void SetUp() override { AppTheme::appliquer(false); }

    // Enters the code in one go and ends it with Return, as a barcode reader does. This goes
    // through the field's own key handling, so what follows depends on the dialog's mode: select
    // the product, or add one unit.
    static void scanner(DialoguePanierStock* d, const QString& code)
    {
        d->champCodeBarre()->setText(code);
        QTest::keyClick(d->champCodeBarre(), Qt::Key_Return);
    }
};

// Closing the dialog while its operation is blocked must destroy it without ever emitting
// accepted, even though the operation then reports success.
TEST_F(DialoguesPanier, TransfertFermeePendantLaValidation)
{
    // Holds the operation inside its loop until the test has closed the dialog. Both variables are
    // atomic because the lambda runs off the test's thread.
    std::atomic<bool> liberer{false};
    std::atomic<int> appels{0};
    auto* d = new TransfertMagasinScreen(
        {produit(1, "Flag", 10, 2, "111"), produit(2, "Castel", 0, 4, "222")},
        [&](const QString&, const QString&, const QList<StockService::LigneTransfert>&) {
            ++appels;
            while (!liberer) QThread::msleep(5);
            return StockService::ResultatTransfert{{}, true};
        },
        true, nullptr, [] { return QStringLiteral("preparation"); });
    // Becomes null once the dialog is destroyed, which lets the test detect the deletion without
    // touching a dangling pointer.
    QPointer<TransfertMagasinScreen> garde(d);
    QSignalSpy acceptee(d, &QDialog::accepted);
    d->resize(1300, 900);
    d->show();
    capturer(d, QStringLiteral("transfert_vide_large"));

    // Preparation mode: the scan selects; the product without warehouse stock is found but
    // "Ajouter" refuses it.
    scanner(d, QStringLiteral("222"));
    ASSERT_TRUE(d->produitSelectionne());
    EXPECT_TRUE(d->boiteProduit()->text().contains(QStringLiteral("Dispo : 0")));
    // No quantity was typed: the (1) in the refusal shows that selecting a product leaves 1 in the
    // field.
    d->boutonAjouter()->click();
    EXPECT_EQ(d->dernierMessage(), QStringLiteral("Quantité demandée (1) dépasse le disponible magasin (0)"));
    scanner(d, QStringLiteral("999"));
    EXPECT_EQ(d->dernierMessage(), QStringLiteral("Code barre \"999\" non reconnu"));
    // Selects directly, without a scan, after the unknown code.
    d->_selectionnerProduit(produit(1, "Flag", 10, 2, "111"));
    d->champQuantite()->setText(QStringLiteral("1,5"));
    d->boutonAjouter()->click();
    ASSERT_EQ(d->panier().lignes.size(), 1);
    EXPECT_DOUBLE_EQ(d->panier().lignes.first().quantite, 1.5);
    // Lets the event loop lay out the new line before the picture is taken.
    QTest::qWait(30);
    capturer(d, QStringLiteral("transfert_panier_large"));
    // At 600 wide the dialog leaves its wide layout and uses tabs; tab 1 shows the cart.
    d->resize(600, 800);
    QTest::qWait(20);
    EXPECT_FALSE(d->disposeeLarge());
    d->onglets()->setCurrentIndex(1);
    capturer(d, QStringLiteral("transfert_panier_etroit"));

    ASSERT_TRUE(d->boutonValider()->isEnabled());
    d->boutonValider()->click();
    EXPECT_TRUE(d->enCours());
    // The click returns before the operation has started. Waiting for the call makes sure the
    // dialog is closed during the operation and not before it.
    ATTENDRE_EGAL(appels.load(), 1);
    d->boutonFermer()->click(); // closed while the operation runs
    liberer = true;
    ATTENDRE(!garde);
    // Longer than the 500 ms a successful dialog waits before closing, so a late accepted would
    // still be counted.
    QTest::qWait(700);
    EXPECT_EQ(acceptee.count(), 0);
}

// With 1.5 in the warehouse the first scan takes 1 and the second finds only 0.5. The same dialog
// then fails once and succeeds once, by way of the flag.
TEST_F(DialoguesPanier, TransfertDirectEtRefus)
{
    std::atomic<bool> succes{false};
    auto* d = new TransfertMagasinScreen({produit(1, "Flag", 1.5, 0, "111")},
                                         [&](const QString&, const QString&, const QList<StockService::LigneTransfert>&) {
                                             return StockService::ResultatTransfert{{}, succes.load()};
                                         },
                                         false, nullptr, [] { return QStringLiteral("direct"); });
    QPointer<TransfertMagasinScreen> garde(d);
    d->resize(1300, 900);
    d->show();
    // The mode is read after the dialog is shown. A scan sent too early would only select the
    // product instead of adding it.
    ATTENDRE(d->modeDirect());
    scanner(d, QStringLiteral(" 111 "));
    ASSERT_EQ(d->panier().lignes.size(), 1);
    scanner(d, QStringLiteral("111")); // 0.5 left
    EXPECT_EQ(d->dernierMessage(), QStringLiteral("Quantité disponible en magasin insuffisante pour \"Flag\""));
    EXPECT_DOUBLE_EQ(d->panier().lignes.first().quantite, 1);

    d->boutonValider()->click();
    ATTENDRE_EGAL(d->dernierMessage(), QStringLiteral("Erreur lors du transfert"));
    EXPECT_EQ(d->panier().lignes.size(), 1); // kept for another try
    EXPECT_TRUE(d->boutonValider()->isEnabled());
    // Created after the failed attempt, so it counts the successful one alone.
    QSignalSpy acceptee(d, &QDialog::accepted);
    succes = true;
    d->boutonValider()->click();
    ATTENDRE_EGAL(d->dernierMessage(), QStringLiteral("Transfert effectué avec succès"));
    ATTENDRE_EGAL(acceptee.count(), 1);
    // Does nothing if the dialog has already deleted itself, since the pointer is null by then.
    delete garde.data();
}

TEST_F(DialoguesPanier, RetraitEntreesEtLignesEnvoyees)
{
    // Written by the operation and read only after the dialog has shown its answer, so it needs no
    // lock.
    QList<StockService::LigneRetrait> envoyees;
    auto* d = new RetraitDefectueuxScreen({produit(1, "Flag", 4, 3, "111", 700), produit(2, "Castel", 0, 0, "222", 0)},
                                          [&](const QString&, const QString&, const QList<StockService::LigneRetrait>& l) {
                                              envoyees = l;
                                              // A constant failure keeps the dialog open, with its
                                              // cart still there to inspect.
                                              return false;
                                          },
                                          true, nullptr, [] { return QStringLiteral("direct"); });
    QPointer<RetraitDefectueuxScreen> garde(d);
    d->resize(1300, 900);
    d->show();
    ATTENDRE(d->modeDirect());
    // An empty cart cannot be validated.
    EXPECT_FALSE(d->boutonValider()->isEnabled());
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("piedArticles"))->text(), QStringLiteral("0 article à retirer"));
    // Direct scans: the same motif and origin add up; another motif makes a second line.
    scanner(d, QStringLiteral("111"));
    scanner(d, QStringLiteral("111"));
    // A scanned line takes the motif and origin chosen at that moment. Origin 1 is the warehouse,
    // as depuisMagasin confirms below.
    d->choixMotif()->setCurrentText(QStringLiteral("Cassé / Abîmé"));
    d->choixOrigine()->setCurrentIndex(1);
    scanner(d, QStringLiteral("111"));
    ASSERT_EQ(d->panier().lignes.size(), 2);
    // A product with a purchase price of 0 adds nothing to the value.
    d->_selectionnerProduit(produit(2, "Castel", 0, 0, "222", 0));
    d->champQuantite()->setText(QStringLiteral("2"));
    // Castel has no stock at all and is still accepted, as a third line.
    d->boutonAjouter()->click();
    EXPECT_EQ(d->panier().lignes.size(), 3);
    // 3 × 700 + 2 × 0 = 2100.
    EXPECT_DOUBLE_EQ(d->panier().valeurTotale(), 3 * 700);
    QTest::qWait(30);
    capturer(d, QStringLiteral("retrait_panier_large"));
    d->resize(600, 800);
    QTest::qWait(20);
    d->onglets()->setCurrentIndex(1);
    capturer(d, QStringLiteral("retrait_panier_etroit"));

    d->boutonValider()->click();
    ATTENDRE_EGAL(d->dernierMessage(), QStringLiteral("Erreur lors du retrait"));
    // Three lines stand for five units: 2 Flag from the first two scans, 1 Flag from the third, 2
    // Castel. They are sent in cart order, so index 1 is the line scanned after the motif and
    // origin changed.
    ASSERT_EQ(envoyees.size(), 3);
    EXPECT_TRUE(envoyees.at(1).depuisMagasin);
    EXPECT_EQ(envoyees.at(1).motif, QStringLiteral("Cassé / Abîmé"));
    EXPECT_EQ(d->panier().lignes.size(), 3);
    delete garde.data();
}

// Bulk is normal in a withdrawal, but 12 345 670 may as well be a code read into the quantity:
// it is confirmed before it is added (declined: nothing), and what no stock column holds is
// refused at once.
TEST_F(DialoguesPanier, GrandeQuantiteConfirmeeAvantDAjouter)
{
    const StockProduit flag = produit(1, "Flag", 4, 3, "111", 700);
    auto* d = new RetraitDefectueuxScreen({flag},
                                          [](const QString&, const QString&, const QList<StockService::LigneRetrait>&) {
                                              return false;
                                          },
                                          true, nullptr, [] { return QStringLiteral("preparation"); });
    QPointer<RetraitDefectueuxScreen> garde(d);
    d->resize(1300, 900);
    d->show();
    // Declining comes first, while the cart is empty, so 0 and then 1 line prove what each answer
    // does.
    for (const bool oui : {false, true}) {
        SCOPED_TRACE(oui);
        d->_selectionnerProduit(flag);
        d->champQuantite()->setText(QStringLiteral("12345670"));
        d->boutonAjouter()->click();
        QMessageBox* boite = nullptr;
        // The question opens without blocking the click, so the test has to wait for it and can
        // then answer it.
        ATTENDRE((boite = d->findChild<QMessageBox*>()) && boite->isVisible());
        // Thousands are grouped with non-breaking spaces; ordinary ones would not match.
        EXPECT_TRUE(boite->text().contains(QStringLiteral("12\u00A0345\u00A0670"))) << boite->text().toStdString();
        EXPECT_TRUE(d->panier().lignes.isEmpty());
        for (QAbstractButton* b : boite->buttons())
            if (b->text() == (oui ? QStringLiteral("Ajouter") : QStringLiteral("Annuler"))) b->click();
        // The old box must be gone before the next round, or findChild could return it in place of
        // the new one.
        ATTENDRE(!d->findChild<QMessageBox*>());
        EXPECT_EQ(d->panier().lignes.size(), oui ? 1 : 0);
    }
    EXPECT_DOUBLE_EQ(d->panier().lignes.first().quantite, 12345670);

    d->_selectionnerProduit(flag);
    // One more than the largest accepted quantity, 9 999 999 999. The refusal comes during the
    // click, with no question asked, so nothing is waited for.
    d->champQuantite()->setText(QStringLiteral("10000000000"));
    d->boutonAjouter()->click();
    EXPECT_EQ(d->dernierMessage(), QStringLiteral("Quantité trop grande : 9\u00A0999\u00A0999\u00A0999 au plus."));
    EXPECT_FALSE(d->findChild<QMessageBox*>());
    EXPECT_EQ(d->panier().lignes.size(), 1);
    delete garde.data();
}

// A fake store of moves: a token is recorded once, and the first `perdues` answers are lost
// after recording.
struct Enregistrements {
    // Guards the three members below: enregistrer runs on the operation's thread while the test
    // reads the count.
    QMutex verrou;
    QStringList jetons; // every attempt's
    // A set, so sending a token again records nothing new.
    QSet<QString> faits;
    // How many answers are still to be lost: with 1, the first attempt throws and the second
    // returns true.
    int perdues = 1;
    // Records the token before it may throw, so a lost answer leaves the move done. The locker
    // releases the mutex when the exception leaves the method.
    bool enregistrer(const QString& jeton)
    {
        QMutexLocker l(&verrou);
        jetons << jeton;
        faits.insert(jeton);
        if (perdues > 0) {
            --perdues;
            // The nature is what sets this apart from a plain failure: returning false would be an
            // ordinary refusal, without the retry dialog.
            throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        }
        return true;
    }
    // Counts attempts, repeated tokens included; faits counts distinct moves.
    int nombre()
    {
        QMutexLocker l(&verrou);
        return int(jetons.size());
    }
};

// Polls for up to 5 seconds while events are processed, and returns null if the dialog never
// shows, so callers assert on the result. It also checks visibility, since a child may exist
// before it is shown.
QDialog* attendreIssueInconnue(QWidget* d)
{
    QDialog* boite = nullptr;
    const bool vue = QTest::qWaitFor(
        [&] { return (boite = d->findChild<QDialog*>(QStringLiteral("dialogueIssueInconnue"))) && boite->isVisible(); },
        5000);
    return vue ? boite : nullptr;
}

// The two cart dialogs, each with one line, over a fake store.
struct CasDialogue {
    const char* nom;
    // The caller owns the dialog and must delete it before the store, which the operation holds by
    // reference.
    std::function<DialoguePanierStock*(Enregistrements&)> creer;
    std::function<void(DialoguePanierStock*)> valider; // as the button does
};
// The order matters: the test for giving up takes entry 1, the withdrawal.
const CasDialogue dialogues[] = {
    {"transfert",
     [](Enregistrements& e) -> DialoguePanierStock* {
         auto* d = new TransfertMagasinScreen(
             {produit(1, "Flag", 10, 2, "111")},
             [&e](const QString& jeton, const QString&, const QList<StockService::LigneTransfert>&) {
                 return StockService::ResultatTransfert{{}, e.enregistrer(jeton)};
             },
             false, nullptr, [] { return QStringLiteral("preparation"); });
         d->_selectionnerProduit(produit(1, "Flag", 10, 2, "111"));
         // Adds the one unit that selecting a product leaves in the quantity field.
         d->boutonAjouter()->click();
         return d;
     },
     [](DialoguePanierStock* d) { static_cast<TransfertMagasinScreen*>(d)->_valider(); }},
    {"retrait",
     [](Enregistrements& e) -> DialoguePanierStock* {
         auto* d = new RetraitDefectueuxScreen(
             {produit(1, "Flag", 4, 3, "111")},
             [&e](const QString& jeton, const QString&, const QList<StockService::LigneRetrait>&) {
                 return e.enregistrer(jeton);
             },
             false, nullptr, [] { return QStringLiteral("preparation"); });
         d->_selectionnerProduit(produit(1, "Flag", 4, 3, "111"));
         d->boutonAjouter()->click();
         return d;
     },
     [](DialoguePanierStock* d) { static_cast<RetraitDefectueuxScreen*>(d)->_valider(); }},
};

// A lost answer locks the date and the cart and offers "Réessayer", which sends the same
// token: recorded once. From then on "Valider" stays disabled until the dialog closes, and
// pressing it again (the 500 ms before closing) sends nothing.
TEST_F(DialoguesPanier, IssueInconnueReessayeeAvecLeMemeJeton)
{
    for (const CasDialogue& c : dialogues) {
        SCOPED_TRACE(c.nom);
        Enregistrements e;
        QPointer<DialoguePanierStock> d(c.creer(e));
        QSignalSpy acceptee(d.data(), &QDialog::accepted);
        d->resize(1300, 900);
        d->show();
        ASSERT_TRUE(d->boutonValider()->isEnabled());
        d->boutonValider()->click();
        EXPECT_FALSE(d->boutonValider()->isEnabled());
        QDialog* boite = attendreIssueInconnue(d);
        ASSERT_TRUE(boite);
        EXPECT_FALSE(d->champCodeBarre()->isEnabled());
        EXPECT_FALSE(d->listeProduits()->isEnabled());
        EXPECT_FALSE(d->boutonValider()->isEnabled());
        capturer(d, QStringLiteral("%1_issue_inconnue").arg(QLatin1String(c.nom)));

        boite->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
        // Only the wording common to both dialogs is looked for.
        ATTENDRE(d->dernierMessage().contains(QStringLiteral("effectué avec succès")));
        EXPECT_EQ(acceptee.count(), 0); // closes after 500 ms
        EXPECT_FALSE(d->boutonValider()->isEnabled());
        // Called directly because a click on a disabled button does nothing and would not test the
        // guard.
        c.valider(d); // a second press before it closes
        ATTENDRE_EGAL(acceptee.count(), 1);
        // The lost attempt and the retry; a third would mean that the second press had sent
        // something.
        ASSERT_EQ(e.nombre(), 2);
        EXPECT_EQ(e.jetons.at(0), e.jetons.at(1));
        EXPECT_EQ(e.faits.size(), 1);
        delete d.data();
    }
}

// Given up after confirmation: the dialog closes, telling that the move may be recorded.
TEST_F(DialoguesPanier, IssueInconnueAbandonnee)
{
    Enregistrements e;
    QPointer<DialoguePanierStock> d(dialogues[1].creer(e));
    QSignalSpy rejetee(d.data(), &QDialog::rejected);
    d->resize(1300, 900);
    d->show();
    d->boutonValider()->click();
    QDialog* boite = attendreIssueInconnue(d);
    ASSERT_TRUE(boite);
    boite->findChild<QPushButton*>(QStringLiteral("boutonAbandonner"))->click();
    QMessageBox* confirmation = nullptr;
    // The confirmation is the visible message box without an object name, which keeps the named
    // unknown-outcome dialog from being taken for it.
    ATTENDRE((confirmation = [&]() -> QMessageBox* {
        for (QMessageBox* b : d->findChildren<QMessageBox*>())
            if (b->isVisible() && b->objectName().isEmpty()) return b;
        return nullptr;
    }()));
    // Picks the button by its role, so the test does not depend on its wording.
    for (QAbstractButton* b : confirmation->buttons())
        if (confirmation->buttonRole(b) == QMessageBox::AcceptRole) b->click();
    ATTENDRE_EGAL(rejetee.count(), 1);
    EXPECT_TRUE(d->peutEtreEnregistre());
    // Giving up sends nothing more: the single attempt is the one whose answer was lost.
    EXPECT_EQ(e.nombre(), 1);
    delete d.data();
}

} // namespace
