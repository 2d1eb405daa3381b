#pragma once

// What the stock screen's files share.
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"

class QLabel;

namespace stock_screen_interne {

// A count in a round badge of `role`'s fill (the tabs' alerts, the undo pile).
QLabel* badge(int nombre, RoleCouleur role);

} // namespace stock_screen_interne
