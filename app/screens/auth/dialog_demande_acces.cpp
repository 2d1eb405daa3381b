#include "screens/auth/dialog_demande_acces.h"

#include <QDialog>

// (being written)
QDialog* ouvrirDialogDemandeAcces(QWidget* parent, ServicesApplication&, std::function<void()>)
{
    auto* dialogue = new QDialog(parent);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->open();
    return dialogue;
}
