#include "screens/couleurs_sombres.h"
#include "screens/ecrans_support.h"
#include "screens/shared/impression_support.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/horloge.h"
#include "core/utils/pool_attente.h"
#include "screens/dashboard/fabrique_ecrans.h"
#include "screens/shared/apercu_pdf.h"
#include "screens/shared/choix_periode.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/statistiques/indicateur_onglets.h"
#include "screens/statistiques/puce_periode.h"
#include "screens/statistiques/statistiques_screen.h"
#include "support/attente.h"
#include "support/proxy_tcp.h"
#include "support/surveillance_gui.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QLabel>
#include <QPdfWriter>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QThread>
#include <QToolButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <tuple>

namespace {

using Preset = StatistiquesScreen::Preset;

// The figures a fake load answers: `ventes` sales on the period's first day.
ChargementStatistiques figures(const QDate& debut, const QDate& fin, int ventes)
{
    ChargementStatistiques r;
    r.debut = debut;
    r.fin = fin;
    r.jours = QList<StatCaveJour>{StatCaveJour(debut, ventes, ventes * 1000.0, ventes * 1000.0, 0)};
    r.kpis = StatKpis(ventes * 1000.0, 0, 0, 0, 0, 0, 0, 0, ventes * 1000.0, ventes, 0, 0, 0, 0, 0, 0);
    r.modes = QList<StatModePaiement>{StatModePaiement(QStringLiteral("especes"), ventes * 1000.0, ventes)};
    r.produits = QList<StatProduit>{};
    return r;
}

// A one-page PDF with the period in it, in place of the report.
QByteArray pdfMinimal(const QString& texte)
{
    QBuffer tampon;
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter ecrivain(&tampon);
        QPainter p(&ecrivain);
        p.drawText(QPointF(200, 400), texte);
    }
    return tampon.data();
}

// What the report builder was given, from any thread.
struct RapportRecu {
    std::mutex verrou;
    int appels = 0;
    QDate debut, fin;
    bool a4 = false;
    MiseEnPage::FormatPage format;
    int ventes = -1;
    int jours = -1;
};

QString sansInsecable(QString t) { return t.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' ')); }

TEST(StatistiquesPeriodes, PresetsSurUneHorlogeFigee)
{
    struct Cas {
        QDate aujourdhui;
        Preset preset;
        QDate debut;
    };
    const QDate lundi(2026, 6, 15), dimanche(2026, 6, 14);
    ASSERT_EQ(lundi.dayOfWeek(), 1);
    ASSERT_EQ(dimanche.dayOfWeek(), 7);
    const Cas cas[] = {
        {lundi, Preset::semaine, lundi},
        {dimanche, Preset::semaine, QDate(2026, 6, 8)},
        {QDate(2026, 6, 17), Preset::semaine, lundi},
        {QDate(2026, 7, 1), Preset::mois, QDate(2026, 7, 1)},
        {QDate(2026, 7, 31), Preset::mois, QDate(2026, 7, 1)},
        {QDate(2027, 1, 1), Preset::annee, QDate(2027, 1, 1)},
        {QDate(2027, 1, 1), Preset::semaine, QDate(2026, 12, 28)},
        {QDate(2026, 12, 31), Preset::annee, QDate(2026, 1, 1)},
        {lundi, Preset::aujourdhui, lundi},
    };
    for (const Cas& c : cas) {
        const auto [debut, fin] = StatistiquesScreen::periodePreset(c.preset, c.aujourdhui);
        EXPECT_EQ(debut, c.debut) << c.aujourdhui.toString(Qt::ISODate).toStdString() << " " << int(c.preset);
        EXPECT_EQ(fin, c.aujourdhui);
    }
}

TEST(StatistiquesPeriodes, TextesEtNomDuRapport)
{
    EXPECT_EQ(sansInsecable(StatistiquesScreen::textePeriode(QDate(2026, 6, 15), QDate(2026, 6, 15))), "15 juin");
    EXPECT_EQ(sansInsecable(StatistiquesScreen::textePeriode(QDate(2026, 12, 28), QDate(2027, 1, 5))),
              QStringLiteral("28 déc. – 5 janv."));
    EXPECT_EQ(sansInsecable(StatistiquesScreen::textePeriode(QDate(2026, 3, 1), QDate(2026, 3, 31))),
              QStringLiteral("1 mars – 31 mars"));
    EXPECT_EQ(StatistiquesScreen::nomRapport(QDate(2026, 12, 1), QDate(2026, 12, 13)), "Stats_01-12-2026_13-12-2026.pdf");
    for (auto [donne, attendu] : {std::pair{-1, 0}, std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{5, 2}})
        EXPECT_EQ(StatistiquesScreen::ongletBorne(donne), attendu);
}

