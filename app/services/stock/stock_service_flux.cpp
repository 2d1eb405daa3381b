// StockService: the product-flow report.

#include "services/stock/stock_service.h"

#include "services/stock/stock_service_interne.h"

#include <QHash>

#include <algorithm>

using namespace StockServiceInterne;

namespace {

// The product-flow accumulator of one product.
struct ProduitSortiAcc {
    // Grouping key of the report, and the value each later row of the same id is compared with to
    // notice a category changed between two reads.
    QString categorie;
    int id = 0;
    QString nom;
    QString unite;
    double prixStandard = 0;
    double prixAchat = 0;
    // One entry per distinct sale price, in the order the read returned them until the final sort.
    QList<ProduitSortiLignePrix> ventes;
    double qteDefectueuse = 0;
    QList<ProduitSortiLigneAchat> achats;
};

} // namespace

// Runs one read per requested flow, folds the rows into one accumulator per product, then groups
// the accumulators by category. Both days are included: the reads stop before the day after `fin`,
// so a `fin` on the 31st still takes a row created at 23:59 that day.
QList<ProduitSortiCategorie> StockService::getProduitsSortis(const QString& debut, const QString& fin, bool ventes,
                                                             bool defectueux, bool receptions)
{
    using Resultat = QList<ProduitSortiCategorie>;
    // With no flow requested the answer is empty before the days are even checked, so an invalid
    // day raises nothing here.
    if (!ventes && !defectueux && !receptions) return QList<ProduitSortiCategorie>();
    return AidesDonnees::lire(source, "getProduitsSortis", [&]() -> Resultat {
        // The days are checked inside the callback, so an invalid one is thrown through `lire`
        // instead of directly at the caller. The same two parameters serve the three reads.
        const ParametresSql p{{QStringLiteral("debut"), exigerJour(debut)}, {QStringLiteral("fin"), exigerJour(fin)}};
        // Shared head of the three SELECTs, put in place of %1. `accumuler` reads these columns by
        // position, so their order must match its list of names, and each query must give `tarifs`
        // the alias t.
        const QString produit = QStringLiteral(
            "COALESCE(t.categorie, 'Sans catégorie') AS categorie, t.id AS produit_id, t.nom AS produit_nom, "
            "COALESCE(t.unite, 'unité') AS produit_unite, t.pv_standard AS prix_standard, "
            "t.prix_achat AS pa_moyen_actuel");
        // Each flow is summed per product (and price) first, then each sum joined to its
        // product (STRAIGHT_JOIN: the sums are made once, not once per product): the
        // product's columns depend on its id alone, and the grouping stays on small keys.

        // Per product id, its accumulator; a product that changed category between two
        // reads gets one more per other category.
        QHash<int, ProduitSortiAcc> produits;
        // A list, since the id alone no longer identifies an entry here. It is searched from the
        // start each time, which is cheap as long as few products change category between two
        // reads.
        QList<ProduitSortiAcc> autresCategories;
        // The first six columns are the product's, the others the flow's own.
        auto accumuler = [&](const QList<LigneSql>& lignes, const QStringList& siens, auto ajouter) {
            // Positions are resolved once per read: 0 to 5 for the product, 6 onwards for the
            // flow. Adding a product column would shift the 6, 7 and 8 used by the callbacks
            // below.
            const LectureColonnes col(lignes, QStringList{QStringLiteral("categorie"), QStringLiteral("produit_id"),
                                                   QStringLiteral("produit_nom"), QStringLiteral("produit_unite"),
                                                   QStringLiteral("prix_standard"), QStringLiteral("pa_moyen_actuel")}
                                           + siens);
            const QString sansCategorie = QStringLiteral("Sans catégorie");
            // Upper bound that avoids growing the hash row by row: with 40 products known and 25
            // rows to come, room is made for 65, even if many rows fall on known products.
            produits.reserve(produits.size() + lignes.size());
            for (const LigneSql& ligne : lignes) {
                const int id = col.entier(ligne, 1);
                QString categorie = col.texte(ligne, 0, sansCategorie);
                // Called only when no accumulator fits the row, so name, unit and prices stay
                // those of the first row met for that product and category.
                auto nouveau = [&] {
                    ProduitSortiAcc a;
                    a.categorie = categorie;
                    a.id = id;
                    a.nom = col.texte(ligne, 2);
                    a.unite = col.texte(ligne, 3, QStringLiteral("unité"));
                    a.prixStandard = col.decimal(ligne, 4);
                    a.prixAchat = col.decimal(ligne, 5);
                    return a;
                };
                // Three cases follow: an unknown id gets an accumulator, a known id with the same
                // category reuses it, and a known id under another category goes to
                // `autresCategories`.
                auto acc = produits.find(id);
                if (acc == produits.end()) {
                    acc = produits.insert(id, nouveau());
                } else if (acc->categorie != categorie) {
                    auto autre = std::find_if(autresCategories.begin(), autresCategories.end(), [&](const ProduitSortiAcc& a) {
                        return a.id == id && a.categorie == categorie;
                    });
                    if (autre == autresCategories.end()) {
                        autresCategories.append(nouveau());
                        // The append may move the list's storage, so the iterator is taken again
                        // from the end before it is used.
                        autre = autresCategories.end() - 1;
                    }
                    ajouter(*autre, col, ligne);
                    // The row has been added to the other category's entry; going on would count
                    // it a second time under the first category.
                    continue;
                }
                ajouter(*acc, col, ligne);
            }
        };

        // Sales are dated by their folio's creation, and cancelled folios are left out. Grouping
        // by price keeps price changes visible: 3 units at 2.50 and 2 at 3.00 give two rows, hence
        // two entries in `ventes`.
        if (ventes)
            accumuler(db_.query(QStringLiteral("SELECT %1, v.prix_vente, v.qte, v.montant FROM "
                                               "(SELECT fl.boisson_id, fl.prix_unitaire AS prix_vente, "
                                               "SUM(fl.quantite) AS qte, SUM(fl.montant) AS montant "
                                               "FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id "
                                               "WHERE f.created_at >= :debut AND f.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) "
                                               "AND f.statut <> 'annule' GROUP BY fl.boisson_id, fl.prix_unitaire) v "
                                               "STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
                                    .arg(produit),
                                p)
                          .rows,
                      {QStringLiteral("prix_vente"), QStringLiteral("qte"), QStringLiteral("montant")},
                      [](ProduitSortiAcc& a, const LectureColonnes& c, const LigneSql& l) {
                          // Price, quantity, amount. The amount is the sum of the recorded line
                          // amounts, not price times quantity computed again.
                          a.ventes.append({c.decimal(l, 6), c.decimal(l, 7), c.decimal(l, 8)});
                      });
        // Defective moves are summed per product without a price, since the journal row is not
        // grouped by one; their value is worked out at the end from the standard price.
        if (defectueux)
            accumuler(db_.query(QStringLiteral("SELECT %1, v.qte FROM "
                                               "(SELECT m.boisson_id, SUM(m.quantite) AS qte FROM mouvements_stock m "
                                               "WHERE m.type_mouvement = 'defectueux' AND m.created_at >= :debut "
                                               "AND m.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) GROUP BY m.boisson_id) v "
                                               "STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
                                    .arg(produit),
                                p)
                          .rows,
                      {QStringLiteral("qte")},
                      [](ProduitSortiAcc& a, const LectureColonnes& c, const LigneSql& l) { a.qteDefectueuse += c.decimal(l, 6); });
        // Receptions count on their delivery date, or on their creation date when none is set, and
        // only with the status 'recu' or 'partiel'.
        if (receptions)
            accumuler(db_.query(QStringLiteral("SELECT %1, v.prix_achat, v.qte, v.montant FROM "
                                               "(SELECT la.boisson_id, la.prix_unitaire AS prix_achat, "
                                               "SUM(la.qte_recue) AS qte, SUM(la.montant) AS montant "
                                               "FROM approvisionnements a JOIN lignes_approvisionnement la ON la.appro_id = a.id "
                                               "WHERE a.statut IN ('recu', 'partiel') "
                                               "AND COALESCE(a.date_livraison, a.created_at) >= :debut "
                                               "AND COALESCE(a.date_livraison, a.created_at) < DATE_ADD(:fin, INTERVAL 1 DAY) "
                                               "GROUP BY la.boisson_id, la.prix_unitaire) v "
                                               "STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
                                    .arg(produit),
                                p)
                          .rows,
                      {QStringLiteral("prix_achat"), QStringLiteral("qte"), QStringLiteral("montant")},
                      [](ProduitSortiAcc& a, const LectureColonnes& c, const LigneSql& l) {
                          a.achats.append({c.decimal(l, 6), c.decimal(l, 7), c.decimal(l, 8)});
                      });

        // Grouping waits until the reads are over, so a product met in several flows under one
        // category makes a single entry.
        QHash<QString, QList<ProduitSortiAcc>> categories;
        for (const ProduitSortiAcc& a : std::as_const(produits)) categories[a.categorie].append(a);
        for (const ProduitSortiAcc& a : std::as_const(autresCategories)) categories[a.categorie].append(a);
        QList<ProduitSortiCategorie> resultat;
        QStringList noms = categories.keys();
        std::sort(noms.begin(), noms.end()); // plain, case-sensitive order of the code units
        for (const QString& nom : noms) {
            QList<ProduitSortiAcc> accs = categories.value(nom);
            // The hash gives its entries in no set order; name then id makes the report stable,
            // even for two products of the same name.
            std::stable_sort(accs.begin(), accs.end(), [](const ProduitSortiAcc& a, const ProduitSortiAcc& b) {
                return a.nom < b.nom || (a.nom == b.nom && a.id < b.id);
            });
            ProduitSortiCategorie categorie;
            categorie.categorie = nom;
            for (ProduitSortiAcc& a : accs) {
                // The SQL sums carry no ORDER BY, so ascending price order is set here.
                std::sort(a.ventes.begin(), a.ventes.end(),
                          [](const auto& x, const auto& y) { return x.prixUnitaire < y.prixUnitaire; });
                std::sort(a.achats.begin(), a.achats.end(),
                          [](const auto& x, const auto& y) { return x.prixAchat < y.prixAchat; });
                // A product that only had defects or receptions still gets one default price line,
                // so `ventes` is never empty in the result. `achats` may be.
                if (a.ventes.isEmpty()) a.ventes.append(ProduitSortiLignePrix{});
                ProduitSortiProduit produitSorti{a.id, a.nom, a.prixStandard, a.prixAchat, a.ventes, a.qteDefectueuse, a.achats};
                for (const ProduitSortiLignePrix& v : a.ventes) categorie.totalVendu += v.montant;
                for (const ProduitSortiLigneAchat& x : a.achats) categorie.totalAchete += x.montant;
                // Defective goods are valued at the standard sale price, not the purchase price: 3
                // units at 2.50 add 7.50.
                categorie.valeurDefectueux += a.qteDefectueuse * a.prixStandard;
                categorie.produits.append(produitSorti);
            }
            resultat.append(categorie);
        }
        return resultat;
    });
}
