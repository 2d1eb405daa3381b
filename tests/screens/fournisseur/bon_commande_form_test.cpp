/*
 * Drives a BonCommandeForm with simulated clicks and keystrokes, then checks the widgets, found by
 * object name, and the order held in the form's etat(). The fixture owns one form at a time:
 * options() prepares a small catalogue and the callbacks, ouvrir() shows a form built from them,
 * and ajouter() and boiteLigne() work on the cart of that form. No database is involved: an order
 * or a product is saved through callbacks that each test supplies, which lets it hold back, refuse
 * or count the answers. A form must be opened before any lookup, and activated before a test
 * relies on keyboard focus. Pictures of the states reached are saved along the way with
 * capturer().
 */
#include "screens/fournisseur/bon_commande_screen.h"

#include "core/sql/connexion_sql.h"
#include "core/utils/formatters.h"
#include "screens/ecrans_support.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include "support/attente.h"

namespace {

// Builds a catalogue entry with a fixed stock of 4. The barcode stays empty unless given, as for
// the product added at the end of NouveauProduit.
StockProduit produitBc(int id, const QString& nom, double prixAchat, const QString& code = {})
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.prix_achat = prixAchat;
    p.code_barre = code;
    p.stock_actuel = 4;
    return p;
}

Fournisseur fournisseurBc(int id, const QString& nom)
{
    Fournisseur f;
    f.id = id;
    f.nom = nom;
    return f;
}

// Holds the form under test and the gestures that the tests share. The helpers dereference `form`,
// so ouvrir() comes before any of them.
class FormBonCommande : public ::testing::Test {
protected:
    // The theme is shared by the whole program, and a test that stops on a failed ASSERT while in
    // the dark would leave it so; each test therefore starts from the light one.
    void SetUp() override { AppTheme::appliquer(false); }
    void TearDown() override
    {
        // Dialogs opened over the form go with it.
        form.reset();
        // Runs the events that the destruction left queued, so that they are not handled in the
        // middle of the next test.
        QApplication::processEvents();
    }

    // The common starting point: three products, two suppliers, an active shop and no save
    // callback. Tests add onSaveProduit, onEnregistrerDirect, onFermer or an order to modify on
    // the returned copy.
    static BonCommandeForm::Options options(bool direct)
    {
        BonCommandeForm::Options o;
        // The entries are chosen for their edge cases. Products 1 and 3 share the code 111, so a
        // scan has to pick one; product 2 has markup in its name, which must stay literal text,
        // and a price with two decimals, which is proposed rounded to 2.7.
        o.produits = {produitBc(1, QStringLiteral("Castel 65cl"), 500, QStringLiteral("111")),
                      produitBc(2, QStringLiteral("Flag <b>33cl</b>"), 2.74, QStringLiteral("222")),
                      produitBc(3, QStringLiteral("Coca"), 300, QStringLiteral("111"))};
        o.fournisseurs = {fournisseurBc(7, QStringLiteral("Brasseries du Centre")), fournisseurBc(8, QStringLiteral("Sodibo"))};
        o.modeDirect = direct;
        o.magasinActif = true;
        // Answers that no direct scan reading is wanted, whatever the settings of the machine that
        // runs the tests.
        o.lireScanDirect = [] { return false; };
        return o;
    }

    // Replaces the form of an earlier call, so widget pointers taken from that one are dangling
    // afterwards and must be looked up again. The fixture keeps ownership of the returned pointer.
    BonCommandeForm* ouvrir(BonCommandeForm::Options o, int largeur, int hauteur = 800)
    {
        form = std::make_unique<BonCommandeForm>(std::move(o));
        form->resize(largeur, hauteur);
        form->show();
        // Lets the show and layout events run, so that sizes, positions and visibility can be read
        // as soon as this returns.
        QApplication::processEvents();
        return form.get();
    }

    // hasFocus() is true only in the active window, so tests that check focus, or rely on a box
    // being left, call this after ouvrir(). A failed ASSERT here ends this helper alone, not the
    // calling test.
    void activer()
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Finds a child by object name and type. A missing widget is recorded as a failure but null is
    // still returned, so a caller that dereferences the result at once crashes after the message
    // naming the widget.
    template <typename T> T* vue(const char* nom) const
    {
        T* w = form->findChild<T*>(QString::fromLatin1(nom));
        EXPECT_TRUE(w) << nom;
        return w;
    }

