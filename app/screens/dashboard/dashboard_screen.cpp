#include "screens/dashboard/dashboard_screen.h"

#include "screens/auth/dialogue_changer_mdp.h"
#include "screens/dashboard/app_header.h"
#include "screens/dashboard/app_menu_bar.h"
#include "screens/dashboard/app_sidebar.h"
#include "screens/dashboard/fabrique_ecrans.h"
#include "screens/dashboard/sauvegarde_avant_sortie.h"

#include "core/data/droits.h"
#include "core/data/nav_group.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/carte_ombree.h"
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "models/config_cave.h"
#include "screens/shared/demandes_acces_veilleur.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/overlay_occupe.h"
#include "screens/shared/page_a_onglets.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/base/services_application.h"

#include <QApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSessionManager>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using Cadre = NavigationDashboard::Cadre;

constexpr int codeRestauration = 1205;

// The glyph of a group on the restricted page's way back: the one the bars draw for it; the
// house for help and for a number that is no group.
QIcon iconeRetourGroupe(int groupe, const QColor& couleur)
{
    const QString nom = groupe == Droits::groupeAide ? QString() : iconeGroupe(groupe);
    return nom.isEmpty() ? iconeGlyphe(Glyphe::maison, couleur) : iconeNavigation(nom, couleur);
}

// A page inside a card with rounded corners and a soft shadow (painted under the card, see
// CarteOmbree), centred with a margin of 24 on the page area's tint, no larger than the area
// less the margins.
class CadrePage : public CarteOmbree {
public:
    CadrePage(QWidget* ecran, Cadre cadre, QWidget* parent) : CarteOmbree(parent), cadre_(cadre)
    {
        setAutoFillBackground(true);
        suivreTheme(this, [this](const AppTheme& t) {
            QPalette p = palette();
            p.setColor(QPalette::Window, t.fond);
            setPalette(p);
        });
        carte_ = carte();
        carte_->setObjectName(QStringLiteral("cartePage"));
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

// The drawer of narrow windows: a veil over the main screen that closes it on a click, and a
// panel 260 wide sliding in from the left with the side bar.
class TiroirNavigation : public QWidget {
public:
    static constexpr int largeur = 260;

    explicit TiroirNavigation(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tiroirNavigation"));
        panneau_ = new QWidget(this);
        panneau_->setObjectName(QStringLiteral("panneauTiroir"));
        panneau_->setAutoFillBackground(true);
        auto* d = new QHBoxLayout(panneau_);
        d->setContentsMargins(0, 0, 0, 0);
        d->setSpacing(0);
        disposition_ = d;
        glissement_ = new QPropertyAnimation(panneau_, "pos", this);
        glissement_->setDuration(180);
        hide();
    }
    void setContenu(QWidget* contenu)
    {
        disposition_->addWidget(contenu);
        disposition_->addStretch();
    }
    void ouvrir()
    {
        setGeometry(parentWidget()->rect());
        QPalette p = panneau_->palette();
        p.setColor(QPalette::Window, AppTheme::courant().surface);
        panneau_->setPalette(p);
        panneau_->setGeometry(-largeur, 0, largeur, height());
        show();
        raise();
        glissement_->stop();
        glissement_->setStartValue(QPoint(-largeur, 0));
        glissement_->setEndValue(QPoint(0, 0));
        glissement_->start();
    }
    void fermer()
    {
        glissement_->stop();
        hide();
    }
    void adapter()
    {
        setGeometry(parentWidget()->rect());
        panneau_->resize(largeur, height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::courant().voile);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        e->accept();
        if (!panneau_->geometry().contains(e->position().toPoint())) fermer();
    }

private:
    QWidget* panneau_;
    QHBoxLayout* disposition_;
    QPropertyAnimation* glissement_;
};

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
    dispositionPret_ = p;
    veilleur_ = new DemandesAccesVeilleur(services_, pret);
    auto* zone = new ZonePage(filigrane_, veilleur_);
    zonePage_ = zone;
    veilleur_->setContenu(zone);
    p->addWidget(veilleur_, 1);
    etats_->addWidget(pret);
    tiroir_ = new TiroirNavigation(this);
    setIsDark(isDark);

    // The platform asks whether the program may end (session end, shutdown).
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { _onExitRequested(); });
    _initialiser();
}

void DashboardScreen::setIsDark(bool isDark)
{
    isDark_ = isDark;
    filigrane_->setSombre(isDark);
    if (menuBar_) menuBar_->setSombre(isDark);
    if (entete_) entete_->setSombre(isDark);
    if (sidebar_) sidebar_->setSombre(isDark);
}

