/*
 * Drives the stock inventory screens with in-memory inventories and checks what they show and
 * which callbacks they fire. The small builders at the top make shop and warehouse inventories,
 * which go to the entry grouping rules, the tab and its cards, the bottom sheets, the PDF export
 * and the combined count dialog. Actions come back through lambdas or recording doubles, so a test
 * compares ids, file names or saved values instead of reaching a real service. Rises, saves and
 * exports finish later, so those results are awaited before being checked. The rise duration and
 * the document dialogs are shared by the whole process, and a test that replaces one puts it back.
 */
#include "screens/stock/onglets/inventaires_tab.h"
#include "screens/shared/roles_theme.h"

#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/onglets/cartes_inventaire.h"
#include "screens/stock/onglets/commandes_inventaire.h"
#include "screens/stock/onglets/feuilles_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire_combine.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"
#include "screens/stock/sauvegarde_lente.h"
#include "services/peripheriques/transports_impression.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include "support/attente.h"

namespace {

// Without a count the line is "not counted", which is different from a count of 0. A price of 0
// means no price: the detail sheet then shows a dash instead of a value.
StockInventaireLigne ligne(int id, int produit, const QString& nom, double theorique, std::optional<double> compte = {},
                           double prix = 0)
{
    StockInventaireLigne l;
    l.id = id;
    l.produit_id = produit;
    l.produit_nom = nom;
    l.stock_theorique = theorique;
    l.stock_reel = compte;
    l.prix_achat_moyen = prix;
    return l;
}

// The group id links a shop inventory to its warehouse partner; left empty, the inventory stands
// alone. The start date is the same everywhere, and the PDF test finds it again in the file name.
StockInventaire inv(int id, const QString& origine, bool enCours, std::optional<int> groupe = {},
                    QList<StockInventaireLigne> lignes = {})
{
    StockInventaire i;
    i.id = id;
    i.origine_stock = origine;
    i.statut = enCours ? QStringLiteral("en_cours") : QStringLiteral("cloture");
    i.date_debut = QStringLiteral("2024-05-03");
    // Only a closed inventory gets a closing time; the detail sheet prints this one as 04/05/2024
    // 18:30.
    if (!enCours) i.cloture_at = QStringLiteral("2024-05-04 18:30:00");
    i.groupe_id = groupe;
    i.lignes = std::move(lignes);
    return i;
}

const QString B = QStringLiteral("boutique");
const QString M = QStringLiteral("magasin");

// Writes entries as short text so a whole list compares in one line: a pair gives "10+11", shop id
// first, and an entry without a second member gives just its id.
QString forme(const QList<EntreeInventaire>& entrees)
{
    QStringList r;
    for (const EntreeInventaire& e : entrees)
        r << (e.magasin ? QStringLiteral("%1+%2").arg(e.inventaire.id).arg(e.magasin->id) : QString::number(e.inventaire.id));
    return r.join(QLatin1Char(' '));
}

// Dialogs of the documents that record what they were asked to save.
struct DialoguesEnregistres : DialoguesDocument {
    QStringList noms;
    std::optional<QString> erreur;
    void imprimer(QWidget*, const QByteArray&, const QString&, Fin fini) override { fini(std::nullopt); }
    // The name is noted only when the bytes begin like a PDF, and it is noted even when an error
    // is set, because the error is handed back afterwards. A failed write therefore still adds a
    // name to the list.
    void enregistrer(QWidget*, const QByteArray& pdf, const QString& nom, Fin fini) override
    {
        if (pdf.startsWith("%PDF")) noms << nom;
        fini(erreur);
    }
};

// Looks in the whole window, not just under the given widget, and returns an empty string when no
// bar exists, so it can be polled before the message appears.
QString dernierMessage(QWidget* w)
{
    const QList<SnackBar*> barres = w->window()->findChildren<SnackBar*>();
    return barres.isEmpty() ? QString() : barres.last()->texte();
}

} // namespace

TEST(EntreesInventaire, PairesPartoutDansLaListe)
{
    // A pair takes the place of whichever member comes first in the list, yet always puts the shop
    // first: 11, 9, 10 with 10 and 11 grouped gives "10+11 9". A warehouse inventory whose group
    // partner is not in the list stays as a single entry.
    const struct {
        const char* nom;
        QList<StockInventaire> liste;
        QString attendu;
    } cas[] = {
        {"paire côte à côte", {inv(10, B, true, 10), inv(11, M, true, 10)}, QStringLiteral("10+11")},
        {"magasin rencontré d'abord", {inv(11, M, true, 10), inv(10, B, true, 10)}, QStringLiteral("10+11")},
        {"membres séparés", {inv(11, M, false, 10), inv(9, B, true), inv(10, B, false, 10)}, QStringLiteral("10+11 9")},
        {"partenaire non chargé", {inv(12, M, true, 30), inv(9, B, true)}, QStringLiteral("12 9")},
        {"deux inventaires séparés", {inv(5, B, true), inv(6, M, true)}, QStringLiteral("5 6")},
        {"vide", {}, QString()},
    };
    for (const auto& c : cas) EXPECT_EQ(forme(entrees_inventaire::entrees(c.liste)), c.attendu) << c.nom;
}

TEST(EntreesInventaire, CreationBloquee)
{
    // The rows amount to one rule: creation is blocked when a shop inventory is in progress and
    // either the warehouse is not active or a warehouse inventory is in progress too. A warehouse
    // inventory alone never blocks, and closed ones do not count, as the last row shows.
    const struct {
        QList<StockInventaire> liste;
        bool magasinActif, bloquee;
    } cas[] = {
        {{}, false, false},
        {{inv(1, B, true)}, false, true},
        {{inv(1, B, true)}, true, false},
        {{inv(1, M, true)}, false, false},
        {{inv(1, M, true)}, true, false},
        {{inv(1, B, true, 1), inv(2, M, true, 1)}, false, true},
        {{inv(1, B, true, 1), inv(2, M, true, 1)}, true, true},
        {{inv(1, B, false), inv(2, M, true)}, true, false},
    };
    // The rows carry no name, so the index is printed to tell which one failed.
    for (std::size_t i = 0; i < std::size(cas); ++i)
        EXPECT_EQ(entrees_inventaire::creationBloquee(cas[i].liste, cas[i].magasinActif), cas[i].bloquee) << i;
}

