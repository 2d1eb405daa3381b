/*
 * Sorts a quantity into three verdicts and builds the messages from the same limits, so that the
 * wording follows the test.
 */
#include "core/utils/borne_quantite.h"

#include "core/utils/formatters.h"

#include <cmath>

BorneQuantite::Verdict BorneQuantite::juger(double quantite)
{
    // NaN has to be caught here: it compares false with both limits and would end as admitted.
    if (!std::isfinite(quantite) || quantite > colonneMax) return Verdict::horsColonne;
    // 9999 itself is admitted, 9999.5 asks for confirmation.
    if (quantite > saisieMax) return Verdict::aConfirmer;
    return Verdict::admise;
}

QString BorneQuantite::messageRefusSaisie()
{
    return QStringLiteral("Quantité trop grande : %1 au plus.").arg(Formatters::nombre(saisieMax));
}

QString BorneQuantite::messageHorsColonne()
{
    // Cut down, not rounded: rounding 9999999999.9999 would announce 10000000000, more than the
    // column holds.
    return QStringLiteral("Quantité trop grande : %1 au plus.").arg(Formatters::nombre(std::floor(colonneMax)));
}

QString BorneQuantite::questionConfirmation(double quantite)
{
    return QStringLiteral("La quantité %1 dépasse %2. Est-ce bien la quantité voulue, et non un code barre ?")
        .arg(Formatters::quantite(quantite), Formatters::nombre(saisieMax));
}
