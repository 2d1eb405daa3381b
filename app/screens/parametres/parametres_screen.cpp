/*
 * Loads the settings row, the users, the cash desks and the work stations in one task, then builds
 * a page for each tab that the session may open. The screen owns the copies; the pages get lists
 * and functions from it. A page's write goes through executer. Where the screen keeps a copy of
 * the data, that copy is brought up to date and a signal passes it to the pages before the page
 * that asked hears the outcome. Pages are built only after a complete load, because some of them
 * need config_.
 */
#include "screens/parametres/parametres_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "screens/parametres/onglets/client_tablette_carte.h"
#include "screens/parametres/onglets/jumelage_tab.h"
#include "screens/parametres/onglets/boutique_tab.h"
#include "screens/parametres/onglets/caisses_tab.h"
#include "screens/parametres/onglets/impression_ticket_tab.h"
#include "screens/parametres/onglets/parametres_stock_tab.h"
#include "screens/parametres/onglets/parametres_vente_tab.h"
#include "screens/parametres/onglets/postes_travail_tab.h"
#include "screens/parametres/onglets/utilisateurs_tab.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/echec_chargement.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/base/parametres_service.h"
#include "services/base/poste_local_service.h"
#include "services/base/services_application.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// One row for each tab. cle is the identity used by the rest of the screen, and code is the right
// asked of AuthService::hasSousAccess; a tab whose right is refused is not created.
struct DefinitionOnglet {
    const char* cle;
    const char* libelle;
    int code;
    bool compte;       // the tab's label carries the number of loaded rows
    const char* icone; // the glyph of the navigation's entry for this tab
};

// The order here is the order of the tabs and gives the index that callers pass as initial tab,
// counted over all rows: 4 means "utilisateurs" even when earlier tabs are hidden. A new row also
// needs its branch in _contenuPour, or it shows the EcranEnConstruction page, and one with compte
// set needs its own count in _majBadges.
const DefinitionOnglet definitions[] = {
    {"boutique", "Boutique", 901, false, "storefront"},
    {"jumelage", "Jumelage", 907, false, "qr_code"},
    {"vente", "Paramètres de vente", 902, false, "point_of_sale"},
    {"stock", "Paramètres de stock", 908, false, "inventory_2_outlined"},
    {"utilisateurs", "Utilisateurs", 903, true, "people"},
    {"caisse", "Caisse de vente", 905, true, "point_of_sale_outlined"},
    {"postes", "Poste de travail", 906, true, "desktop_windows"},
    {"peripheriques", "Périphériques", 904, false, "print"},
};

// The reference stays valid because the table is static. An unknown key throws instead of giving
// some default row, so callers pass keys taken from the table.
const DefinitionOnglet& definition(const QString& cle)
{
    for (const DefinitionOnglet& d : definitions)
        if (cle == QLatin1String(d.cle)) return d;
    throw std::invalid_argument((QStringLiteral("Onglet Paramètres inconnu : ") + cle).toStdString());
}

QLabel* badge(int nombre)
{
    auto* l = new QLabel(QString::number(nombre));
    l->setObjectName(QStringLiteral("badge"));
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: palette(highlighted-text); font-weight: bold; border-radius: 9px; "
                                    "padding: 1px 6px; }")
                         .arg(AppTheme::courant().primaire.name()));
    return l;
}

const QString texteUniqueActif = QStringLiteral(
    "Activé : le verrou \"en cours de traitement par un collègue\" ne s'applique plus.");
const QString texteUniqueInactif = QStringLiteral(
    "Si cette boutique n'a jamais qu'un seul caissier en même temps, active ce réglage pour éviter les faux "
    "blocages \"en cours de traitement par un collègue\".");

// The shop, sale and stock tabs build their record from the screen's copy as it is when they
// save (so that what another tab or the single-cashier switch stored since is kept), and write
// it through the screen, which reads the row again.
ConfigCave configCourante(const ParametresScreen* ecran) { return ecran->config().value_or(ConfigCave::vide()); }

