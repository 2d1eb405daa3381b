#include "screens/shared/formateur_saisie.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {

// The line edit calls `validate` with every candidate content before showing it; the text
// written back into `input` is what the field shows, in one change (one textChanged).
// The content before the change is the text last accepted here and the caret the field
// last reported.
class ValidateurFormateur : public QValidator {
public:
    ValidateurFormateur(QLineEdit* champ, std::shared_ptr<const FormateurSaisie> formateur)
        : QValidator(champ), formateur_(std::move(formateur)), ancien_{champ->text(), champ->cursorPosition()}
    {
        connect(champ, &QLineEdit::cursorPositionChanged, this,
                [this](int, int position) { ancien_.curseur = position; });
    }

    State validate(QString& input, int& pos) const override
    {
        // The content shown already (asked again after a rewrite, or a caret move): as is.
        if (input == ancien_.texte) return Acceptable;
        const EtatSaisie resultat = formateur_->formater(ancien_, EtatSaisie{input, pos});
        input = resultat.texte;
        pos = std::clamp(resultat.curseur, 0, int(input.size()));
        ancien_ = EtatSaisie{input, pos};
        return Acceptable;
    }

private:
    std::shared_ptr<const FormateurSaisie> formateur_;
    mutable EtatSaisie ancien_;
};

} // namespace

void attacherFormateur(QLineEdit* champ, std::shared_ptr<const FormateurSaisie> formateur)
{
    if (!champ || !formateur) return;
    auto* validateur = new ValidateurFormateur(champ, std::move(formateur));
    champ->setValidator(validateur);
}
