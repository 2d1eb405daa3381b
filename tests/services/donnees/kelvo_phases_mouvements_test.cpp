// The Kelvo import's expenses, withdrawals, supplier orders and stock corrections against the
// test server: what each writes, what it ignores, a row that fails alone, and the same data
// imported a second time.

#include "services/donnees/kelvo_support.h"

#include "support/base_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <tuple>

namespace {

using namespace kelvo_support;

// Runs the import on a real MariaDB server and compares the rows it leaves with expected text. Two
// connections are at work: root seeds the products, cleans up and reads results back, while db
// carries the service under test. Each test builds its source tables in memory, turns on the
// phases it wants, calls importer(), then checks the phase summary before the stored rows. Tables
// are emptied before and after each test, since the expected counts and lists take in everything
// they hold. An import stopped by a cancel still has to be kept or dropped by one of the finaliser
// calls.
class KelvoMouvementsBd : public ::testing::Test {
protected:
    // Leftovers of an earlier run that stopped midway are removed through root before the service
    // gets its own connection, so each test starts from empty tables.
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        nettoyer();
        db = std::make_unique<DatabaseServiceTest>();
        db->init(ServeurTest::actuel().motDePasseUtilisateur);
        // A failed ASSERT leaves SetUp at once with service still null. GoogleTest then skips the
        // test body but still runs TearDown, which is why that one tests its pointers.
        ASSERT_TRUE(db->connecte());
        service = std::make_unique<KelvoImportService>(*db);
    }
    void TearDown() override
    {
        // Settles an import still waiting for a decision, as when a test stops before its own
        // finaliser call, and does so before nettoyer() deletes from the same tables over the
        // other connection. The service was built on *db, so it goes first and db after it.
        if (service) service->finaliserSupprimer();
        service.reset();
        db.reset();
        if (root) nettoyer();
    }

    // Movements, orders, withdrawals and expenses are emptied whole, but tarifs and fournisseurs
    // lose only the rows whose name starts with KELVO ESSAI. A product or supplier added to these
    // tests needs that prefix, or it stays behind and can change the next run. Order lines go
    // before their orders, and products and suppliers last, after the rows that refer to them.
    void nettoyer()
    {
        for (const char* texte : {"DELETE FROM jetons_operation", "DELETE FROM depenses", "DELETE FROM retraits_defectueux",
                                  "DELETE FROM mouvements_stock", "DELETE FROM lignes_approvisionnement",
                                  "DELETE FROM approvisionnements", "DELETE FROM tarifs WHERE nom LIKE 'KELVO ESSAI %'",
                                  "DELETE FROM fournisseurs WHERE nom LIKE 'KELVO ESSAI %'"})
            sql(texte);
    }

    ResultatSql sql(const char* texte, const ParametresSql& params = {})
    {
        return root->execute(QString::fromUtf8(texte), params);
    }
    // Rows as "a|b|c" (NULL as "∅").
    QStringList lignes(const char* texte)
    {
        QStringList resultat;
        for (const LigneSql& l : sql(texte).rows) {
            QStringList valeurs;
            // NULL gets its own sign so that it can be told from an empty string. An expense
            // without a designation is expected as nothing between two bars, so it must be stored
            // as empty text, while an order without a date must show ∅.
            for (int i = 0; i < l.taille(); ++i) valeurs << l.valeur(i).value_or(QStringLiteral("∅"));
            resultat << valeurs.join(QLatin1Char('|'));
        }
        return resultat;
    }
    // Gives the whole first row, all its columns joined, and an empty string when the query
    // returns no row, because value(0) on a QStringList does not fail when out of range.
    QString valeur(const char* texte) { return lignes(texte).value(0); }

    // Adds the prefix that nettoyer() looks for, so callers pass the short name: "Soda" becomes
    // "KELVO ESSAI Soda", the name the source rows must use to match it.
    int produit(const char* nom, double stock)
    {
        return int(sql("INSERT INTO tarifs (nom, stock_actuel) VALUES (:nom, :stock)",
                       {{"nom", QStringLiteral("KELVO ESSAI ") + QString::fromUtf8(nom)}, {"stock", stock}})
                       .lastInsertID);
    }
    // The insertion order counts: the stock checks sort by id and expect 24, 12 and 6 in that
    // order. Any other product name in the source rows, such as KELVO ESSAI Inconnu, stands for
    // one that does not exist.
    void produits()
    {
        produit("Bière", 24);
        produit("Soda", 12);
        produit("Eau", 6);
    }

