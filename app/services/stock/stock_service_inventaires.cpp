// StockService: the inventories and their corrections report.

#include "services/stock/stock_service.h"

#include "services/stock/stock_service_interne.h"

#include <QHash>
#include <QMap>

#include <algorithm>

using namespace StockServiceInterne;

namespace {

// The corrections-report accumulator of one product.
struct CorrectionAcc {
    int produitId = 0;
    QString produitNom;
    // Standard price read from `tarifs` at report time; it values both the missing and the excess
    // quantity.
    double prixStandard = 0;
    double qteManquant = 0;
    double qteExcedent = 0;
};

// The members of an inventory's group as locked rows: id and origin, in id order.
struct Membre {
    int id = 0;
    // The stock this member counts, and the one its closing corrects.
    Colonne colonne = Colonne::boutique;
};

// Ids of the inventories that must be handled together: none if the inventory does not exist,
// itself alone if it has no group, else the group's members. No lock is taken here, so the list
// may be out of date by the time it is used; `verrouillerMembresEnCours` checks it again.
QList<int> membresGroupe(ConnexionSql& c, int inventaireId)
{
    const ResultatSql r = c.execute(QStringLiteral("SELECT groupe_id FROM inventaires WHERE id = :id"),
                                    {{QStringLiteral("id"), inventaireId}});
    if (r.rows.isEmpty()) return {};
    const std::optional<int> groupe = LectureLigne(r.rows.first()).entierOptionnel(QStringLiteral("groupe_id"));
    if (!groupe) return {inventaireId};
    QList<int> ids;
    const ResultatSql m = c.execute(QStringLiteral("SELECT id FROM inventaires WHERE groupe_id = :g ORDER BY id"),
                                    {{QStringLiteral("g"), *groupe}});
    for (const LigneSql& l : m.rows)
        if (const int id = LectureLigne(l).entier(QStringLiteral("id")); id != 0) ids.append(id);
    // Ensures the inventory asked for is in the list even if the second read did not return it, so
    // the caller's lock and status check cover it.
    if (!ids.contains(inventaireId)) ids.prepend(inventaireId);
    return ids;
}

// Locks the group's rows; none unless every member exists and is in progress.
std::optional<QList<Membre>> verrouillerMembresEnCours(ConnexionSql& c, int inventaireId)
{
    // Callers must already be in a transaction: the locks taken below have to last until their own
    // writes are committed.
    const QList<int> ids = membresGroupe(c, inventaireId);
    if (ids.isEmpty()) return std::nullopt;
    ParametresSql p;
    // Rows are locked in id order, so two operations on the same group queue up instead of each
    // holding a row the other needs.
    const ResultatSql r = c.execute(QStringLiteral("SELECT id, statut, origine_stock FROM inventaires "
                                                   "WHERE id IN (%1) ORDER BY id FOR UPDATE").arg(marques(ids, p)),
                                    p);
    // A member deleted since the ids were read shows up as a shorter result: ids 41 and 42 asked
    // for, only 41 locked, and the whole group is refused.
    if (r.rows.size() != ids.size()) return std::nullopt;
    QHash<int, Membre> lus;
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        // One member in another state is enough to refuse the group; closing or cancelling half of
        // a combined count would break the pair.
        if (l.texte(QStringLiteral("statut")) != QLatin1String("en_cours")) return std::nullopt;
        lus.insert(l.entier(QStringLiteral("id")),
                   Membre{l.entier(QStringLiteral("id")), colonneDe(l.texte(QStringLiteral("origine_stock")))});
    }
    QList<Membre> membres;
    for (const int id : ids) membres.append(lus.value(id));
    return membres;
}

} // namespace

