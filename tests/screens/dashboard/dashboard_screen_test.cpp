#include "screens/dashboard/app_menu_bar.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/vues_partagees.h"

#include "core/utils/mot_de_passe.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString motDePasse = QStringLiteral("Bière-Fraîche 42");

class DashboardBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    void TearDown() override { nettoyer(); }
    void nettoyer() { db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_tableau\\_%'")); }

    // Logs in a new account of that role and opens its main screen.
    std::unique_ptr<DashboardScreen> ouvrir(ServicesEcranTest& s, const QString& role)
    {
        static const QString hash = MotDePasse::hacher(motDePasse);
        const QString login = QStringLiteral("essai_tableau_") + role;
        db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                                "VALUES ('Kone', 'Issa', :login, :mdp, :role, 1)"),
                 {{"login", login}, {"mdp", hash}, {"role", role}});
        EXPECT_TRUE(s.auth.connecter(login, motDePasse).success);
        auto ecran = std::make_unique<DashboardScreen>(s.services, [] {}, false);
        ecran->resize(1280, 800);
        QSignalSpy pret(ecran.get(), &DashboardScreen::pret);
        ecran->show();
        EXPECT_TRUE(ecran->enChargement());
        EXPECT_TRUE(pret.wait(5000));
        return ecran;
    }

    static QStringList groupesVisibles(DashboardScreen& ecran)
    {
        QStringList groupes;
        for (QPushButton* b : ecran.menuBar()->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("groupe_")))
                groupes.append(b->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
        return groupes;
    }

    RacineTest racine;
    DatabaseServiceTest db;
};

TEST_F(DashboardBd, PageDeDepartSelonLeRole)
{
    struct Cas {
        QString role;
        int groupe;
        QString cle;
        QStringList groupes;
    };
    const QList<Cas> cas{
        {"super_admin", 1, "nav_1_0_1",
         {"Gestion de Vente", "Gestion Fournisseur", "Stock", "Caisse", "Statistiques", "Données", "Paramètres",
          "Aide & Contact"}},
        {"caissier", 1, "nav_1_0_1", {"Gestion de Vente", "Caisse", "Aide & Contact"}},
        {"comptable", 11, "nav_11_0_1", {"Caisse", "Statistiques", "Données", "Aide & Contact"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.role.toStdString());
        ServicesEcranTest s(db);
        auto ecran = ouvrir(s, c.role);
        EXPECT_FALSE(ecran->modeVenteCaisse());
        EXPECT_EQ(ecran->navigation().navIndex(), c.groupe);
        EXPECT_EQ(ecran->clePageCourante(), c.cle);
        EXPECT_EQ(groupesVisibles(*ecran), c.groupes);
        EXPECT_TRUE(ecran->findChild<FiligraneBackground*>()->isVisible());
        ASSERT_NE(ecran->findChild<EcranEnConstruction*>(), nullptr);
        capturer(ecran.get(), QStringLiteral("tableau_") + c.role);
    }
}

TEST_F(DashboardBd, PageRestreinteEtRetour)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "caissier");
    ecran->_naviguerVers(9, 2);
    EXPECT_EQ(ecran->findChild<QLabel*>("titreAccesRestreint")->text(), QStringLiteral("Accès restreint"));
    EXPECT_EQ(ecran->findChild<QLabel*>("texteAccesRestreint")->text(),
              QStringLiteral("Votre rôle (Caissier) ne permet pas\nd'accéder à cette section."));
    auto* retour = ecran->findChild<QPushButton*>("boutonRetour");
    ASSERT_NE(retour, nullptr);
    EXPECT_EQ(retour->text(), QStringLiteral("Retour à Gestion de Vente"));
    capturer(ecran.get(), "tableau_acces_restreint");
    retour->click();
    EXPECT_EQ(ecran->navigation().navIndex(), 1);
    EXPECT_EQ(ecran->navigation().onglet(1), 0);
    EXPECT_EQ(ecran->clePageCourante(), QStringLiteral("nav_1_0_2"));

    // Choosing the entry shown again within 60 seconds keeps the same page.
    QWidget* page = ecran->pageCourante();
    ecran->_naviguerVers(1, 0);
    EXPECT_EQ(ecran->pageCourante(), page);
}

} // namespace