    // Analyses the source again and calls jeton() again on each call, so a second import of the
    // same data goes through the full path. A row that fails is reported in its phase's result;
    // messageErreur concerns the import as a whole and must stay unset.
    KelvoImportResult importer(const KelvoDonnees& donnees, const KelvoImportOptions& options,
                               KelvoImportService::Progression progression = {})
    {
        const KelvoImportResult r =
            service->importer(sessionImport(), analyse(donnees), options, jeton(), std::move(progression));
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return void and cannot be
        // used in a function that returns a value.
        EXPECT_FALSE(r.messageErreur) << r.messageErreur.value_or(QString()).toStdString();
        return r;
    }

    RacineTest racine;
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<DatabaseServiceTest> db;
    // Declared after db, which it is built on, so that it would also be destroyed first without
    // the resets in TearDown.
    std::unique_ptr<KelvoImportService> service;
};

// The rows of each test give their cells in the order of these headings. Both expense books share
// this one layout.
const QStringList colonnesDepenses{"Date", "Categorie", "Designation", "Montant", "N°Piece"};
const QStringList colonnesRetraits{"Operateur", "IdRetrait", "MontantRetrait", "DateRetrait"};
// IdRetrait ties a line to its withdrawal. The line's own operator and date serve only when no
// single withdrawal can be found for it.
const QStringList colonnesDefectueux{"IdRetrait", "Operateur", "Désignation", "DateRetrait", "Prix_unitaire", "Quantité",
                                     "Prix_total"};
// The time comes as a full date-time on 12/30/1899, the zero day of OLE dates. Only its clock part
// counts: 5/6/2024 with 12/30/1899 09:15:00 is expected as 2024-05-06 09:15:00, and an empty time
// gives midnight.
const QStringList colonnesCommandes{"IdOperation", "DateOperation", "HeureOperation", "NomFournisseurs", "ModePaiement",
                                    "TotalPaiement"};
const QStringList colonnesAchats{"IdCommande", "Désignation", "Prix_unitaire", "Quantité", "Prix_total"};
const QStringList colonnesCorrections{"IdCorrection", "DateCorrection", "HeureCorrection", "NatureCorrection", "Caissier",
                                      "Vendeur"};
// IdOperation here matches IdCorrection of the header table, not a column of the same name.
const QStringList colonnesDetail{"IdOperation", "Désignation", "QteAv"};

// Far above what a DECIMAL(14,4) quantity holds: its insert fails on the server.
constexpr const char* tropGrand = "1000000000000000";