TEST(InventairesTab, EtatsVidesHistoriqueEtLargeurs)
{
    // Declared before the tabs because they are stack objects with this window as parent. They
    // must be destroyed first and leave its child list; in the other order the window would try to
    // delete them itself.
    QWidget fenetre;
    fenetre.resize(800, 600);
    fenetre.show();
    int creations = 0;
    ActionsInventaire actions;
    actions.creer = [&] { ++creations; };

    {
        InventairesTab vide({}, true, actions, &fenetre);
        vide.resize(800, 600);
        vide.show();
        EXPECT_EQ(vide.titre()->text(), QStringLiteral("0 en cours"));
        EXPECT_EQ(vide.texteVide()->text(), QStringLiteral("Aucun inventaire"));
        // With nothing closed there is no history button at all, rather than one showing zero.
        EXPECT_EQ(vide.boutonHistorique(), nullptr);
        ASSERT_TRUE(vide.boutonNouvel());
        EXPECT_EQ(vide.boutonNouvel()->text(), QStringLiteral("Nouvel inventaire"));
        vide.findChild<QPushButton*>(QStringLiteral("boutonCreerInventaire"))->click();
        EXPECT_EQ(creations, 1);
        capturer(&vide, QStringLiteral("inventaires_vide"));
    }
    {
        // Three closed inventories make two history entries, since 4 and 5 share group 4 and count
        // as one. The same grouping gives the number in the button text.
        InventairesTab clos({inv(3, B, false), inv(4, M, false, 4), inv(5, B, false, 4)}, true, actions, &fenetre);
        clos.resize(800, 600);
        clos.show();
        EXPECT_EQ(clos.titre()->text(), QStringLiteral("0 en cours"));
        EXPECT_EQ(clos.texteVide()->text(), QStringLiteral("Aucun inventaire en cours"));
        EXPECT_EQ(clos.boutonHistorique()->text(), QStringLiteral("Historique (2)"));
        EXPECT_TRUE(clos.boutonNouvel());
        capturer(&clos, QStringLiteral("inventaires_clos"));
    }
    // Width: 420 px is wide, 419 narrow.
    InventairesTab tab({inv(7, B, true, 7, {ligne(1, 1, QStringLiteral("Bière"), 3, 2)}), inv(8, M, true, 7), inv(2, B, false)},
                       true, actions, &fenetre);
    tab.show();
    EXPECT_TRUE(tab.badge());
    EXPECT_EQ(tab.badge()->text(), QStringLiteral("Inventaire en cours"));
    EXPECT_EQ(tab.titre()->text(), QStringLiteral("1 en cours"));
    for (const auto& [largeur, etroit] : {std::pair{420, false}, std::pair{419, true}}) {
        tab.resize(largeur, 500);
        // Lets pending layout and resize events run, so the texts read below belong to the new
        // width.
        QApplication::processEvents();
        EXPECT_EQ(tab.etroit(), etroit) << largeur;
        EXPECT_EQ(tab.boutonHistorique()->text(), etroit ? QStringLiteral("1") : QStringLiteral("Historique (1)"));
        // Fetched again at each width, so the test does not rely on a card surviving the change of
        // layout.
        CarteInventaire* carte = tab.cartes().value(0);
        ASSERT_TRUE(carte);
        EXPECT_TRUE(carte->bouton(etroit ? QStringLiteral("Saisir") : QStringLiteral("Saisir les quantités")));
        capturer(&tab, QStringLiteral("inventaires_combine_%1").arg(etroit ? QStringLiteral("etroit") : QStringLiteral("large")));
    }
}

TEST(InventairesTab, CartesCompteursEtCommandes)
{
    QList<StockInventaireLigne> b, m;
    // Forty products on each side, with only the first three shop lines counted: the pair must
    // read 3 out of 40 + 40.
    for (int i = 0; i < 40; ++i) {
        b << ligne(100 + i, i, QStringLiteral("P%1").arg(i), 5, i < 3 ? std::optional<double>(4) : std::nullopt);
        m << ligne(200 + i, i, QStringLiteral("P%1").arg(i), 5);
    }
    QList<int> saisis, clotures, annules;
    ActionsInventaire actions;
    actions.saisir = [&](const StockInventaire& i) { saisis << i.id; };
    actions.cloturer = [&](const StockInventaire& i) { clotures << i.id; };
    actions.annuler = [&](const StockInventaire& i) { annules << i.id; };
    QWidget fenetre;
    fenetre.resize(800, 700);
    // The warehouse member is listed before the shop one on purpose: the card still has to send
    // the shop id, 20, to its callbacks. Inventory 30 has no lines and no group, so it gets its
    // own card.
    InventairesTab tab({inv(21, M, true, 20, m), inv(20, B, true, 20, b), inv(30, B, true)}, false, actions, &fenetre);
    tab.resize(800, 700);
    fenetre.show();
    tab.show();
    ASSERT_EQ(tab.cartes().size(), 2);
    CarteInventaire* paire = tab.cartes().at(0);
    EXPECT_EQ(paire->compteur()->text(), QStringLiteral("3/80 articles"));
    EXPECT_EQ(paire->progression()->value(), 3);
    // Three counted lines out of 80 are enough here: closing does not wait for a full count.
    EXPECT_TRUE(paire->bouton(QStringLiteral("Clôturer"))->isEnabled());
    paire->bouton(QStringLiteral("Saisir les quantités"))->click();
    paire->bouton(QStringLiteral("Clôturer"))->click();
    paire->bouton(QStringLiteral("Annuler"))->click();
    // Every command receives the shop member.
    EXPECT_EQ(saisis, QList<int>{20});
    EXPECT_EQ(clotures, QList<int>{20});
    EXPECT_EQ(annules, QList<int>{20});
    // Without lines there is nothing to measure or to close: the counter stays at 0/0, no progress
    // bar is created and the close button is disabled.
    CarteInventaire* sansLigne = tab.cartes().at(1);
    EXPECT_EQ(sansLigne->compteur()->text(), QStringLiteral("0/0 articles"));
    EXPECT_EQ(sansLigne->progression(), nullptr);
    EXPECT_FALSE(sansLigne->bouton(QStringLiteral("Clôturer"))->isEnabled());
    // Warehouse not used and a shop count in progress: blocked.
    EXPECT_TRUE(tab.badge());
    capturer(&tab, QStringLiteral("inventaires_cartes"));
}

