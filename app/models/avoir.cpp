/*
 * Reads a credit note from a database row and derives its printed number and its expiry from the
 * stored fields, the expiry against the clock at each call.
 */
#include "models/avoir.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

Avoir Avoir::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    Avoir a;
    a.id = l.identifiant(QStringLiteral("id"), QStringLiteral("l'avoir"));
    a.client_nom = l.texte(QStringLiteral("client_nom"));
    a.montant = l.decimal(QStringLiteral("montant"));
    a.montant_regle = l.decimal(QStringLiteral("montant_regle"));
    a.motif = l.texte(QStringLiteral("motif"));
    // A missing creation time becomes the time of reading, so it differs from one reading to the
    // next.
    a.created_at = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
    a.agent_nom = l.texte(QStringLiteral("agent_nom"));
    a.numero_ticket = l.valeur(QStringLiteral("numero_ticket"));
    if (const auto expiration = l.dateHeure(QStringLiteral("date_expiration"))) a.date_expiration = expiration->date();
    a.declasse_at = l.dateHeure(QStringLiteral("declasse_at"));
    a.declasse_agent_nom = l.texte(QStringLiteral("declasse_agent_nom"));
    a.declasse_motif = l.texte(QStringLiteral("declasse_motif"));
    return a;
}

QString Avoir::numeroTicket() const
{
    if (numero_ticket && !numero_ticket->isEmpty()) return *numero_ticket;
    // Id 42 gives "AV-000042"; an id of more than six digits is written whole, not cut. An empty
    // stored number comes here too.
    return QStringLiteral("AV-") + QString::number(id).rightJustified(6, QLatin1Char('0'));
}

bool Avoir::estExpire() const
{
    if (!date_expiration) return false;
    return Horloge::maintenant() > QDateTime(*date_expiration, QTime(23, 59, 59));
}
