#include "screens/shared/page_liste.h"

#include "core/utils/pool_attente.h"
#include "screens/shared/champ_date.h"
#include "screens/ecrans_support.h"
#include "support/attente.h"
#include "support/defauts_releves.h"

#include <QLabel>
#include <QListView>
#include <QSemaphore>
#include <QStringListModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A list page with a table, cards and its empty text, in a window of the given width.
struct FixturePage {
    QWidget fenetre;
    PageListe* page = new PageListe(&fenetre);
    QStringListModel modele{QStringList{QStringLiteral("Awa"), QStringLiteral("Koffi")}};
    QTableView* table = new QTableView(page);
    QListView* cartes = new QListView(page);
    QLabel* vide = nullptr;

    FixturePage()
    {
        table->setObjectName(QStringLiteral("table"));
        cartes->setObjectName(QStringLiteral("cartes"));
        table->setModel(&modele);
        cartes->setModel(&modele);
        page->setTable(table);
        page->setCartes(cartes);
        vide = page->setTexteVide(QStringLiteral("Aucune vente sur cette période"), QStringLiteral("aucuneVente"));
        page->setGeometry(0, 0, 600, 300);
        fenetre.resize(600, 300);
        fenetre.show();
    }
};

// The one view shown for each state: the wait over everything, the empty text over both
// views, the cards only when narrow; a page without cards keeps its table when narrow.
TEST(PageListe, LaVueSuitLEtat)
{
    FixturePage f;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.fenetre));
    EXPECT_EQ(f.page->currentWidget(), f.vide); // nothing listed yet
    EXPECT_TRUE(f.vide->isVisible());
    EXPECT_EQ(f.vide->text(), QStringLiteral("Aucune vente sur cette période"));
    capturer(&f.fenetre, QStringLiteral("page_liste_vide"));

    struct Cas {
        bool chargement, vide, etroit;
        PageListe::Vue vue;
    };
    const Cas cas[] = {
        {false, false, false, PageListe::Vue::table}, {false, false, true, PageListe::Vue::cartes},
        {false, true, false, PageListe::Vue::vide},   {false, true, true, PageListe::Vue::vide},
        {true, false, false, PageListe::Vue::attente}, {true, true, true, PageListe::Vue::attente},
    };
    for (const Cas& c : cas) {
        f.page->setChargement(c.chargement);
        f.page->setVide(c.vide);
        f.page->setEtroit(c.etroit);
        EXPECT_EQ(f.page->vue(), c.vue) << c.chargement << c.vide << c.etroit;
    }
    f.page->setChargement(false);
    f.page->setVide(false);
    f.page->setEtroit(false);
    EXPECT_EQ(f.page->currentWidget(), f.table);
    capturer(&f.fenetre, QStringLiteral("page_liste_table"));
    f.page->setEtroit(true);
    EXPECT_EQ(f.page->currentWidget(), f.cartes);
    capturer(&f.fenetre, QStringLiteral("page_liste_cartes"));
    f.page->setChargement(true);
    EXPECT_TRUE(f.page->currentWidget()->findChild<QWidget*>(QStringLiteral("attente"))->isVisible());
    capturer(&f.fenetre, QStringLiteral("page_liste_attente"));

    PageListe seule;
    auto* table = new QTableView(&seule);
    seule.setTable(table);
    seule.setVide(false);
    seule.setEtroit(true);
    EXPECT_EQ(seule.currentWidget(), table);
    seule.setSansDonnees(true); // a first load that failed: neither rows nor the empty text
    EXPECT_EQ(seule.vue(), PageListe::Vue::rien);
}

// Two loads on their way: the wait stays until the newest answers, whose result alone is
// handed back; the older answer, coming last, changes nothing. A failure reaches `echec`
// under the same rule.
TEST(PageListe, SeuleLaDerniereReponseCompte)
{
    FixturePage f;
    auto feuAncien = std::make_shared<QSemaphore>(), feuNouveau = std::make_shared<QSemaphore>();
    QStringList recus, echecs;
    const auto succes = [&](const QString& r) { recus << r; };
    const auto echec = [&](const QString& m) { echecs << m; };

    f.page->charger([feuAncien] { feuAncien->acquire(); return QStringLiteral("ancien"); }, succes, echec);
    f.page->charger([feuNouveau] { feuNouveau->acquire(); return QStringLiteral("nouveau"); }, succes, echec);
    EXPECT_EQ(f.page->vue(), PageListe::Vue::attente);
    EXPECT_EQ(f.page->chargementsEnCours(), 2);

    feuNouveau->release();
    ATTENDRE_EGAL(f.page->chargementsEnCours(), 1);
    EXPECT_EQ(recus, QStringList{QStringLiteral("nouveau")});
    EXPECT_FALSE(f.page->chargement());
    feuAncien->release();
    ATTENDRE_EGAL(f.page->chargementsEnCours(), 0);
    EXPECT_EQ(recus, QStringList{QStringLiteral("nouveau")});
    EXPECT_FALSE(f.page->chargement());

    // A silent load keeps the rows on screen; its failure comes back as a message.
    f.page->setVide(false);
    f.page->charger([]() -> QString { throw Erreur(QStringLiteral("Base injoignable")); }, succes, echec, true);
    EXPECT_EQ(f.page->vue(), PageListe::Vue::table);
    ATTENDRE_EGAL(echecs.size(), 1);
    EXPECT_EQ(echecs.first(), QStringLiteral("Base injoignable"));
    EXPECT_EQ(recus.size(), 1);
    attendreFinTaches();
}

