/*
 * Drives the sales history screen on a real database: each test writes its sales with the
 * fixture's helpers, opens the screen, acts on it and checks its state, its labels and the rows
 * left in the tables. The screen reads and writes in the background, so an action is followed by a
 * wait for the list, the detail, a dialog or a snack message before anything is checked. Dialogs,
 * labels and buttons are mostly found by object name. Printing goes to fakes that keep the PDF,
 * and the tests that install one put the previous setup back at their end.
 */
#include "historique_ecrans_support.h"

#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/echec_chargement.h"
#include "screens/vente/historique_vente_screen.h"

#include "screens/boutons_dialogue.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTableView>
#include <QTest>

namespace {

// Adds to the shared fixture the opening of this screen and the two waits its tests need, one for
// the list and one for the detail of the selected sale.
class EcranHistoriqueBd : public EcranApresVenteBd {
protected:
    // Returns once the first list has been read, so a test can index lignes() at once. A test that
    // needs that first read still running calls ouvrir directly.
    HistoriqueVenteScreen& historique(int largeur = 1200)
    {
        HistoriqueVenteScreen& e = ouvrir<HistoriqueVenteScreen>(largeur);
        attendreListe(e);
        return e;
    }
    // ASSERT_TRUE needs a function returning void and leaves only this helper: after a timeout the
    // failure is recorded, but the calling test goes on.
    static void attendreListe(HistoriqueVenteScreen& e) { ASSERT_TRUE(attendre([&] { return !e.chargement(); })); }
    // Asks for a selection as well as the end of the read, so the wait cannot end on a screen
    // where no sale has been chosen.
    static void attendreDetail(HistoriqueVenteScreen& e)
    {
        ASSERT_TRUE(attendre([&] { return e.selection() && !e.chargementDetail(); }));
    }
};

// Opened on 15 March: the month's first day to today, both days whole; the footer, the
// pager and the widths of the wide and narrow layouts.
TEST_F(EcranHistoriqueBd, PeriodeDuMoisEtLargeurs)
{
    // The first and last seconds of the period, 1 March 00:00:00 and 15 March 23:59:59, must both
    // be inside.
    const int dedans1 = folio({{"created_at", "2026-03-01 00:00:00"}, {"statut", "ferme"}, {"mode_paiement", "especes"},
                               {"montant_total", 4200}, {"montant_paye", 5000}});
    const int dedans2 = folio({{"created_at", "2026-03-15 23:59:59"}, {"statut", "en_attente"}, {"montant_total", 800}});
    const int annule = folio({{"created_at", "2026-03-10 12:00:00"}, {"statut", "annule"}, {"mode_paiement", "mixte"},
                              {"montant_total", 5000}});
    // One second outside on each side. Their amount of 7 would show in the total if either slipped
    // in.
    folio({{"created_at", "2026-02-28 23:59:59"}, {"statut", "ferme"}, {"montant_total", 7}});
    folio({{"created_at", "2026-03-16 00:00:00"}, {"statut", "ferme"}, {"montant_total", 7}});

    HistoriqueVenteScreen& e = historique(1020);
    EXPECT_EQ(e.findChild<ChampDate*>("du")->date(), QDate(2026, 3, 1));
    EXPECT_EQ(e.findChild<ChampDate*>("au")->date(), QDate(2026, 3, 15));
    // Newest first, whatever the order of insertion: 15, 10, then 1 March.
    ASSERT_EQ(e.lignes().size(), 3);
    EXPECT_EQ(e.lignes()[0].folioId, dedans2);
    EXPECT_EQ(e.lignes()[1].folioId, annule);
    EXPECT_EQ(e.lignes()[2].folioId, dedans1);
    EXPECT_EQ(texte("nbVentes"), "3 vente(s)");
    EXPECT_EQ(texte("periode"), "Période : 01/03/2026 → 15/03/2026");
    // 4 200 + 800 + 5 000 make the 10 000 checked next.
    EXPECT_EQ(texte("pageTexte"), "Page 1 / 1");
    EXPECT_EQ(texte("montantTotal"), "10 000 FCFA"); // the cancelled sale counts under "Tous"
    // With a single page there is nowhere to go in either direction.
    EXPECT_FALSE(bouton("pageSuivante")->isEnabled());
    EXPECT_FALSE(bouton("pagePrecedente")->isEnabled());
    EXPECT_TRUE(bouton("imprimerListe")->isEnabled());

    for (int w : {1020, 1380, 1920}) {
        largeur(w);
        EXPECT_FALSE(e.etroit());
        capturer(&e, QStringLiteral("historique_vente_%1").arg(w));
    }
    // 699 is the narrow layout, where list and detail share the same space.
    largeur(699);
    EXPECT_TRUE(e.etroit());
    capturer(&e, QStringLiteral("historique_vente_699"));
    e.chargerDetail(e.lignes()[2]);
    attendreDetail(e);
    EXPECT_FALSE(e.findChild<QWidget*>("nbVentes")->isVisible()); // the footer gives way to the detail
    capturer(&e, QStringLiteral("historique_vente_699_detail"));
    // The footer must be back as soon as the selection is cleared; no read is waited for.
    e.effacerSelection();
    EXPECT_TRUE(e.findChild<QWidget*>("nbVentes")->isVisible());
}

TEST_F(EcranHistoriqueBd, AucuneVente)
{
    HistoriqueVenteScreen& e = historique();
    EXPECT_TRUE(e.findChild<QLabel*>("aucuneVente")->isVisible());
    EXPECT_EQ(texte("nbVentes"), "0 vente(s)");
    // Zero sales still count as one page, and the pager stays off.
    EXPECT_EQ(texte("pageTexte"), "Page 1 / 1");
    EXPECT_EQ(texte("montantTotal"), "0 FCFA");
    // Nothing to print, so the button is off; it is on in the previous test, which has sales.
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    EXPECT_FALSE(bouton("pageSuivante")->isEnabled());
    capturer(&e, QStringLiteral("historique_vente_vide"));
}

// 250 sales: three pages, the last with 50 rows; the totals stay those of every page.
TEST_F(EcranHistoriqueBd, TroisPages)
{
    // seq_1_to_250 is a virtual table of MariaDB's sequence engine, one row per number. The sales
    // are one second apart, so their order is the same on each read.
    sql("INSERT INTO folios (created_at, statut, mode_paiement, montant_total) "
        "SELECT '2026-03-10 08:00:00' + INTERVAL seq SECOND, 'ferme', 'especes', 100 FROM seq_1_to_250");
    HistoriqueVenteScreen& e = historique();
    EXPECT_EQ(texte("pageTexte"), "Page 1 / 3");
    // Each click is followed by a wait here, so the two steps are two separate reads; the burst
    // further down checks the other case.
    bouton("pageSuivante")->click();
    attendreListe(e);
    bouton("pageSuivante")->click();
    attendreListe(e);
    EXPECT_EQ(e.page(), 3);
    EXPECT_EQ(e.lignes().size(), 50);
    EXPECT_FALSE(bouton("pageSuivante")->isEnabled());
    EXPECT_TRUE(bouton("pagePrecedente")->isEnabled());
    // 250 x 100 = 25 000, although the page shows only 50 of the sales.
    EXPECT_EQ(texte("montantTotal"), "25 000 FCFA");
    // Any reload goes back to page 1.
    bouton("rechercher")->click();
    attendreListe(e);
    EXPECT_EQ(e.page(), 1);

    // Two pages forward in one burst: one read, of the last page asked.
    const int lectures = e.lecturesPages();
    // Called twice without returning to the event loop: the second request starts from the page
    // already asked for, not from the one shown, so it aims at page 3.
    e.pageSuivante();
    e.pageSuivante();
    attendreListe(e);
    // Exactly one more: the read of page 2 must not take place.
    EXPECT_EQ(e.lecturesPages(), lectures + 1);
    EXPECT_EQ(e.page(), 3);
    EXPECT_EQ(e.lignes().size(), 50);
    EXPECT_EQ(texte("nbVentes"), "250 vente(s)");
}

// Typing three letters quickly reads once, with the three letters; a new date shows in the
// footer at once but reads nothing; the "Espèces" item finds "cash" and "especes".
TEST_F(EcranHistoriqueBd, RechercheDatesEtFiltres)
{
    // client() puts a prefix before the name, as the check on clientNom shows. The search
    // therefore has to find "dia" inside a name and whatever the case.
    const int awa = client("Awa Diallo");
    folio({{"created_at", "2026-03-05 09:00:00"}, {"statut", "ferme"}, {"mode_paiement", "cash"}, {"client_id", awa},
           {"montant_total", 1000}});
    folio({{"created_at", "2026-03-06 09:00:00"}, {"statut", "ferme"}, {"mode_paiement", "especes"},
           {"montant_total", 2000}});
    folio({{"created_at", "2026-03-07 09:00:00"}, {"statut", "ferme"}, {"mode_paiement", "mobile"},
           {"montant_total", 4000}});
    HistoriqueVenteScreen& e = historique();
    const int lectures = e.lecturesPages();
    QTest::keyClicks(e.findChild<ChampRecherche*>("recherche"), QStringLiteral("dia"));
    // The read starts only after a pause in the typing. Waiting on chargement() straight away
    // would find nothing running and return too early.
    QTest::qWait(700);
    attendreListe(e);
    EXPECT_EQ(e.lecturesPages(), lectures + 1);
    ASSERT_EQ(e.lignes().size(), 1);
    EXPECT_EQ(e.lignes()[0].clientNom, "ESSAI VENTE Awa Diallo");

    e.findChild<ChampRecherche*>("recherche")->clear();
    // Clearing the field also starts a delayed read; it has to finish before the count is taken,
    // or it would be blamed on the date change below.
    QTest::qWait(600);
    attendreListe(e);
    const int avant = e.lecturesPages();
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 3, 7));
    EXPECT_EQ(texte("periode"), "Période : 07/03/2026 → 15/03/2026");
    QTest::qWait(100);
    EXPECT_EQ(e.lecturesPages(), avant);
    // Still the three old rows: from 7 March only one would be left, so the new date has not been
    // applied to the list.
    EXPECT_EQ(e.lignes().size(), 3);

    // Puts the period back before the mode changes, because the read started by the mode uses the
    // dates then in the fields.
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 3, 1));
    auto* mode = e.findChild<QComboBox*>("mode");
    // The item is found by its data, not its label. Its read covers both stored spellings: 1 000 +
    // 2 000 = 3 000, without the 4 000 paid by mobile.
    mode->setCurrentIndex(mode->findData(QStringLiteral("cash")));
    attendreListe(e);
    EXPECT_EQ(e.lignes().size(), 2);
    EXPECT_EQ(texte("montantTotal"), "3 000 FCFA");
}

