#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "screens/statistiques/kpi_tab.h"
#include "screens/statistiques/legende_statistiques.h"
#include "screens/ecrans_support.h"

#include <QApplication>
#include <QtCharts/QChart>
#include <QtCharts/QPieSlice>
#include <QtCharts/QPieSeries>
#include <QtCharts/QChartView>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

StatKpis kpisComplets(double net = 1)
{
    // caPaye, versementsClient, depensesCaisse, depensesComptables, retours, avoirsPayes,
    // avoirsCrees, versCompte, caTtc, nbVentes, caTtcPrecedent, nbVentesPrecedent, creances, benefice,
    // retoursEspeces, creditAccorde (the 75 500 unpaid less 400 of the clients' own credit used)
    const double depenses = net >= 0 ? 15000 : 900000;
    return StatKpis(412000, 25000, depenses, 8000, 3500, 2000, 4500, 1500, 487500, 57, 433000, 61, 138000, 96400, 2000,
                    75100);
}

QList<StatCaveJour> jours(int n, const QDate& premier = QDate(2026, 11, 1))
{
    QList<StatCaveJour> liste;
    for (int i = 0; i < n; ++i)
        liste.append(StatCaveJour(premier.addDays(i), 3 + i % 4, 15000 + (i * 7919 % 23) * 1000, 12000 + i * 300, 0));
    return liste;
}

QList<StatModePaiement> modesComplets()
{
    return {{QStringLiteral("especes"), 300000, 40}, {QStringLiteral("mobile"), 92000, 12},
            {QStringLiteral("credit"), 75500, 9},   {QStringLiteral("carte"), 20000, 2},
            {QStringLiteral("virement"), 9000, 1}};
}

QList<QLabel*> libellesNommes(QWidget* racine, const char* nom)
{
    return racine->findChildren<QLabel*>(QString::fromLatin1(nom));
}

QWidget* carte(QWidget* racine, const char* titre)
{
    for (QWidget* w : racine->findChildren<QWidget*>(QStringLiteral("carteKpi")))
        if (w->property("titre").toString() == QString::fromUtf8(titre)) return w;
    return nullptr;
}

QString valeurCarte(QWidget* racine, const char* titre)
{
    QWidget* c = carte(racine, titre);
    return c ? c->findChild<QLabel*>(QStringLiteral("valeurKpi"))->toolTip() : QString();
}

void attendreDessin()
{
    QApplication::processEvents();
    QTest::qWait(250); // the ring's 150 ms animation
}

struct ThemeClair {
    ~ThemeClair() { AppTheme::appliquer(false); }
};

} // namespace

// The cards' values and badges, and the two layouts of a row of four, in both themes.
TEST(KpiTab, ChiffresCompletsAuxDeuxLargeurs)
{
    ThemeClair remise;
    for (bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        for (int largeur : {1280, 700}) {
            KpiTab tab;
            tab.resize(largeur, 2400);
            tab.show();
            tab.setDonnees(kpisComplets(), jours(12), modesComplets(), false);
            attendreDessin();

            EXPECT_EQ(valeurCarte(&tab, "CA Période"), Formatters::montant(487500));
            EXPECT_EQ(valeurCarte(&tab, "Nb Ventes"), QStringLiteral("57"));
            EXPECT_EQ(valeurCarte(&tab, "Crédit accordé (période)"), Formatters::montant(75100));
            EXPECT_EQ(valeurCarte(&tab, "Avoirs payés"), Formatters::montant(2000));
            const bool uneLigne = carte(&tab, "CA Période")->y() == carte(&tab, "Crédit accordé (période)")->y();
            EXPECT_EQ(uneLigne, largeur == 1280) << largeur;

            const QString nom = QStringLiteral("kpi_complet_%1_%2").arg(largeur).arg(sombre ? "sombre" : "clair");
            capturer(&tab, nom);
        }
    }
}

