// BonCommandeForm: the page, the product list, the quick entry, the header, the cart and the
// footer. First version: no widgets yet.

#include "screens/fournisseur/bon_commande_screen.h"

struct BonCommandeForm::Vues {};

BonCommandeForm::BonCommandeForm(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), etat_(_parametres(options_)),
      tentative_(std::make_shared<TentativeEcriture>()), vues_(std::make_unique<Vues>())
{
    _chargerConfig();
}

BonCommandeForm::~BonCommandeForm() = default;

void BonCommandeForm::_rafraichir() {}

void BonCommandeForm::_verrouillerSaisie(bool) {}