// Starts a count and returns the id of its first inventory. A combined count makes two
// inventories, one per stock, tied by a common `groupe_id`. No value comes back when the right is
// missing, the origin is unknown, or one of the stocks is already being counted.
std::optional<int> StockService::creerInventaire(const SessionAuth& session, const QString& origine)
{
    if (!autorise(session, droitInventaires)) return std::nullopt;
    QList<Colonne> stocks;
    // The order matters: the first stock's inventory gives the group its id, sets the product list
    // for the second, and is the one returned.
    if (origine == QLatin1String("combine")) stocks = {Colonne::boutique, Colonne::magasin};
    else if (origine == QLatin1String("boutique")) stocks = {Colonne::boutique};
    else if (origine == QLatin1String("magasin")) stocks = {Colonne::magasin};
    else return std::nullopt;

    return proteger(source, "creerInventaire", std::optional<int>(), [&]() -> std::optional<int> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<int> {
            exigerDroit(c, session, droitInventaires);
            // Creations wait on one another here, so that the check below sees what the
            // other station committed: two stations cannot both start a count of one stock.
            if (c.execute(QStringLiteral("SELECT id FROM boutiques ORDER BY id LIMIT 1 FOR UPDATE")).rows.isEmpty())
                throw Erreur(QStringLiteral("Réglages de la boutique introuvables."));
            QStringList origines;
            for (const Colonne s : stocks) origines << origineDe(s);
            // The query has two placeholders for one or two stocks: a single origin is simply
            // bound twice, as in IN ('boutique', 'boutique'). An inventory without an origin
            // counts as 'boutique', as `colonneDe` also reads it.
            const ResultatSql enCours = c.execute(
                QStringLiteral("SELECT COUNT(*) AS n FROM inventaires WHERE statut = 'en_cours' "
                               "AND COALESCE(origine_stock, 'boutique') IN (:a, :b)"),
                {{QStringLiteral("a"), origines.first()}, {QStringLiteral("b"), origines.last()}});
            // A combined count is refused if either stock is being counted, and nothing has been
            // written at this point.
            if (LectureLigne(enCours.rows.value(0)).entier(QStringLiteral("n")) > 0) return std::nullopt;

            QList<int> ids;
            for (const Colonne s : stocks) {
                const int id = int(c.execute(QStringLiteral("INSERT INTO inventaires (statut, origine_stock, notes, cree_par) "
                                                            "VALUES ('en_cours', :o, '', :u)"),
                                             {{QStringLiteral("o"), origineDe(s)}, {QStringLiteral("u"), *session.userId}})
                                   .lastInsertID);
                // The first member takes the active products with their stock of the moment. The
                // insert gives no counted quantity, and closing passes over lines whose
                // `stock_reel` is still null.
                if (ids.isEmpty())
                    c.execute(QStringLiteral("INSERT INTO lignes_inventaire (inventaire_id, boisson_id, stock_theorique) "
                                             "SELECT :inv, id, COALESCE(%1, 0) FROM tarifs WHERE actif = 1 ORDER BY id")
                                  .arg(nomColonne(s)),
                              {{QStringLiteral("inv"), id}});
                else // the same products as the first member
                    c.execute(QStringLiteral("INSERT INTO lignes_inventaire (inventaire_id, boisson_id, stock_theorique) "
                                             "SELECT :inv, l.boisson_id, COALESCE(t.%1, 0) FROM lignes_inventaire l "
                                             "LEFT JOIN tarifs t ON t.id = l.boisson_id WHERE l.inventaire_id = :premier "
                                             "ORDER BY l.id")
                                  .arg(nomColonne(s)),
                              {{QStringLiteral("inv"), id}, {QStringLiteral("premier"), ids.first()}});
                // Added only after the lines are inserted: the empty list is what marks the first
                // member above, and `ids.first()` is the model for the second.
                ids.append(id);
            }
            // The link needs both ids, so it is written last. With ids 41 and 42, both rows get
            // `groupe_id` 41 and the method returns 41; a single count keeps no group.
            if (ids.size() > 1) {
                ParametresSql p{{QStringLiteral("g"), ids.first()}};
                c.execute(QStringLiteral("UPDATE inventaires SET groupe_id = :g WHERE id IN (%1)").arg(marques(ids, p)), p);
            }
            return ids.first();
        });
    }, IssueInconnue::absorber);
}

