#pragma once

#include <QString>

// Passwords of the user accounts: bcrypt texts of 60 characters.
class MotDePasse {
public:
    // A new hash: revision 2a, cost 10, fresh random 16-byte salt. None (empty text) when
    // the password cannot be hashed (longer than 72 bytes in UTF-8).
    static QString hacher(const QString& motDePasse);

    // Whether `motDePasse` matches the bcrypt text `empreinte` (revisions 2a, 2b, 2y).
    // Any failure (not a bcrypt text, empty, password over 72 bytes) answers false.
    static bool verifier(const QString& motDePasse, const QString& empreinte);

    static constexpr int longueurMaxOctets = 72;
};
