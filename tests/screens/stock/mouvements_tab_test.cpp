/*
 * Runs the stock movements tab against a test database and checks its filters, footer counters,
 * PDF arguments, failure display and layout. The fixture writes known rows for two products,
 * ouvrir() builds the tab on a StockService and waits for the first load, and the tests then drive
 * the tab through its filter setters. Loading is asynchronous, so a test changes a filter, calls
 * attendre(), and only then reads the list or the footer. The rows are removed before and after a
 * test, since the database outlives it.
 */
#include "screens/stock/onglets/mouvements_tab.h"

#include "core/utils/horloge.h"
#include "screens/ecrans_support.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/echec_chargement.h"
#include "support/attente.h"
#include "services/stock/stock_service.h"

#include <QCalendarWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The footer's rules without a screen.
TEST(MouvementsPieds, TotalEtBadges)
{
    EXPECT_EQ(MouvementsTab::libelleTotal(1), QStringLiteral("1 mouvement"));
    EXPECT_EQ(MouvementsTab::libelleTotal(2), QStringLiteral("2 mouvements"));
    // The arguments are entries, sales, defective and counts, and the badges keep that order. A
    // zero gives no badge, so (1, 0, 3, 0) yields two texts rather than four, and "défectueux"
    // stays the same for 1 and 3.
    EXPECT_EQ(MouvementsTab::libellesBadges(1, 0, 3, 0), (QStringList{"1 entrée", "3 défectueux"}));
    EXPECT_EQ(MouvementsTab::libellesBadges(2, 2, 1, 2),
              (QStringList{"2 entrées", "2 sorties", "1 défectueux", "2 inventaires"}));
    EXPECT_TRUE(MouvementsTab::libellesBadges(0, 0, 0, 0).isEmpty());
}

// Gives a test two products with known movements. Expected totals below depend on the rows written
// in SetUp: eight for a, all dated now, and one for b, dated 40 days back. Adding a row here means
// changing those totals.
class OngletMouvements : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a closed
        // connection.
        ASSERT_TRUE(db.connecte());
        // Rows left by an interrupted run would be counted with the new ones, so the cleaning also
        // comes first.
        nettoyer();
        a = produit("ESSAI MVT Castel");
        b = produit("ESSAI MVT Flag");
        const QString maintenant = Horloge::maintenant().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Product A: 2 entries, 1 sale without stock columns, 3 defective, 1 count, 1 warehouse entry.
        for (const char* type : {"entree", "entree", "defectueux", "defectueux", "defectueux", "inventaire", "entree_magasin"})
            mouvement(a, type, 2, 10, 8, maintenant);
        // With the seven rows of the loop this makes eight. Both stock columns are NULL here, so
        // the list must also load a movement that has no before and after quantities.
        mouvement(a, "sortie", 1, std::nullopt, std::nullopt, maintenant);
        // Product B: one sale 40 days ago.
        mouvement(b, "sortie", 1, 5, 4,
                  Horloge::maintenant().addDays(-40).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    void TearDown() override
    {
        // The tab goes before its rows are deleted and while db still exists.
        onglet.reset();
        nettoyer();
    }

    void nettoyer()
    {
        // Movements go first: the subquery finds them through the product names, which the next
        // statement deletes.
        db.query(QStringLiteral("DELETE FROM mouvements_stock WHERE boisson_id IN (SELECT id FROM tarifs WHERE nom LIKE 'ESSAI MVT %')"));
        db.query(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE 'ESSAI MVT %'"));
    }
    int produit(const QString& nom)
    {
        return int(db.query(QStringLiteral("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
                                           "VALUES (:nom, 'ESSAI MVT', 500, 1000, 10)"),
                            {{"nom", nom}})
                       .lastInsertID);
    }
    // Writes one row as given, with no check that the quantities agree: the loop in SetUp stores
    // 10 then 8 even for entries. An empty optional is bound as a null QVariant, which becomes SQL
    // NULL.
    void mouvement(int id, const char* type, double quantite, std::optional<double> avant, std::optional<double> apres,
                   const QString& date)
    {
        db.query(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, stock_avant, stock_apres, "
                                "motif, created_at) VALUES (:id, :type, :q, :avant, :apres, 'Essai', :date)"),
                 {{"id", id},
                  {"type", QString::fromUtf8(type)},
                  {"q", quantite},
                  {"avant", avant ? QVariant(*avant) : QVariant()},
                  {"apres", apres ? QVariant(*apres) : QVariant()},
                  {"date", date}});
    }

    // Takes the database as a parameter so that the failure test can pass one that is not
    // connected. It returns once the first load has ended, whether that load succeeded or not.
    MouvementsTab& ouvrir(DatabaseService& base)
    {
        StockProduit pa;
        pa.id = a;
        pa.nom = QStringLiteral("ESSAI MVT Castel");
        StockProduit pb;
        pb.id = b;
        pb.nom = QStringLiteral("ESSAI MVT Flag");
        onglet = std::make_unique<MouvementsTab>(std::make_shared<StockService>(base), QList<StockProduit>{pa, pb},
                                                 [] { return ConfigCave::vide(); });
        onglet->resize(860, 640);
        onglet->show();
        attendre();
        return *onglet;
    }
    // Waits until every load started has been applied.
    void attendre()
    {
        // qWaitFor keeps the event loop running, which lets results reach the tab. After 10
        // seconds the expectation fails but the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !onglet->chargement(); }, 10000));
    }
    QStringList types() const
    {
        QStringList t;
        for (const StockMouvement& m : onglet->mouvements()) t << m.type;
        return t;
    }

    RacineTest racine;
    DatabaseServiceTest db;
    int a = 0;
    int b = 0;
    // Declared after db, so it is also destroyed before it.
    std::unique_ptr<MouvementsTab> onglet;
};

