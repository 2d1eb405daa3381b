#include "models/bornes_champs.h"

#include "core/utils/formatters.h"

namespace BornesChamps {

qsizetype nombreCaracteres(const QString& texte)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte.at(i).isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

namespace {

// "30 caractères au plus", "65 535 octets au plus".
QString auPlus(const ChampColonne& champ)
{
    if (champ.enOctets) return QStringLiteral("%1 octets au plus").arg(Formatters::nombre(champ.longueurMax));
    return QStringLiteral("%1 caractères au plus").arg(champ.longueurMax);
}

// A text the server refused as too long, naming the field: a column counted in bytes says so,
// since the text may hold fewer characters than the number given.
QString messageTropLong(const ChampColonne& champ)
{
    if (champ.enOctets) return QStringLiteral("« %1 » est trop long (%2)").arg(champ.nom(), auPlus(champ));
    return messageChamp(champ, auPlus(champ));
}

} // namespace

QString erreurLongueur(const ChampColonne& champ, const QString& texte)
{
    if (champ.longueurMax <= 0) return {};
    const qsizetype longueur = champ.enOctets ? texte.toUtf8().size() : nombreCaracteres(texte);
    return longueur <= champ.longueurMax ? QString() : auPlus(champ);
}

QString erreurPlage(const ChampColonne& champ, double valeur)
{
    if (valeur < champ.minimum) return Formatters::nombre(champ.minimum) + QStringLiteral(" au moins");
    if (valeur > champ.maximum) return Formatters::nombre(champ.maximum) + QStringLiteral(" au plus");
    return {};
}

QString messageChamp(const ChampColonne& champ, const QString& erreur)
{
    return QStringLiteral("« %1 » : %2").arg(champ.nom(), erreur);
}

std::optional<QString> messageRefusColonne(ChampsFormulaire champs, unsigned int code, const QString& colonne)
{
    if (!estRefusDeValeur(code) || colonne.isEmpty()) return std::nullopt;
    for (const ChampColonne& champ : champs) {
        if (colonne.compare(QLatin1String(champ.colonne), Qt::CaseInsensitive) != 0) continue;
        switch (code) {
        case 1406:
            return messageTropLong(champ);
        case 1264:
            return messageChamp(champ, QStringLiteral("valeur hors limites (de %1 à %2)")
                                           .arg(Formatters::nombre(champ.minimum), Formatters::nombre(champ.maximum)));
        default:
            // A text refused as incorrect was cut in its bytes: too long.
            if (champ.longueurMax > 0) return messageTropLong(champ);
            return messageChamp(champ, QStringLiteral("valeur incorrecte"));
        }
    }
    return std::nullopt;
}

} // namespace BornesChamps
