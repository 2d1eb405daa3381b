/*
 * Shows a login form while the database is reachable and, when it is not, a panel with the ways to
 * get it back. The constructor builds both as pages of contenu_, then subscribes to
 * DatabaseService::changed; from there _onDbChange re-reads the connection's state, picks the page
 * and refreshes what depends on it. The users' list and the shop's name are loaded by tasks whose
 * results come back to the widgets through callbacks. A login goes from _connecter to AuthService
 * and ends in connexionTerminee. Flags such as reessaiEnCours_ and detachementEnCours_ must be
 * changed before the panel is rebuilt, because _buildPanneauServeur reads them.
 */
#include "screens/auth/login_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/preferences.h"
#include "core/utils/tache.h"
#include "screens/auth/config_serveur.h"
#include "screens/auth/connexion_tablette_dialog.h"
#include "screens/auth/dialog_demande_acces.h"
#include "screens/auth/dialog_jumelage.h"
#include "screens/auth/logo_boutique.h"
#include "screens/auth/page_defilante.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/champ_mot_de_passe.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/base/parametres_service.h"
#include "services/lien_tablette/client_tablette.h"
#include "services/base/services_application.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The item data of the "Autre identifiant…" entry. It marks a command, not a login: choosing it
// opens the free field, and _loginSaisi returns an empty string for it.
const QString valeurAutre = QStringLiteral("__autre__");

// A field's error line that only ever says the field is required.
QLabel* libelleRequis(QWidget* parent, const char* nom)
{
    QLabel* l = libelleErreurChamp(parent, nom);
    // The text is set once; _valider then only shows or hides the line.
    l->setText(QStringLiteral("Requis"));
    return l;
}

} // namespace

LoginScreen::LoginScreen(ServicesApplication& services, QWidget* parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("loginScreen"));
    // The frame comes first because it creates contenu_, to which the two following calls add
    // their pages.
    _construireCadre();
    _construireFormulaire();
    _construirePanneauServeur();

    // --- gear button, floating in the top-right corner ---
    boutonConfig_ = new QToolButton(this);
    boutonConfig_->setObjectName(QStringLiteral("boutonConfigServeur"));
    boutonConfig_->setAutoRaise(true);
    boutonConfig_->setIconSize(QSize(22, 22));
    boutonConfig_->setFixedSize(38, 38);
    connect(boutonConfig_, &QToolButton::clicked, this, &LoginScreen::_ouvrirConfigServeur);

    _afficherIdentifiantLibre(false);
    // With an empty list the free field is shown without the way back to the list, so the
    // identifier is usable before any user has been read.
    _appliquerUtilisateurs({});

    // Start: what the data layer says now, then its notifications; first loads.
    etaitConnecte_ = services_.db.connecte();
    connect(&services_.db, &DatabaseService::changed, this, &LoginScreen::_onDbChange);
    contenu_->setCurrentWidget(etaitConnecte_ ? formulaire_ : panneau_);
    _buildPanneauServeur();
    _majBoutonConfig();
    _lienTablette();
    // The first loads wait for the event loop, once construction is over. With the screen as
    // context, they are dropped if it is destroyed before that.
    QTimer::singleShot(0, this, [this] {
        _chargerNomCave();
        _chargerUtilisateurs();
    });
}

// The scrolling page, the content (form or server panel) and the tablet line under it.
void LoginScreen::_construireCadre()
{
    const AppTheme& t = AppTheme::courant();
    QWidget* page = pageDefilante(this);
    auto* colonne = new QVBoxLayout(page);
    auto* centre = new QHBoxLayout;
    contenu_ = new QStackedWidget(page);
    contenu_->setMaximumWidth(420);
    centre->addWidget(contenu_);
    // The stretch of 1 gives the content all the spare height, which keeps the tablet line at the
    // bottom of the page.
    colonne->addLayout(centre, 1);

    // --- the tablet line, under the content ---
    relieTablette_ = new QLabel(page);
    relieTablette_->setObjectName(QStringLiteral("relieTablette"));
    // The label receives a host name, which must be displayed literally and not be interpreted as
    // rich text.
    relieTablette_->setTextFormat(Qt::PlainText);
    relieTablette_->setAlignment(Qt::AlignCenter);
    relieTablette_->setProperty("role", "secondaire");
    relieTablette_->setStyleSheet(QStringLiteral("font-size: 11px;"));
    boutonTablette_ = new QPushButton(QStringLiteral("Se connecter à une tablette TARMELON"), page);
    boutonTablette_->setObjectName(QStringLiteral("boutonTablette"));
    boutonTablette_->setFlat(true);
    boutonTablette_->setCursor(Qt::PointingHandCursor);
    boutonTablette_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                                                  "font-size: 12px; padding: 4px 8px; }")
                                       .arg(t.primaire.name()));
    boutonTablette_->setIcon(iconeGlyphe(Glyphe::tablette, t.primaire));
    colonne->addWidget(relieTablette_, 0, Qt::AlignHCenter);
    colonne->addWidget(boutonTablette_, 0, Qt::AlignHCenter);
}

