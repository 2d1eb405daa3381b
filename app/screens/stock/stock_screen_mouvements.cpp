// The stock screen's commands that move stock: the warehouse-to-shop transfer, the defective
// withdrawal of several products and the quick withdrawal of one product from the shop.
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/issue_ecriture.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/stock/paniers_stock.h"
#include "screens/stock/retrait_defectueux_screen.h"
#include "screens/stock/stock_screen.h"
#include "screens/stock/transfert_magasin_screen.h"
#include "services/base/auth_service.h"
#include "services/base/services_application.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"


#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The quick withdrawal form: one product out of the shop stock with a quantity and a motif.
// `enregistrer` gets the entries and their operation token (the same while they are
// unchanged) and calls `fin` with the outcome once the save is over: the form closes once it
// is recorded, is ready again after a failure, and after a lost answer keeps its entries
// locked and offers only a retry with the same token or giving up.
class FormMouvement : public QDialog {
public:
    // The caller hands one of these to `fin` when the save is over. Until then the attempt stays
    // in progress and soumettre() returns at once, so a save that never reports back leaves the
    // form locked.
    enum class Issue { enregistree, echec, inconnue };
    using Enregistrer = std::function<void(const QString& jeton, double quantite, const QString& motif,
                                           std::function<void(Issue)> fin)>;

    // `produit` is read only while the widgets are built; the form keeps no copy, and the
    // product's id is known to `enregistrer` alone.
    FormMouvement(const StockProduit& produit, Enregistrer enregistrer, QWidget* parent)
        : QDialog(parent), enregistrer_(std::move(enregistrer))
    {
        setObjectName(QStringLiteral("formMouvement"));
        // The form can be gone before a save ends, which is why the callbacks below reach it
        // through a QPointer.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Retrait produit défectueux"));
        setFixedWidth(340 + 48);
        auto* v = new QVBoxLayout(this);
        auto* titre = new QLabel((QStringLiteral("<span style='color:") + roleCouleur(RoleCouleur::attention).texte.name() + QStringLiteral("'>⚠</span> Retrait produit défectueux")), this);
        titre->setProperty("role", QStringLiteral("titre"));
        v->addWidget(titre);
        auto* boite = new QFrame(this);
        boite->setProperty("carte", true);
        auto* h = new QHBoxLayout(boite);
        // The name is escaped because it is placed inside markup: without that, a name such as
        // "A<B" could be read as the start of a tag.
        auto* nom = new QLabel(QStringLiteral("<b>%1</b>").arg(produit.nom.toHtmlEscaped()), boite);
        nom->setTextFormat(Qt::RichText);
        nom->setWordWrap(true);
        h->addWidget(nom, 1);
        h->addWidget(libelleBrut(new QLabel(QStringLiteral("Stock : ") + Formatters::quantiteUneDecimale(produit.stock_actuel)
                                                + QLatin1Char(' ') + produit.unite,
                                            boite)));
        v->addWidget(boite);
        quantite_ = new QLineEdit(this);
        quantite_->setObjectName(QStringLiteral("champQuantite"));
        // With the unit "kg" the hint reads "Quantité (kg) *"; with no unit the brackets are left
        // out and it reads "Quantité *".
        quantite_->setPlaceholderText(QStringLiteral("Quantité")
                                      + (produit.unite.isEmpty() ? QString() : QStringLiteral(" (") + produit.unite + QLatin1Char(')'))
                                      + QStringLiteral(" *"));
        quantite_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        v->addWidget(quantite_);
        motif_ = new QPlainTextEdit(this);
        motif_->setObjectName(QStringLiteral("champMotif"));
        motif_->setPlaceholderText(QStringLiteral("Motif / raison *"));
        // Room for two lines of text plus 14 pixels: a line spacing of 16 gives 2 × 16 + 14 = 46.
        motif_->setFixedHeight(motif_->fontMetrics().lineSpacing() * 2 + 14);
        v->addWidget(motif_);
        const BoutonsFormulaire actions = boutonsFormulaire(this, {.nomAnnuler = QStringLiteral("boutonAnnuler"),
                                                                   .nomPrincipal = QStringLiteral("boutonEnregistrer"),
                                                                   .icone = std::nullopt,
                                                                   .parDefaut = true});
        // Push buttons in a dialog are auto-default in Qt, so Enter could trigger Annuler; this
        // takes it out of that choice.
        actions.annuler->setAutoDefault(false);
        connect(actions.annuler, &QPushButton::clicked, this, &QDialog::reject);
        enregistrer_Bouton_ = actions.enregistrer;
        enregistrer_Bouton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; padding: 6px 14px; }")
                                               .arg(roleCouleur(RoleCouleur::attention).plein.name(), roleCouleur(RoleCouleur::attention).surPlein.name()));
        // The ring is a child of the button but in no layout, so occupe() has to place it by hand.
        anneau_ = new AnneauProgression(16, roleCouleur(RoleCouleur::attention).surPlein, enregistrer_Bouton_);
        anneau_->hide();
        // The lambda drops the signal's bool argument, which would otherwise land in
        // grandeQuantiteConfirmee. A click therefore starts unconfirmed.
        connect(enregistrer_Bouton_, &QPushButton::clicked, this, [this] { soumettre(); });
        v->addLayout(actions.disposition);
    }

    // Read by the opener when the form is rejected, to tell a plain cancellation from a withdrawal
    // that may have been recorded.
    bool peutEtreEnregistre() const { return peutEtreEnregistre_; }

