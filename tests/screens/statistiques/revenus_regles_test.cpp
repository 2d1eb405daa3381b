#include "core/utils/formatters.h"
#include "screens/shared/roles_theme.h"
#include "screens/statistiques/revenus_regles.h"
#include "screens/statistiques/vues_statistiques.h"

#include <gtest/gtest.h>

using namespace RevenusRegles;

namespace {

QList<StatCaveJour> chaqueJour(QDate debut, QDate fin, double caTtc = 1000)
{
    QList<StatCaveJour> jours;
    for (QDate d = debut; d <= fin; d = d.addDays(1))
        jours.append(StatCaveJour(d, 2, caTtc, caTtc / 2, caTtc / 4));
    return jours;
}

QStringList libelles(const QList<StatCaveJour>& seaux)
{
    QStringList l;
    for (const StatCaveJour& s : seaux)
        l.append(libelleSemaine(s.jour()));
    return l;
}

} // namespace

TEST(RevenusRegles, SemainesDeJanvier)
{
    // 1-7 January are week 0, 29-31 January the fifth.
    const QList<StatCaveJour> seaux = seauxHebdomadaires(chaqueJour(QDate(2026, 1, 1), QDate(2026, 1, 31)));
    ASSERT_EQ(libelles(seaux), (QStringList{"S0", "S1", "S2", "S3", "S4"}));
    EXPECT_EQ(seaux.at(0).jour(), QDate(2026, 1, 1));
    EXPECT_EQ(seaux.at(4).jour(), QDate(2026, 1, 29));
    EXPECT_DOUBLE_EQ(seaux.at(4).caTtc(), 3000);
    EXPECT_EQ(seaux.at(4).nbVentes(), 6);
    EXPECT_DOUBLE_EQ(seaux.at(4).caPaye(), 1500);
    EXPECT_DOUBLE_EQ(seaux.at(4).creditAccorde(), 750);
    EXPECT_DOUBLE_EQ(seaux.at(0).caTtc(), 7000);
    EXPECT_EQ(numeroSemaine(QDate(2026, 12, 31)), 52);
    EXPECT_EQ(numeroSemaine(QDate(2026, 1, 8)), 1);
}

TEST(RevenusRegles, SemainesDeDeuxAnneesSeparees)
{
    // Over a new year: the last weeks of December, then week 0 of January on its own.
    const QList<StatCaveJour> fin = seauxHebdomadaires(chaqueJour(QDate(2025, 12, 28), QDate(2026, 1, 5)));
    ASSERT_EQ(libelles(fin), (QStringList{"S51", "S52", "S0"}));
    EXPECT_DOUBLE_EQ(fin.at(2).caTtc(), 5000);

    // Week 0 of two years, with sales only then: two buckets, never one sum.
    const QList<StatCaveJour> jours{StatCaveJour(QDate(2025, 1, 3), 1, 100, 100, 0),
                                    StatCaveJour(QDate(2025, 6, 2), 1, 50, 50, 0),
                                    StatCaveJour(QDate(2026, 1, 2), 2, 300, 0, 300)};
    const QList<StatCaveJour> seaux = seauxHebdomadaires(jours);
    ASSERT_EQ(seaux.size(), 3);
    EXPECT_EQ(seaux.at(0).jour(), QDate(2025, 1, 3));
    EXPECT_DOUBLE_EQ(seaux.at(0).caTtc(), 100);
    EXPECT_EQ(seaux.at(2).jour(), QDate(2026, 1, 2));
    EXPECT_DOUBLE_EQ(seaux.at(2).caTtc(), 300);
}

