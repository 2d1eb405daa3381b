/*
 * Stateless functions over expense lists, typed text, rights and window widths, so each can be
 * called alone and without a widget. Types and modes travel as stored values such as "caisse", and
 * the labels beside them serve display only. The message functions return an empty string to
 * accept an input.
 */
#include "screens/vente/depense_regles.h"

#include "core/utils/montant_formatter.h"

namespace DepenseRegles {

Totaux totaux(const QList<Depense>& depenses)
{
    Totaux t;
    // The conditional yields the sum to add to, so each amount lands in exactly one: 500 as
    // caisse, then 200 and 100 as other types, give 500 and 300.
    for (const Depense& d : depenses) (d.estCaisse() ? t.caisse : t.comptable) += d.montant;
    return t;
}

QString libelleType(const QString& type)
{
    return type == QStringLiteral("caisse") ? QStringLiteral("Caisse") : QStringLiteral("Comptable");
}

QString messageMontant(const QString& texte)
{
    const QString t = texte.trimmed();
    if (t.isEmpty()) return QStringLiteral("Requis");
    QString chiffres;
    // Grouping spaces fall out here: "1 500" is read as "1500".
    for (const QChar c : t)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) chiffres += c;
    const MontantLu lu = lireMontant(chiffres);
    if (!lu.estNombre() || !(lu.valeur > 0)) return QStringLiteral("Invalide");
    return {};
}

QString messageDescription(const QString& texte)
{
    return texte.trimmed().isEmpty() ? QStringLiteral("Champ requis") : QString();
}

int largeurContenu(int largeurFenetre) { return largeurFenetre >= 560 ? 480 : largeurFenetre - 48; }

QList<QPair<QString, QString>> typesProposes(bool droitCaisse, bool droitComptable)
{
    // Stays empty when neither right is held.
    QList<QPair<QString, QString>> types;
    if (droitCaisse) types.append({QStringLiteral("Caisse (deduit a l'arret)"), QStringLiteral("caisse")});
    if (droitComptable) types.append({QStringLiteral("Comptable (hors caisse)"), QStringLiteral("comptable")});
    return types;
}

QList<QPair<QString, QString>> modesProposes(bool mobileMoney, bool carte)
{
    // Cash and transfer do not depend on the flags; with both false they are the whole list.
    QList<QPair<QString, QString>> modes{{QStringLiteral("Especes"), QStringLiteral("especes")}};
    if (mobileMoney) modes.append({QStringLiteral("Mobile"), QStringLiteral("mobile")});
    if (carte) modes.append({QStringLiteral("Carte"), QStringLiteral("carte")});
    modes.append({QStringLiteral("Virement"), QStringLiteral("virement")});
    return modes;
}

} // namespace DepenseRegles
