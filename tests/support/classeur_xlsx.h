#pragma once

// Small .xlsx workbooks written in memory from XML texts, for the readers' tests (header only:
// the mutation program compiles it without the test support library).

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <stdexcept>

namespace classeur_xlsx {

using Entrees = QList<QPair<QString, QByteArray>>;

// A zip archive of the entries, deflated (or stored when `stocker`), in the order given.
inline QByteArray archive(const Entrees& entrees, bool stocker = false)
{
    QByteArray octets;
    QBuffer tampon(&octets);
    QuaZip zip(&tampon);
    if (!zip.open(QuaZip::mdCreate)) throw std::runtime_error("archive : création impossible");
    for (const auto& [nom, contenu] : entrees) {
        QuaZipFile fichier(&zip);
        if (!fichier.open(QIODevice::WriteOnly, QuaZipNewInfo(nom), nullptr, 0, stocker ? 0 : Z_DEFLATED))
            throw std::runtime_error("archive : entrée impossible");
        fichier.write(contenu);
        fichier.close();
    }
    zip.close();
    return octets;
}

inline QByteArray classeurXml(const QStringList& feuilles)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    for (int i = 0; i < feuilles.size(); ++i)
        xml += QStringLiteral(R"(<sheet name="Feuille%1" sheetId="%1" r:id="%2"/>)").arg(i + 1).arg(feuilles[i]).toUtf8();
    return xml + "</sheets></workbook>";
}

// Relations: pairs of id and target, the shared strings' relation added under "rIdS".
inline QByteArray relationsXml(const QList<QPair<QString, QString>>& feuilles, bool chaines = true)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& [id, cible] : feuilles)
        xml += QStringLiteral(R"(<Relationship Id="%1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="%2"/>)")
                   .arg(id, cible).toUtf8();
    if (chaines)
        xml += R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    return xml + "</Relationships>";
}

inline QByteArray feuilleXml(const QByteArray& lignes)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        + lignes + "</sheetData></worksheet>";
}

inline QByteArray chainesXml(const QByteArray& elements)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + elements + "</sst>";
}

// A workbook of one sheet holding `lignes` (the XML inside <sheetData>) and its shared strings.
inline QByteArray classeurSimple(const QByteArray& lignes, const QByteArray& chaines = {})
{
    return archive({
        {QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId1")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")}})},
        {QStringLiteral("xl/sharedStrings.xml"), chainesXml(chaines)},
        {QStringLiteral("xl/worksheets/sheet1.xml"), feuilleXml(lignes)},
    });
}

} // namespace classeur_xlsx
