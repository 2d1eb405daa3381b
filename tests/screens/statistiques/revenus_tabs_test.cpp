#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "screens/couleurs_sombres.h"
#include "screens/ecrans_support.h"
#include "screens/shared/nom_coupe.h"
#include "screens/statistiques/revenus_regles.h"
#include "screens/statistiques/revenus_tab.h"
#include "screens/statistiques/top_produits_tab.h"
#include "support/attente.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QStackedBarSeries>

#include <gtest/gtest.h>

namespace {

QList<StatCaveJour> joursDeVente(QDate debut, int nombre)
{
    QList<StatCaveJour> jours;
    for (int i = 0; i < nombre; ++i)
        jours.append(StatCaveJour(debut.addDays(i), 3, 10000 + 1000 * (i % 7), 9000, 1000 * (i % 7)));
    return jours;
}

const QList<StatModePaiement> troisModes{{"especes", 60000, 3}, {"mobile", 30000, 1}, {"credit", 5000, 1}};

QString page(QWidget* tab)
{
    return tab->findChild<QStackedWidget*>()->currentWidget()->objectName();
}

QStringList textes(QWidget* racine, const char* nom)
{
    QStringList l;
    for (QLabel* libelle : racine->findChildren<QLabel*>(QString::fromLatin1(nom)))
        l.append(libelle->text());
    return l;
}

QPieSeries* anneau(RevenusTab& tab)
{
    return static_cast<QPieSeries*>(tab.findChild<QChartView*>("anneauModes")->chart()->series().first());
}

QStackedBarSeries* barres(RevenusTab& tab)
{
    return static_cast<QStackedBarSeries*>(tab.findChild<QChartView*>("graphiqueBarres")->chart()->series().first());
}

// Lets the layouts settle and the charts' 150 ms animations end, then saves the PNG.
void capturerStable(QWidget* tab, const QString& nom)
{
    QTest::qWait(250);
    capturer(tab, nom);
}

// Whether section i is drawn larger, by the copy of it above the ring.
bool agrandie(RevenusTab& tab, int i)
{
    auto* dessus = static_cast<QPieSeries*>(tab.findChild<QChartView*>("anneauModes")->chart()->series().at(1));
    return dessus->slices().at(i)->color().alpha() == 255;
}

bool montre(QWidget* tab, const char* nom)
{
    auto* w = tab->findChild<QWidget*>(QString::fromLatin1(nom));
    return w && !w->isHidden();
}

// Every size and theme of a state, as PNGs; in the dark theme, no text left in the light
// theme's primary.
template <class Tab>
void capturerPartout(Tab& tab, const char* etat)
{
    for (bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        for (int largeur : {700, 1280}) {
            tab.resize(largeur, 900);
            capturerStable(&tab, QStringLiteral("%1_%2_%3").arg(QLatin1String(etat)).arg(largeur).arg(sombre ? "sombre" : "clair"));
            if (sombre) {
                EXPECT_EQ(couleurs_sombres::textesEnPrimaireClair(&tab), QStringList()) << etat << " " << largeur;
            }
        }
    }
    AppTheme::appliquer(false);
}

} // namespace