// The shop's name and logo, the titles, then the identifier and password fields and the buttons.
void LoginScreen::_construireFormulaire()
{
    const AppTheme& t = AppTheme::courant();
    // Created without a parent: contenu_ takes ownership when the page is added at the end of this
    // method.
    formulaire_ = new QWidget;
    formulaire_->setObjectName(QStringLiteral("formulaireConnexion"));
    auto* f = new QVBoxLayout(formulaire_);
    f->setContentsMargins(24, 24, 24, 24);
    f->setSpacing(6);
    f->addStretch();
    logo_ = new LogoBoutique(formulaire_);
    f->addWidget(logo_);
    nomBoutique_ = new QLabel(formulaire_);
    nomBoutique_->setObjectName(QStringLiteral("nomBoutique"));
    // The name comes from the settings, so any markup in it is shown as plain characters.
    nomBoutique_->setTextFormat(Qt::PlainText);
    nomBoutique_->setAlignment(Qt::AlignCenter);
    QFont policeNom = nomBoutique_->font();
    policeNom.setBold(true);
    policeNom.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    nomBoutique_->setFont(policeNom);
    barreNom_ = new QFrame(formulaire_);
    barreNom_->setFixedSize(40, 3);
    barreNom_->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(t.secondaire.name()));
    f->addWidget(nomBoutique_);
    f->addWidget(barreNom_, 0, Qt::AlignHCenter);
    // The name and its bar stay hidden until _chargerNomCave has a name that is not empty, so no
    // orphan bar appears above the title.
    nomBoutique_->hide();
    barreNom_->hide();
    f->addSpacing(8);
    auto* titre = new QLabel(QStringLiteral("Connexion"), formulaire_);
    titre->setProperty("role", "titre");
    titre->setAlignment(Qt::AlignCenter);
    auto* sousTitre = new QLabel(QStringLiteral("Accédez à votre espace boutique"), formulaire_);
    sousTitre->setProperty("role", "secondaire");
    sousTitre->setAlignment(Qt::AlignCenter);
    f->addWidget(titre);
    f->addWidget(sousTitre);
    f->addSpacing(12);
    _construireIdentifiant(f);

    f->addWidget(new QLabel(QStringLiteral("Mot de passe"), formulaire_));
    champMotDePasse_ = new ChampMotDePasse(QStringLiteral("champMotDePasse"), QStringLiteral("Mot de passe"), formulaire_,
                                           {.cadenas = true});
    f->addWidget(champMotDePasse_);
    erreurMotDePasse_ = libelleRequis(formulaire_, "erreurMotDePasse");
    f->addWidget(erreurMotDePasse_);

    boiteErreur_ = new BoiteErreur(formulaire_);
    f->addWidget(boiteErreur_);

    f->addSpacing(8);
    boutonConnecter_ = new QPushButton(QStringLiteral("Se connecter"), formulaire_);
    boutonConnecter_->setObjectName(QStringLiteral("boutonConnecter"));
    boutonConnecter_->setProperty("plein", true);
    boutonConnecter_->setIcon(iconeGlyphe(Glyphe::connexion, AppTheme::courant().surPlein));
    anneauConnexion_ = new AnneauBouton(boutonConnecter_, 16, AppTheme::courant().surPlein);
    anneauConnexion_->setObjectName(QStringLiteral("anneauConnexion"));
    auto* boutonFermer = new QPushButton(QStringLiteral("Fermer"), formulaire_);
    boutonFermer->setObjectName(QStringLiteral("boutonFermer"));
    boutonFermer->setIcon(iconeGlypheNav(GlypheNav::croix, t.primaire));
    f->addWidget(boutonConnecter_);
    f->addWidget(boutonFermer);
    // Closes the top-level window that holds this screen, not just the form.
    connect(boutonFermer, &QPushButton::clicked, this, [this] { window()->close(); });
    f->addStretch();
    contenu_->addWidget(formulaire_);

    // Return walks through the form: from the identifier to the password, then from the password
    // to the login itself.
    connect(champIdentifiant_, &QLineEdit::returnPressed, champMotDePasse_, qOverload<>(&QWidget::setFocus));
    connect(champMotDePasse_, &QLineEdit::returnPressed, this, &LoginScreen::_connecter);
    connect(boutonConnecter_, &QPushButton::clicked, this, &LoginScreen::_connecter);
}

