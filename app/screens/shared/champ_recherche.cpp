/*
 * Gathers typing pauses, Enter and an emptied field into emettre, which announces a search only
 * when the trimmed text differs from the last one announced.
 */
#include "screens/shared/champ_recherche.h"

#include <QTimer>

ChampRecherche::ChampRecherche(QWidget* parent, int delaiMs) : QLineEdit(parent), minuterie_(new QTimer(this))
{
    setPlaceholderText(QStringLiteral("Rechercher…"));
    setClearButtonEnabled(true);
    minuterie_->setSingleShot(true);
    minuterie_->setInterval(delaiMs);
    connect(this, &QLineEdit::textEdited, minuterie_, qOverload<>(&QTimer::start));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty()) emettre(); // the clear button
    });
    connect(minuterie_, &QTimer::timeout, this, &ChampRecherche::emettre);
    connect(this, &QLineEdit::returnPressed, this, &ChampRecherche::emettre);
}

void ChampRecherche::emettre()
{
    // Enter or a cleared field ends the pending wait.
    minuterie_->stop();
    const QString texte = text().trimmed();
    // After "ab", typing "ab " trims to the same text and emits nothing.
    if (texte == dernier_) return;
    dernier_ = texte;
    Q_EMIT rechercheDemandee(texte);
}