TEST(RevenusTabTest, ResumeModesEtAnneau)
{
    RevenusTab tab;
    tab.resize(1280, 900);
    tab.show();
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 3), troisModes, false);
    EXPECT_EQ(page(&tab), "contenuRevenus");
    EXPECT_EQ(tab.findChild<QLabel*>("totalEncaisse")->text(), Formatters::montant(95000));
    EXPECT_EQ(tab.findChild<QLabel*>("detailResume")->text(), QString::fromUtf8("3 jour(s) · 5 ventes"));
    EXPECT_EQ(tab.findChild<QLabel*>("moyenneJour")->text(), Formatters::montant(95000.0 / 3));
    EXPECT_TRUE(montre(&tab, "blocMoyenne"));
    EXPECT_EQ(textes(&tab, "libelleMode"),
              (QStringList{"Espèces", "Mobile Money", "Crédit", "Espèces", "Mobile Money", "Crédit"}));
    EXPECT_EQ(textes(&tab, "partMode"), (QStringList{"63.2%", "31.6%", "5.3%"}));
    EXPECT_EQ(textes(&tab, "nbMode"), (QStringList{"3 vente(s)", "1 vente(s)", "1 vente(s)"}));
    EXPECT_EQ(textes(&tab, "montantMode").first(), Formatters::montant(60000));

    // The page hands the same lists at its load's start and end: nothing is made again.
    QLabel* premier = tab.findChild<QLabel*>("libelleMode");
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 3), troisModes, true);
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 3), troisModes, false);
    EXPECT_EQ(tab.findChild<QLabel*>("libelleMode"), premier);

    // The ring: shares from 8 % written as whole numbers, nothing below; no mode's name.
    QPieSeries* serie = anneau(tab);
    ASSERT_EQ(serie->count(), 3);
    EXPECT_EQ(serie->slices().at(0)->label(), "63%");
    EXPECT_TRUE(serie->slices().at(0)->isLabelVisible());
    EXPECT_EQ(serie->slices().at(1)->label(), "32%");
    EXPECT_FALSE(serie->slices().at(2)->isLabelVisible());
    EXPECT_EQ(serie->slices().at(2)->color(), roleCouleur(RoleCouleur::credit).texte);
    EXPECT_EQ(serie->slices().at(0)->labelColor(), AppTheme::texteSur(serie->slices().at(0)->color()));

    // The section pointed at grows, and stays so when the page hands new lists.
    EXPECT_EQ(tab.sectionSurvolee(), -1);
    Q_EMIT serie->slices().at(1)->hovered(true);
    EXPECT_EQ(tab.sectionSurvolee(), 1);
    EXPECT_TRUE(agrandie(tab, 1));
    EXPECT_FALSE(agrandie(tab, 0));
    capturerStable(&tab, "revenus_anneau_survol");
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 4), {{"especes", 10, 1}, {"carte", 30, 1}}, false);
    serie = anneau(tab);
    EXPECT_EQ(tab.sectionSurvolee(), 1);
    EXPECT_TRUE(agrandie(tab, 1));
    EXPECT_FALSE(agrandie(tab, 0));
    // Lines made again on a shown tab are shown too.
    const auto lignes = tab.findChildren<QLabel*>("libelleMode");
    ASSERT_EQ(lignes.size(), 4);
    for (QLabel* l : lignes) EXPECT_TRUE(l->isVisible()) << l->text().toStdString();
    // A list too short for that section keeps the index for the next one.
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 4), {{"especes", 10, 1}}, false);
    EXPECT_EQ(tab.sectionSurvolee(), 1);
    EXPECT_FALSE(agrandie(tab, 0));
    // The larger copies cover the ring: they take the pointer too.
    auto* dessus = static_cast<QPieSeries*>(tab.findChild<QChartView*>("anneauModes")->chart()->series().at(1));
    Q_EMIT dessus->slices().at(0)->hovered(true);
    EXPECT_EQ(tab.sectionSurvolee(), 0);
    EXPECT_TRUE(agrandie(tab, 0));
    // The pointer leaves: the section goes back to its size.
    Q_EMIT dessus->slices().at(0)->hovered(false);
    EXPECT_EQ(tab.sectionSurvolee(), -1);
    EXPECT_FALSE(agrandie(tab, 0));
}

