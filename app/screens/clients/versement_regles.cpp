/*
 * Works out, from nothing but its arguments, what a payment or refund does to a client's balance
 * and how it reads: the sign of the balance alone picks the direction, and the other figures
 * follow from it.
 */
#include "screens/clients/versement_regles.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"

#include <cmath>

namespace VersementRegles {

bool estRemboursement(double solde) { return solde < 0; }

double montantSaisi(const QString& texte)
{
    const MontantLu lu = lireMontant(texte, SigneSaisi::refuse);
    // `estNombre` decides first, so text that is no number never reaches the rounding and gives 0.
    return lu.estNombre() ? auCentime(lu.valeur) : 0;
}

// Equals the balance minus `montantSigne`: 500 with 200 paid gives 300, and -500 with 200 refunded
// gives -300. Nothing caps the amount here, so 700 paid against 500 ends at -200, a credit.
double soldeFinal(double solde, double montant) { return estRemboursement(solde) ? solde + montant : solde - montant; }

double montantSigne(double solde, double montant) { return estRemboursement(solde) ? -montant : montant; }

LigneSoldeApres ligneSoldeApres(double soldeFinal)
{
    const QString suffixe = soldeFinal > 0   ? QStringLiteral(" (dû)")
                            : soldeFinal < 0 ? QStringLiteral(" (avoir)")
                                             : QStringLiteral(" ✓");
    return {Formatters::solde(std::abs(soldeFinal)) + suffixe, soldeFinal > 0};
}

QString statutSolde(double solde)
{
    if (solde > 0) return QStringLiteral("Doit");
    if (solde < 0) return QStringLiteral("Avoir");
    return QStringLiteral("Soldé");
}

QList<std::pair<QString, QString>> modesProposes(bool mobileMoney, bool carte)
{
    QList<std::pair<QString, QString>> modes{{QStringLiteral("Espèces"), QStringLiteral("especes")}};
    if (mobileMoney) modes.append({QStringLiteral("Mobile Money"), QStringLiteral("mobile_money")});
    if (carte) modes.append({QStringLiteral("Carte"), QStringLiteral("carte")});
    return modes;
}

QString libelleMode(const QString& valeur)
{
    if (valeur == QLatin1String("mobile_money")) return QStringLiteral("Mobile Money");
    if (valeur == QLatin1String("carte")) return QStringLiteral("Carte");
    return QStringLiteral("Espèces");
}

} // namespace VersementRegles
