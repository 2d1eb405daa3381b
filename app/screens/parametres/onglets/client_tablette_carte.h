#pragma once

#include <QWidget>

struct ServicesApplication;
class QLabel;
class QPushButton;

// The "Jumelage" tab of a station that works on a tablet's data: which tablet, whether it
// answers, and "Se détacher de la tablette". It follows DatabaseService's state.
class ClientTabletteCarte : public QWidget {
    Q_OBJECT

public:
    explicit ClientTabletteCarte(ServicesApplication& services, QWidget* parent = nullptr);

    QString titre() const;
    QPushButton* boutonDetacher() const { return detacher_; }

Q_SIGNALS:
    // The logout and the detachment have ended (tests, and a caller that waits for them).
    void detache();

private:
    void _actualiser();
    void _detacher();

    ServicesApplication& services_;
    QLabel* icone_ = nullptr;
    QLabel* titre_ = nullptr;
    QPushButton* detacher_ = nullptr;
};
