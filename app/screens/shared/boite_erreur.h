#pragma once

#include <QFrame>

class QLabel;

// The red message box of a form: an icon and the message, hidden while there is none.
// Its label is named "messageErreur", the box "boiteErreur".
class BoiteErreur : public QFrame {
    Q_OBJECT

public:
    explicit BoiteErreur(QWidget* parent = nullptr);
    // Shows `message`, or hides the box for an empty one.
    void afficher(const QString& message);
    QString message() const;

private:
    QLabel* message_;
};
