/*
 * Takes a list's print from the choice dialog to the printer, the saved file or the preview, with
 * fake document dialogs recording what would have gone out. historique() describes the list:
 * imprimerListe() opens the choice, an answer leads to reading the settings, these give the page
 * format, and the document callback builds the PDF. The callbacks count the reads and record each
 * build, so the tests can also prove that a step did not run. The last test checks the format and
 * name helpers alone, without the fixture.
 */
#include "screens/shared/impression_liste.h"

#include "screens/shared/app_theme.h"
#include "core/utils/erreur.h"
#include "screens/ecrans_support.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/snack_bar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QToolButton>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// What the document callback was given on one call, kept so that a test can check the format
// chosen and the shop read, and count the builds.
struct Construction {
    bool a4 = false;
    MiseEnPage::FormatPage format;
    QString boutique;
};

// Holds the screen the dialogs open over, the fake dialogs and the traces left by the callbacks.
// GoogleTest makes a new fixture for each test, so counts start at zero; only tests that loop have
// to clear the lists themselves.
class ImpressionListeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTheme::appliquer(false);
        ecran = new QWidget;
        ecran->resize(1200, 820);
        ecran->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ecran));
        // Set through a free function and not on the screen, so the fakes would outlast this test:
        // TearDown takes them away with nullptr.
        composerDialoguesDocument(faux);
    }
    void TearDown() override
    {
        delete ecran;
        composerDialoguesDocument(nullptr);
    }

    // The sales history's print, over a shop whose invoice format is `format`.
    ImpressionListe historique(const QString& format, bool paysage = false)
    {
        ImpressionListe i;
        i.contenuChoix = QStringLiteral("3 vente(s) — 01/03/2025 → 15/03/2025");
        i.prefixe = QStringLiteral("HistoriqueVentes");
        i.titreApercu = QStringLiteral("Historique des ventes");
        i.du = QDate(2025, 3, 1);
        i.au = QDate(2025, 3, 15);
        i.paysage = paysage;
        i.margePt = 24;
        // Called after historique() has returned, hence `format` captured by value; `this` is held
        // too, so the fixture has to outlive the read.
        i.lireConfig = [this, format] {
            ++lectures;
            ConfigCave c = ConfigCave::vide();
            c.nom = QStringLiteral("Cave Étoile");
            c.formatFacture = format;
            return c;
        };
        i.document = [this](const ConfigCave& c, const MiseEnPage::Polices& polices, const MiseEnPage::FormatPage& f,
                            bool a4) {
            // Recorded before the PDF is made, so each entry stands for one call of the builder.
            construites.append({a4, f, c.nom});
            MiseEnPage::DocumentPagine d;
            d.corps.push_back(MiseEnPage::texte(QStringLiteral("Historique des ventes"), {.taille = 14, .gras = true}));
            for (int n = 1; n <= 3; ++n)
                d.corps.push_back(MiseEnPage::texte(QStringLiteral("Vente N°%1").arg(n), {.taille = a4 ? 10. : 8.}));
            // A real PDF and not a marker, so the tests can read the page count and size back from
            // the bytes.
            return MiseEnPage::pdfPagine(d, f, polices);
        };
        return i;
    }

    // Looks the dialog up at each call and gives null when none is open, so the tests use it to
    // wait both for its opening and for its closing.
    QDialog* choix() { return dialogueOuvert<QDialog>(QStringLiteral("choixImpression")); }

    void cliquer(QDialog* d, const QString& texte)
    {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == texte) {
                // The click may close the dialog and destroy its buttons, so the loop must not go
                // on over the list afterwards.
                b->click();
                return;
            }
        // Reports the missing button without stopping the caller, whose next wait then fails as
        // well.
        ADD_FAILURE() << "no button " << texte.toStdString();
    }

    QWidget* ecran = nullptr;
    std::shared_ptr<DialoguesFaux> faux = std::make_shared<DialoguesFaux>();
    // Atomic because the settings are read on another thread than the one the tests run on.
    std::atomic<int> lectures = 0;
    QList<Construction> construites;
};