// Sheets shown in place at once, for the tests that do not look at their rise.
struct SansMontee {
    SansMontee() { FeuilleBas::setDureeMontee(0); }
    ~SansMontee() { FeuilleBas::setDureeMontee(duree); }
    // Read before the constructor body runs, because member initialisers come first, so it holds
    // the duration in force before it was set to 0. The destructor puts it back even when a failed
    // ASSERT leaves the test early.
    const int duree = FeuilleBas::dureeMontee();
};

TEST(FeuillesInventaire, DetailSimpleTextesEtCouleurs)
{
    SansMontee sansMontee;
    QWidget fenetre;
    fenetre.resize(700, 800);
    fenetre.show();
    // One line per case. Bière: 10.5 - 12 = -1.50, times 500 = -750. Eau: no difference. Jus: +2
    // but no price, so no value. Vin: not counted, so count, difference and value are all dashes.
    StockInventaire i = inv(12, M, false, {},
                            {ligne(1, 1, QStringLiteral("Bière"), 12, 10.5, 500), ligne(2, 2, QStringLiteral("Eau"), 4, 4, 250),
                             ligne(3, 3, QStringLiteral("Jus"), 3, 5, 0), ligne(4, 4, QStringLiteral("Vin"), 6, std::nullopt, 900)});
    FeuilleBas* feuille = feuilles_inventaire::voirDetail(&fenetre, i);
    EXPECT_NEAR(feuille->panneau()->height(), 800 * 0.75, 1);
    // Fractions are clamped between 0.4 and 0.95 rather than refused. The sheet is then put back
    // to its opening share of 0.75, so the later checks see it at its usual size.
    feuille->setFraction(0.1);
    EXPECT_DOUBLE_EQ(feuille->fraction(), 0.4);
    feuille->setFraction(1);
    EXPECT_DOUBLE_EQ(feuille->fraction(), 0.95);
    feuille->setFraction(0.75);
    auto* table = feuille->findChild<QTableView*>(QStringLiteral("tableDetail"));
    ASSERT_TRUE(table);
    const QAbstractItemModel* m = table->model();
    // Columns run product, system stock, count, difference, value. The price is not a column: it
    // is read from the product cell through its own role.
    const auto t = [&](int r, int c) { return m->index(r, c).data().toString(); };
    const auto couleur = [&](int r, int c) { return m->index(r, c).data(Qt::ForegroundRole).value<QColor>(); };
    // Whole numbers are shown without decimals and the others with two, so 12 stays "12" while
    // 10.5 becomes "10.50".
    EXPECT_EQ(t(0, 1), QStringLiteral("12"));
    EXPECT_EQ(t(0, 2), QStringLiteral("10.50"));
    EXPECT_EQ(t(0, 3), QStringLiteral("-1.50"));
    EXPECT_EQ(t(0, 4), QStringLiteral("-750"));
    EXPECT_EQ(couleur(0, 3), roleCouleur(RoleCouleur::danger).texte);
    EXPECT_EQ(m->index(0, 0).data(ModeleDetailInventaire::PrixRole).toString(), QStringLiteral("500 FCFA/u"));
    // A zero difference keeps a plus sign and takes the success colour: a line that matches is a
    // good result, not a neutral one.
    EXPECT_EQ(t(1, 3), QStringLiteral("+0"));
    EXPECT_EQ(t(1, 4), QStringLiteral("+0"));
    EXPECT_EQ(couleur(1, 4), roleCouleur(RoleCouleur::succes).texte);
    EXPECT_EQ(t(2, 3), QStringLiteral("+2"));
    EXPECT_EQ(t(2, 4), QStringLiteral("—")); // no price
    EXPECT_TRUE(m->index(2, 0).data(ModeleDetailInventaire::PrixRole).toString().isEmpty());
    EXPECT_EQ(couleur(2, 3), roleCouleur(RoleCouleur::attention).texte);
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(t(3, c), QStringLiteral("—")) << c; // not counted
    // An uncounted line has no difference to judge, so that cell takes the same colour as the
    // count cell next to it instead of one of the three status colours.
    EXPECT_EQ(couleur(3, 3), couleur(3, 2));
    // Gathers the text of every label, so the checks below hold wherever the sheet places its
    // heading, closing time and article count.
    const QStringList textes = [&] {
        QStringList r;
        for (QLabel* l : feuille->findChildren<QLabel*>()) r << l->text();
        return r;
    }();
    EXPECT_TRUE(textes.contains(QStringLiteral("Inventaire N°12 — Magasin")));
    EXPECT_TRUE(textes.contains(QStringLiteral("Clôturé le 04/05/2024 18:30")));
    EXPECT_TRUE(textes.contains(QStringLiteral("4 article(s)")));
    // Each column title fits its fixed width; the dividers run under the product column too.
    QCoreApplication::processEvents();
    QHeaderView* tete = table->horizontalHeader();
    // Titles are measured in bold, the wider form, and line by line because a title may contain a
    // line break. The 4 px leave a little room around the text.
    QFont gras = tete->font();
    gras.setBold(true);
    for (int c = 1; c < m->columnCount(); ++c)
        for (const QString& ligneTitre : m->headerData(c, Qt::Horizontal).toString().split(QLatin1Char('\n')))
            EXPECT_LE(QFontMetrics(gras).horizontalAdvance(ligneTitre) + 4, tete->sectionSize(c)) << ligneTitre.toStdString();
    // Compares painted pixels: the bottom row of the product cell must have the same colour as
    // that of the next column, and differ from the pixel 3 px higher, which is plain background.
    // That proves a divider is drawn there.
    const QImage image = table->viewport()->grab().toImage();
    const QRect produit = table->visualRect(m->index(0, 0));
    const QRect sys = table->visualRect(m->index(0, 1));
    EXPECT_EQ(image.pixelColor(produit.center().x(), produit.bottom()), image.pixelColor(sys.center().x(), sys.bottom()));
    EXPECT_NE(image.pixelColor(produit.center().x(), produit.bottom()), image.pixelColor(produit.center().x(), produit.bottom() - 3));
    capturer(&fenetre, QStringLiteral("feuille_detail"));
    // A click outside the panel closes the sheet.
    QPointer<FeuilleBas> garde(feuille);
    QTest::mouseClick(feuille, Qt::LeftButton, {}, QPoint(10, 10));
    ATTENDRE(!garde);
}

