#include "historique_ecrans_support.h"

#include "screens/shared/vues_partagees.h"
#include "screens/vente/retour_produit_screen.h"
#include "support/attente.h"

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <mutex>

namespace {

// The capture once the layouts and the widgets shown late have settled.
void capturerStable(QWidget* widget, const QString& nom)
{
    QTest::qWait(60);
    capturer(widget, nom);
}

class EcranRetourBd : public EcranApresVenteBd {
protected:
    // The client suggestions search every client: start from none, whatever the program's
    // other tests left (ctest may run them first, in any order).
    void SetUp() override
    {
        EcranApresVenteBd::SetUp();
        sql("DELETE FROM clients");
    }
    RetourProduitScreen& retours(int largeur = 1200)
    {
        auto& e = ouvrir<RetourProduitScreen>(largeur);
        EXPECT_TRUE(attendre([&] { return !e.chargement(); }));
        return e;
    }
    // A tap on the product's tile.
    static void taper(RetourProduitScreen& e, int produitId)
    {
        auto* liste = e.findChild<QListView*>("listeCatalogue");
        for (int i = 0; i < liste->model()->rowCount(); ++i)
            if (e.catalogue().size() > 0 && liste->model()->index(i, 0).data().toString() == nom(e, produitId)) {
                QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, liste->visualRect(liste->model()->index(i, 0)).center());
                return;
            }
        ADD_FAILURE() << "tuile absente";
    }
    static QString nom(const RetourProduitScreen& e, int produitId)
    {
        for (const StockProduit& p : e.catalogue())
            if (p.id == produitId) return p.nom;
        return {};
    }
    static double quantite(const RetourProduitScreen& e, int produitId)
    {
        const auto l = e.panier().ligne(produitId);
        return l ? l->quantite : -1;
    }
    // Types into the quantity field and leaves it.
    static void saisirQuantite(RetourProduitScreen& e, int produitId, const QString& texte)
    {
        QLineEdit* champ = e.champQuantite(produitId);
        champ->setFocus();
        champ->selectAll();
        QTest::keyClicks(champ, texte);
        e.findChild<QLineEdit*>("rechercheProduit")->setFocus();
        QApplication::processEvents();
    }
};

TEST_F(EcranRetourBd, SansCaisseLaVueDeCaisseRequise)
{
    connecter(true);
    RetourProduitScreen& e = retours(700);
    auto* pile = e.findChild<QStackedWidget*>();
    ASSERT_TRUE(pile);
    EXPECT_TRUE(qobject_cast<CaisseRequiseView*>(pile->currentWidget()));
    capturerStable(&e, QStringLiteral("retour_sans_caisse"));
}

