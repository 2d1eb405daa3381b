/*
 * Lets one click through at a time: accepter disables the button, which comes back once liberer
 * has been called and the double-click interval since the accepted click has passed.
 */
#include "screens/shared/clic_unique.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

namespace {
int intervalleDoubleClic()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}
} // namespace

ClicUnique::ClicUnique(QAbstractButton* bouton) : QObject(bouton), bouton_(bouton) {}

bool ClicUnique::accepter()
{
    if (occupe_) return false;
    if (depuisClic_.isValid() && depuisClic_.elapsed() < intervalleDoubleClic()) return false;
    occupe_ = true;
    depuisClic_.start();
    _majBouton();
    return true;
}

void ClicUnique::liberer()
{
    occupe_ = false;
    _majBouton();
}

void ClicUnique::_majBouton()
{
    if (!bouton_) return;
    const qint64 reste = depuisClic_.isValid() ? intervalleDoubleClic() - depuisClic_.elapsed() : 0;
    if (occupe_ || reste > 0) {
        bouton_->setEnabled(false);
        // While busy no timer is needed, as liberer comes back here; otherwise one is enough. With
        // an interval of 400 ms and a release at 150, it fires after 251.
        if (!occupe_ && !attenteIntervalle_) {
            attenteIntervalle_ = true;
            QTimer::singleShot(int(reste) + 1, this, [this] {
                attenteIntervalle_ = false;
                _majBouton();
            });
        }
        return;
    }
    bouton_->setEnabled(true);
}
