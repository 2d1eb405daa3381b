#include "screens/vente/vente_screen.h"

#include "core/sql/connexion_sql.h"
#include "core/utils/formatters.h"
#include "screens/ecrans_support.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/panneau_paiement.h"
#include "screens/vente/tickets_attente_vente.h"
#include "screens/shared/snack_bar.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/saisie_rapide.h"
#include "services/vente/ventes_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include "support/attente.h"

namespace {

using EcranVenteBd = VentesBd;

// The opening load through the real services: the seeded products are listed, and what an
// undelivered folio still owes lowers the stock that may be sold.
TEST_F(EcranVenteBd, ChargeLesProduitsEtRetireLesReservations)
{
    const int castel = produit("Castel", 10, 650);
    const int fanta = produit("Fanta", 5, 400);
    sql("UPDATE tarifs SET code_barre = '6009990001' WHERE id = :id", {{"id", castel}});
    const int folio = inserer("INSERT INTO folios (statut, statut_livraison, montant_total) "
                              "VALUES ('ferme', 'non_livre', 2600)",
                              {});
    inserer("INSERT INTO folio_lignes (folio_id, boisson_id, quantite, qte_livree, prix_unitaire, montant) "
            "VALUES (:f, :p, 4, 1, 650, 2600)",
            {{"f", folio}, {"p", castel}});

    DependancesVente d;
    d.source = SourceVente::services(*db);
    d.caisseId = [] { return std::optional<int>(1); };
    VenteScreen ecran(d);
    QSignalSpy charge(&ecran, &VenteScreen::chargementTermine);
    ecran.resize(1280, 800);
    ecran.show();
    ASSERT_TRUE(charge.wait(10000));

    EXPECT_EQ(ecran.etat().reserve(castel), 3);
    EXPECT_EQ(ecran.etat().reserve(fanta), 0);
    QLineEdit* recherche = ecran.listeProduits()->champRecherche();
    QTest::keyClicks(recherche, "essai vente");
    QAbstractItemModel* modele = ecran.listeProduits()->vue()->model();
    ASSERT_EQ(modele->rowCount(), 2);
    EXPECT_EQ(modele->index(0, ModeleProduitsVente::colonneNom).data().toString(), "ESSAI VENTE Castel");
    EXPECT_EQ(modele->index(0, ModeleProduitsVente::colonneStock).data().toString(), "7");
    EXPECT_EQ(modele->index(1, ModeleProduitsVente::colonneStock).data().toString(), "5");

    // Eight units pass the physical stock but not the sellable one.
    const StockProduit p = ecran.etat().produits().at(modele->index(0, 0).data(ModeleProduitsVente::roleIndexProduit).toInt());
    EXPECT_EQ(ecran.etat().refusStock(p, 8).value_or(QString()), "Le stock restant est réservé");
    EXPECT_FALSE(ecran.etat().refusStock(p, 7).has_value());
    EXPECT_EQ(ecran.etat().rechercherCode("6009990001").indexProduit,
              modele->index(0, 0).data(ModeleProduitsVente::roleIndexProduit).toInt());
}

// The checkout through the real services: the screen's wiring, the sale, its payment rows
// per mode, the overpayment's credit note in the sale's transaction, and a retry after an
// unknown outcome that records nothing twice.
class EncaissementBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        sql("DELETE FROM avoirs WHERE client_nom LIKE 'ESSAI VENTE %'");
        caisseId = caisse("Comptoir");
        caissier = utilisateur("caissier", "Kaboré");
        castel = produit("Castel", 20, 2500);
        fanta = produit("Fanta", 20, 500);
        sql("UPDATE tarifs SET code_barre = CONCAT('99', id) WHERE id IN (:a, :b)", {{"a", castel}, {"b", fanta}});
    }
    void TearDown() override
    {
        if (root) sql("DELETE FROM avoirs WHERE client_nom LIKE 'ESSAI VENTE %'");
        VentesBd::TearDown();
    }

    // The account client `nom` chosen in the header, once its balance is read again.
    static void choisirClient(VenteScreen& e, const QString& nom, double soldeAttendu)
    {
        if (!e.etat().modeCompte()) e.entete()->boutonCompte()->click();
        std::optional<Client> c;
        for (const Client& x : e.clients())
            if (x.nom == QStringLiteral("ESSAI VENTE ") + nom) c = x;
        ASSERT_TRUE(c.has_value()) << nom.toStdString();
        e.entete()->_selectionnerClient(*c);
        ATTENDRE_MS(e.etat().client() && e.etat().client()->solde == soldeAttendu, 10000);
    }
    static QString derniereBarre(VenteScreen& e)
    {
        const QList<SnackBar*> barres = e.window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }

    // A page over `base` (the test's connection when none: another desk has its own).
    std::unique_ptr<VenteScreen> ouvrir(DatabaseServiceTest* base = nullptr)
    {
        if (!base) base = db.get();
        services.push_back(std::make_unique<ServicesEcranTest>(*base));
        DependancesVente d;
        d.source = SourceVente::services(*base);
        d.operations = OperationsVente::services(services.back()->services);
        d.operations.imprimerVente = [this](const RecuVenteData& r) -> std::optional<QString> {
            recus << r;
            nbRecus.fetch_add(1);
            return std::nullopt;
        };
        if (intercepter) {
            auto reel = d.operations.enregistrerVente;
            d.operations.enregistrerVente = [reel, this](const VenteService::DonneesVente& v) {
                return intercepter(reel, v);
            };
        }
        const int c = caisseId, u = caissier;
        d.caisseId = [c] { return std::optional<int>(c); };
        d.utilisateurId = [u] { return std::optional<int>(u); };
        d.caissierNom = [] { return QStringLiteral("Kaboré"); };
        d.tickets = &tickets;
        auto ecran = std::make_unique<VenteScreen>(d);
        QSignalSpy charge(ecran.get(), &VenteScreen::chargementTermine);
        ecran->resize(1366, 800);
        ecran->show();
        EXPECT_TRUE(charge.wait(10000));
        return ecran;
    }

    // The product as the screen loaded it, added `fois` times.
    static void scanner(VenteScreen& e, const QString& code, int fois = 1)
    {
        const ResultatCode r = e.etat().rechercherCode(code);
        ASSERT_EQ(r.nature, ResultatCode::Nature::produit) << code.toStdString();
        for (int i = 0; i < fois; ++i) e._ajouterProduitDirect(e.etat().produits().at(r.indexProduit));
    }
    QString code(int produitId) { return QStringLiteral("99%1").arg(produitId); }

    static void choisir(VenteScreen& e, const char* nom, const QString& bouton)
    {
        QDialog* d = nullptr;
        ATTENDRE_MS(
            [&] {
                for (QDialog* x : e.findChildren<QDialog*>(QString::fromLatin1(nom)))
                    if (x->isVisible()) d = x;
                return d != nullptr;
            }(),
            10000);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == bouton) b->click();
    }

    int caisseId = 0;
    int caissier = 0;
    int castel = 0;
    int fanta = 0;
    TicketsAttenteService tickets{QStringLiteral("tickets_attente_essai_bd")};
    std::unique_ptr<DatabaseServiceTest> autreDesk; // a second desk's connection, kept past its services
    std::vector<std::unique_ptr<ServicesEcranTest>> services; // of each page opened
    // Filled by the print task, off the GUI thread: read once `nbRecus` says it is there.
    QList<RecuVenteData> recus;
    std::atomic<int> nbRecus{0};
    std::function<std::optional<int>(std::function<std::optional<int>(const VenteService::DonneesVente&)>,
                                     const VenteService::DonneesVente&)>
        intercepter;
};

