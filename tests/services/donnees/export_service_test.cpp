#include "support/base_test.h"
#include "support/compte_acteur.h"

#include "core/utils/fichiers_prives.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "services/base/auth_service.h"
#include "services/donnees/export_service.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The five reports read whole tables: the fixture empties them before and after each test
// and seeds the rows whose values the reference files under donnees/export were written for.
class ExportBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        vider();
        racine = std::make_unique<RacineTest>();
        db = std::make_unique<DatabaseServiceTest>();
        db->init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db->connecte());
        service = std::make_unique<ExportService>(*db);
        gerant = compteActeur(*root, QStringLiteral("essai_export_gerant"), QStringLiteral("gerant"));
        Horloge::fixer(QDateTime(QDate(2024, 3, 5), QTime(14, 32, 40)));
    }
    void TearDown() override
    {
        Horloge::reinitialiser();
        service.reset();
        db.reset();
        racine.reset();
        if (root) vider();
    }
    void vider()
    {
        for (const char* table : {"folios", "caisses_arrets", "clients", "fournisseurs", "tarifs"})
            sql(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_export\\_%'");
    }
    ResultatSql sql(const QString& texte, const ParametresSql& p = {}) { return root->execute(texte, p); }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return sql(QString::fromUtf8(texte), p); }

    // The edge cases of the value rules: NULLs, quotes and ";", multi-line notes, texts a
    // spreadsheet would run as formulas, whole, negative and fractional amounts, pending and
    // cancelled sales, walk-in sales and a sale naming a missing client, closings with and
    // without their user.
    void semer()
    {
        sql("INSERT INTO clients (id, nom, prenom, telephone, adresse, type_client, solde, actif) VALUES "
            "(9001, 'Ouédraogo', 'Aïcha', '+226 70 00 00 00', 'Secteur 15; rue 3', 'grossiste', 1500.00, 1), "
            "(9002, '=SUM(A1)  ', NULL, NULL, 'Dit \"le grand\"', 'ordinaire', -250, 0), "
            "(9003, 'Zongo', 'Paul', '70112233', NULL, NULL, 12.5, 1)");
        sql("INSERT INTO folios (id, client_id, created_at, statut, montant_total, montant_paye, mode_paiement) VALUES "
            "(6001, 9001, '2024-03-01 09:00:00', 'ferme', 1000.50, 1000.50, 'especes'), "
            "(6002, 9001, '2024-03-05 14:32:10', 'ferme', 500, 500, 'mobile'), "
            "(6003, 9001, '2024-03-06 10:00:00', 'en_attente', 300, 0, NULL), "
            "(6004, 9001, '2024-03-07 11:15:00', 'annule', 200, 0, 'especes'), "
            "(6005, NULL, '2024-03-05 08:00:00', 'ferme', 750, 750, 'especes'), "
            "(6006, 9999, '2024-02-29 23:59:59', 'ferme', 100, 100, 'carte'), "
            "(6007, 9001, '2024-01-31 23:59:59', 'ferme', 50, 50, 'especes'), "
            "(6008, 9003, '2024-02-01 00:00:00', 'annule', 12.5, 0, 'especes')");
        sql("INSERT INTO fournisseurs (id, nom, contact, telephone, email, adresse, notes, solde_credit, actif) VALUES "
            "(8001, 'Brakina; Ouaga', 'M. \"Jo\"', '-25 00', 'b@x.bf', NULL, :notes, 0, 1), "
            "(8002, 'Cave du Nord', NULL, NULL, NULL, NULL, 'a;b', 1234567.89, 0), "
            "(8003, '@Dist', NULL, NULL, NULL, NULL, NULL, -7.25, 1)",
            {{"notes", QStringLiteral("Livre le lundi\nPayer à 30 jours")}});
        sql("INSERT INTO tarifs (id, nom, reference, categorie, unite, prix_achat, stock_actuel, stock_minimum, "
            "pv_standard, pv_special2, pv_special3, stock_magasin, code_barre, actif) VALUES "
            "(7001, 'Bière Brakina 65cl', 'BRK65', 'Bières', 'Bouteille', 450, 12.5, 0.333, 1500, 0, 0, 99, '123', 1), "
            "(7002, 'Jus de bissap', NULL, 'Boissons', NULL, 0, -250, 0, 500, 450.5, 0, 0, NULL, 0), "
            "(7003, 'Eau 1,5L', '-', NULL, 'Pack', 0, 0, 0, 0, 0, 0, 0, NULL, 1)");
        const int awa = utilisateur("essai_export_awa", "Awa", "Traoré");
        const int kabore = utilisateur("essai_export_kabore", "", "Kaboré");
        sql("INSERT INTO caisses_arrets (id, periode_debut, periode_fin, sys_especes, retours_especes, "
            "retours_produits_especes, depenses_caisse, sys_mobile, sys_carte, sys_virement, sys_credit, cnt_especes, "
            "cnt_mobile, cnt_carte, ecart_especes, ecart_mobile, ecart_carte, nb_transactions, notes, created_at, "
            "cree_par, agent_texte) VALUES "
            "(5001, '2024-03-04 08:00:00', '2024-03-04 20:00:00', 150000, 0, 999, 2500, 30000, 0, 0, 0, 149500, "
            "30000, 0, -500, 0, 0, 42, :notes, '2024-03-04 20:05:00', :awa, NULL), "
            "(5002, '2024-03-05 08:00:00', '2024-03-05 14:00:00', 1000.5, 12.5, 0, 0, 0, 0, 0.33, 250, 0, 0, 0, "
            "0, 0, 0, 3, '=1+1', '2024-03-05 14:05:00', :kabore, 'Autre nom'), "
            "(5003, '2024-03-03 08:00:00', '2024-03-03 20:00:00', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
            "NULL, '2024-03-03 21:00:00', NULL, 'Ancien agent')",
            {{"notes", QStringLiteral("Fond de caisse\nmanquant 500")}, {"awa", awa}, {"kabore", kabore}});
    }
    int utilisateur(const char* login, const char* prenom, const char* nom)
    {
        return int(sql("INSERT INTO utilisateurs (login, prenom, nom, role) VALUES (:l, :p, :n, 'caissier')",
                       {{"l", QString::fromUtf8(login)}, {"p", QString::fromUtf8(prenom)}, {"n", QString::fromUtf8(nom)}})
                       .lastInsertID);
    }

    static QByteArray lire(const QString& chemin)
    {
        QFile f(chemin);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray reference(const char* nom)
    {
        return lire(QStringLiteral(TARMELON_SOURCES "/tests/services/donnees/export/") + QLatin1String(nom));
    }
    // The owner's, the group's and the others' bits (Qt adds the current user's as well).
    static QFileDevice::Permissions droits(const QString& chemin)
    {
        constexpr QFileDevice::Permissions tous =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        return QFile::permissions(chemin) & tous;
    }
    static QString dansExports(const QString& nom) { return QDir(Installation::dossierExports()).filePath(nom); }
    static QStringList fichiersExports() { return QDir(Installation::dossierExports()).entryList(QDir::Files); }

    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<RacineTest> racine;
    std::unique_ptr<DatabaseServiceTest> db;
    std::unique_ptr<ExportService> service;
    SessionAuth gerant; // code 1202 from the role's defaults
};

