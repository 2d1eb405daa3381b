#pragma once

#include "models/config_cave.h"
#include "models/stock_inventaire.h"

#include <QList>

#include <functional>
#include <optional>

// What one card of the inventories tab shows: a count of one stock, or the shop and
// warehouse members of a combined count (shop first).
struct EntreeInventaire {
    StockInventaire inventaire;             // the single count, or the shop member
    std::optional<StockInventaire> magasin; // the warehouse member of a combined count

    bool combine() const { return magasin.has_value(); }
    bool enCours() const { return inventaire.estEnCours() || (magasin && magasin->estEnCours()); }
    int nbSaisies() const;
    int nbLignes() const;
};

// The commands a card and the tab reach, given by the stock screen.
struct ActionsInventaire {
    std::function<void()> creer;
    std::function<void(const StockInventaire&)> saisir;
    std::function<void(const StockInventaire&)> cloturer;
    std::function<void(const StockInventaire&)> annuler;
    // Reads the shop settings for the reports (on a worker thread).
    std::function<ConfigCave()> lireConfig;
};

namespace entrees_inventaire {

// The loaded counts as cards, in their order: two members of one group make one entry, at
// the place of the member met first, wherever the other stands; a member whose partner is
// not loaded stands alone.
QList<EntreeInventaire> entrees(const QList<StockInventaire>& inventaires);

// Whether "Nouvel inventaire" gives way to the "Inventaire en cours" badge: the shop busy
// when the warehouse is not used, both stocks busy when it is.
bool creationBloquee(const QList<StockInventaire>& inventaires, bool magasinActif);

} // namespace entrees_inventaire