// 8 500 paid with 10 000, 4 000 of it by Mobile Money: one folio, its lines, a cash row of
// 4 500 and a mobile row of 4 000, the stock lowered, and a receipt with 1 500 of change.
TEST_F(EncaissementBd, VenteComptantAvecMonnaie)
{
    auto ecran = ouvrir();
    scanner(*ecran, code(castel), 2);
    scanner(*ecran, code(fanta), 7);
    ASSERT_EQ(ecran->etat().panier().total(), 8500);
    PanneauPaiement* p = ecran->panneauPaiement();
    p->champMontantPaye()->setText("10000");
    p->champMobile()->setText("4000");
    p->boutonEncaisser()->click();
    p->boutonEncaisser()->click(); // a double click records one folio
    choisir(*ecran, "dialogueImpression", "Imprimer");
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);

    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(lignes("SELECT statut, CAST(montant_total AS SIGNED), CAST(montant_paye AS SIGNED), caisse_id, cree_par "
                     "FROM folios"),
              QStringList{QStringLiteral("ferme|8500|10000|%1|%2").arg(caisseId).arg(caissier)});
    EXPECT_EQ(compter("folio_lignes"), 2);
    EXPECT_EQ(lignes("SELECT mode_reglement, CAST(montant_paye AS SIGNED) FROM paiements ORDER BY mode_reglement"),
              (QStringList{"especes|4500", "mobile|4000"}));
    EXPECT_EQ(stock(castel), 18);
    EXPECT_EQ(stock(fanta), 13);
    // The ticket is printed in the background, after the screen is free again.
    ATTENDRE_MS(nbRecus.load() == 1, 10000);
    ASSERT_EQ(recus.size(), 1);
    EXPECT_EQ(recus.first().netAPayer, 8500);
    EXPECT_EQ(recus.first().especes, 4500);
    EXPECT_EQ(recus.first().mobile, 4000);
    EXPECT_EQ(recus.first().montantRendu, 1500);
    EXPECT_TRUE(ecran->etat().panier().estVide());
}

