#include "screens/couleurs_sombres.h"
#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/choix_periode.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString nomTheme(bool sombre) { return sombre ? QStringLiteral("sombre") : QStringLiteral("clair"); }

// A window as the screens have one: a title, a count badge in its role, a table with its head.
std::unique_ptr<QWidget> fenetre()
{
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QStringLiteral("fenetreContraste"));
    w->resize(640, 360);
    auto* colonne = new QVBoxLayout(w.get());
    auto* ligne = new QHBoxLayout;
    colonne->addLayout(ligne);
    auto* titre = new QLabel(QStringLiteral("Ventes du jour"), w.get());
    titre->setProperty("role", QStringLiteral("titre"));
    ligne->addWidget(titre);
    auto* badge = new QLabel(QStringLiteral("12"), w.get());
    badge->setObjectName(QStringLiteral("badgeRole"));
    const TeinteRole& r = roleCouleur(RoleCouleur::badge);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 6px;")
                             .arg(r.plein.name(), r.surPlein.name()));
    ligne->addWidget(badge);
    ligne->addStretch();
    auto* table = new QTableWidget(2, 3, w.get());
    table->setObjectName(QStringLiteral("tableProduits"));
    table->setHorizontalHeaderLabels({QStringLiteral("Produit"), QStringLiteral("Prix"), QStringLiteral("Stock")});
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) table->setItem(r, c, new QTableWidgetItem(QStringLiteral("Jus %1").arg(r * 3 + c)));
    colonne->addWidget(table, 1);
    w->show();
    return w;
}

bool signale(const QStringList& fautes, const QString& quoi)
{
    for (const QString& f : fautes)
        if (f.contains(quoi)) return true;
    return false;
}

// A type badge as a list's delegate paints one in its cell: a rounded fill with its text.
class DelegueBadge : public QStyledItemDelegate {
public:
    DelegueBadge(QColor fill, QColor texte, QObject* parent) : QStyledItemDelegate(parent), fill_(fill), texte_(texte) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->fillRect(option.rect, AppTheme::courant().surface);
        const QRect r(option.rect.center().x() - 45, option.rect.top() + 6, 90, option.rect.height() - 12);
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(fill_);
        p->drawRoundedRect(r, 6, 6);
        p->setPen(texte_);
        p->drawText(r, Qt::AlignCenter, index.data().toString());
        p->restore();
    }

private:
    QColor fill_, texte_;
};

} // namespace

// A badge a delegate paints inside a cell is read on its own fill, not on the row's: white on
// a light grey fill (1.3:1), which stands out well from the dark row, is reported; the same
// badge in the badge role's colours is not.
TEST(BalayageContraste, BadgeDansUneCellule)
{
    AppTheme::appliquer(true);
    const TeinteRole& role = roleCouleur(RoleCouleur::badge);
    for (const auto& [fill, texte, attendu] : {std::tuple{QColor(0xE0, 0xE0, 0xE0), QColor(Qt::white), true},
                                               std::tuple{role.plein, role.surPlein, false}}) {
        SCOPED_TRACE(texte.name().toStdString());
        auto w = fenetre();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        auto* table = w->findChild<QTableWidget*>(QStringLiteral("tableProduits"));
        table->setColumnWidth(2, 240);
        table->setRowHeight(0, 40);
        table->item(0, 2)->setText(QStringLiteral("Grossiste"));
        table->setItemDelegateForColumn(2, new DelegueBadge(fill, texte, table));
        QCoreApplication::processEvents();
        const QStringList fautes = couleurs_sombres::textesPeuContrastes(w.get());
        EXPECT_EQ(attendu, signale(fautes, QStringLiteral("Grossiste » » pastille"))) << fautes.join(QLatin1Char('\n')).toStdString();
        if (!attendu) {
            EXPECT_EQ(fautes, QStringList());
        }
    }
    AppTheme::appliquer(false);
}

