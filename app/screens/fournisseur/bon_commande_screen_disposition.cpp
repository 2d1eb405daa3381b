// BonCommandeForm: the layouts for the form's width (header, body, quick entry, footer).

#include "screens/fournisseur/bon_commande_screen_interne.h"

#include "screens/shared/champ_date.h"
#include "screens/shared/disposition_flux.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using namespace BonCommandeInterne;

// --- layout -----------------------------------------------------------------------------------

void BonCommandeForm::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    const bool large = width() >= largeurLarge;
    // Crossing the width limit rebuilds every block. Within the wide form only the list's width
    // depends on the form's, so that alone is recomputed, and the narrow form needs nothing
    // because its list fills the page.
    if (large != large_) _disposer(large);
    else if (large) vues_->liste->setFixedWidth(largeurListe(width()));
}

bool BonCommandeForm::eventFilter(QObject* objet, QEvent* evenement)
{
    if (vues_ && objet == vues_->pied && evenement->type() == QEvent::Resize) {
        // The footer is judged by its own width, not the form's: in the wide form it has only the
        // column right of the list, so it can still need its narrow layout there.
        const bool large = vues_->pied->width() >= largeurPiedLarge;
        if (large != piedLarge_) _disposerPied(large);
    }
    // A line's box left: whatever it holds (the field's filter aside), the state decides what
    // it shows again.
    if (evenement->type() == QEvent::FocusOut) {
        // Only the boxes of a cart line carry this property. The test is on validity and not on
        // the number, because 0 is the index of the first line.
        const QVariant i = objet->property("ligneIndex");
        if (i.isValid()) {
            // A box built for an earlier generation of the lines gives -1 here, so its index can't
            // be taken for the line now at that place. "boitePrix" is set on price boxes only, and
            // its absence reads as false, which means quantity.
            const int k = _indexLigne(i.toInt(), objet->property("ligneGeneration").toInt());
            if (objet->property("boitePrix").toBool()) etat_.quitterPrix(k);
            else etat_.quitterQte(k);
            _majValeurs();
        }
    }
    // A tap in a line's quantity box selects all of it.
    if (evenement->type() == QEvent::MouseButtonRelease && objet->property("toutSelectionner").toBool()) {
        // The filter runs before the field handles the release itself, so the selection waits for
        // the next turn of the event loop. With the field as context, the timer is dropped if the
        // field is destroyed first.
        if (auto* champ = qobject_cast<QLineEdit*>(objet)) QTimer::singleShot(0, champ, [champ] { champ->selectAll(); });
    }
    return QWidget::eventFilter(objet, evenement);
}

void BonCommandeForm::_disposer(bool large)
{
    Vues& v = *vues_;
    // Set before anything is rebuilt: _majPanier and the functions it calls read large_ and not
    // the parameter to choose the form of the head and the lines.
    large_ = large;
    QWidget* ancienEntete = v.entete;
    QWidget* ancienCorps = v.corps;
    _disposerEntete(large);
    _disposerCorps(large);
    if (ancienEntete) {
        // By now the blocks have moved into the new containers, so the old ones can go without
        // taking them along. replaceWidget hands back the old layout item, which the caller must
        // delete. The swap happens in place, so the divider between header and body, added on the
        // first pass only, stays where it is.
        delete v.racine->replaceWidget(ancienEntete, v.entete);
        ancienEntete->deleteLater();
        delete v.racine->replaceWidget(ancienCorps, v.corps);
        ancienCorps->deleteLater();
    } else {
        v.racine->addWidget(v.entete);
        v.racine->addWidget(separateur(this));
        v.racine->addWidget(v.corps, 1);
    }
    v.table->horizontalHeader()->setFixedHeight(large ? 30 : 26);
    v.liste->layout()->setContentsMargins(large ? 8 : 6, large ? 8 : 4, large ? 8 : 6, 0);
    _disposerSaisie(large);
    v.lignesFaites = false; // the lines take the other form
    _majPanier();
    _verrouillerSaisie(saisieVerrouillee_);
}

