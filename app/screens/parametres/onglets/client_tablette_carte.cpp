#include "screens/parametres/onglets/client_tablette_carte.h"

// (being written)
ClientTabletteCarte::ClientTabletteCarte(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
}
