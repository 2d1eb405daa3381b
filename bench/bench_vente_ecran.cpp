// Benchmark of the direct sale screen's product search and barcode adding, without a
// database: 20,000 products in memory.
//
//   bench_vente_ecran [--produits N] [--tours N]
//
// Search: for typed sequences (one keystroke at a time, then erased back), the time from
// the text change to the filtered product model ready (the list view attached; painting
// excluded), median and p99 over every keystroke of every round, beside the floor: one
// loop over the names lower-cased once, testing each for the text. Target: under 5 ms per
// keystroke.
// Scan: a barcode added to a cart of 50 lines (look-up, stock guard, cart line, cart
// model, total), median and p99. Target: under 2 ms.

#include "screens/vente/etat_vente.h"
#include "screens/vente/modele_panier.h"
#include "screens/vente/modele_produits_vente.h"

#include <QApplication>
#include <QElapsedTimer>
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
        p.pv_standard = 500 + (i % 40) * 25;
        p.qte_par_colis = (i % 3) ? 12 : 0;
        produits.append(p);
    }
    std::sort(produits.begin(), produits.end(),
              [](const StockProduit& a, const StockProduit& b) { return a.nom < b.nom; });
    return produits;
}

struct Mesures {
    std::vector<double> ms;
    double mediane()
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double p99()
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    }
};

double ecoule(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int n = 20000;
    int tours = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--produits")) n = args[i + 1].toInt();
        if (args[i] == QStringLiteral("--tours")) tours = args[i + 1].toInt();
    }

    EtatVente etat;
    etat.setProduits(catalogue(n));
    ModeleProduitsVente modele(etat);
    QTableView vue;
    vue.setModel(&modele);

    const QStringList suites{QStringLiteral("castel 65"), QStringLiteral("Eau minérale"), QStringLiteral("whisky 70"),
                             QStringLiteral("lot 1999"), QStringLiteral("zzz")};
    Mesures recherche, plancher;
    QList<QString> minuscules;
    for (const StockProduit& p : etat.produits()) minuscules.append(p.nom.toLower());
    for (int t = 0; t < tours; ++t) {
        for (const QString& suite : suites) {
            QStringList frappes;
            for (int k = 1; k <= suite.size(); ++k) frappes << suite.left(k);
            for (int k = suite.size() - 1; k >= 0; --k) frappes << suite.left(k); // erased back
            for (const QString& texte : frappes) {
                QElapsedTimer chrono;
                chrono.start();
                modele.setRecherche(texte);
                recherche.ms.push_back(ecoule(chrono));

                chrono.restart();
                const QString cherche = texte.trimmed().toLower();
                int trouves = 0;
                for (const QString& nom : minuscules) trouves += nom.contains(cherche) ? 1 : 0;
                plancher.ms.push_back(ecoule(chrono));
                if (trouves < 0) return 1; // keeps the loop
            }
        }
    }
    std::printf("Recherche (%d produits, %zu frappes) : médiane %.3f ms, p99 %.3f ms ; plancher médiane %.3f ms, "
                "p99 %.3f ms\n",
                n, recherche.ms.size(), recherche.mediane(), recherche.p99(), plancher.mediane(), plancher.p99());

    // Scans into a cart of 50 lines.
    ModelePanier modelePanier(etat);
    Mesures scans;
    for (int t = 0; t < tours * 20; ++t) {
        etat.panier().vider();
        for (int i = 0; i < 50; ++i) etat.ajouterUnite(etat.produits().at((i * 397) % n));
        const QString code = QString::number(6000000000000LL + (t * 7919) % n);
        QElapsedTimer chrono;
        chrono.start();
        const ResultatCode r = etat.rechercherCode(code);
        const ResultatAjout a = etat.ajouterUnite(etat.produits().at(r.indexProduit));
        const double total = etat.panier().total();
        scans.ms.push_back(ecoule(chrono));
        if (!a.ok() || total <= 0) return 1;
    }
    std::printf("Code scanné vers un panier de 50 lignes (%zu essais) : médiane %.3f ms, p99 %.3f ms\n",
                scans.ms.size(), scans.mediane(), scans.p99());
    const bool ok = recherche.p99() < 5.0 && scans.p99() < 2.0;
    std::printf("%s\n", ok ? "Objectifs tenus (< 5 ms par frappe, < 2 ms par code)." : "Objectifs manqués.");
    return ok ? 0 : 2;
}