// A value that a column refused comes back with the message naming its field.
void sauvegarderConfig(ParametresScreen* ecran, const ConfigCave& config,
                       std::function<void(const ReponseSauvegarde&)> suite)
{
    // Shared by the write, which fills it, and the reply, which reads it later: this function may
    // have returned by then, so a local variable would be gone.
    auto refus = std::make_shared<QString>();
    ecran->executer(
        [config, refus](ParametresService& s) {
            // enregistrerConfig answers with a message when it refuses and with nothing when it
            // stores, hence the negation for the yes or no that executer expects.
            const std::optional<QString> echec = s.enregistrerConfig(config);
            if (echec) *refus = *echec;
            return !echec;
        },
        [ecran, refus, suite = std::move(suite)](const ReponseSauvegarde& reponse) {
            // The tab is answered after apresEcritureConfig has dealt with the new read of the
            // row, so that its next look at the screen's copy finds the stored values. The
            // refusal's text goes along only when nothing was stored.
            ecran->apresEcritureConfig(reponse.reussi, [refus, suite](bool stocke) {
                if (suite) suite(ReponseSauvegarde(stocke, stocke ? QString() : *refus));
            });
        });
}

} // namespace

// The four reads of one load; none where a read failed.
struct ParametresScreen::Lecture {
    // Each part is optional so that an empty list, such as that of a shop without work stations,
    // differs from a list that was not read.
    std::optional<ConfigCave> config;
    std::optional<QList<Utilisateur>> utilisateurs;
    std::optional<QList<Caisse>> caisses;
    std::optional<QList<PosteTravail>> postes;
    QString erreur; // why they could not be read
};

const QStringList& ParametresScreen::clesOnglets()
{
    static const QStringList cles = [] {
        QStringList l;
        for (const DefinitionOnglet& d : definitions) l << QString::fromLatin1(d.cle);
        return l;
    }();
    return cles;
}

ParametresScreen::ParametresScreen(ServicesApplication& services, int ongletInitial, QWidget* parent)
    : QWidget(parent), services_(services), ongletInitial_(ongletInitial)
{
    setObjectName(QStringLiteral("parametresScreen"));
    // Rights for the tabs are read here, at construction. clesVisibles_, the tab bar and pages_
    // then share one numbering, which the rest of the screen relies on.
    for (const DefinitionOnglet& d : definitions)
        if (services_.auth.hasSousAccess(d.code)) clesVisibles_ << QString::fromLatin1(d.cle);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    // Without a tab the screen shows only the restricted-access label and loads nothing. The tab
    // bar and the pages are not created in that case, which is why cleCourante, page and
    // setOngletInitial test their pointers.
    if (clesVisibles_.isEmpty()) {
        racine->addWidget(libelleAccesRestreint(this), 1);
        chargement_ = false;
        return;
    }

    QList<QPair<QString, QString>> onglets;
    for (const QString& cle : clesVisibles_)
        onglets.append({QString::fromUtf8(definition(cle).libelle), QString::fromLatin1(definition(cle).icone)});
    barre_ = nouvelleBarreOnglets(this, QStringLiteral("ongletsParametres"), onglets);
    auto* ligneBarre = new QHBoxLayout;
    ligneBarre->addStretch();
    ligneBarre->addWidget(barre_);
    ligneBarre->addStretch();
    racine->addLayout(ligneBarre);

    pile_ = new QStackedWidget(this);
    racine->addWidget(pile_, 1);

    attente_ = new QWidget(pile_);
    attente_->setObjectName(QStringLiteral("chargementParametres"));
    {
        auto* l = new QVBoxLayout(attente_);
        l->addStretch();
        l->addWidget(new AnneauProgression(36, AppTheme::courant().primaire, attente_), 0, Qt::AlignCenter);
        l->addStretch();
    }
    pile_->addWidget(attente_);

    ecranErreur_ = new EchecChargement(pile_);
    ecranErreur_->setRelance([this] { _charger(); });
    pile_->addWidget(ecranErreur_);

    pages_ = new QStackedWidget(pile_);
    pages_->setObjectName(QStringLiteral("pagesParametres"));
    pile_->addWidget(pages_);

    // The initial tab is chosen before the signal is connected, as there is no page to show yet.
    barre_->setCurrentIndex(_indexPour(ongletInitial));
    // A tab chosen during the first load finds pages_ empty and is passed over here; the bar
    // remembers it, and _construirePages opens that page once it exists.
    connect(barre_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < pages_->count()) pages_->setCurrentIndex(index);
    });
    _charger();
}

ParametresScreen::~ParametresScreen() = default;