// A row of four stands on one line only above 700 pixels.
TEST(KpiTab, RangeeDeQuatreALaLimite)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1280, 1600);
    tab.show();
    tab.setDonnees(kpisComplets(), jours(3), modesComplets(), false);
    attendreDessin();
    QWidget* rangee = carte(&tab, "CA Période")->parentWidget();
    for (auto [largeur, uneLigne] : {std::pair{701, true}, std::pair{700, false}, std::pair{900, true}}) {
        rangee->resize(largeur, rangee->height());
        rangee->layout()->activate();
        const bool memeLigne = carte(&tab, "CA Période")->y() == carte(&tab, "Panier moyen")->y()
                               && carte(&tab, "Panier moyen")->y() == carte(&tab, "Nb Ventes")->y();
        EXPECT_EQ(memeLigne, uneLigne) << largeur;
    }
}

// Narrowed to two rows of cards then widened again, the cards take back their one-row height.
TEST(KpiTab, ElargiApresDeuxRangees)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1280, 760);
    tab.show();
    tab.setDonnees(kpisComplets(), jours(12), modesComplets(), false);
    attendreDessin();
    const int hauteur = carte(&tab, "CA Période")->height();
    {
        // Figures handed over before the tab has its width, as a page being built does.
        KpiTab neuf;
        neuf.setDonnees(kpisComplets(), jours(12), modesComplets(), false);
        neuf.resize(1280, 760);
        neuf.show();
        attendreDessin();
        EXPECT_EQ(carte(&neuf, "CA Période")->height(), hauteur);
    }
    tab.resize(700, 760);
    attendreDessin();
    tab.resize(1280, 760);
    attendreDessin();
    EXPECT_EQ(carte(&tab, "CA Période")->height(), hauteur);
    EXPECT_LT(hauteur, 150);
}

// Loading with no figures shows the ring alone; no figures and no load shows nothing; the
// figures held stay on screen during a reload.
TEST(KpiTab, ChargementEtAbsence)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(900, 700);
    tab.show();
    tab.setDonnees(std::nullopt, {}, {}, true);
    attendreDessin();
    EXPECT_TRUE(tab.findChild<QWidget*>(QStringLiteral("chargementKpi"))->isVisible());
    EXPECT_FALSE(carte(&tab, "CA Période")->isVisible());
    capturer(&tab, "kpi_chargement");

    tab.setDonnees(std::nullopt, {}, {}, false);
    EXPECT_FALSE(tab.findChild<QWidget*>(QStringLiteral("chargementKpi"))->isVisible());
    EXPECT_FALSE(carte(&tab, "CA Période")->isVisible());

    tab.setDonnees(kpisComplets(), jours(4), modesComplets(), false);
    tab.setDonnees(kpisComplets(), jours(4), modesComplets(), true);
    EXPECT_TRUE(carte(&tab, "CA Période")->isVisible());
    EXPECT_FALSE(tab.findChild<QWidget*>(QStringLiteral("chargementKpi"))->isVisible());
}

// An empty period: zeros, the single "Crédit" mode at 0 with no slice text, no curve, no
// badge, and the recap's dashes.
TEST(KpiTab, PeriodeVide)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1280, 1800);
    tab.show();
    tab.setDonnees(StatKpis(), {}, {{QStringLiteral("credit"), 0, 0}}, false);
    attendreDessin();

    EXPECT_EQ(valeurCarte(&tab, "CA Période"), Formatters::montant(0));
    EXPECT_FALSE(carte(&tab, "CA Période")->findChild<QWidget*>(QStringLiteral("badgeTendance"))->isVisible());
    const auto modes = libellesNommes(&tab, "libelleMode");
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes[0]->text(), QStringLiteral("Crédit"));
    EXPECT_EQ(libellesNommes(&tab, "partMode")[0]->text(), QStringLiteral("0.0%"));
    bool zeroVente = false;
    for (QLabel* l : tab.findChildren<QLabel*>()) zeroVente |= l->text() == QStringLiteral("0 vente(s)");
    EXPECT_TRUE(zeroVente);
    EXPECT_FALSE(tab.findChild<QWidget*>(QStringLiteral("courbeCa"))->isVisible());
    EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("recap0"))->text(), QStringLiteral("0 jour(s)"));
    EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("recap1"))->text(), QStringLiteral("–"));
    EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("recap2"))->text(), QStringLiteral("–"));
    capturer(&tab, "kpi_periode_vide");
}