// A slower read asked first never replaces the answer of a later one; a screen closed
// mid-read is left alone.
TEST_F(EcranHistoriqueBd, ReponsesAnciennesEtEcranFerme)
{
    folio({{"created_at", "2026-03-05 09:00:00"}, {"statut", "ferme"}, {"montant_total", 1000}});
    // Opened without historique(), which would wait for the first read; this test needs it still
    // running when the filter changes.
    HistoriqueVenteScreen& e = ouvrir<HistoriqueVenteScreen>();
    auto* statut = e.findChild<QComboBox*>("statut");
    statut->setCurrentIndex(statut->findData(QStringLiteral("annule"))); // asked while the first read runs
    attendreListe(e);
    // Leaves time for the answer to the first read to arrive late. It holds the closed sale, which
    // would appear in the list if it replaced the empty answer for "annule".
    QTest::qWait(200);
    EXPECT_TRUE(e.lignes().isEmpty());
    EXPECT_EQ(texte("nbVentes"), "0 vente(s)");

    e.charger();
    // The screen is destroyed with its read in progress, so e must not be used from here on.
    ecran.reset(); // closed before the answer
    QTest::qWait(300);
    // The check is that the late answer arrives without a crash during the wait above; there is
    // nothing left to compare.
    SUCCEED();
}

