#pragma once

#include "screens/shared/glyphe.h"

#include <QHash>
#include <QString>

#include <functional>

class AnneauProgression;
class QColor;
class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What names a card of the export and import tabs: its key, title, grey text and icon.
struct DefinitionCarte {
    const char* cle;
    const char* titre;
    const char* texte;
    Glyphe icone;
};

// A card of the export and import tabs: its icon (in the theme's main colour), bold title and grey text, then a small ring
// (hidden until the card works) and its button; what a card adds below goes into `colonne`.
struct CarteEchange {
    QFrame* carte = nullptr;
    QVBoxLayout* colonne = nullptr;
    AnneauProgression* anneau = nullptr;
    QPushButton* bouton = nullptr;
};
CarteEchange creerCarteEchange(QWidget* parent, const QString& cle, Glyphe icone, const QString& titre,
                               const QString& texte, const QString& nomBouton, const QColor& couleurAnneau);
// The card of `definition` as above, its button running `action`; the button and the ring
// filed under the card's key in the tab's `boutons` and `anneaux`.
CarteEchange creerCarteEchange(QWidget* parent, const DefinitionCarte& definition, const QString& nomBouton,
                               const QColor& couleurAnneau, std::function<void()> action,
                               QHash<QString, QPushButton*>& boutons, QHash<QString, QWidget*>& anneaux);
