/*
 * Lists the banks as cards that open onto their accounts, and creates, edits or deletes both
 * through the operations it was given. Every display comes from banques_, comptes_ and deplies_:
 * _afficher() throws the cards away and builds them again. A write never changes these lists
 * itself; when it succeeds, _chargerBanques() reads everything again and the answer redraws the
 * page. Dialogs, writes and reads all end later than the call that starts them, so callbacks carry
 * copies or ids and are guarded against the tab's destruction.
 */
#include "screens/parametres/onglets/comptes_bancaires_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/responsive.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/echec_chargement.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Reponse = ReponseSauvegarde;

// The bank or account form: one or two fields, the first required. `valider` runs with the
// trimmed texts once the dialog has closed on its confirming button.
class DialogueBancaire : public DialogueVoile {
public:
    // At least one ajouterChamp() must follow before the dialog is opened: the confirming button
    // reads the first field and its error label, and neither exists yet.
    DialogueBancaire(QWidget* parent, const QString& titre, int largeur, const QString& confirmer)
        : DialogueVoile(parent)
    {
        setObjectName(QStringLiteral("dialogueBancaire"));
        boite()->setProperty("carte", true);
        boite()->setFixedWidth(int(responsiveDialogWidth(parent, largeur)));
        disposition_ = new QVBoxLayout(boite());
        auto* t = new QLabel(titre, boite());
        t->setObjectName(QStringLiteral("titreDialogue"));
        t->setProperty("role", "titre");
        disposition_->addWidget(t);
        champs_ = new QVBoxLayout;
        disposition_->addLayout(champs_);
        const BoutonsFormulaire boutons = boutonsFormulaire(boite(), {.texte = confirmer,
                                                                      .nomAnnuler = QStringLiteral("boutonAnnuler"),
                                                                      .nomPrincipal = QStringLiteral("boutonConfirmer"),
                                                                      .icone = std::nullopt,
                                                                      .parDefaut = true});
        confirmer_ = boutons.enregistrer;
        disposition_->addLayout(boutons.disposition);
        connect(boutons.annuler, &QPushButton::clicked, this, &QDialog::reject);
        connect(confirmer_, &QPushButton::clicked, this, [this] {
            // Only the first field is checked, after trimming, so a name made of spaces counts as
            // blank. The dialog then stays open with what was typed.
            if (champs().first()->text().trimmed().isEmpty()) {
                erreur_->show();
                return;
            }
            // Accepting emits accepted(), the signal on which the callers read the fields.
            accept();
        });
    }

    // A field under its label; the first one added is required ("Champ requis").
    QLineEdit* ajouterChamp(const QString& libelle, const QString& valeur, const QString& indice,
                            const QString& nom)
    {
        champs_->addWidget(new QLabel(libelle, boite()));
        auto* champ = new QLineEdit(valeur, boite());
        champ->setObjectName(nom);
        champ->setPlaceholderText(indice);
        champs_->addWidget(champ);
        // erreur_ doubles as the mark that the first field has been added: it is null for that one
        // only, so later fields get neither an error line nor the focus.
        if (!erreur_) {
            erreur_ = new QLabel(QStringLiteral("Champ requis"), boite());
            erreur_->setObjectName(QStringLiteral("erreurChamp"));
            erreur_->setProperty("role", "erreurChamp");
            erreur_->hide();
            champs_->addWidget(erreur_);
            // textEdited is emitted for the user's typing and not for setText(), so the message
            // leaves as soon as the user starts correcting.
            connect(champ, &QLineEdit::textEdited, erreur_, &QWidget::hide);
            champ->setFocus();
        }
        saisies_ << champ;
        return champ;
    }
    const QList<QLineEdit*>& champs() const { return saisies_; }

private:
    QVBoxLayout* disposition_;
    QVBoxLayout* champs_;
    QList<QLineEdit*> saisies_;
    QLabel* erreur_ = nullptr;
    QPushButton* confirmer_;
};

