#pragma once

#include <QColor>
#include <QWidget>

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
