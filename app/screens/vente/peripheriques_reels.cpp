/*
 * Adapters that plug the sale screens' display, scale, drawer and terminal interfaces into
 * PeripheriquesCaisse: each override forwards its call there and keeps no state of its own, and
 * one factory function hands out the four together.
 */
#include "screens/vente/peripheriques_reels.h"

#include "services/peripheriques/peripheriques_caisse.h"

namespace {

class AfficheurReel final : public AfficheurVente {
public:
    // The frame goes out in the background; the screen does not wait for the port.
    std::optional<QString> envoyerAfficheur(const QString& ligne1, const QString& ligne2, bool centrer,
                                            std::optional<double> montant) override
    {
        // The interface has a single centring flag, so it is passed twice: both lines are centred
        // or neither is.
        PeripheriquesCaisse::envoyerAfficheur(ligne1, ligne2, centrer, centrer, montant);
        // None is answered at once, so a port that fails later is not reported here.
        return std::nullopt;
    }
};

class BalanceReelle final : public BalanceVente {
public:
    PeseeBalance lireBalance() override { return PeripheriquesCaisse::lireBalance(); }
};

class TiroirReel final : public TiroirVente {
public:
    std::optional<QString> ouvrirTiroir() override { return PeripheriquesCaisse::ouvrirTiroir(); }
};

class TpeReel final : public TpeVente {
public:
    ResultatTpe envoyerMontantTpe(double montant) override { return PeripheriquesCaisse::envoyerMontantTpe(montant); }
};

} // namespace

PeripheriquesVente peripheriquesReels()
{
    return {std::make_shared<AfficheurReel>(), std::make_shared<BalanceReelle>(), std::make_shared<TiroirReel>(),
            std::make_shared<TpeReel>()};
}
