/*
 * Runs the forms that create, pay out and declass a credit note. Creation and pay-out check the
 * entry, describe the write in an EcritureEcran (its signature, the call, what follows) and pass
 * it to lancerEcriture() with a token holder that lives as long as the form, which can be locked
 * meanwhile. Declassing goes the other way: its form closes first, and the write starts from the
 * finished signal. After each success the list is read again through charger() rather than patched
 * in place.
 */
#include "screens/vente/avoirs_screen.h"

#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/avoirs_liste.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The credit notes' forms: a new credit note, a pay-out, a declassing.

using namespace AvoirRegles;
using namespace ListeAvoirs;

namespace {

// A form that stays open while its write runs: neither closed nor edited while locked.
class DialogueEcriture : public QDialog {
public:
    using QDialog::QDialog;

    // The search goes through nested widgets too, so it reaches the amount field inside its
    // wrapper. Labels stay enabled and readable. Unlocking enables every such control, whatever
    // its state before, so a field meant to stay disabled would need its own handling.
    void verrouiller(bool verrouille)
    {
        verrouille_ = verrouille;
        for (QWidget* w : findChildren<QWidget*>())
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w)
                || qobject_cast<QPushButton*>(w))
                w->setEnabled(!verrouille);
    }
    // Escape, the window's close button and "Annuler" all end here, so this one test holds the
    // form open during a write. accept() is not blocked, which lets a success close a form that is
    // still locked.
    void reject() override
    {
        if (!verrouille_) QDialog::reject();
    }

private:
    bool verrouille_ = false;
};

// Callers cast the dialog's layout to QVBoxLayout to add their rows, so it must stay one.
DialogueEcriture* nouveauDialogue(QWidget* parent, const char* nom, const QString& titre)
{
    auto* d = new DialogueEcriture(parent);
    d->setObjectName(QString::fromLatin1(nom));
    // The dialog deletes itself once closed, so pointers to it and its fields must not be used
    // after that.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(titre);
    d->setWindowModality(Qt::WindowModal);
    auto* colonne = new QVBoxLayout(d);
    auto* entete = libelleBrut(new QLabel(titre, d));
    entete->setFont(policeGrasse(entete->font()));
    colonne->addWidget(entete);
    return d;
}

QPlainTextEdit* champNotes(QWidget* parent, const char* nom)
{
    auto* notes = new QPlainTextEdit(parent);
    notes->setObjectName(QString::fromLatin1(nom));
    // Tab moves on to the next field instead of typing a tab into the notes.
    notes->setTabChangesFocus(true);
    // Two lines of the field's own font plus 14 px: a line spacing of 18 gives 50 px.
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 14);
    return notes;
}

// "Annuler" and the confirming button, which calls `valider` (and closes nothing itself).
QPushButton* boutonsDialogue(QDialog* d, const QString& texte, const char* nom, std::function<void()> valider)
{
    auto* ligne = new QHBoxLayout;
    ligne->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), d);
    annuler->setObjectName(QStringLiteral("annuler"));
    QObject::connect(annuler, &QPushButton::clicked, d, &QDialog::reject);
    auto* ok = new QPushButton(texte, d);
    ok->setObjectName(QString::fromLatin1(nom));
    ok->setProperty("plein", true);
    // Enter in a one-line field then confirms the form.
    ok->setDefault(true);
    // Tied to the dialog, so the callback and what it captured go away with the form.
    QObject::connect(ok, &QPushButton::clicked, d, std::move(valider));
    ligne->addWidget(annuler);
    ligne->addWidget(ok);
    // The buttons go to the end of the layout, so this has to be called after the form's rows are
    // added.
    static_cast<QVBoxLayout*>(d->layout())->addLayout(ligne);
    return ok;
}

} // namespace

