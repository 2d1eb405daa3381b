#include "screens/vente/poste_vente_screen.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/nom_coupe.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/saisie_rapide.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/vente/ecriture_folio.h"
#include "services/base/poste_local_service.h"
#include "screens/vente/poste_vente_support.h"
#include "services/vente/ventes_support.h"
#include "support/attente.h"
#include "support/surveillance_gui.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <tuple>

namespace {

// Without an assignment, or assigned to a station that is not an active sale station, the
// not-configured view shows; once the assignment is fixed "Réessayer" opens the sale page.
TEST_F(PosteVenteBd, NonConfigurePuisReessayer)
{
    PosteLocalService::retirerAssignation();
    auto ecran = ouvrir();
    EXPECT_TRUE(ecran->nonConfigure());
    capturer(ecran.get(), QStringLiteral("poste_vente_non_configure"));

    const int caisse = inserer("INSERT INTO postes_travail (nom, type) VALUES ('ESSAI VENTE Caisse', 'caisse')", {});
    const int inactif = inserer("INSERT INTO postes_travail (nom, type, actif) VALUES ('ESSAI VENTE Vieux', 'vente', 0)", {});
    for (const int id : {caisse, inactif}) {
        PosteLocalService::assigner(id);
        QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
        ecran->boutonReessayer()->click();
        ASSERT_TRUE(charge.wait(10000));
        EXPECT_TRUE(ecran->nonConfigure()) << id;
    }

    PosteLocalService::assigner(posteId);
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    ecran->boutonReessayer()->click();
    ASSERT_TRUE(charge.wait(10000));
    ATTENDRE_MS(!ecran->enChargement(), 10000);
    ASSERT_FALSE(ecran->nonConfigure());
    EXPECT_EQ(ecran->poste()->id, posteId);
    EXPECT_EQ(ecran->onglets()->tabText(1), "Mes ventes en attente (0)");
    EXPECT_FALSE(ecran->badgeEnAttente()->isVisible());
}

// Products that cannot be read show the list's failure with why, never "Aucun produit" (read as
// an empty catalogue); the next load that reads them shows the list again. Reservations that
// cannot be read show the same failure, never a stock that counts nothing reserved.
TEST_F(PosteVenteBd, ProduitsIllisiblesDitsALaPlaceDeLaListe)
{
    produit("Castel", 10, 650);
    auto echoue = std::make_shared<std::atomic<bool>>(true);
    auto reservationsEchouent = std::make_shared<std::atomic<bool>>(false);
    auto ecran = ouvrir(1280, [echoue, reservationsEchouent](DependancesPosteVente& d) {
        d.source.produits = [echoue, lire = d.source.produits]() -> QList<StockProduit> {
            if (*echoue) throw Erreur(SourceVente::messageProduitsIndisponibles(true));
            return lire();
        };
        d.source.reservations = [reservationsEchouent, lire = d.source.reservations]() -> QMap<int, double> {
            if (*reservationsEchouent) throw Erreur(QStringLiteral("Base de données inaccessible (127.0.0.1)"));
            return lire();
        };
    });
    auto* vide = ecran->findChild<QLabel*>(QStringLiteral("aucunProduit"));
    ASSERT_NE(vide, nullptr);
    auto* echec = ecran->findChild<EchecChargement*>(QStringLiteral("echecProduits"));
    ASSERT_NE(echec, nullptr);
    EXPECT_TRUE(echec->isVisible());
    EXPECT_EQ(echec->detail(), SourceVente::messageProduitsIndisponibles(true));
    capturer(ecran.get(), QStringLiteral("poste_vente_tablette_injoignable"));

    *echoue = false;
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    ecran->boutonActualiser()->click();
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_FALSE(echec->isVisible());
    EXPECT_FALSE(vide->isVisible());
    EXPECT_EQ(vide->text(), QStringLiteral("Aucun produit"));

    *reservationsEchouent = true;
    ecran->boutonActualiser()->click();
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_TRUE(echec->isVisible());
    EXPECT_EQ(echec->detail(), QStringLiteral("Base de données inaccessible (127.0.0.1)"));
    *reservationsEchouent = false;
    ecran->boutonActualiser()->click();
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_FALSE(echec->isVisible());
}

// Pending sales that cannot be read: the list's failure, never "Aucune vente en attente";
// "Réessayer" reads them again.
TEST_F(PosteVenteBd, VentesEnAttenteIllisibles)
{
    auto echoue = std::make_shared<std::atomic<bool>>(true);
    auto ecran = ouvrir(1280, [echoue](DependancesPosteVente& d) {
        d.ventesEnAttente = [echoue, lire = d.ventesEnAttente](int poste) -> QList<VenteEnAttente> {
            if (*echoue) throw Erreur(QStringLiteral("Base de données inaccessible (127.0.0.1)"));
            return lire(poste);
        };
    });
    ecran->onglets()->setCurrentIndex(1);
    auto* echec = ecran->findChild<EchecChargement*>(QStringLiteral("echecMesVentes"));
    ASSERT_NE(echec, nullptr);
    EXPECT_TRUE(echec->isVisible());
    EXPECT_EQ(echec->detail(), QStringLiteral("Base de données inaccessible (127.0.0.1)"));
    auto* aucune = ecran->findChild<QLabel*>(QStringLiteral("aucuneVenteEnAttente"));
    ASSERT_NE(aucune, nullptr);
    EXPECT_FALSE(aucune->isVisible()) << "« Aucune vente en attente » under the failure";
    capturer(ecran.get(), QStringLiteral("poste_vente_attente_illisible"));

    // Read again, and this time there are none: then, and only then, the text says so.
    *echoue = false;
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    echec->boutonReessayer()->click();
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_FALSE(echec->isVisible());
    EXPECT_TRUE(aucune->isVisible());
}

// One sale waiting, then a refresh that cannot read the pending sales: the tab and the badge
// show no count they did not read (never "(0)"), and the next refresh that reads shows "(1)"
// and the badge again — through "Actualiser" as through the list's "Réessayer".
TEST_F(PosteVenteBd, CompteEnAttenteNonLuPendantUnEchec)
{
    const int eau = produit("Eau", 20, 300);
    auto echoue = std::make_shared<std::atomic<bool>>(false);
    auto ecran = ouvrir(1280, [echoue](DependancesPosteVente& d) {
        d.ventesEnAttente = [echoue, lire = d.ventesEnAttente](int poste) -> QList<VenteEnAttente> {
            if (*echoue) throw Erreur(QStringLiteral("Base de données inaccessible (127.0.0.1)"));
            return lire(poste);
        };
    });
    ajouter(*ecran, eau, "2");
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    ecran->onglets()->setCurrentIndex(1);
    ASSERT_EQ(ecran->onglets()->tabText(1), "Mes ventes en attente (1)");
    ASSERT_TRUE(ecran->badgeEnAttente()->isVisible());
    EXPECT_EQ(ecran->badgeEnAttente()->text(), "1 en attente");
    auto* echec = ecran->findChild<EchecChargement*>(QStringLiteral("echecMesVentes"));
    ASSERT_NE(echec, nullptr);

    const std::function<void()> relire[] = {
        [&] { ecran->boutonActualiser()->click(); },
        [&] { echec->boutonReessayer()->click(); },
    };
    for (const auto& reprise : relire) {
        *echoue = true;
        ecran->boutonActualiser()->click();
        ASSERT_TRUE(charge.wait(10000));
        EXPECT_TRUE(echec->isVisible());
        EXPECT_EQ(ecran->onglets()->tabText(1), "Mes ventes en attente (—)");
        EXPECT_FALSE(ecran->badgeEnAttente()->isVisible());

        *echoue = false;
        reprise();
        ASSERT_TRUE(charge.wait(10000));
        EXPECT_FALSE(echec->isVisible());
        EXPECT_EQ(ecran->onglets()->tabText(1), "Mes ventes en attente (1)");
        EXPECT_TRUE(ecran->badgeEnAttente()->isVisible());
        EXPECT_EQ(ecran->badgeEnAttente()->text(), "1 en attente");
    }
}

// Routing to a chosen desk: no desk, no send; then the folio carries the desk, the walk-in
// name and no client; the screen empties, forgets the desk and shows the pending list.
TEST_F(PosteVenteBd, EnvoiVersUneCaisseChoisie)
{
    sql("UPDATE boutiques SET routage_caisse = 'choisie'");
    const int desk = caisse("Caisse 2");
    const int castel = produit("Castel", 10, 650);
    // The lists' load, the cart and the sending below never hold the window.
    SurveillanceGui surveillance;
    auto ecran = ouvrir();
    ASSERT_TRUE(ecran->choixCaisse()->isVisible());
    ajouter(*ecran, castel, "3");
    ASSERT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_EQ(ecran->totalPied()->text(), QStringLiteral("Total  ") + Formatters::montant(1950));

    parLaBoucle([&] { ecran->_envoyerALaCaisse(); });
    ATTENDRE(dernierMessage(*ecran) == "Choisissez une caisse");
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_EQ(compter("folios"), 0);

    const int index = ecran->choixCaisse()->findData(desk);
    ASSERT_GE(index, 0);
    ecran->choixCaisse()->setCurrentIndex(index);
    Q_EMIT ecran->choixCaisse()->activated(index);
    ecran->entete()->champContact()->setText(" 70 00 00 01 ");
    ecran->etat().setContactPassage(" 70 00 00 01 ");
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    SurveillanceGui surveillanceEnvoi; // the click, the sending and the lists read again
    QSignalSpy fin(ecran.get(), &PosteVenteScreen::envoiTermine);
    QTest::mouseClick(ecran->boutonEnvoyer(), Qt::LeftButton);
    ASSERT_TRUE(fin.count() > 0 || fin.wait(10000));
    ASSERT_TRUE(charge.count() > 0 || charge.wait(10000));
    surveillanceEnvoi.arreter();
    EXPECT_GUI_LIBRE(surveillanceEnvoi, 100);
    EXPECT_EQ(lignes("SELECT statut, client_id, client_nom_cache, client_tel_cache, caisse_cible_id, poste_id, "
                     "CAST(montant_total AS SIGNED) FROM folios"),
              QStringList{QStringLiteral("en_attente|∅|Client de passage|70 00 00 01|%1|%2|1950").arg(desk).arg(posteId)});
    EXPECT_DOUBLE_EQ(stock(castel), 7);
    EXPECT_TRUE(ecran->etat().panier().estVide());
    EXPECT_EQ(ecran->caisseChoisie(), std::nullopt);
    EXPECT_EQ(ecran->etat().nomPassage(), PosteVenteScreen::nomPassageDefaut);
    ATTENDRE_EGAL(ecran->onglets()->currentIndex(), 1);
    EXPECT_EQ(ecran->onglets()->tabText(1), "Mes ventes en attente (1)");
    EXPECT_EQ(ecran->badgeEnAttente()->text(), "1 en attente");
    const int folio = int(nombre("SELECT id FROM folios"));
    ASSERT_NE(ecran->ligneVente(folio), nullptr);
    capturer(ecran.get(), QStringLiteral("poste_vente_mes_ventes"));
}

// A scan on the station, with the reader's keys and Return, a quantity and Return, then an
// unknown code: the window is never held, each key being an event the watch follows.
TEST_F(PosteVenteBd, ScanSansBloquerLaFenetre)
{
    const int castel = produit("Castel", 10, 650);
    sql("UPDATE tarifs SET code_barre = '6009001' WHERE id = :id", {{"id", castel}});
    auto ecran = ouvrir();
    QLineEdit* champ = ecran->entete()->champCodeBarre();
    const auto scanner = [&](const char* code) {
        QTest::mouseClick(champ, Qt::LeftButton); // into the field, as the cashier does
        QTest::keyClicks(champ, QString::fromLatin1(code));
        QTest::keyClick(champ, Qt::Key_Return);
    };

    SurveillanceGui surveillance;
    scanner("6009001");
    EXPECT_TRUE(champ->text().isEmpty());
    QLineEdit* quantite = ecran->saisieRapide()->champQuantite();
    EXPECT_TRUE(quantite->hasFocus());
    QTest::keyClick(quantite, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(quantite, "2");
    QTest::keyClick(quantite, Qt::Key_Return);
    scanner("999");
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    ASSERT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_EQ(ecran->etat().panier().ligne(0).produit.id, castel);
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 2);
    EXPECT_EQ(dernierMessage(*ecran), "Code barre \"999\" non reconnu");
    EXPECT_TRUE(champ->text().isEmpty());
}

// Another station sold the stock since the load: the service refuses, the cart and the
// client stay whole and the button is enabled again.
TEST_F(PosteVenteBd, StockRefuseGardeLePanier)
{
    const int fanta = produit("Fanta", 5, 400);
    const int cli = client("Awa");
    auto ecran = ouvrir();
    ajouter(*ecran, fanta, "4");
    Client c;
    c.id = cli;
    c.nom = QStringLiteral("ESSAI VENTE Awa");
    ecran->entete()->_switchMode(false);
    ecran->entete()->_selectionnerClient(c);
    sql("UPDATE tarifs SET stock_actuel = 1 WHERE id = :id", {{"id", fanta}});

    ASSERT_TRUE(envoyer(*ecran));
    EXPECT_TRUE(dernierMessage(*ecran).startsWith("Stock insuffisant pour \"ESSAI VENTE Fanta\""));
    EXPECT_EQ(compter("folios"), 0);
    ASSERT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_EQ(ecran->etat().panier().lignes().first().quantite, 4);
    ASSERT_TRUE(ecran->etat().client().has_value());
    EXPECT_EQ(ecran->etat().client()->id, cli);
    EXPECT_TRUE(ecran->boutonEnvoyer()->isEnabled());
    capturer(ecran.get(), QStringLiteral("poste_vente_nouvelle_vente"));
}

// A client chosen, then its name in the field overwritten ("Zorba", Escape, a click
// elsewhere): the station sends nothing on the dropped client, it asks for one; chosen again
// from the list, the folio is sent on it.
TEST_F(PosteVenteBd, ClientQueLeChampNeNommePlusNEstPasEnvoye)
{
    const int fanta = produit("Fanta", 5, 400);
    const int cli = client("Moussa Cinqclient 5");
    QList<std::optional<int>> clientsEnvoyes;
    auto ecran = ouvrir(1280, [&](DependancesPosteVente& d) {
        d.envoyer = [&clientsEnvoyes, reel = d.envoyer](const VentePosteService::DonneesVenteEnAttente& v) {
            clientsEnvoyes << v.clientId; // read after the send's answer
            return reel(v);
        };
    });
    ajouter(*ecran, fanta, "2");
    EnteteVente* e = ecran->entete();
    QLineEdit* champ = e->champRecherche();
    const auto choisirClient = [&] {
        champ->selectAll();
        QTest::keyClicks(champ, "Cinqclient");
        ATTENDRE(e->listeClientsVisible() && e->listeClients()->count() == 1);
        Q_EMIT e->listeClients()->itemClicked(e->listeClients()->item(0));
        ASSERT_TRUE(ecran->etat().client().has_value());
        EXPECT_EQ(ecran->etat().client()->id, cli);
    };
    e->boutonCompte()->click();
    QTest::mouseClick(champ, Qt::LeftButton);
    choisirClient();

    champ->selectAll();
    QTest::keyClicks(champ, "Zorba");
    QTest::keyClick(champ, Qt::Key_Escape);
    QTest::mouseClick(ecran->listeProduits()->champRecherche(), Qt::LeftButton);
    EXPECT_EQ(champ->text(), "Zorba");
    EXPECT_FALSE(ecran->etat().client().has_value());
    QTest::mouseClick(ecran->boutonEnvoyer(), Qt::LeftButton);
    EXPECT_EQ(dernierMessage(*ecran), "Veuillez sélectionner un client");
    capturer(ecran.get(), QStringLiteral("poste_vente_client_recouvert"));
    EXPECT_TRUE(clientsEnvoyes.isEmpty());
    EXPECT_EQ(compter("folios"), 0);
    EXPECT_EQ(ecran->etat().panier().taille(), 1);

    choisirClient();
    ASSERT_TRUE(envoyer(*ecran));
    EXPECT_EQ(clientsEnvoyes, (QList<std::optional<int>>{cli}));
    EXPECT_EQ(lignes("SELECT client_id, statut FROM folios"), QStringList{QStringLiteral("%1|en_attente").arg(cli)});
}

// While the send runs, a small ring stands in place of the button's icon; it goes when the
// answer comes.
TEST_F(PosteVenteBd, AnneauDuBoutonPendantLEnvoi)
{
    const int fanta = produit("Fanta", 10, 400);
    auto retenue = std::make_shared<QSemaphore>();
    auto ecran = ouvrir(1280, [retenue](DependancesPosteVente& d) {
        d.envoyer = [reel = d.envoyer, retenue](const VentePosteService::DonneesVenteEnAttente& v) {
            retenue->acquire();
            return reel(v);
        };
    });
    ajouter(*ecran, fanta, "2");
    QPushButton* bouton = ecran->boutonEnvoyer();
    auto* anneau = bouton->findChild<QWidget*>("anneauEnvoi");
    ASSERT_NE(anneau, nullptr);
    EXPECT_FALSE(anneau->isVisible());
    EXPECT_FALSE(bouton->icon().isNull());

    QSignalSpy fin(ecran.get(), &PosteVenteScreen::envoiTermine);
    bouton->click();
    EXPECT_TRUE(anneau->isVisible());
    EXPECT_TRUE(bouton->icon().isNull());
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_TRUE(bouton->rect().contains(anneau->geometry()));
    capturer(ecran.get(), QStringLiteral("poste_vente_envoi_en_cours"));

    retenue->release();
    ASSERT_TRUE(fin.count() > 0 || fin.wait(10000));
    EXPECT_FALSE(anneau->isVisible());
    EXPECT_FALSE(bouton->icon().isNull());
    EXPECT_EQ(compter("folios"), 1);
}

// A folio collected by a cash desk after the last load: "Reprendre" and "Annuler" answer
// their failures; a folio taken back is corrected and sent again as the same folio.
TEST_F(PosteVenteBd, ReprendreModifierEtAnnuler)
{
    const int eau = produit("Eau", 20, 300);
    auto ecran = ouvrir();
    ajouter(*ecran, eau, "2");
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    ajouter(*ecran, eau, "1");
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    const QList<VenteEnAttente> ventes = ecran->ventesEnAttente();
    ASSERT_EQ(ventes.size(), 2);
    const int collecte = ventes.at(1).id, corrige = ventes.at(0).id;
    // Routing "toutes": no chooser, no target desk.
    EXPECT_FALSE(ecran->choixCaisse()->isVisible());
    EXPECT_EQ(lignes("SELECT DISTINCT caisse_cible_id FROM folios"), QStringList{"∅"});
    // Another connection collects the older one.
    sql("UPDATE folios SET statut = 'ferme' WHERE id = :id", {{"id", collecte}});

    QSignalSpy action(ecran.get(), &PosteVenteScreen::actionTerminee);
    ecran->_reprendre(collecte);
    ASSERT_TRUE(action.wait(10000));
    EXPECT_EQ(dernierMessage(*ecran), "Erreur");
    ecran->_annulerConfirme(collecte);
    ASSERT_TRUE(action.wait(10000));
    EXPECT_EQ(dernierMessage(*ecran), "Erreur lors de l'annulation");
    EXPECT_EQ(statut(collecte), "ferme");

    ecran->_reprendre(corrige);
    // The list takes no other click while the take-back runs.
    EXPECT_FALSE(ecran->ligneVente(corrige)->isEnabled());
    ASSERT_TRUE(action.wait(10000));
    EXPECT_TRUE(ecran->ligneVente(corrige) == nullptr || ecran->ligneVente(corrige)->isEnabled());
    EXPECT_EQ(dernierMessage(*ecran), "Vente reprise — vous pouvez la corriger");
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_EQ(statut(corrige), "renvoyee");
    ecran->_modifier(corrige);
    ASSERT_TRUE(action.wait(10000));
    EXPECT_EQ(ecran->folioEnCorrection(), corrige);
    EXPECT_EQ(ecran->onglets()->currentIndex(), 0);
    EXPECT_TRUE(ecran->bandeauCorrection()->isVisible());
    EXPECT_EQ(ecran->boutonEnvoyer()->text(), "Renvoyer à la caisse");
    capturer(ecran.get(), QStringLiteral("poste_vente_correction"));
    ecran->etat().panier().definirQuantite(0, 5);
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_EQ(statut(corrige), "en_attente");
    EXPECT_EQ(nombre("SELECT CAST(montant_total AS SIGNED) FROM folios WHERE id = :id", {{"id", corrige}}), 1500);
    EXPECT_EQ(compter("folios"), 2);
    EXPECT_DOUBLE_EQ(stock(eau), 13); // 20 − 2 − 5
    EXPECT_FALSE(ecran->folioEnCorrection().has_value());
}

// A station's folio is read back by the desk as it was sent: "0,33333" of a 150 000 product
// and 3 at "333,335" are sent as 0.3333 and 333.34, each stored line amount is its stored
// quantity times its stored price, the total is their sum, and a take-back sent again
// unchanged leaves the folio's lines and total as they were.
TEST_F(PosteVenteBd, FolioReluParLaCaisseCommeEnvoye)
{
    const int whisky = produit("Whisky", 5, 150000);
    const int vin = produit("Vin", 10, 300);
    auto ecran = ouvrir();
    const std::tuple<int, const char*, const char*> saisies[] = {{whisky, "0,33333", "150000"}, {vin, "3", "333,335"}};
    for (const auto& [id, quantite, prix] : saisies) {
        for (const StockProduit& p : ecran->etat().produits())
            if (p.id == id) ecran->_selectionnerProduit(p);
        ecran->saisieRapide()->champQuantite()->setText(QString::fromUtf8(quantite));
        ecran->saisieRapide()->champPrix()->setText(QString::fromUtf8(prix));
        ecran->_ajouterLigne();
    }
    ASSERT_EQ(ecran->etat().panier().taille(), 2);
    const QList<LigneVente> envoyees = ecran->etat().panier().lignes();
    EXPECT_EQ(ecran->totalPied()->text(), QStringLiteral("Total  ") + Formatters::montant(50995.02));
    QCoreApplication::processEvents(); // the rows added are laid out before the picture
    capturer(ecran.get(), QStringLiteral("poste_vente_quantite_quatre_decimales"));
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    const int folio = int(nombre("SELECT id FROM folios"));

    const QStringList stockees{"0.3333|150000.00|49995.00|49995.00", "3.0000|333.34|1000.02|1000.02"};
    const auto lignesStockees = [&] {
        return lignes("SELECT quantite, prix_unitaire, montant, ROUND(quantite * prix_unitaire, 2) FROM folio_lignes "
                      "ORDER BY id");
    };
    const auto totaux = [&] {
        return lignes("SELECT f.montant_total, (SELECT SUM(montant) FROM folio_lignes l WHERE l.folio_id = f.id) "
                      "FROM folios f");
    };
    EXPECT_EQ(lignesStockees(), stockees);
    EXPECT_EQ(totaux(), QStringList{"50995.02|50995.02"});
    // The desk's reading: the lines sent, and a total that is their sum.
    CaisseEncaissementService desk(*db);
    const QList<LigneVente> relues = desk.getLignesVente(folio);
    ASSERT_EQ(relues.size(), envoyees.size());
    for (qsizetype i = 0; i < relues.size(); ++i) {
        EXPECT_EQ(relues[i].produit.id, envoyees[i].produit.id) << i;
        EXPECT_EQ(relues[i].quantite, envoyees[i].quantite) << i;
        EXPECT_EQ(relues[i].prixUnitaire, envoyees[i].prixUnitaire) << i;
    }
    EXPECT_EQ(EcritureFolio::totalBrut(relues), 50995.02);

    // Taken back and sent again untouched: the same folio, lines and total.
    QSignalSpy action(ecran.get(), &PosteVenteScreen::actionTerminee);
    ecran->_reprendre(folio);
    ASSERT_TRUE(action.wait(10000));
    ASSERT_TRUE(charge.wait(10000));
    ecran->_modifier(folio);
    ASSERT_TRUE(action.wait(10000));
    ASSERT_EQ(ecran->folioEnCorrection(), folio);
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_EQ(statut(folio), "en_attente");
    EXPECT_EQ(lignesStockees(), stockees);
    EXPECT_EQ(totaux(), QStringList{"50995.02|50995.02"});
    EXPECT_EQ(lignes("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", whisky}}), QStringList{"4.6667"});
}

