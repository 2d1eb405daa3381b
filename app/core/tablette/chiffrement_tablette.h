#pragma once

#include "core/tablette/objet_json.h"
#include "core/tablette/paire_rsa.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A payload sealed under the link key: base64 of the IV and base64 of the ciphertext
// followed by its 16-byte tag.
struct MessageScelle {
    QString iv;
    QString d;
};

// The cryptography of the tablet link, of tablet pairing and of access requests, over
// OpenSSL. Randomness comes from OpenSSL's process-wide generator, seeded from the system's
// secure source and safe to call from any thread. Failures throw `Erreur`; no message names
// a key or what it protects.
class ChiffrementTablette {
public:
    ChiffrementTablette() = delete;

    // 12 random bytes: the IV of one sealed payload.
    static QByteArray octetsAleatoires();
    // `taille` random bytes (pairing codes: their IV and the draw of their characters).
    static QByteArray octetsAleatoires(int taille);
    // 32 lower-case hexadecimal digits, each drawn on its own: device identifiers, nonces.
    static QString identifiantAleatoire();

    // AES-GCM under `cle` (16, 24 or 32 bytes, as the tablet issued it), 12-byte `iv`,
    // 128-bit tag appended, no additional data. `ouvrirGcm` throws when the tag does not match.
    static QByteArray scellerGcm(const QByteArray& cle, const QByteArray& iv, const QByteArray& clair);
    static QByteArray ouvrirGcm(const QByteArray& cle, const QByteArray& iv, const QByteArray& scelle);

    // AES-256-CBC with PKCS7 padding (pairing codes): 32-byte key, 16-byte IV. A wrong key,
    // IV or padding throws.
    static QByteArray chiffrerCbc(const QByteArray& cle, const QByteArray& iv, const QByteArray& clair);
    static QByteArray dechiffrerCbc(const QByteArray& cle, const QByteArray& iv, const QByteArray& chiffre);

    // Seals the JSON text of `charge` under a fresh IV.
    static MessageScelle chiffrer(const QByteArray& cle, const ObjetJson& charge);
    // Opens the `iv` and `d` of a sealed reply (both texts) into the JSON it held (an object or
    // an array). A missing field, a wrong tag or a text that is not JSON throws.
    static QJsonValue dechiffrer(const QByteArray& cle, const QJsonObject& scelle);

    // A new RSA-2048 pair (exponent 65537), made on a thread of Qt's global pool: the caller
    // waits on the future without holding the event loop.
    static QFuture<PaireRsa> genererPaire();
    // The pairs this process has made, and how many of them on the application's main thread
    // (the GUI thread), where none may be made: where a pair is made, whatever it costs there.
    struct ComptePaires {
        quint64 faites = 0;
        quint64 surFilPrincipal = 0;
    };
    static ComptePaires comptePaires();

    // RSA-OAEP with SHA-256 for the label and for MGF1, one block (at most 190 bytes with a
    // 2048-bit key), as standard base64. `clePublique` is a public key text (see PaireRsa).
    static QString chiffrerRsa(const QString& clePublique, const QByteArray& clair);
    static QByteArray dechiffrerRsa(const CleRsaPrivee& cle, const QString& texte);

    // The public key text of a key that holds at least its public part.
    static QString textePublic(evp_pkey_st* cle);

    // The six-digit code shown beside a public key text on both sides of a pairing or an
    // access request, "ddd ddd", so that a person can compare the two screens: SHA-256 of the
    // text's UTF-8 bytes, its first four bytes as a big-endian number without the top bit,
    // modulo 1 000000 (leading zeros kept).
    static QString codeVerification(const QString& clePublique);
};
