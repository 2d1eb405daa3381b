#pragma once

#include <QString>

#include <memory>

class QLineEdit;

// The content of a text field at one moment: its text and the caret (no selection).
struct EtatSaisie {
    QString texte;
    int curseur = 0;

    bool operator==(const EtatSaisie&) const = default;
};

// Shapes what the user types into a field. At every change, `formater` receives the
// content before and after the change and returns the content to show.
class FormateurSaisie {
public:
    virtual ~FormateurSaisie() = default;
    virtual EtatSaisie formater(const EtatSaisie& ancien, const EtatSaisie& nouveau) const = 0;
};

// Routes every later change of `champ` through `formateur` (keys, paste, setText; attach
// before prefilling): the field gets a validator of its own (replacing any other), which
// rewrites the text and places the caret as the formatter answers. The field owns it.
void attacherFormateur(QLineEdit* champ, std::shared_ptr<const FormateurSaisie> formateur);

// The ASCII digits of `texte`, every other character dropped.
QString chiffresSeuls(const QString& texte);
