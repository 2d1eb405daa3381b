/*
 * Drives the sale screen through its widgets and checks what the cashier and the customer display
 * receive, from loading and its failures to scans, the quick entry, the cart and weighing labels.
 * A test sets the fixture's fields first and then opens a screen, whose data come from closures
 * holding copies of those fields. A field of shop data changed later therefore reaches only the
 * next screen opened, while the expiry answer and the recorded display frames stay shared by the
 * screens of one test. Checks read the screen's state, its labels, the last snack bar and the last
 * frame.
 */
#include "screens/vente/vente_screen.h"

#include "core/utils/horloge.h"
#include "core/utils/pool_attente.h"
#include "screens/couleurs_sombres.h"
#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/corps_vente.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/saisie_rapide.h"
#include "screens/vente/tickets_attente_vente.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include "support/attente.h"
#include "support/surveillance_gui.h"

namespace {

// A customer display that keeps every frame it is sent.
class AfficheurEnregistreur : public AfficheurVente {
public:
    // A frame sent without an amount is recorded with 0, so the list cannot tell it from a frame
    // whose amount is really 0. Frames are kept in the order they were sent, which is why the
    // tests read the newest one with last().
    std::optional<QString> envoyerAfficheur(const QString& l1, const QString& l2, bool centrer,
                                            std::optional<double> montant) override
    {
        recus.append({l1, l2, centrer, montant.value_or(0)});
        return std::nullopt;
    }
    QList<LignesAfficheur> recus;
};

class BalanceFixe : public BalanceVente {
public:
    // Gives the same reading at each call, with no device behind it, so a test picks the weight
    // and the message by building the reading itself.
    explicit BalanceFixe(PeseeBalance l) : lecture(std::move(l)) {}
    PeseeBalance lireBalance() override { return lecture; }
    PeseeBalance lecture;
};

// Fills only the fields given here and leaves the others at the defaults of StockProduit. Sale by
// weight, expiry dates and sale below zero stock have to be set on the result, as SetUp does for
// the last two products.
StockProduit produit(int id, const QString& nom, double stock, double prix, const QString& code = {})
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.stock_actuel = stock;
    p.pv_standard = prix;
    p.code_barre = code;
    return p;
}

class EcranVente : public ::testing::Test {
protected:
    // The order of the five products matters, because tests click rows and index the list by
    // position: 0 is the Castel, 2 the Flag with no stock, 3 the expired yoghurt and 4 the meat
    // sold by weight. The clock is fixed first and the expiry dates are counted back from the same
    // instant, so both products are expired whatever day the tests run.
    void SetUp() override
    {
        AppTheme::appliquer(false);
        Horloge::fixer(maintenant);
        config.nom = QStringLiteral("Cave du Plateau");
        impression.afficheurLargeur = 20;
        impression.etiquettePeseeActive = true;
        StockProduit perime = produit(4, "Yaourt nature", 10, 300, "333");
        perime.date_peremption_boutique = maintenant.addDays(-1);
        StockProduit viande = produit(5, "Viande hachée", 20, 4000);
        viande.vendu_au_poids = true;
        viande.code_balance = "01234";
        viande.date_peremption_boutique = maintenant.addDays(-2);
        produits = {produit(1, "Castel 65cl", 48, 650, "6001"), produit(2, "Coca-Cola 33cl", 3, 400, "6002"),
                    produit(3, "<b>Flag</b> spéciale", 0, 700, "6003"), perime, viande};
    }
    // The fixed clock belongs to Horloge and not to the fixture, so it would outlive the test and
    // reach the next ones if it were not reset here.
    void TearDown() override { Horloge::reinitialiser(); }

    // Copies products, settings, reservations and till into the closures at the moment of the
    // call. A test that needs one source to fail or to block takes this result, replaces that
    // closure and builds the screen itself instead of calling ouvrir().
    DependancesVente dependances()
    {
        DependancesVente d;
        d.source = SourceVente{
            .produits = [p = produits] { return p; },
            .clients = [] { return QList<Client>{}; },
            .config = [c = config] { return c; },
            .configImpression = [i = impression] { return i; },
            .reservations = [r = reservations] { return r; },
            .client = {},
        };
        d.caisseId = [c = caisse] { return c; };
        d.afficheur = afficheur;
        // Stands in for the dialog and answers before it returns, so a test can check the cart
        // right after the scan. It reads reponsePeremption through the fixture when the question
        // comes, so the answer may change while a screen is open. Screens must not outlive the
        // fixture, which the closure points to.
        d.demandePeremption = [this](QWidget*, const StockProduit& p, std::function<void(bool)> reponse) {
            questions.append(p.nom);
            reponse(reponsePeremption);
        };
        return d;
    }

    // Returns a screen that is shown and loaded. The spy is connected before show() so that the
    // end of loading cannot be missed, and the size is set before show() so that the layout starts
    // at the width under test.
    std::unique_ptr<VenteScreen> ouvrir(int largeur = 1280, int hauteur = 800)
    {
        auto ecran = std::make_unique<VenteScreen>(dependances());
        QSignalSpy charge(ecran.get(), &VenteScreen::chargementTermine);
        ecran->resize(largeur, hauteur);
        ecran->show();
        // Loading must still be running when show() returns, its end coming later through the
        // event loop. The checks here are EXPECT and not ASSERT because GoogleTest's ASSERT macros
        // need a function returning void.
        EXPECT_TRUE(ecran->enChargement());
        EXPECT_TRUE(charge.wait(5000));
        QCoreApplication::processEvents();
        return ecran;
    }

