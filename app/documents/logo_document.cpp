/*
 * Finds a shop's logo from two sources in turn, the Base64 text and then a local file. When the
 * first fails, it writes a debug line and falls through to the second; when the second fails too,
 * the result is a null image. `refusChemin` judges the path by its text alone, before the file is
 * opened.
 */
#include "documents/logo_document.h"

#include "core/utils/image_bornee.h"
#include "services/base/parametres_service.h"

#include <QDebug>
#include <QDir>
#include <QRegularExpression>

namespace DocumentsPdf {

namespace {

// Why a stored path is not read, or an empty text when it may be.
QString refusChemin(const QString& chemin)
{
    // At least two characters must precede the colon, so "http:" matches but a drive letter such
    // as "C:" does not.
    static const QRegularExpression schema(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // Tested ahead of `isAbsolutePath`, which takes a path starting with "//" for an absolute one.
    if (chemin.startsWith(QStringLiteral("//")) || chemin.startsWith(QStringLiteral("\\\\")))
        return QStringLiteral("chemin réseau refusé");
    if (schema.match(chemin).hasMatch()) return QStringLiteral("adresse refusée");
    if (!QDir::isAbsolutePath(chemin)) return QStringLiteral("chemin relatif refusé");
    return {};
}

} // namespace

QImage _chargerLogo(const QString& logoData, const QString& logoUrl, const QString& document)
{
    if (!logoData.isEmpty()) {
        const std::optional<QByteArray> octets = ImageBornee::depuisBase64(logoData.trimmed());
        // The limit applies to the decoded bytes, not to the Base64 text, which is about a third
        // longer. It is checked before the picture is decoded, as it is for the file below.
        if (octets && octets->size() <= ParametresService::tailleMaxLogo) {
            const QImage image = ImageBornee::decoder(*octets);
            if (!image.isNull()) return image;
            qDebug().noquote() << document + QStringLiteral(": logo_data invalide : image illisible");
        } else {
            qDebug().noquote() << document + QStringLiteral(": logo_data invalide : base64 illisible ou trop grand");
        }
    }
    if (logoUrl.isEmpty()) return {};
    const QString refus = refusChemin(logoUrl);
    if (!refus.isEmpty()) {
        qDebug().noquote() << document + QStringLiteral(": logo introuvable (") + logoUrl + QStringLiteral(") : ")
                                  + refus;
        return {};
    }
    const std::optional<QByteArray> octets = ImageBornee::lireFichier(logoUrl);
    if (!octets || octets->size() > ParametresService::tailleMaxLogo) {
        qDebug().noquote() << document + QStringLiteral(": logo introuvable (") + logoUrl
                                  + QStringLiteral(") : fichier absent, non régulier ou trop grand");
        return {};
    }
    const QImage image = ImageBornee::decoder(*octets);
    if (image.isNull())
        qDebug().noquote() << document + QStringLiteral(": logo introuvable (") + logoUrl
                                  + QStringLiteral(") : image illisible");
    return image;
}

} // namespace DocumentsPdf
