#include "core/utils/montant_formatter.h"

#include "core/utils/formatters.h"

#include <cmath>

EtatSaisie MontantFormatter::formater(const EtatSaisie& ancien, const EtatSaisie& nouveau) const
{
    const QString seuls = chiffresSeuls(nouveau.texte);
    if (seuls.isEmpty()) return {};

    bool ok = false;
    const qlonglong valeur = seuls.toLongLong(&ok);
    if (!ok) return ancien;

    // Grouped as everywhere else, but with plain spaces: the field is edited by hand and
    // read back by parse().
    QString texte = Formatters::entier(valeur);
    texte.replace(Formatters::separateur, QLatin1Char(' '));
    return {texte, int(texte.size())};
}

double MontantFormatter::parse(const QString& texte)
{
    const QString seuls = chiffresSeuls(texte);
    if (seuls.isEmpty()) return 0.0;
    bool ok = false;
    const double valeur = seuls.toDouble(&ok);
    return ok && std::isfinite(valeur) ? valeur : 0.0;
}
