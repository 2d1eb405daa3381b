/*
 * Checks the arithmetic behind a payment, through static functions called without a database. The
 * first tests share the change out over the amounts received and refuse negative ones. The others
 * cover the payment mode kept with the sale, the bounds on total, net due, balance and change, and
 * the refusal of bad quantities. Amounts are passed as card, cash, mobile, so swapping two
 * arguments would move money from one share to another.
 */
#include "services/vente/ecriture_folio.h"
#include "services/vente/vente_service.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

struct CasRepartition {
    const char* nom;
    double carte, especes, mobile, recu, netDu;
    double attenduCarte, attenduEspeces, attenduMobile;
};

TEST(RepartitionNette, LaMonnaieSePrendSurLesEspecesPuisLeMobilePuisLaCarte)
{
    // The change is recu minus netDu, never below 0. In the fourth case 8000 − 4000 gives 4000 to
    // hand back: 1000 empties cash, 2000 empties mobile and the last 1000 brings card from 5000 to
    // 4000. When the three amounts are 0, recu counts as cash, so 12000 less 2000 of change leaves
    // 10000. Change larger than the shares stops at 0.
    const CasRepartition cas[] = {
        {"monnaie prise sur les espèces", 0, 3000, 9000, 12000, 10000, 0, 1000, 9000},
        {"la monnaie vide la part espèces", 0, 1000, 9000, 10000, 9000, 0, 0, 9000},
        {"sans détail, tout en espèces", 0, 0, 0, 12000, 10000, 0, 10000, 0},
        {"puis sur le mobile, puis la carte", 5000, 1000, 2000, 8000, 4000, 4000, 0, 0},
        {"monnaie au-delà des trois montants", 1000, 0, 0, 5000, 0, 0, 0, 0},
        {"pas de monnaie", 2000, 3000, 5000, 10000, 10000, 2000, 3000, 5000},
        {"reçu inférieur au dû", 0, 4000, 0, 4000, 10000, 0, 4000, 0},
    };
    for (const CasRepartition& c : cas) {
        SCOPED_TRACE(c.nom);
        const RepartitionNette r = VenteService::repartitionNette(c.carte, c.especes, c.mobile, c.recu, c.netDu);
        EXPECT_DOUBLE_EQ(r.carte, c.attenduCarte);
        EXPECT_DOUBLE_EQ(r.especes, c.attenduEspeces);
        EXPECT_DOUBLE_EQ(r.mobile, c.attenduMobile);
    }
}

TEST(RepartitionNette, UnMontantNegatifEstRefuse)
{
    EXPECT_THROW(VenteService::repartitionNette(-1, 5000, 0, 5000, 5000), std::invalid_argument);
    EXPECT_THROW(VenteService::repartitionNette(0, 5000, -1, 5000, 5000), std::invalid_argument);
    EXPECT_THROW(VenteService::repartitionNette(0, -5000, 0, 5000, 5000), std::invalid_argument);
}

TEST(EcritureFolio, ModeDePaiementStocke)
{
    EXPECT_EQ(EcritureFolio::modePaiementStocke("credit", 0, 5000, 0), "credit");
    // With no amount at all, a cash sale falls back to especes; two or more positive amounts give
    // mixte.
    EXPECT_EQ(EcritureFolio::modePaiementStocke("cash", 0, 0, 0), "especes");
    EXPECT_EQ(EcritureFolio::modePaiementStocke("cash", 0, 0, 500), "mobile");
    EXPECT_EQ(EcritureFolio::modePaiementStocke("cash", 500, 0, 0), "carte");
    EXPECT_EQ(EcritureFolio::modePaiementStocke("cash", 500, 0, 500), "mixte");
    EXPECT_EQ(EcritureFolio::modePaiementStocke("cash", 1, 1, 1), "mixte");
    // Amounts as entered, before the change: a cash share emptied by the change still counts.
    EXPECT_EQ(EcritureFolio::modePaiementStocke("cash", 0, 1000, 9000), "mixte");
}

TEST(EcritureFolio, MontantsBornes)
{
    // A discount above the total gives 0, and a negative one is ignored rather than added to the
    // price.
    EXPECT_DOUBLE_EQ(EcritureFolio::totalApresRemise(10000, 15000), 0);
    EXPECT_DOUBLE_EQ(EcritureFolio::totalApresRemise(10000, -500), 10000);
    EXPECT_DOUBLE_EQ(EcritureFolio::totalApresRemise(10000, 2500), 7500);
    EXPECT_DOUBLE_EQ(EcritureFolio::netDu(7500, 10000), 0);
    EXPECT_DOUBLE_EQ(EcritureFolio::netDu(7500, -10), 7500);
    EXPECT_DOUBLE_EQ(EcritureFolio::netDu(7500, 500), 7000);
    // Balance: unpaid part in credit mode, plus credit used, minus what goes on account.
    EXPECT_DOUBLE_EQ(EcritureFolio::variationSolde("credit", 9000, 4000, 1000, 0), 6000);
    EXPECT_DOUBLE_EQ(EcritureFolio::variationSolde("cash", 9000, 4000, 1000, 0), 1000);
    // Paying 12000 on 9000 leaves an unpaid part of 0, so the −3000 comes from the amount put on
    // account alone.
    EXPECT_DOUBLE_EQ(EcritureFolio::variationSolde("credit", 9000, 12000, 0, 3000), -3000);
    // Change: beyond the net due and what was kept, never below 0, at the centime.
    EXPECT_DOUBLE_EQ(EcritureFolio::rendu(10000, 9000, 0), 1000);
    EXPECT_DOUBLE_EQ(EcritureFolio::rendu(10000, 9000, 400), 600);
    EXPECT_DOUBLE_EQ(EcritureFolio::rendu(10000, 9000, 1500), 0);
    EXPECT_DOUBLE_EQ(EcritureFolio::rendu(4000, 9000, 0), 0);
    EXPECT_DOUBLE_EQ(EcritureFolio::rendu(1000.004, 333.333, 0), 666.67);
}

TEST(EcritureFolio, LesQuantitesNulleOuNegativeSontRefusees)
{
    LigneVente bonne;
    bonne.quantite = 0.25;
    EXPECT_FALSE(EcritureFolio::refusLignes({bonne}).has_value());
    // Ordered comparisons with NaN are false, so a check written as q <= 0 would let it through.
    // The bad line follows a good one, which shows that the check goes past the first line.
    for (const double q : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        LigneVente l;
        l.produit.nom = QStringLiteral("Bière");
        l.quantite = q;
        const auto refus = EcritureFolio::refusLignes({bonne, l});
        ASSERT_TRUE(refus.has_value());
        EXPECT_EQ(*refus, QStringLiteral("Quantité invalide pour « Bière » : elle doit être supérieure à 0."));
    }
}

} // namespace
