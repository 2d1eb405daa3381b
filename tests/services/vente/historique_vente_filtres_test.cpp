/*
 * Checks that the sales history gives the same answer through its list and its summary. Folios are
 * inserted on and around one fixed day, then read with getVentes for the rows and getVentesResume
 * for the count and sum. The tests vary the mode filter, the status filter, the page and the edges
 * of the period.
 */
#include "services/vente/ventes_ii_support.h"

#include "services/vente/historique_vente_service.h"

namespace {

class HistoriqueFiltresBd : public VentesIIBd {
protected:
    const QDate jour{2026, 3, 10};
};

// Every stored mode against every "Mode" item of the history: list, count and sum agree,
// and the cash item finds the legacy "cash" rows and the "especes" rows alike.
TEST_F(HistoriqueFiltresBd, ModesStockesContreChaqueFiltre)
{
    struct Stocke {
        QVariant mode;
        double montant;
    };
    // Each amount doubles the previous one, so a sum tells exactly which rows were taken: 300 can
    // come only from 100 + 200. The mixed sale and the one without mode are found under "tous"
    // alone.
    const QList<Stocke> stockes{{"especes", 100}, {"cash", 200},  {"mobile", 400}, {"carte", 800},
                                {"mixte", 1600},  {"credit", 3200}, {QVariant(), 6400}};
    for (const Stocke& s : stockes)
        folio({{"created_at", "2026-03-10 12:00:00"}, {"statut", "ferme"}, {"mode_paiement", s.mode},
               {"montant_total", s.montant}});

    struct Cas {
        const char* filtre;
        int nombre;
        double somme;
    };
    const Cas cas[] = {{"tous", 7, 12700},   {"cash", 2, 300},   {"mobile", 1, 400}, {"carte", 1, 800},
                       {"virement", 0, 0},   {"credit", 1, 3200}};
    HistoriqueVenteService service(*db);
    for (const Cas& c : cas) {
        const QList<LigneHistorique> liste = service.getVentes({}, jour, jour, c.filtre, 100, "tous");
        const ResumeVentes resume = service.getVentesResume({}, jour, jour, c.filtre, "tous");
        double somme = 0;
        for (const LigneHistorique& l : liste) somme += l.total;
        EXPECT_EQ(liste.size(), c.nombre) << c.filtre;
        EXPECT_EQ(resume.total, c.nombre) << c.filtre;
        EXPECT_DOUBLE_EQ(somme, c.somme) << c.filtre;
        EXPECT_DOUBLE_EQ(resume.montant, c.somme) << c.filtre;
    }
}

// 250 sales: pages of 100 give 100, 100 and 50; the period runs from 00:00:00 to 23:59:59;
// a cancelled sale counts under "tous".
TEST_F(HistoriqueFiltresBd, PagesBornesEtVenteAnnulee)
{
    // seq_1_to_248 is a table of MariaDB's sequence engine, giving 248 sales from 12:00:01 to
    // 12:04:08.
    sql("INSERT INTO folios (created_at, statut, mode_paiement, montant_total) "
        "SELECT '2026-03-10 12:00:00' + INTERVAL seq SECOND, 'ferme', 'especes', 1000 FROM seq_1_to_248");
    folio({{"created_at", "2026-03-10 00:00:00"}, {"statut", "ferme"}, {"montant_total", 1}});
    folio({{"created_at", "2026-03-10 23:59:59"}, {"statut", "annule"}, {"montant_total", 5000}});
    // Just outside the day on each side; counting either would add 7 to the sum.
    folio({{"created_at", "2026-03-09 23:59:59"}, {"statut", "ferme"}, {"montant_total", 7}});
    folio({{"created_at", "2026-03-11 00:00:00"}, {"statut", "ferme"}, {"montant_total", 7}});

    HistoriqueVenteService service(*db);
    const ResumeVentes resume = service.getVentesResume({}, jour, jour, "tous", "tous");
    EXPECT_EQ(resume.total, 250);
    EXPECT_DOUBLE_EQ(resume.montant, 248 * 1000 + 1 + 5000);
    EXPECT_EQ(service.getVentes({}, jour, jour, "tous", 100, "tous", 3).size(), 50);
    // The newest sale comes first, so the cancelled one at 23:59:59 opens page 1 and the one at
    // midnight closes page 3.
    EXPECT_EQ(service.getVentes({}, jour, jour, "tous", 100, "tous", 1).first().total, 5000);
    EXPECT_EQ(service.getVentes({}, jour, jour, "tous", 100, "tous", 3).last().total, 1);
    EXPECT_EQ(service.getVentesResume({}, jour, jour, "tous", "ferme").total, 249);
}

TEST_F(HistoriqueFiltresBd, SoldeCompteUtiliseDansLaLigne)
{
    const int cli = client("Awa");
    // The line must show the stored 3000, not the 2000 missing between the total and the amount
    // paid.
    folio({{"created_at", "2026-03-10 09:00:00"}, {"statut", "ferme"}, {"client_id", cli},
           {"mode_paiement", "especes"}, {"montant_total", 12000}, {"montant_paye", 10000},
           {"solde_utilise", 3000}});
    HistoriqueVenteService service(*db);
    const QList<LigneHistorique> liste = service.getVentes({}, jour, jour, "tous", 100, "tous");
    ASSERT_EQ(liste.size(), 1);
    EXPECT_DOUBLE_EQ(liste.first().soldeUtilise, 3000);
}

} // namespace
