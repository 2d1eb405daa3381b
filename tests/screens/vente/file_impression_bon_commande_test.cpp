/*
 * Takes purchase-order jobs from the print queue screen to the document preview, using a real
 * database and fake printers and dialogs. The fixture builds the services, plugs in the fakes,
 * then opens the screen, whose loads and previews finish asynchronously, so the test waits on
 * conditions. One job points at an existing order and must open, print and save under its number;
 * the other points at an order that does not exist and must end in a message.
 */
#include "screens/ecrans_support.h"
#include "core/utils/pool_attente.h"
#include "services/peripheriques/file_impression_support.h"
#include "services/peripheriques/impression_auto_support.h"
#include "screens/shared/impression_support.h"

#include "documents/bon_commande_pdf.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/snack_bar.h"
#include "screens/vente/file_impression_screen.h"

#include <QDialog>
#include <QPdfDocument>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

class ApercuBonCommandeEcranBd : public FileImpressionBd {
protected:
    void SetUp() override
    {
        FileImpressionBd::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // here before the database is used.
        if (HasFatalFailure()) return;
        sql("DELETE FROM approvisionnements WHERE notes = 'ESSAI APERCU BC'"); // left by a stopped run
        services = std::make_unique<ServicesEcranTest>(*db);
        services->impression.composer(imprimantesFausses(faux, pont));
        // This is set outside the fixture object, so TearDown has to put it back to null.
        composerDialoguesDocument(dialogues);
    }
    // The screen goes first, then the running tasks are awaited, and the services they use are
    // freed last.
    void TearDown() override
    {
        composerDialoguesDocument(nullptr);
        ecran.reset();
        attendreFinTaches(10000);
        services.reset();
        if (root) sql("DELETE FROM approvisionnements WHERE notes = 'ESSAI APERCU BC'");
        FileImpressionBd::TearDown();
    }

    void ouvrir()
    {
        ecran = std::make_unique<FileImpressionScreen>(services->services);
        ecran->resize(900, 700);
        ecran->show();
        ATTENDRE_FILE(!ecran->enChargement());
    }
    // The documents tab's row of `documentId`, its print question, then "Aperçu".
    void apercu(int documentId)
    {
        auto* onglets = ecran->findChild<QTabWidget*>(QStringLiteral("onglets"));
        onglets->setCurrentIndex(1);
        QTableWidget* table = onglets->widget(1)->findChild<QTableWidget*>(QStringLiteral("liste"));
        int ligne = -1;
        // The space after the number matters: "N°12 " does not match the row of "N°123 — …". Rows
        // with no item in column 1 are read from column 0.
        for (int r = 0; r < table->rowCount() && ligne < 0; ++r)
            if (QTableWidgetItem* i = table->item(r, 1) ? table->item(r, 1) : table->item(r, 0))
                if (i->text().startsWith(QStringLiteral("N°%1 ").arg(documentId))) ligne = r;
        ASSERT_GE(ligne, 0);
        // Emitting the signal directly avoids depending on mouse coordinates. Column 3 is the
        // print action, and its question must exist as soon as the call returns, since nothing
        // waits for it.
        table->cellClicked(ligne, 3);
        auto* question = ecran->findChild<QDialog*>(QStringLiteral("dialogueImpression"));
        ASSERT_TRUE(question);
        question->findChild<QPushButton*>(QStringLiteral("apercu"))->click();
    }
    QString snack()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }

    std::shared_ptr<ImprimantesFausses> faux = std::make_shared<ImprimantesFausses>();
    std::shared_ptr<PontFaux> pont = std::make_shared<PontFaux>();
    std::shared_ptr<DialoguesFaux> dialogues = std::make_shared<DialoguesFaux>();
    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<FileImpressionScreen> ecran;
};

} // namespace

// A queued order opens in the document preview under its number; a gone one says so.
TEST_F(ApercuBonCommandeEcranBd, ApercuDuBonDeCommandeOuIntrouvable)
{
    // The text in notes is the marker by which SetUp and TearDown find and delete this order.
    const int a = inserer("INSERT INTO approvisionnements (statut, notes, montant_total) "
                          "VALUES ('en_attente', 'ESSAI APERCU BC', 0)",
                          {});
    sql("INSERT INTO lignes_approvisionnement (appro_id, quantite) VALUES (:a, 6)", {{"a", a}});
    job(TypesImpression::bonCommande, a, std::nullopt, 20);
    // No order has this number, which leads to the "introuvable" message below.
    job(TypesImpression::bonCommande, 999994, std::nullopt, 10);
    ouvrir();

    apercu(a);
    DialogueApercu* d = nullptr;
    ATTENDRE_FILE((d = ecran->window()->findChild<DialogueApercu*>()) && d->isVisible());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titre(), QStringLiteral("Bon de commande ") + BonCommandePdf::numero(a));
    ATTENDRE_FILE(d->apercu()->document()->pageCount() == 1);
    EXPECT_TRUE(d->apercu()->message().isEmpty()) << d->apercu()->message().toStdString();
    QTest::qWait(300); // the page is drawn after it is loaded
    capturer(d, QStringLiteral("file_impression_apercu_bon_commande"));
    // Printed and saved under the order's number.
    const QString numero = BonCommandePdf::numero(a);
    // The fake dialogs record the request, so the name and the PDF bytes can be checked without a
    // system dialog.
    d->apercu()->boutonImprimer()->click();
    ATTENDRE_FILE(dialogues->impressions.size() == 1);
    EXPECT_EQ(dialogues->impressions.value(0).nom, numero);
    d->apercu()->boutonEnregistrer()->click();
    ATTENDRE_FILE(dialogues->enregistrements.size() == 1);
    EXPECT_EQ(dialogues->enregistrements.value(0).nom, numero + QStringLiteral(".pdf"));
    EXPECT_EQ(pagesPdf(dialogues->enregistrements.value(0).pdf).size(), 1);
    d->close();
    // Closing has to destroy the preview, not just hide it, or the last search for a
    // DialogueApercu would find this one.
    ATTENDRE_FILE(!ecran->window()->findChild<DialogueApercu*>());

    apercu(999994);
    ATTENDRE_FILE(snack() == QStringLiteral("Bon de commande introuvable (N°999994)"));
    EXPECT_FALSE(ecran->window()->findChild<DialogueApercu*>());
    // Printing from the preview went through the document dialogs, so the queue's fake printers
    // received nothing.
    EXPECT_TRUE(faux->liste().isEmpty());
}