    // Chooses a product in the list and adds it with the typed quantity and price.
    void ajouter(int ligneListe, const QString& qte, const QString& prix = {})
    {
        auto* table = vue<QTableView>("listeProduits");
        const QModelIndex i = table->model()->index(ligneListe, 0);
        // The click goes to the viewport, which receives a table's mouse events, at the middle of
        // the row's first cell. The row must therefore be within the visible part of the list.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(i).center());
        auto* champQte = vue<QLineEdit>("saisieQte");
        // Selecting the whole text makes the typed keys replace what the field already holds
        // instead of being added to it.
        champQte->selectAll();
        QTest::keyClicks(champQte, qte);
        // A null string, the default, leaves the price proposed by the form. An empty but non-null
        // string would go through this branch and type nothing over the selection.
        if (!prix.isNull()) {
            auto* champPrix = vue<QLineEdit>("saisiePrix");
            champPrix->selectAll();
            QTest::keyClicks(champPrix, prix);
        }
        // Return in the quantity field is what adds the line, even when the price was the last
        // field typed in.
        QTest::keyClick(champQte, Qt::Key_Return);
        QApplication::processEvents();
    }

    // Goes through the row first, because the boxes have the same object names in each row. Rows
    // are numbered from 0 in cart order, so after a removal the same number can mean another line.
    QLineEdit* boiteLigne(const char* nom, int ligne) const
    {
        auto* rang = form->findChild<QWidget*>(QStringLiteral("lignePanier%1").arg(ligne));
        EXPECT_TRUE(rang);
        return rang ? rang->findChild<QLineEdit*>(QString::fromLatin1(nom)) : nullptr;
    }

    // The top of a widget in the form's coordinates.
    int haut(QWidget* w) const { return w->mapTo(form.get(), QPoint(0, 0)).y(); }

    // Owns the open form; dialogs found as its children are destroyed with it.
    std::unique_ptr<BonCommandeForm> form;
};

// The colour of an icon drawn in one colour: that of its most opaque pixel.
QColor couleurIcone(const QIcon& icone)
{
    // A fixed 32-bit format gives the pixels an alpha channel whatever format the pixmap had.
    const QImage image = icone.pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor plein(Qt::transparent);
    // Edges of a glyph are blended and so partly transparent; the most opaque pixel has the truest
    // colour. The strict comparison keeps the first one found among equals.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > plein.alpha()) plein = image.pixelColor(x, y);
    // An icon with nothing drawn gives back the transparent start value, which callers can detect
    // by its alpha of 0.
    return plein;
}

TEST_F(FormBonCommande, LargeursDeBascule)
{
    // Tabs below 700, the two panes side by side from 700; the header switches with them.
    struct Cas {
        int largeur;
        bool onglets;
        const char* capture;
    };
    // 699 and 700 are the two sides of the threshold, so a shift by a single pixel in either
    // direction fails one of the cases.
    for (const Cas& c : {Cas{699, true, "bon_commande_699"}, Cas{700, false, "bon_commande_700"}}) {
        ouvrir(options(true), c.largeur);
        EXPECT_EQ(vue<QTabBar>("ongletsBonCommande")->isVisible(), c.onglets) << c.largeur;
        auto* fournisseur = vue<QWidget>("blocFournisseur");
        auto* code = vue<QWidget>("blocCodeBarre");
        // With whole pixels, "less than top + 1" means that the supplier block ends at or above
        // the top of the barcode block: a block from 10 to 60 passes with the next one starting at
        // 60, and fails at 59.
        if (c.onglets) EXPECT_LT(haut(fournisseur) + fournisseur->height(), haut(code) + 1) << "stacked header";
        else EXPECT_EQ(haut(fournisseur), haut(code)) << "one header row";
        // In the tabbed layout the form opens on the products, so the cart is hidden until its tab
        // is chosen.
        EXPECT_EQ(vue<QWidget>("panier")->isVisible(), !c.onglets);
        capturer(form.get(), QString::fromLatin1(c.capture));
    }

    // Both narrow tabs carry their glyph: in the accent colour on the selected tab, grey on
    // the other.
    ouvrir(options(true), 699);
    auto* onglets = vue<QTabBar>("ongletsBonCommande");
    // Whether every opaque pixel of the icon in that state is of that colour (to the rounding).
    const auto enCouleur = [](const QIcon& icone, QIcon::State etat, const QColor& couleur) {
        const QImage image = icone.pixmap(QSize(24, 24), QIcon::Normal, etat).toImage();
        int opaques = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Blended edge pixels are skipped, since their stored colour can drift from the
                // one drawn.
                if (qAlpha(p) < 255) continue;
                ++opaques;
                // Two steps of difference per channel are accepted: a red of 120 matches 118 to
                // 122.
                if (std::abs(qRed(p) - couleur.red()) > 2 || std::abs(qGreen(p) - couleur.green()) > 2
                    || std::abs(qBlue(p) - couleur.blue()) > 2)
                    return false;
            }
        // An icon without one opaque pixel would otherwise pass with nothing compared.
        return opaques > 0;
    };
    for (int i = 0; i < onglets->count(); ++i) {
        const QIcon icone = onglets->tabIcon(i);
        // Checked before the colours, because the fallback dot could be in the right colour and
        // still not be a glyph.
        EXPECT_FALSE(glypheVideOuPuce(icone.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off).toImage())) << i;
        EXPECT_TRUE(enCouleur(icone, QIcon::On, AppTheme::courant().accentFournisseur)) << i;
        EXPECT_TRUE(enCouleur(icone, QIcon::Off, AppTheme::courant().texteSecondaire)) << i;
    }
    capturer(onglets, QStringLiteral("bon_commande_onglets_etroits"));

    // The dark theme keeps its accent readable.
    AppTheme::appliquer(true);
    // The form is opened after the switch and so is built in the dark theme; changing the theme
    // under an open form is tested in SuitLeChangementDeTheme.
    ouvrir(options(true), 1150);
    ajouter(0, QStringLiteral("3"), QStringLiteral("500"));
    QApplication::processEvents();
    capturer(form.get(), QStringLiteral("bon_commande_sombre"));
    // Back to light, so that the wide pictures below are taken in the same theme as the narrow
    // ones.
    AppTheme::appliquer(false);

    // The product list beside the cart: 400 up to about 1322, then growing.
    for (auto [largeur, liste] : {std::pair{1150, 400}, std::pair{1920, 607}}) {
        ouvrir(options(true), largeur);
        EXPECT_EQ(vue<QWidget>("listeProduitsBloc")->width(), liste) << largeur;
        capturer(form.get(), QStringLiteral("bon_commande_%1").arg(largeur));
    }
}

