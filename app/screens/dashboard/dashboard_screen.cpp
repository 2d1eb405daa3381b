#include "screens/dashboard/dashboard_screen.h"

#include "screens/dashboard/fabrique_ecrans.h"

#include "core/data/nav_group.h"
#include "core/theme/app_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "models/config_cave.h"
#include "screens/shared/demandes_acces_veilleur.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/vues_partagees.h"
#include "services/auth_service.h"
#include "services/parametres_service.h"
#include "services/sauvegarde_service.h"
#include "services/services_application.h"

#include <QApplication>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSessionManager>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Cadre = NavigationDashboard::Cadre;

Glyphe glypheGroupe(int groupe)
{
    switch (groupe) {
    case 1: return Glyphe::panier;
    case 11: return Glyphe::caisse;
    case 9: return Glyphe::engrenage;
    default: return Glyphe::maison;
    }
}

// A page inside a card with rounded corners and a soft shadow, centred with a margin of 24
// on the page area's tint, no larger than the area less the margins.
class CadrePage : public QWidget {
public:
    CadrePage(QWidget* ecran, Cadre cadre, QWidget* parent) : QWidget(parent), cadre_(cadre)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, AppTheme::courant().fond);
        setPalette(p);
        carte_ = new QFrame(this);
        carte_->setObjectName(QStringLiteral("cartePage"));
        carte_->setProperty("carte", true);
        auto* ombre = new QGraphicsDropShadowEffect(carte_);
        ombre->setBlurRadius(24);
        ombre->setOffset(0, 4);
        ombre->setColor(QColor(0, 0, 0, 40));
        carte_->setGraphicsEffect(ombre);
        auto* disposition = new QVBoxLayout(carte_);
        disposition->setContentsMargins(1, 1, 1, 1);
        disposition->addWidget(ecran);
    }

    static QSize tailleCarte(Cadre cadre, QSize zone)
    {
        const int w = qMax(0, zone.width() - 48), h = qMax(0, zone.height() - 48);
        QSize voulue;
        switch (cadre) {
        case Cadre::grandeCarte: voulue = QSize(qMax(int(zone.width() * 0.85), 1150), qMax(int(zone.height() * 0.85), 900)); break;
        case Cadre::moyenneCarte: voulue = QSize(qMax(int(zone.width() * 0.85), 1200), qMax(int(zone.height() * 0.85), 700)); break;
        case Cadre::carteFixe: voulue = QSize(1200, 700); break;
        case Cadre::carteEtroite: voulue = QSize(1100, h); break;
        case Cadre::zoneEntiere: return zone;
        }
        return QSize(qMin(voulue.width(), w), qMin(voulue.height(), h));
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        const QSize taille = tailleCarte(cadre_, e->size());
        carte_->setGeometry(QRect(QPoint((width() - taille.width()) / 2, (height() - taille.height()) / 2), taille));
    }

private:
    Cadre cadre_;
    QFrame* carte_;
};

// The page area: the page filling it and the watermark above it, which lets every mouse
// event through to the page.
class ZonePage : public QWidget {
public:
    ZonePage(FiligraneBackground*& filigrane, QWidget* parent) : QWidget(parent)
    {
        filigrane_ = filigrane = new FiligraneBackground(this);
    }
    void setPage(QWidget* page)
    {
        if (page_) page_->deleteLater();
        page_ = page;
        page_->setParent(this);
        page_->setGeometry(rect());
        page_->show();
        filigrane_->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (page_) page_->setGeometry(rect());
        filigrane_->setGeometry(rect());
    }

private:
    FiligraneBackground* filigrane_;
    QWidget* page_ = nullptr;
};

} // namespace

