/*
 * Builds the backup tab: cards for a manual dump, the automatic schedule and the list of backup
 * files, with an online section when a drive service is given. A file list enters through
 * setFichiers, which drops selected paths that are gone, then refreshes the state and makes the
 * rows again. majEtat derives the buttons, the progress ring, the last date and the frequency from
 * the service's answers and this tab's own launch flag. Dumps, deletions and frequency changes run
 * through lancerTache, and their callbacks update the widgets. The selection is a list of paths
 * kept apart from the rows, so it survives a rebuild.
 */
#include "screens/donnees/onglets/onglet_sauvegarde.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/donnees/cartes_donnees.h"
#include "screens/donnees/choix_intervalles.h"
#include "screens/donnees/onglets/section_google_drive.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vider_disposition.h"
#include "screens/shared/vues_partagees.h"
#include "services/donnees/sauvegarde_service.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Donnees::FichierSauvegarde;

namespace {

// "3 fichiers seront supprimés." / "1 fichier sera supprimé."
QString texteSelection(qsizetype n)
{
    // One flag agrees the noun, the verb and the participle. Zero would read as singular, but the
    // caller returns before this on an empty selection.
    const bool plusieurs = n > 1;
    return QString::number(n) + QStringLiteral(" fichier") + (plusieurs ? QStringLiteral("s") : QString())
           + (plusieurs ? QStringLiteral(" seront") : QStringLiteral(" sera")) + QStringLiteral(" supprimé")
           + (plusieurs ? QStringLiteral("s") : QString()) + QLatin1Char('.');
}

} // namespace

// The cards come first because majEtat and _reconstruireLignes dereference the widgets they
// create. `drive` may be null, in which case drive_ is never assigned here and majEtat tests it
// before use. `rafraichir` must hold a callable: it is invoked later without a check, and an empty
// std::function throws when called.
OngletSauvegarde::OngletSauvegarde(SauvegardeService& service, std::function<void()> rafraichir,
                                   GoogleDriveBackupService* drive, bool baseLocale, QWidget* parent)
    : QWidget(parent), service_(service), rafraichir_(std::move(rafraichir))
{
    setObjectName(QStringLiteral("ongletSauvegarde"));
    QWidget* colonne = colonneDefilante(this, 860);
    auto* pile = new QVBoxLayout(colonne);
    pile->setContentsMargins(16, 16, 16, 16);
    pile->setSpacing(14);

    banniere_ = new BanniereServeurRequis(colonne);
    // Hidden until setFichiers says whether this PC can work on the files, so an unknown state
    // shows no warning.
    banniere_->hide();
    pile->addWidget(banniere_);
    pile->addWidget(_carteManuelle(colonne));
    pile->addWidget(_carteAutomatique(colonne));
    if (drive) {
        // Only where this PC serves the database, known once the first list arrives.
        drive_ = new SectionGoogleDrive(*drive, baseLocale, colonne);
        drive_->hide();
        pile->addWidget(drive_);
    }
    pile->addWidget(_carteFichiers(colonne));
    pile->addStretch();

    majEtat();
    _reconstruireLignes();
}

// ---- cards ----------------------------------------------------------------------------

