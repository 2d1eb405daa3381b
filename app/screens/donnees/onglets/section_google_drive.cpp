/*
 * Builds the online-copy card from two blocks, one for a disconnected account and one for a
 * connected one, and shows one of them at a time. Each operation goes the same way: the slot hands
 * the service call to a worker through `lancerTache`, and the answer comes back to a callback that
 * refreshes the card and reports a failure. Connecting, designating and uploading also raise a
 * busy flag before the call and lower it when it ends. `majEtat` is where the service's getters
 * and these flags become visible state, so an operation changes a flag and then calls it.
 */
#include "screens/donnees/onglets/section_google_drive.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/donnees/cartes_donnees.h"
#include "screens/donnees/choix_intervalles.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "services/donnees/google_drive_backup_service.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// A call's answer and the service's message read right after it on the worker: a scheduled
// upload starting next would clear it.
struct Issue {
    // False until a call succeeds, so a default-built answer counts as a failure.
    bool reussi = false;
    // Stays empty on success, and also on a failure for which the service holds no message;
    // `_echec` then shows its default text.
    QString erreur;
};

// Callers write the service call as the second argument, so it has finished before this body runs
// and `derniereErreur` is read in the same worker task, straight after it. Splitting the two into
// separate tasks would let another call change the message in between.
Issue issueDe(GoogleDriveBackupService& service, bool reussi)
{
    Issue issue{reussi, {}};
    if (!reussi) issue.erreur = service.derniereErreur().value_or(QString());
    return issue;
}

// The parent given here owns the button. `nom` becomes its object name, the handle by which
// stylesheets and `findChild` reach it.
QPushButton* boutonTexte(const QString& texte, const char* nom, QWidget* parent)
{
    auto* b = new QPushButton(texte, parent);
    b->setObjectName(QLatin1String(nom));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Replaces the widget's whole stylesheet, so a call without `gras` also removes the bold left by
// an earlier one. For a red of #c62828 with `gras`, the sheet is "color: #c62828; font-weight:
// bold;".
void colorer(QWidget* w, const QColor& couleur, bool gras = false)
{
    w->setStyleSheet(QStringLiteral("color: %1;%2").arg(couleur.name(), gras ? QStringLiteral(" font-weight: bold;") : QString()));
}

} // namespace

// Both blocks are built before the signal and the theme are hooked up, because `majEtat` uses
// their widgets without testing for null. A widget that `majEtat` touches must therefore be
// created above those lines.
SectionGoogleDrive::SectionGoogleDrive(GoogleDriveBackupService& service, bool baseLocale, QWidget* parent)
    : QFrame(parent), service_(service), baseLocale_(baseLocale)
{
    setObjectName(QStringLiteral("sectionGoogleDrive"));
    setProperty("carte", true);
    auto* l = new QVBoxLayout(this);

    auto* entete = new QHBoxLayout;
    auto* nuage = new QLabel(this);
    // The colour is painted into the pixmap, so the glyph has to be drawn again when the theme
    // changes.
    suivreTheme(nuage, [nuage](const AppTheme& t) { nuage->setPixmap(pixmapGlyphe(Glyphe::nuage, 24, t.primaire)); });
    entete->addWidget(nuage);
    entete->addWidget(titreCarte(QStringLiteral("Sauvegarde en ligne (Google Drive)"), this), 1);
    l->addLayout(entete);

    deconnecte_ = new QWidget(this);
    {
        auto* d = new QVBoxLayout(deconnecte_);
        d->setContentsMargins(0, 0, 0, 0);
        d->addWidget(texteSecondaire(QStringLiteral("Envoie automatiquement un exemplaire de la sauvegarde sur Google Drive — "
                                                    "utile pour restaurer les données sur un autre poste en cas de panne."),
                                     deconnecte_));
        auto* ligne = new QHBoxLayout;
        anneauConnexion_ = new AnneauProgression(18, AppTheme::courant().primaire, deconnecte_);
        anneauConnexion_->hide();
        ligne->addWidget(anneauConnexion_);
        connecter_ = new QPushButton(QStringLiteral("Connecter Google Drive"), deconnecte_);
        connecter_->setObjectName(QStringLiteral("connecterDrive"));
        connecter_->setProperty("plein", true);
        connecter_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(connecter_, &QPushButton::clicked, this, &SectionGoogleDrive::_connecter);
        ligne->addWidget(connecter_, 1);
        d->addLayout(ligne);
    }
    l->addWidget(deconnecte_);
    connecte_ = _blocConnecte();
    l->addWidget(connecte_);

    // The service may tell from a worker thread: the card follows on this one.
    connect(&service_, &GoogleDriveBackupService::changed, this, &SectionGoogleDrive::majEtat, Qt::QueuedConnection);
    // A theme change goes through the full refresh because `majEtat` itself picks theme colours,
    // for the account icon, the master's name and the upload icon.
    suivreTheme(this, [this](const AppTheme&) { majEtat(); });
    // Starts the first read of the master station; its line stays hidden until the answer arrives.
    _rafraichirPosteMaitre();
}

