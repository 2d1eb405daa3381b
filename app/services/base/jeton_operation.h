#pragma once

#include "core/sql/connexion_sql.h"

#include <QString>

#include <optional>

// Operation tokens: a write that moves money, stock or a balance carries a token that its
// caller makes once and keeps for every retry of the same operation. The token's row is
// written first in the operation's own transaction and points at the end to what the
// operation recorded (`resultat_id`), so an operation is recorded at most once: a retry after
// a commit left without answer finds the token and gets the recorded result back instead of
// recording it again.
class JetonOperation {
public:
    // The kinds of operation, as stored in `jetons_operation.type_operation`.
    static inline const QString vente = QStringLiteral("vente");
    static inline const QString encaissement = QStringLiteral("encaissement");
    static inline const QString versementClient = QStringLiteral("versement_client");
    static inline const QString ficheClient = QStringLiteral("fiche_client");
    static inline const QString retourProduit = QStringLiteral("retour_produit");
    static inline const QString creationAvoir = QStringLiteral("creation_avoir");
    static inline const QString paiementAvoir = QStringLiteral("paiement_avoir");
    static inline const QString livraison = QStringLiteral("livraison");
    static inline const QString depense = QStringLiteral("depense");
    static inline const QString versementBancaire = QStringLiteral("versement_bancaire");
    static inline const QString correctionStock = QStringLiteral("correction_stock");
    static inline const QString retraitRapide = QStringLiteral("retrait_rapide");
    static inline const QString retraitDefectueux = QStringLiteral("retrait_defectueux");
    static inline const QString transfertMagasin = QStringLiteral("transfert_magasin");
    static inline const QString commandeDirecte = QStringLiteral("commande_directe");
    static inline const QString transactionFournisseur = QStringLiteral("transaction_fournisseur");
    static inline const QString ficheFournisseur = QStringLiteral("fiche_fournisseur");
    static inline const QString desactivationFournisseur = QStringLiteral("desactivation_fournisseur");
    static inline const QString commandeFournisseur = QStringLiteral("commande_fournisseur");
    static inline const QString suppressionProduits = QStringLiteral("suppression_produits");
    static inline const QString restaurationProduits = QStringLiteral("restauration_produits");
    // One product line without id of a products import (ImportService::importerProduits).
    static inline const QString importProduit = QStringLiteral("import_produit");
    // A whole Kelvo import (KelvoImportService::importer), one transaction.
    static inline const QString importKelvo = QStringLiteral("import_kelvo");

    static QString nouveau(); // a new UUID, without braces
    static bool valide(const QString& jeton);
    // The token an operation runs under: the caller's, or a new one when it gave none (a
    // caller that never retries); none, logged under `operation`, when it is malformed.
    static std::optional<QString> pour(const QString& jeton, const char* operation);

    // The transaction's first step: claims the token for an operation of kind `type`.
    // None when this attempt is the first (the token's row is now held by the transaction,
    // so a concurrent attempt with the same token waits for its outcome); otherwise the
    // result that an earlier attempt recorded. Throws Erreur when the token belongs to an
    // operation of another kind.
    static std::optional<int> reserver(ConnexionSql& c, const QString& jeton, const QString& type);

    // The transaction's last step: the token points to what the operation recorded.
    static void enregistrer(ConnexionSql& c, const QString& jeton, int resultatId);
    // The same last step for an operation whose rows name a client account (a folio): the
    // statement locks the client's row until the commit and points the token only while that
    // row exists, else throws Erreur "Client introuvable (<id>) : …" and nothing is recorded.
    // A deletion of the account (ClientsService::retirerClient, which locks the row before it
    // looks for what names it) thus either waits for the operation and then finds what it
    // recorded, or comes first and the operation records nothing. The lock rides on a
    // statement the operation sends anyway, its last one: clients stay last in the locking
    // order and the operation sends no statement more.
    static void enregistrerPourClient(ConnexionSql& c, const QString& jeton, int resultatId, int clientId);
};

// Thrown inside a transaction when the operation finds nothing to record (a folio taken by
// another desk, a sale already cancelled…): the transaction rolls back, token row included,
// and the service answers its "nothing recorded" value. Every service signals it this way,
// so no token is ever committed without its operation.
class RienAEnregistrer : public Erreur {
public:
    explicit RienAEnregistrer(const QString& message = {}) : Erreur(message) {}
};