    // Looks from the window down, so a bar is found wherever it hangs in it, and takes the last
    // one found as the newest. With no bar it gives an empty string, so a comparison with an
    // expected message fails instead of crashing.
    static QString dernierMessage(VenteScreen& ecran)
    {
        const QList<SnackBar*> barres = ecran.window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }

    // Puts the focus in the barcode field by itself, so it works wherever the keyboard was before.
    // A test about a code landing in another field must use taper(), which leaves the focus alone.
    static void scanner(VenteScreen& ecran, const QString& code)
    {
        ecran.champCodeBarre()->setFocus();
        QTest::keyClicks(ecran.champCodeBarre(), code);
        QTest::keyClick(ecran.champCodeBarre(), Qt::Key_Return);
    }

    // A code and Enter typed into whatever holds the keyboard, each key `ecartMs` after the
    // last by its own timestamp: a reader types a few milliseconds a key, a cashier far slower.
    void taper(const QString& texte, int ecartMs)
    {
        // The focused widget is looked up again for each key, because a key may move the focus.
        // ASSERT_TRUE leaves only this lambda when nothing has the focus: taper() goes on to the
        // next key, and the test is marked as failed.
        auto envoyer = [this, ecartMs](int touche, const QString& caractere) {
            horodatage += quint64(ecartMs);
            QWidget* cible = QApplication::focusWidget();
            ASSERT_TRUE(cible);
            QKeyEvent appui(QEvent::KeyPress, touche, Qt::NoModifier, caractere);
            appui.setTimestamp(horodatage);
            QApplication::sendEvent(cible, &appui);
            QKeyEvent relache(QEvent::KeyRelease, touche, Qt::NoModifier, caractere);
            relache.setTimestamp(horodatage + 1);
            QApplication::sendEvent(cible, &relache);
        };
        // Only digits are supported: the key code is Key_0 plus the digit's value, so '7' gives
        // Key_7, while a letter has the digit value -1 and would give a wrong key.
        for (const QChar c : texte) envoyer(Qt::Key_0 + c.digitValue(), QString(c));
        envoyer(Qt::Key_Return, QStringLiteral("\r"));
    }

    // visualRect() answers in the viewport's coordinates, so the click must go to the viewport and
    // not to the table. The row has to be in view, since the rectangle of a row scrolled away lies
    // outside the viewport.
    static void cliquerProduit(VenteScreen& ecran, int ligne)
    {
        QTableView* vue = ecran.listeProduits()->vue();
        const QRect r = vue->visualRect(vue->model()->index(ligne, 0));
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, r.center());
    }

    const QDateTime maintenant{QDate(2026, 3, 10), QTime(10, 0)};
    QList<StockProduit> produits;
    ConfigCave config = ConfigCave::vide();
    TicketPrinterConfig impression;
    // Quantity reserved for each product id. It is empty by default, so the list shows the full
    // stock unless a test fills it before opening the screen.
    QMap<int, double> reservations;
    // Resetting it before ouvrir() opens the screen without a till.
    std::optional<int> caisse = 1;
    // Shared by the screens a test opens one after the other. Its frames are never cleared between
    // them, so a count of frames makes sense only after the first opening.
    std::shared_ptr<AfficheurEnregistreur> afficheur = std::make_shared<AfficheurEnregistreur>();
    bool reponsePeremption = false;
    // Names of the products the expiry question was asked about, in order; a test clears it to
    // check that a later step asks nothing.
    QStringList questions;
    // Runs on from one call of taper() to the next, so timestamps never go back and the first key
    // of a code also comes one full gap after the previous Enter.
    quint64 horodatage = 100'000;
};

// The payment-mode list opens as a plain list of its modes: no blank row above the first one
// (the chosen mode was drawn white on white in a menu-like pop-up), nor below the last.
TEST_F(EcranVente, ListeDesModesDePaiementSansLigneVide)
{
    auto ecran = ouvrir();
    QComboBox* modes = ecran->entete()->choixModePaiement();
    modes->showPopup();
    QAbstractItemView* vue = modes->view();
    ATTENDRE(vue->isVisible());
    QWidget* popup = vue->window();
    capturer(popup, QStringLiteral("vente_liste_modes_paiement"));
    // Both helpers turn the edge of a row from the viewport's coordinates into those of the
    // pop-up, so that the frame and any margin around the rows are counted too.
    const auto haut = [&](int ligne) {
        return vue->viewport()->mapTo(popup, vue->visualRect(vue->model()->index(ligne, 0)).topLeft()).y();
    };
    const auto bas = [&](int ligne) {
        return vue->viewport()->mapTo(popup, vue->visualRect(vue->model()->index(ligne, 0)).bottomLeft()).y();
    };
    // The first row must start within 4 px of the top and the last must end within 6 px of the
    // bottom. That leaves room for a frame but not for a blank row of text height on either side.
    EXPECT_LE(haut(0), 4);
    EXPECT_GE(bas(modes->count() - 1), popup->height() - 6);
    modes->hidePopup();
}

