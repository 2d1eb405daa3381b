#pragma once

#include "screens/dashboard/navigation_dashboard.h"

#include <QWidget>

#include <functional>

struct ServicesApplication;
class FiligraneBackground;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
class DemandesAccesVeilleur;
class SauvegardeService;

// The screen in which a logged-in user works: a bar with the groups and entries that the
// user's rights allow, and under it the page of the current group and tab, with the
// watermark over it. Built anew after each login; the start page follows the user's rights.
class DashboardScreen : public QWidget {
    Q_OBJECT

public:
    DashboardScreen(ServicesApplication& services, std::function<void()> onToggleTheme, bool isDark,
                    QWidget* parent = nullptr);

    void _naviguerVers(int groupe, int onglet = 0);
    void setIsDark(bool isDark);

    bool enChargement() const { return chargement_; }
    const NavigationDashboard& navigation() const { return navigation_; }
    bool modeVenteCaisse() const { return modeVenteCaisse_; }
    QWidget* pageCourante() const { return page_; }
    QString clePageCourante() const { return clePage_; }

    // The platform asks whether the program may exit: the automatic backup first when this
    // PC can make one; its failure (false or an error) is logged and the exit goes ahead.
    static void _onExitRequested(SauvegardeService& sauvegarde);

Q_SIGNALS:
    void pret();                 // the start page is shown
    void deconnexionDemandee();  // the user asks to log out

private:
    void _initialiser();
    void construireBarre();
    void _buildPage();
    QWidget* _buildAccesRestreint();

    ServicesApplication& services_;
    std::function<void()> onToggleTheme_;
    bool isDark_;
    bool chargement_ = true;
    bool modeVenteCaisse_ = false;
    NavigationDashboard navigation_;

    QStackedWidget* etats_;
    QWidget* barre_;
    QHBoxLayout* groupes_;
    QPushButton* boutonTheme_;
    QLabel* titre_;
    DemandesAccesVeilleur* veilleur_;
    QWidget* zonePage_;
    FiligraneBackground* filigrane_;
    QWidget* page_ = nullptr;
    QString clePage_;
};