// The default discount of the sale settings (12.5 %) is the one given: its amount follows the
// cart, the sale is stored with it, and the next cart starts with it again.
TEST_F(EncaissementBd, RemiseParDefautSuitLePanierEtEstEnregistree)
{
    const auto remettre = qScopeGuard([this] { sql("UPDATE boutiques SET remise_activee = 0, remise_defaut_pct = 0"); });
    sql("UPDATE boutiques SET remise_activee = 1, remise_defaut_pct = 12.5");
    auto ecran = ouvrir();
    PanneauPaiement* p = ecran->panneauPaiement();
    EXPECT_EQ(p->champRemisePourcent()->text(), "12.50");
    EXPECT_EQ(p->champRemiseMontant()->text(), ""); // nothing to discount yet

    scanner(*ecran, code(castel), 2); // 5 000
    EXPECT_EQ(p->champRemiseMontant()->text(), "625");
    scanner(*ecran, code(fanta), 2); // 6 000
    EXPECT_EQ(p->champRemiseMontant()->text(), "750");
    EXPECT_EQ(p->valeur(QStringLiteral("netARegler"))->text(), Formatters::montant(5250));
    EXPECT_EQ(p->champRemisePourcent()->text(), "12.50");

    p->champMontantPaye()->setText("5250");
    QSignalSpy vendue(ecran.get(), &VenteScreen::venteEnregistree);
    ecran->_encaisser();
    ASSERT_TRUE(vendue.wait(10000));
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(lignes("SELECT CAST(remise AS SIGNED), CAST(montant_paye AS SIGNED) FROM folios"),
              QStringList{QStringLiteral("750|5250")});
    EXPECT_EQ(lignes("SELECT CAST(SUM(montant_paye) AS SIGNED) FROM paiements"), QStringList{QStringLiteral("5250")});

    // The next cart: the default discount again, following it.
    EXPECT_EQ(p->champRemisePourcent()->text(), "12.50");
    scanner(*ecran, code(fanta), 4); // 2 000
    EXPECT_EQ(p->champRemiseMontant()->text(), "250");
}