QWidget* OngletSauvegarde::_carteManuelle(QWidget* parent)
{
    // The button, the ring and the cancel button are kept as members because majEtat alone decides
    // afterwards which of them show and what the button says.
    QFrame* c = carteDonnees(parent, QStringLiteral("carteManuelle"));
    auto* l = new QVBoxLayout(c);
    l->addWidget(titreCarte(QStringLiteral("Sauvegarde manuelle"), c));
    // The separator is added before the conversion, so it is turned into the platform's own one
    // with the rest of the path.
    const QString dossier = QDir::toNativeSeparators(SauvegardeService::dossier() + QLatin1Char('/'));
    auto* texte = texteSecondaire(
        QStringLiteral("Crée un fichier .sql horodaté dans ") + dossier + QStringLiteral(" (10 dernières conservées)"), c);
    texte->setObjectName(QStringLiteral("texteManuelle"));
    l->addWidget(texte);

    auto* boutons = new QHBoxLayout;
    sauvegarder_ = new QPushButton(QStringLiteral("Sauvegarder maintenant"), c);
    sauvegarder_->setObjectName(QStringLiteral("sauvegarderMaintenant"));
    sauvegarder_->setProperty("plein", true);
    connect(sauvegarder_, &QPushButton::clicked, this, &OngletSauvegarde::_sauvegarder);
    anneau_ = new AnneauProgression(18, AppTheme::courant().primaire, c);
    anneau_->hide();
    boutons->addWidget(anneau_);
    boutons->addWidget(sauvegarder_);

    annuler_ = new QPushButton(QStringLiteral("Annuler"), c);
    annuler_->setObjectName(QStringLiteral("annulerSauvegarde"));
    annuler_->hide();
    connect(annuler_, &QPushButton::clicked, this, [this] { service_.annuler(); }); // a flag: cheap
    boutons->addWidget(annuler_);
    boutons->addStretch();
    l->addLayout(boutons);
    return c;
}

QWidget* OngletSauvegarde::_carteAutomatique(QWidget* parent)
{
    QFrame* c = carteDonnees(parent, QStringLiteral("carteAutomatique"));
    auto* l = new QVBoxLayout(c);
    // The title, and on its right the two automatic files.
    auto* haut = new QHBoxLayout;
    haut->addWidget(titreCarte(QStringLiteral("Sauvegarde automatique"), c), 0, Qt::AlignTop);
    haut->addStretch();
    auto* noms = new QVBoxLayout;
    noms->setSpacing(0);
    for (const QString& nom : {SauvegardeService::nomAuto, SauvegardeService::nomAutoPrecedent}) {
        auto* n = texteSecondaire(nom, c);
        n->setWordWrap(false);
        noms->addWidget(n, 0, Qt::AlignRight);
    }
    haut->addLayout(noms);
    l->addLayout(haut);
    l->addWidget(texteSecondaire(
        QStringLiteral("Déclenchée à chaque déconnexion et fermeture du logiciel, plus la fréquence choisie ci-dessous."), c));
    // The icon and the text share one wrapper widget, so majEtat hides the whole row with a single
    // call while no backup date is known.
    ligneDerniere_ = new QWidget(c);
    {
        auto* ld = new QHBoxLayout(ligneDerniere_);
        ld->setContentsMargins(0, 0, 0, 0);
        auto* coche = new QLabel(ligneDerniere_);
        // The colour is drawn into the pixmap itself, so a theme change needs a new pixmap and not
        // just a restyle.
        suivreTheme(coche, [coche](const AppTheme& t) { coche->setPixmap(pixmapGlypheNav(GlypheNav::coche, 16, t.succes)); });
        ld->addWidget(coche);
        derniere_ = new QLabel(ligneDerniere_);
        derniere_->setObjectName(QStringLiteral("derniereSauvegarde"));
        ld->addWidget(derniere_, 1);
    }
    l->addWidget(ligneDerniere_);

    auto* regle = new QFrame(c);
    regle->setFixedHeight(1);
    suivreTheme(regle, [regle](const AppTheme& t) { regle->setStyleSheet(QStringLiteral("background: %1;").arg(t.bordure.name())); });
    l->addWidget(regle);
    l->addWidget(new QLabel(QStringLiteral("Fréquence"), c));

    puces_ = new ChoixIntervalles(c);
    connect(puces_, &ChoixIntervalles::choisi, this, &OngletSauvegarde::_choisirIntervalle);
    l->addWidget(puces_);
    return c;
}

