#pragma once

#include "core/sql/resultat_sql.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the values of one result row the way every record of the shop does: whole numbers
// and decimals from their text, flags true only for "1", texts with a default for NULL, dates
// in the database's forms ("yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", ISO 8601), as local time.
// An absent column reads like a NULL one.
class LectureLigne {
public:
    explicit LectureLigne(const LigneSql& ligne) : ligne_(ligne) {}

    // The value of `cle`, or that of `secours` when `cle` is absent or NULL.
    ValeurTexte valeur(const QString& cle, const QString& secours = {}) const;

    QString texte(const QString& cle, const QString& defaut = {}) const;
    // The whole number, 0 when absent, NULL or not a whole number.
    int entier(const QString& cle, const QString& secours = {}) const;
    // The whole number, none when absent, NULL or not a whole number.
    std::optional<int> entierOptionnel(const QString& cle) const;
    // The decimal number, 0 when absent, NULL or unreadable.
    double decimal(const QString& cle, const QString& secours = {}) const;
    // The decimal number, none when absent, NULL or unreadable.
    std::optional<double> decimalOptionnel(const QString& cle) const;
    // True exactly for the text "1".
    bool drapeau(const QString& cle) const;
    // The date and time, none when absent, NULL or unreadable.
    std::optional<QDateTime> dateHeure(const QString& cle) const;
    // The date part of a stored date-time text (what comes before the first space).
    QString texteDate(const QString& cle, const QString& secours = {}) const;
    // The identifier of a record that cannot exist without one: throws an Erreur naming
    // `quoi` ("le client", "l'avoir"…) when the value is absent, NULL or not a whole number.
    int identifiant(const QString& cle, const QString& quoi) const;

    // The conversions themselves, for values that do not come from a row. The server writes
    // numbers in plain ASCII ("1500.00", "42"): those are read without the locale machinery
    // of QString, which costs more than the rest of a report's row; any other text is read
    // the usual way, with the same answer.
    static std::optional<int> lireEntier(const QString& texte);
    static std::optional<double> lireDecimal(const QString& texte);
    static std::optional<QDateTime> lireDateHeure(const QString& texte);

private:
    const LigneSql& ligne_;
};

// The product part of a stock document's line (an order's, a count's, a movement's): its id,
// the product's id ("boisson_id", else "produit_id"), name and unit ("produit_unite", else
// "unité").
template <class LigneProduit>
void lireLigneProduit(const LectureLigne& l, LigneProduit& x)
{
    x.id = l.entier(QStringLiteral("id"));
    x.produit_id = l.entier(QStringLiteral("boisson_id"), QStringLiteral("produit_id"));
    x.produit_nom = l.texte(QStringLiteral("produit_nom"));
    x.produit_unite = l.texte(QStringLiteral("produit_unite"), QStringLiteral("unité"));
}

// Reads the rows of one large result the way LectureLigne does, by column place: each
// place is looked up once by name, for the reports that read thousands of rows.
class LectureColonnes {
public:
    // `noms`: the columns read, in the order of their `k` below.
    LectureColonnes(const QList<LigneSql>& lignes, const QStringList& noms);

    QString texte(const LigneSql& l, int k, const QString& defaut = {}) const;
    // 0 when NULL or unreadable, as LectureLigne::entier and decimal.
    int entier(const LigneSql& l, int k) const;
    double decimal(const LigneSql& l, int k) const;

private:
    QList<int> places_;
};
