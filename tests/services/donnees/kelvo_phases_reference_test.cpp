// The Kelvo import's phases 1 to 7 against the test server, each run through `importer` with
// only the phases under test switched on.

#include "services/donnees/kelvo_support.h"
#include "services/vente/ventes_support.h"

#include "documents/versements_fournisseurs_pdf.h"
#include "services/base/auth_service.h"
#include "services/fournisseurs/fournisseur_service.h"
#include "services/vente/historique_mouvements_service.h"
#include "services/donnees/kelvo_import_service.h"

namespace {

using namespace kelvo_support;

const QStringList colonnesFournisseurs{"NomFournisseurs", "Adresse", "Responsable", "ContactResponsable"};
const QStringList colonnesClients{"NomClient", "Adresse", "Responsable", "ContactResponsable"};
const QStringList colonnesTarifs{"CodeProduit", "Désignation", "Famille", "Prix_Achat", "Prix_unitaire",
                                 "Prix_Revendeur", "Qté_Boutique", "Qté_Magasin"};
const QStringList colonnesAvoirs{"NomClient", "MontantAvoir", "IdOperation"};

// Every name written here starts with "KELVO REF ", except the default accounts of a balance
// without a name ("Ordinaire", "Fournisseur") and the imported credit notes, which the
// fixture deletes before and after each test with the rest.
class KelvoReferenceBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        effacer();
        session.userId = utilisateur(QStringLiteral("kelvo"), QStringLiteral("Kaboré"));
        session.role = QStringLiteral("admin");
        session.permissions = {1206};
        alignerCompte(session);
    }
    void TearDown() override
    {
        if (root) effacer();
        VentesBd::TearDown();
    }

    void effacer()
    {
        sql("DELETE FROM avoirs WHERE motif = 'Import KELVO SHOP' OR client_nom LIKE 'KELVO REF %'");
        sql("DELETE e FROM editions_solde_client e JOIN clients c ON c.id = e.client_id "
            "WHERE c.nom LIKE 'KELVO REF %' OR c.nom IN ('Ordinaire', '')");
        sql("DELETE t FROM fournisseur_transactions t JOIN fournisseurs f ON f.id = t.fournisseur_id "
            "WHERE f.nom LIKE 'KELVO REF %' OR f.nom IN ('Fournisseur', '')");
        sql("DELETE FROM clients WHERE nom LIKE 'KELVO REF %' OR nom IN ('Ordinaire', '')");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'KELVO REF %' OR nom IN ('Fournisseur', '')");
        sql("DELETE FROM tarifs WHERE nom LIKE 'KELVO REF %'");
        sql("DELETE FROM categories WHERE nom LIKE 'KELVO REF %'");
    }

    KelvoImportResult importer(const KelvoDonnees& donnees, const KelvoImportOptions& options,
                               const KelvoImportService::Progression& progression = {})
    {
        KelvoImportService service(*db);
        KelvoImportResult r = service.importer(session, analyse(donnees), options, jeton(), progression);
        EXPECT_FALSE(r.messageErreur) << r.messageErreur.value_or(QString()).toStdString();
        EXPECT_FALSE(r.annule);
        return r;
    }
    // The one phase that ran, as `resume` writes it.
    QString importerUnePhase(const KelvoDonnees& donnees, const KelvoImportOptions& options)
    {
        const KelvoImportResult r = importer(donnees, options);
        EXPECT_EQ(r.resultats.size(), 1);
        return r.resultats.isEmpty() ? QString() : resume(r.resultats.first().second);
    }

    SessionAuth session;
};

// The first error line of `resume`'s text cut at its message: "<identifier> : " is what a
// test can rely on, the server's wording is not.
QString sansMessage(const QString& resume)
{
    const qsizetype fin = resume.indexOf(QStringLiteral(" : "));
    return fin < 0 ? resume : resume.left(fin + 3);
}

