/*
 * Asks for a personal password and its confirmation, checks both on the spot, and saves the
 * password through AuthService. Input goes from the two fields to the static valider, whose
 * messages fill the line under each field. Only a valid pair reaches the task started by _valider.
 * The flag enregistrement_ marks a save in progress: it blocks a second submission, and majOccupe
 * must run after each change of it so that the button and its ring follow. The task ends in one of
 * two callbacks, and both report the outcome through enregistrementTermine.
 */
#include "screens/auth/forcer_changement_mdp_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "screens/auth/page_defilante.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/champ_mot_de_passe.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Works on the strings alone, without touching a widget. Spaces around the inputs do not count: "
// abc12 " is trimmed to 5 characters and gets "Minimum 6 caractères".
ForcerChangementMdpScreen::Validation ForcerChangementMdpScreen::valider(const QString& nouveau,
                                                                         const QString& confirmation,
                                                                         const QString& motDePasseInitial)
{
    Validation v;
    const QString n = nouveau.trimmed();
    const QString c = confirmation.trimmed();
    // The first test that fails gives the field its single message: empty, then too short, then
    // equal to the initial password. That last comparison ignores case, so with an initial
    // password "Abcdef", "ABCDEF" is refused too.
    if (n.isEmpty()) v.nouveau = QStringLiteral("Champ requis");
    else if (n.size() < 6) v.nouveau = QStringLiteral("Minimum 6 caractères");
    else if (n.compare(motDePasseInitial.trimmed(), Qt::CaseInsensitive) == 0)
        v.nouveau = QStringLiteral("Ce mot de passe est trop simple");
    // Judged apart from the first field and with case respected: "abc" typed twice gives the
    // length message above and none here, while "Abcdef" against "abcdef" is a mismatch.
    if (c.isEmpty()) v.confirmation = QStringLiteral("Champ requis");
    else if (c != n) v.confirmation = QStringLiteral("Les mots de passe ne correspondent pas");
    return v;
}

ForcerChangementMdpScreen::ForcerChangementMdpScreen(AuthService& auth, QWidget* parent)
    : QWidget(parent), auth_(auth)
{
    setObjectName(QStringLiteral("forcerChangementMdpScreen"));
    const AppTheme& t = AppTheme::courant();
    QWidget* page = pageDefilante(this);
    auto* centre = new QVBoxLayout(page);
    auto* carte = new QFrame(page);
    carte->setProperty("carte", true);
    carte->setMaximumWidth(420);
    // Equal stretches above and below keep the card in the middle of the page's height.
    centre->addStretch();
    centre->addWidget(carte, 0, Qt::AlignHCenter);
    centre->addStretch();

    auto* c = new QVBoxLayout(carte);
    c->setContentsMargins(24, 24, 24, 24);
    c->setSpacing(6);
    auto* badge = new QLabel(carte);
    badge->setObjectName(QStringLiteral("badgeMotDePasse"));
    // A copy of the theme's colour, because its opacity is lowered for the background while the
    // glyph keeps the full colour.
    QColor fondBadge = t.primaire;
    fondBadge.setAlphaF(0.12);
    badge->setPixmap(pixmapGlyphe(Glyphe::motDePasseReinitialise, 32, t.primaire));
    badge->setFixedSize(64, 64);
    badge->setAlignment(Qt::AlignCenter);
    // The radius is half of the 64-pixel side, which makes the badge a disc. HexArgb keeps the
    // 0.12 opacity in the colour's text; the default format would drop it.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 32px;").arg(fondBadge.name(QColor::HexArgb)));
    c->addWidget(badge, 0, Qt::AlignHCenter);
    auto* titre = new QLabel(QStringLiteral("Définir votre mot de passe"), carte);
    titre->setProperty("role", "titre");
    titre->setAlignment(Qt::AlignCenter);
    c->addWidget(titre);
    auto* texte = new QLabel(QStringLiteral("Pour des raisons de sécurité, vous devez choisir\n"
                                            "un mot de passe personnel avant de continuer."),
                             carte);
    texte->setProperty("role", "secondaire");
    texte->setAlignment(Qt::AlignCenter);
    c->addWidget(texte);
    c->addSpacing(12);

    c->addWidget(new QLabel(QStringLiteral("Nouveau mot de passe"), carte));
    // Each eye shows its own field.
    nouveau_ = new ChampMotDePasse(QStringLiteral("champNouveau"), QStringLiteral("Minimum 6 caractères"), carte);
    c->addWidget(nouveau_);
    erreurNouveau_ = libelleErreurChamp(carte, "erreurNouveau");
    c->addWidget(erreurNouveau_);
    c->addWidget(new QLabel(QStringLiteral("Confirmer le mot de passe"), carte));
    confirmation_ = new ChampMotDePasse(QStringLiteral("champConfirmation"), QStringLiteral("Répétez le mot de passe"), carte);
    c->addWidget(confirmation_);
    erreurConfirmation_ = libelleErreurChamp(carte, "erreurConfirmation");
    c->addWidget(erreurConfirmation_);

    boiteErreur_ = new BoiteErreur(carte);
    c->addWidget(boiteErreur_);

    c->addSpacing(8);
    bouton_ = new QPushButton(QStringLiteral("Enregistrer et continuer"), carte);
    bouton_->setObjectName(QStringLiteral("boutonEnregistrer"));
    bouton_->setProperty("plein", true);
    c->addWidget(bouton_);
    anneau_ = new AnneauBouton(bouton_, 16, t.surPlein);
    anneau_->setObjectName(QStringLiteral("anneauEnregistrement"));
    // With the maximum set above, the card's width stays between 380 and 420 pixels.
    carte->setMinimumWidth(qMin(420, 380));
    // The button submits, and so does Return in the confirmation, the last field; Return in
    // the first field moves on to the confirmation.
    connect(bouton_, &QPushButton::clicked, this, &ForcerChangementMdpScreen::_valider);
    connect(confirmation_, &QLineEdit::returnPressed, this, &ForcerChangementMdpScreen::_valider);
    // setFocus has two overloads, so the one without arguments is picked explicitly for the
    // connection.
    connect(nouveau_, &QLineEdit::returnPressed, confirmation_, qOverload<>(&QWidget::setFocus));
}