TEST_F(EcranVente, DispositionSelonLaLargeur)
{
    // The cases surround the switch between tabs and columns: 699 is still narrow and 700 is wide.
    // The list keeps 400 px at both 1150 and 1322 and is wider at 1920. In the narrow case liste
    // is a filler, since the width is checked only when large is true.
    struct Cas {
        int largeur;
        bool large;
        int liste;
    };
    // At 700 px the list gives its width up to the cart's columns, down to its least.
    for (const Cas& c : {Cas{699, false, 0}, Cas{700, true, CorpsVente::largeurListeMin}, Cas{1150, true, 400}, Cas{1322, true, 400},
                         Cas{1920, true, 608}}) {
        SCOPED_TRACE(c.largeur);
        auto ecran = ouvrir(c.largeur);
        EXPECT_EQ(ecran->dispositionLarge(), c.large);
        EXPECT_EQ(ecran->onglets()->isVisible(), !c.large);
        if (c.large) {
            EXPECT_EQ(ecran->listeProduits()->width(), c.liste);
            // The column: the quick entry, a rule, the parked carts, the cart.
            auto* regle = ecran->findChild<QWidget*>(QStringLiteral("regleSaisie"));
            ASSERT_NE(regle, nullptr);
            // Maps a widget's top into the screen's coordinates, because the widgets compared may
            // have different parents and their own y() values would not be comparable.
            const auto haut = [&](QWidget* w) { return w->mapTo(ecran.get(), QPoint(0, 0)).y(); };
            EXPECT_LE(haut(ecran->saisieRapide()) + ecran->saisieRapide()->height(), haut(regle));
            EXPECT_LE(haut(regle) + regle->height(), haut(ecran->barreTickets()));
            EXPECT_LE(haut(ecran->barreTickets()), haut(ecran->panneauPanier()));
        }
    }
}

// A sale with a line in its cart, in both themes, wide and narrow: every text as drawn reads
// ("Encaisser" on its fill, the list's head, the cart's count), a PNG of each.
TEST_F(EcranVente, TextesLisiblesAvecUnPanierDansLesDeuxThemes)
{
    for (const bool sombre : {false, true}) {
        // The theme is applied before the screen is built, and each pass builds a new screen, so
        // nothing drawn in the other theme is carried over.
        AppTheme::appliquer(sombre);
        for (const int largeur : {1280, 680}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(sombre ? "sombre" : "clair").arg(largeur).toStdString());
            auto ecran = ouvrir(largeur);
            scanner(*ecran, "6001");
            // The shop is in preparation mode here, so the scan only fills the quick entry. Enter
            // in the quantity is what puts the line in the cart, and without it the cart's texts
            // would not be drawn.
            QTest::keyClick(ecran->saisieRapide()->champQuantite(), Qt::Key_Return);
            ASSERT_EQ(ecran->etat().panier().taille(), 1);
            QCoreApplication::processEvents();
            EXPECT_EQ(couleurs_sombres::textesPeuContrastes(ecran.get()), QStringList());
            capturer(ecran.get(), QStringLiteral("vente_panier_%1_%2").arg(sombre ? "sombre" : "clair").arg(largeur));
        }
    }
    AppTheme::appliquer(false);
}

TEST_F(EcranVente, ChargementAccueilEtFocus)
{
    // With barcode reading off the field is hidden and the keyboard goes to the product search
    // instead. The focus is waited for rather than read at once, since it may settle after loading
    // ends.
    impression.codebarreActif = false;
    auto ecran = ouvrir();
    EXPECT_FALSE(ecran->sansCaisse());
    EXPECT_EQ(ecran->etat().produits().size(), 5);
    ASSERT_EQ(afficheur->recus.size(), 1);
    EXPECT_EQ(afficheur->recus.first(), EtatVente::accueil("Cave du Plateau"));
    EXPECT_FALSE(ecran->champCodeBarre()->isVisible());
    ATTENDRE(ecran->listeProduits()->champRecherche()->hasFocus());
    // A name from the database is shown as it is written, never as rich text.
    cliquerProduit(*ecran, 2);
    EXPECT_EQ(ecran->saisieRapide()->libelleProduit()->textFormat(), Qt::PlainText);
    EXPECT_EQ(ecran->saisieRapide()->libelleProduit()->text(), "<b>Flag</b> spéciale");
}

// A missing till covers the sale with a view but does not stop the loading: the five products are
// there and the display still gets its one welcome frame.
TEST_F(EcranVente, SansCaisseLesDonneesSontChargeesEtLAccueilEnvoye)
{
    caisse.reset();
    auto ecran = ouvrir();
    EXPECT_TRUE(ecran->sansCaisse());
    EXPECT_FALSE(ecran->findChild<CaisseRequiseView*>()->isHidden());
    EXPECT_TRUE(ecran->findChild<CaisseRequiseView*>()->isVisible());
    EXPECT_EQ(ecran->etat().produits().size(), 5);
    ASSERT_EQ(afficheur->recus.size(), 1);
    EXPECT_EQ(afficheur->recus.first().ligne2, "BIENVENUE");
    capturer(ecran.get(), "vente_sans_caisse");
}