// A falling period: red badges, a red net cash card; a mode named with markup shown as typed.
TEST(KpiTab, NetNegatifEtLibelleBrut)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1280, 2000);
    tab.show();
    QList<StatModePaiement> modes = modesComplets();
    modes.append({QStringLiteral("<b>x</b>"), 5000, 1});
    tab.setDonnees(kpisComplets(-1), jours(1), modes, false);
    attendreDessin();

    EXPECT_TRUE(tab.findChild<QWidget*>(QStringLiteral("carteNet"))->property("negatif").toBool());
    EXPECT_TRUE(tab.findChild<QLabel*>(QStringLiteral("montantNet"))->text().startsWith(QLatin1Char('-')));
    bool brut = false;
    for (QLabel* l : libellesNommes(&tab, "libelleMode"))
        brut |= l->text() == QStringLiteral("<b>x</b>") && l->textFormat() == Qt::PlainText;
    EXPECT_TRUE(brut);
    EXPECT_FALSE(tab.findChild<QWidget*>(QStringLiteral("courbeCa"))->isVisible()); // a single day
    EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("recap0"))->text(), QStringLiteral("1 jour(s)"));
    capturer(&tab, "kpi_net_negatif");

    tab.setDonnees(kpisComplets(), jours(2), modes, false);
    EXPECT_FALSE(tab.findChild<QWidget*>(QStringLiteral("carteNet"))->property("negatif").toBool());
    EXPECT_TRUE(tab.findChild<QWidget*>(QStringLiteral("courbeCa"))->isVisible());
}

// A mode whose refunds exceed what it took in: its share reads 0 % beside its amount, and the
// others share what was received, so no share reads above 100 % or below 0.
TEST(KpiTab, PartsSurCeQuiAEteRecu)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1280, 2000);
    tab.show();
    tab.setDonnees(kpisComplets(), jours(3),
                   {{QStringLiteral("especes"), 125000, 5}, {QStringLiteral("mobile"), -25000, 2}}, false);
    attendreDessin();
    QStringList parts;
    for (QLabel* l : libellesNommes(&tab, "partMode")) parts << l->text();
    EXPECT_EQ(parts, (QStringList{"100.0%", "0.0%"}));
    bool montantNegatif = false;
    for (QLabel* l : tab.findChildren<QLabel*>()) montantNegatif |= l->text() == Formatters::montant(-25000);
    EXPECT_TRUE(montantNegatif);
    auto* anneau = tab.findChild<QChartView*>(QStringLiteral("anneauModes"));
    ASSERT_TRUE(anneau);
    auto* serie = static_cast<QPieSeries*>(anneau->chart()->series().first());
    ASSERT_EQ(serie->count(), 2);
    EXPECT_EQ(serie->slices().at(0)->label(), QStringLiteral("100%"));
    EXPECT_TRUE(serie->slices().at(1)->label().isEmpty());
    EXPECT_DOUBLE_EQ(serie->slices().at(1)->value(), 0);
    capturer(&tab, "kpi_parts_remboursements");
}

// The highlighted slice outlives the page's reloads and points at the same position.
TEST(KpiTab, TrancheSurligneeConservee)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1000, 1600);
    tab.show();
    tab.setDonnees(kpisComplets(), jours(5), modesComplets(), false);
    tab.surlignerTranche(1);
    tab.setDonnees(kpisComplets(), jours(5), modesComplets(), true);
    tab.setDonnees(kpisComplets(), jours(8), modesComplets().mid(0, 3), false);
    EXPECT_EQ(tab.trancheSurlignee(), std::optional<int>(1));
    attendreDessin();
    capturer(&tab, "kpi_tranche_surlignee");
    // Past the list: nothing highlighted, nothing breaks.
    tab.setDonnees(kpisComplets(), jours(5), modesComplets().mid(0, 1), false);
    EXPECT_EQ(tab.trancheSurlignee(), std::optional<int>(1));
    tab.surlignerTranche(std::nullopt);
    EXPECT_FALSE(tab.trancheSurlignee().has_value());
}

