/*
 * Runs the till closing screen against a test database, from lock and count to record, print and
 * history, then checks the amounts, gaps and documents on their own. The database tests share one
 * fixture: they log a user in, open the screen, click its buttons by object name and wait for the
 * answer to show in the screen's state, in the database or on a loopback printer. A user must be
 * connected before the screen opens, and printer settings must be in place before the action that
 * reads them. The last three tests need no database: they call the parsing, gap and document
 * functions directly.
 */
#include "../../services/caisse/caisse_support.h"

#include "core/pdf/polices_pdf.h"
#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/caisse/arret_detail_dialogue.h"
#include "screens/caisse/arret_dialogue.h"
#include "screens/caisse/arret_en_cours_tab.h"
#include "screens/caisse/arret_historique_tab.h"
#include "screens/caisse/arret_impression.h"
#include "screens/caisse/caisse_arrets_screen.h"
#include "screens/caisse/historique_arrets_pdf.h"
#include "screens/ecrans_support.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/snack_bar.h"
#include "core/escpos/escpos_builder.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "documents/tickets_escpos.h"
#include "services/peripheriques/ticket_printer_config.h"
#include "support/pdf_outils.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTableWidget>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include "support/attente.h"

namespace {

// Holds one till, one connected user and one screen per test. The helpers look widgets and dialogs
// up again at each call instead of keeping pointers, because the screen changes its buttons and
// tiles as the lock and the figures change.
class CaisseArretsEcranBd : public CaisseBd {
protected:
    // The till is created here but the user is not: role and till differ from test to test, so
    // each test calls connecter itself before ouvrir.
    void SetUp() override
    {
        CaisseBd::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure is tested
        // here before the database is used.
        if (HasFatalFailure()) return;
        // What TearDown puts back, in case a stopped run never reached it.
        sql("DELETE FROM file_impression");
        // One test switches the shop to A5, and the page format is read from this row, so every
        // test starts again from A4.
        sql("UPDATE boutiques SET format_facture = 'A4' WHERE id = 1");
        caisseId = caisse(QStringLiteral("Comptoir"));
        services = std::make_unique<ServicesEcranTest>(*db);
    }
    // The order matters. Dialogs close first, then the screen goes, which sends the release of a
    // lock it still holds. That release needs the services and the database, so both stay until
    // the till reads as unlocked or five seconds have passed.
    void TearDown() override
    {
        fermerDialogues();
        ecran.reset();
        // Saving a default configuration drops the loopback address and the relay flags a test may
        // have stored. The cache is emptied after the save, so the next read finds the defaults.
        TicketPrinterConfig{}.sauvegarder();
        TicketPrinterService::viderCache();
        sql("DELETE FROM file_impression");
        sql("UPDATE boutiques SET format_facture = 'A4' WHERE id = 1");
        ATTENDRE_MS(!verrouillee(), 5000);
        services.reset();
        CaisseBd::TearDown();
    }

    // Creates the user with a hashed password, then logs in through the real service with the
    // clear one. With avecCaisse false the till column gets NULL, which makes the screen open on
    // the grid of tills. The login is fixed, so a test that needs a second role deletes the row
    // first.
    void connecter(const QString& role, bool avecCaisse = true)
    {
        const QString mdp = QStringLiteral("Arret-Essai 9");
        utilisateurId = inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id) "
                                "VALUES ('essai_vente_arret', 'Diallo', 'Awa', :mdp, :role, 1, :caisse)",
                                {{"mdp", MotDePasse::hacher(mdp)},
                                 {"role", role},
                                 {"caisse", avecCaisse ? QVariant(caisseId) : QVariant()}});
        // ASSERT_TRUE needs a function returning void and leaves only this one: after a failed
        // login the calling test still goes on.
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_arret"), mdp).success);
    }

    // Assigning the pointer builds the new screen before the old one is destroyed. Tests that open
    // twice therefore reset or release the first screen beforehand, so that two never live
    // together. The width matters to the history tab, which is wide at 1200 and compact at 800.
    CaisseArretsScreen& ouvrir(int largeur = 1100)
    {
        ecran = std::make_unique<CaisseArretsScreen>(services->services);
        ecran->resize(largeur, 800);
        ecran->show();
        return *ecran;
    }
    // Valid only between ouvrir and the moment the screen is reset or released, since it
    // dereferences the pointer without a test.
    EnCoursTab& enCours() { return *ecran->enCours(); }

    // Adds a closed folio on the test's till with one cash payment, due and paid being the same
    // amount. For the closing figures that is one transaction and that much more expected cash:
    // calls with 5000 then 2000 give a net of 7000.
    int folioEspeces(double montant)
    {
        const int id = folio({{"caisse_id", caisseId}, {"statut", "ferme"}});
        sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, :m, :m, 'especes')",
            {{"f", id}, {"m", montant}});
        return id;
    }
    // Reads the lock from the database, not from the screen. The screen clears its own state
    // before the release is written, so the two are checked separately.
    bool verrouillee()
    {
        return nombre("SELECT COUNT(*) FROM caisses WHERE id = :id AND verrouillee_par IS NOT NULL",
                      {{"id", caisseId}}) > 0;
    }
    // Gives null when the screen has no such button, which the tests use both to wait for a button
    // and to prove that a role does not get it.
    QPushButton* bouton(const char* nom) { return ecran->findChild<QPushButton*>(QString::fromLatin1(nom)); }
    // Searches from the window, not from the screen alone, and takes the last bar found. With no
    // bar the text is empty, so a wait can poll it before any message has come.
    QString snack()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }
    // Searches the application's top-level windows for a visible one of that type and name. Null
    // means not open yet, so the call can sit inside a wait that assigns its result. With D as
    // plain QDialog every dialog class matches, and the object name alone tells them apart.
    template <class D>
    static D* dialogue(const char* nom)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible() && d->objectName() == QLatin1String(nom))
                return d;
        return nullptr;
    }
    // Rejects the visible dialogs, then lets pending events run so that what the closing set off
    // is handled before the caller goes on to destroy the screen.
    static void fermerDialogues()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        QApplication::processEvents();
    }

    // This PC's printer settings, read again by every print.
    static void regler(const TicketPrinterConfig& reglages)
    {
        // The save comes before the cache is emptied. The other way round, a read between the two
        // could put the old settings back in the cache.
        reglages.sauvegarder();
        TicketPrinterService::viderCache();
    }
    // A ticket printer on the loopback: what it receives.
    struct ImprimanteBouclage {
        QTcpServer serveur;
        // Bytes of all connections together, added as they arrive. A test that looks for a
        // fragment can poll this without waiting for the connection to close, while one that
        // compares whole prints uses the list below.
        QByteArray recu;
        QList<QByteArray> tickets; // each print's bytes, once its connection closed
        ImprimanteBouclage()
        {
            // No port is given, so the system picks a free one and reglages reads it back. Nothing
            // depends on a fixed port being available on the machine.
            serveur.listen(QHostAddress::LocalHost);
            QObject::connect(&serveur, &QTcpServer::newConnection, [this] {
                QTcpSocket* s = serveur.nextPendingConnection();
                // One buffer per connection, shared by the two handlers below. It lives on the
                // heap because it must outlast this handler, and the disconnection handler frees
                // it.
                auto* octets = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, octets] {
                    const QByteArray lu = s->readAll();
                    recu += lu;
                    *octets += lu;
                });
                // What is still unread when the peer closes is added first, so the entry in
                // tickets is the whole print. The socket is released with deleteLater because this
                // code runs inside one of its own signals.
                QObject::connect(s, &QTcpSocket::disconnected, [this, s, octets] {
                    *octets += s->readAll();
                    tickets << *octets;
                    delete octets;
                    s->deleteLater();
                });
            });
        }
        // Settings that send prints to this server over the network connection type. The caller
        // gets a copy and may change it before storing it, as the drawer test does to turn ticket
        // printing off.
        TicketPrinterConfig reglages() const
        {
            TicketPrinterConfig r;
            r.actif = true;
            r.typeConnexion = QStringLiteral("wifi");
            r.wifiIp = QStringLiteral("127.0.0.1");
            r.wifiPort = serveur.serverPort();
            return r;
        }
    };
    // Clicks the button of that text in the dialog.
    static void choisir(QDialog* d, const QString& texte)
    {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == texte) {
                // The click may close the dialog and take its buttons with it, so the function
                // returns at once and does not touch the list again.
                b->click();
                return;
            }
        // Records the failure without stopping the test, and names the missing text. The wait that
        // follows in the caller then fails as well.
        ADD_FAILURE() << "bouton absent : " << texte.toStdString();
    }
    // The print queue as one line per entry, oldest first: type, folio_id, amount. For a closing,
    // folio_id carries the closing's id. The cast drops the decimals, so a counted total of 4800
    // reads "arret_caisse_ticket|12|4800" for closing 12.
    QStringList fileImpression()
    {
        QStringList lignes;
        for (const LigneSql& l : sql(QStringLiteral("SELECT type_document, folio_id, CAST(montant_cache AS SIGNED) "
                                                         "FROM file_impression ORDER BY id")).rows)
            lignes << QStringLiteral("%1|%2|%3").arg(*l.valeur(0), *l.valeur(1), *l.valeur(2));
        return lignes;
    }

    int caisseId = 0;
    int utilisateurId = 0;
    std::unique_ptr<ServicesEcranTest> services;
    // Declared after the services it is built from: members are destroyed in reverse order, so the
    // screen would still go first if TearDown had not reset it.
    std::unique_ptr<CaisseArretsScreen> ecran;
};

