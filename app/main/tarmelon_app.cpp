/*
 * Keeps the visible screen in step with the session. `router()` runs once at construction and
 * again at each `changed` signal: it reads the session, replaces the screen when its kind or the
 * main screen's user differs, then leaves the window mode, automatic printing and any pending
 * logout message to a zero-delay timer. `genre_`, `utilisateurAffiche_` and
 * `modePrincipalApplique_` remember what was last applied, so a repeated call changes nothing
 * more. A change of theme takes its picture of the window before the new theme is applied.
 */
#include "main/tarmelon_app.h"

#include "main/mode_fenetre.h"

#include "screens/shared/app_theme.h"
#include "core/utils/preferences.h"
#include "core/utils/tache.h"
#include "services/peripheriques/peripheriques_caisse.h"
#include "screens/auth/forcer_changement_mdp_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/shared/snack_bar.h"
#include "services/base/auth_service.h"
#include "services/peripheriques/impression_auto_service.h"
#include "services/base/services_application.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMainWindow>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// A picture of the window over it, drawn at an opacity that the fade lowers to nothing;
// clicks go through to the window below.
class VoileFondu : public QWidget {
public:
    // A child of the window and not of the view, so that it covers the whole of it. The geometry
    // is taken once: the picture does not follow a resize during the fade.
    VoileFondu(const QPixmap& image, QWidget* fenetre) : QWidget(fenetre), image_(image)
    {
        setObjectName(QStringLiteral("fonduTheme"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(fenetre->rect());
    }
    void setOpacite(double opacite)
    {
        opacite_ = opacite;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(opacite_);
        p.drawPixmap(0, 0, image_);
    }

private:
    QPixmap image_;
    double opacite_ = 1.0;
};

} // namespace

TarmelonApp::TarmelonApp(ServicesApplication& services, QMainWindow& fenetre, bool isDark)
    : QWidget(&fenetre), services_(services), fenetre_(fenetre), _isDark(isDark), pile_(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("tarmelonApp"));
    fenetre_.setWindowTitle(QStringLiteral("TARMELON"));
    // The close event goes to the window, not to this child widget: only a filter lets the view
    // turn it into a logout.
    fenetre_.installEventFilter(this);
    // The session service may tell from a worker thread: the view follows on its own.
    connect(&services_.auth, &AuthService::changed, this, &TarmelonApp::router, Qt::QueuedConnection);
    // No signal has come yet, so the first screen is built by a direct call.
    router();
}

TarmelonApp::~TarmelonApp()
{
    fenetre_.removeEventFilter(this);
    // The fade's picture lies on the window, which outlives this view.
    delete voileFondu_.data();
}

void TarmelonApp::router()
{
    // Read once, so that the mode, the kind of screen and the user below all come from the same
    // state of the session.
    const SessionAuth session = services_.auth.session();
    const bool principal = session.userId && !session.doitChangerMdp;
    const Ecran genre = !session.userId ? Ecran::login : session.doitChangerMdp ? Ecran::changementMdp : Ecran::principal;
    const int utilisateur = session.userId.value_or(-1);
    // User 3 followed by user 5 on the main screen rebuilds it; a signal with user 3 still there
    // keeps the screen and what it holds.
    if (genre != genre_ || (genre == Ecran::principal && utilisateur != utilisateurAffiche_)) {
        QWidget* nouveau = nullptr;
        switch (genre) {
        case Ecran::login: nouveau = new LoginScreen(services_, this); break;
        case Ecran::changementMdp: nouveau = new ForcerChangementMdpScreen(services_.auth, this); break;
        case Ecran::principal: {
            auto* tableau = new DashboardScreen(services_, [this] { _toggleTheme(); }, _isDark, this);
            connect(tableau, &DashboardScreen::deconnexionDemandee, this, &TarmelonApp::deconnecter);
            nouveau = tableau;
            break;
        }
        // Not reachable from the choice above: `aucun` is only the starting value of `genre_`,
        // which makes the first call build a screen.
        case Ecran::aucun: break;
        }
        if (ecran_) {
            pile_->removeWidget(ecran_);
            // Deferred, since code of the old screen may still be on the stack; it is destroyed
            // once control is back in the event loop.
            ecran_->deleteLater();
        }
        ecran_ = nouveau;
        genre_ = genre;
        utilisateurAffiche_ = utilisateur;
        pile_->addWidget(nouveau);
        pile_->setCurrentWidget(nouveau);
    }
    // After the frame: window mode, then automatic printing; each acts only on a change.
    const bool present = session.userId.has_value();
    QTimer::singleShot(0, this, [this, principal, present] {
        _appliquerFenetre(principal);
        _gererImpressionAuto(present);
        // The message waits in its field until a login screen is up, as the main screen it would
        // otherwise appear on is about to go.
        if (!messageApresDeconnexion_.isEmpty() && genre_ == Ecran::login) {
            SnackBar::afficher(ecran_, messageApresDeconnexion_, SnackBar::Type::erreur, 8000);
            messageApresDeconnexion_.clear();
        }
        Q_EMIT ecranChange();
    });
}

