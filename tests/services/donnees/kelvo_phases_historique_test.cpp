#include "services/donnees/kelvo_support.h"
#include "services/vente/ventes_support.h"

#include "core/utils/montant.h"
#include "documents/versements_fournisseurs_pdf.h"
#include "services/base/auth_service.h"
#include "services/vente/historique_mouvements_service.h"
#include "services/donnees/kelvo_import_service.h"
#include "services/fournisseurs/fournisseur_service.h"

#include <optional>
#include <tuple>
#include <vector>

namespace {

using kelvo_support::table;

const QStringList colonnesOperations{"IdCaisse",    "IdOperation",   "DateOperation", "HeureOperation",
                                     "NomClient",   "TotalPaiement", "MontantPaye",   "ModePayement"};
const QStringList colonnesVentes{"IdOperation", "Date_vente", "Désignation", "Prix_unitaire", "Quantité", "Prix_total"};
const QStringList colonnesArrets{"Date_Arret", "Vendeur",     "Administrateur", "Mt_Final",
                                 "Mt_Caisse",  "Mt_Depenses", "Mt_AvoirsPayes"};

// The sales of the old program: headers and lines, each kind of row the phase meets.
void remplirVentes(KelvoDonnees& d)
{
    d.operations = table(
        colonnesOperations,
        {
            // a credit sale of a known client; one of its lines names no product
            {"1", "1", "1/2/2024 00:00:00", "12/30/1899 14:35:00", "ESSAI VENTE Awa", "5000", "2000", "Crédit"},
            // a name that is no client, nothing paid, no mode; its id padded with blanks
            {"1", " 2 ", "1/2/2024 00:00:00", "12/30/1899 15:00:00", "ESSAI VENTE Passant", "1500", "0", nullptr},
            // a paid amount out of range: the total; a time without its dummy date: midnight
            {"1", "3", "1/3/2024 00:00:00", "09:10:00", "", "2000", "1e12", "Espèces"},
            // an id on two headers: its lines become folios of their own
            {"1", "4", "1/4/2024 00:00:00", "12/30/1899 08:00:00", "", "1000", "1000", "cash"},
            {"1", "4", "1/4/2024 00:00:00", "12/30/1899 08:05:00", "", "1000", "1000", "cash"},
            // a header without lines: nothing
            {"1", "5", "1/4/2024 00:00:00", "12/30/1899 09:00:00", "", "700", "700", "cash"},
            // its second line does not fit the table: the whole sale fails
            {"1", "6", "1/4/2024 00:00:00", "12/30/1899 10:00:00", "", "1000", "1000", "cash"},
            // undated
            {"1", "7", "", "", "", "800", "800", "cash"},
            // no id: left out
            {"1", "", "1/4/2024 00:00:00", "12/30/1899 11:00:00", "", "900", "900", "cash"},
        });
    d.ventes = table(colonnesVentes,
                     {
                         {"1", "1/2/2024 00:00:00", "ESSAI VENTE Bière", "1000", "2", "2000"},
                         {"1", "1/2/2024 00:00:00", "ESSAI VENTE Hors catalogue", "3000", "1", "3000"},
                         {"2", "1/2/2024 00:00:00", "ESSAI VENTE Bière", "1500", "1", "1500"},
                         {"3", "1/3/2024 00:00:00", "ESSAI VENTE Eau", "1000", "2", "2000"},
                         {"4", "1/4/2024 00:00:00", "ESSAI VENTE Bière", "1000", "1", "1000"},
                         {"4", "1/4/2024 00:00:00", "", "500", "1", "500"},
                         {"6", "1/4/2024 00:00:00", "ESSAI VENTE Bière", "1000", "1", "1000"},
                         {"6", "1/4/2024 00:00:00", "ESSAI VENTE Eau", "1000", "1", "1e12"},
                         {"7", "1/4/2024 00:00:00", "ESSAI VENTE Eau", "800", "1", "800"},
                         {"99", "1/5/2024 00:00:00", "ESSAI VENTE Eau", "500", "3", "1500"},
                         {nullptr, "1/5/2024 00:00:00", "ESSAI VENTE Hors catalogue", "100", "1", "100"},
                     });
}

QString resume(const ImportResult& r)
{
    return QStringLiteral("%1 insérées, %2 ignorées, %3 en erreur").arg(r.inseres).arg(r.ignores).arg(r.erreurs.size());
}

class KelvoHistoriqueBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        nettoyerImport();
        session.userId = utilisateur("kelvo", "Kaboré");
        session.role = QStringLiteral("admin");
        session.permissions = {1206};
        alignerCompte(session);
        biere = produit("Bière", 0);
        eau = produit("Eau", 0);
        awa = client("Awa", 7000);
    }
    void TearDown() override
    {
        if (root) nettoyerImport();
        VentesBd::TearDown();
    }
    void nettoyerImport()
    {
        sql("DELETE FROM caisses_arrets WHERE notes LIKE 'Import KELVO SHOP%'");
        sql("DELETE FROM versements_client WHERE notes LIKE 'Import KELVO SHOP%'");
        sql("DELETE FROM fournisseur_transactions WHERE motif = 'Import KELVO SHOP'");
        sql("DELETE t FROM fournisseur_transactions t JOIN fournisseurs f ON f.id = t.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI VENTE %'");
        sql("DELETE e FROM editions_solde_client e JOIN clients c ON c.id = e.client_id WHERE c.nom LIKE 'ESSAI VENTE %'");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %'");
    }

    // One import of the phases switched on in `options`; its result per phase label.
    KelvoImportResult importer(KelvoImportService& service, const KelvoAnalyse& analyse, const KelvoImportOptions& options)
    {
        return service.importer(session, analyse, options, kelvo_support::jeton(),
                                [this](const QString& phase, int faits, int total) { progres << std::make_tuple(phase, faits, total); });
    }
    static std::optional<ImportResult> phase(const KelvoImportResult& r, const QString& libelle)
    {
        for (const auto& [nom, resultat] : r.resultats)
            if (nom == libelle) return resultat;
        return std::nullopt;
    }

    SessionAuth session;
    QList<std::tuple<QString, int, int>> progres;
    int biere = 0;
    int eau = 0;
    int awa = 0;
};

