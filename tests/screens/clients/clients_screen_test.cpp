/*
 * Drives the clients screen and its dialogs against a test database: rows are put in by SQL, the
 * widgets are used much as a user would, then the table, the messages and the stored rows are
 * checked. Each test logs in before it opens the screen. Loads and saves finish later through the
 * event loop, so the tests wait on a condition before reading a result. Where a failure, a slow
 * answer or a lost answer is needed, the screen's read function or the form's write function is
 * replaced, and the rest of the path stays the real one.
 */
#include "../vente/historique_ecrans_support.h"

#include "screens/couleurs_sombres.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/clients/client_formulaire.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/echec_chargement.h"
#include "screens/clients/clients_screen.h"
#include "screens/clients/fiche_client.h"
#include "services/clients/clients_service.h"
#include "support/attente.h"
#include "support/pdf_outils.h"
#include "support/surveillance_gui.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <iostream>

#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QTableView>
#include <QTest>

namespace {

class EcranClientsBd : public EcranApresVenteBd {
protected:
    void SetUp() override
    {
        // The base set-up has to run before the SQL. Emptying the table then lets the tests count
        // rows from 0 and name exact row numbers.
        EcranApresVenteBd::SetUp();
        sql("DELETE FROM clients");
    }
    // A cashier holding the clients' code, with a cash desk.
    void connecterComptes()
    {
        const QString mdp = QStringLiteral("Clients-Essai 7");
        // The password is stored hashed while the login below sends it in clear, so both must come
        // from the same text.
        sql("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id, permissions) "
            "VALUES ('essai_vente_clients', 'Traoré', 'Awa', :mdp, 'caissier', 1, :caisse, '[110]')",
            {{"mdp", MotDePasse::hacher(mdp)}, {"caisse", caisse(QStringLiteral("Principale"))}});
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_clients"), mdp).success);
    }
    // Writes the row straight into the table, past the form and its checks, and returns the new
    // id. The first name is left empty, so the whole name goes in "nom". A screen already open
    // does not show the row until it loads again.
    int ajouter(const QString& nom, double solde, const char* type = "standard", const char* telephone = "",
                const char* adresse = "", bool actif = true)
    {
        return inserer("INSERT INTO clients (nom, prenom, telephone, adresse, type_client, solde, actif) "
                       "VALUES (:n, '', :t, :a, :ty, :s, :ac)",
                       {{"n", nom}, {"t", QString::fromUtf8(telephone)}, {"a", QString::fromUtf8(adresse)},
                        {"ty", QString::fromLatin1(type)}, {"s", solde}, {"ac", actif ? 1 : 0}});
    }
    // Returns the screen with its first load finished. Rows added before this call are therefore
    // already in the list, and a test can read it at once.
    ClientsScreen& clients(int largeur = 1200)
    {
        auto& e = ouvrir<ClientsScreen>(largeur);
        attendreFin(e);
        return e;
    }
    // A timeout here leaves this helper, not the test that called it: the body goes on, and a
    // check on the list that follows is what stops it.
    static void attendreFin(ClientsScreen& e)
    {
        // Both conditions are needed for a quiet screen: the count also covers a load that a newer
        // request has replaced but that is still running.
        ASSERT_TRUE(attendre([&] { return !e.chargement() && e.chargementsEnCours() == 0; }));
    }
    // Returns null when no form opens in time, so callers assert on the pointer before using it.
    DialogueClient* formulaire()
    {
        DialogueClient* d = nullptr;
        attendre([&] { return (d = dialogueOuvert<DialogueClient>()); });
        return d;
    }
    // Replaces the whole content: the insertion takes the place of the selection, so an empty text
    // clears the field. Unlike setText, insert validates the result.
    static void saisir(QWidget* d, const char* champ, const QString& texte)
    {
        auto* c = d->findChild<QLineEdit*>(QString::fromLatin1(champ));
        c->selectAll();
        c->insert(texte);
    }
    static void capturerStable(QWidget* w, const QString& nom)
    {
        // Keeps the event loop running for 60 ms, so that pending layouts and paints are done
        // before the picture is taken.
        QTest::qWait(60);
        capturer(w, nom);
    }
    QTableView* table() { return ecran->findChild<QTableView*>(QStringLiteral("tableClients")); }
};

// No client at all; then clients that no filter keeps; an inactive one with "Inactifs"; the
// totals row; a name holding markup shown as typed; the row menu.
TEST_F(EcranClientsBd, ListeFiltresTotauxEtMenu)
{
    connecterComptes();
    ClientsScreen& e = clients();
    // An empty list has its own label, distinct from "aucunResultat", which shows when clients
    // exist but the search keeps none.
    EXPECT_TRUE(ecran->findChild<QLabel*>(QStringLiteral("aucunClient"))->isVisible());
    EXPECT_EQ(texte("nombreClients"), "0 client(s)");
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    EXPECT_FALSE(bouton("imprimerCredit")->isEnabled());
    EXPECT_EQ(bouton("imprimerCredit")->text(), "Créance && Avoir"); // shown with its "&"
    capturerStable(&e, QStringLiteral("clients_vide"));

    ajouter(QStringLiteral("Kaba Moussa"), 5000, "grossiste", "0701020304", "Cocody");
    ajouter(QStringLiteral("Traoré Awa"), -2000, "standard", "07 11 22 33");
    // Settled, yet of type "standard", so the default list keeps it. It sorts before the two names
    // and takes row 0.
    ajouter(QStringLiteral("<b>x</b>"), 0, "standard");
    ajouter(QStringLiteral("Yao Inactif"), 700, "standard", "", "", false);
    // The list's load and a search typed never hold the window.
    SurveillanceGui surveillance;
    parLaBoucle([&] { e.charger(); });
    // A screen still idle would satisfy attendreFin before the load had begun, so the wait is
    // first for the three active clients; the inactive one is not among them.
    ASSERT_TRUE(attendre([&] { return e.clients().size() == 3; }));
    attendreFin(e);
    QTest::keyClicks(e.findChild<QLineEdit*>(QStringLiteral("recherche")), QStringLiteral("kaba"));
    EXPECT_EQ(e.clientsFiltres().size(), 1);
    // Select all, then erase: the search is emptied through the keyboard, which brings back the
    // three clients that the row checks below expect.
    QTest::keyClick(e.findChild<QLineEdit*>(QStringLiteral("recherche")), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(e.findChild<QLineEdit*>(QStringLiteral("recherche")), Qt::Key_Backspace);
    // Stopped before the checks and the captures, so that their own time is not charged to the
    // load and the typing.
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    ASSERT_EQ(e.clients().size(), 3);
    EXPECT_EQ(texte("nombreClients"), "3 client(s)");
    QAbstractItemModel* m = table()->model();
    ASSERT_EQ(m->rowCount(), 4); // three clients and the totals
    EXPECT_EQ(m->index(0, 0).data().toString(), "<b>x</b>");
    EXPECT_EQ(m->index(0, 1).data().toString(), "—");
    // Stored as "0701020304" and spaced in pairs for display, whereas the number of the next
    // client was already stored with spaces.
    EXPECT_EQ(m->index(1, 2).data().toString(), "07 01 02 03 04");
    EXPECT_EQ(m->index(3, 0).data().toString(), "TOTAUX");
    EXPECT_EQ(m->index(3, 2).data().toString(), "3 clients");
    // The amount uses no-break spaces, replaced here to compare with a plain literal. 5000 − 2000
    // + 0 gives 3 000; the 700 of the inactive client is not counted.
    EXPECT_EQ(m->index(3, 3).data().toString().replace(QChar(0x00A0), QLatin1Char(' ')), "3 000 FCFA");
    EXPECT_EQ(m->index(3, 3).data(Qt::ForegroundRole).value<QColor>(), roleCouleur(RoleCouleur::succes).texte);
    capturerStable(&e, QStringLiteral("clients_liste_balise_brute"));

    auto* recherche = e.findChild<QLineEdit*>(QStringLiteral("recherche"));
    recherche->setText(QStringLiteral("  zzz "));
    EXPECT_TRUE(e.findChild<QLabel*>(QStringLiteral("aucunResultat"))->isVisible());
    // The totals row goes with the clients: an empty result leaves no row at all, not a total of
    // 0.
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    capturerStable(&e, QStringLiteral("clients_aucun_resultat"));
    recherche->setText(QStringLiteral(" KABA "));
    EXPECT_EQ(e.clientsFiltres().size(), 1);
    recherche->clear();

    // "Inactifs" ticked then unticked at once: the newest load decides.
    auto* inactifs = e.findChild<QCheckBox*>(QStringLiteral("inactifs"));
    inactifs->setChecked(true);
    inactifs->setChecked(false);
    attendreFin(e);
    EXPECT_EQ(e.clients().size(), 3);
    inactifs->setChecked(true);
    attendreFin(e);
    ASSERT_EQ(e.clients().size(), 4);
    // The inactive client now holds row 3, where the totals stood while three clients were listed.
    EXPECT_EQ(m->index(3, 0).data().toString(), "Yao Inactif");
    EXPECT_EQ(m->index(3, 0).data(Qt::BackgroundRole).value<QColor>(), AppTheme::courant().fondErreur);
    capturerStable(&e, QStringLiteral("clients_inactifs"));

    // A double click on a row opens its menu under the cell clicked, in the theme's colours.
    for (const bool sombre : {false, true}) {
        SCOPED_TRACE(sombre ? "sombre" : "clair");
        // The theme is shared by the whole application, which is why it is put back to light after
        // the loop.
        AppTheme::appliquer(sombre);
        QCoreApplication::processEvents();
        // Measured after the theme is applied and its events are handled, since a new style may
        // move the rows.
        const QRect cellule = table()->visualRect(m->index(1, 1));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellule.center());
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cellule.center());
        QMenu* menu = nullptr;
        ASSERT_TRUE(attendre([&] { return (menu = e.findChild<QMenu*>(QStringLiteral("menuClient"))) && menu->isVisible(); }));
        QStringList entrees;
        // In a menu text "&&" stands for one literal "&"; undoing it gives what the user reads.
        for (QAction* a : menu->actions()) entrees << a->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        EXPECT_EQ(entrees, (QStringList{"Fiche & Versement", "Modifier", "Supprimer"}));
        // The menu's geometry is in screen coordinates, so the corner of the cell is mapped to the
        // screen first. A gap of 3 pixels is tolerated for the frame.
        const QPoint coin = table()->viewport()->mapToGlobal(cellule.bottomLeft());
        EXPECT_NEAR(menu->geometry().top(), coin.y(), 3);
        EXPECT_NEAR(menu->geometry().left(), coin.x(), 3);
        const QList<couleurs_sombres::Mesure> mesures = couleurs_sombres::mesurerMenu(menu);
        // One measure for the menu itself, then one for each of its three entries. The first is
        // compared with the theme's surface by its background; the others must be readable.
        ASSERT_EQ(mesures.size(), 4);
        EXPECT_LT(couleurs_sombres::contraste(mesures.first().fond, AppTheme::courant().surface), 1.6);
        for (const couleurs_sombres::Mesure& entree : mesures.mid(1)) EXPECT_TRUE(entree.lisible()) << entree.texte().toStdString();
        capturerStable(menu, QStringLiteral("clients_menu_%1").arg(sombre ? "sombre" : "clair"));
        menu->close();
        // Runs the deferred deletions now, which processEvents does not do by itself here. A
        // closed menu awaiting deletion would keep its name, and findChild could return it in the
        // next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AppTheme::appliquer(false);
}

// A balance below one franc never reads as settled: it keeps its centimes, in the colour of
// its sign, and its deletion is refused as the list lets one expect.
TEST_F(EcranClientsBd, SoldeSousLeFrancVisible)
{
    connecterComptes();
    ajouter(QStringLiteral("A Centimes dus"), 0.40);
    ajouter(QStringLiteral("B Centimes d'avoir"), -0.40);
    ajouter(QStringLiteral("C Entier"), 12.40);
    ClientsScreen& e = clients();
    ASSERT_EQ(e.clients().size(), 3);
    QAbstractItemModel* m = table()->model();
    // Keyed by name, so the checks do not depend on the order of the rows.
    QMap<QString, std::pair<QString, QColor>> lignes;
    for (int r = 0; r < 3; ++r)
        lignes.insert(m->index(r, 0).data().toString(),
                      {m->index(r, 3).data().toString().replace(QChar(0x00A0), QLatin1Char(' ')),
                       m->index(r, 3).data(Qt::ForegroundRole).value<QColor>()});
    const QColor vert = roleCouleur(RoleCouleur::succes).texte,
                 rouge = roleCouleur(RoleCouleur::danger).texte;
    // Centimes appear below one franc in either direction: 0.40 reads "0,40" and −0.40 reads
    // "-0,40", while 12.40 is shortened to "12".
    EXPECT_EQ(lignes.value("A Centimes dus"), std::make_pair(QStringLiteral("0,40 FCFA"), vert));
    EXPECT_EQ(lignes.value("B Centimes d'avoir"), std::make_pair(QStringLiteral("-0,40 FCFA"), rouge));
    EXPECT_EQ(lignes.value("C Entier"), std::make_pair(QStringLiteral("12 FCFA"), vert));
    capturerStable(&e, QStringLiteral("clients_solde_centimes"));

    const auto du = std::find_if(e.clients().cbegin(), e.clients().cend(),
                                 [](const Client& c) { return c.nom == QStringLiteral("A Centimes dus"); });
    ASSERT_NE(du, e.clients().cend());
    e.confirmerSuppression(*du);
    QDialog* confirmation = nullptr;
    // The confirmation is found as a visible dialog under the window, since it is not looked up by
    // a name or a type of its own.
    ASSERT_TRUE(attendre([&] {
        for (QDialog* d : ecran->window()->findChildren<QDialog*>())
            if (d->isVisible()) confirmation = d;
        return confirmation != nullptr;
    }));
    for (QPushButton* b : confirmation->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Supprimer")) b->click();
    // The refusal comes after the confirmation, with the service's own message: 0.40 is not
    // rounded down to a settled account, and the three rows stay.
    ASSERT_TRUE(attendre([&] { return snack() == ClientsService::messageCompteNonSolde(); })) << snack().toStdString();
    EXPECT_EQ(compter("clients"), 3);
}

// A failed load keeps the clients read before, behind the list's failure; the next load that
// succeeds clears it.
TEST_F(EcranClientsBd, ChargementEchoue)
{
    connecterComptes();
    ajouter(QStringLiteral("Kaba Moussa"), 5000);
    ClientsScreen& e = clients();
    ASSERT_EQ(e.clients().size(), 1);
    // The replacement reader throws as an unreachable database would. Its ignored argument tells
    // whether inactive clients are wanted.
    e.definirLecture([](bool) -> QList<Client> { throw Erreur(QStringLiteral("Base de données inaccessible")); });
    e.charger(true);
    attendreFin(e);
    auto* echec = ecran->findChild<EchecChargement*>();
    ASSERT_NE(echec, nullptr);
    EXPECT_TRUE(echec->isVisible());
    // The client read earlier stays in memory although the table is hidden: a failure does not
    // pass for an empty list.
    EXPECT_EQ(e.clients().size(), 1);
    EXPECT_FALSE(table()->isVisible());
    capturerStable(&e, QStringLiteral("clients_chargement_echoue"));
    DatabaseService* db = &services->db;
    // The lambda holds the pointer to the database by value rather than a reference to a local
    // variable, as the screen keeps it for later loads.
    e.definirLecture([db](bool inactifs) { return ClientsService(*db).getClients(inactifs); });
    e.charger(true);
    attendreFin(e);
    EXPECT_FALSE(echec->isVisible());
    EXPECT_TRUE(table()->isVisible());
}

// "Inactifs" ticked, then unticked while the first load is still on its way: the first answer
// comes last and is dropped, so no inactive client shows with the box unticked.
TEST_F(EcranClientsBd, ChargementLentRemplaceParLeSuivant)
{
    connecterComptes();
    ajouter(QStringLiteral("Kaba Moussa"), 5000);
    ajouter(QStringLiteral("Yao Inactif"), 700, "standard", "", "", false);
    ClientsScreen& e = clients();
    // Shared with the reader by value, so the flag still exists if the reader is running when the
    // test body ends.
    auto relache = std::make_shared<std::atomic_bool>(false);
    // A shared_ptr built with its own deleter calls it even for a null pointer, so leaving the
    // test by whatever path sets the flag and frees the waiting reader.
    const std::shared_ptr<void> garde(nullptr, [relache](void*) { *relache = true; }); // even when an assertion fails
    DatabaseService* db = &services->db;
    e.definirLecture([db, relache](bool inactifs) {
        // Blocks the load that includes inactive clients until the flag is set further down by the
        // test itself. This can work because the reader runs off the GUI thread; on it, the test
        // would never reach that line.
        if (inactifs)
            while (!*relache) QThread::msleep(5); // the slow one
        return ClientsService(*db).getClients(inactifs);
    });
    auto* inactifs = e.findChild<QCheckBox*>(QStringLiteral("inactifs"));
    inactifs->setChecked(true);
    inactifs->setChecked(false);
    // One load left means that the second has answered while the first is still held. Releasing it
    // only now makes the older answer come last.
    ASSERT_TRUE(attendre([&] { return e.chargementsEnCours() == 1; }));
    *relache = true;
    attendreFin(e);
    // Had the late answer been taken, Yao Inactif would be here too and the size would be 2.
    ASSERT_EQ(e.clients().size(), 1);
    EXPECT_EQ(e.clients().first().nom, "Kaba Moussa");
    capturerStable(&e, QStringLiteral("clients_chargement_lent_ecarte"));
}

// The two lists print under their job names, without period; the statement leaves out the
// settled clients while its choice counts every client shown.
TEST_F(EcranClientsBd, ImpressionDesDeuxListes)
{
    connecterComptes();
    ajouter(QStringLiteral("Kaba Moussa"), 5000);
    ajouter(QStringLiteral("Zongo Ali"), 0);
    // Stands in for the document dialogs and records each print job with its name and its PDF,
    // which the checks below read.
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    ClientsScreen& e = clients();
    struct Cas {
        std::function<void()> lancer;
        const char* titre;
        const char* nom;
    };
    // The order matters: the credit statement runs second, so the last job recorded after the loop
    // is the one whose PDF is searched.
    for (const Cas& c : {Cas{[&] { e.imprimerListe(); }, "Liste des clients", "Liste_Clients"},
                         Cas{[&] { e.imprimerCredit(); }, "Créance & Avoir", "Credit_Avoir"}}) {
        SCOPED_TRACE(c.nom);
        // The second pass starts with the first job already recorded, so a new job is recognised
        // by the count growing, not by the list being non-empty.
        const qsizetype avant = faux->impressions.size();
        c.lancer();
        QDialog* choix = nullptr;
        ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
        EXPECT_EQ(choix->windowTitle(), QString::fromUtf8(c.titre));
        bool contenu = false;
        for (QLabel* l : choix->findChildren<QLabel*>()) contenu |= l->text() == QStringLiteral("2 client(s)");
        EXPECT_TRUE(contenu);
        capturerStable(choix, QStringLiteral("clients_choix_%1").arg(QString::fromLatin1(c.nom)));
        for (QPushButton* b : choix->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Imprimer")) b->click();
        ASSERT_TRUE(attendre([&] { return faux->impressions.size() > avant; }, 30'000));
        EXPECT_EQ(faux->impressions.last().nom, QString::fromLatin1(c.nom));
    }
    const QString chemin = pdf_outils::sauver(faux->impressions.last().pdf, QStringLiteral("clients_ecran_credit"));
    // Zongo has a balance of 0 and must be missing from the statement, although the choice dialog
    // counted 2 clients.
    EXPECT_FALSE(pdf_outils::texte(chemin).contains(QStringLiteral("Zongo Ali")));
    composerDialoguesDocument(nullptr);
}

// A deletion asks first; confirmed, the client goes and the list reloads.
TEST_F(EcranClientsBd, Suppression)
{
    connecterComptes();
    ajouter(QStringLiteral("Zongo Ali"), 0);
    ClientsScreen& e = clients();
    ASSERT_EQ(e.clients().size(), 1);
    // Only asks the question: the deletion waits for the click on "Supprimer" below.
    e.confirmerSuppression(e.clients().first());
    QDialog* confirmation = nullptr;
    ASSERT_TRUE(attendre([&] {
        for (QDialog* d : ecran->window()->findChildren<QDialog*>())
            if (d->isVisible()) confirmation = d;
        return confirmation != nullptr;
    }));
    capturerStable(confirmation, QStringLiteral("clients_suppression_confirmation"));
    for (QPushButton* b : confirmation->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Supprimer")) b->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Client supprimé"); }));
    // Read with no further wait, so the list is expected to be up to date by the time the message
    // shows.
    EXPECT_TRUE(e.clients().isEmpty());
    EXPECT_EQ(compter("clients"), 0);
}

// However the account sheet closes, the list is read again: a balance that another station
// moved while the sheet was open shows once it is closed.
TEST_F(EcranClientsBd, FermerLaFicheRechargeLaListe)
{
    connecterComptes();
    const int id = ajouter(QStringLiteral("Sawadogo Issa"), 1000);
    ClientsScreen& e = clients();
    // Gives the balance as the list holds it, or nothing if the client is not shown. The −1 used
    // in its place can't be mistaken for an expected balance, which goes 1000, 750, 500, 250.
    const auto soldeListe = [&]() -> std::optional<double> {
        for (const Client& c : e.clientsFiltres())
            if (c.id == id) return c.solde;
        return std::nullopt;
    };
    // The sheet is a top-level window, so it is searched among those of the application. Hidden
    // ones are skipped, as a closed sheet may not be destroyed yet.
    const auto fiche = []() -> FicheClient* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<FicheClient*>(w); f && f->isVisible()) return f;
        return nullptr;
    };
    struct Cas {
        const char* nom;
        std::function<void(FicheClient*)> fermer;
    };
    // The three ways to close. The last clicks at (3, 3), inside the widget but in its corner,
    // which counts as outside the sheet shown.
    const QList<Cas> cas{
        {"bouton de fermeture", [](FicheClient* f) { f->findChild<QPushButton*>(QStringLiteral("fermerFiche"))->click(); }},
        {"Échap", [](FicheClient* f) { QTest::keyClick(f, Qt::Key_Escape); }},
        {"clic hors de la fiche", [](FicheClient* f) { QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(3, 3)); }},
    };
    double solde = 1000;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Each pass starts from the balance that the previous one left in the list, so a missed
        // reload cannot go unnoticed.
        ASSERT_EQ(soldeListe().value_or(-1), solde);
        e.ouvrirFiche(e.clientsFiltres().first());
        FicheClient* f = nullptr;
        // Waits until the sheet has finished reading, so the change below surely comes after its
        // own load.
        ASSERT_TRUE(attendre([&] { return (f = fiche()) && !f->chargement(); }));
        // A repayment at another station while the sheet is open.
        solde -= 250;
        // Written directly to the table, so neither the screen nor the sheet is told: the new
        // balance can reach the list only through another read.
        sql("UPDATE clients SET solde = :s WHERE id = :id", {{"s", solde}, {"id", id}});
        c.fermer(f);
        // An exact comparison holds here, as these whole numbers have exact double values.
        ASSERT_TRUE(attendre([&] { return !fiche() && soldeListe() == solde; })) << soldeListe().value_or(-1);
    }
}

