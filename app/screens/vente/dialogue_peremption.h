#pragma once

#include <functional>

class QWidget;
struct StockProduit;

// The "Produit périmé" question, window-modal without a nested loop: `reponse` runs once,
// true for "Ajouter quand même", false for "Annuler" or a dialog closed otherwise.
void demanderVenteProduitPerime(QWidget* parent, const StockProduit& produit, std::function<void(bool)> reponse);
