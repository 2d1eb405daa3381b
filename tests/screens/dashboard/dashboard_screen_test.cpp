#include "screens/aide/manuel_screen.h"
#include "screens/auth/dialogue_changer_mdp.h"
#include "screens/dashboard/app_header.h"
#include "screens/dashboard/app_menu_bar.h"
#include "screens/dashboard/app_sidebar.h"
#include "screens/dashboard/boutons_barre.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/stock/stock_screen.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/panneau_paiement.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/vente_screen.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/overlay_occupe.h"
#include "screens/shared/snack_bar.h"
#include "screens/ecrans_support.h"
#include "screens/shared/vues_partagees.h"

#include "core/data/droits.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "core/utils/mot_de_passe.h"
#include "services/donnees/sauvegarde_service.h"
#include "support/outils_mysql_factices.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include "support/attente.h"

namespace {

// Waits for a condition while the event loop runs; a timeout fails the test and ends it.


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

    // Logs in a new account of that role (and own list of codes, JSON) and opens its main
    // screen at that size.
    std::unique_ptr<DashboardScreen> ouvrir(ServicesEcranTest& s, const QString& role, const QString& permissions = {},
                                            QSize taille = QSize(1280, 800))
    {
        static const QString hash = MotDePasse::hacher(motDePasse);
        static int numero = 0;
        const QString login = QStringLiteral("essai_tableau_%1_%2").arg(role).arg(++numero);
        db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
                                "VALUES ('Kone', 'Issa', :login, :mdp, :role, 1, :permissions)"),
                 {{"login", login},
                  {"mdp", hash},
                  {"role", role},
                  {"permissions", permissions.isEmpty() ? QVariant() : QVariant(permissions)}});
        login_ = login;
        EXPECT_TRUE(s.auth.connecter(login, motDePasse).success);
        auto ecran = std::make_unique<DashboardScreen>(s.services, [] {}, false);
        ecran->resize(taille);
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

    // The rows of the side bar: object name → (locked, tooltip).
    static QMap<QString, std::pair<bool, QString>> lignesSidebar(DashboardScreen& ecran)
    {
        QMap<QString, std::pair<bool, QString>> lignes;
        for (QWidget* w : ecran.sidebar()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^groupe_\\d+$"))))
            lignes.insert(w->objectName(), {w->property("verrouille").toBool(), w->toolTip()});
        return lignes;
    }

    static void cliquer(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    RacineTest racine;
    DatabaseServiceTest db;
    QString login_;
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
        EXPECT_EQ(ecran->pageCourante()->objectName(), c.cle);
        capturer(ecran.get(), QStringLiteral("tableau_") + c.role);
    }
}

// A user without a cash desk on the sale page: the installation's account is told where a desk
// is made and given to a cashier, and its button opens the settings' desks; a cashier is told
// to ask an administrator, with no button.
TEST_F(DashboardBd, SansCaisseLAdministrateurEstGuideVersLesCaisses)
{
    {
        ServicesEcranTest s(db);
        auto ecran = ouvrir(s, "super_admin");
        auto* vue = ecran->pageCourante()->findChild<CaisseRequiseView*>();
        ASSERT_NE(vue, nullptr);
        ATTENDRE(vue->isVisible());
        const QString texte = vue->findChild<QLabel*>(QStringLiteral("texte"))->text();
        EXPECT_TRUE(texte.contains(QStringLiteral("Paramètres ▸ Caisse de vente"))) << texte.toStdString();
        EXPECT_TRUE(texte.contains(QStringLiteral("Paramètres ▸ Utilisateurs"))) << texte.toStdString();
        EXPECT_FALSE(texte.contains(QStringLiteral("Contactez un administrateur"))) << texte.toStdString();
        capturer(ecran.get(), QStringLiteral("tableau_sans_caisse_administrateur"));
        cliquer(vue->findChild<QPushButton*>(QStringLiteral("boutonOuvrirCaisses")));
        EXPECT_EQ(ecran->navigation().navIndex(), Droits::groupeParametres);
        ATTENDRE(ecran->pageCourante()->findChild<QWidget*>(QStringLiteral("caissesTab")) != nullptr
                 && ecran->pageCourante()->findChild<QWidget*>(QStringLiteral("caissesTab"))->isVisible());
    }
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "caissier");
    auto* vue = ecran->pageCourante()->findChild<CaisseRequiseView*>();
    ASSERT_NE(vue, nullptr);
    ATTENDRE(vue->isVisible());
    EXPECT_EQ(vue->findChild<QLabel*>(QStringLiteral("texte"))->text(),
              QStringLiteral("Votre compte n'est rattaché à aucune caisse.\n"
                             "Contactez un administrateur pour vous en assigner une."));
    EXPECT_EQ(vue->findChild<QPushButton*>(QStringLiteral("boutonOuvrirCaisses")), nullptr);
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

