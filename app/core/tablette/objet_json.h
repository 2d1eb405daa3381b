#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A JSON object whose keys keep the order they were added in. QJsonObject sorts its keys,
// while the tablet link fixes the order of the envelope and of the payload: their texts are
// written from this. Values are written as QJsonDocument writes them (a nested QJsonObject
// keeps its sorted order).
class ObjetJson {
public:
    // Adds `cle` at the end, or replaces its value in place when it is already there.
    ObjetJson& ajouter(const QString& cle, const QJsonValue& valeur);

    QStringList cles() const;
    QJsonValue valeur(const QString& cle) const;

    // The compact JSON text, in UTF-8.
    QByteArray texte() const;

private:
    QList<QPair<QString, QJsonValue>> champs_;
};
