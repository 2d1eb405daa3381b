#pragma once

#include "core/sql/resultat_sql.h"
#include "models/correction_categorie.h"
#include "models/produit_sorti_categorie.h"
#include "models/stock_produit.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"

#include <QDate>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The data service of the stock: the catalogue, its changes and the undo list of deletions,
// the stock journal, defective withdrawals and the warehouse-to-shop transfer, the
// product-flow report, the inventories and their corrections report.
//
// Every operation catches its own failures and answers with its failure value (an empty
// list, false or none), writing a "StockService.<operation> error: …" debug line for the writers.
// Operations that move stock take the acting session and refuse, writing nothing, without a
// logged-in user or without the right of the control that offers them. Every stock change
// goes through EcritureStock::verrouillerStocks and ecrireStock, in one transaction.
//
// One exception to the failure values: when the commit of a stock move got no answer (the
// connection broke under it), the move may be recorded, and the operation throws that
// ErreurBd (`issueInconnue()`) instead of answering a failure. The manual correction, the
// quick and the defective withdrawals and the transfer take an operation token (`jeton`,
// see JetonOperation; empty: a new one, for a caller that never retries, malformed: the
// failure value): a retry with the token of a recorded move writes nothing and answers what
// that move answered, even when the stock changed since. The inventory closing is guarded by
// the inventory's status instead.
//
// One class over five files, by area: stock_service.cpp (catalogue data and changes, the
// undo list of deletions), stock_service_mouvements.cpp (journal, withdrawals, transfer),
// stock_service_flux.cpp (product flows), stock_service_inventaires.cpp (inventories and
// their corrections report), stock_service_commandes.cpp (purchase orders); the helpers they
// share are in stock_service_interne.h.
class StockService {
public:
    explicit StockService(DatabaseService& db = DatabaseService::instance());

    // --- catalogue data ----------------------------------------------------------------

    // A row read with the rows that belong to it (an order and its lines, an inventory and
    // its lines).
    struct LigneGroupee {
        LigneSql ligne;
        QList<LigneSql> lignes;
    };
    // The stock snapshot.
    struct DonneesStock {
        QList<LigneSql> produits;     // active products, by category then name
        QList<LigneSql> fournisseurs; // active suppliers, by name
        QList<LigneGroupee> appros;   // the 100 newest orders with their lines
        QList<LigneSql> mouvements;   // the 200 newest journal rows
        QList<LigneGroupee> inventaires; // the 20 newest inventories with their lines
    };
    std::optional<DonneesStock> getData();
    QList<LigneSql> getCategories();
    QList<LigneSql> getEtages();
    bool getMagasinActif();

    // --- catalogue changes -------------------------------------------------------------

    struct ProduitSaisi {
        std::optional<int> id; // none: a new product
        QString nom;
        QString categorie;
        QString codeBarre;
        QString conditionnement;
        double qteParColis = 0;
        double stockMinimum = 0;
        double prixAchat = 0;
        double pvStandard = 0;
        double pvSpecial2 = 0;
        QString etage;
        QString etageMagasin;
    };
    // The product's id; none on failure, for a product that no longer exists, a number that
    // is not finite, or a listed category or shop shelf deleted while the write waited for it.
    // A value the server refused for its column throws an `Erreur` naming the form's field
    // (« Désignation » : 150 caractères au plus); nothing is written.
    std::optional<int> saveProduit(const ProduitSaisi& produit);

    // Sets the shop stock ("boutique") or the warehouse stock ("magasin") of a product and
    // journals it; answers the new quantity (a retry: the quantity that move left). Reserved
    // to super_admin.
    std::optional<double> corrigerStockManuel(const SessionAuth& session, const QString& stock,
                                              const QString& motif, int produitId, double nouvelleQuantite,
                                              const QString& jeton = {});