// The identifier: the users' list, or a free field with the way back to the list.
void LoginScreen::_construireIdentifiant(QVBoxLayout* f)
{
    const AppTheme& t = AppTheme::courant();
    f->addWidget(new QLabel(QStringLiteral("Identifiant"), formulaire_));
    identifiant_ = new QStackedWidget(formulaire_);
    listeIdentifiant_ = new QComboBox;
    listeIdentifiant_->setObjectName(QStringLiteral("listeIdentifiant"));
    listeIdentifiant_->setPlaceholderText(QStringLiteral("Identifiant"));
    auto* pageLibre = new QWidget;
    auto* libre = new QVBoxLayout(pageLibre);
    libre->setContentsMargins(0, 0, 0, 0);
    champIdentifiant_ = new QLineEdit(pageLibre);
    champIdentifiant_->setObjectName(QStringLiteral("champIdentifiant"));
    champIdentifiant_->setPlaceholderText(QStringLiteral("Identifiant"));
    champIdentifiant_->addAction(iconeGlyphe(Glyphe::personne, t.texteSecondaire), QLineEdit::LeadingPosition);
    choisirDansListe_ = new QPushButton(QStringLiteral("Choisir dans la liste"), pageLibre);
    choisirDansListe_->setObjectName(QStringLiteral("boutonChoisirDansListe"));
    choisirDansListe_->setFlat(true);
    libre->addWidget(champIdentifiant_);
    libre->addWidget(choisirDansListe_, 0, Qt::AlignLeft);
    // The order of these two additions fixes the indexes: 0 is the free field and 1 the list.
    // _afficherIdentifiantLibre, _loginSaisi and showEvent rely on these numbers.
    identifiant_->addWidget(pageLibre);
    identifiant_->addWidget(listeIdentifiant_);
    f->addWidget(identifiant_);
    erreurIdentifiant_ = libelleRequis(formulaire_, "erreurIdentifiant");
    f->addWidget(erreurIdentifiant_);

    // The activated signal comes only from the user's own choice. Refilling the list or setting
    // its index from code therefore does not move the focus.
    connect(listeIdentifiant_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString login = listeIdentifiant_->itemData(index).toString();
        if (login == valeurAutre) {
            // The page is switched before the focus is given, since a field on a hidden page
            // cannot take it at once.
            _afficherIdentifiantLibre(true);
            champIdentifiant_->clear();
            champIdentifiant_->setFocus();
            return;
        }
        // Posted so that the password field takes the focus after the combo box has finished
        // handling the choice.
        QTimer::singleShot(0, champMotDePasse_, qOverload<>(&QWidget::setFocus));
    });
    connect(choisirDansListe_, &QPushButton::clicked, this, [this] {
        champIdentifiant_->clear();
        // Without this the list would come back with "Autre identifiant…" still selected. An index
        // of -1 selects nothing and brings the placeholder back.
        listeIdentifiant_->setCurrentIndex(-1);
        _afficherIdentifiantLibre(false);
    });
}

