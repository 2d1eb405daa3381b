#include "screens/shared/echec_chargement.h"

#include "core/utils/erreur.h"
#include "core/utils/pool_attente.h"
#include "screens/ecrans_support.h"
#include "screens/shared/page_liste.h"
#include "support/attente.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A list page with a table and its empty text, in a shown window, whose "Réessayer" runs
// `relancer`.
struct PageAvecTable {
    QWidget fenetre;
    PageListe* page = new PageListe(&fenetre);
    QTableView* table = new QTableView(page);
    QLabel* vide = nullptr;
    std::function<void()> relancer;
    int relances = 0;

    PageAvecTable()
    {
        page->setTable(table);
        vide = page->setTexteVide(QStringLiteral("Aucune vente sur cette période"), QStringLiteral("aucuneVente"));
        page->setRelance([this] {
            ++relances;
            if (relancer) relancer();
        });
        page->setGeometry(0, 0, 600, 300);
        fenetre.resize(600, 300);
        fenetre.show();
    }
    QPushButton* reessayer() const { return page->pageEchec()->findChild<QPushButton*>(QStringLiteral("reessayer")); }
    QString detail() const { return page->pageEchec()->findChild<QLabel*>(QStringLiteral("detailEchec"))->text(); }
};

} // namespace

// A load that fails shows "Chargement impossible." with the error's own text as typed and
// "Réessayer", never the empty text; "Réessayer" loads again and its answer shows the rows or
// the empty text, whichever it is.
TEST(EchecChargement, UneLectureEchoueeNEstPasUneListeVide)
{
    PageAvecTable f;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.fenetre));
    QStringList echecs;
    f.page->charger([]() -> int { throw Erreur(QStringLiteral("Serveur <b>injoignable</b>")); },
                    [](int) { FAIL() << "une lecture échouée n'a pas de résultat"; },
                    [&](const QString& m) { echecs << m; });
    ATTENDRE_EGAL(f.page->chargementsEnCours(), 0);
    EXPECT_EQ(echecs, QStringList{QStringLiteral("Serveur <b>injoignable</b>")});
    EXPECT_EQ(f.page->vue(), PageListe::Vue::echec);
    EXPECT_TRUE(f.page->enEchec());
    EXPECT_FALSE(f.vide->isVisible());
    EXPECT_TRUE(f.page->pageEchec()->isVisible());
    EXPECT_EQ(f.page->pageEchec()->findChild<QLabel*>(QStringLiteral("titreEchec"))->text(),
              QStringLiteral("Chargement impossible."));
    EXPECT_EQ(f.detail(), QStringLiteral("Serveur <b>injoignable</b>"));
    EXPECT_EQ(f.page->pageEchec()->findChild<QLabel*>(QStringLiteral("detailEchec"))->textFormat(), Qt::PlainText);
    ASSERT_NE(f.reessayer(), nullptr);
    EXPECT_EQ(f.reessayer()->text(), QStringLiteral("Réessayer"));
    capturer(&f.fenetre, QStringLiteral("page_liste_echec"));

    // Each answer of the load run again: rows, nothing, another failure.
    struct Cas {
        const char* nom;
        int lignes; // -1: the read fails
        PageListe::Vue vue;
    };
    const Cas cas[] = {
        {"des lignes", 3, PageListe::Vue::table},
        {"aucune ligne", 0, PageListe::Vue::vide},
        {"encore un échec", -1, PageListe::Vue::echec},
    };
    for (const Cas& c : cas) {
        f.page->setEchec(QStringLiteral("Base injoignable"));
        f.relancer = [&f, lignes = c.lignes] {
            f.page->charger(
                [lignes] {
                    if (lignes < 0) throw Erreur(QStringLiteral("Délai dépassé"));
                    return lignes;
                },
                [&f](int n) { f.page->setVide(n == 0); }, [](const QString&) {});
        };
        const int avant = f.relances;
        f.reessayer()->click();
        EXPECT_EQ(f.relances, avant + 1) << c.nom;
        EXPECT_EQ(f.page->vue(), PageListe::Vue::attente) << c.nom;
        ATTENDRE_EGAL(f.page->chargementsEnCours(), 0);
        EXPECT_EQ(f.page->vue(), c.vue) << c.nom;
        EXPECT_EQ(f.page->enEchec(), c.lignes < 0) << c.nom;
    }
    EXPECT_EQ(f.detail(), QStringLiteral("Délai dépassé"));
    attendreFinTaches();
}

