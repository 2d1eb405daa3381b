// Colours written in a screen, each kind once.
#include "screens/shared/app_theme.h"

void colorer(QWidget* w, QPainter& p)
{
    w->setStyleSheet(QStringLiteral("QLabel { color: #1A3A5C; }"));
    // Built from components: 0x2E, 0x7D, 0x32 is #2E7D32.
    p.setPen(QColor(0x2E, 0x7D, 0x32));
    p.fillRect(QRect(), Qt::white);
    // Two notations in one sheet: rgba() with an alpha of 30 out of 255, and #abc, short for
    // #aabbcc.
    w->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 30); border: 1px solid #abc;"));
    w->setStyleSheet(QStringLiteral("QPushButton { color: white; }"));
    p.setBrush(QColorConstants::Svg::orange);
    p.setPen(QColor::fromString(nom));
    p.fillRect(QRect(), AppTheme::light().primaire);
}
