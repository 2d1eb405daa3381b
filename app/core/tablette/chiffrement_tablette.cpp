/*
 * Wraps OpenSSL for the exchanges with the tablet: AES-GCM for JSON messages, AES-256-CBC for
 * texts, RSA-OAEP for short secrets, and a six-digit code derived from a public key. chiffrer
 * draws an IV, seals the message and encodes both parts in base64; dechiffrer goes back the same
 * way and parses the JSON after the tag has been verified. RSA pairs are made on a pool thread,
 * and a public key travels as the text "modulus:exponent", written by textePublic and read by
 * clePubliqueDepuisTexte. Failures are thrown as Erreur, and the two atomic pair counters are the
 * changing state that threads share.
 */
#include "core/tablette/chiffrement_tablette.h"

#include "core/utils/erreur.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <atomic>
#include <memory>

namespace {

// GCM sizes in bytes. scellerGcm puts the tag right after the ciphertext and ouvrirGcm takes it
// from the end, so both must agree on them.
constexpr int tailleIv = 12;
constexpr int tailleTag = 16;
constexpr unsigned exposantPublic = 65537;
constexpr unsigned bitsModule = 2048;

// The pairs made in this process, and those of them made on the application's main thread.
std::atomic<quint64> pairesFaites{0};
std::atomic<quint64> pairesSurFilPrincipal{0};

// These deleters let unique_ptr free OpenSSL objects on every exit, which matters here because
// most steps end in a throw or an early return.
struct LibererCtxChiffre {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct LibererCtxCle {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct LibererCle {
    void operator()(EVP_PKEY* c) const { EVP_PKEY_free(c); }
};
struct LibererNombre {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
struct LibererConstructeur {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct LibererParametres {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using CtxChiffre = std::unique_ptr<EVP_CIPHER_CTX, LibererCtxChiffre>;
using CtxCle = std::unique_ptr<EVP_PKEY_CTX, LibererCtxCle>;
using Cle = std::unique_ptr<EVP_PKEY, LibererCle>;
using Nombre = std::unique_ptr<BIGNUM, LibererNombre>;

// One text for malformed and for altered messages, so the caller does not learn which check
// failed.
const QString messageCleLiaison = QStringLiteral("Clé de liaison de la tablette invalide.");
const QString messageIllisible = QStringLiteral("Message chiffré de la tablette illisible ou altéré.");
constexpr int tailleCleCbc = 32;
constexpr int tailleBlocCbc = 16;
const QString messageCleCbc = QStringLiteral("Clé ou vecteur de chiffrement invalide.");
const QString messageIllisibleCbc = QStringLiteral("Texte chiffré illisible pour ce code.");
const QString messageRsa = QStringLiteral("Texte chiffré illisible pour cette clé.");

// The key's length picks the AES variant: 16, 24 or 32 bytes. Any other length, an empty key
// included, throws before OpenSSL reads from the buffer, as it would read the full length the
// cipher expects.
const EVP_CIPHER* aesGcm(const QByteArray& cle)
{
    switch (cle.size()) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: throw Erreur(messageCleLiaison);
    }
}

const unsigned char* octets(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// data() detaches a shared array first, so writing through this pointer does not change other
// copies. The const overload above makes no copy.
unsigned char* octets(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

// OAEP with SHA-256 for the label and for MGF1 on a context set up for encryption or
// decryption.
bool reglerOaep(EVP_PKEY_CTX* ctx)
{
    // The padding comes first, as OpenSSL accepts the two digests in OAEP mode only. Both ends
    // must use the same digests: with OpenSSL's default, SHA-1, decryption of these texts would
    // fail.
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0
        && EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) > 0
        && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0;
}

// The canonical form: lowercase and without leading zeros. OpenSSL writes whole bytes, so 65537
// comes as "010001" and leaves as "10001". codeVerification hashes this text, so another spelling
// of the same number would change the code.
QString nombreHexa(const BIGNUM* n)
{
    char* hexa = BN_bn2hex(n);
    if (!hexa) throw Erreur(QStringLiteral("Clé RSA illisible."));
    QString texte = QString::fromLatin1(hexa).toLower();
    // The buffer belongs to OpenSSL's allocator and is freed with its own function, once the text
    // has been copied.
    OPENSSL_free(hexa);
    while (texte.size() > 1 && texte.startsWith(QLatin1Char('0'))) texte.remove(0, 1);
    return texte;
}

Nombre lireNombreHexa(const QString& hexa)
{
    BIGNUM* n = nullptr;
    const QByteArray latin = hexa.toLatin1();
    // BN_hex2bn returns how many digits it read and stops at the first other character, so a count
    // below the length means the text is not wholly hexadecimal.
    if (BN_hex2bn(&n, latin.constData()) != latin.size()) {
        BN_free(n);
        return nullptr;
    }
    return Nombre(n);
}

// The public key of a public key text, or none when the text is not one.
Cle clePubliqueDepuisTexte(const QString& texte)
{
    // Uppercase digits are refused, in line with what nombreHexa writes.
    static const QRegularExpression forme(QStringLiteral("^([0-9a-f]+):([0-9a-f]+)$"));
    const auto correspondance = forme.match(texte);
    if (!correspondance.hasMatch()) return nullptr;
    const Nombre n = lireNombreHexa(correspondance.captured(1));
    const Nombre e = lireNombreHexa(correspondance.captured(2));
    if (!n || !e) return nullptr;
    // The builder keeps pointers to n and e until OSSL_PARAM_BLD_to_param copies them, so both
    // numbers must live until then.
    std::unique_ptr<OSSL_PARAM_BLD, LibererConstructeur> constructeur(OSSL_PARAM_BLD_new());
    if (!constructeur || OSSL_PARAM_BLD_push_BN(constructeur.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1
        || OSSL_PARAM_BLD_push_BN(constructeur.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, LibererParametres> parametres(OSSL_PARAM_BLD_to_param(constructeur.get()));
    CtxCle ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* cle = nullptr;
    if (!parametres || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &cle, EVP_PKEY_PUBLIC_KEY, parametres.get()) != 1)
        return nullptr;
    return Cle(cle);
}

// Runs on a thread of the global pool through genererPaire, so it touches no shared state but the
// atomic counters.
PaireRsa nouvellePaire()
{
    CtxCle ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    Nombre e(BN_new());
    if (!ctx || !e || BN_set_word(e.get(), exposantPublic) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bitsModule) != 1
        || EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1)
        throw Erreur(QStringLiteral("Génération de la paire de clés impossible."));
    EVP_PKEY* cle = nullptr;
    if (EVP_PKEY_keygen(ctx.get(), &cle) != 1)
        throw Erreur(QStringLiteral("Génération de la paire de clés impossible."));
    // Without an application object there is no main thread to compare with, and the pair counts
    // in the total alone.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        pairesSurFilPrincipal.fetch_add(1, std::memory_order_relaxed);
    // Comes after the other counter, with release order: whoever sees this pair in the total also
    // sees its main-thread mark. comptePaires relies on that.
    pairesFaites.fetch_add(1, std::memory_order_release);
    return PaireRsa(CleRsaPrivee(cle));
}

} // namespace

// A fresh IV for each message. GCM loses its protection when an IV serves twice with the same key,
// so the result must not be kept for reuse.
QByteArray ChiffrementTablette::octetsAleatoires()
{
    QByteArray iv(tailleIv, Qt::Uninitialized);
    if (RAND_bytes(octets(iv), tailleIv) != 1) throw Erreur(QStringLiteral("Source aléatoire indisponible."));
    return iv;
}

QByteArray ChiffrementTablette::octetsAleatoires(int taille)
{
    QByteArray tirage(taille, Qt::Uninitialized);
    // A negative size is caught before RAND_bytes; the buffer is simply empty in that case. Zero
    // gives an empty result.
    if (taille < 0 || RAND_bytes(octets(tirage), taille) != 1)
        throw Erreur(QStringLiteral("Source aléatoire indisponible."));
    return tirage;
}

QString ChiffrementTablette::identifiantAleatoire()
{
    // 16 bytes give 32 hexadecimal digits, each of the 16 values equally likely.
    QByteArray tirage(16, Qt::Uninitialized);
    if (RAND_bytes(octets(tirage), int(tirage.size())) != 1)
        throw Erreur(QStringLiteral("Source aléatoire indisponible."));
    return QString::fromLatin1(tirage.toHex());
}

// Gives the ciphertext followed by its tag: 5 bytes of text become 21. The IV is not included, so
// the caller has to send it along.
QByteArray ChiffrementTablette::scellerGcm(const QByteArray& cle, const QByteArray& iv, const QByteArray& clair)
{
    const EVP_CIPHER* chiffre = aesGcm(cle);
    if (iv.size() != tailleIv) throw Erreur(messageCleLiaison);
    CtxChiffre ctx(EVP_CIPHER_CTX_new());
    QByteArray sortie(clair.size() + tailleTag, Qt::Uninitialized);
    int ecrit = 0;
    int fin = 0;
    // Initialised in two steps: the cipher first, so that the IV length can be set, then the key
    // and the IV. The tag exists only after EncryptFinal, hence its place at the end of the chain.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), chiffre, nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, tailleIv, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, octets(cle), octets(iv)) != 1
        || EVP_EncryptUpdate(ctx.get(), octets(sortie), &ecrit, octets(clair), int(clair.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), octets(sortie) + ecrit, &fin) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tailleTag, octets(sortie) + ecrit + fin) != 1)
        throw Erreur(QStringLiteral("Chiffrement impossible."));
    sortie.resize(ecrit + fin + tailleTag);
    return sortie;
}

QByteArray ChiffrementTablette::ouvrirGcm(const QByteArray& cle, const QByteArray& iv, const QByteArray& scelle)
{
    const EVP_CIPHER* chiffre = aesGcm(cle);
    // Exactly 16 bytes are valid: a tag alone, which opens to an empty text.
    if (iv.size() != tailleIv || scelle.size() < tailleTag) throw Erreur(messageIllisible);
    const qsizetype tailleChiffre = scelle.size() - tailleTag;
    // Not const, because the control call takes a non-const pointer, and thus the writing overload
    // of octets.
    QByteArray tag = scelle.right(tailleTag);
    QByteArray clair(tailleChiffre, Qt::Uninitialized);
    CtxChiffre ctx(EVP_CIPHER_CTX_new());
    int ecrit = 0;
    int fin = 0;
    // DecryptUpdate already writes plain bytes, but the tag is checked by DecryptFinal alone.
    // clair must therefore not be used before the whole chain has succeeded.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), chiffre, nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, tailleIv, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, octets(cle), octets(iv)) != 1
        || EVP_DecryptUpdate(ctx.get(), octets(clair), &ecrit, octets(scelle), int(tailleChiffre)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tailleTag, octets(tag)) != 1
        || EVP_DecryptFinal_ex(ctx.get(), octets(clair) + ecrit, &fin) != 1)
        throw Erreur(messageIllisible);
    clair.resize(ecrit + fin);
    return clair;
}

QByteArray ChiffrementTablette::chiffrerCbc(const QByteArray& cle, const QByteArray& iv, const QByteArray& clair)
{
    if (cle.size() != tailleCleCbc || iv.size() != tailleBlocCbc) throw Erreur(messageCleCbc);
    CtxChiffre ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, a full block when the text already fills its last one: 5 bytes
    // give 16, and 16 give 32. One extra block is thus enough room.
    QByteArray sortie(clair.size() + tailleBlocCbc, Qt::Uninitialized);
    int ecrit = 0;
    int fin = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, octets(cle), octets(iv)) != 1
        || EVP_EncryptUpdate(ctx.get(), octets(sortie), &ecrit, octets(clair), int(clair.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), octets(sortie) + ecrit, &fin) != 1)
        throw Erreur(QStringLiteral("Chiffrement impossible."));
    sortie.resize(ecrit + fin);
    return sortie;
}

// Unlike ouvrirGcm, this checks no tag, just the padding. A wrong key usually throws, but can now
// and then return meaningless bytes, so a return does not prove that the key was right.
QByteArray ChiffrementTablette::dechiffrerCbc(const QByteArray& cle, const QByteArray& iv, const QByteArray& chiffre)
{
    if (cle.size() != tailleCleCbc || iv.size() != tailleBlocCbc) throw Erreur(messageCleCbc);
    // Padding makes the ciphertext at least one block and a whole number of them, so other sizes
    // are refused without trying.
    if (chiffre.isEmpty() || chiffre.size() % tailleBlocCbc != 0) throw Erreur(messageIllisibleCbc);
    CtxChiffre ctx(EVP_CIPHER_CTX_new());
    QByteArray clair(chiffre.size() + tailleBlocCbc, Qt::Uninitialized);
    int ecrit = 0;
    int fin = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, octets(cle), octets(iv)) != 1
        || EVP_DecryptUpdate(ctx.get(), octets(clair), &ecrit, octets(chiffre), int(chiffre.size())) != 1
        || EVP_DecryptFinal_ex(ctx.get(), octets(clair) + ecrit, &fin) != 1)
        throw Erreur(messageIllisibleCbc);
    clair.resize(ecrit + fin);
    return clair;
}

