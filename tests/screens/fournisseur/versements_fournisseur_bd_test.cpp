/*
 * Drives the supplier transactions screen over a test database: a test logs a user in, prepares
 * entries, opens the screen, waits for its load, then works the widgets by object name and
 * compares texts, filters and printed pages. Two tests replace the screen's read with a lambda,
 * one to make it fail, the other to supply 50 000 entries from memory. Printing goes to fake
 * dialogs installed before the screen opens, and the PDF they receive is read back as text. The
 * fixture owns the screen and the session, so logging in comes before opening.
 */
#include "screens/fournisseur/versements_fournisseur_screen.h"

#include "core/utils/formatters.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/fournisseur/onglets/versements_tab.h"
#include "screens/ecrans_support.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/impression_support.h"
#include "models/lecture_ligne.h"
#include "services/fournisseurs/fournisseur_service.h"
#include "support/attente.h"
#include "support/pdf_outils.h"
#include "support/surveillance_gui.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

namespace {

const QString motDePasse = QStringLiteral("Vers-Essai 4");

// The supplier transactions screen over the test server. The screen lists every entry of the
// shop: the fixture empties the table before and after each test.
class VersementsFournisseurBd : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    // The order matters: the screen goes first so that it starts no more work, then the tasks
    // still running get up to 10 s to finish, and only then are the rows deleted. The invoice
    // format returns to A4 because one test switches the shop to A5.
    void TearDown() override
    {
        ecran.reset();
        attendreFinTaches(10000);
        composerDialoguesDocument(nullptr);
        nettoyer();
        sql("UPDATE boutiques SET format_facture = 'A4'");
    }
    void nettoyer()
    {
        // Entries are deleted without a condition because the screen would list any that remained.
        // Suppliers and users are removed by prefix only, so test rows must carry it; the
        // backslashes make the underscores literal in LIKE, where a bare one matches any
        // character.
        sql("DELETE FROM fournisseur_transactions");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI VERS %'");
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_vers\\_%'");
    }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }

    // Creates a manager and logs in as that user on the session the screen will use. An empty list
    // stores NULL permissions, under which the print button is available to these tests; {204} is
    // stored as the text [204] and limits the user to that code.
    int connecter(const QString& nom, const QList<int>& permissions = {})
    {
        // Static, so the password is hashed once for the whole run and the same hash serves each
        // user.
        static const QString empreinte = MotDePasse::hacher(motDePasse);
        QStringList codes;
        for (int c : permissions) codes << QString::number(c);
        const QString login = QStringLiteral("essai_vers_") + nom.toLower();
        const int id = int(sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
                               "VALUES (:nom, 'Awa', :login, :mdp, 'gerant', 1, :permissions)",
                               {{"nom", nom}, {"login", login}, {"mdp", empreinte},
                                {"permissions", permissions.isEmpty()
                                                    ? QVariant()
                                                    : QVariant(QLatin1Char('[') + codes.join(',') + QLatin1Char(']'))}})
                               .lastInsertID);
        EXPECT_TRUE(s.auth.connecter(login, motDePasse).success);
        return id;
    }
    // Adds the prefix that the cleanup looks for; the name shown on screen therefore reads "ESSAI
    // VERS Brasserie", not "Brasserie".
    int fournisseur(const QString& nom, bool actif = true)
    {
        return int(sql("INSERT INTO fournisseurs (nom, actif) VALUES (:nom, :actif)",
                       {{"nom", QStringLiteral("ESSAI VERS ") + nom}, {"actif", actif ? 1 : 0}})
                       .lastInsertID);
    }
    // Writes the row directly, without the service, to control its exact time and to allow a
    // supplier id that does not exist. This insert does not set solde_credit, so a test that
    // compares balances has to set them itself.
    void entree(int f, const char* type, double montant, const char* quand, const QString& motif = {},
                const QString& ref = {}, const QVariant& agent = {})
    {
        sql("INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, ref_source, cree_par, created_at) "
            "VALUES (:f, :type, :montant, :motif, :ref, :agent, :quand)",
            {{"f", f}, {"type", QString::fromLatin1(type)}, {"montant", montant},
             {"motif", motif.isEmpty() ? QVariant() : QVariant(motif)}, {"ref", ref}, {"agent", agent},
             {"quand", QString::fromLatin1(quand)}});
    }

    // An empty lecture leaves the screen to its own read of the database. The load is still to be
    // awaited when this returns: call attendreChargement before looking at the list.
    VersementsFournisseurScreen& ouvrir(VersementsFournisseurScreen::Lecture lecture = {}, int largeur = 820)
    {
        ecran = std::make_unique<VersementsFournisseurScreen>(s.services, std::move(lecture));
        ecran->resize(largeur, 700);
        ecran->show();
        return *ecran;
    }
    // Waits for the end of the load, not for its success; a failed read ends it too, so a test on
    // failure also checks erreur().
    void attendreChargement() { ATTENDRE_MS(!ecran->chargement(), 10000); }
    // Searches the whole widget tree under the screen by object name; the failure message gives
    // the name, since the line reported is this helper's and not the caller's.
    template <class T = QLabel>
    T* enfant(const char* nom) const
    {
        T* w = ecran->findChild<T*>(QString::fromLatin1(nom));
        EXPECT_TRUE(w) << nom;
        return w;
    }
    QString texte(const char* nom) const { return enfant<QLabel>(nom)->text(); }
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
    // so the signal is emitted by hand to reproduce one.
    void choisir(const char* combo, int index) const
    {
        QComboBox* c = enfant<QComboBox>(combo);
        c->setCurrentIndex(index);
        Q_EMIT c->activated(index);
    }
    void largeur(int l)
    {
        ecran->resize(l, 700);
        // Lets the event loop deliver the resize and lay the widgets out before a capture.
        QTest::qWait(60);
    }

    // Members are destroyed in reverse order, so the screen goes before the services it uses, and
    // the services before the database they refer to.
    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    std::unique_ptr<VersementsFournisseurScreen> ecran;
};

