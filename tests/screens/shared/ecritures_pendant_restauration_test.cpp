/*
 * Drives the shop's screens against a server switched to read-only and checks that each refused
 * write is told in one exact sentence, with the user's input kept and the tables unchanged. The
 * tests share one path: rows and screen are prepared while the server still writes,
 * restaurationEnCours() turns it read-only, the write is triggered and its end awaited, then
 * ecrireDeNouveau() comes before the tables are checked. The setting belongs to the whole server,
 * so TearDown lifts it before any other cleanup. The fixture owns the window and the services, and
 * the window has to go first.
 */
#include "../../services/vente/ventes_ii_support.h"

#include "core/utils/mot_de_passe.h"
#include "screens/clients/fiche_client.h"
#include "screens/clients/versement_dialogue.h"
#include "screens/parametres/onglets/caisses_tab.h"
#include "screens/parametres/parametres_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/retrait_defectueux_screen.h"
#include "screens/stock/stock_screen.h"
#include "screens/vente/caisse_encaissement_screen.h"
#include "screens/vente/panneau_paiement.h"
#include "screens/vente/poste_vente_screen.h"
#include "screens/vente/saisie_rapide.h"
#include "screens/vente/tickets_attente_vente.h"
#include "screens/vente/vente_screen.h"
#include "services/base/poste_local_service.h"
#include "services/vente/vente_poste_service.h"
#include "support/attente.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Compared as a whole with what the screen shows, so a general failure message or a prefix put
// before this text fails the test.
const QString refusRestauration =
    QStringLiteral("Écriture refusée : une restauration des données est en cours sur le serveur. Rien n'a été "
                   "enregistré ; réessayez une fois la restauration terminée.");

// The server read-only as a restore leaves it while it swaps the data in: every write of the
// shop's account is refused (1290). Each screen that writes money or stock tells the user so in
// the restore's own words, never with its general failure message. The server is shared by every
// program of the run: alone.
class EcrituresPendantRestauration : public VentesIIBd {
protected:
    void SetUp() override
    {
        // The base comes first: the cash desk and the connection behind *db are taken from it.
        VentesIIBd::SetUp();
        caisseId = caisse(QStringLiteral("Restauration"));
        services = std::make_unique<ServicesEcranTest>(*db);
    }
    void TearDown() override
    {
        // Comes before the cleanup, whose DELETE needs a server that writes. It also covers a test
        // that left on a failed ASSERT before its own call; switching off twice changes nothing.
        ecrireDeNouveau();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        // The screen goes before the services it was built on, with the wait for background tasks
        // in between, so that no task still uses a service being destroyed.
        fenetre.reset();
        attendreFinTaches();
        services.reset();
        // The rows are found through their users' logins, so this has to run while those users
        // still exist. The escaped underscore makes LIKE match a real underscore instead of any
        // character.
        if (root)
            sql("DELETE FROM retraits_defectueux WHERE created_by IN "
                "(SELECT id FROM utilisateurs WHERE login LIKE 'essai\\_vente\\_%')");
        VentesIIBd::TearDown();
    }

    // GLOBAL reaches the whole server, so the refusal does not depend on which connection a
    // screen's service writes through.
    void restaurationEnCours() { sql("SET GLOBAL read_only = ON"); }
    void ecrireDeNouveau()
    {
        if (root) sql("SET GLOBAL read_only = OFF");
    }

    // A session of `role` at the test's cash desk, through the screens' AuthService.
    int connecter(const QString& role)
    {
        // The row gets the hash and the login gets the clear text, so the session passes the real
        // password check. The login starts with "essai_vente_", the pattern TearDown cleans by. As
        // this inserts a row, it has to be called before restaurationEnCours().
        const QString mdp = QStringLiteral("Restau-Essai 7");
        const int id = inserer("INSERT INTO utilisateurs (login, nom, mot_de_passe, role, actif, caisse_id) "
                               "VALUES ('essai_vente_restau', 'Kaboré', :mdp, :role, 1, :caisse)",
                               {{"mdp", MotDePasse::hacher(mdp)}, {"role", role}, {"caisse", caisseId}});
        EXPECT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_restau"), mdp).success);
        return id;
    }