TEST_F(EcranVente, FermeePendantLeChargementRienNeChange)
{
    // Starts at 0, so the product read blocks in acquire() until the test releases it. The closure
    // holds its own share of the semaphore and can use it after the screen is gone.
    auto bloque = std::make_shared<QSemaphore>(0);
    DependancesVente d = dependances();
    d.source.produits = [bloque, p = produits] {
        bloque->acquire();
        return p;
    };
    auto ecran = std::make_unique<VenteScreen>(d);
    ecran->show();
    QSignalSpy charge(ecran.get(), &VenteScreen::chargementTermine);
    QTest::qWait(50);
    // The screen is destroyed while the read is blocked, and the release comes only afterwards.
    // The destructor therefore must not wait for the read, or the test would hang. The events
    // processed next would deliver a late result, and an empty display shows that the welcome
    // frame was not sent.
    ecran.reset();
    bloque->release();
    attendreFinTaches(5000);
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_TRUE(afficheur->recus.isEmpty());
}

// The account clients could not be read: the client search says so with "Réessayer" (not an
// empty search), and "Réessayer" reads them alone once the server answers.
TEST_F(EcranVente, ClientsNonLusLeDisentEtSeRelisent)
{
    // The flag is shared with the closure, so the test can make the server answer again after the
    // screen was built with it. It is atomic because a loader may run on another thread than the
    // test.
    auto echoue = std::make_shared<std::atomic<bool>>(true);
    DependancesVente d = dependances();
    d.source.clients = [echoue] {
        if (echoue->load()) throw Erreur(QStringLiteral("Base de données inaccessible."));
        Client c;
        c.id = 7;
        c.nom = QStringLiteral("Koné Awa");
        return QList<Client>{c};
    };
    auto ecran = std::make_unique<VenteScreen>(d);
    QSignalSpy charge(ecran.get(), &VenteScreen::chargementTermine);
    ecran->resize(1280, 800);
    ecran->show();
    ASSERT_TRUE(charge.wait(5000));
    // A failed read of the clients does not fail the load: it ends, and the products are usable.
    // The failure view becomes visible once the account button has opened the client search, hence
    // the click before the checks.
    EXPECT_EQ(ecran->etat().produits().size(), 5);
    EchecChargement* echec = ecran->entete()->echecClients();
    ASSERT_NE(echec, nullptr);
    ecran->entete()->boutonCompte()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(echec->isVisible());
    EXPECT_EQ(echec->detail(), QStringLiteral("Base de données inaccessible."));
    EXPECT_TRUE(echec->boutonReessayer()->isVisible());
    capturer(ecran.get(), QStringLiteral("vente_clients_non_lus"));

    echoue->store(false);
    echec->boutonReessayer()->click();
    // Waits for the list of clients itself and not for the end of a load, because this retry reads
    // the clients alone.
    ATTENDRE(ecran->clients().size() == 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(echec->isVisible());
    EXPECT_TRUE(ecran->entete()->champRecherche()->isVisible());
}

// The shop's settings or the reservations could not be read: the sale's rules and the stock
// the list shows would be guesses (the default settings, nothing reserved), so the product
// list says why with "Réessayer" in place of the products; "Réessayer" reads everything again.
TEST_F(EcranVente, ReglagesOuReservationsNonLusLeDisent)
{
    // Has to be set before dependances(), which copies it. The value 6 is looked for after the
    // retry, to show that the real reservations replaced the empty ones.
    reservations = {{1, 6}};
    const QString message = QStringLiteral("Base de données inaccessible (127.0.0.1)");
    // One source fails in each pass while the other answers, so each of the two failures is shown
    // to be enough to hide the products.
    for (const bool reglages : {true, false}) {
        SCOPED_TRACE(reglages ? "réglages" : "réservations");
        auto echoue = std::make_shared<std::atomic<bool>>(true);
        DependancesVente d = dependances();
        if (reglages)
            d.source.config = [echoue, message, c = config]() -> ConfigCave {
                if (echoue->load()) throw Erreur(message);
                return c;
            };
        else
            d.source.reservations = [echoue, message, r = reservations]() -> QMap<int, double> {
                if (echoue->load()) throw Erreur(message);
                return r;
            };
        auto ecran = std::make_unique<VenteScreen>(d);
        QSignalSpy charge(ecran.get(), &VenteScreen::chargementTermine);
        ecran->resize(1280, 800);
        ecran->show();
        ASSERT_TRUE(charge.wait(5000));
        auto* echec = ecran->listeProduits()->findChild<EchecChargement*>(QStringLiteral("echecProduits"));
        ASSERT_NE(echec, nullptr);
        EXPECT_TRUE(echec->isVisible());
        EXPECT_EQ(echec->detail(), message);
        capturer(ecran.get(), reglages ? QStringLiteral("vente_reglages_non_lus") : QStringLiteral("vente_reservations_non_lues"));

        echoue->store(false);
        echec->boutonReessayer()->click();
        // wait() counts only a signal emitted after it is called, so this proves that the retry
        // runs a whole new load and ends it through the event loop, not inside the click.
        ASSERT_TRUE(charge.wait(5000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(echec->isVisible());
        EXPECT_EQ(ecran->nomBoutique(), QStringLiteral("Cave du Plateau"));
        EXPECT_EQ(ecran->etat().reservations().value(1), 6.0);
    }
}

// Each block opens its own screen, destroyed at the end of the block, so the second starts with an
// empty cart and the mode set just before it. The first uses the fixture's default mode, where a
// scan only prepares the entry; in direct mode a scan adds to the cart at once.
TEST_F(EcranVente, CodeBarreEnPreparationEtEnDirect)
{
    {
        SCOPED_TRACE("preparation");
        auto ecran = ouvrir();
        scanner(*ecran, "6001");
        EXPECT_TRUE(ecran->champCodeBarre()->text().isEmpty());
        ASSERT_TRUE(ecran->produitSelectionne());
        EXPECT_EQ(ecran->produitSelectionne()->id, 1);
        EXPECT_EQ(ecran->saisieRapide()->champPrix()->text(), "650");
        EXPECT_TRUE(ecran->etat().panier().estVide());
        EXPECT_TRUE(ecran->saisieRapide()->champQuantite()->hasFocus());
        // Enter in the quantity adds the line; the display shows it cut to the display's width.
        ecran->saisieRapide()->champQuantite()->selectAll();
        QTest::keyClicks(ecran->saisieRapide()->champQuantite(), "2");
        QTest::keyClick(ecran->saisieRapide()->champQuantite(), Qt::Key_Return);
        ASSERT_EQ(ecran->etat().panier().taille(), 1);
        EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 2);
        EXPECT_FALSE(ecran->produitSelectionne());
        // The line fills the 20 characters of the display exactly: 15 go to \" x2 = \" and
        // \"Castel 65\", 5 to the total of 2 × 650 with its no-break space. The name is what gets
        // cut, losing \"cl\", so the quantity and the total stay whole.
        EXPECT_EQ(afficheur->recus.last().ligne1, QStringLiteral("Castel 65 x2 = 1\u00A0300"));
        EXPECT_TRUE(ecran->champCodeBarre()->hasFocus());
    }
    {
        SCOPED_TRACE("direct");
        impression.codebarreMode = "direct";
        auto ecran = ouvrir();
        // A scan never holds the window: each key is an event the watch follows.
        SurveillanceGui surveillance;
        scanner(*ecran, "6002");
        scanner(*ecran, "6002");
        surveillance.arreter();
        EXPECT_GUI_LIBRE(surveillance, 100);
        ASSERT_EQ(ecran->etat().panier().taille(), 1);
        EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 2);
        EXPECT_EQ(afficheur->recus.last(), (LignesAfficheur{"TOTAL", "800 F", false, 800}));
        // The fourth can of a stock of 3 is refused.
        scanner(*ecran, "6002");
        scanner(*ecran, "6002");
        EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 3);
        // The third scan takes the last can and the fourth finds 3 - 3 = 0 available. The message
        // counts what the cart already holds, and the line stays at 3.
        EXPECT_EQ(dernierMessage(*ecran), "Stock insuffisant : disponible 0, demandé 1");

        scanner(*ecran, "999");
        EXPECT_EQ(dernierMessage(*ecran), "Code barre \"999\" non reconnu");
        EXPECT_TRUE(ecran->champCodeBarre()->text().isEmpty());
        // Read as a weighing label: a leading 2, then the product code in the next five digits,
        // here 09999. No product has that code, so the message names the code and not the whole
        // barcode.
        scanner(*ecran, "2099990012345");
        EXPECT_EQ(dernierMessage(*ecran), "Étiquette de pesée : code produit \"09999\" non reconnu");
        EXPECT_EQ(ecran->etat().panier().taille(), 1);
        EXPECT_TRUE(ecran->champCodeBarre()->hasFocus());
    }
}

