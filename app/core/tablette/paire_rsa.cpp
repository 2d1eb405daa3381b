/*
 * Puts an OpenSSL key under shared ownership, freed with its last holder, and derives the public
 * text from it.
 */
#include "core/tablette/paire_rsa.h"

#include "core/tablette/chiffrement_tablette.h"

#include <openssl/evp.h>

CleRsaPrivee::CleRsaPrivee(evp_pkey_st* cle)
    : cle_(cle, [](EVP_PKEY* c) { EVP_PKEY_free(c); })
{
}

// Relies on clePublique_ being declared before clePrivee_: members initialise in that order, so
// the text is read before `cle` is moved from.
PaireRsa::PaireRsa(CleRsaPrivee cle)
    : clePublique_(ChiffrementTablette::textePublic(cle.evp())), clePrivee_(std::move(cle))
{
}
