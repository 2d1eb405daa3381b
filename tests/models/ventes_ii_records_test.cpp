/*
 * Checks the discount percentage of a receipt and the reading of an expense row, with its
 * fallbacks and the error raised for an unreadable id. The expense test fixes the Horloge clock,
 * because a row without a readable date takes the current time.
 */
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "models/depense.h"
#include "models/recu_vente_data.h"
#include "support/base_test.h"

#include <gtest/gtest.h>

namespace {

using Paires = QList<QPair<QString, ValeurTexte>>;

// Builds a cash receipt without lines in which only the net amount and the discount vary.
RecuVenteData recu(double net, double remise)
{
    return RecuVenteData(7, QStringLiteral("Client de passage"), {}, QDateTime(), {}, QStringLiteral("cash"), net,
                         remise, net, 0, 0, 0, true, net, 0, 0, ConfigCave::vide(), {});
}

// The discount is measured against the price before it, net + remise: 500 / (4500 + 500) is 10 %.
// With both at 0 the result is 0 rather than a division by zero.
TEST(RecuVenteData, PourcentageDeRemise)
{
    EXPECT_DOUBLE_EQ(recu(4500, 500).remisePct(), 10);
    EXPECT_DOUBLE_EQ(recu(0, 0).remisePct(), 0);
    EXPECT_DOUBLE_EQ(recu(0, 300).remisePct(), 100);
    const RecuVenteData r = recu(4500, 500);
    EXPECT_EQ(r.folioId, 7);
    EXPECT_TRUE(r.clientPassage);
    EXPECT_DOUBLE_EQ(r.especes, 4500);
}

TEST(Depense, LitUneLigneDeDepenses)
{
    Horloge::fixer(QDateTime(QDate(2026, 3, 12), QTime(8, 0)));
    const Depense d = Depense::fromJson(LigneSql::depuis(Paires{
        {QStringLiteral("id"), QStringLiteral("3")},
        {QStringLiteral("date"), QStringLiteral("2026-03-10")},
        {QStringLiteral("description"), QStringLiteral("Glace")},
        {QStringLiteral("type"), std::nullopt},
        {QStringLiteral("montant"), QStringLiteral("abc")},
        {QStringLiteral("cree_par"), QStringLiteral("x")},
    }));
    EXPECT_EQ(d.id, 3);
    EXPECT_EQ(d.date.date(), QDate(2026, 3, 10));
    EXPECT_EQ(d.type, "caisse");
    EXPECT_TRUE(d.estCaisse());
    EXPECT_DOUBLE_EQ(d.montant, 0);
    // The author is an optional id, so "x" gives none, while the unreadable amount above gives 0.
    EXPECT_FALSE(d.cree_par.has_value());
    EXPECT_EQ(d.categorie, "");

    const Depense sansDate = Depense::fromJson(LigneSql::depuis(Paires{
        {QStringLiteral("id"), QStringLiteral("4")}, {QStringLiteral("date"), QStringLiteral("hier")},
        {QStringLiteral("type"), QStringLiteral("comptable")}, {QStringLiteral("cree_par"), QStringLiteral("12")}}));
    EXPECT_EQ(sansDate.date, QDateTime(QDate(2026, 3, 12), QTime(8, 0)));
    EXPECT_FALSE(sansDate.estCaisse());
    EXPECT_EQ(sansDate.cree_par, 12);
    Horloge::reinitialiser();

    // The id has no fallback: an unreadable one throws.
    EXPECT_THROW(Depense::fromJson(LigneSql::depuis(Paires{{QStringLiteral("id"), QStringLiteral("x")}})), Erreur);
}

} // namespace
