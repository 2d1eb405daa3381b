#include "core/data/nav_group.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/echec_chargement.h"
#include "support/attente.h"
#include "support/proxy_tcp.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The entries whose page lists nothing read from the base: forms of files and help pages, the
// product return (a search by ticket) and the sale page, which without a cash desk asks for one
// whatever it read.
const QSet<QString> sansListe{
    QStringLiteral("Vendre"),          QStringLiteral("Retour de produit"),
    QStringLiteral("Sauvegarde"),      QStringLiteral("Restauration"),
    QStringLiteral("Export Excel / CSV"), QStringLiteral("Import CSV"),
    QStringLiteral("Import KELVO SHOP"), QStringLiteral("Manuel d'utilisation"),
    QStringLiteral("Nous contacter"),  QStringLiteral("À propos"),
};

QList<EchecChargement*> echecsVisibles(QWidget* page)
{
    QList<EchecChargement*> visibles;
    if (!page) return visibles;
    for (EchecChargement* e : page->findChildren<EchecChargement*>())
        if (e->isVisible()) visibles << e;
    return visibles;
}

// The texts shown on `page` beside its failures (labels and buttons in sight, those of the
// failure states and those they cover left out) that hold a figure of zero: "0 client(s)", "Total : 0 FCFA", "(0)". A
// figure shown beside a failure was never read. Dates and times ("00:00") are not figures.
QStringList chiffresNuls(QWidget* page)
{
    static const QRegularExpression nombre(
        QStringLiteral("(?<![\\d:/\\-])\\d+(?:[\\s\\x{A0}\\x{202F}]\\d{3})*(?:[,.]\\d+)?(?![\\d:/\\-])"));
    QStringList nuls;
    if (!page) return nuls;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        QString texte;
        if (auto* l = qobject_cast<QLabel*>(w)) texte = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) texte = b->text();
        else continue;
        bool dansEchec = false;
        for (QWidget* p = w; p && !dansEchec; p = p->parentWidget()) dansEchec = qobject_cast<EchecChargement*>(p);
        if (dansEchec) continue;
        // Seen: not under a failure laid over its list.
        QWidget* fenetre = w->window();
        QWidget* dessus = fenetre->childAt(w->mapTo(fenetre, w->rect().center()));
        if (!dessus || (dessus != w && !w->isAncestorOf(dessus))) continue;
        for (auto it = nombre.globalMatch(texte); it.hasNext();) {
            QString n = it.next().captured();
            n.remove(QRegularExpression(QStringLiteral("[\\s\\x{A0}\\x{202F}]")));
            n.replace(QLatin1Char(','), QLatin1Char('.'));
            bool lu = false;
            if (n.toDouble(&lu) == 0 && lu) {
                nuls << QStringLiteral("%1 « %2 »").arg(w->objectName(), texte.simplified());
                break;
            }
        }
    }
    return nuls;
}

// Lets the page's loads come back and its layouts settle.
void stabiliser()
{
    for (int i = 0; i < 3; ++i) {
        attendreFinTaches();
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }
}

class NavigationEchecBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    void TearDown() override { nettoyer(); }
    void nettoyer() { db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login = 'essai_echec_liste'")); }

    RacineTest racine;
    DatabaseServiceTest db;
};

} // namespace

