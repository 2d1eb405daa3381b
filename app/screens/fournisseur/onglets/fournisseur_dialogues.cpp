/*
 * Builds the dialogs opened on a supplier: two that write (the supplier's record, and a payment or
 * a debt) and two that only show (information and history). Both writing dialogs take the same
 * path: the fields are read and checked, the values are copied into an `EcritureEcran` with its
 * callbacks, and `lancerEcriture` runs it with the dialog's `tentative_`. While `verrouille_` is
 * set, the dialog can neither be dismissed nor start another write; a success emits `enregistre`
 * and then accepts. The reading dialogs delete themselves on closing, so the history, filled by a
 * background job, checks that its dialog still exists before touching it.
 */
#include "screens/fournisseur/onglets/fournisseur_dialogues.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/formateur_saisie.h"
#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "models/bornes_champs.h"
#include "screens/fournisseur/compte_fournisseur_regles.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

using namespace CompteFournisseurRegles;

namespace {

QLineEdit* champ(QWidget* parent, const char* nom, const QString& texte = {})
{
    auto* c = new QLineEdit(texte, parent);
    c->setObjectName(QString::fromLatin1(nom));
    return c;
}

// The layout returned has no parent yet: the caller must add it to another one, and may first
// append an error line under the field.
QVBoxLayout* avecLibelle(const QString& libelle, QWidget* champ, QWidget* parent)
{
    auto* bloc = new QVBoxLayout;
    bloc->setSpacing(3);
    bloc->addWidget(new QLabel(libelle, parent));
    bloc->addWidget(champ);
    return bloc;
}

// A balance above 0 is money owed and takes the error colour; 0 and negative balances take the
// success colour. So 1500 shows as an error, 0 and -200 do not.
QString couleurSolde(double solde)
{
    return (solde > 0 ? AppTheme::courant().erreur : AppTheme::courant().succes).name();
}

// A title's icon, drawn again on a change of theme.
QLabel* iconeTitre(QWidget* parent, std::function<QPixmap(const AppTheme&)> dessin)
{
    auto* icone = new QLabel(parent);
    icone->setObjectName(QStringLiteral("iconeTitre"));
    // The size at which the callers draw their pixmaps; a larger drawing would be cut.
    icone->setFixedSize(22, 22);
    suivreTheme(icone, [icone, dessin = std::move(dessin)](const AppTheme& t) { icone->setPixmap(dessin(t)); });
    return icone;
}

// The cross is connected to `reject`, which is virtual: a writing dialog that is locked can
// therefore ignore it. Its object name matters, since `verrouiller` finds the button by "fermer"
// to disable it.
QHBoxLayout* entete(DialogueVoile* dialogue, const QString& titre, const char* nomTitre, QLabel* icone = nullptr)
{
    auto* ligne = new QHBoxLayout;
    if (icone) ligne->addWidget(icone);
    auto* libelle = libelleBrut(new QLabel(titre, dialogue->boite()));
    libelle->setObjectName(QString::fromLatin1(nomTitre));
    libelle->setProperty("role", "titre");
    libelle->setWordWrap(true); // beside its icon, a long title takes two lines in a narrow box
    ligne->addWidget(libelle, 1);
    auto* fermer = new QPushButton(QStringLiteral("✕"), dialogue->boite());
    fermer->setObjectName(QStringLiteral("fermer"));
    fermer->setFlat(true);
    fermer->setToolTip(QStringLiteral("Fermer"));
    QObject::connect(fermer, &QPushButton::clicked, dialogue, &QDialog::reject);
    ligne->addWidget(fermer);
    return ligne;
}

// A saving button (a filled one, white text): disabled, its text given way to a small white
// turning ring.
void montrerBoutonOccupe(QPushButton* bouton, AnneauProgression*& anneau, bool occupe, const QString& texte)
{
    // Created at the first call and kept in the caller's pointer for the next ones. The ring is a
    // child of the button, which deletes it.
    if (!anneau) {
        anneau = new AnneauProgression(16, AppTheme::courant().surPlein, bouton);
        anneau->setObjectName(QStringLiteral("anneauEnregistrement"));
        anneau->hide();
    }
    if (occupe) {
        bouton->setMinimumSize(bouton->size()); // the ring takes the text's place, not less
        bouton->setText(QString());
        // Centred by hand, as the ring is in no layout: in a button 120 wide, a ring 16 wide
        // starts at x = 52.
        anneau->move((bouton->width() - anneau->width()) / 2, (bouton->height() - anneau->height()) / 2);
    } else {
        bouton->setMinimumSize(0, 0);
        bouton->setText(texte);
    }
    // Enables the button whenever no saving runs, whatever the dialog's lock says; a caller that
    // is still locked must disable it again afterwards.
    bouton->setEnabled(!occupe);
    anneau->setVisible(occupe);
}

} // namespace