QRect TarmelonApp::rectangleCentre(QSize taille)
{
    // Not bounded: a size larger than the usable area is kept as it is.
    return ModeFenetre::rectangleCentre(taille, ModeFenetre::zoneEcran(), false);
}

void TarmelonApp::_appliquerFenetre(bool principal)
{
    // The flag starts at false, so a first login screen changes nothing here and the window keeps
    // the state it came with.
    if (principal == modePrincipalApplique_) return;
    modePrincipalApplique_ = principal;
    ModeFenetre::appliquer(fenetre_, principal);
}

void TarmelonApp::_gererImpressionAuto(bool utilisateurPresent)
{
    // The flag pairs each `init()` with one `arreter()`. Any user counts, even one still on the
    // forced password change.
    if (utilisateurPresent && !impressionDemarree_) {
        impressionDemarree_ = true;
        services_.impressionAuto.init();
    } else if (!utilisateurPresent && impressionDemarree_) {
        impressionDemarree_ = false;
        services_.impressionAuto.arreter();
    }
}

void TarmelonApp::fondreTheme()
{
    // A change during a fade starts again from the window as it is now.
    if (fondu_) {
        // An animation stopped before its end does not emit `finished`, so its own cleanup below
        // will not run and it is deleted here.
        fondu_->stop();
        fondu_->deleteLater();
    }
    // Deleted at once, not later: `grab()` draws the window's children and would catch the old
    // picture in the new one.
    if (voileFondu_) delete voileFondu_.data();
    auto* voile = new VoileFondu(fenetre_.grab(), &fenetre_);
    voile->show();
    voile->raise();
    voileFondu_ = voile;
    auto* fondu = new QVariantAnimation(this);
    fondu->setObjectName(QStringLiteral("animationTheme"));
    fondu->setDuration(200);
    fondu->setStartValue(1.0);
    fondu->setEndValue(0.0);
    // The picture is the connection's context: once it is destroyed, no further value reaches it.
    connect(fondu, &QVariantAnimation::valueChanged, voile,
            [voile](const QVariant& valeur) { voile->setOpacite(valeur.toDouble()); });
    connect(fondu, &QVariantAnimation::finished, this, [this, fondu] {
        if (voileFondu_) voileFondu_->deleteLater();
        fondu->deleteLater();
    });
    fondu_ = fondu;
    fondu->start();
}

void TarmelonApp::_toggleTheme()
{
    _isDark = !_isDark;
    // Must come before the new theme is applied, or the picture would already show it and there
    // would be nothing to fade.
    fondreTheme();
    AppTheme::appliquer(_isDark);
    // A failed write leaves the new theme on for this run; only the stored choice is missing.
    if (!Preferences::ecrire(QStringLiteral("theme_mode"), _isDark))
        SnackBar::afficher(this, QStringLiteral("Le thème choisi n'a pas pu être enregistré sur ce poste."),
                           SnackBar::Type::erreur);
    if (auto* tableau = qobject_cast<DashboardScreen*>(ecran_.data())) tableau->setIsDark(_isDark);
}

void TarmelonApp::deconnecter()
{
    AuthService* auth = &services_.auth;
    lancerTache(
        this, [auth] { return auth->deconnecter(); },
        [this](bool enregistre) {
            if (!enregistre) {
                messageApresDeconnexion_ = QStringLiteral(
                    "La déconnexion n'a pas pu être enregistrée sur ce poste (préférences non modifiables) : "
                    "la session pourrait reprendre au prochain démarrage.");
                // When the login screen came up before this answer, its deferred step has already
                // run without a message: routing again keeps the screen and only queues that step
                // once more. Otherwise the call that brings the login screen shows the message.
                if (genre_ == Ecran::login) router();
            }
        },
        [this](const QString& message) { SnackBar::afficher(this, message, SnackBar::Type::erreur); });
}

void TarmelonApp::onWindowClose()
{
    PeripheriquesCaisse::fermerPortAfficheur();
    // The same path as the bars' logout: the backup first, once, then the logout.
    if (auto* tableau = qobject_cast<DashboardScreen*>(ecran_.data()))
        tableau->_deconnecter();
    else
        deconnecter();
}

bool TarmelonApp::eventFilter(QObject* objet, QEvent* evenement)
{
    // On the main screen, closing the window logs out; on the login screens it closes.
    if (objet == &fenetre_ && evenement->type() == QEvent::Close && modePrincipalApplique_) {
        // Both are needed: `ignore()` keeps the window open, and returning true keeps the event
        // from the window's own handler, which would accept it.
        evenement->ignore();
        onWindowClose();
        return true;
    }
    return QWidget::eventFilter(objet, evenement);
}