// With the scanner in preparation mode the first scan puts the item in the quick entry and the
// keyboard in its quantity, where the next scan lands: it is a scan there too, never a
// quantity (once 12 345 670 units of a product sold below zero stock).
TEST_F(EcranVente, UnCodeLuDansLaQuantiteEstUnScan)
{
    StockProduit pression = produit(6, "Pression 25cl", 0, 1000, "12345670");
    // Without this the product, whose stock is 0, could be refused for lack of stock, and the test
    // would not reach the case it is about.
    pression.vente_a_decouvert = true;
    produits << pression << produit(7, "Jus de bissap", 50, 500, "6001234567890");
    auto ecran = ouvrir();
    SaisieRapide* s = ecran->saisieRapide();
    // Gaps in milliseconds between two keys. They are the only difference between the same digits
    // sent by a reader and by a cashier, so they must stay well on either side of the limit the
    // screen applies.
    const int lecteur = 8, caissier = 180;

    for (const auto& [code, id] : {std::pair{QStringLiteral("12345670"), 6}, {QStringLiteral("6001234567890"), 7}}) {
        SCOPED_TRACE(code.toStdString());
        ecran->champCodeBarre()->setFocus();
        taper(code, lecteur);
        ASSERT_TRUE(ecran->produitSelectionne());
        EXPECT_TRUE(s->champQuantite()->hasFocus());
        // The focus is left where the first scan put it, in the quantity, so the code is typed
        // there. The two scans must end as one line of 2 units with the entry emptied, for an
        // 8-digit code and a 13-digit one alike.
        taper(code, lecteur);
        ASSERT_FALSE(ecran->etat().panier().estVide());
        const LigneVente& l = ecran->etat().panier().lignes().last();
        EXPECT_EQ(l.produit.id, id);
        EXPECT_EQ(l.quantite, 2);
        EXPECT_FALSE(ecran->produitSelectionne());
    }
    EXPECT_EQ(ecran->etat().panier().taille(), 2);

    // The same 13 digits typed by hand are a quantity, refused by the bound; the entry stays.
    ecran->champCodeBarre()->setFocus();
    taper(QStringLiteral("6001234567890"), lecteur);
    s->champQuantite()->selectAll();
    taper(QStringLiteral("6001234567890"), caissier);
    EXPECT_EQ(dernierMessage(*ecran), QStringLiteral("Quantité trop grande : 9\u00A0999 au plus."));
    EXPECT_EQ(ecran->etat().panier().lignes().last().quantite, 2);
    EXPECT_TRUE(ecran->produitSelectionne());
    EXPECT_EQ(s->champQuantite()->text(), "6001234567890");

    // Another item read into the quantity is scanned as such: it takes the entry's place.
    s->champQuantite()->selectAll();
    taper(QStringLiteral("6001"), lecteur);
    ASSERT_TRUE(ecran->produitSelectionne());
    EXPECT_EQ(ecran->produitSelectionne()->id, 1);
    EXPECT_EQ(s->champQuantite()->text(), "1");
    // Still two lines: the Castel replaced the entry that was waiting, and that entry was dropped,
    // not added to the cart.
    EXPECT_EQ(ecran->etat().panier().taille(), 2);

    // A cart line's quantity above the bound goes back to what the line held.
    QLineEdit* champ = ecran->panneauPanier()->champQuantite("7_det");
    ASSERT_TRUE(champ);
    champ->setFocus();
    champ->selectAll();
    // The cart follows the typing, and the first four digits, 1234, are still under the bound of 9
    // 999. The line must nevertheless return to 2, its quantity before the typing, and not to the
    // last value that was accepted.
    QTest::keyClicks(champ, "12345670");
    ecran->champCodeBarre()->setFocus();
    EXPECT_EQ(ecran->etat().panier().lignes().last().quantite, 2);
    EXPECT_EQ(champ->text(), "2");
    EXPECT_EQ(dernierMessage(*ecran), QStringLiteral("Quantité trop grande : 9\u00A0999 au plus."));
}

