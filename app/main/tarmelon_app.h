#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

struct ServicesApplication;
class DashboardScreen;
class QMainWindow;
class QStackedLayout;

// The root of the views: follows the session to show the login screen, the forced password
// change or the main screen, switches the window between its two modes (login: fixed
// 480 × 600; main screen: resizable, maximised, closing logs out), starts and stops
// automatic printing with the session, and holds the theme.
class TarmelonApp : public QWidget {
    Q_OBJECT

public:
    TarmelonApp(ServicesApplication& services, QMainWindow& fenetre, bool isDark);
    ~TarmelonApp() override;

    bool isDark() const { return _isDark; }
    bool modePrincipal() const { return modePrincipalApplique_; }
    bool impressionDemarree() const { return impressionDemarree_; }
    QWidget* ecranCourant() const { return ecran_; }
    // The cross-fade of a change of theme while it runs (200 ms), else nullptr.
    QVariantAnimation* fonduTheme() const { return fondu_; }

    // Flips the theme at once under a picture of the window as it was, which fades out over
    // 200 ms; stores the choice.
    void _toggleTheme();
    // The close button of the window on the main screen: closes the pole display's port and
    // logs out through the main screen's logout (the automatic backup first) instead of closing.
    void onWindowClose();

    // Centres `taille` in the usable area of the screen under the mouse pointer (or the
    // primary screen).
    static QRect rectangleCentre(QSize taille);

Q_SIGNALS:
    void ecranChange(); // a new screen is shown (after the window mode was applied)

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void router();
    void _appliquerFenetre(bool principal);
    void _gererImpressionAuto(bool utilisateurPresent);
    void deconnecter();
    void fondreTheme();

    enum class Ecran { aucun, login, changementMdp, principal };

    ServicesApplication& services_;
    QMainWindow& fenetre_;
    bool _isDark;
    bool modePrincipalApplique_ = false;
    bool impressionDemarree_ = false;
    QStackedLayout* pile_;
    QPointer<QWidget> ecran_;
    QPointer<QVariantAnimation> fondu_;
    QPointer<QWidget> voileFondu_;
    Ecran genre_ = Ecran::aucun;
    int utilisateurAffiche_ = -1;
    QString messageApresDeconnexion_;
};