TEST(RevenusRegles, BarresLargeursEtLibelles)
{
    const struct {
        int n, largeur, pas;
    } cas[] = {{1, 20, 1}, {6, 20, 1}, {7, 20, 2}, {10, 20, 2}, {11, 10, 2}, {30, 10, 5}, {31, 6, 6}, {53, 6, 9}};
    for (const auto& c : cas) {
        EXPECT_EQ(largeurBarre(c.n), c.largeur) << c.n;
        EXPECT_EQ(pasLibelles(c.n), c.pas) << c.n;
    }

    // 30 days stay daily, labelled "d/M" every fifth bar; 31 become weeks.
    const QList<StatCaveJour> trente = chaqueJour(QDate(2026, 3, 1), QDate(2026, 3, 30));
    EXPECT_FALSE(modeHebdomadaire(30));
    EXPECT_EQ(barres(trente).size(), 30);
    EXPECT_EQ(libelleBarre(trente, 0, false), "1/3");
    EXPECT_EQ(libelleBarre(trente, 4, false), "");
    EXPECT_EQ(libelleBarre(trente, 5, false), "6/3");
    EXPECT_EQ(libelleBarre(trente, 30, false), "");
    EXPECT_EQ(libelleBarre(trente, -1, false), "");
    const QList<StatCaveJour> janvier = chaqueJour(QDate(2026, 1, 1), QDate(2026, 1, 31));
    EXPECT_TRUE(modeHebdomadaire(31));
    const QList<StatCaveJour> semaines = barres(janvier);
    ASSERT_EQ(semaines.size(), 5);
    EXPECT_EQ(largeurBarre(int(semaines.size())), 20);
    EXPECT_EQ(libelleBarre(semaines, 4, true), "S4");
}

TEST(RevenusRegles, Echelle)
{
    const QList<StatCaveJour> jours{StatCaveJour(QDate(2026, 1, 1), 1, 400, 0, 400),
                                    StatCaveJour(QDate(2026, 1, 2), 1, 1000, 0, 1000)};
    EXPECT_DOUBLE_EQ(hautEchelle(jours), 1250);
    EXPECT_DOUBLE_EQ(pasGrille(jours), 250);
    const QList<StatCaveJour> nuls{StatCaveJour(QDate(2026, 1, 1), 1, 0, 0, 0), StatCaveJour(QDate(2026, 1, 2), 1, 0, 0, 0)};
    for (const auto& l : {QList<StatCaveJour>{}, nuls}) {
        EXPECT_DOUBLE_EQ(hautEchelle(l), 1);
        EXPECT_DOUBLE_EQ(pasGrille(l), 1);
    }
}

TEST(RevenusRegles, PartsDesModes)
{
    const QList<StatModePaiement> modes{{"especes", 60000, 3}, {"mobile", 35000, 2}, {"credit", 5000, 1}};
    EXPECT_DOUBLE_EQ(total(modes), 100000);
    EXPECT_EQ(nombreVentes(modes), 6);
    const QList<double> p = parts(modes);
    ASSERT_EQ(p.size(), 3);
    EXPECT_DOUBLE_EQ(p.at(0), 0.6);
    EXPECT_TRUE(partEtiquetee(p.at(0)));
    EXPECT_FALSE(partEtiquetee(p.at(2))); // 5 %: no text in the ring
    EXPECT_TRUE(partEtiquetee(0.08));
    EXPECT_FALSE(partEtiquetee(0.0799));

    // Nothing received: every share is 0.
    for (const auto& nuls : {QList<StatModePaiement>{{"credit", 0, 0}, {"especes", 0, 0}},
                             QList<StatModePaiement>{{"especes", -500, 1}, {"autre", 0, 1}}}) {
        EXPECT_DOUBLE_EQ(totalRecu(nuls), 0);
        EXPECT_EQ(parts(nuls), (QList<double>{0.0, 0.0}));
    }
    EXPECT_TRUE(parts({}).isEmpty());
}

// A mode whose refunds exceed what it took in has a net below 0: the shares are over what was
// received, so none is above 100 % or below 0, and those above 0 add up to 100 %.
TEST(RevenusRegles, PartsSurCeQuiAEteRecu)
{
    struct Cas {
        QList<StatModePaiement> modes;
        QList<double> attendues;
    };
    const Cas cas[] = {
        // Once drawn as 125 % and -25 %.
        {{{"especes", 1250, 3}, {"mobile", -250, 1}}, {1.0, 0.0}},
        {{{"especes", 60000, 3}, {"mobile", -20000, 1}, {"carte", 20000, 1}}, {0.75, 0.0, 0.25}},
        {{{"especes", 500, 1}, {"autre", -500, 1}}, {1.0, 0.0}},
        {{{"credit", -100, 1}, {"especes", 0, 1}, {"carte", 300, 1}}, {0.0, 0.0, 1.0}},
    };
    for (const Cas& c : cas) {
        const QList<double> p = parts(c.modes);
        ASSERT_EQ(p.size(), c.attendues.size());
        double somme = 0;
        for (qsizetype i = 0; i < p.size(); ++i) {
            EXPECT_DOUBLE_EQ(p.at(i), c.attendues.at(i)) << c.modes.at(i).mode().toStdString();
            EXPECT_GE(p.at(i), 0.0);
            EXPECT_LE(p.at(i), 1.0);
            somme += p.at(i);
        }
        EXPECT_DOUBLE_EQ(somme, 1.0);
    }
    // The total shown stays the net of every mode; the shares' base is what was received.
    const QList<StatModePaiement> modes{{"especes", 1250, 3}, {"mobile", -250, 1}};
    EXPECT_DOUBLE_EQ(total(modes), 1000);
    EXPECT_DOUBLE_EQ(totalRecu(modes), 1250);
}