// The list newest first with its totals; the supplier box offers the active suppliers only;
// the filters by type and day with the reset button and the counter; an opened card; the
// widths where the bar and the footer change.
TEST_F(VersementsFournisseurBd, ListeFiltresEtPied)
{
    const int agent = connecter(QStringLiteral("Kaboré"));
    const int a = fournisseur(QStringLiteral("Brasserie"));
    const int b = fournisseur(QStringLiteral("Distillerie"));
    const int ferme = fournisseur(QStringLiteral("Fermé"), false);
    // One second before midnight, then midnight itself on the next line: the pair shows whether an
    // end day of 15/03 takes the whole day and nothing of the 16th.
    entree(a, "debit", 50000, "2024-03-15 23:59:59", QStringLiteral("Réception commande"), QStringLiteral("APPRO-12"), agent);
    entree(a, "paiement", 20000, "2024-03-16 00:00:00", {}, {}, agent);
    entree(b, "annulation", 5000, "2024-03-14 08:00:00", QStringLiteral("Annulation"), QStringLiteral("ANNUL-APPRO-3"));
    entree(ferme, "debit", 3000, "2024-03-10 09:00:00");
    // No supplier has this id; the entry must still be listed, with an empty name.
    entree(999999, "debit", 1000, "2024-03-09 09:00:00");
    // The balances their entries leave; the deactivated supplier's counts in no total.
    sql("UPDATE fournisseurs SET solde_credit = CASE id WHEN :a THEN 30000 WHEN :b THEN -5000 ELSE 3000 END "
        "WHERE id IN (:a, :b, :ferme)",
        {{"a", a}, {"b", b}, {"ferme", ferme}});
    VersementsFournisseurScreen& e = ouvrir();
    attendreChargement();
    ASSERT_EQ(e.transactions().size(), 5);
    VersementsTab& t = e.onglet();
    // Expected order by date: payment of the 16th, debit of the 15th, cancellation of the 14th,
    // deactivated supplier on the 10th, unknown supplier on the 9th.
    const QList<FournisseurTransaction> l = t.retenues();
    EXPECT_EQ(l[0].type, "paiement");
    EXPECT_EQ(l[4].fournisseur_nom, "");
    EXPECT_EQ(l[3].fournisseur_nom, "ESSAI VERS Fermé");
    EXPECT_EQ(l[1].agent_nom, "Kaboré");
    // 50 000 + 3 000 + 1 000: the debits of the deactivated and the unknown supplier count here,
    // though not in the balance still due.
    EXPECT_EQ(texte("totalDebits"), Formatters::montant(54000));
    EXPECT_EQ(texte("totalPaiements"), Formatters::montant(20000));
    EXPECT_EQ(texte("totalAnnulations"), Formatters::montant(5000));
    // "Solde restant dû" counts the active suppliers, as the states tab does; the entries
    // listed (a deactivated and an unknown supplier's among them) leave 29 000, shown beside it.
    EXPECT_EQ(texte("soldeRestant"), Formatters::montant(25000));
    EXPECT_TRUE(enfant<QLabel>("soldeRestant")->styleSheet().contains(AppTheme::courant().erreur.name()));
    EXPECT_TRUE(enfant<QLabel>("soldeEcritures")->isVisible());
    EXPECT_EQ(texte("soldeEcritures"), QStringLiteral("Solde des écritures affichées : ") + Formatters::montant(29000));
    QComboBox* choix = enfant<QComboBox>("choixFournisseur");
    // The "all suppliers" line plus the two active ones. The later choices by index rely on this
    // order: 1 is Brasserie.
    ASSERT_EQ(choix->count(), 3);
    EXPECT_EQ(choix->itemText(0), "Tous les fournisseurs");
    EXPECT_EQ(choix->itemText(1), "ESSAI VERS Brasserie");
    EXPECT_EQ(choix->itemText(2), "ESSAI VERS Distillerie");
    EXPECT_FALSE(enfant<QWidget>("effacerFiltres")->isVisible());
    t.basculerCarte(1);
    t.basculerCarte(2);
    EXPECT_TRUE(t.carteOuverte(1));
    QTableView* cartes = enfant<QTableView>("cartesVersements");
    // Row 0 was left closed, so it serves as the reference height for an opened card.
    EXPECT_GT(cartes->rowHeight(1), cartes->rowHeight(0));
    QTest::qWait(60);
    capturer(&e, QStringLiteral("versements_liste_820"));
    // Two pairs one pixel apart, to capture the layout on either side of each change.
    for (int l : {700, 699, 500, 499}) {
        largeur(l);
        capturer(&e, QStringLiteral("versements_liste_%1").arg(l));
    }
    largeur(820);

    // "Débit": the cancellation leaves, the totals with it.
    choisir("choixType", 1);
    EXPECT_EQ(t.filtres().type, "debit");
    EXPECT_EQ(t.nombreRetenues(), 3);
    EXPECT_EQ(texte("compteurVersements"), "3 / 5");
    EXPECT_EQ(texte("totalDebits"), Formatters::montant(54000));
    EXPECT_TRUE(enfant<QWidget>("effacerFiltres")->isVisible());
    // A supplier and the end day 15/03/2024: its debt of 23:59:59 stays.
    choisir("choixFournisseur", 1);
    // Starts from the filters in force to keep the supplier just chosen, then drops the type and
    // adds the end day.
    FiltresVersements f = t.filtres();
    EXPECT_EQ(f.fournisseurId, a);
    f.type.clear();
    f.au = QDate(2024, 3, 15);
    t.setFiltres(f);
    EXPECT_EQ(t.nombreRetenues(), 1);
    EXPECT_EQ(t.retenues()[0].montant, 50000);
    // Filters set by code must also reach the date field, or the bar would show something other
    // than what is applied.
    EXPECT_EQ(enfant<QDateEdit>("au")->text(), "15/03/2024");
    // What the supplier is owed today; the period's entries leave 50 000.
    EXPECT_EQ(texte("soldeRestant"), Formatters::montant(30000));
    EXPECT_EQ(texte("soldeEcritures"), QStringLiteral("Solde des écritures affichées : ") + Formatters::montant(50000));
    capturer(&e, QStringLiteral("versements_filtres"));
    // Nothing for the criteria: "0 / 5", the text, "Imprimer" disabled; the other supplier,
    // owing the shop, is green, and its entries alone agree with its balance.
    f.fournisseurId = b;
    // A null date removes the bound, so the supplier is the only filter left.
    f.au = QDate();
    t.setFiltres(f);
    EXPECT_EQ(texte("soldeRestant"), Formatters::montant(-5000));
    EXPECT_TRUE(enfant<QLabel>("soldeRestant")->styleSheet().contains(AppTheme::courant().succes.name()));
    // Its single entry, a cancellation of 5 000, gives -5 000, the same as its stored balance;
    // with no gap there is nothing more to show.
    EXPECT_FALSE(enfant<QLabel>("soldeEcritures")->isVisible());
    f.fournisseurId = a;
    f.au = QDate(2024, 3, 15);
    // The supplier has entries on both the 15th and the 16th, but a start after the end keeps
    // neither.
    f.du = QDate(2024, 3, 16);
    t.setFiltres(f);
    EXPECT_EQ(texte("compteurVersements"), "0 / 5");
    EXPECT_EQ(texte("aucuneTransaction"), "Aucune transaction pour ces critères");
    EXPECT_FALSE(enfant<QPushButton>("imprimerVersements")->isEnabled());
    capturer(&e, QStringLiteral("versements_aucun_critere"));
    enfant<QToolButton>("effacerFiltres")->click();
    // The reset has to clear the filters and the widgets alike, so the boxes are checked as well
    // as the filter value.
    EXPECT_EQ(t.filtres(), FiltresVersements{});
    EXPECT_EQ(t.nombreRetenues(), 5);
    EXPECT_EQ(enfant<QComboBox>("choixFournisseur")->currentIndex(), 0);
    EXPECT_EQ(enfant<QComboBox>("choixType")->currentIndex(), 0);
}