// A fresh database: every sale taken, its lines and payment, orphan lines as folios of their
// own; the closing of the same import counts the sales it just wrote.
TEST_F(KelvoHistoriqueBd, VentesEtArretDuMemeImport)
{
    KelvoImportService service(*db);
    const KelvoAnalyse analyse = kelvo_support::analyse([](KelvoDonnees& d) {
        remplirVentes(d);
        d.arrets = table(colonnesArrets, {{"1/2/2024 00:00:00", "Issa", "", "3500", "3500", "0", "0"}});
    });
    KelvoImportOptions options = kelvo_support::aucunePhase();
    options.historiqueVentes = true;
    options.arretsCaisse = true;
    const KelvoImportResult r = importer(service, analyse, options);
    ASSERT_FALSE(r.messageErreur) << r.messageErreur->toStdString();

    const std::optional<ImportResult> ventes = phase(r, QStringLiteral("Historique de vente"));
    ASSERT_TRUE(ventes);
    // Taken: sales 1, 2, 3, 7 and the orphans of 4 and 99; skipped: a line without a name and
    // one without a product; failed: sale 6.
    EXPECT_EQ(resume(*ventes), "6 insérées, 2 ignorées, 1 en erreur");
    ASSERT_EQ(ventes->erreurs.size(), 1);
    EXPECT_TRUE(ventes->erreurs.first().startsWith(QStringLiteral("6 : "))) << ventes->erreurs.first().toStdString();

    const QString idAwa = QString::number(awa);
    EXPECT_EQ(lignes("SELECT created_at, client_id, client_nom_cache, statut, montant_total, montant_paye, mode_paiement "
                     "FROM folios ORDER BY id"),
              (QStringList{"2024-01-02 14:35:00|" + idAwa + "|∅|ferme|5000.00|2000.00|credit",
                           "2024-01-02 15:00:00|∅|ESSAI VENTE Passant|ferme|1500.00|0.00|cash",
                           "2024-01-03 00:00:00|∅|∅|ferme|2000.00|2000.00|cash",
                           "∅|∅|∅|ferme|800.00|800.00|cash",
                           "2024-01-04 00:00:00|∅|∅|ferme|1000.00|1000.00|cash",
                           "2024-01-05 00:00:00|∅|∅|ferme|1500.00|1500.00|cash"}));
    EXPECT_EQ(lignes("SELECT f.montant_total, t.nom, fl.type, fl.description, fl.quantite, fl.prix_unitaire, fl.montant "
                     "FROM folio_lignes fl JOIN folios f ON f.id = fl.folio_id JOIN tarifs t ON t.id = fl.boisson_id "
                     "ORDER BY fl.id"),
              (QStringList{"5000.00|ESSAI VENTE Bière|boisson|ESSAI VENTE Bière|2.0000|1000.00|2000.00",
                           "1500.00|ESSAI VENTE Bière|boisson|ESSAI VENTE Bière|1.0000|1500.00|1500.00",
                           "2000.00|ESSAI VENTE Eau|boisson|ESSAI VENTE Eau|2.0000|1000.00|2000.00",
                           "800.00|ESSAI VENTE Eau|boisson|ESSAI VENTE Eau|1.0000|800.00|800.00",
                           "1000.00|ESSAI VENTE Bière|boisson|ESSAI VENTE Bière|1.0000|1000.00|1000.00",
                           "1500.00|ESSAI VENTE Eau|boisson|ESSAI VENTE Eau|3.0000|500.00|1500.00"}));
    EXPECT_EQ(lignes("SELECT f.montant_total, p.montant, p.montant_paye, p.mode_reglement FROM paiements p "
                     "JOIN folios f ON f.id = p.folio_id ORDER BY p.id"),
              (QStringList{"5000.00|5000.00|2000.00|credit", "2000.00|2000.00|2000.00|cash", "800.00|800.00|800.00|cash"}));
    // No client made for the passer-by, no balance and no stock moved.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE nom LIKE 'ESSAI VENTE %'"), 1);
    EXPECT_EQ(solde(awa), 7000);
    EXPECT_EQ(stock(biere), 0);
    EXPECT_EQ(compter("mouvements_stock"), 0);

    // Progress in lines: from none to all eleven.
    QList<std::tuple<QString, int, int>> progresVentes;
    for (const auto& p : progres)
        if (std::get<0>(p) == QStringLiteral("Historique de vente")) progresVentes << p;
    ASSERT_FALSE(progresVentes.isEmpty());
    EXPECT_EQ(progresVentes.first(), std::make_tuple(QStringLiteral("Historique de vente"), 0, 11));
    EXPECT_EQ(progresVentes.last(), std::make_tuple(QStringLiteral("Historique de vente"), 11, 11));

    // The closing of 2 January sees the two sales of that day written just before.
    EXPECT_EQ(resume(*phase(r, QStringLiteral("Arrêts de caisse"))), "1 insérées, 0 ignorées, 0 en erreur");
    EXPECT_EQ(lignes("SELECT nb_transactions, sys_credit, agent_texte, notes FROM caisses_arrets "
                     "WHERE notes LIKE 'Import KELVO SHOP%'"),
              QStringList{"2|3000.00|Issa|Import KELVO SHOP — Vendeur: Issa — Réf. import: KELVO-ARR-2024-01-02"});
}

