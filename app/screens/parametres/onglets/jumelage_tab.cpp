#include "screens/parametres/onglets/jumelage_tab.h"

// (being written)
JumelageTab::JumelageTab(ServicesApplication& services, QWidget* parent) : QWidget(parent), services_(services) {}