TEST_F(EcranHistoriqueBd, DetailAvecTotauxEtPaiements)
{
    const int cli = client("Moussa");
    const int p = produit("Casier", 10);
    // The id given by produit() is used as a tarifs id here; the update gives this product lots of
    // 12, so the 24 units below make two lots.
    sql("UPDATE tarifs SET qte_par_colis = 12 WHERE id = :id", {{"id", p}});
    // After 3 000 of account credit 9 000 remain to pay, so the 10 000 received leave 1 000 of
    // change.
    const int f = folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"mode_paiement", "mixte"},
                         {"client_id", cli}, {"montant_total", 12000}, {"montant_paye", 10000}, {"solde_utilise", 3000}});
    ligneFolio(f, p, 24, 24, 500, "Casier", true);
    // The two payments add up to the 10 000 of montant_paye; the sentence under the totals is
    // built from their modes.
    sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES "
        "(:f, 1, 6000, 'especes'), (:f, 1, 4000, 'mobile')",
        {{"f", f}});
    HistoriqueVenteScreen& e = historique(1380);
    e.chargerDetail(e.lignes()[0]);
    attendreDetail(e);
    ASSERT_EQ(e.detail().size(), 1);
    EXPECT_EQ(texte("titreVente"), QStringLiteral("Vente %1").arg(f));
    // Each totals line is a label named "total_" followed by its own text, so a test finds a line
    // by what it says.
    EXPECT_EQ(texte("total_Solde compte"), "-3 000");
    EXPECT_EQ(texte("total_Mt Rendu"), "1 000");
    EXPECT_EQ(texte("reglePar"), "Réglé par : Espèces 6 000 + Mobile 4 000");
    EXPECT_TRUE(bouton("annulerVente"));
    capturer(&e, QStringLiteral("historique_vente_detail"));
}

