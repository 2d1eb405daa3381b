/*
 * Builds the deposit form and carries its input to the service and back. The constructor sets the
 * starting values, with choisirBanque() rebuilding the accounts of a bank and majBouton() deriving
 * the enabled widgets from `tentative_` and valide(). A click passes the checks of sauvegarder(),
 * then enregistrer() copies the input and runs the write as a task. The answer moves `tentative_`
 * to another state, which majBouton() must then show. When a new deposit's outcome is unknown,
 * proposerReprise() leads back to enregistrer() or closes the form.
 */
#include "screens/caisse/versement_formulaire.h"

#include "core/sql/connexion_sql.h"
#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/formateur_saisie.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>

namespace {

QLabel* libelle(const QString& texte, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

} // namespace

FormulaireVersement::FormulaireVersement(const QList<VersementBancaireService::Banque>& banques,
                                         VersementBancaireService service, int creePar,
                                         std::optional<VersementBancaire> versement, QWidget* parent)
    : QDialog(parent), banques_(banques), service_(service), creePar_(creePar), versement_(std::move(versement))
{
    setObjectName(QStringLiteral("formulaireVersement"));
    // The form frees itself once closed, so a pointer to it held by the caller must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    const QString titre =
        versement_ ? QStringLiteral("Modifier le versement") : QStringLiteral("Nouveau versement bancaire");
    setWindowTitle(titre);
    setFixedWidth(int(responsiveDialogWidth(parent, 440)));

    auto* colonne = new QVBoxLayout(this);
    auto* entete = new QHBoxLayout;
    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(22, 22));
    auto* texteTitre = new QLabel(titre, this);
    QFont ft = texteTitre->font();
    ft.setBold(true);
    ft.setPointSizeF(ft.pointSizeF() * 1.15);
    texteTitre->setFont(ft);
    entete->addWidget(icone);
    entete->addWidget(texteTitre, 1);
    colonne->addLayout(entete);

    const QDate aujourdhui = Horloge::aujourdhui();
    const QDate jour = versement_ ? versement_->date.date() : aujourdhui;
    jour_ = new ChampDate(jour, this);
    jour_->setObjectName(QStringLiteral("jour"));
    jour_->setMinimumDate(ChampDate::premierJourSelecteur(jour));
    // A deposit dated after today stays within the range: with today on 10 May and a deposit of 12
    // May the maximum is 12 May, while a new deposit stops at 10 May.
    jour_->setMaximumDate(std::max(aujourdhui, jour));
    colonne->addWidget(libelle(QStringLiteral("Date"), this));
    colonne->addWidget(jour_);

    banque_ = new QComboBox(this);
    banque_->setObjectName(QStringLiteral("banque"));
    banque_->setPlaceholderText(QStringLiteral("Choisir une banque"));
    // Rows follow the order of `banques_`, since choisirBanque() and banqueChoisie() use the row
    // number as an index into that list; sorting the combo or adding a row above would pair a name
    // with another bank's id.
    for (const auto& b : banques_) banque_->addItem(b.nom, b.id);
    colonne->addWidget(libelle(QStringLiteral("Banque *"), this));
    colonne->addWidget(banque_);

