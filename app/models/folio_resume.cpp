/*
 * Reads a closed sale from a row and works out what the client still owes on it.
 */
#include "models/folio_resume.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

FolioResume FolioResume::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    FolioResume f;
    f.id = l.identifiant(QStringLiteral("id"), QStringLiteral("la vente"));
    f.montant_total = l.decimal(QStringLiteral("montant_total"));
    f.montant_paye = l.decimal(QStringLiteral("montant_paye"));
    f.created_at = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
    return f;
}

double FolioResume::resteAPayer() const
{
    // An overpayment is not carried as a negative: 10000 with 7500 paid leaves 2500, and with
    // 12000 paid leaves 0.
    const double reste = montant_total - montant_paye;
    return reste > 0 ? reste : 0.0;
}
