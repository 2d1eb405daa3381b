#pragma once

// The contrast sweep over the navigation: every page shown in turn in the theme in force, its
// texts measured as drawn, its pop-up lists and the menus it opens (a tool button's menu, a
// row's menu, the user's menu in the header) opened through events and read as drawn.

#include "core/data/nav_group.h"
#include "core/utils/pool_attente.h"
#include "screens/couleurs_sombres.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <iostream>

namespace balayage {

// What a sweep read: every measured text as "page (theme) : text", the ones under the ratio,
// the ones known to be so and still to be put in their roles.
struct Releve {
    QStringList mesures, fautes, connues;
    int pages = 0, listes = 0, menus = 0;
};

// A text known to read under the ratio: its page's label and a part of its widget's name.
using Connue = std::pair<QString, QString>;

// Texts the sweep finds under the ratio once the pages hold data, whose colours the screens
// still write themselves rather than ask the theme for a role: listed apart (by page and a
// part of the widget's name), printed, and to be taken off as each is put in its role, so
// that any other one fails.
inline QList<Connue> aReprendre()
{
    return {};
}

// Lets the page's loads come back and its layouts settle: until two rounds in a row start no
// load (five at most).
inline void stabiliser()
{
    for (int i = 0, calmes = 0; i < 5 && calmes < 2; ++i) {
        attendreFinTaches();
        QCoreApplication::processEvents();
        QTest::qWait(10);
        calmes = poolAttente().activeThreadCount() == 0 ? calmes + 1 : 0;
    }
}

// The menus shown now, each read as drawn then closed.
inline QList<couleurs_sombres::Mesure> lireMenusOuverts(QList<QMenu*>* lus = nullptr)
{
    QList<couleurs_sombres::Mesure> mesures;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu || !menu->isVisible()) continue;
        mesures += couleurs_sombres::mesurerMenu(menu);
        if (lus) *lus << menu;
        menu->close();
    }
    return mesures;
}

// Runs `ouvrir` (a click, a right click), reads the menus it opened, whether it shows them at
// once or runs them in a loop of their own until closed, and closes them.
inline QList<couleurs_sombres::Mesure> menusOuvertsPar(const std::function<void()>& ouvrir)
{
    QList<couleurs_sombres::Mesure> mesures;
    bool lu = false;
    // A menu run in its own loop is read from inside that loop.
    QTimer garde;
    garde.setInterval(20);
    QObject::connect(&garde, &QTimer::timeout, [&] {
        if (QApplication::activePopupWidget() == nullptr) return;
        mesures += lireMenusOuverts();
        lu = true;
    });
    garde.start();
    ouvrir();
    QCoreApplication::processEvents();
    if (!lu) mesures += lireMenusOuverts();
    garde.stop();
    QCoreApplication::processEvents();
    return mesures;
}

// The dialogs a click may have opened besides a menu, closed.
inline void fermerDialogues()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    QCoreApplication::processEvents();
}

class Balayage {
public:
    Balayage(DashboardScreen& ecran, QList<Connue> aReprendre, QString prefixeCaptures)
        : ecran_(ecran), aReprendre_(std::move(aReprendre)), prefixe_(std::move(prefixeCaptures))
    {
    }

    // Every page of `groupes` in the theme in force; `theme` names it in the lists. With
    // `captures`, a PNG of each page and of its first pop-up list.
    void parcourir(const QList<NavGroup>& groupes, const QString& theme, bool captures = true)
    {
        captures_ = captures;
        QElapsedTimer chrono;
        chrono.start();
        const int mesuresAvant = r.mesures.size(), pagesAvant = r.pages;
        const AppTheme& t = AppTheme::courant();
        for (const NavGroup& groupe : groupes) {
            for (const NavSousItem& entree : groupe.items) {
                ecran_._naviguerVers(entree.groupIndex, entree.tabIndex);
                stabiliser();
                QWidget* page = ecran_.pageCourante();
                if (!page) {
                    r.fautes << entree.label + QStringLiteral(" : aucune page");
                    continue;
                }
                ++r.pages;
                if (captures_)
                    capturer(&ecran_, QStringLiteral("%1_%2_%3_%4").arg(prefixe_, theme).arg(entree.groupIndex).arg(entree.tabIndex));
                if (t.sombre)
                    for (const QString& faute : couleurs_sombres::textesEnPrimaireClair(&ecran_))
                        classer(entree.label, faute, entree.label + QStringLiteral(" : ") + faute);
                garder(entree.label, theme, textesDeLaPage(page));
                listes(page, entree, theme, t);
                menusDesBoutons(page, entree.label, theme, t);
                menusDesLignes(page, entree.label, theme, t);
            }
        }
        // The user's menu, in the header of every page.
        if (auto* avatar = ecran_.findChild<QToolButton*>(QStringLiteral("menuUtilisateur")); avatar && avatar->isVisible())
            garderMenu(QStringLiteral("En-tête"), theme, t, menusOuvertsPar([avatar] { QTest::mouseClick(avatar, Qt::LeftButton); }));
        std::cout << "Balayage (" << theme.toStdString() << ") : " << r.pages - pagesAvant << " pages, "
                  << r.mesures.size() - mesuresAvant << " textes mesurés en " << chrono.elapsed() << " ms" << std::endl;
    }

