#include "core/data/nav_group.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/boutons_dialogue.h"
#include "screens/couleurs_sombres.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/snack_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace {

// Buttons the sweep never presses: they reach the network or a device (a server search, a
// printer, the drive, a link), end the session, or run a long job on the server (a backup, a
// restore) instead of opening a dialog.
const QStringList boutonsEvites{
    QStringLiteral("tester"),      QStringLiteral("test"),        QStringLiteral("recherch"),
    QStringLiteral("connecter"),   QStringLiteral("connexion"),   QStringLiteral("google"),
    QStringLiteral("drive"),       QStringLiteral("imprim"),      QStringLiteral("tiroir"),
    QStringLiteral("scanner"),     QStringLiteral("bluetooth"),   QStringLiteral("détect"),
    QStringLiteral("jumel"),       QStringLiteral("appair"),      QStringLiteral("à jour"),
    QStringLiteral("télécharg"),   QStringLiteral("envoyer"),     QStringLiteral("whatsapp"),
    QStringLiteral("quitter"),     QStringLiteral("sauvegard"),   QStringLiteral("restaur"),
    QStringLiteral("réinitialis"), QStringLiteral("purger"),      QStringLiteral("vider"),
    QStringLiteral("démarrer"),    QStringLiteral("arrêter"),     QStringLiteral("peser"),
    QStringLiteral("balance"),     QStringLiteral("site"),        QStringLiteral("mail"),
    QStringLiteral("appeler"),     QStringLiteral("ticket"),      QStringLiteral("partag"),
};

bool evite(const QAbstractButton* b)
{
    const QString texte = (b->text() + QLatin1Char(' ') + b->toolTip() + QLatin1Char(' ') + b->objectName()).toLower();
    for (const QString& mot : boutonsEvites)
        if (texte.contains(mot)) return true;
    return false;
}

// Links go nowhere: a page's link button opens no browser.
class LiensMorts : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void ouvrir(const QUrl& url) { ouverts << url; }
    QList<QUrl> ouverts;
};

// Lets the page's loads come back and its layouts settle.
void stabiliser(int tours = 3)
{
    for (int i = 0; i < tours; ++i) {
        attendreFinTaches();
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
}

// Each dialog that shows, however it was opened (a nested loop too), has its texts measured
// as drawn in the theme in force (once a dialog and a theme), is checked at its smallest size,
// saved as a PNG, then closed by its cancelling way; menus are closed unseen. The snack bars
// the window shows meanwhile are measured too, once a text and a theme.
class Gardien : public QObject {
public:
    explicit Gardien(QWidget* fenetre) : fenetre_(fenetre)
    {
        minuterie_.setInterval(20);
        connect(&minuterie_, &QTimer::timeout, this, [this] { traiter(); });
        minuterie_.start();
    }

    void traiter()
    {
        if (enCours_) return;
        enCours_ = true;
        if (fenetre_)
            for (SnackBar* barre : fenetre_->findChildren<SnackBar*>())
                if (barre->isVisible()) mesurer(barre, QStringLiteral("barre « %1 »").arg(barre->texte().left(40)));
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) menu->close();
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || !d->isVisible()) continue;
            verifier(d);
            d->reject();
            if (d->isVisible()) d->done(QDialog::Rejected);
            if (d->isVisible()) d->hide();
        }
        enCours_ = false;
    }

    QString page;
    QString theme;
    QStringList vus;   // "page : dialog"
    QStringList fautes;
    QStringList mesures, fautesContraste; // "page : dialog (theme) : text"

