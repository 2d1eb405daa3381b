/*
 * Lists what sold folios still owe their clients, records deliveries against them and reads those
 * deliveries back. The reads share SQL fragments for the client's name, the undelivered test and
 * the open-line test, so the screens agree on what "undelivered" means; they differ mainly in
 * grouping and filters. A delivery runs in one transaction: the token, the locked folio, a
 * delivery row, each line capped at what it still owes, then the stock, its movements and the
 * folio's delivery status. What a line still owes is not stored: it is worked out each time as
 * quantite less qte_livree.
 */
#include "services/vente/livraison_service.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/vente/ecriture_folio.h"
#include "services/stock/ecriture_stock.h"
#include "services/base/jeton_operation.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

using AidesDonnees::journaliser;

constexpr const char* source = "LivraisonService";

// The day alone, without a time, so that MySQL compares it as midnight; the bounds built in
// periode rely on that.
QString jour(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// LEFT JOINs, because a folio may name a client, an affinity client or neither, and must stay in
// the list in all three cases. The fragment expects the folio under the alias f and provides c and
// ca, which nomClient reads.
const QString jointuresClient = QStringLiteral("LEFT JOIN clients c ON c.id = f.client_id "
                                               "LEFT JOIN clients_affinite ca ON ca.id = f.client_affinite_id ");
// The first name that is not NULL wins: the client's current name, the affinity client's, the name
// kept on the folio, then a fixed label. The search filters on this same expression, so it matches
// the name the user sees.
const QString nomClient = QStringLiteral("COALESCE(c.nom, ca.nom, f.client_nom_cache, 'Client de passage')");
const QString nonLivre = QStringLiteral("f.statut_livraison = 'non_livre' AND f.statut <> 'annule'");
// Used in two ways: as a condition that keeps the open lines, and as a value, since MySQL gives 1
// or 0 for a comparison, which getVentesNonLivrees sums to count them. It needs the alias fl.
const QString ouverte = QStringLiteral("fl.qte_livree < fl.quantite");

// The period [debut, fin + 1 day) on `colonne`, and the optional client-name search.
QString periode(const QString& colonne, const std::optional<QDate>& debut, const QDate& fin, ParametresSql& p)
{
    // The upper bound is the midnight after fin, excluded: with fin on the 30th, a row created
    // that day at 23:59 is kept and one at 00:00 the next day is not. Comparing with <= fin would
    // lose nearly the whole last day.
    QString sql = QStringLiteral(" AND %1 < DATE_ADD(:fin, INTERVAL 1 DAY)").arg(colonne);
    p.insert(QStringLiteral("fin"), jour(fin));
    if (debut) {
        sql += QStringLiteral(" AND %1 >= :debut").arg(colonne);
        p.insert(QStringLiteral("debut"), jour(*debut));
    }
    return sql;
}

QString recherche(const QString& texte, ParametresSql& p)
{
    // A blank search adds neither condition nor parameter. Otherwise the text is bound as a value
    // and matches anywhere in the name.
    const QString t = texte.trimmed();
    if (t.isEmpty()) return {};
    p.insert(QStringLiteral("motif"), QStringLiteral("%") + t + QStringLiteral("%"));
    return QStringLiteral(" AND ") + nomClient + QStringLiteral(" LIKE :motif");
}

} // namespace

// The upper bound is raised to 0 for a negative quantite because std::clamp is undefined when its
// low bound exceeds its high one. With 10 sold and 4 delivered it gives 6; with 12 delivered it
// gives 0, not -2.
double LigneLivraison::reste() const { return std::clamp(quantite - qteLivree, 0.0, std::max(quantite, 0.0)); }

LivraisonService::LivraisonService(DatabaseService& db) : db_(db) {}

