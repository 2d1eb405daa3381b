/*
 * Holds the rules behind the client list and the form's balance field, with no state of its own.
 * The sign of a balance picks a role in roleSolde, and couleurSolde looks that role up in the
 * theme, so code needing a fill and code needing a text colour start from the same decision.
 * texteSolde and lireSolde are the two directions of the form's field.
 */
#include "screens/clients/clients_regles.h"

#include "core/utils/montant_formatter.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"

namespace ClientsRegles {

QList<Client> filtrer(const QList<Client>& clients, const Filtres& filtres)
{
    // Normalised once for the whole loop: "  DIA " becomes "dia" and finds "Diallo".
    const QString recherche = filtres.recherche.trimmed().toLower();
    // An empty type filters nothing, just like "tous".
    const bool tousTypes = filtres.type.isEmpty() || filtres.type == QStringLiteral("tous");
    QList<Client> gardes;
    for (const Client& c : clients) {
        if (!tousTypes && c.type_client != filtres.type) continue;
        if (filtres.avecSolde && c.solde == 0) continue;
        // A settled occasional client stays on file for its history, out of the list unless
        // searched for or its type is chosen.
        if (c.solde == 0 && c.type_client == QStringLiteral("ordinaire") && recherche.isEmpty()
            && filtres.type != QStringLiteral("ordinaire"))
            continue;
        if (!recherche.isEmpty() && !c.nomComplet().toLower().contains(recherche) && !c.telephone.contains(recherche)
            && !c.adresse.toLower().contains(recherche))
            continue;
        gardes.append(c);
    }
    return gardes;
}

double totalSoldes(const QList<Client>& clients)
{
    double total = 0;
    for (const Client& c : clients) total += c.solde;
    return total;
}

std::optional<RoleCouleur> roleSolde(double solde)
{
    if (solde < 0) return RoleCouleur::danger;
    if (solde > 0) return RoleCouleur::succes;
    return std::nullopt;
}

QColor couleurSolde(double solde, const QColor& neutre)
{
    const auto role = roleSolde(solde);
    return role ? roleCouleur(*role).texte : neutre;
}

RoleCouleur roleType(const QString& typeClient)
{
    if (typeClient == QStringLiteral("ordinaire")) return RoleCouleur::clientOrdinaire;
    if (typeClient == QStringLiteral("grossiste")) return RoleCouleur::clientGrossiste;
    return RoleCouleur::clientStandard;
}

QString texteSolde(double solde)
{
    // 1500 is first written "1500.0000", loses its zeros down to "1500.", then its point. The loop
    // stops at the point, so the zeros of 1500 itself stay; 12.5 gives "12.5".
    if (solde == 0) return {};
    // The columns keep four decimals: all of them, less the trailing zeros.
    QString texte = QString::number(solde, 'f', 4);
    while (texte.endsWith(QLatin1Char('0'))) texte.chop(1);
    if (texte.endsWith(QLatin1Char('.'))) texte.chop(1);
    return texte;
}

std::optional<double> lireSolde(const QString& texte)
{
    // SigneSaisi::permis lets a negative balance, a debt, be typed.
    const MontantLu lu = lireMontant(texte, SigneSaisi::permis);
    if (lu.estInvalide()) return std::nullopt;
    return lu.valeur;
}

} // namespace ClientsRegles