QWidget* OngletSauvegarde::_carteFichiers(QWidget* parent)
{
    QFrame* c = carteDonnees(parent, QStringLiteral("carteFichiers"));
    // eventFilter recognises the card by this pointer, and it also uses enteteFichiers_ and
    // droiteEntete_, created just below. Keep all three set before the card can receive a resize.
    carteFichiers_ = c;
    c->installEventFilter(this);
    auto* l = new QVBoxLayout(c);

    enteteFichiers_ = new QBoxLayout(QBoxLayout::LeftToRight);
    enteteFichiers_->addWidget(titreCarte(QStringLiteral("Fichiers de sauvegarde"), c));
    droiteEntete_ = new QWidget(c);
    {
        auto* d = new QHBoxLayout(droiteEntete_);
        d->setContentsMargins(0, 0, 0, 0);
        d->addStretch();
        compte_ = new QLabel(droiteEntete_);
        compte_->setObjectName(QStringLiteral("compteFichiers"));
        compte_->setProperty("role", "secondaire");
        d->addWidget(compte_);
        auto* actualiser = new QToolButton(droiteEntete_);
        actualiser->setObjectName(QStringLiteral("actualiser"));
        actualiser->setToolTip(QStringLiteral("Actualiser"));
        actualiser->setAutoRaise(true);
        suivreTheme(actualiser, [actualiser](const AppTheme& t) {
            actualiser->setIcon(iconeGlypheNav(GlypheNav::actualiser, t.primaire));
        });
        // Wrapped in a lambda so that the button's `checked` argument is not passed to a callback
        // that takes none.
        connect(actualiser, &QToolButton::clicked, this, [this] { rafraichir_(); });
        d->addWidget(actualiser);
    }
    enteteFichiers_->addWidget(droiteEntete_, 1);
    l->addLayout(enteteFichiers_);

    actionsGroupe_ = new QWidget(c);
    {
        auto* a = new QHBoxLayout(actionsGroupe_);
        a->setContentsMargins(0, 0, 0, 0);
        toutSelectionner_ = new QCheckBox(QStringLiteral("Tout sélectionner"), actionsGroupe_);
        toutSelectionner_->setObjectName(QStringLiteral("toutSelectionner"));
        // `clicked` and not `toggled`: _majSelection calls setChecked on this box, which emits
        // `toggled` but not `clicked`. With `toggled`, that update would call _toggleTout again.
        connect(toutSelectionner_, &QCheckBox::clicked, this, [this] { _toggleTout(); });
        a->addWidget(toutSelectionner_);
        a->addStretch();
        // Created without a text: _majSelection writes the label with its count and hides the
        // button while nothing is selected.
        supprimerSelection_ = new QPushButton(actionsGroupe_);
        supprimerSelection_->setObjectName(QStringLiteral("supprimerSelection"));
        connect(supprimerSelection_, &QPushButton::clicked, this, &OngletSauvegarde::_supprimerSelection);
        a->addWidget(supprimerSelection_);
        auto* tout = new QPushButton(QStringLiteral("Tout supprimer"), actionsGroupe_);
        tout->setObjectName(QStringLiteral("toutSupprimer"));
        connect(tout, &QPushButton::clicked, this, &OngletSauvegarde::_supprimerTout);
        a->addWidget(tout);
    }
    l->addWidget(actionsGroupe_);

    lignes_ = new QVBoxLayout;
    lignes_->setSpacing(4);
    l->addLayout(lignes_);
    aucun_ = new QLabel(QStringLiteral("Aucune sauvegarde trouvée"), c);
    aucun_->setObjectName(QStringLiteral("aucuneSauvegarde"));
    aucun_->setAlignment(Qt::AlignCenter);
    aucun_->setProperty("role", "secondaire");
    l->addWidget(aucun_);
    return c;
}

