/*
 * Lays out a cart dialog, refreshes its parts and guards the write of its operation, while a
 * derived class supplies the entry, the cart rows and the texts through virtual methods. The
 * constructor builds the fixed parts; construire() must then be called by the derived class before
 * the dialog is used, as it creates the model and the entry. Chosen and scanned products go to the
 * derived class. A validation passes through commencerEcriture() and ends in one of the three
 * outcome methods. tentative_ and enregistre_ together decide what stays locked.
 */
#include "screens/stock/dialogue_panier_stock.h"

#include "screens/shared/app_theme.h"
#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "core/sql/connexion_sql.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/paniers_stock.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

// --- dialog --------------------------------------------------------------------------------

QSize DialoguePanierStock::taillePanneau(const QSize& espace)
{
    // A space of 1920 x 1080 gives 1766 x 918. One of 1366 x 768 gives 1300 x 768: both minimums
    // apply, then the height is cut back to the space.
    const int w = std::min(std::max(int(espace.width() * 0.92), 1300), espace.width());
    const int h = std::min(std::max(int(espace.height() * 0.85), 900), espace.height());
    return {w, h};
}

int DialoguePanierStock::largeurListe(int W)
{
    // The list grows by 1 % for each percent of width beyond 15 % over 1300 px. Up to 1495 px it
    // stays at 480; at 1820 px the dialog is 40 % wider, so e is 25 and the list is 600 px.
    const double e = std::max(0.0, (W - 1300.0) / 1300.0 * 100.0 - 15.0);
    return int(480 * (1 + e / 100));
}

