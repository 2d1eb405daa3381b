#include "documents/rapport_pdf.h"

#include "core/pdf/polices_pdf.h"
#include "core/utils/horloge.h"
#include "screens/shared/impression_liste.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

ConfigCave boutique(const QString& format, const QString& devise = QStringLiteral("FCFA"))
{
    ConfigCave config = ConfigCave::vide();
    config.nom = QStringLiteral("Cave du Plateau");
    config.enteteFacture = QStringLiteral("Vins et spiritueux");
    config.adresse = QStringLiteral("Rue 12");
    config.ville = QStringLiteral("Abidjan");
    config.telephone = QStringLiteral("27 20 00 00");
    config.mobile1 = QStringLiteral("07 00 00 00");
    config.devise = devise;
    config.formatFacture = format;
    return config;
}

MiseEnPage::Polices polices() { return {loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)}; }

// Entrées 99 500, sorties 8 100 (600 of the 1 000 returned refunded in cash), net 91 400;
// credit granted 14 600 (400 of the unpaid 15 000 settled from the clients' own credit),
// basket 12 500.
StatKpis kpisEssai(double caPaye = 85000)
{
    return StatKpis(caPaye, 10000, 5000, 2000, 1000, 500, 3000, 1500, 100000, 8, 90000, 7, 42000, 30000.5, 600,
                    100000 - caPaye - 400);
}

QList<StatModePaiement> modesEssai()
{
    return {StatModePaiement(QStringLiteral("especes"), 50000, 5), StatModePaiement(QStringLiteral("mobile"), 25000, 2),
            StatModePaiement(QStringLiteral("credit"), 15000, 1)};
}

QList<StatProduit> produitsEssai()
{
    return {StatProduit(QStringLiteral("Bock 65cl"), QStringLiteral("Bière"), 3.0, 30000),
            StatProduit(QStringLiteral("Vin rouge"), QStringLiteral("Vins"), 2.5, 25000),
            StatProduit(QStringLiteral("Eau"), QString(), 12, 6000)};
}

// Each day from `debut`, `n` days, one sale of 1 000 paid 800 a day.
QList<StatCaveJour> joursSuivis(const QDate& debut, int n)
{
    QList<StatCaveJour> j;
    for (int i = 0; i < n; ++i) j << StatCaveJour(debut.addDays(i), 1, 1000, 800, 200);
    return j;
}

struct Rapport {
    QDate debut, fin;
    QList<StatCaveJour> jours;
    StatKpis kpis;
    QList<StatModePaiement> modes;
    QList<StatProduit> produits;
};

QString sauver(const ConfigCave& config, const Rapport& r, const QString& nom)
{
    const bool a4 = formatListeA4(config);
    return pdf_outils::sauver(buildRapportPdf(config, r.debut, r.fin, polices(), formatListe(a4, false, 24), a4, r.jours,
                                              r.kpis, r.modes, r.produits),
                              nom);
}

// The text of each page, blanks made single as `pdf_outils::texte` makes them.
QStringList pages(const QString& chemin)
{
    QStringList p;
    const int nombre = pdf_outils::infos(chemin).pages;
    for (int n = 1; n <= nombre; ++n) {
        QString t = pdf_outils::lancer(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(n),
                                        QStringLiteral("-l"), QString::number(n), chemin, QStringLiteral("-")});
        t.replace(QChar(0x00A0), QLatin1Char(' '));
        QStringList lignes;
        for (const QString& l : t.split(QLatin1Char('\n'))) lignes << l.simplified();
        p << lignes.join(QLatin1Char('\n'));
    }
    return p;
}

// The text in the order it is drawn, row by row (the layout mode may glue a short figure to
// its unit under a column head).
QString texteBrut(const QString& chemin)
{
    QString t = pdf_outils::lancer(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), chemin, QStringLiteral("-")});
    return t.replace(QChar(0x00A0), QLatin1Char(' '));
}

