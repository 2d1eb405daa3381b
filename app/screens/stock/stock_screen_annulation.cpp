// The stock screen's undo of deletions: the pile of banners and the restore of an entry.
#include "screens/stock/stock_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/shared/vues_partagees.h"
#include "screens/stock/onglets/corrections_tab.h"
#include "screens/stock/onglets/defectueux_tab.h"
#include "screens/stock/onglets/etat_stock_actuel.h"
#include "screens/stock/onglets/flux_produits_tab.h"
#include "screens/stock/onglets/inventaires_tab.h"
#include "screens/stock/onglets/mouvements_tab.h"
#include "screens/stock/onglets/produits_perimes_tab.h"
#include "screens/stock/onglets/stock_actuel_tab.h"
#include "screens/shared/texte_brut.h"
#include "screens/stock/stock_screen_interne.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

// --- undo ------------------------------------------------------------------------------

void StockScreen::_ajouterSuppression(const StockService::SuppressionEntry& entree)
{
    // The entry goes into the service's static history, not into a field of the screen. _majPile
    // reads it back from there, so it must be added before the rebuild. Forcing the pile open
    // shows the new banner at once but leaves masquees_ alone, so banners closed earlier stay
    // closed.
    StockService::ajouterSuppression(entree);
    pileOuverte_ = true;
    _majPile();
}

void StockScreen::togglePile()
{
    pileOuverte_ = !pileOuverte_;
    // Unfolding shows every banner again, the closed ones included.
    if (pileOuverte_) masquees_.clear();
    _majPile();
}

// Closes one banner without undoing its deletion. While the history still lists the entry, only
// its banner is skipped: with three entries and one closed, two banners show and the round
// button's badge still says 3.
void StockScreen::masquerEntree(quint64 numero)
{
    StockService::masquerSuppression(numero);
    masquees_.insert(numero);
    _majPile();
}

// Looks the entry up by number, describes the restore as a set of callbacks and hands it to
// lancerEcriture. The outcome arrives later through reussite, echec or abandon.
void StockScreen::restaurerEntree(quint64 numero)
{
    const QList<StockService::SuppressionEntry> liste = StockService::historiqueSuppressions();
    const auto it = std::find_if(liste.cbegin(), liste.cend(),
                                 [numero](const StockService::SuppressionEntry& e) { return e.numero == numero; });
    // A number no longer in the history, or one whose restore is running or unresolved, is
    // ignored, so a second click cannot start the same restore twice.
    if (it == liste.cend() || restaurations_.contains(numero)) return;
    // operator[] inserts a null pointer on the first call for a number. The attempt stays in the
    // hash after a failure, so the next click on the same entry reuses it instead of starting a
    // new one.
    std::shared_ptr<TentativeEcriture>& tentative = tentativesRestauration_[numero];
    if (!tentative) tentative = std::make_shared<TentativeEcriture>();

    auto e = std::make_shared<EcritureEcran<bool>>();
    e->signature = QByteArray::number(numero);
    // The function and the entry are copied into the lambda, which then needs neither the screen
    // nor the local list while it runs.
    e->ecrire = [restaurer = ecritures_.restaurer, entree = *it](const QString& jeton) { return restaurer(entree, jeton); };
    e->enregistre = [](bool ok) { return ok; };
    // Becomes null when the screen is destroyed; each callback below that touches the screen tests
    // it first.
    QPointer<StockScreen> moi(this);
    // Its "ANNULER" stays disabled while the restore runs and while its outcome is unknown,
    // also when the pile is rebuilt; the banner stays until the restore is known recorded.
    e->verrouiller = [moi, numero](bool verrouille) {
        if (!moi) return;
        if (verrouille) moi->restaurations_.insert(numero);
        else moi->restaurations_.remove(numero);
        // The pile may have been rebuilt since the click, so the button is found by its "numero"
        // property rather than captured. With the pile folded there is none to find, and
        // restaurations_ sets its state at the next rebuild.
        for (QPushButton* b : moi->surcouche_->findChildren<QPushButton*>(QStringLiteral("boutonAnnulerSuppression")))
            if (b->property("numero").toULongLong() == numero) b->setEnabled(!verrouille);
    };
    e->reussite = [moi, numero](bool) {
        if (!moi) return;
        moi->tentativesRestauration_.remove(numero);
        // The entry leaves the history before _majPile reads it, otherwise its banner would be
        // drawn again.
        StockService::retirerSuppression(numero);
        moi->_majPile();
        moi->charger(true);
        moi->_snack(QStringLiteral("Suppression annulée"));
    };
    // Nothing is removed here: the entry and its attempt both stay, so the user can press the
    // button again.
    e->echec = [moi](const QString&) {
        if (!moi) return;
        moi->_majPile();
        moi->_snack(QStringLiteral("Erreur lors de l'annulation"), true);
    };
    e->titreIssueInconnue = QStringLiteral("Annulation de la suppression");
    e->abandon = [moi] {
        if (!moi) return;
        moi->_majPile();
        moi->charger(true); // the products may be back
    };
    lancerEcriture<bool>(this, tentative, e);
}