// A credit sale that still owes 19 200 (19 600, 400 of it from the client's own credit,
// nothing paid) is not "Réglé": its row says "Dû" (its tip "Reste dû : 19 200 FCFA"), and its
// detail, opened by a click on the row, ends on "Reste à Payer 19 200"; a sale paid in full
// beside it stays "Réglé".
TEST_F(EcranHistoriqueBd, VenteACreditDueNonReglee)
{
    const int awa = client("Awa");
    const int credit = folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"mode_paiement", "credit"},
                              {"client_id", awa}, {"montant_total", 19600}, {"montant_paye", 0},
                              {"solde_utilise", 400}});
    const int payee = folio({{"created_at", "2026-03-09 10:00:00"}, {"statut", "ferme"}, {"mode_paiement", "especes"},
                             {"montant_total", 4200}, {"montant_paye", 5000}});
    HistoriqueVenteScreen& e = historique(1020);
    auto* table = e.findChild<QTableView*>("tableVentes");
    ASSERT_TRUE(table);
    // The order is relied on below: the credit sale of 10 March is row 0 and the paid one of 9
    // March row 1.
    ASSERT_EQ(e.lignes().size(), 2);
    ASSERT_EQ(e.lignes()[0].folioId, credit);
    ASSERT_EQ(e.lignes()[1].folioId, payee);
    // Column 6 holds the status. Its no-break spaces are made plain so that it compares with
    // ordinary literals.
    auto statut = [&](int ligne) {
        return table->model()->index(ligne, 6).data().toString().replace(QChar(0x00A0), QLatin1Char(' '));
    };
    // The table has room only for the short badge; the amount due is in the tip.
    EXPECT_EQ(statut(0), QStringLiteral("Dû"));
    EXPECT_EQ(statut(1), QStringLiteral("Réglé"));
    EXPECT_EQ(table->model()->index(0, 6).data(Qt::ToolTipRole).toString().replace(QChar(0x00A0), QLatin1Char(' ')),
              QStringLiteral("Reste dû : 19 200 FCFA"));
    // An invalid QVariant, not an empty text: a paid sale offers no tip at all.
    EXPECT_FALSE(table->model()->index(1, 6).data(Qt::ToolTipRole).isValid());

    // The click goes to the viewport because visualRect gives viewport coordinates. It lands on
    // column 3, away from the status, as the row must open from its other cells too.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 3)).center());
    attendreDetail(e);
    EXPECT_EQ(e.selection()->folioId, credit);
    auto* reste = e.findChild<QLabel*>(QStringLiteral("total_Reste à Payer"));
    ASSERT_TRUE(reste);
    EXPECT_EQ(reste->text().replace(QChar(0x00A0), QLatin1Char(' ')), QStringLiteral("19 200"));
    capturer(&e, QStringLiteral("historique_vente_credit_du"));
    // The narrow layout's card has room for the amount: "Dû 19 200".
    e.effacerSelection();
    largeur(699);
    ASSERT_TRUE(e.etroit());
    capturer(&e, QStringLiteral("historique_vente_credit_du_699"));
}

// The detail of the sale selected cannot be read: it says so, with the error and "Réessayer",
// never a sale without lines; once the table is back, "Réessayer" shows the lines.
TEST_F(EcranHistoriqueBd, DetailIllisibleDitSonEchec)
{
    const int p = produit("Casier", 10);
    const int f = folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"montant_total", 1000},
                         {"montant_paye", 1000}});
    ligneFolio(f, p, 2, 2, 500, "Casier");
    HistoriqueVenteScreen& e = historique(1380);
    ASSERT_EQ(e.lignes().size(), 1);
    // Hidden after the list was read and before the detail is asked, so that only the second read
    // fails.
    TableCachee cachee = cacherTable(QStringLiteral("folio_lignes"));
    e.chargerDetail(e.lignes()[0]);
    // A failed read also ends the loading and keeps the selection, so the usual wait still works.
    attendreDetail(e);
    ASSERT_TRUE(e.echecDetail().has_value());
    // Empty here means unread, not a sale without lines; echecDetail() is what tells the two
    // apart.
    EXPECT_TRUE(e.detail().isEmpty());
    auto* echec = e.findChild<EchecChargement*>(QStringLiteral("echecDetail"));
    ASSERT_TRUE(echec);
    // A widget added to a shown layout is shown on the next turn of the event loop.
    EXPECT_TRUE(attendre([&] { return echec->isVisible(); }));
    EXPECT_EQ(echec->detail(), *e.echecDetail());
    EXPECT_FALSE(echec->detail().isEmpty());
    EXPECT_EQ(texte("titreVente"), "∅");
    // No cancel button either: a sale whose lines could not be read cannot be cancelled from here.
    EXPECT_EQ(bouton("annulerVente"), nullptr);
    capturer(&e, QStringLiteral("historique_vente_detail_illisible"));

    // The table has to be back before the click, or the retry would fail the same way.
    cachee.rendre();
    echec->boutonReessayer()->click();
    // Waits for the line as well as for the end of loading, since chargementDetail() is also false
    // before the retry begins.
    ASSERT_TRUE(attendre([&] { return !e.chargementDetail() && e.detail().size() == 1; }));
    EXPECT_FALSE(e.echecDetail().has_value());
    EXPECT_EQ(texte("titreVente"), QStringLiteral("Vente %1").arg(f));
}

// "Imprimer liste" whose read fails: the screen says so, and the button comes back.
TEST_F(EcranHistoriqueBd, ImprimerLaListeDitSonEchec)
{
    const int p = produit("Casier", 10);
    ligneFolio(folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"montant_total", 1000}}), p, 2, 2,
               500, "Casier");
    HistoriqueVenteScreen& e = historique(1380);
    ASSERT_EQ(e.lignes().size(), 1);
    // Hidden once the list is on screen, so the print button is still enabled and the read that
    // fails is the one made for printing.
    TableCachee cachee = cacherTable(QStringLiteral("folios"));
    bouton("imprimerListe")->click();
    ASSERT_TRUE(attendre([&] { return snack().startsWith(QStringLiteral("Impression impossible : ")); }))
        << snack().toStdString();
    // Something must follow the prefix, so the message also gives the reason.
    EXPECT_GT(snack().size(), QStringLiteral("Impression impossible : ").size());
    // The button must be usable again after a failure, or the list could not be printed without
    // reopening the screen.
    EXPECT_TRUE(bouton("imprimerListe")->isEnabled());
    capturer(&e, QStringLiteral("historique_vente_impression_illisible"));
}