TEST_F(OngletMouvements, FiltresCompteursEtReset)
{
    MouvementsTab& t = ouvrir(db);
    EXPECT_FALSE(t.resetVisible());
    t._setProduit(a);
    attendre();
    EXPECT_TRUE(t.resetVisible());
    ASSERT_EQ(t.mouvements().size(), 8);
    // The badges add up to 7, not 8: the warehouse entry counts in the total but has no badge of
    // its own.
    EXPECT_EQ(t.texteFooter(), (QStringList{"8 mouvements", "2 entrées", "1 sortie", "3 défectueux", "1 inventaire"}));
    EXPECT_TRUE(t.boutonsPdfActifs());
    capturer(&t, "mouvements_onglet_860");

    // A chip tapped twice shows every type again.
    t._setType(QStringLiteral("entree"));
    attendre();
    // Two rows, not three: "entree_magasin" is a separate type and does not match this filter.
    EXPECT_EQ(types(), (QStringList{"entree", "entree"}));
    EXPECT_EQ(t.texteFooter(), (QStringList{"2 mouvements", "2 entrées"}));
    const MouvementsPdfArgs args = t._buildPdfArgs(ConfigCave::vide());
    EXPECT_EQ(args.filtres, QStringLiteral("Produit : ESSAI MVT Castel | Type : Entrées"));
    // With one type selected, the PDF arguments turn the type display off; the filter text already
    // names it.
    EXPECT_FALSE(args.afficherType);
    EXPECT_EQ(args.nbEntrees, 2);
    t._setType(QStringLiteral("entree"));
    attendre();
    EXPECT_EQ(t.mouvements().size(), 8);
    EXPECT_FALSE(t.type().has_value());

    // No adjustment is ever written: nothing listed, no PDF.
    t._setType(QStringLiteral("ajustement"));
    attendre();
    EXPECT_EQ(t.texteVide(), QStringLiteral("Aucun mouvement"));
    EXPECT_TRUE(t.texteFooter().isEmpty());
    EXPECT_FALSE(t.boutonsPdfActifs());

    // Reset clears the type with the product.
    t._resetFiltres();
    attendre();
    EXPECT_FALSE(t.type().has_value());
    EXPECT_FALSE(t.resetVisible());
    EXPECT_EQ(t._buildPdfArgs(ConfigCave::vide()).filtres, QStringLiteral("Tous les mouvements"));
    // A type alone shows no reset.
    t._setType(QStringLiteral("sortie"));
    attendre();
    EXPECT_FALSE(t.resetVisible());
}

TEST_F(OngletMouvements, PeriodeInclusiveEtBornesInversees)
{
    MouvementsTab& t = ouvrir(db);
    const QDate aujourdhui = Horloge::aujourdhui();
    t._setProduit(b);
    attendre();
    EXPECT_EQ(t.mouvements().size(), 1);
    t._setDebut(aujourdhui.addDays(-30));
    attendre();
    EXPECT_TRUE(t.mouvements().isEmpty());
    // The sale lies on this very day. With a start at -30 it was left out, with -40 it is back, so
    // the start day belongs to the period.
    t._setDebut(aujourdhui.addDays(-40));
    attendre();
    EXPECT_EQ(t.mouvements().size(), 1);
    // "Depuis le " and a dd/MM/yyyy date take 10 characters each, so left(20) drops the product
    // part that follows.
    EXPECT_EQ(t._buildPdfArgs(ConfigCave::vide()).filtres.left(20), QStringLiteral("Depuis le ") + aujourdhui.addDays(-40).toString("dd/MM/yyyy"));

    // "From" after "to" selects nothing.
    t._setProduit(a);
    t._setDebut(aujourdhui);
    t._setFin(aujourdhui.addDays(-1));
    attendre();
    EXPECT_EQ(t.texteVide(), QStringLiteral("Aucun mouvement"));
    t._setDebut(std::nullopt);
    t._setFin(aujourdhui);
    attendre();
    // The eight movements carry today's time of day. An end date read as midnight would lose them,
    // so the end day counts in full.
    EXPECT_EQ(t.mouvements().size(), 8);
    EXPECT_EQ(t._buildPdfArgs(ConfigCave::vide()).filtres,
              QStringLiteral("Jusqu'au ") + aujourdhui.toString("dd/MM/yyyy") + QStringLiteral(" | Produit : ESSAI MVT Castel"));
}