// Eleven rows in one phase: four are inserted, six ignored (the twin, two bad dates, the zero,
// negative and unreadable amounts) and one fails on the server. A failed row is counted neither as
// inserted nor as ignored, and the row is named by its designation in the summary.
TEST_F(KelvoMouvementsBd, DepensesDesDeuxLivres)
{
    KelvoDonnees d;
    // Dates are month first and need their slashes: 1/2/2024 is 2 January, and the ISO form is
    // ignored. A comma is a decimal mark, so 12500,555 is read and the column rounds it to
    // 12500.56, but a space inside the number makes it unreadable.
    d.depensesCaisse = table(colonnesDepenses,
                             {
                                 {"1/2/2024 00:00:00", "Loyer", "Loyer janvier", "150000", "P-1"},
                                 {"1/2/2024 00:00:00", "Loyer", "Loyer janvier", "150000", "P-1"}, // the same again
                                 {"", "Divers", "Sans date", "5000", ""},
                                 {"2024-01-03", "Divers", "Date sans barre", "5000", ""},
                                 {"1/3/2024", "Divers", "Montant nul", "0", ""},
                                 {"1/3/2024", "Divers", "Montant négatif", "-100", ""},
                                 {"1/3/2024", "Divers", "Montant illisible", "1 234,50", ""},
                                 {"1/4/2024 00:00:00", nullptr, nullptr, "12500,555", nullptr},
                                 {"1/5/2024", QByteArray(120, 'x').constData(), "Catégorie trop longue", "100", ""},
                             });
    // The first row equals one of the cash book, yet it must come in: the book is part of what
    // makes an expense a duplicate. The second shows that spaces around cells are cut, and 2/29
    // that a leap day is accepted.
    d.depensesComptables = table(colonnesDepenses, {
                                                       {"1/2/2024 00:00:00", "Loyer", "Loyer janvier", "150000", "P-1"},
                                                       {" 2/29/2024 ", " Banque ", " Frais ", "1234,50", " V-7 "},
                                                   });
    KelvoImportOptions o = aucunePhase();
    o.depenses = true;
    QList<std::tuple<QString, int, int>> rapports;
    const KelvoImportResult r =
        importer(d, o, [&](const QString& phase, int faits, int total) { rapports.append({phase, faits, total}); });
    EXPECT_EQ(resumeCourt(resultatDe(r, "Dépenses")), "4 insérées, 6 ignorées | Catégorie trop longue : …");
    // first() and last() below may not be called on an empty list, so the test has to stop here if
    // no report came.
    ASSERT_FALSE(rapports.isEmpty());
    // The total of 11 covers both books, nine rows and two. Only the ends are checked, because
    // reports are limited in time and those in between depend on how fast the server answers.
    EXPECT_EQ(rapports.first(), std::make_tuple(QStringLiteral("Dépenses"), 0, 11));
    EXPECT_EQ(rapports.last(), std::make_tuple(QStringLiteral("Dépenses"), 11, 11));

    const QStringList attendues{
        "2024-01-02|150000.00|Loyer janvier|Loyer|caisse|especes|P-1",
        "2024-01-04|12500.56|||caisse|especes|",
        "2024-01-02|150000.00|Loyer janvier|Loyer|comptable|especes|P-1",
        "2024-02-29|1234.50|Frais|Banque|comptable|especes|V-7",
    };
    const char* requete =
        "SELECT date, montant, description, categorie, type, mode_reglement, piece_ref FROM depenses ORDER BY id";
    EXPECT_EQ(lignes(requete), attendues);

    // Again: every expense is found (the amount as the column rounded it too).
    EXPECT_EQ(resumeCourt(resultatDe(importer(d, o), "Dépenses")), "0 insérées, 10 ignorées | Catégorie trop longue : …");
    // The ten ignored are the four now stored plus the six ignored before; the row that is too
    // long is tried and fails again.
    EXPECT_EQ(lignes(requete), attendues);
}

