#include "core/data/nav_group.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/couleurs_sombres.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"

#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class NavigationSombreBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    void TearDown() override
    {
        AppTheme::appliquer(false);
        nettoyer();
    }
    void nettoyer() { db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login = 'essai_sombre'")); }

    RacineTest racine;
    DatabaseServiceTest db;
};

// Lets the page's loads come back and its layouts settle.
void stabiliser()
{
    for (int i = 0; i < 3; ++i) {
        attendreFinTaches();
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }
}

} // namespace

// Every page of the navigation in the dark theme, as a PNG each: no text, cell, chart label or
// button left in the light theme's primary, unreadable on the dark cards. In both themes, every
// text, cell, list head and field at 4.5:1 at least against what it is drawn on, as its pixels
// show it (3:1 for large text); the list of what was measured is printed and saved beside the
// pictures. Then the pages' pop-up lists, each opened in both themes: drawn on the theme's
// surface, their rows readable (a PNG of each page's first list in each theme).
TEST_F(NavigationSombreBd, AucunePageNEcritEnPrimaireClair)
{
    const QString motDePasse = QStringLiteral("Sombre-Nuit 42");
    db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                            "VALUES ('Kone', 'Issa', 'essai_sombre', :mdp, 'super_admin', 1)"),
             {{"mdp", MotDePasse::hacher(motDePasse)}});
    ServicesEcranTest s(db);
    ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_sombre"), motDePasse).success);
    AppTheme::appliquer(true);
    auto ecran = std::make_unique<DashboardScreen>(s.services, [] {}, false);
    ecran->resize(1280, 800);
    QSignalSpy pret(ecran.get(), &DashboardScreen::pret);
    ecran->show();
    ASSERT_TRUE(pret.wait(5000));

    QStringList fautes, mesures, connues;
    int pages = 0, listes = 0;
    // Texts known to read under the ratio, still to be put in their roles: listed apart, by page
    // and widget, so that any other one fails.
    const QList<std::pair<QString, QString>> aReprendre{
        {QStringLiteral("Jumelage"), QStringLiteral("boutonGenererCode")}};
    // The page's texts measured in the theme in force.
    const auto mesurerPage = [&](const NavSousItem& entree, const QString& theme) {
        for (const couleurs_sombres::Mesure& m : couleurs_sombres::mesurerTextes(ecran.get())) {
            const QString ligne = QStringLiteral("%1 (%2) : %3").arg(entree.label, theme, m.texte());
            mesures << ligne;
            if (m.lisible()) continue;
            const bool connue = std::any_of(aReprendre.cbegin(), aReprendre.cend(), [&](const auto& c) {
                return entree.label == c.first && m.quoi.contains(c.second);
            });
            (connue ? connues : fautes) << ligne;
        }
    };
    const QList<NavGroup> groupes = buildNavGroups({QStringLiteral("super_admin"), {}, false});
    // The page's shown pop-up lists, opened in the theme in force.
    const auto verifierListes = [&](const NavSousItem& entree, const QString& theme) {
        int n = 0;
        for (QComboBox* combo : ecran->pageCourante()->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || !combo->isEnabled() || combo->count() == 0) continue;
            QImage image;
            for (const QString& faute : couleurs_sombres::popupPeuContraste(combo, AppTheme::courant().surface, &image))
                fautes << QStringLiteral("%1 (%2) : %3").arg(entree.label, theme, faute);
            if (n++ == 0 && !image.isNull()) {
                QDir().mkpath(QStringLiteral(TARMELON_CAPTURES));
                image.save(QStringLiteral(TARMELON_CAPTURES "/liste_%1_%2_%3.png")
                               .arg(theme)
                               .arg(entree.groupIndex)
                               .arg(entree.tabIndex));
            }
            ++listes;
        }
    };
    for (const NavGroup& groupe : groupes) {
        for (const NavSousItem& entree : groupe.items) {
            ecran->_naviguerVers(entree.groupIndex, entree.tabIndex);
            stabiliser();
            ASSERT_NE(ecran->pageCourante(), nullptr) << entree.label.toStdString();
            ++pages;
            capturer(ecran.get(), QStringLiteral("sombre_%1_%2").arg(entree.groupIndex).arg(entree.tabIndex));
            for (const QString& faute : couleurs_sombres::textesEnPrimaireClair(ecran.get()))
                fautes << entree.label + QStringLiteral(" : ") + faute;
            mesurerPage(entree, QStringLiteral("sombre"));
            verifierListes(entree, QStringLiteral("sombre"));
        }
    }
    AppTheme::appliquer(false);
    for (const NavGroup& groupe : groupes) {
        for (const NavSousItem& entree : groupe.items) {
            ecran->_naviguerVers(entree.groupIndex, entree.tabIndex);
            stabiliser();
            ASSERT_NE(ecran->pageCourante(), nullptr) << entree.label.toStdString();
            mesurerPage(entree, QStringLiteral("clair"));
            verifierListes(entree, QStringLiteral("clair"));
        }
    }
    couleurs_sombres::ecrireMesures(mesures, QStringLiteral("contraste_pages"));
    couleurs_sombres::ecrireMesures(connues, QStringLiteral("contraste_pages_a_reprendre"));
    EXPECT_GE(pages, 30);
    EXPECT_GE(mesures.size(), pages * 4); // the texts were measured, in both themes
    EXPECT_GE(listes, 20); // the sweep does open lists, in both themes
    EXPECT_EQ(fautes, QStringList());
    ecran.reset();
    attendreFinTaches();
}

// A pop-up list in each theme: drawn on the theme's surface, its rows readable, the chosen
// row too.
TEST(ListesDeroulantes, PopupDansLesDeuxThemes)
{
    for (bool sombre : {false, true}) {
        SCOPED_TRACE(sombre ? "sombre" : "clair");
        AppTheme::appliquer(sombre);
        QWidget fenetre;
        fenetre.resize(400, 300);
        auto* combo = new QComboBox(&fenetre);
        combo->addItems({QStringLiteral("Espèces"), QStringLiteral("Mobile Money"), QStringLiteral("Carte"),
                         QStringLiteral("Crédit")});
        combo->setCurrentIndex(1);
        combo->setGeometry(20, 20, 220, 36);
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
        combo->showPopup();
        QCoreApplication::processEvents();
        capturer(combo->view()->window(), QStringLiteral("liste_deroulante_%1").arg(sombre ? "sombre" : "clair"));
        combo->hidePopup();
        EXPECT_EQ(couleurs_sombres::popupPeuContraste(combo, AppTheme::courant().surface), QStringList());
    }
    AppTheme::appliquer(false);
}