// The glossary opens closed; its header line opens it, a second tap closes it; its texts keep
// their em dashes, minus signs and straight quotes.
TEST(KpiTab, GlossaireOuvertEtFerme)
{
    ThemeClair remise;
    for (bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        LegendeStatistiques legende;
        legende.resize(700, 200);
        legende.show();
        QApplication::processEvents();
        auto* entete = legende.findChild<QWidget*>(QStringLiteral("enteteGlossaire"));
        ASSERT_NE(entete, nullptr);
        auto termeVisible = [&](const char* terme) {
            for (QLabel* l : legende.findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8(terme)) return l->isVisible();
            return false;
        };
        EXPECT_FALSE(legende.estOuvert());
        EXPECT_FALSE(termeVisible("Bénéfice (approx.)"));
        capturer(&legende, QStringLiteral("glossaire_ferme_%1").arg(sombre ? "sombre" : "clair"));

        QTest::mouseClick(entete, Qt::LeftButton, {}, QPoint(entete->width() - 5, entete->height() / 2));
        EXPECT_TRUE(legende.estOuvert());
        EXPECT_TRUE(termeVisible("KPI"));
        EXPECT_TRUE(termeVisible("Bénéfice (approx.)"));
        legende.resize(700, legende.sizeHint().height());
        QApplication::processEvents();
        capturer(&legende, QStringLiteral("glossaire_ouvert_%1").arg(sombre ? "sombre" : "clair"));

        QTest::mouseClick(entete, Qt::LeftButton, {}, QPoint(5, entete->height() / 2));
        EXPECT_FALSE(legende.estOuvert());
        EXPECT_FALSE(termeVisible("KPI"));
    }

    const auto& termes = LegendeStatistiques::termes();
    ASSERT_EQ(termes.size(), 13);
    EXPECT_EQ(termes[3].second, QStringLiteral("Crédit accordé pendant la période (CA − Encaissé − solde client "
                                               "utilisé) — un flux, pas forcément encore dû aujourd'hui"));
    EXPECT_TRUE(termes[3].second.contains(QChar(0x2212)));
    EXPECT_TRUE(termes[0].second.contains(QChar(0x2014)));
    EXPECT_TRUE(termes[10].second.contains(QStringLiteral("\"Vers. Client\"")));
    EXPECT_EQ(termes[12].first, QStringLiteral("Bénéfice (approx.)"));
}

// The glossary at the foot of the tab, opened, in both themes.
TEST(KpiTab, CaptureGlossaireOuvertDansLOnglet)
{
    ThemeClair remise;
    for (bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        KpiTab tab;
        tab.resize(700, 1000);
        tab.show();
        tab.setDonnees(kpisComplets(), jours(40), modesComplets(), false);
        auto* legende = tab.findChild<LegendeStatistiques*>();
        legende->basculer();
        attendreDessin();
        auto* defilement = tab.findChild<QScrollArea*>();
        defilement->ensureWidgetVisible(legende);
        QApplication::processEvents();
        capturer(&tab, QStringLiteral("kpi_glossaire_ouvert_%1").arg(sombre ? "sombre" : "clair"));
        EXPECT_TRUE(legende->estOuvert());
    }
}

// The page calls the tab at each load's start and end: the same lists keep their widgets, so
// that a call only sets texts.
TEST(KpiTab, RappelsSansReconstruction)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1280, 1600);
    tab.show();
    const auto j = jours(365, QDate(2025, 1, 1));
    tab.setDonnees(kpisComplets(), j, modesComplets(), false);
    QApplication::processEvents();
    QList<QPointer<QLabel>> avant;
    for (QLabel* l : libellesNommes(&tab, "libelleMode")) avant.append(l);

    QElapsedTimer chrono;
    chrono.start();
    for (int i = 0; i < 50; ++i) tab.setDonnees(kpisComplets(), j, modesComplets(), i % 2 == 0);
    const qint64 ms = chrono.elapsed();
    for (const QPointer<QLabel>& l : avant) EXPECT_FALSE(l.isNull());
    std::printf("50 appels de setDonnees sur 365 jours : %lld ms\n", static_cast<long long>(ms));

    // A changed list is shown anew.
    tab.setDonnees(kpisComplets(), j, modesComplets().mid(1), false);
    EXPECT_EQ(libellesNommes(&tab, "libelleMode").size(), 4);
    EXPECT_EQ(libellesNommes(&tab, "libelleMode")[0]->text(), QStringLiteral("Mobile Money"));
}

