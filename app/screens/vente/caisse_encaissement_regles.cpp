/*
 * Decides whether a collection may go ahead, from the texts typed and the amounts computed from
 * them. It stops at the first check that fails and returns its message; the raw fields come first,
 * so an unreadable one is reported before any comparison of amounts.
 */
#include "screens/vente/caisse_encaissement_regles.h"

#include "core/utils/formatters.h"
#include "models/client.h"

namespace ReglesCaisseEncaissement {

std::optional<QString> verifier(const SaisiePaiement& s, const MontantsPaiement& m, bool credit, bool avecClient,
                                const QString& nomClient)
{
    const ReglesPaiement::Reglages& r = ReglesPaiement::encaissementCaisse;
    for (const QString* champ : {&s.montantPaye, &s.mobile, &s.carte, &s.remiseMontant})
        if (ReglesPaiement::erreurChamp(*champ, r)) return QStringLiteral("Corrigez les montants signalés en rouge.");
    // Left out in credit mode, where encaisser() sends 0 for this amount whatever the field holds.
    if (!credit && ReglesPaiement::erreurChamp(s.versCompte, r))
        return QStringLiteral("Corrigez les montants signalés en rouge.");
    // Each refusal listed returns its message. One without a case would fall through and be
    // accepted, so a new RefusMontants value needs its case here.
    if (const std::optional<ReglesPaiement::RefusMontants> refus = ReglesPaiement::refusMontants(m, credit)) {
        switch (*refus) {
        case ReglesPaiement::RefusMontants::insuffisant:
            return QStringLiteral("Montant insuffisant. Saisissez au moins %1.").arg(Formatters::montant(m.netARegler));
        case ReglesPaiement::RefusMontants::avanceComplete:
            return QStringLiteral("En mode Crédit, l'avance doit être inférieure au total. "
                                  "Utilisez Comptant pour un paiement complet.");
        case ReglesPaiement::RefusMontants::repartition:
            return ReglesPaiement::refusRepartition(m);
        case ReglesPaiement::RefusMontants::misDeCoteExcessif:
            return QStringLiteral("Le montant mis en compte dépasse le trop-perçu (%1).")
                .arg(Formatters::montant(m.vousLuiDevez));
        }
    }
    // Without an account, the credit sale finds or creates its client from this name.
    if (credit && !avecClient && Client::nomPassageAnonyme(nomClient))
        return QStringLiteral("Saisir un nom de client pour une vente à crédit");
    return std::nullopt;
}

} // namespace ReglesCaisseEncaissement
