#pragma once

#include "models/fournisseur.h"

#include <QList>
#include <QWidget>

// "États": what the shop owes its suppliers, from the loaded list (no read of its own): the
// total of every balance and the number of debts on a card, then each debt, highest first,
// with its share of the total as a bar and a percentage (CompteFournisseurRegles::etats).
class EtatsFournisseurTab : public QWidget {
public:
    explicit EtatsFournisseurTab(const QList<Fournisseur>& fournisseurs, QWidget* parent = nullptr);
};
