// The direct sale screen in a top-level window, driven as a window system drives it: presses
// and keys handed to the window (QWindow), which passes them on to its widgets. Under Xvfb
// with a window manager (tests/support/sous_gestionnaire_fenetres.sh) the X11 test below
// moves the real pointer and types on the real keyboard.
#include "screens/vente/vente_screen.h"

#include "core/utils/formatters.h"
#include "screens/ecrans_support.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/shared/liste_suggestions.h"
#include "screens/shared/snack_bar.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/tickets_attente_vente.h"
#include "screens/vente/panneau_paiement.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/saisie_rapide.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include "support/attente.h"

namespace {

Client client(int id, const QString& nom, const QString& telephone = {})
{
    Client c;
    c.id = id;
    c.nom = nom;
    c.telephone = telephone;
    c.type_client = QStringLiteral("standard");
    return c;
}

StockProduit produit(int id, const QString& nom, double prix)
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.stock_actuel = 100;
    p.pv_standard = prix;
    p.code_barre = QStringLiteral("600%1").arg(id);
    return p;
}

// 95 characters.
const QString nomLong = QStringLiteral("Client abc Établissements Kouyaté et Fils, distribution de boissons du grand marché de Bamako");

class FenetreVente : public ::testing::Test {
public: // the cases of a table drive the fixture
    void SetUp() override
    {
        AppTheme::appliquer(false);
        clients = {client(21, QStringLiteral("Client abc"), QStringLiteral("70 00 00 21")),
                   client(22, QStringLiteral("Client abc Traoré")), client(23, QStringLiteral("Moussa Diallo"))};
        produits = {produit(1, QStringLiteral("Castel 65cl"), 650), produit(2, QStringLiteral("Coca-Cola 33cl"), 400),
                    produit(3, QStringLiteral("Flag spéciale"), 700), produit(4, QStringLiteral("Fanta 50cl"), 450)};
    }

    // The sale screen filling a top-level window of `taille`, shown and loaded.
    void ouvrir(QSize taille = {1366, 800})
    {
        fenetre = std::make_unique<QWidget>();
        auto* disposition = new QVBoxLayout(fenetre.get());
        disposition->setContentsMargins(0, 0, 0, 0);
        DependancesVente d;
        d.source = SourceVente{
            .produits = [p = produits] { return p; },
            .clients = [c = clients] { return c; },
            .config = [] { return ConfigCave{}; },
            .configImpression = [] { return TicketPrinterConfig{}; },
            .reservations = [] { return QMap<int, double>{}; },
            .client = {},
        };
        d.caisseId = [] { return std::optional<int>(3); };
        ecran = new VenteScreen(d, fenetre.get());
        disposition->addWidget(ecran);
        QSignalSpy charge(ecran, &VenteScreen::chargementTermine);
        fenetre->resize(taille);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        ASSERT_TRUE(charge.count() > 0 || charge.wait(delaiAttenteMs));
        fenetre->activateWindow();
        (void)QTest::qWaitForWindowActive(fenetre.get(), 2000);
        QCoreApplication::processEvents();
    }

    EnteteVente& entete() const { return *ecran->entete(); }
    ListeSuggestions& liste() const { return *static_cast<ListeSuggestions*>(entete().listeClients()); }
    QWindow* fenetreX() const { return fenetre->windowHandle(); }

    // A click handed to the top-level window at the middle of `rect` of `widget`.
    void cliquer(QWidget* widget, const QRect& rect) const
    {
        QTest::mouseClick(fenetreX(), Qt::LeftButton, {}, widget->mapTo(fenetre.get(), rect.center()));
    }
    void cliquer(QWidget* widget) const { cliquer(widget, widget->rect()); }
    void cliquerLigne(int ligne) const
    {
        cliquer(liste().viewport(), liste().visualItemRect(liste().item(ligne)));
    }
    // Keys typed on the window, as a keyboard does: they reach the widget with the focus.
    void taper(const char* texte) const
    {
        for (const char* c = texte; *c; ++c) QTest::keyClick(fenetreX(), *c);
    }
    void touche(Qt::Key t) const { QTest::keyClick(fenetreX(), t); }

