#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

// What a user cannot read or reach among a dialog's buttons: a button outside the dialog, one
// drawn over another widget, or one whose text is cut (the text's width by the font metrics
// against the button's contents rect). `racine` is the dialog, or the box a veiled dialog
// draws its content in. Each fault is one line naming the button.
namespace boutons_dialogue {

inline bool montre(const QWidget* w, const QWidget* racine)
{
    return w->isVisibleTo(racine) && w->width() > 0 && w->height() > 0;
}

inline QString nom(const QAbstractButton* b)
{
    QString n = b->text();
    if (n.isEmpty()) n = b->toolTip();
    if (n.isEmpty()) n = b->objectName();
    return QStringLiteral("« %1 »").arg(n);
}

// The part of `w` that can be seen in `racine`: its rect clipped by every parent's up to it
// (a widget scrolled out of its view shows nothing).
inline QRect partVisible(const QWidget* w, const QWidget* racine)
{
    QRect r(w->mapTo(racine, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != racine; p = p->parentWidget())
        r &= QRect(p->mapTo(racine, QPoint(0, 0)), p->size());
    return r & racine->rect();
}

inline bool dansDefilement(const QWidget* w, const QWidget* racine)
{
    for (const QWidget* p = w->parentWidget(); p && p != racine; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// The widgets a button could hide or be hidden by.
inline bool contenu(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

// The text and icon a button draws, against the room its style gives them; empty when it fits.
inline QString texteCoupe(QAbstractButton* b)
{
    if (b->text().isEmpty()) return {};
    const QFontMetrics fm = b->fontMetrics();
    const QSize texte = fm.size(Qt::TextShowMnemonic, b->text());
    const bool icone = !b->icon().isNull();
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QRect place;
    int besoin = texte.width();
    if (auto* p = qobject_cast<QPushButton*>(b)) {
        if (p->isFlat()) opt.features |= QStyleOptionButton::Flat;
        if (p->menu()) opt.features |= QStyleOptionButton::HasMenu;
        if (p->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
        if (p->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
        place = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        if (icone) besoin += b->iconSize().width() + 4;
    } else if (qobject_cast<QCheckBox*>(b)) {
        place = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
    } else if (qobject_cast<QRadioButton*>(b)) {
        place = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
    } else if (auto* t = qobject_cast<QToolButton*>(b)) {
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly) return {};
        place = b->contentsRect().adjusted(2, 2, -2, -2);
        if (icone && t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) besoin += b->iconSize().width() + 4;
    } else {
        return {};
    }
    // One pixel of rounding either way.
    if (besoin <= place.width() + 1 && texte.height() <= place.height() + 2) return {};
    return QStringLiteral("%1 coupé (texte %2 × %3 px, place %4 × %5 px)")
        .arg(nom(b))
        .arg(besoin)
        .arg(texte.height())
        .arg(place.width())
        .arg(place.height());
}

inline QStringList fautes(QWidget* racine)
{
    QStringList f;
    QList<QWidget*> contenus;
    for (QWidget* w : racine->findChildren<QWidget*>())
        if (montre(w, racine) && contenu(w)) contenus << w;
    for (QWidget* w : std::as_const(contenus)) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b) continue;
        const QRect entier(b->mapTo(racine, QPoint(0, 0)), b->size());
        if (!dansDefilement(b, racine) && !racine->rect().contains(entier))
            f << QStringLiteral("%1 hors du dialogue (%2,%3 %4 × %5 dans %6 × %7)")
                     .arg(nom(b))
                     .arg(entier.x())
                     .arg(entier.y())
                     .arg(entier.width())
                     .arg(entier.height())
                     .arg(racine->width())
                     .arg(racine->height());
        const QRect vu = partVisible(b, racine);
        for (QWidget* autre : std::as_const(contenus)) {
            if (autre == b || autre->isAncestorOf(b) || b->isAncestorOf(autre)) continue;
            // Each pair once when both are buttons.
            if (qobject_cast<QAbstractButton*>(autre) && autre < w) continue;
            const QRect commun = vu & partVisible(autre, racine);
            if (commun.width() > 1 && commun.height() > 1) {
                const auto* bouton = qobject_cast<QAbstractButton*>(autre);
                const auto* libelle = qobject_cast<QLabel*>(autre);
                f << QStringLiteral("%1 sur %2").arg(nom(b),
                                                     bouton    ? nom(bouton)
                                                     : libelle ? QStringLiteral("« %1 »").arg(libelle->text())
                                                               : QString::fromLatin1(autre->metaObject()->className()));
            }
        }
        const QString coupe = texteCoupe(b);
        if (!coupe.isEmpty()) f << coupe;
    }
    return f;
}

} // namespace boutons_dialogue
