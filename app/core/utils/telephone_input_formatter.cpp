/*
 * Reduces a phone text to its digits and shows them in pairs, for a field being edited and for a
 * stored number; the field alone applies a country's length.
 */
#include "core/utils/telephone_input_formatter.h"

namespace {

// Pairs from the left joined by one space; an odd count leaves one digit at the end.
QString grouperParDeux(const QString& chiffres)
{
    QString resultat;
    resultat.reserve(chiffres.size() + chiffres.size() / 2);
    // mid() gives what is left when a pair is incomplete: "70123" becomes "70 12 3".
    for (qsizetype i = 0; i < chiffres.size(); i += 2) {
        if (i > 0) resultat += QLatin1Char(' ');
        resultat += chiffres.mid(i, 2);
    }
    return resultat;
}

} // namespace

TelephoneInputFormatter::TelephoneInputFormatter(std::optional<PaysInfo> pays) : pays_(std::move(pays)) {}

EtatSaisie TelephoneInputFormatter::formater(const EtatSaisie&, const EtatSaisie& nouveau) const
{
    QString seuls = chiffresSeuls(nouveau.texte);
    // Cut before grouping, so the limit counts digits and not spaces; a length of 0 means no
    // limit.
    if (pays_ && pays_->longueurNumero > 0 && seuls.size() > pays_->longueurNumero)
        seuls.truncate(pays_->longueurNumero);
    const QString texte = grouperParDeux(seuls);
    return {texte, int(texte.size())};
}

QString formatTelephoneAffichage(const QString& texte)
{
    return grouperParDeux(chiffresSeuls(texte));
}
