#pragma once

class QDateTime;
class QFrame;
class QWidget;

// The row of the data that the last restore replaced, first in the list and drawn like a
// file's: the history glyph, its label, what it is, and its restore button (a QToolButton
// named "restaurer", which the caller connects).
QFrame* ligneDonneesAvant(const QDateTime& remplacees, QWidget* parent);
