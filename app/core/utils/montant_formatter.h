#pragma once

#include "core/utils/formateur_saisie.h"

// Amount fields: whole FCFA only. Every character but the digits is dropped and the number
// is shown grouped by three with plain spaces (1 500 000), caret at the end; an emptied
// field stays empty. A number too large for 64 bits refuses the keystroke.
class MontantFormatter : public FormateurSaisie {
public:
    EtatSaisie formater(const EtatSaisie& ancien, const EtatSaisie& nouveau) const override;

    // The amount a field shows: its digits read as a number, every other character
    // dropped ("1 500 000" gives 1500000, "1,50" gives 150); 0 when none is left.
    static double parse(const QString& texte);
};
