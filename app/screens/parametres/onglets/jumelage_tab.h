#pragma once

#include <QWidget>

struct ServicesApplication;

// The "Jumelage" tab of a station that works with the shop's server: pending access
// requests, this server's address with its QR code, the decided ones, and the older
// pairing-code method.
class JumelageTab : public QWidget {
    Q_OBJECT

public:
    explicit JumelageTab(ServicesApplication& services, QWidget* parent = nullptr);

private:
    ServicesApplication& services_;
};