// Opens the creation form and returns at once; everything after that happens in the button's
// callback, which is why it captures by value. The cash desk is the one held when the form opens,
// while the user is read at each confirmation.
void AvoirsScreen::nouvelAvoir()
{
    const std::optional<int> caisseId = services_.auth.caisseId();
    if (!caisseId) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour créer un avoir."));
        return;
    }
    auto* d = nouveauDialogue(this, "dialogueNouvelAvoir", QStringLiteral("Nouvel avoir"));
    auto* formulaire = new QFormLayout;
    formulaire->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* client = new QLineEdit(d);
    client->setObjectName(QStringLiteral("client"));
    client->setPlaceholderText(QStringLiteral("Ordinaire"));
    auto* montant = new QLineEdit(d);
    montant->setObjectName(QStringLiteral("montant"));
    montant->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* motif = new QLineEdit(d);
    motif->setObjectName(QStringLiteral("motif"));
    QPlainTextEdit* notes = champNotes(d, "notes");
    formulaire->addRow(QStringLiteral("Client"), client);
    formulaire->addRow(QStringLiteral("Montant"), montant);
    formulaire->addRow(QStringLiteral("Motif (optionnel)"), motif);
    formulaire->addRow(QStringLiteral("Notes (optionnel)"), notes);
    static_cast<QVBoxLayout*>(d->layout())->addLayout(formulaire);
    // The form stays open while the credit note is written; its token is kept while the
    // entry is unchanged.
    auto tentative = std::make_shared<TentativeEcriture>();
    boutonsDialogue(d, QStringLiteral("Créer"), "creer", [this, d, client, montant, motif, notes, caisseId, tentative] {
        const std::optional<double> valeur = montantCreation(montant->text());
        // A refused amount leaves the form open and shows no message.
        if (!valeur) return;
        const QString nom = client->text().trimmed();
        const QString m = motif->text().trimmed();
        const QString n = notes->toPlainText().trimmed();
        const std::optional<int> userId = services_.auth.userId();
        auto e = std::make_shared<EcritureEcran<std::optional<Avoir>>>();
        // The signature tells whether the entry has changed since the last try. The separator
        // keeps neighbouring fields apart: reason "ab" with note "c" differs from "a" with "bc".
        // Seventeen significant digits identify a double exactly, so two different amounts cannot
        // look alike.
        e->signature = QStringList{nom, QString::number(*valeur, 'g', 17), m, n}.join(QChar(0x1F)).toUtf8();
        // Runs off the GUI thread, so it holds copies of the values and of the write function, and
        // no widget.
        e->ecrire = [f = creation_, caisseId, nom, userId, m, valeur, n](const QString& jeton) {
            return f(caisseId, nom, userId, m, *valeur, n, jeton);
        };
        // An empty result counts as not recorded. The success step relies on this when it
        // dereferences `cree`.
        e->enregistre = [](const std::optional<Avoir>& cree) { return cree.has_value(); };
        e->verrouiller = [d](bool v) { d->verrouiller(v); };
        e->reussite = [this, d](const std::optional<Avoir>& cree) {
            d->accept();
            SnackBar::afficher(this, QStringLiteral("Avoir créé"), SnackBar::Type::succes);
            const Avoir a = *cree;
            // The preview waits for the new list. If another read starts before this one answers,
            // the preview is dropped with it.
            charger([this, a] { voirTicket(a); });
        };
        // A failure leaves the form open with its entry, ready for another try.
        e->echec = [this](const QString& message) {
            SnackBar::afficher(this, message.isEmpty() ? QStringLiteral("Erreur lors de la création") : message,
                               SnackBar::Type::erreur);
        };
        e->titreIssueInconnue = QStringLiteral("Avoir peut-être créé");
        // Closing goes through reject(), which does nothing while the form is locked, so the lock
        // must be off by then.
        e->abandon = [d] { d->reject(); };
        lancerEcriture<std::optional<Avoir>>(d, tentative, e);
    });
    // The window's width less 48, kept between 260 and 380: a 360 px window gives 312, a 1000 px
    // one 380 and a 280 px one 260.
    d->setMinimumWidth(std::min(380, std::max(260, window()->width() - 48)));
    d->open();
    montant->setFocus();
}

// The pay-out form as it is filled: its fields, the rest it may not exceed and the token kept
// while its entry is unchanged.
struct AvoirsScreen::SaisiePaiement {
    Avoir avoir;
    int caisseId = 0;
    // Worked out once when the form opens; it does not follow changes made to the note elsewhere
    // in the meantime.
    double reste = 0;
    // This and the field pointers below own nothing: the dialog deletes itself and its fields on
    // closing.
    DialogueEcriture* dialogue = nullptr;
    QLineEdit* montant = nullptr;
    QLabel* erreurMontant = nullptr;
    QComboBox* mode = nullptr;
    QPlainTextEdit* notes = nullptr;
    // One per form and shared by all its confirmations, so a second try can find the token of the
    // first.
    std::shared_ptr<TentativeEcriture> tentative = std::make_shared<TentativeEcriture>();
};