    libelleCompte_ = libelle(QStringLiteral("Compte bancaire"), this);
    compte_ = new QComboBox(this);
    compte_->setObjectName(QStringLiteral("compte"));
    colonne->addWidget(libelleCompte_);
    colonne->addWidget(compte_);

    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("mode"));
    for (const QString& code : VersementBancaireService::codesModes())
        mode_->addItem(VersementBancaireService::libelleMode(code), code);
    colonne->addWidget(libelle(QStringLiteral("Mode"), this));
    colonne->addWidget(mode_);

    montant_ = new QLineEdit(this);
    montant_->setObjectName(QStringLiteral("montant"));
    montant_->setAlignment(Qt::AlignRight);
    montant_->setPlaceholderText(QStringLiteral("0"));
    montant_->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* ligneMontant = new QHBoxLayout;
    ligneMontant->addWidget(montant_, 1);
    ligneMontant->addWidget(new QLabel(QStringLiteral("FCFA"), this));
    colonne->addWidget(libelle(QStringLiteral("Montant (FCFA) *"), this));
    colonne->addLayout(ligneMontant);

    reference_ = new QLineEdit(this);
    reference_->setObjectName(QStringLiteral("reference"));
    reference_->setPlaceholderText(QStringLiteral("No. recu, reference..."));
    colonne->addWidget(libelle(QStringLiteral("Reference"), this));
    colonne->addWidget(reference_);

    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setPlaceholderText(QStringLiteral("Observations..."));
    notes_->setTabChangesFocus(true);
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 14);
    colonne->addWidget(libelle(QStringLiteral("Notes"), this));
    colonne->addWidget(notes_);

    const BoutonsFormulaire boutons = boutonsFormulaire(this);
    annuler_ = boutons.annuler;
    enregistrer_ = boutons.enregistrer;
    colonne->addLayout(boutons.disposition);
    connect(annuler_, &QPushButton::clicked, this, &QDialog::reject);
    connect(enregistrer_, &QPushButton::clicked, this, &FormulaireVersement::sauvegarder);

    // Starting values: the first bank and its first account for a new deposit; for a
    // correction, the deposit's own bank when it is still offered, else none.
    int indexBanque = banques_.isEmpty() ? -1 : 0;
    QString mode = QStringLiteral("especes");
    if (versement_) {
        // findData() gives -1 for a bank missing from the list; that -1 leaves the combo on its
        // placeholder, hides the accounts and keeps the save button disabled until a bank is
        // picked.
        indexBanque = banque_->findData(versement_->banqueId);
        mode = versement_->mode;
        montant_->setText(QString::number(static_cast<qint64>(std::trunc(versement_->montant))));
        reference_->setText(versement_->reference);
        notes_->setPlainText(versement_->notes);
    }
    // The correction's amount stays as plain digits until the user edits it.
    attacherFormateur(montant_, std::make_shared<MontantFormatter>());
    int indexMode = mode_->findData(mode);
    if (indexMode < 0) {
        // A code outside the four stays as it is unless another mode is chosen.
        mode_->addItem(mode, mode);
        indexMode = mode_->count() - 1;
    }
    mode_->setCurrentIndex(indexMode);
    banque_->setCurrentIndex(indexBanque);
    // Called by hand because the signal is connected only further down. It needs the amount field
    // and both buttons to exist, as it ends in majBouton().
    choisirBanque(indexBanque);
    // A correction on its own bank opens on its own account, "-- Aucun --" when it has none
    // (or when that account is no longer the bank's): an amount-only change keeps it.
    if (versement_ && indexBanque >= 0 && compte_->count() > 0) {
        // Row 0 is "-- Aucun --" and the accounts start at row 1, which choisirBanque() has just
        // selected. An account found at row 2 gives 2; no account, or one that is not in the list,
        // gives -1, which std::max raises to 0.
        const int i = versement_->compteBancaireId ? compte_->findData(*versement_->compteBancaireId) : -1;
        compte_->setCurrentIndex(std::max(0, i));
    }
    // Connected after the starting values, so that setting them does not run these slots and put
    // the account back on the bank's first one.
    connect(banque_, &QComboBox::currentIndexChanged, this, &FormulaireVersement::choisirBanque);
    connect(montant_, &QLineEdit::textChanged, this, &FormulaireVersement::majBouton);
    majBouton();
    montant_->setFocus();
}

// The list is emptied first, so with -1 or a bank without accounts it stays empty and hidden,
// which compteChoisi() reads as no account.
void FormulaireVersement::choisirBanque(int index)
{
    compte_->clear();
    const bool avecComptes = index >= 0 && index < banques_.size() && !banques_.at(index).comptes.isEmpty();
    if (avecComptes) {
        compte_->addItem(QStringLiteral("-- Aucun --"), QVariant());
        for (const auto& c : banques_.at(index).comptes) compte_->addItem(c.numeroCompte, c.id);
        compte_->setCurrentIndex(1); // the bank's first account
    }
    libelleCompte_->setVisible(avecComptes);
    compte_->setVisible(avecComptes);
    majBouton();
}

std::optional<int> FormulaireVersement::banqueChoisie() const
{
    const int i = banque_->currentIndex();
    if (i < 0 || i >= banques_.size()) return std::nullopt;
    return banques_.at(i).id;
}

// nullopt has two sources: an empty list and the "-- Aucun --" row, whose data is an invalid
// QVariant. toInt() alone would turn that second case into account 0.
std::optional<int> FormulaireVersement::compteChoisi() const
{
    if (compte_->count() == 0) return std::nullopt;
    const QVariant id = compte_->currentData();
    if (!id.isValid()) return std::nullopt;
    return id.toInt();
}

QString FormulaireVersement::mode() const
{
    const QString code = mode_->currentData().toString();
    return code.isEmpty() ? QStringLiteral("especes") : code;
}

bool FormulaireVersement::valide() const { return banqueChoisie() && MontantFormatter::parse(montant_->text()) > 0; }

// Recomputes the state of the widgets from scratch, so an extra call does no harm. A change of
// `tentative_` needs one, as nothing else here gives the fields back.
void FormulaireVersement::majBouton()
{
    const bool verrou = tentative_.saisieVerrouillee();
    for (QWidget* champ : std::initializer_list<QWidget*>{jour_, banque_, compte_, mode_, montant_, reference_, notes_})
        champ->setEnabled(!verrou);
    enregistrer_->setEnabled(!verrou && valide());
    // The lock also holds while an outcome is unknown, but this text follows the running write
    // alone: after a lost answer the button is disabled and reads "Enregistrer".
    enregistrer_->setText(enregistrement() ? QStringLiteral("Enregistrement...") : QStringLiteral("Enregistrer"));
    annuler_->setEnabled(!verrou);
}

