#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPushButton;
class QTimer;

// A small turning ring that tells that a call is running (inside a busy button).
class AnneauProgression : public QWidget {
    Q_OBJECT

public:
    explicit AnneauProgression(int taille, const QColor& couleur, QWidget* parent = nullptr);
    void setCouleur(const QColor& couleur);

protected:
    void paintEvent(QPaintEvent* evenement) override;
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;

private:
    QColor couleur_;
    QTimer* minuterie_;
    int angle_ = 0;
};

// The ring of a busy button, in place of its icon: `occuper(true)` takes the icon off and
// shows the ring just left of the button's centred text (which the caller changes to say what
// runs); `occuper(false)` hides it and gives `icone` back. It follows the button's size.
class AnneauBouton : public AnneauProgression {
public:
    AnneauBouton(QPushButton* bouton, int taille, const QColor& couleur);
    void occuper(bool occupe, const QIcon& icone);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void placer();
    QPushButton* bouton_;
};
