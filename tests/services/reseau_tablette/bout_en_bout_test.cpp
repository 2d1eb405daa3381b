#include "services/base/database_tablette_support.h"
#include "services/vente/ventes_support.h"
#include "support/tablette_sur_base.h"

#include "core/utils/mot_de_passe.h"
#include "models/config_cave.h"
#include "services/base/auth_service.h"
#include "services/base/jeton_operation.h"
#include "services/base/parametres_service.h"
#include "services/vente/vente_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

const QString motDePasseVendeur = QStringLiteral("Tablette-Bière 7");

// A station in tablet mode on a fake tablet that serves the program's database as the shop
// account: every statement of the services goes through the link, and the fixture's root
// connection reads what the tablet wrote.
class BoutEnBoutTablette : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        if (HasFatalFailure()) return;
        remettreBoutiques(); // a run stopped inside the test that changes the shop's row
        base.accepter(ServiceTablette::appareilEssai, ServiceTablette::cleEssai);
        tablette.repondreApi(base.api());
        // A time limit that a busy or sanitized machine does not reach on a statement (1 s did
        // under the sanitizers); the lost commit below waits for it once.
        station = std::make_unique<ServiceTablette>(tablette.port(), 4000);
        station->activerModeClientTablette(ServiceTablette::appareilEssai, ServiceTablette::cleEssai,
                                           QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(station->modeClientTablette());
        ASSERT_TRUE(station->connecte());
    }
    void TearDown() override
    {
        station.reset();
        EXPECT_TRUE(tablette.anomalies().isEmpty()) << tablette.anomalies().join(u", ").toStdString();
        EXPECT_EQ(base.transactionsOuvertes(), 0);
        if (root) remettreBoutiques();
        VentesBd::TearDown();
    }

    // The shop's rows are kept in a table of the database (not a temporary one, which a
    // stopped run would lose with its connection) while a test changes them, and put back by
    // its end or by the next test's start.
    void garderBoutiques()
    {
        sql("DROP TABLE IF EXISTS essai_boutiques_avant");
        sql("CREATE TABLE essai_boutiques_avant AS SELECT * FROM boutiques");
    }
    void remettreBoutiques()
    {
        if (valeur("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                   "AND table_name = 'essai_boutiques_avant'")
            != QStringLiteral("1"))
            return;
        sql("DELETE FROM boutiques");
        sql("INSERT INTO boutiques SELECT * FROM essai_boutiques_avant");
        sql("DROP TABLE essai_boutiques_avant");
    }

    // A seller with a password and a cash desk; its id.
    int vendeur(int caisseId)
    {
        return inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, caisse_id, permissions, actif) "
                       "VALUES ('essai_vente_tablette', 'Ouédraogo', 'Issa', :mdp, 'caissier', :caisse, '[]', 1)",
                       {{"mdp", MotDePasse::hacher(motDePasseVendeur)}, {"caisse", caisseId}});
    }

    // A walk-in sale of `quantite` of `produitId` at 500, paid in cash, with a fresh token.
    VenteService::DonneesVente vente(const SessionAuth& session, int produitId, double quantite)
    {
        VenteService::DonneesVente v;
        v.caisseId = session.caisseId;
        v.utilisateurId = session.userId;
        v.lignes = {ligne(produitId, quantite, 500)};
        v.montantEspeces = 500 * quantite;
        v.montantRecu = 500 * quantite;
        v.jeton = JetonOperation::nouveau();
        return v;
    }

    TabletteSurBase base{ServeurTest::actuel().parametres()};
    TabletteFactice tablette{ServiceTablette::appareilEssai, ServiceTablette::cleEssai}; // after `base`, which it calls
    std::unique_ptr<ServiceTablette> station;
};

