#pragma once

class QLabel;
class QString;

// Text that comes from the database or from a user is shown as it stands: a name holding
// "<b>" or "<img src=…>" never turns into markup, nor loses a part. A label left to its
// automatic format would read such a name as rich text.
//
//     auto* nom = libelleBrut(new QLabel(client.nom, carte));
//     bouton->setToolTip(infobulleBrute(produit.nom));
//
// A label that keeps markup of its own for its layout sets Qt::RichText and escapes the data
// it holds (`QString::toHtmlEscaped`).

// Makes `libelle` plain text and returns it.
QLabel* libelleBrut(QLabel* libelle);

// A tooltip that shows `texte` as it stands (a tooltip reads markup whenever it finds some).
QString infobulleBrute(const QString& texte);

// The text of a button or a menu entry shown as it stands: its "&" doubled, so that none
// turns into a shortcut and vanishes.
QString texteBoutonBrut(const QString& texte);