// The form: a blank balance makes 0 of type "standard"; letters show "Montant invalide" and
// save nothing; an edit keeps −2 500 and 1 234.6 as stored and "ordinaire" untouched.
TEST_F(EcranClientsBd, FormulaireEtSolde)
{
    connecterComptes();
    ClientsScreen& e = clients();
    e.ouvrirFormulaire();
    DialogueClient* d = formulaire();
    ASSERT_TRUE(d);
    saisir(d, "nom", QStringLiteral("Kaba Moussa"));
    saisir(d, "solde", QStringLiteral("abc"));
    d->enregistrer();
    // Read without waiting: the amount is refused during the call itself, before a write is
    // started.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("erreurSolde"))->text(), "Montant invalide");
    EXPECT_EQ(compter("clients"), 0);
    capturerStable(d, QStringLiteral("clients_formulaire_montant_invalide"));
    saisir(d, "solde", QString());
    d->enregistrer();
    ASSERT_TRUE(attendre([&] { return compter("clients") == 1; }));
    // The columns are joined by "|", so "standard|" is the default type followed by an empty first
    // name.
    EXPECT_EQ(lignes("SELECT type_client, prenom FROM clients"), QStringList{"standard|"});
    EXPECT_EQ(nombre("SELECT solde FROM clients"), 0);
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Client ajouté"); }));

    struct Cas {
        double solde;
        const char* type;
        const char* champ;
    };
    // Neither balance can pass by luck: the first would show a lost sign, the second a lost
    // decimal or a comma in place of the point.
    for (const Cas& c : {Cas{-2500, "standard", "-2500"}, Cas{1234.6, "ordinaire", "1234.6"}}) {
        SCOPED_TRACE(c.champ);
        const int id = ajouter(QStringLiteral("Client %1").arg(c.champ), c.solde, c.type);
        // The row went in behind the screen's back, so the list must be loaded again before the
        // client can be found by its id.
        e.charger(true);
        attendreFin(e);
        Client client;
        for (const Client& k : e.clients())
            if (k.id == id) client = k;
        e.ouvrirFormulaire(client);
        d = formulaire();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("solde"))->text(), QString::fromLatin1(c.champ));
        capturerStable(d, QStringLiteral("clients_formulaire_%1").arg(QString::fromLatin1(c.type)));
        // Only the phone is edited. The balance and the type still pass through the form and must
        // be stored again unchanged.
        saisir(d, "telephone", QStringLiteral("0708091011"));
        d->enregistrer();
        ASSERT_TRUE(attendre([&] { return !dialogueOuvert<DialogueClient>(); }));
        EXPECT_EQ(nombre("SELECT solde FROM clients WHERE id = :id", {{"id", id}}), c.solde);
        EXPECT_EQ(valeur("SELECT type_client FROM clients WHERE id = :id", {{"id", id}}), QString::fromLatin1(c.type));
        EXPECT_EQ(valeur("SELECT telephone FROM clients WHERE id = :id", {{"id", id}}), QStringLiteral("0708091011"));
    }
}