// The send's commit reply is lost after the server recorded it: the cart, its client and
// the desk are locked (a line added, a folio taken back for correction: refused), and
// "Réessayer" sends the same token, which finds the folio: one folio, stock once.
TEST_F(PosteVenteBd, IssueInconnuePuisReessai)
{
    const int fanta = produit("Fanta", 10, 400);
    const int eau = produit("Eau", 10, 300);
    int essais = 0;
    QStringList jetons;
    auto ecran = ouvrir(1280, [&](DependancesPosteVente& d) {
        d.envoyer = [reel = d.envoyer, &essais, &jetons](const VentePosteService::DonneesVenteEnAttente& v) {
            const std::optional<int> id = reel(v);
            jetons << v.jeton;
            if (++essais == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
            return id;
        };
    });
    ajouter(*ecran, fanta, "4");
    ASSERT_TRUE(envoyer(*ecran));
    EXPECT_TRUE(ecran->issueInconnue());
    QDialog* choix = nullptr;
    ATTENDRE([&] {
        for (QDialog* d : ecran->findChildren<QDialog*>("dialogueIssueInconnue"))
            if (d->isVisible()) choix = d;
        return choix != nullptr;
    }());

    ajouter(*ecran, eau, "1");
    ajouter(*ecran, fanta, "2");
    ecran->_modifier(int(nombre("SELECT id FROM folios")));
    ASSERT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_EQ(ecran->etat().panier().lignes().first().quantite, 4);
    EXPECT_FALSE(ecran->folioEnCorrection().has_value());
    EXPECT_FALSE(ecran->boutonEnvoyer()->isEnabled());
    EXPECT_FALSE(ecran->panneauPanier()->isEnabled());
    EXPECT_FALSE(ecran->entete()->champNomPassage()->isEnabled());
    EXPECT_FALSE(ecran->choixCaisse()->isEnabled());
    capturer(choix, QStringLiteral("poste_vente_issue_inconnue"));

    QSignalSpy fin(ecran.get(), &PosteVenteScreen::envoiTermine);
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == "Réessayer") b->click();
    ASSERT_TRUE(fin.wait(10000));
    ASSERT_TRUE(charge.wait(10000));
    ASSERT_EQ(jetons.size(), 2);
    EXPECT_EQ(jetons.at(0), jetons.at(1));
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("mouvements_stock"), 1);
    EXPECT_DOUBLE_EQ(stock(fanta), 6);
    EXPECT_EQ(ecran->ventesEnAttente().size(), 1);
    EXPECT_TRUE(ecran->etat().panier().estVide());
    EXPECT_FALSE(ecran->issueInconnue());
    EXPECT_TRUE(ecran->panneauPanier()->isEnabled());
}