// ---------------------------------------------------------------- supplier form

DialogueFournisseur::DialogueFournisseur(AuthService& auth, OperationsFournisseurs operations,
                                         const std::optional<Fournisseur>& fournisseur, QWidget* parent)
    : DialogueVoile(parent, false), auth_(auth), operations_(std::move(operations)), fournisseur_(fournisseur)
{
    setObjectName(QStringLiteral("dialogueFournisseur"));
    setWindowModality(Qt::WindowModal);
    const QString titre = fournisseur ? QStringLiteral("Modifier le fournisseur") : QStringLiteral("Nouveau fournisseur");
    setWindowTitle(titre);
    QFrame* boite = this->boite();
    boite->setProperty("carte", true);
    boite->setFixedWidth(int(responsiveDialogWidth(parent, 620)));
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    colonne->setSpacing(10);
    colonne->addLayout(entete(this, titre, "titreFormulaire"));

    // Without a supplier the dialog creates one, and this empty record lets the same code fill the
    // fields in both cases.
    const Fournisseur f = fournisseur.value_or(Fournisseur{});
    // Each text field with its red line under it, for a text longer than its column.
    auto avecErreur = [this, boite](const QString& libelle, QLineEdit* saisie, const char* nom) {
        auto* bloc = avecLibelle(libelle, saisie, boite);
        QLabel* erreur = libelleErreurChamp(boite, nom);
        bloc->addWidget(erreur);
        bloc->addStretch();
        // `enregistrer` finds the error line through its field, so a text field checked there must
        // be built by this function.
        erreursTextes_.insert(saisie, erreur);
        // `textEdited` comes from the user's typing only, not from `setText`: the red line goes as
        // soon as the field is corrected.
        connect(saisie, &QLineEdit::textEdited, erreur, [erreur] { montrerErreurChamp(erreur, QString()); });
        return bloc;
    };
    nom_ = champ(boite, "nom", f.nom);
    colonne->addLayout(avecErreur(QStringLiteral("Nom *"), nom_, "erreurNom"));
    telephone_ = champ(boite, "telephone", f.telephone);
    telephone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    colonne->addLayout(avecErreur(QStringLiteral("Téléphone"), telephone_, "erreurTelephone"));
    email_ = champ(boite, "email", f.email);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    adresse_ = champ(boite, "adresse", f.adresse);
    auto* ligne = new QHBoxLayout;
    ligne->addLayout(avecErreur(QStringLiteral("Email"), email_, "erreurEmail"), 1);
    ligne->addLayout(avecErreur(QStringLiteral("Adresse"), adresse_, "erreurAdresse"), 1);
    colonne->addLayout(ligne);

    // The text shown at the start, kept so that `enregistrer` can tell an untouched balance from a
    // typed one.
    soldeInitial_ = fournisseur ? texteSolde(f.solde_credit) : QString();
    solde_ = champ(boite, "solde", soldeInitial_);
    solde_->setFixedWidth(180);
    solde_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Filters characters, not their order: "1-2" or "--" can be typed. Whether the text is a
    // number is decided by `lireSolde` on saving.
    solde_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,\\-]*")), solde_));
    notes_ = new QPlainTextEdit(f.notes, boite);
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setTabChangesFocus(true);
    // Two lines high.
    notes_->setFixedHeight(2 * notes_->fontMetrics().lineSpacing() + int(2 * notes_->document()->documentMargin()) +
                           2 * notes_->frameWidth());
    auto* ligne2 = new QHBoxLayout;
    auto* blocSolde = avecLibelle(QStringLiteral("Crédit (FCFA)"), solde_, boite);
    erreurSolde_ = libelleErreurChamp(boite, "erreurSolde");
    blocSolde->addWidget(erreurSolde_);
    blocSolde->addStretch();
    ligne2->addLayout(blocSolde);
    auto* blocNotes = avecLibelle(QStringLiteral("Notes"), notes_, boite);
    blocNotes->addStretch(); // level with the balance when its error line shows
    ligne2->addLayout(blocNotes, 1);
    colonne->addLayout(ligne2);
    // The balance is not built by `avecErreur`, so its error line needs its own connection.
    connect(solde_, &QLineEdit::textEdited, this, [this] { montrerErreurChamp(erreurSolde_, QString()); });

    const BoutonsFormulaire boutons =
        boutonsFormulaire(boite, {.texte = fournisseur ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"),
                                  .nomPrincipal = QStringLiteral("valider"),
                                  .icone = std::nullopt,
                                  .parDefaut = true});
    annuler_ = boutons.annuler;
    connect(annuler_, &QPushButton::clicked, this, &DialogueFournisseur::reject);
    valider_ = boutons.enregistrer;
    connect(valider_, &QPushButton::clicked, this, &DialogueFournisseur::enregistrer);
    colonne->addLayout(boutons.disposition);
    nom_->setFocus();
}

