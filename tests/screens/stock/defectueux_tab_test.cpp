/*
 * Checks how stock movements of defective goods are grouped into withdrawals, then how the tab
 * lists, searches and details them. Movements first pass through a period filter, then through a
 * grouping step that also applies the search text, and each resulting operation gives its reason,
 * product count and value. The clock is fixed for all the tests, because the initial period is
 * counted back from the current time. The last two tests use the tab itself, with its selection,
 * its footer, its layout by width and its calendar fields.
 */
#include "screens/stock/onglets/defectueux_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "screens/ecrans_support.h"
#include "screens/shared/champ_date.h"
#include "support/attente.h"

#include <QCalendarWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The time of day matters: the initial period starts 30 days earlier at this same hour, on 1 March
// at 15:30, not at midnight.
const QDateTime maintenant(QDate(2026, 3, 31), QTime(15, 30));

// Builds one movement as the database would give it, with its date as text. Without a withdrawal
// id the movement stands alone. Without a stored price its value is worked out from the product's
// purchase price.
StockMouvement retrait(int id, std::optional<int> retraitId, int produitId, const QString& nom, double quantite,
                       const QString& motif, const QDateTime& quand, std::optional<double> prix = std::nullopt)
{
    StockMouvement m;
    m.id = id;
    m.retrait_id = retraitId;
    m.produit_id = produitId;
    m.produit_nom = nom;
    m.type = QStringLiteral("defectueux");
    m.quantite = quantite;
    m.motif = motif;
    m.prix_unitaire_retrait = prix;
    m.created_at = quand.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m.user_nom = QStringLiteral("Awa");
    return m;
}

// Current purchase prices, used when a movement carries no price of its own.
QList<StockProduit> produits()
{
    QList<StockProduit> p;
    for (const auto& [id, nom, prix] : {std::tuple{1, "Castel", 500.0}, std::tuple{2, "Flag", 450.0}, std::tuple{3, "Awoyo", 300.0}}) {
        StockProduit x;
        x.id = id;
        x.nom = QString::fromUtf8(nom);
        x.prix_achat = prix;
        p << x;
    }
    return p;
}

// Newest first, as the stock screen loads them.
QList<StockMouvement> mouvements()
{
    // The first three share withdrawal 7 and form one operation. The fourth has no withdrawal and
    // a stored price of 0. The last falls on 1 March at 14:30, one hour before the initial period
    // opens.
    return {retrait(10, 7, 1, "Castel", 2, "Casse", maintenant.addSecs(-3600)),
            retrait(11, 7, 2, "Flag", 1, "Périmé", maintenant.addSecs(-3600)),
            retrait(12, 7, 3, "Awoyo", 1, "Casse", maintenant.addSecs(-3600)),
            retrait(9, std::nullopt, 1, "Castel", 3, "", maintenant.addDays(-2), 0.0),
            retrait(8, 6, 2, "Flag", 4, "Casse", maintenant.addDays(-5)),
            retrait(7, 5, 3, "Awoyo", 1, "Casse", maintenant.addDays(-30).addSecs(-3600))};
}

// The clock is shared by the whole program, so it is released after each test and does not leak
// into others.
class RetraitsDefectueuxTest : public ::testing::Test {
protected:
    void SetUp() override { Horloge::fixer(maintenant); }
    void TearDown() override { Horloge::reinitialiser(); }
};

TEST_F(RetraitsDefectueuxTest, RegroupementMotifsValeursEtPeriode)
{
    const QList<OperationRetrait> ops =
        RetraitsDefectueux::operations(RetraitsDefectueux::periode(mouvements(), maintenant.addDays(-30), maintenant), {});
    // The withdrawal of 30 days ago (earlier in the day) is left out of the initial period.
    ASSERT_EQ(ops.size(), 3);
    struct Attendu {
        int id, nb;
        const char* motif;
        double valeur;
    };
    // Withdrawal 7 mixes two reasons, hence "Divers", and is worth 1000 + 450 + 300 = 1750. The
    // lone movement takes its own id 9, shows a dash for its empty reason, and its stored price of
    // 0 wins over the current 500. Withdrawal 6 is worth 4 × 450 = 1800.
    const QList<Attendu> attendus{{7, 3, "Divers", 2 * 500 + 450 + 300}, {9, 1, "—", 0}, {6, 1, "Casse", 4 * 450}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ops[i].id(), attendus[i].id) << i;
        EXPECT_EQ(ops[i].nbProduits(), attendus[i].nb) << i;
        EXPECT_EQ(ops[i].motifLabel(), QString::fromUtf8(attendus[i].motif)) << i;
        EXPECT_DOUBLE_EQ(ops[i].valeur(produits()), attendus[i].valeur) << i;
    }
    // Picking that day as "Du" (a midnight) takes it in; an earlier "Au" hides today's.
    const QDateTime jour(maintenant.date().addDays(-30), QTime(0, 0));
    // Starting at midnight on 1 March adds the movement of 14:30, so there are four operations
    // instead of three.
    EXPECT_EQ(RetraitsDefectueux::operations(RetraitsDefectueux::periode(mouvements(), jour, maintenant), {}).size(), 4);
    EXPECT_EQ(RetraitsDefectueux::operations(RetraitsDefectueux::periode(mouvements(), jour, maintenant.addDays(-1)), {}).size(), 3);
    // Search by product name, case ignored.
    const QList<OperationRetrait> flag =
        RetraitsDefectueux::operations(RetraitsDefectueux::periode(mouvements(), jour, maintenant), QStringLiteral("fLa"));
    // Flag is one of three products in withdrawal 7 and the sole one in 6; a single matching line
    // is enough for an operation to be kept.
    ASSERT_EQ(flag.size(), 2);
    EXPECT_EQ(flag[0].id(), 7);
    EXPECT_EQ(flag[1].id(), 6);
    // A product no longer listed and no stored price: 0.
    StockMouvement inconnu = retrait(1, std::nullopt, 99, "Ancien", 2, "", maintenant);
    EXPECT_EQ(OperationRetrait::montantLigne(inconnu, produits()), 0);
    // An unreadable date belongs to every period.
    inconnu.created_at = QStringLiteral("??");
    // The period here has no length at all, so the movement is kept because of its date and not by
    // chance.
    EXPECT_EQ(RetraitsDefectueux::periode({inconnu}, maintenant, maintenant).size(), 1);
}