// The panel shown while the database cannot be reached, and its buttons.
void LoginScreen::_construirePanneauServeur()
{
    const AppTheme& t = AppTheme::courant();
    panneau_ = new QWidget;
    panneau_->setObjectName(QStringLiteral("panneauServeur"));
    auto* pn = new QVBoxLayout(panneau_);
    pn->setContentsMargins(24, 24, 24, 24);
    pn->addStretch();
    iconePanneau_ = new QLabel(panneau_);
    iconePanneau_->setAlignment(Qt::AlignCenter);
    titrePanneau_ = new QLabel(panneau_);
    titrePanneau_->setObjectName(QStringLiteral("titrePanneau"));
    titrePanneau_->setProperty("role", "titre");
    titrePanneau_->setAlignment(Qt::AlignCenter);
    textePanneau_ = new QLabel(panneau_);
    textePanneau_->setObjectName(QStringLiteral("textePanneau"));
    textePanneau_->setTextFormat(Qt::PlainText);
    textePanneau_->setAlignment(Qt::AlignCenter);
    textePanneau_->setWordWrap(true);
    pn->addWidget(iconePanneau_);
    pn->addWidget(titrePanneau_);
    pn->addWidget(textePanneau_);
    // The bar and its text share one container, so that _buildPanneauServeur can hide both at once
    // when credentials are the problem.
    lignePanneau_ = new QWidget(panneau_);
    auto* ligne = new QHBoxLayout(lignePanneau_);
    ligne->setContentsMargins(0, 8, 0, 8);
    auto* cercle = new QProgressBar(lignePanneau_);
    // A range of 0 to 0 turns the progress bar into a busy indicator, as the length of a
    // connection attempt is unknown.
    cercle->setRange(0, 0);
    cercle->setTextVisible(false);
    cercle->setFixedSize(28, 6);
    cerclePanneau_ = cercle;
    etatPanneau_ = new QLabel(lignePanneau_);
    etatPanneau_->setObjectName(QStringLiteral("etatPanneau"));
    etatPanneau_->setProperty("role", "secondaire");
    ligne->addStretch();
    ligne->addWidget(cerclePanneau_);
    ligne->addWidget(etatPanneau_);
    ligne->addStretch();
    pn->addWidget(lignePanneau_);
    // Left without text here: _buildPanneauServeur words it according to whether the credentials
    // are missing or refused.
    boutonJumeler_ = new QPushButton(panneau_);
    boutonJumeler_->setObjectName(QStringLiteral("boutonJumeler"));
    boutonJumeler_->setProperty("plein", true);
    boutonJumeler_->setIcon(iconeGlyphe(Glyphe::qrCode, AppTheme::courant().surPlein));
    pn->addWidget(boutonJumeler_);
    auto* boutons = new QHBoxLayout;
    boutonReessayer_ = new QPushButton(QStringLiteral("Réessayer"), panneau_);
    boutonReessayer_->setObjectName(QStringLiteral("boutonReessayer"));
    boutonReessayer_->setIcon(iconeGlyphe(Glyphe::actualiser, t.primaire));
    boutonConfigurer_ = new QPushButton(QStringLiteral("Configurer le serveur"), panneau_);
    boutonConfigurer_->setObjectName(QStringLiteral("boutonConfigurer"));
    boutonConfigurer_->setIcon(iconeGlyphe(Glyphe::engrenage, t.primaire));
    boutonDetacher_ = new QPushButton(QStringLiteral("Se détacher de la tablette"), panneau_);
    boutonDetacher_->setObjectName(QStringLiteral("boutonDetacher"));
    boutonDetacher_->setIcon(iconeGlyphe(Glyphe::lienBrise, t.primaire));
    boutons->addWidget(boutonReessayer_);
    boutons->addWidget(boutonConfigurer_);
    boutons->addWidget(boutonDetacher_);
    pn->addLayout(boutons);
    pn->addStretch();
    contenu_->addWidget(panneau_);

    connect(boutonReessayer_, &QPushButton::clicked, this, [this] {
        // Set before the rebuild, so that the button is disabled and the panel says "Connexion en
        // cours…" from the click on, without waiting for a notification.
        reessaiEnCours_ = true;
        _buildPanneauServeur();
        DatabaseService* db = &services_.db;
        lancerTache(
            this, [db] { return db->reessayer(); },
            [this](bool) {
                // Lowered before _onDbChange, which redraws the panel from it. The task's own
                // result is ignored because _onDbChange reads the connection's state afresh.
                reessaiEnCours_ = false;
                _onDbChange();
            },
            // Fallback: the connection's state, shown by _onDbChange, says why the base is out of reach.
            [this](const QString&) {
                reessaiEnCours_ = false;
                _onDbChange();
            });
    });
    connect(boutonConfigurer_, &QPushButton::clicked, this, &LoginScreen::_ouvrirConfigServeur);
    connect(boutonJumeler_, &QPushButton::clicked, this, &LoginScreen::_ouvrirJumelage);
    connect(boutonTablette_, &QPushButton::clicked, this, &LoginScreen::_connecterTablette);
    connect(boutonDetacher_, &QPushButton::clicked, this, [this] {
        // Disables the detach button through the rebuild, so a second click cannot start another
        // detachment while this one runs.
        detachementEnCours_ = true;
        _buildPanneauServeur();
        DatabaseService* db = &services_.db;
        // Shared by success and failure: in both cases the flag is lowered first, then the screen
        // is redrawn from the actual state.
        const auto fini = [this] {
            detachementEnCours_ = false;
            _onDbChange();
        };
        // Fallback: the connection's state, shown by _onDbChange, says where this station stands.
        lancerTache(this, [db] { db->quitterModeClientTablette(); }, fini, [fini](const QString&) { fini(); });
    });
}

void LoginScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // The button belongs to no layout, so it is placed by hand 10 pixels from the top and right
    // edges: in a screen 800 wide, x = 800 - 38 - 10 = 752.
    boutonConfig_->move(width() - boutonConfig_->width() - 10, 10);
    // Keeps the button above the scrolling page, which covers the same area.
    boutonConfig_->raise();
}

void LoginScreen::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    // The identifier first, so that the user can type at once.
    QTimer::singleShot(0, this, [this] {
        // A field that already holds the focus keeps it, so showing the screen again does not pull
        // the user away from the password, for instance.
        if (focusWidget() && focusWidget() != this) return;
        if (identifiant_->currentIndex() == 1) listeIdentifiant_->setFocus();
        else champIdentifiant_->setFocus();
    });
}

// Runs on each notification and also at the end of a retry or a detachment. It derives the display
// from the current state, so repeated calls do no harm.
void LoginScreen::_onDbChange()
{
    const bool connecte = services_.db.connecte();
    // Only the passage from lost to connected reloads the data: two notifications in a row while
    // connected cause a single load.
    if (connecte && !etaitConnecte_) {
        etaitConnecte_ = true;
        // The database is back: a login refused for want of it no longer holds.
        if (boiteErreur_->message() == AuthService::messageBaseInaccessible()) _montrerMessage({});
        _chargerNomCave();
        _chargerUtilisateurs();
    }
    // Rearms the test above, so that the next return of the connection loads the name and the
    // users again.
    if (!connecte) etaitConnecte_ = false;
    contenu_->setCurrentWidget(connecte ? formulaire_ : panneau_);
    _buildPanneauServeur();
    _majBoutonConfig();
    _lienTablette();
}

void LoginScreen::_chargerUtilisateurs()
{
    // Nothing is emptied when the base is out of reach: the list keeps the users it already had.
    if (!services_.db.connecte()) return;
    // The task captures a pointer to the service rather than the screen, and only the callback
    // touches the widgets.
    ParametresService* parametres = &services_.parametres;
    lancerTache(
        this, [parametres] { return parametres->lireUtilisateursConnexion(); },
        [this](const QList<EntreeUtilisateur>& liste) { _appliquerUtilisateurs(liste); },
        // Fallback: the users read before stay; the connection's state says when the base is lost.
        [](const QString&) {});
}

