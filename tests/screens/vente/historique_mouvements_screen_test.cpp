/*
 * Drives the client movements screen as a cashier would, over the test database: choose a client,
 * filter its lines, narrow the window, print the statement. Loads finish after the call that
 * starts them, so each test waits for the loading flag to drop before it reads the lists or
 * labels. Some tests replace the screen's reads with functions that fail, answer late or return a
 * large list, to check what stays on screen meanwhile. The printing tests put fake document
 * dialogs in place and read the PDF they receive. Others compare the lines' total with the balance
 * stored for the client.
 */
#include "historique_ecrans_support.h"

#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/echec_chargement.h"
#include "screens/vente/historique_mouvements_screen.h"
#include "services/clients/clients_service.h"
#include "services/vente/retour_produit_service.h"
#include "support/pdf_outils.h"
#include "support/surveillance_gui.h"

#include <QComboBox>
#include <QListView>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <atomic>
#include <iostream>

namespace {

class EcranMouvementsClientBd : public EcranApresVenteBd {
protected:
    // The list shows every active client: start from none, whatever the program's other
    // tests left (the clients screen's tests add clients of their own).
    void SetUp() override
    {
        EcranApresVenteBd::SetUp();
        sql("DELETE FROM clients");
    }
    // Returns once the first client list has been read, so a test can use clients() straight away.
    HistoriqueMouvementsScreen& historique(int largeur = 1200)
    {
        auto& e = ouvrir<HistoriqueMouvementsScreen>(largeur);
        attendreClients(e);
        return e;
    }
    // A failed ASSERT returns from this helper only, not from the calling test. It also needs a
    // function returning void, which is why the screen is passed in and nothing comes back.
    static void attendreClients(HistoriqueMouvementsScreen& e)
    {
        ASSERT_TRUE(attendre([&] { return !e.chargementClients(); }));
    }
    static void attendreMouvements(HistoriqueMouvementsScreen& e)
    {
        ASSERT_TRUE(attendre([&] { return !e.chargementMouvements(); }));
    }
    // The result refers to an entry of the screen's own list, so use it before the clients are
    // read again, or copy it. An absent id throws, since a reference has no empty value.
    static const ClientSolde& trouver(const HistoriqueMouvementsScreen& e, int id)
    {
        for (const ClientSolde& c : e.clients())
            if (c.id == id) return c;
        throw std::runtime_error("client absent");
    }
    // False for a widget that does not exist as well as for a hidden one, or for one whose parent
    // is hidden.
    bool visible(const char* nom)
    {
        auto* w = ecran->findChild<QWidget*>(QString::fromLatin1(nom));
        return w && w->isVisible();
    }
    // A client owing 3 000 over March: a credit sale of 5 000 (2 000 paid), a repayment of
    // 7 000 on the 5th, a return of 1 500 refunded in cash on the 6th (the account does not
    // move), and a fully paid sale.
    int clientAvecMouvements(const QString& nom = QStringLiteral("Awa Diallo"), const char* tel = "07 11 22 33")
    {
        // The balance is given as 3 000 directly and is not worked out from the rows below. The
        // statement's total for this client is therefore -4 000 beside a balance of 3 000; tests
        // that need the two to agree build their own client.
        const int c = client(nom, 3000);
        sql("UPDATE clients SET telephone = :t WHERE id = :c", {{"t", tel}, {"c", c}});
        folio({{"client_id", c}, {"statut", "ferme"}, {"mode_paiement", "credit"}, {"montant_total", 5000},
               {"montant_paye", 2000}, {"created_at", "2026-03-02 09:00:00"}});
        sql("INSERT INTO versements_client (client_id, montant, created_at) VALUES (:c, 7000, '2026-03-05 10:00:00')",
            {{"c", c}});
        // This return gives a fourth line but leaves the créance alone: the total is 3 000 - 7 000
        // = -4 000, where counting it would give -5 500.
        sql("INSERT INTO retour_produit (client_id, montant, mode_remboursement, created_at) VALUES "
            "(:c, 1500, 'especes', '2026-03-06 10:00:00')",
            {{"c", c}});
        folio({{"client_id", c}, {"statut", "ferme"}, {"mode_paiement", "especes"}, {"montant_total", 8000},
               {"montant_paye", 8000}, {"created_at", "2026-03-10 16:30:00"}});
        return c;
    }
};

// Opening: every active client by name, "Du" 01/01/2000 and "Au" today, nothing selected and
// "Imprimer" disabled; a client's lines with their colours and totals (a remainder below 0);
// the type filter; the wide layout at 700 and the narrow one at 699.
TEST_F(EcranMouvementsClientBd, OuvertureSelectionEtFiltre)
{
    const int awa = clientAvecMouvements();
    client(QStringLiteral("<b>x</b>"), 0);
    const int inactif = client(QStringLiteral("Inactif"), 100);
    sql("UPDATE clients SET actif = 0 WHERE id = :c", {{"c", inactif}});

    HistoriqueMouvementsScreen& e = historique(700);
    EXPECT_FALSE(e.etroit());
    QStringList noms;
    for (const ClientSolde& c : e.clients()) noms << c.nom;
    // The names share the prefix added by the fixture, so the order rests on what follows it, and
    // "<" sorts before "A". The inactive client is missing although it has a balance.
    EXPECT_EQ(noms, (QStringList{"ESSAI VENTE <b>x</b>", "ESSAI VENTE Awa Diallo"}));
    EXPECT_EQ(e.findChild<ChampDate*>("du")->jour(), QDate(2000, 1, 1));
    EXPECT_EQ(e.findChild<ChampDate*>("du")->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(e.findChild<ChampDate*>("au")->jour(), QDate(2026, 3, 15));
    // The two date fields have different lower bounds: 2000 for the start, 2020 for the end.
    EXPECT_EQ(e.findChild<ChampDate*>("au")->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(e.findChild<QComboBox*>("type")->currentText(), "Tous");
    EXPECT_TRUE(visible("selectionnezClient"));
    EXPECT_EQ(texte("compteMouvements"), "0 mouvement(s)");
    EXPECT_EQ(texte("totalDebit"), "0 FCFA");
    EXPECT_FALSE(bouton("imprimer")->isEnabled());
    capturer(&e, QStringLiteral("historique_mouvements_700_ouverture"));

    e.selectionnerClient(trouver(e, awa));
    attendreMouvements(e);
    ASSERT_EQ(e.mouvements().size(), 4);
    EXPECT_EQ(texte("compteMouvements"), "4 mouvement(s)");
    // The two sales, 5 000 + 8 000; the repayment and the return add nothing to the debit.
    EXPECT_EQ(texte("totalDebit"), "13 000 FCFA");
    EXPECT_EQ(texte("totalCreance"), "-4 000 FCFA"); // 3 000 owed less 7 000
    EXPECT_TRUE(texte("ardoiseLarge").contains(QStringLiteral("3 000 FCFA")));
    EXPECT_TRUE(visible("tableMouvements"));
    EXPECT_TRUE(bouton("imprimer")->isEnabled());
    // Rows follow the dates: 0 is the credit sale, 1 the repayment, 2 the return, 3 the paid sale.
    // Of the columns read here, 1 is the type, 3 the debit and 4 the créance.
    const QAbstractItemModel* m = e.findChild<QTableView*>("tableMouvements")->model();
    EXPECT_EQ(m->index(1, 1).data().toString(), "Versement");
    EXPECT_EQ(m->index(1, 3).data().toString(), "");
    // A repayment lowers what the client owes, so its amount takes the theme's success colour.
    EXPECT_EQ(m->index(1, 4).data(Qt::ForegroundRole).value<QColor>(), AppTheme::courant().succes);
    EXPECT_EQ(m->index(3, 4).data().toString(), ""); // a fully paid sale
    capturer(&e, QStringLiteral("historique_mouvements_700"));

    e.setType(QStringLiteral("vente"));
    attendreMouvements(e);
    EXPECT_EQ(e.mouvements().size(), 2);
    // Only the sales are left: 3 000 owed on the first and 0 on the second, without the 7 000
    // repaid.
    EXPECT_EQ(texte("totalCreance"), "3 000 FCFA");
    // The last sale is dated the 10th, so a period starting on the 11th is empty although a client
    // is selected. The message differs from the one shown before any selection, and there is
    // nothing to print.
    e.setPeriode(QDate(2026, 3, 11), QDate(2026, 3, 15));
    attendreMouvements(e);
    EXPECT_TRUE(visible("aucunMouvement"));
    EXPECT_FALSE(bouton("imprimer")->isEnabled());

    // With a client selected, the narrow layout shows the lines alone, and the back button takes
    // the place of the client panel.
    largeur(699);
    EXPECT_TRUE(e.etroit());
    EXPECT_FALSE(visible("panneauClients"));
    EXPECT_TRUE(visible("retourClients"));
    // Both filters are opened again so that the cards have lines to show.
    e.setPeriode(QDate(2026, 3, 1), QDate(2026, 3, 15));
    e.setType(QStringLiteral("tous"));
    attendreMouvements(e);
    EXPECT_TRUE(visible("cartesMouvements"));
    capturer(&e, QStringLiteral("historique_mouvements_699_cartes"));
    // Going back drops the selection but keeps the period and the type, which then apply to the
    // next client chosen.
    bouton("retourClients")->click();
    EXPECT_TRUE(visible("panneauClients"));
    EXPECT_FALSE(e.selection().has_value());
    EXPECT_EQ(e.debut(), QDate(2026, 3, 1));
    EXPECT_EQ(e.type(), "tous");
    capturer(&e, QStringLiteral("historique_mouvements_699_clients"));
}

// The footer: from 500 px the totals stand at the right end, narrower they wrap under the count.
TEST_F(EcranMouvementsClientBd, PiedA500Et499)
{
    const int awa = clientAvecMouvements();
    HistoriqueMouvementsScreen& e = historique(699);
    e.selectionnerClient(trouver(e, awa));
    attendreMouvements(e);
    QWidget* pied = e.findChild<QWidget*>("piedMouvements");
    QLabel* compte = e.findChild<QLabel*>("compteMouvements");
    QLabel* debit = e.findChild<QLabel*>("totalDebit");
    for (int w : {520, 519}) { // the panel's margins take 20 px: a footer of 500, then 499
        largeur(w);
        // The footer's width follows the window only once the layout has run, so the positions are
        // read after it has settled.
        ASSERT_TRUE(attendre([&] { return pied->width() == w - 20; })) << pied->width();
        QApplication::processEvents();
        const int yCompte = compte->mapTo(pied, QPoint()).y();
        // The label sits in a container of its own, so the container is measured. Both heights are
        // converted to the footer's coordinates to be comparable.
        const int yDebit = debit->parentWidget()->mapTo(pied, QPoint()).y();
        // Side by side means that the total starts above the bottom edge of the count; wrapped, it
        // starts at that edge or below it.
        if (w - 20 >= 500) EXPECT_LT(yDebit, yCompte + compte->height()) << "côte à côte";
        else EXPECT_GE(yDebit, yCompte + compte->height()) << "l'un sous l'autre";
        capturer(&e, QStringLiteral("historique_mouvements_pied_%1").arg(w - 20));
    }
}

// "ab" then "abc" within the pause: one search, with "abc".
TEST_F(EcranMouvementsClientBd, RechercheUneSeuleFois)
{
    client(QStringLiteral("abc Koné"), 0);
    client(QStringLiteral("abd Touré"), 0);
    HistoriqueMouvementsScreen& e = historique();
    ASSERT_EQ(e.clients().size(), 2);
    // Opening the screen has already read the clients, so the count is compared with its value at
    // this point and not with 0.
    const int avant = e.lecturesClients();
    auto* champ = e.findChild<ChampRecherche*>("rechercheClient");
    QTest::keyClicks(champ, QStringLiteral("ab"));
    QTest::keyClicks(champ, QStringLiteral("c"));
    ASSERT_TRUE(attendre([&] { return e.clients().size() == 1 && !e.chargementClients(); }));
    // Time for a second search to show up, had "ab" started one of its own; without this wait the
    // count could be read too early.
    QTest::qWait(600);
    EXPECT_EQ(e.lecturesClients(), avant + 1);
    EXPECT_EQ(e.clients()[0].nom, "ESSAI VENTE abc Koné");
    champ->setText(QStringLiteral("zzz"));
    QTest::keyClick(champ, Qt::Key_Return);
    ASSERT_TRUE(attendre([&] { return e.clients().isEmpty() && !e.chargementClients(); }));
    EXPECT_TRUE(visible("aucunClient"));
    capturer(&e, QStringLiteral("historique_mouvements_aucun_client"));
}

// A failed read keeps the lists read before, under the failure of each list; the next good one
// clears it.
TEST_F(EcranMouvementsClientBd, LectureEchoueeGardeLaListe)
{
    const int awa = clientAvecMouvements();
    HistoriqueMouvementsScreen& e = historique();
    e.selectionnerClient(trouver(e, awa));
    attendreMouvements(e);
    ASSERT_EQ(e.mouvements().size(), 4);

    // Both read functions share this flag and may run outside the test's thread, hence the atomic.
    // The shared pointer keeps it alive for as long as the screen holds the functions.
    auto panne = std::make_shared<std::atomic<bool>>(true);
    HistoriqueMouvementsService service(*db);
    // The first function replaces the read of the clients, the second the read of the movements.
    // The service is captured by value, so the function owns its copy, and mutable lets that copy
    // be called.
    e.definirLectures(
        [panne, service](const QString& r) mutable -> QList<ClientSolde> {
            if (*panne) throw Erreur(QStringLiteral("Base de données inaccessible"));
            return service.getClients(r);
        },
        [panne](int, const QDate&, const QDate&, const QString&) -> QList<MouvementClient> {
            if (*panne) throw Erreur(QStringLiteral("Base de données inaccessible (127.0.0.1)"));
            return QList<MouvementClient>{};
        });
    e.chargerClients();
    e.chargerMouvements();
    attendreClients(e);
    attendreMouvements(e);
    // Both reads threw, yet the single client and the four lines are still there: a failure must
    // not be taken for an empty answer.
    EXPECT_EQ(e.clients().size(), 1);
    EXPECT_EQ(e.mouvements().size(), 4);
    EXPECT_TRUE(visible("tableMouvements"));
    // The detail shows the message of the error exactly as it was thrown.
    EXPECT_EQ(ecran->findChild<EchecChargement*>("erreurMouvements")->detail(), "Base de données inaccessible (127.0.0.1)");
    EXPECT_TRUE(visible("erreurClients"));
    EXPECT_TRUE(visible("erreurMouvements"));
    // The totals stay with the lines they describe instead of falling back to 0.
    EXPECT_EQ(texte("totalDebit"), "13 000 FCFA");
    capturer(&e, QStringLiteral("historique_mouvements_lecture_echouee"));

    *panne = false;
    // Only the clients are read again: each list has its own failure message, and this good read
    // clears the one of the clients.
    e.chargerClients();
    attendreClients(e);
    EXPECT_FALSE(visible("erreurClients"));
}

// An earlier load that answers after a later one is dropped: the later choice's lines stay.
TEST_F(EcranMouvementsClientBd, ChargementLentNeRemplacePasLeSuivant)
{
    const int awa = clientAvecMouvements();
    HistoriqueMouvementsScreen& e = historique();
    HistoriqueMouvementsService service(*db);
    // Only the read of the movements is replaced. The delay depends on the type asked for, which
    // makes the first request finish after the second.
    e.definirLectures({}, [service](int id, const QDate& du, const QDate& au, const QString& type) mutable {
        if (type == QStringLiteral("tous")) QThread::msleep(700);
        return service.getMouvements(id, du, au, type);
    });
    e.selectionnerClient(trouver(e, awa)); // "tous", slow
    e.setType(QStringLiteral("versement"));  // fast
    ASSERT_TRUE(attendre([&] { return !e.chargementMouvements(); }));
    // The slow answer would bring four lines and the fast one brings a single line, so the count
    // tells which of them is shown.
    EXPECT_EQ(e.mouvements().size(), 1);
    // Longer than the 700 ms of the slow read, so its late answer has had its chance to overwrite
    // the list.
    QTest::qWait(1000); // the slow one has answered by now
    ASSERT_EQ(e.mouvements().size(), 1);
    EXPECT_EQ(e.mouvements()[0].type, "versement");
    EXPECT_EQ(texte("compteMouvements"), "1 mouvement(s)");
}

// The statement: the choice names the count, the client and the period; "Imprimer" sends the
// A5 document under "Mouvements_<name>_<du>_<au>"; the name is shown as typed.
TEST_F(EcranMouvementsClientBd, ReleveImprimeEtApercu)
{
    // The name mixes tags, a space and a path on purpose: it must be shown raw on screen and on
    // paper, but made harmless in the job name. The empty phone leaves "Tél." out of the
    // statement.
    const int c = clientAvecMouvements(QStringLiteral("<b>x</b> ../Y"), "");
    sql("UPDATE boutiques SET format_facture = 'A5'");
    // The fake keeps the name and the PDF of each print job. It is installed for the whole program
    // and not for one screen, so the test ends by passing nullptr.
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    HistoriqueMouvementsScreen& e = historique();
    e.selectionnerClient(trouver(e, c));
    e.setPeriode(QDate(2026, 3, 1), QDate(2026, 3, 31));
    attendreMouvements(e);
    EXPECT_EQ(texte("nomClientLarge"), "ESSAI VENTE <b>x</b> ../Y");
    capturer(&e, QStringLiteral("historique_mouvements_nom_brut"));
    // Answers the choice dialog. imprimerMouvements has already returned while the dialog is open,
    // so the test waits for it to appear, checks its summary, then clicks the button with the
    // given label.
    const auto choisir = [&](const QString& libelle) {
        QDialog* choix = nullptr;
        ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
        // The whole label must match, so the count, the raw name and the period are checked
        // together.
        bool contenu = false;
        for (QLabel* l : choix->findChildren<QLabel*>())
            contenu |= l->text() == QStringLiteral("4 mouvement(s) — ESSAI VENTE <b>x</b> ../Y\n01/03/2026 → 31/03/2026");
        EXPECT_TRUE(contenu);
        capturer(choix, QStringLiteral("historique_mouvements_choix"));
        for (QPushButton* b : choix->findChildren<QPushButton*>())
            if (b->text() == libelle) b->click();
    };
    e.imprimerMouvements();
    choisir(QStringLiteral("Imprimer"));
    // A longer limit than for the other waits, as the whole document has to be built before the
    // fake receives it.
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30'000));
    // Each forbidden character gives one underscore: after the second "b", the five stand for ">",
    // the space, the two dots and "/".
    EXPECT_EQ(faux->impressions[0].nom, "Mouvements_ESSAI_VENTE__b_x__b_____Y_01-03-2026_31-03-2026");
    const QString chemin = pdf_outils::sauver(faux->impressions[0].pdf, QStringLiteral("mouvements_ecran_a5"));
    EXPECT_NEAR(pdf_outils::infos(chemin).largeur, 419.53, 0.5);
    const QString t = pdf_outils::texte(chemin);
    EXPECT_TRUE(t.contains(QStringLiteral("Client : ESSAI VENTE <b>x</b> ../Y"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("Tél.")));
    EXPECT_TRUE(t.contains(QStringLiteral("Total Créance : -4 000 FCFA")));

    // The same statement again, this time through the preview; rejecting it closes the dialog
    // without printing.
    e.imprimerMouvements();
    choisir(QStringLiteral("Aperçu"));
    QDialog* apercu = nullptr;
    ASSERT_TRUE(attendre([&] { return (apercu = dialogueOuvert<QDialog>("apercuListe")); }));
    QTest::qWait(300);
    capturer(apercu, QStringLiteral("historique_mouvements_apercu"));
    apercu->reject();
    // The paper format is stored in the shop's row, which other tests may read, so it is set back
    // to A4.
    sql("UPDATE boutiques SET format_facture = 'A4'");
    composerDialoguesDocument(nullptr);
}

// The opening balance plus the statement's total is the stored balance, on screen and on the
// printed statement: a return refunded in cash leaves the account as it was, one credited to
// the account lowers it. An occasional client settled to zero is found by a search only.
TEST_F(EcranMouvementsClientBd, TotalDuReleveEgalAuSolde)
{
    // Opened at 0; a credit sale of 1 851 (the balance it left), written as the sale does.
    const int c = client(QStringLiteral("Koné"), 1851);
    // The sale is written as a row only; the 1 851 it leaves owing was given to the client above.
    folio({{"client_id", c}, {"statut", "ferme"}, {"mode_paiement", "credit"}, {"montant_total", 1851},
           {"montant_paye", 0}, {"created_at", "2026-03-02 09:00:00"}});
    const int ordinaire = inserer("INSERT INTO clients (nom, type_client, solde) VALUES ('ESSAI VENTE Passant', "
                                  "'ordinaire', 0)",
                                  {});
    const int p = produit(QStringLiteral("Jus"), 10, 617);
    // Only the id and the name are filled in; the price and the quantity of the return are given
    // on its line.
    StockProduit jus;
    jus.id = p;
    jus.nom = QStringLiteral("ESSAI VENTE Jus");
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    HistoriqueMouvementsScreen& e = historique();
    // The client settled at 0 must be absent from the opening list, although the search at the end
    // finds it.
    for (const ClientSolde& cs : e.clients()) EXPECT_NE(cs.id, ordinaire);
    struct Cas {
        const char* mode;
        const char* jour;
        double solde;      // stored after the return
        const char* total; // the statement's "Total Créance"
    };
    int impressions = 0;
    // The order matters, as both returns are for the same client and add up. The first, refunded
    // in cash, leaves 1 851; the second, credited to the account, takes off one product at 617 and
    // leaves 1 234.
    for (const Cas& cas : {Cas{"especes", "2026-03-05", 1851, "1 851 FCFA"}, Cas{"compte", "2026-03-06", 1234, "1 234 FCFA"}}) {
        SCOPED_TRACE(cas.mode);
        // The return goes through the real service and not through SQL, so the stored balance is
        // the one the program itself computes.
        ASSERT_TRUE(RetourProduitService(*db).saveRetour(
            std::nullopt, c, QDateTime(QDate::fromString(QString::fromLatin1(cas.jour), Qt::ISODate), QTime(10, 0)),
            {LigneRetour{jus, 1, 617}}, QString::fromLatin1(cas.mode), QString()));
        EXPECT_DOUBLE_EQ(solde(c), cas.solde);
        // Selecting the same client again reads its lines afresh, so the return just saved is
        // counted.
        e.selectionnerClient(trouver(e, c));
        attendreMouvements(e);
        EXPECT_EQ(texte("totalCreance"), QString::fromUtf8(cas.total));
        e.imprimerMouvements();
        QDialog* choix = nullptr;
        ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
        for (QPushButton* b : choix->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Imprimer")) b->click();
        ++impressions;
        // The fake keeps the jobs of both passes, so the wait is for the running count; last() is
        // then the job of this pass.
        ASSERT_TRUE(attendre([&] { return faux->impressions.size() == impressions; }, 30'000));
        const QString t = pdf_outils::texte(pdf_outils::sauver(
            faux->impressions.last().pdf, QStringLiteral("mouvements_total_%1").arg(QLatin1String(cas.mode))));
        EXPECT_TRUE(t.contains(QStringLiteral("Total Créance : ") + QString::fromUtf8(cas.total))) << t.toStdString();
    }
    composerDialoguesDocument(nullptr);

    // The settled occasional client: out of the whole list, found by its name.
    auto* champ = e.findChild<ChampRecherche*>("rechercheClient");
    champ->setText(QStringLiteral("Passant"));
    QTest::keyClick(champ, Qt::Key_Return);
    ASSERT_TRUE(attendre([&] { return e.clients().size() == 1 && !e.chargementClients(); }));
    EXPECT_EQ(e.clients().first().id, ordinaire);
}

// A balance typed on the client form is a line of the history and of its printed statement,
// "Solde modifié sur la fiche", so that both add up to the balance: opened at 2 000 on the
// form, a credit sale of 469, then 2 469 typed as 3 000.
TEST_F(EcranMouvementsClientBd, SoldeModifieSurLaFiche)
{
    // The user is stored with the same role and permissions as the session, so both sources agree
    // when the form is saved.
    SessionAuth session;
    session.userId = utilisateur("gerant", "Kaboré", "caissier", {110});
    session.role = QStringLiteral("caissier");
    session.permissions = {110};
    ClientsService clients(*db);
    ClientsService::ClientSaisi fiche;
    fiche.nom = QStringLiteral("ESSAI VENTE Koné");
    fiche.solde = 2000;
    const Client kone = clients.enregistrerClient(session, fiche);
    folio({{"client_id", kone.id}, {"statut", "ferme"}, {"mode_paiement", "credit"}, {"montant_total", 469},
           {"montant_paye", 0}, {"created_at", "2026-03-02 09:00:00"}});
    // The row above records the sale without moving the balance, so its 469 is added by hand: 2
    // 000 + 469 = 2 469.
    sql("UPDATE clients SET solde = solde + 469 WHERE id = :c", {{"c", kone.id}});
    fiche.id = kone.id;
    // The balance the form had loaded, next to the one typed over it. The change recorded is the
    // difference, 3 000 - 2 469 = 531.
    fiche.soldeCharge = 2469;
    fiche.solde = 3000;
    clients.enregistrerClient(session, fiche);
    // Written at the server's time: dated within the frozen clock's month.
    sql("UPDATE editions_solde_client SET created_at = IF(motif = 'Solde d''ouverture', '2026-03-01 08:00:00', "
        "'2026-03-08 10:00:00') WHERE client_id = :c",
        {{"c", kone.id}});

    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    HistoriqueMouvementsScreen& e = historique();
    e.selectionnerClient(trouver(e, kone.id));
    attendreMouvements(e);
    ASSERT_EQ(e.mouvements().size(), 3);
    const QAbstractItemModel* m = e.findChild<QTableView*>("tableMouvements")->model();
    // Reads a cell as the user sees it, with plain spaces. Column 2 is the description, between
    // the type and the debit.
    const auto cellule = [&](int ligne, int colonne) {
        return m->index(ligne, colonne).data().toString().replace(QChar(0x00A0), QLatin1Char(' '));
    };
    EXPECT_EQ(cellule(0, 2), "Solde d'ouverture");
    EXPECT_EQ(cellule(2, 1), "Solde");
    EXPECT_EQ(cellule(2, 2), "Solde modifié sur la fiche");
    // A change of balance is not a purchase: its debit stays empty and the amount stands under
    // créance alone.
    EXPECT_EQ(cellule(2, 3), "");
    EXPECT_EQ(cellule(2, 4), "531 FCFA");
    // 2 000 + 469 + 531, which is also the stored balance shown beside it.
    EXPECT_EQ(texte("totalCreance"), "3 000 FCFA");
    EXPECT_TRUE(texte("ardoiseLarge").contains(QStringLiteral("3 000 FCFA")));
    capturer(&e, QStringLiteral("historique_mouvements_solde_modifie"));

    e.imprimerMouvements();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Imprimer")) b->click();
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30'000));
    const QString t =
        pdf_outils::texte(pdf_outils::sauver(faux->impressions[0].pdf, QStringLiteral("mouvements_solde_modifie")));
    EXPECT_TRUE(t.contains(QStringLiteral("Solde modifié sur la fiche"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Total Créance : 3 000 FCFA"))) << t.toStdString();
    composerDialoguesDocument(nullptr);
}

// 5 000 lines applied and shown, wide then as cards: the GUI thread never works 100 ms at a
// stretch, nor waits on the database.
TEST_F(EcranMouvementsClientBd, CinqMilleMouvementsSansPause)
{
    const int c = client(QStringLiteral("Gros compte"), 0);
    QList<MouvementClient> lignes;
    // Even lines are sales of 1 000 left unpaid and odd ones are repayments of 500, so the debit
    // is 2 500 × 1 000 = 2 500 000. One line a minute keeps the dates in order.
    for (int i = 0; i < 5000; ++i)
        lignes.append({QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i * 60), QString::fromLatin1(i % 2 ? "versement" : "vente"),
                       i % 2 ? QStringLiteral("Versement") : QStringLiteral("Facture %1  |  Credit").arg(i), i % 2 ? 0.0 : 1000.0,
                       i % 2 ? -500.0 : 1000.0});
    HistoriqueMouvementsScreen& e = historique();
    // The lines come from memory, so the measure covers applying and drawing them, not a query.
    e.definirLectures({}, [lignes](int, const QDate&, const QDate&, const QString&) {
        return lignes;
    });
    QTest::qWait(50);
    // A copy, since the selection happens later, inside the function given to parLaBoucle.
    const ClientSolde gros = trouver(e, c);
    // The watch starts once the screen is open, so the cost of opening it is not counted.
    SurveillanceGui surveillance;
    parLaBoucle([&] { e.selectionnerClient(gros); });
    ASSERT_TRUE(attendre([&] { return e.mouvements().size() == 5000 && !e.chargementMouvements(); }));
    QTest::qWait(200);
    ASSERT_EQ(e.mouvements().size(), 5000);
    EXPECT_EQ(texte("totalDebit"), "2 500 000 FCFA");
    // At 699 px the screen passes to the cards, which must take the same 5 000 lines within the
    // same limit.
    parLaBoucle([&] { ecran->resize(699, 760); });
    QTest::qWait(200);
    // Jumping to the end makes the view place and draw its last cards, which the first display can
    // leave aside.
    parLaBoucle([&] { e.findChild<QListView*>("cartesMouvements")->scrollToBottom(); });
    QTest::qWait(200);
    surveillance.arreter();
    // The longest stretch is printed even when the check passes, which shows how close it comes to
    // the limit.
    std::cout << "[mesure] 5 000 mouvements : plus long travail du fil GUI " << surveillance.plusLongTravailMs()
              << " ms\n";
    EXPECT_GUI_LIBRE(surveillance, 100);
}

} // namespace
