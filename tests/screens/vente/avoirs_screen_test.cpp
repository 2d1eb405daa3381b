/*
 * Drives the credit note screen through its own widgets on a test database, then compares the
 * list, the messages and the rows written. A test logs a user in, inserts its notes and opens the
 * screen, in that order, since the list is loaded at opening. Loads and writes finish later than
 * the call that starts them, so results are polled for before they are read. The shop's payment
 * modes, the print queue and the printer settings outlive a test, which is why the fixture resets
 * them both before and after.
 */
#include "historique_ecrans_support.h"

#include "services/peripheriques/ticket_printer_service.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/vente/avoirs_screen.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <mutex>

namespace {

// A drawer that counts its pulses and answers as told.
struct TiroirFaux : TiroirVente {
    // Atomic so that a test can poll the count even if the pulse comes from another thread.
    std::atomic<int> appels = 0;
    // Left unset, the drawer reports no problem; a text stands for a failure message, as in the
    // pay-out test.
    std::optional<QString> reponse;
    std::optional<QString> ouvrirTiroir() override
    {
        // Counted before answering, so a pulse that fails counts too.
        ++appels;
        return reponse;
    }
};

// The order inside a test matters: `connecterRole` first, then `avoir` for the rows, then
// `ouvrirAvoirs`. The user and the notes share the cash desk made in `SetUp`.
class EcranAvoirsBd : public EcranApresVenteBd {
protected:
    void SetUp() override
    {
        EcranApresVenteBd::SetUp();
        // What a test changes and its end puts back, also left by a run stopped midway.
        sql("UPDATE boutiques SET mobile_money_actif = 1, carte_actif = 1 WHERE id = 1");
        // The ticket test counts the rows of this whole table, so a leftover row would break its
        // expected 1.
        sql("DELETE FROM file_impression");
        caisseId = caisse(QStringLiteral("Avoirs"));
        // Drops printer settings that the service may still hold from an earlier test.
        TicketPrinterService::viderCache();
    }
    void TearDown() override
    {
        // Runs even when an assertion stopped the test halfway, for instance while the two modes
        // were switched off.
        sql("UPDATE boutiques SET mobile_money_actif = 1, carte_actif = 1 WHERE id = 1");
        sql("DELETE FROM file_impression");
        // Default settings replace those a test saved. The cache is emptied after the save, so
        // that the next read finds the new values and not the old ones.
        TicketPrinterConfig{}.sauvegarder();
        TicketPrinterService::viderCache();
        EcranApresVenteBd::TearDown();
    }