// Turns an index over all tabs into a position among the visible ones. With only "vente" and
// "utilisateurs" visible, 4 becomes 1, while 0 ("boutique", hidden) is not found: indexOf gives -1
// and max makes it 0, the first visible tab. An index outside the table also gives 0.
int ParametresScreen::_indexPour(int index) const
{
    if (index < 0 || index >= clesOnglets().size()) return 0;
    return std::max<int>(0, int(clesVisibles_.indexOf(clesOnglets().at(index))));
}

QString ParametresScreen::cleCourante() const
{
    return barre_ ? clesVisibles_.value(barre_->currentIndex()) : QString();
}

void ParametresScreen::setOngletInitial(int onglet)
{
    ongletInitial_ = onglet;
    if (barre_) barre_->setCurrentIndex(_indexPour(onglet));
}

QWidget* ParametresScreen::page(const QString& cle) const
{
    const int i = int(clesVisibles_.indexOf(cle));
    return pages_ && i >= 0 && i < pages_->count() ? pages_->widget(i) : nullptr;
}

// --- loading ----------------------------------------------------------------------------

void ParametresScreen::_charger()
{
    // Serves the first load and the error view's retry. The state is set before _majBadges, which
    // shows no counter while chargement_ is true.
    chargement_ = true;
    erreur_ = false;
    pile_->setCurrentWidget(attente_);
    _majBadges();
    // The task gets the service and not the screen, so its reads touch no widget or member; the
    // results travel in a Lecture and are stored by _appliquer.
    ParametresService* service = &services_.parametres;
    lancerTache(
        this,
        [service] {
            Lecture l;
            l.config = service->getConfig();
            l.utilisateurs = service->getUtilisateurs();
            l.caisses = service->getCaisses();
            l.postes = service->getPostesTravail();
            return l;
        },
        [this](const Lecture& l) { _appliquer(l); },
        [this](const QString& message) {
            // An exception takes the same path as an incomplete read: this Lecture leaves its
            // parts empty and carries only the message, so _appliquer has a single error case.
            Lecture echec;
            echec.erreur = message;
            _appliquer(echec);
        });
}

void ParametresScreen::_appliquer(const Lecture& l)
{
    chargement_ = false;
    // All or nothing: if one part is missing, none is copied and the error view is shown. Empty
    // lists pass this test.
    if (!l.config || !l.utilisateurs || !l.caisses || !l.postes) {
        erreur_ = true;
        ecranErreur_->setDetail(l.erreur);
        pile_->setCurrentWidget(ecranErreur_);
        _majBadges();
        return;
    }
    config_ = l.config;
    utilisateurs_ = *l.utilisateurs;
    caisses_ = *l.caisses;
    postes_ = *l.postes;
    // The copies come first because the pages are built from them, and some dereference config_
    // without a test. The stack is shown only once it is filled.
    _construirePages();
    pile_->setCurrentWidget(pages_);
    _majBadges();
}

// Replaces all pages and keeps the chosen tab. removeWidget only takes a page out of the stack, so
// the page must be freed as well. The new ones are added in the order of clesVisibles_, which
// makes a tab's index the index of its page.
void ParametresScreen::_construirePages()
{
    while (pages_->count() > 0) {
        QWidget* w = pages_->widget(0);
        pages_->removeWidget(w);
        w->deleteLater();
    }
    for (const QString& cle : clesVisibles_) pages_->addWidget(_contenuPour(cle));
    pages_->setCurrentIndex(std::max(0, barre_->currentIndex()));
}

// Sets or clears the counter of each tab. It stays null during a load, after a failed one and for
// tabs without compte. Call this after each change of a list or of the loading state, since the
// numbers are not followed by themselves.
void ParametresScreen::_majBadges()
{
    if (!barre_) return;
    for (int i = 0; i < clesVisibles_.size(); ++i) {
        const QString& cle = clesVisibles_.at(i);
        QLabel* b = nullptr;
        if (!chargement_ && !erreur_ && definition(cle).compte) {
            const int n = cle == QLatin1String("utilisateurs") ? int(utilisateurs_.size())
                          : cle == QLatin1String("caisse")      ? int(caisses_.size())
                                                                : int(postes_.size());
            b = badge(n);
        }
        barre_->setTabButton(i, QTabBar::RightSide, b);
    }
}

// --- the tabs' writes ---------------------------------------------------------------------