bool OngletSauvegarde::eventFilter(QObject* objet, QEvent* evenement)
{
    // At least 400 px: the header is one line; narrower, the count and the button go under
    // the title, on the right.
    if (objet == carteFichiers_ && evenement->type() == QEvent::Resize) {
        const auto sens = carteFichiers_->width() >= 400 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Changes the layout only when the threshold is crossed: going from 500 to 450 px does
        // nothing, going from 450 to 399 px stacks the header.
        if (enteteFichiers_->direction() != sens) {
            enteteFichiers_->setDirection(sens);
            // In a row the right part takes the spare width; stacked, the same factor would make
            // it take spare height instead, so it goes to 0.
            enteteFichiers_->setStretchFactor(droiteEntete_, sens == QBoxLayout::LeftToRight ? 1 : 0);
        }
    }
    // The resize is only observed: the base class's answer is returned, so the card still handles
    // its own event.
    return QWidget::eventFilter(objet, evenement);
}

// ---- state ----------------------------------------------------------------------------

void OngletSauvegarde::setFichiers(const QList<FichierSauvegarde>& fichiers, bool disponible)
{
    fichiers_ = fichiers;
    disponible_ = disponible;
    QStringList listes;
    for (const FichierSauvegarde& f : fichiers_) listes << f.chemin;
    // Keeps the selection a subset of the list. With A and B selected and a new list of B and C,
    // only B stays. _majSelection and _toggleTout compare sizes alone and would be wrong if a
    // vanished path remained. This must come before the rows are made, since they read the
    // selection.
    selection_.removeIf([&](const QString& chemin) { return !listes.contains(chemin); });
    banniere_->setVisible(!disponible);
    majEtat();
    _reconstruireLignes();
}

void OngletSauvegarde::majEtat()
{
    // Two sources of "busy": the service's flag, which covers any dump it reports, and lancement_,
    // which covers the time from the click until the worker's answer is handled.
    const bool enCours = service_.sauvegardeEnCours();
    const bool occupe = enCours || lancement_;
    sauvegarder_->setText(occupe ? QStringLiteral("Sauvegarde en cours…") : QStringLiteral("Sauvegarder maintenant"));
    // value_or(false) makes "not known yet" count as unavailable, so the button stays disabled
    // until the first list arrives.
    sauvegarder_->setEnabled(!occupe && disponible_.value_or(false));
    sauvegarder_->setIcon(occupe ? QIcon() : iconeGlypheNav(GlypheNav::baseDonnees, AppTheme::courant().surPlein));
    anneau_->setVisible(occupe);
    // Follows the service's flag only: during the short time when just lancement_ is set, there is
    // no reported dump to cancel.
    annuler_->setVisible(enCours);

    const std::optional<QDateTime> derniere = service_.derniereSauvegarde();
    ligneDerniere_->setVisible(derniere.has_value());
    if (derniere)
        derniere_->setText(QStringLiteral("Dernière : ") + Formatters::date(*derniere) + QStringLiteral(" à ")
                           + Formatters::heure(*derniere));

    // Read back from the service, so a click whose change failed does not leave the wrong choice
    // shown.
    puces_->setCourant(service_.intervalle());
    if (drive_) drive_->setVisible(disponible_.value_or(false));
}

void OngletSauvegarde::_reconstruireLignes()
{
    viderDisposition(lignes_);
    for (const FichierSauvegarde& f : std::as_const(fichiers_)) {
        auto* ligne = new FichierTile(f, false, selection_.contains(f.chemin), carteFichiers_);
        // The path is copied into the slot because `f` refers to an element of fichiers_, which
        // setFichiers replaces.
        const QString chemin = f.chemin;
        connect(ligne, &FichierTile::basculer, this, [this, chemin] { _toggleSelection(chemin); });
        connect(ligne, &FichierTile::supprimer, this, [this, f] {
            // Tested at the click and not when the row is made, so the answer is the one in force
            // at that moment.
            if (disponible_.value_or(false)) _supprimer(f);
        });
        lignes_->addWidget(ligne);
    }
    aucun_->setVisible(fichiers_.isEmpty());
    actionsGroupe_->setVisible(!fichiers_.isEmpty());
    _majEnteteFichiers();
    _majSelection();
}