// The way back names the start group as it is written and shows that group's glyph; a role
// the program does not know is written as the accounts' table holds it.
TEST_F(DashboardBd, PageRestreinteGlypheEtTitreDuGroupeDeDepart)
{
    struct Cas {
        QString role;
        int groupe;
        QString titre;
        GlypheNav glyphe;
    };
    const QList<Cas> cas{
        {"<b>chef</b>", 8, "Statistiques & Rapports", GlypheNav::graphique},
        {"comptable", 10, "Stock", GlypheNav::boite},
        {"gerant", 2, "Gestion Fournisseur", GlypheNav::mallette},
        {"comptable", 12, "Données", GlypheNav::baseDonnees},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.titre.toStdString());
        ServicesEcranTest s(db);
        auto ecran = ouvrir(s, c.role, QStringLiteral("[%1]").arg(c.groupe));
        ASSERT_EQ(ecran->navigation().navIndex(), c.groupe);
        ecran->_naviguerVers(9, 0);
        auto* texte = ecran->findChild<QLabel*>("texteAccesRestreint");
        ASSERT_NE(texte, nullptr);
        EXPECT_EQ(texte->textFormat(), Qt::PlainText);
        EXPECT_TRUE(texte->text().startsWith(QStringLiteral("Votre rôle (") + Droits::libelleRole(c.role) + ")"))
            << texte->text().toStdString();
        auto* retour = ecran->findChild<QPushButton*>("boutonRetour");
        ASSERT_NE(retour, nullptr);
        EXPECT_EQ(retour->text().replace(QStringLiteral("&&"), QStringLiteral("&")), QStringLiteral("Retour à ") + c.titre);
        EXPECT_TRUE(QKeySequence::mnemonic(retour->text()).isEmpty()) << retour->text().toStdString(); // "&" shown
        EXPECT_EQ(retour->icon().pixmap(24).toImage(),
                  iconeGlypheNav(c.glyphe, AppTheme::courant().primaire).pixmap(24).toImage());
        if (c.groupe == 8) {
            // The page left goes first, so that the picture shows the restricted page alone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            capturer(ecran.get(), "tableau_acces_restreint_retour_statistiques");
        }
        retour->click();
        EXPECT_EQ(ecran->navigation().navIndex(), c.groupe);
    }
}

TEST_F(DashboardBd, BarresSelonLesDroits)
{
    const QStringList tous{"groupe_1", "groupe_2", "groupe_10", "groupe_11", "groupe_8", "groupe_12", "groupe_9",
                           "groupe_13"};
    struct Cas {
        QString role;
        QString permissions;
        QStringList menu;        // group buttons of the menu bar, in order
        QStringList verrouilles; // locked rows of the side bar
    };
    const QList<Cas> cas{
        {"super_admin", {}, {"Gestion de Vente", "Gestion Fournisseur", "Stock", "Caisse", "Statistiques", "Données",
                             "Paramètres", "Aide & Contact"}, {}},
        // Without the cash-desk mode the seller's one code (113) gives no sales entry: no button,
        // but the group's row stays open in the side bar.
        {"vendeur", {}, {"Aide & Contact"},
         {"groupe_2", "groupe_10", "groupe_11", "groupe_8", "groupe_12", "groupe_9"}},
        // The till's group without any of its codes: no button, but an open row in the side bar.
        {"gerant", "[11, 8]", {"Statistiques", "Aide & Contact"},
         {"groupe_1", "groupe_2", "groupe_10", "groupe_12", "groupe_9"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.role.toStdString() + " " + c.permissions.toStdString());
        ServicesEcranTest s(db);
        auto ecran = ouvrir(s, c.role, c.permissions, QSize(1280, 800));
        EXPECT_EQ(groupesVisibles(*ecran), c.menu);
        EXPECT_TRUE(ecran->menuBar()->isVisible());
        EXPECT_FALSE(ecran->entete()->isVisible());
        const auto lignes = lignesSidebar(*ecran);
        EXPECT_EQ(lignes.size(), tous.size());
        for (const QString& g : tous) {
            SCOPED_TRACE(g.toStdString());
            const bool verrouille = c.verrouilles.contains(g);
            EXPECT_EQ(lignes.value(g).first, verrouille);
            EXPECT_EQ(lignes.value(g).second,
                      verrouille ? QStringLiteral("Accès restreint — ") + s.auth.roleLabel() : QString());
        }
        // No shop name in the session: the chip reads the product's name.
        EXPECT_EQ(ecran->menuBar()->findChild<QLabel*>("nomBoutique")->text(), QStringLiteral("TARMELON"));
    }
    // The till row without entries opens its first page.
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "gerant", "[11, 8]", QSize(600, 800));
    EXPECT_EQ(ecran->sidebar()->findChild<QWidget*>("entrees_11"), nullptr);
    ecran->findChild<QToolButton*>("boutonMenu")->click();
    cliquer(ecran->sidebar()->findChild<QWidget*>("groupe_11"));
    EXPECT_EQ(ecran->navigation().navIndex(), 11);
    EXPECT_EQ(ecran->navigation().onglet(11), 0);
    EXPECT_FALSE(ecran->tiroirOuvert());
}

// Sends an enter event to `cible` when the watched widget is hidden, as Qt does for the
// widget left under the pointer when the one under it goes.
class EntreeAuMasquage : public QObject {
public:
    explicit EntreeAuMasquage(QWidget* cible) : cible_(cible) {}
    bool eventFilter(QObject*, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Hide && cible_) {
            QEnterEvent entree(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(cible_, &entree);
        }
        return false;
    }

private:
    QPointer<QWidget> cible_;
};

// The pointer resting below an open drop-down moves onto another group: the old layers go,
// and the enter event Qt sends meanwhile asks for the same opening again. One drop-down is
// left, and its button closes it: none stays open for good.
TEST_F(DashboardBd, SurvolPendantLaFermetureNeLaissePasDeMenu)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "super_admin");
    AppMenuBar* barre = ecran->menuBar();
    const auto visibles = [&](const char* nom) {
        int n = 0;
        for (QWidget* w : ecran->findChildren<QWidget*>(QString::fromLatin1(nom)))
            if (w->isVisible()) ++n;
        return n;
    };
    barre->boutonPosition(0)->click();
    ASSERT_NE(barre->barriere(), nullptr);
    QPushButton* autre = barre->boutonPosition(2);
    EntreeAuMasquage renvoi(autre);
    barre->barriere()->installEventFilter(&renvoi);
    QEnterEvent entree(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(autre, &entree);
    EXPECT_EQ(barre->positionOuverte(), 2);
    EXPECT_EQ(visibles("panneauMenu"), 1);
    EXPECT_EQ(visibles("barriereMenu"), 1);
    autre->click();
    EXPECT_EQ(barre->positionOuverte(), -1);
    EXPECT_EQ(visibles("panneauMenu"), 0);
    EXPECT_EQ(visibles("barriereMenu"), 0);
}