// A mode whose refunds exceed what it took in: 0 % beside its amount; the ring and the shares
// are over what was received, never above 100 % or below 0.
TEST(RevenusTabTest, PartsSurCeQuiAEteRecu)
{
    RevenusTab tab;
    tab.resize(1280, 900);
    tab.show();
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 3), {{"especes", 125000, 5}, {"mobile", -25000, 2}}, false);
    EXPECT_EQ(tab.findChild<QLabel*>("totalEncaisse")->text(), Formatters::montant(100000));
    EXPECT_EQ(textes(&tab, "partMode"), (QStringList{"100.0%", "0.0%"}));
    EXPECT_EQ(textes(&tab, "montantMode"), (QStringList{Formatters::montant(125000), Formatters::montant(-25000)}));
    QPieSeries* serie = anneau(tab);
    ASSERT_EQ(serie->count(), 2);
    EXPECT_EQ(serie->slices().at(0)->label(), "100%");
    EXPECT_FALSE(serie->slices().at(1)->isLabelVisible());
    EXPECT_DOUBLE_EQ(serie->slices().at(1)->value(), 0);
    capturerStable(&tab, "revenus_parts_remboursements");
}

// Pointed at, then left: no section stays larger; from one section to the next, the new one
// grows even when the old one's leaving comes after.
TEST(RevenusTabTest, AnneauQuitte)
{
    RevenusTab tab;
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 3), troisModes, false);
    QPieSeries* serie = anneau(tab);
    Q_EMIT serie->slices().at(2)->hovered(true);
    EXPECT_TRUE(agrandie(tab, 2));
    Q_EMIT serie->slices().at(2)->hovered(false);
    EXPECT_EQ(tab.sectionSurvolee(), -1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(agrandie(tab, i)) << i;

    Q_EMIT serie->slices().at(0)->hovered(true);
    Q_EMIT serie->slices().at(1)->hovered(true);
    Q_EMIT serie->slices().at(0)->hovered(false);
    EXPECT_EQ(tab.sectionSurvolee(), 1);
    EXPECT_TRUE(agrandie(tab, 1));
    EXPECT_FALSE(agrandie(tab, 0));
}

TEST(RevenusTabTest, NomDeModeTelQuel)
{
    RevenusTab tab;
    const QString nom = QStringLiteral("<b>x</b>");
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 2), {{nom, 1000, 1}}, false);
    const auto libelles = tab.findChildren<QLabel*>("libelleMode");
    ASSERT_EQ(libelles.size(), 2);
    for (QLabel* l : libelles) {
        EXPECT_EQ(l->text(), nom);
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    for (QPieSlice* tranche : anneau(tab)->slices()) EXPECT_FALSE(tranche->label().contains(nom));
    tab.resize(700, 600);
    tab.show();
    capturerStable(&tab, "revenus_nom_balise");
}

TEST(RevenusTabTest, BarresParJourEtParSemaine)
{
    RevenusTab tab;
    tab.resize(1280, 900);
    tab.show();
    const QList<StatCaveJour> trente = joursDeVente(QDate(2026, 3, 1), 30);
    tab.setDonnees(trente, troisModes, false);
    QStackedBarSeries* serie = barres(tab);
    ASSERT_EQ(serie->barSets().size(), 2);
    // Every bar but the last at 45 %, the last one alone in full colour.
    QBarSet* anciens = serie->barSets().at(0);
    QBarSet* dernier = serie->barSets().at(1);
    ASSERT_EQ(anciens->count(), 30);
    EXPECT_DOUBLE_EQ(anciens->at(0), trente.at(0).caTtc());
    EXPECT_DOUBLE_EQ(anciens->at(29), 0);
    EXPECT_DOUBLE_EQ(dernier->at(29), trente.at(29).caTtc());
    EXPECT_DOUBLE_EQ(dernier->at(0), 0);
    EXPECT_NEAR(anciens->color().alphaF(), 0.45, 0.01);
    EXPECT_EQ(dernier->color().alpha(), 255);
    QChart* graphe = tab.findChild<QChartView*>("graphiqueBarres")->chart();
    ATTENDRE(graphe->plotArea().width() > 0);
    EXPECT_NEAR(serie->barWidth() * graphe->plotArea().width() / 30, 10, 0.5);

    // The amount of a bar in its tooltip.
    auto* infobulle = tab.findChild<QLabel*>("infobulleBarre");
    Q_EMIT serie->hovered(true, 3, anciens);
    EXPECT_TRUE(infobulle->isVisible());
    EXPECT_EQ(infobulle->text(), Formatters::montant(trente.at(3).caTtc()));
    capturerStable(&tab, "revenus_barres_infobulle");
    Q_EMIT serie->hovered(false, 3, anciens);
    EXPECT_FALSE(infobulle->isVisible());

    // 1 to 31 January: five weekly bars, 20 wide.
    tab.setDonnees(joursDeVente(QDate(2026, 1, 1), 31), troisModes, false);
    serie = barres(tab);
    ASSERT_EQ(serie->barSets().at(0)->count(), 5);
    ATTENDRE(std::abs(serie->barWidth() * graphe->plotArea().width() / 5 - 20) < 0.5);
    capturerStable(&tab, "revenus_semaines");
}

