#pragma once

#include <QImage>
#include <QString>

namespace DocumentsPdf {

// The shop's logo for a document, or a null image (never fails). `logoData` (Base64) comes
// first; `logoUrl` is read only when it is an absolute local path to a regular file of at
// most ParametresService::tailleMaxLogo bytes, with no URL scheme and no "//" or "\\"
// share prefix. Pictures decode within ImageBornee's pixel bound. Each refusal writes one
// debug line that starts with `document`, the name of the asking document.
QImage _chargerLogo(const QString& logoData, const QString& logoUrl, const QString& document);

} // namespace DocumentsPdf
