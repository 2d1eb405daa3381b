/*
 * Builds a strip whose icon and text get their colours only in the callback given to suivreTheme,
 * so one place recolours both for a new theme.
 */
#include "screens/aide/barre_titre.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/suivi_theme.h"

#include <QHBoxLayout>
#include <QLabel>

QWidget* creerBarreTitre(GlypheNav glyphe, const QString& titre, QWidget* parent)
{
    auto* barre = new QWidget(parent);
    barre->setObjectName(QStringLiteral("barreTitre"));
    barre->setAttribute(Qt::WA_StyledBackground);
    auto* d = new QHBoxLayout(barre);
    d->setContentsMargins(16, 12, 16, 12);
    // This stretch and the one after the text share the spare width equally, which centres the
    // pair.
    d->addStretch();
    auto* icone = new QLabel(barre);
    auto* texte = new QLabel(titre, barre);
    texte->setObjectName(QStringLiteral("titreEcran"));
    suivreTheme(barre, [barre, icone, texte, glyphe](const AppTheme& t) {
        QColor fond = t.primaire;
        // The opacity depends on the theme: 0.25 on dark gives #40RRGGBB and 0.08 on light gives
        // #14RRGGBB, the alpha-first form that style sheets read.
        fond.setAlphaF(t.sombre ? 0.25 : 0.08);
        barre->setStyleSheet(QStringLiteral("#barreTitre { background: %1; }").arg(fond.name(QColor::HexArgb)));
        const QColor couleur = t.sombre ? t.texte : t.primaire;
        icone->setPixmap(pixmapGlypheNav(glyphe, 20, couleur));
        texte->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(couleur.name()));
    });
    d->addWidget(icone);
    d->addSpacing(8);
    d->addWidget(texte);
    d->addStretch();
    return barre;
}