// The page over the test server, the clock on Wednesday 18 June 2025; two sales of June and
// one of May seeded, removed afterwards, and removed first too when a stopped run left them.
class EcranStatistiquesBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        ASSERT_TRUE(root);
        racine = std::make_unique<RacineTest>();
        db = std::make_unique<DatabaseServiceTest>();
        db->init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db->connecte());
        services = std::make_unique<ServicesEcranTest>(*db);
        Horloge::fixer(QDateTime(QDate(2025, 6, 18), QTime(10, 0)));
        const std::tuple<const char*, int, const char*> ventes[] = {{"2025-06-02 09:00:00", 10000, "especes"},
                                                                    {"2025-06-10 17:30:00", 5000, "mobile"},
                                                                    {"2025-05-20 12:00:00", 7000, "especes"}};
        // A run stopped inside a test never reached its TearDown: its sales would count twice.
        for (auto [quand, total, mode] : ventes)
            root->execute(QStringLiteral("DELETE FROM folios WHERE created_at = :q AND statut = 'ferme' "
                                         "AND montant_total = :t AND mode_paiement = :m"),
                          {{"q", quand}, {"t", total}, {"m", mode}});
        for (auto [quand, total, mode] : ventes) {
            const int id = int(root->execute(QStringLiteral("INSERT INTO folios (created_at, statut, montant_total, "
                                                            "montant_paye, mode_paiement) VALUES (:q, 'ferme', :t, :t, :m)"),
                                             {{"q", quand}, {"t", total}, {"m", mode}})
                                   .lastInsertID);
            root->execute(QStringLiteral("INSERT INTO paiements (folio_id, mode_reglement, montant_paye) VALUES (:f, :m, :p)"),
                          {{"f", id}, {"m", mode}, {"p", total}});
            folios.append(id);
        }
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        QApplication::processEvents();
        ecran.reset();
        attendreFinTaches();
        composerDialoguesDocument(nullptr);
        AppTheme::appliquer(false);
        Horloge::reinitialiser();
        services.reset();
        db.reset();
        racine.reset();
        for (int id : folios)
            root->execute(QStringLiteral("DELETE FROM folios WHERE id = :id"), {{"id", id}});
    }

    StatistiquesScreen& ouvrir(int onglet = 0, StatistiquesScreen::Chargeur chargeur = {}, int largeur = 1280)
    {
        auto* e = chargeur ? new StatistiquesScreen(services->services, onglet, std::move(chargeur))
                           : new StatistiquesScreen(services->services, onglet);
        ecran.reset(e);
        e->resize(largeur, 760);
        e->show();
        return *e;
    }
    StatistiquesScreen& ecranStats() { return *static_cast<StatistiquesScreen*>(ecran.get()); }

    QString texte(const char* nom)
    {
        auto* l = ecran->findChild<QLabel*>(QString::fromLatin1(nom));
        return l ? sansInsecable(l->text()) : QStringLiteral("∅");
    }
    bool visible(const char* nom)
    {
        auto* w = ecran->findChild<QWidget*>(QString::fromLatin1(nom));
        return w && w->isVisible();
    }

    // The print choice dialog's text, then a click on `bouton`.
    QString choisir(const QString& bouton)
    {
        ecranStats().imprimer();
        QDialog* choix = nullptr;
        if (!attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }))
            return QStringLiteral("∅");
        QString contenu;
        for (QLabel* l : choix->findChildren<QLabel*>())
            if (l->text() != choix->windowTitle()) contenu = sansInsecable(l->text());
        if (bouton == QStringLiteral("capture")) capturer(choix, QStringLiteral("statistiques_choix_impression"));
        for (QPushButton* b : choix->findChildren<QPushButton*>())
            if (b->text() == bouton || (bouton == QStringLiteral("capture") && b->text() == QStringLiteral("Annuler")))
                b->click();
        return contenu;
    }

    // A report builder that records what it got.
    void enregistrerRapport(const std::shared_ptr<RapportRecu>& recu)
    {
        ecranStats().definirRapport([recu](const ConfigCave&, const QDate& debut, const QDate& fin,
                                           const MiseEnPage::Polices&, const MiseEnPage::FormatPage& format, bool a4,
                                           const QList<StatCaveJour>& jours, const StatKpis& kpis,
                                           const QList<StatModePaiement>&, const QList<StatProduit>&) {
            {
                std::lock_guard verrou(recu->verrou);
                ++recu->appels;
                recu->debut = debut;
                recu->fin = fin;
                recu->a4 = a4;
                recu->format = format;
                recu->ventes = kpis.nbVentes();
                recu->jours = int(jours.size());
            }
            return pdfMinimal(debut.toString(Qt::ISODate) + QStringLiteral(" → ") + fin.toString(Qt::ISODate));
        });
    }

    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<RacineTest> racine;
    std::unique_ptr<DatabaseServiceTest> db;
    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<QWidget> ecran;
    QList<int> folios;
};