    // A product's settings, by id; false on a failure. A product gone meanwhile (deleted from
    // another station) throws AidesDonnees::LigneDisparue(messageProduitDisparu()).
    static QString messageProduitDisparu();
    bool setDatePeremption(int produitId, const QString& stock, const std::optional<QDate>& date);
    bool setCodeBalance(int produitId, const QString& code);
    bool setVenduAuPoids(int produitId, bool valeur);
    bool setVenteADecouvert(int produitId, bool valeur);
    bool setTousVenteADecouvert(bool valeur);

    // A deletion's answer; `erreur` is the failure's own text, set by the screen that got it
    // (the service throws its failures).
    struct ResultatSuppression {
        bool enUsage = false;
        bool ok = false;
        QString erreur;
    };
    // An add's answer: stored, or refused because the name is there already (the unique key,
    // error 1062); `erreur` as above.
    struct ResultatAjout {
        bool ok = false;
        bool existe = false;
        QString erreur;
    };
    static constexpr unsigned int erreurDoublon = 1062; // ER_DUP_ENTRY
    // A deletion counts the active products that use the row's stored name (a shelf: as
    // their shop shelf) and deletes the row in one transaction, the row locked; the name
    // given is the one the screen shows. Any other failure of an add or a deletion (a lost
    // connection…) is thrown with its message.
    ResultatAjout addCategorie(const QString& nom);
    ResultatSuppression deleteCategorie(int id, const QString& nom);
    ResultatAjout addEtage(const QString& nom, const QString& type);
    ResultatSuppression deleteEtage(int id, const QString& nom);

    // One undo entry: the products one deletion removed, as read and locked when deleting.
    struct SuppressionEntry {
        quint64 numero = 0;          // identifies the entry in the list
        QList<StockProduit> produits; // for display, in the order given
        QList<LigneSql> lignes;       // the deleted rows, every column
        bool masquee = false;
    };
    // Deletes the product(s) and answers the entry that can put them back (not yet in the
    // undo list: see ajouterSuppression); none on failure, for an empty list, when no given
    // product exists, or without the deletion right (1010). Runs under the operation token
    // `jeton` (empty: a new one); throws ErreurBd when the commit got no answer. A retry with
    // the same token after such an answer deletes nothing more and answers the entry of the
    // attempt that was recorded (the last ones are kept in this process).
    std::optional<SuppressionEntry> supprimerProduit(const SessionAuth& session, int produitId,
                                                     const QString& jeton = QString());
    std::optional<SuppressionEntry> supprimerProduitsLot(const SessionAuth& session, const QList<int>& ids,
                                                         const QString& jeton = QString());
    bool assignerConditionnementLot(const QList<int>& ids, const QString& conditionnement);
    // Puts every deleted row back, every column and the stock at deletion, in one
    // transaction: all or nothing (nothing when an id was taken meanwhile). Runs under the
    // operation token `jeton` (empty: a new one): a retry with the same token after a commit
    // without answer (ErreurBd, thrown) answers true and inserts nothing again.
    bool restaurerProduits(const SuppressionEntry& entree, const QString& jeton = QString());

    // The process-wide undo list, newest first, at most 5 entries; safe from any thread.
    static QList<SuppressionEntry> historiqueSuppressions();
    static void ajouterSuppression(const SuppressionEntry& entree); // drops the oldest beyond 5
    static void retirerSuppression(quint64 numero);
    static void masquerSuppression(quint64 numero);
    static constexpr int maxSuppressions = 5;

    // --- journal, withdrawals, transfer ------------------------------------------------

    // Journal rows, newest first, at most `limite`; `debut` and `fin` are days "yyyy-MM-dd",
    // both included. A failure is thrown (AidesDonnees::lire).
    QList<LigneSql> getMouvements(const std::optional<QString>& type = {}, const std::optional<QString>& debut = {},
                                  const std::optional<QString>& fin = {}, std::optional<int> produitId = {},
                                  int limite = 1000);

    // A quick defective withdrawal from the shop stock; the new shop stock (a retry: the one
    // that withdrawal left), or none (too little stock, a quantity not above 0, no right 1002…).
    std::optional<double> saveMouvement(const SessionAuth& session, const QString& motif, int produitId,
                                        double quantite, const QString& jeton = {});