void ParametresScreen::executer(std::function<bool(ParametresService&)> ecriture, SuiteSauvegarde suite)
{
    // The common way for the tabs to write: ecriture runs in a task and its outcome becomes a
    // ReponseSauvegarde, with exceptions turned into failures. Nothing is read again here; that is
    // left to the continuation, because each kind of data has its own list and signal.
    ParametresService* service = &services_.parametres;
    // Both reply functions need the continuation, so it is moved once into a shared pointer. It
    // may be empty and is tested before each call.
    auto suitePartagee = std::make_shared<SuiteSauvegarde>(std::move(suite));
    lancerTache(
        this,
        [service, ecriture = std::move(ecriture)] {
            try {
                return ReponseSauvegarde(ecriture(*service));
            } catch (const AidesDonnees::LigneDisparue& e) {
                ReponseSauvegarde reponse(false, e.message());
                // disparue marks a row that no longer exists: the write failed, yet the methods
                // that follow a list's write read that list again, because the screen's copy is
                // out of date.
                reponse.disparue = true;
                return reponse;
            } catch (const ErreurBd& e) {
                // The server's own English gets the tab's general message.
                return ReponseSauvegarde(false, e.messagePourUtilisateur() ? e.message() : QString());
            }
        },
        [suitePartagee](const ReponseSauvegarde& reponse) {
            if (*suitePartagee) (*suitePartagee)(reponse);
        },
        [suitePartagee](const QString&) {
            if (*suitePartagee) (*suitePartagee)(false);
        });
}

void ParametresScreen::apresEcritureConfig(bool reussi, std::function<void(bool)> suite)
{
    if (!reussi) {
        if (suite) suite(false);
        return;
    }
    ParametresService* service = &services_.parametres;
    AuthService* auth = &services_.auth;
    lancerTache(
        this,
        [service, auth] {
            ConfigCave config = service->getConfig();
            // The bars show the shop's name as stored, from now on.
            auth->majBoutiqueNom(config.nom);
            return config;
        },
        [this, suite](const ConfigCave& config) {
            // config_ is replaced first because the card and the slots of configRemplacee read it.
            // The continuation runs last, when the other tabs have been given the new values.
            config_ = config;
            _majCarteCaissierUnique();
            emit configRemplacee();
            if (suite) suite(true);
        },
        // Fallback: the write's outcome is told; the settings read before stay until the next load.
        [suite](const QString&) {
            if (suite) suite(true);
        });
}

// A plain refusal is answered at once, without a read. A success and a vanished row both lead to a
// new read, and the reply handed on is still that of the write: for an account deleted from
// another PC, the list is refreshed and the tab is nevertheless told of the failure.
void ParametresScreen::apresEcritureUtilisateurs(const ReponseSauvegarde& reponse, SuiteSauvegarde suite)
{
    if (!reponse.reussi && !reponse.disparue) {
        if (suite) suite(reponse);
        return;
    }
    ParametresService* service = &services_.parametres;
    lancerTache(
        this, [service] { return service->getUtilisateurs(); },
        [this, reponse, suite](const QList<Utilisateur>& liste) {
            // The signal goes out before the continuation, so UtilisateursTab receives the stored
            // list while its switch is still marked pending, and the reply then unlocks it. In the
            // opposite order it would first draw its own older list once more.
            utilisateurs_ = liste;
            _majBadges();
            emit utilisateursRemplaces();
            if (suite) suite(reponse);
        },
        // Fallback: the write's outcome is told; the users read before stay until the next load.
        [reponse, suite](const QString&) {
            if (suite) suite(reponse);
        });
}

// Follows the same rule as for the users. caissesRemplacees reaches two pages: the desks' own and
// the users tab, which passes the desks to its form.
void ParametresScreen::apresEcritureCaisses(const ReponseSauvegarde& reponse, SuiteSauvegarde suite)
{
    if (!reponse.reussi && !reponse.disparue) {
        if (suite) suite(reponse);
        return;
    }
    ParametresService* service = &services_.parametres;
    lancerTache(
        this, [service] { return service->getCaisses(); },
        [this, reponse, suite](const QList<Caisse>& liste) {
            caisses_ = liste;
            _majBadges();
            emit caissesRemplacees();
            if (suite) suite(reponse);
        },
        // Fallback: the write's outcome is told; the desks read before stay until the next load.
        [reponse, suite](const QString&) {
            if (suite) suite(reponse);
        });
}