// A folio of an account client made inactive since: the correction keeps the client and
// the resend leaves the folio on that account.
TEST_F(PosteVenteBd, CorrectionDUnClientDevenuInactif)
{
    const int eau = produit("Eau", 20, 300);
    const int cli = client("Moussa");
    auto ecran = ouvrir();
    VentePosteService service(*db);
    VentePosteService::DonneesVenteEnAttente v;
    v.posteId = posteId;
    v.clientId = cli;
    v.lignes = {ligne(eau, 2, 300)};
    const int folio = *service.creerVenteEnAttente(v);
    ASSERT_TRUE(service.reprendreVente(folio));
    sql("UPDATE clients SET actif = 0 WHERE id = :id", {{"id", cli}});

    QSignalSpy action(ecran.get(), &PosteVenteScreen::actionTerminee);
    ecran->_modifier(folio);
    ASSERT_TRUE(action.wait(10000));
    ASSERT_TRUE(ecran->etat().modeCompte());
    ASSERT_TRUE(ecran->etat().client().has_value());
    EXPECT_EQ(ecran->etat().client()->id, cli);
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_EQ(lignes("SELECT statut, client_id FROM folios"), QStringList{QStringLiteral("en_attente|%1").arg(cli)});
}

// The body and footer switch at 700 px: the list beside the cart and a footer row with a
// 56 px button, or the "Produits" / "Panier" tabs with the footer as a column.
TEST_F(PosteVenteBd, LargeursDeLaDisposition)
{
    const int castel = produit("Castel", 10, 650);
    for (const int largeur : {699, 700}) {
        auto ecran = ouvrir(largeur);
        ajouter(*ecran, castel, "2");
        QTest::qWait(50);
        const bool large = largeur >= 700;
        EXPECT_EQ(ecran->dispositionLarge(), large) << largeur;
        EXPECT_EQ(ecran->ongletsEtroits()->isVisible(), !large) << largeur;
        EXPECT_EQ(ecran->boutonEnvoyer()->height(), large ? 56 : 52) << largeur;
        if (!large) {
            ecran->ongletsEtroits()->setCurrentIndex(1);
            EXPECT_EQ(ecran->ongletsEtroits()->tabText(1), "Panier (1)");
            EXPECT_TRUE(ecran->saisieRapide()->isVisible());
        }
        capturer(ecran.get(), QStringLiteral("poste_vente_%1").arg(largeur));
    }
}