void LoginScreen::_appliquerUtilisateurs(const QList<EntreeUtilisateur>& utilisateurs)
{
    // Read before the list is cleared, since clearing loses the selection. In free mode there is
    // no choice in the list to restore.
    const QString choisi = identifiantLibre_ ? QString() : _loginSaisi();
    utilisateurs_ = utilisateurs;
    listeIdentifiant_->clear();
    // Names are shortened to 340 pixels for display only. The full login travels as item data, so
    // two names that look alike once cut still lead to their own accounts.
    const QFontMetrics mesure(listeIdentifiant_->font());
    for (const EntreeUtilisateur& u : utilisateurs_)
        listeIdentifiant_->addItem(mesure.elidedText(u.nom, Qt::ElideRight, 340), u.login);
    listeIdentifiant_->addItem(QStringLiteral("Autre identifiant…"), valeurAutre);
    // Restored by login, not by position, as the new list may be ordered differently. If that user
    // is gone, findData returns -1 and nothing is selected.
    listeIdentifiant_->setCurrentIndex(choisi.isEmpty() ? -1 : listeIdentifiant_->findData(choisi));
    // The mode does not change, but the page must be chosen again because the list may have become
    // empty or stopped being so.
    _afficherIdentifiantLibre(identifiantLibre_);
}

// Keeps the user's wish in identifiantLibre_ and works out the page from it and from the users
// known.
void LoginScreen::_afficherIdentifiantLibre(bool libre)
{
    identifiantLibre_ = libre;
    // With three users and libre false, the list is shown. With three users and libre true, it is
    // the free field with the way back. Without users, it is the free field alone; the flag can
    // stay false then, so the list takes over once users arrive.
    const bool liste = !utilisateurs_.isEmpty() && !libre;
    identifiant_->setCurrentIndex(liste ? 1 : 0);
    choisirDansListe_->setVisible(!liste && !utilisateurs_.isEmpty());
}

// Reads whichever page is shown. The result is empty when nothing is selected in the list or when
// the selected entry is "Autre identifiant…".
QString LoginScreen::_loginSaisi() const
{
    if (identifiant_->currentIndex() == 1) {
        const QString login = listeIdentifiant_->currentData().toString();
        return login == valeurAutre ? QString() : login;
    }
    return champIdentifiant_->text();
}

void LoginScreen::_chargerNomCave()
{
    // The name kept in the preferences is shown first, so it is there even without a connection;
    // the one read from the database then replaces it.
    const QString nomPrefere = Preferences::texte(QStringLiteral("boutique_nom"));
    // Captured by copy in the callback below, which runs after this method has returned.
    auto montrerNom = [this](const QString& nom) {
        nomBoutique_->setText(nom.toUpper());
        nomBoutique_->setVisible(!nom.isEmpty());
        barreNom_->setVisible(!nom.isEmpty());
    };
    if (!nomPrefere.isEmpty()) montrerNom(nomPrefere);
    if (!services_.db.connecte()) return;
    ParametresService* parametres = &services_.parametres;
    lancerTache(
        this, [parametres] { return parametres->getConfig(); },
        [this, montrerNom](const ConfigCave& boutique) {
            // An empty name in the database does not erase the one taken from the preferences.
            if (!boutique.nom.isEmpty()) montrerNom(boutique.nom);
            logo_->definir(boutique.logoUrl, boutique.logoData);
        },
        // Fallback: the shop's settings unread, the screen keeps the default name and logo.
        [](const QString&) {});
}

bool LoginScreen::_valider()
{
    // Both fields are tested before returning, so that a form left blank shows its two errors
    // together and not one after the other.
    const bool identifiantOk = !_loginSaisi().isEmpty();
    const bool motDePasseOk = !champMotDePasse_->text().isEmpty();
    erreurIdentifiant_->setVisible(!identifiantOk);
    erreurMotDePasse_->setVisible(!motDePasseOk);
    return identifiantOk && motDePasseOk;
}

void LoginScreen::_montrerMessage(const QString& message)
{
    boiteErreur_->afficher(message);
}

// Derives the button and its ring from connexionsEnCours_, so the counter must be updated before
// the call. The icon is passed along for the ring, which shares the button with it.
void LoginScreen::_majOccupe()
{
    const bool occupe = connexionsEnCours_ > 0;
    boutonConnecter_->setEnabled(!occupe);
    boutonConnecter_->setText(occupe ? QStringLiteral("Connexion…") : QStringLiteral("Se connecter"));
    anneauConnexion_->occuper(occupe, iconeGlyphe(Glyphe::connexion, AppTheme::courant().surPlein));
}