    // The newest snack bar shown under `racine`.
    static QString message(QWidget* racine)
    {
        // Walks the children from the last to the first and skips hidden bars. With no bar visible
        // it returns an empty text, so the caller's comparison fails with a readable difference.
        const QList<SnackBar*> barres = racine->findChildren<SnackBar*>();
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }

    int caisseId = 0;
    // Declared before the window: members are destroyed in reverse order, so the screen goes first
    // here too, as in TearDown.
    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<QWidget> fenetre;
};

// The direct sale: the cart and the amounts stay, nothing of the sale is written.
TEST_F(EcrituresPendantRestauration, Vente)
{
    const int fanta = produit(QStringLiteral("Fanta"), 20, 500);
    const int caissier = utilisateur(QStringLiteral("caissier"), QStringLiteral("Kaboré"));
    TicketsAttenteService tickets{QStringLiteral("tickets_attente_essai_restauration")};
    DependancesVente d;
    d.source = SourceVente::services(*db);
    d.operations = OperationsVente::services(services->services);
    // Copied to a local so that the lambda holds the number itself and not the fixture.
    const int c = caisseId;
    d.caisseId = [c] { return std::optional<int>(c); };
    d.utilisateurId = [caissier] { return std::optional<int>(caissier); };
    d.caissierNom = [] { return QStringLiteral("Kaboré"); };
    d.tickets = &tickets;
    auto* ecran = new VenteScreen(d);
    fenetre.reset(ecran);
    // Created before show() so that the end of the load cannot pass unheard. The wait below counts
    // only signals sent while it runs, so the load has to finish from the event loop.
    QSignalSpy charge(ecran, &VenteScreen::chargementTermine);
    ecran->resize(1366, 800);
    ecran->show();
    ASSERT_TRUE(charge.wait(10000));
    // The product is taken from the list the screen loaded itself. If the load missed it, nothing
    // is added and the cart check below stops the test.
    for (const StockProduit& p : ecran->etat().produits())
        if (p.id == fanta) ecran->_ajouterProduitDirect(p);
    ASSERT_EQ(ecran->etat().panier().taille(), 1);
    ecran->panneauPaiement()->champMontantPaye()->setText(QStringLiteral("500"));

    restaurationEnCours();
    ecran->_encaisser();
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(message(ecran->window()), refusRestauration);
    capturer(ecran, QStringLiteral("vente_refus_restauration"));
    // A refusal is a definite answer, so the sale must not be left as one whose outcome is
    // unknown.
    EXPECT_FALSE(ecran->issueInconnue());
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
    ecrireDeNouveau();
    rienEcrit();
    EXPECT_EQ(stock(fanta), 20);
}

// A sale station's send: the cart stays for a send once the restore is over.
TEST_F(EcrituresPendantRestauration, EnvoiDuPosteDeVente)
{
    const int fanta = produit(QStringLiteral("Fanta"), 20, 500);
    // The station is assigned before the screen is built, as the test passes no station to the
    // screen itself.
    PosteLocalService::assigner(poste(QStringLiteral("Comptoir")));
    auto* ecran = new PosteVenteScreen(DependancesPosteVente::services(services->services));
    fenetre.reset(ecran);
    ecran->resize(1280, 800);
    ecran->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->enChargement(); }, 10000));
    for (const StockProduit& p : ecran->etat().produits())
        if (p.id == fanta) ecran->_selectionnerProduit(p);
    ecran->saisieRapide()->champQuantite()->setText(QStringLiteral("2"));
    ecran->_ajouterLigne();
    ASSERT_EQ(ecran->etat().panier().taille(), 1);

    restaurationEnCours();
    QSignalSpy fin(ecran, &PosteVenteScreen::envoiTermine);
    ecran->boutonEnvoyer()->click();
    // The send may already have ended during the click, and wait() sees only later signals, so the
    // count is looked at first.
    ASSERT_TRUE(fin.count() > 0 || fin.wait(10000));
    EXPECT_EQ(message(ecran->window()), refusRestauration);
    capturer(ecran, QStringLiteral("poste_vente_refus_restauration"));
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_TRUE(ecran->boutonEnvoyer()->isEnabled());
    ecrireDeNouveau();
    rienEcrit();
}

