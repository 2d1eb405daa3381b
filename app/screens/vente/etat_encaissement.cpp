/*
 * Works out the phase of one checkout from the attempt it wraps plus a flag for the time between
 * recording and the end of the receipt. A screen calls commencer(), reports one outcome, then
 * calls terminer(); an unknown outcome goes through reessayer() or abandonner() instead.
 * versSaisie() is the shared way back to input.
 */
#include "screens/vente/etat_encaissement.h"

#include "core/utils/formatters.h"

EtatEncaissement::Phase EtatEncaissement::phase() const
{
    // Tested before the attempt's own state, so the phase holds at enregistrement after reussir(),
    // whatever state that leaves.
    if (enregistreeNonTerminee_) return Phase::enregistrement;
    switch (tentative_.etat()) {
    case TentativeEcriture::Etat::Saisie: return Phase::saisie;
    case TentativeEcriture::Etat::Enregistrement: return Phase::enregistrement;
    case TentativeEcriture::Etat::IssueInconnue: return Phase::issueInconnue;
    }
    return Phase::saisie;
}

bool EtatEncaissement::commencer()
{
    if (!enSaisie()) return false;
    // One signature for the whole checkout: the token changes only once recorded or abandoned.
    tentative_.commencer({});
    reprise_ = false;
    return true;
}

bool EtatEncaissement::reessayer()
{
    if (!issueInconnue()) return false;
    tentative_.commencer({});
    reprise_ = true;
    return true;
}

void EtatEncaissement::enregistree()
{
    if (!enEnregistrement() || enregistreeNonTerminee_) return;
    tentative_.reussir();
    enregistreeNonTerminee_ = true;
    carteApprouvee_.reset();
    // Cleared so that an echouee() during the receipt returns to saisie instead of marking a
    // recorded sale as unknown.
    reprise_ = false;
}

void EtatEncaissement::refusee()
{
    if (!enEnregistrement()) return;
    versSaisie();
}

void EtatEncaissement::echouee()
{
    if (!enEnregistrement()) return;
    if (reprise_) tentative_.issueInconnue();
    else versSaisie();
}

void EtatEncaissement::inconnue()
{
    // The phase alone is not enough: it also reads enregistrement once the sale is recorded.
    if (enEnregistrement() && !enregistreeNonTerminee_) tentative_.issueInconnue();
}

bool EtatEncaissement::terminer()
{
    if (issueInconnue()) return false;
    if (enEnregistrement()) versSaisie();
    return true;
}

bool EtatEncaissement::abandonner()
{
    if (enEnregistrement()) return false;
    tentative_.abandonner();
    carteApprouvee_.reset();
    versSaisie();
    return true;
}

void EtatEncaissement::approuverCarte(double montant)
{
    if (enEnregistrement()) carteApprouvee_ = montant;
}

std::optional<QString> EtatEncaissement::refusRemplacement() const
{
    if (!enSaisie()) return QStringLiteral("Un encaissement est en cours : attendez son issue.");
    if (carteApprouvee_)
        return QStringLiteral("Un paiement carte de %1 approuvé par le TPE attend son enregistrement : encaissez ce "
                              "panier, ou confirmez son annulation sur le TPE.")
            .arg(Formatters::montant(*carteApprouvee_));
    return std::nullopt;
}

// Back to input: nothing of the attempt was recorded (the token stays for the next one), or
// what was recorded is over (the token already spent).
void EtatEncaissement::versSaisie()
{
    // Must read the flag before it is cleared below. The card approval is left alone, so it
    // outlives a refused attempt and refusRemplacement() still blocks on it.
    if (!enregistreeNonTerminee_) tentative_.refuser();
    enregistreeNonTerminee_ = false;
    reprise_ = false;
    retourSaisie();
}
