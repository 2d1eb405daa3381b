#include "services/clients/ecriture_solde.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "models/lecture_ligne.h"
#include "services/clients/credit_insuffisant_exception.h"

#include <QStringList>

#include <algorithm>

double EcritureSolde::creditDisponible(double solde)
{
    return std::max(-Montant(solde), Montant()).valeur();
}

std::optional<QString> EcritureSolde::refusModeVersement(const QString& mode)
{
    // The modes the till's closing sorts into cash, mobile money and card.
    static const QStringList connus{QStringLiteral("especes"), QStringLiteral("cash"), QStringLiteral("mobile"),
                                    QStringLiteral("mobile_money"), QStringLiteral("carte")};
    if (connus.contains(mode)) return std::nullopt;
    return QStringLiteral("Mode de paiement inconnu : « %1 ».").arg(mode);
}

QString CreditInsuffisantException::messageCredit(double disponible)
{
    return QStringLiteral("Le crédit de ce client n'est plus que de %1 : rechoisissez le client.")
        .arg(Formatters::solde(disponible));
}

namespace {

// The table comes from this fixed choice, never from text.
QString tableCompte(const EcritureSolde::CompteSolde& compte)
{
    return compte.genre == EcritureSolde::CompteSolde::Genre::affinite ? QStringLiteral("clients_affinite")
                                                                       : QStringLiteral("clients");
}

} // namespace

void EcritureSolde::exigerCredit(ConnexionSql& c, const CompteSolde& compte, double creditDepense)
{
    if (!(Montant(creditDepense) > Montant())) return;
    // The credit there is now, the row held to the commit: a write of another desk on this
    // account waits for this one, then reads what it left.
    const ResultatSql lu = c.execute(QStringLiteral("SELECT solde FROM %1 WHERE id = :id FOR UPDATE").arg(tableCompte(compte)),
                                     {{QStringLiteral("id"), compte.id}});
    if (lu.rows.isEmpty()) return;
    const double disponible = creditDisponible(LectureLigne(lu.rows.first()).decimal(QStringLiteral("solde")));
    if (Montant(creditDepense) > Montant(disponible)) throw CreditInsuffisantException(disponible);
}

void EcritureSolde::ajusterSolde(ConnexionSql& c, const CompteSolde& compte, double variation, double creditDepense)
{
    exigerCredit(c, compte, creditDepense);
    if (Montant(variation).estNul()) return;
    const ResultatSql r =
        c.execute(QStringLiteral("UPDATE %1 SET solde = solde + :variation WHERE id = :id").arg(tableCompte(compte)),
                  {{QStringLiteral("variation"), auCentime(variation)}, {QStringLiteral("id"), compte.id}});
    if (r.affectedRows == 0)
        throw Erreur(QStringLiteral("Client introuvable (%1) : son solde ne peut pas être mis à jour.").arg(compte.id));
}