// The same file imported again: every sale is found by its number, the undated one too;
// then closings without the sales phase count the folios already there, each day from
// midnight to midnight.
TEST_F(KelvoHistoriqueBd, SecondImportEtArretsSurLesFoliosPresents)
{
    KelvoImportService service(*db);
    const KelvoAnalyse ventes = kelvo_support::analyse(remplirVentes);
    KelvoImportOptions options = kelvo_support::aucunePhase();
    options.historiqueVentes = true;
    ASSERT_FALSE(importer(service, ventes, options).messageErreur);
    const KelvoImportResult encore = importer(service, ventes, options);
    ASSERT_FALSE(encore.messageErreur);
    EXPECT_EQ(resume(*phase(encore, QStringLiteral("Historique de vente"))), "0 insérées, 8 ignorées, 1 en erreur");
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM folios WHERE created_at IS NULL"), 1);
    EXPECT_EQ(compter("folios"), 6);

    // The shop's own sales around 2 January: the last second of the day counts, the first
    // second of the next and the last of the day before do not.
    sql("INSERT INTO folios (statut, montant_total, montant_paye, mode_paiement, created_at) VALUES "
        "('ferme', 1000, 0, 'credit', '2024-01-02 23:59:59'), ('ferme', 400, 0, 'credit', '2024-01-01 23:59:59'), "
        "('ferme', 600, 0, 'credit', '2024-01-03 00:00:00')");
    const KelvoAnalyse arrets = kelvo_support::analyse([](KelvoDonnees& d) {
        d.arrets = table(colonnesArrets, {
                                             {"1/2/2024 00:00:00", "Issa", "Mme Ki", "3500", "3400", "200", "100"},
                                             {"pas une date", "Issa", "", "1", "1", "0", "0"},
                                             {"1/9/2024 00:00:00", "", "", "0", "50", "0", "0"},
                                             {"2/30/2024 00:00:00", "", "", "10", "10", "0", "0"},
                                         });
    });
    options = kelvo_support::aucunePhase();
    options.arretsCaisse = true;
    const KelvoImportResult r = importer(service, arrets, options);
    ASSERT_FALSE(r.messageErreur);
    const ImportResult arretsLus = *phase(r, QStringLiteral("Arrêts de caisse"));
    EXPECT_EQ(resume(arretsLus), "2 insérées, 1 ignorées, 1 en erreur");
    ASSERT_EQ(arretsLus.erreurs.size(), 1);
    EXPECT_TRUE(arretsLus.erreurs.first().startsWith(QStringLiteral("2/30/2024 00:00:00 : ")))
        << arretsLus.erreurs.first().toStdString();
    EXPECT_EQ(lignes("SELECT periode_debut, periode_fin, created_at, nb_transactions, sys_especes, cnt_especes, "
                     "ecart_especes, depenses_caisse, retours_especes, sys_credit, sys_mobile + sys_carte + sys_virement "
                     "+ cnt_mobile + cnt_carte + ecart_mobile + ecart_carte, agent_texte, notes FROM caisses_arrets "
                     "WHERE notes LIKE 'Import KELVO SHOP%' ORDER BY id"),
              (QStringList{"2024-01-02 00:00:00|2024-01-02 23:59:59|2024-01-02 23:59:59|3|3500.00|3400.00|-100.00|200.00|"
                           "100.00|4000.00|0.00|Issa|Import KELVO SHOP — Vendeur: Issa — Administrateur: Mme Ki — "
                           "Réf. import: KELVO-ARR-2024-01-02",
                           "2024-01-09 00:00:00|2024-01-09 23:59:59|2024-01-09 23:59:59|0|0.00|50.00|50.00|0.00|0.00|"
                           "0.00|0.00|∅|Import KELVO SHOP — Réf. import: KELVO-ARR-2024-01-09"}));

    // Once more: the closings already imported are found.
    EXPECT_EQ(resume(*phase(importer(service, arrets, options), QStringLiteral("Arrêts de caisse"))),
              "0 insérées, 3 ignorées, 1 en erreur");
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM caisses_arrets WHERE notes LIKE 'Import KELVO SHOP%'"), 2);
}