// Pointing at the curve tells the amount of the nearest point.
TEST(KpiTab, InfobulleDeLaCourbe)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1000, 1600);
    tab.show();
    const auto j = jours(5);
    tab.setDonnees(kpisComplets(), j, modesComplets(), false);
    attendreDessin();
    auto* courbe = tab.findChild<QWidget*>(QStringLiteral("courbeCa"));
    auto* defilement = tab.findChild<QScrollArea*>();
    defilement->ensureWidgetVisible(courbe);
    QApplication::processEvents();
    auto* surface = qobject_cast<QAbstractScrollArea*>(courbe)->viewport();
    ASSERT_NE(surface, nullptr);
    // The last point stands at the right end of the plot.
    QTest::mouseMove(surface, QPoint(surface->width() - 12, surface->height() / 2));
    QApplication::processEvents();
    bool montre = false;
    for (QLabel* l : courbe->findChildren<QLabel*>())
        montre |= l->isVisible() && l->text() == Formatters::montant(j.last().caTtc());
    EXPECT_TRUE(montre);
    capturer(&tab, "kpi_infobulle_courbe");
}

// Every card has an accent of its own in each theme, and follows a change of theme: the credit
// granted in the danger role, the profit in a series of the palette.
TEST(KpiTab, UnAccentParCarte)
{
    AppTheme::appliquer(false);
    KpiTab tab;
    tab.resize(1280, 2400);
    tab.show();
    tab.setDonnees(kpisComplets(), jours(12), modesComplets(), false);
    const auto cartes = tab.findChildren<QWidget*>(QStringLiteral("carteKpi"));
    ASSERT_EQ(cartes.size(), 13);
    for (const bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        QApplication::processEvents();
        const AppTheme& t = AppTheme::courant();
        QMap<QRgb, QString> accents;
        for (QWidget* c : cartes) {
            const QColor accent = c->property("accent").value<QColor>();
            const QString titre = c->property("titre").toString();
            EXPECT_FALSE(accents.contains(accent.rgb()))
                << titre.toStdString() << " shares " << accents.value(accent.rgb()).toStdString();
            accents.insert(accent.rgb(), titre);
        }
        EXPECT_EQ(carte(&tab, "Bénéfice (approx.)")->property("accent").value<QColor>(), serieCouleur(t, 4).texte);
        EXPECT_EQ(carte(&tab, "Crédit accordé (période)")->property("accent").value<QColor>(),
                  roleCouleur(t, RoleCouleur::danger).texte);
        capturer(&tab, QStringLiteral("kpi_accents_%1").arg(sombre ? "sombre" : "clair"));
    }
    AppTheme::appliquer(false);
}

// Large amounts in a narrow window (the cards two by two at 700 and four in a row at 900):
// every digit of each card's figure shows, in a smaller font when the card is too narrow for
// 17 pt, never cut with "…".
TEST(KpiTab, GrandsMontantsEntiersDansLesCartes)
{
    AppTheme::appliquer(false);
    const StatKpis gros(1136761400, 25000, 15000, 8000, 3500, 2000, 4500, 1500, 1136761400, 5700, 1136761400, 6100,
                        1138000000, 964000000, 3500, 0);
    for (int largeur : {700, 900, 1280}) {
        KpiTab tab;
        tab.resize(largeur, 2400);
        tab.show();
        tab.setDonnees(gros, jours(12), modesComplets(), false);
        attendreDessin();
        int vues = 0;
        for (QWidget* c : tab.findChildren<QWidget*>(QStringLiteral("carteKpi"))) {
            if (!c->isVisible()) continue;
            auto* valeur = c->findChild<QLabel*>(QStringLiteral("valeurKpi"));
            const std::string titre = c->property("titre").toString().toStdString() + " @" + std::to_string(largeur);
            EXPECT_EQ(valeur->text(), valeur->toolTip()) << titre;
            EXPECT_FALSE(valeur->text().contains(QChar(0x2026))) << titre;
            EXPECT_LE(valeur->fontMetrics().horizontalAdvance(valeur->text()), valeur->contentsRect().width()) << titre;
            EXPECT_GE(valeur->font().pointSizeF(), 9) << titre;
            ++vues;
        }
        EXPECT_GE(vues, 8);
        EXPECT_EQ(valeurCarte(&tab, "CA Période"), Formatters::montant(1136761400));
        capturer(&tab, QStringLiteral("kpi_grands_montants_%1").arg(largeur));
    }
}