void ParametresScreen::apresEcriturePostes(const ReponseSauvegarde& reponse, SuiteSauvegarde suite)
{
    if (!reponse.reussi && !reponse.disparue) {
        if (suite) suite(reponse);
        return;
    }
    ParametresService* service = &services_.parametres;
    lancerTache(
        this, [service] { return service->getPostesTravail(); },
        [this, reponse, suite](const QList<PosteTravail>& liste) {
            postes_ = liste;
            _majBadges();
            emit postesRemplaces();
            if (suite) suite(reponse);
        },
        // Fallback: the write's outcome is told; the stations read before stay until the next load.
        [reponse, suite](const QString&) {
            if (suite) suite(reponse);
        });
}

// Follows a successful deletion: the id is enough to bring the copy up to date, so no read is
// made. An id that is not in the list removes nothing, but the signal is still sent.
void ParametresScreen::retirerUtilisateur(int id)
{
    utilisateurs_.removeIf([id](const Utilisateur& u) { return u.id == id; });
    _majBadges();
    emit utilisateursRemplaces();
}

void ParametresScreen::retirerPoste(int id)
{
    postes_.removeIf([id](const PosteTravail& p) { return p.id == id; });
    _majBadges();
    emit postesRemplaces();
}

// --- pages ------------------------------------------------------------------------------

QWidget* ParametresScreen::_contenuPour(const QString& cle)
{
    const DefinitionOnglet& d = definition(cle); // throws for a key outside the table
    // Each branch returns a new widget without a parent; pages_ takes it over when
    // _construirePages adds it. config_ must be set by now, since some branches dereference it.
    if (cle == QLatin1String("caisse")) return _pageCaisse();
    if (cle == QLatin1String("postes")) return _ongletPostes();
    if (cle == QLatin1String("utilisateurs")) return _pageUtilisateurs();
    if (cle == QLatin1String("boutique")) return _pageBoutique();
    if (cle == QLatin1String("jumelage")) {
        // A station on a tablet's data manages nothing here: its pairings live on the tablet.
        if (services_.db.modeClientTablette()) return new ClientTabletteCarte(services_);
        return new JumelageTab(services_);
    }
    if (cle == QLatin1String("peripheriques")) {
        // The shop's texts go into this PC's printer record at each save: they follow the
        // settings row when another tab changes it.
        auto textes = [](const ConfigCave& c) {
            return ImpressionTicketTab::TextesBoutique{c.nom, c.telephone, c.adresse, c.devise};
        };
        auto* onglet = new ImpressionTicketTab(textes(*config_),
                                               [this](int code) { return services_.auth.hasSousAccess(code); });
        // The tab is the context object of the connection, so Qt drops the connection when the tab
        // is destroyed and the captured pointer is not used after that.
        connect(this, &ParametresScreen::configRemplacee, onglet, [this, onglet, textes] {
            if (config_) onglet->setTextesBoutique(textes(*config_));
        });
        return onglet;
    }
    const auto lire = [this] { return configCourante(this); };
    const auto ecrire = [this](const ConfigCave& c, std::function<void(const ReponseSauvegarde&)> suite) {
        sauvegarderConfig(this, c, std::move(suite));
    };
    if (cle == QLatin1String("vente")) return new ParametresVenteTab(lire, ecrire);
    if (cle == QLatin1String("stock")) return new ParametresStockTab(lire, ecrire);
    return new EcranEnConstruction(QString::fromUtf8(d.libelle));
}

