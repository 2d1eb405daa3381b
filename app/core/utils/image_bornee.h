#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Images that come from outside the program (the shop logo: a file path or a web address
// stored in the settings) are read within bounds, so that a wrong setting can neither hang
// nor exhaust the PC: at most 2 MB of bytes, a decoded picture of at most 16 million pixels.
namespace ImageBornee {

inline constexpr qint64 tailleMax = 2 * 1024 * 1024;
inline constexpr qint64 pixelsMax = 16'000'000;
inline constexpr int delaiTelechargementMs = 5000;

// The bytes of a local image file, or none: only a regular file (links followed) of at most
// tailleMax; no folder, device, pipe or network share path ("\\serveur\…", "//serveur/…").
// Blocking: a screen calls it off the GUI thread.
std::optional<QByteArray> lireFichier(const QString& chemin);

// The picture in `octets`, or a null image when the data is not a picture, is over tailleMax
// or would decode to more than pixelsMax pixels. The size is read from the header first, so a
// picture over the bound is never decoded; under it, even at 8 bytes a pixel (16 bits a
// channel), the decoded image stays within the toolkit's own allocation limit (128 MiB at
// least), which would otherwise refuse it as unreadable.
QImage decoder(const QByteArray& octets);

// The width and height that the header of the picture in `octets` gives, without decoding
// it; none when the data is not a picture.
std::optional<QSize> taille(const QByteArray& octets);
// Whether a picture of that size is over pixelsMax.
bool tropDePixels(const QSize& taille);

// Strict Base64 (none for text that is not Base64).
std::optional<QByteArray> depuisBase64(const QString& texte);

} // namespace ImageBornee