TEST_F(FormBonCommande, PiedEmpileSous500)
{
    // 650 is below the 700 threshold, so the cart and its footer sit in the second tab. That tab
    // has to be selected before the footer is laid out and can be measured.
    ouvrir(options(true), 650);
    ajouter(0, QStringLiteral("2"));
    auto* onglets = vue<QTabBar>("ongletsBonCommande");
    onglets->setCurrentIndex(1);
    QApplication::processEvents();
    auto* pied = vue<QWidget>("piedBonCommande");
    auto* bouton = vue<QToolButton>("boutonValider");
    auto* articles = vue<QLabel>("piedArticles");
    // The footer spans the tab: its width follows the form's one for one.
    const int ecart = 650 - pied->width();
    // The two sides of the footer's own threshold, which depends on the footer's width and not on
    // the form's.
    for (auto [largeurPied, empile] : {std::pair{499, true}, std::pair{500, false}}) {
        // Adds the constant difference to get the exact footer width: if the form were 20 wider
        // than its footer, 519 would give 499.
        form->resize(largeurPied + ecart, 800);
        QApplication::processEvents();
        QApplication::processEvents();
        // Stops here if the width is not the exact one, since the checks below would then say
        // nothing about the threshold.
        ASSERT_EQ(pied->width(), largeurPied);
        EXPECT_EQ(bouton->height(), empile ? 48 : 52);
        EXPECT_EQ(bouton->toolButtonStyle(), empile ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
        // Stacked, the button starts lower than the counts; side by side, it starts above their
        // bottom edge, so the two overlap in height.
        if (empile) EXPECT_GT(haut(bouton), haut(articles)) << "the button under the counts";
        else EXPECT_LT(haut(bouton), haut(articles) + articles->height()) << "the button beside the counts";
        capturer(form.get(), QStringLiteral("bon_commande_pied_%1").arg(largeurPied));
    }
}

TEST_F(FormBonCommande, ModesEtEntete)
{
    BonCommandeForm::Options plain = options(false);
    // The callback is supplied on purpose: "Nouveau produit" must stay hidden because the order is
    // a plain one, not because nothing could save the product.
    plain.onSaveProduit = [](const SaisieProduit&, Suite<IssueSaveProduit> suite) { suite({true, {}}); };
    ouvrir(plain, 1150);
    // A plain order: no prices, totals, payment, destination, nor "Nouveau produit".
    for (const char* nom : {"saisiePrix", "blocPaye", "total", "blocPaiement", "blocStockage", "boutonNouveauProduit",
                            "puceSaisiePeremption"})
        EXPECT_FALSE(vue<QWidget>(nom)->isVisible()) << nom;
    EXPECT_TRUE(vue<QWidget>("blocDate")->isVisible());
    EXPECT_EQ(vue<QToolButton>("boutonValider")->text(), QStringLiteral("Valider le bon de commande"));
    EXPECT_FALSE(vue<QToolButton>("boutonValider")->isEnabled());
    EXPECT_EQ(vue<QLabel>("piedArticles")->text(), QStringLiteral("0 article à commander"));
    EXPECT_FALSE(vue<QLabel>("piedUnites")->isVisible());
    capturer(form.get(), QStringLiteral("bon_commande_simple"));
    EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("barreTitre"))) << "no title bar without onFermer";

    // The modification: the supplier read-only, shown by name; the payment shown.
    BonCommandeForm::Options modif = options(true);
    // The order differs from the catalogue so that the source of each value shows: supplier 8 must
    // appear as "Sodibo", and product 1 at 450, the price of the line, instead of its catalogue
    // price of 500.
    StockAppro appro;
    appro.id = 42;
    appro.fournisseur_id = 8;
    StockApproLigne l;
    l.produit_id = 1;
    l.quantite = 3;
    l.qte_recue = 3;
    l.prix_unitaire = 450;
    appro.lignes = {l};
    modif.commandeAModifier = appro;
    int fermetures = 0;
    // Supplying onFermer is also what gives the form a title bar; the plain order above has
    // neither.
    modif.onFermer = [&fermetures] { ++fermetures; };
    ouvrir(modif, 1150);
    EXPECT_EQ(vue<QLabel>("titreBonCommande")->text(), QStringLiteral("Faire un bon de commande"));
    EXPECT_FALSE(form->findChild<QComboBox*>(QStringLiteral("choixFournisseur")));
    EXPECT_EQ(vue<QLabel>("fournisseurFixe")->text(), QStringLiteral("Sodibo"));
    EXPECT_TRUE(vue<QWidget>("blocPaiement")->isVisible());
    EXPECT_FALSE(vue<QWidget>("boutonNouveauProduit")->isVisible());
    EXPECT_EQ(vue<QToolButton>("boutonValider")->text(), QStringLiteral("Enregistrer les modifications"));
    EXPECT_TRUE(vue<QToolButton>("boutonValider")->isEnabled());
    EXPECT_EQ(boiteLigne("prixLigne", 0)->text(), QStringLiteral("450"));
    capturer(form.get(), QStringLiteral("bon_commande_modification"));
    vue<QToolButton>("boutonFermer")->click();
    EXPECT_EQ(fermetures, 1);

    // Narrow: never "Nouveau produit"; wide direct with the callback: offered.
    BonCommandeForm::Options direct = options(true);
    // `plain` was passed to ouvrir() by copy, so its callback is still there to be reused.
    direct.onSaveProduit = plain.onSaveProduit;
    ouvrir(direct, 600);
    EXPECT_FALSE(vue<QWidget>("boutonNouveauProduit")->isVisible());
    EXPECT_TRUE(vue<QWidget>("blocStockage")->isVisible());
    capturer(form.get(), QStringLiteral("bon_commande_etroit"));
    // The same form is widened, not reopened: the button must appear through the resize alone.
    form->resize(1150, 800);
    QApplication::processEvents();
    EXPECT_TRUE(vue<QWidget>("boutonNouveauProduit")->isVisible());
}

