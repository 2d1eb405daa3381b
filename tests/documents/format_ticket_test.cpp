#include "documents/format_ticket.h"

#include <gtest/gtest.h>

using namespace DocumentsPdf;

namespace {
constexpr double pt(double millimetres) { return millimetres * 72.0 / 25.4; }
} // namespace

// The page every ticket and its preview take from the printer settings: the roll's width from
// the exact paper setting, and which of the margins each kind of ticket reads.
TEST(FormatTicket, LargeurEtMargesSelonLeTicket)
{
    const TicketPrinterConfig etroit{.formatPapier = QStringLiteral("58"), .pdfMargeMm = 2, .pdfMargeDroiteMm = 7};
    const struct {
        const char* cas;
        TicketPrinterConfig reglages;
        MargesTicket marges;
        double largeurMm;
        QMarginsF attendues; // left, top, right, bottom, in points
    } cas[] = {
        {"vente par défaut", {}, MargesTicket::vente, 80, {pt(5), pt(5), pt(5), pt(5)}},
        {"vente, marge droite à part", etroit, MargesTicket::vente, 58, {pt(2), pt(2), pt(7), pt(2)}},
        {"avoir : la marge gauche partout", etroit, MargesTicket::avoir, 58, {pt(2), pt(2), pt(2), pt(2)}},
        {"arrêt : 10 pt quels que soient les réglages", etroit, MargesTicket::fixes, 58, {10, 10, 10, 10}},
        {"papier « 58 » exact seulement", {.formatPapier = QStringLiteral(" 58")}, MargesTicket::fixes, 80,
         {10, 10, 10, 10}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const FormatTicket f = formatTicket(c.reglages, c.marges);
        EXPECT_DOUBLE_EQ(f.largeurPt, pt(c.largeurMm));
        EXPECT_DOUBLE_EQ(f.margesPt.left(), c.attendues.left());
        EXPECT_DOUBLE_EQ(f.margesPt.top(), c.attendues.top());
        EXPECT_DOUBLE_EQ(f.margesPt.right(), c.attendues.right());
        EXPECT_DOUBLE_EQ(f.margesPt.bottom(), c.attendues.bottom());
    }
}