TEST_F(ImpressionListeTest, AnnulerNeLitRienEtNImprimeRien)
{
    imprimerListe(ecran, historique(QStringLiteral("A4")));
    ASSERT_TRUE(attendre([&] { return choix() != nullptr; }));
    QDialog* d = choix();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Impression"));
    QStringList boutons;
    for (QPushButton* b : d->findChildren<QPushButton*>())
        boutons << b->text();
    // Compares the whole list, so an extra button or another order fails too.
    EXPECT_EQ(boutons, (QStringList{"Annuler", "Aperçu", "Imprimer"}));
    EXPECT_NE(d->findChild<QLabel*>(), nullptr);
    bool contenu = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        contenu |= l->text() == QStringLiteral("3 vente(s) — 01/03/2025 → 15/03/2025");
    EXPECT_TRUE(contenu);
    capturer(d, QStringLiteral("impression_liste_choix"));

    cliquer(d, QStringLiteral("Annuler"));
    ASSERT_TRUE(attendre([&] { return choix() == nullptr; }));
    // Leaves time for work started by mistake to show itself; checked at once, the empty lists
    // below would prove little.
    QTest::qWait(100);
    // Opening the choice reads nothing: the settings are wanted only once the user has picked an
    // action.
    EXPECT_EQ(lectures, 0);
    EXPECT_TRUE(construites.isEmpty());
    EXPECT_TRUE(faux->impressions.isEmpty());
    EXPECT_EQ(dialogueOuvert<DialogueApercu>(), nullptr);
}

// "A5" exactly gives A5 pages; anything else A4; landscape turns the page. The print job
// is named after the list and its period; the document gets its own margin.
TEST_F(ImpressionListeTest, FormatsEtNomDuTravail)
{
    struct Cas {
        QString format;
        bool paysage;
        bool a4;
        QSizeF page;
    };
    // The comparison is case-sensitive, so "a5" gives A4. An A5 page on its side is 595.28 wide,
    // exactly like an upright A4, which is why both width and height are checked below.
    const std::vector<Cas> cas = {
        {QStringLiteral("A5"), false, false, QSizeF(419.53, 595.28)},
        {QStringLiteral("a5"), false, true, QSizeF(595.28, 841.89)},
        {QString(), false, true, QSizeF(595.28, 841.89)},
        {QStringLiteral("A4"), false, true, QSizeF(595.28, 841.89)},
        {QStringLiteral("A4"), true, true, QSizeF(841.89, 595.28)},
        {QStringLiteral("A5"), true, false, QSizeF(595.28, 419.53)},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE((k.format + (k.paysage ? " paysage" : "")).toStdString());
        // Cleared on each turn, since the checks below expect exactly one job and one build at
        // index 0.
        faux->impressions.clear();
        construites.clear();
        imprimerListe(ecran, historique(k.format, k.paysage));
        ASSERT_TRUE(attendre([&] { return choix() != nullptr; }));
        cliquer(choix(), QStringLiteral("Imprimer"));
        ASSERT_TRUE(attendre([&] { return faux->impressions.size() == 1; }));
        // The period is written day-month-year with hyphens: 1 March 2025 gives 01-03-2025, where
        // the text of the choice uses slashes.
        EXPECT_EQ(faux->impressions[0].nom, QStringLiteral("HistoriqueVentes_01-03-2025_15-03-2025"));
        ASSERT_EQ(construites.size(), 1);
        EXPECT_EQ(construites[0].a4, k.a4);
        EXPECT_EQ(construites[0].boutique, QStringLiteral("Cave Étoile"));
        EXPECT_EQ(construites[0].format.margesPt, QMarginsF(24, 24, 24, 24));
        // The size is read from the PDF itself, with one point of tolerance for rounding.
        const QList<QSizeF> pages = pagesPdf(faux->impressions[0].pdf);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_NEAR(pages[0].width(), k.page.width(), 1);
        EXPECT_NEAR(pages[0].height(), k.page.height(), 1);
    }
}

// A margin chosen per page format replaces the fixed one; a list without period is printed
// under its prefix alone.
TEST_F(ImpressionListeTest, MargeSelonFormatEtListeSansPeriode)
{
    for (const QString& format : {QStringLiteral("A4"), QStringLiteral("A5")}) {
        SCOPED_TRACE(format.toStdString());
        faux->impressions.clear();
        construites.clear();
        ImpressionListe i = historique(format);
        i.prefixe = QStringLiteral("versements_fournisseurs");
        // A null date stands for no period, and the name then has no date part nor trailing
        // underscore.
        i.du = QDate();
        i.au = QDate();
        // The fixed margin of 24 set by historique() is still there, so finding 30 or 20 proves
        // that the function wins over it.
        i.margeSelonFormat = [](bool a4) { return a4 ? 30.0 : 20.0; };
        imprimerListe(ecran, i);
        ASSERT_TRUE(attendre([&] { return choix() != nullptr; }));
        cliquer(choix(), QStringLiteral("Imprimer"));
        ASSERT_TRUE(attendre([&] { return faux->impressions.size() == 1; }));
        EXPECT_EQ(faux->impressions[0].nom, QStringLiteral("versements_fournisseurs"));
        ASSERT_EQ(construites.size(), 1);
        const qreal marge = format == QStringLiteral("A4") ? 30 : 20;
        EXPECT_EQ(construites[0].format.margesPt, QMarginsF(marge, marge, marge, marge));
    }
}

