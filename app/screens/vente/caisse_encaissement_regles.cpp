#include "screens/vente/caisse_encaissement_regles.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"

namespace ReglesCaisseEncaissement {

bool nomAnonyme(const QString& nom)
{
    const QString n = nom.trimmed();
    return n.isEmpty() || n.compare(QStringLiteral("client de passage"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> verifier(const SaisiePaiement& s, const MontantsPaiement& m, bool credit, bool avecClient,
                                const QString& nomClient)
{
    const ReglesPaiement::Reglages& r = ReglesPaiement::encaissementCaisse;
    for (const QString* champ : {&s.montantPaye, &s.mobile, &s.carte, &s.remiseMontant})
        if (ReglesPaiement::erreurChamp(*champ, r)) return QStringLiteral("Corrigez les montants signalés en rouge.");
    if (!credit && ReglesPaiement::erreurChamp(s.versCompte, r))
        return QStringLiteral("Corrigez les montants signalés en rouge.");
    if (!credit && m.montantPaye < m.netARegler)
        return QStringLiteral("Montant insuffisant. Saisissez au moins %1.").arg(Formatters::montant(m.netARegler));
    if (credit && m.montantPaye >= m.netARegler)
        return QStringLiteral("En mode Crédit, l'avance doit être inférieure au total. "
                              "Utilisez Comptant pour un paiement complet.");
    if (const std::optional<QString> refus = ReglesPaiement::refusRepartition(m)) return refus;
    if (!credit && Montant(m.versCompteVal) > Montant(m.vousLuiDevez) + unCentime)
        return QStringLiteral("Le montant mis en compte dépasse le trop-perçu (%1).")
            .arg(Formatters::montant(m.vousLuiDevez));
    if (credit && !avecClient && nomAnonyme(nomClient))
        return QStringLiteral("Saisir un nom de client pour une vente à crédit");
    return std::nullopt;
}

} // namespace ReglesCaisseEncaissement