private:
    // Entered from the button, from the large-quantity question and from the retry after a lost
    // answer. Each entry reads the fields again and repeats the checks, then takes a token, locks
    // the form and hands the values over.
    void soumettre(bool grandeQuantiteConfirmee = false)
    {
        if (tentative_.etat() == TentativeEcriture::Etat::Enregistrement) return;
        const double q = lireQuantiteSaisie(quantite_->text());
        // Written as a negation so that NaN is turned away along with zero and negative numbers; a
        // bare `q <= 0` would let NaN through.
        if (!(q > 0)) return;
        const QString motif = motif_->toPlainText().trimmed();
        if (motif.isEmpty()) return;
        // A large quantity is confirmed before the first attempt; a retry sends what was sent.
        const BorneQuantite::Verdict verdict = BorneQuantite::juger(q);
        // Judged even when the quantity was confirmed: a confirmation never lets through a value
        // that does not fit the column.
        if (verdict == BorneQuantite::Verdict::horsColonne) {
            SnackBar::afficher(this, BorneQuantite::messageHorsColonne(), SnackBar::Type::erreur, 3000);
            return;
        }
        if (verdict == BorneQuantite::Verdict::aConfirmer && !grandeQuantiteConfirmee && !tentative_.saisieVerrouillee()) {
            demanderConfirmation(this, QStringLiteral("Grande quantité"), BorneQuantite::questionConfirmation(q),
                                 QStringLiteral("Enregistrer"), [this](bool oui) {
                                     if (oui) soumettre(true);
                                 });
            return;
        }
        // The quantity and motif identify what is being sent. Seventeen significant digits tell
        // any two doubles apart, so the smallest edit gives another text. For 2.5 and "cassé" the
        // result is `2.5|cassé`.
        const QString jeton = tentative_.commencer(QByteArray::number(q, 'g', 17) + '|' + motif.toUtf8());
        // Locked before the save is handed over, so that even a `fin` called immediately comes
        // after it and its unlocking is the last word.
        occupe(true);
        QPointer<FormMouvement> moi(this);
        enregistrer_(jeton, q, motif, [moi](Issue issue) {
            if (moi) moi->terminer(issue);
        });
    }

    // Takes the result back into the form. The attempt's state is updated before occupe(false),
    // because occupe() asks that state whether the entries must remain locked.
    void terminer(Issue issue)
    {
        if (issue == Issue::enregistree) {
            tentative_.reussir();
            accept();
            return;
        }
        if (issue == Issue::inconnue) tentative_.issueInconnue();
        else tentative_.echouer();
        occupe(false);
        // A known failure ends here with the fields open again. Only a lost answer goes on to the
        // question below.
        if (tentative_.etat() != TentativeEcriture::Etat::IssueInconnue) return;
        QPointer<FormMouvement> moi(this);
        // The retry needs no confirmation flag: the entries are locked, so soumettre() skips the
        // large-quantity question, rebuilds the same text and sends with the same token.
        proposerIssueInconnue(this, windowTitle(), ErreurBd::messageIssueInconnue(), [moi] {
            if (moi) moi->soumettre();
        }, [moi] {
            if (!moi) return;
            moi->tentative_.abandonner();
            // Set before reject(), since the `rejected` signal runs the opener's handler at once
            // and that handler reads the flag.
            moi->peutEtreEnregistre_ = true;
            moi->reject();
        });
    }

    // `oui` means that a save is running. The ring follows it alone, while the lock also covers an
    // unknown outcome: after a lost answer, occupe(false) hides the ring and restores the button's
    // text but leaves everything disabled.
    void occupe(bool oui)
    {
        // The entries stay as sent while the save runs and while its outcome is unknown.
        const bool verrou = oui || tentative_.saisieVerrouillee();
        quantite_->setEnabled(!verrou);
        motif_->setEnabled(!verrou);
        enregistrer_Bouton_->setEnabled(!verrou);
        enregistrer_Bouton_->setText(oui ? QString() : QStringLiteral("Enregistrer"));
        // Centred on each call, as the button has no final size when the constructor creates the
        // ring.
        anneau_->move((enregistrer_Bouton_->width() - anneau_->width()) / 2, (enregistrer_Bouton_->height() - anneau_->height()) / 2);
        anneau_->setVisible(oui);
    }

    Enregistrer enregistrer_;
    // Holds the attempt's state, which decides whether a new save may start and whether the
    // entries are locked.
    TentativeEcriture tentative_;
    bool peutEtreEnregistre_ = false; // given up after a lost answer
    QLineEdit* quantite_;
    QPlainTextEdit* motif_;
    QPushButton* enregistrer_Bouton_;
    QWidget* anneau_;
};

} // namespace

