#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A value of a result row: the text form of the MySQL text protocol, or none for NULL.
using ValeurTexte = std::optional<QString>;

// One result row. Values keep the column order of the statement; every value is a text
// (integers and decimals in decimal notation, DECIMAL with all the digits of its scale,
// DATETIME "yyyy-MM-dd HH:mm:ss", DATE "yyyy-MM-dd", flags "0"/"1") or null.
class LigneSql {
public:
    LigneSql() = default;
    LigneSql(std::shared_ptr<const QStringList> colonnes, QList<ValeurTexte> valeurs)
        : colonnes_(std::move(colonnes)), valeurs_(std::move(valeurs)) {}

    // A row built by hand (tablet answers, tests).
    static LigneSql depuis(const QList<QPair<QString, ValeurTexte>>& paires)
    {
        auto noms = std::make_shared<QStringList>();
        QList<ValeurTexte> valeurs;
        for (const auto& [nom, valeur] : paires) {
            noms->append(nom);
            valeurs.append(valeur);
        }
        return LigneSql(std::move(noms), std::move(valeurs));
    }

    int taille() const { return valeurs_.size(); }
    QStringList colonnes() const { return colonnes_ ? *colonnes_ : QStringList(); }
    bool contient(const QString& nom) const { return index(nom) >= 0; }

    ValeurTexte valeur(int i) const { return i >= 0 && i < valeurs_.size() ? valeurs_[i] : std::nullopt; }
    // None when the column is NULL or absent.
    ValeurTexte valeur(const QString& nom) const { return valeur(index(nom)); }
    // The text, or `defaut` when the column is NULL or absent.
    QString texte(const QString& nom, const QString& defaut = {}) const
    {
        return valeur(nom).value_or(defaut);
    }
    bool estNul(const QString& nom) const { return !valeur(nom).has_value(); }

    // Column name to value, in column order.
    QList<QPair<QString, ValeurTexte>> assoc() const
    {
        QList<QPair<QString, ValeurTexte>> paires;
        for (int i = 0; i < valeurs_.size(); ++i) paires.append({colonnes_->at(i), valeurs_[i]});
        return paires;
    }

private:
    int index(const QString& nom) const { return colonnes_ ? int(colonnes_->indexOf(nom)) : -1; }

    std::shared_ptr<const QStringList> colonnes_;
    QList<ValeurTexte> valeurs_;
};

// What a statement gives back: its rows in server order, the number of rows it matched
// (UPDATE counts matched rows, not only changed ones), and the id its INSERT generated.
struct ResultatSql {
    QList<LigneSql> rows;
    quint64 affectedRows = 0;
    quint64 lastInsertID = 0;
};