// The history tab and the lock buttons follow the codes of the user's role.
TEST_F(CaisseArretsEcranBd, OngletsEtBoutonsSelonLeRole)
{
    struct Cas {
        const char* role;
        int onglets;
        bool bloquer;
    };
    // The cashier gets the current tab alone with the lock button, the accountant both tabs
    // without it. Both roles reuse the same login, hence the deletion at the start of each pass.
    for (const Cas& cas : {Cas{"caissier", 1, true}, Cas{"comptable", 2, false}}) {
        SCOPED_TRACE(cas.role);
        sql("DELETE FROM utilisateurs WHERE login = 'essai_vente_arret'");
        connecter(QString::fromLatin1(cas.role));
        ouvrir();
        // A missing button proves something only once the figures have arrived and the tab has
        // drawn its final state.
        ATTENDRE(enCours().figures().has_value());
        EXPECT_EQ(ecran->onglets()->count(), cas.onglets);
        EXPECT_EQ(bouton("bloquer") != nullptr, cas.bloquer);
        // The till has no movement at all here, so the label falls back on the opening. With a
        // first movement it gives that movement's date, as the first closing's test checks.
        EXPECT_EQ(ecran->findChild<QLabel*>(QStringLiteral("depuis"))->text(),
                  QStringLiteral("Aucun arrêt précédent — depuis l'ouverture"));
        capturer(ecran.get(), QStringLiteral("arret_en_cours_") + QString::fromLatin1(cas.role));
        ecran.reset();
        services->auth.deconnecter();
    }
}

// Without a till of one's own: the grid of active tills, a tile opens the till, and
// changing till while holding the lock releases it.
TEST_F(CaisseArretsEcranBd, GrilleDesCaissesEtChangementDeCaisse)
{
    connecter(QStringLiteral("caissier"), false);
    folioEspeces(3000);
    ouvrir();
    // The global load has to be over and this till present in its result. Either one alone could
    // be true before the tile can be used.
    ATTENDRE(!enCours().chargementGlobal() && enCours().figuresParCaisse().contains(caisseId));
    auto* tuile = ecran->findChild<QPushButton*>(QStringLiteral("tuile_%1").arg(caisseId));
    ASSERT_NE(tuile, nullptr);
    capturer(ecran.get(), QStringLiteral("arret_grille"));
    tuile->click();
    ATTENDRE(enCours().figures().has_value());
    EXPECT_EQ(enCours().figures()->nbTransactions, 1);
    EXPECT_EQ(enCours().nomCaisseAffichee(), QStringLiteral("ESSAI VENTE Comptoir"));
    bouton("bloquer")->click();
    // Waits for both the lock and the end of the request, so that going back to the grid releases
    // a lock that is settled and not one still being asked for.
    ATTENDRE(enCours().verrouilleeParMoi() == caisseId && !enCours().blocage());
    EXPECT_TRUE(verrouillee());
    EXPECT_NE(bouton("annulerBlocage"), nullptr);

    // Going back to the grid clears the screen's own lock state during the click, which is why it
    // is checked at once. The database follows later and is waited for.
    ecran->findChild<QPushButton*>(QStringLiteral("vueGlobaleRetour"))->click();
    EXPECT_FALSE(enCours().verrouilleeParMoi().has_value());
    ATTENDRE(!verrouillee());

    // Closing the screen while locked still sends the release.
    tuile = nullptr;
    // The tile is looked up afresh: the one clicked earlier belonged to a grid that was left
    // since, and its pointer may no longer be valid.
    ATTENDRE(ecran->findChild<QPushButton*>(QStringLiteral("tuile_%1").arg(caisseId)) != nullptr);
    ecran->findChild<QPushButton*>(QStringLiteral("tuile_%1").arg(caisseId))->click();
    ATTENDRE(bouton("bloquer") != nullptr && bouton("bloquer")->isEnabled());
    bouton("bloquer")->click();
    ATTENDRE(verrouillee());
    // The database can show the lock before the screen has received the answer. Waiting for both
    // makes this the case of a known lock, and leaves the pending one to the next test.
    ATTENDRE(enCours().verrouilleeParMoi().has_value());
    ecran.reset();
    ATTENDRE(!verrouillee());
}

