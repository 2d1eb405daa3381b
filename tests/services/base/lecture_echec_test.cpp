/*
 * Checks that losing the database server surfaces as an error and never passes for an empty result
 * or a duplicate name. The fixture opens a second data connection through a loopback relay, so a
 * test can cut that path while the server itself keeps running. Both tests first run their calls
 * with the relay open, then suspend it and repeat calls on the same connection object; the first
 * half proves that the later errors come from the cut. One test walks a table of reads over many
 * services, the other looks at the adds and a delete of the stock service.
 */
#include "services/stock/stock_support.h"

#include "services/vente/avoirs_service.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/caisse/caisse_service.h"
#include "services/clients/clients_service.h"
#include "services/caisse/depenses_service.h"
#include "services/peripheriques/file_impression_service.h"
#include "services/fournisseurs/fournisseur_service.h"
#include "services/vente/historique_mouvements_service.h"
#include "services/vente/historique_vente_service.h"
#include "services/vente/livraison_service.h"
#include "services/base/parametres_service.h"
#include "services/clients/performance_clients_service.h"
#include "services/vente/retour_produit_service.h"
#include "services/statistiques/statistiques_service.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"
#include "services/caisse/versement_bancaire_service.h"
#include "support/proxy_tcp.h"

#include <functional>
#include <vector>

namespace {

// A station whose server went away: its data connection passes through a loopback relay that
// is cut, and refuses the reconnection.
class LectureEchecBd : public StockBd {
protected:
    void SetUp() override
    {
        StockBd::SetUp();
        // The relay is given the test server's real port and listens on one of its own, which
        // proxy->port() gives for the connection below.
        proxy = std::make_unique<ProxyTcp>(static_cast<unsigned short>(ServeurTest::actuel().port));
        // The environment variable is what steers nouvelleBase() to the relay. Its value is kept,
        // replaced just for that call, then put back, so code that reads it later gets the direct
        // port again.
        const QByteArray port = qgetenv("TARMELON_BD_PORT");
        qputenv("TARMELON_BD_PORT", QByteArray::number(proxy->port()));
        relayee = nouvelleBase();
        // Put back before the assertion below: a failed ASSERT returns from SetUp at once, and the
        // relay's port would otherwise stay in the environment of the whole process for the tests
        // that follow.
        qputenv("TARMELON_BD_PORT", port);
        // A fatal failure here makes GoogleTest skip the test body, so a test never starts on a
        // connection that was not open before the cut.
        ASSERT_TRUE(relayee->connecte());
    }
    void TearDown() override
    {
        // The client goes before the relay it talks through, and both before the base fixture's
        // own teardown. Resetting a pointer that is still null does nothing, so this order also
        // holds after a SetUp that stopped early.
        relayee.reset();
        proxy.reset();
        StockBd::TearDown();
    }