    // The login is fixed, so a test that changes role must log out and delete the user's row
    // before calling this again. Without a cash desk, `caisse_id` is bound as null.
    void connecterRole(const QString& role, bool avecCaisse = true)
    {
        const QString mdp = QStringLiteral("Avoir-Essai 5");
        userId = inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id) "
                         "VALUES ('essai_vente_avoirs', 'Koné', 'Ali', :mdp, :role, 1, :caisse)",
                         {{"mdp", MotDePasse::hacher(mdp)},
                          {"role", role},
                          {"caisse", avecCaisse ? QVariant(caisseId) : QVariant()}});
        // A failed assertion here leaves this helper only, not the test that called it.
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_avoirs"), mdp).success);
    }

    // Writes the rows directly, without the service, so that states such as expired, settled or
    // declassed can be set up at will. The rest is `montant` less `regle`: 5000 with 3000 paid
    // leaves 2000. A null `expiration` means no expiry.
    int avoir(const char* client, double montant, double regle = 0, const QVariant& expiration = {},
              bool declasse = false, const char* creeLe = "2026-03-01 09:00:00")
    {
        // The three declassing columns are filled together or left null together.
        const int id = inserer("INSERT INTO avoirs (client_nom, montant, motif, created_at, date_expiration, caisse_id, "
                               "declasse_at, declasse_agent_nom_cache, declasse_motif) "
                               "VALUES (:c, :m, 'Retour', :cree, :exp, :caisse, :dec, :decnom, :decmotif)",
                               {{"c", client},
                                {"m", montant},
                                {"cree", creeLe},
                                {"exp", expiration},
                                {"caisse", caisseId},
                                {"dec", declasse ? QVariant("2026-03-12 11:00:00") : QVariant()},
                                {"decnom", declasse ? QVariant("Admin Chef") : QVariant()},
                                {"decmotif", declasse ? QVariant("Périmé") : QVariant()}});
        // No payment row is made for 0, so a note that was never paid has none at all.
        if (regle > 0)
            sql("INSERT INTO avoirs_paiements (avoir_id, montant, mode_paiement) VALUES (:id, :m, 'especes')",
                {{"id", id}, {"m", regle}});
        return id;
    }

    // The fixture owns the screen, so the returned reference is good until `ecran` is next reset.
    // The first load is waited for before returning.
    AvoirsScreen& ouvrirAvoirs(int largeurEcran = 1000, std::shared_ptr<TiroirVente> tiroir = {})
    {
        // The pointer is moved in, but a test that passes its own copy can still read the drawer's
        // count afterwards.
        auto* e = new AvoirsScreen(services->services, std::move(tiroir));
        ecran.reset(e);
        e->resize(largeurEcran, 760);
        e->show();
        attendreListe(*e);
        return *e;
    }
    // Satisfied as soon as no load is running, so it belongs after the action that starts one.
    static void attendreListe(AvoirsScreen& e) { ASSERT_TRUE(attendre([&] { return !e.chargement(); })); }
    static QStringList clients(const QList<Avoir>& avoirs)
    {
        QStringList r;
        for (const Avoir& a : avoirs) r << a.client_nom;
        return r;
    }
    // The cast is unchecked: it holds only once `ouvrirAvoirs` has put its screen in `ecran`.
    AvoirsScreen& avoirs() { return *static_cast<AvoirsScreen*>(ecran.get()); }
    // Searches the list loaded for the current view, so an open note is not found while the
    // settled ones are shown. With two notes of the same client, the first one wins.
    const Avoir& parClient(const char* client)
    {
        for (const Avoir& a : avoirs().avoirs())
            if (a.client_nom == QString::fromUtf8(client)) return a;
        // Throwing ends the test at once, as there is no note to return.
        throw std::runtime_error("avoir absent");
    }
    // Polls because a dialog may open after the call that asks for it. On a timeout it records a
    // failure and returns null without stopping the test, hence the `ASSERT_NE` that callers put
    // before using the result.
    static QDialog* dialogue(const char* nom)
    {
        QDialog* d = nullptr;
        EXPECT_TRUE(attendre([&] { return (d = dialogueOuvert<QDialog>(QString::fromLatin1(nom))) != nullptr; })) << nom;
        return d;
    }
    // The button must exist in `d`. Pending events are handled before returning, but a write
    // started by the click may still be running, so its outcome has to be awaited separately.
    static void cliquer(QDialog* d, const char* bouton)
    {
        d->findChild<QPushButton*>(QString::fromLatin1(bouton))->click();
        QApplication::processEvents();
    }
    // A click on the list at `x` pixels from the right edge of the row of `client`.
    void cliquerLigne(const char* client, int depuisDroite)
    {
        QListView* liste = avoirs().liste();
        for (int i = 0; i < liste->model()->rowCount(); ++i) {
            const QModelIndex index = liste->model()->index(i, 0);
            // The row's text begins with the client's name and goes on with more, so a prefix is
            // compared. The first match is clicked.
            if (!index.data().toString().startsWith(QString::fromUtf8(client))) continue;
            // This rectangle is in the viewport's coordinates, which is why the click goes to the
            // viewport and not to the list itself. With a right edge at 980, a distance of 47
            // clicks at x = 933, halfway down the row.
            const QRect r = liste->visualRect(index);
            QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, QPoint(r.right() - depuisDroite, r.center().y()));
            return;
        }
        // A missing row must be reported: a test expecting that a click opens nothing would
        // otherwise pass without having clicked.
        ADD_FAILURE() << "ligne absente : " << client;
    }

    int caisseId = 0;
    // The account last inserted by `connecterRole`, compared with the author columns of the rows
    // written.
    int userId = 0;
};