TEST_F(BoutEnBoutTablette, ConnexionEtVenteParLaTablette)
{
    const int caisseId = caisse("Caisse tablette");
    const int id = vendeur(caisseId);
    const int biere = produit("Bière", 20);

    AuthService auth(*station);
    const ResultatAuth connexion = auth.connecter(QStringLiteral("essai_vente_tablette"), motDePasseVendeur);
    ASSERT_TRUE(connexion.success) << connexion.message.toStdString();
    const SessionAuth session = auth.session();
    EXPECT_EQ(session.userId, id);
    EXPECT_EQ(session.caisseId, caisseId);
    EXPECT_EQ(session.nom, QStringLiteral("Ouédraogo"));
    EXPECT_TRUE(tablette.operations().contains(QStringLiteral("query"))); // the account was read through the link

    VenteService ventes(*station);
    const std::optional<int> folio = ventes.saveVente(vente(session, biere, 3));
    ASSERT_TRUE(folio.has_value());
    EXPECT_EQ(lignes("SELECT id, cree_par, caisse_id, statut, montant_total FROM folios"),
              QStringList{QStringLiteral("%1|%2|%3|ferme|1500.00").arg(*folio).arg(id).arg(caisseId)});
    EXPECT_EQ(lignes("SELECT boisson_id, type_mouvement, quantite, reference FROM mouvements_stock"),
              QStringList{QStringLiteral("%1|sortie|3.0000|F#%2").arg(biere).arg(*folio)});
    EXPECT_DOUBLE_EQ(stock(biere), 17);
    EXPECT_EQ(compter("jetons_operation"), 1);
    EXPECT_TRUE(tablette.operations().contains(QStringLiteral("commit")));
}

// The tablet commits the sale and its answer never comes: the caller learns that the outcome
// is unknown, the tablet is lost, and once it answers again the same token finds the folio.
TEST_F(BoutEnBoutTablette, CommitSansReponseRejoueAvecLeMemeJeton)
{
    const int caisseId = caisse("Caisse tablette");
    vendeur(caisseId);
    const int biere = produit("Bière", 20);
    AuthService auth(*station);
    ASSERT_TRUE(auth.connecter(QStringLiteral("essai_vente_tablette"), motDePasseVendeur).success);

    std::atomic<bool> perdreLeCommit{true};
    tablette.repondreApi([this, api = base.api(), &perdreLeCommit](const TabletteFactice::Requete& r) {
        TabletteFactice::Reponse reponse = api(r); // the COMMIT runs on the database
        if (r.op() == QLatin1String("commit") && perdreLeCommit.exchange(false)) return TabletteFactice::retenue();
        return reponse;
    });

    VenteService ventes(*station);
    const VenteService::DonneesVente v = vente(auth.session(), biere, 4);
    try {
        ventes.saveVente(v);
        ADD_FAILURE() << "la vente a répondu au lieu de signaler une issue inconnue";
    } catch (const ErreurBd& e) {
        EXPECT_TRUE(e.issueInconnue()) << e.message().toStdString();
    }
    EXPECT_FALSE(station->connecte());
    EXPECT_EQ(station->echec(), DbEchecType::serveurInjoignable);
    ASSERT_EQ(compter("folios"), 1); // recorded by the tablet
    const int folio = int(nombre("SELECT id FROM folios"));

    ASSERT_TRUE(station->reessayer(false));
    ASSERT_TRUE(station->connecte());
    EXPECT_EQ(ventes.saveVente(v), folio);
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("folio_lignes"), 1);
    EXPECT_EQ(compter("mouvements_stock"), 1);
    EXPECT_EQ(compter("jetons_operation"), 1);
    EXPECT_DOUBLE_EQ(stock(biere), 16);
}