    struct LigneRetrait {
        bool depuisMagasin = false;
        QString motif;
        int produitId = 0;
        double quantite = 0;
    };
    // A withdrawal of several products under one header dated `date` ("yyyy-MM-dd"): all
    // lines or nothing.
    bool validerRetraitDefectueux(const SessionAuth& session, const QString& date, const QList<LigneRetrait>& lignes,
                                  const QString& jeton = {});

    struct LigneTransfert {
        int produitId = 0;
        double quantite = 0;
        std::optional<QString> datePeremption; // "yyyy-MM-dd"
    };
    struct ResultatTransfert {
        QStringList avertissements;
        bool success = false;
    };
    // Moves the lines from the warehouse to the shop on the day `date`; a line whose warehouse
    // stock no longer suffices is left out with a warning (a success that moved nothing
    // records nothing, its token neither). A retry of a recorded transfer answers a success
    // without warnings.
    ResultatTransfert transfererVersBoutique(const SessionAuth& session, const QString& date,
                                             const QList<LigneTransfert>& lignes, const QString& jeton = {});

    // --- product flows -----------------------------------------------------------------

    // Sales, defective withdrawals and receptions of the period, per category and product.
    // A failure is thrown.
    QList<ProduitSortiCategorie> getProduitsSortis(const QString& debut, const QString& fin, bool ventes = true,
                                                   bool defectueux = true, bool receptions = true);

    // --- inventories -------------------------------------------------------------------

    // Origin "boutique", "magasin" or "combine" (both, as one group); the new inventory's id
    // (the shop member's for "combine"). None when that stock already has an inventory in
    // progress, for another origin, without the right 1003, or on failure.
    std::optional<int> creerInventaire(const SessionAuth& session, const QString& origine);
    // Records the count of one line of an inventory in progress; the gap stored.
    std::optional<double> majLigneInventaire(const SessionAuth& session, int ligneId, double quantiteComptee);
    // Closes or cancels the inventory and every member of its group; a failure, changing
    // nothing, unless every member is in progress. A closing that finds the inventory closed
    // already (by a retry after a lost answer, or another station) answers it as done.
    enum class Cloture { echec, cloturee, dejaCloturee };
    Cloture cloturerInventaire(const SessionAuth& session, int inventaireId);
    bool annulerInventaire(const SessionAuth& session, int inventaireId);

    // Shortages and excesses found by the inventories closed in the period, per category.
    // A failure is thrown.
    QList<CorrectionCategorie> getCorrectionsInventaire(const QString& debut, const QString& fin);

    // --- purchase orders --------------------------------------------------------------
    //
    // An order's stock movements and supplier entries carry "APPRO-<id>"; the reversal of a
    // received order carries "ANNUL-APPRO-<id>". What an order still owes is its "debit"
    // minus its "paiement" entries under "APPRO-<id>" minus its "annulation" entries under
    // "ANNUL-APPRO-<id>". Every operation that moves stock, a purchase price or a balance
    // runs in one transaction: the order's row, then the products' rows (in id order), then
    // the supplier's row are locked; stock is written by EcritureStock::ecrireStock and
    // balances by relative updates. A price of 0 never replaces a product's purchase price.

    // A line of a placement, of a direct order or of the new lines of a received order.
    struct LigneCommande {
        int produitId = 0;
        double qteCommandee = 0;
        double prixUnitaire = 0;
        std::optional<QString> datePeremption; // "yyyy-MM-dd"; none or empty: unchanged
    };
    // What one line of an order received brings.
    struct LigneReception {
        int ligneId = 0; // lignes_approvisionnement.id, within the order
        double qteRecue = 0;
        double prixUnitaire = 0;
        std::optional<QString> datePeremption;
    };
    struct ResultatReception {
        bool success = false;
        // Lines left out because their product no longer exists: no stock, no amount, no debt.
        QList<int> lignesSansProduit;
        // Not a success, but the order was found received already: a retry after a commit
        // left without answer (or another station) did the reception.
        bool dejaRecue = false;
    };