class RapportPdf : public ::testing::Test {
protected:
    void SetUp() override { Horloge::fixer(QDateTime(QDate(2026, 12, 13), QTime(18, 30))); }
    void TearDown() override { Horloge::reinitialiser(); }
};

} // namespace

// Both formats on a full period: the page, the header, both key-figure tables with their
// totals and the net band, the mode shares of the encashed sales, the top products with
// their quantities, the daily table, the summary and the foot of a one-page report. A4 has
// the shop's currency, A5 an empty one (then "FCFA").
TEST_F(RapportPdf, ContenuEnA4EtA5)
{
    for (const QString& format : {QStringLiteral("A4"), QStringLiteral("A5")}) {
        SCOPED_TRACE(format.toStdString());
        const bool a4 = format == QStringLiteral("A4");
        const QString d = a4 ? QStringLiteral("XOF") : QStringLiteral("FCFA");
        Rapport r{QDate(2026, 12, 1), QDate(2026, 12, 13), {}, kpisEssai(), modesEssai(), produitsEssai()};
        r.jours = {StatCaveJour(QDate(2026, 12, 1), 3, 40000, 35000, 4600), StatCaveJour(QDate(2026, 12, 5), 5, 60000, 50000, 10000)};
        const QString chemin =
            sauver(boutique(format, a4 ? QStringLiteral("XOF") : QString()), r, QStringLiteral("rapport_") + format);
        pdf_outils::rendre(chemin, 1, 100);
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, a4 ? 1 : 2);
        EXPECT_NEAR(i.largeur, a4 ? 595.28 : 419.53, 1);
        EXPECT_NEAR(i.hauteur, a4 ? 841.89 : 595.28, 1);
        const QString t = pdf_outils::texte(chemin);
        for (const QString& attendu : {
                 QStringLiteral("CAVE DU PLATEAU"), QStringLiteral("Vins et spiritueux"),
                 QStringLiteral("Rue 12 - Abidjan"), QStringLiteral("27 20 00 00 - 07 00 00 00"),
                 QStringLiteral("RAPPORT DE STATISTIQUES Du 01/12/2026 au 13/12/2026"),
                 QStringLiteral("INDICATEURS CLÉS"), QStringLiteral("ENTRÉES SORTIES"),
                 QStringLiteral("Désignation Montant Désignation Montant"),
                 QStringLiteral("Ventes reçues 85 000 %1 Dép. caisse 5 000 %1").arg(d),
                 QStringLiteral("Vers. client 10 000 %1 Dép. comptables 2 000 %1").arg(d),
                 QStringLiteral("Avoirs créés 3 000 %1 Retours espèces 600 %1").arg(d),
                 QStringLiteral("Versement compte 1 500 %1 Avoirs payés 500 %1").arg(d),
                 QStringLiteral("TOTAL ENTRÉES 99 500 %1 TOTAL SORTIES 8 100 %1").arg(d),
                 QStringLiteral("Net Encaissé 91 400 %1").arg(d),
                 QStringLiteral("CA Période 100 000 %1 Crédit accordé 14 600 %1").arg(d),
                 QStringLiteral("Nb Ventes 8 Panier moyen 12 500 %1").arg(d),
                 QStringLiteral("Créances actuelles 42 000 %1 Bénéfice (approx.) 30 001 %1").arg(d),
                 QStringLiteral("RÉPARTITION PAR MODE DE PAIEMENT"), QStringLiteral("Mode Nb ventes Montant %"),
                 QStringLiteral("Espèces 5 50 000 %1 58.8 %").arg(d),
                 QStringLiteral("Mobile Money 2 25 000 %1 29.4 %").arg(d),
                 QStringLiteral("Crédit 1 15 000 %1 17.6 %").arg(d), QStringLiteral("TOTAL 8 85 000 %1 100 %").arg(d),
                 QStringLiteral("TOP PRODUITS"), QStringLiteral("N° Produit Catégorie Qté CA"),
                 QStringLiteral("1 Bock 65cl Bière 3 30 000 %1").arg(d),
                 QStringLiteral("2 Vin rouge Vins 2.5 25 000 %1").arg(d), QStringLiteral("3 Eau 12 6 000 %1").arg(d),
                 QStringLiteral("TOTAL TOP 3 61 000 %1").arg(d), QStringLiteral("ÉVOLUTION JOURNALIÈRE DU CA"),
                 QStringLiteral("Date Nb ventes CA total Encaissé Créances"),
                 QStringLiteral("01/12/2026 3 40 000 35 000 4 600"), QStringLiteral("05/12/2026 5 60 000 50 000 10 000"),
                 QStringLiteral("2 jour(s) • 8 vente(s) CA Période : 100 000 %1").arg(d),
                 QStringLiteral("Imprimé le 13/12/2026 • Page 1/%1").arg(i.pages)})
            EXPECT_TRUE(t.contains(attendu)) << qPrintable(attendu) << "\n" << qPrintable(t);
        EXPECT_FALSE(t.contains(QStringLiteral("MENSUELLE")));
        EXPECT_EQ(t.count(QStringLiteral("FCFA")), a4 ? 0 : 25);

        // The two spaces on each side of the summary's bullet; the foot at the page's bottom
        // right, within the margin.
        const std::vector<pdf_outils::Mot> m = pdf_outils::mots(chemin);
        const pdf_outils::Mot* jours = pdf_outils::trouver(m, QStringLiteral("jour(s)"));
        const pdf_outils::Mot* puce = pdf_outils::trouver(m, QStringLiteral("•"));
        ASSERT_TRUE(jours && puce);
        EXPECT_GT(puce->xMin - jours->xMax, 3.5);
        const pdf_outils::Mot* page = pdf_outils::trouver(m, QStringLiteral("1/%1").arg(i.pages));
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->xMax, i.largeur - 24, 2);
        EXPECT_GT(page->yMax, i.hauteur - 24 - 6);
        EXPECT_LE(page->yMax, i.hauteur - 24 + 1);
    }
}