// A walk-in customer keeps 2 000 of 10 000 paid for 7 500: the credit note is written with the
// sale, named after it, and its ticket is offered.
TEST_F(EncaissementBd, SurpaiementEnAvoirDansLaVente)
{
    auto ecran = ouvrir();
    scanner(*ecran, code(castel), 3);
    QTest::mouseClick(ecran->entete()->champNomPassage(), Qt::LeftButton);
    QTest::keyClicks(ecran->entete()->champNomPassage(), "ESSAI VENTE Awa");
    ecran->panneauPaiement()->champMontantPaye()->setText("10000");
    ecran->panneauPaiement()->champVersCompte()->setText("2000");
    QSignalSpy vendue(ecran.get(), &VenteScreen::venteEnregistree);
    ecran->_encaisser();
    ASSERT_TRUE(vendue.wait(10000));
    const int folio = vendue.first().first().toInt();
    choisir(*ecran, "dialogueTicketAvoir", "Ignorer");
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(lignes("SELECT client_nom, CAST(montant AS SIGNED), motif, caisse_id FROM avoirs "
                     "WHERE client_nom LIKE 'ESSAI VENTE %'"),
              QStringList{QStringLiteral("ESSAI VENTE Awa|2000|Trop perçu — vente N°%1|%2").arg(folio).arg(caisseId)});
    EXPECT_EQ(lignes("SELECT client_id FROM folios"), QStringList{"∅"});
}

// An account client's cash sale, the window resized across the layouts with "Le client a payé"
// holding the keyboard, untouched: "Encaisser" pressed at once is refused as short (a resize
// that turned the sale to credit would record it owed on the account), nothing is written;
// the amount typed then records a cash sale, the account's balance as it was.
TEST_F(EncaissementBd, RedimensionneeAvecClientACompteResteComptant)
{
    const int awa = client("Awa");
    const struct {
        QSize avant, apres;
        const char* nom;
    } cas[] = {{{1366, 768}, {1024, 600}, "large vers étroit"}, {{900, 600}, {1600, 1000}, "étroit vers large"}};
    for (const auto& t : cas) {
        SCOPED_TRACE(t.nom);
        auto ecran = ouvrir();
        ecran->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ecran.get(), 5000));
        const int avant = compter("folios");
        ecran->resize(t.avant);
        QApplication::processEvents();
        choisirClient(*ecran, "Awa", 0);
        scanner(*ecran, code(castel), 2); // 5 000
        QLineEdit* paye = ecran->panneauPaiement()->champMontantPaye();
        if (ecran->onglets()->isVisible()) ecran->onglets()->setCurrentIndex(1);
        QApplication::processEvents();
        paye->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(paye->hasFocus());
        ecran->resize(t.apres);
        QApplication::processEvents();
        ecran->resize(t.avant);
        QApplication::processEvents();
        ecran->resize(t.apres);
        QApplication::processEvents();
        ASSERT_EQ(ecran->etat().modePaiement(), QStringLiteral("cash"));
        ASSERT_EQ(paye->text(), QString());

        if (ecran->onglets()->isVisible()) ecran->onglets()->setCurrentIndex(1);
        QApplication::processEvents();
        QPushButton* encaisser = ecran->panneauPaiement()->boutonEncaisser();
        if (!encaisser->isVisible()) encaisser = ecran->findChild<QPushButton*>(QStringLiteral("boutonEncaisserEtroit"));
        ASSERT_TRUE(encaisser && encaisser->isVisible());
        QTest::mouseClick(encaisser, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(ecran->encaissementEnCours());
        EXPECT_TRUE(derniereBarre(*ecran).startsWith(QStringLiteral("Montant insuffisant"))) << derniereBarre(*ecran).toStdString();
        EXPECT_EQ(compter("folios"), avant);

        QTest::mouseClick(paye, Qt::LeftButton);
        QTest::keyClicks(paye, "5000");
        QSignalSpy vendue(ecran.get(), &VenteScreen::venteEnregistree);
        QTest::mouseClick(encaisser, Qt::LeftButton);
        ASSERT_TRUE(vendue.wait(10000));
        const int folio = vendue.first().first().toInt();
        choisir(*ecran, "dialogueImpression", "Ignorer");
        ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
        EXPECT_EQ(lignes("SELECT client_id, mode_paiement, CAST(montant_total AS SIGNED), CAST(montant_paye AS SIGNED) "
                         "FROM folios WHERE id = :id",
                         {{"id", folio}}),
                  QStringList{QStringLiteral("%1|especes|5000|5000").arg(awa)});
        EXPECT_EQ(lignes("SELECT mode_reglement, CAST(montant_paye AS SIGNED) FROM paiements WHERE folio_id = :id",
                         {{"id", folio}}),
                  QStringList{"especes|5000"});
        EXPECT_EQ(solde(awa), 0);
    }
}

