#pragma once

#include <QLineEdit>

class QAction;

struct OptionsMotDePasse {
    bool cadenas = false; // a lock at the start
    bool oeil = true;
};

// A password field: the text hidden, an optional lock at its start and an eye at its end
// that shows or hides the text (an open eye while it is hidden, a struck one while it
// shows). The eye is an action named after the field, `<objectName>Oeil`.

class ChampMotDePasse : public QLineEdit {
    Q_OBJECT

public:
    ChampMotDePasse(const QString& nom, const QString& indication, QWidget* parent = nullptr,
                    OptionsMotDePasse options = {});

    bool texteAffiche() const { return echoMode() == QLineEdit::Normal; }
    // Shows or hides the text and turns the eye to match; emits nothing.
    void setTexteAffiche(bool affiche);
    QAction* oeil() const { return oeil_; }

Q_SIGNALS:
    // The eye was pressed: the text now shows, or not (for a form whose eyes go together).
    void affichageBascule(bool affiche);

private:
    QAction* oeil_ = nullptr;
};
