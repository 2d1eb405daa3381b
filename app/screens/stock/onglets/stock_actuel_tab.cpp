/*
 * Shows the current stock in a filterable table and turns clicks on it into requests to the
 * application. The tab keeps its state in a few members: the data, the filters, the selected ids
 * and the hidden columns. A change is stored there first, then handed to the model if it affects
 * rows or columns, and _rafraichir finally redraws labels, buttons and widths from that state.
 * Edits to products leave through the functions in rappels_, which may be unset, and fresh data
 * enters through setDonnees. Dialogs and menus answer later, so their lambdas hold a QPointer to
 * the tab and test it first.
 */
#include "screens/stock/onglets/stock_actuel_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/disposition_flux.h"
#include "core/utils/horloge.h"
#include "core/utils/preferences.h"
#include "core/utils/tache.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/nouveau_produit_screen.h"
#include "screens/stock/onglets/dialogues_stock.h"
#include "screens/stock/onglets/table_stock.h"
#include "services/base/auth_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using G = ColonneStock::Genre;

namespace {

// Sets the "plein" property only when asked, so a plain button has no such property at all rather
// than a false one. The parent owns the button.
QPushButton* bouton(const QString& texte, const char* nom, QWidget* parent, bool plein = false)
{
    auto* b = new QPushButton(texte, parent);
    b->setObjectName(QString::fromLatin1(nom));
    if (plein) b->setProperty("plein", true);
    return b;
}

// A filter chip in the colours of `role`: filled when on, else its text on the role's pale fill.
void stylerPuce(QPushButton* puce, RoleCouleur role, bool active)
{
    const TeinteRole& r = roleCouleur(role);
    // The text colour is picked together with the background, so both states stay readable:
    // surPlein goes with plein, texte goes with pale.
    puce->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 12px; padding: 4px 10px; }")
                            .arg((active ? r.plein : r.pale).name(), (active ? r.surPlein : r.texte).name()));
}

// French keeps the singular for zero as well as one: 0 and 1 give no ending, 2 and above give "s".
QString pluriel(int n) { return n >= 2 ? QStringLiteral("s") : QString(); }

} // namespace

