/*
 * Records the products a customer brings back and supplies the lists of active products and
 * clients. `saveRetour` refuses bad lines first, then does the rest in one transaction: the till
 * check, a row per line, the stock, the movements and, for a refund on account, the client's
 * balance. Database errors are logged and become an empty list or `false`, while a locked till is
 * passed on as an exception for the caller to handle.
 */
#include "services/retour_produit_service.h"

#include "services/caisse_service.h"
#include "services/ecriture_folio.h"

#include <QDebug>

#include <cmath>

namespace {

void journaliser(const QString& prefixe, const QString& erreur) { qDebug().noquote() << prefixe + erreur; }

// An absent id becomes an empty QVariant, not 0, which would look like a real id.
QVariant entierOuNul(const std::optional<int>& valeur) { return valeur ? QVariant(*valeur) : QVariant(); }

// Quantities are stored with four decimals: one that rounds to 0 is no quantity.
double quatreDecimales(double valeur) { return std::round(valeur * 10'000.0) / 10'000.0; }

// Gives the reason for the first bad line, or nothing when all lines are valid; one bad line
// refuses the whole return.
std::optional<QString> refus(const QList<LigneRetour>& lignes)
{
    for (const LigneRetour& l : lignes) {
        // The finite test is needed for infinity, which is greater than 0. A quantity of 0.00004
        // rounds to 0 and is refused, while 0.00006 rounds to 0.0001 and passes.
        if (!std::isfinite(l.quantite) || !(quatreDecimales(l.quantite) > 0))
            return QStringLiteral("quantité invalide pour le produit %1").arg(l.produit.id);
        // A price of 0 is allowed: the goods come back and nothing is refunded.
        if (!std::isfinite(l.prixUnitaire) || l.prixUnitaire < 0)
            return QStringLiteral("prix invalide pour le produit %1").arg(l.produit.id);
    }
    return std::nullopt;
}

} // namespace

RetourProduitService::RetourProduitService(DatabaseService& db) : db_(db) {}

// On a database error the list is empty, just as when no product is active; only the log tells the
// two apart.
QList<StockProduit> RetourProduitService::getProduits()
{
    try {
        QList<StockProduit> produits;
        for (const LigneSql& ligne : db_.query(QStringLiteral("SELECT * FROM tarifs WHERE actif = 1 ORDER BY nom")).rows)
            produits.append(StockProduit::fromJson(ligne));
        return produits;
    } catch (const std::exception& e) {
        journaliser(QStringLiteral("RetourProduitService.getProduits error: "), messageErreur(e));
    }
    return {};
}

QList<Client> RetourProduitService::getClients()
{
    try {
        QList<Client> clients;
        const ResultatSql r = db_.query(QStringLiteral("SELECT id, nom, telephone, adresse, type_client, solde, actif "
                                                       "FROM clients WHERE actif = 1 ORDER BY nom"));
        for (const LigneSql& ligne : r.rows) clients.append(Client::fromJson(ligne));
        return clients;
    } catch (const std::exception& e) {
        journaliser(QStringLiteral("RetourProduitService.getClients error: "), messageErreur(e));
    }
    return {};
}

bool RetourProduitService::saveRetour(std::optional<int> caisseId, std::optional<int> clientId,
                                      const QDateTime& moment, const QList<LigneRetour>& lignes, const QString& mode,
                                      const QString& notes)
{
    // An empty return answers `false` without a log line, unlike the refusals below.
    if (lignes.isEmpty()) return false;
    if (const auto raison = refus(lignes)) {
        journaliser(QStringLiteral("RetourProduitService.saveRetour error: "), *raison);
        return false;
    }
    // Two units at 1.5 and one at 4 give 2 × 1.5 + 1 × 4 = 7. The quantities are used as given:
    // the rounding above serves only the test.
    double total = 0;
    for (const LigneRetour& l : lignes) total += l.quantite * l.prixUnitaire;
    // Formatted once, so that all rows of the return carry the same moment.
    const QString date = moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QString notesPropres = notes.trimmed();
    try {
        return db_.transaction([&](ConnexionSql& c) {
            // Comes before the first write, so a locked till stops the return before anything has
            // been inserted.
            CaisseService::exigerCaisseLibre(c, caisseId);
            QList<EcritureFolio::VariationStock> entrees;
            QList<EcritureFolio::Mouvement> mouvements;
            for (const LigneRetour& l : lignes) {
                const ResultatSql r = c.execute(
                    QStringLiteral("INSERT INTO retour_produit (client_id, boisson_id, quantite, prix_unitaire, montant, "
                                   "mode_remboursement, notes, caisse_id, created_at) "
                                   "VALUES (:client, :produit, :q, :prix, :montant, :mode, :notes, :caisse, :date)"),
                    {{QStringLiteral("client"), entierOuNul(clientId)},
                     {QStringLiteral("produit"), l.produit.id},
                     {QStringLiteral("q"), l.quantite},
                     {QStringLiteral("prix"), l.prixUnitaire},
                     {QStringLiteral("montant"), l.quantite * l.prixUnitaire},
                     {QStringLiteral("mode"), mode.isNull() ? QStringLiteral("") : mode},
                     {QStringLiteral("notes"), notesPropres.isNull() ? QStringLiteral("") : notesPropres},
                     {QStringLiteral("caisse"), entierOuNul(caisseId)},
                     {QStringLiteral("date"), date}});
                // Only collected here. The stock is applied in one call after the loop, which lets
                // the products be locked in id order whatever the order of the lines.
                entrees.append({l.produit.id, l.produit.nom, l.quantite, 0});
                // The movement refers to the row just inserted: row 57 gives "RET-57". This is why
                // the insert has to come first.
                mouvements.append({l.produit.id, QStringLiteral("entree"), l.quantite, QStringLiteral("Retour client"),
                                   QStringLiteral("RET-%1").arg(r.lastInsertID)});
            }
            // Products locked in id order, as every stock change does.
            EcritureFolio::appliquerStock(c, entrees, [](const QString& nom) { return nom; });
            EcritureFolio::insererMouvements(c, mouvements);
            // Other modes, or a return without a client, leave the balance alone. The amount is
            // negative: a return worth 7 lowers what the client owes by 7.
            if (mode == QStringLiteral("compte") && clientId && total > 0)
                EcritureFolio::ajusterSolde(c, *clientId, -total);
            return true;
        });
    } catch (const CaisseVerrouilleeException&) {
        // This handler must stay ahead of the general one, which would otherwise turn a locked
        // till into a plain `false`.
        throw;
    } catch (const std::exception& e) {
        journaliser(QStringLiteral("RetourProduitService.saveRetour error: "), messageErreur(e));
    }
    return false;
}