// An answer that says by itself the read failed (a service's "none") shows the same state, and
// the wait still covers it while a new load runs.
TEST(EchecChargement, LaReponseQuiDitLEchec)
{
    PageAvecTable f;
    f.page->charger([] { return std::optional<int>(); },
                    [&f](const std::optional<int>& n) {
                        if (!n) f.page->setEchec(QString());
                        else f.page->setVide(*n == 0);
                    },
                    [](const QString&) {});
    ATTENDRE_EGAL(f.page->chargementsEnCours(), 0);
    EXPECT_EQ(f.page->vue(), PageListe::Vue::echec);
    EXPECT_FALSE(f.page->pageEchec()->findChild<QLabel*>(QStringLiteral("detailEchec"))->isVisible());
    f.page->setChargement(true);
    EXPECT_EQ(f.page->vue(), PageListe::Vue::attente);
    f.page->setChargement(false);
    f.page->effacerEchec();
    EXPECT_EQ(f.page->vue(), PageListe::Vue::vide);
    attendreFinTaches();
}

// Over a list of another kind: hidden until the failure, then covering the list whole and
// following its size, still on top when the list's stack shows another page (a stack raises
// the page it shows); "Réessayer" takes it away and runs the load. Over a low widget (a combo)
// it keeps to one line, the error in its tooltip.
TEST(EchecChargement, VoileSurUneListe)
{
    QWidget fenetre;
    fenetre.resize(500, 400);
    auto* liste = new QStackedWidget(&fenetre);
    liste->addWidget(new QTableView(liste));
    liste->addWidget(new QLabel(QStringLiteral("Aucune vente"), liste));
    liste->setGeometry(0, 0, 400, 300);
    int relances = 0;
    EchecChargement* echec = EchecChargement::sur(liste, [&] { ++relances; });
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    EXPECT_FALSE(echec->isVisible());

    echec->montrer(QStringLiteral("Connexion perdue"));
    EXPECT_TRUE(echec->isVisible());
    EXPECT_EQ(echec->geometry(), liste->rect());
    EXPECT_TRUE(echec->findChild<QLabel*>(QStringLiteral("detailEchec"))->isVisible());
    liste->resize(300, 200);
    EXPECT_EQ(echec->geometry(), liste->rect());
    liste->setCurrentIndex(1);
    QWidget* dessus = fenetre.childAt(150, 100);
    EXPECT_TRUE(dessus == echec || echec->isAncestorOf(dessus)) << (dessus ? dessus->metaObject()->className() : "rien");
    liste->hide();
    EXPECT_FALSE(echec->isVisible());
    liste->show();
    EXPECT_TRUE(echec->isVisible());
    capturer(&fenetre, QStringLiteral("echec_chargement_voile"));
    echec->boutonReessayer()->click();
    EXPECT_EQ(relances, 1);
    EXPECT_FALSE(echec->isVisible());

    auto* combo = new QWidget(&fenetre);
    combo->setGeometry(0, 320, 400, 30);
    EchecChargement* echecCombo = EchecChargement::sur(combo, [] {});
    combo->show();
    echecCombo->montrer(QStringLiteral("Connexion perdue"));
    QCoreApplication::processEvents();
    EXPECT_EQ(echecCombo->height(), 30);
    EXPECT_FALSE(echecCombo->findChild<QLabel*>(QStringLiteral("detailEchec"))->isVisible());
    EXPECT_TRUE(echecCombo->boutonReessayer()->isVisible());
    EXPECT_TRUE(echecCombo->boutonReessayer()->toolTip().contains(QStringLiteral("Connexion perdue")));
    capturer(&fenetre, QStringLiteral("echec_chargement_combo"));
}