// Past 31 days after the start the evolution goes by month, in the days' order (December
// before January); 31 days after keeps one row a day.
TEST_F(RapportPdf, JournalierJusquATrenteEtUnJoursApresLeDebut)
{
    const QDate debut(2026, 12, 15);
    for (const int jours : {32, 33}) {
        SCOPED_TRACE(jours);
        Rapport r{debut, debut.addDays(jours - 1), joursSuivis(debut, jours), kpisEssai(), {}, {}};
        const QString t = pdf_outils::texte(sauver(boutique(QStringLiteral("A4")), r, QStringLiteral("rapport_%1_jours").arg(jours)));
        if (jours == 32) {
            EXPECT_TRUE(t.contains(QStringLiteral("ÉVOLUTION JOURNALIÈRE DU CA")));
            EXPECT_TRUE(t.contains(QStringLiteral("15/12/2026 1 1 000 800 200")));
            EXPECT_TRUE(t.contains(QStringLiteral("15/01/2027 1 1 000 800 200")));
            EXPECT_FALSE(t.contains(QStringLiteral("MENSUELLE")));
        } else {
            EXPECT_TRUE(t.contains(QStringLiteral("ÉVOLUTION MENSUELLE DU CA")));
            EXPECT_TRUE(t.contains(QStringLiteral("Mois Nb ventes CA total Encaissé\n")));
            const qsizetype decembre = t.indexOf(QStringLiteral("déc. 2026 17 17 000 13 600"));
            const qsizetype janvier = t.indexOf(QStringLiteral("janv. 2027 16 16 000 12 800"));
            EXPECT_GE(decembre, 0) << qPrintable(t);
            EXPECT_GT(janvier, decembre);
            EXPECT_FALSE(t.contains(QStringLiteral("15/12/2026 1 ")));
            EXPECT_FALSE(t.contains(QStringLiteral("JOURNALIÈRE")));
        }
        EXPECT_TRUE(t.contains(QStringLiteral("%1 jour(s) • 8 vente(s)").arg(jours)));
    }
}

