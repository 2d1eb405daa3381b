#pragma once

#include <QString>

// The content of a text field at one moment: its text and the caret (no selection).
struct EtatSaisie {
    QString texte;
    int curseur = 0;

    bool operator==(const EtatSaisie&) const = default;
};

// Shapes what the user types into a field. At every change, `formater` receives the
// content before and after the change and returns the content to show. A field is routed
// through one with `attacherFormateur` (screens/shared/formateur_saisie).
class FormateurSaisie {
public:
    virtual ~FormateurSaisie() = default;
    virtual EtatSaisie formater(const EtatSaisie& ancien, const EtatSaisie& nouveau) const = 0;
};

// The ASCII digits of `texte`, every other character dropped.
QString chiffresSeuls(const QString& texte);