// A walk-in credit sale whose total no column can hold (2 × 9 000 000 000): the server's
// refusal names the field in French, nothing is recorded and no client is left behind. Once
// the cart is right, the sale creates its client in its own transaction.
TEST_F(EncaissementBd, MontantHorsColonneNiVenteNiClient)
{
    const int cognac = produit("Cognac", 10, 9'000'000'000);
    sql("UPDATE tarifs SET code_barre = CONCAT('99', id) WHERE id = :id", {{"id", cognac}});
    auto ecran = ouvrir();
    scanner(*ecran, code(cognac), 2);
    EnteteVente* e = ecran->entete();
    e->choixModePaiement()->setCurrentIndex(1); // Crédit
    QTest::mouseClick(e->champNomPassage(), Qt::LeftButton);
    QTest::keyClicks(e->champNomPassage(), "ESSAI VENTE Zongo");
    ecran->_encaisser();
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
    ASSERT_FALSE(barres.isEmpty());
    EXPECT_EQ(barres.last()->texte(),
              "Montant total trop grand : la base de données ne peut pas l'enregistrer. Rien n'a été enregistré.");
    rienEcrit();
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE nom = 'ESSAI VENTE Zongo'"), 0);
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_EQ(stock(cognac), 10);

    ecran->_supprimerLigne(0);
    scanner(*ecran, code(fanta), 2);
    QSignalSpy vendue(ecran.get(), &VenteScreen::venteEnregistree);
    ecran->_encaisser();
    ASSERT_TRUE(vendue.wait(10000));
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(lignes("SELECT c.nom, CAST(f.montant_total AS SIGNED) FROM folios f JOIN clients c ON c.id = f.client_id"),
              QStringList{"ESSAI VENTE Zongo|1000"});
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE nom = 'ESSAI VENTE Zongo'"), 1);
}

// "Moussa Cinqclient 5" chosen, then the field's text selected and overwritten with "Zorba",
// Escape, a click elsewhere: the field names nobody, so the sale has no client and the credit
// sale is refused, nothing written and the balance untouched. Chosen again from the list, the
// credit sale lands on the client the field names.
TEST_F(EncaissementBd, ClientQueLeChampNeNommePlusLaisseLaVenteSansClient)
{
    const int cli = client("Moussa Cinqclient 5");
    auto ecran = ouvrir();
    scanner(*ecran, code(fanta));
    EnteteVente* e = ecran->entete();
    QLineEdit* champ = e->champRecherche();
    const auto choisirClient = [&] {
        champ->selectAll();
        QTest::keyClicks(champ, "Cinqclient");
        ATTENDRE(e->listeClientsVisible() && e->listeClients()->count() == 1);
        Q_EMIT e->listeClients()->itemClicked(e->listeClients()->item(0));
        ASSERT_TRUE(ecran->etat().client().has_value());
        EXPECT_EQ(ecran->etat().client()->id, cli);
        EXPECT_EQ(champ->text(), "ESSAI VENTE Moussa Cinqclient 5");
    };
    e->boutonCompte()->click();
    e->choixModePaiement()->setCurrentIndex(1); // Crédit
    QTest::mouseClick(champ, Qt::LeftButton);
    choisirClient();
    EXPECT_TRUE(e->typeClient()->text().startsWith("Type : "));

    champ->selectAll();
    QTest::keyClicks(champ, "Zorba");
    QTest::keyClick(champ, Qt::Key_Escape);
    QTest::mouseClick(ecran->listeProduits()->champRecherche(), Qt::LeftButton);
    EXPECT_EQ(champ->text(), "Zorba");
    EXPECT_FALSE(ecran->etat().client().has_value());
    EXPECT_EQ(e->typeClient()->text(), "");
    capturer(ecran.get(), "vente_client_recouvert");
    ecran->_encaisser();
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
    ASSERT_FALSE(barres.isEmpty());
    EXPECT_EQ(barres.last()->texte(), "Veuillez sélectionner un client");
    rienEcrit();
    EXPECT_EQ(solde(cli), 0);

    choisirClient();
    QSignalSpy vendue(ecran.get(), &VenteScreen::venteEnregistree);
    ecran->_encaisser();
    ASSERT_TRUE(vendue.wait(10000));
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(lignes("SELECT client_id, CAST(montant_total AS SIGNED) FROM folios"),
              QStringList{QStringLiteral("%1|500").arg(cli)});
    EXPECT_EQ(solde(cli), 500);
}

// The COMMIT's answer is lost after the server recorded the sale; the first retry fails
// plainly (the server is restarting): the cart stays locked with its token, and the next
// retry finds the folio. One folio, one set of payments and movements.
TEST_F(EncaissementBd, IssueInconnueRepriseEnEchecPuisReessai)
{
    int essais = 0;
    QStringList jetons;
    intercepter = [&](auto reel, const VenteService::DonneesVente& v) -> std::optional<int> {
        jetons << v.jeton;
        if (++essais == 2)
            throw ErreurBd(QStringLiteral("Lost connection to server at 'handshake'"), ErreurBd::Nature::Inaccessible, 2013);
        const std::optional<int> id = reel(v);
        if (essais == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
        return id;
    };
    auto ecran = ouvrir();
    scanner(*ecran, code(fanta), 4);
    ecran->panneauPaiement()->champMontantPaye()->setText("2000");
    ecran->_encaisser();
    choisir(*ecran, "dialogueIssueInconnue", "Réessayer");
    ATTENDRE_MS(essais == 2 && ecran->issueInconnue(), 10000);
    // Still unknown: nothing may change the cart, its amounts or its client.
    scanner(*ecran, code(castel));
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_TRUE(ecran->panneauPaiement()->champMontantPaye()->isReadOnly());
    EXPECT_FALSE(ecran->entete()->champNomPassage()->isEnabled());
    EXPECT_FALSE(ecran->barreTickets()->boutonMettreEnAttente()->isEnabled());
    choisir(*ecran, "dialogueIssueInconnue", "Réessayer");
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(essais, 3);
    EXPECT_EQ(jetons, QStringList(3, jetons.first()));
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("paiements"), 1);
    EXPECT_EQ(compter("mouvements_stock"), 1);
    EXPECT_EQ(stock(fanta), 16);
    EXPECT_TRUE(ecran->etat().panier().estVide());
}

// What is charged is what is stored: "0,33333" typed in a cart line of 150 000 and a price of
// "333,335" for 3 units are read as their columns keep them (0.3333, 333.34), so each stored
// line amount is its stored quantity times its stored price, the folio's total their sum,
// and the stock goes down by the stored quantity. Leaving the line's field, which shows
// "0,33", changes nothing.
TEST_F(EncaissementBd, QuantiteEtPrixFacturesCommeEnregistres)
{
    const int whisky = produit("Whisky", 5, 150000);
    const int vin = produit("Vin", 10, 300);
    auto ecran = ouvrir();
    const auto saisir = [&](int produitId, const QString& quantite, const QString& prix) {
        for (const StockProduit& p : ecran->etat().produits())
            if (p.id == produitId) ecran->_selectionnerProduit(p);
        ecran->saisieRapide()->champQuantite()->setText(quantite);
        ecran->saisieRapide()->champPrix()->setText(prix);
        ecran->_ajouterLigne();
    };
    saisir(whisky, "1", "150000");
    saisir(vin, "3", "333,335");
    ASSERT_EQ(ecran->etat().panier().taille(), 2);
    QLineEdit* champ = ecran->panneauPanier()->champQuantite(PanierVente::cle(whisky, false));
    ASSERT_NE(champ, nullptr);
    champ->setFocus();
    champ->selectAll();
    QTest::keyClicks(champ, "0,33333");
    QTest::keyClick(champ, Qt::Key_Return);
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 0.3333);
    EXPECT_EQ(champ->text(), "0,33");
    QFocusEvent sortie(QEvent::FocusOut);
    QApplication::sendEvent(champ, &sortie);
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 0.3333);
    EXPECT_EQ(ecran->etat().panier().ligne(1).prixUnitaire, 333.34);
    EXPECT_EQ(ecran->etat().panier().total(), 50995.02);
    QCoreApplication::processEvents(); // the rows added are laid out before the picture
    capturer(ecran.get(), QStringLiteral("vente_quantite_quatre_decimales"));

    ecran->panneauPaiement()->champMontantPaye()->setText("60000");
    QSignalSpy vendue(ecran.get(), &VenteScreen::venteEnregistree);
    ecran->_encaisser();
    ASSERT_TRUE(vendue.wait(10000));
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(lignes("SELECT quantite, prix_unitaire, montant, ROUND(quantite * prix_unitaire, 2) FROM folio_lignes "
                     "ORDER BY id"),
              (QStringList{"0.3333|150000.00|49995.00|49995.00", "3.0000|333.34|1000.02|1000.02"}));
    EXPECT_EQ(lignes("SELECT f.montant_total, (SELECT SUM(montant) FROM folio_lignes l WHERE l.folio_id = f.id) "
                     "FROM folios f"),
              QStringList{"50995.02|50995.02"});
    EXPECT_EQ(lignes("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", whisky}}), QStringList{"4.6667"});
}

