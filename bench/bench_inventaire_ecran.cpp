// Counts of 20,000 products (run by hand): time to open the count entry dialog (single, then
// combined with 20,000 pairs) until its first frame, the longest filter or sort step while a
// search is typed letter by letter, and the single report of 2,000 then 20,000 lines built as
// on the worker. Targets: open within 0.5 s (combined: 1 s), 20 ms per keystroke, the report
// of 20,000 lines within 10 s and its time per line within 1.5 × that of 2,000.

#include "documents/inventaire_rapport_pdf.h"
#include "screens/stock/onglets/saisie_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire_combine.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace {

// Times the count entry dialogs and the count report on generated data, without a server. One
// generator fills the counts in memory. The single and the combined dialog then go through the
// same two steps: a timed opening, then timed searches and sorts on the dialog just opened. The
// report builder runs last, on a small count and on the large one the dialogs used. Times are in
// milliseconds and are printed together at the end, beside their targets where they have one.
StockInventaire inventaire(int id, const QString& origine, int n, int premierId)
{
    StockInventaire i;
    i.id = id;
    i.origine_stock = origine;
    i.statut = QStringLiteral("cloture");
    i.date_debut = QStringLiteral("2024-05-03");
    i.cloture_at = QStringLiteral("2024-05-04 18:30:00");
    for (int k = 0; k < n; ++k) {
        StockInventaireLigne l;
        l.id = premierId + k;
        l.produit_id = k + 1;
        // Zero-padded to five digits, so 1234 gives "Produit 01234" and text order matches number
        // order.
        l.produit_nom = QStringLiteral("Produit %1").arg(k, 5, 10, QLatin1Char('0'));
        l.categorie = QStringLiteral("Catégorie %1").arg(k % 40);
        l.etage = QStringLiteral("E%1").arg(k % 12);
        l.etage_magasin = QStringLiteral("M%1").arg(k % 9);
        l.stock_theorique = k % 17;
        l.prix_achat_moyen = 100 + k % 900;
        // Only every third line gets a counted stock, between 2 below and 2 above the theoretical
        // one: k = 3 gives 3 + 3 - 2 = 4 against 3.
        if (k % 3 == 0) l.stock_reel = k % 17 + (k % 5) - 2;
        i.lignes.append(l);
    }
    return i;
}

template <class Dialogue>
double ouvrir(Dialogue*& d, std::function<Dialogue*()> fabrique)
{
    QElapsedTimer t;
    t.start();
    d = fabrique();
    d->show();
    // The timer covers construction, show, the pending events and a forced synchronous paint, so
    // it stops after a frame has been drawn.
    QApplication::processEvents();
    d->repaint();
    return t.nsecsElapsed() / 1e6;
}

// The longest step while "Produit 1234" is typed, then each order chosen.
template <class Dialogue>
double frappePire(Dialogue* d)
{
    double pire = 0;
    const QString texte = QStringLiteral("produit 1234");
    for (int n = 1; n <= texte.size(); ++n) {
        QElapsedTimer t;
        t.start();
        d->filtreRecherche()->setText(texte.left(n));
        d->repaint();
        pire = std::max(pire, t.nsecsElapsed() / 1e6);
    }
    // Clearing is not timed; it lifts the search so that the orders below are not measured on the
    // filtered lines.
    d->filtreRecherche()->clear();
    for (QAbstractButton* b : d->chips()->buttons()) {
        QElapsedTimer t;
        t.start();
        b->click();
        d->repaint();
        pire = std::max(pire, t.nsecsElapsed() / 1e6);
    }
    return pire;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget fenetre;
    fenetre.resize(1200, 900);
    fenetre.show();
    const int n = 20000;
    const StockInventaire b = inventaire(1, QStringLiteral("boutique"), n, 1);
    // Line ids continue at 20,001 so they don't overlap the first count's, while produit_id runs
    // from 1 to 20,000 in both.
    const StockInventaire m = inventaire(2, QStringLiteral("magasin"), n, n + 1);

    SaisieInventaire* simple = nullptr;
    // The dialog type is spelled out because a lambda can't be deduced as a std::function. The
    // callback answers at once, adding no database time.
    const double ouvertureSimple = ouvrir<SaisieInventaire>(simple, [&] {
        return new SaisieInventaire(b, [](int, double) { return std::optional<double>(0.0); }, {}, &fenetre);
    });
    const double frappeSimple = frappePire(simple);
    delete simple;

    SaisieInventaireCombine* combine = nullptr;
    const double ouvertureCombine = ouvrir<SaisieInventaireCombine>(combine, [&] {
        return new SaisieInventaireCombine(b, m, true, true, [](int, double) { return std::optional<double>(0.0); }, {},
                                           &fenetre);
    });
    const double frappeCombine = frappePire(combine);
    delete combine;

    // The count is built before the call, so only the PDF construction is timed.
    const auto rapport = [](const StockInventaire& i) {
        QElapsedTimer t;
        t.start();
        const QByteArray pdf = buildInventairePdf(i, ConfigCave::vide());
        return std::pair{t.nsecsElapsed() / 1e6, pdf.size()};
    };
    const auto [petit, taillePetit] = rapport(inventaire(3, QStringLiteral("boutique"), 2000, 1));
    const auto [grand, tailleGrand] = rapport(b);

    std::printf("Ouverture saisie (20 000 lignes)        : %8.1f ms (cible 500)\n", ouvertureSimple);
    std::printf("Pire frappe ou tri, saisie              : %8.1f ms (cible 20)\n", frappeSimple);
    std::printf("Ouverture saisie combinée (20 000 paires): %8.1f ms (cible 1000)\n", ouvertureCombine);
    std::printf("Pire frappe ou tri, saisie combinée     : %8.1f ms (cible 20)\n", frappeCombine);
    std::printf("Rapport 2 000 lignes                    : %8.1f ms, %lld octets\n", petit, qlonglong(taillePetit));
    std::printf("Rapport 20 000 lignes                   : %8.1f ms, %lld octets (cible 10 000)\n", grand, qlonglong(tailleGrand));
    // 1 means time grows in proportion to lines: 300 ms then 4,500 ms give 0.225 / 0.15 = 1.5. The
    // divisors repeat the line counts above and must change with them.
    std::printf("Temps par ligne, 20 000 / 2 000         : %8.2f (cible 1.5)\n", (grand / 20000) / (petit / 2000));
    // Targets are only printed; a missed one doesn't change the exit code.
    return 0;
}