// The cancel button, the cross and the Escape key all end here, so one test keeps the dialog open
// while a write is in progress. A success closes with `accept`, which the lock does not stop.
void DialogueFournisseur::reject()
{
    if (!verrouille_) DialogueVoile::reject();
}

// Called by the write in progress, through the callback set in `enregistrer`. It reads the state
// of `tentative_`, which must exist by then. The ring turns only in the `Enregistrement` state: a
// dialog locked in another state keeps the button's text.
void DialogueFournisseur::verrouiller(bool verrouille)
{
    verrouille_ = verrouille;
    for (QWidget* w : std::initializer_list<QWidget*>{nom_, telephone_, email_, adresse_, solde_, notes_, annuler_, valider_})
        w->setEnabled(!verrouille);
    if (auto* fermer = findChild<QPushButton*>(QStringLiteral("fermer"))) fermer->setEnabled(!verrouille);
    montrerBoutonOccupe(valider_, anneau_, tentative_->etat() == TentativeEcriture::Etat::Enregistrement,
                        fournisseur_ ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"));
    // `montrerBoutonOccupe` has just enabled the button if no saving runs; it must stay disabled
    // as long as the dialog is locked, so this line comes last.
    if (verrouille) valider_->setEnabled(false);
}

// Checks from the cheapest to the fullest: the lock, the name, the balance as a number, then
// lengths and range. Nothing is sent until all of them pass. An empty name stops without a
// message.
void DialogueFournisseur::enregistrer()
{
    if (verrouille_) return;
    const QString nom = nom_->text().trimmed();
    if (nom.isEmpty()) return;
    // An untouched field sends the stored balance itself, not its text read back.
    const bool inchange = fournisseur_ && solde_->text() == soldeInitial_;
    // The unchanged case exists only for a stored supplier; for a new one the text is always read.
    // No value means that the text is not a number, and the save stops before the other fields are
    // checked.
    const std::optional<double> solde = inchange ? std::optional<double>(fournisseur_->solde_credit) : lireSolde(solde_->text());
    if (!solde) {
        montrerErreurChamp(erreurSolde_, QStringLiteral("Montant invalide"));
        montrerPremierRefus(this);
        return;
    }
    // Texts as they are stored, each within its column (nothing cut), and a balance the column
    // holds; the first field in fault is named.
    QString refus;
    // All four fields are checked, even after a fault, so that each gets its red line or loses an
    // old one. `refus` keeps the first fault only: with the name and the email both too long, two
    // lines turn red and the message names the name.
    for (const auto& [saisieTexte, colonne] :
         {std::pair{nom_, &ChampsFournisseur::nom}, std::pair{telephone_, &ChampsFournisseur::telephone},
          std::pair{email_, &ChampsFournisseur::email}, std::pair{adresse_, &ChampsFournisseur::adresse}}) {
        const QString trop = BornesChamps::erreurLongueur(*colonne, saisieTexte->text().trimmed());
        montrerErreurChamp(erreursTextes_.value(saisieTexte), trop);
        if (!trop.isEmpty() && refus.isEmpty()) refus = BornesChamps::messageChamp(*colonne, trop);
    }
    // Checked after the texts, so the message is about the balance only when the four texts fit.
    if (const QString horsLimites = BornesChamps::erreurPlage(ChampsFournisseur::solde, *solde); !horsLimites.isEmpty()) {
        montrerErreurChamp(erreurSolde_, horsLimites);
        if (refus.isEmpty()) refus = BornesChamps::messageChamp(ChampsFournisseur::solde, horsLimites);
    }
    if (!refus.isEmpty()) {
        montrerPremierRefus(this);
        SnackBar::afficher(this, refus, SnackBar::Type::erreur, 3000);
        return;
    }
    FournisseurService::FournisseurSaisi saisie;
    // The id makes the write a modification; without it a supplier is created. `soldeCharge`
    // carries the balance as it was when the dialog opened, next to the one to store.
    if (fournisseur_) {
        saisie.id = fournisseur_->id;
        saisie.soldeCharge = fournisseur_->solde_credit;
        saisie.contact = fournisseur_->contact; // no field: the stored contact stays
    }
    saisie.nom = nom;
    saisie.telephone = telephone_->text().trimmed();
    saisie.email = email_->text().trimmed();
    saisie.adresse = adresse_->text().trimmed();
    saisie.notes = notes_->toPlainText().trimmed();
    saisie.solde = *solde;

    // Session and values are copied here on the GUI thread, so the write needs no widget.
    const SessionAuth session = auth_.session();
    // Shared, because the write goes on after this method returns and its callbacks are needed
    // until the answer comes.
    auto e = std::make_shared<EcritureEcran<std::optional<int>>>();
    // Identifies what is being saved: the same fields give the same bytes, a changed one gives
    // others. The separator keeps neighbouring fields apart, so "ab" and "c" differ from "a" and
    // "bc". With 17 significant digits, two different balances cannot give the same text.
    e->signature = QStringList{saisie.id ? QString::number(*saisie.id) : QString(), saisie.nom, saisie.telephone,
                               saisie.email, saisie.adresse, saisie.notes, QString::number(saisie.solde, 'g', 17)}
                       .join(QChar(0x1F))
                       .toUtf8();
    // Captures values only and must not touch the dialog. The record is copied at each call, since
    // the captured one is constant and the token comes with the call.
    e->ecrire = [ecrire = operations_.enregistrer, session, saisie](const QString& jeton) {
        FournisseurService::FournisseurSaisi s = saisie;
        s.jeton = jeton;
        return ecrire(session, s);
    };
    // A write counts as done only when it returns an id. `reussite` reads that id without a test
    // and so relies on this one.
    e->enregistre = [](const std::optional<int>& id) { return id.has_value(); };
    e->verrouiller = [this](bool v) { verrouiller(v); };
    // The signal goes out before the dialog closes, so listeners get the id while it is still
    // there.
    e->reussite = [this](const std::optional<int>& id) {
        Q_EMIT enregistre(*id);
        accept();
    };
    // A refusal says why (the balance moved meanwhile); any other failure has no message.
    e->echec = [this](const QString& message) {
        SnackBar::afficher(this, message.isEmpty() ? QStringLiteral("Erreur: impossible de créer le fournisseur") : message,
                           SnackBar::Type::erreur, 3000);
    };
    e->titreIssueInconnue =
        fournisseur_ ? QStringLiteral("Fournisseur peut-être modifié") : QStringLiteral("Fournisseur peut-être créé");
    // Goes through the `reject` above, so it closes the dialog only once the lock is lifted.
    e->abandon = [this] { reject(); };
    lancerEcriture<std::optional<int>>(this, tentative_, e);
}

// ---------------------------------------------------------------- payment and debt

DialogueTransactionFournisseur::DialogueTransactionFournisseur(AuthService& auth, OperationsFournisseurs operations,
                                                               const Fournisseur& fournisseur, bool paiement,
                                                               QWidget* parent)
    : DialogueVoile(parent, false), auth_(auth), operations_(std::move(operations)), fournisseur_(fournisseur),
      paiement_(paiement)
{
    // `paiement` is fixed for the dialog's life and decides its name, width, colours, texts, the
    // balance panel and how the amount is read.
    setObjectName(paiement ? QStringLiteral("dialoguePaiement") : QStringLiteral("dialogueDebit"));
    setWindowModality(Qt::WindowModal);
    const AppTheme& theme = AppTheme::courant();
    QFrame* boite = this->boite();
    boite->setProperty("carte", true);
    boite->setFixedWidth(int(responsiveDialogWidth(parent, paiement ? 380 : 320)));
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    colonne->setSpacing(10);
    QLabel* icone = iconeTitre(boite, [paiement](const AppTheme& t) {
        return paiement ? pixmapGlyphe(Glyphe::carteBancaire, 22, t.succes) : pixmapGlyphe(Glyphe::plus, 22, t.erreur);
    });
    colonne->addLayout(entete(this, paiement ? QStringLiteral("Enregistrer un paiement") : QStringLiteral("Ajouter une dette"),
                              "titreTransaction", icone));
    // Only a payment shows the balance, because only a payment is checked against it.
    if (paiement) {
        auto* panneau = new QFrame(boite);
        panneau->setObjectName(QStringLiteral("panneauSoldeActuel"));
        // The selector names the panel, so the background and round corners do not spread to the
        // labels inside it.
        panneau->setStyleSheet(QStringLiteral("#panneauSoldeActuel { background: %1; border-radius: 8px; }")
                                   .arg(theme.fondErreur.name()));
        auto* l = new QHBoxLayout(panneau);
        l->addWidget(new QLabel(QStringLiteral("Solde actuel :"), panneau), 1);
        auto* solde = new QLabel(Formatters::solde(fournisseur.solde_credit), panneau);
        solde->setObjectName(QStringLiteral("soldeActuel"));
        solde->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme.erreur.name()));
        l->addWidget(solde);
        colonne->addWidget(panneau);
    }
    montant_ = champ(boite, "montant");
    montant_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The payment field is formatted while typing and the debt field is not. `enregistrer` picks
    // its reader by the same flag; the two choices must change together.
    if (paiement) {
        montant_->setAlignment(Qt::AlignRight);
        attacherFormateur(montant_, std::make_shared<MontantFormatter>());
    }
    colonne->addLayout(avecLibelle(paiement ? QStringLiteral("Montant payé (FCFA) *") : QStringLiteral("Montant (FCFA) *"),
                                   montant_, boite));
    motif_ = champ(boite, "motif");
    colonne->addLayout(avecLibelle(QStringLiteral("Motif (optionnel)"), motif_, boite));

    const BoutonsFormulaire boutons =
        boutonsFormulaire(boite, {.texte = paiement ? QStringLiteral("Enregistrer") : QStringLiteral("Ajouter"),
                                  .nomPrincipal = QStringLiteral("valider"),
                                  .icone = std::nullopt,
                                  .parDefaut = true});
    annuler_ = boutons.annuler;
    connect(annuler_, &QPushButton::clicked, this, &DialogueTransactionFournisseur::reject);
    valider_ = boutons.enregistrer;
    const TeinteRole& role = roleCouleur(theme, paiement ? RoleCouleur::succes : RoleCouleur::danger);
    valider_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }").arg(role.plein.name(), role.surPlein.name()));
    connect(valider_, &QPushButton::clicked, this, &DialogueTransactionFournisseur::enregistrer);
    colonne->addLayout(boutons.disposition);
    montant_->setFocus();
}

