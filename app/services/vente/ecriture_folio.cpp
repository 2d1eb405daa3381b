/*
 * Works out the amounts of a sale, judges whether its lines and money may be recorded, and writes
 * its lines, stock changes, stock journal and payment rows. The amount and refusal functions touch
 * no database: a refusal comes back as a text, or none when the input is acceptable. The writing
 * functions send multi-row statements with numbered parameters on the connection they are given;
 * they neither open nor commit a transaction, and the row locks taken for the stock count on the
 * caller holding one. No write calls a refusal function, and changing the stock does not journal
 * it, so the caller has to ask for each of these steps. Nothing is kept between calls.
 */
#include "services/vente/ecriture_folio.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/stock/ecriture_stock.h"
#include "services/stock/stock_insuffisant_exception.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Builds the parameter name matching a row's placeholder: cle("b", 2) gives "b2", bound to ":b2".
// The prefix and the index must stay the same as in the statement text.
QString cle(const char* prefixe, qsizetype i) { return QLatin1String(prefixe) + QString::number(i); }

// Quantities are stored with four decimals: compare them as the database will.
double quatreDecimales(double valeur) { return EcritureStock::quantiteStockee(valeur); }

// A product row as read under lock: its real name for messages, the stock the guard starts from,
// and whether it may be sold without stock.
struct ProduitLu {
    QString nom;
    double stock = 0;
    bool decouvert = false;
};

} // namespace

// --- amounts ------------------------------------------------------------------------------

double EcritureFolio::totalBrut(const QList<LigneVente>& lignes)
{
    // The sum of the lines' amounts as insererLignes stores them.
    Montant total;
    // Each line is brought to the centime before it is added, because the stored lines are. Two
    // lines of 1.004 give 2.00, where rounding their sum of 2.008 would give 2.01 and disagree
    // with the folio's rows.
    for (const LigneVente& ligne : lignes) total += Montant(ligne.montant());
    return total.valeur();
}

double EcritureFolio::totalApresRemise(double brut, double remise)
{
    // The upper bound is never below 0, since std::clamp needs its bounds in order even for a
    // negative gross total. With a gross of 50, a discount of 60 gives 0 and a discount of -5
    // gives 50.
    const Montant b(brut);
    return std::clamp(b - Montant(remise), Montant(), std::max(b, Montant())).valeur();
}

double EcritureFolio::netDu(double total, double soldeUtilise)
{
    // Same bounds as for the discount: a total of 100 with 30 of credit leaves 70, and credit
    // beyond the total leaves 0, not a negative amount due.
    const Montant t(total);
    return std::clamp(t - Montant(soldeUtilise), Montant(), std::max(t, Montant())).valeur();
}

double EcritureFolio::rendu(double recu, double netDu, double misDeCote)
{
    // 100 received for 82.50 due with 10 kept aside gives 7.50 back. A payment that falls short
    // gives 0, so this result cannot be used to detect a missing amount.
    return std::max(Montant(recu) - Montant(netDu) - Montant(misDeCote), Montant()).valeur();
}

QString EcritureFolio::modePaiementStocke(const QString& modeEcran, double carte, double especes, double mobile)
{
    // Tested first, so a credit sale that is partly paid on the spot is still stored as "credit"
    // and not under the mode of that payment.
    if (modeEcran == QStringLiteral("credit")) return QStringLiteral("credit");
    QStringList modes;
    if (especes > 0) modes << QStringLiteral("especes");
    if (mobile > 0) modes << QStringLiteral("mobile");
    if (carte > 0) modes << QStringLiteral("carte");
    if (modes.isEmpty()) return QStringLiteral("especes");
    if (modes.size() == 1) return modes.first();
    return QStringLiteral("mixte");
}