TEST(FeuillesInventaire, DetailCombineEtHistorique)
{
    SansMontee sansMontee;
    QWidget fenetre;
    fenetre.resize(700, 800);
    fenetre.show();
    // Lines are matched by product, not by line id: products 1 and 3 exist on both sides and give
    // two rows, while product 2 is in the shop only and is left out. The row takes the shop's
    // product name.
    const StockInventaire b = inv(20, B, false, 20,
                                  {ligne(1, 1, QStringLiteral("Bière boutique"), 10, 9), ligne(2, 2, QStringLiteral("Seule"), 1, 1),
                                   ligne(3, 3, QStringLiteral("Eau"), 5)});
    const StockInventaire m =
        inv(21, M, false, 20, {ligne(11, 1, QStringLiteral("Bière magasin"), 24, 25.5), ligne(13, 3, QStringLiteral("Eau"), 6, 6)});
    FeuilleBas* detail = feuilles_inventaire::voirDetailCombine(&fenetre, b, m);
    auto* liste = detail->findChild<QListView*>();
    ASSERT_TRUE(liste);
    const QAbstractItemModel* modele = liste->model();
    ASSERT_EQ(modele->rowCount(), 2);
    EXPECT_EQ(modele->index(0, 0).data().toString(), QStringLiteral("Bière boutique"));
    EXPECT_EQ(modele->index(0, 0).data(ModeleDetailCombine::EcartBRole).toString(), QStringLiteral("-1"));
    EXPECT_EQ(modele->index(0, 0).data(ModeleDetailCombine::CompteMRole).toString(), QStringLiteral("Compté 25.50"));
    // One side may be uncounted while the other has a count: the shop shows a dash for Eau and the
    // row is kept.
    EXPECT_EQ(modele->index(1, 0).data(ModeleDetailCombine::CompteBRole).toString(), QStringLiteral("Compté —"));
    EXPECT_EQ(modele->index(1, 0).data(ModeleDetailCombine::SystemeMRole).toString(), QStringLiteral("Sys. 6"));
    bool compte = false;
    for (QLabel* l : detail->findChildren<QLabel*>()) compte |= l->text() == QStringLiteral("2 article(s)");
    EXPECT_TRUE(compte);
    capturer(&fenetre, QStringLiteral("feuille_detail_combine"));
    detail->close();

    FeuilleBas* vide = feuilles_inventaire::voirHistorique(&fenetre, {}, {});
    bool texte = false;
    for (QLabel* l : vide->findChildren<QLabel*>()) texte |= l->text() == QStringLiteral("Aucun inventaire clôturé");
    EXPECT_TRUE(texte);
    vide->close();

    // The history stays under a detail opened from one of its cards.
    FeuilleBas* historique = feuilles_inventaire::voirHistorique(&fenetre, entrees_inventaire::entrees({b, m, inv(9, B, false)}), {});
    const QList<CarteInventaire*> cartes = historique->findChildren<CarteInventaire*>();
    ASSERT_EQ(cartes.size(), 2);
    EXPECT_NEAR(historique->panneau()->height(), 800 * 0.85, 1);
    capturer(&fenetre, QStringLiteral("feuille_historique"));
    cartes.at(0)->bouton(QStringLiteral("Détail"))->click();
    QPointer<FeuilleBas> garde(historique);
    QApplication::processEvents();
    EXPECT_TRUE(garde && garde->isVisible());
    int visibles = 0;
    // Counts visible sheets only, because the two closed earlier may still be children of the
    // window until they are deleted. The history and the new detail make 2.
    for (FeuilleBas* f : fenetre.findChildren<FeuilleBas*>()) visibles += f->isVisible();
    EXPECT_EQ(visibles, 2);
    capturer(&fenetre, QStringLiteral("feuille_detail_sur_historique"));
}

