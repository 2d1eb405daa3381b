#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

// The guard of a button whose click writes a new record (a cash desk, a station…): a click
// starts the write only when no write of this button runs and the system's double-click
// interval has passed since the last accepted click, so that a double click, or a second
// click while the server answers, adds nothing whatever the server's speed. The button stays
// disabled from the accepted click until both the write has answered (`liberer`) and that
// interval has passed; the guard owns the button's enabled state.
class ClicUnique : public QObject {
public:
    explicit ClicUnique(QAbstractButton* bouton);

    // Whether this click may start the write; once accepted the button waits for `liberer`.
    bool accepter();
    // The write has answered: the button comes back once the interval is over.
    void liberer();
    bool occupe() const { return occupe_; }

private:
    void _majBouton();

    QPointer<QAbstractButton> bouton_;
    QElapsedTimer depuisClic_;
    bool occupe_ = false;
    bool attenteIntervalle_ = false;
};
