/*
 * Turns a loose face name and a weight into a QFont. loadPdfFont walks the candidate families in
 * order and keeps the first one the font database holds in that weight; the bundled face is asked
 * for only when they all fail.
 */
#include "core/pdf/polices_pdf.h"

#include <QDebug>
#include <QFontDatabase>
#include <QStringList>

#include <mutex>

namespace {

QStringList familles(const QString& police)
{
    const QString nom = police.trimmed().toLower();
    if (nom == QStringLiteral("times"))
        return {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")};
    if (nom == QStringLiteral("courier")) return {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")};
    return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
}

// Whether the family is installed as itself (not through a substitution) with the style.
bool disponible(const QString& famille, bool gras)
{
    const QStringList installees = QFontDatabase::families();
    if (!installees.contains(famille, Qt::CaseInsensitive)) return false;
    if (!gras) return true;
    // Qt can thicken a regular face by itself, so the real styles are checked: a family whose
    // heaviest style weighs 400 is refused for bold (700).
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

QString famillePoliceEmbarquee()
{
    static std::once_flag une;
    static QString famille;
    // Other threads wait here until registration ends; famille is written only inside, so the
    // return below reads it without a lock.
    std::call_once(une, [] {
        for (const QString& fichier : {QStringLiteral(":/polices/DejaVuSans.ttf"),
                                       QStringLiteral(":/polices/DejaVuSans-Bold.ttf")}) {
            const int id = QFontDatabase::addApplicationFont(fichier);
            const QStringList noms = QFontDatabase::applicationFontFamilies(id);
            // A failed file is skipped, so the bold one can still supply the family name.
            if (id < 0 || noms.isEmpty()) {
                qDebug().noquote() << "[PDF] police embarquée illisible :" << fichier;
                continue;
            }
            if (famille.isEmpty()) famille = noms.first();
        }
    });
    return famille;
}

QFont loadPdfFont(const QString& police, bool bold)
{
    for (const QString& famille : familles(police))
        if (disponible(famille, bold)) return face(famille, bold);
    const QString embarquee = famillePoliceEmbarquee();
    // With no bundled family registered, the name is still requested and Qt substitutes what it
    // has.
    return face(embarquee.isEmpty() ? QStringLiteral("DejaVu Sans") : embarquee, bold);
}
