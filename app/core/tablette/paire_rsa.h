#pragma once

#include <QString>

#include <memory>

struct evp_pkey_st;

// The private half of an RSA key pair. It lives in memory only: nothing writes, shows or
// logs it, and copies share the one key.
class CleRsaPrivee {
public:
    CleRsaPrivee() = default;
    // Takes ownership of an OpenSSL key that holds the private part.
    explicit CleRsaPrivee(evp_pkey_st* cle);

    bool estValide() const { return cle_ != nullptr; }
    evp_pkey_st* evp() const { return cle_.get(); }

private:
    std::shared_ptr<evp_pkey_st> cle_;
};

// The key pair of one pairing or access request: the public key text that the other side
// reads (modulus, a colon, public exponent, both in lower-case hexadecimal without leading
// zeros: 512 digits and ":10001" for the keys made here) and the private key that opens what
// was encrypted for it.
class PaireRsa {
public:
    PaireRsa() = default;
    explicit PaireRsa(CleRsaPrivee cle);

    const QString& clePublique() const { return clePublique_; }
    const CleRsaPrivee& clePrivee() const { return clePrivee_; }

private:
    QString clePublique_;
    CleRsaPrivee clePrivee_;
};