TEST(RevenusTabTest, EtatsSansDonnees)
{
    RevenusTab tab;
    tab.resize(700, 900);
    tab.show();
    // Nothing at all: a total of 0, no mean, no modes, no chart.
    tab.setDonnees({}, {}, false);
    EXPECT_EQ(page(&tab), "contenuRevenus");
    EXPECT_EQ(tab.findChild<QLabel*>("totalEncaisse")->text(), Formatters::montant(0));
    EXPECT_EQ(tab.findChild<QLabel*>("detailResume")->text(), QString::fromUtf8("0 jour(s) · 0 ventes"));
    EXPECT_FALSE(montre(&tab, "blocMoyenne"));
    EXPECT_FALSE(montre(&tab, "carteAnneau"));
    EXPECT_FALSE(montre(&tab, "carteBarres"));
    capturerPartout(tab, "revenus_vide");

    // Loading with no days yet: the ring alone.
    tab.setDonnees({}, troisModes, true);
    EXPECT_EQ(page(&tab), "chargementRevenus");
    capturerPartout(tab, "revenus_chargement");

    // One day: summary and modes, no chart; a reload keeps what is shown.
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 1), troisModes, false);
    EXPECT_TRUE(montre(&tab, "carteAnneau"));
    EXPECT_FALSE(montre(&tab, "carteBarres"));
    tab.setDonnees(joursDeVente(QDate(2026, 3, 1), 1), troisModes, true);
    EXPECT_EQ(page(&tab), "contenuRevenus");

    tab.setDonnees(joursDeVente(QDate(2026, 2, 1), 45), troisModes, false);
    EXPECT_TRUE(montre(&tab, "carteBarres"));
    capturerPartout(tab, "revenus_chiffres");
}

