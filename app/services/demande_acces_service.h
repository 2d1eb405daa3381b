#pragma once

#include <QString>

// Access requests by which a new PC obtains the shop's database password.
class DemandeAccesService {
public:
    // The six-digit code shown beside a public key text on both sides of a pairing or an
    // access request, "ddd ddd", so that a person can compare the two screens: SHA-256 of the
    // text's UTF-8 bytes, its first four bytes as a big-endian number without the top bit,
    // modulo 1 000000 (leading zeros kept).
    static QString codeVerification(const QString& clePublique);
};