// A walk-in cash sale of 4 200 paid 5 000 whose 800 were kept as a credit note: the detail
// gives no change and the 800 put aside, as the reprint does, whether the desk sold it or
// collected it from a sale station.
TEST_F(EcranHistoriqueBd, TropPercuGardeEnAvoirSansMonnaieRendue)
{
    const int caisseId = caisse("Caisse 1");
    const int p = produit("Bière", 20);
    VenteService::DonneesVente v;
    v.caisseId = caisseId;
    // 3 x 1 400 = 4 200, so the 5 000 in cash leave a surplus of 800, given to the service as
    // avoirTropPercu.
    v.lignes = {ligne(p, 3, 1400)};
    v.montantEspeces = v.montantRecu = 5000;
    v.avoirTropPercu = 800;
    v.avoirClientNom = QStringLiteral("Moussa");
    v.jeton = JetonOperation::nouveau();
    const std::optional<int> directe = VenteService(*db).saveVente(v);
    ASSERT_TRUE(directe.has_value());

    // The second route: a station creates the sale as pending, then the desk collects it under the
    // same folio id.
    VentePosteService::DonneesVenteEnAttente envoi;
    envoi.lignes = {ligne(p, 3, 1400)};
    envoi.posteId = poste("Poste 1");
    envoi.clientNom = QStringLiteral("Moussa");
    const std::optional<int> envoyee = VentePosteService(*db).creerVenteEnAttente(envoi);
    ASSERT_TRUE(envoyee.has_value());
    CaisseEncaissementService::DonneesEncaissement e;
    e.caisseId = caisseId;
    e.folioId = *envoyee;
    e.montantEspeces = e.montantRecu = 5000;
    // The same 800, passed here as versCompte with a name and no client id. Both routes must end
    // up reading the same in the history.
    e.versCompte = 800;
    e.clientNom = QStringLiteral("Moussa");
    e.jeton = JetonOperation::nouveau();
    ASSERT_TRUE(CaisseEncaissementService(*db).encaisserAvecAvoir(e).has_value());
    // Moves both sales into the period the screen opens on. It also gives them the same time, so
    // their order in the list is not fixed.
    sql("UPDATE folios SET created_at = '2026-03-14 11:00:00'");

    HistoriqueVenteScreen& ecranHistorique = historique();
    ASSERT_EQ(ecranHistorique.lignes().size(), 2);
    for (const int folio : {*directe, *envoyee}) {
        SCOPED_TRACE(folio);
        // Looked up by id because the two rows may come in either order. Here folio is the loop's
        // id and hides the fixture's helper of that name.
        const auto it = std::find_if(ecranHistorique.lignes().begin(), ecranHistorique.lignes().end(),
                                     [&](const LigneHistorique& l) { return l.folioId == folio; });
        ASSERT_NE(it, ecranHistorique.lignes().end());
        ecranHistorique.chargerDetail(*it);
        attendreDetail(ecranHistorique);
        const auto* paye = ecranHistorique.findChild<QLabel*>(QStringLiteral("total_Mt Payé"));
        ASSERT_TRUE(paye);
        EXPECT_EQ(paye->text().replace(QChar(0x00A0), QLatin1Char(' ')), "5 000");
        // There must be no change line at all, since the whole surplus was put aside.
        EXPECT_EQ(texte("total_Mt Rendu"), "∅");
        EXPECT_EQ(texte("total_Avoir"), "800");
        const std::optional<RecuVenteData> recu =
            HistoriqueVenteService(*db).getRecuPourReimpression(folio, ConfigCave::vide(), QStringLiteral("Secours"));
        ASSERT_TRUE(recu.has_value());
        // The reprint reads the sale again from the database; its change and the amount put aside
        // must equal those the history row works out in monnaie().
        EXPECT_DOUBLE_EQ(recu->montantRendu, it->monnaie().rendu);
        EXPECT_DOUBLE_EQ(recu->versCompte, it->monnaie().misDeCote);
    }
    capturer(&ecranHistorique, QStringLiteral("historique_vente_trop_percu_avoir"));
}

// Without a cash desk: the alert, no confirmation, nothing changed.
TEST_F(EcranHistoriqueBd, AnnulationSansCaisse)
{
    // The true is what sets this test apart: the other cancellation tests call connecter() without
    // an argument and do reach the confirmation.
    connecter(true);
    const int f = folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"montant_total", 1000}});
    HistoriqueVenteScreen& e = historique();
    e.chargerDetail(e.lignes()[0]);
    attendreDetail(e);
    bouton("annulerVente")->click();
    ASSERT_TRUE(attendre([] { return dialogueOuvert<QDialog>("alerteCaisseRequise") != nullptr; }));
    // Checked once the alert is up, when a confirmation would already have been opened.
    EXPECT_EQ(dialogueOuvert<QDialog>("confirmationAnnulation"), nullptr);
    capturer(dialogueOuvert<QDialog>("alerteCaisseRequise"), QStringLiteral("historique_vente_sans_caisse"));
    EXPECT_EQ(statut(f), "ferme");
}