TEST_F(KelvoReferenceBd, CategoriesNouvellesExistantesEtVides)
{
    sql("INSERT INTO categories (nom) VALUES ('KELVO REF Sodas')");
    KelvoDonnees d;
    d.familles = {"KELVO REF Bières", "  KELVO REF Bières  ", "", "   ", "kelvo ref sodas"};
    KelvoImportOptions o = aucunePhase();
    o.categories = true;
    EXPECT_EQ(importerUnePhase(d, o), "1 insérées, 4 ignorées");
    EXPECT_EQ(lignes("SELECT nom FROM categories WHERE nom LIKE 'KELVO REF %' ORDER BY nom"),
              (QStringList{"KELVO REF Bières", "KELVO REF Sodas"}));
}

// Suppliers and clients: a new name is written with its contact, phone and address (a NULL
// as ""), a name that exists (in any case, or earlier in the same source) is left as it is,
// an empty one is skipped, and a row the server refuses fails alone.
TEST_F(KelvoReferenceBd, FournisseursEtClients)
{
    struct Cible {
        const char* phase;
        bool KelvoImportOptions::*option;
        TableAccess KelvoDonnees::*source;
        QStringList colonnes;
        const char* table;
        const char* contact; // the column that takes Responsable
    };
    const QList<Cible> cibles{
        {"Fournisseurs", &KelvoImportOptions::fournisseurs, &KelvoDonnees::fournisseurs, colonnesFournisseurs,
         "fournisseurs", "contact"},
        {"Clients", &KelvoImportOptions::clients, &KelvoDonnees::clients, colonnesClients, "clients", "prenom"},
    };
    const QByteArray adresseTropLongue(300, 'a');
    for (const Cible& cible : cibles) {
        SCOPED_TRACE(cible.phase);
        sql(QStringLiteral("INSERT INTO %1 (nom, %2, telephone, adresse) VALUES ('KELVO REF Existant', 'Ancien', '1', 'Ici')")
                .arg(QLatin1String(cible.table), QLatin1String(cible.contact)));
        KelvoDonnees d;
        d.*cible.source = table(cible.colonnes, {
                                                    {"  KELVO REF Brakina ", "Ouaga 2000", "M. Ky", "70 00 00 01"},
                                                    {"KELVO REF Sodibo", nullptr, nullptr, nullptr},
                                                    {nullptr, "x", "y", "z"},
                                                    {"   ", "x", "y", "z"},
                                                    {"kelvo ref brakina", "Autre", "Autre", "Autre"},
                                                    {"KELVO REF Existant", "Neuve", "Neuf", "2"},
                                                    {"KELVO REF Refusé", adresseTropLongue.constData(), "y", "z"},
                                                });
        KelvoImportOptions o = aucunePhase();
        o.*cible.option = true;
        EXPECT_EQ(sansMessage(importerUnePhase(d, o)), "2 insérées, 4 ignorées | KELVO REF Refusé : ");
        EXPECT_EQ(lignes(QStringLiteral("SELECT nom, %2, telephone, adresse, actif FROM %1 WHERE nom LIKE 'KELVO REF %' "
                                        "ORDER BY nom")
                             .arg(QLatin1String(cible.table), QLatin1String(cible.contact))
                             .toUtf8()
                             .constData()),
                  (QStringList{"KELVO REF Brakina|M. Ky|70 00 00 01|Ouaga 2000|1", "KELVO REF Existant|Ancien|1|Ici|1",
                               "KELVO REF Sodibo||||1"}));
    }
}