double EcritureFolio::variationSolde(const QString& modeEcran, double netDu, double recu,
                                     double soldeUtilise, double versCompte)
{
    // Each term at the centime, as its folio column keeps it.
    Montant variation;
    // A positive result means the client owes more. On credit with 80 due, 30 received and 20 of
    // account credit used, the balance moves by 50 + 20 = 70. Outside credit mode the unpaid part
    // is ignored, and receiving more than is due moves nothing unless it is passed as
    // `versCompte`.
    const Montant reste = Montant(netDu) - Montant(recu);
    if (modeEcran == QStringLiteral("credit") && reste > Montant()) variation += reste;
    if (Montant(soldeUtilise) > Montant()) variation += Montant(soldeUtilise);
    if (Montant(versCompte) > Montant()) variation -= Montant(versCompte);
    return variation.valeur();
}

QString EcritureFolio::reference(int folioId) { return QStringLiteral("F#%1").arg(folioId); }

std::optional<QString> EcritureFolio::refusLignes(const QList<LigneVente>& lignes)
{
    for (const LigneVente& ligne : lignes) {
        // Finiteness is tested before rounding, and the rounded value is what must be above 0,
        // because that is the quantity the row will hold.
        if (!std::isfinite(ligne.quantite) || !(quatreDecimales(ligne.quantite) > 0))
            return QStringLiteral("Quantité invalide pour « %1 » : elle doit être supérieure à 0.")
                .arg(ligne.produit.nom);
        // A fixed amount is optional, so it is read only when the line has one.
        if (!std::isfinite(ligne.prixUnitaire) || (ligne.montantFixe && !std::isfinite(*ligne.montantFixe)))
            return QStringLiteral("Prix invalide pour « %1 ».").arg(ligne.produit.nom);
    }
    return std::nullopt;
}

namespace {

// An amount in a refusal, as the screens write one but at the centime when it has centimes,
// so that two amounts a few centimes apart never read the same.
QString somme(double montant)
{
    return Formatters::avecDevise(Formatters::nombre(montant, Formatters::Centimes::siPresents),
                                  Formatters::deviseFixe(), Formatters::separateur);
}

} // namespace

std::optional<QString> EcritureFolio::refusReglement(const Reglement& r)
{
    // The texts are shown to the cashier inside the refusal. The total is not in this list: it is
    // not money entered at the desk.
    const QList<QPair<QString, double>> montants{{QStringLiteral("montant reçu"), r.recu},
                                                 {QStringLiteral("carte"), r.carte},
                                                 {QStringLiteral("espèces"), r.especes},
                                                 {QStringLiteral("mobile"), r.mobile},
                                                 {QStringLiteral("solde utilisé"), r.soldeUtilise},
                                                 {QStringLiteral("montant mis de côté"), r.misDeCote}};
    if (const auto refus = AidesDonnees::refusMontants(montants)) return refus;
    // Compared at the centime, so a residue such as -0.001 counts as 0 and is not refused.
    for (const auto& [nom, montant] : montants)
        if (Montant(montant) < Montant()) return QStringLiteral("Montant négatif refusé : %1.").arg(nom);

    const Montant total(r.total), utilise(r.soldeUtilise), recu(r.recu);
    if (utilise > Montant() && !r.avecClient)
        return QStringLiteral("Le solde d'un compte ne peut être utilisé que pour un client : choisissez le client.");
    if (r.aCredit && !r.avecClient)
        return QStringLiteral("Une vente à crédit demande un compte client : choisissez le client.");
    // Past this test the credit used is at most the total, so the amount due computed below cannot
    // be negative.
    if (utilise > total)
        return QStringLiteral("Le solde utilisé (%1) dépasse le total de la vente (%2).")
            .arg(somme(r.soldeUtilise), somme(r.total));

    // All three parts at 0: the whole amount received is cash (VenteService::repartitionNette).
    const Montant parts = Montant(r.carte) + Montant(r.especes) + Montant(r.mobile);
    const bool toutEspeces = parts.estNul();
    // One centime of difference is accepted: for 100.00 received, parts adding up to 99.99 pass
    // and 99.98 is refused.
    if (!toutEspeces && (parts > recu + unCentime || parts < recu - unCentime))
        return QStringLiteral("La répartition par mode de paiement (%1) ne correspond pas au montant reçu (%2).")
            .arg(somme(parts.valeur()), somme(r.recu));

    const Montant du = total - utilise;
    if (!r.aCredit && recu < du)
        return QStringLiteral("Montant insuffisant : %1 reçus pour %2 à régler. Encaissez le reste, ou vendez à "
                              "crédit à un client.")
            .arg(somme(r.recu), somme(du.valeur()));
    // In a credit sale that is not fully paid this is 0, so at most one centime can be put aside
    // there.
    const Montant tropPercu = std::max(recu - du, Montant());
    if (Montant(r.misDeCote) > tropPercu + unCentime)
        return QStringLiteral("Le montant mis de côté (%1) dépasse le trop-perçu (%2).")
            .arg(somme(r.misDeCote), somme(tropPercu.valeur()));
    // For 80 due and 100 received as 90 by card and 10 in cash, the change of 20 exceeds the cash
    // and is refused. Putting 10 aside brings the change down to 10, which the cash covers.
    const Montant monnaie(rendu(r.recu, du.valeur(), r.misDeCote));
    // When no part was entered, the whole amount received stands for the cash; reading `r.especes`
    // would give 0 and refuse any change.
    const Montant especes = toutEspeces ? recu : Montant(r.especes);
    if (monnaie > especes)
        return QStringLiteral("La monnaie à rendre (%1) dépasse les espèces reçues (%2) : elle ne se rend qu'en "
                              "espèces.")
            .arg(somme(monnaie.valeur()), somme(especes.valeur()));
    return std::nullopt;
}