// A lock is released in its holder's name whatever ends the tab. Logging out (or closing
// the main window, which logs out) clears the session before the root view drops the screen,
// so the release cannot take the user from the session; a lock granted after the tab went
// is released as well.
TEST_F(CaisseArretsEcranBd, VerrouLibereQuelleQueSoitLaFin)
{
    connecter(QStringLiteral("caissier"));
    struct Cas {
        const char* nom;
        bool avantLaReponse; // the tab goes while the lock is being taken
        bool parLaFenetre;   // the screen's window is closed instead of dropped by the root view
    };
    // Three ways to end: logout with the lock held, window closed with the lock held, and logout
    // while the request is still on its way. The third pass skips the wait after the click, so no
    // answer has been handled when the screen goes.
    for (const Cas& cas : {Cas{"deconnexion", false, false}, Cas{"fermeture_fenetre", false, true},
                           Cas{"blocage_en_cours", true, false}}) {
        SCOPED_TRACE(cas.nom);
        // Each pass ends logged out, so the second and third log in again. The first still has the
        // session opened at the top of the test.
        if (!services->auth.userId()) {
            ASSERT_TRUE(
                services->auth.connecter(QStringLiteral("essai_vente_arret"), QStringLiteral("Arret-Essai 9")).success);
        }
        ouvrir();
        ATTENDRE(bouton("bloquer") != nullptr && bouton("bloquer")->isEnabled());
        bouton("bloquer")->click();
        if (!cas.avantLaReponse) {
            ATTENDRE(enCours().verrouilleeParMoi() == caisseId && !enCours().blocage());
            ASSERT_TRUE(verrouillee());
            capturer(ecran.get(), QStringLiteral("arret_verrou_avant_") + QString::fromLatin1(cas.nom));
        }

        services->auth.deconnecter();
        // Ownership leaves the fixture, since the screen is about to destroy itself and keeping it
        // in ecran would delete it twice. The QPointer turns null on destruction, which is how the
        // end is seen.
        QPointer<CaisseArretsScreen> garde(ecran.release());
        if (cas.parLaFenetre) {
            garde->setAttribute(Qt::WA_DeleteOnClose);
            garde->close();
        } else {
            // Deletion is only posted here and happens when the wait below runs the event loop,
            // after the session has been cleared.
            garde->deleteLater();
        }
        ATTENDRE(garde.isNull());
        // Without this wait the next check could pass for the wrong reason: in the third case the
        // till also reads as unlocked before the lock request has been carried out.
        ASSERT_TRUE(attendreFinTaches(10000)); // the lock's request, then its release
        EXPECT_FALSE(verrouillee());
    }
}

// A till whose figures cannot be read shows "Indisponible" among the others; a long name
// takes two lines and ends with an ellipsis, whole in its tooltip.
TEST_F(CaisseArretsEcranBd, GrilleAvecUneCaisseIndisponible)
{
    connecter(QStringLiteral("caissier"), false);
    const QString longNom = QStringLiteral("Réserve des bouteilles consignées au fond de la cour arrière du magasin");
    const int longue = caisse(longNom);
    folioEspeces(3000);
    ouvrir();
    // The replacement comes after the screen has opened, so a first read may already have given
    // figures for both tills. The refresh below runs the reading again through this function,
    // which fails for one till only.
    enCours().definirLectureFigures([this](CaisseService& service, int id) -> std::optional<CaisseArretData> {
        if (id == caisseId)
            return std::nullopt; // as a read that failed
        return service.getCaisseArret(id);
    });
    ecran->findChild<QToolButton*>(QStringLiteral("actualiser"))->click();
    // The other till's figures show that results are in, and the empty value for this one that the
    // replaced reading was used. A first read that succeeded for both does not satisfy it.
    ATTENDRE(!enCours().chargementGlobal() && enCours().figuresParCaisse().contains(longue) &&
                !enCours().figuresParCaisse().value(caisseId).has_value());
    // Finds the tile again at each call, because a refresh may have rebuilt the grid. It is called
    // on tiles the wait above has shown to be loaded.
    const auto textes = [this](int id) {
        QStringList t;
        for (QLabel* l : ecran->findChild<QPushButton*>(QStringLiteral("tuile_%1").arg(id))->findChildren<QLabel*>())
            t << l->text();
        return t;
    };
    ATTENDRE(textes(caisseId).contains(QStringLiteral("Indisponible")));
    EXPECT_FALSE(textes(caisseId).contains(QStringLiteral("Net espèces attendu")));
    EXPECT_TRUE(textes(longue).contains(QStringLiteral("Net espèces attendu")));
    EXPECT_FALSE(textes(longue).contains(QStringLiteral("Indisponible")));

    auto* nom = ecran->findChild<QPushButton*>(QStringLiteral("tuile_%1").arg(longue))->findChild<QLabel*>(
        QStringLiteral("nomCaisse"));
    ASSERT_NE(nom, nullptr);
    EXPECT_EQ(nom->toolTip(), QStringLiteral("ESSAI VENTE ") + longNom);
    // The name is broken by a real line feed in the label's text, not by word wrap, so the test
    // can split it and measure each line against the label's inner width.
    const QStringList lignes = nom->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lignes.size(), 2) << nom->text().toStdString();
    EXPECT_TRUE(lignes[0].startsWith(QStringLiteral("ESSAI VENTE Réserve")));
    EXPECT_TRUE(lignes[1].endsWith(QChar(0x2026)));
    for (const QString& l : lignes)
        EXPECT_LE(nom->fontMetrics().horizontalAdvance(l), nom->contentsRect().width());
    capturer(ecran.get(), QStringLiteral("arret_grille_indisponible"));
}

// The drawer button follows this PC's drawer setting, whatever the user's codes; the pulse
// goes through the ticket printer's connection (here a printer on the loopback), ticket
// printing off; a printer that does not answer gives the red message.
TEST_F(CaisseArretsEcranBd, TiroirParLImprimante)
{
    connecter(QStringLiteral("comptable")); // no code 1102
    regler(TicketPrinterConfig{});
    ouvrir();
    // Waits until the drawer setting has been read. Before that the button would be missing
    // whatever the setting says, and the check would prove nothing.
    ATTENDRE(enCours().tiroirLu() && enCours().figures().has_value());
    EXPECT_EQ(bouton("ouvrirTiroir"), nullptr);
    ecran.reset();

    ImprimanteBouclage imprimante;
    TicketPrinterConfig reglages = imprimante.reglages();
    // Ticket printing is off while the drawer goes through the printer: the pulse has to leave
    // even though no ticket would.
    reglages.actif = false;
    reglages.tiroirActif = true;
    reglages.tiroirViaImprimante = true;
    regler(reglages);
    ouvrir();
    ATTENDRE(bouton("ouvrirTiroir") != nullptr);
    EXPECT_EQ(bouton("bloquer"), nullptr);
    EXPECT_EQ(bouton("ouvrirTiroir")->text(), QStringLiteral("Ouvrir le tiroir"));
    bouton("ouvrirTiroir")->click();
    ATTENDRE_EGAL(snack(), QStringLiteral("Tiroir ouvert ✓"));
    ATTENDRE(imprimante.recu.contains(EscPosBuilder::impulsionTiroir()));
    capturer(ecran.get(), QStringLiteral("arret_tiroir"));

    imprimante.serveur.close(); // nobody listens any more
    bouton("ouvrirTiroir")->click();
    // The success message of the first click may still be on screen, so the wait asks for a
    // different text that is not empty. The long limit leaves time for the connection attempt to
    // fail.
    ATTENDRE_MS(!snack().isEmpty() && snack() != QStringLiteral("Tiroir ouvert ✓"), 15000);
    EXPECT_NE(bouton("ouvrirTiroir"), nullptr);
    EXPECT_TRUE(bouton("ouvrirTiroir")->isEnabled());
}