TEST_F(KelvoMouvementsBd, RetraitsDefectueuxParRetraitEtOrphelins)
{
    produits();
    KelvoDonnees d;
    // R3 appears twice once its spaces are cut, so its lines cannot be given to one withdrawal and
    // are treated as orphans. R4 has no line and must leave no record at all.
    d.retraitsDef = table(colonnesRetraits, {
                                                {"Awa", "R1", "0", "3/4/2024 00:00:00"},
                                                {"Ali", "R2", "0", "3/5/2024 00:00:00"},
                                                {"Bo", "R3", "0", "3/5/2024 00:00:00"},
                                                {"Bo", " R3 ", "0", "3/5/2024 00:00:00"}, // the same id twice
                                                {"Zé", "R4", "0", "3/5/2024 00:00:00"},   // no line
                                                {"Vide", " ", "0", "3/5/2024 00:00:00"},  // no id
                                                {"Kim", "R5", "0", "3/6/2024 00:00:00"},
                                            });
    // Counts are of lines, not withdrawals: six inserted, the two of R2 ignored, and the two with
    // tropGrand failed, which makes ten. R5's bad line comes first on purpose, so that its good
    // line must still get a record. The Soda line of R1 has an unreadable date and takes the
    // withdrawal's, 2024-03-04.
    d.defectueux = table(colonnesDefectueux,
                         {
                             {"R1", "x", "KELVO ESSAI Bière", "3/4/2024 00:00:00", "500", "2", "1000"},
                             {"R1", "x", "KELVO ESSAI Soda", "illisible", "300,5", "1,5", "450"},
                             {"R2", "", "KELVO ESSAI Inconnu", "3/5/2024", "1", "1", "1"},
                             {"R2", "", " ", "3/5/2024", "1", "1", "1"},
                             {"R3", "Op3", "KELVO ESSAI Eau", "3/7/2024 00:00:00", "100", "3", "300"},
                             {"R3", "Op3b", "KELVO ESSAI Eau", "illisible", "100", "4", "400"},
                             {nullptr, "Op9", "KELVO ESSAI Bière", "3/8/2024", "500", "1", "500"},
                             {"R9", "Op", "KELVO ESSAI Soda", "3/8/2024", "1", tropGrand, "1"},
                             {"R5", "", "KELVO ESSAI Soda", "3/6/2024", "1", tropGrand, "1"},
                             {"R5", "", "KELVO ESSAI Eau", "3/6/2024", "100", "6", "600"},
                         });
    KelvoImportOptions o = aucunePhase();
    o.retraitsDefectueux = true;
    // Withdrawals are handled before orphan lines, so R5's error comes ahead of R9's although its
    // line stands later in the source.
    const QString erreurs = " | KELVO ESSAI Soda : … | ligne orpheline (KELVO ESSAI Soda) : …";
    EXPECT_EQ(resumeCourt(resultatDe(importer(d, o), "Retraits défectueux")), "6 insérées, 2 ignorées" + erreurs);

    // One record per withdrawal taken whole (R5's made again by its second line once its first
    // failed), one per orphan line; none for R2, whose lines name no product.
    const char* retraits = "SELECT agent_texte, IF(created_at > NOW() - INTERVAL 1 DAY, 'maintenant', created_at) "
                           "FROM retraits_defectueux ORDER BY id";
    const QStringList attendusRetraits{"Awa|2024-03-04 00:00:00", "Kim|2024-03-06 00:00:00", "Op3|2024-03-07 00:00:00",
                                       "Op3b|maintenant", "Op9|2024-03-08 00:00:00"};
    EXPECT_EQ(lignes(retraits), attendusRetraits);
    // Sorted by movement id, the rows show the order of work: R5 before the R3 orphans. The LEFT
    // JOIN keeps a movement that has lost its record visible as ∅ instead of dropping it from the
    // list.
    const char* mouvements =
        "SELECT t.nom, m.type_mouvement, m.quantite, m.prix_unitaire_retrait, m.reference, m.created_at, r.agent_texte "
        "FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id LEFT JOIN retraits_defectueux r ON r.id = m.retrait_id "
        "ORDER BY m.id";
    // Both R3 lines have the same product and reference and differ in quantity and date, so the
    // reference alone cannot decide what is a duplicate. A missing id leaves two hyphens in a row,
    // and Op3b's movement keeps a NULL date while its record has the current one.
    const QStringList attendusMouvements{
        "KELVO ESSAI Bière|defectueux|2.0000|500.00|KELVO-DEF-R1-KELVO ESSAI Bière|2024-03-04 00:00:00|Awa",
        "KELVO ESSAI Soda|defectueux|1.5000|300.50|KELVO-DEF-R1-KELVO ESSAI Soda|2024-03-04 00:00:00|Awa",
        "KELVO ESSAI Eau|defectueux|6.0000|100.00|KELVO-DEF-R5-KELVO ESSAI Eau|2024-03-06 00:00:00|Kim",
        "KELVO ESSAI Eau|defectueux|3.0000|100.00|KELVO-DEF-R3-KELVO ESSAI Eau|2024-03-07 00:00:00|Op3",
        "KELVO ESSAI Eau|defectueux|4.0000|100.00|KELVO-DEF-R3-KELVO ESSAI Eau|∅|Op3b",
        "KELVO ESSAI Bière|defectueux|1.0000|500.00|KELVO-DEF--KELVO ESSAI Bière|2024-03-08 00:00:00|Op9",
    };
    EXPECT_EQ(lignes(mouvements), attendusMouvements);
    EXPECT_EQ(lignes("SELECT DISTINCT motif FROM mouvements_stock"), QStringList{"Retrait défectueux (import KELVO SHOP)"});
    // The history only: the products keep their stock.
    EXPECT_EQ(lignes("SELECT stock_actuel FROM tarifs WHERE nom LIKE 'KELVO ESSAI %' ORDER BY id"),
              (QStringList{"24.0000", "12.0000", "6.0000"}));

    // Again: every line already there is found, no record is made.
    EXPECT_EQ(resumeCourt(resultatDe(importer(d, o), "Retraits défectueux")), "0 insérées, 8 ignorées" + erreurs);
    // Ignored lines must not open a record: R5's good line is found this time and its bad one
    // fails again, so no second Kim may appear.
    EXPECT_EQ(lignes(retraits), attendusRetraits);
    EXPECT_EQ(lignes(mouvements), attendusMouvements);
}

