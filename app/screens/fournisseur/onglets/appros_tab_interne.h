#pragma once

// What the files of ApprosTab share. Private to screens/fournisseur/onglets/appros_tab*.cpp.

#include "screens/shared/glyphe.h"

#include <QColor>
#include <QString>

struct AppTheme;
class QLabel;
class QPushButton;
class QWidget;

namespace ApprosTabInterne {

// Every label of the tab is plain text: the order's names and dates come from the database.
QLabel* libelle(const QString& texte, QWidget* parent, bool gras = false);
// "rgba(r, g, b, a)" of a style sheet, `opacite` from 0 to 1.
QString rgba(const QColor& c, qreal opacite);
// An outlined button in `couleur`, or a filled one in it with the text that reads on it.
void colorerBouton(QPushButton* b, const QColor& couleur, bool plein, Glyphe glyphe, const AppTheme& t);

} // namespace ApprosTabInterne
