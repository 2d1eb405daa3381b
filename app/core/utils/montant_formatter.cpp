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

MontantLu lireMontant(const QString& texte, SigneSaisi signe)
{
    QString nettoye;
    nettoye.reserve(texte.size());
    for (const QChar c : texte) {
        if (c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u'\t') continue;
        nettoye.append(c == u',' ? u'.' : c);
    }
    if (nettoye.isEmpty()) return {MontantLu::Etat::vide, 0};
    const MontantLu invalide{MontantLu::Etat::invalide, 0};
    const bool negatif = nettoye.startsWith(u'-');
    if (negatif && signe == SigneSaisi::refuse) return invalide;
    qsizetype i = negatif ? 1 : 0;
    bool chiffre = false, point = false;
    for (; i < nettoye.size(); ++i) {
        const QChar c = nettoye.at(i);
        if (c.isDigit() && c.unicode() < 128) chiffre = true;
        else if (c == u'.' && !point) point = true;
        else return invalide;
    }
    if (!chiffre) return invalide;
    bool ok = false;
    const double valeur = nettoye.toDouble(&ok);
    if (!ok || !std::isfinite(valeur)) return invalide;
    return {MontantLu::Etat::nombre, valeur == 0 ? 0.0 : valeur};
}
