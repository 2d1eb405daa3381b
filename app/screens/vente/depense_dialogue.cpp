/*
 * Builds the form for one expense and records it through the service in a task started with
 * `lancerTache`. `sauvegarder` checks the fields and hands over to `enregistrer`, which copies the
 * input, takes a token from `tentative_` and starts the write; the result comes back as an `Issue`
 * that the dialog turns into success, a message or the choice to try again. `tentative_` holds the
 * state shared by all these steps, and `majBoutons` redraws the form from it, so it has to run
 * after each change of that state.
 */
#include "screens/vente/depense_dialogue.h"

#include "core/sql/connexion_sql.h"
#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "core/utils/montant_formatter.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/formateur_saisie.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/depense_regles.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

using namespace DepenseRegles;

namespace {

// Stacks the label, the field and, if given, its error label. Adding them to the block's layout
// makes the block their parent, so callers may create them under another widget first.
QWidget* avecLibelle(const QString& libelle, QWidget* champ, QWidget* parent, QLabel* erreur = nullptr)
{
    auto* bloc = new QWidget(parent);
    auto* c = new QVBoxLayout(bloc);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    c->addWidget(new QLabel(libelle, bloc));
    c->addWidget(champ);
    if (erreur) c->addWidget(erreur);
    return bloc;
}

// What the recording answered: nothing (recorded), the till's refusal, another error, or an
// unknown outcome (the expense may be recorded).
struct Issue {
    // An attempt fills at most one of the three, as each catch branch sets a single member. All
    // three empty is the only sign of success.
    std::optional<QString> verrou;
    std::optional<QString> erreur;
    std::optional<QString> inconnue;
};

} // namespace

