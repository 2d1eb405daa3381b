/*
 * Exercises the print queue screen against a real database with fake printers: its two tabs, the
 * detail and print dialogs, abandoned jobs, reloading and the manual check. Tests insert jobs
 * first and then open the screen, because its rows come from a load that runs in the background.
 * Rows are located by the "N°" text of their document, and clicks are emitted as table signals,
 * column 1 for details and column 3 for printing. Dialogs are looked up by object name, so one
 * must be gone before the next of the same name is requested.
 */
#include "screens/ecrans_support.h"
#include "core/utils/pool_attente.h"
#include "services/peripheriques/file_impression_support.h"
#include "services/peripheriques/impression_auto_support.h"

#include "screens/shared/snack_bar.h"
#include "screens/vente/file_impression_screen.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

class FileImpressionEcranBd : public FileImpressionBd {
protected:
    // The fake printers are composed before a screen is created, so no test reaches real hardware.
    // The fixture keeps its own shared pointers to the fakes to inspect or block them.
    void SetUp() override
    {
        FileImpressionBd::SetUp();
        services = std::make_unique<ServicesEcranTest>(*db);
        services->impression.composer(imprimantesFausses(faux, pont));
    }
    void TearDown() override
    {
        ecran.reset();
        // A load the screen started may still run on a worker: it uses the services below.
        attendreFinTaches(10000);
        services.reset();
        FileImpressionBd::TearDown();
    }

    // The loading flag is expected right after show(), before the event loop has had a chance to
    // deliver the result. Jobs meant for the first load must therefore be inserted before this
    // call.
    FileImpressionScreen& ouvrir()
    {
        ecran = std::make_unique<FileImpressionScreen>(services->services);
        ecran->resize(900, 700);
        ecran->show();
        EXPECT_TRUE(ecran->enChargement());
        ATTENDRE_FILE(!ecran->enChargement());
        return *ecran;
    }
    QTabWidget* onglets() { return ecran->findChild<QTabWidget*>(QStringLiteral("onglets")); }
    // Both tabs name their table "liste", so the search starts from the tab's own page instead of
    // the whole screen.
    QTableWidget* table(int onglet)
    {
        return onglets()->widget(onglet)->findChild<QTableWidget*>(QStringLiteral("liste"));
    }
    // The index in this list doubles as the table row in ligneDe, which holds as long as each row
    // has an item in column 1 or, failing that, column 0.
    QStringList textes(int onglet)
    {
        QStringList t;
        QTableWidget* tw = table(onglet);
        for (int r = 0; r < tw->rowCount(); ++r)
            if (QTableWidgetItem* i = tw->item(r, 1) ? tw->item(r, 1) : tw->item(r, 0)) t << i->text();
        return t;
    }
    // Returns -1 when the document is not listed. The trailing space in the pattern keeps 77 from
    // matching a row that starts with "N°770".
    int ligneDe(int onglet, int documentId)
    {
        const QStringList t = textes(onglet);
        for (int r = 0; r < t.size(); ++r)
            if (t[r].startsWith(QStringLiteral("N°%1 ").arg(documentId))) return r;
        return -1;
    }
    // Gives the text of the last bar among the window's children, or an empty string when there is
    // none.
    QString snack()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }
    // Creates a closed, fully paid sale with one line. For 1.25 at 800, the total and the paid
    // amount are both 1000.
    int vente(double quantite, double prix)
    {
        const int f = folio({{"statut", "ferme"}, {"montant_total", quantite * prix}, {"montant_paye", quantite * prix}});
        ligneFolio(f, std::nullopt, quantite, quantite, prix, QStringLiteral("Bière"));
        return f;
    }

    std::shared_ptr<ImprimantesFausses> faux = std::make_shared<ImprimantesFausses>();
    std::shared_ptr<PontFaux> pont = std::make_shared<PontFaux>();
    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<FileImpressionScreen> ecran;
};

