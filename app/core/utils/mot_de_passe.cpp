/*
 * Hashes and checks passwords with the system's crypt library. Both ways apply the same limits to
 * the UTF-8 bytes, then run crypt_r on a zeroed work area held on the heap, as the structure is
 * large.
 */
#include "core/utils/mot_de_passe.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

bool estBcrypt(const QByteArray& empreinte)
{
    return empreinte.size() == 60
           && (empreinte.startsWith("$2a$") || empreinte.startsWith("$2b$") || empreinte.startsWith("$2y$"));
}

// Compares without stopping at the first difference.
bool egauxSansFuite(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QString MotDePasse::hacher(const QString& motDePasse)
{
    const QByteArray octets = motDePasse.toUtf8();
    // bcrypt takes in 72 bytes at most and a C string ends at its first zero byte, so without this
    // refusal different passwords could share a hash.
    if (octets.size() > longueurMaxOctets || octets.contains('\0')) return {};
    char sel[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2a$", 10, nullptr, 0, sel, sizeof sel)) return {};
    auto donnees = std::make_unique<crypt_data>();
    std::memset(donnees.get(), 0, sizeof(crypt_data));
    const char* resultat = crypt_r(octets.constData(), sel, donnees.get());
    // The library may report failure by a text starting with "*" instead of null.
    if (!resultat || resultat[0] == '*') return {};
    const QByteArray empreinte(resultat);
    return estBcrypt(empreinte) ? QString::fromLatin1(empreinte) : QString();
}

bool MotDePasse::verifier(const QString& motDePasse, const QString& empreinte)
{
    const QByteArray octets = motDePasse.toUtf8();
    const QByteArray attendue = empreinte.toLatin1();
    if (octets.size() > longueurMaxOctets || octets.contains('\0') || !estBcrypt(attendue)) return false;
    auto donnees = std::make_unique<crypt_data>();
    std::memset(donnees.get(), 0, sizeof(crypt_data));
    // The stored hash serves as the setting: its revision, cost and salt are reused, so the same
    // password gives the same 60 characters.
    const char* resultat = crypt_r(octets.constData(), attendue.constData(), donnees.get());
    if (!resultat || resultat[0] == '*') return false;
    return egauxSansFuite(QByteArray(resultat), attendue);
}