// A relay between the station and the tablet passes the sale's commit on (the tablet records
// it), then answers in the tablet's stead. Whatever it answers, the station learns that the
// outcome is unknown, never that nothing was written, and the retry with the same token finds
// the folio instead of writing it again.
TEST_F(BoutEnBoutTablette, CommitReponduParUnRelaisRejoueAvecLeMemeJeton)
{
    const int caisseId = caisse("Caisse tablette");
    vendeur(caisseId);
    const int biere = produit("Bière", 20);
    AuthService auth(*station);
    ASSERT_TRUE(auth.connecter(QStringLiteral("essai_vente_tablette"), motDePasseVendeur).success);

    const TabletteFactice autre(ServiceTablette::appareilEssai, QByteArray(32, 'k'));
    using Falsification = std::function<TabletteFactice::Reponse(const TabletteFactice::Reponse& vraie)>;
    const struct {
        const char* cas;
        Falsification reponse;
    } cas[] = {
        {"moitié du corps",
         [](const TabletteFactice::Reponse& vraie) { return TabletteFactice::brute(200, vraie.corps.left(vraie.corps.size() / 2)); }},
        {"texte", [](const TabletteFactice::Reponse&) { return TabletteFactice::brute(200, "Service indisponible", "text/plain"); }},
        {"enveloppe d'une autre clé", [&autre](const TabletteFactice::Reponse&) { return autre.scellee({}); }},
        {"statut 500", [](const TabletteFactice::Reponse&) { return TabletteFactice::brute(500, R"({"refus":"erreur interne"})"); }},
    };
    VenteService ventes(*station);
    int ecrites = 0;
    for (const auto& un : cas) {
        SCOPED_TRACE(un.cas);
        auto premier = std::make_shared<std::atomic<bool>>(true);
        tablette.repondreApi([api = base.api(), falsifier = un.reponse, premier](const TabletteFactice::Requete& r) {
            TabletteFactice::Reponse reponse = api(r); // the COMMIT runs on the database
            if (r.op() == QLatin1String("commit") && premier->exchange(false)) return falsifier(reponse);
            return reponse;
        });
        const VenteService::DonneesVente v = vente(auth.session(), biere, 1);
        try {
            ventes.saveVente(v);
            ADD_FAILURE() << "la vente a répondu au lieu de signaler une issue inconnue";
        } catch (const ErreurBd& e) {
            EXPECT_TRUE(e.issueInconnue()) << e.message().toStdString();
        }
        ++ecrites;
        ASSERT_EQ(compter("folios"), ecrites); // recorded by the tablet
        const int folio = int(nombre("SELECT MAX(id) FROM folios"));

        if (!station->connecte()) {
            ASSERT_TRUE(station->reessayer(false));
        }
        EXPECT_EQ(ventes.saveVente(v), folio);
        EXPECT_EQ(compter("folios"), ecrites);
        EXPECT_EQ(compter("mouvements_stock"), ecrites);
        EXPECT_EQ(compter("jetons_operation"), ecrites);
    }
    EXPECT_DOUBLE_EQ(stock(biere), 20 - ecrites);
}

// The shop's switches written through the tablet are stored as 1 and 0, and read back the same.
TEST_F(BoutEnBoutTablette, ReglagesDeLaBoutiqueParLaTablette)
{
    garderBoutiques();

    const struct {
        const char* colonne;
        bool ConfigCave::*champ;
    } drapeaux[] = {
        {"logo_sur_tickets", &ConfigCave::logoSurTickets},
        {"logo_sur_pdf", &ConfigCave::logoSurPdf},
        {"remise_activee", &ConfigCave::remiseActivee},
        {"magasin_actif", &ConfigCave::magasinActif},
        {"mode_vente_caisse_actif", &ConfigCave::modeVenteCaisseActif},
        {"vente_lot_activee", &ConfigCave::venteEnLotActivee},
        {"vente_lot_coche_defaut", &ConfigCave::venteEnLotCocheParDefaut},
        {"autoriser_vente_stock_reserve", &ConfigCave::autoriserVenteStockReserve},
        {"peremption_activee", &ConfigCave::peremptionActivee},
        {"mobile_money_actif", &ConfigCave::mobileMoneyActif},
        {"carte_actif", &ConfigCave::carteActif},
        {"etage_boutique_actif", &ConfigCave::etageBoutiqueActif},
        {"etage_magasin_actif", &ConfigCave::etageMagasinActif},
        {"conditionnement_actif", &ConfigCave::conditionnementActif},
        {"qte_colis_actif", &ConfigCave::qteColisActif},
        {"caissier_unique_actif", &ConfigCave::caissierUniqueActif},
    };

    ParametresService parametres(*station);
    ConfigCave config = parametres.getConfig();
    config.nom = QStringLiteral("Cave de la tablette");
    config.remiseDefautPct = 12.5;
    config.seuilPeremptionJours = 30;

    // Every switch both ways: alternating, then the opposite.
    for (const bool premier : {true, false}) {
        SCOPED_TRACE(premier ? "alternés" : "inversés");
        bool etat = premier;
        for (const auto& d : drapeaux) {
            config.*d.champ = etat;
            etat = !etat;
        }
        ASSERT_TRUE(parametres.sauvegarderConfig(config));
        for (const auto& d : drapeaux)
            EXPECT_EQ(valeur((QByteArray("SELECT ") + d.colonne + " FROM boutiques WHERE id = 1").constData()),
                      config.*d.champ ? QStringLiteral("1") : QStringLiteral("0"))
                << d.colonne;
        EXPECT_EQ(valeur("SELECT nom FROM boutiques WHERE id = 1"), config.nom);
        EXPECT_EQ(parametres.getConfig(), config);
    }
}

} // namespace