// A text longer than its column is refused at its field, named in the red box, and kept as
// typed; a value the server refuses anyway (the form's check left aside) is named the same
// way, the form open with its input.
TEST_F(EcranClientsBd, TexteTropLongEtRefusDuServeur)
{
    connecterComptes();
    ClientsScreen& e = clients();
    e.ouvrirFormulaire();
    DialogueClient* d = formulaire();
    ASSERT_TRUE(d);
    // One character more than the 255 allowed, the smallest length that must be refused.
    const QString adresse(256, QLatin1Char('a'));
    saisir(d, "nom", QStringLiteral("Kaba Moussa"));
    saisir(d, "adresse", adresse);
    d->enregistrer();
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("erreurAdresse"))->text(), QStringLiteral("255 caractères au plus"));
    EXPECT_EQ(d->findChild<BoiteErreur*>()->message(), QStringLiteral("« Adresse / Secteur » : 255 caractères au plus"));
    // The text is kept whole, not cut to 255: the user shortens it.
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("adresse"))->text(), adresse);
    capturerStable(d, QStringLiteral("clients_formulaire_adresse_trop_longue"));

    // Lengthens the address after the form has checked it. The form sees "Rue 12" and lets it
    // through, so the refusal comes from the write and has to find its way back to the right
    // field.
    d->definirEcriture([db = &services->db](const SessionAuth& s, const ClientsService::ClientSaisi& saisie) {
        ClientsService::ClientSaisi longue = saisie;
        longue.adresse = QString(256, QLatin1Char('b'));
        return ClientsService(*db).enregistrerClient(s, longue);
    });
    saisir(d, "adresse", QStringLiteral("Rue 12"));
    d->enregistrer();
    ASSERT_TRUE(attendre([&] { return d->tentative().etat() != TentativeEcriture::Etat::Enregistrement; }));
    // A second wait, as the end of the attempt and the message in the box are separate conditions.
    ASSERT_TRUE(attendre([&] { return !d->findChild<BoiteErreur*>()->message().isEmpty(); }));
    EXPECT_EQ(d->findChild<BoiteErreur*>()->message(), QStringLiteral("« Adresse / Secteur » : 255 caractères au plus"));
    EXPECT_TRUE(dialogueOuvert<DialogueClient>());
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("nom"))->text(), QStringLiteral("Kaba Moussa"));
    // After a clear refusal nothing was stored, so the input is open again; after an unknown
    // outcome it is locked.
    EXPECT_TRUE(d->findChild<QLineEdit*>(QStringLiteral("nom"))->isEnabled());
    EXPECT_EQ(compter("clients"), 0);
}

