/*
 * Turns the server's refusal of a column value into a French sentence for the user. The error code
 * decides whether there is a message at all and whether it says too large or too long;
 * colonneRefusee then takes the column name from the server's text, and the table in champs gives
 * its label and gender. The functions keep no state beyond constant tables, and a refusal of
 * another kind gives nullopt.
 */
#include "core/sql/valeur_hors_colonne.h"

#include <QHash>

namespace {

// feminin adds the "e" of the adjective: "Remise trop grande", but "Montant trop grand".
struct Champ {
    QString libelle;
    bool feminin = false;
};

// The columns that the stations' writes fill from what a user types or computes.
const QHash<QString, Champ>& champs()
{
    // Built at the first call and shared afterwards. A column missing here still gets a message,
    // with its raw name and the masculine form.
    static const QHash<QString, Champ> table{
        {QStringLiteral("montant_total"), {QStringLiteral("Montant total")}},
        {QStringLiteral("montant"), {QStringLiteral("Montant")}},
        {QStringLiteral("montant_paye"), {QStringLiteral("Montant payé")}},
        {QStringLiteral("remise"), {QStringLiteral("Remise"), true}},
        {QStringLiteral("vers_compte"), {QStringLiteral("Versement sur compte")}},
        {QStringLiteral("solde_utilise"), {QStringLiteral("Solde utilisé")}},
        {QStringLiteral("solde"), {QStringLiteral("Solde")}},
        {QStringLiteral("solde_credit"), {QStringLiteral("Solde")}},
        {QStringLiteral("prix_unitaire"), {QStringLiteral("Prix unitaire")}},
        {QStringLiteral("prix_achat"), {QStringLiteral("Prix d'achat")}},
        {QStringLiteral("quantite"), {QStringLiteral("Quantité"), true}},
        {QStringLiteral("qte_livree"), {QStringLiteral("Quantité livrée"), true}},
        {QStringLiteral("stock_actuel"), {QStringLiteral("Stock")}},
        {QStringLiteral("stock_magasin"), {QStringLiteral("Stock magasin")}},
        {QStringLiteral("stock_avant"), {QStringLiteral("Stock")}},
        {QStringLiteral("stock_apres"), {QStringLiteral("Stock")}},
        {QStringLiteral("nom"), {QStringLiteral("Nom")}},
        {QStringLiteral("telephone"), {QStringLiteral("Téléphone")}},
        {QStringLiteral("adresse"), {QStringLiteral("Adresse"), true}},
        {QStringLiteral("type_client"), {QStringLiteral("Type de client")}},
        {QStringLiteral("reference"), {QStringLiteral("Référence"), true}},
        {QStringLiteral("notes"), {QStringLiteral("Note"), true}},
        {QStringLiteral("motif"), {QStringLiteral("Motif")}},
    };
    return table;
}

} // namespace

bool texteTropLongEnOctets(unsigned int code, const QString& texteServeur)
{
    // The code alone is not enough: 1366 also covers texts such as "Incorrect integer value",
    // which have nothing to do with length.
    return code == 1366 && texteServeur.startsWith(QLatin1String("Incorrect string value"));
}

std::optional<QString> messageValeurHorsColonne(unsigned int code, const QString& texteServeur)
{
    if (!estValeurHorsColonne(code) && !texteTropLongEnOctets(code, texteServeur)) return std::nullopt;
    const QString nom = colonneRefusee(texteServeur);
    const auto trouve = champs().constFind(nom);
    // Three cases: a known column takes its label, a text naming no column reads "Valeur" in the
    // feminine, and an unknown name is quoted as it stands.
    const Champ champ = trouve != champs().cend() ? *trouve
                        : nom.isEmpty()              ? Champ{QStringLiteral("Valeur"), true}
                                                     : Champ{QStringLiteral("« %1 »").arg(nom)};
    const QString e = champ.feminin ? QStringLiteral("e") : QString();
    // 1264 is the numeric case; 1406 and the accepted 1366 fall through to the wording for length.
    if (code == 1264)
        return QStringLiteral("%1 trop grand%2 : la base de données ne peut pas l'enregistrer. Rien n'a été enregistré.")
            .arg(champ.libelle, e);
    return QStringLiteral("%1 trop long%2 : la base de données ne peut pas l'enregistrer. Rien n'a été enregistré.")
        .arg(champ.libelle, e);
}

// "for column `base`.`ventes`.`nom` at row 1" is first cut before " at row", then after the last
// "`.`", which leaves "nom`", and losing the quote gives "nom".
QString colonneRefusee(const QString& texteServeur)
{
    static const QLatin1String marque("for column ");
    const qsizetype debut = texteServeur.indexOf(marque);
    if (debut < 0) return {};
    QString reste = texteServeur.mid(debut + marque.size());
    if (const qsizetype fin = reste.indexOf(QLatin1String(" at row")); fin >= 0) reste.truncate(fin);
    // Must come before the backquotes are removed, since they mark the separator; a plain dot
    // inside a name is left alone.
    if (const qsizetype point = reste.lastIndexOf(QLatin1String("`.`")); point >= 0) reste = reste.mid(point + 3);
    reste.remove(QLatin1Char('`'));
    reste.remove(QLatin1Char('\''));
    return reste.trimmed();
}
