// Seeded mutations of small CSV files and .xlsx workbooks given to the two readers of the
// imports: cuts, byte flips, quotes and line breaks put anywhere, spans dropped or doubled,
// damaged XML inside a sound archive, entry sizes rewritten in the zip's headers and entries
// that inflate far beyond their size. Every input must be read or refused with an Erreur of
// one line, within a second of the reader's own CPU time (a busy machine's wait for a core is
// not counted), and a workbook that inflates far beyond its size is stopped long before its
// entry is whole. Built with the address and undefined-behaviour sanitizers from the readers'
// own files only.
//
//   mutations_lecteurs [--graine N] [--tours N]

#include "core/utils/erreur.h"
#include "core/utils/lecteur_csv.h"
#include "core/utils/lecteur_xlsx.h"

#include "support/classeur_xlsx.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include <time.h>

using namespace classeur_xlsx;

namespace {

using Lecteur = std::function<void(const QByteArray&)>;

struct Bilan {
    int lus = 0;
    int refuses = 0;
    int fautes = 0;
};

std::mt19937_64 hasard;

// The bytes the workbook reader inflated for the last input given to it.
qint64 decompresses = 0;

// The CPU time of the calling thread, in ms.
double cpuFilMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

qsizetype position(const QByteArray& octets)
{
    return qsizetype(hasard() % quint64(octets.size() + 1));
}

QByteArray muter(QByteArray octets)
{
    static const char* const inserts[] = {"\"", "\"\"", "\n", "\r", "\r\n", ";", ",", "<", "&", "\xEF\xBB\xBF", "\xC3", "\0"};
    switch (hasard() % 6) {
    case 0:  // cut
        return octets.left(position(octets));
    case 1: {  // a few bits flipped
        if (octets.isEmpty()) return octets;
        const int n = 1 + int(hasard() % 4);
        for (int i = 0; i < n; ++i) octets[qsizetype(hasard() % quint64(octets.size()))] ^= char(1u << (hasard() % 8));
        return octets;
    }
    case 2: {  // a quote, a line break, a separator or a stray byte put anywhere
        const char* insert = inserts[hasard() % std::size(inserts)];
        return octets.insert(position(octets), QByteArray(insert, qMax<qsizetype>(1, qsizetype(std::strlen(insert)))));
    }
    case 3: {  // a span dropped
        const qsizetype debut = position(octets);
        return octets.remove(debut, qsizetype(hasard() % 64));
    }
    case 4: {  // a span doubled
        const qsizetype debut = position(octets);
        return octets.insert(debut, octets.mid(debut, qsizetype(hasard() % 64)));
    }
    default: {  // a byte replaced by any other
        if (!octets.isEmpty()) octets[qsizetype(hasard() % quint64(octets.size()))] = char(hasard() % 256);
        return octets;
    }
    }
}

// The sizes the zip's local headers and central directory declare, rewritten at random:
// too small, too large, zero, all ones.
QByteArray tailleMentie(QByteArray octets)
{
    static const quint32 valeurs[] = {0, 1, 7, 100, 0x7FFFFFFF, 0xFFFFFFFF, 60u * 1024 * 1024};
    QList<qsizetype> champs;
    for (qsizetype i = octets.indexOf("PK\x03\x04"); i >= 0; i = octets.indexOf("PK\x03\x04", i + 1)) champs << i + 18 << i + 22;
    for (qsizetype i = octets.indexOf("PK\x01\x02"); i >= 0; i = octets.indexOf("PK\x01\x02", i + 1)) champs << i + 20 << i + 24;
    if (champs.isEmpty()) return octets;
    const qsizetype champ = champs[qsizetype(hasard() % quint64(champs.size()))];
    const quint32 v = valeurs[hasard() % std::size(valeurs)];
    for (int k = 0; k < 4 && champ + k < octets.size(); ++k) octets[champ + k] = char((v >> (8 * k)) & 0xFF);
    return octets;
}

void essayer(const char* quoi, int tour, const QByteArray& octets, const Lecteur& lire, Bilan& bilan)
{
    const double debut = cpuFilMs();
    QString faute;
    try {
        lire(octets);
        ++bilan.lus;
    } catch (const Erreur& e) {
        ++bilan.refuses;
        if (e.message().isEmpty() || e.message().contains(u'\n')) faute = QStringLiteral("message de refus vide ou sur plusieurs lignes");
    } catch (const std::exception& e) {
        faute = QStringLiteral("exception hors Erreur : ") + QString::fromUtf8(e.what());
    } catch (...) {
        faute = QStringLiteral("exception inconnue");
    }
    const double duree = cpuFilMs() - debut;
    if (duree > 1000) faute = QStringLiteral("lecture de %1 ms de processeur").arg(duree, 0, 'f', 0);
    if (!faute.isEmpty()) {
        ++bilan.fautes;
        std::fprintf(stderr, "%s, tour %d (%lld octets) : %s\n", quoi, tour, static_cast<long long>(octets.size()),
                     qPrintable(faute));
    }
}

QList<QByteArray> fichiersCsv()
{
    return {
        QByteArray("\xEF\xBB\xBFID;Nom;Téléphone;Notes\r\n1;Bière \"\"Brune\"\";+226 70 00 00 00;\"deux\r\nlignes\"\r\n"),
        QByteArray("Nom;Prix;Stock\nJus;1 500;12\n\"Eau; plate\";1500,50;\n;;\nCola;1.500,50;3;en trop\n"),
        QByteArray("a,b,c\n\"x\",\"y \"\"z\"\"\",\n1,2\n"),
    };
}

QList<QByteArray> classeurs()
{
    const QByteArray chaines = chainesXml(
        "<si><t>Nom</t></si><si><r><t>Pr</t></r><r><t>ix</t></r><rPh><t>k</t></rPh></si><si><t>Bière</t></si>");
    const QByteArray lignes =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>Stock</t></is></c></row>)"
        R"(<row r="3"><c r="A3" t="s"><v>2</v></c><c r="B3"><v>1500</v></c><c><v>12.5</v></c><c r="E3" t="b"><v>1</v></c></row>)";
    const QByteArray deuxFeuilles = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId2"), QStringLiteral("rId1")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")},
                       {QStringLiteral("rId2"), QStringLiteral("worksheets/sheet2.xml")}})},
        {QStringLiteral("xl/sharedStrings.xml"), chaines},
        {QStringLiteral("xl/worksheets/sheet1.xml"), feuilleXml("<row><c><v>9</v></c></row>")},
        {QStringLiteral("xl/worksheets/sheet2.xml"), feuilleXml(lignes)},
    });
    return {classeurSimple(lignes, chaines), deuxFeuilles};
}

