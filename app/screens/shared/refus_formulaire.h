#pragma once

class QWidget;

// After a form's save was refused by its checks: the first refused field, the highest shown
// error line (`libelleErreurChamp`) of `formulaire` and its field, is scrolled into view in
// the scroll area that holds it, its error line with it, and given the focus, so that a
// refusal below the fold never looks like a button that does nothing. The field is the
// line's buddy when it has one, else the focusable widget just above the line. False when no
// error line is shown.
bool montrerPremierRefus(QWidget* formulaire);

// Scrolls `premier` into view in every scroll area that holds it, innermost first, then
// `second` when the same area holds it too (the second one wins when both cannot show).
void montrerDansSesDefilements(QWidget* premier, QWidget* second = nullptr);
