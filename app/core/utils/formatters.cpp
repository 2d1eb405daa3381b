#include "core/utils/formatters.h"

#include "core/utils/montant.h"

#include <QLocale>

#include <cmath>
#include <cstdio>

namespace {

const QLocale& localeFr()
{
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

// The locale's text with its narrow no-break spaces written as no-break spaces.
QString normaliser(QString texte)
{
    texte.replace(QChar(0x202F), Formatters::separateur);
    return texte;
}

// `valeur` rounded to `decimales` places, half away from zero; 0 for NaN and infinities,
// and never a negative zero (-0.4 must not show as "-0").
double arrondir(double valeur, int decimales)
{
    if (!std::isfinite(valeur)) return 0.0;
    const double facteur = std::pow(10.0, decimales);
    double arrondi = std::round(valeur * facteur) / facteur;
    if (!std::isfinite(arrondi)) arrondi = std::round(valeur); // beyond the range of the factor
    return arrondi == 0.0 ? 0.0 : arrondi;
}

} // namespace

QString Formatters::montant(double montant)
{
    return avecDevise(nombre(montant), deviseFixe(), separateur);
}

QString Formatters::avecDevise(const QString& nombre, const QString& devise, QChar espace)
{
    return nombre + espace + devise;
}

QString Formatters::montantDocument(double montant, const QString& devise)
{
    return avecDevise(nombre(montant, Centimes::siPresents), devise);
}

QString Formatters::solde(double valeur)
{
    const Montant centimes(valeur);
    if (centimes.estNul() || arrondir(valeur, 0) != 0.0) return montant(valeur);
    return avecDevise(normaliser(localeFr().toString(centimes.valeur(), 'f', 2)), deviseFixe(), separateur);
}

bool Formatters::ecartPositif(double ecart, Centimes centimes)
{
    return centimes == Centimes::arrondis ? arrondir(ecart, 0) >= 0 : Montant(ecart) >= Montant();
}

QString Formatters::signeEcart(double ecart, Centimes centimes)
{
    return ecartPositif(ecart, centimes) ? QStringLiteral("+") : QString();
}

QString Formatters::nombre(double valeur, Centimes centimes)
{
    if (centimes == Centimes::arrondis) return normaliser(localeFr().toString(arrondir(valeur, 0), 'f', 0));
    const Montant m(valeur);
    const bool entier = m.centimes() % 100 == 0;
    return normaliser(localeFr().toString(m.valeur(), 'f', entier && centimes == Centimes::siPresents ? 0 : 2));
}

QString Formatters::entier(qint64 valeur)
{
    return normaliser(localeFr().toString(valeur));
}

QString Formatters::quantite(double valeur)
{
    return normaliser(localeFr().toString(arrondir(valeur, 2), 'f', QLocale::FloatingPointShortest));
}

QString Formatters::quantiteExacte(double valeur)
{
    return normaliser(localeFr().toString(arrondir(valeur, 4), 'f', QLocale::FloatingPointShortest));
}

QString Formatters::nombreExact(double valeur)
{
    if (!std::isfinite(valeur)) return QStringLiteral("0");
    if (valeur == 0) return QStringLiteral("0"); // -0 too
    return QString::number(valeur, 'f', QLocale::FloatingPointShortest);
}

namespace {

// The value in tenths, half away from zero. It is first taken to the millionth, so that a
// quotient that should end in a half tenth (667 / 2000 × 100) and lands a hair below it still
// rounds up; the division by 1e5 is then exact on a half.
double dixiemes(double valeur)
{
    const double millioniemes = std::round(valeur * 1e6);
    return std::isfinite(millioniemes) ? std::round(millioniemes / 1e5) : std::round(valeur * 10);
}

} // namespace

QString Formatters::pourcentage(double valeur)
{
    if (!std::isfinite(valeur)) return QStringLiteral("0");
    double d = dixiemes(valeur);
    if (d == 0.0) d = 0.0; // never "-0"
    if (std::fmod(d, 10.0) == 0.0) return QString::number(d / 10, 'f', 0);
    return QString::number(d / 10, 'f', 1);
}

QString Formatters::pourcentageFixe(double valeur)
{
    if (!std::isfinite(valeur)) return QStringLiteral("0.0");
    const double d = dixiemes(valeur);
    const QString texte = QString::number(std::abs(d) / 10, 'f', 1);
    return valeur < 0 ? QLatin1Char('-') + texte : texte;
}

QString Formatters::quantiteUneDecimale(double valeur)
{
    if (!std::isfinite(valeur)) return QStringLiteral("0");
    if (valeur == std::trunc(valeur)) return QString::number(valeur == 0 ? 0.0 : valeur, 'f', 0);
    // The exact decimal expansion of the double, rounded half away from zero on it.
    char tampon[400];
    std::snprintf(tampon, sizeof tampon, "%.60f", std::abs(valeur));
    const QByteArray texte(tampon);
    const qsizetype point = texte.indexOf('.');
    QByteArray entiers = texte.left(point);
    int dixieme = texte.at(point + 1) - '0';
    const int suivant = texte.at(point + 2) - '0';
    if (suivant >= 5 && ++dixieme == 10) {
        dixieme = 0;
        // Carry into the integer digits.
        qsizetype i = entiers.size() - 1;
        while (i >= 0 && entiers[i] == '9') entiers[i--] = '0';
        if (i < 0) entiers.prepend('1');
        else entiers[i] = char(entiers[i] + 1);
    }
    // A tenth rounded away leaves the whole number alone (2.96 is "3"), and a value rounded to
    // nothing has no sign (-0.04 is "0").
    if (dixieme == 0 && entiers == "0") return QStringLiteral("0");
    const QString signe = valeur < 0 ? QStringLiteral("-") : QString();
    if (dixieme == 0) return signe + QString::fromLatin1(entiers);
    return signe + QString::fromLatin1(entiers) + QLatin1Char('.') + QString::number(dixieme);
}

QString Formatters::quantiteDeuxDecimales(double valeur)
{
    if (!std::isfinite(valeur)) return QStringLiteral("0");
    if (valeur == std::trunc(valeur)) return QString::number(valeur == 0 ? 0.0 : valeur, 'f', 0);
    // Whole once rounded: no decimals (2.999 is "3"), and no sign on nothing (-0.001 is "0").
    QString texte = QString::number(valeur, 'f', 2);
    if (texte.endsWith(QLatin1String(".00"))) texte.chop(3);
    return texte == QLatin1String("-0") ? QStringLiteral("0") : texte;
}

QString Formatters::date(const QDate& jour)
{
    return jour.isValid() ? jour.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString Formatters::date(const QDateTime& moment)
{
    return moment.isValid() ? date(moment.date()) : QString();
}

QString Formatters::heure(const QDateTime& moment)
{
    return moment.isValid() ? moment.time().toString(QStringLiteral("HH:mm")) : QString();
}

QString Formatters::dateHeure(const QDateTime& moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
}
