#include "screens/vente/etat_encaissement.h"

#include "core/utils/formatters.h"
#include "services/jeton_operation.h"

bool EtatEncaissement::commencer()
{
    if (phase_ != Phase::saisie) return false;
    if (jeton_.isEmpty()) jeton_ = JetonOperation::nouveau();
    reprise_ = false;
    phase_ = Phase::enregistrement;
    return true;
}

bool EtatEncaissement::reessayer()
{
    if (phase_ != Phase::issueInconnue) return false;
    reprise_ = true;
    phase_ = Phase::enregistrement;
    return true;
}

void EtatEncaissement::enregistree()
{
    if (phase_ != Phase::enregistrement) return;
    jeton_.clear();
    carteApprouvee_.reset();
    reprise_ = false;
}

void EtatEncaissement::refusee()
{
    if (phase_ != Phase::enregistrement) return;
    versSaisie();
}

void EtatEncaissement::echouee()
{
    if (phase_ != Phase::enregistrement) return;
    if (reprise_) phase_ = Phase::issueInconnue;
    else versSaisie();
}

void EtatEncaissement::inconnue()
{
    if (phase_ == Phase::enregistrement) phase_ = Phase::issueInconnue;
}

bool EtatEncaissement::terminer()
{
    if (phase_ == Phase::issueInconnue) return false;
    if (phase_ == Phase::enregistrement) versSaisie();
    return true;
}

bool EtatEncaissement::abandonner()
{
    if (phase_ == Phase::enregistrement) return false;
    jeton_.clear();
    carteApprouvee_.reset();
    versSaisie();
    return true;
}

void EtatEncaissement::approuverCarte(double montant)
{
    if (phase_ == Phase::enregistrement) carteApprouvee_ = montant;
}

std::optional<QString> EtatEncaissement::refusRemplacement() const
{
    if (phase_ != Phase::saisie) return QStringLiteral("Un encaissement est en cours : attendez son issue.");
    if (carteApprouvee_)
        return QStringLiteral("Un paiement carte de %1 approuvé par le TPE attend son enregistrement : encaissez ce "
                              "panier, ou confirmez son annulation sur le TPE.")
            .arg(Formatters::montant(*carteApprouvee_));
    return std::nullopt;
}

void EtatEncaissement::versSaisie()
{
    phase_ = Phase::saisie;
    reprise_ = false;
    retourSaisie();
}