void DashboardScreen::_initialiser()
{
    ParametresService* parametres = &services_.parametres;
    auto appliquer = [this](bool mode) {
        modeVenteCaisse_ = mode;
        navigation_.demarrer(services_.auth.session(), mode);
        chargement_ = false;
        construireBarres();
        _buildPage();
        etats_->setCurrentIndex(1);
        Q_EMIT pret();
        _montrerAvisRestauration();
    };
    // Fallback: the shop's settings unread, the cash-desk mode stays off.
    lancerTache(
        this, [parametres] { return parametres->getConfig().modeVenteCaisseActif; }, appliquer,
        [appliquer](const QString&) { appliquer(false); });
}

void DashboardScreen::construireBarres()
{
    const int groupe = navigation_.navIndex();
    auto naviguer = [this](int g, int o) { _naviguerVers(g, o); };
    auto basculer = [this] {
        if (onToggleTheme_) onToggleTheme_();
    };
    menuBar_ = new AppMenuBar(services_.auth, groupe, naviguer, basculer, isDark_, modeVenteCaisse_, this);
    entete_ = new AppHeader(NavigationDashboard::titreGroupe(groupe), basculer, isDark_, [this] { ouvrirTiroir(); },
                            this);
    // The side bar's choices first close the drawer.
    sidebar_ = new AppSidebar(
        services_.auth, groupe,
        [this](int g, int o) {
            fermerTiroir();
            _naviguerVers(g, o);
        },
        [this] { fermerTiroir(); }, modeVenteCaisse_, tiroir_);
    sidebar_->setSombre(isDark_);
    tiroir_->setContenu(sidebar_);
    // The bar never widens the window: below 700 the header takes its place.
    menuBar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    dispositionPret_->insertWidget(0, menuBar_);
    dispositionPret_->insertWidget(1, entete_);
    connect(menuBar_, &AppMenuBar::changerMotDePasseDemande, this, [this] { changerMotDePasse(false); });
    connect(entete_, &AppHeader::changerMotDePasseDemande, this, [this] { changerMotDePasse(true); });
    connect(menuBar_, &AppMenuBar::deconnexionDemandee, this, &DashboardScreen::_deconnecter);
    connect(entete_, &AppHeader::deconnexionDemandee, this, &DashboardScreen::_deconnecter);
    majDisposition();
}

void DashboardScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    majDisposition();
    if (tiroir_->isVisible()) tiroir_->adapter();
}

void DashboardScreen::majDisposition()
{
    etroit_ = width() < largeurMenuBar;
    if (!menuBar_) return;
    menuBar_->setVisible(!etroit_);
    entete_->setVisible(etroit_);
    if (!etroit_) fermerTiroir();
}

bool DashboardScreen::tiroirOuvert() const { return tiroir_->isVisible(); }

void DashboardScreen::ouvrirTiroir()
{
    if (sidebar_ && etroit_) tiroir_->ouvrir();
}

void DashboardScreen::fermerTiroir() { tiroir_->fermer(); }

void DashboardScreen::_montrerAvisRestauration()
{
    // Only a user who may restore takes the notice: anybody else leaves it for the next one.
    if (!AidesDonnees::autorise(services_.auth.session(), codeRestauration)) return;
    lancerTache(
        this, [] { return SauvegardeService::prendreAvisRestauration(); },
        [this](const std::optional<QString>& avis) {
            if (avis)
                dialogueChoix(this, QStringLiteral("avisRestauration"), QStringLiteral("Restauration interrompue"), *avis,
                              {QStringLiteral("OK")}, {}, false);
        },
        [](const QString& message) { qWarning().noquote() << "[Sauvegarde] avis de restauration :" << message; });
}

void DashboardScreen::changerMotDePasse(bool depuisEntete)
{
    DialogueChangerMdp::ouvrir(this, services_.auth,
                               depuisEntete ? DialogueChangerMdp::Variante::entete
                                            : DialogueChangerMdp::Variante::barreMenu);
}

void DashboardScreen::_deconnecter()
{
    // A logout on its way, or the exit's backup running: this request adds nothing.
    if (deconnexionEnCours_ || sauvegardeSortieEnCours_) return;
    deconnexionEnCours_ = true;
    // The backup never stops the logout: its failure is logged by the helper.
    if (!_sauvegarderAvantSortie(QStringLiteral("la déconnexion"), [this] { Q_EMIT deconnexionDemandee(); }))
        Q_EMIT deconnexionDemandee();
}

