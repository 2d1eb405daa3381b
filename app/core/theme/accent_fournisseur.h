#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

// The supplier screens' accent: a dark brown for their title bar, buttons, highlights and
// selected tab, lighter on the dark theme so that it reads on its surfaces.
inline QColor accentFournisseur(const AppTheme& theme)
{
    return theme.sombre ? QColor(0xB08A74) : QColor(0x5D4037);
}