// Records the counted quantity of one line and returns its gap from the stock: 18 counted for 20
// in stock gives -2. Counting the same line again replaces the former count. No value means
// nothing was recorded.
std::optional<double> StockService::majLigneInventaire(const SessionAuth& session, int ligneId, double quantiteComptee)
{
    if (!autorise(session, droitInventaires) || !std::isfinite(quantiteComptee)) return std::nullopt;
    // The count is brought to the stored precision first, so the gap is computed from the same
    // number that goes into `stock_reel`.
    const double compte = EcritureStock::quantiteStockee(quantiteComptee);
    return proteger(source, "majLigneInventaire", std::optional<double>(), [&]() -> std::optional<double> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<double> {
            exigerDroit(c, session, droitInventaires);
            // The line is locked first, so two entries for the same line follow one another and
            // the last one stands whole.
            const ResultatSql ligne = c.execute(
                QStringLiteral("SELECT inventaire_id, boisson_id FROM lignes_inventaire WHERE id = :id FOR UPDATE"),
                {{QStringLiteral("id"), ligneId}});
            if (ligne.rows.isEmpty()) return std::nullopt;
            const LectureLigne l(ligne.rows.first());
            // Shared lock: counts go on side by side, a closing or a cancellation waits.
            const ResultatSql inventaire = c.execute(
                QStringLiteral("SELECT statut, origine_stock FROM inventaires WHERE id = :id LOCK IN SHARE MODE"),
                {{QStringLiteral("id"), l.entier(QStringLiteral("inventaire_id"))}});
            if (inventaire.rows.isEmpty()) return std::nullopt;
            const LectureLigne inv(inventaire.rows.first());
            // Read under the shared lock, the status cannot change before this count is committed,
            // so a count never lands in an inventory already closed.
            if (inv.texte(QStringLiteral("statut")) != QLatin1String("en_cours")) return std::nullopt;
            // The member's origin decides which of the product's two stocks the count is compared
            // with.
            const Colonne colonne = colonneDe(inv.texte(QStringLiteral("origine_stock")));
            // The stock as the count is recorded: a sale of the product waits until then.
            const ResultatSql stock = c.execute(
                QStringLiteral("SELECT %1 AS stock FROM tarifs WHERE id = :id LOCK IN SHARE MODE").arg(nomColonne(colonne)),
                {{QStringLiteral("id"), l.entier(QStringLiteral("boisson_id"))}});
            // A product gone from `tarifs` is compared with 0, so its gap is the whole count;
            // closing then skips it because it has no stock row to correct.
            const double theorique = stock.rows.isEmpty() ? 0 : LectureLigne(stock.rows.first()).decimal(QStringLiteral("stock"));
            // Subtracting doubles can leave a tiny remainder (0.3 - 0.1 is not exactly 0.2), so
            // the gap is brought back to the stored precision too.
            const double ecart = EcritureStock::quantiteStockee(compte - theorique);
            // The stock noted at creation is replaced by the one at counting time. The gap
            // therefore stays right when sales follow: 18 counted for 20 gives -2, 5 units are
            // then sold, and closing takes the stock from 15 to 13 rather than back to 18.
            c.execute(QStringLiteral("UPDATE lignes_inventaire SET stock_theorique = :t, stock_reel = :r, ecart = :e "
                                     "WHERE id = :id"),
                      {{QStringLiteral("t"), theorique}, {QStringLiteral("r"), compte}, {QStringLiteral("e"), ecart},
                       {QStringLiteral("id"), ligneId}});
            return ecart;
        });
    }, IssueInconnue::absorber);
}