// The header's blocks in one row (wide) or stacked (narrow).
void BonCommandeForm::_disposerEntete(bool large)
{
    Vues& v = *vues_;
    const bool prix = etat_.affichagePrix();
    const bool magasin = prix && etat_.magasinActif();
    // Header: the blocks move into a fresh container.
    v.entete = new QWidget(this);
    v.entete->setObjectName(QStringLiteral("enteteBonCommande"));
    // Changing a widget's parent hides it, which is why every block kept in the header is
    // explicitly shown again below.
    for (QWidget* w : {v.blocFournisseur, v.blocCode, v.blocPaiement, v.blocDate, v.blocStockage,
                       static_cast<QWidget*>(v.nouveauProduit)})
        w->setParent(v.entete);
    v.blocPaiement->setVisible(prix);
    v.blocStockage->setVisible(magasin);
    // The button needs the wide form, the display of prices and a save callback. Otherwise it
    // still moves to the new header, so that it doesn't die with the old one, but stays hidden and
    // outside the layout.
    const bool nouveau = large && prix && bool(options_.onSaveProduit);
    v.nouveauProduit->setVisible(nouveau);
    v.blocFournisseur->show();
    v.blocCode->show();
    v.blocDate->show();
    if (large) {
        auto* h = new QHBoxLayout(v.entete);
        h->setContentsMargins(16, 10, 16, 10);
        h->setSpacing(0);
        v.blocCode->setFixedWidth(220);
        h->addWidget(v.blocCode, 0, Qt::AlignTop);
        if (nouveau) {
            h->addSpacing(12);
            h->addWidget(v.nouveauProduit, 0, Qt::AlignBottom);
        }
        h->addStretch(1);
        v.blocFournisseur->setFixedWidth(300);
        h->addWidget(v.blocFournisseur, 0, Qt::AlignTop);
        h->addSpacing(16);
        if (prix) {
            h->addWidget(v.blocPaiement, 0, Qt::AlignTop);
            h->addSpacing(12);
        }
        h->addWidget(v.blocDate, 0, Qt::AlignTop);
        if (magasin) {
            h->addSpacing(12);
            h->addWidget(v.blocStockage, 0, Qt::AlignTop);
        }
    } else {
        auto* c = new QVBoxLayout(v.entete);
        c->setContentsMargins(12, 8, 12, 8);
        c->setSpacing(0);
        // setFixedWidth in the wide form set both bounds to 300. Clearing the minimum lets the
        // block shrink again, while 300 stays its upper limit.
        v.blocFournisseur->setMinimumWidth(0);
        v.blocFournisseur->setMaximumWidth(300);
        c->addWidget(v.blocFournisseur);
        c->addSpacing(10);
        if (prix) {
            auto* r1 = new QHBoxLayout;
            r1->setSpacing(12);
            r1->addWidget(v.blocPaiement);
            r1->addWidget(v.blocDate);
            r1->addStretch(1);
            c->addLayout(r1);
            c->addSpacing(12);
            auto* r2 = new QHBoxLayout;
            r2->setSpacing(12);
            if (magasin) r2->addWidget(v.blocStockage);
            // Both bounds are released here because a wide pass, or a narrow one without prices,
            // leaves the block fixed at 220. It can then take all the room left beside the storage
            // block.
            v.blocCode->setMinimumWidth(0);
            v.blocCode->setMaximumWidth(QWIDGETSIZE_MAX);
            r2->addWidget(v.blocCode, 1);
            c->addLayout(r2);
        } else {
            c->addWidget(v.blocDate, 0, Qt::AlignLeft);
            c->addSpacing(12);
            v.blocCode->setFixedWidth(220);
            c->addWidget(v.blocCode, 0, Qt::AlignLeft);
        }
    }
}

