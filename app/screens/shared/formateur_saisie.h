#pragma once

#include "core/utils/etat_saisie.h"

#include <memory>

class QLineEdit;

// Routes every later change of `champ` through `formateur` (keys, paste, setText; attach
// before prefilling): the field gets a validator of its own (replacing any other), which
// rewrites the text and places the caret as the formatter answers. The field owns it.
void attacherFormateur(QLineEdit* champ, std::shared_ptr<const FormateurSaisie> formateur);