namespace {

// The stock screen reloads silently after a recorded move, and after one given up that may
// be recorded.
void rechargerApres(StockScreen* ecran, DialoguePanierStock* dialogue)
{
    QPointer<StockScreen> moi(ecran);
    // `finished` follows both acceptance and rejection, so one handler covers the two cases. The
    // dialog is the sender and still exists here; the screen is checked, and a hidden one is not
    // reloaded.
    QObject::connect(dialogue, &QDialog::finished, ecran, [moi, dialogue](int resultat) {
        if (moi && moi->isVisible() && (resultat == QDialog::Accepted || dialogue->peutEtreEnregistre()))
            moi->charger(true);
    });
}

} // namespace

void StockScreen::_ouvrirTransfert()
{
    // Read once at opening, so a retry from the same dialog is made under the same session.
    const SessionAuth session = _session();
    auto* dialogue = new TransfertMagasinScreen(
        produits_,
        [transfert = ecritures_.transfert, session](const QString& jeton, const QString& date,
                                                    const QList<StockService::LigneTransfert>& lignes) {
            // The dialog passes the token first and the service function takes it last; this
            // lambda only reorders the arguments.
            return transfert(session, date, lignes, jeton);
        },
        peremptionActivee_, this);
    // Connected before the dialog is shown, so that no closing can be missed.
    rechargerApres(this, dialogue);
    dialogue->ouvrir();
}

void StockScreen::_ouvrirRetrait()
{
    // As for the transfer, the session and the write function are copied into the callback, which
    // then does not depend on the screen.
    const SessionAuth session = _session();
    auto* dialogue = new RetraitDefectueuxScreen(
        produits_,
        [retrait = ecritures_.retrait, session](const QString& jeton, const QString& date,
                                                const QList<StockService::LigneRetrait>& lignes) {
            return retrait(session, date, lignes, jeton);
        },
        magasinActif_, this);
    rechargerApres(this, dialogue);
    dialogue->ouvrir();
}

void StockScreen::_showFormDefectueux(const StockProduit& produit)
{
    QPointer<StockScreen> moi(this);
    const int id = produit.id;
    auto enregistrer = [moi, id](const QString& jeton, double quantite, const QString& motif,
                                 std::function<void(FormMouvement::Issue)> fin) {
        // The form is a child of the screen, so when the screen is gone no form is left waiting
        // for `fin`.
        if (!moi) return;
        // The acting user is read when the form is saved.
        const SessionAuth session = moi->_session();
        lancerTache(
            moi.data(),
            [retrait = moi->ecritures_.retraitRapide, session, motif, id, quantite, jeton] {
                // Sorts a lost answer from a real one, which the callback below receives as
                // `issue.inconnue`.
                return essayerEcriture([&] { return retrait(session, motif, id, quantite, jeton); });
            },
            [moi, fin](const IssueEcriture<std::optional<double>>& issue) {
                // No message and no reload here: the form itself asks whether to retry or give up.
                if (issue.inconnue) {
                    fin(FormMouvement::Issue::inconnue);
                    return;
                }
                // The test is on the presence of a value, not on the value: an answer holding 0.0
                // still counts as recorded. The form hears the result even if the screen is
                // hidden, while the message and reload need a visible screen.
                fin(issue.reponse ? FormMouvement::Issue::enregistree : FormMouvement::Issue::echec);
                if (!moi->isVisible()) return;
                if (!issue.reponse) {
                    moi->_snack(QStringLiteral("Erreur"), true);
                    return;
                }
                moi->charger(true);
                moi->_snack(QStringLiteral("Retrait défectueux enregistré"));
            },
            [moi, fin](const QString&) {
                fin(FormMouvement::Issue::echec);
                if (moi->isVisible()) moi->_snack(QStringLiteral("Erreur"), true);
            });
    };
    auto* form = new FormMouvement(produit, std::move(enregistrer), this);
    // Given up after a lost answer: the withdrawal may be recorded.
    connect(form, &QDialog::rejected, this, [moi, form] {
        // A recorded withdrawal is reloaded by the task's callback above, so this handles only the
        // rejected form, and a plain cancellation reloads nothing.
        if (moi && moi->isVisible() && form->peutEtreEnregistre()) moi->charger(true);
    });
    form->open();
}
