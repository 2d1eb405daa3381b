/*
 * Builds one ready-made row for the data set aside by the last restore. Texts and layout are set
 * once, while everything that takes a colour is set in the function given to suivreTheme. The
 * restore button is returned unconnected inside the row, to be found by its object name.
 */
#include "screens/donnees/onglets/ligne_donnees_avant.h"

#include "screens/donnees/onglets/onglet_restauration.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

QFrame* ligneDonneesAvant(const QDateTime& remplacees, QWidget* parent)
{
    auto* ligne = new QFrame(parent);
    ligne->setObjectName(QStringLiteral("ligneDonneesAvant"));
    // Without this a child frame does not paint its background, and the Window colour set in the
    // palette below would not show.
    ligne->setAutoFillBackground(true);
    auto* h = new QHBoxLayout(ligne);
    h->setContentsMargins(8, 6, 8, 6);
    h->addSpacing(8);
    auto* icone = new QLabel(ligne);
    h->addWidget(icone);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto* libelle = libelleBrut(new QLabel(OngletRestauration::libelleDonneesAvant(remplacees), ligne));
    libelle->setObjectName(QStringLiteral("libelleDonneesAvant"));
    QFont gras = libelle->font();
    gras.setBold(true);
    libelle->setFont(gras);
    textes->addWidget(libelle);
    auto* details = libelleBrut(
        new QLabel(QStringLiteral("Les données que la dernière restauration a remplacées, gardées sur le serveur"), ligne));
    details->setProperty("role", "secondaire");
    details->setWordWrap(true);
    textes->addWidget(details);
    h->addLayout(textes, 1);
    auto* bouton = new QToolButton(ligne);
    bouton->setObjectName(QStringLiteral("restaurer"));
    bouton->setAutoRaise(true);
    bouton->setToolTip(QStringLiteral("Revenir à ces données"));
    h->addWidget(bouton);
    // The captured pointers stay valid as long as the row does, because the icon and the button
    // are its children. The glyphs are drawn again from the theme received, since a pixmap cannot
    // change colour by itself.
    suivreTheme(ligne, [ligne, icone, bouton](const AppTheme& t) {
        QPalette p = ligne->palette();
        p.setColor(QPalette::Window, t.surface);
        ligne->setPalette(p);
        icone->setPixmap(pixmapGlyphe(Glyphe::historique, 22, t.primaire));
        bouton->setIcon(iconeGlypheNav(GlypheNav::actualiser, t.primaire));
    });
    return ligne;
}