void OngletSauvegarde::_majEnteteFichiers()
{
    const qsizetype n = fichiers_.size();
    // Zero takes the singular, as French does: "0 fichier", "1 fichier", "2 fichiers".
    compte_->setText(QString::number(n) + QStringLiteral(" fichier") + (n >= 2 ? QStringLiteral("s") : QString()));
}

void OngletSauvegarde::_majSelection()
{
    // Updates the existing rows in place, so a tick does not rebuild the list. The cast gives null
    // for an item that holds no such row, and that item is skipped.
    for (int i = 0; i < lignes_->count(); ++i)
        if (auto* ligne = qobject_cast<FichierTile*>(lignes_->itemAt(i)->widget()))
            ligne->setSelectionne(selection_.contains(ligne->fichier().chemin));
    // The first test matters for an empty list, where 0 == 0 would otherwise count as everything
    // selected. Comparing sizes is enough because the selection holds only listed paths, each
    // once.
    const bool tout = !fichiers_.isEmpty() && selection_.size() == fichiers_.size();
    toutSelectionner_->setChecked(tout);
    toutSelectionner_->setText(tout ? QStringLiteral("Tout désélectionner") : QStringLiteral("Tout sélectionner"));
    supprimerSelection_->setVisible(!selection_.isEmpty());
    supprimerSelection_->setText(QStringLiteral("Supprimer (") + QString::number(selection_.size()) + QLatin1Char(')'));
}

// ---- selection ------------------------------------------------------------------------

void OngletSauvegarde::_toggleSelection(const QString& chemin)
{
    // removeOne returns false when the path is absent, and only then is it appended. This prevents
    // duplicates and keeps the order of the ticks, which is the order _supprimerSelection deletes
    // in.
    if (!selection_.removeOne(chemin)) selection_ << chemin;
    _majSelection();
}

void OngletSauvegarde::_toggleTout()
{
    // A partial selection is completed, not inverted: with 1 of 3 files ticked, all 3 become
    // selected, and the next click clears them. The list is emptied before filling, so the path
    // already there is not added twice.
    if (selection_.size() == fichiers_.size()) {
        selection_.clear();
    } else {
        selection_.clear();
        for (const FichierSauvegarde& f : std::as_const(fichiers_)) selection_ << f.chemin;
    }
    _majSelection();
}

// ---- operations -----------------------------------------------------------------------

void OngletSauvegarde::_sauvegarder()
{
    // Set and tested on the interface thread, before the worker starts, so a second click cannot
    // launch another dump even if the service has not raised its own flag yet.
    if (lancement_) return;
    lancement_ = true;
    majEtat();
    // The worker gets the service's address and not `this`, so it touches no widget or member of
    // the tab. The service must stay alive until the task ends.
    SauvegardeService* service = &service_;
    // Both callbacks must call this. If one outcome skipped it, lancement_ would stay true, the
    // button would stay disabled and later calls would return at the guard.
    const auto fin = [this] {
        lancement_ = false;
        majEtat();
    };
    // The failure's message is read on the worker, at once: a scheduled dump starting next
    // would clear it.
    struct Issue {
        std::optional<QString> chemin;
        QString erreur;
    };
    lancerTache(
        this,
        [service] {
            // No path means no file was produced, and only then is the error read. An empty error
            // text falls back to a general message when shown.
            Issue issue{service->sauvegarderMaintenant(), {}};
            if (!issue.chemin) issue.erreur = service->derniereErreur().value_or(QString());
            return issue;
        },
        [this, fin](const Issue& issue) {
            fin();
            if (!issue.chemin) {
                SnackBar::afficher(this,
                                   issue.erreur.isEmpty() ? QStringLiteral("Erreur lors de la sauvegarde") : issue.erreur,
                                   SnackBar::Type::erreur, 6000);
                return;
            }
            SnackBar::afficher(this, QStringLiteral("Sauvegarde enregistrée : ") + Donnees::_nomFichier(*issue.chemin),
                               SnackBar::Type::succes, 5000);
            // Reached only on success, since the failure branch has returned: without a new file
            // the list has nothing to gain from a reload.
            rafraichir_();
        },
        [this, fin](const QString& message) {
            fin();
            SnackBar::afficher(this, message, SnackBar::Type::erreur, 6000);
        });
}