// A bank card's header: a click anywhere outside its buttons opens or closes the bank.
class EnteteBanque : public QFrame {
public:
    EnteteBanque(std::function<void()> clic, QWidget* parent) : QFrame(parent), clic_(std::move(clic))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Labels let mouse events through to this frame whereas buttons keep theirs, which is why
        // pressing "Modifier" does not also toggle the bank. Testing the position on release lets
        // the user cancel by dragging out of the header.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) clic_();
    }

private:
    std::function<void()> clic_;
};

// A small action button of a card: its text is its tooltip.
QPushButton* boutonAction(const QString& infobulle, const QString& nom, QWidget* parent, bool destructif = false)
{
    // The object name is the same on every card, so a given button is looked up from its own card,
    // such as "modifierBanque" under "banque_7".
    auto* b = new QPushButton(infobulle, parent);
    b->setObjectName(nom);
    b->setToolTip(infobulle);
    b->setFlat(true);
    if (destructif) b->setProperty("danger", true);
    return b;
}

} // namespace

// Wraps an answer so that it is dropped once the tab is destroyed; the QPointer turns null by
// itself at that moment. type_identity_t keeps the compiler from deducing A from the argument,
// which would fail for a lambda: callers write the types out and the lambda converts to
// std::function. The test protects the call only when the answer arrives on the GUI thread, where
// the tab is destroyed.
template <class... A>
std::function<void(A...)> ComptesBancairesTab::_garde(std::type_identity_t<std::function<void(A...)>> suite)
{
    QPointer<ComptesBancairesTab> garde(this);
    return [garde, suite = std::move(suite)](A... a) {
        if (garde) suite(a...);
    };
}

ComptesBancairesTab::ComptesBancairesTab(OperationsBancaires operations, QWidget* parent)
    : QWidget(parent), operations_(std::move(operations))
{
    setObjectName(QStringLiteral("comptesBancairesTab"));
    auto* contenu = colonneDefilante(this, 640);
    auto* colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(16, 16, 16, 16);

    auto* tete = new QHBoxLayout;
    entete_ = new QLabel(nombreBanques(0), contenu);
    entete_->setObjectName(QStringLiteral("nombreBanques"));
    entete_->setProperty("role", "titre");
    tete->addWidget(entete_, 1);
    auto* nouvelle = new QPushButton(QStringLiteral("Nouvelle banque"), contenu);
    nouvelle->setObjectName(QStringLiteral("nouvelleBanque"));
    nouvelle->setProperty("plein", true);
    connect(nouvelle, &QPushButton::clicked, this, [this] { _showBanqueDialog(); });
    tete->addWidget(nouvelle);
    colonne->addLayout(tete);

    liste_ = new QVBoxLayout;
    colonne->addLayout(liste_);
    colonne->addStretch();
    // Draws the empty state at once, so the page has content while the first read is still under
    // way.
    _afficher();
    // Must come before the first load, since _chargerBanques() starts by hiding echec_. Its
    // callback runs the same load again.
    echec_ = EchecChargement::sur(this, [this] { _chargerBanques(); });
    _chargerBanques();
}

QString ComptesBancairesTab::nombreBanques(int n)
{
    // Only 1 takes the singular: "1 banque", "2 banques".
    return QString::number(n) + (n == 1 ? QStringLiteral(" banque") : QStringLiteral(" banques"));
}

QString ComptesBancairesTab::nombreComptes(int n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" compte") : QStringLiteral(" comptes"));
}

QString ComptesBancairesTab::questionCompte(const CompteBancaire& compte)
{
    // An account "Courant" numbered 123 gives "Courant — 123" above the warning; without a number
    // the dash is left out as well.
    QString t = compte.intitule;
    if (!compte.numero_compte.isEmpty()) t += QStringLiteral(" — ") + compte.numero_compte;
    return t + QStringLiteral("\n\nCette action est irréversible.");
}