// As in the supplier form, this is the one way out for cancelling, closed while a write is in
// progress.
void DialogueTransactionFournisseur::reject()
{
    if (!verrouille_) DialogueVoile::reject();
}

// The same order as in the supplier form: the fields, the cross, the ring, and last the button,
// which the ring's function may have just enabled.
void DialogueTransactionFournisseur::verrouiller(bool verrouille)
{
    verrouille_ = verrouille;
    for (QWidget* w : std::initializer_list<QWidget*>{montant_, motif_, annuler_, valider_}) w->setEnabled(!verrouille);
    if (auto* fermer = findChild<QPushButton*>(QStringLiteral("fermer"))) fermer->setEnabled(!verrouille);
    montrerBoutonOccupe(valider_, anneau_, tentative_->etat() == TentativeEcriture::Etat::Enregistrement,
                        paiement_ ? QStringLiteral("Enregistrer") : QStringLiteral("Ajouter"));
    if (verrouille) valider_->setEnabled(false);
}

void DialogueTransactionFournisseur::enregistrer()
{
    if (verrouille_) return;
    // Rounded to the centime before the test below, so that an amount too small to store, such as
    // 0.004, counts as 0 and is not sent.
    const double montant = auCentime(paiement_ ? MontantFormatter::parse(montant_->text()) : lireDebit(montant_->text()));
    // Written as a negation so that a value that is not a number, for which every comparison is
    // false, stops here like 0 or a negative amount. No message is shown.
    if (!(montant > 0)) return;
    if (paiement_) {
        // The limit comes from the supplier as passed when the dialog opened, not from a new read.
        // A debt has no such limit.
        const QString refus = refusPaiement(montant, fournisseur_.solde_credit);
        if (!refus.isEmpty()) {
            SnackBar::afficher(this, refus, SnackBar::Type::erreur, 4000);
            return;
        }
    }
    const SessionAuth session = auth_.session();
    const int id = fournisseur_.id;
    // The history dialog below tells entries apart by this same word: "paiement" has its own label
    // and colour.
    const QString type = paiement_ ? QStringLiteral("paiement") : QStringLiteral("debit");
    const QString motif = motif_->text().trimmed();
    auto e = std::make_shared<EcritureEcran<bool>>();
    // The type is part of the signature, so a payment of 500 and a debt of 500 for the same
    // supplier are two different writes.
    e->signature = QStringList{QString::number(id), type, QString::number(montant, 'g', 17), motif}.join(QChar(0x1F)).toUtf8();
    e->ecrire = [ecrire = operations_.transaction, session, id, type, montant, motif](const QString& jeton) {
        return ecrire(session, id, motif, type, montant, jeton);
    };
    // Here the answer is a plain yes or no, with no id; a no leads to the failure message and the
    // dialog stays open.
    e->enregistre = [](bool ok) { return ok; };
    e->verrouiller = [this](bool v) { verrouiller(v); };
    e->reussite = [this](bool) {
        Q_EMIT enregistre();
        accept();
    };
    // A refusal worded for the user (a restore in progress, a lost connection) as it stands.
    e->echec = [this](const QString& message) {
        const QString general = paiement_ ? QStringLiteral("Erreur lors de l'enregistrement du paiement.")
                                          : QStringLiteral("Erreur lors de l'enregistrement de la dette.");
        // The general text is used only when the failure brings no words of its own.
        SnackBar::afficher(this, message.isEmpty() ? general : message, SnackBar::Type::erreur, 4000);
    };
    e->titreIssueInconnue = paiement_ ? QStringLiteral("Paiement peut-être enregistré") : QStringLiteral("Dette peut-être enregistrée");
    e->abandon = [this] { reject(); };
    lancerEcriture<bool>(this, tentative_, e);
}