TEST_F(DashboardBd, MenusDeroulantsDeLaBarre)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "super_admin");
    AppMenuBar* barre = ecran->menuBar();
    capturer(ecran.get(), "tableau_large");

    barre->boutonPosition(0)->click();
    EXPECT_EQ(barre->positionOuverte(), 0);
    ASSERT_NE(barre->panneau(), nullptr);
    EXPECT_NE(barre->panneau()->findChild<QWidget*>("entree_1_0"), nullptr); // "Vendre": no cash-desk mode
    EXPECT_EQ(barre->panneau()->findChild<QWidget*>("entree_1_14"), nullptr);
    EXPECT_EQ(barre->barriere()->geometry().top(), AppMenuBar::hauteur);
    EXPECT_EQ(barre->panneau()->geometry().left(), barre->boutonPosition(0)->mapTo(ecran.get(), QPoint(0, 0)).x());
    capturer(ecran.get(), "tableau_menu_ouvert");

    // The pointer moving onto another group switches the drop-down; its button closes it.
    QEnterEvent entree(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(barre->boutonPosition(2), &entree);
    EXPECT_EQ(barre->positionOuverte(), 2);
    EXPECT_NE(barre->panneau()->findChild<QWidget*>("entree_10_0"), nullptr);
    barre->boutonPosition(2)->click();
    EXPECT_EQ(barre->positionOuverte(), -1);
    EXPECT_EQ(barre->panneau(), nullptr);
    // Without an open drop-down the pointer opens nothing.
    QCoreApplication::sendEvent(barre->boutonPosition(1), &entree);
    EXPECT_EQ(barre->positionOuverte(), -1);

    // A click below the bar closes without navigating.
    barre->boutonPosition(1)->click();
    cliquer(barre->barriere());
    EXPECT_EQ(barre->positionOuverte(), -1);
    EXPECT_EQ(ecran->navigation().navIndex(), 1);

    // Choosing an entry closes and navigates.
    barre->boutonPosition(2)->click();
    cliquer(barre->panneau()->findChild<QWidget*>("entree_10_2"));
    EXPECT_EQ(barre->positionOuverte(), -1);
    EXPECT_EQ(ecran->navigation().navIndex(), 10);
    EXPECT_EQ(ecran->navigation().onglet(10), 2);
    EXPECT_TRUE(barre->findChild<QPushButton*>("groupe_10")->property("actif").toBool());
    EXPECT_FALSE(barre->findChild<QPushButton*>("groupe_1")->property("actif").toBool());

    // The entry of the group shown is still a navigation: the help page in its card.
    barre->boutonPosition(7)->click();
    cliquer(barre->panneau()->findChild<QWidget*>("entree_13_2"));
    EXPECT_EQ(ecran->clePageCourante(), QStringLiteral("nav_13_2_1"));
    EXPECT_NE(ecran->pageCourante()->findChild<QWidget*>("aProposScreen"), nullptr);
    barre->boutonPosition(7)->click();
    cliquer(barre->panneau()->findChild<QWidget*>("entree_13_0"));
    EXPECT_NE(ecran->pageCourante()->findChild<ManuelScreen*>(), nullptr);
    capturer(ecran.get(), "tableau_manuel");
}

// From 700 px on, the pieces of the bar never overlap, whatever the groups shown: their labels
// where they fit, else their icons with the labels as tooltips; the shop's name cut with an
// ellipsis, its whole text as tooltip.
TEST_F(DashboardBd, BarreSansChevauchementDes700Px)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "super_admin", {}, QSize(1280, 800));
    const QString nom = QStringLiteral("Cave <b>&</b> du Plateau Sud");
    s.auth.majBoutiqueNom(nom);
    AppMenuBar* barre = ecran->menuBar();
    auto* chip = barre->findChild<NomCoupe*>(QStringLiteral("nomBoutique"));
    ASSERT_NE(chip, nullptr);
    ATTENDRE(chip->nom() == nom);
    for (int largeur : {1280, 1000, 760, 700}) {
        SCOPED_TRACE(largeur);
        ecran->resize(largeur, 800);
        ATTENDRE(barre->width() == largeur);
        QTest::qWait(20);
        QList<QWidget*> pieces;
        for (QWidget* w : barre->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible()) pieces.append(w);
        ASSERT_GE(pieces.size(), 12); // eight groups, the name, the theme, the bell, the user
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QRect g = pieces.at(i)->geometry();
            EXPECT_TRUE(barre->rect().contains(g)) << pieces.at(i)->objectName().toStdString();
            for (qsizetype j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(g.intersects(pieces.at(j)->geometry()))
                    << pieces.at(i)->objectName().toStdString() << " / " << pieces.at(j)->objectName().toStdString();
        }
        for (int position = 0; position < AppMenuBar::nombrePositions; ++position) {
            QPushButton* b = barre->boutonPosition(position);
            ASSERT_NE(b, nullptr);
            if (barre->groupesEnIcones()) {
                EXPECT_TRUE(b->text().isEmpty());
                EXPECT_FALSE(b->icon().isNull());
                EXPECT_EQ(b->toolTip(), b->accessibleName());
            } else {
                QFont gras = b->font();
                gras.setPixelSize(13);
                gras.setBold(true);
                EXPECT_GE(b->width(), QFontMetrics(gras).horizontalAdvance(b->accessibleName()) + 24);
            }
        }
        EXPECT_LE(chip->fontMetrics().horizontalAdvance(chip->text()), chip->contentsRect().width());
        EXPECT_TRUE(chip->text() == nom || chip->text().endsWith(QStringLiteral("…"))) << chip->text().toStdString();
        EXPECT_TRUE(chip->toolTip().contains(QStringLiteral("Plateau Sud")));
        capturer(ecran.get(), QStringLiteral("barre_%1").arg(largeur));
    }
    EXPECT_TRUE(barre->groupesEnIcones()); // 700 px cannot hold the eight labels
}