// Builds the widgets first and fills them last. _rafraichir touches the chips, buttons, selection
// bar, model, delegate, table and header check box, so it must not run before all of them exist.
StockActuelTab::StockActuelTab(AuthService& auth, RappelsStock rappels, QWidget* parent)
    : QWidget(parent), auth_(auth), rappels_(std::move(rappels))
{
    setObjectName(QStringLiteral("stockActuelTab"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(8, 8, 8, 8);
    racine->setSpacing(8);

    // The tool bar: one run of controls that wraps onto further lines, centred, when the
    // tab is too narrow for it. Its controls never change, so that each keeps its place; the
    // filter chips, which come and go with the stock, and the count are on a line of their
    // own under it.
    auto* barreOutils = new QWidget(this);
    barreOutils->setObjectName(QStringLiteral("barreOutils"));
    auto* barre = new DispositionFlux(barreOutils, 8, 8);
    barre->setLignesCentrees(true);
    recherche_ = new QLineEdit(barreOutils);
    recherche_->setObjectName(QStringLiteral("champRecherche"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un produit…"));
    recherche_->setFixedWidth(220);
    recherche_->setClearButtonEnabled(true);
    QAction* loupe = recherche_->addAction(QIcon(), QLineEdit::LeadingPosition);
    loupe->setObjectName(QStringLiteral("iconeRecherche"));
    // Typing and the clear button both arrive here through textChanged, so the filter follows the
    // text at each keystroke.
    connect(recherche_, &QLineEdit::textChanged, this, [this](const QString& t) { setRecherche(t); });
    barre->addWidget(recherche_);
    categorie_ = new QComboBox(barreOutils);
    categorie_->setObjectName(QStringLiteral("choixCategorie"));
    categorie_->setMinimumWidth(160);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so the rebuild
    // of this list in _rafraichir cannot set a filter. Entry 0 is the "all categories" line and
    // becomes nullopt; entry 2 gives its own text as the category.
    connect(categorie_, &QComboBox::activated, this, [this](int i) {
        setCategorie(i <= 0 ? std::nullopt : std::optional<QString>(categorie_->itemText(i)));
    });
    barre->addWidget(categorie_);
    auto* barreFiltres = new QWidget(this);
    barreFiltres->setObjectName(QStringLiteral("barreFiltres"));
    auto* filtres = new DispositionFlux(barreFiltres, 8, 8);
    filtres->setLignesCentrees(true);
    // The chips start without text, since their labels carry counts that _rafraichir writes.
    puceAlerte_ = bouton({}, "puceAlerte", barreFiltres);
    puceRupture_ = bouton({}, "puceRupture", barreFiltres);
    puceEnStock_ = bouton({}, "puceEnStock", barreFiltres);
    connect(puceAlerte_, &QPushButton::clicked, this, [this] { basculerFiltreAlerte(); });
    connect(puceRupture_, &QPushButton::clicked, this, [this] { basculerFiltreRupture(); });
    connect(puceEnStock_, &QPushButton::clicked, this, [this] { basculerFiltreEnStock(); });
    filtres->addWidget(puceAlerte_);
    filtres->addWidget(puceRupture_);
    filtres->addWidget(puceEnStock_);
    compte_ = new QLabel(barreFiltres);
    compte_->setObjectName(QStringLiteral("compteProduits"));
    compte_->setProperty("role", "secondaire");
    filtres->addWidget(compte_);
    nouveau_ = bouton(QStringLiteral("Nouveau produit"), "boutonNouveauProduit", barreOutils, true);
    connect(nouveau_, &QPushButton::clicked, this, [this] { ouvrirFormulaireProduit(); });
    categories_ = bouton(QStringLiteral("Catégories"), "boutonCategories", barreOutils);
    connect(categories_, &QPushButton::clicked, this, [this] { showGestionCategories(); });
    etages_ = bouton(QStringLiteral("Étages"), "boutonEtages", barreOutils);
    connect(etages_, &QPushButton::clicked, this, [this] { showGestionEtages(); });
    colonnes_ = bouton(QStringLiteral("Colonnes"), "boutonColonnes", barreOutils);
    connect(colonnes_, &QPushButton::clicked, this, [this] { showGestionColonnes(); });
    transfert_ = bouton(QStringLiteral("Transfert →"), "boutonTransfert", barreOutils);
    transfert_->setProperty("plein", true);
    // The callback is optional and calling an empty std::function throws, hence the test.
    // _rafraichir also hides the button when there is no callback.
    connect(transfert_, &QPushButton::clicked, this, [this] {
        if (rappels_.transfert) rappels_.transfert();
    });
    colonnesPdf_ = bouton(QStringLiteral("Col. Impr."), "boutonColonnesPdf", barreOutils);
    connect(colonnesPdf_, &QPushButton::clicked, this, [this] { showGestionColonnesPdf(); });
    imprimer_ = bouton(QStringLiteral("Imprimer"), "boutonImprimer", barreOutils);
    connect(imprimer_, &QPushButton::clicked, this, [this] { imprimerListe(); });
    selectionBouton_ = bouton(QStringLiteral("Sélection"), "boutonSelection", barreOutils);
    connect(selectionBouton_, &QPushButton::clicked, this, [this] { basculerModeSelection(); });
    for (QPushButton* b : {nouveau_, categories_, etages_, colonnes_, transfert_, colonnesPdf_, imprimer_, selectionBouton_})
        barre->addWidget(b);
    racine->addWidget(barreOutils);
    racine->addWidget(barreFiltres);
    // The buttons' icons in the theme's colours: white on the filled ones.
    suivreTheme(this, [this, loupe](const AppTheme& t) {
        loupe->setIcon(iconeGlypheNav(GlypheNav::loupe, t.texteSecondaire));
        nouveau_->setIcon(iconeGlyphe(Glyphe::plus, t.surPlein));
        imprimer_->setIcon(iconeGlyphe(Glyphe::imprimante, t.primaireTexte));
        colonnesPdf_->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
        // This button's icon and colour depend on the selection mode as well as the theme, so it
        // has its own method, shared with _rafraichir. It needs selectionBouton_ to exist, which
        // is why the theme is followed after the buttons are made.
        _majBoutonSelection();
    });

    // The selection bar wraps too, its lines from the left, when the tab is narrow.
    barreSelection_ = new QWidget(this);
    barreSelection_->setObjectName(QStringLiteral("barreSelection"));
    auto* bs = new DispositionFlux(barreSelection_, 8, 8);
    bs->setContentsMargins(0, 0, 0, 0);
    nbSelection_ = new QLabel(barreSelection_);
    nbSelection_->setObjectName(QStringLiteral("nbSelection"));
    bs->addWidget(nbSelection_);
    toutSelectionner_ = bouton({}, "boutonToutSelectionner", barreSelection_);
    toutSelectionner_->setFlat(true);
    connect(toutSelectionner_, &QPushButton::clicked, this, [this] { toutSelectionner(); });
    deselectionner_ = bouton(QStringLiteral("Désélectionner tout"), "boutonDeselectionner", barreSelection_);
    deselectionner_->setFlat(true);
    connect(deselectionner_, &QPushButton::clicked, this, [this] { deselectionnerTout(); });
    assigner_ = bouton(QStringLiteral("Assigner Conditionnement"), "boutonAssigner", barreSelection_, true);
    connect(assigner_, &QPushButton::clicked, this, [this] { assignerConditionnementSelection(); });
    supprimerSelection_ = bouton(QStringLiteral("Supprimer la sélection"), "boutonSupprimerSelection", barreSelection_);
    // The background is the theme's error colour and the text is computed from that same colour,
    // so both have to be set again together when the theme changes.
    suivreTheme(supprimerSelection_, [this](const AppTheme& t) {
        supprimerSelection_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; padding: 4px 12px; }")
                                               .arg(t.erreur.name(), AppTheme::texteSur(t.erreur).name()));
    });
    connect(supprimerSelection_, &QPushButton::clicked, this, [this] { supprimerSelection(); });
    for (QWidget* w : {static_cast<QWidget*>(toutSelectionner_), static_cast<QWidget*>(deselectionner_),
                       static_cast<QWidget*>(assigner_), static_cast<QWidget*>(supprimerSelection_)})
        bs->addWidget(w);
    racine->addWidget(barreSelection_);

    // The delegate keeps to the model it is given here, so the model is made first.
    modele_ = new ModeleStockActuel(this);
    delegue_ = new DelegueStock(*modele_, this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("tableStock"));
    // Installing a header replaces the table's default one. This must come before the header is
    // fetched below, because the check box is made its child and the signals are connected to it.
    table_->setHorizontalHeader(new EnteteStock(table_));
    table_->setModel(modele_);
    table_->setItemDelegate(delegue_);
    table_->setShowGrid(false);
    // Qt's own selection is off: the tab records selected product ids itself, so a selection
    // survives filtering and new data, where rows move or vanish.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The bar stays even when the columns fit, so showing or hiding a column does not change the
    // height left for rows.
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->verticalHeader()->hide();
    // Fixed rows of one height spare the view from measuring their contents.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(56);
    QHeaderView* entete = table_->horizontalHeader();
    entete->setSectionResizeMode(QHeaderView::Fixed);
    entete->setFixedHeight(60);
    entete->setHighlightSections(false);
    // An item view receives its mouse events on its viewport, so the filter goes there and not on
    // the table itself.
    table_->viewport()->installEventFilter(this);
    racine->addWidget(table_, 1);

    // The check box is a child of the header and in no layout, so _placerCaseEntete has to
    // position it by hand.
    tousDecouvert_ = new QCheckBox(entete);
    tousDecouvert_->setObjectName(QStringLiteral("caseTousDecouvert"));
    tousDecouvert_->setToolTip(QStringLiteral("Cocher / décocher tout"));
    // Uses clicked rather than toggled: _rafraichir calls setChecked to mirror the data, and that
    // must not be sent back as an order to change all the products.
    connect(tousDecouvert_, &QCheckBox::clicked, this, [this](bool valeur) {
        if (rappels_.tousDecouvert) rappels_.tousDecouvert(valeur);
    });
    // A header layout, a column resize and a horizontal scroll each move the section under the
    // check box, so each one places it again.
    connect(entete, &QHeaderView::geometriesChanged, this, [this] { _placerCaseEntete(); });
    connect(entete, &QHeaderView::sectionResized, this, [this] { _placerCaseEntete(); });
    connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _placerCaseEntete(); });

    // Queued, so the refresh runs from the event loop once the code that emitted the signal has
    // returned, and not in the middle of it.
    connect(&auth_, &AuthService::changed, this, [this] { _rafraichir(); }, Qt::QueuedConnection);
    // The saved columns arrive through a task's result, which refreshes the tab again. The direct
    // call that follows gives the tab a coherent state in the meantime.
    _chargerColonnes();
    _rafraichir();
}

