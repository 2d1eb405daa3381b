#pragma once

// Fixture of the after-sale services: the sales fixture, plus the deliveries, returns,
// client payments and balance entries, credit notes, expenses and affinity clients emptied
// before and after each test, and helpers that write folios as the sale services leave them.

#include "services/vente/ventes_support.h"

#include "core/utils/horloge.h"

class VentesIIBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        viderTables();
    }

    void TearDown() override
    {
        Horloge::reinitialiser();
        if (root) viderTables();
        VentesBd::TearDown();
    }

    void viderTables()
    {
        for (const char* table : {"livraison_lignes", "livraisons", "retour_produit", "versements_client",
                                  "avoirs_paiements", "avoirs", "depenses", "clients_affinite",
                                  "remboursements_annulation", "editions_solde_client"})
            sql(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE nom LIKE 'ESSAI VENTE %'");
    }

    // A folio written directly, with its columns as given (others at their defaults).
    int folio(const ParametresSql& colonnes)
    {
        QStringList noms, marques;
        for (auto it = colonnes.cbegin(); it != colonnes.cend(); ++it) {
            noms << it.key();
            marques << QLatin1Char(':') + it.key();
        }
        return inserer(QStringLiteral("INSERT INTO folios (%1) VALUES (%2)")
                           .arg(noms.join(QStringLiteral(", ")), marques.join(QStringLiteral(", ")))
                           .toUtf8()
                           .constData(),
                       colonnes);
    }
    int ligneFolio(int folioId, std::optional<int> produitId, double quantite, double livree, double prix = 1000,
                   const QString& description = QStringLiteral("Ligne"), bool lot = false)
    {
        return inserer("INSERT INTO folio_lignes (folio_id, boisson_id, description, quantite, qte_livree, "
                       "prix_unitaire, montant, vente_en_lot) VALUES (:f, :b, :d, :q, :l, :p, :m, :v)",
                       {{"f", folioId},
                        {"b", produitId ? QVariant(*produitId) : QVariant()},
                        {"d", description},
                        {"q", quantite},
                        {"l", livree},
                        {"p", prix},
                        {"m", quantite * prix},
                        {"v", lot ? 1 : 0}});
    }

    // Takes the till's closing lock now, as a closing does.
    void verrouillerCaisse(int caisseId, int utilisateurId)
    {
        sql("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() WHERE id = :id",
            {{"u", utilisateurId}, {"id", caisseId}});
    }

    // A table put aside under another name, so that a read of it fails, until `rendre` or
    // the guard's end, whatever the test's outcome.
    class TableCachee {
    public:
        TableCachee(ConnexionMariaDb& racine, const QString& nom) : racine_(racine), nom_(nom)
        {
            racine_.execute(QStringLiteral("RENAME TABLE %1 TO %1_cachee").arg(nom_));
        }
        TableCachee(const TableCachee&) = delete;
        TableCachee& operator=(const TableCachee&) = delete;
        ~TableCachee() { rendre(); }
        void rendre()
        {
            if (rendue_) return;
            rendue_ = true;
            racine_.execute(QStringLiteral("RENAME TABLE %1_cachee TO %1").arg(nom_));
        }

    private:
        ConnexionMariaDb& racine_;
        QString nom_;
        bool rendue_ = false;
    };
    TableCachee cacherTable(const QString& nom) { return TableCachee(*root, nom); }

    double soldeAffinite(int id) { return nombre("SELECT solde FROM clients_affinite WHERE id = :id", {{"id", id}}); }
    QStringList mouvements()
    {
        return lignes("SELECT boisson_id, type_mouvement, CAST(quantite AS DOUBLE), motif, reference FROM mouvements_stock ORDER BY id");
    }
};
