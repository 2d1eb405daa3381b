// Colours from the theme only.
#include "screens/shared/app_theme.h"

#define COULEUR_DU_THEME 1
void colorer(QWidget* w, QPainter& p)
{
    const AppTheme& t = AppTheme::courant();
    // The colours enter through placeholders; `#fff` here selects a widget by its object name,
    // although it reads like a three-digit colour.
    w->setStyleSheet(QStringLiteral("QLabel { color: %1; } QWidget#fff { background: %2; }").arg(t.texte.name(), AppTheme::rgba(t.primaire, 0.1)));
    p.fillRect(QRect(), QColor(Qt::transparent));
    p.setPen(QColor(t.erreur));
    const AppTheme& choisi = t.sombre ? AppTheme::dark() : AppTheme::light();
    p.setBrush(choisi.primaire);
}