// The body: the list beside the entry and the cart (wide), or two tabs (narrow).
void BonCommandeForm::_disposerCorps(bool large)
{
    Vues& v = *vues_;
    // Body: the parts move into a fresh container.
    v.corps = new QWidget(this);
    v.corps->setObjectName(QStringLiteral("corpsBonCommande"));
    for (QWidget* w : {v.liste, v.saisie, v.panier, v.pied, static_cast<QWidget*>(v.onglets)}) w->setParent(v.corps);
    // The stack and the cart page are children of the old body and go with it. The pointers are
    // cleared here, and only the narrow branch sets them again.
    v.pile = nullptr;
    v.pageMobile = nullptr;
    // The narrow form takes the lines out of this scroll area, so they are put back before either
    // layout is built.
    if (v.defile->widget() != v.lignes) {
        v.defile->setWidget(v.lignes);
    }
    if (large) {
        auto* h = new QHBoxLayout(v.corps);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        v.liste->setFixedWidth(largeurListe(width()));
        h->addWidget(v.liste);
        h->addWidget(separateur(v.corps, true));
        auto* droite = new QVBoxLayout;
        droite->setSpacing(0);
        droite->addWidget(v.saisie);
        droite->addWidget(separateur(v.corps));
        // After a narrow pass the head row lives in the mobile page. It returns at index 0 to
        // stand above the lines; when it is already in the cart's layout, nothing moves.
        if (v.panier->layout()->indexOf(v.tete) < 0) {
            v.tete->setParent(v.panier);
            static_cast<QVBoxLayout*>(v.panier->layout())->insertWidget(0, v.tete);
        }
        v.defile->show();
        droite->addWidget(v.panier, 1);
        droite->addWidget(v.pied);
        h->addLayout(droite, 1);
        v.onglets->hide();
        for (QWidget* w : {v.liste, v.saisie, v.panier, v.tete, v.lignes, v.pied}) w->show();
    } else {
        auto* c = new QVBoxLayout(v.corps);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
        v.liste->setMinimumWidth(0);
        v.liste->setMaximumWidth(QWIDGETSIZE_MAX);
        c->addWidget(v.onglets);
        v.pile = new QStackedWidget(v.corps);
        auto* page0 = new QWidget(v.pile);
        auto* p0 = new QVBoxLayout(page0);
        p0->setContentsMargins(0, 0, 0, 0);
        p0->setSpacing(0);
        p0->addWidget(v.liste, 1);
        p0->addWidget(separateur(page0));
        p0->addWidget(v.saisie);
        // The "Panier" tab scrolls as a whole: the lines at their full height, the footer below.
        v.pageMobile = new QScrollArea(v.pile);
        v.pageMobile->setObjectName(QStringLiteral("pagePanier"));
        v.pageMobile->setWidgetResizable(true);
        v.pageMobile->setFrameShape(QFrame::NoFrame);
        v.pageMobile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* contenu = new QWidget;
        auto* p1 = new QVBoxLayout(contenu);
        p1->setContentsMargins(0, 0, 0, 0);
        p1->setSpacing(0);
        v.tete->setParent(contenu);
        p1->addWidget(v.tete);
        // takeWidget makes the scroll area let go of the lines before they get their new parent.
        // The outer page is then the only one that scrolls them.
        v.defile->takeWidget();
        v.lignes->setParent(contenu);
        p1->addWidget(v.lignes);
        v.pied->setParent(contenu);
        p1->addWidget(v.pied);
        p1->addStretch(1);
        v.pageMobile->setWidget(contenu);
        v.panier->hide();
        v.pile->addWidget(page0);
        v.pile->addWidget(v.pageMobile);
        c->addWidget(v.pile, 1);
        v.onglets->show();
        // The tab is kept in the state, so it survives a change of form. The stack's pages must be
        // added in the order of the tabs: 0 for the list and entry, 1 for the cart.
        v.onglets->setCurrentIndex(etat_.ongletMobile);
        v.pile->setCurrentIndex(etat_.ongletMobile);
        for (QWidget* w : {v.liste, v.saisie, v.tete, v.lignes, v.pied}) w->show();
    }
}