// Opened from either entry of the group, the first tab clamped; the real load gives June's
// two sales on "Ce mois"; another entry switches tab with no reload. Captured at both widths in
// both themes.
TEST_F(EcranStatistiquesBd, PremierOngletBorneEtChargementDuMois)
{
    for (auto [onglet, attendu] : {std::pair{-1, 0}, std::pair{5, 2}}) {
        StatistiquesScreen& e = ouvrir(onglet);
        EXPECT_EQ(e.barreOnglets()->currentIndex(), attendu);
        EXPECT_EQ(e.barreOnglets()->tabText(attendu), attendu == 0 ? "KPIs" : "Top produits");
        ATTENDRE(!e.chargement());
    }
    StatistiquesScreen& e = ecranStats();
    EXPECT_EQ(e.preset(), Preset::mois);
    EXPECT_EQ(e.debut(), QDate(2025, 6, 1));
    EXPECT_EQ(e.fin(), QDate(2025, 6, 18));
    ASSERT_TRUE(e.kpis());
    EXPECT_EQ(e.kpis()->nbVentes(), 2);
    EXPECT_DOUBLE_EQ(e.kpis()->caTtc(), 15000);
    EXPECT_EQ(e.jours().size(), 2);
    EXPECT_EQ(texte("periode"), QStringLiteral("Période : 1 juin – 18 juin"));
    EXPECT_TRUE(visible("imprimer"));
    EXPECT_TRUE(visible("periodePersonnalisee"));
    EXPECT_FALSE(visible("anneauChargement"));
    EXPECT_FALSE(visible("erreurChargement"));
    EXPECT_FALSE(visible("chipPersonnalise"));

    const int lances = e.chargementsLances();
    e.setOngletInitial(1);
    EXPECT_EQ(e.barreOnglets()->currentIndex(), 1);
    EXPECT_EQ(e.barreOnglets()->tabText(1), "Revenus");
    e.setOngletInitial(-3);
    EXPECT_EQ(e.barreOnglets()->currentIndex(), 0);
    EXPECT_EQ(e.chargementsLances(), lances);
    EXPECT_EQ(e.debut(), QDate(2025, 6, 1));

    // "Cette année" takes May's sale too. The click and the read never hold the window.
    SurveillanceGui surveillance;
    QTest::mouseClick(ecran->findChild<QPushButton*>(QStringLiteral("chip_3")), Qt::LeftButton);
    EXPECT_EQ(e.debut(), QDate(2025, 1, 1));
    ATTENDRE(!e.chargement());
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_EQ(e.kpis()->nbVentes(), 3);
    for (bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        for (int largeur : {700, 1280}) {
            ecran->resize(largeur, 760);
            // A row of cards that changes its layout asks for a second pass.
            QApplication::processEvents();
            QApplication::processEvents();
            capturer(ecran.get(), QStringLiteral("statistiques_%1_%2").arg(sombre ? "sombre" : "clair").arg(largeur));
        }
    }
}

// The main screen's factory: the entry "Rapport" (1) opens the revenue tab of a page that
// takes the group's other entries as tabs.
TEST_F(EcranStatistiquesBd, FabriqueOuvreLOngletDeLEntree)
{
    ecran.reset(creerEcran(QStringLiteral("StatistiquesScreen"), ContexteEcran{services->services, 8, 1, {}}));
    auto* e = qobject_cast<StatistiquesScreen*>(ecran.get());
    ASSERT_TRUE(e);
    EXPECT_NE(dynamic_cast<PageAOnglets*>(ecran.get()), nullptr);
    EXPECT_EQ(e->barreOnglets()->currentIndex(), 1);
    ecran->show();
    ATTENDRE(!e->chargement());
}