std::optional<QString> EcritureFolio::refusRemboursement(const QString& mode, bool avecClient)
{
    if (mode == QStringLiteral("especes")) return std::nullopt;
    // An unknown mode is refused rather than treated as cash, so a new refund mode has to be added
    // here before it can be used.
    if (mode != QStringLiteral("compte")) return QStringLiteral("Mode de remboursement inconnu : « %1 ».").arg(mode);
    if (!avecClient) return QStringLiteral("Un remboursement sur compte demande un client : choisissez le client.");
    return std::nullopt;
}

// --- writes -------------------------------------------------------------------------------

void EcritureFolio::insererLignes(ConnexionSql& c, int folioId, const QList<LigneVente>& lignes, bool livre)
{
    // Without a line the statement would end at VALUES, which is not valid SQL.
    if (lignes.isEmpty()) return;
    QStringList valeurs;
    ParametresSql p{{QStringLiteral("folio"), folioId}};
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const LigneVente& l = lignes[i];
        // One arg(i) replaces each %1 of the row, while :folio is shared by the rows and bound
        // once.
        valeurs << QStringLiteral("(:folio, :b%1, 'boisson', :d%1, :q%1, :l%1, :p%1, :m%1, :v%1)").arg(i);
        p.insert(cle("b", i), l.produit.id);
        p.insert(cle("d", i), AidesDonnees::texte(l.produit.nom));
        p.insert(cle("q", i), l.quantite);
        p.insert(cle("l", i), livre ? l.quantite : 0.0);
        p.insert(cle("p", i), l.prixUnitaire);
        // Rounded like the terms of totalBrut, so that the stored lines add up to the folio's
        // gross total.
        p.insert(cle("m", i), auCentime(l.montant()));
        p.insert(cle("v", i), l.venteEnLot ? 1 : 0);
    }
    c.execute(QStringLiteral("INSERT INTO folio_lignes (folio_id, boisson_id, type, description, quantite, "
                             "qte_livree, prix_unitaire, montant, vente_en_lot) VALUES ")
                  + valeurs.join(QStringLiteral(", ")),
              p);
}