// Creates the connected block and fills the member pointers that `majEtat` updates later. A second
// call would overwrite those pointers and leave the first block orphaned on the card.
QWidget* SectionGoogleDrive::_blocConnecte()
{
    auto* bloc = new QWidget(this);
    auto* l = new QVBoxLayout(bloc);
    l->setContentsMargins(0, 0, 0, 0);

    // The account.
    auto* compte = new QHBoxLayout;
    iconeCompte_ = new QLabel(bloc);
    iconeCompte_->setObjectName(QStringLiteral("iconeCompte"));
    compte->addWidget(iconeCompte_);
    email_ = libelleBrut(new QLabel(bloc));
    email_->setObjectName(QStringLiteral("emailCompte"));
    compte->addWidget(email_, 1);
    auto* deconnecter = boutonTexte(QStringLiteral("Déconnecter"), "deconnecterDrive", bloc);
    suivreTheme(deconnecter, [deconnecter](const AppTheme& t) { colorer(deconnecter, t.erreur); });
    connect(deconnecter, &QPushButton::clicked, this, &SectionGoogleDrive::_deconnecter);
    compte->addWidget(deconnecter);
    l->addLayout(compte);

    // The refused token.
    expiree_ = new QFrame(bloc);
    expiree_->setObjectName(QStringLiteral("connexionExpiree"));
    {
        auto* e = new QHBoxLayout(expiree_);
        e->setContentsMargins(12, 10, 12, 10);
        auto* icone = new QLabel(expiree_);
        e->addWidget(icone, 0, Qt::AlignTop);
        auto* texte = new QLabel(QStringLiteral("Connexion Google expirée — la sauvegarde en ligne ne fonctionne plus tant "
                                                "que le compte n'est pas reconnecté."),
                                 expiree_);
        texte->setWordWrap(true);
        e->addWidget(texte, 1);
        reconnecter_ = new QPushButton(QStringLiteral("Se reconnecter"), expiree_);
        reconnecter_->setObjectName(QStringLiteral("reconnecterDrive"));
        // Reconnecting runs the same flow as a first connection, so `connexion_` holds back both
        // buttons at once.
        connect(reconnecter_, &QPushButton::clicked, this, &SectionGoogleDrive::_connecter);
        e->addWidget(reconnecter_, 0, Qt::AlignVCenter);
        // The rule is tied to the frame's object name: without that selector, Qt would apply the
        // border and background to the icon, the text and the button inside as well.
        suivreTheme(expiree_, [this, icone, texte](const AppTheme& t) {
            expiree_->setStyleSheet(QStringLiteral("#connexionExpiree { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                        .arg(t.fondErreur.name(), t.erreur.name()));
            icone->setPixmap(pixmapGlyphe(Glyphe::chantier, 20, t.erreur));
            colorer(texte, t.erreur);
        });
    }
    l->addWidget(expiree_);

    auto* regle = new QFrame(bloc);
    regle->setFixedHeight(1);
    suivreTheme(regle, [regle](const AppTheme& t) { regle->setStyleSheet(QStringLiteral("background: %1;").arg(t.bordure.name())); });
    l->addWidget(regle);

    // The master station.
    ligneMaitre_ = new QWidget(bloc);
    {
        auto* m = new QHBoxLayout(ligneMaitre_);
        m->setContentsMargins(0, 0, 0, 0);
        auto* libelle = new QLabel(QStringLiteral("Poste responsable de l'envoi"), ligneMaitre_);
        libelle->setProperty("role", "secondaire");
        m->addWidget(libelle);
        maitreTexte_ = libelleBrut(new QLabel(ligneMaitre_));
        maitreTexte_->setObjectName(QStringLiteral("posteMaitre"));
        m->addWidget(maitreTexte_, 1);
        designer_ = boutonTexte(QStringLiteral("Désigner ce poste"), "designerPoste", ligneMaitre_);
        connect(designer_, &QPushButton::clicked, this, &SectionGoogleDrive::_designerPosteMaitre);
        m->addWidget(designer_);
    }
    ligneMaitre_->setVisible(false);
    l->addWidget(ligneMaitre_);

    l->addWidget(new QLabel(QStringLiteral("Fréquence"), bloc));
    puces_ = new ChoixIntervalles(bloc);
    // `cle` is captured by value because the write runs later on a worker, when the signal's
    // argument may be gone.
    connect(puces_, &ChoixIntervalles::choisi, this, [this](const QString& cle) {
        _reglage([cle](GoogleDriveBackupService& s) { return s.definirIntervalle(cle); });
    });
    l->addWidget(puces_);

    apresArret_ = new QCheckBox(QStringLiteral("Après chaque arrêt de caisse"), bloc);
    apresArret_->setObjectName(QStringLiteral("apresArretCaisse"));
    // `clicked` fires only on a user's action, whereas `toggled` would also fire on the
    // `setChecked` in `majEtat`, and each refresh that changed the box would write the setting
    // back.
    connect(apresArret_, &QCheckBox::clicked, this, [this](bool actif) {
        _reglage([actif](GoogleDriveBackupService& s) { return s.definirApresArretCaisse(actif); });
    });
    l->addWidget(apresArret_);

    derniere_ = new QLabel(bloc);
    derniere_->setObjectName(QStringLiteral("derniereSauvegardeEnLigne"));
    suivreTheme(derniere_, [this](const AppTheme& t) { colorer(derniere_, t.succes); });
    l->addWidget(derniere_);

    auto* envoi = new QHBoxLayout;
    anneauEnvoi_ = new AnneauProgression(18, AppTheme::courant().primaire, bloc);
    anneauEnvoi_->hide();
    envoi->addWidget(anneauEnvoi_);
    envoyer_ = new QPushButton(QStringLiteral("Sauvegarder maintenant sur Drive"), bloc);
    envoyer_->setObjectName(QStringLiteral("sauvegarderSurDrive"));
    envoyer_->setProperty("plein", true);
    connect(envoyer_, &QPushButton::clicked, this, &SectionGoogleDrive::_sauvegarderMaintenant);
    envoi->addWidget(envoyer_);
    annulerEnvoi_ = new QPushButton(QStringLiteral("Annuler"), bloc);
    annulerEnvoi_->setObjectName(QStringLiteral("annulerEnvoiDrive"));
    annulerEnvoi_->hide();
    connect(annulerEnvoi_, &QPushButton::clicked, this, [this] { service_.annulerSauvegarde(); }); // a flag: cheap
    envoi->addWidget(annulerEnvoi_);
    envoi->addStretch();
    l->addLayout(envoi);
    return bloc;
}

// ---- state ----------------------------------------------------------------------------

void SectionGoogleDrive::majEtat()
{
    const AppTheme& t = AppTheme::courant();
    const bool connecte = service_.connecte();
    deconnecte_->setVisible(!connecte);
    connecte_->setVisible(connecte);

    connecter_->setEnabled(!connexion_);
    connecter_->setText(connexion_ ? QStringLiteral("Ouverture du navigateur…") : QStringLiteral("Connecter Google Drive"));
    anneauConnexion_->setVisible(connexion_);

    // An expired connection is shown inside the connected block, so the banner appears only while
    // `connecte()` is true as well.
    const bool expiree = service_.reconnexionRequise();
    iconeCompte_->setPixmap(expiree ? pixmapGlypheNav(GlypheNav::erreur, 20, t.erreur) : pixmapGlypheNav(GlypheNav::coche, 20, t.succes));
    email_->setText(service_.emailCompte().value_or(QStringLiteral("Compte connecté")));
    expiree_->setVisible(expiree);
    reconnecter_->setEnabled(!connexion_);

    // The master line once its name was read.
    ligneMaitre_->setVisible(!baseLocale_ && maitreLu_);
    // The exact host name decides. With "CAISSE-1" stored, the PC of that name shows "CAISSE-1 (ce
    // poste)" in bold success colour and hides the button; "CAISSE-2" shows plain "CAISSE-1" and
    // keeps the button, so it can take the role. With no master, `cePoste` is false and the button
    // stays too.
    const bool cePoste = maitre_ && *maitre_ == QSysInfo::machineHostName();
    if (!maitre_) {
        maitreTexte_->setText(QStringLiteral("Aucun poste désigné"));
        colorer(maitreTexte_, t.texte);
    } else {
        maitreTexte_->setText(*maitre_ + (cePoste ? QStringLiteral(" (ce poste)") : QString()));
        colorer(maitreTexte_, cePoste ? t.succes : t.texte, true);
    }
    designer_->setVisible(!cePoste);
    designer_->setEnabled(!designation_);
    designer_->setText(designation_ ? QStringLiteral("Désignation…") : QStringLiteral("Désigner ce poste"));

    puces_->setCourant(service_.intervalle());
    apresArret_->setChecked(service_.apresArretCaisse());
    const std::optional<QDateTime> derniere = service_.derniereSauvegarde();
    derniere_->setVisible(derniere.has_value());
    if (derniere) {
        // Converted before formatting, since the day can change with the hour: 23:30 UTC on 31
        // March reads 01:30 on 1 April at UTC+2.
        const QDateTime locale = derniere->toLocalTime();
        derniere_->setText(QStringLiteral("Dernière sauvegarde en ligne : ") + Formatters::date(locale)
                           + QStringLiteral(" à ") + Formatters::heure(locale));
    }

    const bool enCours = service_.sauvegardeEnCours();
    // `envoi_` covers the gap between the click and the moment the service reports an upload;
    // `enCours` covers uploads this card did not start. In that gap the button is disabled and the
    // ring turns, but the cancel button stays hidden because it depends on `enCours` alone.
    const bool occupe = enCours || envoi_;
    envoyer_->setEnabled(!occupe);
    envoyer_->setIcon(occupe ? QIcon() : iconeGlyphe(Glyphe::envoi, AppTheme::courant().surPlein));
    anneauEnvoi_->setVisible(occupe);
    annulerEnvoi_->setVisible(enCours);
}

// An empty message gives way to `defaut`, so the user never gets a blank error.
void SectionGoogleDrive::_echec(const QString& message, const QString& defaut, int dureeMs)
{
    SnackBar::afficher(this, message.isEmpty() ? defaut : message, SnackBar::Type::erreur, dureeMs);
}

// ---- operations -----------------------------------------------------------------------

void SectionGoogleDrive::_reglage(std::function<bool(GoogleDriveBackupService&)> ecrire)
{
    // The worker gets a pointer to the service and not `this`, which keeps the card's members and
    // widgets out of the other thread. The other operations do the same.
    GoogleDriveBackupService* service = &service_;
    const auto fin = [this](bool reussi, const QString& erreur) {
        majEtat(); // a refused choice goes back to the stored value
        if (!reussi) _echec(erreur, QStringLiteral("Impossible d'enregistrer ce réglage sur ce poste."), 6000);
    };
    lancerTache(
        this,
        [service, ecrire] { return issueDe(*service, ecrire(*service)); },
        [fin](const Issue& issue) { fin(issue.reussi, issue.erreur); }, [fin](const QString& message) { fin(false, message); });
}

void SectionGoogleDrive::_rafraichirPosteMaitre()
{
    // Each read takes a number and only the latest may write its answer. If read 1 starts with the
    // card and read 2 after a connection, and 2 answers first, the late answer of 1 finds the
    // counter at 2 and is dropped, so an old name can't replace the newer one.
    const int numero = ++lectureMaitre_;
    GoogleDriveBackupService* service = &service_;
    lancerTache(
        this, [service] { return service->getPosteMaitreActuel(); },
        [this, numero](const std::optional<QString>& maitre) {
            if (numero != lectureMaitre_) return;
            maitre_ = maitre;
            maitreLu_ = true;
            majEtat();
        },
        [this, numero](const QString& message) {
            // Unknown: shown as none designated, so that this PC can still take the role.
            qWarning().noquote() << "[DRIVE] poste maître :" << message;
            if (numero != lectureMaitre_) return;
            // Clears a name found by an earlier read, which would otherwise stay on show as if
            // confirmed.
            maitre_.reset();
            maitreLu_ = true;
            majEtat();
        });
}

void SectionGoogleDrive::_connecter()
{
    // The disabled button stops clicks only; this test also covers direct calls, since the method
    // is public.
    if (connexion_) return;
    connexion_ = true;
    majEtat();
    GoogleDriveBackupService* service = &service_;
    // Runs first in both outcomes: an exit that skipped it would leave `connexion_` raised and the
    // two connection buttons disabled for good.
    const auto fin = [this] {
        connexion_ = false;
        majEtat();
        _rafraichirPosteMaitre();
    };
    lancerTache(
        this,
        [service] { return issueDe(*service, service->connecter()); },
        [this, fin](const Issue& issue) {
            fin();
            if (!issue.reussi) _echec(issue.erreur, QStringLiteral("Connexion Google échouée"), 6000);
        },
        [this, fin](const QString& message) {
            fin();
            _echec(message, QStringLiteral("Connexion Google échouée"), 6000);
        });
}

void SectionGoogleDrive::_deconnecter()
{
    GoogleDriveBackupService* service = &service_;
    // No flag to lower here and no direct refresh: the card is redrawn when the master read
    // answers, whether it succeeds or fails, or earlier if the service emits `changed`.
    const auto fin = [this](bool reussi, const QString& erreur) {
        _rafraichirPosteMaitre();
        if (!reussi) _echec(erreur, QStringLiteral("Déconnexion impossible"), 6000);
    };
    lancerTache(
        this,
        [service] { return issueDe(*service, service->deconnecter()); },
        [fin](const Issue& issue) { fin(issue.reussi, issue.erreur); }, [fin](const QString& message) { fin(false, message); });
}

void SectionGoogleDrive::_designerPosteMaitre()
{
    if (designation_) return;
    designation_ = true;
    majEtat();
    GoogleDriveBackupService* service = &service_;
    // Takes the plain bool of the service call, so it serves directly as the success callback; a
    // task failure is turned into `false` and its text is dropped for the fixed message. After a
    // success the name is read back from the service rather than assumed to be this PC's.
    const auto fin = [this](bool fait) {
        designation_ = false;
        majEtat();
        if (fait) _rafraichirPosteMaitre();
        else SnackBar::afficher(this, QStringLiteral("Échec de la désignation du poste maître"), SnackBar::Type::erreur, 4000);
    };
    lancerTache(
        this, [service] { return service->designerCePosteCommeMaitre(); }, fin, [fin](const QString&) { fin(false); });
}

void SectionGoogleDrive::_sauvegarderMaintenant()
{
    if (envoi_) return;
    envoi_ = true;
    majEtat();
    GoogleDriveBackupService* service = &service_;
    // Cancelling does not lower `envoi_` itself. The flag falls only when the service's call
    // returns or the task fails, so the button stays disabled until then.
    const auto fin = [this] {
        envoi_ = false;
        majEtat();
    };
    lancerTache(
        this,
        [service] { return issueDe(*service, service->sauvegarderMaintenant()); },
        [this, fin](const Issue& issue) {
            fin();
            if (issue.reussi)
                SnackBar::afficher(this, QStringLiteral("Sauvegarde envoyée sur Google Drive"), SnackBar::Type::succes, 6000);
            else
                _echec(issue.erreur, QStringLiteral("Échec de la sauvegarde en ligne"), 6000);
        },
        [this, fin](const QString& message) {
            fin();
            _echec(message, QStringLiteral("Échec de la sauvegarde en ligne"), 6000);
        });
}
