#pragma once

#include "models/depense.h"

#include <QList>
#include <QPair>
#include <QString>

// The rules of the expenses screen and of its dialog that are not pixels.
namespace DepenseRegles {

constexpr int largeurEtroite = 700;

// Sums of a loaded list: "caisse" expenses, every other type, and both.
struct Totaux {
    double caisse = 0;
    double comptable = 0;
    double total() const { return caisse + comptable; }
};
Totaux totaux(const QList<Depense>& depenses);

// "Caisse" for the type "caisse", "Comptable" for any other.
QString libelleType(const QString& type);

// The message under the dialog's amount field: "Requis" for an empty or blank text, else
// "Invalide" when the text, with every character but digits and points dropped, is not a
// number above 0; empty when the amount is accepted.
QString messageMontant(const QString& texte);
// "Champ requis" for an empty or blank description.
QString messageDescription(const QString& texte);

// The width of the dialog's content for a window that wide: 480 from 560 px, else the
// window less 48. Type and amount stand side by side from 400 px of content.
int largeurContenu(int largeurFenetre);
constexpr int largeurCoteACote = 400;

// (label, value) of the types and payment modes the dialog offers.
QList<QPair<QString, QString>> typesProposes(bool droitCaisse, bool droitComptable);
QList<QPair<QString, QString>> modesProposes(bool mobileMoney, bool carte);

} // namespace DepenseRegles
