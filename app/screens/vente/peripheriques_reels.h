#pragma once

#include "screens/vente/peripheriques_vente.h"

#include <memory>

// The till's devices handed to the sale and cash screens.
struct PeripheriquesVente {
    std::shared_ptr<AfficheurVente> afficheur;
    std::shared_ptr<BalanceVente> balance;
    std::shared_ptr<TiroirVente> tiroir;
    std::shared_ptr<TpeVente> tpe;
};

// The real devices: each call reads the printer settings of the process at that moment, so a
// change in the settings applies to the next call without rebuilding the screen.
PeripheriquesVente peripheriquesReels();