// The three views, the expiry filter and the menu: declassed hides the settled item and,
// once off, shows the settled list again. Wide from 700 px, cards below.
TEST_F(EcranAvoirsBd, VuesFiltresEtLargeurs)
{
    connecterRole(QStringLiteral("admin"));
    // The expectations below take the clock to stand on 15 March 2026: a note expiring that day is
    // still valid, one of the 14th is not.
    avoir("Valide jusqu'à ce soir", 5000, 1000, QDate(2026, 3, 15), false, "2026-03-02 09:00:00");
    avoir("Expiré", 3000, 0, QDate(2026, 3, 14), false, "2026-03-01 09:00:00");
    avoir("Sans date", 1000, 0, {}, false, "2026-02-01 09:00:00");
    avoir("Soldé", 2000, 2000);
    // It still has 3500 to pay, yet it must stay out of the open list: being declassed outweighs
    // the rest.
    avoir("Déclassé", 4000, 500, QDate(2026, 3, 1), true);
    AvoirsScreen& e = ouvrirAvoirs(700);
    EXPECT_FALSE(e.etroit());
    // The expected order follows the creation dates, latest first: 2 March, 1 March, 1 February.
    EXPECT_EQ(clients(e.avoirsFiltres()), (QStringList{"Valide jusqu'à ce soir", "Expiré", "Sans date"}));
    EXPECT_EQ(texte("compte"), "3 avoir(s) non soldé(s)");
    capturer(&e, QStringLiteral("avoirs_700"));
    largeur(699);
    EXPECT_TRUE(e.etroit());
    capturer(&e, QStringLiteral("avoirs_699"));

    // The expiry choices are read back with no wait because they narrow the list already loaded;
    // the changes of view further down wait for a load.
    e.choisirFiltre(QStringLiteral("exp:expires"));
    EXPECT_EQ(clients(e.avoirsFiltres()), QStringList{"Expiré"});
    EXPECT_TRUE(ecran->findChild<QToolButton*>(QStringLiteral("filtre"))->property("actif").toBool());
    e.choisirFiltre(QStringLiteral("exp:valides"));
    EXPECT_EQ(clients(e.avoirsFiltres()), (QStringList{"Valide jusqu'à ce soir", "Sans date"}));
    // One second past the last valid instant, the note of the 15th drops out with no reload, so
    // the filter reads the clock at each call.
    Horloge::fixer(QDateTime(QDate(2026, 3, 16), QTime(0, 0, 0)));
    EXPECT_EQ(clients(e.avoirsFiltres()), QStringList{"Sans date"});
    // Put back before changing view, as the expiry filter would narrow the next lists too.
    e.choisirFiltre(QStringLiteral("exp:tous"));

    e.choisirFiltre(QStringLiteral("soldes"));
    attendreListe(e);
    EXPECT_EQ(clients(e.avoirsFiltres()), QStringList{"Soldé"});
    EXPECT_EQ(texte("compte"), "1 avoir(s) soldé(s)");
    e.choisirFiltre(QStringLiteral("declasses"));
    attendreListe(e);
    EXPECT_EQ(clients(e.avoirsFiltres()), QStringList{"Déclassé"});
    largeur(1000);
    capturer(&e, QStringLiteral("avoirs_declasses"));
    auto* menu = ecran->findChild<QMenu*>(QStringLiteral("menuFiltre"));
    // Emitted by hand so that the menu brings its items up to date without being popped up.
    Q_EMIT menu->aboutToShow();
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items << a->text() + (a->isChecked() ? QStringLiteral(" ✓") : QString());
    // Two ticks at once are right: the view and the expiry filter are separate choices.
    EXPECT_EQ(items, (QStringList{"Avoirs déclassés ✓", "Tous ✓", "Valides", "Expirés"}));
    // Triggering the ticked item switches it off. The settled choice made earlier was only hidden,
    // so it takes effect again.
    menu->actions().first()->trigger();
    attendreListe(e);
    EXPECT_EQ(clients(e.avoirsFiltres()), QStringList{"Soldé"});

    // Back to the open credit notes: a search that finds nothing, then the generated numbers.
    e.choisirFiltre(QStringLiteral("soldes"));
    // Choosing "soldes" a second time switched that view off, so this load brings the open notes.
    attendreListe(e);
    ecran->findChild<QLineEdit*>(QStringLiteral("recherche"))->setText(QStringLiteral("zzz"));
    EXPECT_EQ(texte("vide"), "Aucun avoir ne correspond à la recherche");
    // These notes have no stored number, so theirs is made from the id on six digits, as 42 gives
    // AV-000042. The search matches all three while the ids stay below 100000.
    ecran->findChild<QLineEdit*>(QStringLiteral("recherche"))->setText(QStringLiteral("av-0"));
    EXPECT_EQ(e.avoirsFiltres().size(), 3);
}

