/*
 * Adds and removes the leading "'" that keeps a spreadsheet from running a text as a formula. Both
 * directions rest on one test, which is what makes them inverses.
 */
#include "core/utils/texte_tableur.h"

namespace TexteTableur {

namespace {

constexpr QChar apostrophe(u'\'');

// The text after its leading "'", when what remains looks like a formula.
bool protegeable(const QString& texte)
{
    // Every leading "'" is skipped, so "=1" is written "'=1" and "'=1" is written "''=1"; each
    // loses one on return, while "'abc" passes unchanged both ways.
    qsizetype i = 0;
    while (i < texte.size() && texte.at(i) == apostrophe) ++i;
    return ressembleAFormule(texte.mid(i));
}

} // namespace

bool ressembleAFormule(const QString& texte)
{
    if (texte.isEmpty()) return false;
    switch (texte.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

QString proteger(const QString& texte) { return protegeable(texte) ? apostrophe + texte : texte; }

QString retirerProtection(const QString& texte)
{
    return texte.startsWith(apostrophe) && protegeable(texte.mid(1)) ? texte.mid(1) : texte;
}

} // namespace TexteTableur
