/*
 * Derives the totals of a cash desk closing from its gathered figures, and reads the dates that
 * bound its period. The cash in feeds the expected cash, which in turn feeds the total over all
 * means, so a change to the first sum reaches all three results.
 */
#include "models/caisse_arret_data.h"

#include "models/attendu_caisse.h"
#include "models/lecture_ligne.h"

// The order of operations of `especesSysteme` shows in the last digits of the stored closing.

double CaisseArretData::especesSysteme() const
{
    return ventesEspeces + versementsEspeces + avoirsCrees + versCompteClient;
}

double CaisseArretData::netEspeces() const
{
    return AttenduCaisse::especes(especesSysteme(), depensesCaisse, avoirsPayesEspeces, retoursProduitsEspeces);
}

double CaisseArretData::netSystemeGlobal() const
{
    return AttenduCaisse::global(netEspeces(), totalMobile, avoirsPayesMobile, totalCarte, avoirsPayesCarte);
}

std::optional<QDateTime> CaisseArretData::lireArret(const ValeurTexte& dernierArret)
{
    if (!dernierArret) return std::nullopt;
    return LectureLigne::lireDateHeure(*dernierArret);
}

std::optional<QDateTime> CaisseArretData::debutConnu(const std::optional<QDateTime>& moment)
{
    // Presence is tested first because the later tests dereference the optional. A start on
    // 2009-12-31 gives none, while 2010-01-01 is kept.
    if (!moment || !moment->isValid() || moment->date().year() < 2010) return std::nullopt;
    return moment;
}