// Turns the recorded gaps into stock moves and closes every member of the group, in one
// transaction. The caller can tell a closing done now from one done earlier and from a failure.
StockService::Cloture StockService::cloturerInventaire(const SessionAuth& session, int inventaireId)
{
    if (!autorise(session, droitInventaires)) return Cloture::echec;
    // No token is needed here: if a commit is left without answer, a second call finds the
    // inventory closed and answers `dejaCloturee`, without applying the gaps twice.
    return proteger(source, "cloturerInventaire", Cloture::echec, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            exigerDroit(c, session, droitInventaires);
            // Locked before the lines are read: counts hold a shared lock on the inventory, so
            // none can change a gap while it is being applied.
            const std::optional<QList<Membre>> membres = verrouillerMembresEnCours(c, inventaireId);
            if (!membres) {
                // A group closes as a whole: its member closed means the closing is done.
                const ResultatSql r = c.execute(QStringLiteral("SELECT statut FROM inventaires WHERE id = :id"),
                                                {{QStringLiteral("id"), inventaireId}});
                const bool close = !r.rows.isEmpty()
                                   && LectureLigne(r.rows.first()).texte(QStringLiteral("statut")) == QLatin1String("cloture");
                return close ? Cloture::dejaCloturee : Cloture::echec;
            }
            struct Ecart {
                // Points into `membres`, which is constant and outlives this list.
                const Membre* membre;
                int produitId;
                double ecart;
            };
            QList<Ecart> ecarts;
            QList<int> produits;
            for (const Membre& m : *membres) {
                // Left aside are the lines never counted, those whose count matched the stock, and
                // those without a product.
                const ResultatSql lignes = c.execute(
                    QStringLiteral("SELECT boisson_id, ecart FROM lignes_inventaire WHERE inventaire_id = :id "
                                   "AND stock_reel IS NOT NULL AND ecart IS NOT NULL AND ecart <> 0 "
                                   "AND boisson_id IS NOT NULL AND boisson_id <> 0 ORDER BY id"),
                    {{QStringLiteral("id"), m.id}});
                for (const LigneSql& ligne : lignes.rows) {
                    const LectureLigne l(ligne);
                    ecarts.append({&m, l.entier(QStringLiteral("boisson_id")), l.decimal(QStringLiteral("ecart"))});
                    // A product may appear twice, once per member of a combined count, since each
                    // member corrects a different stock.
                    produits.append(ecarts.last().produitId);
                }
            }
            // The stocks of both members are locked in one call, before the first write and after
            // the inventories, the same order as in `majLigneInventaire`.
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, produits);
            QList<Changement> changements;
            for (const Ecart& e : ecarts) {
                if (!etats.contains(e.produitId) || e.ecart == 0) continue; // product deleted since
                Changement ch;
                ch.boissonId = e.produitId;
                ch.colonne = e.membre->colonne;
                // The gap is applied, not the counted quantity, so moves made since the count are
                // kept.
                ch.variation = e.ecart;
                ch.type = QStringLiteral("inventaire");
                // The wording is read back: `getCorrectionsInventaire` sorts shortages from
                // excesses by looking for "manquant" or "excédent" in this text. Changing it here
                // would drop the rows from that report.
                ch.motif = e.ecart > 0 ? QStringLiteral("Inventaire — excédent") : QStringLiteral("Inventaire — manquant");
                ch.origine = origineDe(e.membre->colonne);
                // Each row names its own member, not the group: in a group of 41 and 42, the
                // warehouse corrections carry INV-42.
                ch.reference = QStringLiteral("INV-%1").arg(e.membre->id);
                changements.append(ch);
            }
            // Written in the transaction that sets the status, so corrections are never kept
            // without the closing, nor the closing without them.
            EcritureStock::ecrireStock(c, changements, etats);
            QList<int> ids;
            for (const Membre& m : *membres) ids.append(m.id);
            ParametresSql p;
            c.execute(QStringLiteral("UPDATE inventaires SET statut = 'cloture', cloture_at = NOW() WHERE id IN (%1)")
                          .arg(marques(ids, p)),
                      p);
            return Cloture::cloturee;
        });
    }, IssueInconnue::transmettre);
}

// Deletes an inventory in progress with its whole group. Counting only writes to the inventory's
// own lines, so there is no stock move to reverse. A closed inventory is refused, since its
// corrections have already been applied.
bool StockService::annulerInventaire(const SessionAuth& session, int inventaireId)
{
    if (!autorise(session, droitInventaires)) return false;
    return proteger(source, "annulerInventaire", false, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            exigerDroit(c, session, droitInventaires);
            const std::optional<QList<Membre>> membres = verrouillerMembresEnCours(c, inventaireId);
            if (!membres) return false;
            QList<int> ids;
            for (const Membre& m : *membres) ids.append(m.id);
            ParametresSql p;
            // `marques` fills `p` as it builds the list, so the text and the parameters go
            // together and serve both deletions.
            const QString in = marques(ids, p);
            // Lines go before the inventories they refer to.
            c.execute(QStringLiteral("DELETE FROM lignes_inventaire WHERE inventaire_id IN (%1)").arg(in), p);
            c.execute(QStringLiteral("DELETE FROM inventaires WHERE id IN (%1)").arg(in), p);
            return true;
        });
    }, IssueInconnue::absorber);
}

