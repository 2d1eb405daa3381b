/*
 * Reads the typed payment fields, derives the amounts of a payment from them and judges the
 * result. calculer() runs first: it turns the texts into a MontantsPaiement, each step using the
 * amounts set before it. modeApresSaisie() and refusMontants() then work on that result without
 * reading the amounts again. Nothing is kept between calls; the differences between screens come
 * in through Reglages.
 */
#include "screens/vente/montants_paiement.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"
#include "services/vente/ecriture_folio.h"

#include <algorithm>
#include <cmath>

namespace {

// The upper bound is raised to 0 first because std::clamp is undefined when its bounds are
// reversed; with a negative total the result is therefore 0.
double borne(double valeur, double haut) { return std::clamp(valeur, 0.0, std::max(0.0, haut)); }

} // namespace

namespace ReglesPaiement {

std::optional<double> lireChamp(const QString& texte, const Reglages& reglages)
{
    const MontantLu lu = lireMontant(texte);
    if (lu.estVide()) return 0.0;
    if (lu.estInvalide() || (reglages.negatifRefuse && lu.valeur < 0)) return std::nullopt;
    return lu.valeur;
}

double valeurChamp(const QString& texte, const Reglages& reglages)
{
    return lireChamp(texte, reglages).value_or(0.0);
}

std::optional<QString> erreurChamp(const QString& texte, const Reglages& reglages)
{
    const MontantLu lu = lireMontant(texte);
    if (lu.estInvalide()) return QStringLiteral("Montant invalide");
    // Must refuse the same texts as lireChamp(), otherwise a field would count as 0 without
    // showing an error.
    if (reglages.negatifRefuse && lu.estNombre() && lu.valeur < 0) return QStringLiteral("Montant négatif");
    return std::nullopt;
}

QString textePourcent(double pourcent)
{
    // Written as a negation so that NaN gives an empty text too.
    if (!(pourcent > 0)) return {};
    const double arrondi = std::round(pourcent * 100) / 100;
    // 10 gives "10", 12.5 gives "12.50" and 33.333 gives "33.33". A tiny value such as 0.004
    // passes the first test, rounds to 0 and gives "0".
    if (arrondi == std::floor(arrondi)) return QString::number(qint64(arrondi));
    return QString::number(arrondi, 'f', 2);
}

QString pourcentVersMontant(const QString& pourcent, double total, const Reglages& reglages)
{
    // Bounded before rounding: 150 % of 2000 gives 2000, and 12.5 % of 999 is 124.875, written
    // "125".
    const double montant = borne(valeurChamp(pourcent, reglages) * total / 100, total);
    if (!(montant > 0)) return reglages.remiseNulleEcrite ? QStringLiteral("0") : QString();
    return QString::number(qint64(std::llround(montant)));
}

QString montantVersPourcent(const QString& montant, double total, const Reglages& reglages)
{
    return textePourcent(total > 0 ? valeurChamp(montant, reglages) / total * 100 : 0.0);
}

std::optional<QString> modeApresSaisie(const QString& texteMontantPaye, const MontantsPaiement& m,
                                       const QString& modePaiement, const Reglages& reglages)
{
    if (!(m.netARegler > 0)) return std::nullopt;
    const bool credit = modePaiement == QStringLiteral("credit");
    const bool saisi = reglages.champVideBascule || !texteMontantPaye.trimmed().isEmpty();
    // With a net of 5000, 3000 paid in cash switches to credit, and 5000 paid in credit switches
    // back to cash. Any mode other than "credit" is treated as cash here.
    if (!credit && saisi && m.montantPaye < m.netARegler) return QStringLiteral("credit");
    if (credit && m.montantPaye >= m.netARegler) return QStringLiteral("cash");
    return std::nullopt;
}

std::optional<QString> refusRepartition(const MontantsPaiement& m)
{
    if (m.montantPaye > 0 && Montant(m.mobileVal) + Montant(m.carteVal) > Montant(m.montantPaye) + unCentime)
        return QStringLiteral("La répartition Mobile + Carte dépasse le montant reçu (%1).")
            .arg(Formatters::montant(m.montantPaye));
    return std::nullopt;
}

std::optional<RefusMontants> refusMontants(const MontantsPaiement& m, bool credit)
{
    if (!credit && m.montantPaye < m.netARegler) return RefusMontants::insuffisant;
    // A net of 0 also ends here in credit mode, since 0 paid already covers it. Past this test,
    // cash covers the net and credit falls short of it.
    if (credit && m.montantPaye >= m.netARegler) return RefusMontants::avanceComplete;
    if (refusRepartition(m)) return RefusMontants::repartition;
    // Nothing is kept in credit mode (calculer), so the check holds for both modes.
    if (Montant(m.versCompteVal) > Montant(m.vousLuiDevez) + unCentime) return RefusMontants::misDeCoteExcessif;
    return std::nullopt;
}

} // namespace ReglesPaiement

MontantsPaiement MontantsPaiement::calculer(double total, std::optional<double> soldeClient, const SaisiePaiement& s,
                                            const OptionsMontants& o, const ReglesPaiement::Reglages& r)
{
    const auto lire = [&r](const QString& texte) { return ReglesPaiement::valeurChamp(texte, r); };
    const bool toutCompte = r.partsMasqueesComptees;
    MontantsPaiement m;
    m.total = total;
    if (o.remiseActivee || toutCompte) {
        const std::optional<double> remise = ReglesPaiement::lireChamp(s.remiseMontant, r);
        // Set just when the discount counts; an unreadable text in a discount that is left out
        // raises no flag.
        m.remiseInvalide = !remise.has_value();
        m.remise = borne(remise.value_or(0.0), total);
    }
    m.totalApresRemise = borne(total - m.remise, total);
    // A negative balance is credit: -2500 makes 2500 available. A positive balance is not added to
    // the net.
    m.soldeDisponible = soldeClient && *soldeClient < 0 ? -*soldeClient : 0.0;
    m.soldeUtilise = o.utiliserSolde ? borne(m.soldeDisponible, m.totalApresRemise) : 0.0;
    // With a total of 10000, a discount of 1000 and 2500 of credit used, the net is 9000 - 2500 =
    // 6500.
    m.netARegler = borne(m.totalApresRemise - m.soldeUtilise, m.totalApresRemise);
    m.montantPaye = lire(s.montantPaye);
    const bool paye = m.montantPaye > 0;
    m.mobileVal = toutCompte || (paye && o.mobileActif) ? lire(s.mobile) : 0.0;
    m.carteVal = toutCompte || (paye && o.carteActif) ? lire(s.carte) : 0.0;
    // Credit mode wins over toutCompte, unlike for the mobile and card shares above.
    m.versCompteVal = !o.credit && (toutCompte || paye) ? lire(s.versCompte) : 0.0;
    // Held at 0 when the shares exceed the amount paid; refusRepartition() compares the shares
    // themselves, so this floor does not hide the excess.
    m.especesVal = std::max(0.0, m.montantPaye - m.mobileVal - m.carteVal);
    // At most one of the overpayment and the remainder is above 0: 7000 paid on a net of 6500
    // gives 500 over and nothing left to pay.
    m.vousLuiDevez = std::max(0.0, m.montantPaye - m.netARegler);
    m.montantRendu = EcritureFolio::rendu(m.montantPaye, m.netARegler, m.versCompteVal);
    m.resteAPayer = std::max(0.0, m.netARegler - m.montantPaye);
    return m;
}