// The station's screen at the smallest main window, alone and in the page's card: the quick
// entry and three cart lines keep their height and are reached by scrolling the page; the
// total, the desk and the send button stand under the page, in view without scrolling.
TEST_F(PosteVenteBd, FenetreMinimaleToutEstUtilisable)
{
    QList<int> produits;
    for (const char* nom : {"Castel bière blonde 65cl", "Flag spéciale 65cl", "Coca-Cola 33cl", "Fanta orange 50cl"})
        produits << produit(QString::fromUtf8(nom), 10, 650);
    sql("UPDATE boutiques SET routage_caisse = 'choisie'"); // the desk's chooser shows too
    for (const QSize taille : {QSize(900, 600), QSize(852, 480)}) {
        SCOPED_TRACE(taille.height());
        auto ecran = ouvrir(taille.width());
        ecran->resize(taille);
        for (const int id : produits) ajouter(*ecran, id, "1");
        ajouter(*ecran, produits.first(), "1");
        QCoreApplication::processEvents();
        auto* page = ecran->findChild<QScrollArea*>(QStringLiteral("pageNouvelleVenteDefilante"));
        ASSERT_TRUE(page);
        page->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        for (QWidget* pied : {static_cast<QWidget*>(ecran->totalPied()), static_cast<QWidget*>(ecran->choixCaisse()),
                              static_cast<QWidget*>(ecran->boutonEnvoyer())})
            EXPECT_TRUE(enVue(pied)) << pied->objectName().toStdString();
        EXPECT_TRUE(ecran->totalPied()->text().contains(Formatters::montant(3250))) << ecran->totalPied()->text().toStdString();
        capturer(ecran.get(), QStringLiteral("poste_vente_fenetre_minimale_%1").arg(taille.height()));
        SaisieRapide* s = ecran->saisieRapide();
        controlesAtteignables(*page, {s->champPrix(), s->champQuantite(), s->boutonAjouter()});
        auto* lignes = ecran->findChild<PanneauPanier*>()->findChild<QScrollArea*>();
        ASSERT_TRUE(lignes);
        EXPECT_GE(lignes->viewport()->height(), 3 * 46);
    }
}

