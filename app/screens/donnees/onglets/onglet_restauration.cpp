/*
 * Restores the database from a local .sql file, from a listed backup, from the data kept before
 * the last restore, or from the latest online backup of a Google account. Each path checks that
 * restoring is possible, asks for a confirmation, then runs the service call on a worker through
 * lancerTache; the answer comes back to the tab, which clears its flag, refreshes itself through
 * majEtat, emits restaurationTerminee and shows a message. setFichiers must first report that
 * restoring is available, otherwise each path returns at once. The account list follows a separate
 * path: additions, renames and deletions go through _modifierRegistre, which rereads the registry
 * and redraws the source list and the accounts dialog from what it finds.
 */
#include "screens/donnees/onglets/onglet_restauration.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/dialogue_fichier.h"
#include "screens/shared/responsive.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/donnees/cartes_donnees.h"
#include "screens/donnees/onglets/ligne_donnees_avant.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vider_disposition.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/base/services_application.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

using Donnees::FichierSauvegarde;

// These three values share the combo box's item data with the accounts' e-mails. Having no @, they
// cannot be mistaken for an address, so one string is enough to tell the kind of source.
const QString OngletRestauration::sourceLocale = QStringLiteral("__local__");
const QString OngletRestauration::sourceChargement = QStringLiteral("__chargement__");
const QString OngletRestauration::sourceNouveau = QStringLiteral("__nouveau__");

namespace {

// A call's answer and the service's message read right after it on the worker: another
// operation starting next would replace it.
struct Issue {
    // When false, erreur holds the reason and the two fields below keep their empty values; when
    // true, erreur stays empty. The code below fills this struct by position, so the order of the
    // fields matters.
    bool reussi = false;
    QString erreur;
    qint64 ecrituresPendant = 0; // rows other stations changed during the load, kept with the previous data
    QStringList tablesCreees;    // tables the backup lacked, made empty
};

struct Ajout {
    // Without a value the connection failed and erreur tells why; with one, the account is still
    // waiting for its label and for a confirmation.
    std::optional<QString> email;
    QString erreur;
};

// A registry change's answer, and the accounts read after it.
struct Registre {
    // True from the start because a plain read makes no change that could be refused; a change
    // that returns false clears it.
    bool reussi = true;
    QString erreur;
    QList<CompteDriveRestauration> comptes;
};

// Opens the picker without blocking and answers through `suite` when it finishes. Cancelling
// answers too, with an empty path, so the caller has a single continuation for both outcomes.
void choisirFichierSysteme(QWidget* parent, std::function<void(const QString&)> suite)
{
    auto* dialogue = new QFileDialog(parent, QStringLiteral("Choisir un fichier de sauvegarde .sql"));
    preparerDialogueFichier(dialogue);
    dialogue->setFileMode(QFileDialog::ExistingFile);
    dialogue->setNameFilter(QStringLiteral("Sauvegarde SQL (*.sql)"));
    dialogue->setDefaultSuffix(QStringLiteral("sql"));
    dialogue->setWindowModality(Qt::WindowModal);
    // Nobody else keeps the pointer: the dialog frees itself on closing. The handler below may
    // still read it, because finished is emitted before that deletion takes place.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialogue, &QFileDialog::finished, dialogue, [dialogue, suite](int code) {
        // The selection may hold a file even when the user cancels, so the result code decides and
        // not the list alone.
        const QStringList choix = dialogue->selectedFiles();
        suite(code == QDialog::Accepted && !choix.isEmpty() ? choix.first() : QString());
    });
    dialogue->open();
}

// A small dialog over the window: a title, what `remplir` puts under it, a line of text
// (focused) and two buttons; `suite` gets the field's trimmed text on the confirming button,
// none otherwise (its other button, Escape or, when allowed, a click outside).
void dialogueTexte(QWidget* parent, const char* nom, const QString& titre, bool fermeParClicExterieur,
                   const std::function<void(QWidget* boite, QVBoxLayout* colonne)>& remplir, const QString& texte,
                   const QString& libelleConfirmer, std::function<void(std::optional<QString>)> suite)
{
    auto* dialogue = new DialogueVoile(parent, fermeParClicExterieur);
    dialogue->setObjectName(QLatin1String(nom));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setWindowTitle(titre);
    QFrame* boite = dialogue->boite();
    boite->setProperty("carte", true);
    boite->setFixedWidth(int(responsiveDialogWidth(parent, 380)));
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    auto* entete = new QLabel(titre, boite);
    entete->setProperty("role", "titre");
    colonne->addWidget(entete);
    // May be empty: the rename dialog passes nothing and shows just the title and the field.
    if (remplir) remplir(boite, colonne);
    auto* champ = new QLineEdit(texte, boite);
    champ->setObjectName(QStringLiteral("champLibelle"));
    colonne->addWidget(champ);

    const BoutonsFormulaire rangee = boutonsFormulaire(boite, {.texte = libelleConfirmer,
                                                               .nomAnnuler = QStringLiteral("boutonAnnuler"),
                                                               .nomPrincipal = QStringLiteral("boutonConfirmer"),
                                                               .icone = std::nullopt,
                                                               .parDefaut = true});
    QPushButton* annuler = rangee.annuler;
    QPushButton* confirmer = rangee.enregistrer;
    colonne->addLayout(rangee.disposition);

    // One answer: the dialog's, or none when it is destroyed without one (with its window).
    auto valeur = std::make_shared<std::optional<QString>>();
    // Held by shared pointer so that both copies of `donner` below, one for finished and one for
    // destroyed, empty the same function.
    auto repondre = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(suite));
    // The continuation is taken out before it is called, so a second call finds nothing to run. On
    // a normal close, finished answers first and the later destroyed signal does nothing; if the
    // dialog dies with its window, destroyed is the first to come and answers none.
    const auto donner = [repondre](std::optional<QString> reponse) {
        if (const auto suiteUnique = std::exchange(*repondre, {})) suiteUnique(std::move(reponse));
    };
    QObject::connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    // The text is stored before accept(), which emits finished straight away: the other order
    // would answer none for a confirmed label.
    QObject::connect(confirmer, &QPushButton::clicked, dialogue, [dialogue, champ, valeur] {
        *valeur = champ->text().trimmed();
        dialogue->accept();
    });
    // A rejected dialog has never filled `valeur`, so this same line answers none for Annuler and
    // for Escape.
    QObject::connect(dialogue, &QDialog::finished, dialogue, [valeur, donner] { donner(*valeur); });
    // By now the dialog's own part is already torn down, so the handler holds no pointer to it or
    // to its field, just the shared continuation.
    QObject::connect(dialogue, &QObject::destroyed, [donner] { donner(std::nullopt); });
    dialogue->show();
    champ->setFocus();
}

} // namespace