    // A pending order (placement, right 202 or 208); its id, or none. Runs under the operation
    // token `jeton` (empty: a new one): a retry with the same token answers the order
    // recorded; throws ErreurBd when the commit got no answer.
    std::optional<int> saveAppro(const SessionAuth& session, int fournisseurId, const QList<LigneCommande>& lignes,
                                 const QString& notes, const QString& jeton = QString());
    // Receives a pending order into the shop stock, or into the warehouse (`magasin`), dated
    // `dateReception` ("yyyy-MM-dd"); not a success when the order is no longer pending
    // (`dejaRecue` when it is received), for a line that is not one of the order's, or on
    // failure (right 209). Every line starts afresh (nothing received, no previous price,
    // amount 0) before the received ones are written. Throws ErreurBd of nature IssueInconnue
    // when the commit got no answer: receive again to know (`dejaRecue`).
    ResultatReception recevoirAppro(const SessionAuth& session, int approId, const QString& dateReception,
                                    const QList<LigneReception>& lignes, bool magasin);
    // Cancels an order that is not received (right 210), puts a cancelled order back to
    // pending (right 211). True once the statement ran, whether a row matched or not.
    bool annulerAppro(const SessionAuth& session, int approId);
    bool reprendreAppro(const SessionAuth& session, int approId);
    // An order whose goods came with it, received at once, with an optional payment
    // (`modePaiement` "credit" or "cash"); its id, or none (right 202). Runs under the
    // operation token `jeton` (empty: a new one): a retry with the same token answers the
    // order recorded; throws ErreurBd when the commit got no answer.
    std::optional<int> enregistrerCommandeDirecte(const SessionAuth& session, const QString& dateLivraison,
                                                  int fournisseurId, const QList<LigneCommande>& lignes,
                                                  const QString& modePaiement, double montantPaye,
                                                  const QString& notes, bool magasin, const QString& jeton);
    // Takes back everything the current reception of a received order did (right 210). True
    // when this call cancelled it; false otherwise, and for an order found cancelled already.
    // Throws ErreurBd of nature IssueInconnue when the commit got no answer.
    bool annulerCommandeRecue(const SessionAuth& session, int approId);
    // The same, telling an order found cancelled already (a retry after a commit left
    // without answer, or another station) from a failure.
    enum class AnnulationCommande { echec, annulee, dejaAnnulee };
    AnnulationCommande annulerCommandeRecueSuivie(const SessionAuth& session, int approId);
    // Replaces the lines of a received order and adjusts stock, prices, movements and debt
    // (right 214). The same lines sent twice leave what the first time did. Throws ErreurBd of
    // nature IssueInconnue when the commit got no answer: sending them again is safe.
    bool modifierCommandeRecue(const SessionAuth& session, int approId, const QList<LigneCommande>& lignes);

    // Permission codes of the stock controls.
    static constexpr int droitRetraits = 1002;
    static constexpr int droitInventaires = 1003;
    static constexpr int droitSuppression = 1010;
    static constexpr int droitTransfert = 1011;
    static constexpr int droitCommande = 202;
    static constexpr int droitBonCommande = 208;
    static constexpr int droitReception = 209;
    static constexpr int droitAnnulationCommande = 210;
    static constexpr int droitRepriseCommande = 211;
    static constexpr int droitModificationCommande = 214;

private:
    DatabaseService& db_;

    static QMutex verrouHistorique_;
    static QList<SuppressionEntry> historique_;
    static quint64 prochainNumero_;
    // The entries of the last deletions recorded or sent, by token: a retry of one that was
    // recorded answers its entry. Bounded, the oldest dropped first.
    static QList<QPair<QString, SuppressionEntry>> suppressionsSansReponse_;
    static constexpr int maxSuppressionsSansReponse = 10;
    static void garderSansReponse(const QString& jeton, const SuppressionEntry& entree);
    static std::optional<SuppressionEntry> entreeSansReponse(const QString& jeton);
    static void oublierSansReponse(const QString& jeton);
};
