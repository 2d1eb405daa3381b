#pragma once

#include "core/data/nav_group.h"

#include <QHash>
#include <QWidget>

#include <functional>

class AuthService;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The navigation panel of narrow windows, in the main screen's drawer. It lists every group:
// those the user may not open are shown locked, with the role in their tooltip; sales,
// suppliers and till open into their entries; the other groups open at their first page.
class AppSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int largeur = 220;

    using Navigation = std::function<void(int groupe, int onglet)>;

    AppSidebar(AuthService& auth, int groupeCourant, Navigation naviguer, std::function<void()> fermer,
               bool modeVenteCaisse, QWidget* parent = nullptr);

    // The current group changed: its expandable item opens; the others keep their state.
    void setGroupeCourant(int groupe);
    void setSombre(bool sombre);
    bool deplie(int groupe) const { return deplies_.value(groupe, false); }

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    void construire();

    AuthService& auth_;
    int groupeCourant_;
    Navigation naviguer_;
    bool modeVenteCaisse_;
    bool sombre_ = false;
    QHash<int, bool> deplies_; // expandable groups: open or not
    QScrollArea* defilement_ = nullptr;
    QWidget* liste_ = nullptr;
    QVBoxLayout* listeDisposition_ = nullptr;
    QLabel* role_;
    QLabel* boutique_;
};
