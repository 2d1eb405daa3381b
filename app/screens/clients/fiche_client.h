#pragma once

#include "models/client.h"

#include <functional>

class QWidget;
struct ServicesApplication;

// The account sheet of one client over `contexte`'s window: its details, its sales and its
// repayments, and the repayment dialog. `apresChangement` runs (on the GUI thread) after the
// sheet recorded something, so that the caller reloads its list.
void ouvrirFicheClient(QWidget* contexte, ServicesApplication& services, const Client& client,
                       std::function<void()> apresChangement);
