#include "core/utils/lecteur_xlsx.h"

#include "core/utils/erreur.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace LecteurXlsx {

namespace {

// What one workbook may cost: a shop's list of products is a few hundred kilobytes of XML.
// Each entry is counted while it inflates, so a zip bomb stops at the first bound it passes,
// whatever sizes its directory declares.
constexpr int EntreesMax = 1000;
constexpr qint64 TailleEntreeMax = 50LL * 1024 * 1024;
constexpr qint64 RatioMax = 200;
// Below this, an entry may compress as well as it likes (a sheet of empty cells does).
constexpr qint64 SeuilRatio = 1024 * 1024;
// Cells and rows kept in memory, gaps included: a reference like XFD1048576 would otherwise
// ask for billions of empty texts from a few bytes of XML.
constexpr qint64 CasesMax = 2'000'000;
constexpr int ColonnesMax = 16384;  // A to XFD
constexpr int LignesMax = 1048576;

Erreur endommage() { return Erreur(QStringLiteral("classeur endommagé")); }
Erreur tropVolumineux() { return Erreur(QStringLiteral("classeur trop volumineux")); }

// One entry of the archive, inflated in memory, or nothing when the archive has none of that
// name (compared without regard to case, as the package's part names are).
std::optional<QByteArray> lireEntree(QuaZip& zip, const QString& nom, qint64 tailleArchive, qint64& decompresses)
{
    if (!zip.setCurrentFile(nom, QuaZip::csInsensitive)) return std::nullopt;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info)) throw endommage();
    if (info.uncompressedSize > quint64(TailleEntreeMax)) throw tropVolumineux();
    // The inflater never reads more than the archive holds, whatever the directory says.
    const qint64 compresse = std::max<qint64>(1, qint64(std::min<quint64>(info.compressedSize, quint64(tailleArchive))));

    QuaZipFile fichier(&zip);
    if (!fichier.open(QIODevice::ReadOnly)) throw endommage();
    QByteArray contenu;
    char tampon[64 * 1024];
    for (;;) {
        const qint64 lus = fichier.read(tampon, sizeof tampon);
        if (lus < 0) throw endommage();
        if (lus == 0) break;
        decompresses += lus;
        contenu.append(tampon, lus);
        if (contenu.size() > TailleEntreeMax) throw tropVolumineux();
        if (contenu.size() > SeuilRatio && contenu.size() > RatioMax * compresse)
            throw Erreur(QStringLiteral("classeur anormalement compressé"));
    }
    fichier.close();
    // The checksum is checked on closing.
    if (fichier.getZipError() != UNZ_OK) throw endommage();
    return contenu;
}

void verifier(const QXmlStreamReader& xml)
{
    if (xml.hasError()) throw endommage();
}

// The value of an attribute by its local name, whatever its namespace (transitional and strict
// workbooks name the relations' namespace differently).
QString attribut(const QXmlStreamReader& xml, QStringView nom, bool avecEspace = false)
{
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        if (a.name() == nom && (!avecEspace || !a.namespaceUri().isEmpty())) return a.value().toString();
    }
    return {};
}

// The relation id of the first sheet in the workbook's list.
QString premiereFeuille(const QByteArray& classeur)
{
    QXmlStreamReader xml(classeur);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"sheet") {
            const QString id = attribut(xml, u"id", true);
            if (id.isEmpty()) throw endommage();
            return id;
        }
    }
    verifier(xml);
    throw Erreur(QStringLiteral("classeur sans feuille"));
}

struct Relation {
    QString type;
    QString cible;
};

// The workbook's relations by id, their targets made paths inside the archive.
QHash<QString, Relation> relations(const QByteArray& octets)
{
    QHash<QString, Relation> resultat;
    QXmlStreamReader xml(octets);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            const QString cible = attribut(xml, u"Target");
            if (cible.isEmpty()) continue;
            // A target is relative to the workbook's folder, or absolute from the package's root.
            QString chemin = cible.startsWith(u'/') ? cible.mid(1) : QStringLiteral("xl/") + cible;
            chemin = QDir::cleanPath(chemin);
            if (chemin.startsWith(QStringLiteral("../")) || chemin == u"..") chemin.clear();
            resultat.insert(attribut(xml, u"Id"), Relation{attribut(xml, u"Type"), chemin});
        }
    }
    verifier(xml);
    return resultat;
}

// The text of an element that holds runs (a shared string, an inline string): every <t>
// joined, the phonetic guides left out. The reader stands on the element's start.
QString texteRiche(QXmlStreamReader& xml)
{
    QString texte;
    int profondeurPhonetique = 0;
    int profondeur = 1;
    while (profondeur > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++profondeur;
            if (xml.name() == u"rPh") {
                ++profondeurPhonetique;
            } else if (xml.name() == u"t") {
                const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --profondeur;
                if (profondeurPhonetique == 0) texte += t;
            }
        } else if (xml.isEndElement()) {
            --profondeur;
            if (xml.name() == u"rPh") --profondeurPhonetique;
        }
    }
    return texte;
}

QStringList chainesPartagees(const QByteArray& octets)
{
    QStringList chaines;
    QXmlStreamReader xml(octets);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") chaines.append(texteRiche(xml));
    }
    verifier(xml);
    return chaines;
}

// A number as a person typed it: a whole number without ".0", any other the shortest text
// that reads back as the same value, with a point.
QString texteNombre(const QString& valeur)
{
    bool ok = false;
    const double x = valeur.toDouble(&ok);
    if (!ok || !std::isfinite(x)) return valeur;
    if (x == std::trunc(x) && std::fabs(x) < 9007199254740992.0) return QString::number(qint64(x));
    const double a = std::fabs(x);
    const char format = (a >= 1e-6 && a < 1e15) ? 'f' : 'g';
    return QString::number(x, format, QLocale::FloatingPointShortest);
}