// The header and the scroll bar signal while the base class deletes them: this tab is gone
// by then, so its slots are cut first.
StockActuelTab::~StockActuelTab()
{
    table_->horizontalHeader()->disconnect(this);
    table_->horizontalScrollBar()->disconnect(this);
}

// Asks the service each time and stores nothing, so a change of rights is seen at the next refresh
// or click.
bool StockActuelTab::_droit(int code) const { return auth_.hasSousAccess(code); }

FiltresStock StockActuelTab::_filtresCourants() const { return filtres_; }

// Replaces the data while keeping the filters, the selection and the scroll position. A caller
// that already has an index can pass it; with a null pointer the index is built here from the new
// products.
void StockActuelTab::setDonnees(DonneesStockActuel donnees, std::shared_ptr<const IndexStock> index)
{
    // Read before the model changes, as replacing the rows may send the scroll bars back to the
    // start.
    const int vertical = table_->verticalScrollBar()->value();
    const int horizontal = table_->horizontalScrollBar()->value();
    // From here on the parameter is moved from, so the lines below must read donnees_ and not
    // donnees.
    donnees_ = std::move(donnees);
    modele_->setDonnees(index ? *index : IndexStock(donnees_.produits, donnees_.seuilStockMinimumDefaut),
                        donnees_.options, donnees_.seuilStockMinimumDefaut);
    modele_->setFiltres(filtres_);
    _rafraichir();
    // Restored after _rafraichir, once the column widths are set. A scroll bar clamps its value,
    // so a position beyond a shorter list lands on the new end.
    table_->verticalScrollBar()->setValue(vertical);
    table_->horizontalScrollBar()->setValue(horizontal);
}