// Taps, the minus and plus buttons, typed quantities (a decimal comma, a thousand written
// back with its group space, 0) and a typed price; the narrow tabs count lines.
TEST_F(EcranRetourBd, PanierQuantitesEtPrix)
{
    connecter();
    const int biere = produit("Bière", 10, 500);
    const int eau = produit("Eau", 0, 250);
    RetourProduitScreen& e = retours(1200);
    for (int i = 0; i < 3; ++i) taper(e, biere);
    ASSERT_EQ(e.panier().lignes().size(), 1);
    EXPECT_DOUBLE_EQ(quantite(e, biere), 3);
    EXPECT_EQ(e.champQuantite(biere)->text(), "3");

    saisirQuantite(e, biere, QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(quantite(e, biere), 1.5);
    EXPECT_EQ(e.champQuantite(biere)->text(), "1,5");
    // Three decimals stay through the field's own text read again on leaving it.
    saisirQuantite(e, biere, QStringLiteral("1,234"));
    EXPECT_EQ(e.champQuantite(biere)->text(), "1,234");
    e.champQuantite(biere)->setFocus();
    e.findChild<QLineEdit*>("rechercheProduit")->setFocus();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(quantite(e, biere), 1.234);
    EXPECT_EQ(e.champQuantite(biere)->text(), "1,234");
    saisirQuantite(e, biere, QStringLiteral("1000"));
    EXPECT_EQ(e.champQuantite(biere)->text(), QStringLiteral("1\u00A0000"));
    // Focus in and out again: the grouped text reads 1000 still.
    e.champQuantite(biere)->setFocus();
    e.findChild<QLineEdit*>("rechercheProduit")->setFocus();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(quantite(e, biere), 1000);
    EXPECT_EQ(texte("totalRembourser"), "500 000 FCFA");
    // A code read into the field is no quantity: refused, the line as it was.
    saisirQuantite(e, biere, QStringLiteral("6001234567890"));
    EXPECT_DOUBLE_EQ(quantite(e, biere), 1000);
    EXPECT_EQ(e.champQuantite(biere)->text(), QStringLiteral("1\u00A0000"));
    EXPECT_EQ(snack(), QStringLiteral("Quantité trop grande : 9\u00A0999 au plus."));

    // The price: grouped while typed, the amount follows; an emptied field keeps it.
    QLineEdit* prix = e.champPrix(biere);
    EXPECT_EQ(prix->text(), "500");
    prix->clear();
    EXPECT_DOUBLE_EQ(e.panier().ligne(biere)->prixUnitaire, 500);
    QTest::keyClicks(prix, QStringLiteral("12500"));
    EXPECT_EQ(prix->text(), "12 500");
    EXPECT_DOUBLE_EQ(e.panier().ligne(biere)->prixUnitaire, 12500);
    saisirQuantite(e, biere, QStringLiteral("2"));
    EXPECT_EQ(texte("montant_" + QByteArray::number(biere)), "25 000 FCFA");

    taper(e, eau);
    capturerStable(&e, QStringLiteral("retour_panier_1200"));
    // Minus at 1 removes the line and its field; 0 typed does the same.
    bouton(QStringLiteral("moins_%1").arg(eau).toLatin1())->click();
    QApplication::processEvents();
    EXPECT_FALSE(e.panier().contient(eau));
    EXPECT_FALSE(e.champQuantite(eau));
    saisirQuantite(e, biere, QStringLiteral("0"));
    EXPECT_TRUE(e.panier().estVide());
    EXPECT_FALSE(e.champQuantite(biere));
    EXPECT_EQ(texte("totalRembourser"), "0 FCFA");

    // Narrow: two tabs; adding keeps the tab; the badge counts lines, not units.
    largeur(699);
    EXPECT_TRUE(e.etroit());
    EXPECT_TRUE(e.findChild<QWidget*>("ongletsRetour")->isVisible());
    for (int i = 0; i < 5; ++i) {
        taper(e, biere);
        taper(e, eau);
    }
    EXPECT_EQ(e.onglet(), 0);
    EXPECT_EQ(e.findChild<QLabel*>("badgePanier")->text(), "2");
    capturerStable(&e, QStringLiteral("retour_produits_699"));
    bouton("ongletPanier")->click();
    EXPECT_EQ(e.onglet(), 1);
    EXPECT_FALSE(e.findChild<QWidget*>("notes")->isVisible());
    EXPECT_TRUE(bouton("valider")->isVisible());
    capturerStable(&e, QStringLiteral("retour_panier_699"));
    largeur(700);
    EXPECT_FALSE(e.etroit());
    EXPECT_TRUE(e.findChild<QWidget*>("notes")->isVisible());
    capturerStable(&e, QStringLiteral("retour_panier_700"));
}

// The client suggestions driven through the screen's window, as a window system hands a
// press and keys to it before the widgets: a click on the row, then Down and Return.
TEST_F(EcranRetourBd, SuggestionChoisieParLaFenetre)
{
    connecter();
    const int awa = inserer("INSERT INTO clients (nom, telephone) VALUES ('ESSAI VENTE Awa', '70 11 22 33')", {});
    inserer("INSERT INTO clients (nom) VALUES ('ESSAI VENTE Awa Diallo')", {});
    RetourProduitScreen& e = retours();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    QWindow* fenetre = e.windowHandle();
    ASSERT_TRUE(fenetre);
    auto* champ = e.findChild<QLineEdit*>("client");
    QListWidget* l = e.suggestions();
    const auto chercher = [&] {
        QTest::mouseClick(fenetre, Qt::LeftButton, {}, champ->mapTo(&e, champ->rect().center()));
        for (const char c : std::string("Awa")) QTest::keyClick(fenetre, c);
        ATTENDRE(l->isVisible() && l->count() == 2);
    };
    chercher();
    const int ligneAwa = l->item(0)->text().section(QLatin1Char('\n'), 0, 0) == QStringLiteral("ESSAI VENTE Awa") ? 0 : 1;
    QTest::mouseClick(fenetre, Qt::LeftButton, {},
                      l->viewport()->mapTo(&e, l->visualItemRect(l->item(ligneAwa)).center()));
    ASSERT_TRUE(e.client());
    EXPECT_EQ(e.client()->id, awa);
    EXPECT_FALSE(l->isVisible());

    e.findChild<QToolButton*>("effacerClient")->click();
    ASSERT_FALSE(e.client());
    chercher();
    for (int i = 0; i <= ligneAwa; ++i) QTest::keyClick(fenetre, Qt::Key_Down);
    QTest::keyClick(fenetre, Qt::Key_Return);
    ASSERT_TRUE(e.client());
    EXPECT_EQ(e.client()->id, awa);
    EXPECT_FALSE(l->isVisible());
}

// The checks before recording, the client suggestions (by name and by phone), then a return
// credited to the account: stock back, balance lowered, form reset, tiles as first read.
TEST_F(EcranRetourBd, RetourAuCompteDeBoutEnBout)
{
    connecter();
    const int biere = produit("Bière", 10, 500);
    const int jus = produit("Jus", 4, 300);
    const int awa = inserer("INSERT INTO clients (nom, telephone, solde) VALUES ('ESSAI VENTE Awa', '70 11 22 33', 5000)", {});
    RetourProduitScreen& e = retours();

    bouton("valider")->click();
    EXPECT_EQ(snack(), "Ajoutez au moins un produit");
    taper(e, biere);
    taper(e, biere);
    taper(e, jus);
    bouton("mode_compte")->click();
    EXPECT_EQ(e.mode(), "compte");
    bouton("valider")->click();
    EXPECT_EQ(snack(), "Sélectionnez un client pour créditer un compte");

    auto* champ = e.findChild<QLineEdit*>("client");
    champ->setFocus();
    QTest::keyClicks(champ, QStringLiteral("22 3"));
    ASSERT_TRUE(e.suggestions()->isVisible());
    ASSERT_EQ(e.suggestions()->count(), 1);
    capturerStable(&e, QStringLiteral("retour_suggestions"));
    QTest::mouseClick(e.suggestions()->viewport(), Qt::LeftButton, {},
                      e.suggestions()->visualItemRect(e.suggestions()->item(0)).center());
    ASSERT_TRUE(e.client());
    EXPECT_EQ(e.client()->id, awa);
    EXPECT_EQ(champ->text(), "ESSAI VENTE Awa");
    EXPECT_FALSE(e.suggestions()->isVisible());
    // Editing the chosen name drops the client: one letter taken off, or the whole name
    // overwritten and left with Escape and a click elsewhere.
    QTest::keyClick(champ, Qt::Key_Backspace);
    EXPECT_FALSE(e.client());
    bouton("valider")->click();
    EXPECT_EQ(snack(), "Sélectionnez un client pour créditer un compte");
    QTest::keyClicks(champ, QStringLiteral("a"));
    EXPECT_EQ(champ->text(), "ESSAI VENTE Awa");
    EXPECT_FALSE(e.client()); // typed back, not chosen
    champ->selectAll();
    QTest::keyClicks(champ, QStringLiteral("Zorba"));
    QTest::keyClick(champ, Qt::Key_Escape);
    QTest::mouseClick(e.findChild<QLineEdit*>("notes"), Qt::LeftButton);
    EXPECT_EQ(champ->text(), "Zorba");
    EXPECT_FALSE(e.client());
    bouton("valider")->click();
    EXPECT_EQ(snack(), "Sélectionnez un client pour créditer un compte");
    EXPECT_DOUBLE_EQ(solde(awa), 5000);
    champ->clear();
    QTest::keyClicks(champ, QStringLiteral("awa"));
    QTest::mouseClick(e.suggestions()->viewport(), Qt::LeftButton, {},
                      e.suggestions()->visualItemRect(e.suggestions()->item(0)).center());
    ASSERT_TRUE(e.client());

    e.findChild<QLineEdit*>("notes")->setText(QStringLiteral("Cassé"));
    e.findChild<QLineEdit*>("rechercheProduit")->setText(QStringLiteral("ESSAI"));
    bouton("valider")->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Retour enregistré"); }));
    EXPECT_DOUBLE_EQ(stock(biere), 12);
    EXPECT_DOUBLE_EQ(stock(jus), 5);
    EXPECT_DOUBLE_EQ(solde(awa), 5000 - 1300);
    EXPECT_EQ(lignes("SELECT boisson_id, CAST(quantite AS DOUBLE), montant, mode_remboursement, notes, client_id "
                     "FROM retour_produit ORDER BY boisson_id"),
              (QStringList{QStringLiteral("%1|2|1000.00|compte|Cassé|%2").arg(biere).arg(awa),
                           QStringLiteral("%1|1|300.00|compte|Cassé|%2").arg(jus).arg(awa)}));
    // Reset: basket, client, notes and mode; the search stays, the tiles show the stock the
    // return put back, read again.
    EXPECT_TRUE(e.panier().estVide());
    EXPECT_FALSE(e.client());
    EXPECT_TRUE(e.findChild<QLineEdit*>("client")->text().isEmpty());
    EXPECT_TRUE(e.findChild<QLineEdit*>("notes")->text().isEmpty());
    EXPECT_EQ(e.mode(), "especes");
    EXPECT_TRUE(bouton("mode_especes")->isChecked());
    EXPECT_EQ(e.findChild<QLineEdit*>("rechercheProduit")->text(), "ESSAI");
    const auto stockLu = [&](int id) {
        for (const StockProduit& p : e.catalogue())
            if (p.id == id) return p.stock_actuel;
        return -1.0;
    };
    ATTENDRE(stockLu(biere) == 12 && stockLu(jus) == 5);
    auto* liste = e.findChild<QListView*>("listeCatalogue");
    QStringList tuiles;
    for (int i = 0; i < liste->model()->rowCount(); ++i)
        tuiles << liste->model()->index(i, 0).data().toString();
    EXPECT_EQ(tuiles.size(), 2) << tuiles.join(QLatin1Char('|')).toStdString(); // still filtered by "ESSAI"
    capturerStable(&e, QStringLiteral("retour_enregistre"));
}

// A till being closed: its text in red, the basket kept, nothing written.
TEST_F(EcranRetourBd, CaisseEnClotureGardeLePanier)
{
    connecter();
    const int biere = produit("Bière", 10, 500);
    const int caissier = int(nombre("SELECT id FROM utilisateurs WHERE login = 'essai_vente_caissier'"));
    RetourProduitScreen& e = retours();
    taper(e, biere);
    verrouillerCaisse(int(*services->auth.caisseId()), caissier);
    bouton("valider")->click();
    EXPECT_FALSE(bouton("valider")->isEnabled());
    ASSERT_TRUE(attendre([&] { return !e.enregistrement(); }));
    EXPECT_EQ(snack(), "Cette caisse est en cours de clôture par Traoré, veuillez patienter.");
    EXPECT_DOUBLE_EQ(quantite(e, biere), 1);
    EXPECT_TRUE(bouton("valider")->isEnabled());
    EXPECT_EQ(compter("retour_produit"), 0);
    EXPECT_DOUBLE_EQ(stock(biere), 10);
}

// The return recorded but its answer lost: the form locked, "Réessayer" sends the same token,
// and the return is recorded once; given up, the basket goes with its token.
TEST_F(EcranRetourBd, IssueInconnuePuisReessaiOuAbandon)
{
    connecter();
    const int biere = produit("Bière", 10, 500);
    RetourProduitScreen& e = retours();
    // What the write touches is its own: a write that ends after the test (a failed wait)
    // must not write into the test's finished frame.
    struct Ecritures {
        std::mutex verrou;
        QStringList jetons;
        std::atomic<bool> perdre = true;
        QStringList lus()
        {
            std::lock_guard garde(verrou);
            return jetons;
        }
    };
    const auto suivi = std::make_shared<Ecritures>();
    e.setEnregistrement([suivi, service = std::make_shared<RetourProduitService>(*db)](
                            std::optional<int> caisseId, std::optional<int> clientId, const QDateTime& moment,
                            const QList<LigneRetour>& lignes, const QString& mode, const QString& notes,
                            const QString& jeton) {
        {
            std::lock_guard garde(suivi->verrou);
            suivi->jetons << jeton;
        }
        const bool ok = service->saveRetour(caisseId, clientId, moment, lignes, mode, notes, jeton);
        if (suivi->perdre.exchange(false))
            throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return ok;
    });
    taper(e, biere);
    taper(e, biere);
    bouton("valider")->click();
    QDialog* issue = nullptr;
    ASSERT_TRUE(attendre([&] { return (issue = e.findChild<QDialog*>("dialogueIssueInconnue")) != nullptr; }));
    EXPECT_TRUE(e.saisieVerrouillee());
    EXPECT_FALSE(e.enregistrement());
    EXPECT_FALSE(bouton("valider")->isEnabled());
    EXPECT_FALSE(e.champQuantite(biere)->isEnabled());
    EXPECT_FALSE(e.findChild<QLineEdit*>("client")->isEnabled());
    for (const StockProduit& p : e.catalogue())
        if (p.id == biere) e.ajouterAuPanier(p); // refused while locked
    EXPECT_DOUBLE_EQ(quantite(e, biere), 2);
    EXPECT_EQ(compter("retour_produit"), 1);
    capturerStable(&e, QStringLiteral("retour_issue_inconnue"));

    issue->findChild<QPushButton*>("boutonReessayer")->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Retour enregistré"); }));
    QStringList jetons = suivi->lus();
    ASSERT_EQ(jetons.size(), 2);
    EXPECT_EQ(jetons[0], jetons[1]);
    EXPECT_EQ(compter("retour_produit"), 1);
    EXPECT_DOUBLE_EQ(stock(biere), 12);
    EXPECT_TRUE(e.panier().estVide());
    EXPECT_FALSE(e.saisieVerrouillee());
    EXPECT_TRUE(bouton("valider")->isEnabled());

    // Lost again, then given up after confirmation: the basket goes with its token, and the
    // next return of the same basket is a new one.
    const auto boiteVisible = [&](bool issueInconnue) -> QDialog* {
        for (QDialog* b : e.findChildren<QDialog*>())
            if (b->isVisible() && (b->objectName() == QStringLiteral("dialogueIssueInconnue")) == issueInconnue
                && (issueInconnue || qobject_cast<QMessageBox*>(b)))
                return b;
        return nullptr;
    };
    suivi->perdre = true;
    taper(e, biere);
    bouton("valider")->click();
    ASSERT_TRUE(attendre([&] { return (issue = boiteVisible(true)) != nullptr; }));
    issue->findChild<QPushButton*>("boutonAbandonner")->click();
    QDialog* confirmation = nullptr;
    ASSERT_TRUE(attendre([&] { return (confirmation = boiteVisible(false)) != nullptr; }));
    EXPECT_TRUE(e.saisieVerrouillee());
    for (QAbstractButton* b : qobject_cast<QMessageBox*>(confirmation)->buttons())
        if (b->text() == QStringLiteral("Abandonner")) b->click();
    ASSERT_TRUE(attendre([&] { return !e.saisieVerrouillee(); }));
    EXPECT_TRUE(e.panier().estVide());
    EXPECT_EQ(compter("retour_produit"), 2);
    taper(e, biere);
    bouton("valider")->click();
    // Done once the screen has its answer: the row is in the table before the write returns.
    ASSERT_TRUE(attendre([&] { return !e.enregistrement(); }));
    EXPECT_EQ(compter("retour_produit"), 3);
    jetons = suivi->lus();
    ASSERT_EQ(jetons.size(), 4);
    EXPECT_NE(jetons[3], jetons[2]);
}

} // namespace
