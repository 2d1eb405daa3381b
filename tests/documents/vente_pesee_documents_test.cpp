// The documents of a stored sale print what its rows keep: a sale of weighed goods, half-franc
// prices and change with centimes, recorded by the sale service, read back as the reprint
// reads it, then printed as its invoice, its ticket PDF and its ESC/POS ticket.

#include "services/vente/ventes_support.h"

#include "documents/escpos_decodeur.h"
#include "documents/recu_vente_pdf.h"
#include "documents/recu_vente_ticket_pdf.h"
#include "documents/tickets_escpos.h"
#include "documents/tickets_support.h"
#include "services/vente/historique_vente_service.h"
#include "services/vente/vente_service.h"
#include "support/pdf_outils.h"

namespace {

class VentePeseeDocumentsBd : public VentesBd {};

// Each printed line is quantity × price = amount with the very numbers of its row, the totals
// and the change to the centime: 0.3333 kg at 150 000 is "0,3333 × 150 000,00 = 49 995,00",
// 0.5 at 1 234.50 is 617.25, 999 999.99 is not "1 000 000"; a pack line whose packs are whole
// prints by the pack, 7 units entered by the pack of 12 by the unit (7/12 of a pack printed at
// four decimals would not give its amount).
TEST_F(VentePeseeDocumentsBd, FactureEtTicketImprimentLesMontantsStockes)
{
    const int fromage = produit("Fromage", 100);
    const int jus = produit("Jus", 100);
    const int champagne = produit("Champagne", 100);
    const int eau = produit("Eau", 100);
    sql("UPDATE tarifs SET qte_par_colis = 12 WHERE id = :id", {{"id", eau}});

    VenteService::DonneesVente v;
    v.lignes = {ligne(fromage, 0.3333, 150000), ligne(jus, 0.5, 1234.5), ligne(champagne, 1, 999999.99),
                ligne(eau, 24, 500, true), ligne(eau, 7, 500, true)};
    v.montantEspeces = 1087843.89;
    v.montantRecu = 1087843.89;
    const std::optional<int> id = VenteService(*db).saveVente(v);
    ASSERT_TRUE(id.has_value());

    // What is stored.
    EXPECT_EQ(lignes("SELECT quantite, prix_unitaire, montant FROM folio_lignes WHERE folio_id = :f ORDER BY id",
                     {{"f", *id}}),
              (QStringList{"0.3333|150000.00|49995.00", "0.5000|1234.50|617.25", "1.0000|999999.99|999999.99",
                           "24.0000|500.00|12000.00", "7.0000|500.00|3500.00"}));
    EXPECT_EQ(lignes("SELECT montant_total, montant_paye FROM folios WHERE id = :f", {{"f", *id}}),
              QStringList{"1066112.24|1087843.89"});

    ConfigCave config = boutiqueTest();
    const std::optional<RecuVenteData> recu =
        HistoriqueVenteService(*db).getRecuPourReimpression(*id, config, QStringLiteral("Secours"));
    ASSERT_TRUE(recu.has_value());
    EXPECT_DOUBLE_EQ(recu->montantRendu, 21731.65);

    // The invoice.
    const QString facture = pdf_outils::sauver(DocumentsPdf::genererRecuPdf(*recu), QStringLiteral("vente_pesee_facture"));
    pdf_outils::rendre(facture, 1, 100);
    const QString f = pdf_outils::texte(facture);
    for (const char* attendu :
         {"ESSAI VENTE Fromage 0,3333 Unité 150 000,00 49 995,00", "ESSAI VENTE Jus 0,5 Unité 1 234,50 617,25",
          "ESSAI VENTE Champagne 1 Unité 999 999,99 999 999,99", "ESSAI VENTE Eau 2 Lot 12 6 000,00 12 000,00",
          "ESSAI VENTE Eau 7 Unité 500,00 3 500,00", "Net à payer : 1 066 112,24 FCFA",
          "Mt Payé : 1 087 843,89 FCFA", "Mt Rendu : 21 731,65 FCFA", "Réglé par : Espèces 1 066 112,24"})
        EXPECT_TRUE(f.contains(QString::fromUtf8(attendu))) << attendu << "\n" << f.toStdString();

    // The ticket's PDF.
    const QString ticket = pdf_outils::sauver(
        DocumentsPdf::genererVenteTicketPdf(*recu, {.pdfMargeMm = 5, .pdfMargeDroiteMm = 3, .piedTicket = QString()}),
        QStringLiteral("vente_pesee_ticket"));
    pdf_outils::rendre(ticket, 1, 150);
    const QString t = pdf_outils::texte(ticket);
    for (const char* attendu :
         {"150 000 x 0,3333 49 995", "1 234,50 x 0,5 617,25", "999 999,99 x 1 999 999,99",
          "6 000 x 2 (lot 12) 12 000", "500 x 7 3 500", "21 731,65 FCFA", "1 066 112,24 FCFA"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu << "\n" << t.toStdString();

    // The ESC/POS ticket.
    const QString escpos = decoderEscPos(TicketsEscPos::vente(*recu, {})).textes().join(QLatin1Char('\n'));
    for (const char* attendu : {"150 000 x 0,3333", "= 49 995", "1 234,50 x 0,5", "= 617,25", "999 999,99 x 1",
                                "= 999 999,99", "6 000 x 2 (lot 12)", "= 12 000", "500 x 7", "= 3 500",
                                "21 731,65 FCFA", "1 066 112,24 FCFA"})
        EXPECT_TRUE(escpos.contains(QString::fromUtf8(attendu))) << attendu << "\n" << escpos.toStdString();
    EXPECT_FALSE(escpos.contains(QStringLiteral("21 732")));
}

} // namespace