// After a closing is recorded, each printing choice takes its route: the ticket and the page
// passed on to the printing PC when this PC does so (with the closing's id and counted
// total), else the ticket on this PC's printer; the A5 page's preview is 560 × 720.
TEST_F(CaisseArretsEcranBd, ImpressionsApresLArret)
{
    connecter(QStringLiteral("caissier"));
    folioEspeces(5000);
    // Both relay flags are on, so neither printout is sent to a printer from here. Each choice has
    // to add one row to the print queue instead.
    TicketPrinterConfig relais;
    relais.reporterTicketsSurPc = true;
    relais.reporterFacturesSurPc = true;
    regler(relais);
    ouvrir();
    ATTENDRE(bouton("bloquer") != nullptr && enCours().figures().has_value());
    bouton("bloquer")->click();
    ATTENDRE(bouton("faireArret") != nullptr && bouton("faireArret")->isEnabled());
    bouton("faireArret")->click();
    DialogueArret* d = nullptr;
    ATTENDRE((d = dialogue<DialogueArret>("dialogueArret")) != nullptr);
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("especes")), QStringLiteral("4500"));
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("mobile")), QStringLiteral("300"));
    d->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
    QDialog* choix = nullptr;
    ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    // The dialog does not give the new closing's id, so it is read as the highest one on this
    // till. The till was created for this test, so no older closing can be taken for it.
    const int arretId = int(nombre("SELECT MAX(id) FROM caisses_arrets WHERE caisse_id = :c", {{"c", caisseId}}));
    choisir(choix, QStringLiteral("Imprimer"));
    // The amount is the sum of what was counted, 4500 in cash plus 300 mobile, and not the 5000
    // the system expected.
    ATTENDRE_EGAL(fileImpression(), QStringList{QStringLiteral("arret_caisse_ticket|%1|4800").arg(arretId)});

    // The same closing read back, as the history reprints it.
    CaisseService service(*db);
    const std::optional<ArretHistorique> stocke = service.getArretHistoriqueParId(arretId);
    ASSERT_TRUE(stocke.has_value());
    const ArretAImprimer arret = arretStocke(*stocke);
    // Called directly with the stored closing, as a reprint would do, so the other routes can be
    // tried without recording a new closing each time.
    imprimerArret(&enCours(), services->services, arret);
    ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    choisir(choix, QStringLiteral("Facture A4/A5"));
    // The page route has a second dialog, for printing or previewing. The variable is reused: the
    // first dialog is no longer needed once its button has been clicked.
    ATTENDRE((choix = dialogue<QDialog>("choixImpression")) != nullptr);
    choisir(choix, QStringLiteral("Imprimer"));
    ATTENDRE_EGAL(fileImpression().size(), 2);
    EXPECT_EQ(fileImpression().last(), QStringLiteral("arret_caisse_pdf|%1|4800").arg(arretId));

    // Without the relay: the ticket goes to this PC's printer and nothing is queued.
    ImprimanteBouclage imprimante;
    // These settings replace the relay ones, whose flags go back to their defaults. The queue must
    // stay at two rows while the ticket reaches the loopback printer.
    regler(imprimante.reglages());
    imprimerArret(&enCours(), services->services, arret);
    ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    choisir(choix, QStringLiteral("Imprimer"));
    ATTENDRE(imprimante.recu.contains("ARRET DE CAISSE"));
    EXPECT_EQ(fileImpression().size(), 2);

    // The A5 page's preview: 560 × 720, its own title, the page shown.
    sql("UPDATE boutiques SET format_facture = 'A5' WHERE id = 1");
    imprimerArret(&enCours(), services->services, arret);
    ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    choisir(choix, QStringLiteral("Facture A4/A5"));
    ATTENDRE((choix = dialogue<QDialog>("choixImpression")) != nullptr);
    choisir(choix, QStringLiteral("Aperçu"));
    DialogueApercu* apercu = nullptr;
    ATTENDRE((apercu = dialogue<DialogueApercu>("apercuArret")) != nullptr);
    // The preview's message is empty once the document is ready, so the size, title and buttons
    // are checked on a loaded preview.
    ATTENDRE(apercu->apercu()->message().isEmpty());
    EXPECT_EQ(apercu->boite()->size(), QSize(560, 720));
    EXPECT_EQ(apercu->titre(), QStringLiteral("Aperçu — Arrêt N°%1 du %2")
                                   .arg(arretId)
                                   .arg(stocke->created_at.toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_EQ(apercu->apercu()->boutonOrientation(), nullptr);
    EXPECT_NE(apercu->apercu()->boutonEnregistrer(), nullptr);
    QTest::qWait(800); // the page is drawn after the document shows
    capturer(apercu, QStringLiteral("arret_apercu_a5"));
}

// A desk's first closing counts from the desk's first movement, on the tab, on its ticket
// and in its detail; its reprint from the history prints the ticket the closing printed,
// byte for byte, and its detail shows the sales and client payments of all means that make
// "TOTAL ENTREE". The next closing's A4 page, previewed when recorded, then reprinted from
// the history: the same page.
TEST_F(CaisseArretsEcranBd, PremierArretEtReimpressionsCommeLaPremiereFois)
{
    connecter(QStringLiteral("super_admin"));
    const int vente = folioEspeces(5000);
    // Moves the sale three days back so the first movement is clearly older than the closing. A
    // period starting today would then show up as wrong.
    sql("UPDATE folios SET created_at = NOW() - INTERVAL 3 DAY WHERE id = :id", {{"id", vente}});
    // A client payment that is not in cash, beside the cash sale. It makes two transactions, and
    // 5000 + 300 = 5300 of entries over all means.
    sql("INSERT INTO versements_client (client_id, montant, mode_paiement, caisse_id) VALUES (:cl, 300, 'mobile', :c)",
        {{"cl", client(QStringLiteral("Moussa"))}, {"c", caisseId}});
    // The date is read back from the database and not computed here, so the expected label is the
    // stored second exactly, whatever the clocks of the two sides.
    const QString premierMouvement = Formatters::dateHeure(
        QDateTime::fromString(*valeur("SELECT created_at FROM folios WHERE id = :id", {{"id", vente}}),
                              QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    ImprimanteBouclage imprimante;
    regler(imprimante.reglages());
    ouvrir(1200);
    ATTENDRE(enCours().figures().has_value());
    EXPECT_EQ(ecran->findChild<QLabel*>(QStringLiteral("depuis"))->text(),
              QStringLiteral("Aucun arrêt précédent — depuis le ") + premierMouvement);

    // Records a closing with this cash counted, and gives the printing choice.
    const auto arreter = [&](const char* especes, QDialog*& choix) {
        // Goes from lock to recorded closing with only the cash typed in. The dialog comes back
        // through the reference, and as a failed assertion leaves only the lambda, the callers
        // test the pointer before using it.
        ATTENDRE(bouton("bloquer") != nullptr);
        bouton("bloquer")->click();
        ATTENDRE(bouton("faireArret") != nullptr && bouton("faireArret")->isEnabled());
        bouton("faireArret")->click();
        DialogueArret* d = nullptr;
        ATTENDRE((d = dialogue<DialogueArret>("dialogueArret")) != nullptr);
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("especes")), QString::fromLatin1(especes));
        d->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
        ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    };
    HistoriqueTab* historique = ecran->historique();
    ATTENDRE(!historique->chargement());
    EXPECT_TRUE(historique->arrets().isEmpty());
    EXPECT_TRUE(historique->findChild<QLabel*>(QStringLiteral("vide"))->isVisibleTo(historique));
    // The history tab, never reloaded by hand, lists the closing just recorded as its newest;
    // its detail opens.
    const auto detailDuDernier = [&](QDialog*& detail, qsizetype nombre) {
        // Showing the tab has to bring the new closing by itself. The wait asks for the exact
        // number of rows, one then two, since the list from before the closing would otherwise be
        // accepted.
        ecran->onglets()->setCurrentIndex(1);
        ATTENDRE(!historique->chargement() && historique->arrets().size() == nombre);
        EXPECT_FALSE(historique->findChild<QLabel*>(QStringLiteral("vide"))->isVisibleTo(historique));
        EXPECT_EQ(historique->texteNombre(), QStringLiteral("%1 arret(s)").arg(nombre));
        if (nombre == 1) capturer(ecran.get(), QStringLiteral("arret_historique_premier"));
        historique->ouvrirDetail(historique->arrets().first());
        ATTENDRE((detail = dialogue<QDialog>("detailArret")) != nullptr);
    };

    QDialog* choix = nullptr;
    arreter("5000", choix);
    ASSERT_NE(choix, nullptr);
    choisir(choix, QStringLiteral("Imprimer"));
    // Counts finished prints, not received bytes: the ticket is compared whole later, so it must
    // not be taken halfway through.
    ATTENDRE_EGAL(imprimante.tickets.size(), 1);
    const QByteArray premier = imprimante.tickets.first();
    for (const QString& ligne : {QStringLiteral("Du : ") + premierMouvement, QStringLiteral("Nb transactions : 2"),
                                 QStringLiteral("Ventes (tous moyens) : 5 000"),
                                 QStringLiteral("Versements (tous moyens) : 300")})
        EXPECT_TRUE(premier.contains(ligne.toLatin1())) << ligne.toStdString() << "\n" << premier.toStdString();
    EXPECT_FALSE(premier.contains("01/01/2000"));

    QDialog* detail = nullptr;
    detailDuDernier(detail, 1);
    ASSERT_NE(detail, nullptr);
    QStringList textes;
    for (QLabel* l : detail->findChildren<QLabel*>()) textes << l->text();
    const QDateTime fin = historique->arrets().first().created_at;
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("periode"))->text(),
              QStringLiteral("Période couverte : %1 → %2").arg(premierMouvement, Formatters::dateHeure(fin)));
    const qsizetype entrees = textes.indexOf(QStringLiteral("2. Entrées"));
    ASSERT_GE(entrees, 0);
    // Eleven labels in order: the section's title, then five pairs of name and amount. The total
    // of 5300 is 5000 of sales plus 300 of payments, with both other lines at zero.
    EXPECT_EQ(textes.mid(entrees, 11),
              (QStringList{QStringLiteral("2. Entrées"), QStringLiteral("Ventes (tous moyens)"), Formatters::montant(5000),
                           QStringLiteral("Versements (tous moyens)"), Formatters::montant(300),
                           QStringLiteral("Avoirs créés"), Formatters::montant(0), QStringLiteral("Versement compte"),
                           Formatters::montant(0), QStringLiteral("TOTAL ENTREE"), Formatters::montant(5300)}));
    capturer(detail, QStringLiteral("arret_detail_premier"));
    detail->findChild<QPushButton*>(QStringLiteral("reimprimer"))->click();
    ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    choisir(choix, QStringLiteral("Imprimer"));
    ATTENDRE_EGAL(imprimante.tickets.size(), 2);
    // The agent is read by his account's name today (the recording printed his full name);
    // every other line as printed.
    QByteArray attendu = premier;
    attendu.replace("Agent : Awa Diallo", "Agent : Diallo");
    EXPECT_EQ(imprimante.tickets.last(), attendu);

    // The A4 page of the next closing, as recorded and as reprinted.
    const auto pageApercue = [&](QDialog* choixArret, QStringList& lignes) {
        // Gives the previewed page's text line by line. The printing time is taken out, as it
        // differs between two previews of the same closing. The preview is closed at the end, so
        // that the next search by name cannot find this one.
        choisir(choixArret, QStringLiteral("Facture A4/A5"));
        QDialog* format = nullptr;
        ATTENDRE((format = dialogue<QDialog>("choixImpression")) != nullptr);
        choisir(format, QStringLiteral("Aperçu"));
        DialogueApercu* apercu = nullptr;
        ATTENDRE((apercu = dialogue<DialogueApercu>("apercuArret")) != nullptr);
        ATTENDRE(apercu->apercu()->message().isEmpty() && apercu->apercu()->document()->pageCount() == 1);
        lignes = apercu->apercu()->document()->getAllText(0).text().split(QLatin1Char('\n'));
        lignes.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("Imprimé le")); });
        apercu->reject();
    };
    ecran->onglets()->setCurrentIndex(0);
    folioEspeces(2000);
    // A last closing among the figures shows that the tab has read them again since the first
    // recording, so the second closing starts from fresh values.
    ATTENDRE(enCours().figures().has_value() && enCours().figures()->dernierArret.has_value());
    arreter("2000", choix);
    ASSERT_NE(choix, nullptr);
    QStringList page;
    pageApercue(choix, page);
    const QString textePage = page.join(QLatin1Char('\n'));
    // The second period starts where the first closing ended, and no longer at the till's first
    // movement.
    for (const QString& attendu : {QStringLiteral("Période : %1 → ").arg(Formatters::dateHeure(fin)),
                                   QStringLiteral("Ventes (tous moyens)"), QStringLiteral("Agent : Awa Diallo")})
        EXPECT_TRUE(textePage.contains(attendu)) << attendu.toStdString() << "\n" << textePage.toStdString();
    EXPECT_FALSE(textePage.contains(QStringLiteral("n/d")));
    // The reprint takes the agent's name from the account, as on the ticket, so the recorded page
    // is adjusted before the two are compared line by line.
    page.replaceInStrings(QStringLiteral("Agent : Awa Diallo"), QStringLiteral("Agent : Diallo"));
    ATTENDRE(!verrouillee());
    detailDuDernier(detail, 2);
    ASSERT_NE(detail, nullptr);
    detail->findChild<QPushButton*>(QStringLiteral("reimprimer"))->click();
    ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    QStringList reimprimee;
    pageApercue(choix, reimprimee);
    EXPECT_FALSE(reimprimee.isEmpty());
    EXPECT_EQ(reimprimee, page);
}