void LoginScreen::_connecter()
{
    if (!_valider()) return;
    ++connexionsEnCours_;
    _majOccupe();
    // Clears the previous failure, so that the message shown afterwards belongs to this attempt.
    _montrerMessage({});
    AuthService* auth = &services_.auth;
    // The login loses the spaces around it, while the password is sent exactly as typed. Both are
    // copied into the task, so later typing does not alter the attempt.
    const QString login = _loginSaisi().trimmed();
    const QString motDePasse = champMotDePasse_->text();
    lancerTache(
        this, [auth, login, motDePasse] { return auth->connecter(login, motDePasse); },
        [this](const ResultatAuth& r) {
            connexionsEnCours_ = 0; // whichever login ends first frees the button
            _majOccupe();
            if (!r.success) _montrerMessage(r.message);
            Q_EMIT connexionTerminee(r.success);
        },
        [this](const QString& message) {
            // The attempt produced no ResultatAuth. It is handled like a refused login, with the
            // task's own message shown.
            connexionsEnCours_ = 0;
            _majOccupe();
            _montrerMessage(message);
            Q_EMIT connexionTerminee(false);
        });
}

// Rebuilds the panel's texts and buttons from the state of the database and the two local flags.
// Missing credentials are tested first, then refused ones, and anything else counts as a server or
// tablet that does not answer.
void LoginScreen::_buildPanneauServeur()
{
    const AppTheme& t = AppTheme::courant();
    const DatabaseService& db = services_.db;
    const bool tablette = db.modeClientTablette();
    const QString hote = db.hote();
    Glyphe glyphe = Glyphe::horsReseau;
    // Assumed true for the first two cases, which a new access request can solve; the last branch
    // lowers it.
    bool identifiants = true;
    if (db.identifiantsManquants()) {
        glyphe = Glyphe::cleBarree;
        titrePanneau_->setText(QStringLiteral("Identifiants introuvables"));
        textePanneau_->setText(QStringLiteral(
            "Ce poste n'est pas encore autorisé à se connecter à la base de données. Envoyez une demande d'accès : "
            "un responsable l'acceptera depuis le serveur ou un poste déjà autorisé."));
        boutonJumeler_->setText(QStringLiteral("Jumeler ce poste"));
    } else if (db.echec() == DbEchecType::identifiantsRefuses) {
        glyphe = Glyphe::cleBarree;
        titrePanneau_->setText(QStringLiteral("Identifiants refusés"));
        textePanneau_->setText(QStringLiteral(
            "Le mot de passe enregistré sur ce poste n'est plus valide. Envoyez une nouvelle demande d'accès : "
            "un responsable l'acceptera depuis le serveur ou un poste déjà autorisé."));
        boutonJumeler_->setText(QStringLiteral("Rejumeler ce poste"));
    } else {
        identifiants = false;
        if (!tablette) {
            titrePanneau_->setText(QStringLiteral("Serveur non connecté"));
            textePanneau_->setText(QStringLiteral("Le serveur (") + hote
                                   + QStringLiteral(") ne répond pas.\nVérifiez qu'il est allumé : ce poste se "
                                                    "reconnectera tout seul dès qu'il sera prêt."));
        } else {
            titrePanneau_->setText(QStringLiteral("Tablette non connectée"));
            textePanneau_->setText(QStringLiteral("La tablette TARMELON (") + hote
                                   + QStringLiteral(") ne répond pas.\nVérifiez qu'elle est allumée, sur le même "
                                                    "Wi-Fi, avec le partage activé : cet appareil se reconnectera "
                                                    "tout seul."));
        }
    }
    iconePanneau_->setPixmap(pixmapGlyphe(glyphe, 56, t.attention));
    // Two exclusive sets: with a credentials problem only the pairing button remains, since
    // retrying would not help. Otherwise it is "Réessayer", along with "Configurer le serveur" for
    // a server or "Se détacher de la tablette" for a tablet.
    boutonJumeler_->setVisible(identifiants);
    lignePanneau_->setVisible(!identifiants);
    boutonReessayer_->setVisible(!identifiants);
    boutonConfigurer_->setVisible(!identifiants && !tablette);
    boutonDetacher_->setVisible(!identifiants && tablette);
    boutonDetacher_->setEnabled(!detachementEnCours_);
    // Covers both the automatic reconnection and a retry asked for by the button, so either one
    // disables "Réessayer".
    const bool enCours = db.reconnexionEnCours() || reessaiEnCours_;
    // A network search takes priority in the text, being more precise than "Connexion en cours…".
    // The busy bar below depends on enCours alone.
    if (db.rechercheEnCours()) etatPanneau_->setText(QStringLiteral("Recherche du serveur sur le réseau…"));
    else if (enCours) etatPanneau_->setText(QStringLiteral("Connexion en cours…"));
    else etatPanneau_->setText(QStringLiteral("Nouvelle tentative automatique toutes les 10 secondes"));
    cerclePanneau_->setVisible(enCours);
    boutonReessayer_->setEnabled(!enCours);
}