TEST_F(FormBonCommande, PanierEtPaiement)
{
    ouvrir(options(true), 1150);
    // 2.74 is proposed as 2.7; one line of 1.5.
    auto* table = vue<QTableView>("listeProduits");
    // Selects the product without adding it, to read the proposed price and the name before
    // ajouter() clicks the same row again.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
    EXPECT_EQ(vue<QLineEdit>("saisiePrix")->text(), QStringLiteral("2.7"));
    EXPECT_EQ(vue<QLabel>("produitChoisi")->text(), QStringLiteral("Flag <b>33cl</b>"));
    // The comma is accepted as a decimal separator. No price is passed, so the line keeps the
    // proposed 2.7.
    ajouter(1, QStringLiteral("1,5"));
    ASSERT_EQ(form->etat().lignes().size(), 1);
    EXPECT_EQ(vue<QLabel>("produitChoisi")->text(), QStringLiteral("← Cliquer sur un produit"));
    EXPECT_EQ(vue<QLabel>("piedArticles")->text(), QStringLiteral("1 article à commander"));
    // Articles count lines while units add up quantities, hence 1 article but 1.5 units.
    EXPECT_EQ(vue<QLabel>("piedUnites")->text(), QStringLiteral("1.5 unités au total"));
    EXPECT_EQ(vue<QLabel>("pastillePanier")->text(), QStringLiteral("1"));

    // "Crédit" renames the paid field and keeps its amount.
    ajouter(0, QStringLiteral("10"), QStringLiteral("500"));
    QTest::keyClicks(vue<QLineEdit>("champPaye"), QStringLiteral("3000"));
    // 10 × 500 + 1.5 × 2.7 − 3000 = 2004.05 before formatting: the line counts at the proposed
    // 2.7, not at the catalogue's 2.74.
    EXPECT_EQ(vue<QLabel>("resteValeur")->text(), Formatters::montant(5000 + 2.7 * 1.5 - 3000));
    auto* paiement = vue<QComboBox>("choixPaiement");
    paiement->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice only, not for setCurrentIndex(), so the test
    // sends it itself.
    Q_EMIT paiement->activated(1);
    EXPECT_EQ(form->etat().modePaiement, QStringLiteral("credit"));
    EXPECT_EQ(vue<QLabel>("libellePaye")->text(), QStringLiteral("Avance versée"));
    EXPECT_EQ(vue<QLineEdit>("champPaye")->text(), QStringLiteral("3000"));
    capturer(form.get(), QStringLiteral("bon_commande_avance_versee"));
}