// The panel rises from the bottom of the window and ends at its share of the height; Escape, a
// click outside, a resize or a second sheet during the rise break nothing.
TEST(FeuillesInventaire, MonteeDepuisLeBas)
{
    // The steps below need a real rise. It also fails if an earlier test left the shared duration
    // at 0.
    ASSERT_GT(FeuilleBas::dureeMontee(), 0);
    QWidget fenetre;
    fenetre.resize(700, 800);
    fenetre.show();
    const StockInventaire i = inv(12, B, false, {}, {ligne(1, 1, QStringLiteral("Bière"), 12, 10.5, 500)});
    FeuilleBas* detail = feuilles_inventaire::voirDetail(&fenetre, i);
    EXPECT_TRUE(detail->monteeEnCours());
    // The panel already has its final height, 0.75 of 800 = 600, and only its position moves: from
    // y = 800, hidden under the window edge, to y = 200.
    EXPECT_EQ(detail->panneau()->geometry(), QRect(0, 800, 700, 600)); // just below the window
    EXPECT_EQ(detail->geometrieFinale(), QRect(0, 200, 700, 600));
    QList<int> hauts;
    struct Suivi : QObject {
        QList<int>* hauts;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // Returning false lets the panel handle its own event, so watching does not alter the
            // rise.
            if (e->type() == QEvent::Move) *hauts << static_cast<QWidget*>(o)->y();
            return false;
        }
    } suivi;
    suivi.hauts = &hauts;
    detail->panneau()->installEventFilter(&suivi);
    ATTENDRE(!detail->monteeEnCours());
    EXPECT_EQ(detail->panneau()->geometry(), QRect(0, 200, 700, 600));
    ASSERT_FALSE(hauts.isEmpty());
    // Sorted when read backwards means y never grew over time. Equal neighbours are accepted, so a
    // step that does not move the panel does no harm.
    EXPECT_TRUE(std::is_sorted(hauts.rbegin(), hauts.rend())) << "the panel only goes up";
    EXPECT_EQ(hauts.last(), 200);
    capturer(&fenetre, QStringLiteral("feuille_montee_finie"));
    detail->close();

    // Escape, or a click above the rising panel, closes the sheet at once.
    QPointer<FeuilleBas> parEchap(feuilles_inventaire::voirDetail(&fenetre, i));
    // Checked before the key press, otherwise the test could pass on a sheet that had already
    // finished rising.
    ASSERT_TRUE(parEchap->monteeEnCours());
    QTest::keyClick(parEchap, Qt::Key_Escape);
    ATTENDRE(!parEchap);
    QPointer<FeuilleBas> parClic(feuilles_inventaire::voirDetail(&fenetre, i));
    QTest::mouseClick(parClic, Qt::LeftButton, {}, QPoint(10, 10));
    ATTENDRE(!parClic);

    // A detail opened over a history still rising: both end in place, the detail on top; a
    // window resized meanwhile moves where they end.
    FeuilleBas* historique = feuilles_inventaire::voirHistorique(&fenetre, entrees_inventaire::entrees({inv(9, B, false)}), {});
    FeuilleBas* dessus = feuilles_inventaire::voirDetail(&fenetre, i);
    EXPECT_TRUE(historique->monteeEnCours() && dessus->monteeEnCours());
    // The end position is worked out again from the new window: the history takes 0.85 of 1000 =
    // 850 from y = 150, the detail 0.75 = 750 from y = 250, both at the new width of 600.
    fenetre.resize(600, 1000);
    ATTENDRE(!historique->monteeEnCours() && !dessus->monteeEnCours());
    EXPECT_EQ(historique->panneau()->geometry(), QRect(0, 150, 600, 850));
    EXPECT_EQ(dessus->panneau()->geometry(), QRect(0, 250, 600, 750));
    // This point lies inside both panels, so the widget found there tells which sheet is on top:
    // it must be the detail or one of its children.
    QWidget* sousLePointeur = fenetre.childAt(300, 600);
    EXPECT_TRUE(sousLePointeur && (sousLePointeur == dessus || dessus->isAncestorOf(sousLePointeur)));
    capturer(&fenetre, QStringLiteral("feuille_detail_sur_historique_montee"));

    // Finished at once on demand.
    FeuilleBas* troisieme = feuilles_inventaire::voirDetail(&fenetre, i);
    troisieme->terminerMontee();
    EXPECT_FALSE(troisieme->monteeEnCours());
    EXPECT_EQ(troisieme->panneau()->geometry(), QRect(0, 250, 600, 750));
}

