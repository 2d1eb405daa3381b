#pragma once

#include "screens/shared/glyphe.h"

#include <QString>

#include <functional>

class QWidget;
struct DemandeAcces;
struct ServicesApplication;

// The decision on one access request: who asks, from where, the verification code, and
// "Accepter" / "Refuser". Opened by the watcher (`depuisAlerte`: its close button reads
// "Plus tard") and by the pairing tab's "Examiner". Modal; a click outside does not close it.
// `fini(true)` when a decision was recorded, `fini(false)` otherwise.
void afficherDecisionDemandeAcces(QWidget* contexte, ServicesApplication& services, const DemandeAcces& demande,
                                  bool depuisAlerte, std::function<void(bool)> fini = {});

// "Téléphone Android", "PC Windows", "Appareil" (empty) or the platform as stored.
QString libellePlateforme(const QString& plateforme);
// A phone for "android", a computer for anything else.
Glyphe iconePlateforme(const QString& plateforme);