// A lock held by someone else is refused with its holder's name; the buttons stay.
TEST_F(CaisseArretsEcranBd, VerrouDUnAutreRefuse)
{
    connecter(QStringLiteral("caissier"));
    const int autre = utilisateur(QStringLiteral("binta"), QStringLiteral("Binta"));
    // The lock is written straight into the table, before the screen opens, so the screen learns
    // of it only when the click is refused.
    sql("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() WHERE id = :id",
        {{"u", autre}, {"id", caisseId}});
    ouvrir();
    ATTENDRE(bouton("bloquer") != nullptr);
    bouton("bloquer")->click();
    ATTENDRE(snack().contains(QStringLiteral("en cours de clôture par")));
    EXPECT_FALSE(enCours().verrouilleeParMoi().has_value());
    EXPECT_NE(bouton("bloquer"), nullptr);
    // No screen owns this lock, so nothing else would release it, and TearDown would wait its full
    // five seconds for the till to be free.
    sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
}

// Lock, count with live gaps, record: the backup hook is told, the printing choice comes,
// and the till is released.
TEST_F(CaisseArretsEcranBd, BloquerCompterEnregistrerImprimer)
{
    connecter(QStringLiteral("caissier"));
    folioEspeces(5000);
    ouvrir();
    ATTENDRE(enCours().figures().has_value());
    EXPECT_EQ(bouton("bloquer")->text(), QStringLiteral("Bloquer ESSAI VENTE Comptoir"));
    // Locking has to read the figures again. The screen opened on 5000, and the expected net after
    // the lock is 5000 + 2000 = 7000.
    folioEspeces(2000); // sold between the first read and the lock
    bouton("bloquer")->click();
    ATTENDRE(bouton("faireArret") != nullptr && bouton("faireArret")->isEnabled());
    EXPECT_DOUBLE_EQ(enCours().figures()->netEspeces(), 7000);
    capturer(ecran.get(), QStringLiteral("arret_bloquee"));

    bouton("faireArret")->click();
    DialogueArret* d = nullptr;
    ATTENDRE((d = dialogue<DialogueArret>("dialogueArret")) != nullptr);
    auto* especes = d->findChild<QLineEdit*>(QStringLiteral("especes"));
    // With nothing typed there is no gap at all, which differs from a gap of zero. Once 6500 is
    // typed against 7000 the gap is -500.
    EXPECT_FALSE(d->ecartEspeces().has_value());
    QTest::keyClicks(especes, QStringLiteral("6500"));
    ASSERT_TRUE(d->ecartEspeces().has_value());
    EXPECT_DOUBLE_EQ(*d->ecartEspeces(), -500);
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("ecart_especes"))->text().startsWith(QStringLiteral("-500")));
    // Zero counted against zero expected is a real count: the gap appears, and zero is written
    // with a plus sign.
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("mobile")), QStringLiteral("0"));
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("ecart_mobile"))->text().startsWith(QStringLiteral("+0")));
    capturer(d, QStringLiteral("arret_dialogue"));

    d->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
    QDialog* choix = nullptr;
    ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    EXPECT_EQ(services->arretsNotifies.load(), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM caisses_arrets WHERE caisse_id = :c AND cnt_especes = 6500",
                     {{"c", caisseId}}),
              1);
    EXPECT_EQ(*valeur("SELECT caisse_texte FROM caisses_arrets WHERE caisse_id = :c", {{"c", caisseId}}),
              QStringLiteral("ESSAI VENTE Comptoir"));
    ATTENDRE(!verrouillee());
    EXPECT_FALSE(enCours().verrouilleeParMoi().has_value());
    capturer(choix, QStringLiteral("arret_choix_impression"));
    choix->findChild<QPushButton*>()->click(); // "Fermer"
    // The new period starts at the closing just recorded, so the screen must show no transaction
    // without a manual refresh.
    ATTENDRE_EGAL(enCours().figures()->nbTransactions, 0);
}