// Builds the real dialogs behind the three functions the tab calls. None of them waits for the
// user: each shows its window and returns, and the answer arrives later through `suite`.
OngletRestauration::Dialogues OngletRestauration::dialoguesSysteme()
{
    Dialogues d;
    d.choisirFichier = choisirFichierSysteme;
    // A click outside does not close this dialog, unlike the rename one: leaving it drops the
    // account that was just connected, and the user would have to go through the browser again.
    // Leaving a rename merely keeps the old label.
    d.nommerCompte = [](QWidget* parent, const QString& email, std::function<void(std::optional<QString>)> suite) {
        const auto remplir = [email](QWidget* boite, QVBoxLayout* colonne) {
            auto* adresse = libelleBrut(new QLabel(email, boite));
            adresse->setObjectName(QStringLiteral("emailCompte"));
            adresse->setProperty("role", "secondaire");
            QFont petit = adresse->font();
            // A relative size follows the application's font: 10 points give 9.
            petit.setPointSizeF(petit.pointSizeF() * 0.9);
            adresse->setFont(petit);
            colonne->addWidget(adresse);
            colonne->addWidget(new QLabel(QStringLiteral("Libellé (ex. Site Ouaga)"), boite));
        };
        // A blank label names the account by its e-mail.
        dialogueTexte(parent, "nommerCompte", QStringLiteral("Nommer ce compte"), false, remplir, QString(),
                      QStringLiteral("Ajouter"), [email, suite](std::optional<QString> texte) {
                          if (texte && texte->isEmpty()) texte = email;
                          suite(texte);
                      });
    };
    d.renommerCompte = [](QWidget* parent, const QString& label, std::function<void(std::optional<QString>)> suite) {
        dialogueTexte(parent, "renommerCompte", QStringLiteral("Renommer"), true, {}, label, QStringLiteral("Enregistrer"),
                      std::move(suite));
    };
    return d;
}

DialogueVoile* OngletRestauration::dialogueComptes() const { return dialogueComptes_; }

QString OngletRestauration::texteRestaurationEnCours(bool miseAJour)
{
    return miseAJour ? QStringLiteral("Restauration en cours (via Google Drive)…") : QStringLiteral("Restauration en cours…");
}

QString OngletRestauration::libelleDonneesAvant(const QDateTime& remplacees)
{
    return QStringLiteral("Données d'avant la restauration du ") + Formatters::date(remplacees) + QStringLiteral(" à ")
           + Formatters::heure(remplacees);
}

// Joins up to four sentences with spaces: the opening one, the tables created empty, the rows
// other stations changed meanwhile, and the closing advice. With no created table and 0 rows, just
// `debut` and `fin` remain.
QString OngletRestauration::texteReussite(const QString& debut, qint64 ecrituresPendant, const QString& fin,
                                         const QStringList& tablesCreees)
{
    QStringList parties{debut};
    if (!tablesCreees.isEmpty()) {
        QStringList noms;
        // Two tables a and b give « a », « b » once joined, placed in the plural sentence; a
        // single table takes the singular one.
        for (const QString& table : tablesCreees) noms << QStringLiteral("« %1 »").arg(table);
        parties << (tablesCreees.size() == 1
                        ? QStringLiteral("La sauvegarde, d'une version précédente, n'avait pas la table %1 : elle a été "
                                         "créée vide.")
                        : QStringLiteral("La sauvegarde, d'une version précédente, n'avait pas les tables %1 : elles ont "
                                         "été créées vides."))
                           .arg(noms.join(QStringLiteral(", ")));
    }
    // Zero adds no sentence. One has its own wording because both the noun and the verb change in
    // the plural, where the number is also formatted: 1 gives "1 ligne modifiée", 3 gives "3
    // lignes modifiées".
    if (ecrituresPendant == 1)
        parties << QStringLiteral("1 ligne modifiée par un autre poste pendant le chargement est gardée dans les données "
                                  "d'avant la restauration.");
    else if (ecrituresPendant > 1)
        parties << Formatters::entier(ecrituresPendant)
                       + QStringLiteral(" lignes modifiées par d'autres postes pendant le chargement sont gardées dans les "
                                        "données d'avant la restauration.");
    parties << fin;
    return parties.join(QLatin1Char(' '));
}