// The model is filtered first because _rafraichir reads its row count for the "select all" label
// and for enabling the print button.
void StockActuelTab::_appliquerFiltres()
{
    modele_->setFiltres(filtres_);
    _rafraichir();
}

void StockActuelTab::setRecherche(const QString& texte)
{
    filtres_.recherche = texte;
    // When the call comes from the field the texts are equal and the field is left alone, which
    // keeps the cursor in place. When it comes from code, setText emits textChanged and re-enters
    // this method once; the texts then match and the recursion stops.
    if (recherche_->text() != texte) recherche_->setText(texte);
    _appliquerFiltres();
}

// Nullopt means all categories. The combo box is not touched here, since _rafraichir sets its
// current entry from filtres_.
void StockActuelTab::setCategorie(const std::optional<QString>& categorie)
{
    filtres_.categorie = categorie;
    _appliquerFiltres();
}

void StockActuelTab::basculerFiltreAlerte()
{
    // The three chips are independent switches: turning one on leaves the other two as they were.
    filtres_.alerte = !filtres_.alerte;
    _appliquerFiltres();
}

void StockActuelTab::basculerFiltreRupture()
{
    filtres_.rupture = !filtres_.rupture;
    _appliquerFiltres();
}

void StockActuelTab::basculerFiltreEnStock()
{
    filtres_.enStock = !filtres_.enStock;
    _appliquerFiltres();
}

void StockActuelTab::basculerModeSelection()
{
    modeSelection_ = !modeSelection_;
    // Leaving the mode drops the selection, so the next entry starts from nothing.
    if (!modeSelection_) {
        selection_.clear();
        selectionRapide_.clear();
    }
    _rafraichir();
}

// The selection is held twice: selection_ is a list that keeps the order of choice,
// selectionRapide_ answers whether an id is in it. Both must change together, or the count shown
// and the rows marked would disagree.
void StockActuelTab::toggleSelection(int id)
{
    if (selectionRapide_.contains(id)) {
        selection_.removeAll(id);
        selectionRapide_.remove(id);
    } else {
        selection_.append(id);
        selectionRapide_.insert(id);
    }
    _rafraichir();
}

void StockActuelTab::toutSelectionner()
{
    // Walks the model's rows, so only products passing the filters are added, and earlier choices
    // remain. With 3 selected and 5 rows shown, one of them already chosen, the result is 7.
    for (int i = 0; i < modele_->rowCount(); ++i) {
        const int id = modele_->produit(i).id;
        if (!selectionRapide_.contains(id)) {
            selection_.append(id);
            selectionRapide_.insert(id);
        }
    }
    _rafraichir();
}

void StockActuelTab::deselectionnerTout()
{
    selection_.clear();
    selectionRapide_.clear();
    _rafraichir();
}