// "AA12" → column 26 (from 0) and row 12; -1 where the part is missing or unreadable.
void lireReference(QStringView ref, int& colonne, int& ligne)
{
    colonne = -1;
    ligne = -1;
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > ColonnesMax) throw endommage();
        ++i;
    }
    if (i > 0) colonne = int(c - 1);
    if (i < ref.size()) {
        bool ok = false;
        const qint64 l = ref.mid(i).toLongLong(&ok);
        if (!ok || l < 1 || l > LignesMax) throw endommage();
        ligne = int(l);
    }
}

QString texteCellule(const QString& type, const QString& valeur, const QStringList& partagees)
{
    if (type == u"s") {
        bool ok = false;
        const qint64 i = valeur.trimmed().toLongLong(&ok);
        if (!ok || i < 0 || i >= partagees.size()) throw endommage();
        return partagees.at(i);
    }
    if (type == u"b") return valeur.trimmed() == u"1" ? QStringLiteral("VRAI") : QStringLiteral("FAUX");
    if (type.isEmpty() || type == u"n") return texteNombre(valeur.trimmed());
    // "str" (a formula's text), "e" (an error such as #DIV/0!), "d" (an ISO date): as written.
    return valeur;
}

QList<QStringList> lignesFeuille(const QByteArray& octets, const QStringList& partagees)
{
    QList<QStringList> lignes;
    QXmlStreamReader xml(octets);
    qint64 cases = 0;
    auto compter = [&cases](qint64 n) {
        cases += n;
        if (cases > CasesMax) throw tropVolumineux();
    };

    QStringList* ligne = nullptr;
    int colonnePrecedente = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            int numero = lignes.size() + 1;
            const QString r = attribut(xml, u"r");
            if (!r.isEmpty()) {
                bool ok = false;
                numero = r.toInt(&ok);
                // Rows come in order; those left out in between are empty.
                if (!ok || numero <= lignes.size() || numero > LignesMax) throw endommage();
            }
            compter(numero - lignes.size());
            while (lignes.size() < numero) lignes.append(QStringList());
            ligne = &lignes.last();
            colonnePrecedente = -1;
        } else if (xml.name() == u"c") {
            if (!ligne) throw endommage();
            int colonne = -1;
            int numeroLigne = -1;
            lireReference(attribut(xml, u"r"), colonne, numeroLigne);
            if (numeroLigne != -1 && numeroLigne != lignes.size()) throw endommage();
            if (colonne < 0) colonne = colonnePrecedente + 1;
            if (colonne >= ColonnesMax) throw endommage();
            colonnePrecedente = colonne;

            const QString type = attribut(xml, u"t");
            QString valeur;
            bool aValeur = false;
            int profondeur = 1;
            while (profondeur > 0 && !xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    if (xml.name() == u"v") {
                        valeur = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                        aValeur = true;
                    } else if (xml.name() == u"is") {
                        valeur = texteRiche(xml);
                        aValeur = true;
                    } else {
                        ++profondeur;
                    }
                } else if (xml.isEndElement()) {
                    --profondeur;
                }
            }
            verifier(xml);
            if (!aValeur) continue;
            const QString texte = (type == u"inlineStr" ? valeur : texteCellule(type, valeur, partagees)).trimmed();
            if (texte.isEmpty()) continue;
            if (colonne >= ligne->size()) {
                compter(colonne + 1 - ligne->size());
                while (ligne->size() <= colonne) ligne->append(QString());
            }
            (*ligne)[colonne] = texte;
        }
    }
    verifier(xml);
    return lignes;
}

} // namespace

QList<QStringList> lirePremiereFeuille(const QByteArray& octets)
{
    qint64 decompresses = 0;
    return lirePremiereFeuille(octets, decompresses);
}

QList<QStringList> lirePremiereFeuille(const QByteArray& octets, qint64& decompresses)
{
    QByteArray copie = octets;
    QBuffer tampon(&copie);
    QuaZip zip(&tampon);
    if (!zip.open(QuaZip::mdUnzip)) throw endommage();
    if (zip.getEntriesCount() > EntreesMax) throw tropVolumineux();
    const qint64 taille = octets.size();

    const std::optional<QByteArray> classeur = lireEntree(zip, QStringLiteral("xl/workbook.xml"), taille, decompresses);
    if (!classeur) throw Erreur(QStringLiteral("ce fichier n'est pas un classeur .xlsx"));
    const QString idFeuille = premiereFeuille(*classeur);

    const std::optional<QByteArray> rels = lireEntree(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), taille, decompresses);
    if (!rels) throw endommage();
    const QHash<QString, Relation> parId = relations(*rels);
    const auto feuille = parId.constFind(idFeuille);
    if (feuille == parId.cend() || feuille->cible.isEmpty()) throw endommage();

    QString cheminChaines = QStringLiteral("xl/sharedStrings.xml");
    for (const Relation& r : parId) {
        if (r.type.endsWith(QStringLiteral("/sharedStrings")) && !r.cible.isEmpty()) cheminChaines = r.cible;
    }
    QStringList partagees;
    if (const std::optional<QByteArray> chaines = lireEntree(zip, cheminChaines, taille, decompresses))
        partagees = chainesPartagees(*chaines);

    const std::optional<QByteArray> contenu = lireEntree(zip, feuille->cible, taille, decompresses);
    if (!contenu) throw endommage();
    return lignesFeuille(*contenu, partagees);
}

} // namespace LecteurXlsx
