#pragma once

#include <functional>

class QDialog;
class QWidget;
struct ServicesApplication;

// "Demander l'accès": a station without a usable database password asks a responsible user
// for it. Opened modal (a click outside does not close it) and returned at once; it closes
// itself. `ancienneMethode` runs after it closed, when the user picks "J'ai un code de
// jumelage (ancienne méthode)".
QDialog* ouvrirDialogDemandeAcces(QWidget* parent, ServicesApplication& services,
                                  std::function<void()> ancienneMethode);