DashboardScreen::DashboardScreen(ServicesApplication& services, std::function<void()> onToggleTheme, bool isDark,
                                 QWidget* parent)
    : QWidget(parent), services_(services), onToggleTheme_(std::move(onToggleTheme)), isDark_(isDark)
{
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    etats_ = new QStackedWidget(this);
    racine->addWidget(etats_);

    // Loading: a centred progress indicator only.
    auto* chargement = new QWidget;
    auto* c = new QVBoxLayout(chargement);
    auto* indicateur = new QProgressBar(chargement);
    indicateur->setObjectName(QStringLiteral("indicateurChargement"));
    indicateur->setRange(0, 0);
    indicateur->setTextVisible(false);
    indicateur->setFixedSize(160, 6);
    c->addStretch();
    c->addWidget(indicateur, 0, Qt::AlignHCenter);
    c->addStretch();
    etats_->addWidget(chargement);

    // Ready: the bar, then the page area inside the access-request watcher.
    auto* pret = new QWidget;
    auto* p = new QVBoxLayout(pret);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(0);
    barre_ = new QWidget(pret);
    barre_->setObjectName(QStringLiteral("barreNavigation"));
    barre_->setAutoFillBackground(true);
    auto* b = new QHBoxLayout(barre_);
    b->setContentsMargins(12, 6, 12, 6);
    titre_ = new QLabel(barre_);
    titre_->setObjectName(QStringLiteral("titreGroupe"));
    titre_->setProperty("role", "titre");
    groupes_ = new QHBoxLayout;
    groupes_->setSpacing(4);
    b->addLayout(groupes_);
    b->addStretch();
    b->addWidget(titre_);
    titre_->hide(); // the title of the current group belongs to the narrow header
    b->addSpacing(16);
    auto* utilisateur = new QLabel(services_.auth.userNomComplet(), barre_);
    utilisateur->setObjectName(QStringLiteral("nomUtilisateur"));
    utilisateur->setProperty("role", "secondaire");
    b->addWidget(utilisateur);
    boutonTheme_ = new QPushButton(barre_);
    boutonTheme_->setObjectName(QStringLiteral("boutonTheme"));
    connect(boutonTheme_, &QPushButton::clicked, this, [this] {
        if (onToggleTheme_) onToggleTheme_();
    });
    b->addWidget(boutonTheme_);
    auto* deconnexion = new QPushButton(QStringLiteral("Déconnexion"), barre_);
    deconnexion->setObjectName(QStringLiteral("boutonDeconnexion"));
    connect(deconnexion, &QPushButton::clicked, this, &DashboardScreen::deconnexionDemandee);
    b->addWidget(deconnexion);
    p->addWidget(barre_);
    veilleur_ = new DemandesAccesVeilleur(pret);
    auto* zone = new ZonePage(filigrane_, veilleur_);
    zonePage_ = zone;
    veilleur_->setContenu(zone);
    p->addWidget(veilleur_, 1);
    etats_->addWidget(pret);
    setIsDark(isDark);

    // The platform asks whether the program may end (session end, shutdown).
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { _onExitRequested(services_.sauvegarde); });
    _initialiser();
}

void DashboardScreen::setIsDark(bool isDark)
{
    isDark_ = isDark;
    boutonTheme_->setText(isDark ? QStringLiteral("Thème clair") : QStringLiteral("Thème sombre"));
    filigrane_->setSombre(isDark);
}

void DashboardScreen::_initialiser()
{
    ParametresService* parametres = &services_.parametres;
    auto appliquer = [this](bool mode) {
        modeVenteCaisse_ = mode;
        navigation_.demarrer(services_.auth.session(), mode);
        chargement_ = false;
        construireBarre();
        _buildPage();
        etats_->setCurrentIndex(1);
        Q_EMIT pret();
    };
    // getConfig answers the defaults when the row cannot be read: the cash-desk mode is off.
    lancerTache(
        this, [parametres] { return parametres->getConfig().modeVenteCaisseActif; }, appliquer,
        [appliquer](const QString&) { appliquer(false); });
}