// Rewrites the tab's display from its state and can be called at any time after construction. It
// does not filter or load anything: the model must already hold the data, filters and hidden
// columns to show.
void StockActuelTab::_rafraichir()
{
    const IndexStock& index = modele_->index();
    const ComptesPuces& c = index.comptes();
    puceAlerte_->setText(QStringLiteral("%1 alerte%2").arg(c.alertes).arg(pluriel(c.alertes)));
    // The second arg replaces both %2 marks, so 1 gives "1 rupture totale" and 3 gives "3 ruptures
    // totales".
    puceRupture_->setText(QStringLiteral("%1 rupture%2 totale%2").arg(c.ruptures).arg(pluriel(c.ruptures)));
    puceEnStock_->setText(QStringLiteral("%1 en stock").arg(c.enStock));
    // A chip with a count of zero is hidden, even if its filter is still on.
    puceAlerte_->setVisible(c.alertes > 0);
    puceRupture_->setVisible(c.ruptures > 0);
    puceEnStock_->setVisible(c.enStock > 0);
    stylerPuce(puceAlerte_, RoleCouleur::danger, filtres_.alerte);
    stylerPuce(puceRupture_, RoleCouleur::neutre, filtres_.rupture);
    stylerPuce(puceEnStock_, RoleCouleur::succes, filtres_.enStock);
    const int n = int(index.produits().size());
    compte_->setText(QStringLiteral("%1 produit%2").arg(n).arg(pluriel(n)));

    // The category choice keeps a chosen category even when it left the products.
    QStringList cats = index.categories();
    if (filtres_.categorie && !cats.contains(*filtres_.categorie)) cats.append(*filtres_.categorie);
    // Emptying and refilling the list changes its current index several times; blocking the
    // signals keeps those passing states from listeners.
    const QSignalBlocker bloque(categorie_);
    categorie_->clear();
    categorie_->addItem(QStringLiteral("Toutes catégories"));
    categorie_->addItems(cats);
    // Entry 0 is the "all" line, so categories A and B sit at 1 and 2, and choosing B selects 2.
    // The max turns findText's -1 into 0.
    categorie_->setCurrentIndex(filtres_.categorie ? std::max(0, categorie_->findText(*filtres_.categorie)) : 0);

    const OptionsColonnes& o = donnees_.options;
    nouveau_->setVisible(_droit(1008));
    categories_->setVisible(_droit(1012));
    // Floors are managed when at least one place uses them. The magasin's floor option counts only
    // while the magasin itself is active.
    etages_->setVisible(_droit(1012) && (o.etageBoutiqueActif || (o.magasinActif && o.etageMagasinActif)));
    transfert_->setVisible(o.magasinActif && rappels_.transfert && _droit(1011));
    colonnesPdf_->setVisible(_droit(1013));
    imprimer_->setVisible(_droit(1013));
    // Depends on the filtered rows: filters that leave nothing disable printing even when there
    // are products.
    imprimer_->setEnabled(modele_->rowCount() > 0);
    selectionBouton_->setVisible(_droit(1014));
    _majBoutonSelection();

    barreSelection_->setVisible(modeSelection_ && _droit(1014));
    nbSelection_->setText(QStringLiteral("%1 sélectionné(s)").arg(selection_.size()));
    toutSelectionner_->setText(QStringLiteral("Tout sélectionner (%1 filtrés)").arg(modele_->rowCount()));
    deselectionner_->setVisible(!selection_.isEmpty());
    // Assigning a packaging edits the products: right 1009 as well as 1014.
    assigner_->setVisible(!selection_.isEmpty() && _droit(1014) && _droit(1009));
    supprimerSelection_->setVisible(!selection_.isEmpty() && _droit(1010));

    tousDecouvert_->setChecked(index.tousDecouvert());
    tousDecouvert_->setEnabled(_droit(1009));

    // The delegate gets the address of the selection set, not a copy, along with flags for what
    // the user may do. The flags are computed from the same rights and callbacks that _clicCellule
    // tests, so the two must be kept in step.
    delegue_->setEtat({modeSelection_, &selectionRapide_, _droit(1009), bool(rappels_.corrigerStock), _droit(1010),
                       bool(rappels_.retraitDefectueux) && _droit(1002)});
    // Each column at its set width, wider where its header's lines need it in the header's
    // bold font: a label is never cut.
    const QList<ColonneStock>& colonnes = modele_->colonnes();
    // Measured on a bold copy of the font, since measuring the normal weight would come out too
    // narrow.
    QFont gras = table_->horizontalHeader()->font();
    gras.setBold(true);
    const QFontMetrics mesure(gras);
    int largeurTable = 0;
    for (int i = 0; i < colonnes.size(); ++i) {
        int texte = 0;
        for (const QString& ligne : modele_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().split(QLatin1Char('\n')))
            texte = std::max(texte, mesure.horizontalAdvance(ligne));
        // A header's width is that of its longest line. With a set width of 80, a longest line of
        // 75 and a margin of 10, the column gets 85; with a line of 50 it stays at 80.
        const int largeur = std::max(colonnes.at(i).largeur, texte + EnteteStock::marge);
        table_->setColumnWidth(i, largeur);
        largeurTable += largeur;
    }
    // Stops the table from stretching past its last column. Columns adding up to 900, a frame of 1
    // and a scroll bar of 15 allow 917.
    table_->setMaximumWidth(largeurTable + 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width());
    // The delegate's state is not model data, so no model signal announces its change and the
    // repaint has to be requested.
    table_->viewport()->update();
    _placerCaseEntete();
}

void StockActuelTab::_majBoutonSelection()
{
    const AppTheme& t = AppTheme::courant();
    selectionBouton_->setText(modeSelection_ ? QStringLiteral("Terminer") : QStringLiteral("Sélection"));
    selectionBouton_->setIcon(iconeGlyphe(modeSelection_ ? Glyphe::caseCochee : Glyphe::caseVide,
                                          modeSelection_ ? t.surPlein : t.primaireTexte));
    selectionBouton_->setProperty("plein", modeSelection_);
    // Qt does not re-evaluate a style sheet's property selectors when a dynamic property changes.
    // Unpolishing and polishing makes the new "plein" value show.
    selectionBouton_->style()->unpolish(selectionBouton_);
    selectionBouton_->style()->polish(selectionBouton_);
}