TEST_F(FileImpressionEcranBd, OngletsSectionsEtPurgeALOuverture)
{
    const int f = vente(1.25, 800);
    // An empty third argument leaves the job unprinted; with an error text as well, it is listed
    // as pending with the "échec" suffix.
    const int echec = job(TypesImpression::ticketVente, f, std::nullopt, 30, QStringLiteral("Imprimante ticket hors ligne"));
    job(TypesImpression::avoir, 77, std::nullopt, 20);
    // Printed an hour ago but still carrying an old error, to check that the error no longer shows
    // once the job is printed.
    const int fait = job(TypesImpression::ticketVente, 55, 3600, 7200, QStringLiteral("ancienne erreur"));
    // Printed 8 × 86400 seconds ago, that is eight days, which is old enough to be purged when the
    // screen opens.
    const int vieux = job(TypesImpression::ticketVente, 56, 8 * 86400);
    job(TypesImpression::factureA4A5, f, std::nullopt, 10);

    ouvrir();
    EXPECT_EQ(colonne(vieux, "id"), QStringLiteral("∅")); // purged on open
    // The count covers the two pending tickets and leaves out the printed one.
    EXPECT_EQ(onglets()->tabText(0), QStringLiteral("Tickets (2)"));
    EXPECT_EQ(onglets()->tabText(1), QStringLiteral("Documents A4-A5 (1)"));
    const QStringList tickets = textes(0);
    // Five rows: a heading, two pending jobs, a second heading and one printed job. The size is
    // asserted because fixed indexes are read next.
    ASSERT_EQ(tickets.size(), 5) << tickets.join(" | ").toStdString();
    EXPECT_EQ(tickets[0], QStringLiteral("En attente d'impression"));
    EXPECT_TRUE(tickets[1].startsWith(QStringLiteral("N°%1 — Client de passage\nTicket · ").arg(f)));
    EXPECT_TRUE(tickets[1].endsWith(QStringLiteral(" · échec")));
    EXPECT_TRUE(tickets[2].startsWith(QStringLiteral("N°77 — Client de passage\nAvoir · ")));
    EXPECT_FALSE(tickets[2].contains(QStringLiteral("échec")));
    EXPECT_EQ(tickets[3], QStringLiteral("Déjà imprimées (récentes)"));
    EXPECT_FALSE(tickets[4].contains(QStringLiteral("échec"))); // a printed job never shows it
    // Row 1 is pending and row 4 is printed, so the same column offers a first print or a reprint.
    EXPECT_EQ(table(0)->item(1, 3)->toolTip(), QStringLiteral("Imprimer maintenant"));
    EXPECT_EQ(table(0)->item(4, 3)->toolTip(), QStringLiteral("Réimprimer"));
    (void)echec;
    (void)fait;
    capturer(ecran.get(), QStringLiteral("file_impression_tickets"));

    onglets()->setCurrentIndex(1);
    // With one pending document, the second heading falls at row 2 and the placeholder for an
    // empty section at row 3. value() gives an empty string instead of crashing if the list is
    // shorter.
    EXPECT_EQ(textes(1).value(2), QStringLiteral("Déjà imprimées (récentes)"));
    EXPECT_EQ(textes(1).value(3), QStringLiteral("Aucun document imprimé récemment"));
    capturer(ecran.get(), QStringLiteral("file_impression_documents"));
}

TEST_F(FileImpressionEcranBd, DetailsDUneVenteDUnAvoirEtDUneVenteDisparue)
{
    const int f = vente(1.25, 800);
    const int echec = job(TypesImpression::ticketVente, f, std::nullopt, 30, QStringLiteral("Papier absent"));
    // The credit note's number is one no sale of this database reaches: the rows are found by
    // their "N°" and the sale's number grows with the program's other tests.
    const int avoir = job(TypesImpression::avoir, 999977, std::nullopt, 20);
    // No sale has this number, so the job is listed but its detail cannot be found.
    const int disparue = job(TypesImpression::ticketVente, 999999, std::nullopt, 10);
    ouvrir();
    // Opens the detail by a click in column 1 and waits until it is visible. The lookup is by
    // name, so the previous detail must already be destroyed or it would be returned again.
    const auto detail = [&](int documentId) -> QDialog* {
        table(0)->cellClicked(ligneDe(0, documentId), 1);
        QDialog* d = nullptr;
        ATTENDRE_FILE((d = ecran->findChild<QDialog*>(QStringLiteral("detailJob"))) && d->isVisible());
        return d;
    };

    QDialog* d = detail(f);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("statut"))->text(), QStringLiteral("Échec — Papier absent"));
    ASSERT_TRUE(d->findChild<QLabel*>(QStringLiteral("quantite")));
    // The quantity uses a decimal comma and a no-break space precedes the currency, so an ordinary
    // space would fail the comparison.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("quantite"))->text(),
              QStringLiteral("1,25 × 800") + QChar(0x00A0) + QStringLiteral("FCFA"));
    capturer(d, QStringLiteral("file_impression_detail_vente"));
    d->close();
    ATTENDRE_FILE(!ecran->findChild<QDialog*>(QStringLiteral("detailJob")));

    // Gathers the text of every label, so a message can be checked without knowing which label
    // carries it.
    const auto texteDe = [](QDialog* dialogue) {
        QStringList t;
        for (QLabel* l : dialogue->findChildren<QLabel*>()) t << l->text();
        return t;
    };
    d = detail(999977);
    ASSERT_TRUE(d);
    EXPECT_TRUE(texteDe(d).contains(QStringLiteral("Utilisez « Aperçu » pour voir le détail.")));
    capturer(d, QStringLiteral("file_impression_detail_avoir"));
    d->close();
    ATTENDRE_FILE(!ecran->findChild<QDialog*>(QStringLiteral("detailJob")));

    d = detail(999999);
    ASSERT_TRUE(d);
    EXPECT_TRUE(texteDe(d).contains(QStringLiteral("Détail introuvable")));
    // The missing sale does not change the job's state: no error was recorded on it, so it still
    // reads as pending.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("statut"))->text(), QStringLiteral("En attente d'impression"));
    capturer(d, QStringLiteral("file_impression_detail_introuvable"));
    d->close();
    (void)echec;
    (void)avoir;
    (void)disparue;
}

