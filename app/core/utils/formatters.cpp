#include "core/utils/formatters.h"

#include "core/utils/montant.h"

#include <QLocale>

#include <cmath>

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
    return nombre(montant) + separateur + QStringLiteral("FCFA");
}

QString Formatters::solde(double valeur)
{
    const Montant centimes(valeur);
    if (centimes.estNul() || arrondir(valeur, 0) != 0.0) return montant(valeur);
    return normaliser(localeFr().toString(centimes.valeur(), 'f', 2)) + separateur + QStringLiteral("FCFA");
}

bool Formatters::ecartPositif(double ecart) { return arrondir(ecart, 0) >= 0; }

QString Formatters::signeEcart(double ecart) { return ecartPositif(ecart) ? QStringLiteral("+") : QString(); }

QString Formatters::nombre(double valeur)
{
    return normaliser(localeFr().toString(arrondir(valeur, 0), 'f', 0));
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
    if (valeur == std::trunc(valeur)) return QString::number(valeur, 'f', 0);
    return QString::number(dixiemes(valeur) / 10, 'f', 1);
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