// "Nouvel avoir": refused without a cash desk; the amount field keeps the dialog open until
// it reads above 0; the creation is followed by the preview of its ticket.
TEST_F(EcranAvoirsBd, CreationPuisApercu)
{
    connecterRole(QStringLiteral("caissier"), false);
    AvoirsScreen& sans = ouvrirAvoirs();
    sans.nouvelAvoir();
    QDialog* alerte = dialogue("alerteCaisseRequise");
    ASSERT_NE(alerte, nullptr);
    fermerDialogues();
    EXPECT_EQ(dialogueOuvert<QDialog>(QStringLiteral("dialogueNouvelAvoir")), nullptr);
    // The screen goes before the session and the user it was opened with. The row is then deleted
    // so that the same login can be inserted again.
    ecran.reset();
    services->auth.deconnecter();
    sql("DELETE FROM utilisateurs WHERE login = 'essai_vente_avoirs'");

    connecterRole(QStringLiteral("caissier"));
    AvoirsScreen& e = ouvrirAvoirs();
    EXPECT_EQ(texte("vide"), "Aucun avoir en attente");
    e.nouvelAvoir();
    QDialog* d = dialogue("dialogueNouvelAvoir");
    ASSERT_NE(d, nullptr);
    auto* montant = d->findChild<QLineEdit*>(QStringLiteral("montant"));
    for (const char* refuse : {"", "abc", "0", "-1"}) {
        montant->setText(QString::fromUtf8(refuse));
        cliquer(d, "creer");
        EXPECT_TRUE(d->isVisible()) << refuse;
    }
    // The outer spaces must not reach the database: the row below holds "Awa Traoré".
    d->findChild<QLineEdit*>(QStringLiteral("client"))->setText(QStringLiteral("  Awa Traoré "));
    d->findChild<QLineEdit*>(QStringLiteral("motif"))->setText(QStringLiteral("Casier rendu"));
    montant->setText(QStringLiteral("5000,5"));
    capturer(d, QStringLiteral("avoirs_dialogue_nouvel"));
    cliquer(d, "creer");
    DialogueApercu* apercu = nullptr;
    ASSERT_TRUE(attendre([&] { return (apercu = dialogueOuvert<DialogueApercu>()) != nullptr; }));
    EXPECT_EQ(snack(), "Avoir créé");
    // The two ids are compared inside the query, giving 1 when they match, so the expected text
    // needs no generated id.
    EXPECT_EQ(lignes("SELECT client_nom, montant, motif, cree_par = :u, caisse_id = :c FROM avoirs",
                     {{"u", userId}, {"c", caisseId}}),
              QStringList{"Awa Traoré|5000.50|Casier rendu|1|1"});
    // No wait is needed here: once the preview is up, the list already holds the new note.
    ASSERT_EQ(e.avoirs().size(), 1);
    EXPECT_EQ(apercu->titre(), QStringLiteral("Ticket — ") + e.avoirs()[0].numeroTicket());
    apercu->reject();
}

