/*
 * Converts the texts of result rows into numbers, dates and flags, and settles what a missing or
 * unreadable value gives. The row readers fetch a text, then hand it to the static lireEntier,
 * lireDecimal or lireDateHeure, so LectureLigne and LectureColonnes answer alike for the same
 * text. LectureLigne keeps a reference to its row, which must outlive it.
 */
#include "models/lecture_ligne.h"

#include "core/utils/erreur.h"

#include <charconv>
#include <cmath>

ValeurTexte LectureLigne::valeur(const QString& cle, const QString& secours) const
{
    ValeurTexte v = ligne_.valeur(cle);
    // The second column is tried on a missing value, not on an unreadable one: a present "abc" is
    // returned, and entier then gives 0 without looking at `secours`.
    if (!v && !secours.isEmpty()) v = ligne_.valeur(secours);
    return v;
}

QString LectureLigne::texte(const QString& cle, const QString& defaut) const
{
    return ligne_.valeur(cle).value_or(defaut);
}

int LectureLigne::entier(const QString& cle, const QString& secours) const
{
    const ValeurTexte v = valeur(cle, secours);
    return v ? lireEntier(*v).value_or(0) : 0;
}

std::optional<int> LectureLigne::entierOptionnel(const QString& cle) const
{
    const ValeurTexte v = ligne_.valeur(cle);
    return v ? lireEntier(*v) : std::nullopt;
}

double LectureLigne::decimal(const QString& cle, const QString& secours) const
{
    const ValeurTexte v = valeur(cle, secours);
    return v ? lireDecimal(*v).value_or(0.0) : 0.0;
}

std::optional<double> LectureLigne::decimalOptionnel(const QString& cle) const
{
    const ValeurTexte v = ligne_.valeur(cle);
    return v ? lireDecimal(*v) : std::nullopt;
}

bool LectureLigne::drapeau(const QString& cle) const
{
    // An empty optional never equals a text, so NULL reads false.
    return ligne_.valeur(cle) == QStringLiteral("1");
}

std::optional<QDateTime> LectureLigne::dateHeure(const QString& cle) const
{
    const ValeurTexte v = ligne_.valeur(cle);
    return v ? lireDateHeure(*v) : std::nullopt;
}

QString LectureLigne::texteDate(const QString& cle, const QString& secours) const
{
    const ValeurTexte v = valeur(cle, secours);
    // "2024-05-03 14:10:00" gives "2024-05-03"; a text without a space, such as an ISO form with
    // "T", comes back whole.
    return v ? v->section(QLatin1Char(' '), 0, 0) : QString();
}

int LectureLigne::identifiant(const QString& cle, const QString& quoi) const
{
    const ValeurTexte v = ligne_.valeur(cle);
    if (!v)
        throw Erreur(QStringLiteral("Impossible de lire %1 : la colonne « %2 » est absente ou vide.").arg(quoi, cle));
    // Goes through lireEntier rather than entier, whose 0 for a bad text would pass for a real
    // identifier.
    const std::optional<int> n = lireEntier(*v);
    if (!n)
        throw Erreur(QStringLiteral("Impossible de lire %1 : la colonne « %2 » ne contient pas un nombre entier (« %3 »).")
                         .arg(quoi, cle, *v));
    return *n;
}

namespace {

// The number when `texte` is plain ASCII that from_chars reads whole, else none.
template <typename T>
std::optional<T> nombreAscii(const QString& texte)
{
    char tampon[48];
    const qsizetype n = texte.size();
    // Texts of 48 characters or more do not fit the buffer and are left to the caller's QString
    // conversion.
    if (n == 0 || n >= qsizetype(sizeof tampon)) return std::nullopt;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = texte.at(i).unicode();
        // Checked before the cast to char, which would cut a wider character down to an unrelated
        // one.
        if (c >= 128) return std::nullopt;
        tampon[i] = char(c);
    }
    T x{};
    const auto [fin, erreur] = std::from_chars(tampon, tampon + n, x);
    // Requiring the end of the text refuses partial reads: "12.5" read as an int stops at the dot,
    // and would otherwise give 12.
    if (erreur != std::errc() || fin != tampon + n) return std::nullopt;
    return x;
}

} // namespace

std::optional<int> LectureLigne::lireEntier(const QString& texte)
{
    if (const std::optional<int> x = nombreAscii<int>(texte)) return x;
    bool ok = false;
    // Catches what from_chars refuses but QString accepts, such as "+5" or " 42 ". A number too
    // large for int, such as "3000000000", fails both ways and gives none.
    const int n = texte.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

std::optional<double> LectureLigne::lireDecimal(const QString& texte)
{
    // from_chars accepts "inf" and "nan", hence the test here as well as on the slower path.
    if (const std::optional<double> x = nombreAscii<double>(texte); x && std::isfinite(*x)) return x;
    bool ok = false;
    const double x = texte.toDouble(&ok);
    // "inf" and "nan" are no amounts: they would spread through every total.
    return ok && std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

std::optional<QDateTime> LectureLigne::lireDateHeure(const QString& texte)
{
    QString iso = texte.trimmed();
    // In "2024-05-03 14:10:00" index 10 is the space between date and time; it becomes the ISO
    // "T". The size test keeps a bare date, 10 characters long, from being indexed past its end.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
    // A bare date reads as local midnight; a text with a zone is brought to local time.
    const QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!moment.isValid()) return std::nullopt;
    return moment.timeSpec() == Qt::LocalTime ? moment : moment.toLocalTime();
}

LectureColonnes::LectureColonnes(const QList<LigneSql>& lignes, const QStringList& noms)
{
    // The first row's columns stand for the whole list, so the rows must share one column order.
    const QStringList colonnes = lignes.isEmpty() ? QStringList() : lignes.first().colonnes();
    // A name not found keeps its slot with -1, so the later `k` still match their names.
    for (const QString& nom : noms) places_.append(int(colonnes.indexOf(nom)));
}

QString LectureColonnes::texte(const LigneSql& l, int k, const QString& defaut) const
{
    return l.valeur(places_[k]).value_or(defaut);
}

int LectureColonnes::entier(const LigneSql& l, int k) const
{
    const ValeurTexte v = l.valeur(places_[k]);
    return v ? LectureLigne::lireEntier(*v).value_or(0) : 0;
}

double LectureColonnes::decimal(const LigneSql& l, int k) const
{
    const ValeurTexte v = l.valeur(places_[k]);
    return v ? LectureLigne::lireDecimal(*v).value_or(0.0) : 0.0;
}
