/*
 * Prepares SQL text before it is sent, without a full parser. One function walks the statement
 * once, character by character, copying it while replacing each named parameter by a positional
 * marker and noting the name. The other looks at the first keyword to decide whether a statement
 * counts as a read. They share no state and can be called separately.
 */
#include "core/sql/requete_nommee.h"

#include <QRegularExpression>

namespace {
bool debutNom(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool suiteNom(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
} // namespace

RequeteNommee RequeteNommee::analyser(const QString& sql)
{
    RequeteNommee r;
    // The result is never longer than the input: a parameter takes at least two characters and
    // becomes one.
    r.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Quoted text or identifier: copied as is, with backslash escapes and doubled quotes.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            r.sql += c;
            ++i;
            while (i < n) {
                const QChar d = sql[i];
                r.sql += d;
                ++i;
                // A backslash carries the next character along, so the quote in 'l\'eau' does not
                // end the text. Between backticks a backslash is an ordinary character.
                if (d == QLatin1Char('\\') && c != QLatin1Char('`') && i < n) {
                    r.sql += sql[i];
                    ++i;
                } else if (d == c) {
                    if (i < n && sql[i] == c) { // doubled quote
                        r.sql += sql[i];
                        ++i;
                    } else {
                        break;
                    }
                }
            }
            continue;
        }
        // Comments: "-- " and "#" to the end of the line, "/* … */".
        const bool tiret = c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')
                           && (i + 2 >= n || sql[i + 2].isSpace());
        // Two dashes open a comment only before a blank or the end of the text, so "5--3" stays an
        // expression.
        if (tiret || c == QLatin1Char('#')) {
            const qsizetype fin = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = fin < 0 ? n : fin;
            r.sql += sql.mid(i, stop - i);
            // The line break itself is left for the next turn, which copies it as an ordinary
            // character.
            i = stop;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype fin = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = fin < 0 ? n : fin + 2;
            r.sql += sql.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == QLatin1Char(':')) {
            // In "::nom" the first colon is followed by no name and the second is stopped by this
            // test, so both are copied.
            const bool precedeDeuxPoints = i > 0 && sql[i - 1] == QLatin1Char(':');
            if (!precedeDeuxPoints && i + 1 < n && debutNom(sql[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && suiteNom(sql[j])) ++j;
                // "a = :id OR b = :id" becomes "a = ? OR b = ?" with noms holding id twice, so
                // values can be bound by position.
                r.noms.append(sql.mid(i + 1, j - i - 1));
                r.sql += QLatin1Char('?');
                i = j;
                continue;
            }
        }
        r.sql += c;
        ++i;
    }
    return r;
}

bool estLectureSeule(const QString& sql)
{
    // The pattern is anchored to the start, so only leading blanks and comments go. The dot must
    // match line breaks for a block comment that spans lines.
    static const QRegularExpression commentaires(
        QStringLiteral(R"(^(\s+|--[^\n]*\n?|#[^\n]*\n?|/\*.*?\*/)+)"),
        QRegularExpression::DotMatchesEverythingOption);
    QString texte = sql;
    texte.remove(commentaires);
    texte = texte.trimmed();
    while (texte.startsWith(QLatin1Char('('))) texte = texte.mid(1).trimmed();
    // The first word ends at the first character that is not a letter: "select*" gives SELECT. An
    // empty statement gives an empty word, hence false.
    const QString mot = texte.section(QRegularExpression(QStringLiteral("[^A-Za-z]")), 0, 0).toUpper();
    static const QStringList lectures = {QStringLiteral("SELECT"), QStringLiteral("SHOW"),
                                         QStringLiteral("DESCRIBE"), QStringLiteral("DESC"),
                                         QStringLiteral("EXPLAIN"), QStringLiteral("WITH")};
    if (!lectures.contains(mot)) return false;
    // SELECT … INTO OUTFILE writes; a WITH may end in a write in other dialects.
    return !texte.contains(QRegularExpression(QStringLiteral(R"(\bINTO\s+(OUTFILE|DUMPFILE)\b)"),
                                              QRegularExpression::CaseInsensitiveOption));
}
