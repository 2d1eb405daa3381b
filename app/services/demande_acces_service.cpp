/*
 * Turns a public key's text into a short code that people can compare by eye; it keeps no state.
 */
#include "services/demande_acces_service.h"

#include <QCryptographicHash>

QString DemandeAccesService::codeVerification(const QString& clePublique)
{
    const QByteArray empreinte = QCryptographicHash::hash(clePublique.toUtf8(), QCryptographicHash::Sha256);
    // The cast through quint8 keeps a byte such as 0xFF at 255; a signed char would spread its
    // sign over the higher bits.
    const auto octet = [&empreinte](int i) { return quint32(quint8(empreinte.at(i))); };
    const quint32 nombre = ((octet(0) << 24) | (octet(1) << 16) | (octet(2) << 8) | octet(3)) & 0x7FFFFFFFu;
    // For example, 1000042 leaves 42, padded to "000042" and shown as "000 042".
    const QString chiffres = QStringLiteral("%1").arg(nombre % 1000000u, 6, 10, QLatin1Char('0'));
    return chiffres.left(3) + QLatin1Char(' ') + chiffres.right(3);
}
