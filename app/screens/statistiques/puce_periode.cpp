/*
 * A checkable-looking chip that fades between a free and a chosen look. setChoisie picks the
 * target and either jumps to it or starts the animation, whose steps call _peindre; that rebuilds
 * the style sheet and records the position reached, from which the next fade starts.
 */
#include "screens/statistiques/puce_periode.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Mixes channel by channel, alpha included: 200 towards 100 at 0.25 gives 175. Clamping t keeps
// each result between the two given values.
QColor melange(const QColor& de, const QColor& vers, qreal t)
{
    const auto canal = [t](int a, int b) { return int(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0))); };
    return QColor(canal(de.red(), vers.red()), canal(de.green(), vers.green()), canal(de.blue(), vers.blue()),
                  canal(de.alpha(), vers.alpha()));
}

} // namespace

PucePeriode::PucePeriode(const QString& texte, QWidget* parent)
    : QPushButton(texte, parent), fondu_(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    fondu_->setObjectName(QStringLiteral("fonduPuce"));
    connect(fondu_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _peindre(v.toReal()); });
    _peindre(0);
}

void PucePeriode::setChoisie(bool choisie)
{
    const qreal cible = choisie ? 1 : 0;
    if (choisie == choisie_) {
        // An unchanged choice still repaints, picking up the current theme's colours; a running
        // fade is left alone, as painting the target would make it jump.
        if (fondu_->state() != QAbstractAnimation::Running) _peindre(cible);
        return;
    }
    choisie_ = choisie;
    fondu_->stop();
    if (!isVisible()) {
        _peindre(cible);
        return;
    }
    // From where a fade under way stands, in its share of the time.
    fondu_->setDuration(std::max(1, int(std::lround(dureeMs * std::abs(cible - choix_)))));
    // Turned back at 0.25, a chip has a quarter of the way to go and gets a quarter of dureeMs, so
    // its speed stays the same.
    fondu_->setStartValue(choix_);
    fondu_->setEndValue(cible);
    fondu_->start();
}

void PucePeriode::_peindre(qreal choix)
{
    choix_ = choix;
    const AppTheme& theme = AppTheme::courant();
    // The chosen chip in the brand's fill.
    const QColor bleu = roleCouleur(theme, RoleCouleur::marque).plein;
    const QColor encreLibre = theme.sombre ? theme.texte : bleu;
    fond_ = AppTheme::alpha(bleu, int(std::lround(255 * choix)));
    encre_ = melange(encreLibre, theme.texteSurPlein(bleu), choix);
    bordure_ = melange(theme.bordure, bleu, choix);
    QString feuille = QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; "
                                     "padding: 5px 14px; }")
                          .arg(AppTheme::rgba(fond_, fond_.alphaF()), encre_.name(), bordure_.name());
    // Only a fully free chip reacts to hovering.
    if (choix <= 0) feuille += QStringLiteral("QPushButton:hover { border-color: %1; }").arg(encreLibre.name());
    setStyleSheet(feuille);
}