// Another chip chosen: both chips fade over their 150 ms (caught halfway, the fade held
// there) to the brand's fill with its text and to the outline; another entry of the
// group slides the tab bar's line to its tab the same way. In both themes, the end state
// readable (the dark theme's contrast sweep) and drawn as said; a PNG of each.
TEST_F(EcranStatistiquesBd, PucesEtOngletAnimes)
{
    for (bool sombre : {false, true}) {
        AppTheme::appliquer(sombre);
        const AppTheme& theme = AppTheme::courant();
        const QColor bleu = roleCouleur(theme, RoleCouleur::marque).plein;
        StatistiquesScreen& e = ouvrir(0, [](const QDate& debut, const QDate& fin) { return figures(debut, fin, 2); });
        ATTENDRE(!e.chargement());
        auto* mois = ecran->findChild<PucePeriode*>(QStringLiteral("chip_2"));
        auto* annee = ecran->findChild<PucePeriode*>(QStringLiteral("chip_3"));
        ASSERT_TRUE(mois && annee);
        // Opened on the month: drawn chosen at once, nothing running.
        EXPECT_TRUE(mois->choisie());
        EXPECT_EQ(mois->fondu()->state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(mois->fond(), bleu);

        QTest::mouseClick(annee, Qt::LeftButton);
        ASSERT_EQ(annee->fondu()->state(), QAbstractAnimation::Running);
        ASSERT_EQ(mois->fondu()->state(), QAbstractAnimation::Running);
        EXPECT_EQ(annee->fondu()->duration(), PucePeriode::dureeMs);
        const QColor encreLibre = sombre ? theme.texte : bleu;
        for (PucePeriode* puce : {annee, mois}) {
            puce->fondu()->pause();
            puce->fondu()->setCurrentTime(PucePeriode::dureeMs / 2);
            EXPECT_GT(puce->fond().alpha(), 0);
            EXPECT_LT(puce->fond().alpha(), 255);
            EXPECT_NE(puce->encre(), encreLibre);
            EXPECT_NE(puce->encre(), QColor(Qt::white));
            EXPECT_NE(puce->bordure(), bleu);
            EXPECT_NE(puce->bordure(), theme.bordure);
            puce->ensurePolished();
            EXPECT_EQ(puce->palette().color(QPalette::ButtonText), puce->encre()) << "drawn as held";
            puce->fondu()->resume();
        }
        ATTENDRE(annee->fondu()->state() == QAbstractAnimation::Stopped
                 && mois->fondu()->state() == QAbstractAnimation::Stopped);
        EXPECT_EQ(annee->fond(), bleu);
        EXPECT_EQ(annee->encre(), QColor(Qt::white));
        EXPECT_EQ(annee->bordure(), bleu);
        EXPECT_EQ(mois->fond().alpha(), 0);
        EXPECT_EQ(mois->encre(), encreLibre);
        EXPECT_EQ(mois->bordure(), theme.bordure);
        const QImage image = annee->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(couleurs_sombres::fondDominant(image, image.rect().adjusted(3, 3, -3, -3)), bleu);

        // The tab bar: the line under "KPIs" slides to "Top produits", through the tab between.
        QTabBar* barre = e.barreOnglets();
        auto* ligne = barre->findChild<IndicateurOnglets*>();
        ASSERT_TRUE(ligne);
        EXPECT_EQ(ligne->geometry(), ligne->cible());
        EXPECT_EQ(ligne->x(), barre->tabRect(0).x());
        e.setOngletInitial(7);
        ASSERT_EQ(ligne->glissement()->state(), QAbstractAnimation::Running);
        ligne->glissement()->pause();
        ligne->glissement()->setCurrentTime(IndicateurOnglets::dureeMs / 2);
        EXPECT_GT(ligne->x(), barre->tabRect(0).x());
        EXPECT_LT(ligne->x(), barre->tabRect(2).x());
        ligne->glissement()->resume();
        ATTENDRE(ligne->glissement()->state() == QAbstractAnimation::Stopped);
        EXPECT_EQ(barre->currentIndex(), 2);
        EXPECT_EQ(ligne->geometry(), QRect(barre->tabRect(2).x(), barre->height() - IndicateurOnglets::epaisseur,
                                           barre->tabRect(2).width(), IndicateurOnglets::epaisseur));
        EXPECT_EQ(e.preset(), Preset::annee); // the period stays

        if (sombre) {
            EXPECT_EQ(couleurs_sombres::textesEnPrimaireClair(ecran.get()), QStringList());
            EXPECT_EQ(couleurs_sombres::textesPeuContrastes(ecran.get()), QStringList());
        }
        capturer(ecran.get(), QStringLiteral("statistiques_puces_%1").arg(sombre ? "sombre" : "clair"));
    }
}

// A slower load of an earlier period ends after a later one: the later figures stay, and the
// page shows its ring meanwhile.
TEST_F(EcranStatistiquesBd, ChargementLentPlusAncienIgnore)
{
    StatistiquesScreen& e = ouvrir(0, [](const QDate& debut, const QDate& fin) {
        const bool mois = debut.day() == 1 && debut != fin;
        if (mois) QThread::msleep(600);
        return figures(debut, fin, mois ? 1 : 7);
    });
    EXPECT_TRUE(e.chargement());
    EXPECT_TRUE(visible("anneauChargement"));
    EXPECT_FALSE(visible("periodePersonnalisee"));
    EXPECT_FALSE(visible("imprimer"));
    capturer(ecran.get(), QStringLiteral("statistiques_chargement"));
    ecran->findChild<QPushButton*>(QStringLiteral("chip_0"))->click();
    EXPECT_EQ(texte("periode"), QStringLiteral("Période : 18 juin"));
    ATTENDRE(!e.chargement());
    ASSERT_TRUE(e.kpis());
    EXPECT_EQ(e.kpis()->nbVentes(), 7);
    QTest::qWait(900); // the month's load ends meanwhile
    EXPECT_EQ(e.kpis()->nbVentes(), 7);
    EXPECT_EQ(e.figuresDebut(), QDate(2025, 6, 18));
    EXPECT_EQ(e.preset(), Preset::aujourdhui);
    EXPECT_FALSE(e.chargement());

    // The month asked again from its chip: its slow load leaves the window free meanwhile.
    SurveillanceGui surveillance;
    QTest::mouseClick(ecran->findChild<QPushButton*>(QStringLiteral("chip_2")), Qt::LeftButton);
    ATTENDRE(!e.chargement());
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_EQ(e.preset(), Preset::mois);
    EXPECT_EQ(e.kpis()->nbVentes(), 1);
}

// The page closed while its load runs: the answer finds nothing to touch.
TEST_F(EcranStatistiquesBd, EcranFermePendantLeChargement)
{
    auto fini = std::make_shared<std::atomic<bool>>(false);
    ouvrir(0, [fini](const QDate& debut, const QDate& fin) {
        QThread::msleep(300);
        fini->store(true);
        return figures(debut, fin, 1);
    });
    ecran.reset();
    ATTENDRE_MS(fini->load(), 5000);
    attendreFinTaches();
    QTest::qWait(50);
}

// A load that another period replaces, and the one under way when the page closes, are
// stopped: each sees its stop raised between two of its statements (here, pauses) and ends
// early; the one shown is the newest.
TEST_F(EcranStatistiquesBd, LectureArreteeQuandLaPageSEnVaOuChangeDePeriode)
{
    struct Suivi {
        std::atomic<int> arretees = 0;
        std::atomic<int> finies = 0;
    };
    auto suivi = std::make_shared<Suivi>();
    auto* e = new StatistiquesScreen(
        services->services, 0,
        StatistiquesScreen::Lecture([suivi](const QDate& debut, const QDate& fin, StatistiquesService::Arret arret) {
            // Up to 5 s of short statements, the stop checked between them.
            for (int i = 0; i < 500 && !arret->load(); ++i) QThread::msleep(10);
            if (arret->load()) ++suivi->arretees;
            ++suivi->finies;
            return figures(debut, fin, 3);
        }));
    ecran.reset(e);
    e->resize(1280, 760);
    e->show();
    QTest::qWait(50);
    ecran->findChild<QPushButton*>(QStringLiteral("chip_0"))->click(); // the month's load replaced
    ATTENDRE_MS(suivi->finies.load() == 1, 10'000);
    EXPECT_EQ(suivi->arretees.load(), 1);
    EXPECT_TRUE(e->chargement());
    ecran.reset(); // the day's load, under way
    ATTENDRE_MS(suivi->finies.load() == 2, 10'000);
    EXPECT_EQ(suivi->arretees.load(), 2);
    attendreFinTaches();
}

// A failed first load: the failure over the tabs and no figures. Then a good one; then a failed one, which
// keeps June's figures and puts the header back on them.
TEST_F(EcranStatistiquesBd, EchecPremierPuisSuivant)
{
    auto echoue = std::make_shared<std::atomic<bool>>(true);
    StatistiquesScreen& e = ouvrir(0, [echoue](const QDate& debut, const QDate& fin) {
        ChargementStatistiques r = figures(debut, fin, 4);
        if (echoue->load()) r.modes.reset();
        return r;
    });
    ATTENDRE(!e.chargement());
    EXPECT_FALSE(e.kpis());
    EXPECT_TRUE(visible("erreurChargement"));
    EXPECT_EQ(texte("titreEchec"), QStringLiteral("Chargement impossible."));
    EXPECT_FALSE(visible("imprimer"));
    EXPECT_EQ(texte("periode"), QStringLiteral("Période : 1 juin – 18 juin"));
    QApplication::processEvents();
    capturer(ecran.get(), QStringLiteral("statistiques_echec_premier"));

    echoue->store(false);
    ecran->findChild<QPushButton*>(QStringLiteral("chip_2"))->click();
    ATTENDRE(!e.chargement());
    ASSERT_TRUE(e.kpis());
    EXPECT_FALSE(visible("erreurChargement"));

    echoue->store(true);
    e.appliquerPeriode(QDate(2024, 12, 28), QDate(2025, 1, 5));
    EXPECT_EQ(texte("periode"), QStringLiteral("Période : 28 déc. – 5 janv."));
    ATTENDRE(!e.chargement());
    EXPECT_EQ(e.preset(), Preset::mois);
    EXPECT_EQ(e.debut(), QDate(2025, 6, 1));
    EXPECT_EQ(e.fin(), QDate(2025, 6, 18));
    EXPECT_EQ(texte("periode"), QStringLiteral("Période : 1 juin – 18 juin"));
    EXPECT_FALSE(visible("chipPersonnalise"));
    ASSERT_TRUE(e.kpis());
    EXPECT_EQ(e.figuresDebut(), QDate(2025, 6, 1));
    EXPECT_TRUE(visible("erreurChargement"));
    EXPECT_TRUE(visible("imprimer"));
    QApplication::processEvents();
    capturer(ecran.get(), QStringLiteral("statistiques_echec_suivant"));
}

// "Imprimer" while a slow reload of the year runs: the choice, the job, the saved file and the
// report all take June, the period of the figures shown; the preview's own print is "Document".
TEST_F(EcranStatistiquesBd, ImprimerPendantUnRechargementLent)
{
    auto retenir = std::make_shared<std::atomic<bool>>(false);
    StatistiquesScreen& e = ouvrir(0, [retenir](const QDate& debut, const QDate& fin) {
        while (retenir->load()) QThread::msleep(10);
        return figures(debut, fin, debut.month() == 6 ? 2 : 9);
    });
    ATTENDRE(!e.chargement());
    auto recu = std::make_shared<RapportRecu>();
    enregistrerRapport(recu);
    e.definirLectureConfig([] { return ConfigCave{}; });
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);

    retenir->store(true);
    e.appliquerPreset(Preset::annee);
    EXPECT_EQ(texte("periode"), QStringLiteral("Période : 1 janv. – 18 juin"));
    EXPECT_EQ(choisir(QStringLiteral("Imprimer")), QStringLiteral("Rapport du 1 juin 2025 → 18 juin 2025\n1 jour(s) · 2 vente(s)"));
    ATTENDRE_MS(!faux->impressions.isEmpty(), 30'000);
    EXPECT_EQ(faux->impressions[0].nom, "Stats_01-06-2025_18-06-2025.pdf");
    {
        std::lock_guard verrou(recu->verrou);
        EXPECT_EQ(recu->debut, QDate(2025, 6, 1));
        EXPECT_EQ(recu->fin, QDate(2025, 6, 18));
        EXPECT_EQ(recu->ventes, 2);
        EXPECT_TRUE(recu->a4);
        EXPECT_NEAR(recu->format.taillePt.width(), 595.28, 0.01);
        EXPECT_EQ(recu->format.margesPt, QMarginsF(24, 24, 24, 24));
        EXPECT_EQ(recu->format.orientation, QPageLayout::Portrait);
    }

    choisir(QStringLiteral("Aperçu"));
    DialogueApercu* apercu = nullptr;
    ATTENDRE((apercu = dialogueOuvert<DialogueApercu>("apercuListe")));
    EXPECT_EQ(apercu->titre(), QStringLiteral("Aperçu — Rapport de statistiques"));
    ATTENDRE(!apercu->apercu()->message().startsWith(QStringLiteral("Préparation")));
    QTest::qWait(300);
    capturer(apercu, QStringLiteral("statistiques_apercu"));
    ASSERT_NE(apercu->apercu()->boutonEnregistrer(), nullptr);
    apercu->apercu()->boutonEnregistrer()->click();
    ATTENDRE_MS(!faux->enregistrements.isEmpty(), 30'000);
    EXPECT_EQ(faux->enregistrements[0].nom, "Stats_01-06-2025_18-06-2025.pdf");
    apercu->apercu()->boutonImprimer()->click();
    ATTENDRE_MS(faux->impressions.size() == 2, 30'000);
    EXPECT_EQ(faux->impressions[1].nom, "Document");
    apercu->reject();

    retenir->store(false);
    ATTENDRE(!e.chargement());
    EXPECT_EQ(e.kpis()->nbVentes(), 9);
    EXPECT_EQ(e.figuresDebut(), QDate(2025, 1, 1));
}

// An empty period says 0 and 0; "Annuler" reads no settings (nor the faces, read with them).
TEST_F(EcranStatistiquesBd, PeriodeVideEtAnnuler)
{
    StatistiquesScreen& e = ouvrir();
    ATTENDRE(!e.chargement());
    e.appliquerPeriode(QDate(2024, 2, 1), QDate(2024, 2, 3));
    ATTENDRE(!e.chargement());
    ASSERT_TRUE(e.kpis());
    EXPECT_EQ(e.kpis()->nbVentes(), 0);
    auto lectures = std::make_shared<std::atomic<int>>(0);
    e.definirLectureConfig([lectures] {
        ++*lectures;
        return ConfigCave{};
    });
    auto recu = std::make_shared<RapportRecu>();
    enregistrerRapport(recu);
    EXPECT_EQ(choisir(QStringLiteral("capture")), QStringLiteral("Rapport du 1 févr. 2024 → 3 févr. 2024\n0 jour(s) · 0 vente(s)"));
    QTest::qWait(300);
    attendreFinTaches();
    QApplication::processEvents();
    EXPECT_EQ(lectures->load(), 0);
    EXPECT_EQ(recu->appels, 0);
    EXPECT_EQ(dialogueOuvert<DialogueApercu>(), nullptr);
}

// Only "A5" exactly gives an A5 report.
TEST_F(EcranStatistiquesBd, SeulA5DonneA5)
{
    StatistiquesScreen& e = ouvrir();
    ATTENDRE(!e.chargement());
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    auto recu = std::make_shared<RapportRecu>();
    enregistrerRapport(recu);
    for (auto [format, a4] : {std::pair{"a5", true}, std::pair{"", true}, std::pair{"A5", false}}) {
        e.definirLectureConfig([f = QString::fromLatin1(format)] {
            ConfigCave c;
            c.formatFacture = f;
            return c;
        });
        const int avant = int(faux->impressions.size());
        choisir(QStringLiteral("Imprimer"));
        ATTENDRE_MS(faux->impressions.size() == avant + 1, 30'000);
        std::lock_guard verrou(recu->verrou);
        EXPECT_EQ(recu->a4, a4) << format;
        EXPECT_NEAR(recu->format.taillePt.width(), a4 ? 595.28 : 419.53, 0.01) << format;
    }
}

// The picker: no day before 1 January 2020 nor after today, in the theme in force; a
// range over the new year becomes the custom chip, a closing without range changes nothing.
TEST_F(EcranStatistiquesBd, SelecteurDePeriode)
{
    StatistiquesScreen& e = ouvrir();
    ATTENDRE(!e.chargement());
    AppTheme::appliquer(true);
    ecran->findChild<QToolButton*>(QStringLiteral("periodePersonnalisee"))->click();
    ChoixPeriode* choix = nullptr;
    ATTENDRE((choix = dialogueOuvert<ChoixPeriode>("choixPeriode")));
    EXPECT_EQ(choix->windowModality(), Qt::WindowModal);
    EXPECT_EQ(choix->calendrier()->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(choix->calendrier()->maximumDate(), QDate(2025, 6, 18));
    EXPECT_EQ(choix->debut(), QDate(2025, 6, 1));
    EXPECT_EQ(choix->fin(), QDate(2025, 6, 18));
    EXPECT_EQ(choix->palette().color(QPalette::Window), AppTheme::courant().surface);
    EXPECT_EQ(choix->palette().color(QPalette::Highlight), roleCouleur(RoleCouleur::marque).plein);
    // The days past today that the month shows are greyed like those before 2020, the last
    // offered day is not.
    const QColor gris = choix->calendrier()->dateTextFormat(QDate(2025, 6, 19)).foreground().color();
    EXPECT_EQ(choix->calendrier()->dateTextFormat(QDate(2019, 12, 31)).foreground().color(), gris);
    EXPECT_NE(choix->calendrier()->dateTextFormat(QDate(2025, 6, 17)).foreground().color(), gris);
    EXPECT_EQ(gris, AppTheme::courant().texteInactif);
    capturer(choix, QStringLiteral("statistiques_selecteur_sombre"));

    choix->cliquerJour(QDate(2019, 12, 31));
    choix->cliquerJour(QDate(2025, 6, 19));
    EXPECT_EQ(choix->debut(), QDate(2025, 6, 1));
    choix->cliquerJour(QDate(2025, 1, 5));
    EXPECT_FALSE(choix->boutonValider()->isEnabled());
    choix->cliquerJour(QDate(2024, 12, 28));
    EXPECT_EQ(choix->debut(), QDate(2024, 12, 28));
    EXPECT_EQ(choix->fin(), QDate(2025, 1, 5));
    capturer(choix, QStringLiteral("statistiques_selecteur_plage"));
    const int lances = e.chargementsLances();
    choix->reject();
    QApplication::processEvents();
    EXPECT_EQ(e.chargementsLances(), lances);
    EXPECT_EQ(e.preset(), Preset::mois);

    ecran->findChild<QToolButton*>(QStringLiteral("periodePersonnalisee"))->click();
    ATTENDRE((choix = dialogueOuvert<ChoixPeriode>("choixPeriode")));
    choix->cliquerJour(QDate(2025, 1, 5));
    choix->cliquerJour(QDate(2024, 12, 28));
    choix->boutonValider()->click();
    ATTENDRE(e.chargementsLances() == lances + 1);
    EXPECT_EQ(e.preset(), Preset::personnalise);
    EXPECT_EQ(e.debut(), QDate(2024, 12, 28));
    EXPECT_EQ(e.fin(), QDate(2025, 1, 5));
    auto* chip = ecran->findChild<QPushButton*>(QStringLiteral("chipPersonnalise"));
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(sansInsecable(chip->text()), QStringLiteral("28 déc. – 5 janv."));
    ATTENDRE(!e.chargement());
    QApplication::processEvents();
    capturer(ecran.get(), QStringLiteral("statistiques_personnalise_sombre"));
}

// Return in the calendar's year editor shows that year and leaves the picker open, its range
// as it was; Return after that, out of the editor, validates as before.
TEST(ChoixPeriodeClavier, EntreeDansLAnneeLAppliqueSansFermer)
{
    QWidget fenetre;
    fenetre.resize(600, 500);
    fenetre.show();
    auto* choix = new ChoixPeriode(&fenetre, QDate(2024, 3, 4), QDate(2024, 3, 9));
    QSignalSpy fini(choix, &QDialog::finished);
    choix->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(choix));
    QCalendarWidget* calendrier = choix->calendrier();
    auto* bouton = calendrier->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    auto* annee = calendrier->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    ASSERT_TRUE(bouton && annee);
    EXPECT_EQ(calendrier->yearShown(), 2024);
    bouton->click();
    ASSERT_TRUE(annee->isVisible());
    annee->selectAll();
    QTest::keyClicks(annee, QStringLiteral("2021"));
    QTest::keyClick(annee, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(fini.count(), 0) << "le dialogue s'est fermé";
    EXPECT_TRUE(choix->isVisible());
    EXPECT_EQ(calendrier->yearShown(), 2021);
    EXPECT_FALSE(annee->isVisible());
    EXPECT_EQ(choix->debut(), QDate(2024, 3, 4));
    EXPECT_EQ(choix->fin(), QDate(2024, 3, 9));
    // The keypad's Enter too.
    bouton->click();
    annee->selectAll();
    QTest::keyClicks(annee, QStringLiteral("2022"));
    QTest::keyClick(annee, Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(fini.count(), 0);
    EXPECT_EQ(calendrier->yearShown(), 2022);
    capturer(choix, QStringLiteral("choix_periode_annee_entree"));
    // Out of the editor, Return is the default button's again.
    QTest::keyClick(calendrier, Qt::Key_Return);
    ATTENDRE(fini.count() == 1);
    EXPECT_EQ(fini.first().first().toInt(), int(QDialog::Accepted));
}

// The real load through a relay: when the server goes away, the reads fail, the tabs show the
// failure and the page keeps June's figures under June's header; once it is back, the next
// load clears it.
TEST_F(EcranStatistiquesBd, ServeurArretePuisRevenu)
{
    ProxyTcp relais{static_cast<unsigned short>(ServeurTest::actuel().port)};
    BaseParRelais base(relais.port(), 200);
    ASSERT_TRUE(base.connecte());
    // The page goes before the base it reads, whatever the test's outcome.
    struct Fermeture {
        std::unique_ptr<QWidget>& ecran;
        ~Fermeture()
        {
            ecran.reset();
            attendreFinTaches();
        }
    } fermeture{ecran};

    StatistiquesScreen& e = ouvrir(0, StatistiquesScreen::chargeurService(base));
    ATTENDRE(!e.chargement());
    ASSERT_TRUE(e.kpis());
    EXPECT_EQ(e.kpis()->nbVentes(), 2);
    EXPECT_FALSE(visible("erreurChargement"));

    relais.suspendre();
    ecran->findChild<QPushButton*>(QStringLiteral("chip_3"))->click();
    ATTENDRE_MS(!e.chargement(), 20000);
    EXPECT_TRUE(visible("erreurChargement"));
    EXPECT_EQ(texte("titreEchec"), QStringLiteral("Chargement impossible."));
    EXPECT_EQ(e.preset(), Preset::mois);
    EXPECT_EQ(texte("periode"), QStringLiteral("Période : 1 juin – 18 juin"));
    ASSERT_TRUE(e.kpis());
    EXPECT_EQ(e.kpis()->nbVentes(), 2);
    EXPECT_EQ(e.figuresDebut(), QDate(2025, 6, 1));
    QApplication::processEvents();
    capturer(ecran.get(), QStringLiteral("statistiques_serveur_arrete"));

    relais.reprendre();
    ATTENDRE_MS(base.connecte(), 20000);
    ecran->findChild<QPushButton*>(QStringLiteral("chip_3"))->click();
    ATTENDRE_MS(!e.chargement(), 20000);
    EXPECT_FALSE(visible("erreurChargement"));
    EXPECT_EQ(e.preset(), Preset::annee);
    ASSERT_TRUE(e.kpis());
    EXPECT_EQ(e.kpis()->nbVentes(), 3);
}

} // namespace