TEST_F(FormBonCommande, BoitesDesLignes)
{
    ouvrir(options(true), 1150);
    activer();
    ajouter(0, QStringLiteral("2"), QStringLiteral("500"));
    ajouter(2, QStringLiteral("1"), QStringLiteral("300"));
    ASSERT_EQ(form->etat().lignes().size(), 2);
    auto* code = vue<QLineEdit>("champCodeBarre");
    EXPECT_TRUE(code->hasFocus()) << "after an add, the barcode field";

    // 1.25 typed and left: shown and sent as typed, never rounded to 1.3.
    QLineEdit* qte = boiteLigne("qteLigne", 0);
    // Both boxes are kept as pointers across the edits that follow, which holds only as long as
    // the rows are not rebuilt.
    QLineEdit* autre = boiteLigne("qteLigne", 1);
    qte->setFocus();
    qte->selectAll();
    QTest::keyClicks(qte, QStringLiteral("1.25"));
    EXPECT_TRUE(qte->hasFocus());
    EXPECT_EQ(boiteLigne("qteLigne", 0), qte) << "the line is not rebuilt while typed in";
    // Moving the focus away ends the edit, as when the user clicks elsewhere.
    code->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(qte->text(), QStringLiteral("1.25"));
    EXPECT_DOUBLE_EQ(form->etat().lignesCommande().at(0).qteCommandee, 1.25);
    // 1.25 × 500 + 300 = 925; a quantity rounded to 1.3 would give 950.
    EXPECT_EQ(vue<QLabel>("totalValeur")->text(), Formatters::montant(1.25 * 500 + 300));

    // A cleared box left shows the quantity again; minus stops at 1.
    autre->setFocus();
    autre->selectAll();
    QTest::keyClick(autre, Qt::Key_Delete);
    code->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(autre->text(), QStringLiteral("1"));
    // The quantity is already 1 here, so the click must change nothing: neither 0 nor a removed
    // line.
    form->findChild<QWidget*>(QStringLiteral("lignePanier1"))->findChild<QToolButton*>(QStringLiteral("boutonMoins"))->click();
    EXPECT_EQ(autre->text(), QStringLiteral("1"));

    // A price box left holding what is not a number shows the line's price again.
    for (const QString& texte : {QStringLiteral("1.2.3"), QStringLiteral("abc")}) {
        // Looked up again for each text, so that the loop does not depend on the row surviving the
        // previous correction.
        QLineEdit* prix = boiteLigne("prixLigne", 1);
        prix->setFocus();
        // setText() places the text even where a validator would refuse the keys, but it does not
        // emit textEdited(), so the signal is sent by hand as if the user had typed.
        prix->setText(texte);
        Q_EMIT prix->textEdited(texte);
        code->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(prix->text(), QStringLiteral("300")) << texte.toStdString();
        EXPECT_DOUBLE_EQ(form->etat().lignes().at(1).prixUnitaire, 300);
    }
    capturer(form.get(), QStringLiteral("bon_commande_lignes"));

    // The trash removes its line at once.
    form->findChild<QWidget*>(QStringLiteral("lignePanier0"))
        ->findChild<QToolButton*>(QStringLiteral("boutonSupprimerLigne"))
        ->click();
    // The remaining line takes number 0, so it is row 1 that disappears, although the trash of row
    // 0 was clicked.
    ATTENDRE(!form->findChild<QWidget*>(QStringLiteral("lignePanier1")));
    EXPECT_EQ(vue<QLabel>("piedArticles")->text(), QStringLiteral("1 article à commander"));
}

