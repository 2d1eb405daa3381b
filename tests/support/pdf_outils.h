#pragma once

// Reading the PDFs the documents make with poppler's tools, and keeping them (with a PNG of
// a page) under documents/ in the build folder for a person to look at.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace pdf_outils {

inline QString dossier()
{
    const QString d = QStringLiteral(TARMELON_DOCUMENTS_PDF);
    QDir().mkpath(d);
    return d;
}

// Writes the PDF as <nom>.pdf under the build folder and answers its path.
inline QString sauver(const QByteArray& pdf, const QString& nom)
{
    const QString chemin = dossier() + QLatin1Char('/') + nom + QStringLiteral(".pdf");
    QFile f(chemin);
    if (f.open(QIODevice::WriteOnly)) f.write(pdf);
    return chemin;
}

inline QString lancer(const QString& programme, const QStringList& arguments)
{
    QProcess p;
    p.start(programme, arguments);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Infos {
    int pages = 0;
    double largeur = 0;
    double hauteur = 0;
};

inline Infos infos(const QString& chemin)
{
    Infos i;
    const QString sortie = lancer(QStringLiteral("pdfinfo"), {chemin});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(sortie);
    if (pages.hasMatch()) i.pages = pages.captured(1).toInt();
    const QRegularExpressionMatch taille =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(sortie);
    if (taille.hasMatch()) {
        i.largeur = taille.captured(1).toDouble();
        i.hauteur = taille.captured(2).toDouble();
    }
    return i;
}

// The text in reading order, no-break spaces made plain, runs of blanks made one space per
// line.
inline QString texte(const QString& chemin)
{
    QString t = lancer(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chemin, QStringLiteral("-")});
    t.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    QStringList lignes;
    for (const QString& l : t.split(QLatin1Char('\n'))) lignes << l.simplified();
    return lignes.join(QLatin1Char('\n'));
}

struct Mot {
    QString texte;
    double xMin, yMin, xMax, yMax;
};

// Every word with its box in points, from `pdftotext -bbox`: of the whole document, or of
// page `page` alone (from 1).
inline std::vector<Mot> mots(const QString& chemin, int page = 0)
{
    std::vector<Mot> m;
    QStringList arguments{QStringLiteral("-bbox")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << chemin << QStringLiteral("-");
    const QString html = lancer(QStringLiteral("pdftotext"), arguments);
    static const QRegularExpression mot(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = mot.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch c = it.next();
        QString t = c.captured(5);
        t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        m.push_back({t, c.captured(1).toDouble(), c.captured(2).toDouble(), c.captured(3).toDouble(),
                     c.captured(4).toDouble()});
    }
    return m;
}

// The words must outlive the pointer: a temporary list is refused.
const Mot* trouver(std::vector<Mot>&& m, const QString& t, int rang = 0) = delete;
inline const Mot* trouver(const std::vector<Mot>& m, const QString& t, int rang = 0)
{
    for (const Mot& x : m)
        if (x.texte == t && rang-- == 0) return &x;
    return nullptr;
}

// Whether every font of the document is embedded (pdffonts' "emb" column).
inline bool policesIncorporees(const QString& chemin)
{
    const QStringList l = lancer(QStringLiteral("pdffonts"), {chemin}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (l.size() < 3) return false;
    for (qsizetype i = 2; i < l.size(); ++i) {
        const QStringList champs = l[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // name type [encoding…] emb sub uni object ID
        if (champs.size() < 7 || champs[champs.size() - 5] != QStringLiteral("yes")) return false;
    }
    return true;
}

// A PNG of page `page` at `dpi` beside the PDF; answers the picture.
inline QImage rendre(const QString& chemin, int page = 1, int dpi = 72)
{
    QString base = chemin;
    base.chop(4);
    base += QStringLiteral("-p") + QString::number(page);
    lancer(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-r"),
                                        QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                                        QStringLiteral("-l"), QString::number(page), chemin, base});
    return QImage(base + QStringLiteral(".png"));
}

} // namespace pdf_outils