// A client with 1 000 of credit on account: a first sale of 1 000 is paid from it on a page
// left open. Chosen again on that page for a second sale, the client's balance is read anew:
// no credit is offered, the checkout with nothing received is refused, nothing is written and
// the balance stays exact.
TEST_F(EncaissementBd, CreditDuCompteDepenseUneFoisSurLaMemePage)
{
    const int awa = client("Awa", -1000);
    auto ecran = ouvrir();
    PanneauPaiement* p = ecran->panneauPaiement();
    choisirClient(*ecran, "Awa", -1000);
    scanner(*ecran, code(fanta), 2);
    EXPECT_EQ(ecran->montants().soldeUtilise, 1000);
    EXPECT_EQ(p->valeur(QStringLiteral("netARegler"))->text(), Formatters::montant(0));
    QSignalSpy vendue(ecran.get(), &VenteScreen::venteEnregistree);
    ecran->_encaisser();
    ASSERT_TRUE(vendue.wait(10000));
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_DOUBLE_EQ(solde(awa), 0);

    // The list the search offers has the balance the sale left, and so has the client chosen.
    ATTENDRE_MS(std::any_of(ecran->clients().cbegin(), ecran->clients().cend(),
                            [&](const Client& c) { return c.id == awa && c.solde == 0; }),
                10000);
    choisirClient(*ecran, "Awa", 0);
    scanner(*ecran, code(fanta), 2);
    EXPECT_EQ(ecran->montants().soldeUtilise, 0);
    EXPECT_EQ(p->valeur(QStringLiteral("netARegler"))->text(), Formatters::montant(1000));
    ecran->_encaisser();
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(vendue.size(), 1);
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("jetons_operation"), 1);
    EXPECT_DOUBLE_EQ(solde(awa), 0);
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
}