TEST_F(FileImpressionEcranBd, QuestionsDImpressionEtImpressionALaMain)
{
    const int f = vente(2, 1000);
    const int ticket = job(TypesImpression::ticketVente, f, std::nullopt, 20);
    job(TypesImpression::factureA4A5, f, std::nullopt, 10);
    ouvrir();

    // Both tabs hold a job for the same sale, so the tab index decides which question opens. The
    // dialog is read straight after the signal, without waiting.
    const auto question = [&](int onglet) -> QDialog* {
        table(onglet)->cellClicked(ligneDe(onglet, f), 3);
        return ecran->findChild<QDialog*>(QStringLiteral("dialogueImpression"));
    };
    QDialog* d = question(1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("question"))->text(),
              QStringLiteral("Imprimer sur l'imprimante document ?"));
    capturer(d, QStringLiteral("file_impression_question_document"));
    d->findChild<QPushButton*>(QStringLiteral("ignorer"))->click();
    // The ticket question has the same object name, so this one must be gone before the next
    // lookup.
    ATTENDRE_FILE(!ecran->findChild<QDialog*>(QStringLiteral("dialogueImpression")));
    EXPECT_TRUE(faux->liste().isEmpty());

    d = question(0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("question"))->text(),
              QStringLiteral("Imprimer sur l'imprimante ticket ?"));
    capturer(d, QStringLiteral("file_impression_question_ticket"));
    // The spy is created before the click so that a quick end of printing cannot be missed.
    QSignalSpy fini(ecran.get(), &FileImpressionScreen::imprimeFini);
    d->findChild<QPushButton*>(QStringLiteral("imprimer"))->click();
    ASSERT_TRUE(fini.wait(10000));
    EXPECT_EQ(snack(), QStringLiteral("Ticket N°%1 imprimé(e)").arg(f));
    EXPECT_TRUE(imprime(ticket));
    // The tab is refreshed after the print has finished, so the new count is awaited and not
    // checked at once.
    ATTENDRE_FILE((onglets()->tabText(0)) == (QStringLiteral("Tickets (0)")));
    // While pending, the ticket sits at row 1 under the first heading; a row above 2 shows it has
    // moved to the printed section.
    ATTENDRE_FILE(ligneDe(0, f) > 2); // under "Déjà imprimées (récentes)"
    capturer(ecran.get(), QStringLiteral("file_impression_apres_impression"));
}