void DashboardScreen::construireBarre()
{
    const AppTheme& t = AppTheme::courant();
    const SessionAuth session = services_.auth.session();
    for (const NavGroup& groupe : buildNavGroups(session.profilNavigation(modeVenteCaisse_))) {
        if (!session.hasAccess(groupe.index)) continue;
        auto* bouton = new QToolButton(barre_);
        bouton->setObjectName(QStringLiteral("groupe_%1").arg(groupe.index));
        bouton->setText(QString(groupe.label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        bouton->setIcon(iconeGlyphe(glypheGroupe(groupe.index), t.primaire));
        bouton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bouton->setAutoRaise(true);
        bouton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed); // never cut the label
        if (groupe.items.isEmpty()) {
            const int index = groupe.index;
            connect(bouton, &QToolButton::clicked, this, [this, index] { _naviguerVers(index); });
        } else {
            auto* menu = new QMenu(bouton);
            menu->setObjectName(QStringLiteral("menu_%1").arg(groupe.index));
            for (const NavSousItem& item : groupe.items) {
                QAction* action = menu->addAction(item.label);
                action->setObjectName(QStringLiteral("entree_%1_%2").arg(item.groupIndex).arg(item.tabIndex));
                const int g = item.groupIndex, o = item.tabIndex;
                connect(action, &QAction::triggered, this, [this, g, o] { _naviguerVers(g, o); });
            }
            bouton->setMenu(menu);
            bouton->setPopupMode(QToolButton::InstantPopup);
        }
        groupes_->addWidget(bouton);
    }
}

void DashboardScreen::_naviguerVers(int groupe, int onglet)
{
    navigation_.naviguerVers(groupe, onglet, Horloge::maintenant());
    _buildPage();
}

void DashboardScreen::_buildPage()
{
    const SessionAuth session = services_.auth.session();
    const NavigationDashboard::Page page = navigation_.page(session);
    titre_->setText(NavigationDashboard::titreGroupe(navigation_.navIndex()));
    // Same key: the page stays with its state.
    if (page_ && !page.cle.isEmpty() && page.cle == clePage_) return;
    QWidget* nouvelle = nullptr;
    switch (page.genre) {
    case NavigationDashboard::Page::Genre::restreint: nouvelle = _buildAccesRestreint(); break;
    case NavigationDashboard::Page::Genre::enConstruction: nouvelle = new EcranEnConstruction(page.titre); break;
    case NavigationDashboard::Page::Genre::vide: nouvelle = new QWidget; break;
    case NavigationDashboard::Page::Genre::ecran: {
        const int groupe = navigation_.navIndex();
        const ContexteEcran contexte{services_, groupe, navigation_.onglet(groupe),
                                     [this](int g, int o) { _naviguerVers(g, o); }};
        QWidget* ecran = creerEcran(page.ecran, contexte);
        if (!ecran) {
            // A screen not part of this version yet shows the under-construction page.
            ecran = new EcranEnConstruction(NavigationDashboard::titreGroupe(groupe));
            ecran->setProperty("ecranPrevu", page.ecran);
        }
        nouvelle = page.cadre == Cadre::zoneEntiere ? ecran : new CadrePage(ecran, page.cadre, nullptr);
        break;
    }
    }
    nouvelle->setObjectName(page.cle.isEmpty() ? QStringLiteral("page") : page.cle);
    clePage_ = page.cle;
    page_ = nouvelle;
    static_cast<ZonePage*>(zonePage_)->setPage(nouvelle);
}

QWidget* DashboardScreen::_buildAccesRestreint()
{
    const AppTheme& t = AppTheme::courant();
    auto* page = new QWidget;
    auto* d = new QVBoxLayout(page);
    d->addStretch();
    auto* icone = new QLabel(page);
    icone->setPixmap(pixmapGlyphe(Glyphe::cadenas, 64, t.texteSecondaire));
    icone->setAlignment(Qt::AlignCenter);
    auto* titre = new QLabel(QStringLiteral("Accès restreint"), page);
    titre->setObjectName(QStringLiteral("titreAccesRestreint"));
    titre->setProperty("role", "titre");
    titre->setAlignment(Qt::AlignCenter);
    auto* texte = new QLabel(QStringLiteral("Votre rôle (") + services_.auth.roleLabel()
                                 + QStringLiteral(") ne permet pas\nd'accéder à cette section."),
                             page);
    texte->setObjectName(QStringLiteral("texteAccesRestreint"));
    texte->setAlignment(Qt::AlignCenter);
    d->addWidget(icone);
    d->addWidget(titre);
    d->addWidget(texte);
    const int depart = NavigationDashboard::navIndexParDefaut(services_.auth.session());
    const QString titreDepart = NavigationDashboard::titreGroupe(depart);
    if (!titreDepart.isEmpty()) {
        auto* retour = new QPushButton(iconeGlyphe(glypheGroupe(depart), t.primaire),
                                       QStringLiteral("Retour à ") + titreDepart, page);
        retour->setObjectName(QStringLiteral("boutonRetour"));
        connect(retour, &QPushButton::clicked, this, [this, depart] { _naviguerVers(depart, 0); });
        d->addWidget(retour, 0, Qt::AlignHCenter);
    }
    d->addStretch();
    return page;
}

void DashboardScreen::_onExitRequested(SauvegardeService& sauvegarde)
{
    if (!sauvegarde.estDisponibleLocalement()) return;
    try {
        if (!sauvegarde.sauvegarderAuto()) qWarning().noquote() << "[SAUVEGARDE] Sauvegarde de sortie non faite";
    } catch (const std::exception& e) {
        qWarning().noquote() << "[SAUVEGARDE] Sauvegarde de sortie en échec :" << messageErreur(e);
    } catch (...) {
        qWarning().noquote() << "[SAUVEGARDE] Sauvegarde de sortie en échec";
    }
}