bool DashboardScreen::_sauvegarderAvantSortie(const QString& moment, std::function<void()> ensuite)
{
    SauvegardeService* sauvegarde = &services_.sauvegarde;
    if (!sauvegarde->estDisponibleLocalement()) return false;
    sauvegardeSortieEnCours_ = true;
    if (!voileSauvegarde_) {
        voileSauvegarde_ = new OverlayOccupe(this);
        voileSauvegarde_->setObjectName(QStringLiteral("voileSauvegarde"));
    }
    voileSauvegarde_->montrer(QStringLiteral("Sauvegarde en cours…"));
    auto fin = [this, ensuite = std::move(ensuite)] {
        sauvegardeSortieEnCours_ = false;
        voileSauvegarde_->cacher();
        Q_EMIT sauvegardeSortieTerminee();
        if (ensuite) ensuite();
    };
    lancerTache(
        this, [sauvegarde, moment] { return sauvegardeAvantSortie(*sauvegarde, moment); }, [fin](bool) { fin(); },
        // Fallback: leaving never waits on the automatic backup, whose failure is logged.
        [fin](const QString&) { fin(); });
    return true;
}

void DashboardScreen::_naviguerVers(int groupe, int onglet)
{
    navigation_.naviguerVers(groupe, onglet, Horloge::maintenant());
    if (menuBar_) menuBar_->setGroupeCourant(groupe);
    if (entete_) entete_->setTitre(NavigationDashboard::titreGroupe(groupe));
    if (sidebar_) sidebar_->setGroupeCourant(groupe);
    _buildPage();
}

void DashboardScreen::_buildPage()
{
    const SessionAuth session = services_.auth.session();
    const NavigationDashboard::Page page = navigation_.page(session);
    // Same key: the page stays with its state. A screen that holds several entries of its
    // group as tabs (a PageAOnglets) is shown the entry now chosen.
    if (page_ && !page.cle.isEmpty() && page.cle == clePage_) {
        if (pageAOnglets_) pageAOnglets_->setOngletInitial(navigation_.onglet(navigation_.navIndex()));
        return;
    }
    QWidget* nouvelle = nullptr;
    PageAOnglets* onglets = nullptr;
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
        onglets = dynamic_cast<PageAOnglets*>(ecran);
        nouvelle = page.cadre == Cadre::zoneEntiere ? ecran : new CadrePage(ecran, page.cadre, nullptr);
        break;
    }
    }
    nouvelle->setObjectName(page.cle.isEmpty() ? QStringLiteral("page") : page.cle);
    clePage_ = page.cle;
    page_ = nouvelle;
    pageAOnglets_ = onglets;
    static_cast<ZonePage*>(zonePage_)->setPage(nouvelle);
}

QWidget* DashboardScreen::_buildAccesRestreint()
{
    auto* page = new QWidget;
    auto* d = new QVBoxLayout(page);
    d->addStretch();
    auto* icone = new QLabel(page);
    suivreTheme(icone,
                [icone](const AppTheme& t) { icone->setPixmap(pixmapGlyphe(Glyphe::cadenas, 64, t.texteSecondaire)); });
    icone->setAlignment(Qt::AlignCenter);
    auto* titre = new QLabel(QStringLiteral("Accès restreint"), page);
    titre->setObjectName(QStringLiteral("titreAccesRestreint"));
    titre->setProperty("role", "titre");
    titre->setAlignment(Qt::AlignCenter);
    // The role as the accounts' table holds it when it is none of the known ones.
    auto* texte = libelleBrut(new QLabel(QStringLiteral("Votre rôle (") + services_.auth.roleLabel()
                                             + QStringLiteral(") ne permet pas\nd'accéder à cette section."),
                                         page));
    texte->setObjectName(QStringLiteral("texteAccesRestreint"));
    texte->setAlignment(Qt::AlignCenter);
    d->addWidget(icone);
    d->addWidget(titre);
    d->addWidget(texte);
    const int depart = NavigationDashboard::navIndexParDefaut(services_.auth.session());
    const QString titreDepart = NavigationDashboard::titreGroupe(depart);
    if (!titreDepart.isEmpty()) {
        // "Statistiques & Rapports" keeps its "&" (no shortcut made of it).
        auto* retour = new QPushButton(texteBoutonBrut(QStringLiteral("Retour à ") + titreDepart), page);
        suivreTheme(retour, [retour, depart](const AppTheme& t) { retour->setIcon(iconeRetourGroupe(depart, t.primaire)); });
        retour->setObjectName(QStringLiteral("boutonRetour"));
        connect(retour, &QPushButton::clicked, this, [this, depart] { _naviguerVers(depart, 0); });
        d->addWidget(retour, 0, Qt::AlignHCenter);
    }
    d->addStretch();
    return page;
}

void DashboardScreen::_onExitRequested()
{
    // The logout's backup may be running already: the exit waits for that one.
    if (!sauvegardeSortieEnCours_ && !_sauvegarderAvantSortie(QStringLiteral("la sortie"), {})) return;
    // The platform wants its answer from this call: the dump itself stays on its worker and
    // the events (its answer among them) run here until it answered.
    QEventLoop boucle;
    connect(this, &DashboardScreen::sauvegardeSortieTerminee, &boucle, &QEventLoop::quit);
    if (sauvegardeSortieEnCours_) boucle.exec();
}