TEST_F(EcranVente, ProduitPerimeDemandeAvantDAjouter)
{
    impression.codebarreMode = "direct";
    auto ecran = ouvrir();
    scanner(*ecran, "333");
    EXPECT_EQ(questions, QStringList{"Yaourt nature"});
    EXPECT_TRUE(ecran->etat().panier().estVide());

    reponsePeremption = true;
    // A second screen starts with an empty cart, so the size of 1 comes from this scan alone. The
    // first screen was refused the same product and kept nothing.
    auto accepte = ouvrir();
    scanner(*accepte, "333");
    EXPECT_EQ(accepte->etat().panier().taille(), 1);

    // A label of an expired product goes in without the question: 1 250 g.
    questions.clear();
    // Splits into the leading 2, the product code 01234 and the weight 01250 in grams, that is
    // 1.25 kg of meat at 4 000. The answer is still yes here, so it is the empty list of questions
    // that proves none was asked.
    scanner(*accepte, "2012340125034");
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(accepte->etat().panier().taille(), 2);
    EXPECT_EQ(accepte->etat().panier().ligne(1).quantite, 1.25);
    EXPECT_EQ(accepte->etat().panier().ligne(1).prixUnitaire, 4000);

    // The quick entry asks too, when "Ajouter" is pressed.
    questions.clear();
    reponsePeremption = false;
    auto saisie = ouvrir();
    cliquerProduit(*saisie, 3);
    ASSERT_TRUE(saisie->produitSelectionne());
    QTest::mouseClick(saisie->saisieRapide()->boutonAjouter(), Qt::LeftButton);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(saisie->etat().panier().estVide());
    EXPECT_TRUE(saisie->produitSelectionne()); // the entry stays for another try
}

TEST_F(EcranVente, SaisieRapideRefusEtPrixIllisible)
{
    // The price is judged before the quantity: an empty price shows its own error label and adds
    // nothing. Once the price reads as 1000, spaces included, that label goes away and the
    // quantity 0 is refused by a snack bar.
    auto ecran = ouvrir();
    cliquerProduit(*ecran, 0);
    SaisieRapide* s = ecran->saisieRapide();
    s->champPrix()->clear();
    QTest::mouseClick(s->boutonAjouter(), Qt::LeftButton);
    EXPECT_TRUE(ecran->etat().panier().estVide());
    EXPECT_FALSE(ecran->findChild<QLabel*>("erreurPrix")->isHidden());

    QTest::keyClicks(s->champPrix(), "1 000");
    s->champQuantite()->setText("0");
    QTest::mouseClick(s->boutonAjouter(), Qt::LeftButton);
    EXPECT_EQ(dernierMessage(*ecran), "Quantité invalide");
    EXPECT_TRUE(ecran->findChild<QLabel*>("erreurPrix")->isHidden());

    s->champQuantite()->setText("3");
    // The total follows the fields before anything is added: 3 × 1 000, with no-break spaces in
    // the number and before the currency. Once the line is in the cart the entry is empty and
    // shows a dash.
    EXPECT_EQ(s->libelleTotal()->text(), QStringLiteral("3\u00A0000\u00A0FCFA"));
    QTest::mouseClick(s->boutonAjouter(), Qt::LeftButton);
    ASSERT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_EQ(ecran->etat().panier().ligne(0).prixUnitaire, 1000);
    EXPECT_EQ(s->libelleTotal()->text(), "—");
}

