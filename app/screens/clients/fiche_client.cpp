#include "screens/clients/fiche_client.h"

void ouvrirFicheClient(QWidget*, ServicesApplication&, const Client&, std::function<void()>) {}
