/*
 * Feeds one record to the ESC/POS ticket generator and to the two PDF generators, then compares
 * how the same figure is written in each output. ESC/POS bytes go through the decoder to become
 * text lines, while PDFs are saved and their text extracted. One test covers the discount
 * percentage of a sale, the other the cash gap of a closing. Expected strings are written out in
 * the case tables, so outputs that agreed on a wrong figure would still fail.
 */
#include "core/pdf/polices_pdf.h"
#include "documents/arret_caisse_document.h"
#include "documents/arret_caisse_ticket_pdf.h"
#include "documents/escpos_decodeur.h"
#include "documents/recu_vente_pdf.h"
#include "documents/recu_vente_ticket_pdf.h"
#include "documents/tickets_escpos.h"
#include "documents/tickets_support.h"
#include "models/arret_caisse_ticket_data.h"
#include "models/arret_historique.h"
#include "support/pdf_outils.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

// The same figure printed by the ESC/POS ticket and by the PDFs of one record reads the same.

using namespace DocumentsPdf;

namespace {

// Returns the first group of each match, in the order of the text. Comparing the whole list
// therefore checks the number of matches and their order as well as the values. The pattern needs
// a capturing group, and any other group in it should be non-capturing.
QStringList captures(const QString& texte, const QRegularExpression& motif)
{
    QStringList trouves;
    for (auto it = motif.globalMatch(texte); it.hasNext();) trouves << it.next().captured(1);
    return trouves;
}

} // namespace

// The discount's percentage is rounded to the tenth before its decimal is dropped: on every
// document 9.96 and 10.04 read "10", 33.35 reads "33.4".
TEST(DocumentsJumeaux, RemiseAuDixiemeSurChaqueDocument)
{
    // The percentage is the discount over the price before discount, that is discount plus net:
    // 996 / 10000 = 9.96 and 1004 / 10000 = 10.04, both 10.0 at the tenth, and 667 / 2000 = 33.35,
    // printed 33.4.
    const struct {
        double remise, net;
        const char* pct;
    } cas[] = {{996, 9004, "10"}, {1004, 8996, "10"}, {667, 1333, "33.4"}};
    for (const auto& c : cas) {
        RecuVenteData d = venteTest();
        d.netAPayer = c.net;
        d.remiseMontant = c.remise;
        const QString nom = QStringLiteral("jumeaux_remise_%1").arg(c.remise);
        // Only %1 is a placeholder; the second percent sign stays in the text, giving "Remise
        // (10%) :".
        const QString attendu = QStringLiteral("Remise (%1%) :").arg(QLatin1String(c.pct));
        SCOPED_TRACE(attendu.toStdString());
        EXPECT_TRUE(decoderEscPos(TicketsEscPos::vente(d, {})).textes().join('\n').contains(attendu));
        EXPECT_TRUE(pdf_outils::texte(pdf_outils::sauver(
                                          genererVenteTicketPdf(d, {.pdfMargeMm = 5, .pdfMargeDroiteMm = 3,
                                                                          .piedTicket = QString()}),
                                          nom + QStringLiteral("_ticket")))
                        .contains(attendu));
        EXPECT_TRUE(pdf_outils::texte(pdf_outils::sauver(genererRecuPdf(d), nom + QStringLiteral("_facture")))
                        .contains(attendu));
    }
}

// A closing's gap is printed as stored, its centimes kept, and takes the sign of the amount
// printed: -0.4 prints "-0,40" on the PDFs and "(-0,40)" on the ESC/POS ticket, 0 "+0",
// never "(0)".
TEST(DocumentsJumeaux, EcartDeClotureSigneSelonLeMontantImprime)
{
    // The last case is below half a centime: -0.004 rounds to zero, so it must read "+0" although
    // the stored value is negative.
    const struct {
        double ecart;
        const char* signe;
    } cas[] = {{-0.4, "-0,40"}, {0, "+0"}, {0.6, "+0,60"}, {-0.6, "-0,60"}, {-0.004, "+0"}};
    for (const auto& c : cas) {
        ArretHistorique h;
        h.created_at = QDateTime(QDate(2026, 3, 5), QTime(20, 15));
        h.periode_debut = QDateTime(QDate(2026, 3, 4), QTime(20, 0));
        h.periode_fin = h.created_at;
        h.sys_especes = 5000;
        // The gap exists only as counted minus expected cash: for -0.4, 4999.6 against 5000.
        // Mobile and card amounts are left as the record initialises them, and their gap is
        // expected at "+0".
        h.cntEspeces = 5000 + c.ecart;
        // Converted once and shared by the three generators, so a difference between the outputs
        // can only come from the printing.
        const ArretCaisseTicketData d = arretCaisseTicketDataFromHistorique(h);
        const QString s = QString::fromLatin1(c.signe);
        const QString nom = QStringLiteral("jumeaux_ecart_%1").arg(c.ecart);
        SCOPED_TRACE(nom.toStdString());

        const QStringList escpos = decoderEscPos(TicketsEscPos::arretCaisse(d, boutiqueTest(), {})).textes();
        const QString compte = TicketsEscPos::_fmt(h.cntEspeces);
        // On a string list, contains() compares whole elements, so the complete trimmed line must
        // match, not just a part of it.
        EXPECT_TRUE(escpos.contains(QStringLiteral("Especes comptees : %1 (%2)").arg(compte, s)));
        // Cash is the only amount counted, so the total line repeats the cash figure and its gap.
        EXPECT_TRUE(escpos.contains(QStringLiteral("TOTAL (Esp+Mob+Carte) : %1 (%2)").arg(compte, s)));

        // Cash, mobile, card, total.
        const QStringList attendu = {s, QStringLiteral("+0"), QStringLiteral("+0"), s};
        const QString ticket = pdf_outils::texte(pdf_outils::sauver(
            genererArretCaisseTicketPdf(d, boutiqueTest(), {.piedTicket = QString()}), nom + "_ticket"));
        EXPECT_EQ(captures(ticket, QRegularExpression(QStringLiteral("Écart : (\\S+)"))), attendu);
        const QString page = pdf_outils::texte(pdf_outils::sauver(
            buildArretCaissePagePdf(d, boutiqueTest(), loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true),
                                    true),
            nom + "_page"));
        // Matches line by line, which needs the multiline option for ^ and $. The greedy .* runs
        // past the earlier columns, so the group holds the last word before the final FCFA, which
        // is the gap.
        EXPECT_EQ(captures(page, QRegularExpression(QStringLiteral("^(?:Espèces comptées|Mobile compté|Carte "
                                                                   "comptée|TOTAL \\(Esp\\+Mob\\+Carte\\)) .* (\\S+) "
                                                                   "FCFA$"),
                                                    QRegularExpression::MultilineOption)),
                  attendu);
    }
}