// A cancel asked during a withdrawal's first line waits for the withdrawal's end; the orphan
// lines after it are left.
TEST_F(KelvoMouvementsBd, RetraitAnnuleFiniAvantDeSArreter)
{
    produits();
    KelvoDonnees d;
    d.retraitsDef = table(colonnesRetraits, {{"Awa", "R1", "0", "3/4/2024"}});
    d.defectueux = table(colonnesDefectueux, {
                                                 {"R1", "", "KELVO ESSAI Bière", "3/4/2024", "1", "1", "1"},
                                                 {"R1", "", "KELVO ESSAI Soda", "3/4/2024", "1", "2", "2"},
                                                 {"R1", "", "KELVO ESSAI Eau", "3/4/2024", "1", "3", "3"},
                                                 {"", "", "KELVO ESSAI Eau", "3/4/2024", "1", "4", "4"},
                                             });
    KelvoImportOptions o = aucunePhase();
    o.retraitsDefectueux = true;
    // A second phase is turned on to show that the cancel also stops what follows; it has no
    // result at all, which resumeCourt gives as "absente", and not a result with zero rows.
    o.commandesFournisseur = true;
    const KelvoImportResult r = importer(d, o, [&](const QString& phase, int faits, int) {
        if (phase == QStringLiteral("Retraits défectueux") && faits == 1) service->demanderAnnulation();
        // Reports reach this callback ten times a second at most: each row's report comes through.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    });
    EXPECT_TRUE(r.annule);
    EXPECT_EQ(resumeCourt(resultatDe(r, "Retraits défectueux")), "3 insérées, 0 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Commandes fournisseur")), "absente");
    // Keeps what the cancelled import wrote before root counts it. Three movements on one record
    // are expected: stopping inside the withdrawal would give fewer movements, and going on to the
    // orphan line would give 4|2.
    service->finaliserGarder();
    EXPECT_EQ(lignes("SELECT COUNT(*), COUNT(DISTINCT retrait_id) FROM mouvements_stock"), QStringList{"3|1"});
}