DialogueDepense::DialogueDepense(DepensesService service, const ContexteDepense& contexte, QWidget* parent)
    : QDialog(parent), service_(std::move(service)), contexte_(contexte)
{
    setObjectName(QStringLiteral("dialogueDepense"));
    setWindowTitle(QStringLiteral("Nouvelle depense"));
    setModal(true);
    // Without a parent, 560 stands in for the window's width. The result fixes the width of the
    // content and later decides whether type and amount share a row.
    const int largeur = largeurContenu(parent && parent->window() ? parent->window()->width() : 560);

    auto* colonne = new QVBoxLayout(this);
    auto* titre = new QLabel(QStringLiteral("Nouvelle depense"), this);
    titre->setProperty("role", QStringLiteral("titre"));
    auto* entete = new QHBoxLayout;
    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(22, 22));
    entete->addWidget(icone);
    entete->addWidget(titre, 1);
    colonne->addLayout(entete);

    auto* contenu = new QWidget(this);
    contenu->setObjectName(QStringLiteral("contenuDepense"));
    contenu->setFixedWidth(largeur);
    auto* champs = new QVBoxLayout(contenu);
    champs->setContentsMargins(0, 0, 0, 0);
    champs->setSpacing(10);

    description_ = new QLineEdit(contenu);
    description_->setObjectName(QStringLiteral("description"));
    description_->setPlaceholderText(QStringLiteral("Description *"));
    erreurDescription_ = libelleErreurChamp(contenu, "erreurDescription");
    champs->addWidget(description_);
    champs->addWidget(erreurDescription_);

    type_ = new QComboBox(contenu);
    type_->setObjectName(QStringLiteral("type"));
    for (const auto& [libelle, valeur] : typesProposes(contexte_.droitCaisse, contexte_.droitComptable))
        type_->addItem(libelle, valeur);
    // `findData` gives -1 for a value that is not offered, which leaves the box without a
    // selection: `type()` is then empty and "Enregistrer" stays disabled.
    type_->setCurrentIndex(type_->findData(contexte_.droitCaisse ? QStringLiteral("caisse") : QStringLiteral("comptable")));
    // Connected only after the box is filled and set: filling it already changes the index, and
    // `majBoutons` would then reach fields and buttons that are still null.
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { majBoutons(); });
    montant_ = new QLineEdit(contenu);
    montant_->setObjectName(QStringLiteral("montant"));
    montant_->setInputMethodHints(Qt::ImhDigitsOnly);
    attacherFormateur(montant_, std::make_shared<MontantFormatter>());
    erreurMontant_ = libelleErreurChamp(contenu, "erreurMontant");
    QWidget* blocType = avecLibelle(QStringLiteral("Type *"), type_, contenu);
    QWidget* blocMontant = avecLibelle(QStringLiteral("Montant *"), montant_, contenu, erreurMontant_);
    // Side by side, the amount keeps 150 px and the type takes the rest: a content width of 500
    // would leave it 500 - 150 - 12 = 338 px. Stacked, the amount has no fixed width.
    const bool coteACote = largeur >= largeurCoteACote;
    auto* typeMontant = new QBoxLayout(coteACote ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    typeMontant->setSpacing(coteACote ? 12 : 10);
    typeMontant->addWidget(blocType, 1);
    if (coteACote) blocMontant->setFixedWidth(150);
    typeMontant->addWidget(blocMontant, 0, Qt::AlignTop);
    champs->addLayout(typeMontant);

    // Read once, so that the day shown and the latest day allowed agree even if midnight passes
    // while the form is built.
    const QDate aujourdhui = Horloge::aujourdhui();
    date_ = new ChampDate(aujourdhui, contenu);
    date_->setObjectName(QStringLiteral("date"));
    date_->setMinimumDate(ChampDate::premierJourSelecteur());
    date_->setMaximumDate(aujourdhui);
    mode_ = new QComboBox(contenu);
    mode_->setObjectName(QStringLiteral("mode"));
    for (const auto& [libelle, valeur] : modesProposes(contexte_.mobileMoney, contexte_.carte))
        mode_->addItem(libelle, valeur);
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(12);
    grille->addWidget(avecLibelle(QStringLiteral("Date *"), date_, contenu), 0, 0);
    grille->addWidget(avecLibelle(QStringLiteral("Mode reglement"), mode_, contenu), 0, 1);
    motif_ = new QLineEdit(contenu);
    motif_->setObjectName(QStringLiteral("motif"));
    motif_->setPlaceholderText(QStringLiteral("Motif"));
    beneficiaire_ = new QLineEdit(contenu);
    beneficiaire_->setObjectName(QStringLiteral("beneficiaire"));
    beneficiaire_->setPlaceholderText(QStringLiteral("Beneficiaire"));
    grille->addWidget(motif_, 1, 0);
    grille->addWidget(beneficiaire_, 1, 1);
    grille->setColumnStretch(0, 1);
    grille->setColumnStretch(1, 1);
    champs->addLayout(grille);
    piece_ = new QLineEdit(contenu);
    piece_->setObjectName(QStringLiteral("piece"));
    piece_->setPlaceholderText(QStringLiteral("N° piece / reference"));
    champs->addWidget(piece_);
    colonne->addWidget(contenu);

    const BoutonsFormulaire boutons = boutonsFormulaire(this);
    annuler_ = boutons.annuler;
    enregistrer_ = boutons.enregistrer;
    enregistrer_->setDefault(true);
    // The ring is a child of the button, where `majBoutons` finds it again by its type. At x = 8
    // and 14 px wide it ends at 22 px, in the room left by the icon, which is removed while it
    // shows.
    auto* anneau = new AnneauProgression(14, AppTheme::courant().surface, enregistrer_);
    anneau->setObjectName(QStringLiteral("anneauEnregistrement"));
    anneau->move(8, 6);
    anneau->hide();
    connect(annuler_, &QPushButton::clicked, this, &DialogueDepense::reject);
    connect(enregistrer_, &QPushButton::clicked, this, &DialogueDepense::sauvegarder);
    colonne->addLayout(boutons.disposition);
    majBoutons();
}

QString DialogueDepense::type() const { return type_->currentData().toString(); }
QString DialogueDepense::mode() const
{
    const QString m = mode_->currentData().toString();
    // Without a selected mode the expense counts as cash.
    return m.isEmpty() ? QStringLiteral("especes") : m;
}

void DialogueDepense::reject()
{
    // The Escape key and the window's close button also end up here in a QDialog, so disabling
    // "Annuler" would not be enough to keep the dialog open.
    if (tentative_.saisieVerrouillee()) return; // the recording, or the choice after it, decides
    QDialog::reject();
}

void DialogueDepense::majBoutons()
{
    // The selected type must match its own right: "caisse" with only `droitComptable` leaves
    // "Enregistrer" disabled. The lock applies to every field, whereas the ring follows the
    // recording alone.
    const QString t = type();
    const bool permis = (t == QStringLiteral("caisse") && contexte_.droitCaisse)
                        || (t == QStringLiteral("comptable") && contexte_.droitComptable);
    const bool verrou = tentative_.saisieVerrouillee();
    const bool enCours = enregistrement();
    for (QWidget* champ : std::initializer_list<QWidget*>{description_, type_, montant_, date_, mode_, motif_,
                                                          beneficiaire_, piece_})
        champ->setEnabled(!verrou);
    annuler_->setEnabled(!verrou);
    enregistrer_->setEnabled(!verrou && permis);
    enregistrer_->setIcon(enCours ? QIcon() : style()->standardIcon(QStyle::SP_DialogSaveButton));
    if (auto* anneau = enregistrer_->findChild<AnneauProgression*>()) anneau->setVisible(enCours);
}