// Every entry of the bar's drop-downs, and every tab of the settings and data pages, shows a
// glyph of its own: none is left with the fallback dot, an empty box or nothing.
TEST_F(DashboardBd, ChaqueEntreeEtChaqueOngletASonIcone)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "super_admin");
    AppMenuBar* barre = ecran->menuBar();
    QStringList sansIcone;
    int entrees = 0;
    for (int position = 0; position < 8; ++position) {
        QPushButton* groupe = barre->boutonPosition(position);
        ASSERT_NE(groupe, nullptr) << position;
        groupe->click();
        ASSERT_NE(barre->panneau(), nullptr) << position;
        for (QWidget* ligne : barre->panneau()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^entree_\\d+_\\d+$")))) {
            ++entrees;
            const QList<QLabel*> libelles = ligne->findChildren<QLabel*>(); // the icon, then the label
            ASSERT_EQ(libelles.size(), 2) << ligne->objectName().toStdString();
            if (glypheVideOuPuce(libelles.at(0)->pixmap().toImage())) sansIcone << libelles.at(1)->text();
        }
        capturer(ecran.get(), QStringLiteral("tableau_menu_icones_%1").arg(position));
        groupe->click();
    }
    EXPECT_GE(entrees, 40);

    const struct {
        const char* entree;
        const char* onglets;
        int nombre;
    } pages[] = {{"entree_9_0", "ongletsParametres", 8}, {"entree_12_0", "ongletsDonnees", 6}};
    for (const auto& page : pages) {
        const QString entree = QString::fromLatin1(page.entree);
        barre->boutonPosition(entree.startsWith(QStringLiteral("entree_9_")) ? 6 : 5)->click();
        cliquer(barre->panneau()->findChild<QWidget*>(entree));
        QTabBar* onglets = nullptr;
        ATTENDRE((onglets = ecran->pageCourante() ? ecran->pageCourante()->findChild<QTabBar*>(page.onglets) : nullptr));
        EXPECT_EQ(onglets->count(), page.nombre) << page.onglets;
        for (int i = 0; i < onglets->count(); ++i)
            if (glypheVideOuPuce(onglets->tabIcon(i).pixmap(24, 24).toImage())) sansIcone << onglets->tabText(i);
        capturer(ecran.get(), QString::fromLatin1(page.onglets));
    }
    EXPECT_EQ(sansIcone, QStringList());
}

TEST_F(DashboardBd, EnteteEtTiroirDesFenetresEtroites)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "super_admin", {}, QSize(700, 700));
    EXPECT_FALSE(ecran->dispositionEtroite());
    EXPECT_TRUE(ecran->menuBar()->isVisible());
    ecran->resize(699, 700);
    EXPECT_TRUE(ecran->dispositionEtroite());
    EXPECT_FALSE(ecran->menuBar()->isVisible());
    ASSERT_TRUE(ecran->entete()->isVisible());
    EXPECT_EQ(ecran->entete()->titre(), QStringLiteral("Gestion de Vente"));
    capturer(ecran.get(), "tableau_etroit");

    ecran->findChild<QToolButton*>("boutonMenu")->click();
    ASSERT_TRUE(ecran->tiroirOuvert());
    // Only the current group's item starts open.
    EXPECT_TRUE(ecran->sidebar()->findChild<QWidget*>("entrees_1")->isVisible());
    EXPECT_FALSE(ecran->sidebar()->findChild<QWidget*>("entrees_2")->isVisible());
    QTest::qWait(250); // the drawer slides in
    capturer(ecran.get(), "tableau_etroit_tiroir");

    // A click on the head opens the group without navigating.
    cliquer(ecran->sidebar()->findChild<QWidget*>("tete_2"));
    EXPECT_TRUE(ecran->sidebar()->findChild<QWidget*>("entrees_2")->isVisible());
    EXPECT_EQ(ecran->navigation().navIndex(), 1);
    cliquer(ecran->sidebar()->findChild<QWidget*>("tete_2"));
    EXPECT_FALSE(ecran->sidebar()->findChild<QWidget*>("entrees_2")->isVisible());

    // An entry closes the drawer and shows its page; the group it opens is expanded next time.
    cliquer(ecran->sidebar()->findChild<QWidget*>("entree_11_1"));
    EXPECT_FALSE(ecran->tiroirOuvert());
    EXPECT_EQ(ecran->navigation().navIndex(), 11);
    EXPECT_EQ(ecran->navigation().onglet(11), 1);
    EXPECT_EQ(ecran->entete()->titre(), QStringLiteral("Caisse"));
    ecran->findChild<QToolButton*>("boutonMenu")->click();
    EXPECT_TRUE(ecran->sidebar()->findChild<QWidget*>("entrees_11")->isVisible());
    EXPECT_TRUE(ecran->sidebar()->findChild<QWidget*>("entrees_1")->isVisible());

    // The help action at the bottom opens the manual.
    cliquer(ecran->sidebar()->findChild<QWidget*>("actionAide"));
    EXPECT_FALSE(ecran->tiroirOuvert());
    EXPECT_EQ(ecran->navigation().navIndex(), 13);
    EXPECT_EQ(ecran->navigation().onglet(13), 0);
    EXPECT_NE(ecran->pageCourante()->findChild<ManuelScreen*>(), nullptr);

    // A long title is cut with an ellipsis.
    ecran->resize(320, 700);
    ecran->entete()->setTitre(QStringLiteral("Statistiques & Rapports de toute la boutique et du dépôt"));
    EXPECT_TRUE(ecran->entete()->titreAffiche().endsWith(QStringLiteral("…")));

    // Back to a wide window: the drawer closes, the bar returns.
    ecran->findChild<QToolButton*>("boutonMenu")->click();
    ecran->resize(1000, 700);
    EXPECT_FALSE(ecran->tiroirOuvert());
    EXPECT_TRUE(ecran->menuBar()->isVisible());
}