// Routing to a chosen desk on a resend: the correction starts with no desk and the resend is
// refused until one is chosen; the folio then goes back to the desk it was first sent to.
TEST_F(PosteVenteBd, RenvoiVersUneAutreCaisseChoisie)
{
    sql("UPDATE boutiques SET routage_caisse = 'choisie'");
    const int premiere = caisse("Caisse 1");
    const int seconde = caisse("Caisse 2");
    const int eau = produit("Eau", 20, 300);
    auto ecran = ouvrir();
    const auto choisir = [&](int desk) {
        const int index = ecran->choixCaisse()->findData(desk);
        ASSERT_GE(index, 0);
        ecran->choixCaisse()->setCurrentIndex(index);
        Q_EMIT ecran->choixCaisse()->activated(index);
    };
    ajouter(*ecran, eau, "2");
    choisir(premiere);
    QSignalSpy charge(ecran.get(), &PosteVenteScreen::chargementTermine);
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    const int folio = int(nombre("SELECT id FROM folios"));

    QSignalSpy action(ecran.get(), &PosteVenteScreen::actionTerminee);
    ecran->_reprendre(folio);
    ASSERT_TRUE(action.wait(10000));
    ASSERT_TRUE(charge.wait(10000));
    ecran->_modifier(folio);
    ASSERT_TRUE(action.wait(10000));
    ASSERT_EQ(ecran->folioEnCorrection(), folio);
    EXPECT_EQ(ecran->caisseChoisie(), std::nullopt);
    EXPECT_TRUE(ecran->choixCaisse()->isVisible());
    EXPECT_EQ(ecran->choixCaisse()->currentIndex(), -1);
    ecran->etat().panier().definirQuantite(0, 3);

    ecran->_envoyerALaCaisse();
    EXPECT_EQ(dernierMessage(*ecran), "Choisissez une caisse");
    EXPECT_EQ(statut(folio), "renvoyee");

    choisir(seconde);
    ASSERT_TRUE(envoyer(*ecran));
    ASSERT_TRUE(charge.wait(10000));
    EXPECT_EQ(lignes("SELECT id, statut, caisse_cible_id, CAST(montant_total AS SIGNED) FROM folios"),
              QStringList{QStringLiteral("%1|en_attente|%2|900").arg(folio).arg(premiere)});
    EXPECT_DOUBLE_EQ(stock(eau), 17);
    EXPECT_EQ(ecran->caisseChoisie(), std::nullopt);
}

