#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The answer of one poll of a pairing request: the tablet's `statut` ("inconnu" when it gave
// none) and, once it has accepted, the link key it issued (already decrypted).
struct EtatJumelage {
    QString statut;
    std::optional<QByteArray> cle;

    // Accepted with a key: the station can enter tablet mode. Accepted without one reads as
    // not decided yet.
    bool accepte() const { return statut == QLatin1String("accepte") && cle.has_value(); }
    bool refuse() const { return statut == QLatin1String("refuse"); }
};