// Confirmed: the stock, the client's balance and the payments come back, the sale shows as
// cancelled. A partly delivered sale and a locked till are refused with their messages.
TEST_F(EcranHistoriqueBd, AnnulationRestaureEtRefus)
{
    connecter();
    const int p = produit("Bière", 10);
    const int cli = client("Awa", 0);
    // 5 000 on credit with 1 000 paid: the client owes the 4 000 written to the balance below. The
    // five units are all delivered.
    const int f = folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"mode_paiement", "credit"},
                         {"client_id", cli}, {"montant_total", 5000}, {"montant_paye", 1000}, {"statut_livraison", "livre"}});
    ligneFolio(f, p, 5, 5, 1000, "Bière");
    sql("UPDATE clients SET solde = 4000 WHERE id = :id", {{"id", cli}});
    sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, 5000, 1000, 'especes')",
        {{"f", f}});
    const int partiel = folio({{"created_at", "2026-03-11 09:00:00"}, {"statut", "ferme"}, {"montant_total", 2000},
                               {"statut_livraison", "non_livre"}});
    // Two sold and one delivered: the partly delivered sale that must be refused.
    ligneFolio(partiel, p, 2, 1, 1000, "Bière");

    HistoriqueVenteScreen& e = historique();
    // Goes as far as the click on "yes" and returns without waiting for the outcome; each caller
    // waits for the message it expects.
    auto annuler = [&](int folioId) {
        const auto it = std::find_if(e.lignes().begin(), e.lignes().end(),
                                     [&](const LigneHistorique& l) { return l.folioId == folioId; });
        ASSERT_NE(it, e.lignes().end());
        e.chargerDetail(*it);
        attendreDetail(e);
        bouton("annulerVente")->click();
        QDialog* confirmation = nullptr;
        // The assignment inside the condition keeps the dialog found by the last poll, so it can
        // be used after the wait.
        ASSERT_TRUE(attendre([&] { return (confirmation = dialogueOuvert<QDialog>("confirmationAnnulation")); }));
        // Its two buttons readable, in its layout, even at its smallest size.
        confirmation->resize(confirmation->minimumSizeHint());
        // The resize leaves layout work queued; it has to run before the capture and the button
        // check, or they would see the old geometry.
        QCoreApplication::sendPostedEvents();
        capturer(confirmation, QStringLiteral("historique_vente_confirmation"));
        EXPECT_EQ(boutons_dialogue::fautes(confirmation), QStringList());
        confirmation->findChild<QPushButton*>("ouiAnnuler")->click();
    };

    annuler(partiel);
    ASSERT_TRUE(attendre([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), HistoriqueVenteService::messagePartiellementLivree());
    EXPECT_EQ(statut(partiel), "ferme");
    capturer(&e, QStringLiteral("historique_vente_refus_partiel"));

    const int caisseId = int(nombre("SELECT id FROM caisses WHERE nom = 'ESSAI VENTE Principale'"));
    // Ties the sale to the till that is locked next, in the cashier's name, as during a closing.
    sql("UPDATE folios SET caisse_id = :c WHERE id = :f", {{"c", caisseId}, {"f", f}});
    verrouillerCaisse(caisseId, int(nombre("SELECT id FROM utilisateurs WHERE login = 'essai_vente_caissier'")));
    annuler(f);
    // Waits for this message in particular: the one from the first refusal may still be showing,
    // so a non-empty text would prove nothing.
    ASSERT_TRUE(attendre([&] { return snack().contains(QStringLiteral("en cours de clôture")); }));
    EXPECT_EQ(statut(f), "ferme");
    // A refusal must leave the stock as it was, not only the status.
    EXPECT_DOUBLE_EQ(stock(p), 10);
    // Unlocks the till so that the same sale can now be cancelled.
    sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :c", {{"c", caisseId}});

    annuler(f);
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Vente N°%1 annulée avec succès").arg(f); }));
    EXPECT_EQ(statut(f), "annule");
    // The five units come back: 10 + 5 = 15. The balance falls by the unpaid part, 4 000 - (5 000
    // - 1 000) = 0, and the sale's payments are deleted.
    EXPECT_DOUBLE_EQ(stock(p), 15);
    EXPECT_DOUBLE_EQ(solde(cli), 0);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :f", {{"f", f}}), 0);
    // A successful cancellation reloads the list and drops the selection.
    attendreListe(e);
    EXPECT_FALSE(e.selection());
    auto* statutFiltre = e.findChild<QComboBox*>("statut");
    statutFiltre->setCurrentIndex(statutFiltre->findData(QStringLiteral("annule")));
    attendreListe(e);
    // The partly delivered sale is still "ferme", so the filter finds only the cancelled one.
    ASSERT_EQ(e.lignes().size(), 1);
    EXPECT_EQ(e.lignes()[0].folioId, f);
}