// Products: the designation, code, family, three prices and two stock quantities ("," read as
// ".", an unreadable number 0) written with the unit "unité", no stock movement; a designation
// that exists keeps its prices and stock.
TEST_F(KelvoReferenceBd, Produits)
{
    sql("INSERT INTO tarifs (nom, pv_standard, stock_actuel) VALUES ('KELVO REF Existant', 700, 5)");
    const QByteArray codeTropLong(150, '9');
    KelvoDonnees d;
    d.tarifs = table(colonnesTarifs, {
                                         {"6001", "KELVO REF Flag 65cl", " KELVO REF Bières ", "1234,50", "600", "550",
                                          "24", "120.5"},
                                         {nullptr, "KELVO REF Eau", nullptr, "1 234,50", "abc", nullptr, nullptr, "-3"},
                                         {"1", "", "x", "1", "1", "1", "1", "1"},
                                         {"9", "kelvo ref existant", "X", "1", "1", "1", "99", "99"},
                                         {codeTropLong.constData(), "KELVO REF Refusé", "x", "1", "1", "1", "1", "1"},
                                     });
    KelvoImportOptions o = aucunePhase();
    o.produits = true;
    EXPECT_EQ(sansMessage(importerUnePhase(d, o)), "2 insérées, 2 ignorées | KELVO REF Refusé : ");
    EXPECT_EQ(lignes("SELECT nom, code_barre, categorie, prix_achat, pv_standard, pv_special2, stock_actuel, "
                     "stock_magasin, unite, actif FROM tarifs WHERE nom LIKE 'KELVO REF %' ORDER BY nom"),
              (QStringList{"KELVO REF Eau|||0.00|0.00|0.00|0.0000|-3.0000|unité|1",
                           "KELVO REF Existant|∅|∅|0.00|700.00|0.00|5.0000|0.0000|∅|1",
                           "KELVO REF Flag 65cl|6001|KELVO REF Bières|1234.50|600.00|550.00|24.0000|120.5000|unité|1"}));
    EXPECT_EQ(compter("mouvements_stock"), 0);
}

