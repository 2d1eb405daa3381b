/*
 * Holds the fields of a JSON object in a plain list and writes the text by hand, so that the
 * output follows the order of insertion. Reading, replacing and writing all walk that list from
 * its start.
 */
#include "core/tablette/objet_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// QJsonDocument writes only arrays and objects: a value is written inside a one-item array
// whose brackets are then taken off.
QByteArray texteValeur(const QJsonValue& valeur)
{
    const QByteArray tableau = QJsonDocument(QJsonArray{valeur}).toJson(QJsonDocument::Compact);
    return tableau.mid(1, tableau.size() - 2);
}

} // namespace

ObjetJson& ObjetJson::ajouter(const QString& cle, const QJsonValue& valeur)
{
    // Keeps each key unique: adding a, b, then a again leaves a, b, with the new value under a.
    for (auto& champ : champs_) {
        if (champ.first == cle) {
            champ.second = valeur;
            return *this;
        }
    }
    champs_.append({cle, valeur});
    return *this;
}

QStringList ObjetJson::cles() const
{
    QStringList cles;
    for (const auto& champ : champs_) cles.append(champ.first);
    return cles;
}

QJsonValue ObjetJson::valeur(const QString& cle) const
{
    for (const auto& champ : champs_) {
        if (champ.first == cle) return champ.second;
    }
    // Undefined tells an absent key apart from one that holds JSON null.
    return QJsonValue(QJsonValue::Undefined);
}

QByteArray ObjetJson::texte() const
{
    QByteArray texte("{");
    for (const auto& [cle, valeur] : champs_) {
        // A text longer than the opening brace already holds a field, so a comma is due.
        if (texte.size() > 1) texte += ',';
        // The key goes through the same writer as a value, which quotes it and escapes what it
        // contains.
        texte += texteValeur(cle);
        texte += ':';
        texte += texteValeur(valeur);
    }
    texte += '}';
    return texte;
}
