#include "core/utils/formatters.h"
#include "screens/statistiques/kpi_regles.h"

#include <gtest/gtest.h>

using namespace KpiRegles;

namespace {

StatKpis kpisVentes(double ca, int nb, double caPrecedent, int nbPrecedent, double caPaye = 0)
{
    return StatKpis(caPaye, 0, 0, 0, 0, 0, 0, 0, ca, nb, caPrecedent, nbPrecedent, 0, 0, 0, ca - caPaye);
}

QString badge(const std::optional<Tendance>& t) { return t ? texteBadge(*t) : QStringLiteral("aucun"); }

} // namespace

// The badge of "CA Période" against the previous period, rounding and sign included.
TEST(KpiRegles, TendanceDuChiffreDAffaires)
{
    struct Cas {
        double ca, precedent;
        const char* texte;
        bool hausse;
    };
    const Cas cas[] = {
        {112500, 100000, "+12.5%", true}, {97000, 100000, "-3.0%", false}, {100000, 100000, "+0.0%", true},
        {99960, 100000, "+0.0%", true},   {0, 100000, "-100.0%", false},   {112250, 100000, "+12.3%", true},
        {100040, 100000, "+0.0%", true},  {99940, 100000, "-0.1%", false},  {99951, 100000, "+0.0%", true},
    };
    for (const Cas& c : cas) {
        const auto t = tendanceCa(kpisVentes(c.ca, 1, c.precedent, 1));
        ASSERT_TRUE(t.has_value()) << c.texte;
        EXPECT_EQ(texteBadge(*t), QString::fromLatin1(c.texte));
        EXPECT_EQ(t->hausse, c.hausse) << c.texte;
    }
    // Without previous sales no card has a badge.
    const StatKpis sansPrecedent = kpisVentes(50000, 4, 0, 0);
    EXPECT_EQ(badge(tendanceCa(sansPrecedent)), "aucun");
    EXPECT_EQ(badge(tendancePanier(sansPrecedent)), "aucun");
    EXPECT_EQ(badge(tendanceNbVentes(sansPrecedent)), "aucun");
}

// No sale now, sales before: the three cards fall by 100 %; the basket compares averages.
TEST(KpiRegles, TendancesDuPanierEtDuNombre)
{
    const StatKpis vide = kpisVentes(0, 0, 80000, 4);
    EXPECT_EQ(badge(tendanceCa(vide)), "-100.0%");
    EXPECT_EQ(badge(tendancePanier(vide)), "-100.0%");
    EXPECT_EQ(badge(tendanceNbVentes(vide)), "-100.0%");
    // 30 000 per sale against 20 000: +50 %, while the count falls from 4 to 3.
    const StatKpis k = kpisVentes(90000, 3, 80000, 4);
    EXPECT_EQ(badge(tendancePanier(k)), "+50.0%");
    EXPECT_EQ(badge(tendanceNbVentes(k)), "-25.0%");
    EXPECT_EQ(panierMoyen(90000, 0), 0.0);
}

// The days the curve keeps: all under 31, every (n / 30 + 1)-th from 31 on, the last always.
TEST(KpiRegles, JoursRetenusDeLaCourbe)
{
    QList<int> pairs;
    for (int i = 0; i <= 30; i += 2) pairs.append(i);
    EXPECT_EQ(joursRetenus(31), pairs);
    EXPECT_EQ(joursRetenus(31).size(), 16);

    const QList<int> soixante = joursRetenus(60);
    EXPECT_EQ(soixante.first(), 0);
    EXPECT_EQ(soixante.at(1), 3);
    EXPECT_EQ(soixante.at(soixante.size() - 2), 57);
    EXPECT_EQ(soixante.last(), 59);
    EXPECT_EQ(soixante.size(), 21);

    const QList<int> annee = joursRetenus(365);
    EXPECT_EQ(annee.at(1), 13);
    EXPECT_EQ(annee.at(annee.size() - 2), 351);
    EXPECT_EQ(annee.last(), 364);

    EXPECT_EQ(joursRetenus(30).size(), 30);
    EXPECT_EQ(joursRetenus(1), QList<int>{0});
    EXPECT_TRUE(joursRetenus(0).isEmpty());
}

// Labels under the first point, every ⌈n / 5⌉-th and the last; weekdays up to 10 points.
TEST(KpiRegles, EtiquettesDeLaCourbe)
{
    EXPECT_EQ(positionsEtiquettes(10), (QList<int>{0, 2, 4, 6, 8, 9}));
    EXPECT_EQ(positionsEtiquettes(11), (QList<int>{0, 3, 6, 9, 10}));
    EXPECT_EQ(positionsEtiquettes(16), (QList<int>{0, 4, 8, 12, 15}));
    EXPECT_EQ(positionsEtiquettes(2), (QList<int>{0, 1}));

    const QDate lundi(2026, 3, 2);
    EXPECT_EQ(texteEtiquette(lundi, 10), QStringLiteral("lun."));
    EXPECT_EQ(texteEtiquette(lundi.addDays(3), 11), QStringLiteral("5/3"));
}

// The scale's top: 1.2 × the largest amount, 0 to 1 when every point is 0.
TEST(KpiRegles, EchelleDeLaCourbe)
{
    EXPECT_DOUBLE_EQ(hautEchelle({100, 250, 40}), 300);
    EXPECT_DOUBLE_EQ(hautEchelle({0, 0, 0}), 1);
    EXPECT_DOUBLE_EQ(hautEchelle({}), 1);
}

// The recap: days with sales, the collection rate, the best day (the latest of equal ones).
TEST(KpiRegles, Recapitulatif)
{
    EXPECT_EQ(texteJoursDonnees(3), QStringLiteral("3 jour(s)"));
    EXPECT_EQ(texteTauxEncaissement(kpisVentes(0, 0, 0, 0, 0)), QStringLiteral("–"));
    EXPECT_EQ(texteTauxEncaissement(kpisVentes(1000, 2, 0, 0, 824)), QStringLiteral("82.4 %"));
    EXPECT_EQ(texteTauxEncaissement(kpisVentes(10000, 2, 0, 0, 1225)), QStringLiteral("12.3 %"));

    EXPECT_EQ(texteMeilleureJournee({}), QStringLiteral("–"));
    const QList<StatCaveJour> jours{
        {QDate(2026, 3, 2), 2, 5000, 5000, 0},
        {QDate(2026, 3, 3), 1, 8000, 8000, 0},
        {QDate(2026, 3, 5), 4, 8000, 6000, 2000},
        {QDate(2026, 3, 6), 1, 1000, 1000, 0},
    };
    EXPECT_EQ(texteMeilleureJournee(jours), QStringLiteral("jeu. 5 mars · ") + Formatters::montant(8000));
}

// Shares of the payment modes: the ring's text from 8 %, the legend's one decimal.
TEST(KpiRegles, PartsDesModes)
{
    EXPECT_EQ(textePart(1.0 / 3.0), QStringLiteral("33.3%"));
    EXPECT_EQ(textePart(0.0), QStringLiteral("0.0%"));
    EXPECT_EQ(textePart(0.05), QStringLiteral("5.0%"));
    EXPECT_TRUE(texteTranche(0.05).isEmpty());
    EXPECT_TRUE(texteTranche(0.0).isEmpty());
    EXPECT_EQ(texteTranche(0.08), QStringLiteral("8%"));
    EXPECT_EQ(texteTranche(0.453), QStringLiteral("45%"));
}
