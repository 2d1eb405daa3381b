#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// What the rename dialog of a cash desk or a work station shows.
struct FormulaireNomActif {
    QString titre;        // "Modifier la caisse"
    QString libelleNom;   // "Nom de la caisse"
    QString indice;       // the field's placeholder, may be empty
    QString libelleActif; // "Active"
    QString nom;
    bool actif = true;
};

// Opens the rename dialog over the window of `parent`, 360 px wide at most: a name field
// (focused) and an active switch that changes only inside the dialog. "Enregistrer" closes it
// only with a name that is not blank, then runs `enregistrer` with that name trimmed and the
// switch; "Annuler", a click beside it or closing it saves nothing. Deleted on close.
QDialog* ouvrirFormulaireNomActif(QWidget* parent, const FormulaireNomActif& formulaire,
                                  std::function<void(const QString& nom, bool actif)> enregistrer);