TEST_F(FileImpressionEcranBd, TravailSansDocumentListeAvecSonMessageEtRefuse)
{
    const int f = vente(1, 1000);
    const int abandonne = job(TypesImpression::avoir, 999993, std::nullopt, 30);
    job(TypesImpression::ticketVente, f, std::nullopt, 20);
    const QString message = QStringLiteral("Avoir introuvable (N°999993)");
    // The job is marked as abandoned directly in the database, so the test does not depend on a
    // print pass to reach that state.
    sql("UPDATE file_impression SET abandonne_at = NOW(), erreur = :m WHERE id = :id",
        {{"m", message}, {"id", abandonne}});
    ouvrir();

    // Not counted as pending; listed apart with its message.
    EXPECT_EQ(onglets()->tabText(0), QStringLiteral("Tickets (1)"));
    const QStringList tickets = textes(0);
    const int rang = ligneDe(0, 999993);
    // Must be above 0, not merely found, because the row just before it is read as the section
    // heading.
    ASSERT_GT(rang, 0) << tickets.join(" | ").toStdString();
    EXPECT_EQ(tickets.value(rang - 1), QStringLiteral("Abandonnées (document introuvable)"));
    EXPECT_TRUE(tickets[rang].endsWith(QStringLiteral(" · ") + message)) << tickets[rang].toStdString();
    // Also fails if the printed heading is missing, since indexOf then returns -1.
    EXPECT_GT(tickets.indexOf(QStringLiteral("Déjà imprimées (récentes)")), rang);
    EXPECT_EQ(table(0)->item(rang, 0)->toolTip(), QStringLiteral("Abandonné"));
    capturer(ecran.get(), QStringLiteral("file_impression_abandonne"));

    // Printing it is refused with that text, without a question.
    table(0)->cellClicked(rang, 3);
    EXPECT_FALSE(ecran->findChild<QDialog*>(QStringLiteral("dialogueImpression")));
    EXPECT_EQ(snack(), message);
    table(0)->cellClicked(rang, 1);
    QDialog* d = nullptr;
    ATTENDRE_FILE((d = ecran->findChild<QDialog*>(QStringLiteral("detailJob"))) && d->isVisible());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("statut"))->text(), QStringLiteral("Abandonné — ") + message);
    capturer(d, QStringLiteral("file_impression_detail_abandonne"));
    d->close();
    EXPECT_TRUE(faux->liste().isEmpty());
    // The refused print and the opened detail leave the stored message as it was.
    EXPECT_EQ(colonne(abandonne, "erreur"), message);
}

TEST_F(FileImpressionEcranBd, ActualiserEtF5Rechargent)
{
    ouvrir();
    ASSERT_EQ(onglets()->tabText(0), QStringLiteral("Tickets (0)"));
    auto* actualiser = ecran->findChild<QPushButton*>(QStringLiteral("actualiser"));
    ASSERT_TRUE(actualiser);
    // Created after the first load, so the expected count of 2 covers the button and F5 and
    // nothing else.
    QSignalSpy charges(ecran.get(), &FileImpressionScreen::charge);

    // Written straight to the database, so the screen cannot show it until it reloads.
    job(TypesImpression::ticketVente, 501);
    actualiser->click();
    EXPECT_FALSE(actualiser->isEnabled());
    ATTENDRE_FILE(onglets()->tabText(0) == QStringLiteral("Tickets (1)"));
    // The first reload must be over before F5 is pressed, so that the two are counted as separate
    // loads.
    ATTENDRE_FILE(actualiser->isEnabled());

    job(TypesImpression::avoir, 502);
    ecran->activateWindow();
    // The key press is sent once the window is active, as Qt shortcuts depend on window
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ecran.get()));
    QTest::keyClick(ecran.get(), Qt::Key_F5);
    ATTENDRE_FILE(onglets()->tabText(0) == QStringLiteral("Tickets (2)"));
    EXPECT_EQ(charges.count(), 2);
    capturer(ecran.get(), QStringLiteral("file_impression_actualise"));
}

TEST_F(FileImpressionEcranBd, VerifierDesactivePendantUnePasse)
{
    // Starts with no permits, which holds the fake printer in the middle of the pass and gives
    // time to observe the disabled button.
    QSemaphore retenue;
    faux->retenue = &retenue;
    const int f = vente(1, 1000);
    const int j = job(TypesImpression::ticketVente, f);
    ouvrir();
    // The button is taken from the tickets tab and the switch from the documents tab.
    auto* verifier = onglets()->widget(0)->findChild<QPushButton*>(QStringLiteral("verifier"));
    auto* interrupteur = onglets()->widget(1)->findChild<QCheckBox*>(QStringLiteral("interrupteur"));
    EXPECT_TRUE(interrupteur->isChecked());
    ASSERT_TRUE(verifier->isEnabled());
    verifier->click();
    ATTENDRE_FILE(!verifier->isEnabled());
    capturer(ecran.get(), QStringLiteral("file_impression_passe"));
    // One permit is enough because a single job is queued; the pass can then finish and the button
    // comes back.
    retenue.release();
    ATTENDRE_FILE(verifier->isEnabled());
    EXPECT_TRUE(imprime(j));
    ATTENDRE_FILE((onglets()->tabText(0)) == (QStringLiteral("Tickets (0)")));

    // The switch follows the service and saves the choice.
    interrupteur->click();
    // The service is read right after the click, so the switch has to update it synchronously.
    EXPECT_FALSE(services->impression.autoFactures());
}

} // namespace