TEST_F(KelvoMouvementsBd, CommandesFournisseurAvecLeursLignes)
{
    produits();
    // The credit of 7000 is there to be left alone: two orders are attached to this supplier, and
    // the last check still expects 7000.00.
    sql("INSERT INTO fournisseurs (nom, solde_credit) VALUES ('KELVO ESSAI Brakina', 7000)");
    KelvoDonnees d;
    // Counts are of orders here: C1, C2, C4 and C6 inserted, C3 ignored, C5 failed. C2 has no line
    // and still gets 1000.00, so the total comes from the header and is not summed from the lines.
    d.commandesFournisseur =
        table(colonnesCommandes,
              {
                  {"C1", "5/6/2024 00:00:00", "12/30/1899 09:15:00", "KELVO ESSAI Brakina", "Espèces", "45000"},
                  {"C2", "5/7/2024 00:00:00", "", "KELVO ESSAI Nouveau", nullptr, "1000"}, // a supplier made, no line
                  {"C3", "5/7/2024 00:00:00", "", "  ", "", "9"},                         // no supplier
                  {" C4 ", "illisible", nullptr, "KELVO ESSAI Brakina", "", "2000"},
                  {"C5", "5/8/2024", "12/30/1899 10:00:00", "KELVO ESSAI Défaillant", "", "3000"},
                  {"C6", "5/9/2024", "", "KELVO ESSAI Défaillant", "Mobile", "500"},
              });
    // The two unusable lines of C1, one without a product and one with an unknown product, are
    // left out without spoiling the order or entering the counts. C5's valid line comes before the
    // failing one so that there is something to undo.
    d.achats = table(colonnesAchats, {
                                         {" C1 ", "KELVO ESSAI Bière", "2500", "10", "25000"},
                                         {"C1", "KELVO ESSAI Soda", "4000", "5", "20000"},
                                         {"C1", "", "1", "1", "1"},
                                         {"C1", "KELVO ESSAI Inconnu", "1", "1", "1"},
                                         {"C4", "KELVO ESSAI Eau", "100", "20", "2000"},
                                         {"C5", "KELVO ESSAI Bière", "1", "1", "1"},
                                         {"C5", "KELVO ESSAI Soda", "1", tropGrand, "1"},
                                     });
    KelvoImportOptions o = aucunePhase();
    o.commandesFournisseur = true;
    // C5 fails whole: neither the order, nor its first line, nor the supplier it made stays,
    // and C6 makes that supplier again.
    EXPECT_EQ(resumeCourt(resultatDe(importer(d, o), "Commandes fournisseur")),
              "4 insérées, 1 ignorées | KELVO ESSAI Défaillant : …");

    const char* commandes = "SELECT f.nom, a.statut, a.montant_total, a.notes, a.date_livraison, a.created_at "
                            "FROM approvisionnements a LEFT JOIN fournisseurs f ON f.id = a.fournisseur_id ORDER BY a.id";
    // The payment part is left out of the notes when the cell is null or empty. C4's unreadable
    // date leaves both dates NULL and does not stop the order.
    const QStringList attenduesCommandes{
        "KELVO ESSAI Brakina|recu|45000.00|Import KELVO SHOP — Paiement: Espèces — Réf. import: KELVO-CF-C1|2024-05-06|"
        "2024-05-06 09:15:00",
        "KELVO ESSAI Nouveau|recu|1000.00|Import KELVO SHOP — Réf. import: KELVO-CF-C2|2024-05-07|2024-05-07 00:00:00",
        "KELVO ESSAI Brakina|recu|2000.00|Import KELVO SHOP — Réf. import: KELVO-CF-C4|∅|∅",
        "KELVO ESSAI Défaillant|recu|500.00|Import KELVO SHOP — Paiement: Mobile — Réf. import: KELVO-CF-C6|2024-05-09|"
        "2024-05-09 00:00:00",
    };
    EXPECT_EQ(lignes(commandes), attenduesCommandes);
    // RIGHT(a.notes, 2) finds the order id only because the reference ends the notes and the ids
    // used here have two characters.
    const char* lignesCommandes =
        "SELECT RIGHT(a.notes, 2), t.nom, l.quantite, l.qte_recue, l.prix_unitaire, l.montant "
        "FROM lignes_approvisionnement l JOIN approvisionnements a ON a.id = l.appro_id JOIN tarifs t ON t.id = l.boisson_id "
        "ORDER BY l.id";
    const QStringList attenduesLignes{
        "C1|KELVO ESSAI Bière|10.0000|10.0000|2500.00|25000.00",
        "C1|KELVO ESSAI Soda|5.0000|5.0000|4000.00|20000.00",
        "C4|KELVO ESSAI Eau|20.0000|20.0000|100.00|2000.00",
    };
    EXPECT_EQ(lignes(lignesCommandes), attenduesLignes);
    const char* fournisseurs = "SELECT nom, actif, solde_credit FROM fournisseurs WHERE nom LIKE 'KELVO ESSAI %' ORDER BY id";
    const QStringList attendusFournisseurs{"KELVO ESSAI Brakina|1|7000.00", "KELVO ESSAI Nouveau|1|0.00",
                                           "KELVO ESSAI Défaillant|1|0.00"};
    EXPECT_EQ(lignes(fournisseurs), attendusFournisseurs);
    // The ten received are recorded on the order line alone; stock stays at 24 and not 34.
    EXPECT_EQ(lignes("SELECT stock_actuel FROM tarifs WHERE nom = 'KELVO ESSAI Bière'"), QStringList{"24.0000"});

    // Again: every order is found, no supplier is made twice.
    EXPECT_EQ(resumeCourt(resultatDe(importer(d, o), "Commandes fournisseur")),
              "0 insérées, 5 ignorées | KELVO ESSAI Défaillant : …");
    EXPECT_EQ(lignes(commandes), attenduesCommandes);
    EXPECT_EQ(lignes(lignesCommandes), attenduesLignes);
    // Défaillant exists by now, thanks to C6, so C5's new failure must neither remove it nor add
    // another.
    EXPECT_EQ(lignes(fournisseurs), attendusFournisseurs);
}

