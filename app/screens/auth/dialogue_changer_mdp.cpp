/*
 * Lets a signed-in user replace a password: three fields are checked locally, then the
 * authentication service makes the change on a worker. A rejected entry puts its message under the
 * field concerned and starts nothing. While the worker runs, a busy flag disables both buttons and
 * Escape; its end handlers lower the flag, then either close the dialog or report the failure over
 * it and leave it open. The variant chosen at opening decides the width, the fallback error text
 * and whether a success is announced.
 */
#include "screens/auth/dialogue_changer_mdp.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_mot_de_passe.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Works on its arguments alone and gives each field at most one message, emptiness being tested
// first. With "abc" as the new password and "abd" as its confirmation, the former gets the minimum
// length message and the latter the mismatch. The current password is tested for emptiness only;
// whether it is right is left to the service.
DialogueChangerMdp::Validation DialogueChangerMdp::valider(const QString& actuel, const QString& nouveau,
                                                           const QString& confirmation)
{
    const QString requis = QStringLiteral("Requis");
    Validation v;
    if (actuel.isEmpty()) v.actuel = requis;
    if (nouveau.isEmpty()) v.nouveau = requis;
    else if (nouveau.size() < 6) v.nouveau = QStringLiteral("Minimum 6 caractères");
    if (confirmation.isEmpty()) v.confirmation = requis;
    else if (confirmation != nouveau) v.confirmation = QStringLiteral("Les mots de passe ne correspondent pas");
    return v;
}

// Returns null when there is no context widget, so the caller must test the result before using
// it.
DialogueChangerMdp* DialogueChangerMdp::ouvrir(QWidget* contexte, AuthService& auth, Variante variante)
{
    QWidget* fenetre = contexte ? contexte->window() : nullptr;
    if (!fenetre) return nullptr;
    // The header variant adapts its width to the context; the other one stays at 380.
    const int largeur =
        variante == Variante::entete ? int(responsiveDialogWidth(contexte, 380)) : 380;
    auto* dialogue = new DialogueChangerMdp(fenetre, auth, variante, largeur);
    // The screen that opened it goes (the session ended): the dialog goes with it.
    connect(contexte, &QObject::destroyed, dialogue, &QObject::deleteLater);
    dialogue->open();
    dialogue->actuel_->setFocus();
    return dialogue;
}

DialogueChangerMdp::DialogueChangerMdp(QWidget* fenetre, AuthService& auth, Variante variante, int largeur)
    : DialogueVoile(fenetre, true, 0), auth_(auth), variante_(variante), largeur_(largeur)
{
    setObjectName(QStringLiteral("dialogueChangerMdp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Changer mon mot de passe"));
    const AppTheme& t = AppTheme::courant();

    QFrame* carte = boite();
    carte->setObjectName(QStringLiteral("carteDialogue"));
    carte->setProperty("carte", true);
    auto* c = new QVBoxLayout(carte);
    c->setContentsMargins(24, 20, 24, 16);
    c->setSpacing(6);
    c->addLayout(enteteDialogue(carte, Glyphe::cadenas, QStringLiteral("Changer mon mot de passe")).disposition);
    c->addSpacing(10);

    const QString fondChamp = t.fond.name();
    // Adds a label and its field to the card and returns the field. The order of the calls is thus
    // the order on screen, and the caller adds the error label right after, to have it beneath its
    // field.
    auto champ = [&](const char* nom, const QString& libelle, bool oeil) {
        auto* l = new ChampMotDePasse(QString::fromLatin1(nom), libelle, carte, {.cadenas = true, .oeil = oeil});
        l->setToolTip(libelle);
        // The width is set on the fields, not on the card: with 380 and margins of 24 on both
        // sides, the card takes at least 428.
        l->setFixedWidth(largeur_);
        l->setStyleSheet(QStringLiteral("QLineEdit { background: %1; }").arg(fondChamp));
        // The eyes of the new password and its confirmation go together.
        connect(l, &ChampMotDePasse::affichageBascule, this, [this](bool affiche) {
            // Either eye ends up here, and the shared flag is then applied to both fields.
            afficher_ = affiche;
            majAffichage();
        });
        auto* etiquette = new QLabel(libelle, carte);
        etiquette->setProperty("role", "secondaire");
        c->addWidget(etiquette);
        c->addWidget(l);
        return l;
    };
    actuel_ = champ("champActuel", QStringLiteral("Ancien mot de passe"), false);
    erreurActuel_ = libelleErreurChamp(carte, "erreurActuel");
    c->addWidget(erreurActuel_);
    nouveau_ = champ("champNouveau", QStringLiteral("Nouveau mot de passe"), true);
    erreurNouveau_ = libelleErreurChamp(carte, "erreurNouveau");
    c->addWidget(erreurNouveau_);
    confirmation_ = champ("champConfirmation", QStringLiteral("Confirmer le nouveau mot de passe"), true);
    erreurConfirmation_ = libelleErreurChamp(carte, "erreurConfirmation");
    c->addWidget(erreurConfirmation_);
    c->addSpacing(12);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    annuler_ = new QPushButton(QStringLiteral("Annuler"), carte);
    annuler_->setObjectName(QStringLiteral("boutonAnnuler"));
    annuler_->setFlat(true);
    annuler_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    modifier_ = new QPushButton(QStringLiteral("Modifier"), carte);
    modifier_->setObjectName(QStringLiteral("boutonModifier"));
    modifier_->setProperty("plein", true);
    // Keeps the button from shrinking when majOccupe() empties its text to make room for the ring.
    modifier_->setMinimumWidth(110);
    modifier_->setDefault(true); // Return in a field presses it, unless it is disabled
    anneau_ = new AnneauProgression(18, AppTheme::courant().surPlein, modifier_);
    anneau_->hide();
    actions->addWidget(annuler_);
    actions->addWidget(modifier_);
    c->addLayout(actions);
    connect(annuler_, &QPushButton::clicked, this, &DialogueChangerMdp::_annuler);
    connect(modifier_, &QPushButton::clicked, this, &DialogueChangerMdp::_modifier);
    // Has to wait until both fields exist, since it writes to the two of them.
    majAffichage();
}