// Opening balances, on clients and on suppliers: once per account (the flag), the balances
// without a name together on one new default account (one of that name that the shop made is
// not it), an amount of 0 or less skipped.
TEST_F(KelvoReferenceBd, SoldesUneFoisParCompte)
{
    struct Cible {
        const char* phase;
        bool KelvoImportOptions::*option;
        TableAccess KelvoDonnees::*source;
        const char* colonneNom;
        const char* table;
        const char* solde;
        const char* parDefaut;
        const char* entrees; // each entry of the accounts named "KELVO REF …" or `:defaut`
    };
    const QList<Cible> cibles{
        {"Crédits clients", &KelvoImportOptions::creditsClients, &KelvoDonnees::creditsClients, "NomClient", "clients",
         "solde", "Ordinaire",
         "SELECT c.nom, e.ancien_solde, e.nouveau_solde, e.montant, e.motif FROM editions_solde_client e "
         "JOIN clients c ON c.id = e.client_id WHERE c.nom LIKE 'KELVO REF %' OR c.nom = :defaut ORDER BY c.nom, e.id"},
        {"Dettes fournisseurs", &KelvoImportOptions::creditsFournisseurs, &KelvoDonnees::creditsFournisseurs,
         "NomFournisseurs", "fournisseurs", "solde_credit", "Fournisseur",
         "SELECT f.nom, t.type, t.montant, t.motif FROM fournisseur_transactions t "
         "JOIN fournisseurs f ON f.id = t.fournisseur_id WHERE f.nom LIKE 'KELVO REF %' OR f.nom = :defaut "
         "ORDER BY f.nom, t.id"},
    };
    const QStringList entreesAttendues[] = {
        {"KELVO REF Awa|1000.00|3500.00|2500.00|Solde d'ouverture",
         "KELVO REF Nouveau|0.00|1250.50|1250.50|Solde d'ouverture",
         "Ordinaire|0.00|300.00|300.00|Solde d'ouverture"},
        {"Fournisseur|debit|300.00|Solde d'ouverture", "KELVO REF Awa|debit|2500.00|Solde d'ouverture",
         "KELVO REF Nouveau|debit|1250.50|Solde d'ouverture"},
    };
    std::size_t n = 0;
    const QByteArray nomTropLong = QByteArray("KELVO REF ") + QByteArray(200, 'x');
    for (const Cible& cible : cibles) {
        SCOPED_TRACE(cible.phase);
        const QString nomTable = QLatin1String(cible.table);
        const QString solde = QLatin1String(cible.solde);
        sql(QStringLiteral("INSERT INTO %1 (nom, %2, credit_import_applique) VALUES ('KELVO REF Awa', 1000, 0), "
                           "('KELVO REF Déjà', 300, 1), (:defaut, 50, 0)")
                .arg(nomTable, solde),
            {{"defaut", QLatin1String(cible.parDefaut)}});
        KelvoDonnees d;
        d.*cible.source = table(QStringList{QLatin1String(cible.colonneNom), QStringLiteral("Reste")},
                                {
                                    {"KELVO REF Awa", "2500"},
                                    {"kelvo ref awa", "700"},
                                    {"KELVO REF Déjà", "400"},
                                    {" KELVO REF Nouveau ", "1250,5"},
                                    {nullptr, "100"},
                                    {"", "200"},
                                    {"KELVO REF Zéro", "0"},
                                    {"KELVO REF Négatif", "-5"},
                                    {"KELVO REF Illisible", "abc"},
                                    {nomTropLong.constData(), "10"},
                                });
        KelvoImportOptions o = aucunePhase();
        o.*cible.option = true;
        EXPECT_EQ(sansMessage(importerUnePhase(d, o)),
                  QStringLiteral("4 insérées, 5 ignorées | ") + QString::fromUtf8(nomTropLong) + QStringLiteral(" : "));
        EXPECT_EQ(lignes(QStringLiteral("SELECT nom, %2, credit_import_applique, actif FROM %1 "
                                        "WHERE nom LIKE 'KELVO REF %' OR nom = :defaut ORDER BY nom LIKE 'KELVO REF %', nom, %2")
                             .arg(nomTable, solde)
                             .toUtf8()
                             .constData(),
                         {{"defaut", QLatin1String(cible.parDefaut)}}),
                  (QStringList{QStringLiteral("%1|50.00|0|1").arg(QLatin1String(cible.parDefaut)),
                               QStringLiteral("%1|300.00|1|1").arg(QLatin1String(cible.parDefaut)),
                               "KELVO REF Awa|3500.00|1|1", "KELVO REF Déjà|300.00|1|1",
                               "KELVO REF Nouveau|1250.50|1|1"}));
        // Each amount added goes to the one opening entry of its account, so that the statement
        // of an account the import made adds up to its balance.
        EXPECT_EQ(lignes(cible.entrees, {{"defaut", QLatin1String(cible.parDefaut)}}), entreesAttendues[n++]);
    }
    const auto idDe = [&](const char* table) {
        return sql(QStringLiteral("SELECT id FROM %1 WHERE nom = 'KELVO REF Nouveau'").arg(QLatin1String(table)))
            .rows.first()
            .texte(QStringLiteral("id"))
            .toInt();
    };
    const QDate jour = QDate::currentDate();
    double releve = 0;
    for (const MouvementClient& m : HistoriqueMouvementsService(*db)
                                        .getMouvements(idDe("clients"), jour.addDays(-1), jour.addDays(1), "tous"))
        releve += m.creance;
    EXPECT_EQ(releve, 1250.5);
    QList<FournisseurTransaction> entrees =
        FournisseurService(*db).getTransactions().value_or(QList<FournisseurTransaction>());
    const int fournisseur = idDe("fournisseurs");
    entrees.removeIf([&](const FournisseurTransaction& t) { return t.fournisseur_id != fournisseur; });
    EXPECT_EQ(totauxVersements(entrees, {}, fournisseur).solde(), 1250.5);
}