OngletRestauration::OngletRestauration(ServicesApplication& services, Dialogues dialogues, QWidget* parent)
    : QWidget(parent), services_(services), dialogues_(std::move(dialogues))
{
    // Each missing function is filled in separately, so a caller may replace the file picker alone
    // and keep the two account dialogs. After these lines the three can be called without a test.
    const Dialogues systeme = dialoguesSysteme();
    if (!dialogues_.choisirFichier) dialogues_.choisirFichier = systeme.choisirFichier;
    if (!dialogues_.nommerCompte) dialogues_.nommerCompte = systeme.nommerCompte;
    if (!dialogues_.renommerCompte) dialogues_.renommerCompte = systeme.renommerCompte;

    setObjectName(QStringLiteral("ongletRestauration"));
    QWidget* colonne = colonneDefilante(this, 860);
    auto* pile = new QVBoxLayout(colonne);
    pile->setContentsMargins(16, 16, 16, 16);
    pile->setSpacing(14);

    banniere_ = new BanniereServeurRequis(colonne);
    banniere_->hide(); // until this PC is known not to serve the database
    pile->addWidget(banniere_);

    auto* alerte = new QFrame(colonne);
    alerte->setObjectName(QStringLiteral("alerteRestauration"));
    {
        auto* a = new QHBoxLayout(alerte);
        a->setContentsMargins(12, 10, 12, 10);
        auto* icone = new QLabel(alerte);
        a->addWidget(icone, 0, Qt::AlignTop);
        auto* texte = new QLabel(QStringLiteral("La restauration remplace toutes les données actuelles. Seules celles "
                                                "d'avant la dernière restauration restent disponibles : une nouvelle "
                                                "restauration les efface."),
                                 alerte);
        texte->setWordWrap(true);
        a->addWidget(texte, 1);
        suivreTheme(alerte, [alerte, icone, texte](const AppTheme& t) {
            QColor fond = t.attention;
            // An alpha of 36 out of 255 leaves about 14 % of the colour, a light tint behind the
            // text. The style sheet needs the HexArgb form to keep it, as a plain name() drops the
            // alpha; the border uses that plain form to stay opaque.
            fond.setAlpha(36);
            // The rule is tied to the object name so that the border and background do not spread
            // to the labels inside. Changing the name given above without changing it here would
            // lose the style.
            alerte->setStyleSheet(QStringLiteral("#alerteRestauration { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                      .arg(fond.name(QColor::HexArgb), t.attention.name()));
            icone->setPixmap(pixmapGlyphe(Glyphe::chantier, 20, t.attention));
            texte->setStyleSheet(QStringLiteral("color: %1;").arg(t.texte.name()));
        });
    }
    pile->addWidget(alerte);
    // Creates the widgets that majEtat writes to without testing them, so this has to come before
    // anything that may refresh the tab.
    pile->addWidget(_carteRestauration(colonne));

    carteFichiers_ = carteDonnees(colonne, QStringLiteral("carteFichiersRestauration"));
    {
        auto* l = new QVBoxLayout(carteFichiers_);
        l->addWidget(titreCarte(QStringLiteral("Restaurer depuis une sauvegarde existante"), carteFichiers_));
        // The rows have a layout of their own, apart from the title, so that _reconstruireLignes
        // can empty it and leave the title in place.
        lignes_ = new QVBoxLayout;
        lignes_->setSpacing(4);
        l->addLayout(lignes_);
    }
    // Stays hidden until setFichiers brings a backup or earlier data to list.
    carteFichiers_->hide();
    pile->addWidget(carteFichiers_);
    pile->addStretch();

    // The off-site service may tell from a worker thread: the tab follows on this one.
    connect(&services_.drive, &GoogleDriveBackupService::changed, this, &OngletRestauration::majEtat, Qt::QueuedConnection);
    // The icons are pixmaps drawn in the theme's colours, so a change of theme has to redraw them.
    // majEtat touches the restore card, the list card and the combo box, which all exist at this
    // point.
    suivreTheme(this, [this](const AppTheme&) { majEtat(); });
    _reconstruireSources();
    _chargerComptes();
}

OngletRestauration::~OngletRestauration()
{
    // Raised before anything else goes: the consent worker and the naming dialog's answer hold
    // their own share of this flag and read it to know that the tab is leaving. Being shared, it
    // can still be read once the tab is gone.
    ferme_->store(true);
    // A consent that already answered, or a naming not answered yet: its account is dropped
    // (a consent still running drops it on its worker).
    if (ajout_) services_.drive.annulerAjoutCompteRestauration();
}

// Builds the card with the source, its help line and the action buttons. Texts, icons and enabled
// states are left to majEtat, so the widgets mean little until it has run.
QWidget* OngletRestauration::_carteRestauration(QWidget* parent)
{
    QFrame* c = carteDonnees(parent, QStringLiteral("carteRestauration"));
    auto* l = new QVBoxLayout(c);

    auto* entete = new QHBoxLayout;
    iconeSource_ = new QLabel(c);
    iconeSource_->setObjectName(QStringLiteral("iconeSource"));
    entete->addWidget(iconeSource_);
    entete->addWidget(titreCarte(QStringLiteral("Restaurer"), c), 1);
    gerer_ = new QPushButton(QStringLiteral("Gérer les comptes"), c);
    gerer_->setObjectName(QStringLiteral("gererComptes"));
    gerer_->setFlat(true);
    gerer_->setCursor(Qt::PointingHandCursor);
    gerer_->hide();
    connect(gerer_, &QPushButton::clicked, this, &OngletRestauration::_gererComptes);
    entete->addWidget(gerer_);
    l->addLayout(entete);

    l->addWidget(new QLabel(QStringLiteral("Source"), c));
    sources_ = new QComboBox(c);
    sources_->setObjectName(QStringLiteral("sourceRestauration"));
    // activated comes from the user's choice and not from a change made by code, so
    // _reconstruireSources can refill the list and set the index without coming back into
    // _choisirSource.
    connect(sources_, &QComboBox::activated, this, [this](int index) { _choisirSource(sources_->itemData(index).toString()); });
    l->addWidget(sources_);

    aide_ = libelleBrut(new QLabel(c));
    aide_->setObjectName(QStringLiteral("aideSource"));
    aide_->setWordWrap(true);
    aide_->setProperty("role", "secondaire");
    l->addWidget(aide_);

    auto* boutons = new QHBoxLayout;
    anneau_ = new AnneauProgression(18, AppTheme::courant().primaire, c);
    anneau_->hide();
    boutons->addWidget(anneau_);
    principal_ = new QPushButton(c);
    principal_->setObjectName(QStringLiteral("boutonRestaurer"));
    principal_->setProperty("plein", true);
    // The account is looked up at the click, from the current list, and not when the button was
    // last refreshed. If the chosen e-mail is no longer there, the click does nothing.
    connect(principal_, &QPushButton::clicked, this, [this] {
        if (source_ == sourceLocale) return _choisirFichier();
        if (const std::optional<CompteDriveRestauration> compte = _compteSource()) _mettreAJourDepuisCompte(*compte);
    });
    boutons->addWidget(principal_, 1);
    annuler_ = new QPushButton(QStringLiteral("Annuler"), c);
    annuler_->setObjectName(QStringLiteral("annulerRestauration"));
    annuler_->hide();
    // An update from an account is driven by the Drive service, a file restore by the backup
    // service, so the request goes to the one in charge. It does not touch the tab's flags: they
    // change when the running task gives its answer.
    connect(annuler_, &QPushButton::clicked, this, [this] {
        // Flags: cheap.
        if (services_.drive.miseAJourEnCours()) services_.drive.annulerMiseAJour();
        else services_.sauvegarde.annuler();
    });
    boutons->addWidget(annuler_);
    l->addLayout(boutons);
    return c;
}

// ---- state ----------------------------------------------------------------------------

void OngletRestauration::setFichiers(const QList<FichierSauvegarde>& fichiers, bool disponible,
                                     std::optional<QDateTime> donneesAvant)
{
    fichiers_ = fichiers;
    disponible_ = disponible;
    donneesAvant_ = std::move(donneesAvant);
    banniere_->setVisible(!disponible);
    // The rows are rebuilt before majEtat because it enables or disables their buttons: the other
    // way round, the new rows would keep their default state.
    _reconstruireLignes();
    majEtat();
}

// Finds the account behind source_. The local file matches no e-mail and gives none, as does an
// account that has left the list. The answer is a copy, so it stays valid when a registry answer
// replaces comptes_.
std::optional<CompteDriveRestauration> OngletRestauration::_compteSource() const
{
    for (const CompteDriveRestauration& c : comptes_)
        if (c.email == source_) return c;
    return std::nullopt;
}

// Two signs are needed. restauration_ covers the time between the confirmation and the moment the
// service reports its restore; the service's own state covers a restore this flag knows nothing
// of, such as the load that follows a download from an account.
bool OngletRestauration::_restaurationEnCours() const { return restauration_ || services_.sauvegarde.restaurationEnCours(); }

// Recomputes the whole display from the current state and keeps nothing from the previous call, so
// it can be called after each change, in any order and more than once.
void OngletRestauration::majEtat()
{
    const AppTheme& t = AppTheme::courant();
    // The button and the list wait while a restore runs (an update's download leaves them
    // alone: a second update asked meanwhile is refused by the service).
    const bool restaurationEnCours = services_.sauvegarde.restaurationEnCours();
    // Wider than restaurationEnCours: right after a confirmation the controls are already locked
    // and the ring is shown, while the button's text and Annuler wait for the service to report
    // the restore.
    const bool occupe = restaurationEnCours || restauration_;
    const bool local = source_ == sourceLocale;
    const std::optional<CompteDriveRestauration> compte = _compteSource();
    // Not known yet counts as no: the button stays disabled until setFichiers has answered.
    const bool peutRestaurer = disponible_.value_or(false);

    iconeSource_->setPixmap(local ? style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(24, 24)
                                  : pixmapGlyphe(Glyphe::nuageTelechargement, 24, t.primaire));
    gerer_->setVisible(!comptes_.isEmpty());
    sources_->setEnabled(!occupe);
    if (local) aide_->setText(QStringLiteral("Sélectionnez un fichier .sql sur votre ordinateur."));
    else if (compte)
        aide_->setText(QStringLiteral("Télécharge la dernière sauvegarde en ligne (") + compte->label + QStringLiteral(" — ")
                       + compte->email + QStringLiteral(") et remplace les données de ce poste."));
    else aide_->setText(QStringLiteral("Sélectionnez un compte Google enregistré, ou ajoutez-en un nouveau."));

    if (restaurationEnCours) {
        principal_->setText(texteRestaurationEnCours(services_.drive.miseAJourEnCours()));
        principal_->setIcon(QIcon());
    } else {
        principal_->setText(local ? QStringLiteral("Parcourir et choisir un fichier .sql") : QStringLiteral("Mettre à jour les données"));
        principal_->setIcon(local ? style()->standardIcon(QStyle::SP_DirOpenIcon) : iconeGlyphe(Glyphe::nuage, AppTheme::courant().surPlein));
    }
    // Three conditions together: nothing running, restoring possible on this PC, and a usable
    // source, which is the local file or an account still present in the list.
    principal_->setEnabled(!occupe && peutRestaurer && (local || compte));
    anneau_->setVisible(occupe);
    // Shown on the service's state and not on `occupe`, so that it appears when there is a restore
    // to cancel.
    annuler_->setVisible(restaurationEnCours);

    // The list's buttons are shown disabled where nothing can be restored from here.
    for (QToolButton* b : carteFichiers_->findChildren<QToolButton*>(QStringLiteral("restaurer")))
        b->setEnabled(peutRestaurer && !occupe);
}

void OngletRestauration::_reconstruireSources()
{
    // Emptying and refilling the list moves its current index several times; none of these passing
    // values may reach a listener as a choice.
    const QSignalBlocker bloque(sources_);
    sources_->clear();
    sources_->addItem(QStringLiteral("Fichier local"), sourceLocale);
    if (chargementComptes_) {
        sources_->addItem(QStringLiteral("Chargement des comptes…"), sourceChargement);
        if (auto* modele = qobject_cast<QStandardItemModel*>(sources_->model()))
            modele->item(sources_->count() - 1)->setEnabled(false);
    } else {
        for (const CompteDriveRestauration& c : std::as_const(comptes_)) sources_->addItem(c.label, c.email);
        sources_->addItem(QStringLiteral("+ Ajouter un compte Google"), sourceNouveau);
    }
    // findData gives -1 when the source is not in the list, for example an account while the list
    // is still loading; max turns it into 0, the "Fichier local" entry, so the box never shows a
    // blank choice.
    sources_->setCurrentIndex(std::max(0, sources_->findData(source_)));
}

// Replaces the rows, the earlier data first and then the backups. The new buttons come with their
// default state: the caller runs majEtat afterwards.
void OngletRestauration::_reconstruireLignes()
{
    viderDisposition(lignes_);
    if (donneesAvant_) {
        QFrame* ligne = ligneDonneesAvant(*donneesAvant_, carteFichiers_);
        // Relies on ligneDonneesAvant naming its button "restaurer". majEtat looks for the same
        // name to enable the list's buttons, so a rename has to be made in each place.
        connect(ligne->findChild<QToolButton*>(QStringLiteral("restaurer")), &QToolButton::clicked, this,
                &OngletRestauration::_revenirAuxDonneesAvant);
        lignes_->addWidget(ligne);
    }
    for (const FichierSauvegarde& f : std::as_const(fichiers_)) {
        auto* ligne = new FichierTile(f, true, false, carteFichiers_);
        // The path is copied into the handler: `f` refers to an element of fichiers_, which the
        // next setFichiers replaces.
        connect(ligne, &FichierTile::restaurer, this, [this, chemin = f.chemin] { _restaurer(chemin); });
        lignes_->addWidget(ligne);
    }
    carteFichiers_->setVisible(!fichiers_.isEmpty() || donneesAvant_);
}

void OngletRestauration::_choisirSource(const QString& valeur)
{
    if (valeur == sourceNouveau) {
        _reconstruireSources(); // the list shows the source as it was
        _ajouterCompte();
        return;
    }
    // The loading entry is not a source. If it is reported all the same, the list is put back on
    // the current one.
    if (valeur == sourceChargement) return _reconstruireSources();
    // The two service entries were dealt with above, so what is stored here is the local file's
    // value or an account's e-mail, the two cases majEtat and the main button tell apart.
    source_ = valeur;
    majEtat();
}

// ---- accounts -------------------------------------------------------------------------

void OngletRestauration::_chargerComptes()
{
    // An empty change means a plain read: the function below skips the writing and goes straight
    // to the list.
    _modifierRegistre({});
}

// The one path for reading and changing the accounts. The worker applies the change if there is
// one, then reads the list, so the tab shows what the registry holds and not what it asked for.
// `nouvelleSource` is given when an account is being added, and asks for it to become the selected
// source.
void OngletRestauration::_modifierRegistre(std::function<bool(GoogleDriveBackupService&)> changement,
                                           const std::optional<QString>& nouvelleSource)
{
    // Numbers the requests so that an old answer cannot overwrite a newer one. Say a rename is
    // number 4 and a read number 5 starts before it ends: answer 4 is not used for the list, and
    // since it carried a change it starts read 6, which makes answer 5 outdated too if it comes
    // after that.
    const int numero = ++lectureComptes_;
    GoogleDriveBackupService* service = &services_.drive;
    lancerTache(
        this,
        [service, changement] {
            Registre registre;
            // The message is read before the list, because the listing is another call on the same
            // service and could replace it.
            if (changement && !(registre.reussi = changement(*service)))
                registre.erreur = service->derniereErreur().value_or(QString());
            // Read even after a refused change, so that the display falls back on the real
            // content.
            registre.comptes = service->listerComptesRestauration();
            return registre;
        },
        [this, numero, nouvelleSource, change = bool(changement)](const Registre& registre) {
            // Done before the number is compared: an outdated answer must still end the addition,
            // or ajout_ would block the next one. The wished source is kept in the same way for
            // the read that follows.
            if (nouvelleSource) {
                ajout_ = false;
                if (registre.reussi) sourceVoulue_ = nouvelleSource;
            }
            if (!registre.reussi)
                SnackBar::afficher(this, registre.erreur.isEmpty() ? QStringLiteral("Enregistrement des comptes impossible") : registre.erreur,
                                   SnackBar::Type::erreur, 6000);
            if (numero != lectureComptes_) {
                // A newer read may have run before this change was written: read once more.
                if (change) _chargerComptes();
                return;
            }
            comptes_ = registre.comptes;
            chargementComptes_ = false;
            // The wish is honoured once the list really contains the account, and waits for a
            // later answer otherwise. Emptying it at that moment keeps later refreshes from
            // undoing a choice the user makes afterwards.
            if (sourceVoulue_ && std::any_of(comptes_.cbegin(), comptes_.cend(),
                                             [this](const CompteDriveRestauration& c) { return c.email == *sourceVoulue_; }))
                source_ = *std::exchange(sourceVoulue_, std::nullopt);
            // The selected account may have just been deleted; the source then goes back to the
            // local file, so it does not point to a missing account.
            if (source_ != sourceLocale && !_compteSource()) source_ = sourceLocale;
            _reconstruireSources();
            _majDialogueComptes();
            majEtat();
        },
        [this, nouvelleSource](const QString& message) {
            // The task itself failed, so the answer above will not run: the addition has to be
            // ended here as well.
            if (nouvelleSource) ajout_ = false;
            SnackBar::afficher(this, message, SnackBar::Type::erreur, 6000);
            _chargerComptes(); // what the registry holds now
        });
}

void OngletRestauration::_ajouterCompte()
{
    // One addition at a time. The flag stays up from the browser consent through the naming and
    // until the registry has answered, so a second click during any of these steps is ignored.
    if (ajout_) return;
    ajout_ = true;
    GoogleDriveBackupService* service = &services_.drive;
    // Serves both a consent the service reports as failed and a task that ended in error. It
    // lowers the flag first, so the user can try again at once.
    const auto echec = [this](const QString& message) {
        ajout_ = false;
        SnackBar::afficher(this, message.isEmpty() ? QStringLiteral("Connexion Google échouée") : message,
                           SnackBar::Type::erreur, 6000);
    };
    lancerTache(
        this,
        [service, ferme = ferme_] {
            // Waits on the worker for the consent given in the browser. The account is not in the
            // registry at this stage: the label's confirmation writes it.
            Ajout ajout{service->connecterCompteRestauration(), {}};
            if (!ajout.email) ajout.erreur = service->derniereErreur().value_or(QString());
            // The tab went while the browser was open: nobody will name this account.
            else if (ferme->load()) service->annulerAjoutCompteRestauration();
            return ajout;
        },
        [this, echec, service](const Ajout& ajout) {
            if (!ajout.email) return echec(ajout.erreur);
            const QString email = *ajout.email;
            // The naming dialog opens over the accounts dialog when that one is still there, since
            // the user may have closed it while the browser was open.
            QWidget* parent = dialogueComptes_ ? static_cast<QWidget*>(dialogueComptes_) : this;
            // The answer may come after the tab is gone. The service is therefore captured by
            // itself, so that the pending account can be dropped without going through the tab,
            // which is used only after both tests have passed.
            dialogues_.nommerCompte(parent, email, [garde = QPointer<OngletRestauration>(this), ferme = ferme_, service,
                                                    email](std::optional<QString> label) {
                // A dialog destroyed with the tab answers nothing while the tab is half gone:
                // `ferme` is read before `garde`, which is not cleared yet at that moment.
                if (!label || ferme->load() || !garde) {
                    service->annulerAjoutCompteRestauration(); // memory only
                    if (!ferme->load() && garde) garde->ajout_ = false;
                    return;
                }
                // ajout_ stays up here on purpose: giving the e-mail as the new source makes
                // _modifierRegistre lower it when the write has answered, and select the account
                // if it succeeded.
                garde->_modifierRegistre([label = *label](GoogleDriveBackupService& s) { return s.confirmerAjoutCompteRestauration(label); },
                                         email);
            });
        },
        echec);
}

void OngletRestauration::_gererComptes()
{
    // A single accounts dialog: asking again brings the open one to the front. A second one would
    // take over lignesComptes_ and leave the first without updates.
    if (dialogueComptes_) return dialogueComptes_->raise();
    auto* dialogue = new DialogueVoile(this);
    dialogueComptes_ = dialogue;
    dialogue->setObjectName(QStringLiteral("dialogueComptes"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setWindowTitle(QStringLiteral("Comptes Google Drive enregistrés"));
    QFrame* boite = dialogue->boite();
    boite->setProperty("carte", true);
    boite->setFixedWidth(int(responsiveDialogWidth(this, 420)));
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    auto* titre = new QLabel(QStringLiteral("Comptes Google Drive enregistrés"), boite);
    titre->setProperty("role", "titre");
    colonne->addWidget(titre);
    lignesComptes_ = new QVBoxLayout;
    lignesComptes_->setSpacing(6);
    colonne->addLayout(lignesComptes_);

    auto* rangee = new QHBoxLayout;
    rangee->addStretch();
    auto* ajouter = new QPushButton(QStringLiteral("Ajouter un compte"), boite);
    ajouter->setObjectName(QStringLiteral("ajouterCompte"));
    connect(ajouter, &QPushButton::clicked, this, &OngletRestauration::_ajouterCompte);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), boite);
    fermer->setObjectName(QStringLiteral("fermerComptes"));
    connect(fermer, &QPushButton::clicked, dialogue, &QDialog::accept);
    rangee->addWidget(ajouter);
    rangee->addWidget(fermer);
    colonne->addLayout(rangee);
    // Filled before it is shown, from the list already in memory; later registry answers call the
    // same function to refresh it in place.
    _majDialogueComptes();
    dialogue->show();
}

void OngletRestauration::_majDialogueComptes()
{
    // lignesComptes_ belongs to the dialog and goes with it, so nothing below may run when no
    // dialog is open. Registry answers call this without checking first.
    if (!dialogueComptes_) return;
    QWidget* boite = dialogueComptes_->boite();
    viderDisposition(lignesComptes_);
    if (comptes_.isEmpty()) {
        auto* aucun = new QLabel(QStringLiteral("Aucun compte enregistré."), boite);
        aucun->setObjectName(QStringLiteral("aucunCompte"));
        aucun->setProperty("role", "secondaire");
        lignesComptes_->addWidget(aucun);
    }
    const AppTheme& t = AppTheme::courant();
    for (const CompteDriveRestauration& c : std::as_const(comptes_)) {
        auto* ligne = new QWidget(boite);
        ligne->setObjectName(QStringLiteral("compte"));
        ligne->setProperty("email", c.email);
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(0, 0, 0, 0);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(0);
        auto* label = libelleBrut(new QLabel(c.label, ligne));
        label->setObjectName(QStringLiteral("labelCompte"));
        QFont gras = label->font();
        gras.setBold(true);
        label->setFont(gras);
        textes->addWidget(label);
        auto* email = libelleBrut(new QLabel(c.email, ligne));
        email->setObjectName(QStringLiteral("emailCompte"));
        email->setProperty("role", "secondaire");
        QFont petit = email->font();
        petit.setPointSizeF(petit.pointSizeF() * 0.9);
        email->setFont(petit);
        textes->addWidget(email);
        h->addLayout(textes, 1);

        auto* renommer = new QToolButton(ligne);
        renommer->setObjectName(QStringLiteral("renommer"));
        renommer->setToolTip(QStringLiteral("Renommer"));
        renommer->setAutoRaise(true);
        renommer->setIcon(iconeGlyphe(Glyphe::crayon, t.primaire));
        // The account is copied: the registry's answer replaces comptes_ and rebuilds these rows,
        // and a reference into the old list would no longer be valid when the user clicks.
        connect(renommer, &QToolButton::clicked, this, [this, c] {
            dialogues_.renommerCompte(dialogueComptes_ ? static_cast<QWidget*>(dialogueComptes_) : this, c.label,
                                      [garde = QPointer<OngletRestauration>(this), email = c.email](std::optional<QString> texte) {
                                          if (!texte || texte->isEmpty() || !garde) return; // a blank name keeps the label
                                          // The e-mail is the account's key and the label just its
                                          // display name, so a rename leaves the selected source
                                          // as it is.
                                          garde->_modifierRegistre([email, label = *texte](GoogleDriveBackupService& s) {
                                              return s.renommerCompteRestauration(email, label);
                                          });
                                      });
        });
        h->addWidget(renommer);
        auto* supprimer = new QToolButton(ligne);
        supprimer->setObjectName(QStringLiteral("supprimer"));
        supprimer->setToolTip(QStringLiteral("Supprimer"));
        supprimer->setAutoRaise(true);
        supprimer->setIcon(iconeGlyphe(Glyphe::corbeille, t.erreur));
        // The row is not removed here: it goes when the registry has answered and the list is
        // redrawn, so a refused deletion leaves it in place. If this account was the source, the
        // same answer returns the tab to the local file.
        connect(supprimer, &QToolButton::clicked, this, [this, email = c.email] {
            _modifierRegistre([email](GoogleDriveBackupService& s) { return s.supprimerCompteRestauration(email); });
        });
        h->addWidget(supprimer);
        lignesComptes_->addWidget(ligne);
    }
}

// ---- restore --------------------------------------------------------------------------

void OngletRestauration::_confirmer(std::function<void(bool)> suite)
{
    demanderConfirmation(this, QStringLiteral("Confirmer la restauration"),
                         QStringLiteral("Cette opération va remplacer TOUTES les données actuelles par celles du fichier "
                                        "sélectionné.\n\nLes données actuelles seront gardées comme données d'avant la "
                                        "restauration, à la place de celles gardées jusqu'ici."),
                         QStringLiteral("Oui, restaurer"), std::move(suite), true);
}

void OngletRestauration::_restaurer(const QString& chemin)
{
    // Checked again although the buttons are disabled in these cases, because the service may have
    // started a restore since the last refresh.
    if (!disponible_.value_or(false) || _restaurationEnCours()) return;
    _confirmer([this, chemin](bool oui) {
        if (oui) _lancerRestauration(chemin);
    });
}

void OngletRestauration::_choisirFichier()
{
    if (!disponible_.value_or(false) || _restaurationEnCours()) return;
    dialogues_.choisirFichier(this, [garde = QPointer<OngletRestauration>(this)](const QString& chemin) {
        if (chemin.isEmpty() || !garde) return; // no file: nothing to say
        // The picker and the confirmation both answer later, so the tab is checked after each of
        // them before it is used.
        garde->_confirmer([garde, chemin](bool oui) {
            if (oui && garde) garde->_lancerRestauration(chemin);
        });
    });
}

void OngletRestauration::_revenirAuxDonneesAvant()
{
    // Without a date there is no earlier data to return to and no text to show, and the lines
    // below read the value directly.
    if (!disponible_.value_or(false) || _restaurationEnCours() || !donneesAvant_) return;
    // The current data takes the place of the data put back, so the operation can be undone by
    // running it again: going from A back to B keeps A, and the next return brings A back.
    demanderConfirmation(
        this, QStringLiteral("Revenir aux données d'avant ?"),
        QStringLiteral("Cette opération va remplacer TOUTES les données actuelles par celles d'avant la restauration du ")
            + Formatters::date(*donneesAvant_) + QStringLiteral(" à ") + Formatters::heure(*donneesAvant_)
            + QStringLiteral(".\n\nLes données actuelles seront gardées à leur place : vous pourrez y revenir de la même "
                             "façon."),
        QStringLiteral("Oui, revenir"),
        [this](bool oui) {
            if (oui)
                _executerRestauration([](SauvegardeService& s, const SessionAuth& acteur) { return s.revenirAuxDonneesAvant(acteur); },
                                      QStringLiteral("Données d'avant la restauration remises en place."));
        },
        true);
}

void OngletRestauration::_lancerRestauration(const QString& chemin)
{
    // The path is copied into the call, which runs later on the worker.
    _executerRestauration([chemin](SauvegardeService& s, const SessionAuth& acteur) { return s.restaurer(acteur, chemin); },
                          QStringLiteral("Restauration réussie."));
}

// Runs either kind of local restore: `appel` is the service call to make on the worker and
// `reussite` the opening sentence of the success message. The flag, the reading of the outcome and
// the messages are thus the same for a file and for the earlier data.
void OngletRestauration::_executerRestauration(std::function<bool(SauvegardeService&, const SessionAuth&)> appel,
                                               const QString& reussite)
{
    // The confirmation leaves time for another one to be accepted: the first raises the flag and
    // the second stops here.
    if (restauration_) return;
    // Raised before the task starts, so the controls are locked from this moment and not from the
    // service's first report.
    restauration_ = true;
    majEtat();
    SauvegardeService* service = &services_.sauvegarde;
    // The session is copied on this thread before the launch: the restore runs in the name of the
    // user who confirmed it, even if the session changes meanwhile.
    const SessionAuth session = services_.auth.session();
    // Used for the worker's answer and for a task that failed, so the flag is lowered in both
    // cases. It goes down before majEtat, which would otherwise draw the tab as still busy. The
    // signal is emitted after a failure too.
    const auto fin = [this, reussite](const Issue& issue) {
        restauration_ = false;
        majEtat();
        Q_EMIT restaurationTerminee();
        if (issue.reussi) {
            SnackBar::afficher(this,
                               texteReussite(reussite, issue.ecrituresPendant,
                                             QStringLiteral("Redémarrez l'application pour actualiser les données."),
                                             issue.tablesCreees),
                               SnackBar::Type::succes, issue.ecrituresPendant > 0 ? 15000 : 8000);
            return;
        }
        SnackBar::afficher(this, issue.erreur.isEmpty() ? QStringLiteral("Erreur lors de la restauration") : issue.erreur,
                           SnackBar::Type::erreur, 8000);
    };
    lancerTache(
        this,
        [service, session, appel = std::move(appel)] {
            // The outcome is read on the worker right after the call: the row count and created
            // tables after a success, the message after a failure. An empty message is replaced by
            // a general one in `fin`.
            Issue issue{appel(*service, session), {}, 0, {}};
            if (issue.reussi) {
                issue.ecrituresPendant = service->ecrituresPendantRestauration();
                issue.tablesCreees = service->tablesCreeesParRestauration();
            } else {
                issue.erreur = service->derniereErreur().value_or(QString());
            }
            return issue;
        },
        fin, [fin](const QString& message) { fin(Issue{false, message, 0, {}}); });
}

void OngletRestauration::_mettreAJourDepuisCompte(const CompteDriveRestauration& compte)
{
    // A download in progress does not stop a request here, but a restore does, whether this tab
    // started it or the service reports one.
    if (!disponible_.value_or(false) || _restaurationEnCours()) return;
    const QString texte = QStringLiteral("Cette opération va remplacer TOUTES les données actuelles de ce poste par la "
                                         "dernière sauvegarde disponible sur le compte \"")
                          + compte.label + QStringLiteral("\" (") + compte.email
                          + QStringLiteral(").\n\nLes données actuelles seront gardées comme données d'avant la "
                                           "restauration, à la place de celles gardées jusqu'ici.");
    demanderConfirmation(
        this, QStringLiteral("Mettre à jour les données ?"), texte, QStringLiteral("Oui, mettre à jour"),
        [this, compte](bool oui) {
            if (oui) _lancerMiseAJour(compte);
        },
        true);
}

void OngletRestauration::_lancerMiseAJour(const CompteDriveRestauration& compte)
{
    // A count and not a flag, because a second update may be asked during the first one's
    // download. With two asked it is 2; the refused one brings it back to 1, and the first one's
    // end to 0. A flag would be lowered by the refusal while the first still runs.
    ++misesAJour_; // the service refuses one asked while another runs
    majEtat();
    GoogleDriveBackupService* service = &services_.drive;
    SauvegardeService* sauvegarde = &services_.sauvegarde;
    const SessionAuth session = services_.auth.session();
    const auto fin = [this, compte](const Issue& issue) {
        --misesAJour_;
        majEtat();
        Q_EMIT restaurationTerminee();
        if (issue.reussi) {
            SnackBar::afficher(this,
                               texteReussite(QStringLiteral("Données mises à jour depuis \"") + compte.label
                                                 + QStringLiteral("\"."),
                                             issue.ecrituresPendant, QStringLiteral("Redémarrez l'application pour actualiser."),
                                             issue.tablesCreees),
                               SnackBar::Type::succes, issue.ecrituresPendant > 0 ? 15000 : 8000);
            return;
        }
        SnackBar::afficher(this, issue.erreur.isEmpty() ? QStringLiteral("Échec de la mise à jour") : issue.erreur,
                           SnackBar::Type::erreur, 8000);
    };
    lancerTache(
        this,
        [service, sauvegarde, session, email = compte.email] {
            // The Drive service carries out the whole operation, so an error is read from it,
            // while the row count and the created tables come from the backup service, the same
            // place as after a file restore.
            Issue issue{service->mettreAJourLesDonneesDepuisCompte(session, email), {}, 0, {}};
            if (issue.reussi) {
                issue.ecrituresPendant = sauvegarde->ecrituresPendantRestauration();
                issue.tablesCreees = sauvegarde->tablesCreeesParRestauration();
            } else {
                issue.erreur = service->derniereErreur().value_or(QString());
            }
            return issue;
        },
        fin, [fin](const QString& message) { fin(Issue{false, message, 0, {}}); });
}