// Two sales alike (same second, total, paid amount and mode) and two lines alike without a
// header, in a database that already holds a sale: each is written, with its number in the
// file; an undated sale too, and a date that mdbtools could not read fails its sale. Imported
// again, nothing is written.
TEST_F(KelvoHistoriqueBd, VentesPareillesEtSansDateUneFoisChacune)
{
    sql("INSERT INTO folios (statut, montant_total, montant_paye, mode_paiement, created_at) "
        "VALUES ('ferme', 5000, 5000, 'cash', '2024-01-02 08:00:00')");
    const KelvoAnalyse analyse = kelvo_support::analyse([](KelvoDonnees& d) {
        d.operations = table(colonnesOperations,
                             {
                                 {"1", "21", "1/6/2024 00:00:00", "12/30/1899 10:15:30", "", "3600", "3600", "Espèces"},
                                 {"1", "22", "1/6/2024 00:00:00", "12/30/1899 10:15:30", "", "3600", "3600", "Espèces"},
                                 {"1", "23", nullptr, nullptr, "", "800", "800", "Espèces"},
                                 {"1", "24", "01/00/1900 00:00:00", "12/30/1899 10:20:00", "", "900", "900", "Espèces"},
                             });
        d.ventes = table(colonnesVentes, {
                                             {"21", "1/6/2024 00:00:00", "ESSAI VENTE Bière", "1800", "2", "3600"},
                                             {"22", "1/6/2024 00:00:00", "ESSAI VENTE Bière", "1800", "2", "3600"},
                                             {"23", nullptr, "ESSAI VENTE Eau", "800", "1", "800"},
                                             {"24", "01/00/1900 00:00:00", "ESSAI VENTE Eau", "900", "1", "900"},
                                             {"31", "1/7/2024 00:00:00", "ESSAI VENTE Eau", "500", "1", "500"},
                                             {"31", "1/7/2024 00:00:00", "ESSAI VENTE Eau", "500", "1", "500"},
                                         });
    });
    KelvoImportOptions options = kelvo_support::aucunePhase();
    options.historiqueVentes = true;
    KelvoImportService service(*db);

    const ImportResult premier = *phase(importer(service, analyse, options), QStringLiteral("Historique de vente"));
    EXPECT_EQ(resume(premier), "5 insérées, 0 ignorées, 1 en erreur");
    ASSERT_EQ(premier.erreurs.size(), 1);
    EXPECT_EQ(premier.erreurs.first(), QStringLiteral("24 : date illisible « 01/00/1900 00:00:00 »"));
    const QStringList attendus{"∅|2024-01-02 08:00:00|5000.00",
                               "KELVO-V-21|2024-01-06 10:15:30|3600.00",
                               "KELVO-V-22|2024-01-06 10:15:30|3600.00",
                               "KELVO-V-23|∅|800.00",
                               "KELVO-L-31-1|2024-01-07 00:00:00|500.00",
                               "KELVO-L-31-2|2024-01-07 00:00:00|500.00"};
    const char* folios = "SELECT numero_import, created_at, montant_total FROM folios ORDER BY id";
    EXPECT_EQ(lignes(folios), attendus);
    EXPECT_EQ(compter("folio_lignes"), 5);

    const ImportResult second = *phase(importer(service, analyse, options), QStringLiteral("Historique de vente"));
    EXPECT_EQ(resume(second), "0 insérées, 5 ignorées, 1 en erreur");
    EXPECT_EQ(lignes(folios), attendus);
}