TEST_F(KelvoMouvementsBd, CorrectionsDeStock)
{
    produits();
    KelvoDonnees d;
    // Case does not matter in the nature, and "Casse" is filed as a Retrait (manquant). The
    // cashier is named first, the seller only when the cashier is empty (K2 gives Bo), and nobody
    // when both are missing (K3). Unlike a withdrawal id, a repeated correction id is no obstacle.
    d.corrections = table(colonnesCorrections,
                          {
                              {"K1", "6/1/2024 00:00:00", "12/30/1899 08:30:00", "Ajout", "Awa", "Bo"},
                              {"K2", "6/2/2024 00:00:00", "12/30/1899 17:00:00", "Retrait", "", "Bo"},
                              {"K3", "6/3/2024 00:00:00", "", "AJOUT", nullptr, nullptr},
                              {"K4", "6/4/2024 00:00:00", "12/30/1899 11:00:00", "Casse", "Kim", ""},
                              {"K5", "6/5/2024 00:00:00", "", "Ajout", "Premier", ""},
                              {" K5", "6/6/2024 00:00:00", "", "Retrait", "Dernier", ""}, // the last header wins
                          });
    // Ten lines: six inserted, three ignored (no product, zero quantity, unknown product) and one
    // failed. Quantities are stored without their sign: K1's -3 becomes 3.0000, and its direction,
    // taken from the header's "Ajout", survives only in the motif.
    d.correctionsDetail = table(colonnesDetail, {
                                                    {"K1", "KELVO ESSAI Bière", "-3"},
                                                    {"K2", "KELVO ESSAI Soda", "2,5"},
                                                    {"K3", "KELVO ESSAI Eau", "4"},
                                                    {"K4", "KELVO ESSAI Bière", "1"},
                                                    {"K5 ", "KELVO ESSAI Soda", "7"},
                                                    {"K9", "KELVO ESSAI Eau", "-2"}, // no header
                                                    {"K1", "", "5"},
                                                    {"K1", "KELVO ESSAI Bière", "0"},
                                                    {"K1", "KELVO ESSAI Inconnu", "1"},
                                                    {"K1", "KELVO ESSAI Soda", tropGrand},
                                                });
    KelvoImportOptions o = aucunePhase();
    o.correctionsStock = true;
    EXPECT_EQ(resumeCourt(resultatDe(importer(d, o), "Corrections de stock")),
              "6 insérées, 3 ignorées | KELVO ESSAI Soda : …");
    const char* mouvements = "SELECT t.nom, m.type_mouvement, m.quantite, m.motif, m.reference, m.created_at, "
                             "COALESCE(m.retrait_id, '-') FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id "
                             "ORDER BY m.id";
    const QStringList attendus{
        "KELVO ESSAI Bière|inventaire|3.0000|Correction stock — Ajout (excédent) (import KELVO SHOP) — Awa|"
        "KELVO-COR-K1-KELVO ESSAI Bière|2024-06-01 08:30:00|-",
        "KELVO ESSAI Soda|inventaire|2.5000|Correction stock — Retrait (manquant) (import KELVO SHOP) — Bo|"
        "KELVO-COR-K2-KELVO ESSAI Soda|2024-06-02 17:00:00|-",
        "KELVO ESSAI Eau|inventaire|4.0000|Correction stock — Ajout (excédent) (import KELVO SHOP)|"
        "KELVO-COR-K3-KELVO ESSAI Eau|2024-06-03 00:00:00|-",
        "KELVO ESSAI Bière|inventaire|1.0000|Correction stock — Retrait (manquant) (import KELVO SHOP) — Kim|"
        "KELVO-COR-K4-KELVO ESSAI Bière|2024-06-04 11:00:00|-",
        "KELVO ESSAI Soda|inventaire|7.0000|Correction stock — Retrait (manquant) (import KELVO SHOP) — Dernier|"
        "KELVO-COR-K5-KELVO ESSAI Soda|2024-06-06 00:00:00|-",
        "KELVO ESSAI Eau|inventaire|2.0000|Correction stock — Retrait (manquant) (import KELVO SHOP)|"
        "KELVO-COR-K9-KELVO ESSAI Eau|∅|-",
    };
    EXPECT_EQ(lignes(mouvements), attendus);
    EXPECT_EQ(lignes("SELECT stock_actuel FROM tarifs WHERE nom LIKE 'KELVO ESSAI %' ORDER BY id"),
              (QStringList{"24.0000", "12.0000", "6.0000"}));

    // Again: every correction is found, the one without a date too.
    EXPECT_EQ(resumeCourt(resultatDe(importer(d, o), "Corrections de stock")),
              "0 insérées, 9 ignorées | KELVO ESSAI Soda : …");
    // K9 is stored with a NULL date, and in SQL NULL = NULL is not true: a lookup with plain
    // equality on the date would miss it and insert it again.
    EXPECT_EQ(lignes(mouvements), attendus);
}

