#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// Reads ESC/POS bytes back as styled lines, for the ticket tests. Each printed line gives
// "<alignment><bold> <height>x<width> |<text>" (alignment G, C or D; bold B or -), taken at
// its first character; commands give "[reset]", "[table N]", "[avance N]", "[coupe]". Any
// other control byte is listed in `inconnus`: a ticket holds none.
struct TicketDecode {
    QStringList lignes;
    QList<QByteArray> inconnus;

    // The printed texts only, trailing blanks removed.
    QStringList textes() const
    {
        QStringList t;
        for (const QString& l : lignes)
            if (!l.startsWith(QLatin1Char('['))) t.append(l.mid(l.indexOf(QLatin1Char('|')) + 1).trimmed());
        return t;
    }
    // The decoded line whose text starts with `debut` (trimmed), or empty.
    QString ligne(const QString& debut) const
    {
        for (const QString& l : lignes)
            if (l.mid(l.indexOf(QLatin1Char('|')) + 1).trimmed().startsWith(debut)) return l;
        return {};
    }
};

inline TicketDecode decoderEscPos(const QByteArray& o)
{
    TicketDecode d;
    int align = 0, gras = 0, h = 1, w = 1;
    QByteArray texte;
    QString styleLigne;
    auto style = [&] {
        return QStringLiteral("%1%2 %3x%4 |")
            .arg(QLatin1Char("GCD"[std::clamp(align, 0, 2)]))
            .arg(gras ? QLatin1Char('B') : QLatin1Char('-'))
            .arg(h)
            .arg(w);
    };
    auto dec = [](const QByteArray& b) {
        QStringDecoder cp("windows-1252");
        return cp.isValid() ? QString(cp(b)) : QString::fromLatin1(b);
    };
    for (qsizetype i = 0; i < o.size(); ++i) {
        const auto c = quint8(o[i]);
        auto arg = [&](qsizetype k) { return i + k < o.size() ? quint8(o[i + k]) : 0; };
        if (c == 0x1B && arg(1) == '@') { d.lignes << QStringLiteral("[reset]"); align = gras = 0; h = w = 1; i += 1; }
        else if (c == 0x1B && arg(1) == 't') { d.lignes << QStringLiteral("[table %1]").arg(arg(2)); i += 2; }
        else if (c == 0x1B && arg(1) == 'a') { align = arg(2); i += 2; }
        else if (c == 0x1B && arg(1) == 'E') { gras = arg(2); i += 2; }
        else if (c == 0x1D && arg(1) == '!') { h = (arg(2) & 0x0F) + 1; w = (arg(2) >> 4) + 1; i += 2; }
        else if (c == 0x1B && arg(1) == 'd') { d.lignes << QStringLiteral("[avance %1]").arg(arg(2)); i += 2; }
        else if (c == 0x1D && arg(1) == 'V') { d.lignes << QStringLiteral("[coupe %1]").arg(arg(2)); i += 2; }
        else if (c == 0x0A) {
            d.lignes << (styleLigne.isEmpty() ? style() : styleLigne) + dec(texte);
            texte.clear();
            styleLigne.clear();
        } else if (c < 0x20 || c == 0x7F) {
            d.inconnus << o.mid(i, 3);
        } else {
            if (styleLigne.isEmpty()) styleLigne = style();
            texte.append(char(c));
        }
    }
    return d;
}
