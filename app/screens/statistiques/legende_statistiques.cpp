/*
 * Builds a boxed glossary whose body shows or hides when its header line is clicked. The
 * constructor lays out the header, then a grid with one row per entry of the fixed term list, and
 * hands a colouring function to the theme follower. A click reaches the panel through an event
 * filter on the header, which flips the open flag and then applies it to the body and the chevron.
 * That flag is the one state shared by clicks and theme changes, so both draw the same chevron.
 */
#include "screens/statistiques/legende_statistiques.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/suivi_theme.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid and callers share one copy. Each pair holds the term, then its definition;
// the constructor turns list order into row order, so moving an entry here moves its row.
const QList<QPair<QString, QString>>& LegendeStatistiques::termes()
{
    static const QList<QPair<QString, QString>> liste = {
        {QStringLiteral("KPI"), QStringLiteral("Key Performance Indicator — indicateur clé de performance")},
        {QStringLiteral("CA"),
         QStringLiteral("Chiffre d'affaires — total des revenus générés (montant total facturé)")},
        {QStringLiteral("Encaissé"),
         QStringLiteral("Montant effectivement reçu et gardé (cash + mobile + virement + carte) : la monnaie rendue et "
                        "la part réglée par le solde du client n'en font pas partie")},
        {QStringLiteral("Crédit accordé"),
         QStringLiteral("Crédit accordé pendant la période (CA − Encaissé − solde client utilisé) — un flux, "
                        "pas forcément encore dû aujourd'hui")},
        {QStringLiteral("Créances actuelles"),
         QStringLiteral("Solde clients réellement dû à l'instant, tous confondus — indépendant de la période "
                        "sélectionnée")},
        {QStringLiteral("Panier moyen"), QStringLiteral("CA total divisé par le nombre de ventes")},
        {QStringLiteral("Net Encaissé"),
         QStringLiteral("Toutes méthodes de paiement confondues (espèces + mobile + carte) : Encaissé + Avoirs créés "
                        "+ Versement compte − Retours remboursés en espèces − Dépenses − Avoirs payés. Pour vérifier "
                        "le tiroir-caisse physique, utilisez l'écran Arrêt de caisse.")},
        {QStringLiteral("FCFA"), QStringLiteral("Franc CFA — devise utilisée pour tous les montants")},
        {QStringLiteral("Retours"),
         QStringLiteral("Montant total des produits retournés par les clients, remboursés en espèces ou crédités "
                        "sur leur compte")},
        {QStringLiteral("Avoirs créés"),
         QStringLiteral("Trop-perçu sur une vente ou création manuelle — argent réellement entré, transformé en "
                        "crédit client")},
        {QStringLiteral("Versement compte"),
         QStringLiteral("Trop-perçu crédité sur le compte d'un client PENDANT une vente — distinct de \"Vers. "
                        "Client\" (un remboursement dédié, pas lié à une vente)")},
        {QStringLiteral("Avoirs payés"),
         QStringLiteral("Montant réglé quand un client vient récupérer son avoir, tous modes de paiement "
                        "confondus")},
        {QStringLiteral("Bénéfice (approx.)"),
         QStringLiteral("CA − coût des produits vendus, au prix d'achat ACTUEL de chaque produit — une "
                        "approximation, pas un calcul exact si les prix d'achat ont changé depuis la vente")},
    };
    return liste;
}

