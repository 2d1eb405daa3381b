/*
 * Lays out and paints a push button with its icon over its text. A single private calculation
 * places both rectangles, and painting and the public zone getters read it, so what is reported is
 * what is drawn. The style still supplies the frame, the padding and the contents area; it is
 * handed an option stripped of text and icon so that it adds no label of its own.
 */
#include "screens/shared/bouton_icone_dessus.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <utility>

BoutonIconeDessus::BoutonIconeDessus(const QIcon& icone, const QString& texte, QWidget* parent)
    : QPushButton(icone, texte, parent)
{
}

std::pair<QRect, QRect> BoutonIconeDessus::zones() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contenu = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const bool avecTexte = !text().isEmpty();
    const bool avecIcone = !icon().isNull();
    const int hauteurTexte = avecTexte ? fontMetrics().height() : 0;
    const int espace = avecTexte && avecIcone ? ecart : 0;
    // The icon gives way first when the button is too short for both.
    QSize tailleIcone = avecIcone ? iconSize() : QSize(0, 0);
    if (avecIcone) {
        // With 40 px of contents, a 16 px text line and the 2 px gap, 22 px remain, so a 24 by 24
        // icon shrinks to 22 by 22. The floor at zero covers a button shorter than its text.
        const int place = std::max(0, contenu.height() - hauteurTexte - espace);
        if (place < tailleIcone.height())
            tailleIcone = tailleIcone.scaled(tailleIcone.width(), place, Qt::KeepAspectRatio);
    }
    const int hauteur = tailleIcone.height() + espace + hauteurTexte;
    // The pair is centred as one block; an icon or text that is absent adds neither height nor
    // gap, so the other stands alone in the middle.
    const int haut = contenu.top() + (contenu.height() - hauteur) / 2;
    const QRect icone =
        avecIcone ? QRect(QPoint(contenu.left() + (contenu.width() - tailleIcone.width()) / 2, haut), tailleIcone) : QRect();
    // The text gets the full contents width and is centred when painted, unlike the icon, whose
    // rectangle is already centred.
    const QRect texte = avecTexte ? QRect(contenu.left(), haut + tailleIcone.height() + espace, contenu.width(), hauteurTexte)
                                  : QRect();
    return {icone, texte};
}

QRect BoutonIconeDessus::zoneIcone() const { return zones().first; }

QRect BoutonIconeDessus::zoneTexte() const { return zones().second; }

QSize BoutonIconeDessus::sizeHint() const
{
    // Style sheet fonts and padding must be in place before the metrics are read, and a hint may
    // be asked for before the first show.
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    const QSize icone = icon().isNull() ? QSize(0, 0) : iconSize();
    const QFontMetrics fm = fontMetrics();
    const bool avecTexte = !text().isEmpty();
    const int largeur = std::max(icone.width(), avecTexte ? fm.horizontalAdvance(text()) : 0);
    const int hauteur =
        icone.height() + (avecTexte && !icon().isNull() ? ecart : 0) + (avecTexte ? fm.height() : 0);
    option.text.clear(); // the style measures the contents given, not the text beside an icon
    option.icon = QIcon();
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(largeur, hauteur), this);
}

// The minimum equals the preferred size, so layouts do not normally squeeze the button; the icon
// shrinks when a smaller size is imposed on it.
QSize BoutonIconeDessus::minimumSizeHint() const { return sizeHint(); }

void BoutonIconeDessus::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the button without its label: its fill, frame and focus.
    option.text.clear();
    // Only the option is emptied; the button keeps its own text and icon, which are read again
    // below.
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);

    const auto [icone, texte] = zones();
    if (!icon().isNull()) {
        QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        // A focused button uses the icon's active variant, but a disabled one keeps its disabled
        // look.
        if (mode == QIcon::Normal && hasFocus()) mode = QIcon::Active;
        icon().paint(&p, icone, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
    }
    if (!text().isEmpty())
        p.drawItemText(texte, Qt::AlignCenter | Qt::TextShowMnemonic, option.palette, isEnabled(), text(),
                       QPalette::ButtonText);
}