// The pay-out: the modes that the shop offers, the bounds of the amount (the rest + 0.01 is
// accepted), the drawer opened for cash only, and its failure leaving the success message.
TEST_F(EcranAvoirsBd, PaiementModesEtTiroir)
{
    connecterRole(QStringLiteral("caissier"));
    avoir("Moussa", 5000, 3000);
    avoir("Fatou", 1000);
    sql("UPDATE boutiques SET mobile_money_actif = 0, carte_actif = 0 WHERE id = 1");
    auto tiroir = std::make_shared<TiroirFaux>();
    tiroir->reponse = QStringLiteral("Tiroir injoignable");
    AvoirsScreen& e = ouvrirAvoirs(1000, tiroir);
    cliquerLigne("Moussa", 12 + 35); // the "Payer" button at the row's right end
    QDialog* d = dialogue("dialoguePayerAvoir");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Payer l'avoir — Moussa");
    auto* mode = d->findChild<QComboBox*>(QStringLiteral("mode"));
    ASSERT_EQ(mode->count(), 1);
    EXPECT_EQ(mode->itemData(0).toString(), "especes");
    auto* montant = d->findChild<QLineEdit*>(QStringLiteral("montant"));
    EXPECT_EQ(montant->text(), "2000");
    capturer(d, QStringLiteral("avoirs_dialogue_payer"));
    auto* erreur = d->findChild<QLabel*>(QStringLiteral("erreurMontant"));
    ASSERT_NE(erreur, nullptr);
    // "2000,02" must stay last: the checks after the loop read the error that it leaves behind.
    for (const char* refuse : {"abc", "0", "-1", "2000,02"}) {
        montant->setText(QString::fromUtf8(refuse));
        cliquer(d, "valider");
        EXPECT_TRUE(d->isVisible()) << refuse;
    }
    // Only the amount above the rest says why; typing again clears it.
    EXPECT_TRUE(erreur->isVisible());
    EXPECT_EQ(erreur->text(), QStringLiteral("Le montant dépasse le restant de l'avoir"));
    capturer(d, QStringLiteral("avoirs_dialogue_payer_trop"));
    montant->setText(QStringLiteral("abc"));
    EXPECT_FALSE(erreur->isVisible());
    // An entry that is not an amount is refused without a message, unlike one above the rest.
    cliquer(d, "valider");
    EXPECT_FALSE(erreur->isVisible());
    montant->setText(QStringLiteral("2000,01"));
    cliquer(d, "valider");
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Paiement enregistré"); }));
    // Awaited apart from the message, since the drawer may be called before or after it shows.
    ASSERT_TRUE(attendre([&] { return tiroir->appels == 1; }));
    attendreListe(e);
    // With 3000 and 2000.01 paid on 5000, Moussa is settled and leaves the open list.
    EXPECT_EQ(clients(e.avoirs()), QStringList{"Fatou"});
    EXPECT_EQ(lignes("SELECT p.montant, p.mode_paiement FROM avoirs_paiements p JOIN avoirs a ON a.id = p.avoir_id "
                     "WHERE a.client_nom = 'Moussa' ORDER BY p.id"),
              (QStringList{"3000.00|especes", "2000.01|especes"}));

    // Changed while the screen is open: the next dialog must offer three modes, so they are not
    // fixed when the screen opens.
    sql("UPDATE boutiques SET mobile_money_actif = 1, carte_actif = 1 WHERE id = 1");
    e.payerAvoir(parClient("Fatou"));
    d = dialogue("dialoguePayerAvoir");
    ASSERT_NE(d, nullptr);
    mode = d->findChild<QComboBox*>(QStringLiteral("mode"));
    ASSERT_EQ(mode->count(), 3);
    mode->setCurrentIndex(mode->findData(QStringLiteral("mobile")));
    d->findChild<QLineEdit*>(QStringLiteral("montant"))->setText(QStringLiteral("400"));
    cliquer(d, "valider");
    ASSERT_TRUE(attendre([&] { return nombre("SELECT COUNT(*) FROM avoirs_paiements WHERE mode_paiement = 'mobile'") == 1; }));
    attendreListe(e);
    // A pulse that must not come cannot be polled for, so a wrong one is given time to arrive
    // before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(tiroir->appels, 1);

    // Paid out meanwhile on another station: the service refuses what is now too much.
    const Avoir fatou = parClient("Fatou");
    // Fatou had 600 left after the 400, and this row uses it up. The copy taken before still says
    // 600, so the dialog accepts its starting amount and the refusal has to come from the service.
    sql("INSERT INTO avoirs_paiements (avoir_id, montant, mode_paiement) VALUES (:id, 600, 'carte')", {{"id", fatou.id}});
    e.payerAvoir(fatou);
    d = dialogue("dialoguePayerAvoir");
    ASSERT_NE(d, nullptr);
    cliquer(d, "valider");
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Erreur lors du paiement (montant invalide ?)"); }));
}