// Folios that an import wrote before sales kept their number: a sale is matched, as then, by
// its date (none matching none), total, paid amount and mode, and the folio it matches takes
// its number; a folio stands for one sale, so the second of two sales alike that the earlier
// import dropped is written now. The folios written by this import are never compared.
TEST_F(KelvoHistoriqueBd, FoliosDUnImportAnterieurSansNumero)
{
    sql("INSERT INTO folios (statut, montant_total, montant_paye, mode_paiement, created_at) VALUES "
        "('ferme', 3600, 3600, 'cash', '2024-01-06 10:15:30'), ('ferme', 800, 800, 'cash', NULL)");
    const KelvoAnalyse analyse = kelvo_support::analyse([](KelvoDonnees& d) {
        d.operations = table(colonnesOperations,
                             {
                                 {"1", "21", "1/6/2024 00:00:00", "12/30/1899 10:15:30", "", "3600", "3600", "Espèces"},
                                 {"1", "22", "1/6/2024 00:00:00", "12/30/1899 10:15:30", "", "3600", "3600", "Espèces"},
                                 {"1", "23", nullptr, nullptr, "", "800", "800", "Espèces"},
                             });
        d.ventes = table(colonnesVentes, {
                                             {"21", "1/6/2024 00:00:00", "ESSAI VENTE Bière", "1800", "2", "3600"},
                                             {"22", "1/6/2024 00:00:00", "ESSAI VENTE Bière", "1800", "2", "3600"},
                                             {"23", nullptr, "ESSAI VENTE Eau", "800", "1", "800"},
                                         });
    });
    KelvoImportOptions options = kelvo_support::aucunePhase();
    options.historiqueVentes = true;
    KelvoImportService service(*db);

    EXPECT_EQ(resume(*phase(importer(service, analyse, options), QStringLiteral("Historique de vente"))),
              "1 insérées, 2 ignorées, 0 en erreur");
    const QStringList attendus{"KELVO-V-21|2024-01-06 10:15:30|0", "KELVO-V-23|∅|0", "KELVO-V-22|2024-01-06 10:15:30|1"};
    const char* folios = "SELECT f.numero_import, f.created_at, COUNT(fl.id) FROM folios f "
                         "LEFT JOIN folio_lignes fl ON fl.folio_id = f.id GROUP BY f.id ORDER BY f.id";
    EXPECT_EQ(lignes(folios), attendus);
    EXPECT_EQ(resume(*phase(importer(service, analyse, options), QStringLiteral("Historique de vente"))),
              "0 insérées, 3 ignorées, 0 en erreur");
    EXPECT_EQ(lignes(folios), attendus);
}

