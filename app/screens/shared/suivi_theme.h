#pragma once

#include <functional>

class QWidget;
struct AppTheme;

// Colours that a widget takes from the theme when it is built (a palette, a style sheet, a
// glyph's pixmap, rendered HTML) follow a change of theme, as if it were built again with its
// state kept: `appliquer` runs now with the theme in force, then after each change of theme,
// at once when the widget is shown, else when it is next shown. It lives as long as the
// widget. Colours read while painting need none of this: the change repaints every widget.
//
//     suivreTheme(barre, [barre](const AppTheme& t) {
//         barre->setStyleSheet(QStringLiteral("background: %1;").arg(t.fond.name()));
//     });
void suivreTheme(QWidget* widget, std::function<void(const AppTheme&)> appliquer);
