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

QString erreurLongueur(const ChampColonne& champ, const QString& texte)
{
    if (champ.longueurMax <= 0 || nombreCaracteres(texte) <= champ.longueurMax) return {};
    return QStringLiteral("%1 caractères au plus").arg(champ.longueurMax);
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
            return messageChamp(champ, QStringLiteral("%1 caractères au plus").arg(champ.longueurMax));
        case 1264:
            return messageChamp(champ, QStringLiteral("valeur hors limites (de %1 à %2)")
                                           .arg(Formatters::nombre(champ.minimum), Formatters::nombre(champ.maximum)));
        default:
            return messageChamp(champ, QStringLiteral("valeur incorrecte"));
        }
    }
    return std::nullopt;
}

} // namespace BornesChamps