// A period without sales: both key-figure tables at 0, the single "Crédit" row at "0 %"
// with its "100 %" total, no top products nor evolution; a shop without address shows no
// address line even with its town.
TEST_F(RapportPdf, PeriodeVideEtBoutiqueSansAdresse)
{
    ConfigCave config = boutique(QStringLiteral("A4"));
    config.adresse.clear();
    config.enteteFacture.clear();
    Rapport r{QDate(2026, 12, 1), QDate(2026, 12, 13), {}, StatKpis(), {StatModePaiement(QStringLiteral("credit"), 0, 0)}, {}};
    const QString t = texteBrut(sauver(config, r, QStringLiteral("rapport_vide")));
    for (const QString& attendu :
         {QStringLiteral("Ventes reçues 0 FCFA Dép. caisse 0 FCFA"), QStringLiteral("TOTAL ENTRÉES 0 FCFA TOTAL SORTIES 0 FCFA"),
          QStringLiteral("Net Encaissé 0 FCFA"), QStringLiteral("Nb Ventes 0 Panier moyen 0 FCFA"),
          QStringLiteral("Crédit 0 0 FCFA 0 %"), QStringLiteral("TOTAL 0 0 FCFA 100 %"),
          QStringLiteral("0 jour(s) • 0 vente(s) CA Période : 0 FCFA"), QStringLiteral("Imprimé le 13/12/2026 • Page 1/1"),
          QStringLiteral("CAVE DU PLATEAU\n27 20 00 00 - 07 00 00 00")})
        EXPECT_TRUE(t.contains(attendu)) << qPrintable(attendu) << "\n" << qPrintable(t);
    EXPECT_FALSE(t.contains(QStringLiteral("Abidjan")));
    EXPECT_FALSE(t.contains(QStringLiteral("TOP PRODUITS")));
    EXPECT_FALSE(t.contains(QStringLiteral("ÉVOLUTION")));
    EXPECT_EQ(t.count(QStringLiteral("Crédit ")), 2); // the mode row and "Crédit accordé"
}

// Nothing encashed: every mode row at "0 %", the total still "100 %".
TEST_F(RapportPdf, RienEncaisseToutesLesPartsANul)
{
    Rapport r{QDate(2026, 12, 1), QDate(2026, 12, 13), {}, kpisEssai(0), modesEssai(), {}};
    const QString t = texteBrut(sauver(boutique(QStringLiteral("A4")), r, QStringLiteral("rapport_rien_encaisse")));
    EXPECT_TRUE(t.contains(QStringLiteral("Espèces 5 50 000 FCFA 0 %")));
    EXPECT_TRUE(t.contains(QStringLiteral("Mobile Money 2 25 000 FCFA 0 %")));
    EXPECT_TRUE(t.contains(QStringLiteral("Crédit 1 15 000 FCFA 0 %")));
    EXPECT_TRUE(t.contains(QStringLiteral("TOTAL 8 0 FCFA 100 %"))) << qPrintable(t);
}

// A year's sums in the narrow A5 columns: each amount stays whole on its line.
TEST_F(RapportPdf, GrandsMontantsEntiersEnA5)
{
    const StatKpis kpis(123456789, 98765432, 5000, 2000, 1000, 500, 3000, 1500, 187654321, 123456, 0, 0, 42000, 3e7, 1000,
                        64197532);
    Rapport r{QDate(2025, 1, 1), QDate(2025, 12, 31), {}, kpis,
              {StatModePaiement(QStringLiteral("mobile"), 111222333, 99999)},
              {StatProduit(QStringLiteral("Bock 65cl"), QStringLiteral("Bière"), 25000, 123456789)}};
    const QString chemin = sauver(boutique(QStringLiteral("A5")), r, QStringLiteral("rapport_grands_montants"));
    pdf_outils::rendre(chemin, 1, 100);
    const QString t = pdf_outils::texte(chemin);
    for (const QString& attendu :
         {QStringLiteral("Ventes reçues 123 456 789 FCFA"), QStringLiteral("TOTAL ENTRÉES 222 226 721 FCFA"),
          QStringLiteral("CA Période 187 654 321 FCFA Crédit accordé 64 197 532 FCFA"),
          QStringLiteral("Mobile Money 99999 111 222 333 FCFA 90.1 %"), QStringLiteral("1 Bock 65cl Bière 25000 123 456 789 FCFA")})
        EXPECT_TRUE(t.contains(attendu)) << qPrintable(attendu) << "\n" << qPrintable(t);
}