private:
    // `quoi`'s texts as drawn, the first time it shows in this theme.
    void mesurer(QWidget* racine, const QString& quoi)
    {
        const QString cle = QStringLiteral("%1 : %2 (%3)").arg(page, quoi, theme);
        if (mesuresFaites_.contains(cle)) return;
        mesuresFaites_.insert(cle);
        for (const couleurs_sombres::Mesure& m : couleurs_sombres::mesurerTextes(racine)) {
            const QString ligne = cle + QStringLiteral(" : ") + m.texte();
            mesures << ligne;
            if (!m.lisible()) fautesContraste << ligne;
        }
    }

    void verifier(QDialog* d)
    {
        QString nom = d->objectName();
        if (nom.isEmpty()) nom = QString::fromLatin1(d->metaObject()->className());
        if (!d->windowTitle().isEmpty()) nom += QStringLiteral(" « %1 »").arg(d->windowTitle());
        const QString cle = page + QStringLiteral(" : ") + nom;
        QWidget* racine = d;
        if (auto* voile = dynamic_cast<DialogueVoile*>(d)) racine = voile->boite();
        QCoreApplication::processEvents();
        mesurer(racine, nom); // as it opened, before it is made as small as it can be
        if (auto* voile = dynamic_cast<DialogueVoile*>(d)) {
            // Veiled: its box, as small as the window (the program's smallest) lets it be.
            racine = voile->boite();
        } else {
            d->resize(d->minimumSizeHint().expandedTo(d->minimumSize()));
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const bool nouveau = !vus.contains(cle);
        if (nouveau) {
            vus << cle;
            capturer(d, QStringLiteral("dialogue_%1").arg(vus.size()));
        }
        for (const QString& f : boutons_dialogue::fautes(racine)) {
            const QString ligne = cle + QStringLiteral(" : ") + f;
            if (!fautes.contains(ligne)) fautes << ligne;
        }
        (void)fenetre_;
    }

    QPointer<QWidget> fenetre_;
    QSet<QString> mesuresFaites_;
    QTimer minuterie_;
    bool enCours_ = false;
};

class DialoguesNavigationBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        composerDialoguesDocument(dialogues);
        for (const char* schema : {"http", "https", "mailto", "tel", "file", "whatsapp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(schema), &liens, "ouvrir");
    }
    void TearDown() override
    {
        AppTheme::appliquer(false);
        for (const char* schema : {"http", "https", "mailto", "tel", "file", "whatsapp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(schema));
        composerDialoguesDocument(nullptr);
        nettoyer();
    }
    void nettoyer()
    {
        db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login = 'essai_dialogues'"));
        db.query(QStringLiteral("DELETE FROM clients WHERE nom LIKE 'ESSAI DLG %'"));
        db.query(QStringLiteral("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI DLG %'"));
        db.query(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE 'ESSAI DLG %'"));
    }

    RacineTest racine;
    DatabaseServiceTest db;
    std::shared_ptr<DialoguesFaux> dialogues = std::make_shared<DialoguesFaux>();
    LiensMorts liens;
};

} // namespace

// The program wide in the dark theme, then at its smallest window (480 × 600) in the light one:
// on every page of the navigation, every button that may open a dialog is pressed (the rows'
// buttons too, with a client, a supplier and a product to show), and every dialog that shows
// has its texts measured as drawn (4.5:1, 3:1 for large text; the snack bars shown meanwhile
// too) and is checked at its smallest size: each visible button inside it, over no other
// widget, its text whole. The dialogs met are listed
// in captures/dialogues_parcourus.txt, a PNG each.
TEST_F(DialoguesNavigationBd, BoutonsDeChaqueDialogueLisibles)
{
    const QString motDePasse = QStringLiteral("Dialogues-Tous 42");
    db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                            "VALUES ('Kone', 'Issa', 'essai_dialogues', :mdp, 'super_admin', 1)"),
             {{"mdp", MotDePasse::hacher(motDePasse)}});
    db.query(QStringLiteral("INSERT INTO clients (nom, telephone, solde) VALUES ('ESSAI DLG Awa', '70112233', 1500)"));
    db.query(QStringLiteral("INSERT INTO fournisseurs (nom, solde_credit) VALUES ('ESSAI DLG Brakina', 0)"));
    db.query(QStringLiteral("INSERT INTO tarifs (nom, stock_actuel, pv_standard) VALUES ('ESSAI DLG Castel', 12, 650)"));
    ServicesEcranTest s(db);
    ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_dialogues"), motDePasse).success);
    auto ecran = std::make_unique<DashboardScreen>(s.services, [] {}, false);
    QSignalSpy pret(ecran.get(), &DashboardScreen::pret);
    ecran->show();
    ASSERT_TRUE(pret.wait(5000));

    Gardien gardien(ecran.get());
    constexpr int clicsParPage = 60;
    int pages = 0;
    int clics = 0;
    // Wide, the lists are tables whose rows open their detail; then the smallest window. The
    // wide pass runs in the dark theme, the small one in the light theme.
    for (const QSize taille : {QSize(1280, 800), QSize(480, 600)}) {
    const bool sombre = taille.width() > 480;
    AppTheme::appliquer(sombre);
    gardien.theme = sombre ? QStringLiteral("sombre") : QStringLiteral("clair");
    ecran->resize(taille);
    stabiliser();
    for (const NavGroup& groupe : buildNavGroups({QStringLiteral("super_admin"), {}, false})) {
        for (const NavSousItem& entree : groupe.items) {
            gardien.page = entree.label;
            const auto ouvrirPage = [&] {
                ecran->_naviguerVers(entree.groupIndex, entree.tabIndex);
                stabiliser();
                return ecran->pageCourante();
            };
            QPointer<QWidget> page = ouvrirPage();
            ASSERT_NE(page, nullptr) << entree.label.toStdString();
            ++pages;
            // The first row of each list, clicked then double-clicked: its detail, its buttons
            // and the dialog a double click opens.
            for (QAbstractItemView* vue : page->findChildren<QAbstractItemView*>()) {
                if (!page || !vue->isVisible() || !vue->model() || vue->model()->rowCount() == 0) continue;
                const QRect ligne = vue->visualRect(vue->model()->index(0, 0));
                if (ligne.isEmpty()) continue;
                QPointer<QAbstractItemView> garde(vue);
                QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, ligne.center());
                stabiliser(2);
                gardien.traiter();
                if (garde && garde->isVisible()) {
                    QTest::mouseDClick(garde->viewport(), Qt::LeftButton, {}, ligne.center());
                    stabiliser(2);
                    gardien.traiter();
                }
                if (ecran->pageCourante() != page.data()) page = ouvrirPage();
                break; // one list a page: the others come with its buttons, or not at all
            }
            QSet<QString> presses;
            int ici = 0;
            while (ici < clicsParPage && page) {
                // The next button not yet pressed, as the page now stands.
                QAbstractButton* suivant = nullptr;
                for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
                    if (!b->isVisible() || !b->isEnabled() || evite(b)) continue;
                    const QString cle = QString::fromLatin1(b->metaObject()->className()) + b->objectName() +
                                        QLatin1Char('|') + b->text() + QLatin1Char('|') + b->toolTip();
                    if (presses.contains(cle)) continue;
                    presses.insert(cle);
                    suivant = b;
                    break;
                }
                if (!suivant) break;
                ++ici;
                ++clics;
                suivant->click();
                stabiliser(2);
                gardien.traiter();
                stabiliser(1);
                // A button that led to another page: back to this one.
                if (ecran->pageCourante() != page.data()) page = ouvrirPage();
            }
        }
    }
    }
    gardien.traiter();

    QFile liste(QStringLiteral(TARMELON_CAPTURES) + QStringLiteral("/dialogues_parcourus.txt"));
    QDir().mkpath(QStringLiteral(TARMELON_CAPTURES));
    if (liste.open(QIODevice::WriteOnly | QIODevice::Truncate))
        liste.write((gardien.vus.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    std::cout << "[ DIALOGUES ] " << pages << " pages, " << clics << " boutons pressés, " << gardien.vus.size()
              << " dialogues vus" << std::endl;
    EXPECT_GE(pages, 60);
    EXPECT_GE(gardien.vus.size(), 20);
    EXPECT_EQ(gardien.fautes, QStringList());
    couleurs_sombres::ecrireMesures(gardien.mesures, QStringLiteral("contraste_dialogues"));
    const auto dans = [&](const QString& theme) {
        return std::count_if(gardien.mesures.cbegin(), gardien.mesures.cend(),
                             [&](const QString& l) { return l.contains(QStringLiteral("(%1) : ").arg(theme)); });
    };
    EXPECT_GE(dans(QStringLiteral("sombre")), 40); // the dialogs' texts were measured in both themes
    EXPECT_GE(dans(QStringLiteral("clair")), 40);
    // Dialogs' texts the sweep finds under the ratio whose colours their screens still write
    // themselves: listed apart (by page and a part of the line), to be taken off as each is put
    // in its role, so that any other one fails.
    const QList<std::pair<QString, QString>> aReprendre{};
    QStringList connues, fautesContraste;
    for (const QString& ligne : gardien.fautesContraste) {
        const bool connue = std::any_of(aReprendre.cbegin(), aReprendre.cend(), [&](const auto& c) {
            return ligne.startsWith(c.first) && ligne.contains(c.second);
        });
        (connue ? connues : fautesContraste) << ligne;
    }
    couleurs_sombres::ecrireMesures(connues, QStringLiteral("contraste_dialogues_a_reprendre"));
    EXPECT_EQ(fautesContraste, QStringList());
    AppTheme::appliquer(false);
    ecran.reset();
    attendreFinTaches();
}

#include "dialogues_navigation_test.moc"
