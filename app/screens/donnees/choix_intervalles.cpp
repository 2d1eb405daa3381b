/*
 * Shows one checkable chip per interval and reports a tap by its key. A tap never moves the mark
 * by itself: it emits the key, and the mark moves once the owner calls setCourant. The static list
 * gives the chips their order, label and key.
 */
#include "screens/donnees/choix_intervalles.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/suivi_theme.h"

#include <QPushButton>

const QList<ChoixIntervalles::Intervalle>& ChoixIntervalles::intervalles()
{
    // The position in this list is also the position in puces_, which setCourant relies on to
    // match a chip with its key.
    static const QList<Intervalle> liste{
        {"5 min", "5min"},         {"10 min", "10min"},     {"15 min", "quart_heure"},   {"30 min", "demi_heure"},
        {"1 heure", "horaire"},    {"3 heures", "3h"},      {"6 heures", "6h"},          {"12 heures", "12h"},
        {"Quotidien", "quotidien"}, {"Hebdomadaire", "hebdomadaire"}, {"Désactivé", "desactive"},
    };
    return liste;
}

ChoixIntervalles::ChoixIntervalles(QWidget* parent) : QWidget(parent)
{
    auto* flux = new DispositionFlux(this, 8, 8);
    flux->setContentsMargins(0, 0, 0, 0);
    for (const Intervalle& i : intervalles()) {
        auto* puce = new QPushButton(QString::fromUtf8(i.libelle), this);
        const QString cle = QString::fromLatin1(i.cle);
        puce->setObjectName(QStringLiteral("intervalle_") + cle);
        puce->setCheckable(true);
        puce->setCursor(Qt::PointingHandCursor);
        suivreTheme(puce, [puce](const AppTheme& t) {
            puce->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; "
                                               "background: transparent; color: %2; }"
                                               "QPushButton:checked { background: %3; border-color: %3; color: palette(highlighted-text); }")
                                    .arg(t.bordure.name(), t.texte.name(), t.primaire.name()));
        });
        connect(puce, &QPushButton::clicked, this, [this, puce, cle] {
            // A checkable button has already toggled when clicked arrives, so its mark is put back
            // first. With "5min" current, a tap on "1 heure" unchecks that chip again and emits
            // "horaire".
            puce->setChecked(cle == courant_); // the service's answer decides
            Q_EMIT choisi(cle);
        });
        flux->addWidget(puce);
        puces_ << puce;
    }
}

void ChoixIntervalles::setCourant(const QString& cle)
{
    courant_ = cle;
    // setChecked does not emit clicked, so marking the chips here never sends choisi.
    for (int i = 0; i < puces_.size(); ++i) puces_.at(i)->setChecked(QString::fromLatin1(intervalles().at(i).cle) == cle);
}