// A rest with centimes starts the field at that very rest, which pays the note off; rounding
// it up made the first press do nothing.
TEST_F(EcranAvoirsBd, PaiementPreRempliAuCentime)
{
    connecterRole(QStringLiteral("caissier"));
    avoir("Moussa", 3000.60, 500);
    AvoirsScreen& e = ouvrirAvoirs(1000, std::make_shared<TiroirFaux>());
    e.payerAvoir(parClient("Moussa"));
    QDialog* d = dialogue("dialoguePayerAvoir");
    ASSERT_NE(d, nullptr);
    auto* montant = d->findChild<QLineEdit*>(QStringLiteral("montant"));
    // 3000.60 less 500 leaves 2500.60, with a limit of 2500.61; a start at 2501 would be refused.
    EXPECT_EQ(montant->text(), QStringLiteral("2500,60"));
    cliquer(d, "valider");
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Paiement enregistré"); }));
    EXPECT_EQ(lignes("SELECT p.montant FROM avoirs_paiements p JOIN avoirs a ON a.id = p.avoir_id "
                     "WHERE a.client_nom = 'Moussa' ORDER BY p.id"),
              (QStringList{"500.00", "2500.60"}));
    attendreListe(e);
    EXPECT_TRUE(e.avoirs().isEmpty());
}

// Only an administrator (any case) declasses, and only an expired open credit note; the
// motif is required.
TEST_F(EcranAvoirsBd, DeclassementParUnAdministrateur)
{
    connecterRole(QStringLiteral("gerant"));
    avoir("Expiré", 3000, 0, QDate(2026, 3, 1));
    AvoirsScreen& g = ouvrirAvoirs();
    EXPECT_FALSE(g.administrateur());
    // Called directly, without the list, to show that the method itself checks the role and does
    // not rely on a hidden icon.
    g.declasserAvoir(parClient("Expiré"));
    QApplication::processEvents();
    EXPECT_EQ(dialogueOuvert<QDialog>(QStringLiteral("dialogueDeclasserAvoir")), nullptr);
    cliquerLigne("Expiré", 12 + 70 + 4 + 15); // where the icon would stand
    QApplication::processEvents();
    EXPECT_EQ(dialogueOuvert<QDialog>(QStringLiteral("dialogueDeclasserAvoir")), nullptr);
    ecran.reset();
    services->auth.deconnecter();
    sql("DELETE FROM utilisateurs WHERE login = 'essai_vente_avoirs'");

    connecterRole(QStringLiteral("ADMIN"));
    AvoirsScreen& e = ouvrirAvoirs();
    EXPECT_TRUE(e.administrateur());
    // The note inserted for the first user is still there, so the same row is clicked with another
    // role.
    cliquerLigne("Expiré", 12 + 70 + 4 + 15);
    QDialog* d = dialogue("dialogueDeclasserAvoir");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Déclasser l'avoir — Expiré");
    auto* motif = d->findChild<QPlainTextEdit*>(QStringLiteral("motif"));
    // Spaces alone count as no motif, so the dialog stays open.
    motif->setPlainText(QStringLiteral("   "));
    cliquer(d, "declasser");
    EXPECT_TRUE(d->isVisible());
    motif->setPlainText(QStringLiteral(" Client parti "));
    capturer(d, QStringLiteral("avoirs_dialogue_declasser"));
    cliquer(d, "declasser");
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Avoir déclassé"); }));
    attendreListe(e);
    EXPECT_TRUE(e.avoirs().isEmpty());
    // The agent's name is stored as text, first name then last name, beside the user's id.
    EXPECT_EQ(lignes("SELECT declasse_at IS NOT NULL, declasse_par = :u, declasse_agent_nom_cache, declasse_motif "
                     "FROM avoirs",
                     {{"u", userId}}),
              QStringList{"1|1|Ali Koné|Client parti"});
}