// ---------------------------------------------------------------- information and history

namespace {

// The common frame of the two reading dialogs. It deletes itself on closing, so it must be created
// with `new`, and a pointer to it must not be used after a wait without a guard.
class DialogueLecture : public DialogueVoile {
public:
    DialogueLecture(QWidget* parent, const char* nom, int largeurMax) : DialogueVoile(parent, true)
    {
        setObjectName(QString::fromLatin1(nom));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        boite()->setProperty("carte", true);
        boite()->setFixedWidth(int(responsiveDialogWidth(parent, largeurMax)));
    }
};

} // namespace

// Returns as soon as the dialog is shown, without waiting for it to close. The values are copied
// into labels, so the supplier need not outlive this call.
void ouvrirInformationsFournisseur(const Fournisseur& f, QWidget* parent)
{
    auto* d = new DialogueLecture(parent, "dialogueInformations", 520);
    auto* colonne = new QVBoxLayout(d->boite());
    colonne->setContentsMargins(20, 16, 20, 16);
    QLabel* icone = iconeTitre(d->boite(), [](const AppTheme& t) { return pixmapGlypheNav(GlypheNav::info, 22, t.primaire); });
    colonne->addLayout(entete(d, QStringLiteral("Informations — ") + f.nom, "titreInformations", icone));
    // An empty value shows as a dash, so the lines keep their places. The value's label is
    // returned for callers that style it, as the balance does below.
    const auto ligne = [&](const QString& libelle, const QString& valeur, const char* nom) {
        auto* h = new QHBoxLayout;
        auto* l = new QLabel(libelle, d->boite());
        l->setMinimumWidth(90);
        h->addWidget(l);
        auto* v = libelleBrut(new QLabel(valeur.isEmpty() ? QStringLiteral("–") : valeur, d->boite()));
        v->setObjectName(QString::fromLatin1(nom));
        v->setWordWrap(true);
        h->addWidget(v, 1);
        colonne->addLayout(h);
        return v;
    };
    ligne(QStringLiteral("Contact"), f.contact, "infoContact");
    ligne(QStringLiteral("Téléphone"), f.telephone, "infoTelephone");
    ligne(QStringLiteral("Email"), f.email, "infoEmail");
    ligne(QStringLiteral("Adresse"), f.adresse, "infoAdresse");
    // Unlike the fields above, notes get no line at all when empty.
    if (!f.notes.isEmpty()) ligne(QStringLiteral("Notes"), f.notes, "infoNotes");
    auto* trait = new QFrame(d->boite());
    trait->setFrameShape(QFrame::HLine);
    colonne->addWidget(trait);
    QLabel* ardoise = ligne(QStringLiteral("Ardoise"), Formatters::solde(f.solde_credit), "infoArdoise");
    ardoise->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(couleurSolde(f.solde_credit)));
    d->show();
}

