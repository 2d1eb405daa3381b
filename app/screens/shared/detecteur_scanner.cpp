/*
 * Recognises a barcode reader's burst among the keys of a line edit by the gaps between their
 * timestamps. Characters still reach the field while rafale_ gathers them; Enter is withheld only
 * when it completes a code.
 */
#include "screens/shared/detecteur_scanner.h"

#include <QKeyEvent>
#include <QLineEdit>

// The field is the parent, so the filter is deleted with it.
DetecteurScanner::DetecteurScanner(QLineEdit* champ, CodeLu codeLu)
    : QObject(champ), champ_(champ), codeLu_(std::move(codeLu))
{
    champ_->installEventFilter(this);
}

void DetecteurScanner::interrompre()
{
    rafale_.clear();
    texteAvant_.clear();
    remplaceTout_ = false;
    derniere_ = 0;
}

// Timestamps are unsigned, so their order is tested before subtracting. After a key at 1000, one
// at 1050 continues the burst and one at 1051 does not.
bool DetecteurScanner::suiteDeRafale(const QKeyEvent& touche) const
{
    return !rafale_.isEmpty() && touche.timestamp() >= derniere_ &&
           touche.timestamp() - derniere_ <= quint64(ecartMaxMs);
}

bool DetecteurScanner::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet != champ_) return false;
    if (evenement->type() == QEvent::FocusOut) {
        interrompre();
        return false;
    }
    if (evenement->type() != QEvent::KeyPress) return false;
    const auto* touche = static_cast<QKeyEvent*>(evenement);
    // A reader holds Shift for the capitals of a code: Shift alone neither adds nor breaks.
    if (touche->key() == Qt::Key_Shift) return false;
    if (touche->timestamp() == 0 || touche->isAutoRepeat() ||
        (touche->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        interrompre();
        return false;
    }
    if (touche->key() == Qt::Key_Return || touche->key() == Qt::Key_Enter) {
        const bool lu = suiteDeRafale(*touche) && remplaceTout_ && rafale_.size() >= longueurMin;
        const QString code = rafale_;
        const QString avant = texteAvant_;
        // Cleared before the callback, which may change the field or its focus; hence the copies
        // above.
        interrompre();
        if (!lu) return false;
        if (codeLu_) codeLu_(code, avant);
        return true;
    }
    const QString texte = touche->text();
    if (texte.size() != 1 || !texte.at(0).isPrint() || texte.at(0).isSpace()) {
        interrompre();
        return false;
    }
    if (!suiteDeRafale(*touche)) {
        interrompre();
        // The filter runs before the field handles the key, so this text does not yet hold the
        // burst's first character.
        texteAvant_ = champ_->text();
        remplaceTout_ = texteAvant_.isEmpty() || champ_->selectedText() == texteAvant_;
    }
    rafale_.append(texte);
    derniere_ = touche->timestamp();
    return false;
}