// While the till is being closed, a creation shows the lock's text and writes nothing.
TEST_F(EcranAvoirsBd, CaisseEnCoursDeCloture)
{
    connecterRole(QStringLiteral("caissier"));
    // The dialog still opens on a locked till; the refusal comes when the creation is sent.
    verrouillerCaisse(caisseId, userId);
    AvoirsScreen& e = ouvrirAvoirs();
    e.nouvelAvoir();
    QDialog* d = dialogue("dialogueNouvelAvoir");
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>(QStringLiteral("montant"))->setText(QStringLiteral("5000"));
    cliquer(d, "creer");
    ASSERT_TRUE(attendre([&] { return snack().startsWith(QStringLiteral("Cette caisse est en cours de clôture")); }));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM avoirs"), 0);
}

// The ticket: passed on to the printing PC when this PC does so, else printed here (to a
// printer on the loopback) with its message; a printer that is off says so in red.
TEST_F(EcranAvoirsBd, TicketRelaisOuImprimante)
{
    connecterRole(QStringLiteral("caissier"));
    const int id = avoir("Awa", 5000, 1000);
    TicketPrinterConfig reglages;
    reglages.reporterTicketsSurPc = true;
    reglages.sauvegarder();
    // Without this, the service could go on using the settings read before the save.
    TicketPrinterService::viderCache();
    AvoirsScreen& e = ouvrirAvoirs();
    cliquerLigne("Awa", 12 + 110 + 8 + 15); // "Imprimer sur le ticket"
    ASSERT_TRUE(attendre([&] { return nombre("SELECT COUNT(*) FROM file_impression") == 1; }));
    // The queue carries the note's full 5000, not the 4000 left to pay.
    EXPECT_EQ(lignes("SELECT type_document, folio_id, CAST(montant_cache AS SIGNED), client_nom_cache FROM file_impression"),
              QStringList{QStringLiteral("avoir|%1|5000|Awa").arg(id)});

    QTcpServer imprimante;
    ASSERT_TRUE(imprimante.listen(QHostAddress::LocalHost));
    QByteArray recu;
    QObject::connect(&imprimante, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = imprimante.nextPendingConnection();
        // The bytes may arrive in several pieces, so they are appended. The socket is captured by
        // value because the variable `s` is gone once the outer handler returns.
        QObject::connect(s, &QTcpSocket::readyRead, [&, s] { recu += s->readAll(); });
    });
    // Starting from defaults also drops the relay setting, without which this ticket would be
    // queued again.
    reglages = TicketPrinterConfig{};
    reglages.actif = true;
    reglages.typeConnexion = QStringLiteral("wifi");
    reglages.wifiIp = QStringLiteral("127.0.0.1");
    // No port was asked for, so the system picked a free one, known only once the server listens.
    reglages.wifiPort = imprimante.serverPort();
    reglages.sauvegarder();
    TicketPrinterService::viderCache();
    e.imprimerSurTicket(parClient("Awa"));
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Ticket envoyé à l'imprimante"); }));
    ASSERT_TRUE(attendre([&] { return recu.contains("AV-"); }));

    reglages.actif = false;
    reglages.sauvegarder();
    TicketPrinterService::viderCache();
    e.imprimerSurTicket(parClient("Awa"));
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Impression ticket désactivée"); }));
    // Still the row of the first ticket: neither the printed one nor the refused one was queued.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM file_impression"), 1);
}