QString ComptesBancairesTab::questionBanque(int comptes)
{
    // With no account the question warns only that the action is final; with 3 it also says that 3
    // accounts will go with the bank.
    if (comptes <= 0) return QStringLiteral("Cette action est irréversible.");
    return QStringLiteral("Cette banque a %1 compte(s) associé(s) qui seront aussi supprimés.\n\n"
                          "Cette action est irréversible.")
        .arg(comptes);
}

int ComptesBancairesTab::_comptesDe(int banqueId) const
{
    // Counts in the accounts of the last successful read, so the badge and the deletion question
    // agree with what the page shows, not necessarily with what another station has just stored.
    return int(std::count_if(comptes_.cbegin(), comptes_.cend(),
                             [banqueId](const CompteBancaire& c) { return c.banque_id == banqueId; }));
}

void ComptesBancairesTab::_chargerBanques()
{
    // Each read takes a number and only the latest may answer. If read 1 is slow and a write
    // starts read 2, lecture_ is 2 and the late answer of read 1, result or error, is ignored
    // instead of putting old data back.
    const int lecture = ++lecture_;
    echec_->cacher();
    operations_.charger(_garde<const QList<Banque>&, const QList<CompteBancaire>&>(
                            [this, lecture](const QList<Banque>& banques, const QList<CompteBancaire>& comptes) {
                                if (lecture != lecture_) return;
                                // Both lists are replaced together before redrawing, since the
                                // cards match accounts to banks by id. A failed read skips this,
                                // so the former lists stay in place behind the failure notice.
                                banques_ = banques;
                                comptes_ = comptes;
                                charge_ = true;
                                _afficher();
                                emit banquesChargees();
                            }),
                        _garde<const QString&>([this, lecture](const QString& message) {
                            if (lecture == lecture_) echec_->montrer(message);
                        }));
}

void ComptesBancairesTab::basculer(int banqueId)
{
    // Ids are remembered rather than cards because every redraw destroys the cards; an open bank
    // thus stays open after a reload.
    if (deplies_.contains(banqueId))
        deplies_.remove(banqueId);
    else
        deplies_.insert(banqueId);
    _afficher();
}

void ComptesBancairesTab::_afficher()
{
    entete_->setText(nombreBanques(int(banques_.size())));
    // Taking an item out of the layout frees neither the item nor its widget: the item is deleted
    // here and the widget handled apart.
    while (QLayoutItem* item = liste_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A redraw can start from a click inside one of these very cards, through basculer(),
            // so deleting the widget at once would destroy an object whose event handler is still
            // running. It is hidden first because it remains a child of the tab, and would stay on
            // screen, until the deferred deletion.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (banques_.isEmpty()) {
        auto* vide = new QFrame(this);
        vide->setObjectName(QStringLiteral("aucuneBanque"));
        vide->setProperty("carte", true);
        auto* l = new QVBoxLayout(vide);
        auto* titre = new QLabel(QStringLiteral("Aucune banque configurée"), vide);
        titre->setAlignment(Qt::AlignCenter);
        titre->setProperty("role", "titre");
        l->addWidget(titre);
        auto* aide = new QLabel(QStringLiteral("Cliquez sur \"Nouvelle banque\" pour commencer."), vide);
        aide->setAlignment(Qt::AlignCenter);
        aide->setProperty("role", "secondaire");
        l->addWidget(aide);
        liste_->addWidget(vide);
        vide->show();
        // Without banks the notice is the whole list.
        return;
    }
    // Shown at once, so that the page never paints a frame without its cards.
    for (const Banque& b : banques_) {
        QWidget* carte = _carteBanque(b);
        liste_->addWidget(carte);
        carte->show();
    }
}

