#pragma once

#include "core/utils/etat_saisie.h"

#include <QString>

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

// What an amount typed by a user reads as: a number, nothing typed, or not a number.
struct MontantLu {
    enum class Etat { nombre, vide, invalide };
    Etat etat = Etat::vide;
    double valeur = 0; // the number when etat is nombre, else 0

    bool estNombre() const { return etat == Etat::nombre; }
    bool estVide() const { return etat == Etat::vide; }
    bool estInvalide() const { return etat == Etat::invalide; }
};

// Whether a field takes a number below zero: a balance may be, a quantity or a price is not.
enum class SigneSaisi { refuse, permis };

// The one reader of typed amounts, prices and quantities: spaces, no-break spaces (U+00A0)
// and narrow no-break spaces (U+202F) are dropped wherever they are (thousands separators,
// leading or trailing), a comma or a point is the decimal mark (one of them, once), and one
// leading "-" is taken where the field allows a sign (`signe`), refused elsewhere.
// "1 000" reads 1000, "1 500,50" and "1500.5" read 1500.5; "" and "   " read empty; "12a",
// "1,2,3", "--5", "-", ",", "+5", "1e5" and a number that is not finite read invalid. The
// number is as typed: an amount is taken to the centime by `Montant` (core/utils/montant)
// where it is handed over. Each caller decides what empty means for its field.
MontantLu lireMontant(const QString& texte, SigneSaisi signe = SigneSaisi::permis);

// The same reading, kept to what the columns store, so that a line's amount is computed from
// the very quantity and price that are written: rounded on the digits typed, half away from
// zero (exact, whatever a double would hold: "0,33335" is 0.3334, "0,333349" is 0.3333).
// A quantity to the four decimals of the stock and line columns (`BorneQuantite::decimales`):
// "0,33333" reads 0.3333, "0,00004" reads 0 (no quantity). A price to the centime:
// "333,335" reads 333.34, "0,004" reads 0.
MontantLu lireQuantiteStockee(const QString& texte, SigneSaisi signe = SigneSaisi::refuse);
MontantLu lirePrixStocke(const QString& texte);
