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

QDateTime CaisseArretData::debutPeriode(const ValeurTexte& dernierArret)
{
    if (dernierArret)
        if (const auto moment = LectureLigne::lireDateHeure(*dernierArret)) return *moment;
    return QDate(2000, 1, 1).startOfDay();
}
