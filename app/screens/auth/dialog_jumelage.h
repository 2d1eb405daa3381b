#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;
struct PairingResult;
struct ServicesApplication;

// Redeems a code at a server: PairingService::recupererMotDePasse by default. Runs on a worker.
using RachatCodeJumelage = std::function<PairingResult(const QString& hote, const QString& code)>;

// "Jumeler ce poste" with a pairing code (the older way): the server's address and the
// code; on success the password is stored and the station connects. Opened modal (a click
// outside closes it) and returned at once; it closes itself.
QDialog* ouvrirDialogJumelage(QWidget* parent, ServicesApplication& services, RachatCodeJumelage rachat = {});