// The same credit from a second desk whose page was open, and the client chosen, before the
// first desk's sale: its checkout is refused by the sale in the cashier's words, nothing is
// written, the balance stays exact, and the client goes to be chosen again, with the balance
// read anew. The cart stays.
TEST_F(EncaissementBd, CreditDuCompteDepenseDepuisUnSecondPoste)
{
    const int awa = client("Awa", -1000);
    autreDesk = nouvelleBase();
    auto premier = ouvrir();
    auto second = ouvrir(autreDesk.get());
    choisirClient(*second, "Awa", -1000);
    scanner(*second, code(fanta), 2);
    EXPECT_EQ(second->montants().soldeUtilise, 1000);

    choisirClient(*premier, "Awa", -1000);
    scanner(*premier, code(fanta), 2);
    QSignalSpy vendue(premier.get(), &VenteScreen::venteEnregistree);
    premier->_encaisser();
    ASSERT_TRUE(vendue.wait(10000));
    choisir(*premier, "dialogueImpression", "Ignorer");
    ATTENDRE_MS(!premier->encaissementEnCours(), 10000);
    EXPECT_DOUBLE_EQ(solde(awa), 0);

    QSignalSpy venduAuSecond(second.get(), &VenteScreen::venteEnregistree);
    second->_encaisser();
    ATTENDRE_MS(!second->encaissementEnCours(), 10000);
    EXPECT_EQ(venduAuSecond.size(), 0);
    EXPECT_EQ(derniereBarre(*second),
              QStringLiteral("Le crédit de ce client n'est plus que de %1 : rechoisissez le client.")
                  .arg(Formatters::montant(0)));
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("folio_lignes"), 1);
    EXPECT_EQ(compter("mouvements_stock"), 1);
    EXPECT_EQ(compter("jetons_operation"), 1);
    EXPECT_DOUBLE_EQ(solde(awa), 0);
    EXPECT_DOUBLE_EQ(stock(fanta), 18);
    EXPECT_FALSE(second->etat().client().has_value());
    EXPECT_TRUE(second->entete()->champRecherche()->text().isEmpty());
    EXPECT_EQ(second->etat().panier().taille(), 1);
    EXPECT_FALSE(second->issueInconnue());
    capturer(second.get(), QStringLiteral("vente_credit_compte_refuse"));

    // Chosen again: no credit left to use.
    choisirClient(*second, "Awa", 0);
    EXPECT_EQ(second->montants().soldeUtilise, 0);
}

// "Nouvel avoir" while the till is being closed: the lock's message, and no credit note.
TEST_F(EncaissementBd, NouvelAvoirCaisseEnCloture)
{
    const int gerant = utilisateur("gerant", "Sawadogo");
    sql("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() WHERE id = :id",
        {{"u", gerant}, {"id", caisseId}});
    auto ecran = ouvrir();
    ecran->entete()->boutonNouvelAvoir()->click();
    QDialog* d = nullptr;
    ATTENDRE((d = ecran->findChild<QDialog*>("dialogueNouvelAvoir")) != nullptr);
    d->findChild<QLineEdit*>("champAvoirClient")->setText("ESSAI VENTE Ali");
    d->findChild<QLineEdit*>("champAvoirMontant")->setText("1500");
    d->findChild<QPushButton*>("boutonCreerAvoir")->click();
    ATTENDRE_MS(
        [&] {
            const QList<SnackBar*> b = ecran->window()->findChildren<SnackBar*>();
            return !b.isEmpty() && b.last()->texte().startsWith("Cette caisse est en cours de clôture par");
        }(),
        10000);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM avoirs WHERE client_nom LIKE 'ESSAI VENTE %'"), 0);
}

} // namespace
