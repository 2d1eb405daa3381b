#pragma once

#include <QWidget>

struct ServicesApplication;

// The "Jumelage" tab of a station that works on a tablet's data: which tablet, whether it
// answers, and "Se détacher de la tablette".
class ClientTabletteCarte : public QWidget {
    Q_OBJECT

public:
    explicit ClientTabletteCarte(ServicesApplication& services, QWidget* parent = nullptr);

private:
    ServicesApplication& services_;
};