    std::unique_ptr<ProxyTcp> proxy;
    std::unique_ptr<DatabaseServiceTest> relayee;
};

// Every read answers a failure as a failure: with the server gone, each throws its French
// message (what a screen's `echec` shows) where it used to answer an empty list, zeros or
// none, which the screens showed as "nothing on this period".
TEST_F(LectureEchecBd, ChaqueLectureCoupeeEchoueAuLieuDeRepondreVide)
{
    const QDate debut(2020, 1, 1);
    const QDate fin = QDate::currentDate();
    const QString jourDebut = QStringLiteral("2020-01-01");
    // The same period in a second form: the two dated StockService reads take ISO text such as
    // "2020-01-01", where the other services take QDate or QDateTime.
    const QString jourFin = fin.toString(Qt::ISODate);
    const QStringList types{QStringLiteral("ticket")};
    using Lecture = std::function<void(DatabaseService&)>;
    // Each entry pairs the name shown in a failure with a call that builds its service anew on the
    // database it receives and drops the result: what counts is whether it throws. Building the
    // service inside the call means no service object lives from the first pass to the second.
    // Several lambdas capture the locals above by reference, so those must outlive this table.
    const std::vector<std::pair<const char*, Lecture>> lectures = {
        {"LivraisonService.getVentesNonLivrees", [&](DatabaseService& d) { LivraisonService(d).getVentesNonLivrees(fin, debut); }},
        {"LivraisonService.getProduitsNonLivresAgreges",
         [&](DatabaseService& d) { LivraisonService(d).getProduitsNonLivresAgreges({}, debut, fin); }},
        {"LivraisonService.getReservations", [](DatabaseService& d) { LivraisonService(d).getReservations(); }},
        {"LivraisonService.getLignes", [](DatabaseService& d) { LivraisonService(d).getLignes(1); }},
        {"LivraisonService.getHistorique", [&](DatabaseService& d) { LivraisonService(d).getHistorique({}, debut, fin); }},
        {"StockService.getCategories", [](DatabaseService& d) { StockService(d).getCategories(); }},
        {"StockService.getEtages", [](DatabaseService& d) { StockService(d).getEtages(); }},
        {"StockService.getMagasinActif", [](DatabaseService& d) { StockService(d).getMagasinActif(); }},
        {"StockService.getData", [](DatabaseService& d) { StockService(d).getData(); }},
        {"StockService.getMouvements", [](DatabaseService& d) { StockService(d).getMouvements(); }},
        {"StockService.getProduitsSortis", [&](DatabaseService& d) { StockService(d).getProduitsSortis(jourDebut, jourFin); }},
        {"StockService.getCorrectionsInventaire",
         [&](DatabaseService& d) { StockService(d).getCorrectionsInventaire(jourDebut, jourFin); }},
        {"VersementBancaireService.getBanques", [](DatabaseService& d) { VersementBancaireService(d).getBanques(); }},
        {"VersementBancaireService.getVersements",
         [](DatabaseService& d) {
             // A valid date with a null QTime gives midnight, so the period starts at 2020-01-01
             // 00:00.
             VersementBancaireService(d).getVersements({}, {}, QDateTime(QDate(2020, 1, 1), QTime()),
                                                      QDateTime::currentDateTime());
         }},
        {"DepensesService.getDepenses",
         [&](DatabaseService& d) { DepensesService(d, [] { return SessionAuth{}; }).getDepenses(debut, fin, QStringLiteral("tous")); }},
        {"RetourProduitService.getProduits", [](DatabaseService& d) { RetourProduitService(d).getProduits(); }},
        {"RetourProduitService.getClients", [](DatabaseService& d) { RetourProduitService(d).getClients(); }},
        {"StatistiquesService.getKpis", [&](DatabaseService& d) { StatistiquesService(d).getKpis(debut, fin); }},
        {"StatistiquesService.getVentesParJour", [&](DatabaseService& d) { StatistiquesService(d).getVentesParJour(debut, fin); }},
        {"StatistiquesService.getTopProduits", [&](DatabaseService& d) { StatistiquesService(d).getTopProduits(debut, fin); }},
        {"HistoriqueVenteService.getVentes",
         [&](DatabaseService& d) { HistoriqueVenteService(d).getVentes({}, debut, fin, {}, 50, {}); }},
        {"HistoriqueVenteService.getVentesResume",
         [&](DatabaseService& d) { HistoriqueVenteService(d).getVentesResume({}, debut, fin, {}, {}); }},
        {"HistoriqueVenteService.getDetail", [](DatabaseService& d) { HistoriqueVenteService(d).getDetail(1); }},
        {"HistoriqueVenteService.getPaiementDetail", [](DatabaseService& d) { HistoriqueVenteService(d).getPaiementDetail(1); }},
        {"CaisseService.getHistorique", [&](DatabaseService& d) { CaisseService(d).getHistorique({}, {}, debut, fin); }},
        {"CaisseService.getCaisseArret", [](DatabaseService& d) { CaisseService(d).getCaisseArret(1); }},
        {"CaisseService.getArretHistoriqueParId", [](DatabaseService& d) { CaisseService(d).getArretHistoriqueParId(1); }},
        {"CaisseService.caisseVerrouilleeMessage", [](DatabaseService& d) { CaisseService(d).caisseVerrouilleeMessage(1); }},
        {"AvoirsService.getAvoirsNonSoldes", [](DatabaseService& d) { AvoirsService(d).getAvoirsNonSoldes(); }},
        {"AvoirsService.getAvoirById", [](DatabaseService& d) { AvoirsService(d).getAvoirById(1); }},
        {"ParametresService.getConfig", [](DatabaseService& d) { ParametresService(d).getConfig(); }},
        {"ParametresService.getCaisses", [](DatabaseService& d) { ParametresService(d).getCaisses(); }},
        {"ParametresService.lireUtilisateursConnexion",
         [](DatabaseService& d) { ParametresService(d).lireUtilisateursConnexion(); }},
        {"ClientsService.getClients", [](DatabaseService& d) { ClientsService(d).getClients(); }},
        {"FournisseurService.getData", [](DatabaseService& d) { FournisseurService(d).getData(); }},
        {"FournisseurService.getTransactions", [](DatabaseService& d) { FournisseurService(d).getTransactions(); }},
        {"FournisseurService.getHistoriqueComplet", [](DatabaseService& d) { FournisseurService(d).getHistoriqueComplet(1); }},
        {"VentePosteService.getVentesEnAttentePoste", [](DatabaseService& d) { VentePosteService(d).getVentesEnAttentePoste(1); }},
        {"VentePosteService.getDetailVente", [](DatabaseService& d) { VentePosteService(d).getDetailVente(1); }},
        {"CaisseEncaissementService.getVentesEnAttente",
         [](DatabaseService& d) { CaisseEncaissementService(d).getVentesEnAttente(1, QStringLiteral("choisie")); }},
        {"FileImpressionService.getImprimees", [&](DatabaseService& d) { FileImpressionService(d).getImprimees(types); }},
        {"HistoriqueMouvementsService.getClients", [](DatabaseService& d) { HistoriqueMouvementsService(d).getClients({}); }},
        {"HistoriqueMouvementsService.getMouvements",
         [&](DatabaseService& d) { HistoriqueMouvementsService(d).getMouvements(1, debut, fin, QStringLiteral("tous")); }},
        {"PerformanceClientsService.getPerformances",
         [&](DatabaseService& d) { PerformanceClientsService(d).getPerformances(debut, fin); }},
        {"VenteService.getProduits", [](DatabaseService& d) { VenteService(d).getProduits(); }},
    };

    // Each read answers while the server is there: the failures below are the cut's.
    for (const auto& [nom, lire] : lectures) {
        // The trace lasts for one turn of the loop, so a failure names the read that caused it.
        SCOPED_TRACE(nom);
        EXPECT_NO_THROW(lire(*relayee));
    }
    // Cut once for the whole loop and not reopened in this test: every read below has to fail by
    // itself, whatever the one before it did to the connection.
    proxy->suspendre();
    for (const auto& [nom, lire] : lectures) {
        SCOPED_TRACE(nom);
        try {
            lire(*relayee);
            // Reached when the read returned normally. The failure is not fatal, so the remaining
            // reads are still tried and one run lists all those that answer.
            ADD_FAILURE() << "lecture coupée répondue comme réussie (vide)";
        } catch (const Erreur& e) {
            // An exception that is not an Erreur is not caught here: it leaves the loop and fails
            // the test.
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

// A category or shelf add tells a name already there from a failed write: the first is
// "existe", the second throws the write's own text (here a lost connection), never "existe".
TEST_F(LectureEchecBd, AjoutDeRangementDistingueDoublonEtEchec)
{
    // One service object serves both halves, before and after the cut.
    StockService relaye(*relayee);
    const QString nom = QStringLiteral("ESSAI STOCK Doublon");
    const StockService::ResultatAjout premier = relaye.addCategorie(nom);
    EXPECT_TRUE(premier.ok);
    // Same name again with the server present: the duplicate comes back as a result (ok false,
    // existe true), not as an exception.
    const StockService::ResultatAjout second = relaye.addCategorie(nom);
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.existe);
    const StockService::ResultatAjout etage = relaye.addEtage(QStringLiteral("ESSAI STOCK Haut"), QStringLiteral("boutique"));
    EXPECT_TRUE(etage.ok);
    EXPECT_TRUE(relaye.addEtage(QStringLiteral("ESSAI STOCK Haut"), QStringLiteral("boutique")).existe);

    proxy->suspendre();
    // The range is evaluated before the loop's own nom exists, so deleteCategorie receives the
    // QString "ESSAI STOCK Doublon" from above, while nom in the body is the entry's label. The
    // two adds use names not added before, which leaves the cut as the only reason to fail.
    for (const auto& [nom, ecrire] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"addCategorie", [&] { relaye.addCategorie(QStringLiteral("ESSAI STOCK Neuve")); }},
             {"addEtage", [&] { relaye.addEtage(QStringLiteral("ESSAI STOCK Bas"), QStringLiteral("magasin")); }},
             {"deleteCategorie", [&] { relaye.deleteCategorie(1, nom); }},
         }) {
        SCOPED_TRACE(nom);
        try {
            ecrire();
            ADD_FAILURE() << "écriture coupée répondue sans erreur";
        } catch (const ErreurBd& e) {
            EXPECT_FALSE(e.message().isEmpty());
            // A lost connection worded as "existe déjà" would send the user looking for a
            // duplicate that is not there.
            EXPECT_FALSE(e.message().contains(QStringLiteral("existe déjà")));
        }
    }
    // The relay is opened again before the count, so the 0 expected below is read once the server
    // can be reached through it.
    proxy->reprendre();
    // Nothing was added by the failed writes.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM categories WHERE nom = 'ESSAI STOCK Neuve'"), 0);
}

} // namespace