// Credit notes: the marker probe finds no imported note (a note made by hand does not count),
// so two identical rows are two notes; once imported notes exist, a row of the same client
// (any case), amount and marker is skipped whatever its ticket, also one imported earlier in
// the same run.
TEST_F(KelvoReferenceBd, AvoirsEtSondeDesDoublons)
{
    sql("INSERT INTO avoirs (client_nom, montant, motif) VALUES ('KELVO REF Awa', 1500, 'Monnaie')");
    const QByteArray ticketTropLong(80, '7');
    KelvoImportOptions o = aucunePhase();
    o.avoirs = true;

    KelvoDonnees premier;
    premier.avoirs = table(colonnesAvoirs, {
                                               {"KELVO REF Awa", "1500", "T1"},
                                               {"KELVO REF Awa", "1500", "T1"},
                                               {nullptr, "2500,5", nullptr},
                                               {"KELVO REF Bo", "0", "T3"},
                                               {"KELVO REF Bo", "-1", "T3"},
                                               {"KELVO REF Bo", "300", ticketTropLong.constData()},
                                           });
    EXPECT_EQ(sansMessage(importerUnePhase(premier, o)), "3 insérées, 2 ignorées | KELVO REF Bo : ");
    const char* importes = "SELECT client_nom, montant, numero_ticket FROM avoirs WHERE motif = 'Import KELVO SHOP' "
                           "ORDER BY id";
    EXPECT_EQ(lignes(importes),
              (QStringList{"KELVO REF Awa|1500.00|T1", "KELVO REF Awa|1500.00|T1", "Ordinaire|2500.50|∅"}));

    KelvoDonnees second;
    second.avoirs = table(colonnesAvoirs, {
                                              {"kelvo ref awa", "1500.00", "T9"},
                                              {"KELVO REF Awa", "1600", "T1"},
                                              {"", "2500.5", "X"},
                                              {"KELVO REF Bo", "300", "T4"},
                                              {"KELVO REF Bo", "300", "T5"},
                                          });
    EXPECT_EQ(importerUnePhase(second, o), "2 insérées, 3 ignorées");
    EXPECT_EQ(lignes(importes), (QStringList{"KELVO REF Awa|1500.00|T1", "KELVO REF Awa|1500.00|T1",
                                             "Ordinaire|2500.50|∅", "KELVO REF Awa|1600.00|T1", "KELVO REF Bo|300.00|T4"}));
}

// The seven phases together, twice over the same data: the first run writes everything (the
// client of phase 3 takes its balance in phase 5), the second skips every row, the balances
// without a name included: their default accounts are found again and keep their balance.
KelvoDonnees referenceComplete()
{
    KelvoDonnees d;
    d.familles = {"KELVO REF Bières"};
    d.fournisseurs = table(colonnesFournisseurs, {{"KELVO REF Brakina", "Ouaga", "M. Ky", "1"}});
    d.clients = table(colonnesClients, {{"KELVO REF Awa", "Gounghin", "Awa", "2"}});
    d.tarifs = table(colonnesTarifs, {{"6001", "KELVO REF Flag", "KELVO REF Bières", "500", "600", "550", "24", "0"}});
    d.creditsClients = table({"NomClient", "Reste"}, {{"KELVO REF Awa", "5000"}, {"", "1000"}});
    d.creditsFournisseurs = table({"NomFournisseurs", "Reste"}, {{"KELVO REF Brakina", "8000"}, {nullptr, "2000"}});
    d.avoirs = table(colonnesAvoirs, {{"KELVO REF Awa", "1500", "T1"}});
    return d;
}

KelvoImportOptions phasesReference()
{
    KelvoImportOptions o = aucunePhase();
    o.categories = o.fournisseurs = o.clients = o.produits = true;
    o.creditsClients = o.creditsFournisseurs = o.avoirs = true;
    return o;
}

QStringList parPhase(const KelvoImportResult& r)
{
    QStringList phases;
    for (const auto& [libelle, resultat] : r.resultats) phases << libelle + QStringLiteral(" : ") + resume(resultat);
    return phases;
}