QWidget* ComptesBancairesTab::_carteBanque(const Banque& banque)
{
    auto* carte = new QFrame(this);
    carte->setObjectName(QStringLiteral("banque_%1").arg(banque.id));
    carte->setProperty("carte", true);
    auto* l = new QVBoxLayout(carte);
    const int id = banque.id;
    // The header keeps the id only and basculer() does the rest; this card is replaced during that
    // call.
    auto* entete = new EnteteBanque([this, id] { basculer(id); }, carte);
    entete->setObjectName(QStringLiteral("enteteBanque"));
    auto* ligne = new QHBoxLayout(entete);
    ligne->setContentsMargins(0, 0, 0, 0);
    // A long name is cut with its whole text as tooltip: the buttons stay in view.
    auto* nom = new NomCoupe(banque.nom, entete);
    nom->setObjectName(QStringLiteral("nomBanque"));
    QFont gras = nom->font();
    gras.setBold(true);
    nom->setFont(gras);
    ligne->addWidget(nom, 1);
    auto* nombre = new QLabel(nombreComptes(_comptesDe(id)), entete);
    nombre->setObjectName(QStringLiteral("nombreComptes"));
    suivreTheme(nombre, [nombre](const AppTheme& t) {
        nombre->setStyleSheet(QStringLiteral("QLabel { background: %1; color: palette(highlighted-text); border-radius: 8px; padding: 1px 8px; }")
                                  .arg(t.primaire.name()));
    });
    ligne->addWidget(nombre);
    auto* modifier = boutonAction(QStringLiteral("Modifier"), QStringLiteral("modifierBanque"), entete);
    // The pointer leads to the copy held by this lambda. That is enough because
    // _showBanqueDialog() takes the id and the name before it returns and keeps no pointer.
    connect(modifier, &QPushButton::clicked, this, [this, banque] { _showBanqueDialog(&banque); });
    ligne->addWidget(modifier);
    auto* supprimer = boutonAction(QStringLiteral("Supprimer"), QStringLiteral("supprimerBanque"), entete, true);
    connect(supprimer, &QPushButton::clicked, this, [this, banque] { _supprimerBanque(banque); });
    ligne->addWidget(supprimer);
    const bool deplie = deplies_.contains(id);
    auto* fleche = new QLabel(deplie ? QStringLiteral("▾") : QStringLiteral("▸"), entete);
    fleche->setObjectName(QStringLiteral("fleche"));
    ligne->addWidget(fleche);
    l->addWidget(entete);
    // A closed bank stops at its header, and its account rows are not created at all until it is
    // opened.
    if (!deplie) return carte;

    bool aucun = true;
    // Rows follow the order of comptes_, and aucun stays true only when no account carries this
    // bank's id.
    for (const CompteBancaire& c : comptes_)
        if (c.banque_id == id) {
            l->addWidget(_ligneCompte(c));
            aucun = false;
        }
    if (aucun) {
        auto* vide = new QLabel(QStringLiteral("Aucun compte — ajoutez-en un ci-dessous."), carte);
        vide->setObjectName(QStringLiteral("aucunCompte"));
        QFont f = vide->font();
        f.setItalic(true);
        vide->setFont(f);
        vide->setProperty("role", "secondaire");
        l->addWidget(vide);
    }
    auto* ajouter = new QPushButton(QStringLiteral("Ajouter un compte"), carte);
    ajouter->setObjectName(QStringLiteral("ajouterCompte"));
    // The new account is tied to the bank by this id, as the form itself offers no choice of bank.
    connect(ajouter, &QPushButton::clicked, this, [this, id] { _showCompteDialog(id); });
    l->addWidget(ajouter, 0, Qt::AlignLeft);
    return carte;
}