// The list's count and total beside it: hidden from a failed load through the retry's wait,
// shown again with the answer that reads them; one its screen hid stays hidden.
TEST(PageListe, ChiffresCachesPendantLEchec)
{
    FixturePage f;
    auto* nombre = new QLabel(QStringLiteral("0 vente(s)"), &f.fenetre);
    auto* total = new QLabel(QStringLiteral("0 FCFA"), &f.fenetre);
    auto* ailleurs = new QLabel(QStringLiteral("0 FCFA"), &f.fenetre);
    nombre->show();
    total->show();
    ailleurs->hide(); // the screen's own choice
    f.page->setChiffres({nombre, total, ailleurs});
    auto feu = std::make_shared<QSemaphore>();
    int lus = 0;
    const auto lire = [feu]() -> QString {
        feu->acquire();
        return QStringLiteral("2 vente(s)");
    };
    f.page->charger([]() -> QString { throw Erreur(QStringLiteral("Base injoignable")); },
                    [&](const QString&) { ++lus; }, [](const QString&) {});
    ATTENDRE(f.page->enEchec());
    EXPECT_TRUE(nombre->isHidden());
    EXPECT_TRUE(total->isHidden());
    capturer(&f.fenetre, QStringLiteral("page_liste_echec_sans_chiffres"));

    f.page->charger(lire, [&](const QString& texte) {
        ++lus;
        nombre->setText(texte);
    }, [](const QString&) {});
    EXPECT_EQ(f.page->vue(), PageListe::Vue::attente);
    EXPECT_TRUE(nombre->isHidden()); // nothing read yet
    feu->release();
    ATTENDRE_EGAL(lus, 1);
    EXPECT_FALSE(nombre->isHidden());
    EXPECT_FALSE(total->isHidden());
    EXPECT_TRUE(ailleurs->isHidden());
    EXPECT_EQ(nombre->text(), QStringLiteral("2 vente(s)"));
    attendreFinTaches();
}

// A screen's code that throws on a good answer is a fault, reported as one: neither the
// load's failure nor a wait left on screen.
TEST(PageListe, UnDefautDuSuccesNEstPasUnEchec)
{
    FixturePage f;
    QStringList echecs;
    QStringList defauts;
    {
        // The test main's report is put back by the guard, also when the wait fails.
        DefautsReleves releves;
        f.page->charger([] { return QStringLiteral("lignes"); },
                        [](const QString&) { throw Erreur(QStringLiteral("Colonne inconnue")); },
                        [&](const QString& m) { echecs << m; });
        ATTENDRE_EGAL(f.page->chargementsEnCours(), 0);
        defauts = releves.messages;
    }
    EXPECT_TRUE(echecs.isEmpty()) << echecs.join(" | ").toStdString();
    ASSERT_EQ(defauts.size(), 1);
    EXPECT_TRUE(defauts.first().contains(QStringLiteral("Colonne inconnue"))) << defauts.first().toStdString();
    EXPECT_FALSE(f.page->chargement());
    EXPECT_NE(f.page->vue(), PageListe::Vue::attente);
    attendreFinTaches();
}

// The period's fields: named, from 1 January 2020 (or an earlier start, kept) to the last day.
TEST(PageListe, ChampsDeLaPeriode)
{
    QWidget barre;
    const QDate dernier(2026, 3, 15);
    ChampsPeriode p = ChampsPeriode::creer(QDate(2026, 3, 1), dernier, dernier, &barre);
    EXPECT_EQ(barre.findChild<ChampDate*>(QStringLiteral("du")), p.du);
    EXPECT_EQ(barre.findChild<ChampDate*>(QStringLiteral("au")), p.au);
    EXPECT_EQ(p.du->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(p.au->maximumDate(), dernier);
    EXPECT_EQ(p.libelleDu->text(), QStringLiteral("Du"));
    EXPECT_EQ(p.libelleAu->text(), QStringLiteral("Au"));

    QWidget autre;
    p = ChampsPeriode::creer(QDate(2000, 1, 1), dernier, dernier, &autre);
    EXPECT_EQ(p.du->date(), QDate(2000, 1, 1));
    EXPECT_EQ(p.du->minimumDate(), QDate(2000, 1, 1));
}

} // namespace