// Adds up the owed part of each open line per product: two sales owing 3 and 2 of one product
// reserve 5. Lines with no product id are left out, having no stock to reserve, and a product that
// is absent from the map has nothing reserved.
QMap<int, double> LivraisonService::getReservations()
{
    return AidesDonnees::lire(source, "getReservations", [&] {
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT fl.boisson_id, SUM(fl.quantite - fl.qte_livree) AS reserve "
                           "FROM folio_lignes fl JOIN folios f ON f.id = fl.folio_id "
                           "WHERE %1 AND %2 AND fl.boisson_id IS NOT NULL GROUP BY fl.boisson_id")
                .arg(nonLivre, ouverte));
        QMap<int, double> reservations;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            const std::optional<int> produit = l.entierOptionnel(QStringLiteral("boisson_id"));
            const double reserve = l.decimal(QStringLiteral("reserve"));
            if (produit && reserve > 0) reservations.insert(*produit, reserve);
        }
        return reservations;
    });
}

QList<VenteNonLivree> LivraisonService::getVentesNonLivrees(const QDate& fin, const std::optional<QDate>& debut,
                                                            const std::optional<QString>& clientRecherche)
{
    return AidesDonnees::lire(source, "getVentesNonLivrees", [&] {
        ParametresSql p;
        // periode and recherche fill p while the text is being joined, so the string must be
        // complete before the query is run with p. The open-line test is summed rather than put in
        // the WHERE, so it counts lines, not quantities.
        const QString sql =
            QStringLiteral("SELECT f.id, f.created_at, %1 AS client_nom, f.montant_total, "
                           "SUM(%2) AS nb_restantes FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id ")
                .arg(nomClient, ouverte)
            + jointuresClient + QStringLiteral("WHERE ") + nonLivre + periode(QStringLiteral("f.created_at"), debut, fin, p)
            + recherche(clientRecherche.value_or(QString()), p)
            + QStringLiteral(" GROUP BY f.id ORDER BY f.created_at DESC, f.id DESC");
        QList<VenteNonLivree> ventes;
        for (const LigneSql& ligne : db_.query(sql, p).rows) {
            const LectureLigne l(ligne);
            VenteNonLivree v;
            v.folioId = l.identifiant(QStringLiteral("id"), QStringLiteral("le folio"));
            // A creation time that cannot be read is replaced by the present time, so the row is
            // still listed.
            v.createdAt = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
            v.clientNom = l.texte(QStringLiteral("client_nom"));
            v.total = l.decimal(QStringLiteral("montant_total"));
            v.nbRestantes = l.entier(QStringLiteral("nb_restantes"));
            ventes.append(v);
        }
        return ventes;
    });
}

QList<ProduitNonLivre> LivraisonService::getProduitsNonLivresAgreges(const QString& texte, const QDate& debut,
                                                                    const QDate& fin)
{
    return AidesDonnees::lire(source, "getProduitsNonLivresAgreges", [&] {
        ParametresSql p;
        // Grouped by the displayed name, not by product id: lines whose product no longer exists
        // fall back to their stored description, and lines sharing a name are added together.
        // Unlike the list of sales, only open lines enter the sum.
        const QString sql =
            QStringLiteral("SELECT COALESCE(t.nom, fl.description) AS nom, SUM(fl.quantite - fl.qte_livree) AS reste "
                           "FROM folio_lignes fl JOIN folios f ON f.id = fl.folio_id "
                           "LEFT JOIN tarifs t ON t.id = fl.boisson_id ")
            + jointuresClient + QStringLiteral("WHERE ") + nonLivre + QStringLiteral(" AND ") + ouverte
            + periode(QStringLiteral("f.created_at"), debut, fin, p) + recherche(texte, p)
            + QStringLiteral(" GROUP BY COALESCE(t.nom, fl.description) ORDER BY nom");
        QList<ProduitNonLivre> produits;
        for (const LigneSql& ligne : db_.query(sql, p).rows) {
            const LectureLigne l(ligne);
            produits.append({l.texte(QStringLiteral("nom")), l.decimal(QStringLiteral("reste"))});
        }
        return produits;
    });
}