// Repayments of clients and payments to suppliers: accounts found or made, no balance moved,
// rows without a name or an amount skipped, and nothing written twice by a second import.
TEST_F(KelvoHistoriqueBd, Remboursements)
{
    const int brakina = inserer("INSERT INTO fournisseurs (nom, solde_credit) VALUES ('ESSAI VENTE Brakina', 9000)", {});
    const QStringList colonnesClients{"IdPaiement", "DateOperation", "HeureOperation", "NomClient", "MontantPaye"};
    const QStringList colonnesFournisseurs{"IdPaiement", "DateOperation", "HeureOperation", "NomFournisseurs", "MontantPaye"};
    const std::vector<LigneAccess> sources{
        {"11", "3/1/2024 00:00:00", "12/30/1899 10:00:00", "ESSAI VENTE Awa", "2500,5"}, // "," as decimal point
        {"12", "", "", "ESSAI VENTE Nouveau", "1000"},                                   // undated, a new account
        {"13", "3/1/2024 00:00:00", "", "  ", "500"},                                   // no name
        {"14", "3/1/2024 00:00:00", "", "ESSAI VENTE Awa", "0"},                         // nothing paid
        {"15", "3/1/2024 00:00:00", "", "ESSAI VENTE Awa", "-5"},
        {"16", "3/2/2024 00:00:00", "12/30/1899 18:00:00", "ESSAI VENTE Nouveau", "300"},
    };
    const KelvoAnalyse analyse = kelvo_support::analyse([&](KelvoDonnees& d) {
        d.remboursementsClients = table(colonnesClients, sources);
        std::vector<LigneAccess> fournisseurs = sources;
        for (LigneAccess& l : fournisseurs)
            if (l[3]) l[3]->replace(QStringLiteral("Awa"), QStringLiteral("Brakina"));
        d.remboursementsFournisseurs = table(colonnesFournisseurs, std::move(fournisseurs));
    });
    KelvoImportOptions options = kelvo_support::aucunePhase();
    options.remboursementsClients = true;
    options.remboursementsFournisseurs = true;
    KelvoImportService service(*db);

    const KelvoImportResult r = importer(service, analyse, options);
    ASSERT_FALSE(r.messageErreur);
    EXPECT_EQ(resume(*phase(r, QStringLiteral("Remboursements clients"))), "3 insérées, 3 ignorées, 0 en erreur");
    EXPECT_EQ(resume(*phase(r, QStringLiteral("Remboursements fournisseurs"))), "3 insérées, 3 ignorées, 0 en erreur");
    EXPECT_EQ(lignes("SELECT c.nom, v.montant, v.mode_paiement, v.notes, v.created_at FROM versements_client v "
                     "JOIN clients c ON c.id = v.client_id WHERE v.notes LIKE 'Import KELVO SHOP%' ORDER BY v.id"),
              (QStringList{"ESSAI VENTE Awa|2500.50|especes|Import KELVO SHOP — Réf. import: KELVO-RC-11|2024-03-01 10:00:00",
                           "ESSAI VENTE Nouveau|1000.00|especes|Import KELVO SHOP — Réf. import: KELVO-RC-12|∅",
                           "ESSAI VENTE Nouveau|300.00|especes|Import KELVO SHOP — Réf. import: KELVO-RC-16|2024-03-02 18:00:00"}));
    EXPECT_EQ(lignes("SELECT f.nom, t.type, t.montant, t.motif, t.ref_source, t.created_at FROM fournisseur_transactions t "
                     "JOIN fournisseurs f ON f.id = t.fournisseur_id WHERE t.motif = 'Import KELVO SHOP' ORDER BY t.id"),
              (QStringList{"ESSAI VENTE Brakina|paiement|2500.50|Import KELVO SHOP|KELVO-RF-11|2024-03-01 10:00:00",
                           "ESSAI VENTE Nouveau|paiement|1000.00|Import KELVO SHOP|KELVO-RF-12|∅",
                           "ESSAI VENTE Nouveau|paiement|300.00|Import KELVO SHOP|KELVO-RF-16|2024-03-02 18:00:00"}));
    // The accounts: one new client and one new supplier, active, and no balance changed.
    EXPECT_EQ(lignes("SELECT nom, solde, actif FROM clients WHERE nom LIKE 'ESSAI VENTE %' ORDER BY nom"),
              (QStringList{"ESSAI VENTE Awa|7000.00|1", "ESSAI VENTE Nouveau|0.00|1"}));
    EXPECT_EQ(lignes("SELECT nom, solde_credit, actif FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %' ORDER BY nom"),
              (QStringList{"ESSAI VENTE Brakina|9000.00|1", "ESSAI VENTE Nouveau|0.00|1"}));
    EXPECT_EQ(nombre("SELECT id FROM fournisseurs WHERE nom = 'ESSAI VENTE Brakina'"), brakina);

    // A second import finds every payment, the undated ones included.
    const KelvoImportResult encore = importer(service, analyse, options);
    EXPECT_EQ(resume(*phase(encore, QStringLiteral("Remboursements clients"))), "0 insérées, 6 ignorées, 0 en erreur");
    EXPECT_EQ(resume(*phase(encore, QStringLiteral("Remboursements fournisseurs"))), "0 insérées, 6 ignorées, 0 en erreur");
}

