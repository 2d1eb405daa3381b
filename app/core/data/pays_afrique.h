#pragma once

#include <QList>
#include <QString>

#include <optional>

// One country the shop can be in. The shop settings keep the country's name; screens look
// it up here for the length of a national phone number and the currency.
struct PaysInfo {
    QString nom;            // as shown and stored, e.g. "Côte d'Ivoire"
    QString indicatif;      // international dialling code, with its "+"
    int longueurNumero = 0; // digits of a national number
    QString devise;         // currency code

    bool operator==(const PaysInfo&) const = default;
};

// The countries offered, in the order of the country choice list. Constant.
const QList<PaysInfo>& paysAfrique();

// The country whose name equals `nom` once trimmed, case ignored (accented capitals
// included). None for a null, empty or blank name and for a name not in the table:
// no partial match, no default country.
std::optional<PaysInfo> trouverPays(const QString& nom);