// The header drags the panel between its minimum and maximum; let go below the minimum, the
// sheet closes. The wheel over the list raises the panel to its maximum before the list
// scrolls, and lowers it once the list is back at its top.
TEST(FeuillesInventaire, GlisserEtMolette)
{
    SansMontee sansMontee;
    QWidget fenetre;
    fenetre.resize(700, 800);
    fenetre.show();
    // Sixty lines overflow the table even when the panel is at its maximum, which the wheel checks
    // need.
    QList<StockInventaireLigne> lignes;
    for (int k = 1; k <= 60; ++k) lignes << ligne(k, k, QStringLiteral("Produit %1").arg(k), 5, 5, 100);
    QPointer<FeuilleBas> feuille(feuilles_inventaire::voirDetail(&fenetre, inv(12, B, false, {}, lignes)));
    auto* poignee = feuille->findChild<QWidget*>(QStringLiteral("poigneeFeuille"));
    ASSERT_TRUE(poignee);
    // Events in the sheet's coordinates, sent to the handle as the pointer would.
    const auto souris = [&](QEvent::Type type, int y) {
        const QPoint local = poignee->mapFrom(feuille, QPoint(20, y));
        QMouseEvent e(type, local, poignee->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(poignee, &e);
    };
    const int prise = poignee->mapTo(feuille, QPoint(0, 0)).y(); // about 200 + the header's margin
    souris(QEvent::MouseButtonPress, prise);
    souris(QEvent::MouseMove, prise - 100); // 100 px higher
    // 100 px out of 800 add 0.125 to the opening 0.75.
    EXPECT_NEAR(feuille->fraction(), 0.875, 0.002);
    souris(QEvent::MouseMove, prise - 400); // above the maximum
    EXPECT_DOUBLE_EQ(feuille->fraction(), 0.95);
    // 300 px down would make 0.375. The fraction stops at 0.4, but the panel itself keeps
    // following the pointer, so its top goes past 480, where the minimum would put it.
    souris(QEvent::MouseMove, prise + 300); // below the minimum: the panel follows, still open
    EXPECT_DOUBLE_EQ(feuille->fraction(), 0.4);
    EXPECT_GT(feuille->panneau()->y(), 800 - 0.4 * 800);
    souris(QEvent::MouseMove, prise + 100); // back within: let go, it stays
    souris(QEvent::MouseButtonRelease, prise + 100);
    ASSERT_TRUE(feuille);
    // Measured from where the drag began, not from the last move: 0.75 - 100 / 800 = 0.625,
    // despite the detours above and below the limits.
    EXPECT_NEAR(feuille->fraction(), 0.625, 0.002);
    EXPECT_EQ(feuille->panneau()->geometry(), feuille->geometrieFinale());

    // The wheel: the panel first, then the list; back up, the list first, then the panel.
    auto* table = feuille->findChild<QTableView*>(QStringLiteral("tableDetail"));
    ASSERT_TRUE(table);
    // Sent straight to the viewport, where a wheel event over the list arrives. An angle of -120
    // is one notch down, and one notch moves the panel by 60 px.
    const auto molette = [&](int angle) {
        const QPointF pos(100, 100);
        QWheelEvent e(pos, table->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &e);
    };
    QScrollBar* barre = table->verticalScrollBar();
    ASSERT_GT(barre->maximum(), 0);
    molette(-120);
    EXPECT_NEAR(feuille->fraction(), 0.625 + 60.0 / 800, 0.002);
    EXPECT_EQ(barre->value(), 0);
    // From 0.70, 200 px remain up to 0.95, so four of these six notches bring the panel to its
    // maximum and the others scroll the list.
    for (int k = 0; k < 6; ++k) molette(-120);
    EXPECT_DOUBLE_EQ(feuille->fraction(), 0.95);
    EXPECT_GT(barre->value(), 0);
    const double enHaut = feuille->fraction();
    // Scrolls back to the top while the panel must stay where it is. The limit of 200 ends the
    // loop if the list never gets there.
    for (int k = 0; k < 200 && barre->value() > 0; ++k) molette(120);
    EXPECT_EQ(barre->value(), 0);
    EXPECT_DOUBLE_EQ(feuille->fraction(), enHaut);
    molette(120);
    EXPECT_NEAR(feuille->fraction(), 0.95 - 60.0 / 800, 0.002);
    // Twenty notches ask for 1200 px, far more than the 380 px left above the minimum, so the
    // clamp is reached for certain.
    for (int k = 0; k < 20; ++k) molette(120);
    EXPECT_DOUBLE_EQ(feuille->fraction(), 0.4); // the wheel never closes it
    ASSERT_TRUE(feuille);

    // Dragged below the minimum and let go there: closed.
    const int haut = poignee->mapTo(feuille, QPoint(0, 0)).y();
    souris(QEvent::MouseButtonPress, haut);
    souris(QEvent::MouseMove, haut + 150);
    souris(QEvent::MouseButtonRelease, haut + 150);
    ATTENDRE(!feuille);
}

TEST(FeuillesInventaire, PdfPartageSousSonNomOuMessageDEchec)
{
    // The test keeps its own share of the double, to read the names and to change the error after
    // handing it over.
    auto dialogues = std::make_shared<DialoguesEnregistres>();
    composerDialoguesDocument(dialogues);
    QWidget fenetre;
    fenetre.resize(700, 800);
    fenetre.show();
    auto* carte = new QWidget(&fenetre);
    const StockInventaire i = inv(12, B, false, {}, {ligne(1, 1, QStringLiteral("Bière"), 3, 2, 100)});
    bool configLue = false;
    // The configuration is passed as a function; the flag proves that the export called it. The
    // name expected below is built from the inventory id and its start date.
    feuilles_inventaire::exporterPdf(carte, i, [&] {
        configLue = true;
        return ConfigCave::vide();
    });
    ATTENDRE_EGAL(dialogues->noms, QStringList{QStringLiteral("inventaire_12_2024-05-03.pdf")});
    EXPECT_TRUE(configLue);

    // A failed write, then a start date too short for the file name: the same message.
    dialogues->erreur = QStringLiteral("Disque plein");
    feuilles_inventaire::exporterPdfCombine(carte, i, inv(13, M, false, {}, {ligne(2, 1, QStringLiteral("Bière"), 1, 1)}), {});
    ATTENDRE_EGAL(dernierMessage(carte), QStringLiteral("Erreur lors de la génération du PDF"));
    StockInventaire court = i;
    court.date_debut = QStringLiteral("2024");
    dialogues->erreur.reset();
    // Both failures show the same text, so a bar left in the window could satisfy the next wait by
    // itself. It is deleted at once, which also removes it from the window's children.
    SnackBar* avant = fenetre.findChildren<SnackBar*>().value(0);
    if (avant) delete avant;
    feuilles_inventaire::exporterPdf(carte, court, {});
    ATTENDRE_EGAL(dernierMessage(carte), QStringLiteral("Erreur lors de la génération du PDF"));
    // One name from the first export and one from the refused write. The export with the short
    // date stopped before asking for a save, so it adds none.
    EXPECT_EQ(dialogues->noms.size(), 2);
    // Withdraws the recording dialogs, which would otherwise stay in place for the tests that
    // follow.
    composerDialoguesDocument(nullptr);
}

// --- the combined count entry -----------------------------------------------------------------

namespace {

// The shelf has one field per side: etage for the shop and etage_magasin for the warehouse. The
// dialog reads each from that side's own line.
StockInventaireLigne ligneEtage(int id, int produit, const QString& nom, double theorique, const QString& categorie,
                                const QString& etage, const QString& etageMagasin, std::optional<double> compte = {})
{
    StockInventaireLigne l = ligne(id, produit, nom, theorique, compte);
    l.categorie = categorie;
    l.etage = etage;
    l.etage_magasin = etageMagasin;
    return l;
}

// Product 9 has no warehouse line, so it never becomes a row, yet it still counts in the shop
// total of 4. Eau starts counted at 2.25, and the lower-case "bière" shows how names are ordered.
StockInventaire boutiqueCombine()
{
    return inv(20, B, true, 20,
               {ligneEtage(1, 1, QStringLiteral("bière"), 10, QStringLiteral("Bières"), QStringLiteral("B2"), {}),
                ligneEtage(2, 2, QStringLiteral("Eau"), 5, QStringLiteral("Eaux"), QStringLiteral("A1"), {}, 2.25),
                ligneEtage(3, 3, QStringLiteral("Jus"), 4, QStringLiteral("Jus"), QStringLiteral("C3"), {}),
                ligneEtage(4, 9, QStringLiteral("Seulement boutique"), 1, {}, {}, {})});
}

StockInventaire magasinCombine()
{
    return inv(21, M, true, 20,
               {ligneEtage(11, 1, QStringLiteral("bière"), 24, {}, {}, QStringLiteral("M9")),
                ligneEtage(12, 2, QStringLiteral("Eau"), 12, {}, {}, QStringLiteral("M1")),
                ligneEtage(13, 3, QStringLiteral("Jus"), 6, {}, {}, QStringLiteral("Z7"))});
}

// Product names in the order the model currently shows them, after filter and sort.
QStringList noms(const ModeleSaisieCombine& m)
{
    QStringList r;
    for (int i = 0; i < m.rowCount(); ++i) r << m.ligneB(i).produit_nom;
    return r;
}

} // namespace

TEST(SaisieInventaireCombine, PairesFiltresTrisEtInterrupteursDEtage)
{
    QWidget fenetre;
    fenetre.resize(1000, 800);
    fenetre.show();
    SaisieInventaireCombine d(boutiqueCombine(), magasinCombine(), true, true, {}, {}, &fenetre);
    ModeleSaisieCombine* m = d.modele();
    // The starting order is by name with capitals before small letters, so "bière" comes last.
    EXPECT_EQ(noms(*m), (QStringList{QStringLiteral("Eau"), QStringLiteral("Jus"), QStringLiteral("bière")}));
    // Texts are looked up by line id, not by row. A stored count of 2.25 is offered with one
    // decimal, "2.3".
    EXPECT_EQ(m->texte(2), QStringLiteral("2.3"));
    EXPECT_EQ(d.progressionBoutique()->text(), QStringLiteral("Boutique : 1/4 saisi(s)"));
    EXPECT_EQ(d.progressionMagasin()->text(), QStringLiteral("Magasin : 0/3 saisi(s)"));
    // The shelf filter looks at the shop shelf or the warehouse shelf; the order at the shop shelf.
    d.filtreEtage()->setText(QStringLiteral("m9"));
    EXPECT_EQ(noms(*m), QStringList{QStringLiteral("bière")});
    d.filtreEtage()->setText(QStringLiteral("c3"));
    EXPECT_EQ(noms(*m), QStringList{QStringLiteral("Jus")});
    d.filtreEtage()->setText(QStringLiteral("introuvable"));
    // The dialog itself was never shown, so isVisible would be false in every case; isVisibleTo
    // tells whether the message would appear with it.
    EXPECT_TRUE(d.vide()->isVisibleTo(&d));
    d.filtreEtage()->clear();
    m->setTri(QStringLiteral("etage"));
    EXPECT_EQ(noms(*m), (QStringList{QStringLiteral("Eau"), QStringLiteral("bière"), QStringLiteral("Jus")}));

    // The shelf field appears when either side uses shelves, because it searches both. The third
    // sort chip depends on the shop alone, since the shelf order follows the shop shelf.
    const struct {
        bool boutique, magasin, champ, chip;
    } cas[] = {{false, false, false, false}, {false, true, true, false}, {true, false, true, true}, {true, true, true, true}};
    for (const auto& c : cas) {
        SaisieInventaireCombine e(boutiqueCombine(), magasinCombine(), c.boutique, c.magasin, {}, {}, &fenetre);
        EXPECT_EQ(e.filtreEtage() != nullptr, c.champ) << c.boutique << c.magasin;
        EXPECT_EQ(e.chips()->buttons().size(), c.chip ? 3 : 2) << c.boutique << c.magasin;
    }
}

TEST(SaisieInventaireCombine, ChaqueCoteEnregistreSeulEtLargeursDeFenetre)
{
    QWidget fenetre;
    fenetre.resize(1000, 800);
    fenetre.show();
    // Each save stays pending until the light of its line is released, so the test chooses the
    // order in which the answers arrive.
    SauvegardeLente lente;
    lente.reponses[13] = std::nullopt; // refused
    int fermetures = 0;
    auto* d = new SaisieInventaireCombine(boutiqueCombine(), magasinCombine(), true, true, lente.fonction(),
                                          [&] { ++fermetures; }, &fenetre);
    d->show();
    ModeleSaisieCombine* m = d->modele();
    const int rangeeBiere = int(noms(*m).indexOf(QStringLiteral("bière")));
    m->setTexte(1, QStringLiteral("9,5"));
    m->setTexte(11, QStringLiteral("25"));
    m->setTexte(13, QStringLiteral("6"));
    m->setTexte(3, QStringLiteral("abc"));
    d->saveLigne(3); // not a number: nothing
    d->saveLigne(1);
    d->saveLigne(11);
    d->saveLigne(13);
    EXPECT_FALSE(m->enregistrement(3));
    EXPECT_TRUE(m->enregistrement(1) && m->enregistrement(11) && m->enregistrement(13));
    capturer(d, QStringLiteral("saisie_combine_enregistrements"));

    lente.feu(1)->release(); // the shop side of the beer alone: row not green, shop progress only
    ATTENDRE(!m->enregistrement(1));
    EXPECT_EQ(m->ligneB(rangeeBiere).stock_reel, 9.5);
    // The row gets its background only when both sides are counted. Here the warehouse save is
    // still pending, so the role gives nothing.
    EXPECT_FALSE(m->index(rangeeBiere, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(d->progressionBoutique()->text(), QStringLiteral("Boutique : 2/4 saisi(s)"));
    EXPECT_EQ(d->progressionMagasin()->text(), QStringLiteral("Magasin : 0/3 saisi(s)"));
    lente.feu(13)->release(); // refused: mark cleared, text kept
    ATTENDRE(!m->enregistrement(13));
    // The typed text survives a refusal, so the user can try again without entering it anew.
    EXPECT_EQ(m->texte(13), QStringLiteral("6"));
    lente.feu(11)->release();
    ATTENDRE(!m->enregistrement(11));
    EXPECT_TRUE(m->index(rangeeBiere, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(d->progressionMagasin()->text(), QStringLiteral("Magasin : 1/3 saisi(s)"));
    capturer(d, QStringLiteral("saisie_combine_compte"));

    m->setTexte(12, QStringLiteral("3"));
    d->saveLigne(12);
    d->reject();
    EXPECT_EQ(fermetures, 1);
    lente.feu(12)->release(); // ends after closing: nothing changes
    QTest::qWait(100);
    EXPECT_TRUE(m->enregistrement(12));
    // Deleted only now, because the model read just above belongs to a dialog that must still
    // exist after being closed.
    delete d;

    // 780 px window (732 available): narrow here; 808 (760 available): wide.
    for (const auto& [largeur, etroit] : {std::pair{807, true}, std::pair{808, false}, std::pair{780, true}}) {
        QWidget f;
        f.resize(largeur, 700);
        SaisieInventaireCombine e(boutiqueCombine(), magasinCombine(), true, true, {}, {}, &f);
        e.show();
        EXPECT_EQ(e.estEtroit(), etroit) << largeur;
        // Narrow: the cards in place of the table.
        EXPECT_EQ(e.cartes()->isVisible(), etroit) << largeur;
        EXPECT_EQ(e.vue()->isVisible(), !etroit) << largeur;
        if (largeur == 780) capturer(&e, QStringLiteral("saisie_combine_780"));
        // These two pictures are named after the available width, not the window width.
        if (largeur == 807) capturer(&e, QStringLiteral("saisie_combine_759"));
        if (largeur == 808) capturer(&e, QStringLiteral("saisie_combine_760"));
    }
}

TEST(SaisieInventaireCombine, CartesEtroitesChaqueChampEnregistreSaLigne)
{
    QWidget fenetre;
    fenetre.resize(807, 700);
    fenetre.show();
    SauvegardeLente lente;
    SaisieInventaireCombine d(boutiqueCombine(), magasinCombine(), true, true, lente.fonction(), {}, &fenetre);
    d.show();
    ASSERT_TRUE(d.estEtroit());
    ModeleSaisieCombine* m = d.modele();
    QListView* cartes = d.cartes();
    QWidget* zone = cartes->viewport();
    const int rangee = int(noms(*m).indexOf(QStringLiteral("bière")));
    const QModelIndex carte = m->index(rangee, ModeleSaisieCombine::Carte);
    const QRect r = cartes->visualRect(carte);
    ASSERT_TRUE(r.isValid());
    EXPECT_GT(r.height(), 120); // name, then both stocks with their fields

    // A click on the lower half opens the card's fields with the warehouse one focused.
    QTest::mouseClick(zone, Qt::LeftButton, {}, QPoint(r.right() - 20, r.bottom() - 12));
    auto* champB = zone->findChild<SaisieChamp*>(QStringLiteral("champBoutique"));
    auto* champM = zone->findChild<SaisieChamp*>(QStringLiteral("champMagasin"));
    ASSERT_TRUE(champB && champM);
    EXPECT_EQ(d.focusWidget(), champM->champ());
    EXPECT_GT(champM->geometry().top(), champB->geometry().bottom()); // the warehouse under the shop
    QTest::keyClicks(champM->champ(), QStringLiteral("2a5,5")); // the letter is refused
    EXPECT_EQ(champM->champ()->text(), QStringLiteral("25,5"));
    // Noted while the fields are open, because they disappear after the save. The painted card has
    // its check at the same place, so this point is used again for a click without any field
    // there.
    const QPoint checkBoutique = champB->mapTo(zone, champB->bouton()->geometry().center());
    champM->bouton()->click();
    // Only the warehouse line is saved; the fields give way to the painted card and its mark.
    ATTENDRE_EGAL(lente.appels.size(), 1);
    EXPECT_EQ(lente.appels.first(), qMakePair(11, 25.5));
    EXPECT_TRUE(m->enregistrement(11));
    EXPECT_FALSE(m->enregistrement(1));
    // Accepts fields that are deleted as well as fields that are only hidden: what matters is that
    // they no longer cover the painted card.
    ATTENDRE(zone->findChildren<SaisieChamp*>().isEmpty() || !zone->findChild<SaisieChamp*>()->isVisible());

    // The shop side's painted check saves the shop line with the text kept for it.
    m->setTexte(1, QStringLiteral("9"));
    QTest::mouseClick(zone, Qt::LeftButton, {}, checkBoutique);
    ATTENDRE_EGAL(lente.appels.size(), 2);
    EXPECT_EQ(lente.appels.last(), qMakePair(1, 9.0));
    capturer(&d, QStringLiteral("saisie_combine_cartes_enregistrements"));

    lente.feu(11)->release();
    ATTENDRE(!m->enregistrement(11));
    EXPECT_FALSE(carte.data(Qt::BackgroundRole).isValid()); // one side counted: no green
    EXPECT_EQ(d.progressionMagasin()->text(), QStringLiteral("Magasin : 1/3 saisi(s)"));
    lente.feu(1)->release();
    ATTENDRE(!m->enregistrement(1));
    EXPECT_TRUE(carte.data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(d.progressionBoutique()->text(), QStringLiteral("Boutique : 2/4 saisi(s)"));
    capturer(&d, QStringLiteral("saisie_combine_cartes_comptees"));
}