TEST_F(RetraitsDefectueuxTest, OngletSelectionRechercheEtDispositions)
{
    AppTheme::appliquer(false);
    DefectueuxTab t(produits(), mouvements(), [] {});
    t.resize(1200, 700);
    t.show();
    ASSERT_EQ(t.liste()->rowCount(), 3);
    EXPECT_EQ(t.liste()->item(0, 1)->text(), QStringLiteral("Retrait 7"));
    // The footer separates its parts with a bar and takes both dates from the fixed clock.
    EXPECT_TRUE(t.texteFooter().startsWith(QStringLiteral("3 retrait(s)|Période : 01/03/2026 → 31/03/2026")));
    EXPECT_TRUE(t.texteDetail().contains(QStringLiteral("Cliquez sur un retrait")));
    t.selectionner(0);
    EXPECT_TRUE(t.texteDetail().contains(QStringLiteral("Retrait 7")));
    EXPECT_TRUE(t.texteDetail().contains(QStringLiteral("Awa")));
    EXPECT_TRUE(t.coteACote());
    capturer(&t, "retraits_defectueux_1200");

    // The search keeps the selection and narrows the footer.
    t.setRecherche(QStringLiteral("awoyo"));
    // Awoyo also appears in the withdrawal of 1 March, but that one is outside the initial period,
    // so one row remains.
    ASSERT_EQ(t.liste()->rowCount(), 1);
    // The selection is held by the operation's key and not by its row number, which changes as the
    // list is filtered.
    EXPECT_EQ(t.selection()->cle, QStringLiteral("r7"));
    EXPECT_EQ(t.liste()->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(t.texteFooter().startsWith(QStringLiteral("1 retrait(s)")));
    // Gone from the list, the selection still shows its lines.
    t.setRecherche(QStringLiteral("rien"));
    EXPECT_EQ(t.liste()->rowCount(), 0);
    EXPECT_TRUE(t.texteDetail().contains(QStringLiteral("Retrait 7")));
    t.setRecherche(QString());

    t.resize(800, 900);
    // Lets the resize reach the layout before it is read. At 800 pixels the list and the detail
    // are no longer side by side.
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.coteACote());
    capturer(&t, "retraits_defectueux_800");
}

// "Du" and "Au" are date fields: a day taken in the calendar is a midnight and its day is
// included; the calendar offers nothing after today.
TEST_F(RetraitsDefectueuxTest, JourPrisDansLeCalendrier)
{
    DefectueuxTab t(produits(), mouvements(), {});
    t.resize(1200, 700);
    t.show();
    ASSERT_EQ(t.liste()->rowCount(), 3);
    // The field shows the day alone, although the period behind it begins at 15:30.
    EXPECT_EQ(t.champDu()->text(), QStringLiteral("01/03/2026"));
    t.champAu()->ouvrirCalendrier();
    ATTENDRE(t.champAu()->calendarWidget()->isVisible());
    EXPECT_EQ(t.champAu()->calendarWidget()->maximumDate(), maintenant.date());
    // The key goes to the table inside the calendar, the widget that takes the keyboard. Escape
    // closes it without choosing a day.
    QTest::keyClick(t.champAu()->calendarWidget()->findChild<QTableView*>(), Qt::Key_Escape);
    ATTENDRE(!t.champAu()->calendarWidget()->isVisible());

    t.champDu()->ouvrirCalendrier();
    ATTENDRE(t.champDu()->calendarWidget()->isVisible());
    // Enter confirms the day already shown, 1 March. The date does not change, but its hour
    // becomes midnight, which lets in the movement of 14:30 and takes the list from 3 to 4.
    QTest::keyClick(t.champDu()->calendarWidget()->findChild<QTableView*>(), Qt::Key_Return);
    ATTENDRE_EGAL(t.liste()->rowCount(), 4);
    EXPECT_TRUE(t.texteFooter().startsWith(QStringLiteral("4 retrait(s)|Période : 01/03/2026 → 31/03/2026")));
}

} // namespace
