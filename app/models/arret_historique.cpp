/*
 * Works out a stored closing's expected amounts and gaps from its fields at each call and keeps no
 * result. A copy with corrected counts therefore gives new gaps at once, against unchanged
 * expected amounts.
 */
#include "models/arret_historique.h"

#include "models/attendu_caisse.h"

// The expected figures are `AttenduCaisse`'s, as when the closing was made.

double ArretHistorique::especesAttendues() const
{
    return AttenduCaisse::especes(sys_especes, depenses_caisse, avoirs_payes_especes, retours_produits_especes);
}

double ArretHistorique::ecartEspeces() const
{
    return cntEspeces - especesAttendues();
}

double ArretHistorique::ecartMobile() const
{
    return cntMobile - AttenduCaisse::autreMoyen(sys_mobile, avoirs_payes_mobile);
}

double ArretHistorique::ecartCarte() const
{
    return cntCarte - AttenduCaisse::autreMoyen(sys_carte, avoirs_payes_carte);
}

double ArretHistorique::netSystemeGlobal() const
{
    return AttenduCaisse::global(especesAttendues(), sys_mobile, avoirs_payes_mobile, sys_carte, avoirs_payes_carte);
}

double ArretHistorique::ecartGlobal() const
{
    // For 85 000 in cash and 20 000 in mobile money expected, 84 000 and 20 000 counted give -1
    // 000: a shortage is negative.
    return (cntEspeces + cntMobile + cntCarte) - netSystemeGlobal();
}

ArretHistorique ArretHistorique::copyWith(const QString& notes, double cntEspeces, double cntMobile,
                                          double cntCarte) const
{
    // Copied whole first, so that the id, the period and the system figures stay those of the
    // original.
    ArretHistorique copie = *this;
    copie.notes = notes;
    copie.cntEspeces = cntEspeces;
    copie.cntMobile = cntMobile;
    copie.cntCarte = cntCarte;
    return copie;
}