// The answer of a create lost: the input locked, "Réessayer" under the same token.
TEST_F(EcranClientsBd, IssueInconnueEtReessai)
{
    connecterComptes();
    ClientsScreen& e = clients();
    e.ouvrirFormulaire();
    DialogueClient* d = formulaire();
    ASSERT_TRUE(d);
    QStringList jetons;
    int appels = 0;
    // The lambda writes into two locals of the test, which must outlive each write. The wait for
    // the form to close, further down, covers the second one.
    d->definirEcriture([&jetons, &appels, db = &services->db](const SessionAuth& s, const ClientsService::ClientSaisi& saisie) {
        jetons << saisie.jeton;
        // The client is really stored before the first call throws: the work is done and only its
        // answer is lost, the case where a blind retry could create a duplicate.
        const Client c = ClientsService(*db).enregistrerClient(s, saisie);
        if (++appels == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
        return c;
    });
    saisir(d, "nom", QStringLiteral("Kaba Moussa"));
    saisir(d, "solde", QStringLiteral("15 000"));
    d->enregistrer();
    QWidget* choix = nullptr;
    ASSERT_TRUE(attendre([&] {
        return (choix = dialogueOuvert<QDialog>(QStringLiteral("dialogueIssueInconnue")));
    }));
    // The input is locked because a changed form under the same token would no longer be the same
    // create.
    EXPECT_FALSE(d->findChild<QLineEdit*>(QStringLiteral("nom"))->isEnabled());
    capturerStable(d->window(), QStringLiteral("clients_formulaire_issue_inconnue"));
    capturerStable(choix, QStringLiteral("clients_formulaire_issue_inconnue_choix"));
    auto* reessayer = choix->findChild<QPushButton*>(QStringLiteral("boutonReessayer"));
    ASSERT_TRUE(reessayer);
    reessayer->click();
    ASSERT_TRUE(attendre([&] { return !dialogueOuvert<DialogueClient>(); }));
    ASSERT_EQ(jetons.size(), 2);
    // Two empty tokens would also be equal, hence the check that follows.
    EXPECT_EQ(jetons[0], jetons[1]);
    EXPECT_FALSE(jetons[0].isEmpty());
}

} // namespace