// A received order holding one product on two lines: each line's controls act on their own
// line, and a removal leaves the other one as it was.
TEST_F(FormBonCommande, DeuxLignesDUnProduitModifieesAPart)
{
    BonCommandeForm::Options modif = options(true);
    StockAppro appro;
    appro.id = 43;
    appro.fournisseur_id = 7;
    StockApproLigne a;
    a.produit_id = 1;
    a.quantite = 4;
    a.qte_recue = 4;
    a.prix_unitaire = 600;
    // Same product as the first line but another quantity and price: a form that looked lines up
    // by product would change or remove the wrong one.
    StockApproLigne b = a;
    b.quantite = 2;
    b.qte_recue = 2;
    b.prix_unitaire = 700;
    appro.lignes = {a, b};
    modif.commandeAModifier = appro;
    ouvrir(modif, 1150);
    activer();
    ASSERT_EQ(form->etat().lignes().size(), 2);
    auto* code = vue<QLineEdit>("champCodeBarre");

    // Takes the second line from 2 to 3; the value typed next, 5, replaces that 3.
    form->findChild<QWidget*>(QStringLiteral("lignePanier1"))->findChild<QToolButton*>(QStringLiteral("boutonPlus"))->click();
    QLineEdit* qte = boiteLigne("qteLigne", 1);
    EXPECT_EQ(qte->text(), QStringLiteral("3"));
    qte->setFocus();
    qte->selectAll();
    QTest::keyClicks(qte, QStringLiteral("5"));
    code->setFocus();
    QApplication::processEvents();
    QLineEdit* prix = boiteLigne("prixLigne", 1);
    prix->setFocus();
    prix->selectAll();
    QTest::keyClicks(prix, QStringLiteral("750"));
    code->setFocus();
    QApplication::processEvents();
    // Reads the lines in the form in which they are sent, to prove that the edits reach the order
    // and not just the boxes.
    const QList<StockService::LigneCommande> envoyees = form->etat().lignesCommande();
    ASSERT_EQ(envoyees.size(), 2);
    EXPECT_DOUBLE_EQ(envoyees.at(0).qteCommandee, 4);
    EXPECT_DOUBLE_EQ(envoyees.at(0).prixUnitaire, 600);
    EXPECT_DOUBLE_EQ(envoyees.at(1).qteCommandee, 5);
    EXPECT_DOUBLE_EQ(envoyees.at(1).prixUnitaire, 750);
    EXPECT_EQ(boiteLigne("qteLigne", 0)->text(), QStringLiteral("4"));

    form->findChild<QWidget*>(QStringLiteral("lignePanier1"))
        ->findChild<QToolButton*>(QStringLiteral("boutonSupprimerLigne"))
        ->click();
    // Only row 0 is left; the checks below make sure that it is the line of 4 at 600 and not the
    // edited one of 5 at 750.
    ATTENDRE(!form->findChild<QWidget*>(QStringLiteral("lignePanier1")));
    ASSERT_EQ(form->etat().lignes().size(), 1);
    EXPECT_DOUBLE_EQ(form->etat().lignes().at(0).prixUnitaire, 600);
    EXPECT_DOUBLE_EQ(form->etat().lignes().at(0).qte, 4);
}

