// Benchmark of the paged documents: the sale invoice with 50 and 500 lines, a list made with
// the layout kit (landscape A4, head row repeated on each page) with 200 and 2,000 rows, and
// the purchase order with 30 and 300 lines; then the statistics report of a year by month.
//
//   bench_documents [--tours N]
//
// It prints, per document, the median time of N builds (fonts, layout, painting and the PDF's
// bytes), the pages, and the time per line; then, per pair, the ratio of the larger's time
// per line to the smaller's, which must stay within 1.5; and the report's time beside one
// second, a ratio within 1 (exit code 1 when one is missed). Runs offscreen; needs no server.

#include "outils_bench.h"
#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/formatters.h"
#include "documents/bon_commande_pdf.h"
#include "documents/rapport_pdf.h"
#include "documents/recu_vente_pdf.h"
#include "models/recu_vente_data.h"
#include "screens/shared/impression_liste.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace MiseEnPage;

namespace {

// Varies only the number of lines: the shop details are constants, so two invoices of different
// length differ in their lines alone and their times can be compared.
RecuVenteData facture(int lignes)
{
    ConfigCave c = ConfigCave::vide();
    c.nom = QStringLiteral("Cave Étoile");
    c.adresse = QStringLiteral("Rue des Palmiers");
    c.ville = QStringLiteral("Cotonou");
    c.telephone = QStringLiteral("21 00 00 01");
    c.logoSurPdf = false;
    return factureBench(lignes, c);
}

// Lays the whole table out once with the kit, then hands its rows to the paged document as
// separate body blocks, so that a page can end between two rows.
QByteArray listeKit(int lignes)
{
    const Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    const StyleTexte s{.taille = 9};
    const StyleTexte g{.taille = 9, .gras = true};
    // The first row is the head row; the data rows appended below must keep the same five cells in
    // the same order.
    std::vector<std::vector<Cellule>> r = {{{QStringLiteral("Code"), g},
                                            {QStringLiteral("Désignation"), g},
                                            {QStringLiteral("Catégorie"), g},
                                            {QStringLiteral("Stock"), g.avecAlignement(Qt::AlignRight)},
                                            {QStringLiteral("Valeur"), g.avecAlignement(Qt::AlignRight)}}};
    // The values cycle, so cell widths stay similar however long the list is: i = 5 gives code
    // P00006, 50 cl, a stock of 5.5 and a value of 5000.
    for (int i = 0; i < lignes; ++i)
        r.push_back({{QStringLiteral("P%1").arg(i + 1, 5, 10, QLatin1Char('0')), s},
                     {QStringLiteral("Jus d'orange pressé %1 cl").arg(25 + i % 4 * 25), s},
                     {QStringLiteral("Boissons fraîches"), s},
                     {Formatters::quantite(i % 97 + 0.5), s.avecAlignement(Qt::AlignRight)},
                     {Formatters::nombre(1000.0 * (i % 53)), s.avecAlignement(Qt::AlignRight)}});
    StyleTableau st;
    st.fondEntete = QColor(224, 224, 224);
    // The first column has a fixed width of 60; the four others carry weights 3, 2, 1 and 1, a
    // total of 7. The rows are moved in, so r must not be used afterwards.
    TableauEnBlocs t = tableauEnBlocs({{.fixe = 60}, {.poids = 3}, {.poids = 2}, {.poids = 1}, {.poids = 1}},
                                      std::move(r), st);
    DocumentPagine d;
    d.corps.push_back(texte(QStringLiteral("État du stock"), {.taille = 14, .gras = true}));
    d.corps.push_back(ecartV(8));
    // Each row is moved out of the table, which leaves t.lignes with emptied entries; only t.tete
    // is still read from t after this loop.
    for (Ptr& l : t.lignes) d.corps.push_back(std::move(l));
    d.tete = t.tete;
    d.pied = texte(QStringLiteral("%1 produits").arg(lignes), g);
    // The page size is A4 in points, given upright; the orientation argument is what makes it
    // landscape.
    return pdfPagine(d, {QSizeF(595.28, 841.89), QMarginsF(28, 28, 28, 28), QPageLayout::Landscape}, polices);
}

QByteArray bonCommande(int lignes)
{
    ConfigCave c = ConfigCave::vide();
    c.nom = QStringLiteral("Cave Étoile");
    c.adresse = QStringLiteral("Rue des Palmiers");
    c.ville = QStringLiteral("Cotonou");
    c.telephone = QStringLiteral("21 00 00 01");
    c.mentionsLegales = QStringLiteral("RCCM RB/COT/24 B 1234");
    c.logoSurPdf = false;
    StockAppro a;
    a.id = 42;
    a.fournisseur_nom = QStringLiteral("Brasserie du Golfe");
    a.date_commande = QStringLiteral("2026-03-15");
    // Quantities run from 1 to 12 and prices from 500 to 4500, and the total grows with the lines
    // so that it follows them: i = 13 gives 2 at 2500 and adds 5000.
    for (int i = 0; i < lignes; ++i) {
        StockApproLigne l;
        l.produit_nom = QStringLiteral("Jus d'orange pressé %1 cl").arg(25 + i % 4 * 25);
        l.produit_unite = QStringLiteral("casier");
        l.quantite = i % 12 + 1;
        l.prix_unitaire = 500.0 * (i % 9 + 1);
        a.montant_total += l.quantite * l.prix_unitaire;
        a.lignes << l;
    }
    return BonCommandePdf::generer(a, c);
}

// The statistics report of 2025 by month: a sale a day, three payment modes, ten products.
QByteArray rapportAnnee()
{
    ConfigCave c = ConfigCave::vide();
    c.nom = QStringLiteral("Cave Étoile");
    c.formatFacture = QStringLiteral("A4");
    QList<StatCaveJour> jours;
    // 2025 has 365 days, so the last index, 364, falls on 31 December, the end of the period
    // passed to the report.
    for (int i = 0; i < 365; ++i) jours << StatCaveJour(QDate(2025, 1, 1).addDays(i), 1, 1000, 800, 200);
    QList<StatProduit> produits;
    for (int i = 1; i <= 10; ++i) produits << StatProduit(QStringLiteral("Produit %1").arg(i), QString(), i, 1000 * i);
    const StatKpis kpis(85000, 10000, 5000, 2000, 1000, 500, 3000, 1500, 100000, 8, 90000, 7, 42000, 30000.5, 1000,
                        15000);
    const QList<StatModePaiement> modes = {StatModePaiement(QStringLiteral("especes"), 50000, 5),
                                           StatModePaiement(QStringLiteral("mobile"), 25000, 2),
                                           StatModePaiement(QStringLiteral("credit"), 15000, 1)};
    const Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    return buildRapportPdf(c, QDate(2025, 1, 1), QDate(2025, 12, 31), polices, formatListe(true, false, 24), true,
                           jours, kpis, modes, produits);
}

// Counts page objects by searching the raw bytes. The character after "/Page" is part of each
// pattern so that the page tree's "/Type /Pages" is not counted; page dictionaries must be
// uncompressed to be found.
int pages(const QByteArray& pdf)
{
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "));
}

struct Mesure {
    double ms = 0;
    int pages = 0;
};

// Needs tours of at least 1, since the median is read from t without an empty check; main enforces
// this.
Mesure mesurer(int tours, const std::function<QByteArray()>& f)
{
    std::vector<double> t;
    int p = 0;
    for (int i = 0; i < tours; ++i) {
        QElapsedTimer chrono;
        chrono.start();
        const QByteArray pdf = f();
        // The time is taken before pages() scans the bytes, so the count is not part of the
        // measure.
        t.push_back(double(chrono.nsecsElapsed()) / 1e6);
        p = pages(pdf);
    }
    std::sort(t.begin(), t.end());
    // With 5 builds this is the third smallest time; with an even number, the upper of the two
    // middle ones. The page count is the last build's.
    return {t[t.size() / 2], p};
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, whose constructor picks the platform; a value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int tours = 5;
    const QStringList args = app.arguments();
    // Stopping one short guarantees a value after the option, so a trailing --tours is ignored.
    // Text that is not a number reads as 0 and becomes 1.
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QStringLiteral("--tours")) tours = std::max(1, args[i + 1].toInt());