// Cancelling the dialog releases the lock; a till with nothing to close cannot be closed.
TEST_F(CaisseArretsEcranBd, AnnulerLeDialogueLibereLaCaisse)
{
    connecter(QStringLiteral("caissier"));
    ouvrir();
    ATTENDRE(bouton("bloquer") != nullptr);
    bouton("bloquer")->click();
    ATTENDRE(bouton("faireArret") != nullptr);
    EXPECT_FALSE(bouton("faireArret")->isEnabled()); // no transaction
    // The sale comes while the till is locked. The refresh must keep the lock and only enable the
    // button, now that there is something to close.
    folioEspeces(1000);
    ecran->findChild<QToolButton*>(QStringLiteral("actualiser"))->click();
    ATTENDRE(bouton("faireArret") != nullptr && bouton("faireArret")->isEnabled());
    bouton("faireArret")->click();
    DialogueArret* d = nullptr;
    ATTENDRE((d = dialogue<DialogueArret>("dialogueArret")) != nullptr);
    d->findChild<QPushButton*>(QStringLiteral("annuler"))->click();
    ATTENDRE(!verrouillee());
    EXPECT_NE(bouton("bloquer"), nullptr);
}

// History: rows, footer, detail, and the correction kept to super_admin.
TEST_F(CaisseArretsEcranBd, HistoriqueDetailEtCorrection)
{
    connecter(QStringLiteral("super_admin"));
    // Closings are inserted directly, with 10000 expected and 9000 counted. The correction below
    // starts from these figures.
    for (int i = 0; i < 2; ++i)
        sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, created_at, sys_especes, cnt_especes, "
            "agent_texte, caisse_texte) VALUES (NOW(), NOW(), :c, NOW(), 10000, 9000, 'Awa Diallo', 'Comptoir')",
            {{"c", caisseId}});
    ouvrir(1200);
    ASSERT_EQ(ecran->onglets()->count(), 2);
    ecran->onglets()->setCurrentIndex(1);
    auto* historique = static_cast<HistoriqueTab*>(ecran->historique());
    ATTENDRE(!historique->chargement() && historique->arrets().size() >= 2);
    EXPECT_FALSE(historique->compact());
    capturer(ecran.get(), QStringLiteral("arret_historique_large"));
    ecran->resize(800, 800);
    ATTENDRE(historique->compact());
    capturer(ecran.get(), QStringLiteral("arret_historique_compact"));

    // A copy, not a reference into the list, since the correction may reload the history. It is
    // used again after that to open the detail a second time.
    const ArretHistorique arret = historique->arrets().first();
    historique->ouvrirDetail(arret);
    QDialog* detail = nullptr;
    ATTENDRE((detail = dialogue<QDialog>("detailArret")) != nullptr);
    capturer(detail, QStringLiteral("arret_detail"));
    detail->findChild<QPushButton*>(QStringLiteral("modifier"))->click();
    DialogueModifierArret* modif = nullptr;
    ATTENDRE((modif = dialogue<DialogueModifierArret>("modifierArret")) != nullptr);
    auto* especes = modif->findChild<QLineEdit*>(QStringLiteral("especes"));
    EXPECT_EQ(especes->text(), QStringLiteral("9000"));
    // Text that is not an amount must keep the dialog open with the error under its field, and
    // leave the stored closing alone.
    especes->setText(QStringLiteral("douze"));
    modif->enregistrer();
    EXPECT_TRUE(modif->isVisible());
    EXPECT_TRUE(modif->findChild<QLabel*>(QStringLiteral("erreur_especes"))->isVisibleTo(modif));
    especes->setText(QStringLiteral("10 000,50"));
    capturer(modif, QStringLiteral("arret_correction"));
    modif->enregistrer();
    // "10 000,50" is read as 10000.5, the space being a group separator and the comma the decimal
    // one. Against 10000 expected, the stored gap then becomes 0.5.
    ATTENDRE_EGAL(nombre("SELECT cnt_especes FROM caisses_arrets WHERE id = :id", {{"id", arret.id}}), 10000.5);
    EXPECT_DOUBLE_EQ(nombre("SELECT ecart_especes FROM caisses_arrets WHERE id = :id", {{"id", arret.id}}), 0.5);
    ATTENDRE(snack() == QStringLiteral("Arrêt de caisse modifié"));

    // The reprint offers the same printouts of the stored closing.
    historique->ouvrirDetail(arret);
    ATTENDRE((detail = dialogue<QDialog>("detailArret")) != nullptr);
    detail->findChild<QPushButton*>(QStringLiteral("reimprimer"))->click();
    QDialog* choix = nullptr;
    ATTENDRE((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    EXPECT_EQ(choix->findChild<QPushButton*>()->text(), QStringLiteral("Annuler"));
}

// Wide history: each footer total stands under its own column. "Du" opens a picker from
// 1 January 2020 to today on the current day; a picked day shows at once and reloads nothing.
TEST_F(CaisseArretsEcranBd, HistoriquePiedAligneEtChoixDuJour)
{
    connecter(QStringLiteral("super_admin"));
    sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, created_at, sys_especes, sys_mobile, "
        "cnt_especes, agent_texte, caisse_texte) VALUES (NOW(), NOW(), :c, NOW(), 125000, 40000, 120000, 'Awa', 'Comptoir')",
        {{"c", caisseId}});
    ouvrir(1400);
    ecran->onglets()->setCurrentIndex(1);
    auto* historique = static_cast<HistoriqueTab*>(ecran->historique());
    ATTENDRE(!historique->chargement() && !historique->arrets().isEmpty());
    auto* table = historique->findChild<QTableWidget*>(QStringLiteral("table"));
    ASSERT_NE(table, nullptr);
    for (int col = 1; col <= 6; ++col) {
        SCOPED_TRACE(col);
        auto* total = historique->findChild<QLabel*>(QStringLiteral("total_%1").arg(col));
        ASSERT_NE(total, nullptr);
        ATTENDRE(total->isVisible());
        // The column's centre in the history tab's coordinates: the column's position in the
        // viewport plus half its width, mapped from the viewport. The label's centre is mapped to
        // the same widget, so the two can be compared directly.
        const int centreColonne =
            table->viewport()->mapTo(historique, QPoint(table->columnViewportPosition(col) + table->columnWidth(col) / 2, 0)).x();
        // One pixel is allowed for the halves lost when widths are odd. The check is polled
        // because the footer may be placed after the table.
        ATTENDRE(std::abs(total->mapTo(historique, total->rect().center()).x() - centreColonne) <= 1);
    }
    // There is one closing, so the total equals its 40000 of expected mobile money. Both kinds of
    // space are removed to compare the figures and the currency only.
    EXPECT_EQ(historique->findChild<QLabel*>(QStringLiteral("total_5"))->text().remove(QChar(0x00A0)).remove(QLatin1Char(' ')),
              QStringLiteral("40000FCFA"));
    capturer(ecran.get(), QStringLiteral("arret_historique_pied"));

    // Created after the first load has ended, so the spy counts only the reloads that picking a
    // day would cause.
    QSignalSpy lectures(historique, &HistoriqueTab::chargementTermine);
    const QDate debut = historique->debut();
    historique->findChild<QToolButton*>(QStringLiteral("du"))->click();
    QDialog* choix = nullptr;
    ATTENDRE((choix = dialogue<QDialog>("choixJour")) != nullptr);
    auto* calendrier = choix->findChild<QCalendarWidget*>(QStringLiteral("calendrier"));
    EXPECT_EQ(calendrier->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendrier->maximumDate(), Horloge::maintenant().date());
    EXPECT_EQ(calendrier->selectedDate(), debut);
    capturer(choix, QStringLiteral("arret_historique_choix_jour"));
    calendrier->setSelectedDate(QDate(2024, 2, 29));
    choix->accept();
    ATTENDRE_EGAL(historique->debut(), QDate(2024, 2, 29));
    EXPECT_EQ(historique->findChild<QToolButton*>(QStringLiteral("du"))->text(), QStringLiteral("29/02/2024"));
    // Leaves time for an unwanted reload to finish. Counting at once would give zero even if one
    // had just started. The row dated today also stays listed, although the start day has changed.
    QTest::qWait(100);
    EXPECT_EQ(lectures.count(), 0);
    EXPECT_EQ(historique->arrets().size(), 1);
}