// The preview: its title, print and save actions under the list's names; closing it leaves
// the screen as it was.
TEST_F(ImpressionListeTest, Apercu)
{
    imprimerListe(ecran, historique(QStringLiteral("A5")));
    ASSERT_TRUE(attendre([&] { return choix() != nullptr; }));
    cliquer(choix(), QStringLiteral("Aperçu"));
    ASSERT_TRUE(attendre([&] { return dialogueOuvert<DialogueApercu>() != nullptr; }));
    // A QPointer becomes null when the dialog is destroyed: it shows below that the dialog
    // outlived the click outside, then that closing it destroyed it.
    QPointer<DialogueApercu> d = dialogueOuvert<DialogueApercu>();
    EXPECT_EQ(d->titre(), QStringLiteral("Aperçu — Historique des ventes"));
    EXPECT_EQ(d->boite()->size(), QSize(960, 720));
    EXPECT_EQ(d->apercu()->boutonOrientation(), nullptr);
    ASSERT_NE(d->apercu()->boutonEnregistrer(), nullptr);
    EXPECT_EQ(d->apercu()->format().pageSize().id(), QPageSize::A5);
    // The page count is awaited, as the document may not be loaded yet when the dialog appears.
    ASSERT_TRUE(attendre([&] { return d->apercu()->document()->pageCount() == 1; }));
    EXPECT_NEAR(d->apercu()->document()->pagePointSize(0).width(), 419.53, 1);
    QTest::qWait(600); // the view renders its pages on a thread of its own
    capturer(d, QStringLiteral("impression_liste_apercu"));

    // The corner lies outside the 960 × 720 box. Unlike the plain veil, which closes on such a
    // click, the preview has to stay open.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::qWait(50);
    ASSERT_TRUE(d) << "a click outside closed the list preview";

    d->apercu()->boutonEnregistrer()->click();
    ASSERT_TRUE(attendre([&] { return faux->enregistrements.size() == 1; }));
    // The saved file takes the job's name plus ".pdf"; the print job below goes without the
    // extension.
    EXPECT_EQ(faux->enregistrements[0].nom, QStringLiteral("HistoriqueVentes_01-03-2025_15-03-2025.pdf"));
    EXPECT_TRUE(faux->enregistrements[0].pdf.startsWith("%PDF"));
    d->apercu()->boutonImprimer()->click();
    ASSERT_TRUE(attendre([&] { return faux->impressions.size() == 1; }));
    EXPECT_EQ(faux->impressions[0].nom, QStringLiteral("HistoriqueVentes_01-03-2025_15-03-2025"));
    // The settings are read once and serve the display, the save and the print alike.
    EXPECT_EQ(lectures, 1);
    // Built again for the display, the save and the print.
    EXPECT_EQ(construites.size(), 3);

    QTest::mouseClick(d->boutonFermer(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return d.isNull(); }));
    EXPECT_TRUE(ecran->isVisible());
}