void LoginScreen::_majBoutonConfig()
{
    const AppTheme& t = AppTheme::courant();
    const bool connecte = services_.db.connecte();
    boutonConfig_->setToolTip(connecte ? QStringLiteral("Serveur connecté (") + services_.db.hote() + QLatin1Char(')')
                                       : QStringLiteral("Configurer le serveur"));
    const QColor accent = connecte ? t.primaire : t.attention;
    // The background has its own colour, a copy made translucent, so the gear drawn with accent
    // stays opaque.
    QColor teinte = connecte ? t.succes : t.attention;
    teinte.setAlphaF(0.15);
    // The gear, with a dot on its corner: green when connected, red otherwise.
    QPixmap icone = pixmapGlyphe(Glyphe::engrenage, 22, accent);
    {
        // The inner block destroys the painter, and so ends the drawing, before the pixmap is
        // turned into an icon.
        QPainter p(&icone);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(connecte ? t.succes : t.erreur);
        // 15 + 7 = 22: the dot touches the right edge of the 22-pixel icon, at its top corner.
        p.drawEllipse(QRectF(15, 0, 7, 7));
    }
    boutonConfig_->setIcon(QIcon(icone));
    // A radius of 19 is half of the button's 38 pixels, hence a disc.
    boutonConfig_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 19px; }")
                                     .arg(teinte.name(QColor::HexArgb)));
}

void LoginScreen::_ouvrirConfigServeur()
{
    auto* dialogue = new DialogConfigServeur(services_, this);
    // Needed because open() returns at once: the dialog outlives this method and deletes itself
    // when closed.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->open();
}

void LoginScreen::_lienTablette()
{
    const DatabaseService& db = services_.db;
    const bool tablette = db.modeClientTablette();
    if (tablette) {
        const std::shared_ptr<ClientTablette> client = db.clientTablette();
        // The client pointer can be null even in tablet mode; the host known to the database
        // service is shown then.
        relieTablette_->setText(QStringLiteral("Relié à la tablette TARMELON ") + (client ? client->hote() : db.hote()));
    }
    relieTablette_->setVisible(tablette);
    // The offer to link a tablet appears only when it is of use: no tablet linked yet and no
    // database reached.
    boutonTablette_->setVisible(!tablette && !db.connecte());
}

void LoginScreen::_connecterTablette()
{
    // The answer may come after this screen has been destroyed; the guarded pointer then reads as
    // null instead of dangling.
    const QPointer<LoginScreen> ecran(this);
    ConnexionTabletteDialog::ouvrir(this, services_, [ecran](bool relie) {
        // Nothing to do if the link was not made, or if the screen is gone or no longer displayed.
        if (!relie || !ecran || !ecran->isVisible()) return;
        // The loads read through the tablet link now.
        ecran->_chargerNomCave();
        ecran->_chargerUtilisateurs();
        SnackBar::afficher(ecran, QStringLiteral("Appareil relié à la tablette. Connectez-vous avec votre compte."),
                           SnackBar::Type::succes, 4000);
    });
}

// Opens the access request first. Pairing by code is reached from that dialog through the
// callback, which does nothing if the screen has been destroyed in the meantime.
void LoginScreen::_ouvrirJumelage()
{
    const QPointer<LoginScreen> ecran(this);
    ouvrirDialogDemandeAcces(this, services_, [ecran] {
        if (ecran) ecran->_ouvrirJumelageParCode();
    });
}

void LoginScreen::_ouvrirJumelageParCode()
{
    ouvrirDialogJumelage(this, services_);
}
