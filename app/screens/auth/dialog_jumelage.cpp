#include "screens/auth/dialog_jumelage.h"

#include <QDialog>

// (being written)
QDialog* ouvrirDialogJumelage(QWidget* parent, ServicesApplication&)
{
    auto* dialogue = new QDialog(parent);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->open();
    return dialogue;
}