// Sums the inventory moves of a period per product, shortages and excesses apart, then values them
// per category. It relies on the motif text written by `cloturerInventaire`. Both days are
// included.
QList<CorrectionCategorie> StockService::getCorrectionsInventaire(const QString& debut, const QString& fin)
{
    using Resultat = QList<CorrectionCategorie>;
    return AidesDonnees::lire(source, "getCorrectionsInventaire", [&]() -> Resultat {
        const ParametresSql p{{QStringLiteral("debut"), exigerJour(debut)}, {QStringLiteral("fin"), exigerJour(fin)},
                              {QStringLiteral("manquant"), QStringLiteral("%manquant%")},
                              {QStringLiteral("excedent"), QStringLiteral("%excédent%")}};
        // `motif` is the name of a placeholder, not the text searched for: "manquant" gives LIKE
        // :manquant, whose value is the pattern bound above.
        auto lire = [&](const char* motif) {
            return db_.query(QStringLiteral("SELECT COALESCE(t.categorie, 'Sans catégorie') AS categorie, t.id AS produit_id, "
                                            "t.nom AS produit_nom, t.pv_standard AS prix_standard, SUM(m.quantite) AS qte "
                                            "FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id "
                                            "WHERE m.type_mouvement = 'inventaire' AND m.motif LIKE :%1 "
                                            "AND m.created_at >= :debut AND m.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) "
                                            "GROUP BY t.categorie, t.id, t.nom, t.pv_standard")
                                 .arg(QLatin1String(motif)),
                             p)
                .rows;
        };
        const QList<LigneSql> manquants = lire("manquant");
        const QList<LigneSql> excedents = lire("excedent");

        // A QMap keeps its keys sorted, so the categories come out in order without a separate
        // sort.
        QMap<QString, QHash<int, CorrectionAcc>> categories;
        auto accumuler = [&](const QList<LigneSql>& lignes, bool manquant) {
            for (const LigneSql& ligne : lignes) {
                const LectureLigne l(ligne);
                const int id = l.entier(QStringLiteral("produit_id"));
                // The reference stays good for this row only: the next row's lookup may add a
                // category.
                QHash<int, CorrectionAcc>& produits = categories[l.texte(QStringLiteral("categorie"), QStringLiteral("Sans catégorie"))];
                auto acc = produits.find(id);
                // The first read to meet a product creates its entry with both quantities at 0;
                // the second finds it and fills the other side.
                if (acc == produits.end())
                    acc = produits.insert(id, CorrectionAcc{id, l.texte(QStringLiteral("produit_nom")),
                                                            l.decimal(QStringLiteral("prix_standard")), 0, 0});
                (manquant ? acc->qteManquant : acc->qteExcedent) += l.decimal(QStringLiteral("qte"));
            }
        };
        accumuler(manquants, true);
        accumuler(excedents, false);

        QList<CorrectionCategorie> resultat;
        for (auto c = categories.cbegin(); c != categories.cend(); ++c) {
            QList<CorrectionAcc> accs = c.value().values();
            // The inner hash has no order of its own, so name then id fixes the order of the
            // products.
            std::stable_sort(accs.begin(), accs.end(), [](const CorrectionAcc& a, const CorrectionAcc& b) {
                return a.produitNom < b.produitNom || (a.produitNom == b.produitNom && a.produitId < b.produitId);
            });
            CorrectionCategorie categorie;
            categorie.categorie = c.key();
            for (const CorrectionAcc& a : accs) {
                // Both values use the current standard price, whatever it was when the inventory
                // was closed. With `qteManquant` 4, `qteExcedent` 1 and a price of 2.50, the
                // values are 10 and 2.50, and the category's net value moves by -7.50.
                CorrectionProduit produit{a.produitNom, a.qteManquant, a.qteManquant * a.prixStandard, a.qteExcedent,
                                          a.qteExcedent * a.prixStandard};
                categorie.valeurNette += produit.valeurExcedent - produit.valeurManquante;
                categorie.produits.append(produit);
            }
            resultat.append(categorie);
        }
        return resultat;
    });
}
