#include "services/vente/retour_produit_service.h"

#include "core/utils/montant.h"
#include "services/base/aides_donnees.h"
#include "services/caisse/caisse_service.h"
#include "services/vente/ecriture_folio.h"
#include "services/clients/ecriture_solde.h"
#include "services/stock/ecriture_stock.h"
#include "services/base/jeton_operation.h"

#include <cmath>

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::journaliser;

constexpr const char* source = "RetourProduitService";

// The rule of every stock line (a quantity above 0 once stored, finite numbers), and no
// negative price: a refund is never a charge.
std::optional<QString> refus(const QList<LigneRetour>& lignes)
{
    QList<LigneVente> commeVente;
    for (const LigneRetour& l : lignes) {
        LigneVente lv;
        lv.produit = l.produit;
        lv.quantite = l.quantite;
        lv.prixUnitaire = l.prixUnitaire;
        commeVente.append(lv);
        if (l.prixUnitaire < 0) return QStringLiteral("Prix invalide pour « %1 ».").arg(l.produit.nom);
    }
    return EcritureFolio::refusLignes(commeVente);
}

} // namespace

RetourProduitService::RetourProduitService(DatabaseService& db) : db_(db) {}

QList<StockProduit> RetourProduitService::getProduits()
{
    return AidesDonnees::lire(source, "getProduits", [&] {
        QList<StockProduit> produits;
        for (const LigneSql& ligne : db_.query(QStringLiteral("SELECT * FROM tarifs WHERE actif = 1 ORDER BY nom")).rows)
            produits.append(StockProduit::fromJson(ligne));
        return produits;
    });
}

QList<Client> RetourProduitService::getClients()
{
    return AidesDonnees::lire(source, "getClients", [&] {
        QList<Client> clients;
        const ResultatSql r = db_.query(QStringLiteral("SELECT id, nom, telephone, adresse, type_client, solde, actif "
                                                       "FROM clients WHERE actif = 1 ORDER BY nom"));
        for (const LigneSql& ligne : r.rows) clients.append(Client::fromJson(ligne));
        return clients;
    });
}

bool RetourProduitService::saveRetour(std::optional<int> caisseId, std::optional<int> clientId,
                                      const QDateTime& moment, const QList<LigneRetour>& lignes, const QString& mode,
                                      const QString& notes, const QString& jetonAppelant)
{
    if (lignes.isEmpty()) return false;
    if (const auto raison = refus(lignes)) {
        journaliser(source, "saveRetour", *raison);
        return false;
    }
    // A refund goes out of the till or onto a client's account, never to nobody.
    if (const std::optional<QString> raison = EcritureFolio::refusRemboursement(mode, clientId.has_value())) {
        journaliser(source, "saveRetour", *raison);
        AidesDonnees::exiger(raison);
    }
    // Each line as its columns keep it (quantity at four decimals, price and amount at the
    // centime), and the balance moved by the sum of those amounts.
    struct LigneStockee {
        double quantite, prix;
        Montant montant;
    };
    QList<LigneStockee> stockees;
    Montant total;
    for (const LigneRetour& l : lignes) {
        const double q = EcritureStock::quantiteStockee(l.quantite);
        const double p = auCentime(l.prixUnitaire);
        stockees.append({q, p, Montant(q * p)});
        total += stockees.last().montant;
    }
    const QString date = moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QString notesPropres = notes.trimmed();
    const std::optional<QString> jeton = JetonOperation::pour(jetonAppelant, "saveRetour");
    if (!jeton) return false;
    try {
        return db_.transaction([&](ConnexionSql& c) {
            // A retry of a return already recorded writes nothing, whatever the till says now.
            if (JetonOperation::reserver(c, *jeton, JetonOperation::retourProduit)) return true;
            CaisseService::exigerCaisseLibre(c, caisseId);
            std::optional<int> premiereLigne;
            QList<EcritureFolio::VariationStock> entrees;
            QList<EcritureFolio::Mouvement> mouvements;
            for (qsizetype i = 0; i < lignes.size(); ++i) {
                const LigneRetour& l = lignes[i];
                const LigneStockee& stockee = stockees[i];
                const ResultatSql r = c.execute(
                    QStringLiteral("INSERT INTO retour_produit (client_id, boisson_id, quantite, prix_unitaire, montant, "
                                   "mode_remboursement, notes, caisse_id, created_at) "
                                   "VALUES (:client, :produit, :q, :prix, :montant, :mode, :notes, :caisse, :date)"),
                    {{QStringLiteral("client"), entierOuNul(clientId)},
                     {QStringLiteral("produit"), l.produit.id},
                     {QStringLiteral("q"), stockee.quantite},
                     {QStringLiteral("prix"), stockee.prix},
                     {QStringLiteral("montant"), stockee.montant.valeur()},
                     {QStringLiteral("mode"), AidesDonnees::texte(mode)},
                     {QStringLiteral("notes"), AidesDonnees::texte(notesPropres)},
                     {QStringLiteral("caisse"), entierOuNul(caisseId)},
                     {QStringLiteral("date"), date}});
                if (!premiereLigne) premiereLigne = int(r.lastInsertID);
                entrees.append({l.produit.id, l.produit.nom, stockee.quantite, 0});
                mouvements.append({l.produit.id, QStringLiteral("entree"), stockee.quantite, QStringLiteral("Retour client"),
                                   QStringLiteral("RET-%1").arg(r.lastInsertID)});
            }
            // Products locked in id order, as every stock change does.
            EcritureFolio::appliquerStock(c, entrees, [](const QString& nom) { return nom; });
            EcritureFolio::insererMouvements(c, mouvements);
            // Credit given to the client: nothing of the account's credit is spent.
            if (mode == QStringLiteral("compte") && clientId && total > Montant())
                EcritureSolde::ajusterSolde(c, EcritureSolde::CompteSolde::client(*clientId), -total.valeur(), 0);
            // The return is known by its first row.
            // The client the rows name is held to the commit (a deletion waits, or fails this).
            if (clientId) JetonOperation::enregistrerPourClient(c, *jeton, premiereLigne.value_or(0), *clientId);
            else JetonOperation::enregistrer(c, *jeton, premiereLigne.value_or(0));
            return true;
        });
    } catch (const CaisseVerrouilleeException&) {
        throw;
    } catch (const ErreurBd& e) {
        journaliser(source, "saveRetour", e.message());
        if (e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        journaliser(source, "saveRetour", messageErreur(e));
    }
    return false;
}