TEST_F(DashboardBd, ChangementDeMotDePasseDepuisLaBarre)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "gerant");
    QMenu* menu = ecran->menuBar()->menuUtilisateur()->menuDeroulant();
    menu->findChild<QAction*>("changer_mdp")->trigger();
    QPointer<DialogueChangerMdp> dialogue = ecran->findChild<DialogueChangerMdp*>();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->largeurChamps(), 380);
    auto champ = [&](const char* nom) { return dialogue->findChild<QLineEdit*>(nom); };
    auto* modifier = dialogue->findChild<QPushButton*>("boutonModifier");

    // Checked only on "Modifier".
    QTest::keyClicks(champ("champNouveau"), QStringLiteral("court"));
    EXPECT_FALSE(dialogue->findChild<QLabel*>("erreurNouveau")->isVisible());
    modifier->click();
    EXPECT_EQ(dialogue->findChild<QLabel*>("erreurNouveau")->text(), QStringLiteral("Minimum 6 caractères"));
    EXPECT_EQ(dialogue->findChild<QLabel*>("erreurActuel")->text(), QStringLiteral("Requis"));

    // The eye shows the new password and its confirmation, never the current one.
    dialogue->findChild<QAction*>("champNouveauOeil")->trigger();
    EXPECT_EQ(champ("champNouveau")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(champ("champConfirmation")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(champ("champActuel")->echoMode(), QLineEdit::Password);

    // A wrong current password: the red bar, the dialog stays with what was typed.
    const QString nouveau = QStringLiteral("Nouveau-Mot 7");
    champ("champActuel")->setText(QStringLiteral("mauvais"));
    champ("champNouveau")->setText(nouveau);
    champ("champConfirmation")->setText(nouveau);
    modifier->click();
    EXPECT_TRUE(dialogue->occupe());
    EXPECT_FALSE(modifier->isEnabled());
    ATTENDRE(!dialogue->occupe());
    ASSERT_NE(ecran->findChild<SnackBar*>(), nullptr);
    EXPECT_EQ(ecran->findChild<SnackBar*>()->texte(), QStringLiteral("Mot de passe actuel incorrect"));
    EXPECT_EQ(champ("champNouveau")->text(), nouveau);
    capturer(dialogue, "tableau_dialogue_mdp_refus");

    champ("champActuel")->setText(motDePasse);
    modifier->click();
    ATTENDRE(dialogue.isNull());
    ATTENDRE(ecran->findChild<SnackBar*>()
             && ecran->findChild<SnackBar*>()->texte() == QStringLiteral("Mot de passe modifié"));
    EXPECT_TRUE(s.auth.connecter(login_, nouveau).success);
}

TEST_F(DashboardBd, DialogueDeLEnteteSuitLaFenetreEtroite)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "gerant", {}, QSize(300, 700));
    ecran->entete()->menuUtilisateur()->menuDeroulant()->findChild<QAction*>("changer_mdp")->trigger();
    QPointer<DialogueChangerMdp> dialogue = ecran->findChild<DialogueChangerMdp*>();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->largeurChamps(), 252);
    EXPECT_EQ(dialogue->findChild<QLineEdit*>("champActuel")->width(), 252);
    capturer(dialogue, "tableau_dialogue_mdp_etroit");
    // "Annuler" closes after the current frame.
    dialogue->findChild<QPushButton*>("boutonAnnuler")->click();
    ATTENDRE(dialogue.isNull());
}