// The cancellation's answer is lost after it went through: the button is locked, only
// "Réessayer" or giving up remain, and the retry finds the sale cancelled: done, reversed once.
TEST_F(EcranHistoriqueBd, AnnulationSansReponseReessayee)
{
    connecter();
    const int p = produit("Bière", 10);
    const int f = folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"mode_paiement", "especes"},
                         {"montant_total", 3000}, {"montant_paye", 3000}, {"statut_livraison", "livre"}});
    ligneFolio(f, p, 3, 3, 1000, "Bière");
    HistoriqueVenteScreen& e = historique();
    int appels = 0;
    // Wraps the screen's write: the real cancellation runs first, then the first call throws as if
    // the answer had been lost. Throwing before annuler() would test a cancellation that never
    // took place.
    e.definirEcriture([&](const std::function<ResultatAnnulation()>& annuler) {
        const ResultatAnnulation r = annuler();
        if (++appels == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return r;
    });
    e.chargerDetail(e.lignes()[0]);
    attendreDetail(e);
    bouton("annulerVente")->click();
    QDialog* confirmation = nullptr;
    ASSERT_TRUE(attendre([&] { return (confirmation = dialogueOuvert<QDialog>("confirmationAnnulation")); }));
    confirmation->findChild<QPushButton*>("ouiAnnuler")->click();

    QDialog* inconnue = nullptr;
    ASSERT_TRUE(attendre([&] { return (inconnue = dialogueOuvert<QDialog>("dialogueIssueInconnue")); }));
    EXPECT_TRUE(e.tentative().saisieVerrouillee());
    EXPECT_FALSE(bouton("annulerVente")->isEnabled());
    // Called directly because the button is disabled: the method itself must refuse while the
    // outcome is unknown.
    e.annulerVente(); // no second confirmation while the outcome is unknown
    EXPECT_EQ(dialogueOuvert<QDialog>("confirmationAnnulation"), nullptr);
    // The database already has the cancellation, while the screen does not know it yet.
    EXPECT_EQ(statut(f), "annule");
    capturer(inconnue, QStringLiteral("historique_vente_issue_inconnue"));

    inconnue->findChild<QPushButton*>("boutonReessayer")->click();
    // On the retry, "already cancelled" settles the unknown outcome, so it ends the attempt and
    // releases the lock.
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Cette vente est déjà annulée."); }));
    EXPECT_EQ(appels, 2);
    EXPECT_FALSE(e.tentative().saisieVerrouillee());
    // 10 + 3 = 13, with a single stock movement: the second call gave nothing back again.
    EXPECT_DOUBLE_EQ(stock(p), 13);
    EXPECT_EQ(compter("mouvements_stock"), 1);
}

// The printed list reads every sale of the filter after the choice, whatever the page shown.
TEST_F(EcranHistoriqueBd, ListeImprimeeAvecToutesLesVentes)
{
    // 150 sales are more than the 100 of one page, so a list printed from the rows on screen would
    // come out short.
    sql("INSERT INTO folios (created_at, statut, mode_paiement, montant_total) "
        "SELECT '2026-03-10 08:00:00' + INTERVAL seq SECOND, 'en_attente', 'especes', 100 FROM seq_1_to_150");
    // Takes the place of the document dialogs and keeps the PDF handed to it, so no real dialog or
    // printer is involved.
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    HistoriqueVenteScreen& e = historique();
    e.imprimerListe();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    EXPECT_TRUE(choix->findChild<QLabel*>() != nullptr);
    capturer(choix, QStringLiteral("historique_vente_choix_liste"));
    // The button is recognised by its text.
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Imprimer")) b->click();
    // Allows up to 30 seconds, as all the sales are read and laid out before the document arrives.
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30'000));
    // The document's name carries the two dates of the period, with dashes because a slash cannot
    // stand in a file name.
    EXPECT_EQ(faux->impressions[0].nom, "HistoriqueVentes_01-03-2026_15-03-2026");
    const QString chemin = QDir::temp().filePath(QStringLiteral("tarmelon_historique_liste.pdf"));
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(faux->impressions[0].pdf);
    // Closed before pdftotext starts, so that all the bytes are on disk when it opens the file.
    f.close();
    QProcess p;
    // -layout keeps each table row on its own line and the final "-" sends the text to standard
    // output. The tool has to be installed: without it the text is empty and the counts below
    // fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chemin, QStringLiteral("-")});
    p.waitForFinished(20000);
    const QString texte = QString::fromUtf8(p.readAllStandardOutput());
    // Every sale is dated 10 March and the period line names only the 1st and the 15th, so each
    // occurrence stands for one row.
    EXPECT_EQ(texte.count(QStringLiteral("10/03/2026")), 150);
    EXPECT_EQ(texte.count(QStringLiteral("en_attente")), 150); // "Crédit" on screen, stored value printed
    EXPECT_TRUE(texte.contains(QStringLiteral("150 vente(s)")));
    // Removes the fake, which would otherwise stay in place for the tests that follow.
    composerDialoguesDocument(nullptr);
}