// With no filter, "Solde restant dû" is what the suppliers' balances add up to, on screen
// and on every printed page: debits less payments less cancellations, the balances typed on
// the supplier form being entries too.
TEST_F(VersementsFournisseurBd, SoldeRestantEgalAuxSoldesDesFournisseurs)
{
    connecter(QStringLiteral("Comptable"));
    const SessionAuth session = s.auth.session();
    FournisseurService service(db);
    // Uses EXPECT because an ASSERT returns without a value, which a lambda returning an id does
    // not allow; a failed save yields 0.
    const auto creer = [&](const QString& nom, double solde) {
        FournisseurService::FournisseurSaisi saisie;
        saisie.nom = QStringLiteral("ESSAI VERS ") + nom;
        saisie.solde = solde;
        const std::optional<int> id = service.saveFournisseur(session, saisie);
        EXPECT_TRUE(id);
        return id.value_or(0);
    };
    // The opening balance becomes an entry of its own, while the zero balance of the next supplier
    // writes none.
    const int a = creer(QStringLiteral("Brasserie"), 10000); // an opening balance
    const int b = creer(QStringLiteral("Distillerie"), 0);
    ASSERT_TRUE(service.saveTransaction(session, a, QStringLiteral("Facture 7"), QStringLiteral("debit"), 6830));
    ASSERT_TRUE(service.saveTransaction(session, a, QStringLiteral("Acompte"), QStringLiteral("paiement"), 3000));
    ASSERT_TRUE(service.saveTransaction(session, b, QStringLiteral("Livraison"), QStringLiteral("debit"), 5080));
    // A received order cancelled: its debt taken back by the writer the cancellation uses.
    db.transaction([&](ConnexionSql& c) {
        FournisseurService::ecrireEntree(
            c, {b, QStringLiteral("annulation"), 5080, QStringLiteral("Annulation commande"), QStringLiteral("ANNUL-APPRO-9"), {}});
    });
    // The balance typed on the form, loaded at 13 830: 13 750.
    FournisseurService::FournisseurSaisi edition;
    edition.id = a;
    edition.nom = QStringLiteral("ESSAI VERS Brasserie");
    // The form gives both the balance it loaded and the one typed. Here 10 000 + 6 830 - 3 000 =
    // 13 830 goes down to 13 750, and the difference of 80 is recorded as a cancellation.
    edition.soldeCharge = 13830;
    edition.solde = 13750;
    ASSERT_EQ(service.saveFournisseur(session, edition), a);
    // Read from the suppliers' stored balances, not from the entries, so that the screen is
    // compared with an independent figure: 13 750 for the first supplier and 5 080 - 5 080 = 0 for
    // the second.
    const double soldes =
        LectureLigne(sql("SELECT SUM(solde_credit) AS s FROM fournisseurs WHERE nom LIKE 'ESSAI VERS %'").rows.first())
            .decimal(QStringLiteral("s"));
    ASSERT_EQ(soldes, 13750);

    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    VersementsFournisseurScreen& e = ouvrir();
    attendreChargement();
    // The opening balance, the three saved transactions, the cancellation of the order and the
    // correction of 80.
    EXPECT_EQ(e.onglet().nombreRetenues(), 6);
    EXPECT_EQ(texte("soldeRestant"), Formatters::montant(soldes));
    EXPECT_FALSE(enfant<QLabel>("soldeEcritures")->isVisible()); // the entries agree: one figure
    EXPECT_EQ(texte("totalAnnulations"), Formatters::montant(5080 + 80));
    capturer(&e, QStringLiteral("versements_solde_restant"));
    enfant<QPushButton>("imprimerVersements")->click();
    QDialog* choix = nullptr;
    // The dialog may open after the click returns, so the condition is polled; the assignment
    // inside it leaves the pointer ready for use.
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    for (QPushButton* bouton : choix->findChildren<QPushButton*>())
        if (bouton->text() == QStringLiteral("Imprimer")) bouton->click();
    // The document is awaited for up to 30 s; an empty list means that nothing has reached the
    // fake printer yet.
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30'000));
    const QString t = pdf_outils::texte(pdf_outils::sauver(faux->impressions[0].pdf, QStringLiteral("versements_solde_restant")));
    EXPECT_TRUE(t.contains(QStringLiteral("Solde restant dû"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("13 750"))) << t.toStdString();
    // 10 000 + 6 830 + 5 080 - 3 000 = 18 910 is what remains when the 5 160 of cancellations are
    // not taken off.
    EXPECT_FALSE(t.contains(QStringLiteral("18 910"))) << t.toStdString(); // the cancelled debt counted as owed
    EXPECT_FALSE(t.contains(QStringLiteral("Solde des écritures"))) << t.toStdString();
}

// No entry at all; without code 213 no "Imprimer".
TEST_F(VersementsFournisseurBd, VideEtSansDroitImprimer)
{
    connecter(QStringLiteral("Lecteur"), {204});
    VersementsFournisseurScreen& e = ouvrir();
    attendreChargement();
    // An empty table has its own wording, different from the one shown when filters leave nothing.
    EXPECT_EQ(texte("aucuneTransaction"), "Aucune transaction enregistrée");
    // Hidden for lack of the code, whereas a user who may print sees it disabled when the list is
    // empty through filters.
    EXPECT_FALSE(enfant<QPushButton>("imprimerVersements")->isVisible());
    capturer(&e, QStringLiteral("versements_vide"));
}

// "Imprimer": the choice names the count, then the print dialog gets the A5 list under
// "versements_fournisseurs", 20 pt margins, its filter line and totals.
TEST_F(VersementsFournisseurBd, ImpressionDeLaListe)
{
    connecter(QStringLiteral("Imprimeur"));
    const int a = fournisseur(QStringLiteral("Brasserie"));
    entree(a, "debit", 50000, "2024-03-15 10:00:00", QStringLiteral("Réception"));
    entree(a, "paiement", 20000, "2024-03-16 10:00:00");
    entree(a, "annulation", 7000, "2024-03-17 10:00:00");
    // Set before the screen opens, so the list is expected on A5 paper; TearDown puts A4 back.
    sql("UPDATE boutiques SET format_facture = 'A5'");
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    VersementsFournisseurScreen& e = ouvrir();
    attendreChargement();
    FiltresVersements f;
    f.fournisseurId = a;
    e.onglet().setFiltres(f);
    QPushButton* imprimer = enfant<QPushButton>("imprimerVersements");
    ASSERT_TRUE(imprimer->isVisible() && imprimer->isEnabled());
    imprimer->click();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    bool contenu = false;
    // The label is looked up by its text, so the loop goes through all of them and remembers
    // whether one matched.
    for (QLabel* l : choix->findChildren<QLabel*>()) contenu |= l->text() == QStringLiteral("3 transaction(s)");
    EXPECT_TRUE(contenu);
    capturer(choix, QStringLiteral("versements_choix"));
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Imprimer")) b->click();
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30'000));
    EXPECT_EQ(faux->impressions[0].nom, "versements_fournisseurs");
    const QString chemin = pdf_outils::sauver(faux->impressions[0].pdf, QStringLiteral("versements_ecran_a5"));
    // A5 is 148 mm wide, which is 148 / 25.4 x 72 = 419.53 points.
    EXPECT_NEAR(pdf_outils::infos(chemin).largeur, 419.53, 0.5);
    const QString t = pdf_outils::texte(chemin);
    EXPECT_TRUE(t.contains(QStringLiteral("Fournisseur : ESSAI VERS Brasserie"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Total débits : 50 000"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Page 1 / 1"))) << t.toStdString();
    const std::vector<pdf_outils::Mot> mots = pdf_outils::mots(chemin);
    const pdf_outils::Mot* date = pdf_outils::trouver(mots, QStringLiteral("Date"));
    ASSERT_TRUE(date);
    // The first column's heading must start at or after the 20 pt margin, and no more than 30 pt
    // beyond it.
    EXPECT_GE(date->xMin, 20);
    EXPECT_LT(date->xMin, 50);
}

// A change of theme recolours the chips, the footer and the chosen filters with the filters
// and the opened card kept; the footer's totals read "Total débits" and "Total paiements";
// the preview is titled without "Aperçu — ", 24 px from the window's edges.
TEST_F(VersementsFournisseurBd, ThemeEtApercu)
{
    connecter(QStringLiteral("Theme"));
    const int a = fournisseur(QStringLiteral("Brasserie"));
    entree(a, "debit", 50000, "2024-03-15 10:00:00", QStringLiteral("Réception"));
    entree(a, "paiement", 20000, "2024-03-16 10:00:00");
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    VersementsFournisseurScreen& e = ouvrir();
    attendreChargement();
    VersementsTab& t = e.onglet();
    QStringList titres;
    for (const char* puce : {"totalDebitsPuce", "totalPaiementsPuce"})
        for (QLabel* l : enfant<QWidget>(puce)->findChildren<QLabel*>())
            if (l->objectName().isEmpty()) titres << l->text();
    EXPECT_EQ(titres, (QStringList{QStringLiteral("Total débits"), QStringLiteral("Total paiements")}));
    choisir("choixFournisseur", 1);
    t.basculerCarte(0);
    // Kept to compare with the filters after the change of theme, supplier included.
    const FiltresVersements filtres = t.filtres();
    ASSERT_EQ(filtres.fournisseurId, a);
    capturer(&e, QStringLiteral("versements_theme_clair"));
    AppTheme::appliquer(true);
    // Gives the event loop time to handle the change before the styles are read.
    QTest::qWait(50);
    EXPECT_EQ(t.filtres(), filtres);
    EXPECT_TRUE(t.carteOuverte(0));
    EXPECT_TRUE(enfant<QComboBox>("choixFournisseur")->styleSheet().contains(AppTheme::dark().accentFournisseur.name()));
    EXPECT_TRUE(enfant<QWidget>("totalDebitsPuce")->styleSheet().contains(AppTheme::dark().erreur.name()));
    capturer(&e, QStringLiteral("versements_theme_sombre"));
    // The theme belongs to the application, not to the screen, so it is put back to light for the
    // tests that follow.
    AppTheme::appliquer(false);

    enfant<QPushButton>("imprimerVersements")->click();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Aperçu")) b->click();
    DialogueApercu* apercu = nullptr;
    ASSERT_TRUE(attendre([&] { return (apercu = dialogueOuvert<DialogueApercu>("apercuListe")); }, 30'000));
    EXPECT_EQ(apercu->titre(), QStringLiteral("Versements fournisseurs"));
    // 820 less 24 px on each side gives 772. The width is polled because the box may take its
    // final size after the dialog opens.
    ASSERT_TRUE(attendre([&] { return apercu->boite()->width() == 820 - 48; }));
    EXPECT_EQ(apercu->boite()->geometry().left(), 24);
    apercu->close();
}

// A failed load shows the error view; "Réessayer" once the read answers shows the whole list
// with no filter.
TEST_F(VersementsFournisseurBd, ChargementEchoue)
{
    connecter(QStringLiteral("Essai"));
    const int a = fournisseur(QStringLiteral("Brasserie"));
    entree(a, "debit", 1500, "2024-03-15 10:00:00");
    // Shared and atomic: the read keeps its own reference to the flag, and the test flips it while
    // the screen is alive, whichever thread the read runs on.
    auto echec = std::make_shared<std::atomic<bool>>(true);
    DatabaseService* base = &db;
    // Repeats the real read through the service once the flag is down; either of the two queries
    // failing makes the whole load fail, never half of the data.
    VersementsFournisseurScreen& e = ouvrir([echec, base]() -> std::optional<VersementsFournisseurScreen::Donnees> {
        if (*echec) return std::nullopt;
        FournisseurService service(*base);
        const auto d = service.getData();
        const auto t = service.getTransactions();
        if (!d || !t) return std::nullopt;
        return VersementsFournisseurScreen::Donnees{d->fournisseurs, *t};
    });
    ATTENDRE_MS(e.erreur(), 10000);
    EXPECT_EQ(texte("titreEchec"), "Chargement impossible.");
    EXPECT_TRUE(enfant<QWidget>("erreurChargement")->isVisible());
    capturer(&e, QStringLiteral("versements_erreur"));
    *echec = false;
    enfant<QPushButton>("reessayer")->click();
    attendreChargement();
    EXPECT_FALSE(e.erreur());
    EXPECT_EQ(e.onglet().nombreRetenues(), 1);
    EXPECT_EQ(e.onglet().filtres(), FiltresVersements{});
    // A later failure shows the same view, the list read before kept behind it.
    *echec = true;
    e.charger();
    attendreChargement();
    EXPECT_TRUE(e.erreur());
    EXPECT_TRUE(enfant<QWidget>("erreurChargement")->isVisible());
    // The one entry comes from the successful read before; a failed reload must not empty the
    // list.
    EXPECT_EQ(e.onglet().nombreRetenues(), 1);
    capturer(&e, QStringLiteral("versements_erreur_relecture"));
}

// 50 000 entries: applying a filter, clearing it, or opening a card never holds the GUI thread
// above 100 ms of its own work, nor on the database.
TEST_F(VersementsFournisseurBd, CinquanteMilleEntreesSansPause)
{
    connecter(QStringLiteral("Gros"));
    // The entries are built in memory and handed to the screen, so the table stays empty and the
    // measure concerns the display, not the query.
    VersementsFournisseurScreen::Donnees donnees;
    donnees.fournisseurs = {Fournisseur{}, Fournisseur{}};
    donnees.fournisseurs[0].id = 1;
    donnees.fournisseurs[0].nom = QStringLiteral("Brasserie");
    donnees.fournisseurs[1].id = 2;
    donnees.fournisseurs[1].nom = QStringLiteral("Distillerie");
    const QDateTime depart(QDate(2026, 1, 1), QTime(8, 0));
    static const char* const types[] = {"debit", "paiement", "annulation"};
    // Supplier alternates every entry and type every three, so each pairing occurs and one
    // supplier with one type keeps about one entry in six. Going back 10 minutes each time, the
    // list is newest first and spans some 347 days, which covers the June to September 2025 period
    // used below.
    for (int i = 0; i < 50000; ++i) {
        FournisseurTransaction t;
        t.fournisseur_id = 1 + i % 2;
        t.fournisseur_nom = donnees.fournisseurs[i % 2].nom;
        t.type = QString::fromLatin1(types[i % 3]);
        t.montant = 1000 + i % 7;
        t.motif = QStringLiteral("Entrée %1").arg(i);
        t.created_at = depart.addSecs(-i * 600);
        donnees.transactions.append(t);
    }
    VersementsFournisseurScreen& e = ouvrir([donnees] { return std::optional(donnees); });
    attendreChargement();
    ASSERT_EQ(e.onglet().nombreRetenues(), 50000);
    QTest::qWait(60);
    // Created only after the load and a short wait, so that filling the list for the first time is
    // not counted.
    SurveillanceGui surveillance;
    parLaBoucle([&] { choisir("choixType", 1); });
    // The pauses between actions leave room for work put off to the event loop, which then falls
    // within the measure.
    QTest::qWait(60);
    parLaBoucle([&] { choisir("choixFournisseur", 2); });
    QTest::qWait(60);
    parLaBoucle([&] {
        FiltresVersements f = e.onglet().filtres();
        f.du = QDate(2025, 6, 1);
        f.au = QDate(2025, 9, 30);
        e.onglet().setFiltres(f);
    });
    QTest::qWait(60);
    // About 2 900 entries are left by the three filters, 122 days of 144 entries divided by six,
    // so row 3 exists.
    parLaBoucle([&] { e.onglet().basculerCarte(3); });
    QTest::qWait(60);
    parLaBoucle([&] { enfant<QToolButton>("effacerFiltres")->click(); });
    QTest::qWait(60);
    parLaBoucle([&] { enfant<QTableView>("cartesVersements")->scrollToBottom(); });
    QTest::qWait(100);
    // Stopped before the checks and the output, which must not weigh on the figure.
    surveillance.arreter();
    // Shows that the reset really brought the full list back, so its time was measured on all the
    // entries.
    EXPECT_EQ(e.onglet().nombreRetenues(), 50000);
    std::cout << "[mesure] 50 000 versements : plus long travail du fil GUI " << surveillance.plusLongTravailMs()
              << " ms\n";
    EXPECT_GUI_LIBRE(surveillance, 100);
}

} // namespace