using Export = std::function<std::optional<QString>(ExportService&, const SessionAuth&)>;

QDateTime moment(int annee, int mois, int jour, int heure)
{
    return QDateTime(QDate(annee, mois, jour), QTime(heure, 0));
}

// Each report, byte for byte, against its reference file; the exports folder is created on
// the first write and the names carry the clock's minute.
TEST_F(ExportBd, RapportsIdentiquesAuxFichiersDeReference)
{
    semer();
    struct Cas {
        const char* reference;
        QString fichier;
        Export exporter;
    };
    const QList<Cas> cas{
        {"clients.csv", "clients_2024-03-05_1432.csv", &ExportService::exporterClients},
        {"fournisseurs.csv", "fournisseurs_2024-03-05_1432.csv", &ExportService::exporterFournisseurs},
        {"stock_produits.csv", "stock_produits_2024-03-05_1432.csv", &ExportService::exporterStock},
        {"arrets_caisse.csv", "arrets_caisse_2024-03-05_1432.csv", &ExportService::exporterArretsCaisse},
        // No range: from 2000 up to tomorrow 23:59:59 (the sale of 7 March is left out).
        {"ventes_tout.csv", "ventes_tout_2024-03-05_1432.csv",
         [](ExportService& s, const SessionAuth& qui) { return s.exporterVentes(qui, std::nullopt, std::nullopt); }},
        // Whole days whatever the times: the 1st at 00:00:00 and the 29th at 23:59:59 are in.
        {"ventes_fevrier.csv", "ventes_2024-02-01_au_2024-02-29_2024-03-05_1432.csv",
         [](ExportService& s, const SessionAuth& qui) {
             return s.exporterVentes(qui, moment(2024, 2, 1, 15), moment(2024, 2, 29, 8));
         }},
    };
    ASSERT_FALSE(QDir(Installation::dossierExports()).exists());
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reference);
        const std::optional<QString> chemin = c.exporter(*service, gerant);
        ASSERT_TRUE(chemin);
        EXPECT_EQ(*chemin, dansExports(c.fichier));
        const QByteArray attendu = reference(c.reference);
        ASSERT_FALSE(attendu.isEmpty());
        EXPECT_EQ(QString::fromUtf8(lire(*chemin)), QString::fromUtf8(attendu));
        EXPECT_EQ(lire(*chemin), attendu);
        EXPECT_EQ(droits(*chemin), droitsFichierPrive); // 0600
    }
    EXPECT_EQ(droits(Installation::dossierExports()), droitsDossierPrive); // 0700

    // A start without end: named up to today, read up to tomorrow. The stamp of the export
    // follows the range, as for every report.
    const std::optional<QString> depuis = service->exporterVentes(gerant, moment(2024, 3, 5, 12), std::nullopt);
    ASSERT_TRUE(depuis);
    EXPECT_EQ(*depuis, dansExports("ventes_2024-03-05_au_2024-03-05_2024-03-05_1432.csv"));
    const QList<QByteArray> lignes = lire(*depuis).split('\n');
    ASSERT_EQ(lignes.size(), 5); // header, 6003, 6002, 6005, then the empty rest after the last LF
    EXPECT_TRUE(lignes[1].startsWith("6003;06/03/2024 10:00;"));
    EXPECT_TRUE(lignes[4].isEmpty());
}

