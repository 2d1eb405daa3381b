// The stock table and the stock list over 20,000 products (run by hand): per keystroke, text
// change to filtered model ready, with and without category and chip (median and p99);
// building the tab's data; the grouped A4 list of 2,000 and 20,000 products.

#include "documents/stock_liste_pdf.h"
#include "screens/stock/onglets/stock_actuel_tab.h"
#include "screens/stock/onglets/table_stock.h"
#include "services/base/auth_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Product i gets id i + 1 and a 13-digit barcode that ends in i, so i = 41 gives id 42 and
// 6000000000041. The trailing i also keeps the names distinct.
QList<StockProduit> catalogue(int n)
{
    static const char* mots[] = {"Castel", "Youki", "Flag", "Beaufort", "Guinness", "Coca", "Fanta", "Awooyo",
                                 "Heineken", "Pils", "Sprite", "Malta", "Vin", "Whisky", "Eau"};
    // The fixed seed gives the same products on every run, and a shorter catalogue is the start of
    // a longer one.
    QRandomGenerator alea(42);
    QList<StockProduit> l;
    for (int i = 0; i < n; ++i) {
        StockProduit p;
        p.id = i + 1;
        p.nom = QStringLiteral("%1 %2 cl %3").arg(QString::fromLatin1(mots[alea.bounded(15)])).arg(alea.bounded(20, 150)).arg(i);
        p.code_barre = QString::number(6000000000000LL + i);
        p.categorie = QStringLiteral("Catégorie %1").arg(alea.bounded(40));
        // The upper bound is excluded: stocks run from -5 to 199, so zero and negative ones occur.
        p.stock_actuel = alea.bounded(-5, 200);
        p.prix_achat = alea.bounded(100, 5000);
        p.pv_standard = p.prix_achat * 1.25;
        l << p;
    }
    return l;
}

// The filters come by value: each step overwrites only the search text, and the caller's category
// and chip stay in force.
void mesurer(ModeleStockActuel& modele, FiltresStock base, const char* nom)
{
    const QString saisie = QStringLiteral("castel 65");
    std::vector<double> ms;
    for (int tour = 0; tour < 20; ++tour)
        for (int k = 0; k <= saisie.size(); ++k) {
            // k = 0 is the empty search, so the 9 characters give 10 texts per round and 200
            // timings in all.
            base.recherche = saisie.left(k);
            QElapsedTimer t;
            t.start();
            modele.setFiltres(base);
            (void)modele.rowCount();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
    std::sort(ms.begin(), ms.end());
    // With 200 sorted timings, the median is ms[100] and the p99 is ms[198], the second slowest.
    std::printf("%-28s median %.2f ms, p99 %.2f ms\n", nom, ms[ms.size() / 2], ms[size_t(ms.size() * 0.99)]);
}

// Returns seconds per product, so that runs of different sizes can be compared; the catalogue is
// built before the clock starts.
double pdf(int n)
{
    StockPdfArgs a;
    a.config = ConfigCave::vide();
    a.produits = catalogue(n);
    QElapsedTimer t;
    t.start();
    const QByteArray octets = genererStockPdfBytesV2(a);
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("liste PDF %6d produits: %.2f s, %lld octets, %.3f ms par ligne\n", n, s, qlonglong(octets.size()),
                s * 1000 / n);
    return s / n;
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed. A value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<StockProduit> produits = catalogue(20000);

    QElapsedTimer t;
    t.start();
    IndexStock index(produits, 5);
    std::printf("index de 20 000 produits: %.1f ms\n", t.nsecsElapsed() / 1e6);

    ModeleStockActuel modele;
    // The index is moved from here on; the tab below gets its own.
    modele.setDonnees(std::move(index), {}, 5);
    mesurer(modele, {}, "recherche seule");
    FiltresStock f;
    f.categorie = QStringLiteral("Catégorie 7");
    f.enStock = true;
    mesurer(modele, f, "recherche, catégorie, puce");

    AuthService auth;
    StockActuelTab tab(auth, {});
    tab.resize(1400, 800);
    tab.show();
    DonneesStockActuel d;
    d.produits = produits;
    // The index is made on the load's worker; the GUI thread only hands it over and draws.
    auto prepare = std::make_shared<const IndexStock>(produits, 5);
    // Restarted so that building the second index isn't counted.
    t.restart();
    tab.setDonnees(d, prepare);
    // Runs the queued layout and paint events within the timed span.
    app.processEvents();
    std::printf("onglet rempli et dessiné (thread graphique): %.1f ms\n", t.nsecsElapsed() / 1e6);

    const double petit = pdf(2000);
    const double grand = pdf(20000);
    // About 1 means time grows in line with the product count; 1 ms then 1.5 ms per line would
    // give 1.50.
    std::printf("rapport du temps par ligne (20 000 / 2 000): %.2f\n", grand / petit);
    return 0;
}
