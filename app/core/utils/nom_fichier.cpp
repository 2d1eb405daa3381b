/*
 * Replaces characters one for one, so the length never changes: "A. B/2" gives "A__B_2", and
 * accented letters stay.
 */
#include "core/utils/nom_fichier.h"

QString nomFichierSur(const QString& texte)
{
    QString sur;
    sur.reserve(texte.size());
    for (const QChar c : texte)
        sur.append(c.isLetter() || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('_') ? c
                                                                                                : QLatin1Char('_'));
    return sur;
}