// A category is matched on its whole text in lower case (accents kept); each known one has a
// series of its own; any other none, for the screen to take the theme's colour.
TEST(RevenusRegles, SerieCategorie)
{
    const std::optional<int> aucune;
    const struct {
        const char* categorie;
        std::optional<int> serie;
    } cas[] = {
        {"Bière", 3}, {"BIERE", 3}, {"biere", 3},     {"BIÈRE", 3},      {" vin", aucune}, {"Vins", aucune}, {"vin", 2},
        {"EAU", 0},   {"Jus", 4},   {"Whisky", 6},    {"sucrerie", 5},   {"", aucune},     {"Soda", aucune},
    };
    for (const auto& c : cas) EXPECT_EQ(serieCategorie(QString::fromUtf8(c.categorie)), c.serie) << c.categorie;
}

// A payment mode's colour is its role's text in the theme in force (the exact names the
// statistics give); an unknown mode, or one written otherwise, the neutral role.
TEST(RevenusRegles, CouleurDesModesParRole)
{
    const struct {
        const char* mode;
        RoleCouleur role;
    } cas[] = {{"especes", RoleCouleur::especes}, {"cash", RoleCouleur::especes},   {"mobile", RoleCouleur::mobile},
               {"carte", RoleCouleur::carte},     {"cheque", RoleCouleur::cheque},   {"virement", RoleCouleur::virement},
               {"credit", RoleCouleur::credit},   {"Especes", RoleCouleur::neutre}, {"bon", RoleCouleur::neutre}};
    for (const bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        for (const auto& c : cas)
            EXPECT_EQ(couleurMode(StatModePaiement(QString::fromUtf8(c.mode), 10, 1)), roleCouleur(c.role).texte)
                << c.mode << (sombre ? " sombre" : " clair");
    }
    AppTheme::appliquer(false);
}

TEST(RevenusRegles, DerivesDuTop)
{
    const DerivesTop d = derivesTop({{"A", "", 1, 200}, {"B", "", 1, 100}, {"C", "", 1, 0}});
    EXPECT_DOUBLE_EQ(d.meilleur, 200);
    EXPECT_DOUBLE_EQ(d.totalListe, 300);
    EXPECT_EQ(d.fractions, (QList<double>{1.0, 0.5, 0.0}));
    EXPECT_EQ(Formatters::pourcentageFixe(d.partsPct.at(1)), "33.3");
    EXPECT_EQ(Formatters::pourcentageFixe(d.partsPct.at(0)), "66.7");

    // Every amount 0: empty bars, shares 0.0.
    const DerivesTop nuls = derivesTop({{"A", "", 1, 0}, {"B", "", 2, 0}});
    EXPECT_EQ(nuls.fractions, (QList<double>{0.0, 0.0}));
    EXPECT_EQ(nuls.partsPct, (QList<double>{0.0, 0.0}));

    const DerivesTop seul = derivesTop({{"A", "Vin", 3.5, 1500}});
    EXPECT_EQ(seul.fractions, (QList<double>{1.0}));
    EXPECT_EQ(Formatters::pourcentageFixe(seul.partsPct.at(0)), "100.0");

    const DerivesTop vide = derivesTop({});
    EXPECT_DOUBLE_EQ(vide.meilleur, 0);
    EXPECT_TRUE(vide.partsPct.isEmpty());
}
