/*
 * Loads picture bytes from a local path or Base64 text and decodes them only after byte and pixel
 * bounds pass; failures come back as an empty optional or null image, not an exception.
 */
#include "core/utils/image_bornee.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace ImageBornee {

std::optional<QByteArray> lireFichier(const QString& chemin)
{
    const QString c = chemin.trimmed();
    // Refused on the text alone, before QFileInfo touches the path, because even a lookup on a
    // network share can block.
    if (c.isEmpty() || c.startsWith(QLatin1String("\\\\")) || c.startsWith(QLatin1String("//"))
        || c.contains(QLatin1String("://")))
        return std::nullopt;
    const QFileInfo info(c);
    // QFileInfo::isFile follows links and is true only for regular files.
    if (!info.exists() || !info.isFile() || info.size() > tailleMax) return std::nullopt;
    QFile fichier(info.canonicalFilePath());
    if (!fichier.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asking for one byte past the bound reveals a file that grew after the size check.
    QByteArray octets = fichier.read(tailleMax + 1);
    if (octets.size() > tailleMax) return std::nullopt;
    return octets;
}

// Widened to 64 bits before multiplying: 65536 × 65536 would overflow an int.
bool tropDePixels(const QSize& taille) { return qint64(taille.width()) * taille.height() > pixelsMax; }

std::optional<QSize> taille(const QByteArray& octets)
{
    if (octets.isEmpty()) return std::nullopt;
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    const QSize lue = QImageReader(&tampon).size();
    if (!lue.isValid()) return std::nullopt;
    return lue;
}

QImage decoder(const QByteArray& octets)
{
    if (octets.isEmpty() || octets.size() > tailleMax) return {};
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    const QSize lue = lecteur.size();
    // An unknown size is refused too, since its bound cannot be checked.
    if (!lue.isValid() || tropDePixels(lue)) return {};
    QImage image;
    if (!lecteur.read(&image)) return {};
    return image;
}

std::optional<QByteArray> depuisBase64(const QString& texte)
{
    const auto resultat =
        QByteArray::fromBase64Encoding(texte.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!resultat) return std::nullopt;
    return *resultat;
}

} // namespace ImageBornee
