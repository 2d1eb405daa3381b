#pragma once

// What the stock screen's files share.
class QColor;
class QLabel;

namespace stock_screen_interne {

// A count in a round coloured badge (the tabs' alerts, the undo pile).
QLabel* badge(int nombre, const QColor& couleur);

} // namespace stock_screen_interne