void BonCommandeForm::_disposerSaisie(bool large)
{
    Vues& v = *vues_;
    // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive.
    delete v.saisie->layout();
    QWidget* champs[] = {v.qte, v.prix, v.peremption.puce, v.ajouter};
    // The fields leave the narrow form's row before that row is deleted below; as its children
    // they would be destroyed with it. The row is found again by its object name, so the name
    // given further down must match.
    for (QWidget* w : champs) w->setParent(v.saisie);
    for (QWidget* w : v.saisie->findChildren<QWidget*>(QStringLiteral("rangSaisie"), Qt::FindDirectChildrenOnly))
        w->deleteLater();
    if (large) {
        auto* h = new QHBoxLayout(v.saisie);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(8);
        h->addWidget(v.choisi, 1);
        for (QWidget* w : champs) h->addWidget(w);
        v.saisie->setFixedHeight(60);
    } else {
        // Undoes the fixed height of 60 from the wide form, so that the entry can grow when its
        // fields take several rows.
        v.saisie->setMinimumHeight(0);
        v.saisie->setMaximumHeight(QWIDGETSIZE_MAX);
        auto* c = new QVBoxLayout(v.saisie);
        c->setContentsMargins(10, 8, 10, 8);
        c->setSpacing(8);
        c->addWidget(v.choisi);
        auto* rang = new QWidget(v.saisie);
        rang->setObjectName(QStringLiteral("rangSaisie"));
        auto* flux = new DispositionFlux(rang, 8, 8);
        flux->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : champs) flux->addWidget(w);
        c->addWidget(rang);
    }
    v.choisi->show();
    v.prix->setVisible(etat_.affichagePrix());
    v.peremption.puce->setVisible(etat_.saisiePeremption());
    v.qte->show();
    v.ajouter->show();
}

void BonCommandeForm::_disposerPied(bool large)
{
    Vues& v = *vues_;
    piedLarge_ = large;
    delete v.totaux->layout();
    auto* flux = new DispositionFlux(v.totaux, large ? 24 : 16, 10);
    flux->setContentsMargins(0, 0, 0, 0);
    // The totals may wrap in the narrow footer only.
    flux->setEnroulement(!large);
    for (QWidget* w : {v.blocTotal, v.blocPaye, v.blocReste}) flux->addWidget(w);
    delete v.pied->layout();
    auto* c = new QVBoxLayout(v.pied);
    c->setContentsMargins(16, 10, 16, 12);
    c->setSpacing(8);
    // A new divider is made on each pass, so the one from the pass before has to be found and
    // removed at the end.
    c->addWidget(separateur(v.pied)); // the top border
    c->addWidget(v.totaux);
    c->addWidget(v.separateurTotaux);
    c->addWidget(v.retire);
    auto* comptes = new QVBoxLayout;
    comptes->setSpacing(2);
    comptes->addWidget(v.articles);
    comptes->addWidget(v.unites);
    if (large) {
        auto* h = new QHBoxLayout;
        h->addLayout(comptes, 1);
        v.valider->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        v.valider->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        v.valider->setFixedHeight(52);
        h->addWidget(v.valider);
        c->addLayout(h);
    } else {
        c->addLayout(comptes);
        v.valider->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        v.valider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        v.valider->setFixedHeight(48);
        c->addWidget(v.valider);
    }
    // Old dividers of the previous layout go.
    for (QFrame* f : v.pied->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (f != v.separateurTotaux && f->frameShape() == QFrame::HLine && c->indexOf(f) < 0) {
            // QLabel derives from QFrame, so the search also returns the footer's labels; the
            // HLine test spares them. A divider absent from the new layout is an old one, hidden
            // at once because deleteLater acts only when the event loop resumes.
            f->hide();
            f->deleteLater();
        }
    // The button's text and the spinner's place depend on piedLarge_, so the values are written
    // again after the switch.
    _majValeurs();
}