TEST_F(FormBonCommande, CodeBarre)
{
    ouvrir(options(true), 1150);
    activer();
    auto* code = vue<QLineEdit>("champCodeBarre");
    // Spaces around a code: found, the first of a shared code chosen, the field emptied.
    QTest::keyClicks(code, QStringLiteral("  111 "));
    // Return ends the code, after which the field is emptied for the next one.
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(code->text(), QString());
    ASSERT_TRUE(form->etat().produitSelectionne());
    // Products 1 and 3 both have the code 111; the first in catalogue order wins.
    EXPECT_EQ(form->etat().produitSelectionne()->id, 1);
    EXPECT_TRUE(vue<QLineEdit>("saisieQte")->hasFocus());
    // Unknown: the field empty and focused again, nothing added.
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("999"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(code->text(), QString());
    EXPECT_TRUE(code->hasFocus());
    EXPECT_TRUE(form->etat().lignes().isEmpty());
    // Search: "Aucun produit" when nothing matches.
    QTest::keyClicks(vue<QLineEdit>("champRecherche"), QStringLiteral("zzz"));
    EXPECT_TRUE(vue<QLabel>("aucunProduit")->isVisible());
    EXPECT_FALSE(vue<QTableView>("listeProduits")->isVisible());
}

TEST_F(FormBonCommande, NouveauProduit)
{
    // Atomic, so that the count holds whichever thread the callback runs on.
    std::atomic<int> enregistres = 0;
    BonCommandeForm::Options o = options(true);
    o.onSaveProduit = [&enregistres](const SaisieProduit& s, Suite<IssueSaveProduit> suite) {
        EXPECT_EQ(s.nom, QStringLiteral("Guinness"));
        ++enregistres;
        suite({true, {}});
    };
    // The extra height leaves room for the dialog's full 560; a lower window could reduce it.
    ouvrir(o, 1150, 900);
    vue<QPushButton>("boutonNouveauProduit")->click();
    QDialog* dialogue = nullptr;
    // The assignment is part of the awaited condition, so the lookup is repeated until the dialog
    // exists, and `dialogue` then points to it.
    ATTENDRE((dialogue = form->findChild<QDialog*>(QStringLiteral("dialogueNouveauProduit"))) && dialogue->isVisible());
    auto* boite = dialogue->findChild<QWidget*>(QStringLiteral("nouveauProduit"));
    ASSERT_TRUE(boite);
    // 640 × 560 within the room the window leaves; a click outside keeps it open.
    ATTENDRE_EGAL(boite->parentWidget()->size(), QSize(640, 560));
    QTest::mouseClick(dialogue, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_TRUE(dialogue->isVisible());
    capturer(dialogue, QStringLiteral("bon_commande_nouveau_produit"));
    // The dialog may be deleted as it closes. A QPointer becomes null in that case, so the wait
    // below can test it without touching freed memory.
    QPointer<QDialog> suivi(dialogue);
    boite->findChild<QLineEdit*>(QStringLiteral("champNom"))->setText(QStringLiteral("Guinness"));
    boite->findChild<QPushButton*>(QStringLiteral("boutonValider"))->click();
    ATTENDRE(!suivi || !suivi->isVisible());
    EXPECT_EQ(enregistres, 1);

    // The opener's new catalogue shows at once.
    QList<StockProduit> produits = o.produits;
    produits.append(produitBc(9, QStringLiteral("Guinness"), 800));
    // The save callback only reports success; the new product enters the list through this call,
    // making 3 + 1 = 4 rows.
    form->setProduits(produits);
    EXPECT_EQ(vue<QTableView>("listeProduits")->model()->rowCount(), 4);
}

TEST_F(FormBonCommande, SaisieVerrouilleePendantLaCommande)
{
    // Starts without a permit, so the save callback blocks in acquire() until the test releases
    // it. This keeps the order "in progress" for as long as the checks need.
    QSemaphore retenue;
    std::atomic<int> appels = 0;
    BonCommandeForm::Options o = options(true);
    // Runs off the GUI thread: if it blocked that one, the test could never reach release(). The
    // locals captured by reference must outlive the call.
    o.onEnregistrerDirect = [&](const CommandeDirecte& c, const QString& jeton) -> std::optional<int> {
        EXPECT_FALSE(jeton.isEmpty());
        EXPECT_EQ(c.fournisseurId, 7);
        EXPECT_DOUBLE_EQ(c.montantPaye, 1000);
        ++appels;
        retenue.acquire();
        return 42;
    };
    ouvrir(o, 1150);
    ajouter(0, QStringLiteral("4"), QStringLiteral("500"));
    auto* fournisseur = vue<QComboBox>("choixFournisseur");
    fournisseur->setCurrentIndex(0);
    // The choice must reach the order as supplier 7, which the callback checks; the signal is sent
    // by hand because setCurrentIndex() does not emit it.
    Q_EMIT fournisseur->activated(0);
    QTest::keyClicks(vue<QLineEdit>("champPaye"), QStringLiteral("1000"));
    auto* valider = vue<QToolButton>("boutonValider");
    ASSERT_TRUE(valider->isEnabled());
    // Connected before the click, so that the signal cannot be missed.
    QSignalSpy enregistree(form.get(), &BonCommandeForm::commandeDirecteEnregistree);
    valider->click();
    // From here the callback has been entered and is held, so the locked state can be read without
    // a race.
    ATTENDRE(appels == 1);
    // Every input waits for the answer.
    for (const char* nom : {"choixFournisseur", "champDateCommande", "choixPaiement", "choixStockage", "champPaye",
                            "lignesPanier", "saisieRapide", "champCodeBarre"})
        EXPECT_FALSE(vue<QWidget>(nom)->isEnabled()) << nom;
    EXPECT_FALSE(valider->isEnabled());
    EXPECT_TRUE(vue<QWidget>("anneauValider")->isVisible());
    capturer(form.get(), QStringLiteral("bon_commande_en_cours"));
    // Lets the callback return 42, the number that the signal must then carry.
    retenue.release();
    ATTENDRE(enregistree.count() == 1);
    EXPECT_EQ(enregistree.first().first().toInt(), 42);
    // Recorded: free again and empty for the next order.
    for (const char* nom : {"choixFournisseur", "champPaye", "lignesPanier", "saisieRapide", "champCodeBarre"})
        EXPECT_TRUE(vue<QWidget>(nom)->isEnabled()) << nom;
    EXPECT_TRUE(form->etat().lignes().isEmpty());
    EXPECT_EQ(vue<QLineEdit>("champPaye")->text(), QString());
    EXPECT_EQ(vue<QLabel>("piedArticles")->text(), QStringLiteral("0 article à commander"));
}

TEST_F(FormBonCommande, IssueInconnueVerrouilleJusquAuReessai)
{
    QStringList jetons;
    BonCommandeForm::Options o = options(true);
    // A fixed supplier spares the choice in the combo box, so the order can be validated once it
    // has a line.
    o.fournisseurIdFixe = 8;
    o.onEnregistrerDirect = [&jetons](const CommandeDirecte&, const QString& jeton) -> std::optional<int> {
        jetons << jeton; // off the GUI thread, read once the answer is in
        // The first call fails with an unknown outcome and the second succeeds. The token is noted
        // before the throw, so both attempts are in the list.
        if (jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return 43;
    };
    ouvrir(o, 1150);
    ajouter(0, QStringLiteral("2"), QStringLiteral("500"));
    QSignalSpy enregistree(form.get(), &BonCommandeForm::commandeDirecteEnregistree);
    vue<QToolButton>("boutonValider")->click();
    QDialog* dialogue = nullptr;
    ATTENDRE((dialogue = form->findChild<QDialog*>(QStringLiteral("dialogueIssueInconnue"))) && dialogue->isVisible());
    // The order may be recorded: nothing of it may change until it is retried or given up.
    for (const char* nom : {"champPaye", "lignesPanier", "saisieRapide", "champCodeBarre", "choixPaiement"})
        EXPECT_FALSE(vue<QWidget>(nom)->isEnabled()) << nom;
    EXPECT_EQ(form->etat().lignes().size(), 1);
    capturer(form.get(), QStringLiteral("bon_commande_issue_inconnue"));
    dialogue->findChild<QPushButton*>(QStringLiteral("boutonReessayer"))->click();
    ATTENDRE(enregistree.count() == 1);
    ASSERT_EQ(jetons.size(), 2);
    // An identical token is what lets the receiver recognise an order it may already have
    // recorded, instead of recording it twice.
    EXPECT_EQ(jetons.at(0), jetons.at(1)) << "the retry carries the same token";
    EXPECT_TRUE(vue<QWidget>("lignesPanier")->isEnabled());
    EXPECT_TRUE(form->etat().lignes().isEmpty());
}

// A change of theme reaches every colour the form took when it was built, and those that
// follow its state, the form and its cart kept as they were.
TEST_F(FormBonCommande, SuitLeChangementDeTheme)
{
    BonCommandeForm::Options o = options(true);
    // An empty callback is enough to make the title bar exist; its colour is among those checked.
    o.onFermer = [] {};
    ouvrir(o, 1150);
    ajouter(0, QStringLiteral("3"), QStringLiteral("500"));
    auto* table = vue<QTableView>("listeProduits");
    // Leaves product 3 selected, so that the colours which depend on a selection, the name shown
    // and the row's text, are present during the switches.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 0)).center());
    QApplication::processEvents();
    ASSERT_TRUE(form->etat().produitSelectionne());

    struct Cas {
        bool sombre;
        const char* capture;
    };
    // The form was built in light, so dark comes first; going back to light then proves that the
    // switch works in both directions.
    for (const Cas& c : {Cas{true, "bon_commande_theme_sombre"}, Cas{false, "bon_commande_theme_clair"}}) {
        AppTheme::appliquer(c.sombre);
        QApplication::processEvents();
        const AppTheme& t = c.sombre ? AppTheme::dark() : AppTheme::light();
        const QString accent = t.accentFournisseur.name();
        const QString ancien = (c.sombre ? AppTheme::light() : AppTheme::dark()).accentFournisseur.name();
        // If both themes had the same accent, requiring the new one and excluding the old one
        // could not both succeed.
        ASSERT_NE(accent, ancien);
        for (QWidget* w : {vue<QWidget>("boutonValider"), vue<QWidget>("barreTitre"), vue<QWidget>("boutonAjouter"),
                           vue<QWidget>("produitChoisi"), vue<QWidget>("pastillePanier"),
                           form->findChild<QWidget*>(QStringLiteral("lignePanier0"))->findChild<QWidget*>(QStringLiteral("boutonPlus"))}) {
            // Looks for the new accent and for the absence of the old one, since a style updated
            // in part would contain both.
            EXPECT_TRUE(w->styleSheet().contains(accent)) << c.capture << " " << w->objectName().toStdString();
            EXPECT_FALSE(w->styleSheet().contains(ancien)) << c.capture << " " << w->objectName().toStdString();
        }
        // Row 2 is the selected product, whose text takes the accent of the current theme.
        EXPECT_EQ(table->model()->index(2, 0).data(Qt::ForegroundRole).value<QColor>(), t.accentFournisseur);
        // The field icons are the program's own glyphs, in the theme's muted colour.
        for (const char* nom : {"iconeCodeBarre", "loupeRecherche"}) {
            auto* action = form->findChild<QAction*>(QString::fromLatin1(nom));
            ASSERT_TRUE(action) << nom;
            const QColor couleur = couleurIcone(action->icon());
            // An icon that draws nothing comes back from couleurIcone() with an alpha of 0 and
            // fails here, before its colour is compared.
            EXPECT_EQ(couleur.alpha(), 255) << nom << " is drawn";
            // The differences of the three channels are added together and may reach 6, for
            // instance 2 on each, which leaves room for rounding in the drawing.
            EXPECT_LE(std::abs(couleur.red() - t.texteSecondaire.red()) + std::abs(couleur.green() - t.texteSecondaire.green()) +
                          std::abs(couleur.blue() - t.texteSecondaire.blue()),
                      6)
                << nom << " " << couleur.name().toStdString();
        }
        // Nothing else moved.
        EXPECT_EQ(form->etat().lignes().size(), 1);
        EXPECT_EQ(boiteLigne("qteLigne", 0)->text(), QStringLiteral("3"));
        capturer(form.get(), QString::fromLatin1(c.capture));
    }
}

} // namespace
