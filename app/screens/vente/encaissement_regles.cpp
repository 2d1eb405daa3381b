/*
 * Turns the typed payment fields into amounts and decides whether a collection can go ahead. The
 * amounts come from a tolerant reading in which bad text counts as 0, so verifier() goes back to
 * the raw texts before it compares any amounts. The other functions keep the percent and FCFA
 * discount fields in step and pick the payment mode that fits the amount received. Nothing here
 * holds state: each result depends on the arguments alone.
 */
#include "screens/vente/encaissement_regles.h"

#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"

#include <algorithm>
#include <cmath>

namespace {

// A negative upper bound is raised to 0, since std::clamp is undefined when its low bound exceeds
// the high one.
double borne(double valeur, double haut) { return std::clamp(valeur, 0.0, std::max(0.0, haut)); }

double valeurOuZero(const QString& texte) { return EncaissementRegles::lireChamp(texte).value_or(0.0); }

} // namespace

// Each amount builds on those before it, so the order matters. Total 10000, discount 1000, balance
// -2000 in use: 9000 after discount, net 7000. With 10000 received, of which 4000 mobile, and 1000
// put aside: 3000 is owed back, 2000 is returned and the cash part is 6000.
MontantsEncaissement MontantsEncaissement::calculer(double total, std::optional<double> soldeClient,
                                                     const SaisieEncaissement& s)
{
    MontantsEncaissement m;
    m.total = total;
    m.remise = borne(valeurOuZero(s.remiseFcfa), total);
    m.totalApresRemise = borne(total - m.remise, total);
    // A balance of -2000 gives 2000 available; a positive balance or no account gives 0.
    m.soldeDisponible = soldeClient && *soldeClient < 0 ? -*soldeClient : 0.0;
    m.soldeUtilise = s.utiliserSolde ? borne(m.soldeDisponible, m.totalApresRemise) : 0.0;
    m.netARegler = borne(m.totalApresRemise - m.soldeUtilise, m.totalApresRemise);
    m.montantPaye = valeurOuZero(s.montantRecu);
    m.mobileVal = valeurOuZero(s.mobile);
    m.carteVal = valeurOuZero(s.carte);
    m.versCompteVal = s.modePaiement == QStringLiteral("credit") ? 0.0 : valeurOuZero(s.versCompte);
    m.resteAPayer = std::max(0.0, m.netARegler - m.montantPaye);
    m.vousLuiDevez = std::max(0.0, m.montantPaye - m.netARegler);
    // Held at 0 when more is put aside than is owed; verifier() refuses that case by comparing the
    // two amounts itself.
    m.montantRendu = std::max(0.0, m.vousLuiDevez - m.versCompteVal);
    m.especesVal = std::max(0.0, m.montantPaye - m.mobileVal - m.carteVal);
    return m;
}

namespace EncaissementRegles {

std::optional<double> lireChamp(const QString& texte)
{
    const MontantLu lu = lireMontant(texte);
    if (lu.estVide()) return 0.0;
    if (lu.estInvalide() || lu.valeur < 0) return std::nullopt;
    return lu.valeur;
}

std::optional<QString> erreurChamp(const QString& texte)
{
    const MontantLu lu = lireMontant(texte);
    if (lu.estInvalide()) return QStringLiteral("Montant invalide");
    if (lu.estNombre() && lu.valeur < 0) return QStringLiteral("Montant négatif");
    return std::nullopt;
}

QString pourcentDepuisFcfa(const QString& fcfa, double total)
{
    // The test on `total` avoids a division by zero.
    const double pct = total > 0 ? valeurOuZero(fcfa) / total * 100 : 0.0;
    if (!(pct > 0)) return {};
    // 1000 on 3000 is 33.333…, shown as "33.33"; 1500 on 3000 shows "50", and 12.5 shows "12.50".
    const double arrondi = std::round(pct * 100) / 100;
    if (arrondi == std::floor(arrondi)) return QString::number(qint64(arrondi));
    return QString::number(arrondi, 'f', 2);
}

QString fcfaDepuisPourcent(const QString& pourcent, double total)
{
    // 33.33 on 3000 makes 999.9, rounded to "1000"; a percentage above 100 gives the whole total.
    const double montant = borne(valeurOuZero(pourcent) * total / 100, total);
    if (!(montant > 0)) return QStringLiteral("0");
    return QString::number(qint64(std::llround(montant)));
}

std::optional<QString> modeApresSaisie(const MontantsEncaissement& m, const QString& modePaiement)
{
    // With nothing left to pay, the mode stays as chosen.
    if (!(m.netARegler > 0)) return std::nullopt;
    if (modePaiement == QStringLiteral("cash") && m.montantPaye < m.netARegler) return QStringLiteral("credit");
    if (modePaiement == QStringLiteral("credit") && m.montantPaye >= m.netARegler) return QStringLiteral("cash");
    return std::nullopt;
}

bool nomAnonyme(const QString& nom)
{
    const QString n = nom.trimmed();
    return n.isEmpty() || n.compare(QStringLiteral("client de passage"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> verifier(const SaisieEncaissement& s, const MontantsEncaissement& m, bool avecClient,
                                const QString& nomClient)
{
    const bool credit = s.modePaiement == QStringLiteral("credit");
    // Must come before the comparisons below, which would otherwise take an unreadable field for
    // 0.
    for (const QString* champ : {&s.montantRecu, &s.mobile, &s.carte, &s.remiseFcfa})
        if (erreurChamp(*champ)) return QStringLiteral("Corrigez les montants signalés en rouge.");
    // In credit mode calculer() ignores this field, so its text cannot block the sale.
    if (!credit && erreurChamp(s.versCompte)) return QStringLiteral("Corrigez les montants signalés en rouge.");
    if (!credit && m.montantPaye < m.netARegler)
        return QStringLiteral("Montant insuffisant. Saisissez au moins %1.").arg(Formatters::montant(m.netARegler));
    if (credit && m.montantPaye >= m.netARegler)
        return QStringLiteral("En mode Crédit, l'avance doit être inférieure au total. "
                              "Utilisez Comptant pour un paiement complet.");
    // The 0.01 margin absorbs floating-point error in the sum; 5000.005 against 5000 passes.
    if (m.montantPaye > 0 && m.mobileVal + m.carteVal > m.montantPaye + 0.01)
        return QStringLiteral("La répartition Mobile + Carte dépasse le montant reçu (%1).")
            .arg(Formatters::montant(m.montantPaye));
    if (!credit && m.versCompteVal > m.vousLuiDevez + 0.01)
        return QStringLiteral("Le montant mis en compte dépasse le trop-perçu (%1).")
            .arg(Formatters::montant(m.vousLuiDevez));
    if (credit && !avecClient && nomAnonyme(nomClient))
        return QStringLiteral("Saisir un nom de client pour une vente à crédit");
    return std::nullopt;
}

} // namespace EncaissementRegles
