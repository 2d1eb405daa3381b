#include "screens/shared/taille_dialogues.h"

#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/choix_periode.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "support/attente.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

bool fixe(const QWidget& w) { return w.minimumSize() == w.maximumSize() && w.maximumSize() == w.size(); }

// A form: a field, its message hidden until there is one.
QDialog* formulaire(QWidget* parent, QLabel** message)
{
    auto* d = new QDialog(parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* disposition = new QVBoxLayout(d);
    disposition->addWidget(new QLabel(QStringLiteral("Montant"), d));
    disposition->addWidget(new QLineEdit(d));
    *message = new QLabel(d);
    (*message)->setWordWrap(true);
    (*message)->hide();
    disposition->addWidget(*message);
    return d;
}

QDialog* liste(QWidget* parent)
{
    auto* d = new QDialog(parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* disposition = new QVBoxLayout(d);
    disposition->addWidget(new QTableWidget(20, 3, d));
    return d;
}

class TailleDialogues : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTheme::appliquer(false);
        fenetre = std::make_unique<QWidget>();
        fenetre->resize(900, 600);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    }
    void TearDown() override
    {
        for (QDialog* d : fenetre->findChildren<QDialog*>()) delete d;
        fenetre.reset();
    }
    std::unique_ptr<QWidget> fenetre;
};

// The form, the period picker, a choice and a confirmation open at their size and keep it; the
// form grows when a long message shows under its field. A dialog of a list stays resizable, a
// veiled one (frameless) keeps the window's size it follows.
TEST_F(TailleDialogues, FixesSaufListesEtVoiles)
{
    QLabel* message = nullptr;
    QPointer<QDialog> form = formulaire(fenetre.get(), &message);
    form->show();
    EXPECT_TRUE(fixe(*form)) << form->minimumSize().width() << "x" << form->minimumSize().height();
    const QSize avant = form->size();
    message->setText(QStringLiteral("Le montant saisi dépasse le solde du client : saisissez au plus le solde, "
                                    "ou encaissez le reste à crédit après accord du gérant de la boutique."));
    message->show();
    ATTENDRE(form->height() > avant.height());
    EXPECT_TRUE(fixe(*form));
    EXPECT_GE(form->height(), form->layout()->totalHeightForWidth(form->width()));
    EXPECT_EQ(form->width(), avant.width());

    QPointer<QDialog> periode = choisirPeriode(fenetre.get(), QDate(2026, 1, 1), QDate(2026, 1, 31), {});
    QPointer<QDialog> choix = dialogueChoix(fenetre.get(), QStringLiteral("choix"), QStringLiteral("Titre"),
                                            QStringLiteral("Que faire ?"), {QStringLiteral("Oui"), QStringLiteral("Non")},
                                            [](const QString&) {});
    QPointer<QDialog> confirmation = demanderConfirmation(fenetre.get(), QStringLiteral("Supprimer"),
                                                          QStringLiteral("Supprimer ce client ?"),
                                                          QStringLiteral("Supprimer"), [](bool) {}, true);
    for (QDialog* d : {periode.data(), choix.data(), confirmation.data()}) {
        ASSERT_NE(d, nullptr);
        ATTENDRE(d->isVisible());
        EXPECT_TRUE(fixe(*d)) << d->metaObject()->className();
        EXPECT_FALSE(dialogueRedimensionnable(*d)) << d->metaObject()->className();
    }

    QPointer<QDialog> tableau = liste(fenetre.get());
    tableau->show();
    EXPECT_TRUE(dialogueRedimensionnable(*tableau));
    EXPECT_NE(tableau->minimumSize(), tableau->maximumSize());

    auto* voile = new DialogueVoile(fenetre.get());
    voile->setAttribute(Qt::WA_DeleteOnClose);
    voile->boite()->setMinimumSize(200, 100);
    voile->show();
    EXPECT_EQ(voile->size(), fenetre->size());
    EXPECT_EQ(voile->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    fenetre->resize(1000, 650);
    ATTENDRE_EGAL(voile->size(), QSize(1000, 650));

    // Without a window, the veiled dialog is a plain one at its box's size and keeps it.
    DialogueVoile seul(nullptr);
    seul.boite()->setMinimumSize(300, 120);
    seul.show();
    EXPECT_EQ(seul.size(), QSize(332, 152));
    EXPECT_TRUE(fixe(seul));
}

// Under a window manager (tests/support/sous_gestionnaire_fenetres.sh): the frame it draws
// under a fixed dialog is as thick as the one on its sides, no resize handle under its bottom
// edge; under the list's dialog, which may be resized, it draws one. The root window's picture
// around each frame goes to captures/.
TEST_F(TailleDialogues, SansPoigneeSousGestionnaireDeFenetres)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "sous un serveur X seulement (tests/support/sous_gestionnaire_fenetres.sh)";
    QLabel* message = nullptr;
    struct Cas {
        const char* nom;
        std::function<QDialog*()> ouvrir;
        bool poignee;
    };
    const Cas cas[] = {
        {"periode", [&] { return choisirPeriode(fenetre.get(), QDate(2026, 1, 1), QDate(2026, 1, 31), {}); }, false},
        {"choix",
         [&] {
             return dialogueChoix(fenetre.get(), QStringLiteral("choix"), QStringLiteral("Titre"),
                                  QStringLiteral("Que faire ?"), {QStringLiteral("Oui"), QStringLiteral("Non")},
                                  [](const QString&) {});
         },
         false},
        {"confirmation",
         [&] {
             return demanderConfirmation(fenetre.get(), QStringLiteral("Supprimer"), QStringLiteral("Supprimer ce client ?"),
                                         QStringLiteral("Supprimer"), [](bool) {}, true);
         },
         false},
        {"formulaire",
         [&] {
             QDialog* d = formulaire(fenetre.get(), &message);
             d->show();
             return d;
         },
         false},
        {"liste",
         [&] {
             QDialog* d = liste(fenetre.get());
             d->show();
             return d;
         },
         true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QPointer<QDialog> d = c.ouvrir();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        // The manager framed it: the frame's extents are known once it has set them.
        ATTENDRE_MS(!d->windowHandle()->frameMargins().isNull(), 4 * delaiAttenteMs);
        // It handles a window's requests in order: once it has answered a move asked now, it
        // has read every hint the dialog sent before, and drawn the frame they call for.
        QSignalSpy deplacee(d->windowHandle(), &QWindow::xChanged);
        d->move(d->pos() + QPoint(4, 0));
        ATTENDRE_MS(!deplacee.isEmpty(), 4 * delaiAttenteMs);
        const QMargins marges = d->windowHandle()->frameMargins();
        const QRect cadre = d->geometry().marginsAdded(marges);
        const int cote = marges.left();
        const int bas = marges.bottom();
        QDir().mkpath(QStringLiteral(TARMELON_CAPTURES));
        QGuiApplication::primaryScreen()
            ->grabWindow(0, cadre.x() - 8, cadre.y() - 8, cadre.width() + 16, cadre.height() + 16)
            .save(QStringLiteral(TARMELON_CAPTURES "/dialogue_cadre_%1.png").arg(QLatin1String(c.nom)));
        if (c.poignee) EXPECT_GT(bas, cote) << "côté " << cote << ", bas " << bas;
        else EXPECT_EQ(bas, cote) << "côté " << cote << ", bas " << bas;
        d->close();
        delete d;
    }
}

} // namespace
