#include "core/pdf/polices_pdf.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QStringList familles(const QString& police)
{
    const QString nom = police.trimmed().toLower();
    if (nom == QStringLiteral("times"))
        return {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")};
    if (nom == QStringLiteral("courier")) return {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")};
    return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
}

const QString secours = QStringLiteral("DejaVu Sans");

// Whether the family is installed as itself (not through a substitution) with the style.
bool disponible(const QString& famille, bool gras)
{
    const QStringList installees = QFontDatabase::families();
    if (!installees.contains(famille, Qt::CaseInsensitive)) return false;
    if (!gras) return true;
    for (const QString& style : QFontDatabase::styles(famille))
        if (QFontDatabase::weight(famille, style) >= QFont::Bold) return true;
    return false;
}

QFont face(const QString& famille, bool gras)
{
    QFont f(famille);
    f.setBold(gras);
    f.setKerning(true);
    return f;
}

} // namespace

QFont loadPdfFont(const QString& police, bool bold)
{
    for (const QString& famille : familles(police))
        if (disponible(famille, bold)) return face(famille, bold);
    return face(secours, bold);
}