// An account's statement adds up to its balance whichever of the balances, the sales and the
// repayments are imported, in one import or several, in any order, and a second import of the
// same rows changes nothing: the opening entry is the balance brought less the imported
// movements that the statement lists (a dated repayment, a dated credit sale of a known
// client; an undated client repayment is not listed, a supplier's payment always is).
TEST_F(KelvoHistoriqueBd, ReleveEgalAuSoldeQuellesQueSoientLesPhases)
{
    const QStringList colonnesRemboursements{"IdPaiement", "DateOperation", "HeureOperation", "NomClient", "MontantPaye"};
    const QStringList colonnesPaiements{"IdPaiement", "DateOperation", "HeureOperation", "NomFournisseurs", "MontantPaye"};
    const KelvoAnalyse analyse = kelvo_support::analyse([&](KelvoDonnees& d) {
        d.creditsClients = table({"NomClient", "Reste"}, {{"ESSAI VENTE Mariam", "12500"}});
        d.creditsFournisseurs = table({"NomFournisseurs", "Reste"}, {{"ESSAI VENTE Brakina", "9000"}});
        d.operations = table(colonnesOperations,
                             {
                                 {"1", "1", "2/1/2024 00:00:00", "12/30/1899 10:00:00", "ESSAI VENTE Mariam", "5000", "2000", "Crédit"},
                                 {"1", "2", "2/2/2024 00:00:00", "12/30/1899 10:00:00", "ESSAI VENTE Mariam", "1500", "1500", "cash"},
                                 {"1", "3", "", "", "ESSAI VENTE Mariam", "800", "0", "Crédit"}, // undated: not listed
                             });
        d.ventes = table(colonnesVentes, {
                                             {"1", "2/1/2024 00:00:00", "ESSAI VENTE Bière", "1000", "5", "5000"},
                                             {"2", "2/2/2024 00:00:00", "ESSAI VENTE Eau", "1500", "1", "1500"},
                                             {"3", "", "ESSAI VENTE Eau", "800", "1", "800"},
                                         });
        d.remboursementsClients = table(colonnesRemboursements, {
                                                                    {"1", "3/1/2024 00:00:00", "", "ESSAI VENTE Mariam", "2500"},
                                                                    {"2", "", "", "ESSAI VENTE Mariam", "1000"},
                                                                    {"3", "3/2/2024 00:00:00", "", "ESSAI VENTE Nouveau", "300"},
                                                                });
        d.remboursementsFournisseurs = table(colonnesPaiements, {
                                                                    {"1", "3/1/2024 00:00:00", "", "ESSAI VENTE Brakina", "4000"},
                                                                    {"2", "", "", "ESSAI VENTE Brakina", "500"},
                                                                    {"3", "3/2/2024 00:00:00", "", "ESSAI VENTE Nouveau", "300"},
                                                                });
    });
    enum Phases { soldes = 1, ventes = 2, remboursements = 4, tout = 7 };
    const auto options = [](int phases) {
        KelvoImportOptions o = kelvo_support::aucunePhase();
        o.creditsClients = o.creditsFournisseurs = (phases & soldes) != 0;
        o.historiqueVentes = (phases & ventes) != 0;
        o.remboursementsClients = o.remboursementsFournisseurs = (phases & remboursements) != 0;
        return o;
    };
    struct Cas {
        const char* nom;
        QList<int> imports; // the phases of each import, one after the other
        QStringList attendu; // Mariam's and Brakina's balance and opening entries
    };
    const QStringList toutImporte{"Mariam|12500.00|12000.00", "Brakina|9000.00|13500.00"};
    const QList<Cas> cas{
        {"tout", {tout}, toutImporte},
        {"soldes seuls", {soldes}, {"Mariam|12500.00|12500.00", "Brakina|9000.00|9000.00"}},
        {"ventes seules", {ventes}, {"Mariam|0.00|-3000.00", "Brakina|0.00|∅"}},
        {"remboursements seuls", {remboursements}, {"Mariam|0.00|2500.00", "Brakina|0.00|4500.00"}},
        {"sans les soldes", {ventes | remboursements}, {"Mariam|0.00|-500.00", "Brakina|0.00|4500.00"}},
        {"soldes puis mouvements", {soldes, ventes | remboursements}, toutImporte},
        {"mouvements puis soldes", {ventes | remboursements, soldes}, toutImporte},
        {"un à un, puis tout de nouveau", {remboursements, ventes, soldes, tout, tout}, toutImporte},
    };
    KelvoImportService service(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        sql("DELETE FROM paiements");
        sql("DELETE FROM folio_lignes");
        sql("DELETE FROM folios");
        nettoyerImport();
        sql("DELETE FROM clients WHERE nom IN ('ESSAI VENTE Mariam', 'ESSAI VENTE Nouveau')");
        const int mariam = client("Mariam");
        const int brakina = inserer("INSERT INTO fournisseurs (nom) VALUES ('ESSAI VENTE Brakina')", {});
        for (const int phases : c.imports) {
            const KelvoImportResult r = importer(service, analyse, options(phases));
            ASSERT_FALSE(r.messageErreur) << r.messageErreur->toStdString();
            for (const auto& [libelle, resultat] : r.resultats)
                EXPECT_TRUE(resultat.erreurs.isEmpty()) << libelle.toStdString() << " : " << resultat.erreurs.join(" | ").toStdString();
            // Every account the import touched, after each import: the client's statement from
            // the screen's first day, the supplier's entries as the payments tab totals them.
            for (const LigneSql& compte : sql("SELECT id, nom, solde FROM clients WHERE nom IN "
                                              "('ESSAI VENTE Mariam', 'ESSAI VENTE Nouveau')")
                                              .rows) {
                Montant releve;
                for (const MouvementClient& m :
                     HistoriqueMouvementsService(*db).getMouvements(compte.texte("id").toInt(), QDate(2000, 1, 1),
                                                                    QDate::currentDate(), "tous"))
                    releve += Montant(m.creance);
                EXPECT_EQ(releve.valeur(), compte.texte("solde").toDouble()) << compte.texte("nom").toStdString();
            }
            const QList<FournisseurTransaction> entrees =
                FournisseurService(*db).getTransactions().value_or(QList<FournisseurTransaction>());
            for (const LigneSql& compte : sql("SELECT id, nom, solde_credit FROM fournisseurs WHERE nom IN "
                                              "('ESSAI VENTE Brakina', 'ESSAI VENTE Nouveau')")
                                              .rows) {
                QList<FournisseurTransaction> siennes = entrees;
                siennes.removeIf([&](const FournisseurTransaction& t) { return t.fournisseur_id != compte.texte("id").toInt(); });
                EXPECT_EQ(totauxVersements(siennes, {}, std::nullopt).solde(), compte.texte("solde_credit").toDouble())
                    << compte.texte("nom").toStdString();
            }
        }
        const auto ouvertures = [&](const char* requete, int id) {
            const QStringList montants = lignes(requete, {{"id", id}});
            return montants.isEmpty() ? QStringLiteral("∅") : montants.join(QLatin1Char(','));
        };
        EXPECT_EQ((QStringList{
                      "Mariam|" + lignes("SELECT solde FROM clients WHERE id = :id", {{"id", mariam}}).join(',') + "|"
                          + ouvertures("SELECT montant FROM editions_solde_client WHERE client_id = :id "
                                       "AND motif = 'Solde d''ouverture'",
                                       mariam),
                      "Brakina|" + lignes("SELECT solde_credit FROM fournisseurs WHERE id = :id", {{"id", brakina}}).join(',')
                          + "|"
                          + ouvertures("SELECT montant FROM fournisseur_transactions WHERE fournisseur_id = :id "
                                       "AND type = 'debit' AND motif = 'Solde d''ouverture'",
                                       brakina)}),
                  c.attendu);
    }
}