// A sound archive whose one XML entry is damaged (bad XML), zipped again.
QByteArray xmlEndommage(int tour)
{
    QByteArray lignes =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>Prix</t></is></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>1500</v></c></row>)";
    QByteArray chaines = chainesXml("<si><t>Nom</t></si><si><t>Bière</t></si>");
    QByteArray classeur = classeurXml({QStringLiteral("rId1")});
    QByteArray rels = relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")}});
    QByteArray feuille = feuilleXml(lignes);
    QByteArray* cibles[] = {&classeur, &rels, &chaines, &feuille, &feuille};
    QByteArray& cible = *cibles[tour % std::size(cibles)];
    cible = muter(cible);
    return archive({
        {QStringLiteral("xl/workbook.xml"), classeur},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
        {QStringLiteral("xl/sharedStrings.xml"), chaines},
        {QStringLiteral("xl/worksheets/sheet1.xml"), feuille},
    });
}

// Entries that inflate far beyond their compressed size, in every part of the workbook.
constexpr qint64 tailleBombe = 30 * 1024 * 1024;

QList<QByteArray> bombes()
{
    const QByteArray vide(tailleBombe, ' ');
    const QByteArray lignes = feuilleXml(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    const QByteArray rels = relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")}});
    const QByteArray classeur = classeurXml({QStringLiteral("rId1")});
    QByteArray dansLaFeuille = feuilleXml(QByteArray(R"(<row r="1"><c r="A1"><v>1</v></c></row>)") + vide);
    return {
        archive({{QStringLiteral("xl/workbook.xml"), classeur}, {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                 {QStringLiteral("xl/worksheets/sheet1.xml"), dansLaFeuille}}),
        archive({{QStringLiteral("xl/workbook.xml"), classeur}, {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                 {QStringLiteral("xl/sharedStrings.xml"), chainesXml(vide)},
                 {QStringLiteral("xl/worksheets/sheet1.xml"), lignes}}),
        archive({{QStringLiteral("xl/workbook.xml"), classeur + vide}, {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                 {QStringLiteral("xl/worksheets/sheet1.xml"), lignes}}),
    };
}

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    quint64 graine = 20261215;
    int tours = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--graine") == 0) graine = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--tours") == 0) tours = std::atoi(argv[i + 1]);
    }
    hasard = std::mt19937_64(graine); // the same mutations for the same number
    // The zip library warns on every damaged archive.
    qInstallMessageHandler(silence);

    const Lecteur csvPointVirgule = [](const QByteArray& o) { LecteurCsv::lire(o, QLatin1Char(';')); };
    const Lecteur csvVirgule = [](const QByteArray& o) { LecteurCsv::lire(o, QLatin1Char(',')); };
    const Lecteur xlsx = [](const QByteArray& o) {
        decompresses = 0;
        LecteurXlsx::lirePremiereFeuille(o, decompresses);
    };

    Bilan csv;
    Bilan classeur;
    const QList<QByteArray> textes = fichiersCsv();
    const QList<QByteArray> sains = classeurs();
    for (const QByteArray& t : textes) essayer("CSV sain", -1, t, csvPointVirgule, csv);
    for (const QByteArray& c : sains) essayer("classeur sain", -1, c, xlsx, classeur);

    for (int tour = 0; tour < tours; ++tour) {
        QByteArray texte = textes[tour % textes.size()];
        for (int n = 1 + int(hasard() % 3); n > 0; --n) texte = muter(texte);
        essayer("CSV", tour, texte, tour % 2 ? csvPointVirgule : csvVirgule, csv);

        QByteArray octets = sains[tour % sains.size()];
        switch (tour % 4) {
        case 0: octets = muter(octets); break;
        case 1: octets = tailleMentie(octets); break;
        case 2: octets = xmlEndommage(tour); break;
        default: octets = muter(tailleMentie(octets)); break;
        }
        essayer("classeur", tour, octets, xlsx, classeur);
    }
    // Each bomb holds one entry of some 30 MB: it is stopped before half of it is inflated.
    const QList<QByteArray> gonfles = bombes();
    for (int i = 0; i < gonfles.size(); ++i) {
        for (const bool mentie : {false, true}) {
            const char* quoi = mentie ? "bombe aux tailles mentie" : "bombe";
            essayer(quoi, i, mentie ? tailleMentie(gonfles[i]) : gonfles[i], xlsx, classeur);
            if (decompresses > tailleBombe / 2) {
                ++classeur.fautes;
                std::fprintf(stderr, "%s %d : %lld octets décompressés\n", quoi, i, static_cast<long long>(decompresses));
            }
        }
    }

    std::printf("graine %llu, %d tours : CSV %d lus, %d refusés ; classeurs %d lus, %d refusés ; %d fautes\n",
                static_cast<unsigned long long>(graine), tours, csv.lus, csv.refuses, classeur.lus, classeur.refuses,
                csv.fautes + classeur.fautes);
    return csv.fautes + classeur.fautes == 0 ? 0 : 1;
}