// Every list page of the navigation with the server gone shows "Chargement impossible." and
// "Réessayer" (never its empty text) and no count or total beside it (none was read), as a
// PNG each; with the server back, "Réessayer" loads it (its rows or its empty text).
TEST_F(NavigationEchecBd, ChaqueListeDitSonEchecEtSeRecharge)
{
    const QString motDePasse = QStringLiteral("Liste-Vide 42");
    db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                            "VALUES ('Kone', 'Issa', 'essai_echec_liste', :mdp, 'super_admin', 1)"),
             {{"mdp", MotDePasse::hacher(motDePasse)}});

    ProxyTcp relais{static_cast<unsigned short>(ServeurTest::actuel().port)};
    BaseParRelais base(relais.port(), 200);
    ASSERT_TRUE(base.connecte());

    ServicesEcranTest s(base);
    ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_echec_liste"), motDePasse).success);
    auto ecran = std::make_unique<DashboardScreen>(s.services, [] {}, false);
    ecran->resize(1280, 800);
    QSignalSpy pret(ecran.get(), &DashboardScreen::pret);
    ecran->show();
    ASSERT_TRUE(pret.wait(5000));
    stabiliser();

    // A page of no list, gone through between two entries so that each entry opens its screen
    // anew (two entries of one screen only change its tab).
    std::optional<NavSousItem> neutre;
    const QList<NavGroup> groupes = buildNavGroups({QStringLiteral("super_admin"), {}, false});
    for (const NavGroup& groupe : groupes)
        for (const NavSousItem& entree : groupe.items)
            if (entree.label == QStringLiteral("À propos")) neutre = entree;
    ASSERT_TRUE(neutre);

    QStringList sansEchec, echecsRestes, chiffresSansLecture;
    int listes = 0;
    for (const NavGroup& groupe : groupes) {
        for (const NavSousItem& entree : groupe.items) {
            if (sansListe.contains(entree.label)) continue;
            ++listes;
            const QString nom = QStringLiteral("%1_%2").arg(entree.groupIndex).arg(entree.tabIndex);

            ecran->_naviguerVers(neutre->groupIndex, neutre->tabIndex);
            stabiliser();
            relais.suspendre();
            ecran->_naviguerVers(entree.groupIndex, entree.tabIndex);
            stabiliser();
            if (!QTest::qWaitFor([&] { return !echecsVisibles(ecran->pageCourante()).isEmpty(); }, 5000)) {
                sansEchec << entree.label;
                capturer(ecran.get(), QStringLiteral("liste_sans_echec_") + nom);
                relais.reprendre();
                continue;
            }
            for (EchecChargement* e : echecsVisibles(ecran->pageCourante())) {
                EXPECT_EQ(e->findChild<QLabel*>(QStringLiteral("titreEchec"))->text(), QStringLiteral("Chargement impossible."))
                    << entree.label.toStdString();
                EXPECT_TRUE(e->boutonReessayer()->isVisible()) << entree.label.toStdString();
                // On top of what it replaces: a click on its button reaches a failure state (its
                // own, or the screen's that covers a tab's).
                QPushButton* bouton = e->boutonReessayer();
                QWidget* dessus = ecran->childAt(bouton->mapTo(ecran.get(), bouton->rect().center()));
                while (dessus && !qobject_cast<EchecChargement*>(dessus)) dessus = dessus->parentWidget();
                EXPECT_NE(dessus, nullptr) << entree.label.toStdString();
            }
            const QStringList nuls = chiffresNuls(ecran->pageCourante());
            if (!nuls.isEmpty()) chiffresSansLecture << entree.label + QStringLiteral(" : ") + nuls.join(QStringLiteral(", "));
            capturer(ecran.get(), QStringLiteral("liste_echec_") + nom);

            relais.reprendre();
            ATTENDRE_MS(base.connecte(), 20000);
            // Each failure shown is loaded again by its own button, until none is left.
            for (int essai = 0; essai < 5 && !echecsVisibles(ecran->pageCourante()).isEmpty(); ++essai) {
                for (EchecChargement* e : echecsVisibles(ecran->pageCourante())) e->boutonReessayer()->click();
                stabiliser();
            }
            if (!echecsVisibles(ecran->pageCourante()).isEmpty()) echecsRestes << entree.label;
            capturer(ecran.get(), QStringLiteral("liste_rechargee_") + nom);
        }
    }
    EXPECT_GE(listes, 25);
    EXPECT_EQ(sansEchec, QStringList()) << "pages sans état d'échec, serveur arrêté";
    EXPECT_EQ(echecsRestes, QStringList()) << "pages restées en échec, serveur revenu";
    EXPECT_EQ(chiffresSansLecture, QStringList()) << "chiffres nuls montrés à côté d'un échec";
    ecran.reset();
    attendreFinTaches();
}
