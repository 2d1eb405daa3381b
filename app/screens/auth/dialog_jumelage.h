#pragma once

class QDialog;
class QWidget;
struct ServicesApplication;

// "Jumeler ce poste" with a pairing code (the older way): the server's address and the
// code; on success the password is stored and the station connects. Opened modal (a click
// outside closes it) and returned at once; it closes itself.
QDialog* ouvrirDialogJumelage(QWidget* parent, ServicesApplication& services);