// The station's header (no payment mode, date or "Nouvel avoir") at 899 and 900 px: a column
// below, one row with the options left of the client section from 900; on a 560 px screen
// it keeps every option shown (no "Plus d'options").
TEST_F(PosteVenteBd, EnTeteSelonLaLargeur)
{
    const auto verifier = [](EnteteVente& e, int largeur, EnteteVente::Disposition attendue) {
        EXPECT_EQ(e.disposition(), attendue) << largeur;
        EXPECT_FALSE(e.lienOptions()->isVisible()) << largeur;
        EXPECT_TRUE(e.choixLivraison()->isVisible()) << largeur;
        EXPECT_TRUE(e.champNomPassage()->isVisible()) << largeur;
        EXPECT_FALSE(e.choixModePaiement()->isVisible()) << largeur;
        const QRect livraison(e.choixLivraison()->mapTo(&e, QPoint()), e.choixLivraison()->size());
        const QRect nom(e.champNomPassage()->mapTo(&e, QPoint()), e.champNomPassage()->size());
        if (attendue == EnteteVente::Disposition::large)
            EXPECT_LT(livraison.right(), nom.left()) << "options at the left of the client section";
        else
            EXPECT_LT(livraison.bottom(), nom.top()) << largeur << ": options above the client section";
        EXPECT_TRUE(e.rect().contains(livraison)) << largeur;
    };
    EtatVente etat;
    etat.setNomPassageDefaut(PosteVenteScreen::nomPassageDefaut);
    EnteteVente seule(etat, [] { return QList<Client>{}; }, PosteVenteScreen::optionsEntete, {});
    seule.show();
    for (const auto& [largeur, attendue] : {std::pair{899, EnteteVente::Disposition::moyenne},
                                            std::pair{900, EnteteVente::Disposition::large}}) {
        seule.resize(largeur, 200);
        QCoreApplication::processEvents();
        verifier(seule, largeur, attendue);
        EXPECT_EQ(seule.champNomPassage()->text(), PosteVenteScreen::nomPassageDefaut);
        capturer(&seule, QStringLiteral("poste_vente_entete_%1").arg(largeur));
    }

    auto ecran = ouvrir(560);
    QTest::qWait(50);
    verifier(*ecran->entete(), 560, EnteteVente::Disposition::moyenne);
    capturer(ecran.get(), QStringLiteral("poste_vente_entete_560"));
}

} // namespace