// Cancel, Escape and the window's close button all arrive here in a QDialog, so this one test
// keeps a locked form open. Code that wants to close it this way must release the lock first.
void FormulaireVersement::reject()
{
    if (tentative_.saisieVerrouillee()) return; // the save, or the choice after it, decides
    QDialog::reject();
}

namespace {

// What a save answered; `inconnue` when its commit got no answer.
struct IssueVersement {
    VersementBancaireService::Resultat resultat;
    bool inconnue = false;
};

} // namespace

void FormulaireVersement::sauvegarder()
{
    if (tentative_.saisieVerrouillee() || !valide()) return;
    enregistrer();
}

// Needs a chosen bank: sauvegarder() has tested it, and on a retry the fields have stayed locked
// since. A retry comes here directly because sauvegarder() returns while the lock is on. The
// locals let the task work on copies and not on widgets.
void FormulaireVersement::enregistrer()
{
    VersementBancaireService service = service_;
    const int banqueId = *banqueChoisie();
    const std::optional<int> compteId = compteChoisi();
    const QDateTime jour(jour_->date(), QTime(0, 0));
    const QString mode = this->mode();
    const double montant = MontantFormatter::parse(montant_->text());
    const QString notes = notes_->toPlainText().trimmed();
    const QString reference = reference_->text().trimmed();
    const std::optional<int> id = versement_ ? std::optional<int>(versement_->id) : std::nullopt;
    const int creePar = creePar_;
    // The same input keeps the token of the attempt before (a correction has none).
    const QByteArray signature =
        QStringList{QString::number(banqueId), compteId ? QString::number(*compteId) : QString(),
                    jour.date().toString(Qt::ISODate), mode, QString::number(montant, 'g', 17), notes, reference}
            .join(QChar(0x1F))
            .toUtf8();
    // The 0x1F separator keeps neighbouring values from running together: bank 1 with account 23
    // and bank 12 with account 3 would both read "123" without it. 17 significant digits tell any
    // two different amounts apart. commencer() comes before majBouton(), which reads the state.
    const QString jeton = tentative_.commencer(signature);
    majBouton();
    const EcritureVersement ecriture = ecriture_;
    lancerTache(
        this,
        [=]() mutable {
            // A correction goes straight to the service, with neither token nor `ecriture`; an
            // ErreurBd raised here is not turned into an unknown outcome and leaves the task as an
            // exception.
            if (id) return IssueVersement{service.updateVersement(*id, banqueId, compteId, jour, mode, montant, notes,
                                                                  reference),
                                          false};
            // Captures the task's own copies by reference, so `ecriture` may call it while the
            // task runs but must not store it for later.
            const std::function<VersementBancaireService::Resultat()> ecrire = [&] {
                return service.saveVersement(banqueId, compteId, creePar, jour, mode, montant, notes, reference,
                                             jeton);
            };
            try {
                return IssueVersement{ecriture ? ecriture(jeton, ecrire) : ecrire(), false};
            } catch (const ErreurBd& e) {
                if (!e.issueInconnue()) throw;
                return IssueVersement{{false, e.message()}, true};
            }
        },
        [this, nouveau = !id](const IssueVersement& issue) {
            // Tested first: this result also has `success` at false, and the branch for a refusal
            // would call echouer() for a deposit that may exist.
            if (issue.inconnue) {
                tentative_.issueInconnue();
                majBouton();
                proposerReprise(issue.resultat.message);
                return;
            }
            const VersementBancaireService::Resultat& r = issue.resultat;
            if (r.disparu) {
                // echouer() comes before reject(), which does nothing while the form is locked.
                // The message goes to the parent, if there is one, because the form is about to
                // close.
                tentative_.echouer();
                SnackBar::afficher(parentWidget() ? parentWidget() : this, r.message, SnackBar::Type::erreur);
                Q_EMIT disparu();
                reject();
                return;
            }
            if (!r.success) {
                tentative_.echouer();
                majBouton();
                SnackBar::afficher(parentWidget() ? parentWidget() : this,
                                   r.message.isEmpty() ? QStringLiteral("Erreur") : r.message, SnackBar::Type::erreur);
                // A retry that failed outright leaves the first attempt's outcome unknown.
                if (tentative_.etat() == TentativeEcriture::Etat::IssueInconnue)
                    proposerReprise(ErreurBd::messageIssueInconnue());
                return;
            }
            tentative_.reussir();
            majBouton();
            Q_EMIT enregistre(nouveau);
            accept();
        },
        [this](const QString& message) {
            tentative_.echouer();
            majBouton();
            SnackBar::afficher(parentWidget() ? parentWidget() : this,
                               message.isEmpty() ? QStringLiteral("Erreur") : message, SnackBar::Type::erreur);
        });
}

// Both choices start from the locked state. The retry keeps its token because the locked fields
// give the same signature; giving up calls abandonner() before reject(), which would otherwise
// return at once.
void FormulaireVersement::proposerReprise(const QString& message)
{
    proposerIssueInconnue(
        this, QStringLiteral("Versement peut-être enregistré"), message, [this] { enregistrer(); },
        [this] {
            tentative_.abandonner();
            majBouton();
            reject();
        });
}
