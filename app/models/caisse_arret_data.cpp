#include "models/caisse_arret_data.h"

#include "models/lecture_ligne.h"

// Each formula keeps its order of operations: the last digits of the results depend on it,
// and the expected cash of the stored closing must match `netEspeces` to the last digit.

double CaisseArretData::especesSysteme() const
{
    return ventesEspeces + versementsEspeces + avoirsCrees + versCompteClient;
}

double CaisseArretData::netEspeces() const
{
    return especesSysteme() - depensesCaisse - avoirsPayesEspeces - retoursProduitsEspeces;
}

double CaisseArretData::netSystemeGlobal() const
{
    return netEspeces() + (totalMobile - avoirsPayesMobile) + (totalCarte - avoirsPayesCarte);
}

QDateTime CaisseArretData::debutPeriode(const ValeurTexte& dernierArret)
{
    if (dernierArret)
        if (const auto moment = LectureLigne::lireDateHeure(*dernierArret)) return *moment;
    return QDate(2000, 1, 1).startOfDay();
}
