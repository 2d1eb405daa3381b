/*
 * Builds the inventory tab in one go from the list it is given: the entries are split into open
 * and closed ones, a header row offers the history and the creation, and the open ones become a
 * scrolling pile of cards or give way to an empty notice. After construction only the width
 * changes the display: resizeEvent passes it to _appliquerLargeur, which picks short or long
 * button texts and tells the cards. The caller's actions are kept in actions_, used by the
 * creation buttons and handed on to the cards and the history sheet.
 */
#include "screens/stock/onglets/inventaires_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/stock/onglets/cartes_inventaire.h"
#include "screens/stock/onglets/feuilles_inventaire.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

InventairesTab::InventairesTab(const QList<StockInventaire>& inventaires, bool magasinActif, ActionsInventaire actions,
                               QWidget* parent)
    : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("ongletInventaires"));
    // An entry lands in exactly one list and keeps its relative order: A open, B closed, C open
    // gives A, C in enCours_ and B in clotures_.
    for (const EntreeInventaire& e : entrees_inventaire::entrees(inventaires))
        (e.enCours() ? enCours_ : clotures_).append(e);

    auto* externe = new QHBoxLayout(this);
    externe->setContentsMargins(12, 12, 12, 12);
    auto* centre = new QWidget;
    centre->setMaximumWidth(640);
    externe->addWidget(centre);
    auto* racine = new QVBoxLayout(centre);
    racine->setContentsMargins(0, 0, 0, 0);

    auto* entete = new QHBoxLayout;
    titre_ = new QLabel(QStringLiteral("%1 en cours").arg(enCours_.size()));
    titre_->setObjectName(QStringLiteral("titreInventaires"));
    QFont f = titre_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    titre_->setFont(f);
    entete->addWidget(titre_);
    // Without closed entries the button is not made and historique_ stays null, which is why
    // _appliquerLargeur tests it. Its text is set there too, as it depends on the width.
    if (!clotures_.isEmpty()) {
        historique_ = new QPushButton;
        historique_->setObjectName(QStringLiteral("boutonHistorique"));
        historique_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; border-radius: 4px;"
                                                  " padding: 5px 10px; }")
                                       .arg(AppTheme::courant().primaireTexte.name()));
        connect(historique_, &QPushButton::clicked, this, &InventairesTab::voirHistorique);
        entete->addWidget(historique_);
    }
    entete->addStretch();
    // The badge and the creation button exclude each other, so exactly one of badge_ and nouvel_
    // is set after this.
    if (entrees_inventaire::creationBloquee(inventaires, magasinActif)) {
        badge_ = new QLabel(QStringLiteral("Inventaire en cours"));
        badge_->setObjectName(QStringLiteral("badgeInventaireEnCours"));
        badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 10px;"
                                             " font-weight: 600; }")
                                  .arg(roleCouleur(RoleCouleur::attention).pale.name(), roleCouleur(RoleCouleur::attention).texte.name()));
        entete->addWidget(badge_);
    } else {
        nouvel_ = new QPushButton;
        nouvel_->setObjectName(QStringLiteral("boutonNouvelInventaire"));
        nouvel_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                                              " padding: 6px 12px; }")
                                   .arg(roleCouleur(RoleCouleur::marque).plein.name(), roleCouleur(RoleCouleur::marque).surPlein.name()));
        connect(nouvel_, &QPushButton::clicked, this, [this] {
            // The action may be left empty by the caller, and calling an empty std::function
            // throws.
            if (actions_.creer) actions_.creer();
        });
        entete->addWidget(nouvel_);
    }
    racine->addLayout(entete);

    if (!enCours_.isEmpty()) {
        auto* zone = new QScrollArea;
        zone->setWidgetResizable(true);
        zone->setFrameShape(QFrame::NoFrame);
        auto* liste = new QWidget;
        auto* pile = new QVBoxLayout(liste);
        pile->setContentsMargins(0, 6, 0, 0);
        pile->setSpacing(6);
        for (const EntreeInventaire& e : enCours_) {
            auto* carte = new CarteInventaire(e, actions_);
            // cartes_ only refers to the cards; they belong to the widget tree through the layout
            // of liste and are kept here for the width updates.
            cartes_.append(carte);
            pile->addWidget(carte);
        }
        // Takes up the free height, so that a few cards stay at the top at their own size.
        pile->addStretch();
        zone->setWidget(liste);
        racine->addWidget(zone, 1);
    } else {
        // This stretch and the one after the button share the free height, which centres the
        // notice vertically.
        racine->addStretch();
        auto* icone = new QLabel(QStringLiteral("☑"));
        icone->setAlignment(Qt::AlignCenter);
        QFont fi = icone->font();
        fi.setPointSizeF(fi.pointSizeF() * 3);
        icone->setFont(fi);
        icone->setStyleSheet(QStringLiteral("color: ") + AppTheme::courant().texteSecondaire.name() + QStringLiteral(";"));
        racine->addWidget(icone);
        // The shorter text says there is nothing at all; the other is for a shop that has closed
        // entries to look at in the history.
        vide_ = new QLabel(clotures_.isEmpty() ? QStringLiteral("Aucun inventaire") : QStringLiteral("Aucun inventaire en cours"));
        vide_->setObjectName(QStringLiteral("texteVideInventaires"));
        vide_->setAlignment(Qt::AlignCenter);
        racine->addWidget(vide_);
        auto* creer = new QPushButton(QStringLiteral("Créer un inventaire"));
        creer->setObjectName(QStringLiteral("boutonCreerInventaire"));
        creer->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                                            " padding: 8px 16px; }")
                                 .arg(roleCouleur(RoleCouleur::marque).plein.name(), roleCouleur(RoleCouleur::marque).surPlein.name()));
        connect(creer, &QPushButton::clicked, this, [this] {
            if (actions_.creer) actions_.creer();
        });
        racine->addWidget(creer, 0, Qt::AlignHCenter);
        racine->addStretch();
    }
    // The header buttons were made without text, so this first call must come after they and the
    // cards exist.
    _appliquerLargeur(width());
}

void InventairesTab::voirHistorique() { feuilles_inventaire::voirHistorique(this, clotures_, actions_); }

void InventairesTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    _appliquerLargeur(evenement->size().width());
}

void InventairesTab::_appliquerLargeur(int largeur)
{
    // The limit itself counts as wide: with 7 closed entries, 419 px shows "7" and 420 px shows
    // "Historique (7)".
    etroit_ = largeur < 420;
    if (historique_)
        historique_->setText(etroit_ ? QString::number(clotures_.size())
                                     : QStringLiteral("Historique (%1)").arg(clotures_.size()));
    if (nouvel_) {
        nouvel_->setText(etroit_ ? QStringLiteral("+") : QStringLiteral("Nouvel inventaire"));
        // Set at both widths, so that the bare "+" still says what it does.
        nouvel_->setToolTip(QStringLiteral("Nouvel inventaire"));
    }
    for (CarteInventaire* c : cartes_) c->setEtroit(etroit_);
}