TEST_F(KelvoReferenceBd, UnSecondImportNAjouteRien)
{
    const KelvoImportResult premier = importer(referenceComplete(), phasesReference());
    EXPECT_EQ(parPhase(premier), (QStringList{"Catégories : 1 insérées, 0 ignorées", "Fournisseurs : 1 insérées, 0 ignorées",
                                              "Clients : 1 insérées, 0 ignorées", "Produits : 1 insérées, 0 ignorées",
                                              "Crédits clients : 2 insérées, 0 ignorées",
                                              "Dettes fournisseurs : 2 insérées, 0 ignorées",
                                              "Avoirs clients : 1 insérées, 0 ignorées"}));
    EXPECT_EQ(premier.totalInseres(), 9);

    const KelvoImportResult second = importer(referenceComplete(), phasesReference());
    EXPECT_EQ(parPhase(second), (QStringList{"Catégories : 0 insérées, 1 ignorées", "Fournisseurs : 0 insérées, 1 ignorées",
                                             "Clients : 0 insérées, 1 ignorées", "Produits : 0 insérées, 1 ignorées",
                                             "Crédits clients : 0 insérées, 2 ignorées",
                                             "Dettes fournisseurs : 0 insérées, 2 ignorées",
                                             "Avoirs clients : 0 insérées, 1 ignorées"}));
    EXPECT_EQ(second.totalInseres(), 0);
    EXPECT_EQ(second.totalIgnores(), 9);

    EXPECT_EQ(lignes("SELECT nom, prenom, solde, credit_import_applique FROM clients "
                     "WHERE nom LIKE 'KELVO REF %' OR nom = 'Ordinaire' ORDER BY nom, id"),
              (QStringList{"KELVO REF Awa|Awa|5000.00|1", "Ordinaire||1000.00|1"}));
    EXPECT_EQ(lignes("SELECT nom, contact, solde_credit, credit_import_applique FROM fournisseurs "
                     "WHERE nom LIKE 'KELVO REF %' OR nom = 'Fournisseur' ORDER BY nom, id"),
              (QStringList{"Fournisseur|∅|2000.00|1", "KELVO REF Brakina|M. Ky|8000.00|1"}));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM avoirs WHERE motif = 'Import KELVO SHOP'"), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'KELVO REF %'"), 1);
}

// A cancel asked when a phase opens (its first report, which always goes out) stops that
// phase before its first row: its entry counts nothing, the later phases do not run, and
// dropping the import leaves nothing.
TEST_F(KelvoReferenceBd, AnnulationAvantLaPremiereLigneDeChaquePhase)
{
    const QStringList libelles{"Catégories",      "Fournisseurs",        "Clients",       "Produits",
                               "Crédits clients", "Dettes fournisseurs", "Avoirs clients"};
    for (qsizetype rang = 0; rang < libelles.size(); ++rang) {
        SCOPED_TRACE(libelles[rang].toStdString());
        KelvoImportService service(*db);
        const KelvoImportResult r =
            service.importer(session, analyse(referenceComplete()), phasesReference(), jeton(),
                             [&](const QString& phase, int faits, int) {
                                 if (phase == libelles[rang] && faits == 0) service.demanderAnnulation();
                             });
        EXPECT_TRUE(r.annule);
        ASSERT_EQ(r.resultats.size(), rang + 1);
        EXPECT_EQ(r.resultats.last().first, libelles[rang]);
        EXPECT_EQ(resume(r.resultats.last().second), "0 insérées, 0 ignorées");
        service.finaliserSupprimer();
        EXPECT_EQ(nombre("SELECT (SELECT COUNT(*) FROM clients WHERE nom LIKE 'KELVO REF %' OR nom = 'Ordinaire') "
                         "+ (SELECT COUNT(*) FROM fournisseurs WHERE nom LIKE 'KELVO REF %' OR nom = 'Fournisseur') "
                         "+ (SELECT COUNT(*) FROM categories WHERE nom LIKE 'KELVO REF %') "
                         "+ (SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'KELVO REF %') "
                         "+ (SELECT COUNT(*) FROM avoirs WHERE motif = 'Import KELVO SHOP')"),
                  0);
    }
}

} // namespace
