// Benchmark of the purchase-order form's product search, without a database: 20,000
// products in memory, the form shown offscreen at 1150 × 800 (list beside the cart).
//
//   bench_bon_commande [--produits N] [--tours N]
//
// For typed sequences (one keystroke at a time, then erased back), the time from the search
// field's text change to the filtered product model ready in the list view (painting
// excluded), median and p99 over every keystroke of every round. Target: under 20 ms.

#include "screens/shared/app_theme.h"
#include "screens/fournisseur/bon_commande_screen.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const familles[] = {"Bière", "Castel", "Flag", "Coca-Cola", "Fanta", "Eau minérale", "Jus de bissap",
                                "Vin rouge", "Whisky", "Heineken", "Guinness", "Sprite", "Malta", "Champagne",
                                "Rhum", "Gin", "Vodka", "Yaourt", "Lait", "Chips"};
const char* const formats[] = {"33cl", "50cl", "65cl", "75cl", "1L", "1,5L", "70cl", "25cl"};

QList<StockProduit> catalogue(int n)
{
    QList<StockProduit> produits;
    produits.reserve(n);
    for (int i = 0; i < n; ++i) {
        StockProduit p;
        p.id = i + 1;
        p.nom = QStringLiteral("%1 %2 lot %3").arg(QString::fromUtf8(familles[i % 20]), QString::fromUtf8(formats[(i / 20) % 8])).arg(i);
        p.code_barre = QString::number(6000000000000LL + i);
        p.stock_actuel = 1000;
        p.prix_achat = 300 + (i % 40) * 20;
        p.pv_standard = 500 + (i % 40) * 25;
        produits.append(p);
    }
    std::sort(produits.begin(), produits.end(),
              [](const StockProduit& a, const StockProduit& b) { return a.nom < b.nom; });
    return produits;
}

struct Mesures {
    std::vector<double> ms;
    double rang(double part)
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * part))];
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::appliquer(false);
    int n = 20000;
    int tours = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--produits")) n = args[i + 1].toInt();
        if (args[i] == QStringLiteral("--tours")) tours = args[i + 1].toInt();
    }

    BonCommandeForm::Options o;
    o.produits = catalogue(n);
    o.modeDirect = true;
    o.lireScanDirect = [] { return false; };
    BonCommandeForm form(std::move(o));
    form.resize(1150, 800);
    form.show();
    QApplication::processEvents();
    auto* recherche = form.findChild<QLineEdit*>(QStringLiteral("champRecherche"));
    auto* liste = form.findChild<QTableView*>(QStringLiteral("listeProduits"));
    if (!recherche || !liste) return 1;

    const QStringList suites{QStringLiteral("castel 65"), QStringLiteral("Eau minérale"), QStringLiteral("whisky 70"),
                             QStringLiteral("lot 1999"), QStringLiteral("zzz")};
    Mesures frappes;
    for (int t = 0; t < tours; ++t) {
        for (const QString& suite : suites) {
            QStringList textes;
            for (int k = 1; k <= suite.size(); ++k) textes << suite.left(k);
            for (int k = suite.size() - 1; k >= 0; --k) textes << suite.left(k); // erased back
            for (const QString& texte : textes) {
                QElapsedTimer chrono;
                chrono.start();
                recherche->setText(texte);
                const int lignes = liste->model()->rowCount();
                frappes.ms.push_back(double(chrono.nsecsElapsed()) / 1e6);
                if (lignes < 0) return 1;
                QApplication::processEvents(); // the paint, outside the measure
            }
        }
    }
    const double p99 = frappes.rang(0.99);
    std::printf("Recherche (%d produits, %zu frappes) : médiane %.3f ms, p99 %.3f ms\n", n, frappes.ms.size(),
                frappes.rang(0.5), p99);
    const bool ok = p99 < 20.0;
    std::printf("%s\n", ok ? "Objectif tenu (< 20 ms par frappe)." : "Objectif manqué.");
    return ok ? 0 : 2;
}