TEST_F(EcranVente, PanierCompteurSaisieEtRestauration)
{
    impression.codebarreMode = "direct";
    auto ecran = ouvrir();
    for (int i = 0; i < 3; ++i) scanner(*ecran, "6001");
    PanneauPanier* panneau = ecran->panneauPanier();
    // The key of a cart line is the product's id followed by \"_det\", here for product 1.
    QLineEdit* champ = panneau->champQuantite("1_det");
    ASSERT_TRUE(champ);
    EXPECT_EQ(champ->text(), "3");

    QTest::mouseClick(panneau->ligne(0)->findChild<QPushButton*>("boutonMoins"), Qt::LeftButton);
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 2);
    EXPECT_EQ(champ->text(), "2");
    EXPECT_EQ(afficheur->recus.last().ligne1, "Castel 65cl");
    QTest::mouseClick(panneau->ligne(0)->findChild<QPushButton*>("boutonPlus"), Qt::LeftButton);
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 3);

    // Typing follows at each key; 0 left behind is put back at focus-out.
    champ->setFocus();
    champ->selectAll();
    QTest::keyClicks(champ, "2,5");
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 2.5);
    EXPECT_EQ(champ->text(), "2,5");
    champ->selectAll();
    QTest::keyClicks(champ, "0");
    ecran->champCodeBarre()->setFocus();
    EXPECT_EQ(champ->text(), "2,5");
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 2.5);
    // 2.5 × 650 = 1 625: the total is computed from the quantity put back, not from the 0 that was
    // typed.
    EXPECT_EQ(ecran->findChild<QLabel*>("valeur_totalProduits")->text(), QStringLiteral("1\u00A0625\u00A0FCFA"));

    // Raising beyond the stock is the panel's right: the sale service checks at checkout.
    champ->setFocus();
    champ->selectAll();
    QTest::keyClicks(champ, "500");
    ecran->champCodeBarre()->setFocus();
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 500);
}

// A name longer than its column in the cart is cut in the middle with "…", its end (the size)
// kept, whole in its tooltip, as typed.
TEST_F(EcranVente, NomLongDuPanierCoupeAvecSesPoints)
{
    impression.codebarreMode = "direct";
    const QString nomLong = QStringLiteral("Whisky <i>Black</i> Label 12 ans d'âge, édition spéciale du "
                                           "centenaire en coffret de bois gravé, bouteille de 75cl");
    produits << produit(8, nomLong, 10, 25000, "6008");
    // At 1000 px the column is too narrow for this name, so the cut is certain to show. The tags
    // in the name also check that neither the label nor the tooltip reads it as rich text.
    auto ecran = ouvrir(1000);
    scanner(*ecran, "6008");
    ASSERT_EQ(ecran->etat().panier().taille(), 1);
    QCoreApplication::processEvents();
    auto* nom = ecran->panneauPanier()->ligne(0)->findChild<NomCoupe*>(QStringLiteral("nomLigne"));
    ASSERT_NE(nom, nullptr);
    EXPECT_TRUE(nom->text().contains(QChar(0x2026))) << nom->text().toStdString();
    EXPECT_TRUE(nom->text().endsWith(QStringLiteral("75cl"))) << nom->text().toStdString();
    EXPECT_EQ(nom->nom(), nomLong);
    EXPECT_EQ(nom->toolTip(), infobulleBrute(nomLong));
    EXPECT_EQ(nom->textFormat(), Qt::PlainText);
    capturer(ecran.get(), QStringLiteral("vente_panier_nom_long"));
}

TEST_F(EcranVente, RetirerLaDerniereLigneSalue)
{
    impression.codebarreMode = "direct";
    auto ecran = ouvrir(699);
    scanner(*ecran, "6001");
    scanner(*ecran, "6002");
    EXPECT_EQ(ecran->badgePanier()->text(), "2");
    EXPECT_FALSE(ecran->badgePanier()->isHidden());
    PanneauPanier* panneau = ecran->panneauPanier();
    // The second line is removed first, so index 0 still names the Castel for the next click. The
    // display then shows the total of what is left, 650, and goes back to the welcome when the
    // cart is empty.
    QTest::mouseClick(panneau->ligne(1)->findChild<QPushButton*>("boutonRetirer"), Qt::LeftButton);
    EXPECT_EQ(afficheur->recus.last(), (LignesAfficheur{"TOTAL", "650 F", false, 650}));
    QTest::mouseClick(panneau->ligne(0)->findChild<QPushButton*>("boutonRetirer"), Qt::LeftButton);
    EXPECT_TRUE(ecran->etat().panier().estVide());
    EXPECT_EQ(afficheur->recus.last(), EtatVente::accueil("Cave du Plateau"));
    EXPECT_TRUE(ecran->badgePanier()->isHidden());
}

