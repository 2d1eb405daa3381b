#include "documents/historique_commandes_pdf.h"

#include "core/pdf/polices_pdf.h"
#include "screens/shared/impression_liste.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

ConfigCave boutique(const QString& format)
{
    ConfigCave config = ConfigCave::vide();
    config.nom = QStringLiteral("Cave du Plateau");
    config.adresse = QStringLiteral("Rue 12");
    config.ville = QStringLiteral("Abidjan");
    config.telephone = QStringLiteral("27 20 00 00");
    config.mobile1 = QStringLiteral("07 00 00 00");
    config.rccm = QStringLiteral("CI-ABJ-2020-B-1");
    config.formatFacture = format;
    return config;
}

MiseEnPage::Polices polices() { return {loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)}; }

// The text of each page, read as `pdf_outils::texte` reads the whole.
QStringList pages(const QString& chemin)
{
    QStringList p;
    const int nombre = pdf_outils::infos(chemin).pages;
    for (int n = 1; n <= nombre; ++n) {
        QString t = pdf_outils::lancer(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(n),
                                        QStringLiteral("-l"), QString::number(n), chemin, QStringLiteral("-")});
        t.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
        QStringList lignes;
        for (const QString& l : t.split(QLatin1Char('\n'))) lignes << l.simplified();
        p << lignes.join(QLatin1Char('\n'));
    }
    return p;
}

StockAppro commande(int id, const QString& date, const QString& statut, double total, const QString& fournisseur,
                    int lignes = 2)
{
    StockAppro a;
    a.id = id;
    a.date_commande = date;
    a.statut = statut;
    a.montant_total = total;
    a.fournisseur_nom = fournisseur;
    for (int i = 0; i < lignes; ++i) a.lignes << StockApproLigne{};
    return a;
}

ListeCommandesImprimee commandesEssai()
{
    ListeCommandesImprimee l;
    l.commandes = {commande(12, QStringLiteral("2026-03-14"), QStringLiteral("recu"), 15000, QStringLiteral("Brasserie Sud"), 3),
                   commande(1234567, QStringLiteral("2026-03-10"), QStringLiteral("annule"), 2500, QString()),
                   commande(9, QString(), QStringLiteral("en_attente"), 1000, QStringLiteral("Solibra")),
                   commande(8, QStringLiteral("hier"), QStringLiteral("partiel"), 500, QStringLiteral("Solibra"))};
    l.du = QDate(2026, 3, 1);
    l.au = QDate(2026, 3, 15);
    l.jour = QDate(2026, 3, 15);
    return l;
}

QString sauverCommandes(const ConfigCave& config, const ListeCommandesImprimee& liste, const QString& nom)
{
    const bool a4 = formatListeA4(config);
    return pdf_outils::sauver(construireHistoriqueCommandesPdf(config, polices(), formatListe(a4, false, 20), a4, liste), nom);
}

} // namespace

// Both formats: the page, the shop header, the filter line, padded numbers (a longer id
// whole), the dates ("—" without one, the printing day for an unreadable one), the statuses,
// and the totals row over every listed order, cancelled ones included.
TEST(HistoriqueCommandesPdf, ContenuEnA4EtA5)
{
    for (const QString& format : {QStringLiteral("A4"), QStringLiteral("A5")}) {
        SCOPED_TRACE(format.toStdString());
        ListeCommandesImprimee liste = commandesEssai();
        liste.statut = format == QStringLiteral("A4") ? QStringLiteral("tous") : QStringLiteral("annule");
        const QString chemin = sauverCommandes(boutique(format), liste, QStringLiteral("historique_commandes_") + format);
        pdf_outils::rendre(chemin, 1, 100);
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1);
        EXPECT_NEAR(i.largeur, format == QStringLiteral("A4") ? 595.28 : 419.53, 1);
        const QString t = pdf_outils::texte(chemin);
        EXPECT_TRUE(t.contains(QStringLiteral("CAVE DU PLATEAU"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("Rue 12 - Abidjan")));
        EXPECT_TRUE(t.contains(QStringLiteral("27 20 00 00 - 07 00 00 00")));
        EXPECT_TRUE(t.contains(QStringLiteral("HISTORIQUE DES COMMANDES")));
        EXPECT_TRUE(t.contains(QStringLiteral("Du 01/03/2026 • Au 15/03/2026"))) << qPrintable(t);
        EXPECT_EQ(t.contains(QStringLiteral("Au 15/03/2026 • Annulé")), format == QStringLiteral("A5"));
        EXPECT_TRUE(t.contains(QStringLiteral("BC-000012 14/03/2026 Brasserie Sud 3 15 000 Reçu"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("BC-1234567 10/03/2026 — 2 2 500 Annulé")));
        EXPECT_TRUE(t.contains(QStringLiteral("BC-000009 — Solibra 2 1 000 Commandé")));
        EXPECT_TRUE(t.contains(QStringLiteral("BC-000008 15/03/2026 Solibra 2 500 Partiel")));
        EXPECT_TRUE(t.contains(QStringLiteral("TOTAUX 4 commande(s) 19 000"))) << qPrintable(t);
        EXPECT_FALSE(t.contains(QStringLiteral("dernières")));
        EXPECT_FALSE(t.contains(QStringLiteral("Page")));
    }
}

// A load at its cap says that older orders may be missing, one order fewer does not; the
// rows run on over several pages under one shop header and one head row.
TEST(HistoriqueCommandesPdf, PlafondEtPagesSansEnteteRepete)
{
    EXPECT_EQ(compteCommandes(0, false), QStringLiteral("0 commande(s)"));
    for (const int n : {99, 100}) {
        SCOPED_TRACE(n);
        ListeCommandesImprimee liste = commandesEssai();
        liste.commandes.clear();
        for (int id = n; id >= 1; --id)
            liste.commandes << commande(id, QStringLiteral("2026-03-05"), QStringLiteral("recu"), 1000,
                                        QStringLiteral("Fournisseur %1").arg(id));
        liste.plafondAtteint = plafondCommandesAtteint(liste.commandes.size());
        const QString chemin = sauverCommandes(boutique(QStringLiteral("A4")), liste,
                                               QStringLiteral("historique_commandes_%1").arg(n));
        pdf_outils::rendre(chemin, 2, 100);
        const QStringList p = pages(chemin);
        EXPECT_GT(p.size(), 2);
        const QString t = p.join(QLatin1Char('\n'));
        EXPECT_EQ(t.count(QStringLiteral("CAVE DU PLATEAU")), 1);
        EXPECT_EQ(t.count(QStringLiteral("N° BC")), 1);
        EXPECT_EQ(t.count(QStringLiteral("BC-0")), n);
        EXPECT_TRUE(p.last().contains(QStringLiteral("BC-000001")));
        const QString compte = n == 100 ? QStringLiteral("100 commande(s) (100 dernières commandes)")
                                        : QStringLiteral("99 commande(s)");
        EXPECT_TRUE(p.last().contains(QStringLiteral("TOTAUX ") + compte + (n == 100 ? QStringLiteral(" 100 000")
                                                                                      : QStringLiteral(" 99 000"))))
            << qPrintable(p.last());
        EXPECT_EQ(t.contains(QStringLiteral("dernières")), n == 100);
    }
}