    // A first build outside the timing: fonts, caches of the writer.
    DocumentsPdf::genererRecuPdf(facture(5));
    listeKit(5);
    bonCommande(5);

    struct Paire {
        const char* nom;
        int petit, grand;
        std::function<QByteArray(int)> f;
    };
    // The sample data is built inside these functions, so its cost is included in the time.
    const Paire paires[] = {
        {"facture", 50, 500, [](int n) { return DocumentsPdf::genererRecuPdf(facture(n)); }},
        {"liste du kit", 200, 2000, [](int n) { return listeKit(n); }},
        {"bon commande", 30, 300, [](int n) { return bonCommande(n); }},
    };
    bool ok = true;
    for (const Paire& p : paires) {
        const Mesure a = mesurer(tours, [&] { return p.f(p.petit); });
        const Mesure b = mesurer(tours, [&] { return p.f(p.grand); });
        const double parLigneA = a.ms / p.petit, parLigneB = b.ms / p.grand;
        // For example, 20 ms for 50 lines is 0.4 ms per line and 250 ms for 500 is 0.5, a ratio of
        // 1.25. A cost growing with the square of the lines would push it towards 10.
        const double ratio = parLigneB / parLigneA;
        std::printf("%-13s %5d lignes : %8.1f ms, %3d pages, %.3f ms/ligne\n", p.nom, p.petit, a.ms, a.pages, parLigneA);
        std::printf("%-13s %5d lignes : %8.1f ms, %3d pages, %.3f ms/ligne\n", p.nom, p.grand, b.ms, b.pages, parLigneB);
        std::printf("%-13s rapport par ligne %d/%d : %.2f (limite 1.5) %s\n", p.nom, p.grand, p.petit, ratio,
                    ratio <= 1.5 ? "ok" : "DEPASSE");
        // A miss is remembered without leaving the loop, so the remaining documents are still
        // measured and printed.
        ok = ok && ratio <= 1.5;
    }
    const Mesure rapport = mesurer(tours, rapportAnnee);
    // The report has no smaller twin to compare with, so its median is set against a fixed 1000
    // ms: 750 ms gives 0.75.
    const double ratio = rapport.ms / 1000.0;
    std::printf("%-13s une année par mois : %8.1f ms, %3d pages, rapport à 1 s : %.2f (limite 1) %s\n", "rapport",
                rapport.ms, rapport.pages, ratio, ratio <= 1 ? "ok" : "DEPASSE");
    ok = ok && ratio <= 1;
    return ok ? 0 : 1;
}