MessageScelle ChiffrementTablette::chiffrer(const QByteArray& cle, const ObjetJson& charge)
{
    const QByteArray iv = octetsAleatoires();
    const QByteArray scelle = scellerGcm(cle, iv, charge.texte());
    return {QString::fromLatin1(iv.toBase64()), QString::fromLatin1(scelle.toBase64())};
}

QJsonValue ChiffrementTablette::dechiffrer(const QByteArray& cle, const QJsonObject& scelle)
{
    const QJsonValue iv = scelle.value(QStringLiteral("iv"));
    const QJsonValue d = scelle.value(QStringLiteral("d"));
    // A missing member reads as undefined, which is not a string, so it is refused here as well.
    if (!iv.isString() || !d.isString()) throw Erreur(messageIllisible);
    // Strict decoding: by default Qt skips characters outside the alphabet and would accept a
    // damaged text.
    const auto ivOctets = QByteArray::fromBase64Encoding(iv.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto dOctets = QByteArray::fromBase64Encoding(d.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!ivOctets || !dOctets) throw Erreur(messageIllisible);
    const QByteArray clair = ouvrirGcm(cle, *ivOctets, *dOctets);
    QJsonParseError erreur{};
    const QJsonDocument document = QJsonDocument::fromJson(clair, &erreur);
    if (erreur.error != QJsonParseError::NoError) throw Erreur(messageIllisible);
    // Tested first, because object() on an array document gives an empty object and the content
    // would be lost without an error.
    if (document.isArray()) return document.array();
    return document.object();
}

QFuture<PaireRsa> ChiffrementTablette::genererPaire()
{
    // Computing, not waiting: the global pool, one thread per core.
    return QtConcurrent::run(QThreadPool::globalInstance(), nouvellePaire);
}

ChiffrementTablette::ComptePaires ChiffrementTablette::comptePaires()
{
    // The total is read first, with acquire order. A pair counted in it then has its main-thread
    // mark visible too; pairs finishing between the two reads can only make the second number run
    // ahead.
    const quint64 faites = pairesFaites.load(std::memory_order_acquire);
    return {faites, pairesSurFilPrincipal.load(std::memory_order_relaxed)};
}

// OAEP with SHA-256 takes 66 bytes of the modulus, so a 2048-bit key (256 bytes) holds at most 190
// bytes of text. The result is then 256 bytes, or 344 characters in base64.
QString ChiffrementTablette::chiffrerRsa(const QString& clePublique, const QByteArray& clair)
{
    const Cle cle = clePubliqueDepuisTexte(clePublique);
    if (!cle) throw Erreur(QStringLiteral("Clé publique invalide."));
    CtxCle ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, cle.get(), nullptr));
    size_t taille = 0;
    // With a null output, this call just reports the room needed; the second one encrypts and sets
    // taille to the size written.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !reglerOaep(ctx.get())
        || EVP_PKEY_encrypt(ctx.get(), nullptr, &taille, octets(clair), size_t(clair.size())) != 1)
        throw Erreur(QStringLiteral("Chiffrement impossible."));
    QByteArray chiffre(qsizetype(taille), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), octets(chiffre), &taille, octets(clair), size_t(clair.size())) != 1)
        throw Erreur(QStringLiteral("Chiffrement impossible : texte trop long pour la clé."));
    chiffre.resize(qsizetype(taille));
    return QString::fromLatin1(chiffre.toBase64());
}

