#include "core/escpos/escpos_builder.h"

#include <QStringView>

#include <algorithm>

namespace {
constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

// Code page 1252, bytes 0x80 to 0x9F (0 where the code page has no character).
constexpr char16_t cp1252Haut[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Typographic signs that print better as their ASCII form.
const char* replie(char32_t c)
{
    switch (c) {
    case 0x2013: case 0x2014: case 0x2012: case 0x2212: return "-";
    case 0x2018: case 0x2019: case 0x201A: case 0x2039: case 0x203A: return "'";
    case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2026: return "...";
    case 0x202F: case 0x2007: case 0x2009: return " ";
    default: return nullptr;
    }
}

bool controle(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Splits a text into its characters (code points), so that an emoji counts as one.
QList<QString> caracteres(const QString& texte)
{
    QList<QString> resultat;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte.at(i).isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate()) {
            resultat.append(texte.mid(i, 2));
            ++i;
        } else {
            resultat.append(QString(texte.at(i)));
        }
    }
    return resultat;
}

// Encoded text cut into lines of `largeur` printed characters: once encoded, each byte is
// one character on paper. An empty text gives one empty line.
QList<QByteArray> couperOctets(const QByteArray& octets, int largeur)
{
    QList<QByteArray> lignes;
    for (qsizetype i = 0; i < octets.size(); i += largeur) lignes.append(octets.mid(i, largeur));
    if (lignes.isEmpty()) lignes.append(QByteArray());
    return lignes;
}
} // namespace

EscPosBuilder::EscPosBuilder(bool papier58) : caracteres_(papier58 ? 32 : 48) {}

EscPosBuilder& EscPosBuilder::reinitialiser()
{
    octets_.append(ESC).append('@');
    return *this;
}

EscPosBuilder& EscPosBuilder::tableCp1252()
{
    octets_.append(ESC).append('t').append(char(16));
    return *this;
}

void EscPosBuilder::appliquer(const Style& style)
{
    const int h = std::clamp(style.hauteur, 1, 8) - 1;
    const int l = std::clamp(style.largeur, 1, 8) - 1;
    octets_.append(ESC).append('E').append(char(style.gras ? 1 : 0));
    octets_.append(GS).append('!').append(char((l << 4) | h));
}

EscPosBuilder& EscPosBuilder::texte(const QString& texte, const Style& style)
{
    octets_.append(ESC).append('a').append(char(int(style.alignement)));
    appliquer(style);
    octets_.append(encoder(texte)).append(LF);
    return *this;
}

EscPosBuilder& EscPosBuilder::texte(const QString& t)
{
    return texte(t, Style());
}

EscPosBuilder& EscPosBuilder::ligne(const QList<Colonne>& colonnes)
{
    // Column edges in characters, rounded from the 12-unit grid so that the widths add up
    // to the whole line. Cells are measured on the encoded text, which is what the paper
    // receives: an ellipsis takes its three places, a dropped control character none.
    struct Bloc {
        QList<QByteArray> lignes;
        int largeur;
        const Colonne* colonne;
    };
    QList<Bloc> blocs;
    int unites = 0;
    qsizetype hauteur = 1;
    for (const Colonne& c : colonnes) {
        const int debut = (unites * caracteres_ + 6) / 12;
        unites += c.unites;
        const int fin = (unites * caracteres_ + 6) / 12;
        const int largeur = std::max(1, (fin - debut) / std::clamp(c.style.largeur, 1, 8));
        blocs.append({couperOctets(encoder(c.texte), largeur), largeur, &c});
        hauteur = std::max(hauteur, blocs.back().lignes.size());
    }
    octets_.append(ESC).append('a').append(char(0));
    for (qsizetype i = 0; i < hauteur; ++i) {
        for (const Bloc& b : blocs) {
            appliquer(b.colonne->style);
            const QByteArray morceau = i < b.lignes.size() ? b.lignes.at(i) : QByteArray();
            const QByteArray blancs(b.largeur - morceau.size(), ' ');
            QByteArray cellule;
            switch (b.colonne->style.alignement) {
            case Alignement::Droite: cellule = blancs + morceau; break;
            case Alignement::Centre: {
                const qsizetype avant = blancs.size() / 2;
                cellule = blancs.left(avant) + morceau + blancs.mid(avant);
                break;
            }
            case Alignement::Gauche: cellule = morceau + blancs; break;
            }
            octets_.append(cellule);
        }
        octets_.append(LF);
    }
    return *this;
}

EscPosBuilder& EscPosBuilder::regle()
{
    return texte(QString(caracteres_, QLatin1Char('-')));
}

EscPosBuilder& EscPosBuilder::avancer(int lignes)
{
    octets_.append(ESC).append('d').append(char(std::clamp(lignes, 0, 255)));
    return *this;
}

EscPosBuilder& EscPosBuilder::couper()
{
    octets_.append(QByteArray(5, LF));
    octets_.append(GS).append('V').append(char(48));
    return *this;
}

QByteArray EscPosBuilder::encoder(const QString& texte)
{
    QByteArray sortie;
    sortie.reserve(texte.size());
    // Composed first: an "é" typed or stored as "e" and a combining accent is the one
    // character of the code page, not "e?".
    for (const QString& c : caracteres(texte.normalized(QString::NormalizationForm_C))) {
        const char32_t u = c.size() == 2 ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
        if (controle(u)) continue;
        if (const char* ascii = replie(u)) {
            sortie.append(ascii);
        } else if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            sortie.append(char(u));
        } else {
            const auto* fin = std::end(cp1252Haut);
            const auto* trouve = std::find(std::begin(cp1252Haut), fin, char16_t(u <= 0xFFFF ? u : 0));
            sortie.append(trouve != fin && *trouve != 0 ? char(0x80 + (trouve - std::begin(cp1252Haut))) : '?');
        }
    }
    return sortie;
}

QByteArray EscPosBuilder::impulsionTiroir()
{
    return QByteArray("\x1B\x70\x00\x19\xFA", 5);
}

QString EscPosBuilder::sansAccents(const QString& texte)
{
    static const QList<std::pair<QString, QChar>> plis = {
        {QStringLiteral("\u202F\u00A0"), QLatin1Char(' ')}, {QStringLiteral("éèêë"), QLatin1Char('e')},
        {QStringLiteral("àâä"), QLatin1Char('a')},          {QStringLiteral("îï"), QLatin1Char('i')},
        {QStringLiteral("ôö"), QLatin1Char('o')},            {QStringLiteral("ùûü"), QLatin1Char('u')},
        {QStringLiteral("ç"), QLatin1Char('c')},             {QStringLiteral("ÉÈÊ"), QLatin1Char('E')},
        {QStringLiteral("ÀÂ"), QLatin1Char('A')},            {QStringLiteral("Î"), QLatin1Char('I')},
        {QStringLiteral("Ô"), QLatin1Char('O')},             {QStringLiteral("Ù"), QLatin1Char('U')},
        {QStringLiteral("Ç"), QLatin1Char('C')}};
    // Composed first, so that a decomposed accent folds with its letter.
    QString sortie = texte.normalized(QString::NormalizationForm_C);
    for (QChar& c : sortie)
        for (const auto& [sources, cible] : plis)
            if (sources.contains(c)) {
                c = cible;
                break;
            }
    return sortie;
}
