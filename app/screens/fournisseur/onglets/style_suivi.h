#pragma once

#include "screens/shared/app_theme.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/suivi_theme.h"

#include <QLabel>

#include <functional>

// A style sheet written from the theme in force, and again after each change of theme.
inline void styleSuivi(QWidget* w, std::function<QString(const AppTheme&)> style)
{
    suivreTheme(w, [w, style = std::move(style)](const AppTheme& t) { w->setStyleSheet(style(t)); });
}

// A glyph's picture in a label of its size, in one of the theme's colours, drawn again after
// each change of theme.
inline QLabel* iconeSuivie(Glyphe glyphe, int taille, QColor AppTheme::*couleur, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(taille, taille);
    suivreTheme(l, [l, glyphe, taille, couleur](const AppTheme& t) { l->setPixmap(pixmapGlyphe(glyphe, taille, t.*couleur)); });
    return l;
}
