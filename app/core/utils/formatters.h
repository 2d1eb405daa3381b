#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// How amounts, quantities and dates are written on screens, PDFs and tickets. Every amount
// shown or printed by the program is formatted here and nowhere else.
//
// Group separator: fr_FR groups digits by three with a narrow no-break space (U+202F),
// which code page 1252 (ESC/POS tickets) and many PDF fonts lack. Every grouped number
// written here uses the no-break space U+00A0 instead: it keeps "1 500 FCFA" on one line
// and is byte 0xA0 in cp1252. Amount input fields use plain spaces (MontantFormatter).
class Formatters {
public:
    // U+00A0, the separator of digit groups and before a currency symbol.
    static constexpr QChar separateur = QChar(0x00A0);

    // What a number written as an amount keeps of its centimes.
    enum class Centimes {
        // Rounded to the franc, half away from zero: screens and lists ("#,##0").
        arrondis,
        // What is stored: at the centime (`Montant`), "#,##0" when that is whole, else with its
        // two decimals after a comma: 1234.5 gives "1 234,50", 2500 gives "2 500". Tickets,
        // the invoice's totals, statements and closings.
        siPresents,
        // At the centime, always two decimals: 1000 gives "1 000,00" (the invoice's table).
        toujours,
    };

    // An amount as currency text: rounded to a whole number (half away from zero),
    // grouped by three, "FCFA" after a no-break space, a leading "-" when negative:
    // -12500.4 gives "-12 500 FCFA". Never fails: NaN and infinities give "0 FCFA".
    static QString montant(double montant);

    // The currency of every screen and of the documents that print "FCFA" whatever the shop's
    // setting (invoice, stock list, till-closing page, lists and statements). Tickets and the
    // statistics report print the shop's own, `DocumentsPdf::deviseDocument`.
    static QString deviseFixe() { return QStringLiteral("FCFA"); }
    // An amount already written (by `nombre`, `quantite`, a ticket's own grouping…) followed by
    // `espace` and its currency: every amount printed with a currency is put together here.
    // avecDevise("12 500") gives "12 500 FCFA"; avecDevise("12 500", "KMF") "12 500 KMF".
    static QString avecDevise(const QString& nombre, const QString& devise = deviseFixe(),
                              QChar espace = QLatin1Char(' '));
    // An amount as the documents print it, as stored (`Centimes::siPresents`), a plain space
    // and the currency given: 12500 gives "12 500 FCFA"; with "KMF", "12 500 KMF"; 21731.65
    // gives "21 731,65 FCFA".
    static QString montantDocument(double montant, const QString& devise = deviseFixe());

    // A client's or a supplier's balance: as `montant`, except a balance that is not zero but
    // whose whole francs are 0, which keeps its two decimals so that it never reads as settled:
    // 0.4 gives "0,40 FCFA", -0.05 gives "-0,05 FCFA", 12.4 gives "12 FCFA", 0 gives "0 FCFA".
    static QString solde(double valeur);

    // A gap between a counted and an expected amount is "0 or more" when the number written
    // is (`centimes` as for `nombre`), so that its sign and colour match it: rounded to the
    // franc, -0.4 is shown "+0" and counts as 0 or more; at the centime it is "-0,40".
    // Screens and documents decide a gap's sign and colour here.
    static bool ecartPositif(double ecart, Centimes centimes = Centimes::arrondis);
    // The sign written before a gap: "+" when `ecartPositif`, else nothing (the number carries
    // its "-").
    static QString signeEcart(double ecart, Centimes centimes = Centimes::arrondis);

    // The same number without symbol, pattern "#,##0": 1500000 gives "1 500 000"; its
    // centimes as `centimes` says (1234.5 gives "1 235", "1 234,50" when `siPresents`).
    // NaN and infinities give "0"; never "-0".
    static QString nombre(double valeur, Centimes centimes = Centimes::arrondis);

    // A whole number, exactly, pattern "#,##0": the amount fields' 64-bit values.
    static QString entier(qint64 valeur);

    // A quantity, pattern "#,##0.##" of fr_FR: at most two decimals after a comma,
    // no trailing zeros: 1234.5 gives "1 234,5", 2 gives "2".
    static QString quantite(double valeur);

    // A quantity to the four decimals that the database keeps, pattern "#,##0.####": what a
    // quantity field starts with or shows again, so that reading it back gives the stored
    // value (1.3333 gives "1,3333", 1234.5 gives "1 234,5"); the quantity a sale's ticket and
    // invoice print, so that quantity × price is the amount printed.
    static QString quantiteExacte(double valeur);
    // A number typed into a field that sends it as it reads: the shortest text with a point
    // that reads back exactly, no grouping (1.25 gives "1.25", 0 gives "0", 1500 gives "1500").
    static QString nombreExact(double valeur);

    // A percentage as the documents print it, without its "%": rounded to the tenth first
    // (half away from zero), then with no decimal when that tenth is whole, else one after a
    // full stop: 9.96 and 10.04 give "10", 33.35 gives "33.4", 12.5 gives "12.5". NaN and
    // infinities give "0".
    static QString pourcentage(double valeur);
    // A percentage as the statistics write it, without its "%": always one decimal after a
    // full stop, rounded half away from zero as `pourcentage` rounds, the sign kept on a
    // negative value that rounds to zero: 12.25 gives "12.3", 12 gives "12.0", -0.04 gives
    // "-0.0". NaN and infinities give "0.0".
    static QString pourcentageFixe(double valeur);

    // Quantities. Every quantity shown or printed is written by one of the forms below, named
    // by what it gives; a screen or a document picks the form its readers know:
    // - `quantite`: decimal comma, grouped, at most two decimals (sale screens, journals);
    // - `quantiteExacte`: decimal comma, grouped, at most four decimals (quantity fields, the
    //   sale's tickets and invoice);
    // - `quantiteUneDecimale`: a point, exactly one decimal or none (stock tables and stock
    //   dialogs, top products);
    // - `quantiteDeuxDecimales`: a point, exactly two decimals or none (inventory sheets and
    //   reports, a threshold offered in a field).

    // A quantity rounded half away from zero to the tenth, on the exact value held (2.25
    // gives "2.3", 0.15, held a hair below, gives "0.1"), then written as its plain integer
    // when the tenth is nought, without point or grouping ("3", "-2", "1500"; 2.96 gives
    // "3"), else with one decimal after a point. NaN and infinities give "0"; never "-0"
    // (-0.04 gives "0").
    static QString quantiteUneDecimale(double valeur);
    // A quantity rounded to the hundredth, written as its plain integer when whole once rounded
    // ("12", "-3"; 2.999 gives "3"), else with exactly two decimals after a point ("10.50",
    // "-0.25"). NaN and infinities give "0"; never "-0" (-0.001 gives "0").
    static QString quantiteDeuxDecimales(double valeur);

    // Screen dates: "dd/MM/yyyy", "HH:mm" and "dd/MM/yyyy HH:mm"; an invalid date or
    // time gives an empty text.
    static QString date(const QDate& jour);
    static QString date(const QDateTime& moment);
    static QString heure(const QDateTime& moment);
    static QString dateHeure(const QDateTime& moment);

    Formatters() = delete;
};