// Checks the cash desk, reads the settings, then opens the form. The desk's number is taken before
// the read and passed along, so the payment goes to the desk that was checked even if the session
// changes meanwhile.
void AvoirsScreen::payerAvoir(const Avoir& avoir)
{
    const std::optional<int> caisseId = services_.auth.caisseId();
    if (!caisseId) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour payer un avoir."));
        return;
    }
    // The payment modes offered follow the shop's settings, read first.
    ParametresService& parametres = services_.parametres;
    lancerTache(
        this, [&parametres] { return parametres.getConfig(); },
        [this, avoir, caisse = *caisseId](const ConfigCave& config) { ouvrirPaiement(avoir, caisse, config); },
        [this](const QString& message) { SnackBar::afficher(this, message, SnackBar::Type::erreur); });
}

void AvoirsScreen::ouvrirPaiement(const Avoir& avoir, int caisseId, const ConfigCave& config)
{
    // Held by the confirming button's callback, so it lives as long as that button.
    auto s = std::make_shared<SaisiePaiement>();
    s->avoir = avoir;
    s->caisseId = caisseId;
    s->reste = reste(avoir);
    auto* d = nouveauDialogue(this, "dialoguePayerAvoir", QStringLiteral("Payer l'avoir — ") + avoir.client_nom);
    s->dialogue = d;
    auto* colonne = static_cast<QVBoxLayout*>(d->layout());
    auto* resteTexte = new QLabel(QStringLiteral("Montant restant : ") + Formatters::montant(s->reste), d);
    resteTexte->setObjectName(QStringLiteral("reste"));
    colonne->addWidget(resteTexte);
    auto* formulaire = new QFormLayout;
    formulaire->setRowWrapPolicy(QFormLayout::WrapAllRows);
    s->montant = new QLineEdit(montantInitialPaiement(s->reste), d);
    s->montant->setObjectName(QStringLiteral("montant"));
    s->montant->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    s->mode = new QComboBox(d);
    s->mode->setObjectName(QStringLiteral("mode"));
    // Cash is offered whatever the settings. The second argument is the code written with the
    // payment; the first is just the label.
    s->mode->addItem(QStringLiteral("Espèces"), QStringLiteral("especes"));
    if (config.mobileMoneyActif) s->mode->addItem(QStringLiteral("Mobile Money"), QStringLiteral("mobile"));
    if (config.carteActif) s->mode->addItem(QStringLiteral("Carte"), QStringLiteral("carte"));
    s->notes = champNotes(d, "notes");
    s->erreurMontant = new QLabel(d);
    s->erreurMontant->setObjectName(QStringLiteral("erreurMontant"));
    s->erreurMontant->setProperty("role", "erreurChamp");
    s->erreurMontant->setWordWrap(true);
    s->erreurMontant->hide();
    // Any change to the amount hides the error left by the previous try.
    connect(s->montant, &QLineEdit::textChanged, s->erreurMontant, &QLabel::hide);
    // A form row takes a single field, so the amount and its error text share this wrapper.
    auto* champMontant = new QWidget(d);
    auto* colonneMontant = new QVBoxLayout(champMontant);
    colonneMontant->setContentsMargins(0, 0, 0, 0);
    colonneMontant->setSpacing(2);
    colonneMontant->addWidget(s->montant);
    colonneMontant->addWidget(s->erreurMontant);
    formulaire->addRow(QStringLiteral("Montant à régler"), champMontant);
    formulaire->addRow(QStringLiteral("Mode de paiement"), s->mode);
    formulaire->addRow(QStringLiteral("Notes"), s->notes);
    colonne->addLayout(formulaire);
    // The form stays open while the payment is written.
    boutonsDialogue(d, QStringLiteral("Valider le paiement"), "valider", [this, s] { validerPaiement(*s); });
    d->setMinimumWidth(std::min(380, std::max(260, window()->width() - 48)));
    d->open();
    s->montant->setFocus();
    // The suggested amount is selected, so typing a partial amount replaces it.
    s->montant->selectAll();
}

