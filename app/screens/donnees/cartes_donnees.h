#pragma once

class QFrame;
class QLabel;
class QString;
class QWidget;

// The pieces of the data tabs' cards: the card (object `nom`), its bold title and a grey
// line of text that wraps.
QFrame* carteDonnees(QWidget* parent, const QString& nom);
QLabel* titreCarte(const QString& texte, QWidget* parent);
QLabel* texteSecondaire(const QString& texte, QWidget* parent);
