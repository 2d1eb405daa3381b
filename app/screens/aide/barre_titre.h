#pragma once

#include "screens/shared/glyphes_navigation.h"

#include <QString>

class QWidget;

// The title strip that opens each help screen: a small glyph and the centred title on a
// band tinted from the theme.
QWidget* creerBarreTitre(GlypheNav glyphe, const QString& titre, QWidget* parent);