// Checks the amount against the rest, then copies what the write needs out of the form. Nothing is
// written when the amount is refused.
void AvoirsScreen::validerPaiement(const SaisiePaiement& s)
{
    const std::optional<double> valeur = montantPaiement(s.montant->text(), s.reste);
    if (!valeur) {
        // Above the rest says so under the field; any other refused entry says nothing.
        const QString erreur = erreurPaiement(s.montant->text(), s.reste);
        s.erreurMontant->setText(erreur);
        s.erreurMontant->setVisible(!erreur.isEmpty());
        return;
    }
    QString code = s.mode->currentData().toString();
    // With no mode selected the data is empty, and the payment counts as cash, drawer included.
    if (code.isEmpty()) code = QStringLiteral("especes");
    const QString n = s.notes->toPlainText().trimmed();
    const std::optional<int> userId = services_.auth.userId();
    const std::optional<int> caisseId = s.caisseId;
    const int id = s.avoir.id;
    DialogueEcriture* d = s.dialogue;
    auto e = std::make_shared<EcritureEcran<bool>>();
    // The credit note's number is part of the signature; the cash desk is not, as it is fixed for
    // the life of the form.
    e->signature =
        QStringList{QString::number(id), QString::number(*valeur, 'g', 17), code, n}.join(QChar(0x1F)).toUtf8();
    e->ecrire = [f = paiement_, id, caisseId, userId, code, n, valeur](const QString& jeton) {
        return f(id, caisseId, userId, code, n, *valeur, jeton);
    };
    // A plain false, without an exception, is a failure as well.
    e->enregistre = [](bool ok) { return ok; };
    e->verrouiller = [d](bool v) { d->verrouiller(v); };
    // The mode is captured by value because the combo box goes away with the dialog.
    e->reussite = [this, d, code](bool) {
        d->accept();
        paiementEnregistre(code);
    };
    e->echec = [this](const QString& message) {
        const QString texte =
            message.isEmpty() ? QStringLiteral("Erreur lors du paiement (montant invalide ?)") : message;
        SnackBar::afficher(this, texte, SnackBar::Type::erreur);
    };
    e->titreIssueInconnue = QStringLiteral("Paiement peut-être enregistré");
    e->abandon = [d] { d->reject(); };
    lancerEcriture<bool>(d, s.tentative, e);
}

// Called once the payment is recorded, so nothing here may be taken for a failed payment.
void AvoirsScreen::paiementEnregistre(const QString& mode)
{
    if (mode == QLatin1String("especes")) {
        // Fallback: not waited for; a drawer that does not open changes nothing here.
        std::shared_ptr<TiroirVente> tiroir = tiroir_;
        // The task holds its own share of the drawer object, which therefore survives the screen
        // being closed before the drawer answers.
        lancerTache(
            this, [tiroir] { return tiroir->ouvrirTiroir(); }, [](const std::optional<QString>&) {},
            [](const QString&) {});
    }
    SnackBar::afficher(this, QStringLiteral("Paiement enregistré"), SnackBar::Type::succes);
    charger();
}

void AvoirsScreen::declasserAvoir(const Avoir& avoir)
{
    // The role is read again at this moment, whereas the delegate's flag dates from the last
    // majVue(). Other users get no form and no message.
    if (!administrateur()) return;
    QDialog* d = nouveauDialogue(this, "dialogueDeclasserAvoir", QStringLiteral("Déclasser l'avoir — ") + avoir.client_nom);
    auto* colonne = static_cast<QVBoxLayout*>(d->layout());
    auto* texte = new QLabel(QStringLiteral("Cet avoir sortira définitivement de la liste des avoirs en attente et "
                                            "basculera dans \"Avoirs déclassés\". Action irréversible."),
                             d);
    texte->setWordWrap(true);
    colonne->addWidget(texte);
    colonne->addWidget(new QLabel(QStringLiteral("Motif *"), d));
    QPlainTextEdit* motif = champNotes(d, "motif");
    colonne->addWidget(motif);
    boutonsDialogue(d, QStringLiteral("Déclasser"), "declasser", [d, motif] {
        // The reason is required: with blanks alone the form stays open.
        if (!motif->toPlainText().trimmed().isEmpty()) d->accept();
    });
    d->setMinimumWidth(std::min(400, std::max(260, window()->width() - 48)));
    // The dialog is deleted later, from the event loop, so the reason can still be read here. It
    // has to be copied before the task starts.
    connect(d, &QDialog::finished, this, [this, avoir, motif](int r) {
        if (r != QDialog::Accepted) return;
        AvoirsService service = service_;
        const SessionAuth acteur = services_.auth.session();
        const QString agent = services_.auth.userNomComplet();
        const QString m = motif->toPlainText().trimmed();
        const int id = avoir.id;
        // Serves both a false result and an exception, whose own message is not shown. The form is
        // already closed, so trying again starts from the row.
        const auto echec = [this] {
            SnackBar::afficher(this, QStringLiteral("Erreur lors du déclassement"), SnackBar::Type::erreur);
        };
        // `[=]` copies the service, the session and the texts into the task, which then needs
        // neither the screen nor the form.
        lancerTache(
            this, [=]() mutable { return service.declasserAvoir(acteur, id, agent, acteur.userId, m); },
            [this, echec](bool ok) {
                if (!ok) return echec();
                SnackBar::afficher(this, QStringLiteral("Avoir déclassé"), SnackBar::Type::succes);
                charger();
            },
            [echec](const QString&) { echec(); });
    });
    d->open();
    motif->setFocus();
}
