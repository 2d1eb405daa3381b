/*
 * Checks, without a database, the rules that decide which stocks may start a new inventory and
 * what the user is told about it. Small inventories built in memory go through the functions that
 * find the occupied stocks, the partner of a combined count and the texts. The creation dialog is
 * then opened for several combinations of occupied stocks, to compare its preselected choice, its
 * enabled buttons and its warning.
 */
#include "screens/stock/onglets/commandes_inventaire.h"
#include "screens/ecrans_support.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// By default the inventory is in progress and belongs to no group; closed or grouped ones say so.
StockInventaire inv(int id, const QString& origine, const QString& statut = QStringLiteral("en_cours"),
                    std::optional<int> groupe = {})
{
    StockInventaire i;
    i.id = id;
    i.origine_stock = origine;
    i.statut = statut;
    i.groupe_id = groupe;
    return i;
}

} // namespace

TEST(CommandesInventaire, OccupationPartenaireEtTextes)
{
    using namespace commandes_inventaire;
    const QList<StockInventaire> liste = {inv(1, "boutique", "cloture"), inv(2, "magasin", "en_cours", 5),
                                          inv(3, "boutique", "en_cours", 5), inv(4, "boutique", "en_cours", 9)};
    // Inventory 1 is closed and does not occupy its stock. The shop is taken by 3 and 4, the
    // warehouse by 2.
    const Occupation o = occupation(liste);
    EXPECT_TRUE(o.boutique && o.magasin);
    EXPECT_FALSE(occupation({inv(1, "boutique", "cloture")}).boutique);
    // Partners share a group and are both in progress: 2 and 3 carry group 5, so each finds the
    // other.
    EXPECT_EQ(partenaire(liste, liste.at(2))->id, 2);
    EXPECT_EQ(partenaire(liste, liste.at(1))->id, 3);
    EXPECT_FALSE(partenaire(liste, liste.at(3))); // its partner is not among the loaded ones
    EXPECT_FALSE(partenaire(liste, liste.at(0)));

    // Zero takes the singular, as French does; the plural starts at 2.
    EXPECT_EQ(texteCloture(0), QStringLiteral("0 article saisi.\nLes écarts seront appliqués au stock."));
    EXPECT_EQ(texteCloture(1), QStringLiteral("1 article saisi.\nLes écarts seront appliqués au stock."));
    EXPECT_EQ(texteCloture(2), QStringLiteral("2 articles saisis.\nLes écarts seront appliqués au stock."));
    EXPECT_EQ(avertissement({true, true}), QStringLiteral("Boutique et Magasin ont déjà un inventaire en cours."));
    EXPECT_EQ(avertissement({false, true}), QStringLiteral("Magasin a déjà un inventaire en cours."));
    EXPECT_EQ(avertissement({}), QString());
}

TEST(CommandesInventaire, DialogueDeCreationSelonLesStocksOccupes)
{
    // A row gives the warehouse setting and the occupied stocks, then the expected choice, the
    // enabled state of the three buttons and the warning, null when none is expected.
    const struct {
        bool magasinActif, boutique, magasin;
        const char* choix;
        bool actifs[3];
        const char* avertissement;
    } cas[] = {
        {false, false, false, "boutique", {}, nullptr},
        {true, false, false, "boutique", {true, true, true}, nullptr},
        {true, true, false, "magasin", {false, true, false}, "Boutique a déjà un inventaire en cours."},
        {true, false, true, "boutique", {true, false, false}, "Magasin a déjà un inventaire en cours."},
    };
    int n = 0;
    for (const auto& c : cas) {
        DialogueNouvelInventaire d(c.magasinActif, {c.boutique, c.magasin});
        d.show();
        EXPECT_EQ(d.choix(), QString::fromLatin1(c.choix));
        if (!c.magasinActif) {
            // With the warehouse off there is nothing to choose, so no button group exists and the
            // choice stays on the shop.
            EXPECT_EQ(d.segments(), nullptr);
        } else {
            const auto boutons = d.segments()->buttons();
            ASSERT_EQ(boutons.size(), 3);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(boutons.at(i)->isEnabled(), c.actifs[i]) << n << ' ' << i;
            // A missing label and an empty one are treated alike.
            EXPECT_EQ(d.avertissementLabel() ? d.avertissementLabel()->text() : QString(),
                      c.avertissement ? QString::fromUtf8(c.avertissement) : QString());
            // The third button, the combined count, needs both stocks free, so it is clicked just
            // in that case.
            if (c.actifs[2]) {
                boutons.at(2)->click();
                EXPECT_EQ(d.choix(), QStringLiteral("combine"));
            }
        }
        capturer(&d, QStringLiteral("nouvel_inventaire_%1").arg(n++));
    }
}
