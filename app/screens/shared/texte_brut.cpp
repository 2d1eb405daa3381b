#include "screens/shared/texte_brut.h"

#include <QLabel>
#include <QTextDocument>

QLabel* libelleBrut(QLabel* libelle)
{
    libelle->setTextFormat(Qt::PlainText);
    return libelle;
}

QString infobulleBrute(const QString& texte)
{
    // A tooltip has no format of its own: text that looks like markup is wrapped in a
    // paragraph of its escaped self, anything else stays as it is (and unwrapped).
    return Qt::mightBeRichText(texte) ? Qt::convertFromPlainText(texte, Qt::WhiteSpaceNormal) : texte;
}

QString texteBoutonBrut(const QString& texte) { return QString(texte).replace(QLatin1Char('&'), QStringLiteral("&&")); }
