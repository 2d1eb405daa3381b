#include "screens/shared/demandes_acces_veilleur.h"

#include <QVBoxLayout>

DemandesAccesVeilleur::DemandesAccesVeilleur(QWidget* parent) : QWidget(parent)
{
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
}

void DemandesAccesVeilleur::setContenu(QWidget* contenu)
{
    if (contenu_) contenu_->deleteLater();
    contenu_ = contenu;
    if (contenu) layout()->addWidget(contenu);
}