// A role other than super_admin gets no correction in the detail.
TEST_F(CaisseArretsEcranBd, DetailSansCorrectionHorsSuperAdmin)
{
    // The accountant has the history tab but not the correction, so this role reaches the detail
    // and shows that only the button is missing.
    connecter(QStringLiteral("comptable"));
    sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, created_at) VALUES (NOW(), NOW(), :c, NOW())",
        {{"c", caisseId}});
    ouvrir(1200);
    ecran->onglets()->setCurrentIndex(1);
    auto* historique = static_cast<HistoriqueTab*>(ecran->historique());
    ATTENDRE(!historique->chargement() && !historique->arrets().isEmpty());
    historique->ouvrirDetail(historique->arrets().first());
    QDialog* detail = nullptr;
    ATTENDRE((detail = dialogue<QDialog>("detailArret")) != nullptr);
    EXPECT_EQ(detail->findChild<QPushButton*>(QStringLiteral("modifier")), nullptr);
}

// A corrected amount accepts spaces between groups and a comma for decimals. Blank text counts as
// zero, whereas letters or a negative number give no value, so a typing mistake cannot pass for an
// amount. The initial text uses a point and writes no decimals for a whole amount: 12500 and
// 12500.5.
TEST(MontantCorrige, Lecture)
{
    struct Cas {
        const char* texte;
        std::optional<double> attendu;
    };
    for (const Cas& cas : {Cas{"12 500", 12500.0}, Cas{"12500,50", 12500.5}, Cas{"", 0.0}, Cas{"  ", 0.0},
                           Cas{"12a", std::nullopt}, Cas{"-5", std::nullopt}}) {
        SCOPED_TRACE(cas.texte);
        EXPECT_EQ(DialogueModifierArret::lire(QString::fromUtf8(cas.texte)), cas.attendu);
    }
    EXPECT_EQ(DialogueModifierArret::texteInitial(12500), QStringLiteral("12500"));
    EXPECT_EQ(DialogueModifierArret::texteInitial(12500.5), QStringLiteral("12500.5"));
    EXPECT_EQ(DialogueArret::texteEcart(0).left(2), QStringLiteral("+0"));
}