TEST_F(EcranVente, BalanceDesactiveeOuPoidsLu)
{
    // This setting only makes the weighing button appear. No scale is given in dependances(), so
    // pressing it ends with the message that the scale is off.
    impression.balanceActive = true;
    auto ecran = ouvrir();
    cliquerProduit(*ecran, 4);
    QPushButton* peser = ecran->saisieRapide()->boutonPeser();
    ASSERT_FALSE(peser->isHidden());
    QSignalSpy fini(ecran.get(), &VenteScreen::pesageTermine);
    QTest::mouseClick(peser, Qt::LeftButton);
    ASSERT_TRUE(fini.wait(3000));
    EXPECT_EQ(dernierMessage(*ecran), "Balance désactivée");

    DependancesVente d = dependances();
    d.balance = std::make_shared<BalanceFixe>(PeseeBalance{"Poids lu : 1.257 kg", true, 1.257});
    VenteScreen autre(d);
    QSignalSpy charge(&autre, &VenteScreen::chargementTermine);
    autre.resize(1280, 800);
    autre.show();
    ASSERT_TRUE(charge.wait(5000));
    // Selects and weighs through the screen's own methods instead of clicks. The reading of 1.257
    // kg must reach the quantity field rounded to two decimals and with a comma, \"1,26\".
    autre._selectionnerProduit(autre.etat().produits().at(4));
    QSignalSpy lu(&autre, &VenteScreen::pesageTermine);
    autre._peserProduit();
    ASSERT_TRUE(lu.wait(3000));
    EXPECT_EQ(autre.saisieRapide()->champQuantite()->text(), "1,26");
}

// A scanned label carrying an amount shows that amount on the line and in the total; the
// quantity typed over it afterwards is charged at the product's price.
TEST_F(EcranVente, EtiquetteDeMontantScanneeAuPanier)
{
    impression.etiquettePeseeType = "montant";
    struct Cas {
        double prix;
        const char* code; // product 01234, the amount in the five digits after it
        const char* montant;
    };
    // Amounts that the price does not divide evenly: 1 000 / 3 000 is 0.333..., and 0.333 × 3 000
    // would give 999. The line has to keep the label's amount and not recompute it from a rounded
    // quantity.
    const Cas cas[] = {{3000, "2012340100000", "1\u00A0000\u00A0FCFA"},
                       {7000, "2012340123400", "1\u00A0234\u00A0FCFA"},
                       {25000, "2012340777700", "7\u00A0777\u00A0FCFA"}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.code);
        produits[4].pv_standard = c.prix;
        auto ecran = ouvrir();
        scanner(*ecran, c.code);
        PanneauPanier* panneau = ecran->panneauPanier();
        ASSERT_EQ(ecran->etat().panier().taille(), 1);
        EXPECT_EQ(panneau->ligne(0)->findChild<QLabel*>("montantLigne")->text(), QString::fromUtf8(c.montant));
        EXPECT_EQ(ecran->findChild<QLabel*>("valeur_totalProduits")->text(), QString::fromUtf8(c.montant));
    }

    // The meat still costs 25 000, left by the last pass of the loop. The quantity shown is 7 777
    // / 25 000 = 0.311, cut to \"0,31\"; charging that would give 7 750, so passing through the
    // field unchanged must not recompute the amount. Typing 0,5 does: 12 500.
    auto ecran = ouvrir();
    scanner(*ecran, "2012340777700");
    QLineEdit* champ = ecran->panneauPanier()->champQuantite("5_det");
    ASSERT_TRUE(champ);
    EXPECT_EQ(champ->text(), "0,31");
    champ->setFocus(); // left as shown, the label's amount stays
    ecran->champCodeBarre()->setFocus();
    EXPECT_EQ(ecran->findChild<QLabel*>("valeur_totalProduits")->text(), QStringLiteral("7\u00A0777\u00A0FCFA"));
    champ->setFocus();
    champ->selectAll();
    QTest::keyClicks(champ, "0,5");
    ecran->champCodeBarre()->setFocus();
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 0.5);
    EXPECT_EQ(ecran->findChild<QLabel*>("valeur_totalProduits")->text(), QStringLiteral("12\u00A0500\u00A0FCFA"));
}

TEST_F(EcranVente, CapturesLargeEtEtroitAvecUnLongPanier)
{
    impression.codebarreMode = "direct";
    reservations = {{1, 6}};
    // Stock is i - 20, so the products from 21 to 34 have 1 to 14 units and one scan of each is
    // accepted. Those below 21 have none or less and serve only to fill the list with such rows.
    for (int i = 10; i < 40; ++i) {
        StockProduit p = produit(i, QStringLiteral("Produit d'essai n° %1 au nom assez long").arg(i), i - 20, 500 + i * 25,
                                 QString::number(7000 + i));
        // Marks 14, 21, 28 and 35 as expiring in three days. Products 21 and 28 are scanned below
        // and the answer is no by default, so the full count shows that a date still ahead raises
        // no question.
        if (i % 7 == 0) p.date_peremption_boutique = maintenant.addDays(3);
        produits.append(p);
    }
    for (int largeur : {1280, 600}) {
        auto ecran = ouvrir(largeur, 800);
        for (int i = 21; i < 35; ++i) scanner(*ecran, QString::number(7000 + i));
        scanner(*ecran, "6001");
        // 14 products from the loop plus the Castel. Its 6 reserved units leave 42 of 48, enough
        // for the scan.
        EXPECT_EQ(ecran->etat().panier().taille(), 15);
        // In the narrow layout tab 1 shows the cart and tab 0 the products, so each needs its own
        // capture.
        if (largeur < 700) ecran->onglets()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        capturer(ecran.get(), largeur < 700 ? "vente_etroit_panier" : "vente_large_panier");
        if (largeur < 700) {
            ecran->onglets()->setCurrentIndex(0);
            capturer(ecran.get(), "vente_etroit_produits");
        }
    }
}

} // namespace