// A list's badge in a role's colours reads the same on every row under it (plain, striped,
// chosen): its fill is the role's own, whatever the row, and its text reads on it at 4.5:1.
TEST(BalayageContraste, PastilleDUnRoleSurChaqueLigne)
{
    for (const bool sombre : {false, true}) {
        const AppTheme& t = sombre ? AppTheme::dark() : AppTheme::light();
        AppTheme::appliquer(sombre);
        const QColor lignes[] = {t.surface, sombre ? t.surface.lighter(112) : t.surface.darker(102),
                                 AppTheme::alpha(t.primaire, 45), AppTheme::alpha(t.texte, 30)};
        for (const RoleCouleur role : {RoleCouleur::succes, RoleCouleur::danger, RoleCouleur::attention,
                                       RoleCouleur::information, RoleCouleur::neutre, RoleCouleur::mobile}) {
            const TeinteRole& r = roleCouleur(role);
            for (const QColor& ligne : lignes) {
                SCOPED_TRACE(QStringLiteral("%1 rôle %2 ligne %3").arg(nomTheme(sombre)).arg(int(role)).arg(ligne.name(QColor::HexArgb)).toStdString());
                QImage image(160, 32, QImage::Format_ARGB32);
                image.fill(t.surface);
                QPainter p(&image);
                p.fillRect(image.rect(), ligne);
                QFont f;
                f.setPixelSize(13);
                f.setWeight(QFont::DemiBold);
                peindrePastille(&p, image.rect(), QStringLiteral("Réglé"), r, f, Qt::AlignHCenter, {.marge = 40});
                p.end();
                // The fill beside the text, inside the badge, is the role's pale; the text's ink
                // is the pixel that stands out most from it.
                const QColor fond = image.pixelColor(image.width() / 2 - 28, image.height() / 2);
                EXPECT_EQ(fond.name(), r.pale.name());
                double meilleur = 1;
                for (int y = image.height() / 2 - 6; y <= image.height() / 2 + 6; ++y)
                    for (int x = 60; x < 100; ++x) meilleur = std::max(meilleur, couleurs_sombres::contraste(image.pixelColor(x, y), fond));
                EXPECT_GE(meilleur, 4.5);
            }
        }
    }
    AppTheme::appliquer(false);
}

// The sweep's checker reads what is drawn: a badge planted at 2:1 and a snack bar planted in
// the colours it once had in the dark theme (white on a light green, 2.3:1) are reported, in
// both themes, and the same window without them is not.
TEST(BalayageContraste, SignaleUnBadgeEtUneBarrePlantes)
{
    for (const bool sombre : {false, true}) {
        SCOPED_TRACE(nomTheme(sombre).toStdString());
        AppTheme::appliquer(sombre);
        auto w = fenetre();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        SnackBar::afficher(w.get(), QStringLiteral("Vente enregistrée"), SnackBar::Type::succes, 60000);
        QCoreApplication::processEvents();
        EXPECT_EQ(couleurs_sombres::textesPeuContrastes(w.get()), QStringList());

        auto* plante = new QLabel(QStringLiteral("Grossiste"), w.get());
        plante->setObjectName(QStringLiteral("badgePlante"));
        plante->setStyleSheet(QStringLiteral("background: #B4B4B4; color: #FFFFFF; padding: 2px 8px;")); // 2.07:1
        plante->move(20, 200);
        plante->show();
        auto* barre = w->findChild<SnackBar*>();
        ASSERT_NE(barre, nullptr);
        barre->setStyleSheet(QStringLiteral("#snackBar { background: #66BB6A; } #snackBar QLabel { color: #FFFFFF; }"));
        QCoreApplication::processEvents();
        const QStringList fautes = couleurs_sombres::textesPeuContrastes(w.get());
        capturer(w.get(), QStringLiteral("contraste_plante_%1").arg(nomTheme(sombre)));
        EXPECT_TRUE(signale(fautes, QStringLiteral("badgePlante"))) << fautes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(signale(fautes, QStringLiteral("Vente enregistrée"))) << fautes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(fautes.size(), 2) << fautes.join(QLatin1Char('\n')).toStdString();
    }
    AppTheme::appliquer(false);
}