// A gap has one sign and one colour on the dialog and the history: those of the whole francs
// shown (-0.4 reads "+0", in green; -0.5 reads "-1", in red). The printouts write the amounts
// as stored, their centimes kept, and the gap's sign at the centime (-0.4 prints "-0,40").
TEST(EcartArret, SigneDuMontantAffiche)
{
    struct Cas {
        double attendu;
        double compte;
        const char* texte;   // the gap as written on screen, groups with plain spaces
        bool positif;
        const char* imprime; // the gap as printed
    };
    const QFont normale = loadPdfFont(QStringLiteral("arial"), false), grasse = loadPdfFont(QStringLiteral("arial"), true);
    ConfigCave config;
    config.nom = QStringLiteral("Cave Essai");
    // Gaps are counted minus expected. 100 - 100.4 = -0.4 rounds to zero and shows "+0", while 100
    // - 100.5 = -0.5 rounds away from zero to "-1". On the last row, 1600.4 - 100 = 1500.4 shows
    // "+1 500" and prints "+1 500,40".
    for (const Cas& c : {Cas{100.4, 100, "+0", true, "-0,40"}, Cas{99.6, 100, "+0", true, "+0,40"},
                         Cas{100.5, 100, "-1", false, "-0,50"}, Cas{0, 0, "+0", true, "+0"},
                         Cas{1600.6, 100, "-1 501", false, "-1 500,60"}, Cas{100, 1600.4, "+1 500", true, "+1 500,40"}}) {
        const double ecart = c.compte - c.attendu;
        SCOPED_TRACE(ecart);
        const QString attendu = QString::fromUtf8(c.texte);
        const QString ecran = DialogueArret::texteEcart(ecart);
        // The expected texts are written with plain spaces for legibility, then each one,
        // including that before the currency, becomes the separator the formatter uses.
        EXPECT_EQ(ecran, QString(attendu + QStringLiteral(" FCFA")).replace(QLatin1Char(' '), Formatters::separateur));
        EXPECT_EQ(DialogueArret::couleurEcart(ecart), c.positif ? AppTheme::courant().succes : AppTheme::courant().erreur);

        ArretHistorique a;
        a.created_at = QDateTime(QDate(2026, 3, 15), QTime(18, 30));
        a.periode_debut = a.created_at.addDays(-1);
        a.periode_fin = a.created_at;
        a.sys_especes = c.attendu;
        a.cntEspeces = c.compte;
        const ArretAImprimer imprime = arretStocke(a);
        // Centimes are written only when there are some: 100 stays "100" and 1600.4 becomes "1
        // 600,40". Separators are turned into plain spaces here and in the page's text, so the two
        // can be matched.
        const QString compte = Formatters::nombre(c.compte, Formatters::Centimes::siPresents)
                                   .replace(Formatters::separateur, QLatin1Char(' '));
        const QString ecartImprime = QString::fromUtf8(c.imprime);
        QString page = pdf_outils::texte(pdf_outils::sauver(imprime.page(config, normale, grasse, false),
                                                            QStringLiteral("arret_ecart")));
        page.replace(Formatters::separateur, QLatin1Char(' '));
        // The amounts are escaped because a gap such as "+0,40" begins with a sign that has a
        // meaning in a regular expression.
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Espèces comptées\\s+%1 FCFA\\s+%2 FCFA")
                                                         .arg(QRegularExpression::escape(compte),
                                                              QRegularExpression::escape(ecartImprime)))))
            << page.toStdString();
        const QByteArray ticket = TicketsEscPos::arretCaisse(imprime.ticket, config, {});
        // The ticket puts the gap in brackets after the count, without accents or currency. It is
        // compared as Latin-1 bytes, the form in which the ticket is built.
        EXPECT_TRUE(ticket.contains(QStringLiteral("Especes comptees : %1 (%2)").arg(compte, ecartImprime).toLatin1()))
            << ticket.toStdString();
    }
}

// The printed closing: A5 or A4 to the point, and "TOTAL SORTIE" without the mobile and card
// credit notes. The printed list ends on its totals row, on a grey lighter than its head
// row, and says when it holds only the newest closings.
TEST(DocumentsArret, PageEtListe)
{
    ArretHistorique a;
    a.id = 7;
    a.created_at = QDateTime(QDate(2026, 3, 15), QTime(18, 30));
    a.periode_debut = a.created_at.addDays(-1);
    a.periode_fin = a.created_at;
    // The amounts are chosen so that a wrong sum shows. Cash going out is 1000 + 500 + 250 = 1750;
    // with the 3000 mobile and 2000 card credit notes it would be 6750. The count of 18250 is
    // 20000 less those 1750.
    a.sys_especes = 20000;
    a.avoirs_payes_especes = 1000;
    a.depenses_caisse = 500;
    a.retours_produits_especes = 250;
    a.sys_mobile = 8000;
    a.avoirs_payes_mobile = 3000;
    a.sys_carte = 4000;
    a.avoirs_payes_carte = 2000;
    a.cntEspeces = 18250;
    a.agent_nom = QStringLiteral("Awa Diallo");
    a.caisse_nom = QStringLiteral("Comptoir");
    ConfigCave config;
    config.nom = QStringLiteral("Cave Essai");
    const ArretAImprimer imprime = arretStocke(a);
    const QFont normale = loadPdfFont(QStringLiteral("arial"), false), grasse = loadPdfFont(QStringLiteral("arial"), true);
    struct Cas {
        bool a4;
        double largeur, hauteur;
    };
    // Page sizes in points, at 72 to the inch: 148 × 210 mm gives 419.53 × 595.28 and 210 × 297 mm
    // gives 595.28 × 841.89. The small tolerance covers rounding only.
    for (const Cas& cas : {Cas{false, 419.53, 595.28}, Cas{true, 595.28, 841.89}}) {
        SCOPED_TRACE(cas.a4 ? "A4" : "A5");
        const QString chemin = pdf_outils::sauver(imprime.page(config, normale, grasse, cas.a4),
                                                  cas.a4 ? QStringLiteral("arret_page_a4") : QStringLiteral("arret_page_a5"));
        const pdf_outils::Infos infos = pdf_outils::infos(chemin);
        EXPECT_EQ(infos.pages, 1);
        EXPECT_NEAR(infos.largeur, cas.largeur, 0.05);
        EXPECT_NEAR(infos.hauteur, cas.hauteur, 0.05);
        const QString page = pdf_outils::texte(chemin);
        // The minus sign is optional in the pattern, since only the sum matters here, and the
        // spacing before it is left free.
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("TOTAL SORTIE -?\\s*1 750")))) << page.toStdString();
    }

    const MiseEnPage::Polices polices{normale, grasse};
    // The same closing twice is enough for a list of two rows. The last argument marks the list as
    // cut to the newest closings, hence the "2 derniers arrêts" expected in its text.
    const QString chemin = pdf_outils::sauver(
        construireHistoriqueArretsPdf(config, polices, formatListe(true, false, 20), true, QDate(2026, 3, 1),
                                      QDate(2026, 3, 15), {a, a}, true),
        QStringLiteral("arret_liste"));
    const QString liste = pdf_outils::texte(chemin);
    EXPECT_TRUE(liste.contains(QStringLiteral("HISTORIQUE ARRÊTS DE CAISSE")));
    EXPECT_TRUE(liste.contains(QStringLiteral("2 derniers arrêts")));
    EXPECT_TRUE(liste.contains(QStringLiteral("Comptoir")));
    EXPECT_EQ(liste.count(QStringLiteral("Ecart")), 1) << "the head row is printed once";
    const auto mots = pdf_outils::mots(chemin);
    const pdf_outils::Mot* totaux = pdf_outils::trouver(mots, QStringLiteral("TOTAUX"));
    const pdf_outils::Mot* tete = pdf_outils::trouver(mots, QStringLiteral("Ecart"));
    const pdf_outils::Mot* ligne = pdf_outils::trouver(mots, QStringLiteral("Comptoir"));
    ASSERT_TRUE(totaux && tete && ligne);
    // At 72 dots per inch one pixel is one point, so the words' positions in the PDF serve
    // directly as pixel positions in the image.
    const QImage rendu = pdf_outils::rendre(chemin, 1, 72);
    ASSERT_FALSE(rendu.isNull());
    // Beside each word, inside its cell: the totals' fill, the head's, none on a closing's row.
    const auto fond = [&](const pdf_outils::Mot* m) {
        // Takes the colour six pixels right of the word at mid-height: past the letters, so that
        // the cell's fill is read and not the ink.
        return rendu.pixelColor(int(m->xMax + 6), int((m->yMin + m->yMax) / 2));
    };
    const QColor fondTotaux = fond(totaux), fondTete = fond(tete);
    // Below 250 the fill is visibly not white, and the next check keeps it lighter than the head
    // row. The closing's own row must be pure white, so the two greys stand out from it.
    EXPECT_LT(fondTotaux.lightness(), 250) << fondTotaux.name().toStdString();
    EXPECT_GT(fondTotaux.lightness(), fondTete.lightness()) << fondTete.name().toStdString();
    EXPECT_EQ(fond(ligne), QColor(Qt::white));
}

} // namespace
