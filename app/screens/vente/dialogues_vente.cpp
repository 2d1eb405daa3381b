/*
 * Builds two window-modal dialogs for the sale screen and returns each one already open, without
 * waiting for an answer. The credit note form reads its fields when "Créer" is pressed, packs them
 * with a set of callbacks into an EcritureEcran and hands that to lancerEcriture; the callbacks
 * lock the form, close it and pass the result on. The terminal wait has no logic of its own and
 * stays until its caller closes it. Both dialogs delete themselves on closing, so a caller that
 * keeps the returned pointer must watch for its end.
 */
#include "screens/vente/dialogues_vente.h"

#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/vente/encaissement_vente.h"

#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// A veiled form that nothing closes while its write runs or its outcome is unknown.
class DialogueVoileEcriture : public DialogueVoile {
public:
    using DialogueVoile::DialogueVoile;
    // Set through the `verrouiller` callback of the running write, together with the enabled state
    // of the fields.
    bool verrouille = false;

    // Closing by refusal passes here, from "Annuler" as well as from the `echec` and `abandon`
    // callbacks. Those two therefore close the form only if it was unlocked first; accept() is not
    // held back by the lock.
    void reject() override
    {
        if (!verrouille) DialogueVoile::reject();
    }
};

} // namespace


QDialog* dialogueNouvelAvoir(
    QWidget* parent, std::function<std::optional<Avoir>(const SaisieNouvelAvoir&, const QString& jeton)> creer,
    std::function<void(const Avoir&)> cree, std::function<void(const QString&)> echec)
{
    auto* dialogue = new DialogueVoileEcriture(parent);
    dialogue->setObjectName(QStringLiteral("dialogueNouvelAvoir"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setWindowTitle(QStringLiteral("Nouvel avoir"));
    QFrame* boite = dialogue->boite();
    boite->setObjectName(QStringLiteral("boiteDialogue"));
    boite->setProperty("carte", true);
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    auto* titre = new QLabel(QStringLiteral("Nouvel avoir"), boite);
    QFont f = titre->font();
    f.setBold(true);
    titre->setFont(f);
    colonne->addWidget(titre);
    auto* formulaire = new QFormLayout;
    auto* client = new QLineEdit(boite);
    client->setObjectName(QStringLiteral("champAvoirClient"));
    client->setPlaceholderText(QStringLiteral("Ordinaire"));
    auto* montant = new QLineEdit(boite);
    montant->setObjectName(QStringLiteral("champAvoirMontant"));
    // Only a hint to on-screen keyboards: other text can still be entered, and is checked when
    // "Créer" is pressed.
    montant->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* motif = new QLineEdit(boite);
    motif->setObjectName(QStringLiteral("champAvoirMotif"));
    auto* notes = new QPlainTextEdit(boite);
    notes->setObjectName(QStringLiteral("champAvoirNotes"));
    // Two lines of text plus 14 px: a line spacing of 16 gives a height of 46.
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 14);
    formulaire->addRow(QStringLiteral("Client"), client);
    formulaire->addRow(QStringLiteral("Montant"), montant);
    formulaire->addRow(QStringLiteral("Motif (optionnel)"), motif);
    formulaire->addRow(QStringLiteral("Notes (optionnel)"), notes);
    colonne->addLayout(formulaire);
    auto* rangee = new QHBoxLayout;
    rangee->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), boite);
    auto* boutonCreer = new QPushButton(QStringLiteral("Créer"), boite);
    boutonCreer->setObjectName(QStringLiteral("boutonCreerAvoir"));
    // Enter in one of the single-line fields presses "Créer"; in the notes it adds a line.
    boutonCreer->setDefault(true);
    rangee->addWidget(annuler);
    rangee->addWidget(boutonCreer);
    colonne->addLayout(rangee);

    QObject::connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    // One token for the entry, kept while it is unchanged and after an unknown outcome.
    auto tentative = std::make_shared<TentativeEcriture>();
    // The lambda copies the widget pointers, the callbacks and the shared `tentative`, so
    // successive presses work on the same attempt. With `dialogue` as context, the connection ends
    // with the dialog.
    QObject::connect(boutonCreer, &QPushButton::clicked, dialogue, [=] {
        const MontantLu lu = lireMontant(montant->text());
        // Written as a negation so that NaN is turned away too, along with empty text, words, 0
        // and negative amounts.
        if (!lu.estNombre() || !(lu.valeur > 0)) return; // the dialog stays open
        const SaisieNouvelAvoir saisie{client->text().trimmed(), lu.valeur, motif->text().trimmed(),
                                       notes->toPlainText().trimmed()};
        auto e = std::make_shared<EcritureEcran<std::optional<Avoir>>>();
        // The separator U+001F keeps neighbouring fields apart: "ab" and "c" do not give the same
        // signature as "a" and "bc". Seventeen significant digits are enough to tell any two
        // different doubles apart.
        e->signature = QStringList{saisie.client, QString::number(saisie.montant, 'g', 17), saisie.motif, saisie.notes}
                           .join(QChar(0x1F))
                           .toUtf8();
        // Captures copies only and touches no widget, because it runs outside the GUI thread.
        e->ecrire = [creer, saisie](const QString& jeton) -> std::optional<Avoir> {
            return creer ? creer(saisie, jeton) : std::nullopt;
        };
        e->enregistre = [](const std::optional<Avoir>& avoir) { return avoir.has_value(); };
        e->verrouiller = [=](bool v) {
            dialogue->verrouille = v;
            for (QWidget* w : std::initializer_list<QWidget*>{client, montant, motif, notes, annuler, boutonCreer})
                w->setEnabled(!v);
        };
        // Closes before calling `cree`, so whatever that opens does not sit on top of this form.
        // Reading `*avoir` relies on `enregistre` having found a value.
        e->reussite = [dialogue, cree](const std::optional<Avoir>& avoir) {
            dialogue->accept();
            if (cree) cree(*avoir);
        };
        e->echec = [dialogue, echec](const QString& message) {
            dialogue->reject();
            if (echec) echec(message);
        };
        e->titreIssueInconnue = QStringLiteral("Avoir peut-être créé");
        e->abandon = [dialogue] { dialogue->reject(); };
        lancerEcriture<std::optional<Avoir>>(dialogue, tentative, e);
    });
    boite->setMinimumWidth(360);
    dialogue->open();
    return dialogue;
}

QDialog* dialogueAttenteTpe(QWidget* parent, double montant)
{
    auto* dialogue = new DialogueBloquant(parent);
    dialogue->setObjectName(QStringLiteral("dialogueAttenteTpe"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setWindowTitle(QStringLiteral("TPE"));
    auto* h = new QHBoxLayout(dialogue);
    auto* rouet = new QProgressBar(dialogue);
    // An empty range, 0 to 0, turns the bar into a busy indicator with no percentage.
    rouet->setRange(0, 0);
    rouet->setTextVisible(false);
    rouet->setFixedSize(40, 6);
    h->addWidget(rouet);
    h->addWidget(new QLabel(QStringLiteral("Envoi de %1 au TPE…").arg(Formatters::montant(montant)), dialogue));
    dialogue->open();
    return dialogue;
}