void EcritureFolio::appliquerStock(ConnexionSql& c, const QList<VariationStock>& variations,
                                   const std::function<QString(const QString&)>& messageInsuffisant)
{
    // Added up per product, in order of first appearance.
    QList<VariationStock> produits;
    // Product id to its index in `produits`, so that a second line of the same product is added to
    // the first one's entry.
    QHash<int, qsizetype> position;
    for (const VariationStock& v : variations) {
        if (v.rendre <= 0 && v.prendre <= 0) continue;
        const auto trouve = position.constFind(v.boissonId);
        if (trouve == position.constEnd()) {
            position.insert(v.boissonId, produits.size());
            produits.append(v);
        } else {
            produits[*trouve].rendre += v.rendre;
            produits[*trouve].prendre += v.prendre;
        }
    }
    if (produits.isEmpty()) return;

    // Lock the rows in id order and read what the guard needs.
    QList<int> ids = position.keys();
    // The keys of a QHash come in no defined order; without this sort two sales sharing products
    // could lock them in opposite orders.
    std::sort(ids.begin(), ids.end());
    ParametresSql pLecture;
    const QString marques = AidesDonnees::marques(ids, pLecture);
    QHash<int, ProduitLu> lus;
    // FOR UPDATE keeps these rows locked until the transaction ends, so the stock checked below is
    // still the one the update finds. A product that no longer exists is simply absent from the
    // result.
    const ResultatSql lecture = c.execute(
        QStringLiteral("SELECT id, nom, stock_actuel, vente_a_decouvert FROM tarifs FORCE INDEX (PRIMARY) "
                       "WHERE id IN (%1) ORDER BY id FOR UPDATE").arg(marques),
        pLecture);
    for (const LigneSql& ligne : lecture.rows) {
        const LectureLigne l(ligne);
        lus.insert(l.entier(QStringLiteral("id")),
                   ProduitLu{l.texte(QStringLiteral("nom")), l.decimal(QStringLiteral("stock_actuel")),
                             l.drapeau(QStringLiteral("vente_a_decouvert"))});
    }

    auto nomDe = [&](const VariationStock& v) {
        const auto lu = lus.constFind(v.boissonId);
        return lu != lus.constEnd() ? lu->nom : v.nom;
    };
    // The guard follows the changes one by one in the given order, as the stock would go,
    // so that the message names the first line that finds too little stock (not a product
    // that runs short only once a later line of it is added).
    QHash<int, double> restant;
    // With 5 in stock, taking 3 leaves 2, and a later line taking 4 is refused under its own name.
    // Order matters: with 2 in stock, taking 4 and then giving back 4 is refused, although the sum
    // changes nothing.
    for (const VariationStock& v : variations) {
        // Negative quantities count as 0, and the rounding is the one the database applies, so
        // that both guards judge the same figures.
        const double prendre = quatreDecimales(std::max(v.prendre, 0.0));
        const auto lu = lus.constFind(v.boissonId);
        if (lu == lus.constEnd()) {
            if (prendre > 0) throw StockInsuffisantException(messageInsuffisant(v.nom));
            continue;
        }
        // The stock read is entered at the product's first change; later changes continue from
        // what the earlier ones left.
        if (!restant.contains(v.boissonId)) restant.insert(v.boissonId, lu->stock);
        double& stock = restant[v.boissonId];
        stock += quatreDecimales(std::max(v.rendre, 0.0));
        if (prendre <= 0) continue;
        // The small tolerance absorbs binary rounding: 0.3 - 0.1 - 0.1 gives slightly less than
        // 0.1, which must not refuse a last 0.1.
        if (!lu->decouvert && stock < prendre - 1e-9) throw StockInsuffisantException(messageInsuffisant(lu->nom));
        stock -= prendre;
    }

    // One statement for every product; the guard is evaluated again by the server. The
    // join order and the key are forced: scanning `tarifs` instead would lock rows of other
    // sales' products.
    QStringList lignes;
    ParametresSql p;
    qsizetype n = 0;
    for (const int id : ids) {
        if (!lus.contains(id)) continue; // gone: nothing to give back to
        const VariationStock& v = produits[position.value(id)];
        // The casts give the derived table an integer id to join on and quantities with the four
        // decimals that are stored.
        lignes << QStringLiteral("SELECT CAST(:i%1 AS SIGNED) AS id, CAST(:r%1 AS DECIMAL(14,4)) AS rendre, "
                                 "CAST(:q%1 AS DECIMAL(14,4)) AS prendre").arg(n);
        p.insert(cle("i", n), id);
        p.insert(cle("r", n), std::max(v.rendre, 0.0));
        p.insert(cle("q", n), std::max(v.prendre, 0.0));
        // Counts the products kept, apart from the loop over ids: it numbers the parameters
        // without gaps and is the number of rows the update is compared with.
        ++n;
    }
    // Reached when the products are all gone and nothing is taken from them; the update would have
    // an empty derived table.
    if (n == 0) return;
    // A product whose stock does not cover what it takes is left out by the WHERE clause instead
    // of raising an SQL error, hence the comparison of row counts that follows.
    const ResultatSql maj = c.execute(
        QStringLiteral("UPDATE (%1) v STRAIGHT_JOIN tarifs t FORCE INDEX (PRIMARY) ON t.id = v.id "
                       "SET t.stock_actuel = t.stock_actuel + v.rendre - v.prendre "
                       "WHERE t.vente_a_decouvert = 1 OR v.prendre <= 0 OR t.stock_actuel + v.rendre >= v.prendre")
            .arg(lignes.join(QStringLiteral(" UNION ALL "))),
        p);
    if (maj.affectedRows < quint64(n)) {
        // Only a rounding edge gets here: name the first product that takes something.
        for (const VariationStock& v : produits)
            if (v.prendre > 0) throw StockInsuffisantException(messageInsuffisant(nomDe(v)));
        throw StockInsuffisantException(messageInsuffisant(nomDe(produits.first())));
    }
}

