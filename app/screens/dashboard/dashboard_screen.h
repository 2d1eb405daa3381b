#pragma once

#include "screens/dashboard/navigation_dashboard.h"

#include <QWidget>

#include <functional>

struct ServicesApplication;
class AppHeader;
class AppMenuBar;
class AppSidebar;
class FiligraneBackground;
class PageAOnglets;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class DemandesAccesVeilleur;
class SauvegardeService;
class TiroirNavigation;

// The screen in which a logged-in user works: the menu bar in windows at least 700 wide,
// else a header with a drawer that holds the side bar; under it the page of the current group
// and tab, with the watermark over it. Every choice of either bar goes through
// `_naviguerVers`. Built anew after each login; the start page follows the user's rights.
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

    static constexpr int largeurMenuBar = 700;
    bool dispositionEtroite() const { return etroit_; }
    AppMenuBar* menuBar() const { return menuBar_; }
    AppHeader* entete() const { return entete_; }
    AppSidebar* sidebar() const { return sidebar_; }
    bool tiroirOuvert() const;
    void ouvrirTiroir();
    void fermerTiroir();

    // Logout from either bar: the automatic backup first when this PC can make one (its
    // failure is logged), then `deconnexionDemandee`.
    void _deconnecter();
    bool deconnexionEnCours() const { return deconnexionEnCours_; }

    // The platform asks whether the program may exit: the automatic backup first when this
    // PC can make one; its failure (false or an error) is logged and the exit goes ahead.
    static void _onExitRequested(SauvegardeService& sauvegarde);

protected:
    void resizeEvent(QResizeEvent* evenement) override;

Q_SIGNALS:
    void pret();                 // the start page is shown
    void deconnexionDemandee();  // the user logs out (after the automatic backup)

private:
    void _initialiser();
    void construireBarres();
    void majDisposition();
    void changerMotDePasse(bool depuisEntete);
    void _buildPage();
    QWidget* _buildAccesRestreint();

    ServicesApplication& services_;
    std::function<void()> onToggleTheme_;
    bool isDark_;
    bool chargement_ = true;
    bool modeVenteCaisse_ = false;
    NavigationDashboard navigation_;

    bool etroit_ = false;
    bool deconnexionEnCours_ = false;

    QStackedWidget* etats_;
    QVBoxLayout* dispositionPret_;
    AppMenuBar* menuBar_ = nullptr;
    AppHeader* entete_ = nullptr;
    AppSidebar* sidebar_ = nullptr;
    TiroirNavigation* tiroir_ = nullptr;
    DemandesAccesVeilleur* veilleur_;
    QWidget* zonePage_;
    FiligraneBackground* filigrane_;
    QWidget* page_ = nullptr;
    PageAOnglets* pageAOnglets_ = nullptr; // the screen in page_ when it has tabs
    QString clePage_;
};