// Rebuilds the overlay from the history, pileOuverte_, masquees_ and restaurations_. No widget
// survives from one call to the next, so callers change that state first and call this last.
void StockScreen::_majPile()
{
    // Hidden while rebuilt, so that the new banners show with it.
    surcouche_->hide();
    // A widget takes no new layout while it has one, and deleting a layout does not delete the
    // widgets it arranged, hence the loop. Only direct children are listed: deeper ones die with
    // their parent and would otherwise be deleted twice.
    delete surcouche_->layout();
    for (QWidget* w : surcouche_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    const QList<StockService::SuppressionEntry> liste = StockService::historiqueSuppressions();
    if (liste.isEmpty()) {
        surcouche_->hide();
        return;
    }
    const AppTheme& t = AppTheme::courant();
    auto* v = new QVBoxLayout(surcouche_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    // Only the banners depend on this flag. The round button below is made for any non-empty
    // history, since it is what unfolds the pile.
    if (pileOuverte_) {
        for (const StockService::SuppressionEntry& e : liste) {
            if (masquees_.contains(e.numero)) continue;
            auto* bande = new QFrame(surcouche_);
            bande->setObjectName(QStringLiteral("bandeSuppression"));
            bande->setMaximumWidth(480);
            // The object name keeps the background on the banner itself: QLabel derives from
            // QFrame, so a plain QFrame rule would paint the labels too.
            bande->setStyleSheet(QStringLiteral("QFrame#bandeSuppression { background: %1; border-radius: 8px; } "
                                                "QLabel { color: palette(highlighted-text); }")
                                     .arg(t.succes.name()));
            auto* h = new QHBoxLayout(bande);
            auto* textes = new QVBoxLayout;
            auto* titre = new QLabel(e.produits.size() == 1 ? QStringLiteral("Produit supprimé")
                                                            : QStringLiteral("%1 produits supprimés").arg(e.produits.size()),
                                     bande);
            titre->setObjectName(QStringLiteral("titreBande"));
            titre->setStyleSheet(QStringLiteral("font-weight: bold;"));
            textes->addWidget(titre);
            const QString apercu = apercuSuppression(e.produits);
            if (!apercu.isEmpty()) {
                auto* l = libelleBrut(new QLabel(bande));
                l->setObjectName(QStringLiteral("apercuBande"));
                // The preview is cut with an ellipsis at 300 pixels, measured in the label's own
                // font; the tooltip keeps the full text.
                l->setText(l->fontMetrics().elidedText(apercu, Qt::ElideRight, 300));
                l->setToolTip(infobulleBrute(apercu));
                textes->addWidget(l);
            }
            h->addLayout(textes, 1);
            auto* annuler = new QPushButton(QStringLiteral("ANNULER"), bande);
            annuler->setObjectName(QStringLiteral("boutonAnnulerSuppression"));
            annuler->setFlat(true);
            annuler->setProperty("numero", e.numero);
            // Read from restaurations_, so a rebuild during a restore does not enable the button
            // again.
            annuler->setEnabled(!restaurations_.contains(e.numero));
            annuler->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: palette(highlighted-text); "
                                                  "font-weight: bold; padding: 4px 8px; }"));
            connect(annuler, &QPushButton::clicked, this, [this, n = e.numero] { restaurerEntree(n); });
            h->addWidget(annuler);
            auto* fermer = new QPushButton(QStringLiteral("✕"), bande);
            fermer->setObjectName(QStringLiteral("boutonMasquerBande"));
            fermer->setFlat(true);
            fermer->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: palette(highlighted-text); }"));
            connect(fermer, &QPushButton::clicked, this, [this, n = e.numero] { masquerEntree(n); });
            h->addWidget(fermer);
            v->addWidget(bande, 0, Qt::AlignRight);
        }
    }
    auto* rond = new QPushButton(QStringLiteral("♻"), surcouche_);
    rond->setObjectName(QStringLiteral("boutonRestaurer"));
    rond->setFixedSize(52, 52);
    const TeinteRole& succes = roleCouleur(t, RoleCouleur::succes);
    rond->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 26px; font-size: 22px; }")
                            .arg(succes.plein.name(), succes.surPlein.name()));
    connect(rond, &QPushButton::clicked, this, [this] { togglePile(); });
    // Counts the whole history, closed banners included. The badge is a child of the button
    // outside any layout, so it is sized and placed by hand: if 18 pixels wide, it starts at x =
    // 52 - 18 = 34.
    auto* b = stock_screen_interne::badge(int(liste.size()), RoleCouleur::badge);
    b->setParent(rond);
    b->setObjectName(QStringLiteral("badgeRestaurer"));
    b->adjustSize();
    b->move(rond->width() - b->width(), 0);
    v->addWidget(rond, 0, Qt::AlignRight);
    // The layout must be computed before its size hint is read, and the overlay resized before it
    // is moved, because its position depends on its size. In a 1000 x 700 screen, a 480 x 120
    // overlay lands at (504, 564), 16 pixels from the right and bottom edges.
    v->activate();
    surcouche_->resize(v->totalSizeHint());
    surcouche_->show();
    surcouche_->raise();
    surcouche_->move(width() - surcouche_->width() - 16, height() - surcouche_->height() - 16);
}
