/*
 * Shows a scrollable column of product cards, with the expiry date, the days left and the stock
 * for one or two places. The constructor puts up the banner, then either an "empty" label or a
 * scroll area that _construire fills with one _carte per product. A resize across the width
 * threshold throws the cards away and builds them again in the other shape. Two members tie this
 * together: large_ holds the current shape, and liste_ stays null when there are no products,
 * which makes _construire a no-op.
 */
#include "screens/stock/onglets/produits_perimes_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/texte_brut.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One place of a card: its label, the date with the days left, the quantity in stock.
QWidget* ligneEmplacement(const std::optional<QDateTime>& date, std::optional<int> jours, const QString& libelle,
                          const QString& unite, double quantite, QWidget* parent)
{
    const AppTheme& t = AppTheme::courant();
    auto* boite = new QWidget(parent);
    auto* v = new QVBoxLayout(boite);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto gris = [&](const QString& texte, bool petit) {
        auto* l = libelleBrut(new QLabel(texte, boite));
        l->setStyleSheet(QStringLiteral("color: %1;%2").arg(t.texteSecondaire.name(), petit ? QStringLiteral(" font-size: 11px;") : QString()));
        return l;
    };
    // Without a date or a day count the place shrinks to one grey line such as "Boutique : —", and
    // its stock quantity is not shown.
    if (!date || !jours) {
        v->addWidget(gris(libelle + QStringLiteral(" : —"), false));
        return boite;
    }
    v->addWidget(gris(libelle, true));
    // Zero days still counts as valid: 0 gives "(0j)" in the attention colour, while -1 gives
    // "(dépassé)" in the error colour.
    const bool depasse = *jours < 0;
    const QString couleur = depasse ? t.erreur.name() : roleCouleur(t, RoleCouleur::attention).texte.name();
    // The span markup makes QLabel switch to rich text by itself; what goes into it is a colour, a
    // formatted date and a number, never product text.
    auto* ligne = new QLabel(QStringLiteral("<span style='color:%1'>● <b>%2</b> %3</span>")
                                 .arg(couleur, Formatters::date(date->date()),
                                      depasse ? QStringLiteral("(dépassé)") : QStringLiteral("(%1j)").arg(*jours)),
                             boite);
    ligne->setObjectName(QStringLiteral("date_") + libelle);
    v->addWidget(ligne);
    auto* qte = gris(Formatters::quantite(quantite) + QLatin1Char(' ') + unite + QStringLiteral(" en stock"), false);
    qte->setObjectName(QStringLiteral("quantite_") + libelle);
    v->addWidget(qte);
    return boite;
}

} // namespace

ProduitsPerimesTab::ProduitsPerimesTab(QList<StockProduit> produits, bool magasinActif, int seuilJours, QWidget* parent)
    : QWidget(parent), produits_(std::move(produits)), magasinActif_(magasinActif), seuilJours_(seuilJours)
{
    setObjectName(QStringLiteral("produitsPerimesTab"));
    const AppTheme& t = AppTheme::courant();
    auto* externe = new QHBoxLayout(this);
    externe->setContentsMargins(12, 12, 12, 12);
    auto* centre = new QWidget(this);
    centre->setMaximumWidth(900);
    externe->addWidget(centre);
    auto* v = new QVBoxLayout(centre);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bandeau = new QLabel(QStringLiteral("▦ Produits dont la péremption est à moins de %1 jour(s), ou déjà dépassée "
                                              "(réglable dans Paramètres de vente > Alertes stock).")
                                   .arg(seuilJours_),
                               centre);
    bandeau->setObjectName(QStringLiteral("bandeauPeremption"));
    bandeau->setWordWrap(true);
    bandeau->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
    v->addWidget(bandeau);
    // Leaving here keeps liste_ null, so later resizes find no column to fill.
    if (produits_.isEmpty()) {
        auto* vide = new QLabel(QStringLiteral("Aucun produit bientôt périmé"), centre);
        vide->setObjectName(QStringLiteral("aucunPerime"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
        v->addWidget(vide, 1);
        return;
    }
    auto* zone = new QScrollArea(centre);
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(zone);
    // liste_ must be set before _construire runs. This first build uses the wide shape, the
    // initial value of large_, and resizeEvent corrects it once the real width is known.
    liste_ = new QVBoxLayout(contenu);
    liste_->setContentsMargins(0, 0, 0, 0);
    liste_->setSpacing(8);
    zone->setWidget(contenu);
    v->addWidget(zone, 1);
    _construire();
}

void ProduitsPerimesTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // The threshold itself is wide: 700 gives the row shape, 699 the stacked one. Comparing with
    // large_ avoids a rebuild at each pixel of a drag.
    const bool large = evenement->size().width() >= largeurBascule;
    if (large != large_) {
        large_ = large;
        _construire();
    }
}

void ProduitsPerimesTab::_construire()
{
    if (!liste_) return;
    // takeAt hands over the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem* item = liste_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* contenu = liste_->parentWidget();
    for (const StockProduit& p : produits_) liste_->addWidget(_carte(p, contenu));
    // The stretch takes the spare height, so a few cards stay at the top instead of spreading out.
    liste_->addStretch();
}

QWidget* ProduitsPerimesTab::_carte(const StockProduit& p, QWidget* parent) const
{
    auto* carte = new QFrame(parent);
    carte->setObjectName(QStringLiteral("cartePerime"));
    carte->setProperty("carte", true);
    carte->setFrameShape(QFrame::StyledPanel);
    auto* nom = libelleBrut(new QLabel(p.nom, carte));
    nom->setObjectName(QStringLiteral("nomProduit"));
    nom->setStyleSheet(QStringLiteral("font-weight: 600;"));
    QWidget* boutique = ligneEmplacement(p.date_peremption_boutique, p.joursAvantPeremptionBoutique(),
                                         QStringLiteral("Boutique"), p.unite, p.stock_actuel, carte);
    // Null when the second place is switched off; both layouts below test for it before adding.
    QWidget* magasin = magasinActif_ ? ligneEmplacement(p.date_peremption_magasin, p.joursAvantPeremptionMagasin(),
                                                        QStringLiteral("Magasin"), p.unite, p.stock_magasin, carte)
                                     : nullptr;
    if (large_) {
        nom->setMinimumWidth(50);
        auto* h = new QHBoxLayout(carte);
        // The weights share the row 3:2:2, or 3:2 without the second place.
        h->addWidget(nom, 3);
        h->addWidget(boutique, 2);
        if (magasin) h->addWidget(magasin, 2);
    } else {
        nom->setWordWrap(true);
        auto* v = new QVBoxLayout(carte);
        v->setSpacing(8);
        v->addWidget(nom);
        v->addWidget(boutique);
        if (magasin) v->addWidget(magasin);
    }
    return carte;
}
