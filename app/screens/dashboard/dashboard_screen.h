#pragma once

#include "screens/dashboard/navigation_dashboard.h"

#include <QWidget>

#include <functional>

struct ServicesApplication;
class AppHeader;
class AppMenuBar;
class AppSidebar;
class FiligraneBackground;
class OverlayOccupe;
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
// Once it is ready, a user who may restore is shown the notice that the start-up left after a
// restore it found interrupted (read on a worker, and gone once read).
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

    // Logout from either bar and the close of the window: when this PC can make one, the
    // automatic backup first, on a worker behind a veil over the screen (its failure is
    // logged), then `deconnexionDemandee`. A request while one is on its way does nothing.
    void _deconnecter();
    bool deconnexionEnCours() const { return deconnexionEnCours_; }
    // The backup before a logout or an exit is running.
    bool sauvegardeSortieEnCours() const { return sauvegardeSortieEnCours_; }

    // The platform asks whether the program may exit: when this PC can make one, the same
    // veil and the automatic backup on a worker (or the one already running), and this returns
    // only once it answered, the events running meanwhile in a local loop; its failure (false
    // or an error) is logged and the exit goes ahead.
    void _onExitRequested();

protected:
    void resizeEvent(QResizeEvent* evenement) override;

Q_SIGNALS:
    void pret();                 // the start page is shown
    void deconnexionDemandee();  // the user logs out (after the automatic backup)
    void sauvegardeSortieTerminee(); // the backup before a logout or an exit answered

private:
    void _initialiser();
    void _montrerAvisRestauration();
    void construireBarres();
    void majDisposition();
    void changerMotDePasse(bool depuisEntete);
    void _buildPage();
    QWidget* _buildAccesRestreint();
    // Starts the backup before a logout or an exit and calls `ensuite` once it answered;
    // false (and nothing started) when this PC cannot make one.
    bool _sauvegarderAvantSortie(const QString& moment, std::function<void()> ensuite);

    ServicesApplication& services_;
    std::function<void()> onToggleTheme_;
    bool isDark_;
    bool chargement_ = true;
    bool modeVenteCaisse_ = false;
    NavigationDashboard navigation_;

    bool etroit_ = false;
    bool deconnexionEnCours_ = false;
    bool sauvegardeSortieEnCours_ = false;
    OverlayOccupe* voileSauvegarde_ = nullptr;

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