// The dialog opens at once with its ring, and the entries come later. `lire` runs off the GUI
// thread with the supplier's id, so it must not touch any widget, and what it captures must stay
// valid until it returns.
void ouvrirHistoriqueFournisseur(const Fournisseur& f, std::function<QList<LigneSql>(int)> lire, QWidget* parent)
{
    auto* d = new DialogueLecture(parent, "dialogueHistorique", 700);
    d->boite()->setMaximumHeight(520);
    auto* colonne = new QVBoxLayout(d->boite());
    colonne->setContentsMargins(20, 16, 20, 16);
    QLabel* icone = iconeTitre(d->boite(), [](const AppTheme& t) { return pixmapGlypheNav(GlypheNav::horloge, 22, t.primaire); });
    colonne->addLayout(entete(d, QStringLiteral("Historique — ") + f.nom, "titreHistorique", icone));
    auto* trait = new QFrame(d->boite());
    trait->setFrameShape(QFrame::HLine);
    colonne->addWidget(trait);
    auto* attente = new AnneauProgression(32, AppTheme::courant().primaire, d->boite());
    attente->setObjectName(QStringLiteral("attenteHistorique"));
    suivreTheme(attente, [attente](const AppTheme& t) { attente->setCouleur(t.primaire); });
    colonne->addWidget(attente, 0, Qt::AlignHCenter);
    auto* etat = new QLabel(d->boite());
    etat->setObjectName(QStringLiteral("etatHistorique"));
    etat->setAlignment(Qt::AlignCenter);
    // Stays hidden unless a read succeeds and brings no entry.
    etat->hide();
    colonne->addWidget(etat);
    auto* defile = new QScrollArea(d->boite());
    defile->setObjectName(QStringLiteral("listeHistorique"));
    defile->setWidgetResizable(true);
    defile->setFrameShape(QFrame::NoFrame);
    defile->setMinimumHeight(300); // the box keeps its height from the start
    colonne->addWidget(defile, 1);
    // A failed read covers the list with the shared failure state; "Réessayer" reads again.
    auto* echec = EchecChargement::sur(defile, {});
    d->show();
    const int id = f.id;
    // The user may close the dialog while the read runs. The widgets used by the callbacks are its
    // children, so this one guard covers them all.
    QPointer<QWidget> garde(d);
    // The reading function is shared with the retry button, which must exist before the function
    // that uses it can be written. The button's callback looks through the pointer only when
    // pressed, by which time it is filled. The function does not capture `charger`, so it does not
    // keep itself alive.
    auto charger = std::make_shared<std::function<void()>>();
    echec->setRelance([charger] { (*charger)(); });
    *charger = [d, garde, lire, id, attente, etat, defile, echec] {
        // Each run starts from the waiting state again, as a retry comes after a failure that hid
        // the ring.
        attente->show();
        etat->hide();
        lancerTache(
            d, [lire, id] { return lire(id); },
            [garde, attente, etat, defile](const QList<LigneSql>& lignes) {
                if (!garde) return;
                attente->hide();
                const AppTheme& theme = AppTheme::courant();
                // The ring is already hidden; the message takes its place and the list area stays
                // empty.
                if (lignes.isEmpty()) {
                    etat->setText(QStringLiteral("Aucun mouvement"));
                    etat->show();
                    return;
                }
                // The rows are built in a separate widget, handed to the scroll area once
                // complete.
                auto* contenu = new QWidget(defile);
                auto* liste = new QVBoxLayout(contenu);
                liste->setSpacing(0);
                for (const LigneSql& l : lignes) {
                    const QString type = l.texte(QStringLiteral("type"));
                    // Two types are recognised. Anything else, "debit" included, is shown as a
                    // debit, with its label, its plus sign and the danger colour.
                    const bool commande = type == QStringLiteral("commande");
                    const bool paiement = type == QStringLiteral("paiement");
                    const TeinteRole& role = roleCouleur(theme, commande ? RoleCouleur::neutre
                                                                         : (paiement ? RoleCouleur::succes : RoleCouleur::danger));
                    const QColor couleur = role.texte;
                    const QString libelle = commande ? QStringLiteral("Commande")
                                                     : (paiement ? QStringLiteral("Paiement") : QStringLiteral("Débit"));
                    auto* ligne = new QWidget(contenu);
                    ligne->setObjectName(QStringLiteral("ligneHistorique"));
                    auto* h = new QHBoxLayout(ligne);
                    auto* icone = new QLabel(ligne);
                    icone->setObjectName(QStringLiteral("iconeHistorique"));
                    icone->setPixmap(pixmapGlyphe(commande ? Glyphe::panier : (paiement ? Glyphe::carteBancaire : Glyphe::plus), 18, couleur));
                    icone->setFixedSize(28, 28);
                    icone->setAlignment(Qt::AlignCenter);
                    icone->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;")
                                             .arg(role.pale.name()));
                    h->addWidget(icone);
                    QStringList textes{libelle};
                    // Empty parts are skipped, so no separator is left hanging: a payment with the
                    // reason "acompte" and no source reads "Paiement · acompte".
                    for (const char* cle : {"motif", "ref_source"}) {
                        const QString t = l.texte(QString::fromLatin1(cle));
                        if (!t.isEmpty()) textes << t;
                    }
                    auto* gauche = libelleBrut(new QLabel(textes.join(QStringLiteral(" · ")), ligne));
                    gauche->setObjectName(QStringLiteral("libelleHistorique"));
                    h->addWidget(gauche, 1);
                    const QString date = l.texte(QStringLiteral("created_at"));
                    bool ok = false;
                    const double montant = l.texte(QStringLiteral("montant")).toDouble(&ok);
                    // Only the amount takes the entry's colour; the date and the agent stay secondary.
                    auto* droite = new QVBoxLayout;
                    droite->setSpacing(1);
                    auto* montantLigne = new QLabel(Formatters::montant(ok ? montant : 0), ligne);
                    montantLigne->setObjectName(QStringLiteral("montantHistorique"));
                    montantLigne->setAlignment(Qt::AlignRight);
                    montantLigne->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(couleur.name()));
                    droite->addWidget(montantLigne);
                    // Keeps the day alone: "2024-03-05 14:30:00" gives "2024-03-05", and a shorter
                    // text stays as it is. Both values go into one `arg` call, so a "%" sign in
                    // the agent's name is not taken for a placeholder.
                    auto* dateAgent = libelleBrut(new QLabel(QStringLiteral("%1  %2").arg(date.size() >= 10 ? date.left(10) : date,
                                                                                        l.texte(QStringLiteral("agent"), QStringLiteral("–"))),
                                                             ligne));
                    dateAgent->setObjectName(QStringLiteral("dateAgentHistorique"));
                    dateAgent->setAlignment(Qt::AlignRight);
                    dateAgent->setStyleSheet(QStringLiteral("color: %1;").arg(theme.texteSecondaire.name()));
                    droite->addWidget(dateAgent);
                    h->addLayout(droite);
                    liste->addWidget(ligne);
                    auto* sep = new QFrame(contenu);
                    sep->setFrameShape(QFrame::HLine);
                    liste->addWidget(sep);
                }
                // Holds the rows at the top when they do not fill the area.
                liste->addStretch();
                // The scroll area takes ownership of the content and deletes what it held before,
                // so a second read replaces the rows instead of adding to them.
                defile->setWidget(contenu);
            },
            [garde, attente, echec](const QString& message) {
                if (!garde) return;
                attente->hide();
                // The failure view is laid over the list area, and its button runs the same
                // function again.
                echec->montrer(message);
            });
    };
    (*charger)();
}
