/*
 * Decides, without drawing anything, what a credit note list shows and which typed amounts are
 * accepted. The list side filters loaded notes and picks the texts for the current view. The
 * amount side is a chain: montantCreation reads and rounds the text, montantPaiement adds the
 * upper limit, and erreurPaiement compares the two answers to find out why an entry was refused.
 * Nothing here keeps state between calls.
 */
#include "screens/vente/avoir_regles.h"

#include "core/data/droits.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"

#include <algorithm>
#include <cmath>

namespace AvoirRegles {

Vue vue(bool soldes, bool declasses)
{
    if (declasses) return Vue::declasses;
    return soldes ? Vue::soldes : Vue::nonSoldes;
}

QList<Avoir> filtrer(const QList<Avoir>& avoirs, const QString& recherche, const QString& expiration)
{
    const QString q = recherche.trimmed().toLower();
    QList<Avoir> resultat;
    for (const Avoir& a : avoirs) {
        const bool trouve =
            q.isEmpty() || a.client_nom.toLower().contains(q) || a.numeroTicket().toLower().contains(q);
        if (!trouve) continue;
        // Any other filter value, "tous" included, matches neither test, so expired and valid
        // notes both stay.
        if (expiration == expirationValides && a.estExpire()) continue;
        if (expiration == expirationExpires && !a.estExpire()) continue;
        resultat.append(a);
    }
    return resultat;
}

double reste(const Avoir& avoir) { return avoir.montant - avoir.montant_regle; }

QString texteCompte(int nombre, Vue vue)
{
    switch (vue) {
    case Vue::declasses: return QStringLiteral("%1 avoir(s) déclassé(s)").arg(nombre);
    case Vue::soldes: return QStringLiteral("%1 avoir(s) soldé(s)").arg(nombre);
    case Vue::nonSoldes: break;
    }
    return QStringLiteral("%1 avoir(s) non soldé(s)").arg(nombre);
}

QString texteVide(const QString& recherche, Vue vue)
{
    if (!recherche.isEmpty()) return QStringLiteral("Aucun avoir ne correspond à la recherche");
    switch (vue) {
    case Vue::declasses: return QStringLiteral("Aucun avoir déclassé");
    case Vue::soldes: return QStringLiteral("Aucun avoir soldé");
    case Vue::nonSoldes: break;
    }
    return QStringLiteral("Aucun avoir en attente");
}

bool estAdministrateur(const std::optional<QString>& role) { return Droits::estAdministrateur(role.value_or(QString())); }

std::optional<double> montantCreation(const QString& texte)
{
    const MontantLu lu = lireMontant(texte);
    if (!lu.estNombre()) return std::nullopt;
    const Montant montant(lu.valeur);
    if (montant <= Montant()) return std::nullopt;
    return montant.valeur();
}

std::optional<double> montantPaiement(const QString& texte, double resteAvoir)
{
    const std::optional<double> montant = montantCreation(texte);
    // Both sides are compared as Montant, not as raw doubles: with a rest of 20.00, 20.01 passes
    // and 20.02 is refused.
    if (!montant || Montant(*montant) > Montant(resteAvoir) + unCentime) return std::nullopt;
    return montant;
}

QString erreurPaiement(const QString& texte, double resteAvoir)
{
    const std::optional<double> montant = montantCreation(texte);
    // Empty, unreadable, zero or negative text fails montantCreation and gives no message,
    // although montantPaiement refuses it too. The message is left for a valid amount that breaks
    // the limit.
    if (!montant || montantPaiement(texte, resteAvoir)) return {};
    return QStringLiteral("Le montant dépasse le restant de l'avoir");
}

QString montantInitialPaiement(double resteAvoir)
{
    // Down to the centime: a rest that rounds up is taken one centime lower, so the text never
    // exceeds it (2500.6, held as 2500.5999…, stays 2500.60).
    const double reste = std::max(0.0, resteAvoir);
    Montant montant(reste);
    // A rest of 10.006 rounds to 10.01, which is above it, so 10.00 is proposed.
    if (montant.valeur() > reste) montant -= unCentime;
    const qint64 entier = montant.centimes();
    if (entier % 100 == 0) return QString::number(entier / 100);
    // 250005 centimes give "2500,05": the padding to two digits keeps it from reading as "2500,5".
    return QStringLiteral("%1,%2").arg(entier / 100).arg(entier % 100, 2, 10, QLatin1Char('0'));
}

} // namespace AvoirRegles