// A cancel during the sales: the phase stops after the sale in progress, lines without a
// header included, and the later phases do not run; dropped, nothing stays.
TEST_F(KelvoHistoriqueBd, AnnulationPendantLesVentes)
{
    KelvoImportService service(*db);
    KelvoImportService::Bornes bornes;
    bornes.cadenceProgressionMs = 0; // every row reported: the cancel lands after the first sale
    service.definirBornes(bornes);
    const KelvoAnalyse analyse = kelvo_support::analyse([](KelvoDonnees& d) {
        remplirVentes(d);
        d.arrets = table(colonnesArrets, {{"1/2/2024 00:00:00", "Issa", "", "0", "0", "0", "0"}});
    });
    KelvoImportOptions options = kelvo_support::aucunePhase();
    options.historiqueVentes = true;
    options.arretsCaisse = true;
    const KelvoImportResult r =
        service.importer(session, analyse, options, kelvo_support::jeton(), [&](const QString&, int faits, int) {
            if (faits > 0) service.demanderAnnulation();
        });
    EXPECT_TRUE(r.annule);
    ASSERT_EQ(r.resultats.size(), 1);
    EXPECT_EQ(resume(*phase(r, QStringLiteral("Historique de vente"))), "1 insérées, 0 ignorées, 0 en erreur");
    service.finaliserSupprimer();
    rienEcrit();
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM caisses_arrets WHERE notes LIKE 'Import KELVO SHOP%'"), 0);
}

} // namespace