// The "utilisateurs" page. The writes carry the session of the moment: the service checks its
// rights itself.
QWidget* ParametresScreen::_pageUtilisateurs()
{
    AuthService* auth = &services_.auth;
    UtilisateursTab::Operations ops;
    ops.sauvegarder = [this, auth](const Utilisateur& u, const std::optional<QString>& motDePasse,
                                   SuiteSauvegarde suite) {
        // The session is read when the user acts, before the task starts, and travels with it by
        // value; a change of session during the write does not alter whose rights it carries. The
        // two other operations below do the same.
        const SessionAuth acteur = auth->session();
        executer([acteur, u, motDePasse](ParametresService& s) { return s.sauvegarderUtilisateur(acteur, u, motDePasse); },
                 [this, suite](const ReponseSauvegarde& reponse) { apresEcritureUtilisateurs(reponse, suite); });
    };
    ops.supprimer = [this, auth](int id, SuiteSauvegarde suite) {
        const SessionAuth acteur = auth->session();
        executer([acteur, id](ParametresService& s) { return s.supprimerUtilisateur(acteur, id); },
                 [this, id, suite](const ReponseSauvegarde& reponse) {
                     // The screen's copy and, through the signal, the tab's list are updated
                     // before the tab hears of the success; its own removal then finds nothing
                     // left to remove.
                     if (reponse.reussi) retirerUtilisateur(id);
                     if (suite) suite(reponse);
                 });
    };
    ops.basculerActif = [this, auth](int id, bool actif, SuiteSauvegarde suite) {
        const SessionAuth acteur = auth->session();
        executer([acteur, id, actif](ParametresService& s) { return s.toggleActifUtilisateur(acteur, id, actif); },
                 [this, suite](const ReponseSauvegarde& reponse) { apresEcritureUtilisateurs(reponse, suite); });
    };
    // The tab holds its own copies of the lists and the mode, which is why the three connections
    // below push each replacement to it. Without a settings row the mode counts as off.
    auto* tab = new UtilisateursTab(utilisateurs_, caisses_, config_ && config_->modeVenteCaisseActif,
                                    [auth](int code) { return auth->hasSousAccess(code); }, std::move(ops));
    connect(this, &ParametresScreen::utilisateursRemplaces, tab, [this, tab] { tab->setUtilisateurs(utilisateurs_); });
    connect(this, &ParametresScreen::caissesRemplacees, tab, [this, tab] { tab->setCaisses(caisses_); });
    connect(this, &ParametresScreen::configRemplacee, tab,
            [this, tab] { tab->setModeVenteCaisse(config_ && config_->modeVenteCaisseActif); });
    return tab;
}

// The "boutique" page: its writes go through `executer`; the settings ones are followed by a
// read of the row, so that the screen's copy holds what was stored.
QWidget* ParametresScreen::_pageBoutique()
{
    OperationsBoutique o;
    AuthService* auth = &services_.auth;
    o.acces = [auth](int code) { return auth->hasSousAccess(code); };
    // Asked at each call, so the tab sees what other tabs have stored since it was built.
    o.config = [this] { return config_; };
    o.sauvegarder = [this](const ConfigCave& c, std::function<void(const ReponseSauvegarde&)> suite) {
        sauvegarderConfig(this, c, std::move(suite));
    };
    o.envoyerLogo = [this](const QByteArray& image, const QString& nom,
                           std::function<void(const std::optional<QString>&)> suite) {
        // uploadLogo answers with an optional text, but executer carries only success or failure,
        // so the text travels beside it. The task fills it, and it stays empty if the upload
        // throws.
        auto texte = std::make_shared<std::optional<QString>>();
        executer(
            [image, nom, texte](ParametresService& s) {
                *texte = s.uploadLogo(image, nom);
                return texte->has_value();
            },
            [this, texte, suite](const ReponseSauvegarde& reponse) {
                // The text is handed on after the settings row has been dealt with. The bool is
                // not needed: an empty optional already says that the upload gave nothing.
                apresEcritureConfig(reponse.reussi, [texte, suite](bool) { suite(*texte); });
            });
    };
    o.supprimerLogo = [this](std::function<void(bool)> suite) {
        executer([](ParametresService& s) { return s.supprimerLogo(); },
                 [this, suite](const ReponseSauvegarde& reponse) { apresEcritureConfig(reponse.reussi, suite); });
    };
    // Banks and accounts are read in one task and delivered together; if either read throws, only
    // echec is called, so the tab does not get one list without the other.
    o.banques.charger = [this](std::function<void(const QList<Banque>&, const QList<CompteBancaire>&)> suite,
                               std::function<void(const QString&)> echec) {
        ParametresService* service = &services_.parametres;
        lancerTache(
            this, [service] { return std::make_pair(service->getBanques(), service->getComptesBancaires()); },
            [suite](const std::pair<QList<Banque>, QList<CompteBancaire>>& l) { suite(l.first, l.second); },
            [echec](const QString& message) { echec(message); });
    };
    // The screen keeps no copy of the banks or their accounts, so these four writes pass the reply
    // straight to the tab, without a new read or a signal.
    o.banques.sauvegarderBanque = [this](const Banque& b, SuiteSauvegarde suite) {
        executer([b](ParametresService& s) { return s.sauvegarderBanque(b); }, std::move(suite));
    };
    o.banques.supprimerBanque = [this](int id, SuiteSauvegarde suite) {
        executer([id](ParametresService& s) { return s.supprimerBanque(id); }, std::move(suite));
    };
    o.banques.sauvegarderCompte = [this](const CompteBancaire& c, SuiteSauvegarde suite) {
        executer([c](ParametresService& s) { return s.sauvegarderCompteBancaire(c); }, std::move(suite));
    };
    o.banques.supprimerCompte = [this](int id, SuiteSauvegarde suite) {
        executer([id](ParametresService& s) { return s.supprimerCompteBancaire(id); }, std::move(suite));
    };
    return new BoutiqueTab(*config_, std::move(o));
}