    // "Client à compte", a click into the search and `texte` typed: the drop-down opens.
    void chercher(const char* texte)
    {
        entete().boutonCompte()->click();
        cliquer(entete().champRecherche());
        taper(texte);
        ATTENDRE(entete().listeClientsVisible());
    }
    // The client named by a row's first line.
    int idLigne(int ligne) const
    {
        const QString nom = liste().item(ligne)->text().section(QLatin1Char('\n'), 0, 0);
        for (const Client& c : clients)
            if (c.nomComplet() == nom) return c.id;
        return -1;
    }
    int idChoisi() const { return ecran->etat().client() ? ecran->etat().client()->id : -1; }

    QList<Client> clients;
    QList<StockProduit> produits;
    std::unique_ptr<QWidget> fenetre;
    VenteScreen* ecran = nullptr;
};

// The account client picked from the drop-down by a click on its row, by Down or Tab then
// Return, all handed to the window: the press reaches the window before the row.
TEST_F(FenetreVente, ClientChoisiParLaFenetre)
{
    struct Cas {
        const char* nom;
        std::function<void(FenetreVente&)> choisir;
        int ligne; // the row that ends chosen
    };
    const QList<Cas> cas = {
        {"clic sur la deuxième ligne", [](FenetreVente& f) { f.cliquerLigne(1); }, 1},
        {"Bas puis Entrée", [](FenetreVente& f) { f.touche(Qt::Key_Down); f.touche(Qt::Key_Return); }, 0},
        {"Tab puis Entrée", [](FenetreVente& f) { f.touche(Qt::Key_Tab); f.touche(Qt::Key_Return); }, 0},
        {"Bas, Bas, Haut puis Entrée du pavé",
         [](FenetreVente& f) {
             f.touche(Qt::Key_Down);
             f.touche(Qt::Key_Down);
             f.touche(Qt::Key_Up);
             f.touche(Qt::Key_Enter);
         },
         0},
        {"Tab, Tab puis Entrée", [](FenetreVente& f) { f.touche(Qt::Key_Tab); f.touche(Qt::Key_Tab); f.touche(Qt::Key_Return); }, 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ouvrir();
        chercher("Client abc");
        ASSERT_EQ(liste().count(), 2);
        const int attendu = idLigne(c.ligne);
        c.choisir(*this);
        ATTENDRE_EGAL(idChoisi(), attendu);
        EXPECT_FALSE(entete().listeClientsVisible());
        EXPECT_EQ(entete().champRecherche()->text(), ecran->etat().client()->nomComplet());
        EXPECT_TRUE(entete().champRecherche()->hasFocus());
    }
}

// A press anywhere else closes the drop-down and chooses nobody; a press in the search field
// leaves it open; Escape closes it.
TEST_F(FenetreVente, ListeFermeeAilleursOuParEchap)
{
    ouvrir();
    chercher("Client");
    cliquer(ecran->titre());
    EXPECT_FALSE(entete().listeClientsVisible());
    EXPECT_EQ(idChoisi(), -1);

    cliquer(entete().champRecherche());
    ASSERT_TRUE(entete().listeClientsVisible());
    cliquer(entete().champRecherche());
    EXPECT_TRUE(entete().listeClientsVisible());
    touche(Qt::Key_Escape);
    EXPECT_FALSE(entete().listeClientsVisible());
    EXPECT_EQ(idChoisi(), -1);
}

// A name of 95 characters: the drop-down is as high as its rows, scrolls neither way, the
// long name is cut with "…" and whole in the tooltip, and its row is chosen by a click.
TEST_F(FenetreVente, NomLongCoupeListeALaHauteurDeSesLignes)
{
    clients.append(client(24, nomLong, QStringLiteral("66 12 34 56")));
    ouvrir();
    chercher("Client");
    ListeSuggestions& l = liste();
    ASSERT_EQ(l.count(), 3);
    touche(Qt::Key_Down);
    capturer(fenetre.get(), QStringLiteral("vente_liste_clients_nom_long"));
    EXPECT_FALSE(l.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(l.verticalScrollBar()->isVisible());
    int ligneLongue = -1;
    for (int i = 0; i < l.count(); ++i) {
        const QRect r = l.visualItemRect(l.item(i));
        EXPECT_TRUE(l.viewport()->rect().contains(r)) << i << " : " << r.height() << " px";
        EXPECT_GE(r.height(), 2 * l.fontMetrics().height()) << i; // the name and its phone or type
        if (ListeSuggestions::texteComplet(l.item(i)).startsWith(nomLong)) ligneLongue = i;
    }
    ASSERT_GE(ligneLongue, 0);
    const QString premiere = l.item(ligneLongue)->text().section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(premiere.endsWith(QChar(0x2026))) << premiere.toStdString();
    EXPECT_LE(l.fontMetrics().horizontalAdvance(premiere), l.viewport()->width());
    EXPECT_TRUE(l.item(ligneLongue)->toolTip().startsWith(nomLong));

    cliquerLigne(ligneLongue);
    ATTENDRE_EGAL(idChoisi(), 24);
    EXPECT_EQ(entete().champRecherche()->text(), nomLong);
}

// The sale screen at the smallest main window, alone and in the page's card (the window less
// its menu bar and the card's margins), then taller: every control of the sale keeps the height
// it asks for and is reached by scrolling the page, which never scrolls sideways; below
// `hauteurCompacte` the body takes its tabs, the cart's tab shown, and "Encaisser" its bar under
// the page; the cart shows three lines at least in the columns, one in the tabs (it scrolls by
// itself there).
TEST_F(FenetreVente, FenetreMinimaleToutEstUtilisable)
{
    const struct {
        QSize taille;
        const char* capture;
    } tailles[] = {{{900, 600}, "vente_fenetre_minimale"},
                   {{852, 480}, "vente_fenetre_minimale_carte"},
                   {{976, 480}, "vente_fenetre_1024_carte"},
                   {{1218, 702}, "vente_fenetre_1366_carte"}};
    for (const auto& t : tailles) {
        SCOPED_TRACE(t.capture);
        ouvrir(t.taille);
        for (const StockProduit& p : produits) ecran->_ajouterProduitDirect(p);
        ecran->_selectionnerProduit(produits.first());
        QCoreApplication::processEvents();
        ASSERT_EQ(ecran->etat().panier().taille(), 4);
        const bool compact = t.taille.height() < VenteScreen::hauteurCompacte;
        auto* onglets = ecran->findChild<QTabBar*>(QStringLiteral("ongletsVente"));
        EXPECT_EQ(onglets->isVisible(), compact);
        if (compact) onglets->setCurrentIndex(1); // "Panier"
        QCoreApplication::processEvents();

        auto* page = ecran->findChild<QScrollArea*>(QStringLiteral("pageVenteDefilante"));
        ASSERT_TRUE(page);
        QLabel* paye = nullptr;
        for (QLabel* l : ecran->panneauPaiement()->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Le client a payé")) paye = l;
        ASSERT_TRUE(paye);
        PanneauPaiement* p = ecran->panneauPaiement();
        SaisieRapide* s = ecran->saisieRapide();
        QPushButton* encaisser = compact ? ecran->findChild<QPushButton*>(QStringLiteral("boutonEncaisserEtroit"))
                                         : p->boutonEncaisser();
        ASSERT_TRUE(encaisser);
        QList<QWidget*> controles{s->champPrix(), s->champQuantite(), s->boutonAjouter(), paye,
                                  p->champMontantPaye(), p->valeur(QStringLiteral("totalProduits")),
                                  p->valeur(QStringLiteral("netARegler"))};
        // The narrow layout's "Encaisser" stands under the page, in view without scrolling; the
        // cart's tab scrolls by itself.
        auto* panier = ecran->findChild<QScrollArea*>(QStringLiteral("defilementPanier"));
        ASSERT_TRUE(panier);
        if (compact) EXPECT_FALSE(page->isAncestorOf(encaisser));
        else controles << encaisser;
        controlesAtteignables(compact ? *panier : *page, controles);
        EXPECT_TRUE(enVue(encaisser));
        EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(encaisser->text(), QStringLiteral("Encaisser"));
        EXPECT_GE(encaisser->height(), 44);
        auto* lignes = ecran->panneauPanier()->findChild<QScrollArea*>();
        ASSERT_TRUE(lignes);
        EXPECT_GE(lignes->viewport()->height(), (compact ? 1 : 3) * 46);
        page->verticalScrollBar()->setValue(0);
        capturer(fenetre.get(), QString::fromLatin1(t.capture));
    }
}

// An amount typed in "Le client a payé" brings its rows (the methods, the amount kept, the
// change) and "Encaisser" stays where it was, under the pointer: wide, side by side, and in a
// low window's tabs; so does a credit sale's row in place of the change.
TEST_F(FenetreVente, EncaisserNeBougePasQuandOnSaisit)
{
    for (const QSize taille : {QSize(1366, 800), QSize(1218, 702), QSize(852, 480)}) {
        SCOPED_TRACE(taille.width());
        ouvrir(taille);
        for (const StockProduit& p : produits) ecran->_ajouterProduitDirect(p);
        auto* onglets = ecran->findChild<QTabBar*>(QStringLiteral("ongletsVente"));
        if (onglets->isVisible()) onglets->setCurrentIndex(1);
        QCoreApplication::processEvents();
        PanneauPaiement* p = ecran->panneauPaiement();
        QPushButton* encaisser = p->boutonEncaisser()->isVisible()
                                     ? p->boutonEncaisser()
                                     : ecran->findChild<QPushButton*>(QStringLiteral("boutonEncaisserEtroit"));
        ASSERT_TRUE(encaisser && encaisser->isVisible());
        const auto place = [&] {
            QCoreApplication::processEvents();
            return QRect(encaisser->mapTo(fenetre.get(), QPoint(0, 0)), encaisser->size());
        };
        const QRect avant = place();
        p->champMontantPaye()->setFocus();
        QTest::keyClicks(p->champMontantPaye(), "5000");
        EXPECT_EQ(place(), avant) << "après un montant payé";
        QTest::keyClicks(p->champMobile(), "1000");
        EXPECT_EQ(place(), avant) << "après un montant Mobile Money";
        p->champMontantPaye()->clear();
        EXPECT_EQ(place(), avant) << "le montant effacé";
        capturer(fenetre.get(), QStringLiteral("vente_encaisser_fixe_%1").arg(taille.width()));
        // The keyboard leaves the amount while the window stands (its leaving shows a message).
        fenetre->setFocus();
        QCoreApplication::processEvents();
    }
}

// The sale page closed while "Le client a payé" holds the keyboard and an amount: the field
// loses the focus as the page goes, and nothing of the half-destroyed screen answers it (it
// used to show a message from it and crash).
TEST_F(FenetreVente, FermeeAvecLeMontantPayeEnMain)
{
    ouvrir();
    for (const StockProduit& p : produits) ecran->_ajouterProduitDirect(p);
    PanneauPaiement* p = ecran->panneauPaiement();
    p->champMontantPaye()->setFocus();
    QTest::keyClicks(p->champMontantPaye(), "5000");
    // Emptied: leaving the field now turns the sale to credit, which the screen says.
    p->champMontantPaye()->clear();
    QCoreApplication::processEvents();
    ASSERT_TRUE(p->champMontantPaye()->hasFocus());
    ecran = nullptr;
    fenetre.reset();
    QCoreApplication::processEvents();
}

// The window resized across the layouts' threshold mid-sale, both ways, with a walk-in and with
// an account client (whose row the header opens): the payment panel moves with "Le client a
// payé" holding the keyboard, which the cashier never typed in. The field stays empty, the sale
// stays "Comptant" with the same client and amounts, and no message comes; the cashier's own
// leaving of a field typed then emptied still reads it as nothing paid.
TEST_F(FenetreVente, RedimensionneeEnCoursDeVenteGardeLeMode)
{
    const auto messages = [this] {
        QStringList textes;
        for (const SnackBar* barre : fenetre->findChildren<SnackBar*>()) textes << barre->texte();
        return textes;
    };
    const struct {
        QSize avant, apres;
        bool compte; // an account client chosen before the resize
        const char* capture;
    } cas[] = {
        {{1366, 768}, {1024, 600}, false, "vente_redim_large_vers_etroit"},
        {{900, 600}, {1600, 1000}, false, "vente_redim_etroit_vers_large"},
        {{1366, 768}, {1024, 600}, true, "vente_redim_large_vers_etroit_compte"},
        {{900, 600}, {1600, 1000}, true, "vente_redim_etroit_vers_large_compte"},
    };
    for (const auto& t : cas) {
        SCOPED_TRACE(t.capture);
        ouvrir(t.avant);
        if (t.compte) {
            // Chosen in the wide header (the low one folds the search away), then the window
            // at its first size.
            fenetre->resize(1366, 768);
            QCoreApplication::processEvents();
            chercher("Moussa");
            cliquerLigne(0);
            ATTENDRE_EGAL(idChoisi(), 23);
            fenetre->resize(t.avant);
            QTest::qWait(50);
        }
        for (const StockProduit& p : produits) ecran->_ajouterProduitDirect(p);
        if (ecran->onglets()->isVisible()) ecran->onglets()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QLineEdit* paye = ecran->panneauPaiement()->champMontantPaye();
        ASSERT_TRUE(paye->isVisible());
        paye->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(paye->hasFocus());
        const MontantsPaiement m = ecran->montants();
        ASSERT_EQ(m.netARegler, 2200);
        ASSERT_EQ(ecran->etat().modePaiement(), QStringLiteral("cash"));
        capturer(fenetre.get(), QString::fromLatin1(t.capture) + QStringLiteral("_avant"));

        fenetre->resize(t.apres);
        QTest::qWait(50);
        QCoreApplication::processEvents();
        fenetre->resize(t.avant); // and back again
        QTest::qWait(50);
        fenetre->resize(t.apres);
        QTest::qWait(50);
        QCoreApplication::processEvents();
        EXPECT_EQ(paye->text(), QString()) << "après le redimensionnement";
        EXPECT_EQ(ecran->etat().modePaiement(), QStringLiteral("cash")) << "après le redimensionnement";
        fenetre->setFocus(); // and the keyboard elsewhere, as a click on the list takes it
        if (ecran->onglets()->isVisible()) ecran->onglets()->setCurrentIndex(1); // the cart's tab shown
        QCoreApplication::processEvents();
        capturer(fenetre.get(), QString::fromLatin1(t.capture) + QStringLiteral("_apres"));

        EXPECT_EQ(paye->text(), QString());
        EXPECT_EQ(ecran->etat().modePaiement(), QStringLiteral("cash"));
        EXPECT_EQ(idChoisi(), t.compte ? 23 : -1);
        const MontantsPaiement n = ecran->montants();
        EXPECT_EQ(n.netARegler, m.netARegler);
        EXPECT_EQ(n.montantPaye, 0);
        EXPECT_EQ(n.resteAPayer, m.resteAPayer);
        EXPECT_EQ(n.montantRendu, m.montantRendu);
        EXPECT_FALSE(messages().contains(ReglesPaiement::messageModeCredit)) << messages().join(QLatin1Char('|')).toStdString();
        for (QLineEdit* champ : {ecran->panneauPaiement()->champMobile(), ecran->panneauPaiement()->champCarte()})
            EXPECT_EQ(champ->text(), QStringLiteral("0"));

        // The cashier types an amount, erases it and leaves: nothing paid, the sale on credit.
        if (ecran->onglets()->isVisible()) ecran->onglets()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        cliquer(paye);
        taper("1000");
        touche(Qt::Key_Backspace);
        touche(Qt::Key_Backspace);
        touche(Qt::Key_Backspace);
        touche(Qt::Key_Backspace);
        ASSERT_EQ(paye->text(), QString());
        fenetre->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(paye->text(), QStringLiteral("0"));
        EXPECT_EQ(ecran->etat().modePaiement(), QStringLiteral("credit"));
        EXPECT_TRUE(messages().contains(ReglesPaiement::messageModeCredit));
    }
}

// The narrow layout at 900 × 600, driven through the window: the change to give back stays in
// view with "Le client a payé" while the amount is typed; a code scanned while "Produits" is
// shown brings the cart forward with the quick entry holding the keyboard in view, and the
// next keys land there; with an account client, its row folded or open in the header, "Total à
// régler" and "Encaisser" stay in view.
TEST_F(FenetreVente, Etroite900x600MontreCeQueLeCaissierTouche)
{
    ouvrir({900, 600});
    ASSERT_TRUE(ecran->onglets()->isVisible());
    for (const StockProduit& p : produits) ecran->_ajouterProduitDirect(p);
    ecran->onglets()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    PanneauPaiement* p = ecran->panneauPaiement();
    QLineEdit* paye = p->champMontantPaye();
    QLabel* rendu = p->valeur(QStringLiteral("montantRendu"));
    auto* defilement = ecran->findChild<QScrollArea*>(QStringLiteral("defilementPanier"));
    ASSERT_TRUE(defilement);
    defilement->verticalScrollBar()->setValue(0);
    cliquer(paye);
    for (const char touche : {'5', '0', '0', '0'}) {
        QTest::keyClick(fenetreX(), touche);
        QTest::qWait(10);
        QCoreApplication::processEvents();
        EXPECT_TRUE(enVue(paye)) << paye->text().toStdString();
    }
    ASSERT_EQ(paye->text(), QStringLiteral("5 000"));
    EXPECT_TRUE(enVue(rendu));
    EXPECT_EQ(rendu->text(), Formatters::montant(2800));
    capturer(fenetre.get(), QStringLiteral("vente_900_montant_saisi"));

    // A scan while the list is shown: the cart comes forward, the quantity in view takes the keys.
    ecran->onglets()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ecran->champCodeBarre()->setFocus();
    taper("6003");
    touche(Qt::Key_Return);
    QTest::qWait(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(ecran->onglets()->currentIndex(), 1);
    QLineEdit* quantite = ecran->saisieRapide()->champQuantite();
    EXPECT_EQ(QApplication::focusWidget(), quantite);
    EXPECT_TRUE(enVue(quantite));
    capturer(fenetre.get(), QStringLiteral("vente_900_apres_scan"));
    taper("2");
    touche(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(ecran->etat().panier().taille(), 4);
    EXPECT_EQ(ecran->montants().total, 2200 + 2 * 700);

    // An account client (chosen in the wide header, the low one folds the search away): back at
    // 900 × 600 the header shows its row; the sum to pay and "Encaisser" stay in view.
    fenetre->resize(1366, 768);
    QCoreApplication::processEvents();
    chercher("Moussa");
    cliquerLigne(0);
    ATTENDRE_EGAL(idChoisi(), 23);
    fenetre->resize(900, 600);
    QTest::qWait(50);
    QCoreApplication::processEvents();
    ecran->onglets()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* total = ecran->findChild<QLabel*>(QStringLiteral("totalEtroit"));
    ASSERT_TRUE(total);
    EXPECT_TRUE(enVue(total));
    EXPECT_TRUE(total->text().contains(Formatters::montant(ecran->montants().netARegler))) << total->text().toStdString();
    EXPECT_TRUE(enVue(ecran->boutonEncaisserEtroit()));
    capturer(fenetre.get(), QStringLiteral("vente_900_client_compte"));

    // "Plus d'options" clicked: the client's row opens in the header, the bar stays in view.
    cliquer(entete().lienOptions());
    QCoreApplication::processEvents();
    ASSERT_TRUE(entete().optionsDepliees());
    EXPECT_TRUE(entete().typeClient()->isVisible());
    EXPECT_TRUE(enVue(entete().champRecherche()));
    EXPECT_TRUE(enVue(total));
    EXPECT_TRUE(enVue(ecran->boutonEncaisserEtroit()));
    capturer(fenetre.get(), QStringLiteral("vente_900_client_compte_ligne_client"));
}

// Under a window system with a window manager (Xvfb and openbox, see the script): the real
// pointer clicks the row, the real keyboard types Down and Return, then Tab and Return.
TEST_F(FenetreVente, SousGestionnaireDeFenetresX11)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "sous un serveur X seulement (tests/support/sous_gestionnaire_fenetres.sh)";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool absent";
    const auto x = [&xdotool](const QStringList& arguments) {
        QProcess p;
        p.start(xdotool, arguments);
        ASSERT_TRUE(p.waitForFinished(10000)) << arguments.join(' ').toStdString();
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const auto pointer = [&x](QWidget* w, const QRect& r) {
        // The layouts settled first: a client chosen or dropped moves the search field.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QPoint g = w->mapToGlobal(r.center());
        x({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())});
        x({QStringLiteral("click"), QStringLiteral("1")});
    };
    const auto ecranX = [](const QString& nom) {
        const QString dossier = QStringLiteral(TARMELON_CAPTURES);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dossier + QLatin1Char('/') + nom + QStringLiteral(".png"));
    };

    ouvrir();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fenetre.get(), 5000));
    entete().boutonCompte()->click();
    QLineEdit* champ = entete().champRecherche();

    // A real click on the second row.
    pointer(champ, champ->rect());
    x({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Client abc")});
    ATTENDRE(entete().listeClientsVisible() && liste().count() == 2 && champ->text() == QStringLiteral("Client abc"));
    QTest::qWait(200);
    ecranX(QStringLiteral("vente_client_x11_liste"));
    const int deuxieme = idLigne(1);
    pointer(liste().viewport(), liste().visualItemRect(liste().item(1)));
    ATTENDRE_EGAL(idChoisi(), deuxieme);
    EXPECT_FALSE(entete().listeClientsVisible());
    QTest::qWait(200);
    ecranX(QStringLiteral("vente_client_x11_choisi"));

    // Down then Return, then Tab then Return, on the real keyboard.
    for (const char* avant : {"Down", "Tab"}) {
        SCOPED_TRACE(avant);
        champ->clear();
        ATTENDRE_EGAL(idChoisi(), -1);
        pointer(champ, champ->rect());
        x({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Client abc")});
        ATTENDRE(entete().listeClientsVisible() && liste().count() == 2 && champ->text() == QStringLiteral("Client abc"));
        const int premier = idLigne(0);
        x({QStringLiteral("key"), QString::fromLatin1(avant), QStringLiteral("Return")});
        ATTENDRE_EGAL(idChoisi(), premier);
        EXPECT_FALSE(entete().listeClientsVisible());
    }
}

} // namespace
