#pragma once

// Fixture of the purchasing tests: the stock fixture (its products, its ledger check) with
// suppliers named "ESSAI FOUR …". After every scenario, besides the stock ledger, each
// supplier's balance must equal its debits minus its payments and cancellations (every
// supplier here starts at 0 through the service, unless a test turns the check off).

#include "services/stock/stock_support.h"

#include "services/fournisseurs/fournisseur_service.h"

class CommandesBd : public StockBd {
protected:
    void SetUp() override
    {
        StockBd::SetUp();
        if (HasFatalFailure()) return;
        nettoyerFournisseurs();
        fournisseurs = std::make_unique<FournisseurService>(*db);
    }

    void TearDown() override
    {
        fournisseurs.reset();
        if (root) {
            EXPECT_EQ(ecartsSoldes(), QStringList());
        }
        StockBd::TearDown();
        if (root) nettoyerFournisseurs();
    }

    void nettoyerFournisseurs()
    {
        sql("DELETE FROM lignes_approvisionnement");
        sql("DELETE FROM approvisionnements");
        sql("DELETE ft FROM fournisseur_transactions ft JOIN fournisseurs f ON f.id = ft.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI FOUR %'");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI FOUR %'");
    }

    // A supplier created through the service, owing nothing.
    int fournisseur(const QString& nom)
    {
        FournisseurService::FournisseurSaisi s;
        s.nom = QStringLiteral("ESSAI FOUR ") + nom;
        const std::optional<int> id = fournisseurs->saveFournisseur(gerant, s);
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    // Suppliers whose balance differs from their entries added up.
    QStringList ecartsSoldes()
    {
        QStringList ecarts;
        for (const QString& l : lignes(
                 "SELECT f.nom, f.solde_credit, COALESCE(SUM(CASE ft.type WHEN 'debit' THEN ft.montant "
                 "WHEN 'paiement' THEN -ft.montant WHEN 'annulation' THEN -ft.montant END), 0) AS entrees "
                 "FROM fournisseurs f LEFT JOIN fournisseur_transactions ft ON ft.fournisseur_id = f.id "
                 "WHERE f.nom LIKE 'ESSAI FOUR %' GROUP BY f.id, f.nom, f.solde_credit "
                 "HAVING f.solde_credit <> entrees"))
            ecarts << l;
        return ecarts;
    }

    double solde(int fournisseurId)
    {
        return nombre("SELECT solde_credit FROM fournisseurs WHERE id = :id", {{"id", fournisseurId}});
    }
    // What an order still owes: debits minus payments under APPRO-<id>, minus the reversals.
    double dette(int approId)
    {
        return nombre("SELECT COALESCE(SUM(CASE WHEN ref_source = CONCAT('APPRO-', :id) AND type = 'debit' THEN montant "
                      "WHEN ref_source = CONCAT('APPRO-', :id) AND type = 'paiement' THEN -montant "
                      "WHEN ref_source = CONCAT('ANNUL-APPRO-', :id) AND type = 'annulation' THEN -montant "
                      "ELSE 0 END), 0) FROM fournisseur_transactions",
                      {{"id", approId}});
    }
    double prixAchat(int produitId)
    {
        return nombre("SELECT prix_achat FROM tarifs WHERE id = :id", {{"id", produitId}});
    }
    QString statut(int approId)
    {
        return valeur("SELECT statut FROM approvisionnements WHERE id = :id", {{"id", approId}}).value_or(QStringLiteral("∅"));
    }
    // The order's line ids, in order.
    QList<int> lignesCommande(int approId)
    {
        QList<int> ids;
        for (const QString& l : lignes("SELECT id FROM lignes_approvisionnement WHERE appro_id = :id ORDER BY id",
                                       {{"id", approId}}))
            ids << l.toInt();
        return ids;
    }
    // The supplier's entries, oldest first: "type|montant|motif|ref_source|cree_par".
    QStringList entrees(int fournisseurId)
    {
        return lignes("SELECT type, CAST(montant AS DOUBLE), motif, ref_source, COALESCE(cree_par, '∅') "
                      "FROM fournisseur_transactions WHERE fournisseur_id = :id ORDER BY id",
                      {{"id", fournisseurId}});
    }

    static StockService::LigneCommande ligne(int produitId, double q, double p = 0, std::optional<QString> peremption = {})
    {
        return {produitId, q, p, std::move(peremption)};
    }

    std::unique_ptr<FournisseurService> fournisseurs;
};