void EcritureFolio::insererMouvements(ConnexionSql& c, const QList<Mouvement>& mouvements)
{
    // An empty journal is normal, for instance when nothing leaves the stock; the INSERT would
    // have no row to write.
    if (mouvements.isEmpty()) return;
    QStringList valeurs;
    ParametresSql p;
    for (qsizetype i = 0; i < mouvements.size(); ++i) {
        const Mouvement& m = mouvements[i];
        valeurs << QStringLiteral("(:b%1, :t%1, :q%1, :m%1, :r%1)").arg(i);
        p.insert(cle("b", i), m.boissonId);
        p.insert(cle("t", i), m.type);
        p.insert(cle("q", i), m.quantite);
        p.insert(cle("m", i), m.motif);
        p.insert(cle("r", i), m.reference);
    }
    c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, reference) "
                             "VALUES ")
                  + valeurs.join(QStringLiteral(", ")),
              p);
}

void EcritureFolio::insererPaiements(ConnexionSql& c, int folioId, double total, const RepartitionNette& parts)
{
    // `parts` must already be net of the change. For a total of 80 paid 50 in cash and 30 by card,
    // two rows are written, both with 80 as `montant` and with 50 and 30 as `montant_paye`; adding
    // up `montant` over the rows would count the sale twice.
    const QList<QPair<QString, double>> modes{{QStringLiteral("especes"), parts.especes},
                                              {QStringLiteral("mobile"), parts.mobile},
                                              {QStringLiteral("carte"), parts.carte}};
    QStringList valeurs;
    ParametresSql p{{QStringLiteral("folio"), folioId}, {QStringLiteral("total"), total}};
    for (const auto& [mode, part] : modes) {
        if (!(part > 0)) continue;
        // The mode is part of the parameter names (:part_carte, :mode_carte). It comes from the
        // fixed list above, so the statement text holds no outside input.
        valeurs << QStringLiteral("(:folio, :total, :part_%1, :mode_%1)").arg(mode);
        p.insert(QStringLiteral("part_") + mode, part);
        p.insert(QStringLiteral("mode_") + mode, mode);
    }
    // A sale with nothing paid, such as one entirely on credit, has no payment row.
    if (valeurs.isEmpty()) return;
    c.execute(QStringLiteral("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES ")
                  + valeurs.join(QStringLiteral(", ")),
              p);
}
