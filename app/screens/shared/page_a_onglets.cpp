/*
 * Defines the virtual destructor of the tabbed-page interface, with default behaviour.
 */
#include "screens/shared/page_a_onglets.h"

PageAOnglets::~PageAOnglets() = default;
