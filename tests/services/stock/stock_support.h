#pragma once

// Fixture of the stock tests: a connection of its own to the test server, products named
// "ESSAI STOCK …" that receive their stock only through journalled operations, and the
// ledger check run after every scenario: per product, the journal added up equals the shop
// and warehouse stocks.

#include "support/base_test.h"

#include "core/utils/pool_attente.h"
#include "services/stock/stock_service.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// Per product of the given name prefix: the journal added up (by the direction of each
// type; inventory and manual corrections by after − before; a transfer from warehouse to
// shop; no origin = shop) against `stock_actuel` and `stock_magasin`. Answers one text per
// product that does not match ("nom: boutique 3 ≠ journal 2 …"), empty when all do.
inline QStringList ecartsJournal(ConnexionSql& c, const QString& prefixe)
{
    const ResultatSql r = c.execute(
        QStringLiteral(
            "SELECT t.nom, t.stock_actuel, t.stock_magasin, "
            "COALESCE(SUM(CASE "
            "  WHEN m.type_mouvement IN ('inventaire', 'correction_manuelle') THEN "
            "       IF(COALESCE(m.origine_stock, 'boutique') = 'magasin', 0, m.stock_apres - m.stock_avant) "
            "  WHEN m.type_mouvement = 'entree' THEN m.quantite "
            "  WHEN m.type_mouvement IN ('sortie', 'defectueux') THEN "
            "       IF(COALESCE(m.origine_stock, 'boutique') = 'magasin', 0, -m.quantite) "
            "  WHEN m.type_mouvement = 'transfert_magasin' THEN m.quantite "
            "  ELSE 0 END), 0) AS journal_boutique, "
            "COALESCE(SUM(CASE "
            "  WHEN m.type_mouvement IN ('inventaire', 'correction_manuelle') THEN "
            "       IF(COALESCE(m.origine_stock, 'boutique') = 'magasin', m.stock_apres - m.stock_avant, 0) "
            "  WHEN m.type_mouvement = 'entree_magasin' THEN m.quantite "
            "  WHEN m.type_mouvement IN ('sortie', 'defectueux') THEN "
            "       IF(COALESCE(m.origine_stock, 'boutique') = 'magasin', -m.quantite, 0) "
            "  WHEN m.type_mouvement = 'transfert_magasin' THEN -m.quantite "
            "  ELSE 0 END), 0) AS journal_magasin "
            "FROM tarifs t LEFT JOIN mouvements_stock m ON m.boisson_id = t.id "
            "WHERE t.nom LIKE CONCAT(:prefixe, '%') GROUP BY t.id, t.nom, t.stock_actuel, t.stock_magasin"),
        {{QStringLiteral("prefixe"), prefixe}});
    QStringList ecarts;
    for (const LigneSql& l : r.rows) {
        const double boutique = l.texte(QStringLiteral("stock_actuel")).toDouble();
        const double magasin = l.texte(QStringLiteral("stock_magasin")).toDouble();
        const double jb = l.texte(QStringLiteral("journal_boutique")).toDouble();
        const double jm = l.texte(QStringLiteral("journal_magasin")).toDouble();
        if (std::abs(boutique - jb) > 1e-4 || std::abs(magasin - jm) > 1e-4)
            ecarts << QStringLiteral("%1: boutique %2 ≠ journal %3, magasin %4 ≠ journal %5")
                          .arg(l.texte(QStringLiteral("nom")))
                          .arg(boutique)
                          .arg(jb)
                          .arg(magasin)
                          .arg(jm);
    }
    return ecarts;
}

class StockBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        nettoyer();
        adminId = inserer("INSERT INTO utilisateurs (login, nom, prenom, role) VALUES "
                          "('essai_stock_admin', 'Admin', 'Awa', 'super_admin')",
                          {});
        admin.userId = adminId;
        admin.role = QStringLiteral("super_admin");
        gerant.userId = adminId;
        gerant.role = QStringLiteral("gerant");
        db = nouvelleBase();
        ASSERT_TRUE(db->connecte());
        service = std::make_unique<StockService>(*db);
    }

    void TearDown() override
    {
        attendreFinTaches(); // a screen's last load may still be using the connection
        service.reset();
        db.reset();
        if (!root) return;
        if (verifierJournal) {
            EXPECT_EQ(ecartsJournal(*root, QStringLiteral("ESSAI STOCK ")), QStringList());
        }
        nettoyer();
    }

    static std::unique_ptr<DatabaseServiceTest> nouvelleBase()
    {
        auto base = std::make_unique<DatabaseServiceTest>();
        base->init(ServeurTest::actuel().motDePasseUtilisateur);
        return base;
    }

    void nettoyer()
    {
        sql("DELETE FROM paiements");
        sql("DELETE FROM folio_lignes");
        sql("DELETE FROM folios");
        sql("DELETE FROM mouvements_stock");
        sql("DELETE FROM retraits_defectueux");
        sql("DELETE FROM lignes_inventaire");
        sql("DELETE FROM inventaires");
        sql("DELETE FROM lignes_approvisionnement");
        sql("DELETE FROM approvisionnements");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI STOCK %'");
        sql("DELETE FROM categories WHERE nom LIKE 'ESSAI STOCK %'");
        sql("DELETE FROM etages WHERE nom LIKE 'ESSAI STOCK %'");
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_stock\\_%'");
    }

    ResultatSql sql(const QString& texte, const ParametresSql& params = {}) { return root->execute(texte, params); }
    ResultatSql sql(const char* texte, const ParametresSql& params = {}) { return sql(QString::fromUtf8(texte), params); }
    ValeurTexte valeur(const char* texte, const ParametresSql& params = {})
    {
        const ResultatSql r = sql(texte, params);
        return r.rows.isEmpty() ? std::nullopt : r.rows.first().valeur(0);
    }
    double nombre(const char* texte, const ParametresSql& params = {})
    {
        return valeur(texte, params).value_or(QStringLiteral("nan")).toDouble();
    }
    qint64 compter(const char* table) { return qint64(nombre(QByteArray("SELECT COUNT(*) FROM ") + table)); }
    // Rows of a statement as "a|b|c" texts (NULL as "∅").
    QStringList lignes(const char* texte, const ParametresSql& params = {})
    {
        QStringList resultat;
        for (const LigneSql& l : sql(texte, params).rows) {
            QStringList valeurs;
            for (int i = 0; i < l.taille(); ++i) valeurs << l.valeur(i).value_or(QStringLiteral("∅"));
            resultat << valeurs.join(QLatin1Char('|'));
        }
        return resultat;
    }
    int inserer(const char* texte, const ParametresSql& params) { return int(sql(texte, params).lastInsertID); }

    // A product created by the product form, then given its stocks by journalled corrections.
    int produit(const QString& nom, double boutique = 0, double magasin = 0, double prix = 1000,
                const QString& categorie = QStringLiteral("ESSAI STOCK Boissons"))
    {
        StockService::ProduitSaisi p;
        p.nom = QStringLiteral("ESSAI STOCK ") + nom;
        p.categorie = categorie;
        p.pvStandard = prix;
        p.prixAchat = prix / 2;
        const std::optional<int> id = service->saveProduit(p);
        EXPECT_TRUE(id.has_value());
        if (!id) return 0;
        if (boutique != 0) {
            EXPECT_TRUE(service->corrigerStockManuel(admin, QStringLiteral("boutique"), QStringLiteral("Stock initial"), *id, boutique));
        }
        if (magasin != 0) {
            EXPECT_TRUE(service->corrigerStockManuel(admin, QStringLiteral("magasin"), QStringLiteral("Stock initial"), *id, magasin));
        }
        return *id;
    }

    // A session of the given role for the fixture's user.
    SessionAuth session(const QString& role) const
    {
        SessionAuth s;
        s.userId = adminId;
        s.role = role;
        return s;
    }

    double boutique(int id) { return nombre("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", id}}); }
    double magasin(int id) { return nombre("SELECT stock_magasin FROM tarifs WHERE id = :id", {{"id", id}}); }
    // The journal of a product past its initial stock, oldest first:
    // "type|quantite|avant|apres|origine|reference".
    QStringList journal(int id)
    {
        return lignes("SELECT type_mouvement, CAST(quantite AS DOUBLE), CAST(stock_avant AS DOUBLE), CAST(stock_apres AS DOUBLE), "
                      "COALESCE(origine_stock, '∅'), COALESCE(reference, '∅') FROM mouvements_stock "
                      "WHERE boisson_id = :id AND COALESCE(motif, '') <> 'Stock initial' ORDER BY id",
                      {{"id", id}});
    }

    RacineTest racine;
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<DatabaseServiceTest> db;
    std::unique_ptr<StockService> service;
    int adminId = 0;
    SessionAuth admin;  // super_admin: every right
    SessionAuth gerant; // every stock right but the manual correction
    bool verifierJournal = true;
};
