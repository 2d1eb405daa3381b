#include "screens/vente/montants_paiement.h"

#include "core/utils/montant_formatter.h"

#include <algorithm>
#include <cmath>

namespace ReglesPaiement {

double lireChamp(const QString& texte)
{
    const MontantLu lu = lireMontant(texte);
    return lu.estNombre() ? lu.valeur : 0.0;
}

QString texteDecimal(double valeur)
{
    if (std::abs(valeur - std::round(valeur)) < 1e-9) return QString::number(std::llround(valeur));
    return QString::number(valeur, 'f', 2);
}

QString pourcentVersMontant(const QString& pourcent, double total)
{
    const double pct = lireChamp(pourcent);
    const double montant = std::clamp(total * pct / 100.0, 0.0, std::max(total, 0.0));
    return montant > 0 ? QString::number(std::llround(montant)) : QString();
}

QString montantVersPourcent(const QString& montant, double total)
{
    const double pct = total > 0 ? lireChamp(montant) / total * 100.0 : 0.0;
    return pct > 0 ? texteDecimal(pct) : QString();
}

std::optional<QString> modeApresSaisie(const QString& texteMontantPaye, double montantPaye, double netARegler,
                                       const QString& modePaiement)
{
    if (netARegler <= 0) return std::nullopt;
    const bool credit = modePaiement == QStringLiteral("credit");
    if (!texteMontantPaye.trimmed().isEmpty() && montantPaye < netARegler && !credit)
        return QStringLiteral("credit");
    if (montantPaye >= netARegler && credit) return QStringLiteral("cash");
    return std::nullopt;
}

} // namespace ReglesPaiement

MontantsPaiement MontantsPaiement::calculer(double totalBoisson, std::optional<double> soldeClient,
                                            const SaisiePaiement& s, const OptionsMontants& o)
{
    using ReglesPaiement::lireChamp;
    MontantsPaiement m;
    m.totalBoisson = totalBoisson;
    if (o.remiseActivee) {
        const MontantLu remise = lireMontant(s.remiseMontant);
        m.remiseInvalide = remise.estInvalide();
        m.remiseMontant = remise.estNombre() ? std::clamp(remise.valeur, 0.0, std::max(totalBoisson, 0.0)) : 0.0;
    }
    m.totalRegler = std::max(0.0, totalBoisson - m.remiseMontant);
    if (soldeClient && *soldeClient < 0) m.creditCompteDisponible = std::clamp(-*soldeClient, 0.0, m.totalRegler);
    m.netARegler = std::max(0.0, m.totalRegler - m.creditCompteDisponible);
    m.montantPaye = lireChamp(s.montantPaye);
    const bool paye = m.montantPaye > 0;
    m.mobileVal = paye && o.mobileActif ? lireChamp(s.mobile) : 0.0;
    m.carteVal = paye && o.carteActif ? lireChamp(s.carte) : 0.0;
    m.especesVal = std::max(0.0, m.montantPaye - m.mobileVal - m.carteVal);
    m.vousLuiDevez = std::max(0.0, m.montantPaye - m.netARegler);
    m.versCompteVal = paye && !o.credit ? lireChamp(s.versCompte) : 0.0;
    m.montantRendu = std::max(0.0, m.vousLuiDevez - m.versCompteVal);
    m.resteAPayer = std::max(0.0, m.netARegler - m.montantPaye);
    return m;
}
