/*
 * Checks the small text helpers of the inventory documents without building a PDF: how dates,
 * quantities and amounts are written, and how the lines of a shop and a warehouse inventory are
 * paired by product.
 */
#include "core/utils/formatters.h"
#include "documents/inventaire_textes.h"

#include <gtest/gtest.h>

namespace T = TextesInventaire;

namespace {

// Line id and product id are given apart, so a test can tell which line was kept for a product.
StockInventaireLigne ligne(int id, int produit, const QString& nom)
{
    StockInventaireLigne l;
    l.id = id;
    l.produit_id = produit;
    l.produit_nom = nom;
    return l;
}

} // namespace

// A half is rounded away from zero, so 1234.5 becomes 1 235 and -2.5 becomes -3, and the sign is
// chosen after rounding: -0.4 gives +0. A text that is not a date comes back unchanged.
TEST(TextesInventaire, DatesQuantitesEtMontants)
{
    const QString nbsp = QStringLiteral("\u00A0");
    const struct {
        QString obtenu, attendu;
    } cas[] = {
        {T::date(QStringLiteral("2024-05-03")), QStringLiteral("03/05/2024 00:00")},
        {T::date(QStringLiteral("2024-05-03 14:07:09")), QStringLiteral("03/05/2024 14:07")},
        {T::date(QStringLiteral("2024-05-03T14:07:09")), QStringLiteral("03/05/2024 14:07")},
        {T::date(QString()), QString()},
        {T::date(QStringLiteral("hier soir")), QStringLiteral("hier soir")},
        {Formatters::quantiteDeuxDecimales(12), QStringLiteral("12")},
        {Formatters::quantiteDeuxDecimales(-3), QStringLiteral("-3")},
        {Formatters::quantiteDeuxDecimales(10.5), QStringLiteral("10.50")},
        {Formatters::quantiteDeuxDecimales(-0.25), QStringLiteral("-0.25")},
        {T::quantiteSignee(0), QStringLiteral("+0")},
        {T::quantiteSignee(1.5), QStringLiteral("+1.50")},
        {T::quantiteSignee(-1.5), QStringLiteral("-1.50")},
        {T::montant(1234.5), QStringLiteral("1") + nbsp + QStringLiteral("235")},
        {T::montant(-2.5), QStringLiteral("-3")},
        {T::montant(999.49), QStringLiteral("999")},
        {T::montantSigne(0), QStringLiteral("+0")},
        {T::montantSigne(-0.4), QStringLiteral("+0")},
        {T::montantSigne(-1500), QStringLiteral("-1") + nbsp + QStringLiteral("500")},
        {T::montantSigne(2.5), QStringLiteral("+3")},
    };
    for (const auto& c : cas) EXPECT_EQ(c.obtenu, c.attendu);
}

TEST(TextesInventaire, FusionDesLignesParProduit)
{
    StockInventaire b, m;
    b.lignes = {ligne(1, 10, QStringLiteral("Bière")), ligne(2, 20, QStringLiteral("Jus")), ligne(3, 30, QStringLiteral("Eau"))};
    // Warehouse side in another order, product 20 missing, product 30 twice (the later wins),
    // product 40 only there.
    m.lignes = {ligne(11, 30, QStringLiteral("Eau ancienne")), ligne(12, 10, QStringLiteral("Bière")),
                ligne(13, 30, QStringLiteral("Eau")), ligne(14, 40, QStringLiteral("Vin"))};
    const QList<PaireLignesInventaire> paires = fusionnerLignes(b, m);
    ASSERT_EQ(paires.size(), 2);
    EXPECT_EQ(paires[0].b.id, 1);
    EXPECT_EQ(paires[0].m.id, 12);
    EXPECT_EQ(paires[1].b.id, 3);
    EXPECT_EQ(paires[1].m.id, 13);
    EXPECT_TRUE(fusionnerLignes(b, StockInventaire{}).isEmpty());
}