// The "caisse" page: the single-cashier card above the cash desks.
QWidget* ParametresScreen::_pageCaisse()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pageCaisse"));
    auto* l = new QVBoxLayout(page);

    auto* carte = new QFrame(page);
    carte->setObjectName(QStringLiteral("carteCaissierUnique"));
    carte->setProperty("carte", true);
    carte->setMaximumWidth(600);
    auto* ligne = new QHBoxLayout(carte);
    auto* textes = new QVBoxLayout;
    auto* titre = new QLabel(QStringLiteral("Un seul caissier à la fois"), carte);
    QFont gras = titre->font();
    gras.setBold(true);
    titre->setFont(gras);
    textes->addWidget(titre);
    texteCaissierUnique_ = new QLabel(carte);
    texteCaissierUnique_->setObjectName(QStringLiteral("texteCaissierUnique"));
    texteCaissierUnique_->setWordWrap(true);
    texteCaissierUnique_->setProperty("role", "secondaire");
    textes->addWidget(texteCaissierUnique_);
    erreurCaissierUnique_ = new QLabel(QStringLiteral("Erreur lors de l'enregistrement"), carte);
    erreurCaissierUnique_->setObjectName(QStringLiteral("erreurCaissierUnique"));
    erreurCaissierUnique_->setProperty("role", "erreurChamp");
    erreurCaissierUnique_->hide();
    textes->addWidget(erreurCaissierUnique_);
    ligne->addLayout(textes, 1);
    interrupteurCaissierUnique_ = new QCheckBox(carte);
    interrupteurCaissierUnique_->setObjectName(QStringLiteral("interrupteurCaissierUnique"));
    interrupteurCaissierUnique_->setAccessibleName(QStringLiteral("Un seul caissier à la fois"));
    ligne->addWidget(interrupteurCaissierUnique_);
    anneauCaissierUnique_ = new AnneauProgression(20, AppTheme::courant().primaire, carte);
    anneauCaissierUnique_->hide();
    ligne->addWidget(anneauCaissierUnique_);
    // Connected while the box still has its default state. The stored value is set at the end of
    // this method by _majCarteCaissierUnique, under a signal blocker, so it is not taken for a
    // change by the user.
    connect(interrupteurCaissierUnique_, &QCheckBox::toggled, this, &ParametresScreen::_toggleCaissierUnique);
    // Full width up to 600 px, centred; the wrapped text sets the card's height.
    carte->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(carte, 1);
    centre->addStretch();
    l->addLayout(centre);

    // The cash desks' list comes under the card. A switch's write is followed by a read too,
    // so that the desks the users tab offers are what is stored.
    AuthService* auth = &services_.auth;
    OperationsCaisses operations;
    operations.sauvegarder = [this](const Caisse& caisse, SuiteSauvegarde suite) {
        executer([caisse](ParametresService& s) { return s.sauvegarderCaisse(caisse); },
                 [this, suite](const ReponseSauvegarde& reponse) { apresEcritureCaisses(reponse, suite); });
    };
    operations.toggleActif = [this](int id, bool actif, SuiteSauvegarde suite) {
        executer([id, actif](ParametresService& s) { return s.toggleActifCaisse(id, actif); },
                 [this, suite](const ReponseSauvegarde& reponse) { apresEcritureCaisses(reponse, suite); });
    };
    operations.droit = [auth](int code) { return auth->hasSousAccess(code); };
    auto* caisses = new CaissesTab(caisses_, std::move(operations), page);
    connect(this, &ParametresScreen::caissesRemplacees, caisses, [this, caisses] { caisses->setCaisses(caisses_); });
    l->addWidget(caisses, 1);
    _majCarteCaissierUnique();
    return page;
}