DialoguePanierStock::DialoguePanierStock(QList<StockProduit> produits, const QString& titre, const QString& glyphe,
                                         const QString& libelleDate, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), produits_(std::move(produits)), date_(Horloge::maintenant())
{
    // The dialog deletes itself once closed, so a callback that may run later has to check that it
    // still exists, as _proposerReessai() does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(titre);
    const AppTheme& t = AppTheme::courant();
    racine_ = new QVBoxLayout(this);
    // Without this the layout would force its own minimum size on the dialog, which could then
    // exceed the space that taillePanneau() keeps to.
    racine_->setSizeConstraint(QLayout::SetNoConstraint);
    racine_->setContentsMargins(16, 10, 16, 12);
    racine_->setSpacing(10);

    // Title bar.
    auto* barre = new QHBoxLayout;
    auto* titreLabel = new QLabel(glyphe + QStringLiteral("  ") + titre, this);
    titreLabel->setObjectName(QStringLiteral("titreDialogue"));
    titreLabel->setProperty("role", QStringLiteral("titre"));
    barre->addWidget(titreLabel, 1);
    fermer_ = new QToolButton(this);
    fermer_->setObjectName(QStringLiteral("boutonFermerDialogue"));
    fermer_->setText(QStringLiteral("✕"));
    fermer_->setToolTip(QStringLiteral("Fermer"));
    fermer_->setStyleSheet(QStringLiteral("QToolButton { color: palette(window-text); }"));
    connect(fermer_, &QToolButton::clicked, this, &QDialog::reject);
    barre->addWidget(fermer_);
    racine_->addLayout(barre);

    // Header: barcode and date.
    entete_ = new QBoxLayout(QBoxLayout::LeftToRight);
    entete_->setSpacing(16);
    auto* blocCode = new QVBoxLayout;
    blocCode->addWidget(new QLabel(QStringLiteral("Code barre"), this));
    codeBarre_ = new QLineEdit(this);
    codeBarre_->setObjectName(QStringLiteral("champCodeBarre"));
    codeBarre_->setPlaceholderText(QStringLiteral("Scanner un code barre…"));
    codeBarre_->setClearButtonEnabled(true);
    codeBarre_->setFixedWidth(320);
    // Tab passes over the field; a click or focusCodeBarre() gives it the focus.
    codeBarre_->setFocusPolicy(Qt::ClickFocus);
    connect(codeBarre_, &QLineEdit::returnPressed, this, &DialoguePanierStock::_rechercherParCodeBarre);
    blocCode->addWidget(codeBarre_);
    entete_->addLayout(blocCode);
    entete_->addStretch();
    auto* blocDate = new QVBoxLayout;
    blocDate->addWidget(new QLabel(libelleDate, this));
    // The days offered run from 2020 to tomorrow; a picked day keeps the time of day.
    dateBouton_ = new ChampDate(date_.date(), this);
    dateBouton_->setObjectName(QStringLiteral("boutonDate"));
    dateBouton_->setFocusPolicy(Qt::ClickFocus);
    connect(dateBouton_, &ChampDate::jourChoisi, this, [this] {
        // With no day in the box, the operation keeps its date.
        if (const std::optional<QDate> jour = dateBouton_->jour()) setDateOperation(QDateTime(*jour, date_.time()));
    });
    blocDate->addWidget(dateBouton_);
    entete_->addLayout(blocDate);
    racine_->addLayout(entete_);

    // Product list.
    listeBloc_ = new QWidget(this);
    auto* vl = new QVBoxLayout(listeBloc_);
    vl->setContentsMargins(0, 0, 0, 0);
    recherche_ = new QLineEdit(listeBloc_);
    recherche_->setObjectName(QStringLiteral("champRecherche"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher par nom…"));
    recherche_->setClearButtonEnabled(true);
    recherche_->setFocusPolicy(Qt::ClickFocus);
    connect(recherche_, &QLineEdit::textChanged, this, [this] { majListe(); });
    vl->addWidget(recherche_);
    liste_ = new QTableView(listeBloc_);
    liste_->setObjectName(QStringLiteral("listeProduits"));
    liste_->setSelectionMode(QAbstractItemView::NoSelection);
    liste_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste_->verticalHeader()->hide();
    liste_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    liste_->verticalHeader()->setDefaultSectionSize(34);
    liste_->setShowGrid(false);
    liste_->setAlternatingRowColors(true);
    // A click on a row leaves the focus in the field being typed in.
    liste_->setFocusPolicy(Qt::NoFocus);
    vl->addWidget(liste_, 1);
    aucunProduit_ = new QLabel(QStringLiteral("Aucun produit"), listeBloc_);
    aucunProduit_->setAlignment(Qt::AlignCenter);
    aucunProduit_->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
    vl->addWidget(aucunProduit_);
    connect(liste_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // The view shows modele_ directly, with no sorting or filtering proxy between them, so the
        // view's row is also the model's index.
        if (modele_ && i.isValid()) produitChoisi(modele_->at(i.row()));
    });

    // Cart.
    panier_ = new QWidget(this);
    auto* vp = new QVBoxLayout(panier_);
    vp->setContentsMargins(0, 0, 0, 0);
    defilePanier_ = new QScrollArea(panier_);
    defilePanier_->setWidgetResizable(true);
    defilePanier_->setObjectName(QStringLiteral("panier"));
    auto* contenuPanier = new QWidget(defilePanier_);
    lignesPanier_ = new QVBoxLayout(contenuPanier);
    lignesPanier_->setContentsMargins(0, 0, 0, 0);
    lignesPanier_->setSpacing(0);
    defilePanier_->setWidget(contenuPanier);
    vp->addWidget(defilePanier_, 1);

    // Footer.
    pied_ = new QWidget(this);
    piedLigne_ = new QBoxLayout(QBoxLayout::LeftToRight, pied_);
    piedLigne_->setContentsMargins(0, 6, 0, 0);
    auto* textes = new QVBoxLayout;
    piedTexte_ = new QLabel(pied_);
    piedTexte_->setObjectName(QStringLiteral("piedArticles"));
    piedTexte_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    piedSecond_ = new QLabel(pied_);
    piedSecond_->setObjectName(QStringLiteral("piedTotal"));
    textes->addWidget(piedTexte_);
    textes->addWidget(piedSecond_);
    piedLigne_->addLayout(textes, 1);
    valider_ = new QPushButton(pied_);
    valider_->setObjectName(QStringLiteral("boutonValider"));
    valider_->setProperty("plein", true);
    auto* anneau = new AnneauProgression(18, AppTheme::courant().surPlein, valider_);
    // The ring is not kept in a field: setEnCours() finds it by this name, which must stay the
    // same in both places.
    anneau->setObjectName(QStringLiteral("anneauValider"));
    anneau->hide();
    connect(valider_, &QPushButton::clicked, this, [this] { lancerValidation(); });
    piedLigne_->addWidget(valider_);

    onglets_ = new QTabBar(this);
    onglets_->setObjectName(QStringLiteral("ongletsPanier"));
    onglets_->addTab(QStringLiteral("Produits"));
    onglets_->addTab(QStringLiteral("Panier"));
    onglets_->setExpanding(true);
    // The tabs serve the narrow layout only; _disposer() shows or hides them.
    onglets_->hide();
}

void DialoguePanierStock::construire(QStringList entetes, ModeleProduitsPanier::Cellule cellule,
                                     const QString& libelleValider)
{
    libelleValider_ = libelleValider;
    modele_ = new ModeleProduitsPanier(std::move(entetes), std::move(cellule), this);
    liste_->setModel(modele_);
    liste_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The first column takes the free width; the others start at 90 px and can be dragged.
    liste_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < modele_->columnCount(); ++c) liste_->setColumnWidth(c, 90);
    // creerSaisie() is pure virtual, so it cannot be called from the base constructor. It has to
    // come before the loop below, which must reach the entry's buttons, and before _disposer(),
    // which does nothing without saisie_.
    saisie_ = creerSaisie();
    // QDialog makes its push buttons auto-default, and Enter would then click one of them. Buttons
    // created after this loop keep that default; for those keyPressEvent() holds Enter back.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Starts on the wide layout; resizeEvent() switches to the narrow one if the real width is
    // below 700 px.
    _disposer(true);
    setDateOperation(date_);
    majTout();
}

