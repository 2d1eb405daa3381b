/*
 * Fills one ticket record from either of two sources. A stored closing brings its own expected
 * amounts and gaps; for a closing being recorded, the gaps are worked out here from the counted
 * amounts with the same `AttenduCaisse` rules. Both functions must set the same fields, since one
 * left out would print its default, zero or empty.
 */
#include "models/arret_caisse_ticket_data.h"

#include "core/utils/formatters.h"
#include "models/attendu_caisse.h"

ArretCaisseTicketData arretCaisseTicketDataFromHistorique(const ArretHistorique& h)
{
    ArretCaisseTicketData d;
    d.dateArret = h.created_at;
    d.periodeDebut = h.periode_debut;
    d.periodeFin = h.periode_fin;
    d.nbTransactions = h.nb_transactions;
    d.agent = h.agent_nom.value_or(QString());
    d.notes = h.notes;
    d.ventesTousMoyens = h.ventes_tous_moyens;
    d.versementsTousMoyens = h.versements_tous_moyens;
    d.avoirsCrees = h.avoirs_crees;
    d.versCompteClient = h.vers_compte_client;
    d.sysEspeces = h.sys_especes;
    d.avoirsPayesEspeces = h.avoirs_payes_especes;
    d.depensesCaisse = h.depenses_caisse;
    d.retoursProduitsEspeces = h.retours_produits_especes;
    d.netEspeces = h.especesAttendues();
    d.sysMobile = h.sys_mobile;
    d.sysCarte = h.sys_carte;
    d.cntEspeces = h.cntEspeces;
    d.cntMobile = h.cntMobile;
    d.cntCarte = h.cntCarte;
    d.ecartEspeces = h.ecartEspeces();
    d.ecartMobile = h.ecartMobile();
    d.ecartCarte = h.ecartCarte();
    d.netSystemeGlobal = h.netSystemeGlobal();
    d.cntTotal = h.cntEspeces + h.cntMobile + h.cntCarte;
    d.ecartGlobal = h.ecartGlobal();
    return d;
}

ArretCaisseTicketData arretCaisseTicketDataFromSaisie(const CaisseArretData& f, double cntEspeces, double cntMobile,
                                                      double cntCarte, const QString& notes, const QString& agent,
                                                      const QDateTime& moment)
{
    ArretCaisseTicketData d;
    d.dateArret = moment;
    d.periodeDebut = f.periodeDebut;
    // The closing's time is also the end of its period.
    d.periodeFin = moment;
    d.nbTransactions = f.nbTransactions;
    d.agent = agent;
    d.notes = notes;
    d.ventesTousMoyens = f.totalVentes;
    d.versementsTousMoyens = f.totalVersements;
    d.avoirsCrees = f.avoirsCrees;
    d.versCompteClient = f.versCompteClient;
    d.sysEspeces = f.especesSysteme();
    d.avoirsPayesEspeces = f.avoirsPayesEspeces;
    d.depensesCaisse = f.depensesCaisse;
    d.retoursProduitsEspeces = f.retoursProduitsEspeces;
    d.netEspeces = f.netEspeces();
    d.sysMobile = f.totalMobile;
    d.sysCarte = f.totalCarte;
    d.cntEspeces = cntEspeces;
    d.cntMobile = cntMobile;
    d.cntCarte = cntCarte;
    d.ecartEspeces = cntEspeces - d.netEspeces;
    // The gap is taken from the net amount while `sysMobile` stays gross: 50 000 recorded, 5 000
    // of credit notes paid and 45 000 counted give a gap of 0.
    d.ecartMobile = cntMobile - AttenduCaisse::autreMoyen(f.totalMobile, f.avoirsPayesMobile);
    d.ecartCarte = cntCarte - AttenduCaisse::autreMoyen(f.totalCarte, f.avoirsPayesCarte);
    d.netSystemeGlobal = f.netSystemeGlobal();
    d.cntTotal = cntEspeces + cntMobile + cntCarte;
    // Counts summed first, then the expected total taken off, in the order
    // `ArretHistorique::ecartGlobal` uses, so that both records agree to the last digit.
    d.ecartGlobal = d.cntTotal - d.netSystemeGlobal;
    return d;
}

double ArretCaisseTicketData::totalEntree() const
{
    // Presence is tested, not value: a stored 0 counts as known. With only one of the two known,
    // the whole sum gives way to the system totals, and credit notes and deposits are not added.
    if (ventesTousMoyens && versementsTousMoyens)
        return *ventesTousMoyens + *versementsTousMoyens + avoirsCrees + versCompteClient;
    return sysEspeces + sysMobile + sysCarte;
}

QString texteDebutPeriode(const std::optional<QDateTime>& debut)
{
    return debut ? Formatters::dateHeure(*debut) : QStringLiteral("depuis l'ouverture");
}
