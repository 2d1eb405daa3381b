/*
 * Translates between the program's SQL values and the JSON of the tablet link. On the way out,
 * statement parameters become a JSON object, `charge` lays out the fields to be sealed, and
 * `enveloppe` puts the sealed result beside the device identifier; the sealing between the two is
 * left to the caller. On the way back, `resultatDepuisJson` checks the shape of the reply and
 * passes either rows or counters to `resultatLocal`. No state is kept between calls.
 */
#include "core/tablette/protocole.h"

#include "core/sql/resultat_local.h"
#include "core/utils/erreur.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

QJsonValue valeurParametre(const QVariant& valeur)
{
    // Tested before the type: a null that still carries one, such as an int, would otherwise go
    // out as 0.
    if (!valeur.isValid() || valeur.isNull()) return QJsonValue(QJsonValue::Null);
    switch (valeur.typeId()) {
    case QMetaType::Bool: return valeur.toBool();
    case QMetaType::QString: return valeur.toString();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar: return valeur.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // A JSON integer of the link holds 64 signed bits: beyond, its digits as text.
        const qulonglong n = valeur.toULongLong();
        // 9223372036854775807 still goes as a number; 9223372036854775808 goes as text.
        if (n <= qulonglong(std::numeric_limits<qint64>::max())) return qint64(n);
        return QString::number(n);
    }
    case QMetaType::Double:
    case QMetaType::Float: return valeur.toDouble();
    case QMetaType::QDateTime:
        return valeur.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default: return valeur.toString();
    }
}

// A cell of a row: what valeurEnTexte reads. A nested array or object keeps its JSON text.
QVariant valeurCellule(const QJsonValue& valeur)
{
    switch (valeur.type()) {
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(valeur.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(valeur.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    default: return valeur.toVariant();
    }
}

// `aff` and `id`: a number truncated to an integer; 0 when absent, null, negative or not a number.
quint64 compteur(const QJsonValue& valeur)
{
    if (!valeur.isDouble()) return 0;
    // Marks "not an exact qint64". A reply that really holds this value is negative, so it still
    // ends as 0 below.
    constexpr qint64 horsEntier = std::numeric_limits<qint64>::min();
    const qint64 entier = valeur.toInteger(horsEntier);
    if (entier != horsEntier) return entier > 0 ? quint64(entier) : 0;
    // Fractions and numbers beyond qint64 arrive here: 3.7 gives 3, 0.5 gives 0, and 1e19 still
    // fits the unsigned result.
    const double reel = std::trunc(valeur.toDouble());
    if (!(reel > 0)) return 0;
    // This is 2 to the power 64, the first double too large for quint64. Converting it would be
    // undefined behaviour, so the result is capped.
    if (reel >= 18446744073709551616.0) return std::numeric_limits<quint64>::max();
    return quint64(reel);
}

} // namespace

namespace protocole {

QJsonValue parametresVersJson(const ParametresSql& parametres)
{
    if (parametres.isEmpty()) return QJsonValue(QJsonValue::Null);
    QJsonObject objet;
    for (auto it = parametres.cbegin(); it != parametres.cend(); ++it) {
        QString nom = it.key();
        // Takes off one leading colon at most. ":id" and "id" in the same map would share one
        // field, the later replacing the earlier.
        if (nom.startsWith(QLatin1Char(':'))) nom.remove(0, 1);
        objet.insert(nom, valeurParametre(it.value()));
    }
    return objet;
}

ResultatSql resultatDepuisJson(const QJsonObject& resultat)
{
    const QJsonValue lignes = resultat.value(QStringLiteral("lignes"));
    // An absent `lignes` is refused too: a reply without rows must still carry an empty array.
    if (!lignes.isArray()) throw Erreur(QStringLiteral("Réponse de la tablette mal formée."));
    QList<QList<QPair<QString, QVariant>>> rangees;
    for (const QJsonValue& element : lignes.toArray()) {
        if (!element.isObject()) throw Erreur(QStringLiteral("Réponse de la tablette mal formée."));
        const QJsonObject objet = element.toObject();
        QList<QPair<QString, QVariant>> colonnes;
        colonnes.reserve(objet.size());
        // Columns come in the key order of QJsonObject, not in that of the query's select list.
        for (auto it = objet.constBegin(); it != objet.constEnd(); ++it) colonnes.append({it.key(), valeurCellule(it.value())});
        rangees.append(colonnes);
    }
    // A query that found nothing and a statement that returns no rows look the same here: both go
    // by the counters.
    if (!rangees.isEmpty()) return resultatLocal(rangees);
    return resultatLocal(compteur(resultat.value(QStringLiteral("aff"))), compteur(resultat.value(QStringLiteral("id"))));
}

ObjetJson charge(const QString& op, const ObjetJson& champs, qint64 instantMs, const QString& nonce)
{
    ObjetJson objet;
    objet.ajouter(QStringLiteral("op"), op);
    // `champs` must not use "op", "t" or "n": `ajouter` replaces in place, so an "op" among them
    // would overwrite the operation.
    for (const QString& cle : champs.cles()) objet.ajouter(cle, champs.valeur(cle));
    objet.ajouter(QStringLiteral("t"), instantMs);
    objet.ajouter(QStringLiteral("n"), nonce);
    return objet;
}

QByteArray enveloppe(const QString& appareil, const MessageScelle& scelle)
{
    return ObjetJson()
        .ajouter(QStringLiteral("a"), appareil)
        .ajouter(QStringLiteral("iv"), scelle.iv)
        .ajouter(QStringLiteral("d"), scelle.d)
        .texte();
}

} // namespace protocole