QWidget* ComptesBancairesTab::_ligneCompte(const CompteBancaire& compte)
{
    // The tab is only a first parent: adding the row to the card's layout makes it a child of the
    // card, so it is destroyed with it.
    auto* ligne = new QFrame(this);
    ligne->setObjectName(QStringLiteral("compte_%1").arg(compte.id));
    auto* l = new QHBoxLayout(ligne);
    l->setContentsMargins(12, 2, 0, 2);
    auto* textes = new QVBoxLayout;
    auto* intitule = new NomCoupe(compte.intitule, ligne);
    intitule->setObjectName(QStringLiteral("intituleCompte"));
    textes->addWidget(intitule);
    // The number is optional, and an account without one gets a single line rather than an empty
    // second one.
    if (!compte.numero_compte.isEmpty()) {
        auto* numero = libelleBrut(new QLabel(compte.numero_compte, ligne));
        numero->setObjectName(QStringLiteral("numeroCompte"));
        numero->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        numero->setProperty("role", "secondaire");
        textes->addWidget(numero);
    }
    l->addLayout(textes, 1);
    auto* modifier = boutonAction(QStringLiteral("Modifier"), QStringLiteral("modifierCompte"), ligne);
    // The account's own banque_id is passed along, so editing leaves it with its bank.
    connect(modifier, &QPushButton::clicked, this, [this, compte] { _showCompteDialog(compte.banque_id, &compte); });
    l->addWidget(modifier);
    auto* supprimer = boutonAction(QStringLiteral("Supprimer"), QStringLiteral("supprimerCompte"), ligne, true);
    connect(supprimer, &QPushButton::clicked, this, [this, compte] { _supprimerCompte(compte); });
    l->addWidget(supprimer);
    return ligne;
}

// --- dialogs and writes --------------------------------------------------------------------

void ComptesBancairesTab::_showBanqueDialog(const Banque* banque)
{
    // A null bank means creation. The id is then 0, and the same save operation serves both cases.
    const bool creation = banque == nullptr;
    const int id = creation ? 0 : banque->id;
    auto* dialogue = new DialogueBancaire(this, creation ? QStringLiteral("Nouvelle banque") : QStringLiteral("Modifier la banque"),
                                          380, creation ? QStringLiteral("Créer") : QStringLiteral("Enregistrer"));
    // The dialog frees itself on closing, so nobody keeps a pointer to it after open(), which
    // returns without waiting for the user.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QLineEdit* nom = dialogue->ajouterChamp(QStringLiteral("Nom de la banque / institution *"),
                                            creation ? QString() : banque->nom, {}, QStringLiteral("champNomBanque"));
    // The text is read here, while the field still exists: the deletion on close is deferred. The
    // write that follows works on the copy b and no longer needs the dialog.
    connect(dialogue, &QDialog::accepted, this, [this, nom, id, creation] {
        Banque b;
        b.id = id;
        b.nom = nom->text().trimmed();
        b.actif = true;
        // Written once the dialog has gone.
        QTimer::singleShot(0, this, [this, b, creation] {
            // Two protections follow each other: the timer has the tab as context and does not
            // fire if it is gone, and _garde covers the longer wait for the answer.
            operations_.sauvegarderBanque(b, _garde<const Reponse&>([this, creation](const Reponse& reponse) {
                // A refused save leaves the lists as they are, and since the dialog has already
                // closed the message bar is where the reason is told.
                if (reponse.reussi) _chargerBanques();
                if (reponse.reussi)
                    SnackBar::afficher(this, creation ? QStringLiteral("Banque créée") : QStringLiteral("Banque modifiée"),
                                       SnackBar::Type::succes);
                else
                    SnackBar::afficher(this, reponse.texte(QStringLiteral("Erreur lors de l'enregistrement")),
                                       SnackBar::Type::erreur);
            }));
        });
    });
    dialogue->open();
}