void DialoguePanierStock::ouvrir()
{
    if (QWidget* fenetre = parentWidget() ? parentWidget()->window() : nullptr) {
        // The 48 px are two margins of 24. A window 1400 px wide leaves 1352, the panel takes
        // 1300, and the move below puts it 50 px from the window's left edge.
        const QSize espace = fenetre->size() - QSize(48, 48);
        resize(taillePanneau(espace));
        move(fenetre->mapToGlobal(QPoint(0, 0)) + QPoint((fenetre->width() - width()) / 2, (fenetre->height() - height()) / 2));
    } else {
        resize(1300, 900);
    }
    // open() returns at once, so the outcome reaches the caller through the dialog's signals and
    // not from this call.
    open();
}

void DialoguePanierStock::setDateOperation(const QDateTime& date)
{
    date_ = date;
    // The range is computed again on each call, so its last day is tomorrow as counted from now,
    // even when the dialog has stayed open past midnight. date_ itself takes the given value
    // without being brought into the range.
    dateBouton_->setPlage(ChampDate::premierJourSelecteur(), Horloge::maintenant().addSecs(24 * 3600).date());
    dateBouton_->setJour(date_.date());
}

void DialoguePanierStock::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const bool large = width() >= 700;
    entete_->setDirection(large ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The footer can stay on one row in a narrow dialog: at 650 px, the margins of 16 px on each
    // side leave up to 618 px, which is above 500. The button's height then follows the direction
    // chosen here.
    piedLigne_->setDirection(pied_->width() >= 500 || large ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    valider_->setFixedHeight(piedLigne_->direction() == QBoxLayout::LeftToRight ? 52 : 48);
    // The body is rebuilt only when the width crosses 700 px or when nothing has been laid out
    // yet. Other resizes on the wide layout just adapt the list's width.
    if (large != large_ || !dispose_) _disposer(large);
    else if (large) listeBloc_->setFixedWidth(largeurListe(width()));
}

void DialoguePanierStock::keyPressEvent(QKeyEvent* e)
{
    // A QLineEdit lets Enter travel on to its dialog after returnPressed, and QDialog would then
    // click a default button. Accepting the event here ends its path.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void DialoguePanierStock::_disposer(bool large)
{
    // A resize can arrive before construire() has made the entry; dispose_ then stays false, so a
    // later call does the work.
    if (!saisie_) return;
    // Set before majCartPied() runs below, because it hands large_ to majPanier().
    large_ = large;
    dispose_ = true;
    // The parts move into a fresh body; the old one goes.
    QWidget* ancien = corps_;
    corps_ = new QWidget(this);
    // Moving the parts out saves them from being deleted with the old body. setParent() also hides
    // a widget, hence the show() calls in both branches.
    for (QWidget* w : {listeBloc_, saisie_, panier_, pied_}) w->setParent(corps_);
    onglets_->setParent(corps_);
    if (large) {
        auto* h = new QHBoxLayout(corps_);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        listeBloc_->setFixedWidth(largeurListe(width()));
        h->addWidget(listeBloc_);
        auto* droite = new QVBoxLayout;
        droite->addWidget(saisie_);
        droite->addWidget(panier_, 1);
        droite->addWidget(pied_);
        h->addLayout(droite, 1);
        onglets_->hide();
        for (QWidget* w : {listeBloc_, saisie_, panier_, pied_}) w->show();
    } else {
        auto* v = new QVBoxLayout(corps_);
        v->setContentsMargins(0, 0, 0, 0);
        // Undoes the fixed width of the wide layout, which had set both the minimum and the
        // maximum.
        listeBloc_->setMinimumWidth(0);
        listeBloc_->setMaximumWidth(QWIDGETSIZE_MAX);
        v->addWidget(onglets_);
        auto* pile = new QStackedWidget(corps_);
        auto* page0 = new QWidget(pile);
        auto* v0 = new QVBoxLayout(page0);
        v0->setContentsMargins(0, 0, 0, 0);
        v0->addWidget(listeBloc_, 1);
        v0->addWidget(saisie_);
        auto* page1 = new QWidget(pile);
        auto* v1 = new QVBoxLayout(page1);
        v1->setContentsMargins(0, 0, 0, 0);
        v1->addWidget(panier_, 1);
        v1->addWidget(pied_);
        pile->addWidget(page0);
        pile->addWidget(page1);
        v->addWidget(pile, 1);
        onglets_->show();
        onglets_->disconnect(this);
        // This connection ends with the page stack, which is deleted along with its body, so
        // rebuilding does not pile up live connections.
        connect(onglets_, &QTabBar::currentChanged, pile, &QStackedWidget::setCurrentIndex);
        // The tab bar outlives the body, so the tab the user was on is shown again after a switch
        // of layout.
        pile->setCurrentIndex(onglets_->currentIndex());
        for (QWidget* w : {listeBloc_, saisie_, panier_, pied_}) w->show();
    }
    racine_->addWidget(corps_, 1);
    // Deletion waits for the event loop, since this method can run inside a resizeEvent().
    if (ancien) ancien->deleteLater();
    _majVerrou();
    // The derived dialog adapts its own parts first; the cart rows are then rebuilt for the new
    // layout.
    dispositionChangee(large);
    majCartPied();
}

void DialoguePanierStock::majTout()
{
    majListe();
    majCartPied();
}

void DialoguePanierStock::majListe()
{
    // Before construire() there is no model to fill.
    if (!modele_) return;
    const QList<StockProduit> filtres = produitsFiltres(recherche_->text());
    // The model also receives the id of the product in the quick entry. Below, either the table or
    // the "Aucun produit" text is visible, never both.
    modele_->setProduits(filtres, selectionne_);
    liste_->setVisible(!filtres.isEmpty());
    aucunProduit_->setVisible(filtres.isEmpty());
}

void DialoguePanierStock::majCartPied()
{
    if (!modele_) return;
    // Lines rebuilt: a cart holds a few lines.
    while (QLayoutItem* item = lignesPanier_->takeAt(0)) {
        // A button inside a row may be what started this rebuild, so the row's widget is deleted
        // later and not under its own signal. The layout item, which takeAt() hands over, is
        // deleted at once; the stretch at the end has no widget.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    majPanier(lignesPanier_, large_);
    // Keeps the rows at the top when the cart is shorter than its area.
    lignesPanier_->addStretch();
    majPied();
}

void DialoguePanierStock::majPied()
{
    piedTexte_->setText(texteFooter());
    piedSecond_->setText(texteFooterSecond());
    piedSecond_->setVisible(nombreLignes() > 0);
    onglets_->setTabText(1, nombreLignes() > 0 ? QStringLiteral("Panier  (%1)").arg(nombreLignes()) : QStringLiteral("Panier"));
    // While a write runs the text stays empty, since the ring occupies its place.
    if (!enCours_) valider_->setText(libelleValider_);
    // The same condition stands in setEnCours(); the two have to change together, or the button's
    // state would depend on which ran last.
    valider_->setEnabled(!enCours_ && !tentative_.saisieVerrouillee() && !enregistre_ && nombreLignes() > 0);
}

void DialoguePanierStock::setEnCours(bool enCours)
{
    enCours_ = enCours;
    auto* anneau = valider_->findChild<QWidget*>(QStringLiteral("anneauValider"));
    if (anneau) {
        anneau->setVisible(enCours);
        // The ring is in no layout, so it is centred by hand: 18 px wide in a button of 200, it
        // sits at x = 91.
        anneau->move((valider_->width() - anneau->width()) / 2, (valider_->height() - anneau->height()) / 2);
    }
    valider_->setText(enCours ? QString() : libelleValider_);
    valider_->setEnabled(!enCours && !tentative_.saisieVerrouillee() && !enregistre_ && nombreLignes() > 0);
}

std::optional<QString> DialoguePanierStock::commencerEcriture(const QByteArray& signature)
{
    // No attempt starts while another runs or after a recorded one, but an unknown outcome does
    // not stop a retry. A caller that gets a token must end with ecritureReussie(),
    // ecritureEchouee() or ecritureInconnue(), as the button stays busy until then.
    if (enregistre_ || tentative_.etat() == TentativeEcriture::Etat::Enregistrement) return std::nullopt;
    const QString jeton = tentative_.commencer(signature);
    setEnCours(true);
    _majVerrou();
    return jeton;
}

void DialoguePanierStock::ecritureReussie()
{
    tentative_.reussir();
    // Set before setEnCours(false), which reads it; otherwise the button could be enabled again
    // after the operation is recorded.
    enregistre_ = true;
    setEnCours(false);
    _majVerrou();
}

void DialoguePanierStock::ecritureEchouee()
{
    // The attempt's state changes first because setEnCours() and _majVerrou() both read it. If it
    // is then IssueInconnue, the retry offered is the one that an earlier ecritureInconnue()
    // stored.
    tentative_.echouer();
    setEnCours(false);
    _majVerrou();
    // A retry that failed: an earlier attempt may still be recorded.
    if (tentative_.etat() == TentativeEcriture::Etat::IssueInconnue) _proposerReessai();
}

void DialoguePanierStock::ecritureInconnue(std::function<void()> reessayer)
{
    tentative_.issueInconnue();
    // Stored before _proposerReessai() reads it, and kept for a retry that fails in turn.
    reessayer_ = std::move(reessayer);
    setEnCours(false);
    _majVerrou();
    _proposerReessai();
}

void DialoguePanierStock::_proposerReessai()
{
    // The answer may come after the dialog has closed and deleted itself; the guarded pointer is
    // then null and nothing is done.
    QPointer<DialoguePanierStock> moi(this);
    proposerIssueInconnue(this, windowTitle(), ErreurBd::messageIssueInconnue(), reessayer_, [moi] {
        if (!moi) return;
        moi->tentative_.abandonner();
        // Set before reject(), so that code reacting to the closing can already read
        // peutEtreEnregistre().
        moi->peutEtreEnregistre_ = true;
        moi->reject();
    });
}

void DialoguePanierStock::_majVerrou()
{
    // While a write runs, after it is recorded and while its outcome is unknown, the date and
    // the cart stay as they were sent.
    const bool verrou = tentative_.saisieVerrouillee() || enregistre_;
    // The search field and the table follow listeBloc_, their parent. The footer is left out here
    // because majPied() and setEnCours() decide on its button.
    codeBarre_->setEnabled(!verrou);
    dateBouton_->setEnabled(!verrou);
    for (QWidget* w : {listeBloc_, saisie_, panier_})
        if (w) w->setEnabled(!verrou);
}

void DialoguePanierStock::setSelectionne(int produitId)
{
    selectionne_ = produitId;
    // The list is filled again so that the model learns the new id.
    majListe();
}

void DialoguePanierStock::snack(const QString& texte, bool erreur)
{
    dernierMessage_ = texte;
    SnackBar::afficher(this, texte, erreur ? SnackBar::Type::erreur : SnackBar::Type::info, 3000);
    emit message(texte, erreur);
}

void DialoguePanierStock::confirmerQuantite(const QString& texteQuantite, std::function<void()> suite)
{
    // The typed text becomes a number that BorneQuantite judges. `suite` runs within this call
    // when the quantity is admitted, after a yes when it needs confirmation, and not at all when
    // it is refused. It should therefore hold copies, not references to the caller's local
    // variables.
    const double quantite = lireQuantiteSaisie(texteQuantite);
    switch (BorneQuantite::juger(quantite)) {
    case BorneQuantite::Verdict::admise: suite(); return;
    case BorneQuantite::Verdict::horsColonne: snack(BorneQuantite::messageHorsColonne(), true); return;
    case BorneQuantite::Verdict::aConfirmer:
        demanderConfirmation(this, QStringLiteral("Grande quantité"), BorneQuantite::questionConfirmation(quantite),
                             QStringLiteral("Ajouter"), [suite = std::move(suite)](bool oui) {
                                 if (oui) suite();
                             });
        return;
    }
}

void DialoguePanierStock::focusCodeBarre() { codeBarre_->setFocus(Qt::OtherFocusReason); }

void DialoguePanierStock::_rechercherParCodeBarre()
{
    const QString code = codeBarre_->text().trimmed();
    // Emptied before the lookup, so the next scan starts on a blank field whether or not this code
    // is found.
    codeBarre_->clear();
    if (code.isEmpty()) return;
    // The search covers the whole of produits_, so the text typed in the name filter plays no
    // part.
    const std::optional<StockProduit> trouve = produitParCodeBarre(produits_, code);
    if (!trouve) {
        snack(messageCodeInconnu(code), true);
        focusCodeBarre();
        return;
    }
    produitScanne(*trouve);
}

bool DialoguePanierStock::panierVide(QVBoxLayout* lignes, bool vide)
{
    // The answer tells the caller whether the empty text has taken the place of the rows.
    if (!vide) return false;
    auto* texte = new QLabel(QStringLiteral("Aucun produit — cliquer sur un produit pour commencer"),
                             lignes->parentWidget());
    texte->setObjectName(QStringLiteral("panierVide"));
    texte->setAlignment(Qt::AlignCenter);
    texte->setMinimumHeight(80);
    lignes->addWidget(texte);
    return true;
}

void DialoguePanierStock::teteColonnes(QVBoxLayout* lignes, bool large, const QStringList& titres)
{
    auto* tete = new QWidget(lignes->parentWidget());
    auto* ht = new QHBoxLayout(tete);
    ht->setContentsMargins(8, 4, 8, 4);
    if (large) {
        for (int i = 0; i < titres.size(); ++i)
            ht->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(titres.at(i)), tete), i == 0 ? 1 : 0);
        ht->addSpacing(30);
    } else {
        ht->addWidget(new QLabel(QStringLiteral("<b>Produit</b>"), tete), 1);
    }
    lignes->addWidget(tete);
}

QLabel* DialoguePanierStock::nouvelleBoiteProduit(QWidget* parent, int largeurMin)
{
    auto* boite = new QLabel(parent);
    // With the format forced, plain text is read as HTML too, so a name containing & or < has to
    // be escaped before it is set.
    boite->setTextFormat(Qt::RichText);
    boite->setObjectName(QStringLiteral("boiteProduit"));
    boite->setMinimumWidth(largeurMin);
    return boite;
}

QWidget* DialoguePanierStock::nouveauRang(QWidget* parent, int index)
{
    auto* rang = new QWidget(parent);
    rang->setObjectName(QStringLiteral("lignePanier%1").arg(index));
    rang->setAutoFillBackground(true);
    if (index % 2) {
        QPalette p = rang->palette();
        p.setColor(QPalette::Window, AppTheme::courant().fond);
        rang->setPalette(p);
    }
    return rang;
}

QString DialoguePanierStock::modeCodeBarreDuPoste() { return TicketPrinterService::config()->codebarreMode; }

void DialoguePanierStock::lireModeCodeBarre(LireModeCodeBarre lireMode)
{
    if (!lireMode) lireMode = &DialoguePanierStock::modeCodeBarreDuPoste;
    // The first function runs on the worker thread and holds its own copy of lireMode, without
    // touching the dialog. The second stores the answer: only the exact text "direct" gives true,
    // and it replaces a value set earlier through setModeDirect().
    lancerTache(
        this, [lireMode] { return lireMode(); }, [this](const QString& mode) { modeDirect_ = mode == QLatin1String("direct"); },
        // Fallback: the setting unread, the barcode field keeps its default (not direct).
        [](const QString&) {});
}