void OngletSauvegarde::_echecSuppression(const QString& message)
{
    SnackBar::afficher(this, QStringLiteral("Erreur lors de la suppression : ") + message, SnackBar::Type::erreur, 6000);
    // The list is read again even after a failure, because a group deletion may have removed some
    // files first. If the second of three resists, the first is gone and the third is still there.
    rafraichir_();
}

void OngletSauvegarde::_supprimer(const FichierSauvegarde& fichier)
{
    // The answer comes later through the continuation, so it carries its own copy of the path: the
    // row and the file object behind the reference may have been replaced by then.
    demanderConfirmation(
        this, QStringLiteral("Supprimer cette sauvegarde ?"), Donnees::_nomFichier(fichier.chemin),
        QStringLiteral("Supprimer"),
        [this, chemin = fichier.chemin](bool oui) {
            if (!oui) return;
            SauvegardeService* service = &service_;
            lancerTache(
                this, [service, chemin] { service->supprimer(chemin); }, [this] { rafraichir_(); },
                [this](const QString& message) { _echecSuppression(message); });
        },
        true);
}

void OngletSauvegarde::_supprimerTout()
{
    // Guards against asking to confirm the deletion of nothing.
    if (fichiers_.isEmpty()) return;
    demanderConfirmation(
        this, QStringLiteral("Tout supprimer ?"),
        QStringLiteral("Les ") + QString::number(fichiers_.size())
            + QStringLiteral(" fichiers de sauvegarde seront supprimés définitivement."),
        QStringLiteral("Tout supprimer"),
        [this](bool oui) {
            if (!oui) return;
            SauvegardeService* service = &service_;
            lancerTache(
                this, [service] { service->supprimerTout(); },
                [this] {
                    // Cleared before the reload is requested, so the group button does not go on
                    // offering deleted files until the new list arrives.
                    selection_.clear();
                    _majSelection();
                    rafraichir_();
                },
                [this](const QString& message) { _echecSuppression(message); });
        },
        true);
}

void OngletSauvegarde::_supprimerSelection()
{
    if (selection_.isEmpty()) return;
    demanderConfirmation(
        this, QStringLiteral("Supprimer la sélection ?"), texteSelection(selection_.size()), QStringLiteral("Supprimer"),
        [this](bool oui) {
            if (!oui) return;
            SauvegardeService* service = &service_;
            // In the order of selection; the first file that resists stops the rest.
            lancerTache(
                this,
                [service, chemins = selection_] {
                    // Works on a copy of the selection taken when the task is launched, so ticking
                    // rows meanwhile neither changes what is deleted nor shares the list between
                    // threads.
                    for (const QString& chemin : chemins) service->supprimer(chemin);
                },
                [this] {
                    selection_.clear();
                    _majSelection();
                    rafraichir_();
                },
                [this](const QString& message) { _echecSuppression(message); });
        },
        true);
}

void OngletSauvegarde::_choisirIntervalle(const QString& cle)
{
    // The change is made on a worker, and both outcomes end in majEtat, which sets the choice
    // shown to the interval the service reports. After a refusal, the click is thus undone on
    // screen before the error appears.
    SauvegardeService* service = &service_;
    lancerTache(
        this, [service, cle] { service->definirIntervalle(cle); }, [this] { majEtat(); },
        [this](const QString& message) {
            majEtat();
            SnackBar::afficher(this, message, SnackBar::Type::erreur, 6000);
        });
}
