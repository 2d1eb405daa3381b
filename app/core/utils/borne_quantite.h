#pragma once

#include <QString>

// How large a typed quantity may be. At the till and in a return a quantity above
// `saisieMax` is a scanned code or a slip of the finger, never a sale: it is refused before it
// reaches the cart. Where bulk quantities are normal (purchase orders, stock moves) it is only
// confirmed, and what the stock and line columns cannot hold (DECIMAL(14,4)) is refused.
namespace BorneQuantite {

inline constexpr double saisieMax = 9999;
// The decimals the stock and line columns keep: a typed quantity is read to them
// (`lireQuantiteStockee`, core/utils/montant_formatter).
inline constexpr int decimales = 4;
inline constexpr double colonneMax = 9'999'999'999.9999;

enum class Verdict {
    admise,     // at most saisieMax
    aConfirmer, // above saisieMax, within the columns
    horsColonne // more than the columns hold
};

Verdict juger(double quantite);

// "Quantité trop grande : 9 999 au plus." (the till and the returns).
QString messageRefusSaisie();
// "Quantité trop grande : 9 999 999 999 au plus." (what no column holds).
QString messageHorsColonne();
// The question asked before a quantity above saisieMax is taken.
QString questionConfirmation(double quantite);

} // namespace BorneQuantite