TEST(TopProduitsTabTest, Tableau)
{
    TopProduitsTab tab;
    tab.resize(1280, 900);
    tab.show();
    const QString balise = QStringLiteral("<b>x</b>");
    tab.setDonnees({{"Castel 65cl", QString::fromUtf8("Bière"), 120, 60000},
                    {balise, "Vins", 3.5, 30000},
                    {"Eau Tangui", "eau", 3.0, 20000},
                    {"Coca", "", 2, 10000}},
                   false);
    EXPECT_EQ(page(&tab), "tableauTop");
    EXPECT_EQ(tab.findChild<QLabel*>("legendeTop")->text(), "TOP 4 PRODUITS");
    EXPECT_EQ(tab.findChild<QLabel*>("libelleTotalTop")->text(), "TOTAL TOP 4");
    EXPECT_EQ(tab.findChild<QLabel*>("totalTop")->text(), Formatters::montant(120000));
    EXPECT_EQ(textes(&tab, "partProduit"), (QStringList{"50.0 %", "25.0 %", "16.7 %", "8.3 %"}));
    EXPECT_EQ(textes(&tab, "qteProduit"), (QStringList{"120", "3.5", "3", "2"}));
    EXPECT_EQ(textes(&tab, "categorieProduit"), (QStringList{QString::fromUtf8("Bière"), "Vins", "eau"}));
    const auto montants = tab.findChildren<QLabel*>("caProduit");
    ASSERT_EQ(montants.size(), 4);
    // A beer's amount in the beer's series, as it reads on the light cards.
    EXPECT_TRUE(montants.at(0)->styleSheet().contains(serieCouleur(AppTheme::light(), *RevenusRegles::serieCategorie("bière")).texte.name()))
        << montants.at(0)->styleSheet().toStdString();
    // A category without a colour of its own: the theme's primary for text, so is the total.
    for (QLabel* l : {montants.at(1), montants.at(3), tab.findChild<QLabel*>("totalTop")}) {
        l->ensurePolished();
        EXPECT_EQ(l->palette().color(QPalette::WindowText), AppTheme::light().primaireTexte) << l->text().toStdString();
    }
    EXPECT_EQ(montants.at(2)->text(), Formatters::montant(20000));

    // Names and categories from the database as typed, never as markup.
    const auto noms = tab.findChildren<QLabel*>("nomProduit");
    ASSERT_EQ(noms.size(), 4);
    ASSERT_NE(dynamic_cast<NomCoupe*>(noms.at(1)), nullptr);
    EXPECT_EQ(static_cast<NomCoupe*>(noms.at(1))->nom(), balise);
    EXPECT_EQ(noms.at(1)->text(), balise);
    for (QLabel* l : noms) EXPECT_EQ(l->textFormat(), Qt::PlainText);
    for (QLabel* l : tab.findChildren<QLabel*>("categorieProduit")) EXPECT_EQ(l->textFormat(), Qt::PlainText);
    capturerPartout(tab, "top_produits");

    // A new list on the shown table: its lines are shown.
    tab.setDonnees({{"Castel", "", 1, 100}, {"Coca", "", 1, 50}}, false);
    const auto lignes = tab.findChildren<QWidget*>("ligneProduit");
    ASSERT_EQ(lignes.size(), 2);
    for (QWidget* l : lignes) EXPECT_TRUE(l->isVisible());

    // A reload keeps the table until its list comes; then a period without sales.
    tab.setDonnees({}, true);
    EXPECT_EQ(page(&tab), "tableauTop");
    tab.setDonnees({}, false);
    EXPECT_EQ(page(&tab), "videTop");
    EXPECT_EQ(tab.findChild<QLabel*>("messageVide")->text(), QString::fromUtf8("Aucune vente sur cette période"));
    capturerPartout(tab, "top_produits_vide");
}

// A divider between two products, none under the header; the total line under its own rule.
TEST(TopProduitsTabTest, Separateurs)
{
    TopProduitsTab tab;
    tab.resize(900, 700);
    tab.show();
    for (int n : {1, 3}) {
        QList<StatProduit> produits;
        for (int i = 0; i < n; ++i) produits.append(StatProduit(QStringLiteral("P%1").arg(i), QString(), 1, 100.0 * (n - i)));
        tab.setDonnees(produits, false);
        QLayout* lignes = tab.findChild<QWidget*>("enteteTop")->parentWidget()->layout();
        QStringList ordre;
        for (int i = 0; i < lignes->count(); ++i) ordre.append(lignes->itemAt(i)->widget()->objectName());
        QStringList attendu{"enteteTop", "ligneProduit"};
        for (int i = 1; i < n; ++i) attendu << "separateurTop" << "ligneProduit";
        attendu << "separateurPied" << "piedTop";
        EXPECT_EQ(ordre, attendu) << n;
    }
}

// Both tabs keep 16 px between their edge and their cards.
TEST(TopProduitsTabTest, MargesDesOnglets)
{
    RevenusTab revenus;
    revenus.resize(700, 900);
    revenus.show();
    revenus.setDonnees(joursDeVente(QDate(2026, 3, 1), 3), troisModes, false);
    TopProduitsTab top;
    top.resize(700, 900);
    top.show();
    top.setDonnees({{"Castel", "", 1, 100}}, false);
    QApplication::processEvents();
    for (QWidget* premier : {revenus.findChild<QWidget*>("carteResume"), top.findChild<QWidget*>("legendeTop")}) {
        const QPoint coin = premier->mapTo(premier->window(), QPoint(0, 0));
        EXPECT_EQ(coin, QPoint(16, 16)) << premier->objectName().toStdString();
    }
}