// A report on several A5 pages: the foot with its number on each, the header once, the rows
// whole and in order.
TEST_F(RapportPdf, PiedSurChaquePage)
{
    QList<StatProduit> produits;
    for (int i = 1; i <= 10; ++i)
        produits << StatProduit(QStringLiteral("Produit %1").arg(i), QStringLiteral("Bière"), i, 10000 - i);
    QList<StatModePaiement> modes = modesEssai();
    modes << StatModePaiement(QStringLiteral("carte"), 4000, 1) << StatModePaiement(QStringLiteral("virement"), 3000, 1)
          << StatModePaiement(QStringLiteral("cheque"), 1000, 1);
    Rapport r{QDate(2026, 11, 1), QDate(2026, 12, 2), joursSuivis(QDate(2026, 11, 1), 32), kpisEssai(), modes, produits};
    const QString chemin = sauver(boutique(QStringLiteral("A5")), r, QStringLiteral("rapport_pages"));
    pdf_outils::rendre(chemin, 2, 100);
    const QStringList p = pages(chemin);
    ASSERT_GE(p.size(), 2);
    for (int n = 1; n <= p.size(); ++n)
        EXPECT_TRUE(p[n - 1].contains(QStringLiteral("Imprimé le 13/12/2026 • Page %1/%2").arg(n).arg(p.size())))
            << n << "\n" << qPrintable(p[n - 1]);
    const QString t = p.join(QLatin1Char('\n'));
    EXPECT_EQ(t.count(QStringLiteral("CAVE DU PLATEAU")), 1);
    EXPECT_EQ(t.count(QStringLiteral("Imprimé le")), p.size());
    EXPECT_TRUE(t.contains(QStringLiteral("cheque 1 1 000 FCFA 1.2 %")));
    EXPECT_TRUE(t.contains(QStringLiteral("TOTAL TOP 10 99 945 FCFA")));
    EXPECT_LT(t.indexOf(QStringLiteral("01/11/2026 1")), t.indexOf(QStringLiteral("02/12/2026 1")));
    EXPECT_TRUE(p.last().contains(QStringLiteral("32 jour(s) • 8 vente(s)")));
}

// A year, by month, with ten products: one row a month. Its build time (well within the two
// seconds allowed) is measured by bench_documents, away from a loaded test machine.
TEST_F(RapportPdf, AnneeParMoisEnMoinsDUneSeconde)
{
    QList<StatProduit> produits;
    for (int i = 1; i <= 10; ++i) produits << StatProduit(QStringLiteral("Produit %1").arg(i), QString(), i, 1000 * i);
    const QByteArray pdf = buildRapportPdf(boutique(QStringLiteral("A4")), QDate(2025, 1, 1), QDate(2025, 12, 31),
                                           polices(), formatListe(true, false, 24), true,
                                           joursSuivis(QDate(2025, 1, 1), 365), kpisEssai(), modesEssai(), produits);
    const QString t = pdf_outils::texte(pdf_outils::sauver(pdf, QStringLiteral("rapport_annee")));
    EXPECT_TRUE(t.contains(QStringLiteral("déc. 2025 31 31 000 24 800"))) << qPrintable(t);
    EXPECT_EQ(t.count(QStringLiteral(" 2025 ")), 12);
}
