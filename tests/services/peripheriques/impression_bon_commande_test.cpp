/*
 * Runs real queue passes against a database and checks what reaches a fake printer. The fixture
 * swaps only the printer bridge in the process-wide print composition, so PDFs are still built by
 * the document layer and then recorded in memory. A test inserts rows and queues jobs, calls
 * `passe()` to drain them synchronously, then reads the job columns and the recorded PDFs. The
 * saved composition must go back in place afterwards, since it outlives the fixture.
 */
#include "services/peripheriques/file_impression_support.h"
#include "services/peripheriques/impression_auto_support.h"

#include "core/utils/preferences.h"
#include "documents/bon_commande_pdf.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "main/impression_documents.h"
#include "services/base/auth_service.h"
#include "support/pdf_outils.h"

namespace {

// The automatic printing of a queued purchase order through the document layer, on a fake
// system printer.
class ImpressionBonCommandeBd : public FileImpressionBd {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the SQL and both services below need its
        // connection.
        FileImpressionBd::SetUp();
        sql("DELETE FROM approvisionnements WHERE notes = 'ESSAI FILE BC'"); // a run stopped midway
        auth = std::make_unique<AuthService>(*db);
        service = std::make_unique<ImpressionAutoService>(*auth, *db);
        // Saved before the swap; the copy keeps every other entry, and only `pont` changes.
        ancienne = TicketPrinterService::composition();
        CompositionImpression c = ancienne;
        c.pont = pont;
        TicketPrinterService::composer(c);
        Preferences::ecrire(QStringLiteral("tp_facture_secondaire"), QStringLiteral("Bureau"));
        Preferences::ecrire(QStringLiteral("tp_facture_secondaire_format"), QStringLiteral("A4"));
        TicketPrinterService::viderCache();
        service->composer(imprimantesFileImpressionSysteme());
    }
    void TearDown() override
    {
        // The service was built on `*auth` and `*db`, so it is destroyed before either of them
        // goes away.
        service.reset();
        auth.reset();
        TicketPrinterService::composer(ancienne);
        TicketPrinterService::viderCache();
        if (root) sql("DELETE FROM approvisionnements WHERE notes = 'ESSAI FILE BC'");
        FileImpressionBd::TearDown();
    }

    // Waits out any pass already under way, then blocks on the future of a new one, so the
    // assertions that follow see finished jobs.
    void passe()
    {
        ATTENDRE_FILE(!service->busy());
        service->verifierMaintenant().waitForFinished();
    }

    // An order of 2 × 1 000 and 4 × 250 stored at 3 000, without supplier.
    int commande()
    {
        // The `notes` text is the marker both cleanups delete by; an order stored without it would
        // stay in the database. The total matches the lines: 2000 + 1000 = 3000.
        const int a = inserer("INSERT INTO approvisionnements (statut, notes, montant_total) "
                              "VALUES ('en_attente', 'ESSAI FILE BC', 3000)",
                              {});
        sql("INSERT INTO lignes_approvisionnement (appro_id, quantite, prix_unitaire, montant) VALUES "
            "(:a, 2, 1000, 2000), (:a, 4, 250, 1000)",
            {{"a", a}});
        return a;
    }

    std::shared_ptr<PontFaux> pont = std::make_shared<PontFaux>();
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<ImpressionAutoService> service;
    CompositionImpression ancienne;
};

} // namespace

// A queued order prints on the secondary-invoice printer under its own job name, and the
// documents queued after it print in the same pass; a gone order is abandoned with its message.
TEST_F(ImpressionBonCommandeBd, BonDeCommandeImprimeSansRetenirLaSuite)
{
    const int a = commande();
    const int f = folio({{"statut", "ferme"}, {"montant_total", 1000}, {"montant_paye", 1000}});
    ligneFolio(f, std::nullopt, 1, 1, 1000, QStringLiteral("Bière"));
    // The last argument falls 30, 25, 10, and the order is expected out first, with the missing
    // one between the two printable jobs.
    const int bon = job(TypesImpression::bonCommande, a, std::nullopt, 30);
    const int disparu = job(TypesImpression::bonCommande, 999993, std::nullopt, 25);
    const int facture = job(TypesImpression::factureA4A5, f, std::nullopt, 10);
    passe();

    EXPECT_TRUE(imprime(bon)) << colonne(bon, "erreur").toStdString();
    EXPECT_EQ(colonne(disparu, "erreur"), QStringLiteral("Bon de commande introuvable (N°999993)"));
    EXPECT_NE(colonne(disparu, "abandonne_at"), QStringLiteral("∅"));
    EXPECT_TRUE(imprime(facture)) << colonne(facture, "erreur").toStdString();
    // Held to the end of the test: `imprimerPdf` takes the same mutex, so no further pass may be
    // run below this point.
    QMutexLocker l(&pont->verrou);
    // Three jobs but two PDFs, as the missing order fails before the printer. The assertion stops
    // the test before the indexing below.
    ASSERT_EQ(pont->travaux.size(), 2);
    EXPECT_EQ(pont->travaux[0].imprimante, QStringLiteral("Bureau"));
    EXPECT_EQ(pont->travaux[0].titre, QStringLiteral("TARMELON - Bon de commande"));
    EXPECT_EQ(pont->travaux[1].titre, QStringLiteral("TARMELON - Facture"));

    const QString chemin = pdf_outils::sauver(pont->travaux[0].pdf, QStringLiteral("file_impression_bon_commande"));
    const QString t = pdf_outils::texte(chemin);
    EXPECT_TRUE(t.contains(BonCommandePdf::numero(a))) << qPrintable(t);
    // Counts order lines, not units: quantities 2 and 4 give 2 articles, not 6.
    EXPECT_TRUE(t.contains(QStringLiteral("TOTAUX (2 articles)")));
    EXPECT_TRUE(t.contains(QStringLiteral("3 000")));
    EXPECT_TRUE(t.contains(QStringLiteral("Sans fournisseur")));
}
