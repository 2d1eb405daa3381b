#include "support/base_test.h"

#include "services/caisse/caisse_service.h"
#include "services/statistiques/statistiques_service.h"
#include "services/vente/retour_produit_service.h"
#include "services/vente/vente_service.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

namespace {

// The statistics read whole tables: every sale, payment, repayment, expense, return and
// credit note is deleted before and after each test; products and clients carry the
// "ESSAI STAT " prefix.
class StatistiquesBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        nettoyer();
        db = std::make_unique<DatabaseServiceTest>();
        db->init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db->connecte());
        service = std::make_unique<StatistiquesService>(*db);
    }
    void TearDown() override
    {
        service.reset();
        db.reset();
        if (root) nettoyer();
    }
    void nettoyer()
    {
        for (const char* table : {"paiements", "folio_lignes", "folios", "versements_client", "depenses",
                                  "retour_produit", "avoirs_paiements", "avoirs"})
            sql(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        sql("DELETE m FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id WHERE t.nom LIKE 'ESSAI STAT %'");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI STAT %'");
        sql("DELETE FROM caisses WHERE nom LIKE 'ESSAI STAT %'");
        sql("DELETE FROM clients WHERE nom LIKE 'ESSAI STAT %'");
        sql("DELETE FROM clients_affinite WHERE nom LIKE 'ESSAI STAT %'");
    }
    ResultatSql sql(const QString& texte, const ParametresSql& p = {}) { return root->execute(texte, p); }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return sql(QString::fromUtf8(texte), p); }
    int inserer(const char* texte, const ParametresSql& p = {}) { return int(sql(texte, p).lastInsertID); }

    int produit(const QString& nom, double prixAchat, const QVariant& categorie = QVariant())
    {
        return inserer("INSERT INTO tarifs (nom, categorie, prix_achat) VALUES (:n, :c, :p)",
                       {{"n", QStringLiteral("ESSAI STAT ") + nom}, {"c", categorie}, {"p", prixAchat}});
    }
    // `total` is after the discount `remise`, as the sales store them.
    // `soldeUtilise`: the client's own account credit that settled part of it.
    int folio(const QVariant& quand, const QString& statut, double total, double paye, const QString& mode = "especes",
              double versCompte = 0, double remise = 0, double soldeUtilise = 0)
    {
        return inserer("INSERT INTO folios (created_at, statut, montant_total, montant_paye, mode_paiement, vers_compte, "
                       "remise, solde_utilise) VALUES (:q, :s, :t, :p, :m, :v, :r, :u)",
                       {{"q", quand}, {"s", statut}, {"t", total}, {"p", paye}, {"m", mode}, {"v", versCompte},
                        {"r", remise}, {"u", soldeUtilise}});
    }
    void ligne(int folioId, int produitId, double quantite, double montant)
    {
        sql("INSERT INTO folio_lignes (folio_id, boisson_id, quantite, montant) VALUES (:f, :b, :q, :m)",
            {{"f", folioId}, {"b", produitId}, {"q", quantite}, {"m", montant}});
    }
    void paiement(int folioId, const QVariant& mode, double montant)
    {
        sql("INSERT INTO paiements (folio_id, mode_reglement, montant_paye) VALUES (:f, :m, :p)",
            {{"f", folioId}, {"m", mode}, {"p", montant}});
    }
    void versement(const char* quand, const QVariant& mode, double montant)
    {
        sql("INSERT INTO versements_client (client_id, created_at, mode_paiement, montant) VALUES (1, :q, :m, :p)",
            {{"q", quand}, {"m", mode}, {"p", montant}});
    }
    void depense(const char* quand, const char* type, double montant)
    {
        sql("INSERT INTO depenses (date, created_at, type, montant) VALUES (DATE(:q), :q, :t, :m)",
            {{"q", quand}, {"t", type}, {"m", montant}});
    }
    void retour(const char* quand, double montant, const QVariant& mode = QStringLiteral("especes"))
    {
        sql("INSERT INTO retour_produit (created_at, montant, mode_remboursement) VALUES (:q, :m, :r)",
            {{"q", quand}, {"m", montant}, {"r", mode}});
    }
    int avoir(const char* quand, double montant)
    {
        return inserer("INSERT INTO avoirs (client_nom, created_at, montant) VALUES ('ESSAI STAT', :q, :m)",
                       {{"q", quand}, {"m", montant}});
    }
    void avoirPaye(int avoirId, const char* quand, double montant)
    {
        sql("INSERT INTO avoirs_paiements (avoir_id, created_at, montant) VALUES (:a, :q, :m)",
            {{"a", avoirId}, {"q", quand}, {"m", montant}});
    }
    void soldeClient(const char* table, double solde)
    {
        sql(QStringLiteral("INSERT INTO %1 (nom, solde) VALUES ('ESSAI STAT client', :s)").arg(QLatin1String(table)),
            {{"s", solde}});
    }

    RacineTest racine;
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<DatabaseServiceTest> db;
    std::unique_ptr<StatistiquesService> service;
};

QDate j(const char* texte) { return QDate::fromString(QLatin1String(texte), QStringLiteral("yyyy-MM-dd")); }

// Every figure of the key indicators, in one comparable row.
QList<double> chiffres(const StatKpis& k)
{
    return {k.caTtc(),       double(k.nbVentes()), k.caPaye(),        k.versCompte(),
            k.caTtcPrecedent(), double(k.nbVentesPrecedent()), k.versementsClient(), k.depensesCaisse(),
            k.depensesComptables(), k.retours(), k.avoirsCrees(), k.avoirsPayes(), k.benefice(), k.creances()};
}