// What the screens open over a window, in both themes, read at 4.5:1 as drawn: the snack bar
// of each kind, the confirmation of a deletion, the shared choice dialog, the period dialog,
// a menu; the menu drawn on the theme's surface even when the platform gave menus a palette
// of their own. The list of measured texts is printed.
TEST(BalayageContraste, FenetresOuvertesDansLesDeuxThemes)
{
    QStringList mesures, fautes;
    const auto garder = [&](const QList<couleurs_sombres::Mesure>& liste, const QString& theme, const QString& quoi) {
        for (const couleurs_sombres::Mesure& m : liste) {
            const QString ligne = QStringLiteral("%1 (%2) : %3").arg(quoi, theme, m.texte());
            mesures << ligne;
            if (!m.lisible()) fautes << ligne;
        }
    };
    // A platform's own palette for menus (a desktop's light one), as a real session may give.
    QApplication::setPalette(AppTheme::light().palette(), "QMenu");
    for (const bool sombre : {false, true}) {
        const QString theme = nomTheme(sombre);
        AppTheme::appliquer(sombre);
        const AppTheme& t = AppTheme::courant();
        auto w = fenetre();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        for (const auto& [type, texte] : {std::pair{SnackBar::Type::succes, QStringLiteral("Vente enregistrée")},
                                          std::pair{SnackBar::Type::erreur, QStringLiteral("Enregistrement impossible")},
                                          std::pair{SnackBar::Type::info, QStringLiteral("Liste à jour")},
                                          std::pair{SnackBar::Type::infoMarque, QStringLiteral("Client choisi")}}) {
            SnackBar::afficher(w.get(), texte, type, 60000, {{QStringLiteral("Annuler"), {}}});
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the bar before goes
            QCoreApplication::processEvents();
            garder(couleurs_sombres::mesurerTextes(w.get()), theme, QStringLiteral("barre"));
        }
        capturer(w.get(), QStringLiteral("contraste_barre_%1").arg(theme));

        QDialog* confirmation = demanderConfirmation(w.get(), QStringLiteral("Supprimer le client"),
                                                     QStringLiteral("Supprimer « Kaba » définitivement ?"),
                                                     QStringLiteral("Supprimer"), [](bool) {}, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(confirmation));
        garder(couleurs_sombres::mesurerTextes(confirmation), theme, QStringLiteral("confirmation"));
        confirmation->close();

        QDialog* choix = dialogueChoix(w.get(), QStringLiteral("choixImpression"), QStringLiteral("Ticket"),
                                       QStringLiteral("Imprimer le ticket de la vente ?"),
                                       {QStringLiteral("Imprimer"), QStringLiteral("Pas de ticket")}, [](const QString&) {},
                                       false, QStringLiteral("Imprimer"), QStringLiteral("Pas de ticket"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(choix));
        garder(couleurs_sombres::mesurerTextes(choix), theme, QStringLiteral("choix"));
        capturer(choix, QStringLiteral("contraste_choix_%1").arg(theme));
        choix->close();

        auto* periode = new ChoixPeriode(w.get(), QDate::currentDate().addDays(-6), QDate::currentDate());
        periode->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(periode));
        const QColor fondPeriode = couleurs_sombres::fondDominant(periode->grab().toImage(), periode->rect());
        EXPECT_LT(couleurs_sombres::contraste(fondPeriode, t.surface), 1.6) << fondPeriode.name().toStdString();
        garder(couleurs_sombres::mesurerTextes(periode), theme, QStringLiteral("période"));
        capturer(periode, QStringLiteral("contraste_periode_%1").arg(theme));
        periode->close();

        auto* menu = new QMenu(w.get());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const char* entree : {"Fiche && Versement", "Modifier", "Supprimer"}) menu->addAction(QString::fromUtf8(entree));
        menu->popup(w->mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QList<couleurs_sombres::Mesure> entrees = couleurs_sombres::mesurerMenu(menu);
        ASSERT_EQ(entrees.size(), 4);
        EXPECT_LT(couleurs_sombres::contraste(entrees.first().fond, t.surface), 1.6) << entrees.first().fond.name().toStdString();
        garder(entrees.mid(1), theme, QStringLiteral("menu"));
        capturer(menu, QStringLiteral("contraste_menu_%1").arg(theme));
        menu->close();
    }
    AppTheme::appliquer(false);
    couleurs_sombres::ecrireMesures(mesures, QStringLiteral("contraste_fenetres"));
    EXPECT_GE(mesures.size(), 30);
    EXPECT_EQ(fautes, QStringList());
}