// 10 000 clients loaded: each key typed in the search filters and shows the list well within
// a frame of the GUI thread's own work (the target is 20 ms at the 99th percentile, measured by
// bench_listes_ecran; the bound here leaves room for a slower test machine and for the
// kernel's charge, borneTravailGuiMs), and never waits on the database.
TEST_F(EcranClientsBd, RechercheSurDixMilleClients)
{
    connecterComptes();
    ClientsScreen& e = clients();
    QList<Client> beaucoup;
    beaucoup.reserve(10'000);
    for (int i = 1; i <= 10'000; ++i) {
        Client c;
        c.id = i;
        c.nom = QStringLiteral("Client %1 %2").arg(i).arg(i % 7 == 0 ? QStringLiteral("Kaba") : QStringLiteral("Traoré"));
        // The index is padded to eight digits after "07": 42 gives "0700000042", so each phone is
        // distinct.
        c.telephone = QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0'));
        // The remainder gives −1, 0 or 1, so debts, settled accounts and credits alternate: −1500,
        // 0 and 1500.
        c.solde = (i % 3 - 1) * 1500.0;
        beaucoup << c;
    }
    // Answers from memory with a copy of the list, so the measure does not depend on the database.
    e.definirLecture([beaucoup](bool) { return beaucoup; });
    e.charger(true);
    attendreFin(e);
    ASSERT_EQ(e.clients().size(), 10'000);
    auto* recherche = e.findChild<QLineEdit*>(QStringLiteral("recherche"));
    recherche->setFocus();
    // The GUI thread's own CPU time, in µs: time spent waiting for a core is not counted.
    const auto cpuFilUs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Seconds and nanoseconds are both brought to microseconds: 2 s and 500 000 ns give 2 000
        // 500.
        return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
    };
    const auto touche = [&](auto cle) {
        const qint64 debut = cpuFilUs();
        QTest::keyClick(recherche, cle);
        // Inside the measured span on purpose, so the repaint that the key causes is counted with
        // the filtering.
        QCoreApplication::processEvents();
        return cpuFilUs() - debut;
    };
    QList<qint64> durees;
    SurveillanceGui surveillance;
    for (int tour = 0; tour < 3; ++tour) {
        for (const QChar c : QStringLiteral("kaba 7")) durees << touche(c.toLatin1());
        // Six erasures undo the six characters of "kaba 7", so each pass starts from an empty
        // search. Widening the result is measured as well as narrowing it.
        for (int i = 0; i < 6; ++i) durees << touche(Qt::Key_Backspace);
    }
    surveillance.arreter();
    std::sort(durees.begin(), durees.end());
    // Three passes of 12 keys give 36 durations, and 36 × 99 / 100 is 35 in whole numbers, the
    // last index. With so few samples the percentile is the slowest key, so a single slow one can
    // fail the test.
    const qint64 p99 = durees.at(qMin(durees.size() - 1, qsizetype(durees.size() * 99 / 100)));
    std::cout << "[ mesure ] recherche sur 10 000 clients : p99 " << p99 / 1000.0 << " ms, max "
              << durees.last() / 1000.0 << " ms du fil GUI\n";
    // The bound is in milliseconds and the durations in microseconds, hence the factor of 1000.
    EXPECT_LT(p99, borneTravailGuiMs(100) * 1000);
    EXPECT_TRUE(surveillance.appelsBloquants().isEmpty()) << surveillance.resume().toStdString();
    EXPECT_EQ(recherche->text(), QString());
    // With the search empty again the full list must be back, settled clients included.
    EXPECT_EQ(e.clientsFiltres().size(), 10'000);
}