QStringList jours(const QList<StatCaveJour>& liste)
{
    QStringList t;
    for (const StatCaveJour& x : liste)
        t << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(x.jour().toString(Qt::ISODate))
                 .arg(x.nbVentes())
                 .arg(x.caTtc())
                 .arg(x.caPaye())
                 .arg(x.creditAccorde());
    return t;
}
QStringList produits(const QList<StatProduit>& liste)
{
    QStringList t;
    for (const StatProduit& x : liste)
        t << QStringLiteral("%1|%2|%3|%4").arg(x.nom(), x.categorie()).arg(x.qteVendue()).arg(x.caTtc());
    return t;
}
QStringList modes(const QList<StatModePaiement>& liste)
{
    QStringList t;
    for (const StatModePaiement& x : liste) t << QStringLiteral("%1 %2 %3").arg(x.mode()).arg(x.montant()).arg(x.nb());
    return t;
}

// One fixture holding the edge cases: boundary minutes, statuses (a cancelled folio counts
// nowhere, pending and sent-back ones count), an overpaid folio, a credit sale, a product
// without purchase price and a deleted one, "cash", "mobile_money" and modeless rows; each
// period with its expected figures.
TEST_F(StatistiquesBd, CasLimitesSurUnJeuDeDonnees)
{
    const double creancesAvant = sql("SELECT (SELECT COALESCE(SUM(solde), 0) FROM clients WHERE solde > 0) + "
                                     "(SELECT COALESCE(SUM(solde), 0) FROM clients_affinite WHERE solde > 0) AS c")
                                     .rows.first()
                                     .texte(QStringLiteral("c"))
                                     .toDouble();
    const int a = produit("Bière", 300, QStringLiteral("ESSAI STAT Bières"));
    const int b = produit("Eau", 0);
    const int disparu = produit("Disparu", 100);
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", disparu}});

    const int f1 = folio("2026-03-10 08:00:00", "ferme", 1000, 1000);
    ligne(f1, a, 2, 1000);
    paiement(f1, QStringLiteral("cash"), 1000);
    const int f2 = folio("2026-03-12 23:59:59", "ferme", 2000, 2500, "mixte", 500); // overpaid
    ligne(f2, b, 4, 2000);
    paiement(f2, QStringLiteral("especes"), 1000);
    paiement(f2, QStringLiteral("mobile"), 1500);
    const int f3 = folio("2026-03-13 00:00:00", "ferme", 5000, 5000);
    ligne(f3, a, 1, 5000);
    paiement(f3, QStringLiteral("especes"), 5000);
    const int f4 = folio("2026-03-11 12:00:00", "annule", 7000, 7000);
    ligne(f4, a, 10, 7000);
    paiement(f4, QStringLiteral("especes"), 7000);
    const int f5 = folio("2026-03-11 13:00:00", "en_attente", 3000, 1000, "credit");
    ligne(f5, a, 5, 2600);
    ligne(f5, disparu, 1, 400);
    paiement(f5, QStringLiteral("especes"), 1000);
    const int f9 = folio("2026-03-10 09:00:00", "renvoyee", 800, 800, "mobile");
    ligne(f9, a, 1.5, 800);
    paiement(f9, QStringLiteral("mobile_money"), 800);
    folio("2026-03-09 10:00:00", "ferme", 4000, 4000);
    folio("2026-03-07 00:00:00", "ferme", 600, 600);
    folio("2026-03-06 23:59:59", "ferme", 9000, 9000);
    folio(QVariant(), "ferme", 100, 100); // an imported sale without date counts nowhere

    versement("2026-03-10 10:00:00", QVariant(), 300);
    versement("2026-03-11 10:00:00", QStringLiteral("mobile_money"), 200);
    versement("2026-03-13 00:00:00", QStringLiteral("especes"), 999);
    depense("2026-03-10 11:00:00", "caisse", 150);
    depense("2026-03-12 23:59:00", "comptable", 250);
    depense("2026-03-09 11:00:00", "caisse", 99);
    retour("2026-03-11 15:00:00", 120);
    const int av = avoir("2026-03-10 16:00:00", 700);
    avoirPaye(av, "2026-03-12 17:00:00", 350);
    soldeClient("clients", 1000);
    soldeClient("clients", -500);
    soldeClient("clients_affinite", 250);
    soldeClient("clients_affinite", -100);
    const double creances = creancesAvant + 1250;

    struct Cas {
        const char* nom;
        QDate debut, fin;
        // caTtc, nb, caPaye, versCompte, caPrec, nbPrec, versements, dép. caisse, dép. comptables,
        // retours, avoirs créés, avoirs payés, bénéfice, créances
        QList<double> kpis;
        double netEspeces;
        QStringList jours, produits, modes;
    };
    const QList<Cas> cas{
        {"trois jours", j("2026-03-10"), j("2026-03-12"),
         {6800, 4, 4800, 500, 4600, 2, 500, 150, 250, 120, 700, 350, 1850, creances},
         4800 + 500 + 700 + 500 - (150 + 250 + 120 + 350),
         {"2026-03-10 2 1800 1800 0", "2026-03-11 1 3000 1000 2000", "2026-03-12 1 2000 2000 0"},
         {"ESSAI STAT Bière|ESSAI STAT Bières|8.5|4400", "ESSAI STAT Eau||4|2000"},
         {"especes 3300 4", "mobile 2500 3", "credit 2000 1"}},
        {"un jour, comparé à la veille", j("2026-03-12"), j("2026-03-12"),
         {2000, 1, 2000, 500, 3000, 1, 0, 0, 250, 0, 0, 350, 0, creances},
         2000 + 500 - 250 - 350,
         {"2026-03-12 1 2000 2000 0"},
         {"ESSAI STAT Eau||4|2000"},
         {"mobile 1500 1", "especes 1000 1", "credit 0 0"}},
        {"minuit du lendemain", j("2026-03-13"), j("2026-03-13"),
         {5000, 1, 5000, 0, 2000, 1, 999, 0, 0, 0, 0, 0, 5000 - 300, creances},
         5000 + 999,
         {"2026-03-13 1 5000 5000 0"},
         {"ESSAI STAT Bière|ESSAI STAT Bières|1|5000"},
         {"especes 5999 2", "credit 0 0"}},
        {"période vide", j("2025-01-01"), j("2025-01-01"),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, creances}, 0, {}, {}, {"credit 0 0"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const StatKpis k = service->getKpis(c.debut, c.fin);
        EXPECT_EQ(chiffres(k), c.kpis);
        EXPECT_DOUBLE_EQ(k.netEspeces(), c.netEspeces);
        EXPECT_EQ(jours(service->getVentesParJour(c.debut, c.fin)), c.jours);
        EXPECT_EQ(produits(service->getTopProduits(c.debut, c.fin)), c.produits);
        EXPECT_EQ(modes(service->getModesPaiement(c.debut, c.fin)), c.modes);
    }
}

// The profit is what the sales brought after their discount less the cost of what they
// sold: a day with a 10 % discount on one sale counts that sale at its discounted total. A
// discount is borne by the sale's lines in proportion to their amounts, so a line without a
// cost (no purchase price, product gone) takes its part away with it; a sale given away
// counts its cost alone; a sale without a discount counts its lines as they are, whatever
// its total (an imported sale some of whose lines were not found), and one without lines
// adds nothing.
TEST_F(StatistiquesBd, BeneficeApresRemise)
{
    const int biere = produit("Bière", 300);
    const int soda = produit("Soda", 190);
    const int sansPrix = produit("Sans prix", 0);
    const int disparu = produit("Disparu", 100);
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", disparu}});

    // 12 × 450 = 5,400 less 10 % (540), and 20 × 800 = 16,000 without a discount.
    int f = folio("2026-04-02 09:00:00", "ferme", 4860, 4860, "especes", 0, 540);
    ligne(f, biere, 12, 5400);
    f = folio("2026-04-02 17:00:00", "ferme", 16000, 16000);
    ligne(f, soda, 20, 16000);
    // 2,000 + 1,000 + 500 less 20 % (700): the beer's part is 2,000 × 2,800 / 3,500 = 1,600.
    f = folio("2026-04-03 10:00:00", "ferme", 2800, 2800, "especes", 0, 700);
    ligne(f, biere, 2, 2000);
    ligne(f, sansPrix, 1, 1000);
    ligne(f, disparu, 1, 500);
    // Given away whole; a sale whose lines were not kept; one of 1,500 with one line of 1,000.
    f = folio("2026-04-04 10:00:00", "ferme", 0, 0, "especes", 0, 500);
    ligne(f, biere, 1, 500);
    folio("2026-04-04 11:00:00", "ferme", 1000, 1000);
    f = folio("2026-04-04 11:30:00", "ferme", 1500, 1500);
    ligne(f, biere, 1, 1000);
    // Cancelled: counts nowhere.
    f = folio("2026-04-04 12:00:00", "annule", 900, 900, "especes", 0, 100);
    ligne(f, biere, 2, 1000);

    struct Cas {
        const char* nom;
        QDate debut, fin;
        double caTtc, benefice;
    };
    const QList<Cas> cas{
        {"une journée avec une remise de 10 %", j("2026-04-02"), j("2026-04-02"), 20860, 20860 - (3600 + 3800)},
        {"lignes sans coût", j("2026-04-03"), j("2026-04-03"), 2800, 1600 - 600},
        {"vente offerte, ventes aux lignes manquantes", j("2026-04-04"), j("2026-04-04"), 2500, -300 + 700},
        {"les trois jours", j("2026-04-02"), j("2026-04-04"), 26160, 13460 + 1000 + 400},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const StatKpis k = service->getKpis(c.debut, c.fin);
        EXPECT_DOUBLE_EQ(k.caTtc(), c.caTtc);
        EXPECT_DOUBLE_EQ(k.benefice(), c.benefice);
    }
}

// Eleven products sold give ten, the lowest dropped; a period of 31 days compares with the
// 31 days before it.
TEST_F(StatistiquesBd, DixMeilleursEtPeriodePrecedente)
{
    const int f = folio("2026-03-31 12:00:00", "ferme", 0, 0);
    for (int i = 1; i <= 11; ++i) ligne(f, produit(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 10), 1, 100 * i);
    folio("2026-01-29 00:00:00", "ferme", 10, 10);  // the previous period's first second
    folio("2026-01-28 23:59:59", "ferme", 20, 20);  // before it
    const QList<StatProduit> top = service->getTopProduits(j("2026-03-01"), j("2026-03-31"));
    ASSERT_EQ(top.size(), 10);
    EXPECT_EQ(top.first().nom(), QStringLiteral("ESSAI STAT P11"));
    EXPECT_EQ(top.last().nom(), QStringLiteral("ESSAI STAT P02"));
    const StatKpis k = service->getKpis(j("2026-03-01"), j("2026-03-31"));
    EXPECT_EQ(k.caTtcPrecedent(), 10);
    EXPECT_EQ(k.nbVentesPrecedent(), 1);
}

// A lost server: each of the four reads throws, never zeros or an empty list.
TEST_F(StatistiquesBd, ServeurInjoignable)
{
    quint16 portFerme = 0;
    {
        QTcpServer serveur;
        ASSERT_TRUE(serveur.listen(QHostAddress::LocalHost, 0));
        portFerme = serveur.serverPort();
    }
    folio("2026-03-10 08:00:00", "ferme", 1000, 1000);
    qputenv("TARMELON_BD_PORT", QByteArray::number(portFerme));
    DatabaseServiceTest horsLigne;
    horsLigne.init(ServeurTest::actuel().motDePasseUtilisateur);
    ASSERT_FALSE(horsLigne.connecte());
    StatistiquesService s(horsLigne);
    EXPECT_THROW(s.getKpis(j("2026-03-10"), j("2026-03-10")), ErreurBd);
    EXPECT_THROW(s.getVentesParJour(j("2026-03-10"), j("2026-03-10")), ErreurBd);
    EXPECT_THROW(s.getTopProduits(j("2026-03-10"), j("2026-03-10")), ErreurBd);
    EXPECT_THROW(s.getModesPaiement(j("2026-03-10"), j("2026-03-10")), ErreurBd);
    // A period that ends before it starts is refused the same way.
    EXPECT_THROW(service->getVentesParJour(j("2026-03-10"), j("2026-03-09")), Erreur);
}

// A read whose caller raised its stop sends no statement more: each operation ends with
// `LectureInterrompue`, the connection's statements counted by the server unchanged; the flag
// down, the same service reads.
TEST_F(StatistiquesBd, LectureArreteeParSonDemandeur)
{
    folio("2026-03-10 08:00:00", "ferme", 1000, 1000);
    auto arret = std::make_shared<std::atomic<bool>>(true);
    StatistiquesService s(*db, arret);
    auto requetes = [&] {
        return db->query(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'")).rows.first().valeur(1)->toLongLong();
    };
    const qint64 avant = requetes();
    EXPECT_THROW(s.getKpis(j("2025-03-10"), j("2026-03-10")), LectureInterrompue);
    EXPECT_THROW(s.getVentesParJour(j("2025-03-10"), j("2026-03-10")), LectureInterrompue);
    EXPECT_THROW(s.getTopProduits(j("2025-03-10"), j("2026-03-10")), LectureInterrompue);
    EXPECT_THROW(s.getModesPaiement(j("2025-03-10"), j("2026-03-10")), LectureInterrompue);
    EXPECT_EQ(requetes(), avant + 1); // the count's own statement
    arret->store(false);
    EXPECT_EQ(s.getKpis(j("2025-03-10"), j("2026-03-10")).nbVentes(), 1);
}

// A seeded fixture (every status and payment mode, boundary minutes, cancelled, overpaid and
// split-paid folios, products without purchase price or deleted) and, for several periods,
// every figure of the four operations against a plain recomputation from the raw rows.
TEST_F(StatistiquesBd, ChiffresEgauxAuRecalculDesLignesBrutes)
{
    std::mt19937 alea(20260314);
    auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(alea); };
    QList<int> ids;
    for (int i = 0; i < 14; ++i)
        ids << produit(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')), i % 4 == 0 ? 0 : 50 * (i + 1) + 0.25 * i,
                       i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("ESSAI STAT Cat %1").arg(i % 3)));
    const int disparu = produit("Disparu", 75);
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", disparu}});
    ids << disparu;
    const QStringList statuts{"ferme", "ferme", "ferme", "en_attente", "renvoyee", "annule"};
    const QList<QVariant> modesReglement{QStringLiteral("especes"), QStringLiteral("cash"), QStringLiteral("mobile"),
                                         QStringLiteral("mobile_money"), QStringLiteral("carte"), QVariant()};
    const QDateTime origine(QDate(2026, 2, 26), QTime(0, 0));
    auto instant = [&] {
        const QDateTime jour = origine.addDays(entre(0, 20));
        switch (entre(0, 4)) {
        case 0: return jour.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        case 1: return jour.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
        default: return jour.addSecs(entre(0, 86399)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
    };
    for (int n = 0; n < 160; ++n) {
        const int nbLignes = entre(1, 4);
        QList<QPair<int, QPair<double, double>>> lignes;
        double total = 0;
        for (int l = 0; l < nbLignes; ++l) {
            const double q = entre(1, 40) / 4.0;
            const double montant = entre(100, 900000) / 100.0;
            lignes.append({ids[entre(0, int(ids.size()) - 1)], {q, montant}});
            total += montant;
        }
        total = std::round(total * 100) / 100;
        // One sale in three carries a discount of 1 to 30 %, its total being after it.
        const double remise = entre(0, 2) == 0 ? std::round(total * entre(1, 30)) / 100 : 0;
        total = std::round((total - remise) * 100) / 100;
        const int genre = entre(0, 5);
        const double paye = genre == 0 ? 0 : genre == 1 ? std::round(total * 60) / 100 : genre == 2 ? total + 500 : total;
        const QString mode = genre == 0 || genre == 1 ? QStringLiteral("credit") : QStringLiteral("mixte");
        // Half the credit sales used some of the client's account credit, up to all of it; a
        // quarter of the others too, the whole total then handed over and the change given.
        const bool avecSolde = genre <= 1 ? entre(0, 1) == 1 : entre(0, 3) == 0;
        const double soldeUtilise = avecSolde ? std::round(total * entre(1, 100)) / 100 : 0;
        const int f = folio(instant(), statuts[entre(0, int(statuts.size()) - 1)], total, paye, mode, genre == 2 ? 500 : 0,
                            remise, soldeUtilise);
        for (const auto& [produitId, qm] : lignes) ligne(f, produitId, qm.first, qm.second);
        if (paye > 0) {
            const double part = std::round(paye * entre(20, 80)) / 100;
            paiement(f, modesReglement[entre(0, int(modesReglement.size()) - 1)], part);
            if (entre(0, 1) == 1) paiement(f, modesReglement[entre(0, int(modesReglement.size()) - 1)], paye - part);
        }
    }
    for (int n = 0; n < 30; ++n) {
        const QByteArray q = instant().toUtf8();
        versement(q.constData(), modesReglement[entre(0, int(modesReglement.size()) - 1)], entre(100, 50000));
        depense(q.constData(), n % 3 == 0 ? "caisse" : n % 3 == 1 ? "comptable" : "autre", entre(1, 30000) / 4.0);
        retour(instant().toUtf8().constData(), entre(100, 9000),
               n % 3 == 0 ? QVariant(QStringLiteral("especes")) : n % 3 == 1 ? QVariant(QStringLiteral("compte")) : QVariant());
        avoirPaye(avoir(instant().toUtf8().constData(), entre(1000, 9000)), instant().toUtf8().constData(), entre(1, 999));
    }
    for (int n = 0; n < 6; ++n) {
        soldeClient("clients", entre(-5000, 5000));
        soldeClient("clients_affinite", entre(-5000, 5000));
    }

    // The raw rows, read back as stored.
    auto lire = [&](const char* texte) { return sql(texte).rows; };
    auto d = [](const LigneSql& l, const char* c) { return l.texte(QLatin1String(c)).toDouble(); };
    auto t = [](const LigneSql& l, const char* c) { return l.texte(QLatin1String(c)); };
    const QList<LigneSql> folios =
        lire("SELECT id, created_at, statut, montant_total, remise, montant_paye, mode_paiement, vers_compte, solde_utilise "
             "FROM folios");
    const QList<LigneSql> lignesFolio = lire("SELECT folio_id, boisson_id, quantite, montant FROM folio_lignes");
    const QList<LigneSql> tarifs = lire("SELECT id, nom, categorie, prix_achat FROM tarifs");
    const QList<LigneSql> paiements = lire("SELECT folio_id, mode_reglement, montant_paye FROM paiements");
    const QList<LigneSql> versements = lire("SELECT created_at, montant, mode_paiement FROM versements_client");
    const QList<LigneSql> depenses = lire("SELECT created_at, type, montant FROM depenses");
    const QList<LigneSql> retours = lire("SELECT created_at, montant, mode_remboursement FROM retour_produit");
    const QList<LigneSql> avoirs = lire("SELECT created_at, montant FROM avoirs");
    const QList<LigneSql> avoirsPayes = lire("SELECT created_at, montant FROM avoirs_paiements");
    double creances = 0;
    for (const char* table : {"SELECT solde FROM clients", "SELECT solde FROM clients_affinite"})
        for (const LigneSql& l : lire(table)) creances += std::max(0.0, d(l, "solde"));
    QHash<QString, LigneSql> produitsParId;
    for (const LigneSql& l : tarifs) produitsParId.insert(t(l, "id"), l);

    for (const auto& [debut, fin] : QList<QPair<QDate, QDate>>{{j("2026-03-01"), j("2026-03-01")},
                                                              {j("2026-03-01"), j("2026-03-07")},
                                                              {j("2026-02-26"), j("2026-03-17")},
                                                              {j("2026-03-17"), j("2026-03-17")},
                                                              {j("2026-03-01"), j("2026-03-31")}}) {
        SCOPED_TRACE(debut.toString(Qt::ISODate).toStdString() + " → " + fin.toString(Qt::ISODate).toStdString());
        const QString bas = debut.toString(Qt::ISODate), haut = fin.addDays(1).toString(Qt::ISODate);
        const QString basPrec = debut.addDays(-(debut.daysTo(fin) + 1)).toString(Qt::ISODate);
        auto dans = [](const QString& quand, const QString& de, const QString& a) {
            return !quand.isEmpty() && quand >= de && quand < a;
        };
        auto periode = [&](const LigneSql& l) { return dans(t(l, "created_at"), bas, haut); };
        auto somme = [&](const QList<LigneSql>& rows, auto garde) {
            double s = 0;
            for (const LigneSql& l : rows)
                if (periode(l) && garde(l)) s += d(l, "montant");
            return s;
        };
        auto tout = [](const LigneSql&) { return true; };

        // The folios that count, and the figures drawn from them.
        QSet<QString> comptes;
        double caTtc = 0, caPaye = 0, versCompte = 0, caPrec = 0;
        int nb = 0, nbPrec = 0;
        QMap<QString, std::tuple<int, double, double, double>> parJour;
        double credit = 0, creditAccorde = 0, soldesUtilises = 0;
        int nbCredit = 0;
        for (const LigneSql& f : folios) {
            if (t(f, "statut") == QLatin1String("annule")) continue;
            const QString quand = t(f, "created_at");
            if (dans(quand, basPrec, bas)) {
                caPrec += d(f, "montant_total");
                ++nbPrec;
            }
            if (!dans(quand, bas, haut)) continue;
            comptes.insert(t(f, "id"));
            // What came in and stayed: the amount paid up to the total less the account credit
            // used; the rest of the total is owed, or was that credit.
            const double total = d(f, "montant_total"), solde = d(f, "solde_utilise");
            const double paye = std::max(0.0, std::min(d(f, "montant_paye"), total - solde));
            const double reste = total - d(f, "montant_paye") - solde;
            caTtc += total;
            caPaye += paye;
            versCompte += d(f, "vers_compte");
            ++nb;
            auto& [n, ca, p, cr] = parJour[quand.left(10)];
            ++n;
            ca += total;
            p += paye;
            cr += std::max(0.0, reste);
            creditAccorde += std::max(0.0, reste);
            soldesUtilises += solde;
            if (t(f, "mode_paiement") == QLatin1String("credit") && reste > 0.001) {
                credit += reste;
                ++nbCredit;
            }
        }
        // The profit: each line with a cost less its part of its folio's discount (in
        // proportion to the amounts of the folio's lines, which add up to its total plus its
        // discount), less that cost.
        QHash<QString, double> partApresRemise; // folio → its total over its lines' amounts
        for (const LigneSql& f : folios)
            if (d(f, "remise") > 0)
                partApresRemise.insert(t(f, "id"), d(f, "montant_total") / (d(f, "montant_total") + d(f, "remise")));
        double benefice = 0;
        QHash<QString, QPair<double, double>> parProduit;
        for (const LigneSql& l : lignesFolio) {
            if (!comptes.contains(t(l, "folio_id")) || !produitsParId.contains(t(l, "boisson_id"))) continue;
            const double pa = d(produitsParId.value(t(l, "boisson_id")), "prix_achat");
            if (pa > 0)
                benefice += d(l, "montant") * partApresRemise.value(t(l, "folio_id"), 1.0) - d(l, "quantite") * pa;
            auto& [q, ca] = parProduit[t(l, "boisson_id")];
            q += d(l, "quantite");
            ca += d(l, "montant");
        }
        QMap<QString, QPair<double, int>> parMode;
        QHash<QString, QSet<QString>> foliosParMode;
        for (const LigneSql& p : paiements) {
            if (!comptes.contains(t(p, "folio_id"))) continue;
            const QString brut = p.texte(QStringLiteral("mode_reglement"), QStringLiteral("∅"));
            parMode[StatistiquesService::normaliserMode(p.valeur(QStringLiteral("mode_reglement")))].first +=
                d(p, "montant_paye");
            foliosParMode[brut].insert(t(p, "folio_id"));
        }
        for (auto it = foliosParMode.cbegin(); it != foliosParMode.cend(); ++it)
            parMode[StatistiquesService::normaliserMode(it.key() == QStringLiteral("∅") ? std::nullopt
                                                                                        : std::optional(it.key()))]
                .second += int(it.value().size());
        parMode[QStringLiteral("credit")].first += credit;
        parMode[QStringLiteral("credit")].second += nbCredit;
        for (const LigneSql& v : versements) {
            if (!periode(v)) continue;
            auto& [m, n] = parMode[StatistiquesService::normaliserMode(
                std::optional(v.texte(QStringLiteral("mode_paiement"), QStringLiteral("especes"))))];
            m += d(v, "montant");
            ++n;
        }

        const StatKpis k = service->getKpis(debut, fin);
        const QList<double> attendus{caTtc, double(nb), caPaye, versCompte, caPrec, double(nbPrec),
                                     somme(versements, tout),
                                     somme(depenses, [&](const LigneSql& l) { return t(l, "type") == QLatin1String("caisse"); }),
                                     somme(depenses, [&](const LigneSql& l) { return t(l, "type") == QLatin1String("comptable"); }),
                                     somme(retours, tout), somme(avoirs, tout), somme(avoirsPayes, tout), benefice, creances};
        const QList<double> lus = chiffres(k);
        ASSERT_EQ(lus.size(), attendus.size());
        for (qsizetype i = 0; i < lus.size(); ++i) EXPECT_NEAR(lus[i], attendus[i], 0.005) << "chiffre " << i;
        EXPECT_NEAR(k.creditAccorde(), creditAccorde, 0.005);
        // A sale's total is what came in, what it left owing and the account credit it used.
        EXPECT_NEAR(k.caPaye() + k.creditAccorde() + soldesUtilises, k.caTtc(), 0.01);
        EXPECT_NEAR(k.retoursEspeces(),
                    somme(retours, [&](const LigneSql& l) { return t(l, "mode_remboursement") == QLatin1String("especes"); }),
                    0.005);
        EXPECT_GT(nb, 0);

        const QList<StatCaveJour> jl = service->getVentesParJour(debut, fin);
        ASSERT_EQ(jl.size(), parJour.size());
        qsizetype i = 0;
        for (auto it = parJour.cbegin(); it != parJour.cend(); ++it, ++i) {
            EXPECT_EQ(jl[i].jour().toString(Qt::ISODate), it.key());
            EXPECT_EQ(jl[i].nbVentes(), std::get<0>(it.value()));
            EXPECT_NEAR(jl[i].caTtc(), std::get<1>(it.value()), 0.005);
            EXPECT_NEAR(jl[i].caPaye(), std::get<2>(it.value()), 0.005);
            EXPECT_NEAR(jl[i].creditAccorde(), std::get<3>(it.value()), 0.005);
        }

        QList<QPair<QString, QPair<double, double>>> classement;
        for (auto it = parProduit.cbegin(); it != parProduit.cend(); ++it) classement.append({it.key(), it.value()});
        std::sort(classement.begin(), classement.end(),
                  [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
        const QList<StatProduit> top = service->getTopProduits(debut, fin);
        ASSERT_EQ(top.size(), std::min<qsizetype>(10, classement.size()));
        for (qsizetype r = 0; r < top.size(); ++r) {
            const LigneSql& p = produitsParId.value(classement[r].first);
            EXPECT_EQ(top[r].nom(), t(p, "nom"));
            EXPECT_EQ(top[r].categorie(), t(p, "categorie"));
            EXPECT_NEAR(top[r].qteVendue(), classement[r].second.first, 1e-6);
            EXPECT_NEAR(top[r].caTtc(), classement[r].second.second, 0.005);
        }

        const QList<StatModePaiement> ml = service->getModesPaiement(debut, fin);
        ASSERT_EQ(ml.size(), parMode.size());
        for (qsizetype r = 0; r < ml.size(); ++r) {
            if (r > 0) {
                EXPECT_GE(ml[r - 1].montant(), ml[r].montant());
            }
            ASSERT_TRUE(parMode.contains(ml[r].mode())) << ml[r].mode().toStdString();
            EXPECT_NEAR(ml[r].montant(), parMode.value(ml[r].mode()).first, 0.005) << ml[r].mode().toStdString();
            EXPECT_EQ(ml[r].nb(), parMode.value(ml[r].mode()).second) << ml[r].mode().toStdString();
        }
    }
}

} // namespace

// A walk-in sale of 4 200 paid 5 000 whose 800 were kept as a credit note, then cancelled:
// the cancellation gave the money back, so neither the sale nor its note counts, as at the
// till's closing; a note made by hand, or one of a sale still standing, counts.
TEST_F(StatistiquesBd, AvoirDUneVenteAnnuleeHorsDesChiffres)
{
    const int annulee = folio("2026-05-04 10:00:00", "annule", 4200, 5000, "especes", 800);
    sql("INSERT INTO avoirs (client_nom, created_at, montant, folio_id, declasse_at, declasse_motif) "
        "VALUES ('ESSAI STAT', '2026-05-04 10:00:00', 800, :f, '2026-05-04 10:05:00', 'Vente annulée')",
        {{"f", annulee}});
    const StatKpis k = service->getKpis(j("2026-05-04"), j("2026-05-04"));
    EXPECT_EQ(k.avoirsCrees(), 0);
    EXPECT_EQ(k.caPaye(), 0);
    EXPECT_EQ(k.netEspeces(), 0);

    const int gardee = folio("2026-05-04 11:00:00", "ferme", 4200, 4500);
    sql("INSERT INTO avoirs (client_nom, created_at, montant, folio_id) "
        "VALUES ('ESSAI STAT', '2026-05-04 11:00:00', 300, :f)",
        {{"f", gardee}});
    avoir("2026-05-04 12:00:00", 50.5);
    const StatKpis apres = service->getKpis(j("2026-05-04"), j("2026-05-04"));
    EXPECT_EQ(apres.avoirsCrees(), 350.5);
    EXPECT_EQ(apres.netEspeces(), 4200 + 350.5);
}

namespace {

// A return credited to a client's account gives no money back: the day's "Net Encaissé"
// is what the till's closing expects, 2 000 after a 2 000 cash sale and a return of
// 1 234.50 to the account; a cash refund of 500 then lowers both. The sale is written as
// the sales write it (folio and payment row on the till), the returns by their service.
TEST_F(StatistiquesBd, RetourAuCompteHorsDuNetEncaisseCommeALaCloture)
{
    const int caisse = inserer("INSERT INTO caisses (nom) VALUES ('ESSAI STAT caisse')");
    const int client = inserer("INSERT INTO clients (nom, solde) VALUES ('ESSAI STAT client', 0)");
    const int biere = produit("Bière", 300);
    const QDateTime maintenant = QDateTime::currentDateTime();
    const QDate jour = maintenant.date();
    const int vente = inserer("INSERT INTO folios (created_at, caisse_id, statut, montant_total, montant_paye, "
                              "mode_paiement) VALUES (:q, :c, 'ferme', 2000, 2000, 'especes')",
                              {{"q", maintenant}, {"c", caisse}});
    paiement(vente, QStringLiteral("especes"), 2000);

    RetourProduitService retours(*db);
    CaisseService cloture(*db);
    auto ligne = [&](double prix) {
        LigneRetour l;
        l.produit.id = biere;
        l.quantite = 1;
        l.prixUnitaire = prix;
        return QList<LigneRetour>{l};
    };
    ASSERT_TRUE(retours.saveRetour(caisse, client, maintenant, ligne(1234.5), QStringLiteral("compte"), {}));

    std::optional<CaisseArretData> attendu = cloture.getCaisseArret(caisse);
    ASSERT_TRUE(attendu);
    StatKpis k = service->getKpis(jour, jour);
    EXPECT_DOUBLE_EQ(k.caPaye(), 2000);
    EXPECT_DOUBLE_EQ(k.retours(), 1234.5);
    EXPECT_DOUBLE_EQ(k.retoursEspeces(), 0);
    EXPECT_DOUBLE_EQ(attendu->netEspeces(), 2000);
    EXPECT_DOUBLE_EQ(k.netEspeces(), 2000);
    EXPECT_DOUBLE_EQ(k.netEspeces(), attendu->netSystemeGlobal());

    ASSERT_TRUE(retours.saveRetour(caisse, client, maintenant, ligne(500), QStringLiteral("especes"), {}));
    attendu = cloture.getCaisseArret(caisse);
    ASSERT_TRUE(attendu);
    k = service->getKpis(jour, jour);
    EXPECT_DOUBLE_EQ(k.retours(), 1734.5);
    EXPECT_DOUBLE_EQ(k.retoursEspeces(), 500);
    EXPECT_DOUBLE_EQ(attendu->netEspeces(), 1500);
    EXPECT_DOUBLE_EQ(k.netEspeces(), attendu->netSystemeGlobal());
}

// Credit granted is what the sales left owing: a sale of 19 600 of which 400 came from the
// client's own account credit granted 19 200, not 19 600. A sale settled by account credit
// alone grants nothing; one paid with account credit and cash beyond its net (the change
// given) neither; a partly paid one its unpaid part; a cancelled one nothing. The "Crédit"
// payment mode says the same of the credit sales.
TEST_F(StatistiquesBd, CreditAccordeHorsDuSoldeDuClient)
{
    const char* jour = "2026-06-02 10:00:00";
    folio(jour, "ferme", 19600, 0, "credit", 0, 0, 400);
    folio(jour, "ferme", 10000, 4000, "credit");
    folio(jour, "ferme", 5000, 0, "credit", 0, 0, 5000);
    folio(jour, "ferme", 2000, 1500, "especes", 0, 0, 1000);
    folio(jour, "ferme", 3000, 3000);
    folio(jour, "annule", 8000, 0, "credit", 0, 0, 1000);
    folio(jour, "en_attente", 700, 0, QString());

    const StatKpis k = service->getKpis(j("2026-06-02"), j("2026-06-02"));
    EXPECT_DOUBLE_EQ(k.caTtc(), 40300);
    EXPECT_DOUBLE_EQ(k.creditAccorde(), 19200 + 6000 + 700);
    EXPECT_EQ(modes(service->getModesPaiement(j("2026-06-02"), j("2026-06-02"))), QStringList{"credit 25200 2"});
}

// A sale of 1 000 of which 400 came from the client's own account credit, paid with a note
// of 1 000 and 400 given back: 600 came in and stayed, what the till's closing counts in
// cash; nothing was left owing. A credit sale of 2 000 using 500 of account credit and paid
// 300 takes in 300 and grants 1 200. "Encaissé", "Net Encaissé", the day's series (and its
// "Créances", the same rule as "Crédit accordé") and the cash share all agree with the
// closing. Both sales are recorded by the sales' own writer.
TEST_F(StatistiquesBd, EncaisseSansLaMonnaieRendueCommeALaCloture)
{
    const int caisse = inserer("INSERT INTO caisses (nom) VALUES ('ESSAI STAT caisse')");
    const int client = inserer("INSERT INTO clients (nom, solde) VALUES ('ESSAI STAT client', -900)");
    const int biere = produit("Bière", 300);
    sql("UPDATE tarifs SET stock_actuel = 100 WHERE id = :id", {{"id", biere}});
    const QDate jour = QDate::currentDate();
    VenteService ventes(*db);
    CaisseService cloture(*db);
    auto vente = [&](double prix, double soldeUtilise, double recu, const QString& mode) {
        VenteService::DonneesVente v;
        LigneVente l;
        l.produit = StockProduit::fromJson(sql("SELECT * FROM tarifs WHERE id = :id", {{"id", biere}}).rows.first());
        l.quantite = 1;
        l.prixUnitaire = prix;
        v.lignes = {l};
        v.caisseId = caisse;
        v.clientId = client;
        v.modeEcran = mode;
        v.soldeUtilise = soldeUtilise;
        v.montantEspeces = v.montantRecu = recu;
        return ventes.saveVente(v);
    };

    ASSERT_TRUE(vente(1000, 400, 1000, QStringLiteral("cash")));
    std::optional<CaisseArretData> attendu = cloture.getCaisseArret(caisse);
    ASSERT_TRUE(attendu);
    EXPECT_DOUBLE_EQ(attendu->ventesEspeces, 600);
    StatKpis k = service->getKpis(jour, jour);
    EXPECT_DOUBLE_EQ(k.caPaye(), 600);
    EXPECT_DOUBLE_EQ(k.creditAccorde(), 0);
    EXPECT_DOUBLE_EQ(k.netEspeces(), attendu->netSystemeGlobal());
    const QString j0 = jour.toString(Qt::ISODate);
    EXPECT_EQ(jours(service->getVentesParJour(jour, jour)), QStringList{j0 + QStringLiteral(" 1 1000 600 0")});
    EXPECT_EQ(modes(service->getModesPaiement(jour, jour)), (QStringList{"especes 600 1", "credit 0 0"}));

    ASSERT_TRUE(vente(2000, 500, 300, QStringLiteral("credit")));
    attendu = cloture.getCaisseArret(caisse);
    ASSERT_TRUE(attendu);
    EXPECT_DOUBLE_EQ(attendu->ventesEspeces, 900);
    k = service->getKpis(jour, jour);
    EXPECT_DOUBLE_EQ(k.caPaye(), 900);
    EXPECT_DOUBLE_EQ(k.creditAccorde(), 1200);
    EXPECT_DOUBLE_EQ(k.netEspeces(), attendu->netSystemeGlobal());
    EXPECT_EQ(jours(service->getVentesParJour(jour, jour)), QStringList{j0 + QStringLiteral(" 2 3000 900 1200")});
    EXPECT_EQ(modes(service->getModesPaiement(jour, jour)), (QStringList{"credit 1200 1", "especes 900 2"}));
}

} // namespace