    Releve r;

private:
    // The page's texts as shown, then those its scrolled areas bring into view, page by page of
    // them (six at most an area), each text once; the areas scrolled back after.
    QList<couleurs_sombres::Mesure> textesDeLaPage(QWidget* page)
    {
        QList<couleurs_sombres::Mesure> lues = couleurs_sombres::mesurerTextes(&ecran_);
        QSet<QString> vus;
        for (const couleurs_sombres::Mesure& m : lues) vus.insert(m.quoi);
        for (QScrollArea* zone : page->findChildren<QScrollArea*>()) {
            QScrollBar* barre = zone->verticalScrollBar();
            if (!zone->isVisible() || barre->maximum() <= 0) continue;
            const int depart = barre->value();
            for (int pas = 0; pas < 6 && barre->value() < barre->maximum(); ++pas) {
                barre->setValue(barre->value() + std::max(40, zone->viewport()->height() * 3 / 4));
                QCoreApplication::processEvents();
                for (const couleurs_sombres::Mesure& m : couleurs_sombres::mesurerTextes(&ecran_))
                    if (!vus.contains(m.quoi)) vus.insert(m.quoi), lues << m;
            }
            barre->setValue(depart);
            QCoreApplication::processEvents();
        }
        return lues;
    }

    void garder(const QString& page, const QString& theme, const QList<couleurs_sombres::Mesure>& liste)
    {
        for (const couleurs_sombres::Mesure& m : liste) {
            const QString ligne = QStringLiteral("%1 (%2) : %3").arg(page, theme, m.texte());
            r.mesures << ligne;
            if (!m.lisible()) classer(page, m.quoi, ligne);
        }
    }

    // A fault of `page` on `quoi`: known, or not.
    void classer(const QString& page, const QString& quoi, const QString& ligne)
    {
        const bool connue = std::any_of(aReprendre_.cbegin(), aReprendre_.cend(), [&](const Connue& c) {
            return page.startsWith(c.first) && quoi.contains(c.second);
        });
        (connue ? r.connues : r.fautes) << ligne;
    }

    // A menu's measures: its background first (on the theme's surface), then its entries.
    void garderMenu(const QString& page, const QString& theme, const AppTheme& t, const QList<couleurs_sombres::Mesure>& lues)
    {
        QList<couleurs_sombres::Mesure> entrees;
        for (const couleurs_sombres::Mesure& m : lues) {
            if (m.requis > 1.0) {
                entrees << m;
                continue;
            }
            ++r.menus;
            if (couleurs_sombres::contraste(m.fond, t.surface) > 1.6)
                r.fautes << QStringLiteral("%1 (%2) : %3 sur %4, le thème est sur %5")
                                .arg(page, theme, m.quoi, m.fond.name(), t.surface.name());
        }
        garder(page + QStringLiteral(" ▸ menu"), theme, entrees);
    }

    // The page's shown pop-up lists; a picture of its first one.
    void listes(QWidget* page, const NavSousItem& entree, const QString& theme, const AppTheme& t)
    {
        int n = 0;
        for (QComboBox* combo : page->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || !combo->isEnabled() || combo->count() == 0) continue;
            QImage image;
            for (const QString& faute : couleurs_sombres::popupPeuContraste(combo, t.surface, &image))
                r.fautes << QStringLiteral("%1 (%2) : %3").arg(entree.label, theme, faute);
            if (n++ == 0 && captures_ && !image.isNull()) {
                QDir().mkpath(QStringLiteral(TARMELON_CAPTURES));
                image.save(QStringLiteral(TARMELON_CAPTURES "/%1_liste_%2_%3_%4.png")
                               .arg(prefixe_, theme)
                               .arg(entree.groupIndex)
                               .arg(entree.tabIndex));
            }
            ++r.listes;
        }
    }

    // The tool buttons of the page that open a menu at a click (filters, chips), each clicked.
    void menusDesBoutons(QWidget* page, const QString& label, const QString& theme, const AppTheme& t)
    {
        for (QToolButton* b : page->findChildren<QToolButton*>()) {
            if (!b->menu() || b->popupMode() != QToolButton::InstantPopup || !b->isVisible() || !b->isEnabled()) continue;
            garderMenu(label, theme, t, menusOuvertsPar([b] { QTest::mouseClick(b, Qt::LeftButton); }));
            fermerDialogues();
        }
    }

    // The shown lists of the page with rows: a right click on the first row, and the context
    // menu's event, open the row's menu where it has one.
    void menusDesLignes(QWidget* page, const QString& label, const QString& theme, const AppTheme& t)
    {
        for (QAbstractItemView* v : page->findChildren<QAbstractItemView*>()) {
            if (!v->isVisible() || !v->model() || v->model()->rowCount(v->rootIndex()) == 0) continue;
            if (qobject_cast<QComboBox*>(v->parentWidget() ? v->parentWidget()->parentWidget() : nullptr)) continue;
            const QRect cellule = v->visualRect(v->model()->index(0, 0, v->rootIndex()));
            if (cellule.isEmpty() || !v->viewport()->rect().contains(cellule.center())) continue;
            const QPoint ici = cellule.center();
            QList<couleurs_sombres::Mesure> lues = menusOuvertsPar([v, ici] { QTest::mouseClick(v->viewport(), Qt::RightButton, {}, ici); });
            if (lues.isEmpty() && v->contextMenuPolicy() != Qt::NoContextMenu)
                lues = menusOuvertsPar([v, ici] {
                    QContextMenuEvent clic(QContextMenuEvent::Mouse, ici, v->viewport()->mapToGlobal(ici));
                    QCoreApplication::sendEvent(v->viewport(), &clic);
                });
            garderMenu(label, theme, t, lues);
            fermerDialogues();
        }
    }

    DashboardScreen& ecran_;
    QList<Connue> aReprendre_;
    QString prefixe_;
    bool captures_ = true;
};

} // namespace balayage