void DialogueChangerMdp::keyPressEvent(QKeyEvent* evenement)
{
    // Escape waits for the change that runs; a click on the veil does not.
    if (evenement->key() == Qt::Key_Escape && occupe_) return;
    DialogueVoile::keyPressEvent(evenement);
}

// Applies the shared flag to the new password and its confirmation; the old password has no eye
// and stays out of it.
void DialogueChangerMdp::majAffichage()
{
    nouveau_->setTexteAffiche(afficher_);
    confirmation_->setTexteAffiche(afficher_);
}

void DialogueChangerMdp::majOccupe()
{
    annuler_->setEnabled(!occupe_);
    modifier_->setEnabled(!occupe_);
    modifier_->setText(occupe_ ? QString() : QStringLiteral("Modifier"));
    // Centres the ring by hand, as no layout manages it: 18 wide in a button of 110, it goes to x
    // = 46.
    anneau_->move((modifier_->width() - anneau_->width()) / 2, (modifier_->height() - anneau_->height()) / 2);
    anneau_->setVisible(occupe_);
}

// Takes the focus away first, so that the field handles its loss of focus while the dialog is
// still open and whole.
void DialogueChangerMdp::reject()
{
    if (QWidget* f = focusWidget()) f->clearFocus();
    DialogueVoile::reject();
}

// Closes in two steps, for the cancel button and after a successful change alike: the focus goes
// now, the dialog at a later turn of the event loop.
void DialogueChangerMdp::_annuler()
{
    if (QWidget* f = focusWidget()) f->clearFocus();
    QTimer::singleShot(0, this, [this] {
        // The dialog may have been closed by another way before the timer fires; the test avoids
        // rejecting it twice. If it was destroyed, the timer does not fire at all, `this` being
        // its context.
        if (isVisible()) reject();
    });
}

void DialogueChangerMdp::_modifier()
{
    if (occupe_) return;
    const Validation v = valider(actuel_->text(), nouveau_->text(), confirmation_->text());
    // All three labels are written on each attempt, so a corrected field loses its old message
    // while the others keep theirs.
    montrerErreurChamp(erreurActuel_, v.actuel);
    montrerErreurChamp(erreurNouveau_, v.nouveau);
    montrerErreurChamp(erreurConfirmation_, v.confirmation);
    if (!v.valide()) return;
    occupe_ = true;
    majOccupe();
    // The worker captures this pointer and copies of the two texts instead of the dialog, which
    // can be gone before it ends. The service itself must outlive the task.
    AuthService* auth = &auth_;
    const QString actuel = actuel_->text(), nouveau = nouveau_->text();
    const bool barreMenu = variante_ == Variante::barreMenu;
    // Shown when a failure comes without a message of its own.
    const QString repli = barreMenu ? QStringLiteral("Erreur") : QStringLiteral("Échec de la modification");
    // Closed meanwhile: the dialog is gone and neither handler runs; a change made stays made.
    // A failure is told over the dialog, which stays; a success over the window, which remains.
    lancerTache(
        this, [auth, actuel, nouveau] { return auth->changerMotDePasse(actuel, nouveau); },
        [this, barreMenu, repli](const ResultatAuth& r) {
            occupe_ = false;
            majOccupe();
            if (r.success) {
                // The header variant closes without a word here. The message goes to the parent
                // window because the dialog is about to disappear.
                if (barreMenu)
                    SnackBar::afficher(parentWidget(),
                                       r.message.isEmpty() ? QStringLiteral("Mot de passe modifié") : r.message,
                                       SnackBar::Type::succes);
                // Success leaves by the same path as a cancel, so the dialog's result code does
                // not tell the two apart.
                _annuler();
            } else {
                // A refused change leaves the dialog open with its fields filled in, ready for
                // another try.
                SnackBar::afficher(this, r.message.isEmpty() ? repli : r.message, SnackBar::Type::erreur);
            }
        },
        [this, repli](const QString& message) {
            occupe_ = false;
            majOccupe();
            SnackBar::afficher(this, message.isEmpty() ? repli : message, SnackBar::Type::erreur);
        });
}
