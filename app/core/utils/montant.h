#pragma once

#include <QtGlobal>

#include <compare>

// An amount of money in whole centimes, the unit every amount column keeps (DECIMAL(…,2)).
// An amount is made one of these once, where it is read or computed; that same value is then
// stored and added to a balance, so the sum of the stored amounts is the balance's change to
// the centime. Sums, differences and comparisons are exact (whole numbers).
class Montant {
public:
    constexpr Montant() = default;
    // `valeur` at the centime, rounded once, half away from zero, on its decimal value: a
    // value that is a whole number of millionths but for the binary's error (a quantity of
    // four decimals times a price of two; 100.005 is 100.00499999… in binary) is rounded
    // from those millionths, any other as it stands. 100.005 gives 100.01, -0.125 gives
    // -0.13, 0.3333 × 1001 gives 333.63, 100.0049999 gives 100.00 (never 100.005 first).
    // NaN and infinities give 0 (callers refuse them first); beyond ±9e13 FCFA, which no
    // column holds, the value stops there.
    explicit Montant(double valeur);
    static constexpr Montant enCentimes(qint64 centimes)
    {
        Montant m;
        m.centimes_ = centimes;
        return m;
    }

    constexpr qint64 centimes() const { return centimes_; }
    // The amount in FCFA, as it is bound to a statement: the double nearest to the centimes,
    // which the column stores back exactly.
    constexpr double valeur() const { return double(centimes_) / 100; }
    constexpr bool estNul() const { return centimes_ == 0; }

    constexpr auto operator<=>(const Montant&) const = default;
    constexpr Montant operator-() const { return enCentimes(-centimes_); }
    constexpr Montant operator+(Montant autre) const { return enCentimes(centimes_ + autre.centimes_); }
    constexpr Montant operator-(Montant autre) const { return enCentimes(centimes_ - autre.centimes_); }
    constexpr Montant& operator+=(Montant autre)
    {
        centimes_ += autre.centimes_;
        return *this;
    }
    constexpr Montant& operator-=(Montant autre)
    {
        centimes_ -= autre.centimes_;
        return *this;
    }

private:
    qint64 centimes_ = 0;
};

// One centime: the margin that a few rules grant over a rest shown rounded.
inline constexpr Montant unCentime = Montant::enCentimes(1);

// `valeur` at the centime as a double, Montant(valeur).valeur(): for code that keeps its
// amounts in doubles (screens, records).
double auCentime(double valeur);
