#pragma once

// Fixture of the sales tests: a connection of its own to the test server, and helpers that
// create products, clients, desks, stations and users carrying the "ESSAI VENTE " prefix
// (logins "essai_vente_"), so that the shop's own rows are never touched. Every folio,
// line, payment and stock movement is deleted before and after each test.

#include "support/base_test.h"

#include "core/utils/pool_attente.h"

#include "models/ligne_vente.h"
#include "services/base/auth_service.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class VentesBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        nettoyer();
        db = nouvelleBase();
        ASSERT_TRUE(db->connecte());
    }

    void TearDown() override
    {
        attendreFinTaches(); // a screen's last load may still be using the connection
        db.reset();
        if (root) nettoyer();
    }

    static std::unique_ptr<DatabaseServiceTest> nouvelleBase()
    {
        auto base = std::make_unique<DatabaseServiceTest>();
        base->init(ServeurTest::actuel().motDePasseUtilisateur);
        return base;
    }

    void nettoyer()
    {
        sql("DELETE FROM jetons_operation");
        sql("DELETE FROM paiements");
        sql("DELETE FROM folio_lignes");
        sql("DELETE FROM folios");
        sql("DELETE FROM mouvements_stock");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI VENTE %'");
        // A client's payments first: a test stopped before its own end leaves them behind.
        sql("DELETE FROM versements_client WHERE client_id IN (SELECT id FROM clients WHERE nom LIKE 'ESSAI VENTE %')");
        sql("DELETE FROM clients WHERE nom LIKE 'ESSAI VENTE %'");
        sql("DELETE FROM caisses WHERE nom LIKE 'ESSAI VENTE %'");
        sql("DELETE FROM postes_travail WHERE nom LIKE 'ESSAI VENTE %'");
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_vente\\_%'");
    }

    ResultatSql sql(const QString& texte, const ParametresSql& params = {}) { return root->execute(texte, params); }
    ResultatSql sql(const char* texte, const ParametresSql& params = {})
    {
        return sql(QString::fromUtf8(texte), params);
    }
    ValeurTexte valeur(const char* texte, const ParametresSql& params = {})
    {
        const ResultatSql r = sql(texte, params);
        return r.rows.isEmpty() ? std::nullopt : r.rows.first().valeur(0);
    }
    double nombre(const char* texte, const ParametresSql& params = {})
    {
        return valeur(texte, params).value_or(QStringLiteral("nan")).toDouble();
    }
    qint64 compter(const char* table) { return nombre(QByteArray("SELECT COUNT(*) FROM ") + table); }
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

    // Nothing of a sale is left anywhere.
    void rienEcrit()
    {
        EXPECT_EQ(compter("folios"), 0);
        EXPECT_EQ(compter("folio_lignes"), 0);
        EXPECT_EQ(compter("paiements"), 0);
        EXPECT_EQ(compter("mouvements_stock"), 0);
        EXPECT_EQ(compter("jetons_operation"), 0);
    }

    int inserer(const char* texte, const ParametresSql& params) { return int(sql(texte, params).lastInsertID); }

    int produit(const QString& nom, double stock, double prix = 1000, bool decouvert = false)
    {
        return inserer("INSERT INTO tarifs (nom, stock_actuel, pv_standard, vente_a_decouvert) "
                       "VALUES (:nom, :stock, :prix, :decouvert)",
                       {{"nom", QStringLiteral("ESSAI VENTE ") + nom}, {"stock", stock}, {"prix", prix},
                        {"decouvert", decouvert ? 1 : 0}});
    }
    int client(const QString& nom, double solde = 0)
    {
        return inserer("INSERT INTO clients (nom, solde) VALUES (:nom, :solde)",
                       {{"nom", QStringLiteral("ESSAI VENTE ") + nom}, {"solde", solde}});
    }
    int caisse(const QString& nom)
    {
        return inserer("INSERT INTO caisses (nom) VALUES (:nom)", {{"nom", QStringLiteral("ESSAI VENTE ") + nom}});
    }
    int poste(const QString& nom)
    {
        return inserer("INSERT INTO postes_travail (nom, type) VALUES (:nom, 'vente')",
                       {{"nom", QStringLiteral("ESSAI VENTE ") + nom}});
    }
    int utilisateur(const QString& login, const QString& nom)
    {
        return inserer("INSERT INTO utilisateurs (login, nom, role) VALUES (:login, :nom, 'caissier')",
                       {{"login", QStringLiteral("essai_vente_") + login}, {"nom", nom}});
    }
    // A user whose row holds this role and own list (none: the role's defaults): the account
    // a session of those rights acts as, since the services read a write's rights from it.
    int utilisateur(const QString& login, const QString& nom, const QString& role, const QList<int>& permissions)
    {
        const int id = utilisateur(login, nom);
        SessionAuth s;
        s.userId = id;
        s.role = role;
        s.permissions = permissions;
        alignerCompte(s);
        return id;
    }
    // Gives the row of the session's account the session's role and own list, so that the
    // account holds at the write the rights the session was made with.
    void alignerCompte(const SessionAuth& s)
    {
        if (!s.userId) return;
        QStringList codes;
        for (const int code : s.permissions) codes << QString::number(code);
        sql("UPDATE utilisateurs SET role = :role, permissions = :perms WHERE id = :id",
            {{"role", s.role ? QVariant(*s.role) : QVariant()},
             {"perms", QLatin1Char('[') + codes.join(QLatin1Char(',')) + QLatin1Char(']')},
             {"id", *s.userId}});
    }

    double stock(int produitId) { return nombre("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", produitId}}); }
    double solde(int clientId) { return nombre("SELECT solde FROM clients WHERE id = :id", {{"id", clientId}}); }
    QString statut(int folioId)
    {
        return valeur("SELECT statut FROM folios WHERE id = :id", {{"id", folioId}}).value_or(QStringLiteral("∅"));
    }

    // A cart line for a product as the catalogue holds it now.
    LigneVente ligne(int produitId, double quantite, double prix, bool lot = false)
    {
        LigneVente l;
        const ResultatSql r = sql("SELECT * FROM tarifs WHERE id = :id", {{"id", produitId}});
        if (!r.rows.isEmpty()) l.produit = StockProduit::fromJson(r.rows.first());
        l.produit.id = produitId;
        l.quantite = quantite;
        l.prixUnitaire = prix;
        l.venteEnLot = lot;
        return l;
    }

    RacineTest racine;
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<DatabaseServiceTest> db;
};
