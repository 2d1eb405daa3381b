#pragma once

#include <functional>
#include <memory>

class DemandeAccesService;
class QDialog;
class QWidget;
struct ServicesApplication;

// "Demander l'accès": a station without a usable database password asks a responsible user
// for it. Opened modal (a click outside does not close it) and returned at once; it closes
// itself. `ancienneMethode` runs after it closed, when the user picks "J'ai un code de
// jumelage (ancienne méthode)". `service` makes the requests (by default one without a data
// layer, as a station without a password needs); the dialog's workers share it.
QDialog* ouvrirDialogDemandeAcces(QWidget* parent, ServicesApplication& services,
                                  std::function<void()> ancienneMethode,
                                  std::shared_ptr<DemandeAccesService> service = nullptr);