// The dialog holds the keyboard while it is open: what is typed or scanned never reaches the
// screen beneath, Tab goes round the dialog; the eye shows what a press does; Return presses
// "Modifier".
TEST_F(DashboardBd, DialogueDuMotDePasseGardeLeClavier)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "gerant");
    ecran->menuBar()->menuUtilisateur()->menuDeroulant()->findChild<QAction*>("changer_mdp")->trigger();
    QPointer<DialogueChangerMdp> dialogue = ecran->findChild<DialogueChangerMdp*>();
    ASSERT_NE(dialogue, nullptr);
    auto champ = [&](const char* nom) { return dialogue->findChild<QLineEdit*>(nom); };
    ATTENDRE(QApplication::activeWindow() == dialogue.data());
    EXPECT_EQ(QApplication::activeModalWidget(), dialogue.data());
    EXPECT_EQ(QApplication::focusWidget(), champ("champActuel"));

    QStringList parcours;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        parcours << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(parcours, QStringList({"champNouveau", "champConfirmation", "boutonAnnuler", "boutonModifier",
                                     "champActuel"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("boutonModifier"));

    // An open eye while the text is hidden, struck through while it shows, on both fields.
    const QColor gris = AppTheme::courant().texteSecondaire;
    const QImage ouvert = pixmapGlyphe(Glyphe::oeil, 24, gris).toImage();
    const QImage barre = pixmapGlyphe(Glyphe::oeilBarre, 24, gris).toImage();
    ASSERT_NE(ouvert, barre);
    auto glyphe = [&](const char* nom) { return dialogue->findChild<QAction*>(nom)->icon().pixmap(24).toImage(); };
    EXPECT_EQ(glyphe("champNouveauOeil"), ouvert);
    dialogue->findChild<QAction*>("champConfirmationOeil")->trigger();
    EXPECT_EQ(champ("champNouveau")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(glyphe("champNouveauOeil"), barre);
    EXPECT_EQ(glyphe("champConfirmationOeil"), barre);
    dialogue->findChild<QAction*>("champNouveauOeil")->trigger();
    EXPECT_EQ(champ("champConfirmation")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(glyphe("champConfirmationOeil"), ouvert);

    // Return in a field presses "Modifier": the checks, then the change. The box grows to
    // show the messages.
    QTest::keyClick(champ("champActuel"), Qt::Key_Return);
    EXPECT_EQ(dialogue->findChild<QLabel*>("erreurActuel")->text(), QStringLiteral("Requis"));
    QFrame* boite = dialogue->boite();
    ATTENDRE(boite->height() >= boite->sizeHint().height());
    capturer(dialogue, "tableau_dialogue_mdp_requis");
    const QString nouveau = QStringLiteral("Clavier-Garde 9");
    champ("champActuel")->setText(motDePasse);
    champ("champNouveau")->setText(nouveau);
    champ("champConfirmation")->setText(nouveau);
    QTest::keyClick(champ("champConfirmation"), Qt::Key_Return);
    EXPECT_TRUE(dialogue->occupe());
    ATTENDRE(dialogue.isNull());
    EXPECT_TRUE(s.auth.connecter(login_, nouveau).success);
}

// A theme change recolours the page already built, its state kept: when it is next shown if
// it was hidden, at once if it is shown. The card's tint, the title bar's style sheet and the
// manual's rendered text all follow.
TEST_F(DashboardBd, UnChangementDeThemeRecoloreLaPage)
{
    AppTheme::appliquer(false);
    struct ThemeClairEnSortant {
        ~ThemeClairEnSortant() { AppTheme::appliquer(false); }
    } themeClair;
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "gerant");
    ecran->_naviguerVers(13, 0);
    QWidget* page = ecran->pageCourante();
    auto* manuel = page->findChild<ManuelScreen*>();
    ASSERT_NE(manuel, nullptr);
    manuel->basculerCarte(QStringLiteral("Prise en main"));
    auto corps = [&](int section) {
        return manuel->findChildren<QLabel*>("corpsSection").at(section)->text();
    };
    const QString markdown = ManuelScreen::sections().at(0).corps;
    ASSERT_NE(ManuelScreen::rendreCorps(markdown, true), ManuelScreen::rendreCorps(markdown, false));
    EXPECT_EQ(page->palette().color(QPalette::Window), AppTheme::light().fond);
    capturer(ecran.get(), "theme_page_claire");

    ecran->hide();
    AppTheme::appliquer(true);
    ecran->show();
    EXPECT_EQ(page->palette().color(QPalette::Window), AppTheme::dark().fond);
    EXPECT_TRUE(manuel->findChild<QLabel*>("titreEcran")->styleSheet().contains(AppTheme::dark().texte.name()));
    EXPECT_TRUE(manuel->carteOuverte(QStringLiteral("Prise en main")));
    EXPECT_EQ(corps(0), ManuelScreen::rendreCorps(markdown, true));
    // A card closed during the change is rendered again as it opens.
    manuel->basculerCarte(QStringLiteral("Stock & Inventaire"));
    EXPECT_EQ(corps(2), ManuelScreen::rendreCorps(ManuelScreen::sections().at(2).corps, true));
    capturer(ecran.get(), "theme_page_sombre");

    AppTheme::appliquer(false);
    EXPECT_EQ(page->palette().color(QPalette::Window), AppTheme::light().fond);
    EXPECT_EQ(corps(0), ManuelScreen::rendreCorps(markdown, false));
}

TEST_F(DashboardBd, DeconnexionDepuisChaqueBarre)
{
    for (bool etroit : {false, true}) {
        ServicesEcranTest s(db);
        auto ecran = ouvrir(s, "caissier", {}, etroit ? QSize(600, 700) : QSize(1280, 800));
        QSignalSpy deconnexion(ecran.get(), &DashboardScreen::deconnexionDemandee);
        MenuUtilisateur* menu =
            etroit ? ecran->entete()->menuUtilisateur() : ecran->menuBar()->menuUtilisateur();
        menu->menuDeroulant()->findChild<QAction*>("deconnexion")->trigger();
        // No server on this PC: no backup, and nothing waits.
        EXPECT_EQ(deconnexion.count(), 1);
        EXPECT_FALSE(ecran->sauvegardeSortieEnCours());
    }
}

// On the server PC, with a dump that takes 2 s: the logout veils the screen, backs up once
// (a second click meanwhile adds nothing) and logs out after it; the exit request answers only
// once the file is written.
TEST_F(DashboardBd, SauvegardeAvantDeconnexionEtSortie)
{
    OutilsFactices::installerServeurLocal(racine.chemin());
    OutilsFactices::installerDump(racine.chemin(), {.attenteSecondes = 2});
    auto dumps = [this] {
        return OutilsFactices::arguments(racine.chemin(), QStringLiteral("mariadb-dump"))
            .filter(QRegularExpression(QStringLiteral("^--result-file=")))
            .size();
    };
    const QString fichier = SauvegardeService::dossier() + QLatin1Char('/') + SauvegardeService::nomAuto;
    ServicesEcranTest s(db);
    s.coffre.setUserPwd(ServeurTest::actuel().motDePasseUtilisateur);

    auto ecran = ouvrir(s, "caissier");
    QSignalSpy deconnexion(ecran.get(), &DashboardScreen::deconnexionDemandee);
    QAction* action = ecran->menuBar()->menuUtilisateur()->menuDeroulant()->findChild<QAction*>("deconnexion");
    action->trigger();
    auto* voile = ecran->findChild<OverlayOccupe*>(QStringLiteral("voileSauvegarde"));
    ASSERT_NE(voile, nullptr);
    EXPECT_TRUE(voile->isVisible());
    capturer(ecran.get(), "tableau_sauvegarde_avant_deconnexion");
    action->trigger();
    ecran->entete()->menuUtilisateur()->menuDeroulant()->findChild<QAction*>("deconnexion")->trigger();
    EXPECT_EQ(deconnexion.count(), 0);
    ATTENDRE_MS(deconnexion.count() > 0, 20000);
    EXPECT_TRUE(QFile::exists(fichier));
    EXPECT_FALSE(voile->isVisible());
    QTest::qWait(300);
    EXPECT_EQ(deconnexion.count(), 1);
    EXPECT_EQ(dumps(), 1);

    // The exit request, on a screen of its own.
    ASSERT_TRUE(QFile::remove(fichier));
    auto sortie = ouvrir(s, "caissier");
    bool voileVu = false;
    QTimer::singleShot(500, sortie.get(), [&] {
        auto* v = sortie->findChild<OverlayOccupe*>(QStringLiteral("voileSauvegarde"));
        voileVu = v && v->isVisible();
    });
    sortie->_onExitRequested();
    EXPECT_TRUE(voileVu);
    EXPECT_TRUE(QFile::exists(fichier));
    EXPECT_FALSE(sortie->sauvegardeSortieEnCours());
    EXPECT_EQ(dumps(), 2);
}

// The start-up's notice of an interrupted restore: a login without the restore right leaves it
// in place; the next one with that right (by role or by its own list) shows it once, and the
// file is gone.
TEST_F(DashboardBd, AvisDeRestaurationInterrompuePourQuiPeutRestaurer)
{
    const QString fichierAvis = SauvegardeService::cheminAvis();
    const QString avis = QStringLiteral("Une restauration a été interrompue : les données n'ont pas changé.");
    QDir().mkpath(QFileInfo(fichierAvis).absolutePath());
    const auto deposer = [&] {
        QFile f(fichierAvis);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(avis.toUtf8());
    };
    const auto dialogue = [](DashboardScreen& ecran) {
        return ecran.findChild<QDialog*>(QStringLiteral("avisRestauration"));
    };
    // No notice, looked for once the start-up's reads have answered and the events and timers
    // that follow them have had a second to run: a notice shown later would be seen.
    const auto sansAvis = [&](DashboardScreen& ecran) {
        EXPECT_TRUE(attendreFinTaches(10000));
        QElapsedTimer attente;
        attente.start();
        while (attente.elapsed() < 1000 && dialogue(ecran) == nullptr) QTest::qWait(50);
        EXPECT_EQ(dialogue(ecran), nullptr);
    };
    struct Cas {
        const char* role;
        QString permissions;
        bool montre;
    };
    const Cas cas[] = {
        {"caissier", {}, false},
        {"gerant", QStringLiteral("[12, 1201, 1202]"), false},
        {"gerant", QStringLiteral("[12, 1205]"), true},
        {"admin", {}, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.role) + " " + c.permissions.toStdString());
        deposer();
        ServicesEcranTest s(db);
        auto ecran = ouvrir(s, QString::fromLatin1(c.role), c.permissions);
        if (!c.montre) {
            sansAvis(*ecran);
            EXPECT_TRUE(QFile::exists(fichierAvis));
            continue;
        }
        ATTENDRE(dialogue(*ecran) != nullptr && dialogue(*ecran)->isVisible());
        EXPECT_FALSE(QFile::exists(fichierAvis));
        QDialog* d = dialogue(*ecran);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Restauration interrompue"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("texteDialogue"))->text(), avis);
        capturer(d, QStringLiteral("tableau_avis_restauration"));
        d->findChild<QPushButton*>()->click();
        ATTENDRE(dialogue(*ecran) == nullptr);
        // Read once: the next login with the same rights shows nothing.
        auto suivant = ouvrir(s, QString::fromLatin1(c.role), c.permissions);
        sansAvis(*suivant);
    }
}

} // namespace

