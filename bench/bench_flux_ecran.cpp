// The product-flow table over 20,000 products and a year of flows (run by hand): time from the
// data handed to the table to its first frame, then the longest frame while the view is
// scrolled from top to bottom, and the flow PDF of the same data. Targets: first frame within
// 300 ms, no frame above 100 ms.

#include "documents/flux_produits_pdf.h"
#include "screens/stock/onglets/flux_produits_tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace {

// 40 categories, 20,000 products, one to four sale prices and up to two purchase prices each.
QList<ProduitSortiCategorie> donnees(int n)
{
    QRandomGenerator alea(7);
    QList<ProduitSortiCategorie> categories(40);
    for (int c = 0; c < categories.size(); ++c) categories[c].categorie = QStringLiteral("Catégorie %1").arg(c, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < n; ++i) {
        ProduitSortiProduit p;
        p.id = i + 1;
        p.nom = QStringLiteral("Produit %1").arg(i, 5, 10, QLatin1Char('0'));
        p.pvStandard = alea.bounded(500, 20000);
        p.prixAchat = p.pvStandard * 0.7;
        for (int k = 0, m = alea.bounded(1, 5); k < m; ++k) {
            const double q = alea.bounded(1, 400);
            p.lignesVente.append({p.pvStandard + 100 * k, q, q * (p.pvStandard + 100 * k)});
        }
        for (int k = 0, m = alea.bounded(0, 3); k < m; ++k) {
            const double q = alea.bounded(10, 600);
            p.lignesAchat.append({p.prixAchat + 50 * k, q, q * (p.prixAchat + 50 * k)});
        }
        p.qteDefectueuse = alea.bounded(0, 4);
        ProduitSortiCategorie& c = categories[i % categories.size()];
        for (const auto& v : p.lignesVente) c.totalVendu += v.montant;
        for (const auto& a : p.lignesAchat) c.totalAchete += a.montant;
        c.valeurDefectueux += p.qteDefectueuse * p.pvStandard;
        c.produits << p;
    }
    return categories;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QList<ProduitSortiCategorie> d = donnees(20000);

    TableFluxProduits vue;
    vue.resize(1400, 800);
    auto* table = &vue;
    vue.show();
    QApplication::processEvents();

    QElapsedTimer t;
    t.start();
    table->setDonnees(d, true, true, true);
    vue.viewport()->repaint();
    std::printf("table: %d rows, first frame %.1f ms (target 300)\n", table->nombreLignes(), t.nsecsElapsed() / 1e6);

    QScrollBar* barre = vue.verticalScrollBar();
    double pire = 0;
    int images = 0;
    for (int y = 0; y <= barre->maximum(); y += barre->maximum() / 400 + 1) {
        t.restart();
        barre->setValue(y);
        vue.viewport()->repaint();
        QApplication::processEvents();
        pire = std::max(pire, t.nsecsElapsed() / 1e6);
        ++images;
    }
    std::printf("scroll: %d frames, longest %.1f ms (target 100)\n", images, pire);

    FluxPdfArgs a;
    a.config = ConfigCave::vide();
    a.categories = d.mid(0, 4);
    a.entrees = a.defectueux = true;
    a.debut = QDate(2025, 1, 1);
    a.fin = QDate(2025, 12, 31);
    t.restart();
    const QByteArray pdf = genererFluxPdfBytesV2(a);
    std::printf("pdf: 4 categories, %lld bytes in %.1f ms\n", static_cast<long long>(pdf.size()), t.nsecsElapsed() / 1e6);
    return 0;
}
