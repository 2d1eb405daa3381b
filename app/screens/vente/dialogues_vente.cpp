#include "screens/vente/dialogues_vente.h"

#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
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


} // namespace


QDialog* dialogueNouvelAvoir(QWidget* parent, std::function<void(std::optional<SaisieNouvelAvoir>)> fini)
{
    auto* dialogue = new DialogueVoile(parent);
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
    montant->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* motif = new QLineEdit(boite);
    motif->setObjectName(QStringLiteral("champAvoirMotif"));
    auto* notes = new QPlainTextEdit(boite);
    notes->setObjectName(QStringLiteral("champAvoirNotes"));
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 14);
    formulaire->addRow(QStringLiteral("Client"), client);
    formulaire->addRow(QStringLiteral("Montant"), montant);
    formulaire->addRow(QStringLiteral("Motif (optionnel)"), motif);
    formulaire->addRow(QStringLiteral("Notes (optionnel)"), notes);
    colonne->addLayout(formulaire);
    auto* rangee = new QHBoxLayout;
    rangee->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), boite);
    auto* creer = new QPushButton(QStringLiteral("Créer"), boite);
    creer->setObjectName(QStringLiteral("boutonCreerAvoir"));
    creer->setDefault(true);
    rangee->addWidget(annuler);
    rangee->addWidget(creer);
    colonne->addLayout(rangee);

    auto saisie = std::make_shared<std::optional<SaisieNouvelAvoir>>();
    QObject::connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    QObject::connect(creer, &QPushButton::clicked, dialogue, [=] {
        const MontantLu lu = lireMontant(montant->text());
        if (!lu.estNombre() || !(lu.valeur > 0)) return; // the dialog stays open
        *saisie = SaisieNouvelAvoir{client->text().trimmed(), lu.valeur, motif->text().trimmed(),
                                    notes->toPlainText().trimmed()};
        dialogue->accept();
    });
    QObject::connect(dialogue, &QDialog::finished, dialogue, [saisie, fini = std::move(fini)](int) {
        if (fini) fini(*saisie);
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
    rouet->setRange(0, 0);
    rouet->setTextVisible(false);
    rouet->setFixedSize(40, 6);
    h->addWidget(rouet);
    h->addWidget(new QLabel(QStringLiteral("Envoi de %1 au TPE…").arg(Formatters::montant(montant)), dialogue));
    dialogue->open();
    return dialogue;
}

