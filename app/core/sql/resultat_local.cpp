/*
 * Builds results in memory from typed values, in the same structures that hold query results. Each
 * value passes through valeurEnTexte, rows are assembled by ligneLocale, and resultatLocal wraps
 * either the rows or the counters of a write. Real numbers need the most care, because their text
 * must be short and stable.
 */
#include "core/sql/resultat_local.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QString reelEnTexte(double v)
{
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole values leave here, and -0.0 becomes 0 through the integer conversion. NaN and
    // infinities must be handled before it.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) return QString::number(static_cast<long long>(v));
    // Rounded to 6 decimals, then the shortest form that reads back to it. From 2^53 a double
    // has no fraction and is its own rounding; below, "%.6f" takes at most 24 characters.
    char tampon[64];
    double arrondi = v;
    if (std::fabs(v) < 0x1p53) {
        std::snprintf(tampon, sizeof tampon, "%.6f", v);
        // 0.1 + 0.2 is printed as "0.300000" and read back as 0.3, which drops the trailing noise.
        arrondi = std::strtod(tampon, nullptr);
    }
    const bool exposant = std::fabs(arrondi) >= 1e21;
    const auto [fin, erreur] = std::to_chars(tampon, tampon + sizeof tampon, arrondi,
                                             exposant ? std::chars_format::scientific : std::chars_format::fixed);
    if (erreur != std::errc()) return QString::number(arrondi, 'g', 17);
    QString texte = QString::fromLatin1(tampon, fin - tampon);
    // A value that becomes whole only by rounding keeps a decimal: 2.9999999 gives "3.0", whereas
    // 3.0 gave "3" above.
    if (!exposant && !texte.contains(QLatin1Char('.'))) texte += QStringLiteral(".0");
    // A tiny negative such as -0.0000001 rounds to minus zero, whose sign is removed here.
    if (texte == QStringLiteral("-0.0")) texte = QStringLiteral("0.0");
    return texte;
}

} // namespace

ValeurTexte valeurEnTexte(const QVariant& valeur)
{
    if (!valeur.isValid() || valeur.isNull()) return std::nullopt;
    switch (valeur.typeId()) {
    case QMetaType::QString: return valeur.toString();
    case QMetaType::Bool: return valeur.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar: return QString::number(valeur.toLongLong());
    // Unsigned types are read apart, as values above 2^63 - 1 do not fit in a signed 64-bit
    // integer.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: return QString::number(valeur.toULongLong());
    case QMetaType::Double:
    // A float is widened first: 0.1f becomes 0.100000001…, and the rounding brings it back to
    // "0.1".
    case QMetaType::Float: return reelEnTexte(valeur.toDouble());
    case QMetaType::QByteArray: return QString::fromUtf8(valeur.toByteArray());
    default: return valeur.toString();
    }
}

LigneSql ligneLocale(const QList<QPair<QString, QVariant>>& colonnes)
{
    QList<QPair<QString, ValeurTexte>> paires;
    paires.reserve(colonnes.size());
    for (const auto& [nom, valeur] : colonnes) paires.append({nom, valeurEnTexte(valeur)});
    return LigneSql::depuis(paires);
}

ResultatSql resultatLocal(const QList<QList<QPair<QString, QVariant>>>& lignes)
{
    ResultatSql resultat;
    // An empty list gives a result with no rows.
    for (const auto& ligne : lignes) resultat.rows.append(ligneLocale(ligne));
    return resultat;
}

ResultatSql resultatLocal(quint64 lignesTouchees, quint64 idInsere)
{
    ResultatSql resultat;
    resultat.affectedRows = lignesTouchees;
    resultat.lastInsertID = idInsere;
    return resultat;
}
