/*
 * Reduces a text to its ASCII digits: "12 a3" gives "123".
 */
#include "core/utils/etat_saisie.h"

QString chiffresSeuls(const QString& texte)
{
    QString resultat;
    resultat.reserve(texte.size());
    for (QChar c : texte) {
        // QChar::isDigit would also let through the digits of other scripts.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) resultat += c;
    }
    return resultat;
}