void ComptesBancairesTab::_showCompteDialog(int banqueId, const CompteBancaire* compte)
{
    // Same path as the bank form, with a second field that may stay empty.
    const bool creation = compte == nullptr;
    const int id = creation ? 0 : compte->id;
    auto* dialogue = new DialogueBancaire(
        this, creation ? QStringLiteral("Nouveau compte bancaire") : QStringLiteral("Modifier le compte"), 400,
        creation ? QStringLiteral("Créer") : QStringLiteral("Enregistrer"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QLineEdit* intitule = dialogue->ajouterChamp(QStringLiteral("Intitulé du compte *"),
                                                 creation ? QString() : compte->intitule,
                                                 QStringLiteral("ex : Compte Courant, Compte Épargne…"),
                                                 QStringLiteral("champIntitule"));
    QLineEdit* numero = dialogue->ajouterChamp(QStringLiteral("Numéro de compte"),
                                               creation ? QString() : compte->numero_compte,
                                               QStringLiteral("ex : BF123456789"), QStringLiteral("champNumero"));
    // Unlike the id, banqueId is needed even for a creation: it is what makes the account appear
    // under the right card after the reload.
    connect(dialogue, &QDialog::accepted, this, [this, intitule, numero, id, banqueId, creation] {
        CompteBancaire c;
        c.id = id;
        c.banque_id = banqueId;
        c.intitule = intitule->text().trimmed();
        c.numero_compte = numero->text().trimmed();
        c.actif = true;
        // Waits for the next turn of the event loop, after the dialog's closing code has returned,
        // before starting the write.
        QTimer::singleShot(0, this, [this, c, creation] {
            operations_.sauvegarderCompte(c, _garde<const Reponse&>([this, creation](const Reponse& reponse) {
                if (reponse.reussi) _chargerBanques();
                if (reponse.reussi)
                    SnackBar::afficher(this, creation ? QStringLiteral("Compte créé") : QStringLiteral("Compte modifié"),
                                       SnackBar::Type::succes);
                else
                    SnackBar::afficher(this, reponse.texte(QStringLiteral("Erreur lors de l'enregistrement")),
                                       SnackBar::Type::erreur);
            }));
        });
    });
    dialogue->open();
}

void ComptesBancairesTab::_supprimerCompte(const CompteBancaire& compte)
{
    // The id is copied now because the answer comes later: a reload in between can destroy the
    // row, and with it the lambda holding the account that compte refers to.
    const int id = compte.id;
    demanderConfirmation(
        this, QStringLiteral("Supprimer ce compte ?"), questionCompte(compte), QStringLiteral("Supprimer"),
        [this, id](bool oui) {
            if (!oui) return;
            QTimer::singleShot(0, this, [this, id] {
                operations_.supprimerCompte(id, _garde<const Reponse&>([this](const Reponse& reponse) {
                    // An account deleted meanwhile from another station: the list shows it gone.
                    if (reponse.reussi || reponse.disparue) _chargerBanques();
                    // An account already gone reloads the list like a success but is still
                    // reported through the error message, as reussi is false.
                    if (reponse.reussi)
                        SnackBar::afficher(this, QStringLiteral("Compte supprimé"), SnackBar::Type::succes);
                    else
                        SnackBar::afficher(this, reponse.texte(QStringLiteral("Erreur lors de la suppression")),
                                           SnackBar::Type::erreur);
                }));
            });
        },
        true);
}

void ComptesBancairesTab::_supprimerBanque(const Banque& banque)
{
    // The question is built from the accounts known now, whereas the deletion itself sends the
    // bank's id alone.
    const int id = banque.id;
    demanderConfirmation(
        this, QStringLiteral("Supprimer la banque ?"), questionBanque(_comptesDe(id)), QStringLiteral("Supprimer"),
        [this, id](bool oui) {
            if (!oui) return;
            QTimer::singleShot(0, this, [this, id] {
                operations_.supprimerBanque(id, _garde<const Reponse&>([this, id](const Reponse& reponse) {
                    if (reponse.reussi || reponse.disparue) {
                        // Forgets the open state before the reload, so deplies_ does not keep the
                        // id of a bank that no longer exists. A refused deletion leaves the card
                        // open as it was.
                        deplies_.remove(id);
                        _chargerBanques();
                    }
                    if (reponse.reussi)
                        SnackBar::afficher(this, QStringLiteral("Banque supprimée"), SnackBar::Type::succes);
                    else
                        SnackBar::afficher(this, reponse.texte(QStringLiteral("Erreur lors de la suppression")),
                                           SnackBar::Type::erreur);
                }));
            });
        },
        true);
}