TEST_F(DashboardBd, UneAutreEntreeDuStockChangeDOngletSansNouvelEcran)
{
    ServicesEcranTest s(db);
    auto ecran = ouvrir(s, "super_admin");
    ecran->_naviguerVers(10, 0);
    auto* stock = qobject_cast<StockScreen*>(ecran->pageCourante());
    ASSERT_NE(stock, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([stock] { return stock->chargementsAppliques() > 0 && !stock->chargement(); }, 10000));
    const int chargements = stock->chargementsAppliques();
    ecran->_naviguerVers(10, 2);
    EXPECT_EQ(ecran->pageCourante(), stock);
    EXPECT_EQ(stock->barreOnglets()->currentIndex(), 2);
    EXPECT_EQ(stock->chargementsAppliques(), chargements);
}

namespace {

// `w` lies whole in `vue`'s visible part, clipped by every scroll area between them.
bool enVue(QWidget* w, QWidget* vue)
{
    if (!w->isVisible()) return false;
    QRect r(w->mapTo(vue, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != vue; p = p->parentWidget()) {
        const QRect clip(p->mapTo(vue, QPoint(0, 0)), p->size());
        if (!clip.contains(r)) return false;
    }
    return vue->rect().contains(r);
}

} // namespace

// The direct sale in the main screen at its smallest window (900 × 600) and at 1024 × 600, in
// the page's card: no sideways scroll; the barcode field, the cart's last line, the total to pay
// and "Encaisser" in view together; the product names readable.
TEST_F(DashboardBd, VenteDansLaFenetreMinimaleToutEnVue)
{
    db.query(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE 'ESSAI TABLEAU %'"));
    db.query(QStringLiteral("DELETE FROM caisses WHERE nom = 'ESSAI TABLEAU Caisse'"));
    const auto caisse = db.query(QStringLiteral("INSERT INTO caisses (nom) VALUES ('ESSAI TABLEAU Caisse')")).lastInsertID;
    for (const char* nom : {"Castel Beer 65cl", "Coca-Cola 33cl", "Flag Spéciale 65cl", "Fanta Orange 50cl",
                            "Guinness Foreign Extra"})
        db.query(QStringLiteral("INSERT INTO tarifs (nom, stock_actuel, pv_standard) VALUES (:n, 40, 650)"),
                 {{"n", QStringLiteral("ESSAI TABLEAU ") + QString::fromUtf8(nom)}});
    const auto nettoyage = qScopeGuard([this] {
        db.query(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE 'ESSAI TABLEAU %'"));
        db.query(QStringLiteral("UPDATE utilisateurs SET caisse_id = NULL WHERE login LIKE 'essai\\_tableau\\_%'"));
        db.query(QStringLiteral("DELETE FROM caisses WHERE nom = 'ESSAI TABLEAU Caisse'"));
    });
    for (const QSize taille : {QSize(900, 600), QSize(1024, 600)}) {
        SCOPED_TRACE(taille.width());
        ServicesEcranTest s(db);
        // The account's desk, set before the login reads it.
        static int numero = 0;
        const QString login = QStringLiteral("essai_tableau_vente_%1").arg(++numero);
        db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, caisse_id) "
                                "VALUES ('Kone', 'Issa', :login, :mdp, 'admin', 1, :c)"),
                 {{"login", login}, {"mdp", MotDePasse::hacher(motDePasse)}, {"c", QVariant::fromValue(caisse)}});
        ASSERT_TRUE(s.auth.connecter(login, motDePasse).success);
        auto ecran = std::make_unique<DashboardScreen>(s.services, [] {}, false);
        ecran->resize(taille);
        QSignalSpy pret(ecran.get(), &DashboardScreen::pret);
        ecran->show();
        ASSERT_TRUE(pret.wait(5000));
        VenteScreen* vente = nullptr;
        if (!ecran->findChild<VenteScreen*>()) ecran->_naviguerVers(1, 0); // "Gestion de Vente", "Vendre"
        ATTENDRE((vente = ecran->findChild<VenteScreen*>()) != nullptr && !vente->enChargement());
        for (const StockProduit& p : vente->etat().produits())
            if (p.nom.startsWith(QStringLiteral("ESSAI TABLEAU "))) vente->_ajouterProduitDirect(p);
        ASSERT_EQ(vente->etat().panier().taille(), 5);
        // In a low window the body has its tabs: the cashier looks at "Panier".
        if (auto* onglets = vente->findChild<QTabBar*>(QStringLiteral("ongletsVente")); onglets && onglets->isVisible())
            onglets->setCurrentIndex(1);
        QTest::qWait(50);
        QCoreApplication::processEvents();

        auto* page = vente->findChild<QScrollArea*>(QStringLiteral("pageVenteDefilante"));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0) << "la page défile de côté";
        EXPECT_LE(page->widget()->width(), page->viewport()->width());
        PanneauPaiement* paiement = vente->panneauPaiement();
        QPushButton* encaisser = paiement->boutonEncaisser()->isVisible()
                                     ? paiement->boutonEncaisser()
                                     : vente->findChild<QPushButton*>(QStringLiteral("boutonEncaisserEtroit"));
        ASSERT_TRUE(encaisser);
        EXPECT_EQ(encaisser->text(), QStringLiteral("Encaisser"));
        page->ensureWidgetVisible(encaisser, 0, 0);
        QWidget* derniere = vente->panneauPanier()->ligne(vente->etat().panier().taille() - 1);
        ASSERT_TRUE(derniere);
        if (auto* lignes = vente->panneauPanier()->findChild<QScrollArea*>()) lignes->ensureWidgetVisible(derniere, 0, 0);
        QCoreApplication::processEvents();
        for (QWidget* w : std::initializer_list<QWidget*>{vente->champCodeBarre(), derniere,
                                                           paiement->valeur(QStringLiteral("netARegler")), encaisser})
            EXPECT_TRUE(enVue(w, ecran.get())) << w->objectName().toStdString() << " hors de vue";
        EXPECT_GE(encaisser->height(), 44);
        // The product list, when shown beside the cart, keeps room for the names.
        if (vente->listeProduits()->isVisible()) {
            EXPECT_GE(vente->listeProduits()->width(), 240);
        }
        capturer(ecran.get(), QStringLiteral("vente_tableau_%1x%2").arg(taille.width()).arg(taille.height()));
        ecran.reset();
        attendreFinTaches();
    }
}
