/*
 * Puts one till under load: four threads save sales in a loop, each on its own connection, while
 * the test's own thread locks the till, reads its figures, records a closing and unlocks it, ten
 * times over. The threads share a stop flag, a refusal counter and two lists guarded by a mutex.
 * Once they are joined, the stored closings are walked in time order and compared with recounts,
 * then the closed periods and the open one are added up against the table of sales. Timings come
 * last and are printed, not asserted.
 */
#include "services/caisse/caisse_support.h"

#include "services/base/jeton_operation.h"
#include "services/vente/vente_service.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

// Adds nothing to the shared fixture; the separate type gives these tests a suite name of their
// own in GoogleTest.
class CaisseConcurrenceBd : public CaisseBd {};

double centile(std::vector<double> valeurs, double part)
{
    if (valeurs.empty()) return 0;
    std::sort(valeurs.begin(), valeurs.end());
    return valeurs[std::min(valeurs.size() - 1, size_t(part * double(valeurs.size())))];
}

// Four stations keep selling on one till while a fifth connection closes it ten times in a
// row. Every sale lies in exactly one period (or the open one), every closing's figures
// equal a recount of its period, and all of them together give the sales' count and total.
TEST_F(CaisseConcurrenceBd, QuatrePostesVendentPendantDixArrets)
{
    const int caisseId = caisse("Caisse 1");
    const int caissier = utilisateur("awa", "Awa");
    const int produitId = produit("Eau", 1e6);
    QList<LigneVente> paniers[4];
    // Station i sells a basket worth 500 × (i + 1): 500, 1000, 1500 and 2000. The thread works out
    // the same amount again to pay exactly that, so the two formulas must change together.
    for (int i = 0; i < 4; ++i) paniers[i] = {ligne(produitId, 1, 500 * (i + 1))};

    std::atomic<bool> fin = false;
    std::mutex verrou;
    std::vector<double> dureesVentes; // ms, successful attempts only
    std::vector<int> folios;
    std::atomic<int> refus = 0;
    std::vector<std::thread> postes;
    for (int poste = 0; poste < 4; ++poste) {
        postes.emplace_back([&, poste] {
            // Each station opens a connection on its own thread, so the sales meet in the database
            // and not in a shared connection object.
            auto base = nouvelleBase();
            VenteService service(*base);
            const QString modes[3] = {"especes", "mobile", "carte"};
            // The flag is read between sales only: one that has begun goes on through its retries
            // to an outcome, so the list of ids can be compared with the table afterwards.
            for (int n = 0; !fin; ++n) {
                VenteService::DonneesVente v;
                v.caisseId = caisseId;
                v.lignes = paniers[poste];
                const double montant = 500.0 * (poste + 1);
                // The station number shifts the rotation, so different means of payment are in
                // flight together: station 0 starts with especes, 1 with mobile, 2 with carte and
                // 3 with especes again.
                const QString mode = modes[(n + poste) % 3];
                (mode == "especes" ? v.montantEspeces : mode == "mobile" ? v.montantMobile : v.montantCarte) = montant;
                v.montantRecu = montant;
                // Drawn once per sale, outside the retry loop. A new token for each attempt would
                // make a retry look like another sale, and one whose first attempt had in fact
                // been recorded could be stored twice.
                v.jeton = JetonOperation::nouveau();
                for (;;) {
                    // Restarted at each attempt, so neither the refused attempts nor the pauses
                    // between them weigh on the measured time.
                    QElapsedTimer chrono;
                    chrono.start();
                    try {
                        const std::optional<int> id = service.saveVente(v);
                        const double ms = double(chrono.nsecsElapsed()) / 1e6;
                        // Taken after the duration is read, so waiting for the other stations here
                        // is not counted as sale time. Both lists are filled under this lock.
                        std::lock_guard garde(verrou);
                        if (id) {
                            dureesVentes.push_back(ms);
                            folios.push_back(*id);
                        }
                        break;
                    } catch (const CaisseVerrouilleeException&) {
                        // Counts attempts, not sales: one sale refused three times during a
                        // closing adds three.
                        ++refus;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    } catch (const ErreurBd&) {
                        // The outcome is unknown: the same token tells.
                    }
                }
            }
        });
    }

    // Filled and read by the test's own thread alone, hence without the mutex.
    std::vector<double> attentesVerrou;
    std::vector<int> arrets;
    // The closings run in a function of their own: a failed assertion leaves it, and the
    // stations are still stopped and joined.
    [&] {
        auto base = nouvelleBase();
        CaisseService caisseService(*base);
        // Leaves the stations time to connect and sell, so that the first closing has sales to
        // count.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer chrono;
            chrono.start();
            const CaisseService::Resultat bloque = caisseService.bloquerCaisse(caisseId, caissier);
            attentesVerrou.push_back(double(chrono.nsecsElapsed()) / 1e6);
            ASSERT_TRUE(bloque.success) << bloque.message.toStdString();
            const std::optional<CaisseArretData> d = caisseService.getCaisseArret(caisseId);
            ASSERT_TRUE(d.has_value());
            // The system's own figures are handed back as the counted amounts, in the order card,
            // cash, mobile.
            const CaisseService::ResultatArret r = caisseService.fermerCaisseArret(
                *d, d->totalCarte, d->netEspeces(), d->totalMobile, {}, caissier, caisseId, "Awa", "Caisse 1");
            ASSERT_TRUE(r.success) << r.message.toStdString();
            arrets.push_back(r.id);
            ASSERT_TRUE(caisseService.debloquerCaisse(caisseId, caissier));
            // Lets the stations sell again between two closings; without it the periods could be
            // nearly empty.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }();
    fin = true;
    // After the joins no station writes any more, so the lists are read below without the mutex.
    for (std::thread& t : postes) t.join();
    // A failed assertion inside the lambda leaves the lambda only. This one ends the test when
    // fewer than ten closings were recorded.
    ASSERT_EQ(arrets.size(), 10u);

    // The periods follow each other without gap or overlap.
    const ResultatSql stockes = sql("SELECT periode_debut, created_at, periode_fin, nb_transactions, sys_especes, "
                                    "sys_mobile, sys_carte FROM caisses_arrets WHERE caisse_id = :c ORDER BY created_at",
                                    {{"c", caisseId}});
    ASSERT_EQ(stockes.rows.size(), 10);
    // The first period starts at the desk's first sale (none before the first closing: no
    // known start, stored as the placeholder).
    QString debut = *valeur("SELECT COALESCE(MIN(COALESCE(f.date_encaissement, f.created_at)), '2000-01-01 00:00:00') "
                            "FROM folios f WHERE f.caisse_id = :c AND COALESCE(f.date_encaissement, f.created_at) < "
                            "(SELECT MIN(created_at) FROM caisses_arrets WHERE caisse_id = :c)",
                            {{"c", caisseId}});
    int totalTransactions = 0;
    double totalEncaisse = 0;
    // Walks the chain: each stored start must equal the end of the row before, and the recount
    // uses that same expected start, so a gap or an overlap shows at the row where it appears.
    for (const LigneSql& l : stockes.rows) {
        SCOPED_TRACE(l.texte("created_at").toStdString());
        EXPECT_EQ(l.texte("periode_debut"), debut);
        EXPECT_EQ(l.texte("periode_fin"), l.texte("created_at"));
        const Recompte r = recompter(caisseId, debut, l.texte("created_at"));
        EXPECT_EQ(l.texte("nb_transactions").toInt(), r.folios);
        EXPECT_DOUBLE_EQ(l.texte("sys_especes").toDouble(), r.especes);
        EXPECT_DOUBLE_EQ(l.texte("sys_mobile").toDouble(), r.mobile);
        EXPECT_DOUBLE_EQ(l.texte("sys_carte").toDouble(), r.carte);
        totalTransactions += r.folios;
        totalEncaisse += r.especes + r.mobile + r.carte;
        debut = l.texte("created_at");
    }
    // Each sale in exactly one period or the open one.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM folios f WHERE f.caisse_id = :c AND 1 <> "
                     "(SELECT COUNT(*) FROM caisses_arrets a WHERE a.caisse_id = f.caisse_id "
                     " AND f.created_at >= a.periode_debut AND f.created_at < a.created_at) "
                     "+ (f.created_at >= (SELECT MAX(created_at) FROM caisses_arrets WHERE caisse_id = :c))",
                     {{"c", caisseId}}),
              0);
    // Read once the stations have stopped, so the open period no longer moves while it is
    // compared.
    CaisseService lecture(*db);
    const std::optional<CaisseArretData> ouverts = lecture.getCaisseArret(caisseId);
    ASSERT_TRUE(ouverts.has_value());
    const ResultatSql totaux = sql("SELECT COUNT(*), SUM(montant_total) FROM folios WHERE caisse_id = :c", {{"c", caisseId}});
    // The ids returned to the stations against the rows stored: a sale recorded twice, or recorded
    // without its station learning of it, breaks the equality.
    EXPECT_EQ(int(folios.size()), totaux.rows.first().valeur(0)->toInt());
    EXPECT_EQ(totalTransactions + ouverts->nbTransactions, int(folios.size()));
    const double ventes = nombre("SELECT COALESCE(SUM(montant_total), 0) FROM folios WHERE caisse_id = :c", {{"c", caisseId}});
    double sommeArrets = 0;
    for (const LigneSql& l : stockes.rows)
        sommeArrets += l.texte("sys_especes").toDouble() + l.texte("sys_mobile").toDouble() + l.texte("sys_carte").toDouble();
    EXPECT_DOUBLE_EQ(sommeArrets, totalEncaisse);
    // This till has no client payments or refunds, so the mobile and card totals of the open
    // period are sales alone and can be added to the closed ones.
    EXPECT_DOUBLE_EQ(sommeArrets + ouverts->ventesEspeces + ouverts->totalMobile + ouverts->totalCarte, ventes);
    // Without one refusal, no sale would have met a closing and the checks above would prove
    // little.
    EXPECT_GT(refus.load(), 0);

    const double p99 = centile(dureesVentes, 0.99);
    std::cout << "[caisse] " << folios.size() << " ventes, " << refus.load() << " refus pendant les arrêts ; "
              << "vente p50 " << centile(dureesVentes, 0.5) << " ms, p99 " << p99 << " ms ; attente de bloquerCaisse "
              << "médiane " << centile(attentesVerrou, 0.5) << " ms, max "
              << *std::max_element(attentesVerrou.begin(), attentesVerrou.end()) << " ms (cible ≤ 2 × p99 = "
              << 2 * p99 << " ms)" << std::endl;
}

} // namespace