void ForcerChangementMdpScreen::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    // Posted to the event loop so that the focus is given once the show event has been handled.
    // The field is the timer's context: if it is destroyed first, the call is dropped.
    QTimer::singleShot(0, nouveau_, qOverload<>(&QWidget::setFocus));
}

// Derives the button's state, its text and the ring from enregistrement_ alone, so the flag must
// be set before the call.
void ForcerChangementMdpScreen::majOccupe()
{
    bouton_->setEnabled(!enregistrement_);
    bouton_->setText(enregistrement_ ? QStringLiteral("Enregistrement…") : QStringLiteral("Enregistrer et continuer"));
    anneau_->occuper(enregistrement_, {});
}

void ForcerChangementMdpScreen::montrerMessage(const QString& message)
{
    boiteErreur_->afficher(message);
}

void ForcerChangementMdpScreen::_valider()
{
    // While saving only the button is disabled; Return in the confirmation field still arrives
    // here and must not start a second save.
    if (enregistrement_) return;
    const Validation v = valider(nouveau_->text(), confirmation_->text(), AuthService::motDePasseAdminInitial());
    // Both lines are refreshed before the early return, so a message from an earlier attempt
    // disappears as soon as its field is valid.
    erreurNouveau_->setText(v.nouveau);
    erreurNouveau_->setVisible(!v.nouveau.isEmpty());
    erreurConfirmation_->setText(v.confirmation);
    erreurConfirmation_->setVisible(!v.confirmation.isEmpty());
    if (!v.valide()) return;
    enregistrement_ = true;
    majOccupe();
    // Takes away the failure of the previous attempt before the new one starts.
    montrerMessage({});
    AuthService* auth = &auth_;
    // Trimmed as in valider, so that the password saved is the very one that was checked.
    const QString motDePasse = nouveau_->text().trimmed();
    lancerTache(
        this, [auth, motDePasse] { return auth->forcerChangementMdp(motDePasse); },
        [this](const ResultatAuth& r) {
            // Saved: the button stays busy until the root view replaces this screen.
            if (!r.success) {
                enregistrement_ = false;
                majOccupe();
                montrerMessage(r.message);
            }
            // Emitted last: a listener may replace this screen, and nothing here uses a member
            // afterwards.
            Q_EMIT enregistrementTermine(r.success);
        },
        [this](const QString& message) {
            // The task itself failed and gave no ResultatAuth. The form is released just as for a
            // refusal, so the user can try again.
            enregistrement_ = false;
            majOccupe();
            montrerMessage(message);
            Q_EMIT enregistrementTermine(false);
        });
}