// A creation and a pay-out recorded but their answers lost: the form stays open and locked,
// "Réessayer" sends the same token, and each is recorded once.
TEST_F(EcranAvoirsBd, IssueInconnuePuisReessaiAvecLeMemeJeton)
{
    connecterRole(QStringLiteral("caissier"));
    AvoirsScreen& e = ouvrirAvoirs();
    AvoirsService service(*db);
    // Guards the token list, as the writes may run on another thread than the test.
    std::mutex verrou;
    QStringList jetons;
    std::atomic<bool> perdre = true;
    const auto noter = [&](const QString& jeton) {
        std::lock_guard garde(verrou);
        jetons << jeton;
    };
    const auto perdreLaReponse = [&] {
        // `exchange` lets a single call fail: the first answer is lost and the retry gets through.
        if (perdre.exchange(false))
            throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
    };
    // Replaces the screen's creation and pay-out. Both functions refer to locals of this test, so
    // no write may still be running when it ends.
    e.setEcritures(
        [&](std::optional<int> caisse, const QString& client, std::optional<int> user, const QString& motif,
            double montant, const QString& notes, const QString& jeton) {
            noter(jeton);
            const std::optional<Avoir> a = service.creerAvoir(caisse, client, user, motif, montant, notes, jeton);
            // Thrown after the service has written, so the row exists although the screen cannot
            // know it.
            perdreLaReponse();
            return a;
        },
        [&](int id, std::optional<int> caisse, std::optional<int> user, const QString& mode, const QString& notes,
            double montant, const QString& jeton) {
            noter(jeton);
            const bool ok = service.payerAvoir(id, caisse, user, mode, notes, montant, jeton);
            perdreLaReponse();
            return ok;
        });

    struct Cas {
        const char* dialogue;
        const char* bouton;
        std::function<void()> ouvrir;
        const char* table;
    };
    // The order counts: the pay-out needs the note of "Awa" that the creation case leaves behind.
    const Cas cas[] = {
        {"dialogueNouvelAvoir", "creer", [&] { e.nouvelAvoir(); }, "avoirs"},
        {"dialoguePayerAvoir", "valider", [&] { e.payerAvoir(parClient("Awa")); }, "avoirs_paiements"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.dialogue);
        jetons.clear();
        perdre = true;
        c.ouvrir();
        // A `QPointer` turns null if the dialog is deleted on closing, which the wait after the
        // retry accepts as closed.
        QPointer<QDialog> d = dialogue(c.dialogue);
        ASSERT_NE(d, nullptr);
        auto* montant = d->findChild<QLineEdit*>(QStringLiteral("montant"));
        // The creation form starts empty and gets 5000; the pay-out form keeps the rest it was
        // opened with, also 5000.
        if (montant->text().isEmpty()) montant->setText(QStringLiteral("5000"));
        if (auto* client = d->findChild<QLineEdit*>(QStringLiteral("client"))) client->setText(QStringLiteral("Awa"));
        cliquer(d, c.bouton);
        QDialog* issue = nullptr;
        ASSERT_TRUE(attendre([&] { return (issue = d->findChild<QDialog*>("dialogueIssueInconnue")) != nullptr; }));
        // Locked: no field, no button, and the form does not close.
        EXPECT_FALSE(montant->isEnabled());
        EXPECT_FALSE(d->findChild<QPushButton*>(QString::fromLatin1(c.bouton))->isEnabled());
        EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("annuler"))->isEnabled());
        // Closing now would lose the token, and a new attempt could then record the operation
        // twice.
        d->reject();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(compter(c.table), 1);
        capturer(d, QStringLiteral("avoirs_issue_inconnue_") + QString::fromLatin1(c.table));

        issue->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
        ASSERT_TRUE(attendre([&] { return d.isNull() || !d->isVisible(); }));
        ASSERT_EQ(jetons.size(), 2);
        EXPECT_EQ(jetons[0], jetons[1]);
        // The retry reached the service, yet the count has not moved: the repeated token is
        // recognised and nothing more is written.
        EXPECT_EQ(compter(c.table), 1);
        attendreListe(e);
        // A successful creation opens a ticket preview, which must not be left over for the next
        // case.
        fermerDialogues();
    }
    EXPECT_EQ(lignes("SELECT p.montant FROM avoirs_paiements p"), QStringList{"5000.00"});
}

} // namespace