// The four phases after the products phase made the products in the same transaction; twin
// rows of a history that held none of their kind come in twice (no duplicate query runs), and
// the second import of the whole finds everything.
TEST_F(KelvoMouvementsBd, ToutLHistoriqueImporteDeuxFois)
{
    // The twin lines are in the withdrawals and the corrections. Twin expenses behave differently:
    // DepensesDesDeuxLivres ignores the second one even though the table starts empty.
    KelvoDonnees d;
    d.tarifs = table({"CodeProduit", "Désignation", "Famille", "Prix_Achat", "Prix_unitaire", "Prix_Revendeur",
                      "Qté_Boutique", "Qté_Magasin"},
                     {
                         {"1", "KELVO ESSAI Castel", "Bières", "400", "600", "550", "48", "0"},
                         {"2", "KELVO ESSAI Fanta", "Sodas", "300", "500", "450", "24", "0"},
                     });
    d.depensesCaisse = table(colonnesDepenses, {{"7/1/2024", "Transport", "Taxi", "2000", ""}});
    d.retraitsDef = table(colonnesRetraits, {{"Awa", "R1", "0", "7/2/2024"}});
    d.defectueux = table(colonnesDefectueux, {
                                                 {"R1", "", "KELVO ESSAI Castel", "7/2/2024", "600", "1", "600"},
                                                 {"R1", "", "KELVO ESSAI Castel", "7/2/2024", "600", "1", "600"},
                                             });
    d.commandesFournisseur =
        table(colonnesCommandes, {{"C1", "7/3/2024", "12/30/1899 08:00:00", "KELVO ESSAI Sobbra", "Espèces", "9600"}});
    d.achats = table(colonnesAchats, {{"C1", "KELVO ESSAI Castel", "400", "24", "9600"}});
    d.corrections = table(colonnesCorrections, {{"K1", "7/4/2024", "12/30/1899 18:00:00", "Retrait", "Awa", ""}});
    d.correctionsDetail = table(colonnesDetail, {{"K1", "KELVO ESSAI Fanta", "1"}, {"K1", "KELVO ESSAI Fanta", "1"}});

    KelvoImportOptions o = aucunePhase();
    // No product is seeded in this test, so the later phases can match their lines only with the
    // two that the products phase has just made.
    o.produits = o.depenses = o.retraitsDefectueux = o.commandesFournisseur = o.correctionsStock = true;
    KelvoImportResult r = importer(d, o);
    EXPECT_EQ(resumeCourt(resultatDe(r, "Produits")), "2 insérées, 0 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Dépenses")), "1 insérées, 0 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Retraits défectueux")), "2 insérées, 0 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Commandes fournisseur")), "1 insérées, 0 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Corrections de stock")), "2 insérées, 0 ignorées");
    const char* comptes = "SELECT (SELECT COUNT(*) FROM depenses), (SELECT COUNT(*) FROM retraits_defectueux), "
                          "(SELECT COUNT(*) FROM mouvements_stock), (SELECT COUNT(*) FROM approvisionnements), "
                          "(SELECT COUNT(*) FROM lignes_approvisionnement), "
                          "(SELECT COUNT(*) FROM fournisseurs WHERE nom LIKE 'KELVO ESSAI %')";
    // The four movements are two defective lines and two corrections; the order adds none. The
    // twin lines of R1 share one withdrawal record.
    EXPECT_EQ(valeur(comptes), "1|1|4|1|1|1");

    r = importer(d, o);
    // The sum over the phases also catches an insert in a phase that is not checked by name below.
    EXPECT_EQ(r.totalInseres(), 0);
    EXPECT_EQ(resumeCourt(resultatDe(r, "Produits")), "0 insérées, 2 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Dépenses")), "0 insérées, 1 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Retraits défectueux")), "0 insérées, 2 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Commandes fournisseur")), "0 insérées, 1 ignorées");
    EXPECT_EQ(resumeCourt(resultatDe(r, "Corrections de stock")), "0 insérées, 2 ignorées");
    // Unchanged counts confirm the summaries from the tables themselves: both twins of each pair
    // were found, and no withdrawal record or supplier was added beside the existing ones.
    EXPECT_EQ(valeur(comptes), "1|1|4|1|1|1");
}

} // namespace