// "Du" and "Au" read so while unset. The calendar of "Du" opens 30 days back and offers up to
// tomorrow; the day taken there reloads the list; the reset empties both fields again.
TEST_F(OngletMouvements, JoursPrisDansLeCalendrier)
{
    MouvementsTab& t = ouvrir(db);
    const QDate aujourdhui = Horloge::aujourdhui();
    t._setProduit(b);
    attendre();
    EXPECT_EQ(t.champDu()->text(), QStringLiteral("Du"));
    EXPECT_EQ(t.champAu()->text(), QStringLiteral("Au"));
    // Taken before the calendar opens. Waiting for the counter to pass this value proves that a
    // new load was applied, where attendre() alone could return before that load had started.
    const int avant = t.chargementsAppliques();
    t._pickDate(true);
    QCalendarWidget* calendrier = t.champDu()->calendarWidget();
    ATTENDRE(calendrier->isVisible());
    EXPECT_EQ(calendrier->selectedDate(), aujourdhui.addDays(-30));
    EXPECT_EQ(calendrier->maximumDate(), aujourdhui.addDays(1));
    // The key goes to the table inside the calendar, where Return confirms the day already
    // selected.
    QTest::keyClick(calendrier->findChild<QTableView*>(), Qt::Key_Return);
    ATTENDRE(t.chargementsAppliques() > avant);
    attendre();
    EXPECT_EQ(t.champDu()->text(), aujourdhui.addDays(-30).toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(t.mouvements().isEmpty()); // the sale of 40 days ago is before it
    EXPECT_TRUE(t.resetVisible());
    t._resetFiltres();
    attendre();
    EXPECT_EQ(t.champDu()->text(), QStringLiteral("Du"));
    EXPECT_FALSE(t.resetVisible());
}

TEST_F(OngletMouvements, SeulLeDernierChargementCompte)
{
    MouvementsTab& t = ouvrir(db);
    const int avant = t.chargementsAppliques();
    // No wait between the three calls, so the later ones arrive while the earlier loads are still
    // pending.
    t._setProduit(a);
    t._setType(QStringLiteral("sortie"));
    t._setType(QStringLiteral("defectueux"));
    attendre();
    EXPECT_EQ(types(), (QStringList{"defectueux", "defectueux", "defectueux"}));
    // The two older loads were dropped.
    QTest::qWait(200);
    // The 200 ms give a late result time to arrive. If it were applied, the counter would stand
    // above avant + 1.
    EXPECT_EQ(t.chargementsAppliques(), avant + 1);
}

TEST_F(OngletMouvements, EchecDeChargementAffiche)
{
    DatabaseServiceTest horsLigne; // never connected
    MouvementsTab& t = ouvrir(horsLigne);
    EXPECT_TRUE(t.echec());
    // An empty list after a failure must not read as a product without movements, so the empty
    // text stays blank and the failure widget shows instead.
    EXPECT_EQ(t.texteVide(), QString()); // not "Aucun mouvement"
    ASSERT_NE(t.findChild<EchecChargement*>(), nullptr);
    EXPECT_TRUE(t.findChild<EchecChargement*>()->isVisibleTo(&t));
    EXPECT_FALSE(t.boutonsPdfActifs());
    capturer(&t, "mouvements_onglet_echec");
}

TEST_F(OngletMouvements, DispositionsParLargeur)
{
    MouvementsTab& t = ouvrir(db);
    t._setProduit(a);
    attendre();
    struct Cas {
        int largeur;
        bool filtresUneLigne;
        bool footerUneLigne;
    };
    // The filters fit on one line at 700 and wrap at 690, while the footer still fits at 690 and
    // has wrapped at 480. Product a fills the footer with its total and four badges, so other rows
    // could move the footer's limit.
    for (const Cas& c : {Cas{900, true, true}, Cas{700, true, true}, Cas{690, false, true}, Cas{480, false, false}}) {
        t.resize(c.largeur, 640);
        QCoreApplication::processEvents();
        EXPECT_EQ(t.filtresSurUneLigne(), c.filtresUneLigne) << c.largeur;
        EXPECT_EQ(t.footerSurUneLigne(), c.footerUneLigne) << c.largeur;
        capturer(&t, QStringLiteral("mouvements_onglet_%1").arg(c.largeur));
    }
}

} // namespace