// An invalid key, bad base64 and a failed decryption all give the same message, so the caller
// cannot tell them apart.
QByteArray ChiffrementTablette::dechiffrerRsa(const CleRsaPrivee& cle, const QString& texte)
{
    if (!cle.estValide()) throw Erreur(messageRsa);
    const auto decode = QByteArray::fromBase64Encoding(texte.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decode || decode.decoded.isEmpty()) throw Erreur(messageRsa);
    const QByteArray* chiffre = &decode.decoded;
    CtxCle ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, cle.evp(), nullptr));
    size_t taille = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || !reglerOaep(ctx.get())
        || EVP_PKEY_decrypt(ctx.get(), nullptr, &taille, octets(*chiffre), size_t(chiffre->size())) != 1)
        throw Erreur(messageRsa);
    // taille is an upper bound at this point, the key's size rather than the text's; the second
    // call lowers it and the resize follows.
    QByteArray clair(qsizetype(taille), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(ctx.get(), octets(clair), &taille, octets(*chiffre), size_t(chiffre->size())) != 1)
        throw Erreur(messageRsa);
    clair.resize(qsizetype(taille));
    return clair;
}

// Reads the modulus and the exponent alone, so a key that also holds its private part gives the
// same text as its public half.
QString ChiffrementTablette::textePublic(evp_pkey_st* cle)
{
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if (!cle || EVP_PKEY_get_bn_param(cle, OSSL_PKEY_PARAM_RSA_N, &n) != 1
        || EVP_PKEY_get_bn_param(cle, OSSL_PKEY_PARAM_RSA_E, &e) != 1) {
        // The modulus may have been allocated before the exponent failed, and no smart pointer
        // owns it yet. BN_free accepts null, which covers the other cases.
        BN_free(n);
        throw Erreur(QStringLiteral("Clé RSA illisible."));
    }
    const Nombre module(n);
    const Nombre exposant(e);
    return nombreHexa(module.get()) + QLatin1Char(':') + nombreHexa(exposant.get());
}

// Hashes the text itself, not the numbers, so two devices show the same code only for an identical
// spelling of the key. A hash starting with the bytes FF 00 00 01 gives 0x7F000001 once the top
// bit is dropped, that is 2130706433, whose last six digits read "706 433".
QString ChiffrementTablette::codeVerification(const QString& clePublique)
{
    const QByteArray empreinte = QCryptographicHash::hash(clePublique.toUtf8(), QCryptographicHash::Sha256);
    // Through quint8 first: a char may be signed, and a byte of 0x80 or more would otherwise
    // spread ones over the upper bits.
    const auto octet = [&empreinte](int i) { return quint32(quint8(empreinte.at(i))); };
    const quint32 nombre = ((octet(0) << 24) | (octet(1) << 16) | (octet(2) << 8) | octet(3)) & 0x7FFFFFFFu;
    // Padded with zeros to six digits, so 12345 reads "012 345" and the two halves below do not
    // overlap.
    const QString chiffres = QStringLiteral("%1").arg(nombre % 1000000u, 6, 10, QLatin1Char('0'));
    return chiffres.left(3) + QLatin1Char(' ') + chiffres.right(3);
}