void StockActuelTab::_placerCaseEntete()
{
    const QList<ColonneStock>& colonnes = modele_->colonnes();
    // The column is found by its kind, as its place shifts when others are hidden. If it is hidden
    // itself, section stays -1 and the check box disappears.
    int section = -1;
    for (int i = 0; i < colonnes.size(); ++i)
        if (colonnes.at(i).genre == G::decouvert) section = i;
    QHeaderView* entete = table_->horizontalHeader();
    tousDecouvert_->setVisible(section >= 0);
    if (section < 0) return;
    // This position already takes the horizontal scroll into account, so the check box moves with
    // its column.
    const int x = entete->sectionViewportPosition(section);
    const int w = entete->sectionSize(section);
    const QSize taille = tousDecouvert_->sizeHint();
    // Centred across the section and 4 pixels above the header's bottom. A section at 100, 60
    // wide, with a box 20 by 20 in a header 60 high gives x = 120 and y = 36.
    tousDecouvert_->setGeometry(x + (w - taille.width()) / 2, entete->height() - taille.height() - 4, taille.width(),
                                taille.height());
}

// --- clicks on the table -----------------------------------------------------------------

bool StockActuelTab::eventFilter(QObject* objet, QEvent* evenement)
{
    // Acts on release, and a release over a cell is consumed here. A release on the empty area
    // below the rows has no valid index and goes on its normal way.
    if (objet == table_->viewport() && evenement->type() == QEvent::MouseButtonRelease) {
        auto* souris = static_cast<QMouseEvent*>(evenement);
        const QModelIndex index = table_->indexAt(souris->position().toPoint());
        if (index.isValid()) {
            _clicCellule(index, souris->position().toPoint(), souris->button(), souris->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}

void StockActuelTab::_clicCellule(const QModelIndex& index, const QPoint& position, Qt::MouseButton bouton,
                                  const QPoint& global)
{
    // Kept by value, so a callback that brings new data into the model cannot change the product
    // under the rest of this method.
    const StockProduit produit = modele_->produit(index.row());
    const bool modifier = _droit(1009);
    const bool supprimer = _droit(1010);
    // The quick withdrawal (code 1002) opens the menu on its own too.
    const bool retrait = bool(rappels_.retraitDefectueux) && _droit(1002);
    // Handled before the selection mode, so the menu stays available while selecting.
    if (bouton == Qt::RightButton) {
        if (modifier || supprimer || retrait) showActionsMenu(produit, global);
        return;
    }
    if (bouton != Qt::LeftButton) return;
    // In selection mode a left click on any cell selects or deselects the row, and no cell does
    // its usual action.
    if (modeSelection_) {
        toggleSelection(produit.id);
        return;
    }
    // The kind comes from the model and not from the column number, which changes with the hidden
    // columns.
    const G genre = G(index.data(ModeleStockActuel::RoleGenre).toInt());
    const QRect cellule = table_->visualRect(index);
    switch (genre) {
    case G::decouvert:
        // Sends the wanted value, the opposite of the current one: a product at false asks for
        // true. Nothing changes in the tab itself; the cell follows when new data arrives.
        if (modifier && rappels_.toggleDecouvert) rappels_.toggleDecouvert(produit.id, !produit.vente_a_decouvert);
        break;
    case G::poids:
        if (modifier && rappels_.toggleVenduAuPoids) rappels_.toggleVenduAuPoids(produit.id, !produit.vendu_au_poids);
        break;
    case G::stockBoutique:
        // What opens the form here is the presence of the callback. The same test is passed to the
        // delegate in _rafraichir.
        if (rappels_.corrigerStock) ouvrirCorrectionStock(produit, QStringLiteral("boutique"), produit.stock_actuel);
        break;
    case G::stockMagasin:
        if (rappels_.corrigerStock) ouvrirCorrectionStock(produit, QStringLiteral("magasin"), produit.stock_magasin);
        break;
    case G::peremptionBoutique:
    case G::peremptionMagasin: {
        if (!modifier || !rappels_.setDatePeremption) break;
        const bool boutique = genre == G::peremptionBoutique;
        const QString stock = boutique ? QStringLiteral("boutique") : QStringLiteral("magasin");
        const std::optional<QDateTime> date = boutique ? produit.date_peremption_boutique : produit.date_peremption_magasin;
        // The cross at the right end of a dated cell clears the date.
        if (date && position.x() >= cellule.right() - 30) {
            rappels_.setDatePeremption(produit.id, stock, std::nullopt);
            break;
        }
        QPointer<StockActuelTab> moi(this);
        // Starts from the current date, or today if there is none. The id and stock are copied
        // because the answer may come after this method has returned, and the callback is tested
        // again at that moment.
        choisirDatePeremption(this, date ? date->date() : Horloge::aujourdhui(), [moi, id = produit.id, stock](const QDate& jour) {
            if (moi && moi->rappels_.setDatePeremption) moi->rappels_.setDatePeremption(id, stock, jour);
        });
        break;
    }
    case G::actions:
        // The menu opens from the middle of the cell rather than from the pointer, unlike a right
        // click.
        if (modifier || supprimer || retrait) showActionsMenu(produit, table_->viewport()->mapToGlobal(cellule.center()));
        break;
    default: break;
    }
}

// Offers just the entries the user's rights and the callbacks allow. Callers check first that at
// least one applies, so that an empty menu is not opened.
void StockActuelTab::showActionsMenu(const StockProduit& produit, const QPoint& global)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuActions"));
    // popup returns at once, so the menu cannot be a local object; it deletes itself on closing.
    // For the same reason each action captures its own copy of the product.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme& t = AppTheme::courant();
    QPointer<StockActuelTab> moi(this);
    if (_droit(1009)) {
        menu->addAction(iconeGlyphe(Glyphe::crayon, t.texte), QStringLiteral("Modifier"), this, [moi, produit] {
            if (moi) moi->ouvrirFormulaireProduit(produit);
        });
        // The balance code is offered only for a product sold by weight.
        if (produit.vendu_au_poids)
            menu->addAction(iconeGlyphe(Glyphe::codeBarre, t.texte), QStringLiteral("Code balance"), this,
                            [moi, produit] {
                                if (moi) moi->editerCodeBalance(produit);
                            });
    }
    if (_droit(1010)) {
        auto* a = menu->addAction(iconeGlyphe(Glyphe::corbeille, t.erreur), QStringLiteral("Supprimer"), this,
                                  [moi, produit] {
                                      if (moi && moi->rappels_.supprimerProduit) moi->rappels_.supprimerProduit(produit);
                                  });
        a->setObjectName(QStringLiteral("actionSupprimer"));
    }
    if (rappels_.retraitDefectueux && _droit(1002)) {
        auto* a = menu->addAction(iconeGlyphe(Glyphe::chantier, t.attention), QStringLiteral("Retrait défectueux"),
                                  this, [moi, produit] {
                                      if (moi && moi->rappels_.retraitDefectueux) moi->rappels_.retraitDefectueux(produit);
                                  });
        a->setObjectName(QStringLiteral("actionRetraitDefectueux"));
    }
    menu->popup(global);
}

// Inside this method the member hides the free function of the same name, so the leading :: is
// what reaches the dialog; without it the call would look for the member.
void StockActuelTab::editerCodeBalance(const StockProduit& produit)
{
    QPointer<StockActuelTab> moi(this);
    ::editerCodeBalance(this, produit.code_balance, [moi, id = produit.id](const QString& code) {
        if (moi && moi->rappels_.setCodeBalance) moi->rappels_.setCodeBalance(id, code);
    });
}

void StockActuelTab::ouvrirCorrectionStock(const StockProduit& produit, const QString& stock, double quantite)
{
    if (!rappels_.corrigerStock) return;
    // The form's lambda holds its own copy of the callback, so it does not need to reach back into
    // the tab. The completion function is moved along, for the callback to report the outcome to
    // the form.
    auto corriger = rappels_.corrigerStock;
    auto* form = new FormCorrectionStock(
        produit, stock, quantite,
        [corriger, id = produit.id, stock](double q, const QString& motif, Suite<bool> fin) {
            corriger(id, stock, q, motif, std::move(fin));
        },
        this);
    form->open();
}

// --- product form --------------------------------------------------------------------------

void StockActuelTab::ouvrirFormulaireProduit(const std::optional<StockProduit>& produit)
{
    auto* d = new QDialog(this);
    d->setObjectName(QStringLiteral("dialogueProduit"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(produit ? QStringLiteral("Modifier produit") : QStringLiteral("Nouveau produit"));
    d->setFixedSize(760, 560);
    auto* v = new QVBoxLayout(d);
    v->setContentsMargins(0, 0, 0, 0);
    NouveauProduitScreen::Options o;
    o.categories = donnees_.categories;
    o.etages = donnees_.etages;
    o.magasinActif = donnees_.options.magasinActif;
    o.seuilStockMinimumDefaut = donnees_.seuilStockMinimumDefaut;
    o.etageBoutiqueActif = donnees_.options.etageBoutiqueActif;
    o.etageMagasinActif = donnees_.options.etageMagasinActif;
    o.conditionnementActif = donnees_.options.conditionnementActif;
    o.qteColisActif = donnees_.options.qteColisActif;
    o.produit = produit;
    // An initial stock may be entered only where stock corrections are possible, that is when that
    // callback is set.
    o.stockInitialAutorise = bool(rappels_.corrigerStock);
    o.creerCategorie = rappels_.creerCategorie;
    auto* form = new NouveauProduitScreen(std::move(o), rappels_.saveProduit, d);
    v->addWidget(form);
    // Accepting and rejecting both close the dialog, which then deletes itself and the form it
    // owns.
    connect(form, &NouveauProduitScreen::ferme, d, [d](bool ok) { ok ? d->accept() : d->reject(); });
    d->open();
}

// --- bulk actions --------------------------------------------------------------------------

void StockActuelTab::supprimerSelection()
{
    QList<StockProduit> produits;
    // Goes through all the products and not just the filtered rows, so chosen products that a
    // filter now hides are included. Selected ids that are no longer in the data are left out.
    for (const StockProduit& p : donnees_.produits)
        if (selectionRapide_.contains(p.id)) produits.append(p);
    if (!rappels_.supprimerProduitsLot) return;
    QPointer<StockActuelTab> moi(this);
    rappels_.supprimerProduitsLot(produits, [moi](bool ok) {
        // The selection is cleared on success alone, so after a refusal or a failure the user can
        // try again without choosing anew.
        if (moi && ok) moi->deselectionnerTout();
    });
}

void StockActuelTab::assignerConditionnementSelection()
{
    QPointer<StockActuelTab> moi(this);
    choisirConditionnement(this, [moi](const QString& conditionnement) {
        if (!moi || !moi->rappels_.assignerConditionnementLot) return;
        // Reads the selection when the packaging is chosen, not when the dialog opens, and passes
        // the ids in the order they were selected.
        moi->rappels_.assignerConditionnementLot(moi->selection_, conditionnement, [moi](bool ok) {
            if (moi && ok) moi->deselectionnerTout();
        });
    });
}

// --- columns -------------------------------------------------------------------------------

void StockActuelTab::_chargerColonnes()
{
    QPointer<StockActuelTab> moi(this);
    lancerTache(
        this,
        [] {
            // Both lists are read in one task, so they arrive together and the table is refreshed
            // once.
            return std::pair{Preferences::valeur(QString::fromLatin1(clePreferences)).toStringList(),
                             Preferences::valeur(QString::fromLatin1(clePreferencesPdf)).toStringList()};
        },
        [this](const std::pair<QStringList, QStringList>& lues) {
            masquees_ = lues.first;
            masqueesPdf_ = lues.second;
            masquees_.removeDuplicates();
            masqueesPdf_.removeDuplicates();
            // The PDF list is only stored, while the screen list has to reach the model before
            // _rafraichir measures the remaining columns.
            modele_->setMasquees(masquees_);
            _rafraichir();
        },
        // Fallback: the column preferences unread, every column shows.
        [](const QString&) {});
}

void StockActuelTab::setColonneVisible(const QString& cle, bool visible)
{
    // The list holds the hidden columns, not the visible ones, so an empty list shows everything.
    masquees_ = basculerColonne(masquees_, cle, visible);
    modele_->setMasquees(masquees_);
    _rafraichir();
    // Written at once, in the order of the changes: the last change's set is the one kept.
    Preferences::ecrire(QString::fromLatin1(clePreferences), masquees_);
}

void StockActuelTab::setColonnePdfVisible(const QString& cle, bool visible)
{
    // The table does not use this list, so neither the model nor the display needs updating.
    masqueesPdf_ = basculerColonne(masqueesPdf_, cle, visible);
    Preferences::ecrire(QString::fromLatin1(clePreferencesPdf), masqueesPdf_);
}

void StockActuelTab::showGestionColonnes()
{
    QPointer<StockActuelTab> moi(this);
    // Only columns offered by the current options can be toggled. Each change is applied through
    // setColonneVisible as it is made, so the table follows while the dialog is open.
    auto* d = new ColonnesDialog(masquees_, colonnesOffertes(donnees_.options), [moi](const QString& cle, bool visible) {
        if (moi) moi->setColonneVisible(cle, visible);
    }, this);
    d->open();
}

void StockActuelTab::showGestionColonnesPdf()
{
    QPointer<StockActuelTab> moi(this);
    auto* d = new ColonnesPdfDialog(masqueesPdf_, [moi](const QString& cle, bool visible) {
        if (moi) moi->setColonnePdfVisible(cle, visible);
    }, this);
    d->open();
}

void StockActuelTab::showGestionCategories()
{
    ouvrirCategoriesDialog(this, donnees_.categories, rappels_.addCategorie, rappels_.deleteCategorie);
}

void StockActuelTab::showGestionEtages()
{
    const OptionsColonnes& o = donnees_.options;
    // The magasin's floors are passed as active only if the magasin is too, the same condition
    // that shows the button in _rafraichir.
    ouvrirEtagesDialog(this, donnees_.etages, o.etageBoutiqueActif, o.magasinActif && o.etageMagasinActif,
                       rappels_.addEtage, rappels_.deleteEtage);
}
