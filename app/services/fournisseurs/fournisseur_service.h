#pragma once

#include "core/sql/resultat_sql.h"
#include "models/fournisseur.h"
#include "models/fournisseur_transaction.h"
#include "models/stock_appro.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"

#include <QList>
#include <QString>

#include <optional>

// Suppliers and their accounts: the suppliers with the recent orders, one order for
// printing, the supplier form, deactivation, debts and payments typed in, the entries of
// every account and one supplier's history of entries and orders.
//
// `solde_credit` is what the shop owes the supplier: a "debit" entry adds its amount, a
// "paiement" or an "annulation" subtracts it, by a relative update in the transaction that
// writes the entry, through ecrireEntree alone; an opening balance typed on the form and a
// balance changed on it are entries too, so the entries add up to the balance. Every operation catches its own failures and answers with its failure
// value (none, false or an empty list); the supplier form and the typed entries pass a commit
// left without answer on (ErreurBd of nature IssueInconnue). Writers take the acting session
// and refuse, writing nothing, without a logged-in user or without the right of the control
// that offers them.
class FournisseurService {
public:
    explicit FournisseurService(DatabaseService& db = DatabaseService::instance());

    struct Donnees {
        QList<Fournisseur> fournisseurs; // active suppliers, by name
        QList<StockAppro> appros;        // the 100 newest orders with their lines
    };
    std::optional<Donnees> getData();

    // The order with its lines; none only when the database answered without that order. A
    // failed read throws, as every read of this service.
    std::optional<StockAppro> getStockApproById(int approId);

    struct FournisseurSaisi {
        std::optional<int> id; // none: a new supplier
        QString nom;
        QString contact;
        QString telephone;
        QString email;
        QString adresse;
        QString notes;
        double solde = 0; // opening balance of a new supplier; the form's balance of an edit
        // The balance the form loaded, required for an edit (EditionSolde): the stored
        // balance is replaced only when `solde` differs from it, and only while the stored one
        // still equals it.
        std::optional<double> soldeCharge;
        // The operation token of the form's attempt (a creation, or an edit that changes the
        // balance): kept by the form while its input is unchanged, so a retry after a lost
        // answer records nothing twice. Empty: a new token.
        QString jeton;
    };
    // The supplier's id; none on failure, for a supplier that does not exist, an empty name
    // or a balance that is not finite. An empty contact is stored NULL. An opening balance
    // other than 0 is recorded as the entry "Solde d'ouverture", a changed balance as the
    // entry "Solde modifié sur la fiche" of the difference ("debit" up, "annulation" down),
    // both by ecrireEntree. A creation and an edit that changes the balance run under the
    // token `jeton` ("fiche_fournisseur"): a retry with it answers the recorded supplier.
    // Throws Erreur with the message to show for an edit without `soldeCharge`
    // (EditionSolde::messageSansSoldeCharge()) and for one whose balance moved since the form
    // was loaded (EditionSolde::messageSoldeChange()), ErreurBd of nature IssueInconnue when
    // the commit got no answer (retry with the same token).
    std::optional<int> saveFournisseur(const SessionAuth& session, const FournisseurSaisi& saisie);

    // Deactivates the supplier: its orders, entries and balance stay, and it leaves the list
    // and every suppliers' total (soldeFournisseurs counts the active ones). A supplier whose
    // balance is not 0 is deactivated only when `soldeConfirme` is that balance at the
    // centime, the amount its confirmation named: the balance is read on the locked row, so a
    // debt or a payment recorded since the confirmation refuses it. False without the right,
    // for a supplier that does not exist and on failure; throws Erreur with the message to
    // show (messageSoldeAConfirmer) when the balance was not confirmed or moved meanwhile.
    // `jeton`: the confirmation's operation token ("desactivation_fournisseur", empty: a new
    // one), kept across its retries: a retry with it answers true and writes nothing. Throws
    // ErreurBd of nature IssueInconnue when the commit got no answer (retry with the same
    // token), and the failures worded for the user (a lost connection, a restore) as they are.
    bool supprimerFournisseur(const SessionAuth& session, int fournisseurId,
                              std::optional<double> soldeConfirme = std::nullopt, const QString& jeton = {});
    // The refusal of a deactivation whose balance `solde` was not confirmed (`confirme`: none,
    // or another amount, the balance having moved since).
    static QString messageSoldeAConfirmer(double solde, std::optional<double> confirme);

    // Records a debt ("debit") or a payment ("paiement") typed in by the session's user. A
    // payment above the balance owed (read locked) is refused, as is an amount not above 0
    // once at the centime or not finite, any other type, and a supplier that does not exist.
    // The entry records the amount at the centime (`Montant`), and the balance moves by it.
    // `jeton`: the dialog's operation token ("transaction_fournisseur"), kept across its
    // retries (empty: a new one); a retry with it answers true and writes nothing. Throws
    // ErreurBd of nature IssueInconnue when the commit got no answer.
    bool saveTransaction(const SessionAuth& session, int fournisseurId, const QString& motif, const QString& type,
                         double montant, const QString& jeton = {});

    // An entry of a supplier's account, as ecrireEntree records it.
    struct EntreeCompte {
        int fournisseurId = 0;
        QString type; // "debit" (the balance goes up), "paiement" or "annulation" (down)
        double montant = 0;
        QString motif;
        QString reference; // ref_source: "" typed in, "APPRO-<id>", "ANNUL-APPRO-<id>"
        std::optional<int> creePar;
    };
    // The one writer of a supplier's balance and its account entries, in the caller's
    // transaction (it opens none): moves `solde_credit` by the entry with a relative update
    // and inserts the entry; answers its id. With `entreeACorriger`, that entry's amount
    // grows by `montant` (below 0: shrinks) instead of a new row, the balance moving alike (a
    // received order rewritten by its modification). Throws Erreur "Fournisseur introuvable
    // (<id>)." when the supplier's row does not exist, so that the caller's transaction rolls
    // back.
    static int ecrireEntree(ConnexionSql& c, const EntreeCompte& entree, std::optional<int> entreeACorriger = {});

    // Every entry of every supplier, newest first.
    std::optional<QList<FournisseurTransaction>> getTransactions();

    // The supplier's entries and orders merged, newest first: rows of `created_at`, `type`
    // ("commande" for an order), `montant`, `motif`, `ref_source`, `agent`. A failure is thrown.
    QList<LigneSql> getHistoriqueComplet(int fournisseurId);

    // Permission codes of the supplier controls.
    static constexpr int droitNouveau = 205;
    static constexpr int droitModifier = 206;
    static constexpr int droitSupprimer = 207;

private:
    DatabaseService& db_;
};