void ParametresScreen::_majCarteCaissierUnique()
{
    // The card exists only when the "caisse" page has been built, but apresEcritureConfig calls
    // this whichever tabs are visible.
    if (!interrupteurCaissierUnique_ || !config_) return;
    // Without the blocker, setChecked would emit toggled when the value changes and start another
    // write through _toggleCaissierUnique.
    const QSignalBlocker bloque(interrupteurCaissierUnique_);
    interrupteurCaissierUnique_->setChecked(config_->caissierUniqueActif);
    interrupteurCaissierUnique_->setVisible(!enregistrementCaissierUnique_);
    anneauCaissierUnique_->setVisible(enregistrementCaissierUnique_);
    texteCaissierUnique_->setText(config_->caissierUniqueActif ? texteUniqueActif : texteUniqueInactif);
}

// Writes the whole settings copy with the new value. A failed write puts the switch and the
// copy back and says so: the copy must stay what the shop has.
void ParametresScreen::_toggleCaissierUnique(bool valeur)
{
    if (!config_ || enregistrementCaissierUnique_) return;
    const bool avant = config_->caissierUniqueActif;
    enregistrementCaissierUnique_ = true;
    // The copy changes before the write, so that the card shows the new state and a settings tab
    // that saves meanwhile builds its record with it.
    config_->caissierUniqueActif = valeur;
    erreurCaissierUnique_->hide();
    _majCarteCaissierUnique();
    const ConfigCave ecrite = *config_;
    executer([ecrite](ParametresService& s) { return s.sauvegarderConfig(ecrite); },
             [this, avant](const ReponseSauvegarde& reponse) {
                 enregistrementCaissierUnique_ = false;
                 if (!reponse.reussi && config_) {
                     // Only this field goes back: restoring a whole earlier copy would undo what
                     // another tab has stored in the meantime.
                     config_->caissierUniqueActif = avant;
                     erreurCaissierUnique_->show();
                 }
                 _majCarteCaissierUnique();
                 // The signal goes out once the card is up to date. The row is not read again
                 // here, as config_ already holds the value that was written.
                 if (reponse.reussi) emit configRemplacee();
             });
}

// The work stations. This PC's assignment is its own preference, never a database row.
QWidget* ParametresScreen::_ongletPostes()
{
    AuthService* auth = &services_.auth;
    OperationsPostes operations;
    operations.sauvegarder = [this](const PosteTravail& poste, SuiteSauvegarde suite) {
        executer([poste](ParametresService& s) { return s.sauvegarderPosteTravail(poste); },
                 [this, suite](const ReponseSauvegarde& reponse) { apresEcriturePostes(reponse, suite); });
    };
    operations.toggleActif = [this](int id, bool actif, SuiteSauvegarde suite) {
        executer([id, actif](ParametresService& s) { return s.toggleActifPosteTravail(id, actif); },
                 [this, suite](const ReponseSauvegarde& reponse) { apresEcriturePostes(reponse, suite); });
    };
    operations.supprimer = [this](int id, SuiteSauvegarde suite) {
        executer([id](ParametresService& s) { return s.supprimerPosteTravail(id); },
                 [this, id, suite](const ReponseSauvegarde& reponse) {
                     // A successful deletion is applied to the copy without a read. Otherwise
                     // apresEcriturePostes decides: a plain failure is answered at once, while a
                     // vanished row has the list read first, so the station leaves the page
                     // although the reply says failure.
                     if (reponse.reussi) {
                         retirerPoste(id);
                         if (suite) suite(reponse);
                     } else {
                         // A station deleted meanwhile from another PC: the list is read again.
                         apresEcriturePostes(reponse, suite);
                     }
                 });
    };
    operations.droit = [auth](int code) { return auth->hasSousAccess(code); };
    // These three go straight to PosteLocalService, without executer: there is no task and no new
    // read of the stations, and the result comes back from the call itself.
    operations.posteAssigne = [] { return PosteLocalService::getPosteAssigne(); };
    operations.assigner = [](int id) { return PosteLocalService::assigner(id); };
    operations.retirerAssignation = [] { return PosteLocalService::retirerAssignation(); };
    auto* onglet = new PostesTravailTab(postes_, std::move(operations));
    connect(this, &ParametresScreen::postesRemplaces, onglet, [this, onglet] { onglet->setPostes(postes_); });
    return onglet;
}