// Widgets are made first, the theme function is registered once they all exist, and the state is
// applied last. The stretch under the box takes the spare height, so a closed panel stays at the
// top instead of being spread over the space.
LegendeStatistiques::LegendeStatistiques(QWidget* parent) : QWidget(parent)
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    auto* boite = new QFrame(this);
    boite->setObjectName(QStringLiteral("boiteGlossaire"));
    racine->addWidget(boite);
    racine->addStretch(1);
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(12, 10, 12, 10);
    colonne->setSpacing(8);

    entete_ = new QWidget(boite);
    entete_->setObjectName(QStringLiteral("enteteGlossaire"));
    entete_->setCursor(Qt::PointingHandCursor);
    // The header is a plain QWidget with no clicked signal, so the panel watches its events and
    // handles them in eventFilter.
    entete_->installEventFilter(this);
    auto* ligne = new QHBoxLayout(entete_);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(8);
    // The icon label gets its picture in the theme function below, because the glyph's colour is
    // drawn into the pixmap.
    auto* icone = new QLabel(entete_);
    auto* titre = new QLabel(QStringLiteral("Glossaire & abréviations"), entete_);
    titre->setTextFormat(Qt::PlainText);
    QFont policeTitre = titre->font();
    policeTitre.setPointSizeF(12);
    policeTitre.setWeight(QFont::Medium);
    titre->setFont(policeTitre);
    chevron_ = new QLabel(entete_);
    ligne->addWidget(icone);
    ligne->addWidget(titre);
    ligne->addStretch(1);
    ligne->addWidget(chevron_);
    colonne->addWidget(entete_);

    corps_ = new QWidget(boite);
    auto* colonneCorps = new QVBoxLayout(corps_);
    colonneCorps->setContentsMargins(0, 0, 0, 0);
    colonneCorps->setSpacing(8);
    auto* trait = new QFrame(corps_);
    trait->setFrameShape(QFrame::HLine);
    trait->setObjectName(QStringLiteral("traitGlossaire"));
    trait->setFixedHeight(1);
    colonneCorps->addWidget(trait);
    auto* grille = new QGridLayout;
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setHorizontalSpacing(8);
    grille->setVerticalSpacing(6);
    // The same 100 pixels as the fixed width of the term labels: long terms wrap inside their
    // column and the definitions all start at the same x, taking the remaining width.
    grille->setColumnMinimumWidth(0, 100);
    grille->setColumnStretch(1, 1);
    QList<QLabel*> termesLabels;
    QList<QLabel*> definitions;
    int rangee = 0;
    for (const auto& [terme, definition] : termes()) {
        auto* t = new QLabel(terme, corps_);
        t->setTextFormat(Qt::PlainText);
        t->setWordWrap(true);
        t->setFixedWidth(100);
        t->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* d = new QLabel(definition, corps_);
        d->setTextFormat(Qt::PlainText);
        d->setWordWrap(true);
        d->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // One font serves both labels, and the order matters: the definition takes it at size 11
        // before bold is set, then the term takes the bold version. Setting bold earlier would
        // make the definitions bold too.
        QFont f = t->font();
        f.setPointSizeF(11);
        d->setFont(f);
        f.setBold(true);
        t->setFont(f);
        grille->addWidget(t, rangee, 0, Qt::AlignTop);
        grille->addWidget(d, rangee, 1, Qt::AlignTop);
        termesLabels.append(t);
        definitions.append(d);
        ++rangee;
    }
    colonneCorps->addLayout(grille);
    colonne->addWidget(corps_);

    // The label lists are captured by value because they are locals of the constructor; the labels
    // they point to belong to corps_ and live as long as it does.
    suivreTheme(this, [this, boite, trait, icone, termesLabels, definitions](const AppTheme& t) {
        // The rule names the box by its object name because QLabel derives from QFrame: a bare
        // QFrame rule would also put the border and rounded corners on every label inside.
        boite->setStyleSheet(QStringLiteral("QFrame#boiteGlossaire { background: %1; border: 1px solid %2; "
                                            "border-radius: 10px; }")
                                 .arg(t.surface.name(), t.bordure.name()));
        trait->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(t.bordure.name()));
        icone->setPixmap(pixmapGlyphe(Glyphe::info, 16, t.texteSecondaire));
        // The dark blue of the terms stays readable on the dark surface in its lighter shade.
        const QColor couleurTerme = t.sombre ? t.primaire.lighter(140) : t.primaire;
        for (QLabel* l : termesLabels) l->setStyleSheet(QStringLiteral("color: %1;").arg(couleurTerme.name()));
        for (QLabel* l : definitions) l->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
        // A pixmap keeps the colour it was drawn with, so a theme change needs a new chevron,
        // picked from the current state so that an open panel keeps its upward one.
        chevron_->setPixmap(pixmapGlyphe(ouvert_ ? Glyphe::chevronHaut : Glyphe::chevronBas, 16, t.texteSecondaire));
    });
    // Needs corps_ and chevron_ to exist. With ouvert_ still false, this hides the body, which
    // would otherwise appear with the panel.
    appliquerEtat();
}

LegendeStatistiques::~LegendeStatistiques() = default;

void LegendeStatistiques::basculer()
{
    ouvert_ = !ouvert_;
    appliquerEtat();
}

// Brings the widgets in line with ouvert_ without changing it, so calling it again is harmless. A
// hidden body takes no room in the box's layout, which shrinks the box to its header.
void LegendeStatistiques::appliquerEtat()
{
    corps_->setVisible(ouvert_);
    chevron_->setPixmap(pixmapGlyphe(ouvert_ ? Glyphe::chevronHaut : Glyphe::chevronBas, 16,
                                     AppTheme::courant().texteSecondaire));
    // Exposes the state as a dynamic property, since the pixmap itself does not tell which chevron
    // is shown.
    chevron_->setProperty("ouvert", ouvert_);
}

bool LegendeStatistiques::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == entete_ && evenement->type() == QEvent::MouseButtonRelease) {
        auto* souris = static_cast<QMouseEvent*>(evenement);
        // The position is relative to the header, so a press that starts on it but is released
        // outside its rectangle does nothing. Other buttons are ignored as well.
        if (souris->button() == Qt::LeftButton && entete_->rect().contains(souris->position().toPoint())) {
            basculer();
            // Returning true ends the handling of this release; everything else goes on to the
            // base class and the header's normal processing.
            return true;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}
