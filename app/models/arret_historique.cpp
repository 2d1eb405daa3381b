#include "models/arret_historique.h"

// Each formula keeps its order of operations: the last digits of the results depend on it.

double ArretHistorique::especesAttendues() const
{
    return sys_especes - depenses_caisse - avoirs_payes_especes - retours_produits_especes;
}

double ArretHistorique::ecartEspeces() const
{
    return cntEspeces - especesAttendues();
}

double ArretHistorique::ecartMobile() const
{
    return cntMobile - (sys_mobile - avoirs_payes_mobile);
}

double ArretHistorique::ecartCarte() const
{
    return cntCarte - (sys_carte - avoirs_payes_carte);
}

double ArretHistorique::netSystemeGlobal() const
{
    return especesAttendues() + (sys_mobile - avoirs_payes_mobile) + (sys_carte - avoirs_payes_carte);
}

double ArretHistorique::ecartGlobal() const
{
    return (cntEspeces + cntMobile + cntCarte) - netSystemeGlobal();
}

ArretHistorique ArretHistorique::copyWith(const QString& notes, double cntEspeces, double cntMobile,
                                          double cntCarte) const
{
    ArretHistorique copie = *this;
    copie.notes = notes;
    copie.cntEspeces = cntEspeces;
    copie.cntMobile = cntMobile;
    copie.cntCarte = cntCarte;
    return copie;
}
