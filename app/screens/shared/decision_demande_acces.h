#pragma once

#include "screens/shared/glyphe.h"

#include <QString>

#include <functional>

class QWidget;
struct DemandeAcces;
struct ServicesApplication;

// The decision on one access request: who asks, from where, the verification code, and
// "Accepter" / "Refuser". Opened by the watcher (`depuisAlerte`: its close button reads
// "Plus tard") and by the pairing tab's "Examiner". Window-modal, without a nested event loop;
// a click outside does not close it. The decision runs off the GUI thread for the acting
// session; a failure is shown in red and the dialog stays. `fini(true)` when a decision was
// recorded, `fini(false)` otherwise; `fini` never runs once `contexte` is gone (the dialog
// goes with it).
void afficherDecisionDemandeAcces(QWidget* contexte, ServicesApplication& services, const DemandeAcces& demande,
                                  bool depuisAlerte, std::function<void(bool)> fini = {});

// "Téléphone Android", "PC Windows", "Appareil" (empty) or the platform as stored.
QString libellePlateforme(const QString& plateforme);
// A phone for "android", a computer for anything else.
Glyphe iconePlateforme(const QString& plateforme);