QList<LigneLivraison> LivraisonService::getLignes(int folioId)
{
    // Gives every line of the folio, including those fully delivered; LigneLivraison::reste and
    // estComplete tell them apart.
    return AidesDonnees::lire(source, "getLignes", [&] {
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT fl.id, COALESCE(t.nom, fl.description) AS nom, fl.quantite, fl.qte_livree "
                           "FROM folio_lignes fl LEFT JOIN tarifs t ON t.id = fl.boisson_id "
                           "WHERE fl.folio_id = :id ORDER BY fl.id"),
            {{QStringLiteral("id"), folioId}});
        QList<LigneLivraison> lignes;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            lignes.append({l.identifiant(QStringLiteral("id"), QStringLiteral("la ligne")), l.texte(QStringLiteral("nom")),
                           l.decimal(QStringLiteral("quantite")), l.decimal(QStringLiteral("qte_livree"))});
        }
        return lignes;
    });
}

bool LivraisonService::livrer(const QString& agentNom, std::optional<int> utilisateurId, int folioId,
                              const QMap<int, double>& quantites, const QString& jetonOperation)
{
    // Filtered before the database is touched. QMap iterates by ascending key, so the lines are
    // later locked in id order, whatever order the caller filled them in.
    QList<QPair<int, double>> gardees;
    for (auto it = quantites.cbegin(); it != quantites.cend(); ++it) {
        // One NaN or infinite quantity refuses the whole delivery, before anything is written. NaN
        // needs its own test, since its comparisons are false and it would otherwise be dropped
        // silently by the test above 0.
        if (!std::isfinite(it.value())) {
            journaliser(source, "livrer", QStringLiteral("quantité invalide pour la ligne %1").arg(it.key()));
            return false;
        }
        // Brought to the precision of the columns before the test, so that a quantity such as
        // 0.00001, which would be stored as 0, is left out.
        const double quantite = EcritureStock::quantiteStockee(it.value());
        if (quantite > 0) gardees.append({it.key(), quantite});
    }
    if (gardees.isEmpty()) return true;
    const std::optional<QString> jeton = JetonOperation::pour(jetonOperation, "livrer");
    if (!jeton) return false;
    try {
        db_.transaction([&](ConnexionSql& c) {
            // A retry of a delivery already recorded writes nothing more.
            if (JetonOperation::reserver(c, *jeton, JetonOperation::livraison)) return;
            // Then the folio, locked, as its cancellation and its collection lock it.
            const ResultatSql folio = c.execute(
                QStringLiteral("SELECT statut FROM folios WHERE id = :id FOR UPDATE"), {{QStringLiteral("id"), folioId}});
            // Throwing leaves the transaction without committing, and the handlers below turn it
            // into false.
            if (folio.rows.isEmpty()) throw Erreur(QStringLiteral("Vente introuvable (%1)").arg(folioId));
            if (folio.rows.first().texte(QStringLiteral("statut")) == QStringLiteral("annule"))
                throw Erreur(QStringLiteral("La vente %1 est annulée : rien ne peut plus en être livré.").arg(folioId));

            // Inserted before the lines because each livraison_lignes row needs its id. If no line
            // turns out to be deliverable, the throw further down takes this row away with the
            // transaction.
            const ResultatSql livraison = c.execute(
                QStringLiteral("INSERT INTO livraisons (folio_id, cree_par, agent_texte) VALUES (:folio, :user, :agent)"),
                {{QStringLiteral("folio"), folioId},
                 {QStringLiteral("user"), AidesDonnees::entierOuNul(utilisateurId)},
                 {QStringLiteral("agent"), AidesDonnees::texte(agentNom)}});
            const int livraisonId = int(livraison.lastInsertID);
            int livrees = 0;

            QMap<int, double> sorties; // product → quantity leaving, applied in id order
            QList<EcritureFolio::Mouvement> mouvements;
            const QString reference = EcritureFolio::reference(folioId);
            for (const auto& [ligneId, demande] : gardees) {
                // The folio is part of the condition, so a line id belonging to another sale finds
                // no row and is skipped instead of being delivered under this one. FOR UPDATE
                // keeps qte_livree from changing between this read and the update.
                const ResultatSql lue = c.execute(
                    QStringLiteral("SELECT boisson_id, quantite, qte_livree FROM folio_lignes "
                                   "WHERE id = :ligne AND folio_id = :folio FOR UPDATE"),
                    {{QStringLiteral("ligne"), ligneId}, {QStringLiteral("folio"), folioId}});
                if (lue.rows.isEmpty()) continue;
                const LectureLigne l(lue.rows.first());
                // Rounded again after the subtraction, as doubles leave residues: 0.3 - 0.1 gives
                // 0.19999999999999998, which must count as 0.2 for the line to close exactly.
                const double du = EcritureStock::quantiteStockee(l.decimal(QStringLiteral("quantite"))
                                                                 - l.decimal(QStringLiteral("qte_livree")));
                // Caps the request at what is owed: with 10 sold, 4 delivered and 8 asked, 6
                // leave. A line already complete gives 0 and is skipped without failing the
                // others.
                const double quantite = std::min(demande, du);
                if (quantite <= 0) continue;
                ++livrees;
                c.execute(QStringLiteral("UPDATE folio_lignes SET qte_livree = qte_livree + :q WHERE id = :ligne"),
                          {{QStringLiteral("q"), quantite}, {QStringLiteral("ligne"), ligneId}});
                c.execute(QStringLiteral("INSERT INTO livraison_lignes (livraison_id, folio_ligne_id, quantite) "
                                         "VALUES (:livraison, :ligne, :q)"),
                          {{QStringLiteral("livraison"), livraisonId}, {QStringLiteral("ligne"), ligneId},
                           {QStringLiteral("q"), quantite}});
                // A line with no product is still recorded as delivered, but changes no stock and
                // writes no movement.
                const int produit = l.entier(QStringLiteral("boisson_id"));
                if (produit > 0) {
                    // Summed per product, so two lines of 2 and 3 of the same product make one
                    // stock update of 5, while the movements stay one per line.
                    sorties[produit] += quantite;
                    mouvements.append({produit, QStringLiteral("sortie"), quantite,
                                       QStringLiteral("Livraison différée"), reference});
                }
            }
            // Everything asked was delivered meanwhile (another computer): no empty delivery.
            if (livrees == 0) throw RienAEnregistrer(QStringLiteral("rien ne reste à livrer"));
            // No stock guard: the products were sold already; the shop stock may go below 0.
            for (auto it = sorties.cbegin(); it != sorties.cend(); ++it)
                c.execute(QStringLiteral("UPDATE tarifs SET stock_actuel = stock_actuel - :q WHERE id = :id"),
                          {{QStringLiteral("q"), it.value()}, {QStringLiteral("id"), it.key()}});
            EcritureFolio::insererMouvements(c, mouvements);

            // Counts over all the folio's lines, not just those asked for, and sees the updates
            // made above because it runs in the same transaction.
            const ResultatSql ouvertes = c.execute(
                QStringLiteral("SELECT COUNT(*) AS ouvertes FROM folio_lignes fl WHERE fl.folio_id = :id AND ") + ouverte,
                {{QStringLiteral("id"), folioId}});
            // An empty optional never equals 0, so a count that could not be read leaves the folio
            // undelivered rather than closing it.
            if (!ouvertes.rows.isEmpty() && LectureLigne(ouvertes.rows.first()).entierOptionnel(QStringLiteral("ouvertes")) == 0)
                c.execute(QStringLiteral("UPDATE folios SET statut_livraison = 'livre' WHERE id = :id"),
                          {{QStringLiteral("id"), folioId}});
            // A station's folio still pending changed under the desks that show it.
            c.execute(QStringLiteral("UPDATE folios SET version = version + 1 WHERE id = :id AND statut = 'en_attente'"),
                      {{QStringLiteral("id"), folioId}});
            // Recorded in the same transaction as the delivery, so both are kept or neither is: a
            // retry finds the token exactly when its delivery was committed.
            JetonOperation::enregistrer(c, *jeton, livraisonId);
        });
        return true;
    } catch (const RienAEnregistrer& e) {
        qDebug().noquote() << QStringLiteral("LivraisonService.livrer: ") + e.message();
        // Having nothing left to deliver counts as success: the state the caller wanted is already
        // there.
        return true;
    } catch (const ErreurBd& e) {
        journaliser(source, "livrer", e.message());
        // Only errors that carry a message for the user go up to the caller; the others are logged
        // and end in false.
        if (e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        journaliser(source, "livrer", messageErreur(e));
    }
    return false;
}

QList<LivraisonHistorique> LivraisonService::getHistorique(const QString& texte, const QDate& debut, const QDate& fin)
{
    return AidesDonnees::lire(source, "getHistorique", [&] {
        ParametresSql p;
        // Filters on the delivery's own date, not the sale's, and does not exclude cancelled
        // sales. The WHERE 1 = 1 is there because the appended fragments each begin with AND.
        // Counting ll.id over a LEFT JOIN gives 0, not 1, for a delivery without lines.
        const QString sql =
            QStringLiteral("SELECT l.id, l.created_at, l.folio_id, %1 AS client_nom, "
                           "COALESCE(u.nom, l.agent_texte) AS agent_nom, COUNT(ll.id) AS nb_lignes "
                           "FROM livraisons l JOIN folios f ON f.id = l.folio_id ")
                .arg(nomClient)
            + jointuresClient
            + QStringLiteral("LEFT JOIN utilisateurs u ON u.id = l.cree_par "
                             "LEFT JOIN livraison_lignes ll ON ll.livraison_id = l.id WHERE 1 = 1")
            + periode(QStringLiteral("l.created_at"), debut, fin, p) + recherche(texte, p)
            + QStringLiteral(" GROUP BY l.id ORDER BY l.created_at DESC, l.id DESC");
        QList<LivraisonHistorique> livraisons;
        for (const LigneSql& ligne : db_.query(sql, p).rows) {
            const LectureLigne l(ligne);
            LivraisonHistorique h;
            h.id = l.identifiant(QStringLiteral("id"), QStringLiteral("la livraison"));
            h.createdAt = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
            h.folioId = l.identifiant(QStringLiteral("folio_id"), QStringLiteral("le folio"));
            h.clientNom = l.texte(QStringLiteral("client_nom"));
            // Stays optional: the user's current name, else the text stored with the delivery,
            // else no value.
            h.agentNom = l.valeur(QStringLiteral("agent_nom"));
            h.nbLignes = l.entier(QStringLiteral("nb_lignes"));
            livraisons.append(h);
        }
        return livraisons;
    });
}

QList<LivraisonHistoriqueLigne> LivraisonService::getHistoriqueLignes(int livraisonId)
{
    return AidesDonnees::lire(source, "getHistoriqueLignes", [&] {
        // The quantity is the one handed over in this delivery, not the one sold: a line of 10
        // delivered as 4 then 6 shows 4 under the first delivery and 6 under the second.
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT COALESCE(t.nom, fl.description) AS nom, ll.quantite "
                           "FROM livraison_lignes ll JOIN folio_lignes fl ON fl.id = ll.folio_ligne_id "
                           "LEFT JOIN tarifs t ON t.id = fl.boisson_id WHERE ll.livraison_id = :id ORDER BY ll.id"),
            {{QStringLiteral("id"), livraisonId}});
        QList<LivraisonHistoriqueLigne> lignes;
        for (const LigneSql& ligne : r.rows) {
            const LectureLigne l(ligne);
            lignes.append({l.texte(QStringLiteral("nom")), l.decimal(QStringLiteral("quantite"))});
        }
        return lignes;
    });
}
