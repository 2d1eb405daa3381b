/*
 * Builds a read-only page in one pass, inside the constructor: `etats()` turns the supplier list
 * into a total and the debts to show, and the widgets are filled from that result. The summary
 * card comes first, then a framed panel holding either a "no debt" notice or a scrolling list with
 * one row per debt. No member keeps the figures or the labels, so changed balances need a new
 * instance. Colours are set in callbacks that receive an `AppTheme`, apart from the layout code.
 */
#include "screens/fournisseur/onglets/etats_fournisseur_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/suivi_theme.h"
#include "core/utils/formatters.h"
#include "screens/fournisseur/compte_fournisseur_regles.h"
#include "screens/fournisseur/onglets/style_suivi.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/texte_brut.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace CompteFournisseurRegles;

EtatsFournisseurTab::EtatsFournisseurTab(const QList<Fournisseur>& fournisseurs, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("etatsFournisseurTab"));
    // `e` lives only as long as the constructor. The theme callbacks below therefore capture
    // widget pointers or nothing, and must not capture `e` or a debt taken from it.
    const Etats e = etats(fournisseurs);
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(16, 16, 16, 16);
    colonne->setSpacing(12);

    auto* carte = new QFrame(this);
    // The style sheet below finds the card by this name, and the count's box by `boiteDettes`.
    // Renaming either one without its selector loses the colours.
    carte->setObjectName(QStringLiteral("carteTotalDette"));
    // The brand's fill with its text; the count's box a shade lighter, where that text still reads.
    suivreTheme(carte, [carte](const AppTheme& t) {
        const TeinteRole& r = roleCouleur(t, RoleCouleur::marque);
        carte->setStyleSheet(QStringLiteral("#carteTotalDette { border-radius: 12px; background: %1; } #carteTotalDette QLabel { color: %2; }"
                                            " #boiteDettes { background: %3; border-radius: 8px; }")
                                 .arg(r.plein.name(), r.surPlein.name(), AppTheme::rgba(r.surPlein, 0.12)));
    });
    auto* ligneCarte = new QHBoxLayout(carte);
    ligneCarte->setContentsMargins(20, 16, 20, 16);
    auto* textes = new QVBoxLayout;
    textes->addWidget(new QLabel(QStringLiteral("Total Dette Fournisseurs"), carte));
    auto* total = new QLabel(Formatters::montant(e.total), carte);
    total->setObjectName(QStringLiteral("totalDette"));
    QFont grand = total->font();
    grand.setPointSize(20);
    grand.setBold(true);
    total->setFont(grand);
    textes->addWidget(total);
    // The stretch of 1 gives the texts all the spare width, which pushes the count's box to the
    // right edge.
    ligneCarte->addLayout(textes, 1);
    auto* boite = new QFrame(carte);
    boite->setObjectName(QStringLiteral("boiteDettes"));
    auto* colBoite = new QVBoxLayout(boite);
    auto* nombre = new QLabel(QString::number(e.dettes.size()), boite);
    nombre->setObjectName(QStringLiteral("nombreDettes"));
    nombre->setAlignment(Qt::AlignCenter);
    QFont gras = nombre->font();
    gras.setBold(true);
    gras.setPointSize(14);
    nombre->setFont(gras);
    colBoite->addWidget(nombre);
    colBoite->addWidget(new QLabel(QStringLiteral("Dettes actives"), boite));
    ligneCarte->addWidget(boite);
    colonne->addWidget(carte);

    auto* titre = new QLabel(QStringLiteral("Balance Fournisseurs (Dettes par ordre décroissant)"), this);
    QFont f = titre->font();
    f.setBold(true);
    titre->setFont(f);
    colonne->addWidget(titre);

    auto* panneau = new QFrame(this);
    panneau->setObjectName(QStringLiteral("panneauDettes"));
    // The `#panneauDettes` selector confines the border to this frame. A bare declaration would
    // cascade to the child widgets and draw a box around each of them.
    styleSuivi(panneau, [](const AppTheme& t) {
        return QStringLiteral("#panneauDettes { border: 1px solid %1; border-radius: 10px; }").arg(t.bordure.name());
    });
    auto* colPanneau = new QVBoxLayout(panneau);
    colonne->addWidget(panneau, 1);
    // With no debt, the notice is centred between two stretches and the constructor stops there.
    // The code after this block can count on at least one debt.
    if (e.dettes.isEmpty()) {
        colPanneau->addStretch();
        auto* coche = new QLabel(panneau);
        coche->setObjectName(QStringLiteral("iconeAucuneDette"));
        coche->setFixedSize(40, 40);
        suivreTheme(coche, [coche](const AppTheme& t) { coche->setPixmap(pixmapGlypheNav(GlypheNav::coche, 40, t.succes)); });
        colPanneau->addWidget(coche, 0, Qt::AlignHCenter);
        auto* aucune = new QLabel(QStringLiteral("Aucune dette fournisseur en cours"), panneau);
        aucune->setObjectName(QStringLiteral("aucuneDette"));
        aucune->setAlignment(Qt::AlignCenter);
        colPanneau->addWidget(aucune);
        colPanneau->addStretch();
        return;
    }
    auto* defile = new QScrollArea(panneau);
    defile->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the bars stretch with the page and only
    // the height scrolls in normal use.
    defile->setWidgetResizable(true);
    auto* contenu = new QWidget(defile);
    auto* lignes = new QVBoxLayout(contenu);
    lignes->setSpacing(0);
    for (int i = 0; i < e.dettes.size(); ++i) {
        const Dette& d = e.dettes.at(i);
        // The rule goes before each row but the first: three debts get two rules, with none above
        // the list or below it.
        if (i > 0) {
            auto* trait = new QFrame(contenu);
            trait->setFrameShape(QFrame::HLine);
            styleSuivi(trait, [](const AppTheme& t) { return QStringLiteral("color: %1; margin-left: 60px;").arg(t.bordure.name()); });
            lignes->addWidget(trait);
        }
        auto* ligne = new QWidget(contenu);
        ligne->setObjectName(QStringLiteral("detteFournisseur"));
        auto* h = new QHBoxLayout(ligne);
        auto* badge = libelleBrut(new QLabel(initiale(d.fournisseur.nom), ligne));
        // The radius of 18px in the style below is half of this side, which makes the badge a
        // circle. Change both together.
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        styleSuivi(badge, [](const AppTheme& t) {
            return QStringLiteral("border-radius: 18px; background: %1; color: %2; font-weight: bold;")
                .arg(t.fondErreur.name(), t.erreur.name());
        });
        h->addWidget(badge);
        auto* milieu = new QVBoxLayout;
        auto* nom = libelleBrut(new QLabel(d.fournisseur.nom, ligne));
        nom->setObjectName(QStringLiteral("nomDette"));
        milieu->addWidget(nom);
        auto* barre = new QProgressBar(ligne);
        barre->setTextVisible(false);
        barre->setFixedHeight(4);
        barre->setRange(0, 1000);
        // The range of 1000 gives the bar steps of a tenth of a percent: a share of 0.2567 becomes
        // 256.7, cut to 256. `QProgressBar` ignores a value outside its range, so without the
        // clamp a share above 1 would leave the bar unfilled instead of full.
        barre->setValue(int(std::clamp(d.part, 0.0, 1.0) * 1000));
        styleSuivi(barre, [](const AppTheme& t) {
            return QStringLiteral("QProgressBar { border: none; background: %1; } QProgressBar::chunk { background: %2; }")
                .arg(t.bordure.name(), t.erreur.name());
        });
        milieu->addWidget(barre);
        h->addLayout(milieu, 1);
        auto* droite = new QVBoxLayout;
        auto* montant = new QLabel(Formatters::solde(d.fournisseur.solde_credit), ligne);
        styleSuivi(montant, [](const AppTheme& t) { return QStringLiteral("color: %1; font-weight: bold;").arg(t.erreur.name()); });
        montant->setAlignment(Qt::AlignRight);
        // The text receives the share as computed, without the clamp applied to the bar.
        auto* part = new QLabel(pourcentage(d.part), ligne);
        part->setObjectName(QStringLiteral("partDette"));
        part->setAlignment(Qt::AlignRight);
        droite->addWidget(montant);
        droite->addWidget(part);
        h->addLayout(droite);
        lignes->addWidget(ligne);
    }
    // Takes up the height left over, so that a few rows stay packed at the top instead of
    // spreading out.
    lignes->addStretch();
    // Done once the layout is in place, as `QScrollArea` requires; the scroll area then owns the
    // content.
    defile->setWidget(contenu);
    colPanneau->addWidget(defile);
}