// A bridge with the printers it is told of, keeping what it printed.
struct PontFaux : PontImpression {
    // Empty at first, so the invoice printer named in the settings is not found until the test
    // adds it.
    QStringList noms;
    QList<QPair<QString, QByteArray>> imprimes;
    QStringList imprimantes() override { return noms; }
    void imprimerPdf(const QString& imprimante, const QByteArray& pdf, const QString&, int) override
    {
        imprimes.append({imprimante, pdf});
    }
    // Raw jobs are dropped without being recorded; the ticket is checked through the
    // file_impression table instead.
    void envoyerBrut(const QString&, const QByteArray&, const QString&, int) override {}
};

// Reprints: the ticket goes to the queue when this PC passes its tickets on (and still
// previews here); the invoice goes to the named printer in this PC's format, or says the
// printer is missing.
TEST_F(EcranHistoriqueBd, ReimpressionsRelaisEtImprimanteNommee)
{
    connecter();
    // The counts below are exact, so the queue must start empty; it is emptied again at the end.
    sql("DELETE FROM file_impression");
    const int f = folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"mode_paiement", "especes"},
                         {"montant_total", 4200}, {"montant_paye", 5000}});
    ligneFolio(f, produit("Bière", 10), 4, 4, 1050, "Bière");
    TicketPrinterConfig reglages = TicketPrinterConfig::charger();
    reglages.reporterTicketsSurPc = true;
    reglages.factureSecondaireImprimante = QStringLiteral("Bureau A5");
    reglages.factureSecondaireFormat = QStringLiteral("A5");
    reglages.sauvegarder();
    // The cache is cleared after the save, so that the service reads the settings just written and
    // not those it held before.
    TicketPrinterService::viderCache();
    // Kept so that the setup can be put back at the end; the copy made below changes only the
    // bridge.
    const CompositionImpression avant = TicketPrinterService::composition();
    auto pont = std::make_shared<PontFaux>();
    CompositionImpression composition = avant;
    composition.pont = pont;
    TicketPrinterService::composer(composition);

    HistoriqueVenteScreen& e = historique();
    e.chargerDetail(e.lignes()[0]);
    attendreDetail(e);
    // Waits for the choice dialog, then clicks the button with this exact text. The same dialog
    // serves the ticket and the invoice.
    auto choisir = [&](const QString& bouton) {
        QDialog* choix = nullptr;
        ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
        for (QPushButton* b : choix->findChildren<QPushButton*>())
            if (b->text() == bouton) b->click();
    };

    e.reimprimerTicket();
    choisir(QStringLiteral("Imprimer"));
    ASSERT_TRUE(attendre([&] { return nombre("SELECT COUNT(*) FROM file_impression") == 1; }));
    // The cast drops the decimals of the amount, so the row reads as "4200"; the helper joins the
    // columns with a bar.
    EXPECT_EQ(lignes("SELECT type_document, folio_id, CAST(montant_cache AS SIGNED) FROM file_impression"),
              QStringList{QStringLiteral("ticket_vente|%1|4200").arg(f)});
    e.reimprimerTicket();
    choisir(QStringLiteral("Aperçu"));
    QDialog* apercu = nullptr;
    // The preview is found among the visible top-level windows by its title, and the last match is
    // kept.
    ASSERT_TRUE(attendre([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle().contains(QStringLiteral("Reçu")))
                apercu = d;
        return apercu != nullptr;
    }));
    // Closed before going on, so that the preview does not stay open over the invoice steps.
    apercu->reject();

    e.reimprimerFacture();
    choisir(QStringLiteral("Imprimer"));
    // The bridge still lists no printer: the invoice is refused by name instead of going to
    // another one.
    ASSERT_TRUE(attendre([&] { return snack().contains(QStringLiteral("introuvable")); }));
    EXPECT_EQ(snack(), "Imprimante \"Bureau A5\" introuvable");

    // The longer name comes first on purpose: a match on the beginning of the name would choose
    // the wrong printer.
    pont->noms = {QStringLiteral("Bureau A5 bis"), QStringLiteral("Bureau A5")};
    e.reimprimerFacture();
    choisir(QStringLiteral("Imprimer"));
    ASSERT_TRUE(attendre([&] { return !pont->imprimes.isEmpty(); }));
    EXPECT_EQ(pont->imprimes[0].first, "Bureau A5");
    const QList<QSizeF> pages = pagesPdf(pont->imprimes[0].second);
    ASSERT_FALSE(pages.isEmpty());
    // 419.5 points is the width of an upright A5 page; an A4 one would be about 595.
    EXPECT_NEAR(pages[0].width(), 419.5, 1); // A5, not the shop's A4
    // Still the single ticket queued at the start: neither the preview nor the invoices went
    // through the queue.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM file_impression"), 1);
    // The former setup goes back before the cache is cleared, so later tests find neither this
    // bridge nor cached settings.
    TicketPrinterService::composer(avant);
    TicketPrinterService::viderCache();
    sql("DELETE FROM file_impression");
}

} // namespace