// Settings already read by the screen are used as they are; a failing read counts as the
// empty settings (A4); a document that cannot be made is said in French.
TEST_F(ImpressionListeTest, ReglagesFournisEtEchecs)
{
    ImpressionListe i = historique(QStringLiteral("A4"));
    ConfigCave lue = ConfigCave::vide();
    lue.nom = QStringLiteral("Cave lue");
    lue.formatFacture = QStringLiteral("A5");
    // The reader set by historique() stays in place, so a count of zero shows that ready settings
    // bypass it.
    i.config = lue;
    imprimerListe(ecran, i);
    ASSERT_TRUE(attendre([&] { return choix() != nullptr; }));
    cliquer(choix(), QStringLiteral("Imprimer"));
    ASSERT_TRUE(attendre([&] { return faux->impressions.size() == 1; }));
    EXPECT_EQ(lectures, 0);
    // value() gives a default entry when the list is empty, and its a4 is false as well: the
    // shop's name is what proves that a build took place.
    EXPECT_EQ(construites.value(0).boutique, QStringLiteral("Cave lue"));
    EXPECT_FALSE(construites.value(0).a4);

    i = historique(QStringLiteral("A5"));
    // Replaces the reader that would have answered A5, so the A4 found below can only come from
    // the fallback.
    i.lireConfig = []() -> ConfigCave { throw Erreur(QStringLiteral("base injoignable")); };
    imprimerListe(ecran, i);
    ASSERT_TRUE(attendre([&] { return choix() != nullptr; }));
    cliquer(choix(), QStringLiteral("Imprimer"));
    // The lists are not cleared between the parts of this test: the second job makes two and its
    // build is at index 1.
    ASSERT_TRUE(attendre([&] { return faux->impressions.size() == 2; }));
    EXPECT_TRUE(construites.value(1).a4);

    i = historique(QStringLiteral("A4"));
    // Here the settings are read and the builder itself fails. The error's own text ends the
    // message, and the count of jobs stays at two.
    i.document = [](const ConfigCave&, const MiseEnPage::Polices&, const MiseEnPage::FormatPage&,
                    bool) -> QByteArray { throw Erreur(QStringLiteral("liste trop longue")); };
    imprimerListe(ecran, i);
    ASSERT_TRUE(attendre([&] { return choix() != nullptr; }));
    cliquer(choix(), QStringLiteral("Imprimer"));
    ASSERT_TRUE(attendre([&] { return ecran->findChild<SnackBar*>() != nullptr; }));
    EXPECT_EQ(ecran->findChild<SnackBar*>()->texte(),
              QStringLiteral("Le document n'a pas pu être préparé : liste trop longue"));
    EXPECT_EQ(faux->impressions.size(), 2);
}

// A screen closed while the settings are read: nothing is built, printed or shown.
TEST_F(ImpressionListeTest, EcranFermePendantLaLecture)
{
    // Two ways of leaving: the screen is destroyed, or it is only hidden and still exists when the
    // read ends.
    for (const bool detruit : {true, false}) {
        SCOPED_TRACE(detruit ? "détruit" : "caché");
        // Two semaphores fix the order: `commencee` tells that the read has begun, `feu` holds it
        // until the screen is gone. They are shared because the reader on the other thread keeps
        // using them.
        auto feu = std::make_shared<QSemaphore>();
        auto commencee = std::make_shared<QSemaphore>();
        ImpressionListe i = historique(QStringLiteral("A4"));
        i.lireConfig = [feu, commencee] {
            commencee->release();
            feu->acquire();
            return ConfigCave::vide();
        };
        imprimerListe(ecran, i);
        ASSERT_TRUE(attendre([&] { return choix() != nullptr; }));
        cliquer(choix(), QStringLiteral("Aperçu"));
        // Looks at the count without taking it, so the test thread never blocks and its events
        // keep running.
        ASSERT_TRUE(attendre([&] { return commencee->available() == 1; }));
        if (detruit) {
            delete ecran;
            ecran = nullptr;
        } else {
            ecran->hide();
        }
        // Released only after the screen has gone, so the result always arrives too late.
        feu->release();
        QTest::qWait(300);
        EXPECT_TRUE(construites.isEmpty());
        EXPECT_TRUE(faux->impressions.isEmpty());
        EXPECT_EQ(dialogueOuvert<DialogueApercu>(), nullptr);
        // The next turn needs a visible screen: a destroyed one is made again, a hidden one is
        // just shown.
        if (!ecran) {
            ecran = new QWidget;
            ecran->resize(1200, 820);
        }
        ecran->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ecran));
    }
}

TEST(FormatListe, PagesEnPoints)
{
    // Settings without any format chosen fall on the A4 side.
    EXPECT_TRUE(formatListeA4(ConfigCave{}));
    const MiseEnPage::FormatPage a5 = formatListe(false, true, 20);
    // The size stays that of the upright page; landscape is carried by the orientation alone, and
    // the turn shows only in the PDF.
    EXPECT_EQ(a5.taillePt, QSizeF(419.53, 595.28));
    EXPECT_EQ(a5.orientation, QPageLayout::Landscape);
    EXPECT_EQ(nomListe(QStringLiteral("Depenses"), QDate(2025, 12, 1), QDate(2026, 1, 9)),
              QStringLiteral("Depenses_01-12-2025_09-01-2026"));
}

} // namespace