// The cash desk's collection of a sent folio: the folio stays pending, held by this desk.
TEST_F(EcrituresPendantRestauration, EncaissementALaCaisse)
{
    const int castel = produit(QStringLiteral("Castel"), 10, 650);
    const int awa = utilisateur(QStringLiteral("awa"), QStringLiteral("Awa"));
    VentePosteService::DonneesVenteEnAttente v;
    v.lignes = {ligne(castel, 2, 650)};
    v.posteId = poste(QStringLiteral("Poste 1"));
    v.statutLivraison = QStringLiteral("livre");
    // Made through the service while the server still writes: 2 × 650 gives the 1300 typed below
    // as the amount received.
    const std::optional<int> folio = VentePosteService(*db).creerVenteEnAttente(v);
    ASSERT_TRUE(folio.has_value());
    // The shop's routing is not this test's own data: its value is kept and put back when the
    // scope ends, as NULL if there was none.
    const auto routage = valeur("SELECT routage_caisse FROM boutiques LIMIT 1");
    const auto remettre = qScopeGuard([&] {
        sql("UPDATE boutiques SET routage_caisse = :r", {{"r", routage ? QVariant(*routage) : QVariant()}});
    });
    sql("UPDATE boutiques SET routage_caisse = 'toutes'");

    DependancesEncaissement d;
    d.db = db.get();
    const int c = caisseId;
    d.caisseId = [c] { return std::optional<int>(c); };
    d.userId = [awa] { return std::optional<int>(awa); };
    d.userNomComplet = [] { return QStringLiteral("Awa Traoré"); };
    d.configImpression = [] { return TicketPrinterConfig(); };
    // The print and relay callbacks do nothing, so no printer or outside window takes part in the
    // result.
    d.imprimerVente = [](const RecuVenteData&) -> std::optional<QString> { return std::nullopt; };
    d.imprimerAvoir = [](const Avoir&, const ConfigCave&) -> std::optional<QString> { return std::nullopt; };
    d.relayer = [](QWidget*, int, const QString&, double, const OptionsRelais&) {};
    auto* ecran = new CaisseEncaissementScreen(d);
    fenetre.reset(ecran);
    ecran->resize(1200, 760);
    ecran->show();
    ATTENDRE_MS(!ecran->chargement(), 10000);
    for (const VenteAEncaisser& a : ecran->ventes())
        if (a.id == *folio) ecran->selectionner(a);
    // Waits for the detail as well as the selection, so that the read-only switch falls on the
    // collection and not on a load still running.
    ATTENDRE_MS(ecran->selection() && ecran->selection()->id == *folio && !ecran->chargementDetail(), 10000);
    QTest::keyClicks(ecran->champMontantRecu(), "1300");

    restaurationEnCours();
    ecran->encaisser();
    ATTENDRE_MS(!ecran->encaissementEnCours(), 10000);
    EXPECT_EQ(message(ecran), refusRestauration);
    capturer(ecran, QStringLiteral("encaissement_refus_restauration"));
    EXPECT_EQ(ecran->champMontantRecu()->text(), "1300");
    ecrireDeNouveau();
    // Both sides of the collection are checked: the folio's status has not moved and no payment
    // row exists.
    EXPECT_EQ(statut(*folio), "en_attente");
    EXPECT_EQ(compter("paiements"), 0);
}

// A client's repayment from the account sheet: the dialog stays open with its amount.
TEST_F(EcrituresPendantRestauration, VersementClient)
{
    connecter(QStringLiteral("gerant"));
    Client cl;
    // The sheet receives a filled Client and not an id, so the balance is given twice, in the
    // table and in the object, and both must say 5000.
    cl.id = client(QStringLiteral("Restauration"), 5000);
    cl.nom = QStringLiteral("ESSAI VENTE Restauration");
    cl.solde = 5000;
    fenetre = std::make_unique<QWidget>();
    fenetre->resize(1000, 720);
    fenetre->show();
    DependancesFiche dep;
    dep.tiroir = std::make_shared<TiroirVente>();
    auto* fiche = new FicheClient(services->services, cl, [] {}, dep, fenetre.get());
    fiche->show();
    ATTENDRE(!fiche->chargement());
    fiche->nouveauVersement();
    DialogueVersement* d = nullptr;
    // The dialog is searched for again on each try, and the assignment inside the condition leaves
    // it in `d` for the lines below.
    ATTENDRE((d = fiche->findChild<DialogueVersement*>()) && d->isVisible());
    d->findChild<QLineEdit*>(QStringLiteral("montantVersement"))->setText(QStringLiteral("2000"));

    restaurationEnCours();
    d->findChild<QPushButton*>(QStringLiteral("validerVersement"))->click();
    // Leaving the saving state marks the end of the attempt, whether it succeeded or not; the
    // message then tells which.
    ATTENDRE_MS(d->tentative().etat() != TentativeEcriture::Etat::Enregistrement, 10000);
    EXPECT_EQ(message(d->window()), refusRestauration);
    capturer(d, QStringLiteral("versement_client_refus_restauration"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("montantVersement"))->text(), "2000");
    ecrireDeNouveau();
    EXPECT_EQ(compter("versements_client"), 0);
    // Had the 2000 been accepted, the balance would be 3000.
    EXPECT_EQ(solde(cl.id), 5000);
}

