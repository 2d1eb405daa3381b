/*
 * Builds the small widgets that the data cards are made of. Each is owned by its parent, and part
 * of its look is left to properties that a style sheet can select on.
 */
#include "screens/donnees/cartes_donnees.h"

#include <QFrame>
#include <QLabel>

QFrame* carteDonnees(QWidget* parent, const QString& nom)
{
    auto* c = new QFrame(parent);
    c->setObjectName(nom);
    c->setProperty("carte", true);
    return c;
}

QLabel* titreCarte(const QString& texte, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    QFont f = l->font();
    f.setBold(true);
    // Relative to the label's own font: 10 pt becomes 11 pt.
    f.setPointSizeF(f.pointSizeF() * 1.1);
    l->setFont(f);
    return l;
}

QLabel* texteSecondaire(const QString& texte, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    l->setProperty("role", "secondaire");
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}
