#pragma once

#include <QString>

#include <functional>

class SauvegardeService;

// The automatic backup made before a logout or an exit, when this PC can make one
// (`disponible`). It never stops what follows: a backup that answers false or raises an
// error is logged ("[SAUVEGARDE] …", with `moment`, e.g. "déconnexion") and the caller goes
// on. Answers whether a backup was made. Blocking: call it off the GUI thread.
bool sauvegardeAvantSortie(const std::function<bool()>& disponible, const std::function<bool()>& sauvegarder,
                           const QString& moment);
bool sauvegardeAvantSortie(SauvegardeService& sauvegarde, const QString& moment);