// A stock move (defective goods withdrawn): the cart stays, the stock does not move.
TEST_F(EcrituresPendantRestauration, RetraitDeStock)
{
    connecter(QStringLiteral("gerant"));
    const int guinness = produit(QStringLiteral("Guinness"), 5);
    auto* ecran = new StockScreen(services->services, 0);
    fenetre.reset(ecran);
    ecran->resize(1400, 900);
    ecran->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 10000));
    ecran->_ouvrirRetrait();
    auto* d = ecran->findChild<RetraitDefectueuxScreen*>();
    ASSERT_TRUE(d);
    for (const StockProduit& p : ecran->produits())
        if (p.id == guinness) d->_selectionnerProduit(p);
    d->champQuantite()->setText(QStringLiteral("2"));
    d->boutonAjouter()->click();
    ASSERT_EQ(d->panier().lignes.size(), 1);

    restaurationEnCours();
    d->boutonValider()->click();
    // Any message ends the wait; the next line then checks that it is the right one. The text is
    // read from the dialog itself, not through message().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->dernierMessage().isEmpty(); }, 10000));
    EXPECT_EQ(d->dernierMessage(), refusRestauration);
    capturer(d, QStringLiteral("retrait_refus_restauration"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->panier().lignes.size(), 1);
    ecrireDeNouveau();
    // An accepted withdrawal of 2 would leave 3 in stock and a movement row, so both traces are
    // looked for.
    EXPECT_EQ(stock(guinness), 5);
    EXPECT_EQ(compter("mouvements_stock"), 0);
}

// A settings write (a cash desk switched off): the switch goes back and the refusal is told in
// its own words, not the tab's general message.
TEST_F(EcrituresPendantRestauration, ReglageDUneCaisse)
{
    connecter(QStringLiteral("admin"));
    // The tab's index is looked up by its key, so the test holds if the tabs change order.
    auto* ecran = new ParametresScreen(services->services, int(ParametresScreen::clesOnglets().indexOf("caisse")));
    fenetre.reset(ecran);
    ecran->resize(1200, 800);
    ecran->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 10000));
    ASSERT_FALSE(ecran->erreurChargement());
    QWidget* page = ecran->page(QStringLiteral("caisse"));
    ASSERT_TRUE(page);
    QCheckBox* interrupteur = nullptr;
    // The switches share one object name; the parent's caisseId property tells which one belongs
    // to this test's desk.
    for (QCheckBox* b : page->findChildren<QCheckBox*>(QStringLiteral("interrupteurActif")))
        if (b->parentWidget()->property("caisseId").toInt() == caisseId) interrupteur = b;
    ASSERT_TRUE(interrupteur);
    ASSERT_TRUE(interrupteur->isChecked());

    restaurationEnCours();
    interrupteur->click();
    // The switch being enabled again is the sign that the write has ended, which relies on the tab
    // disabling it as soon as it is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return interrupteur->isEnabled(); }, 10000));
    EXPECT_EQ(message(ecran->window()), refusRestauration);
    capturer(ecran, QStringLiteral("parametres_caisse_refus_restauration"));
    // The click had turned it off, so a checked box means the screen put it back by itself, in
    // agreement with the row read below.
    EXPECT_TRUE(interrupteur->isChecked());
    ecrireDeNouveau();
    EXPECT_EQ(nombre("SELECT actif FROM caisses WHERE id = :id", {{"id", caisseId}}), 1);
}

} // namespace