// The categories' amounts and the three medals take their colours from the theme in force and
// follow a change of it: a beer's amount in the beer's series, each trophy in its medal's text
// colour (what reads on the cards); a PNG in each theme.
TEST(TopProduitsTabTest, SeriesEtMedaillesDansLesDeuxThemes)
{
    AppTheme::appliquer(false);
    TopProduitsTab tab;
    tab.resize(900, 700);
    tab.show();
    tab.setDonnees({{"Castel 65cl", QString::fromUtf8("Bière"), 120, 60000},
                    {"Eau Tangui", "eau", 30, 20000},
                    {"Coca", "", 20, 10000},
                    {"Fanta", "", 10, 5000}},
                   false);
    const auto montants = tab.findChildren<QLabel*>("caProduit");
    const auto badges = tab.findChildren<QWidget*>("rangBadge");
    ASSERT_EQ(montants.size(), 4);
    ASSERT_EQ(badges.size(), 4);
    const RoleCouleur medailles[] = {RoleCouleur::medailleOr, RoleCouleur::medailleArgent, RoleCouleur::medailleBronze};
    for (const bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        QApplication::processEvents();
        const AppTheme& t = AppTheme::courant();
        const QString theme = sombre ? QStringLiteral("sombre") : QStringLiteral("clair");
        EXPECT_TRUE(montants.at(0)->styleSheet().contains(serieCouleur(t, 3).texte.name())) << theme.toStdString();
        for (int i = 0; i < 3; ++i) {
            const QImage image = badges.at(i)->grab().toImage();
            const QRgb metal = roleCouleur(t, medailles[i]).texte.rgb();
            bool trouve = false;
            for (int y = 0; y < image.height() && !trouve; ++y)
                for (int x = 0; x < image.width() && !trouve; ++x)
                    trouve = image.pixelColor(x, y).rgb() == metal;
            EXPECT_TRUE(trouve) << "rang " << i + 1 << " " << theme.toStdString();
        }
        capturerStable(&tab, QStringLiteral("top_produits_medailles_") + theme);
    }
    AppTheme::appliquer(false);
}

TEST(TopProduitsTabTest, UnSeulProduitEtChargement)
{
    TopProduitsTab tab;
    tab.resize(700, 600);
    tab.show();
    tab.setDonnees({}, true);
    EXPECT_EQ(page(&tab), "chargementTop");
    capturerPartout(tab, "top_produits_chargement");

    tab.setDonnees({{"Castel", QString::fromUtf8("Bière"), 1, 1500}}, false);
    EXPECT_EQ(tab.findChild<QLabel*>("legendeTop")->text(), "TOP 1 PRODUITS");
    EXPECT_EQ(tab.findChild<QLabel*>("libelleTotalTop")->text(), "TOTAL TOP 1");
    EXPECT_EQ(textes(&tab, "partProduit"), QStringList{"100.0 %"});
    auto* barre = tab.findChild<QWidget*>("barreProduit");
    ASSERT_NE(barre, nullptr);
    EXPECT_DOUBLE_EQ(barre->property("fraction").toDouble(), 1.0);
    EXPECT_EQ(tab.findChild<QWidget*>("rangBadge")->property("rang").toInt(), 1);
    capturerStable(&tab, "top_produits_un");
    // The trophy's badge paints the gold medal's colour over its whole box: the rank's first
    // pixels read it.
    const QImage image = tab.findChild<QWidget*>("rangBadge")->grab().toImage();
    const QRgb or_ = roleCouleur(RoleCouleur::medailleOr).texte.rgb();
    bool trouve = false;
    for (int y = 0; y < image.height() && !trouve; ++y)
        for (int x = 0; x < image.width() && !trouve; ++x)
            trouve = image.pixelColor(x, y).rgb() == or_;
    EXPECT_TRUE(trouve);
}