void DialogueDepense::sauvegarder()
{
    if (tentative_.saisieVerrouillee()) return;
    // Both messages are worked out before leaving, so an empty description and a bad amount show
    // together, and a corrected field loses its old message.
    const QString erreurD = messageDescription(description_->text());
    const QString erreurM = messageMontant(montant_->text());
    erreurDescription_->setText(erreurD);
    erreurDescription_->setVisible(!erreurD.isEmpty());
    erreurMontant_->setText(erreurM);
    erreurMontant_->setVisible(!erreurM.isEmpty());
    if (!erreurD.isEmpty() || !erreurM.isEmpty()) return;
    enregistrer();
}

// Also the entry point of a retry, hence no test of the lock here. The fields are disabled by
// then, so reading them again gives the same expense.
void DialogueDepense::enregistrer()
{
    // Everything the task needs is copied here, the write hook included, so that its body touches
    // neither the widgets nor the dialog's members.
    DepensesService service = service_;
    const ContexteDepense c = contexte_;
    const QDate jour = date_->date();
    const QString description = description_->text().trimmed(), motif = motif_->text().trimmed(),
                  beneficiaire = beneficiaire_->text().trimmed(), piece = piece_->text().trimmed();
    const QString type = this->type(), mode = this->mode();
    const double montant = MontantFormatter::parse(montant_->text());
    // The same input keeps the token of the attempt before.
    const QByteArray signature = QStringList{jour.toString(Qt::ISODate), description, motif, beneficiaire, piece,
                                             type, mode, QString::number(montant, 'g', 17)}
                                     .join(QChar(0x1F))
                                     .toUtf8();
    // The separator keeps neighbouring fields apart: "ab" then "c" does not give the same
    // signature as "a" then "bc". Seventeen significant digits tell any two different amounts
    // apart.
    const QString jeton = tentative_.commencer(signature);
    majBoutons();
    const EcritureDepense ecriture = ecriture_;
    lancerTache(
        this,
        [=]() mutable {
            // Captures the task's copies by reference, so a hook must call it before returning and
            // not keep it for later.
            const std::function<void()> ecrire = [&] {
                service.saveDepense(beneficiaire, c.caisseId, c.userId, jour, description, montant, mode, motif, piece,
                                    type, jeton);
            };
            Issue issue;
            try {
                if (ecriture) ecriture(jeton, ecrire);
                else ecrire();
            } catch (const CaisseVerrouilleeException& e) {
                // Kept apart from the other errors because this message is shown as it stands,
                // without the "Erreur : " prefix.
                issue.verrou = e.message();
            } catch (const ErreurBd& e) {
                // Only a database error can report an unknown outcome. It must not pass for a
                // plain failure, since the expense may already be stored.
                if (e.issueInconnue()) issue.inconnue = e.message();
                else issue.erreur = e.message();
            } catch (...) {
                issue.erreur = messageErreur(std::current_exception());
            }
            return issue;
        },
        [this](const Issue& issue) {
            if (issue.inconnue) {
                tentative_.issueInconnue();
                majBoutons();
                proposerReprise(*issue.inconnue);
                return;
            }
            if (issue.verrou || issue.erreur) {
                tentative_.echouer();
                majBoutons();
                SnackBar::afficher(this, issue.verrou ? *issue.verrou : QStringLiteral("Erreur : ") + *issue.erreur,
                                   SnackBar::Type::erreur, 6000);
                // A retry that failed outright leaves the first attempt's outcome unknown.
                if (tentative_.etat() == TentativeEcriture::Etat::IssueInconnue)
                    proposerReprise(ErreurBd::messageIssueInconnue());
                return;
            }
            // The state is settled before the signal, so a slot that closes the dialog is not
            // stopped by the lock in `reject`. The dialog does not close itself here.
            tentative_.reussir();
            majBoutons();
            Q_EMIT enregistree();
        },
        [this](const QString& m) {
            tentative_.echouer();
            majBoutons();
            SnackBar::afficher(this, QStringLiteral("Erreur : ") + m, SnackBar::Type::erreur, 6000);
        });
}

void DialogueDepense::proposerReprise(const QString& message)
{
    // Trying again calls `enregistrer` directly, because `sauvegarder` returns at once while the
    // input is locked.
    proposerIssueInconnue(
        this, QStringLiteral("Dépense peut-être enregistrée"), message, [this] { enregistrer(); },
        [this] {
            // Has to come before `reject`, which does nothing as long as the attempt keeps the
            // input locked.
            tentative_.abandonner();
            majBoutons();
            reject();
        });
}
