// A manual dump taken while stations sell, restored into a database of its own: the
// restored sales are whole.
#include "ventes_support.h"

#include "services/auth_service.h"
#include "services/credentials_service.h"
#include "services/credentials_support.h"
#include "services/jeton_operation.h"
#include "services/sauvegarde_service.h"
#include "services/vente_service.h"
#include "support/outils_mysql_factices.h"

#include <QRegularExpression>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Gives the test a second, empty database beside the one the stations sell into, so a dump can be
// restored and inspected without touching the live rows. The name is derived from the current test
// server's base. SetUp drops any copy left by an interrupted run before creating it, and TearDown
// drops it again; both work through the base fixture's connection, so they run inside the base
// fixture's own set-up and tear-down.
class SauvegardeVentesBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        restauree_ = ServeurTest::actuel().base + QStringLiteral("_ventes_restauree");
        sql(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(restauree_));
        sql(QStringLiteral("CREATE DATABASE `%1`").arg(restauree_));
    }
    void TearDown() override
    {
        // `root` is null when the base set-up stopped before connecting; there is then nothing to
        // drop with.
        if (root) sql(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(restauree_));
        VentesBd::TearDown();
    }
    // A count in the restored database (`r` in the statement).
    qint64 compterRestauree(const QString& texte)
    {
        // The word boundary limits the match to a standalone `r.`, so `FROM r.folios f` gets the
        // quoted database name while `f.id` or `l.folio_id` stay as written.
        static const QRegularExpression alias(QStringLiteral("\\br\\."));
        const ResultatSql res = sql(QString(texte).replace(alias, QLatin1Char('`') + restauree_ + QStringLiteral("`.")));
        // No row or a NULL reads as -1, which no expectation below accepts, so an unanswered count
        // cannot pass for zero.
        return res.rows.value(0).valeur(0).value_or(QStringLiteral("-1")).toLongLong();
    }

    QString restauree_;
};

// Four stations sell carts of two products during a manual dump; once the dump is restored,
// every folio has its two lines, its payment and its two movements, every sale's token points
// to a folio there, and each product's stock is its first stock less its movements.
TEST_F(SauvegardeVentesBd, VentesPendantUneSauvegardeRestaureesEntieres)
{
    RacineTest racine;
    OutilsFactices::installerServeurLocal(racine.chemin());
    OutilsFactices::installerOutilsReels(racine.chemin());
    const ServeurTest& serveur = ServeurTest::actuel();
    StockageMemoire stockage;
    stockage.entrees[CredentialsService::cleUserPwd] = serveur.motDePasseUtilisateur;
    stockage.entrees[CredentialsService::cleRootPwd] = serveur.motDePasseRoot;
    SecoursMemoire secours;
    CredentialsService coffre(stockage, secours);
    SauvegardeService dump(coffre, SauvegardeService::Cible{serveur.base, serveur.port});
    // Same credentials, other target: the dump reads the live base, the restore writes only to the
    // copy.
    SauvegardeService restauration(coffre, SauvegardeService::Cible{restauree_, serveur.port});

    constexpr double stockInitial = 1e6;
    QList<LigneVente> catalogue;
    for (const char* nom : {"S1", "S2", "S3", "S4"}) catalogue << ligne(produit(nom, stockInitial), 1, 500);

    constexpr int postes = 4;
    std::atomic<bool> dumpFini = false;
    std::atomic<int> reussies = 0, echecs = 0;
    // Four stations plus the main thread: nobody sells until every connection is open.
    std::latch depart(postes + 1);
    std::vector<std::thread> fils;
    for (int p = 0; p < postes; ++p) {
        fils.emplace_back([&, p] {
            auto base = nouvelleBase();
            VenteService service(*base);
            depart.arrive_and_wait();
            // Sales before and during the dump, then ten more after it.
            int apres = 0;
            for (int i = 0; apres < 10; ++i) {
                // The flag is read before the sale, so each of these ten begins after the dump has
                // returned.
                if (dumpFini) ++apres;
                VenteService::DonneesVente v;
                // Neighbouring products, wrapping round: station 3 starts with S4 and S1. The two
                // always differ, hence two movements per sale.
                v.lignes = {catalogue[(p + i) % 4], catalogue[(p + i + 1) % 4]};
                v.montantEspeces = 1000;
                v.montantRecu = 1000;
                v.jeton = JetonOperation::nouveau();
                try {
                    if (service.saveVente(v)) ++reussies;
                    else ++echecs;
                } catch (...) {
                    // An exception leaving a thread's function would end the whole program.
                    ++echecs;
                }
            }
        });
    }
    depart.arrive_and_wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::optional<QString> fichier = dump.sauvegarderMaintenant();
    // Set even when the dump gave no file, otherwise the stations would loop forever. The joins
    // come before the ASSERT because it returns at once, and destroying a joinable thread
    // terminates the process.
    dumpFini = true;
    for (std::thread& f : fils) f.join();
    ASSERT_TRUE(fichier.has_value()) << dump.derniereErreur().value_or(QString()).toStdString();
    EXPECT_EQ(echecs.load(), 0);

    SessionAuth support;
    support.userId = 1;
    support.role = QStringLiteral("super_admin");
    ASSERT_TRUE(restauration.restaurer(support, *fichier)) << restauration.derniereErreur().value_or(QString()).toStdString();

    const qint64 folios = compterRestauree(QStringLiteral("SELECT COUNT(*) FROM r.folios"));
    // Without this, an empty restore would satisfy the zero counts below.
    EXPECT_GT(folios, 0);
    EXPECT_LT(folios, reussies.load()); // the sales after the dump are not in it
    EXPECT_EQ(compterRestauree(QStringLiteral(
                  "SELECT COUNT(*) FROM r.folios f WHERE "
                  "(SELECT COUNT(*) FROM r.folio_lignes l WHERE l.folio_id = f.id) <> 2 "
                  "OR (SELECT COUNT(*) FROM r.paiements p WHERE p.folio_id = f.id AND p.montant_paye = 1000) <> 1 "
                  "OR (SELECT COUNT(*) FROM r.mouvements_stock m WHERE m.reference = CONCAT('F#', f.id) "
                  "    AND m.type_mouvement = 'sortie') <> 2")),
              0);
    EXPECT_EQ(compterRestauree(QStringLiteral("SELECT COUNT(*) FROM r.jetons_operation WHERE type_operation = 'vente'")),
              folios);
    EXPECT_EQ(compterRestauree(QStringLiteral("SELECT COUNT(*) FROM r.jetons_operation j LEFT JOIN r.folios f "
                                              "ON f.id = j.resultat_id WHERE f.id IS NULL")),
              0);
    // With 37 units out, the stock must be 999963. COALESCE matters for a product without
    // movements: comparing with NULL would silently skip its row.
    EXPECT_EQ(compterRestauree(QStringLiteral(
                  "SELECT COUNT(*) FROM r.tarifs t WHERE t.nom LIKE 'ESSAI VENTE S_' AND t.stock_actuel <> %1 - "
                  "(SELECT COALESCE(SUM(m.quantite), 0) FROM r.mouvements_stock m WHERE m.boisson_id = t.id "
                  "AND m.type_mouvement = 'sortie')")
                                  .arg(qint64(stockInitial))),
              0);
    // The stock check also passes when no product was restored, so their presence is checked
    // apart.
    EXPECT_EQ(compterRestauree(QStringLiteral("SELECT COUNT(*) FROM r.tarifs t WHERE t.nom LIKE 'ESSAI VENTE S_'")), 4);
}

} // namespace