// Without code 1202 (or without anybody logged in) nothing is read nor written.
TEST_F(ExportBd, SansLeDroitRienNEstEcrit)
{
    semer();
    SessionAuth caissier = gerant;
    caissier.role = QStringLiteral("caissier");
    SessionAuth personne;
    personne.role = QStringLiteral("gerant");
    SessionAuth gerantSansExport = gerant;
    gerantSansExport.permissions = {0, 12, 1201, 1203};
    for (const SessionAuth& qui : {caissier, personne, gerantSansExport}) {
        EXPECT_FALSE(service->exporterClients(qui));
        EXPECT_FALSE(service->exporterFournisseurs(qui));
        EXPECT_FALSE(service->exporterStock(qui));
        EXPECT_FALSE(service->exporterVentes(qui, std::nullopt, std::nullopt));
        EXPECT_FALSE(service->exporterArretsCaisse(qui));
    }
    EXPECT_FALSE(QDir(Installation::dossierExports()).exists());
}

// The right is read again on the acting account's row before the file is written: an account
// switched off, deleted or stripped of 1202 since its session was made gets no file; one
// unchanged gets it.
TEST_F(ExportBd, CompteModifieDepuisLaConnexionSansFichier)
{
    const char* changements[] = {
        "UPDATE utilisateurs SET actif = 0 WHERE id = :id",
        "DELETE FROM utilisateurs WHERE id = :id",
        "UPDATE utilisateurs SET permissions = '[1201, 1203]' WHERE id = :id",
        "UPDATE utilisateurs SET role = 'caissier' WHERE id = :id", // the role's defaults lack 1202
    };
    int n = 0;
    for (const char* changement : changements) {
        SCOPED_TRACE(changement);
        const SessionAuth connecte =
            compteActeur(*root, QStringLiteral("essai_export_%1").arg(++n), QStringLiteral("gerant"));
        sql(changement, {{"id", *connecte.userId}});
        EXPECT_FALSE(service->exporterClients(connecte));
        EXPECT_FALSE(service->exporterVentes(connecte, std::nullopt, std::nullopt));
    }
    EXPECT_FALSE(QDir(Installation::dossierExports()).exists());
    EXPECT_EQ(service->exporterClients(gerant), dansExports("clients_2024-03-05_1432.csv"));
}

// An empty table gives the mark and the header alone; a second export within the same minute
// replaces the first, and one a minute later gets a name of its own.
TEST_F(ExportBd, TableVideEtExportsDeLaMemeMinute)
{
    const QByteArray entete = "\xEF\xBB\xBFID;Nom;Contact;T\xC3\xA9l\xC3\xA9phone;Email;Adresse;Notes;Solde cr\xC3\xA9"
                              "dit;Actif\n";
    const std::optional<QString> vide = service->exporterFournisseurs(gerant);
    ASSERT_TRUE(vide);
    EXPECT_EQ(lire(*vide), entete);

    sql("INSERT INTO fournisseurs (id, nom) VALUES (8100, 'Sodibo')");
    Horloge::fixer(QDateTime(QDate(2024, 3, 5), QTime(14, 32, 59)));
    const std::optional<QString> remplace = service->exporterFournisseurs(gerant);
    ASSERT_TRUE(remplace);
    EXPECT_EQ(*remplace, *vide);
    EXPECT_EQ(lire(*remplace), entete + "8100;Sodibo;;;;;;0;Oui\n");

    Horloge::fixer(QDateTime(QDate(2024, 3, 5), QTime(14, 33)));
    EXPECT_EQ(service->exporterFournisseurs(gerant), dansExports("fournisseurs_2024-03-05_1433.csv"));
    EXPECT_EQ(fichiersExports(),
              (QStringList{"fournisseurs_2024-03-05_1432.csv", "fournisseurs_2024-03-05_1433.csv"}));
}

// A folder that cannot be made (a file holds its name) answers no path and writes nothing.
TEST_F(ExportBd, DossierImpossibleSansChemin)
{
    QFile bouchon(Installation::dossierExports());
    ASSERT_TRUE(bouchon.open(QIODevice::WriteOnly));
    bouchon.close();
    EXPECT_FALSE(service->exporterClients(gerant));
    EXPECT_FALSE(service->exporterVentes(gerant, std::nullopt, std::nullopt));
    EXPECT_EQ(QFileInfo(Installation::dossierExports()).size(), 0);
}

} // namespace
