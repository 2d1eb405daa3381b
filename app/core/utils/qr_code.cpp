/*
 * Encodes a text's UTF-8 bytes with libqrencode and copies the result into a matrix of booleans,
 * one per module.
 */
#include "core/utils/qr_code.h"

#include <qrencode.h>

#include <memory>

MatriceQr MatriceQr::encoder(const QString& texte)
{
    MatriceQr matrice;
    const QByteArray octets = texte.toUtf8();
    // 8-bit mode over the exact bytes (an empty text gives nothing).
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(octets.size()), reinterpret_cast<const unsigned char*>(octets.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    // On failure the matrix keeps its size of 0, which vide() reports.
    if (!code || code->width <= 0) return matrice;
    matrice.taille_ = code->width;
    const size_t n = size_t(code->width) * size_t(code->width);
    matrice.modules_.resize(n);
    // The lowest bit of each byte tells dark from light; the others are flags. The row-by-row
    // order is the one fonce() indexes.
    for (size_t i = 0; i < n; ++i) matrice.modules_[i] = (code->data[i] & 1) != 0;
    return matrice;
}
