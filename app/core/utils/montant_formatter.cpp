/*
 * Turns typed text into numbers in two ways. The field formatter keeps the digits alone and
 * regroups them at each edit, and parse() reads such a field back. The three readers at the end
 * share one strict parser and differ in whether a sign is allowed and how many decimals are kept.
 * Rounding happens on the text, before any double exists, so a half such as "333,335" is not lost
 * to binary error.
 */
#include "core/utils/montant_formatter.h"

#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"

#include <cmath>
#include <optional>

EtatSaisie MontantFormatter::formater(const EtatSaisie& ancien, const EtatSaisie& nouveau) const
{
    const QString seuls = chiffresSeuls(nouveau.texte);
    if (seuls.isEmpty()) return {};

    bool ok = false;
    const qlonglong valeur = seuls.toLongLong(&ok);
    // Past 9223372036854775807 the conversion fails and the former state is given back.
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

namespace {

// `nombre` (ASCII digits with at most one point, after an optional "-") rounded to
// `decimales` decimals, half away from zero, on its digits.
QString arrondiDecimal(const QString& nombre, int decimales)
{
    const qsizetype point = nombre.indexOf(u'.');
    if (point < 0 || nombre.size() - point - 1 <= decimales) return nombre;
    // The first dropped digit decides alone, and as the sign plays no part a half moves away from
    // zero: "0.33335" to 4 decimals keeps "0.3333", sees the 5 and becomes "0.3334".
    const bool plusUn = nombre.at(point + 1 + decimales) >= u'5';
    QString garde = nombre.left(point + 1 + decimales);
    if (!plusUn) return garde;
    // One more at the last digit kept, carried leftwards over the point.
    qsizetype i = garde.size() - 1;
    // Nines turn to 0 and pass the one on; any other digit absorbs it and ends the loop. "-9.995"
    // to 2 decimals keeps "-9.99", becomes "-0.00", stops at the sign and gets its 1 just after
    // it: "-10.00".
    for (; i >= 0; --i) {
        const QChar c = garde.at(i);
        if (c == u'.') continue;
        if (c == u'-') break;
        if (c != u'9') {
            garde[i] = QChar(c.unicode() + 1);
            return garde;
        }
        garde[i] = u'0';
    }
    garde.insert(i + 1, u'1'); // only nines: "9,99995" is 10.0000
    return garde;
}

MontantLu lire(const QString& texte, SigneSaisi signe, std::optional<int> decimales)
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
        // isDigit() also accepts digits of other scripts, hence the ASCII bound.
        if (c.isDigit() && c.unicode() < 128) chiffre = true;
        else if (c == u'.' && !point) point = true;
        else return invalide;
    }
    if (!chiffre) return invalide;
    // Comes after the checks, because the rounding counts on ASCII digits and a single point.
    if (decimales) nettoye = arrondiDecimal(nettoye, *decimales);
    bool ok = false;
    const double valeur = nettoye.toDouble(&ok);
    if (!ok || !std::isfinite(valeur)) return invalide;
    // A typed "-0" converts to negative zero; this gives plain 0.
    return {MontantLu::Etat::nombre, valeur == 0 ? 0.0 : valeur};
}

} // namespace

MontantLu lireMontant(const QString& texte, SigneSaisi signe) { return lire(texte, signe, std::nullopt); }

MontantLu lireQuantiteStockee(const QString& texte, SigneSaisi signe)
{
    return lire(texte, signe, BorneQuantite::decimales);
}

MontantLu lirePrixStocke(const QString& texte) { return lire(texte, SigneSaisi::refuse, 2); }
