// BonCommandeForm: the life of the form, the construction of its widgets and their
// colours. The layouts are in bon_commande_screen_disposition.cpp, the cart and the actions
// in bon_commande_screen_panier.cpp. The widgets read `EtatBonCommande` and call it; they
// hold no rule of the order.

#include "screens/fournisseur/bon_commande_screen.h"
#include "screens/fournisseur/bon_commande_screen_interne.h"

#include "screens/shared/app_theme.h"
#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/produits_panier.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/stock/nouveau_produit_screen.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <tuple>

namespace {

// Gives a label at 90 % of its default size, so 10 pt becomes 9 pt. The scaling needs a font sized
// in points: for one sized in pixels, pointSizeF() returns -1 and there is no size to scale. The
// role property is set before the label is first shown, so a style sheet rule that selects on it
// applies without a repolish.
QLabel* petitLibelle(const QString& texte, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    l->setProperty("role", QStringLiteral("secondaire"));
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    return l;
}

// A block of the header: a small label above a 34-high control.
QWidget* blocEntete(const QString& libelle, QWidget* controle, QWidget* parent, const char* nom)
{
    // The block ends up owning both the label and the control, which its caller built as a child
    // of the form. It is put in no layout here: the caller keeps it in Vues and the layout code
    // places it, which lets the same block serve the wide and the narrow arrangement.
    auto* bloc = new QWidget(parent);
    bloc->setObjectName(QString::fromLatin1(nom));
    auto* v = new QVBoxLayout(bloc);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(petitLibelle(libelle, bloc));
    controle->setParent(bloc);
    controle->setFixedHeight(34);
    v->addWidget(controle);
    return bloc;
}

} // namespace

namespace BonCommandeInterne {

// Digits, "." and "," only: quantities, prices and the paid amount.
void filtreNombre(QLineEdit* champ)
{
    // The pattern limits the characters, not the form of the number: "12,5" passes, but so do
    // "1.2,3" and an empty field, so whoever reads the text must still parse it. Accepting the
    // empty text matters too, since QLineEdit emits returnPressed only when its validator accepts
    // the content. The field owns the validator.
    champ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), champ));
    champ->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

// The line subscribes to the theme by itself, which is why _appliquerTheme has nothing to do for
// separators. The frame is also the first argument of suivreTheme because the callback keeps a
// bare pointer to it.
QFrame* separateur(QWidget* parent, bool vertical)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    suivreTheme(f, [f](const AppTheme& t) { f->setStyleSheet(QStringLiteral("color: %1;").arg(t.bordure.name())); });
    return f;
}

// The last day an expiry date may take: now plus 5 × 365 days.
QDate dernierJourPeremption() { return Horloge::maintenant().addSecs(qint64(5) * 365 * 24 * 3600).date(); }

// Builds a date field with its clear button and returns bare pointers to them. The widgets belong
// to `puce`, itself a child of `parent`, so the struct can be copied but must not be used after
// that parent is gone. Nothing is connected here: the caller links `champ` and `effacer` to the
// state it edits, then shows that state through montrerDate.
PuceDate puceDate(QWidget* parent, const QString& vide)
{
    PuceDate p;
    p.puce = new QWidget(parent);
    p.puce->setFixedWidth(130);
    auto* h = new QHBoxLayout(p.puce);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    p.champ = new ChampDate(Horloge::maintenant().date(), p.puce);
    p.champ->setObjectName(QStringLiteral("champPeremption"));
    const QDate aujourdhui = Horloge::maintenant().date();
    // The range is fixed when the chip is built, from today to today plus 1825 days. Leap days
    // make that slightly less than five calendar years: from 1 March 2025 the last day is 28
    // February 2030.
    p.champ->setPlage(aujourdhui, dernierJourPeremption());
    p.champ->setTexteVide(vide);
    p.champ->setJourInitial(aujourdhui);
    // Focus by click alone keeps the date out of the Tab order, so someone typing quantities and
    // prices does not stop on it.
    p.champ->setFocusPolicy(Qt::ClickFocus);
    h->addWidget(p.champ, 1);
    p.effacer = new QToolButton(p.puce);
    p.effacer->setObjectName(QStringLiteral("effacerPeremption"));
    p.effacer->setText(QStringLiteral("✕"));
    p.effacer->setToolTip(QStringLiteral("Retirer la date"));
    p.effacer->setAutoRaise(true);
    p.effacer->setFixedSize(18, 18);
    h->addWidget(p.effacer);
    return p;
}

// Shows a date, or its absence, on a chip. The key joins the date and the theme generation, for
// example "2025-03-01@3", and the chip is left alone while it is unchanged. The "-" for no date
// makes even the first empty display differ from the unset property, so a new chip gets its style.
// The accent is not part of the key: another accent with the same date and theme has no effect.
void montrerDate(const PuceDate& p, const std::optional<QDate>& jour, const QColor& accent)
{
    // Restyled only when the date or the theme changes: the cart's values follow each key typed.
    const QString montre = (jour ? jour->toString(Qt::ISODate) : QStringLiteral("-")) + QLatin1Char('@') +
                           QString::number(AppTheme::generation());
    if (p.puce->property("jourMontre").toString() == montre) return;
    p.puce->setProperty("jourMontre", montre);
    p.champ->setJour(jour);
    p.effacer->setVisible(jour.has_value());
    p.effacer->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    p.champ->setStyleSheet(jour ? QStringLiteral("QDateEdit { color: %1; font-weight: bold; }").arg(accent.name())
                                : QStringLiteral("QDateEdit { color: %1; }").arg(AppTheme::courant().texteSecondaire.name()));
}

} // namespace BonCommandeInterne

using namespace BonCommandeInterne;

// Members are initialised in the order the class declares them, so options_ must stay declared
// before etat_. The state is built from options_, not from the parameter, which has been moved
// from by then. The configuration is loaded last, once there are widgets to receive it.
BonCommandeForm::BonCommandeForm(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), etat_(_parametres(options_)),
      tentative_(std::make_shared<TentativeEcriture>()), vues_(std::make_unique<Vues>())
{
    _construire();
    _chargerConfig();
}

// Defined here and not in the header because the header only declares Vues: destroying the
// unique_ptr needs the complete type.
BonCommandeForm::~BonCommandeForm() = default;

// --- construction ---------------------------------------------------------------------------

void BonCommandeForm::_construire()
{
    Vues& v = *vues_;
    setObjectName(QStringLiteral("bonCommandeForm"));

    v.racine = new QVBoxLayout(this);
    v.racine->setContentsMargins(0, 0, 0, 0);
    v.racine->setSpacing(0);
    // The width decides the layout: the wide one's minimum never widens a window below 700.
    v.racine->setSizeConstraint(QLayout::SetNoConstraint);

    // The title bar comes first because it adds itself to the root layout and must sit on top. The
    // other steps create widgets and store them in Vues without adding them to that layout, which
    // is left to _disposer and _disposerPied below.
    _construireBarre();
    _construireEntete();
    _construireListe();
    _construireSaisie();
    _construirePanier();
    _construirePied();
    _construireOnglets();

    // Inside a QDialog an auto-default button would react to Return, which the fields of this form
    // use to add a line or look up a barcode. The loop reaches the push buttons that exist at this
    // point, so it has to follow the build steps; buttons created later need the same setting of
    // their own.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    v.construit = true;
    // The first arrangement is the wide one, matching the initial values of large_ and piedLarge_.
    // Both calls need the widgets from the build steps above.
    _disposerPied(true);
    _disposer(true);
    // The widgets take their values from the state before the theme is followed. _appliquerTheme
    // uses the tabs, the footer and the cart head without testing them, and ends by refreshing the
    // entry and the values, so the subscription must remain after the whole construction.
    _rafraichir();
    // Colours from the theme in force, again after each change of theme.
    suivreTheme(this, [this](const AppTheme& t) { _appliquerTheme(t); });
}

// The title bar, only with a close callback.
void BonCommandeForm::_construireBarre()
{
    Vues& v = *vues_;
    // Without a close callback the bar pointer stays null, and _appliquerTheme checks it before
    // styling. Code that touches the bar must do the same.
    if (!options_.onFermer) return;
    auto* barre = new QWidget(this);
    v.barre = barre;
    barre->setObjectName(QStringLiteral("barreTitre"));
    barre->setAutoFillBackground(true);
    auto* h = new QHBoxLayout(barre);
    h->setContentsMargins(12, 6, 8, 6);
    auto* icone = new QLabel(barre);
    icone->setPixmap(pixmapGlyphe(Glyphe::panier, 20, AppTheme::courant().surPlein));
    h->addWidget(icone);
    auto* titre = new QLabel(QStringLiteral("Faire un bon de commande"), barre);
    titre->setObjectName(QStringLiteral("titreBonCommande"));
    titre->setAlignment(Qt::AlignCenter);
    QFont f = titre->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    titre->setFont(f);
    h->addWidget(titre, 1);
    auto* fermer = new QToolButton(barre);
    fermer->setObjectName(QStringLiteral("boutonFermer"));
    fermer->setText(QStringLiteral("✕"));
    fermer->setToolTip(QStringLiteral("Fermer"));
    fermer->setAutoRaise(true);
    connect(fermer, &QToolButton::clicked, this, [this] {
        if (options_.onFermer) options_.onFermer(); // may delete the form
    });
    h->addWidget(fermer);
    v.racine->addWidget(barre);
}

// The header blocks: supplier, barcode, payment, order date, storage, new product.
void BonCommandeForm::_construireEntete()
{
    Vues& v = *vues_;
    // A locked supplier is shown as a fixed label, with a dash if its record is not found;
    // otherwise a choice is offered. One of v.fournisseurFixe and v.fournisseur is therefore left
    // unset, and code that uses either must test it. The surrounding block exists in both cases.
    if (etat_.fournisseurVerrouille()) {
        const std::optional<Fournisseur> f = etat_.fournisseurVerrouilleInfo();
        v.fournisseurFixe = libelleBrut(new QLabel(f ? f->nom : QStringLiteral("—"), this));
        v.fournisseurFixe->setObjectName(QStringLiteral("fournisseurFixe"));
        v.blocFournisseur = blocEntete(QStringLiteral("Fournisseur"), v.fournisseurFixe, this, "blocFournisseur");
    } else {
        v.fournisseur = new QComboBox(this);
        v.fournisseur->setObjectName(QStringLiteral("choixFournisseur"));
        v.fournisseur->setPlaceholderText(QStringLiteral("Sélectionner…"));
        for (const Fournisseur& f : etat_.fournisseurs()) v.fournisseur->addItem(f.nom, f.id);
        // `activated` fires on a choice made by the user, not on setCurrentIndex, so refreshing
        // the box from the state cannot write back into the state. An entry without data clears
        // the supplier instead of storing 0 as an id. The values are then refreshed because they
        // depend on what the state now holds.
        connect(v.fournisseur, &QComboBox::activated, this, [this](int i) {
            const QVariant id = vues_->fournisseur->itemData(i);
            etat_.setFournisseurId(id.isValid() ? std::optional<int>(id.toInt()) : std::nullopt);
            _majValeurs();
        });
        v.blocFournisseur = blocEntete(QStringLiteral("Fournisseur"), v.fournisseur, this, "blocFournisseur");
    }
    v.blocFournisseur->setMaximumWidth(300);

    v.codeBarre = new QLineEdit(this);
    v.codeBarre->setObjectName(QStringLiteral("champCodeBarre"));
    v.codeBarre->setPlaceholderText(QStringLiteral("Scanner un code barre…"));
    v.codeBarre->setClearButtonEnabled(true);
    v.iconeCodeBarre = v.codeBarre->addAction(QIcon(), QLineEdit::LeadingPosition);
    v.iconeCodeBarre->setObjectName(QStringLiteral("iconeCodeBarre"));
    connect(v.codeBarre, &QLineEdit::returnPressed, this, &BonCommandeForm::_rechercherCodeBarre);
    v.blocCode = blocEntete(QStringLiteral("Code barre"), v.codeBarre, this, "blocCodeBarre");

    v.paiement = new QComboBox(this);
    v.paiement->setObjectName(QStringLiteral("choixPaiement"));
    // The visible text can be reworded freely; the rest of the program works with the item data,
    // "cash" or "credit", which must keep these exact spellings. The storage choice follows the
    // same scheme with "boutique" and "magasin".
    v.paiement->addItem(QStringLiteral("Comptant"), QStringLiteral("cash"));
    v.paiement->addItem(QStringLiteral("Crédit"), QStringLiteral("credit"));
    connect(v.paiement, &QComboBox::activated, this, [this](int i) {
        const QString mode = vues_->paiement->itemData(i).toString();
        etat_.modePaiement = mode.isEmpty() ? QStringLiteral("cash") : mode;
        _majValeurs();
    });
    v.blocPaiement = blocEntete(QStringLiteral("Mode de paiement"), v.paiement, this, "blocPaiement");

    v.date = new ChampDate(etat_.dateCommande.date(), this);
    v.date->setObjectName(QStringLiteral("champDateCommande"));
    v.date->setFocusPolicy(Qt::ClickFocus);
    // Only the day is replaced: with an order at 10 March 14:32, choosing 12 March gives 12 March
    // 14:32. If the field holds no day, the state keeps its former date.
    connect(v.date, &ChampDate::jourChoisi, this, [this] {
        if (const std::optional<QDate> jour = vues_->date->jour())
            etat_.dateCommande = QDateTime(*jour, etat_.dateCommande.time());
    });
    v.blocDate = blocEntete(QStringLiteral("Date de commande"), v.date, this, "blocDate");

    v.stockage = new QComboBox(this);
    v.stockage->setObjectName(QStringLiteral("choixStockage"));
    v.stockage->addItem(QStringLiteral("Boutique"), QStringLiteral("boutique"));
    v.stockage->addItem(QStringLiteral("Magasin"), QStringLiteral("magasin"));
    v.stockage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(v.stockage, &QComboBox::activated, this, [this](int i) {
        const QString s = vues_->stockage->itemData(i).toString();
        etat_.stockage = s.isEmpty() ? QStringLiteral("boutique") : s;
    });
    v.blocStockage = blocEntete(QStringLiteral("Stockage de destination"), v.stockage, this, "blocStockage");

    v.nouveauProduit = new QPushButton(QStringLiteral("Nouveau produit"), this);
    v.nouveauProduit->setObjectName(QStringLiteral("boutonNouveauProduit"));
    v.nouveauProduit->setFixedHeight(34);
    connect(v.nouveauProduit, &QPushButton::clicked, this, &BonCommandeForm::_ouvrirNouveauProduit);
}

// The product list: column switches, search, the table and its empty text.
void BonCommandeForm::_construireListe()
{
    Vues& v = *vues_;
    v.liste = new QWidget(this);
    v.liste->setObjectName(QStringLiteral("listeProduitsBloc"));
    auto* vl = new QVBoxLayout(v.liste);
    vl->setContentsMargins(8, 8, 8, 0);
    vl->setSpacing(6);
    auto* bascules = new QWidget(v.liste);
    auto* flux = new DispositionFlux(bascules, 12, 4);
    flux->setContentsMargins(0, 0, 0, 0);
    const std::array<QString, 4> titres{QStringLiteral("Btq"), QStringLiteral("Mag"), QStringLiteral("P.A"), QStringLiteral("P.V")};
    // The index c ties together a title, a flag of the state and a table column. Column 0 is the
    // product name, so flag c drives column c + 1: "P.A" is index 2 and column 3. A new switch
    // must be inserted at the same place in both arrays, in the model's headers and in its switch
    // on the column.
    const std::array<bool EtatBonCommande::*, 4> drapeaux{&EtatBonCommande::colBtq, &EtatBonCommande::colMag,
                                                        &EtatBonCommande::colPA, &EtatBonCommande::colPV};
    for (int c = 0; c < 4; ++c) {
        auto* b = new QCheckBox(titres[c], bascules);
        b->setObjectName(QStringLiteral("colonne") + titres[c]);
        // Checked before the signal is connected on purpose: the handler uses the table, which is
        // created further down, and would otherwise run while that pointer is not yet set.
        b->setChecked(etat_.*drapeaux[c]);
        connect(b, &QCheckBox::toggled, this, [this, c, drapeaux](bool on) {
            etat_.*drapeaux[c] = on;
            // The stock column "Mag" needs both its switch and an active store. With c = 1, the
            // box on and no store, the expression is false || (true && true), so the column stays
            // hidden; for the other three the box alone decides.
            vues_->table->setColumnHidden(c + 1, !on || (c == 1 && !etat_.magasinActif()));
        });
        // Without a store the box is hidden and kept out of the flow, so it leaves no gap, but it
        // is still recorded in v.colonnes, whose four entries can then be used without a null
        // test.
        if (c == 1 && !etat_.magasinActif()) b->hide();
        else flux->addWidget(b);
        v.colonnes[c] = b;
    }
    vl->addWidget(bascules);
    v.recherche = new QLineEdit(v.liste);
    v.recherche->setObjectName(QStringLiteral("champRecherche"));
    v.recherche->setPlaceholderText(QStringLiteral("Rechercher par nom…"));
    v.recherche->setClearButtonEnabled(true);
    v.loupe = v.recherche->addAction(QIcon(), QLineEdit::LeadingPosition);
    v.loupe->setObjectName(QStringLiteral("loupeRecherche"));
    connect(v.recherche, &QLineEdit::textChanged, this, [this](const QString& texte) {
        etat_.setRecherche(texte);
        _majListe();
    });
    vl->addWidget(v.recherche);
    v.modele = new ModeleProduitsPanier(
        QStringList{QStringLiteral("Désignation"), titres[0], titres[1], titres[2], titres[3]},
        [this](const StockProduit& p, int colonne, int role) -> QVariant {
            // The model asks this function for each role when the table paints, so the answers
            // follow the state at that moment. Roles not handled here get an empty value, which
            // leaves the view its default.
            if (role == Qt::TextAlignmentRole && colonne > 0) return int(Qt::AlignCenter);
            // The chosen product is marked by the colour of its name, since the table's own
            // selection is switched off. The comparison is on the product id, not the row, so the
            // mark stays on the right product when a search reorders or shortens the list.
            if (role == Qt::ForegroundRole && colonne == 0 && etat_.produitSelectionne() &&
                etat_.produitSelectionne()->id == p.id)
                return AppTheme::courant().accentFournisseur;
            if (role != Qt::DisplayRole) return {};
            switch (colonne) {
            case 0: return p.nom;
            case 1: return Formatters::quantiteUneDecimale(p.stock_actuel);
            case 2: return Formatters::quantiteUneDecimale(p.stock_magasin);
            case 3: return Formatters::nombre(p.prix_achat);
            case 4: return Formatters::nombre(p.pv_standard);
            default: return {};
            }
        },
        this);
    v.table = new QTableView(v.liste);
    v.table->setObjectName(QStringLiteral("listeProduits"));
    v.table->setModel(v.modele);
    v.table->setSelectionMode(QAbstractItemView::NoSelection);
    v.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v.table->setFocusPolicy(Qt::NoFocus);
    v.table->setShowGrid(false);
    v.table->setAlternatingRowColors(true);
    v.table->setWordWrap(false);
    v.table->setTextElideMode(Qt::ElideRight);
    v.table->verticalHeader()->hide();
    v.table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v.table->verticalHeader()->setDefaultSectionSize(34);
    v.table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The per-section call must follow the one for the whole header, which would overwrite it, and
    // needs the model to be set so that section 0 exists. The name takes what the shown 60-wide
    // columns leave: in a 384-wide viewport with two of them, 384 - 120 = 264.
    v.table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v.table->horizontalHeader()->setFixedHeight(30);
    for (int c = 1; c <= 4; ++c) {
        v.table->setColumnWidth(c, 60);
        v.table->setColumnHidden(c, true);
    }
    // The order of steps matters. The row is resolved to a product before _majListe can change the
    // model's content, and _majSaisie fills the entry before its text is selected, so the next
    // digits typed replace the quantity. While the input is locked a click changes nothing.
    connect(v.table, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (!i.isValid() || saisieVerrouillee_) return;
        etat_.selectionnerProduit(vues_->modele->at(i.row()));
        _majListe();
        _majSaisie();
        vues_->qte->setFocus(Qt::OtherFocusReason);
        vues_->qte->selectAll();
    });
    vl->addWidget(v.table, 1);
    v.aucunProduit = new QLabel(QStringLiteral("<i>Aucun produit</i>"), v.liste);
    v.aucunProduit->setObjectName(QStringLiteral("aucunProduit"));
    v.aucunProduit->setAlignment(Qt::AlignCenter);
    vl->addWidget(v.aucunProduit, 1);
}

// The quick entry: the chosen product, quantity, price, expiry and "Ajouter".
void BonCommandeForm::_construireSaisie()
{
    Vues& v = *vues_;
    v.saisie = new QWidget(this);
    v.saisie->setObjectName(QStringLiteral("saisieRapide"));
    v.choisi = new QLabel(v.saisie);
    v.choisi->setObjectName(QStringLiteral("produitChoisi"));
    // Product names come from data, and plain text keeps a name such as "<b>X</b>" from being read
    // as markup.
    v.choisi->setTextFormat(Qt::PlainText);
    v.choisi->setFixedHeight(36);
    v.choisi->setMinimumWidth(0);
    // Ignored makes the layout disregard the label's text width, so a long product name is cut to
    // the available space instead of pushing the quantity and price fields outward.
    v.choisi->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    v.qte = new QLineEdit(v.saisie);
    v.qte->setObjectName(QStringLiteral("saisieQte"));
    v.qte->setPlaceholderText(QStringLiteral("Quantité"));
    v.qte->setAlignment(Qt::AlignCenter);
    v.qte->setFixedSize(100, 36);
    filtreNombre(v.qte);
    // `textEdited` reports typing but not setText, so _majSaisie can rewrite the field without
    // looping back here. The state receives the raw text, unparsed, which lets a half-typed number
    // such as "12," stay as it is. The price field works the same way.
    connect(v.qte, &QLineEdit::textEdited, this, [this](const QString& s) { etat_.texteQteSaisie = s; });
    connect(v.qte, &QLineEdit::returnPressed, this, &BonCommandeForm::_ajouter);
    v.prix = new QLineEdit(v.saisie);
    v.prix->setObjectName(QStringLiteral("saisiePrix"));
    v.prix->setPlaceholderText(QStringLiteral("Prix achat"));
    v.prix->setAlignment(Qt::AlignCenter);
    v.prix->setFixedSize(110, 36);
    filtreNombre(v.prix);
    connect(v.prix, &QLineEdit::textEdited, this, [this](const QString& s) { etat_.textePrixSaisie = s; });
    connect(v.prix, &QLineEdit::returnPressed, this, &BonCommandeForm::_ajouter);
    v.peremption = puceDate(v.saisie, QStringLiteral("Péremption"));
    v.peremption.puce->setObjectName(QStringLiteral("puceSaisiePeremption"));
    v.peremption.puce->setFixedHeight(36);
    // A choice or a clearing goes to the state first, and _majSaisie then shows what the state
    // holds. Setting the field directly would leave the two apart.
    connect(v.peremption.champ, &ChampDate::jourChoisi, this, [this] {
        etat_.peremptionSaisie = vues_->peremption.champ->jour();
        _majSaisie();
    });
    connect(v.peremption.effacer, &QToolButton::clicked, this, [this] {
        etat_.peremptionSaisie.reset();
        _majSaisie();
    });
    v.ajouter = new QPushButton(iconeGlyphe(Glyphe::plus, AppTheme::courant().surPlein), QStringLiteral("Ajouter"), v.saisie);
    v.ajouter->setObjectName(QStringLiteral("boutonAjouter"));
    v.ajouter->setFixedHeight(36);
    connect(v.ajouter, &QPushButton::clicked, this, &BonCommandeForm::_ajouter);
    // The price and expiry controls are created in any case and merely hidden when the state does
    // not use them, so the rest of the class can reach them without null tests.
    v.prix->setVisible(etat_.affichagePrix());
    v.peremption.puce->setVisible(etat_.saisiePeremption());
}

// The cart: its head row and the scrolled lines.
void BonCommandeForm::_construirePanier()
{
    Vues& v = *vues_;
    v.panier = new QWidget(this);
    v.panier->setObjectName(QStringLiteral("panier"));
    auto* vp = new QVBoxLayout(v.panier);
    vp->setContentsMargins(0, 0, 0, 0);
    vp->setSpacing(0);
    v.tete = new QWidget(v.panier);
    v.tete->setObjectName(QStringLiteral("tetePanier"));
    v.tete->setAutoFillBackground(true);
    vp->addWidget(v.tete);
    v.defile = new QScrollArea(v.panier);
    v.defile->setWidgetResizable(true);
    v.defile->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    // Its layout is installed before that call, as QScrollArea requires for the content to be
    // visible.
    v.lignes = new QWidget;
    v.lignes->setObjectName(QStringLiteral("lignesPanier"));
    v.lignesLayout = new QVBoxLayout(v.lignes);
    v.lignesLayout->setContentsMargins(0, 0, 0, 0);
    v.lignesLayout->setSpacing(0);
    v.defile->setWidget(v.lignes);
    vp->addWidget(v.defile, 1);
}

// The footer: total, paid, remainder, the counts and the validation button.
void BonCommandeForm::_construirePied()
{
    Vues& v = *vues_;
    v.pied = new QWidget(this);
    v.pied->setObjectName(QStringLiteral("piedBonCommande"));
    // The form watches the footer itself because the footer's arrangement depends on its own
    // width, which need not equal the form's.
    v.pied->installEventFilter(this);
    // Its own layout never sets its width: the footer takes the width it is given, and
    // stacks below 500.
    v.pied->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v.totaux = new QWidget(v.pied);
    // Builds a caption above a value and stores the value label through the reference, straight
    // into Vues. The caption is handed back only if asked for: "Reste" keeps its own, while
    // "Total" passes nullptr. The value's object name is derived from the block's, as in
    // "totalValeur".
    auto bloc = [&](const QString& libelle, QLabel*& valeur, const char* nom, QLabel** libelleOut) {
        auto* b = new QWidget(v.totaux);
        b->setObjectName(QString::fromLatin1(nom));
        auto* bv = new QVBoxLayout(b);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->setSpacing(0);
        auto* l = new QLabel(libelle, b);
        QFont fl = l->font();
        fl.setPointSize(11);
        l->setFont(fl);
        valeur = new QLabel(b);
        valeur->setObjectName(QString::fromLatin1(nom) + QStringLiteral("Valeur"));
        QFont fv = valeur->font();
        fv.setPointSize(15);
        fv.setBold(true);
        valeur->setFont(fv);
        bv->addWidget(l);
        bv->addWidget(valeur);
        if (libelleOut) *libelleOut = l;
        return b;
    };
    v.blocTotal = bloc(QStringLiteral("Total"), v.total, "total", nullptr);
    v.blocPaye = new QWidget(v.totaux);
    v.blocPaye->setObjectName(QStringLiteral("blocPaye"));
    {
        auto* bv = new QVBoxLayout(v.blocPaye);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->setSpacing(2);
        v.libellePaye = new QLabel(QStringLiteral("Montant payé"), v.blocPaye);
        v.libellePaye->setObjectName(QStringLiteral("libellePaye"));
        v.paye = new QLineEdit(v.blocPaye);
        v.paye->setObjectName(QStringLiteral("champPaye"));
        v.paye->setFixedWidth(150);
        filtreNombre(v.paye);
        // Each keystroke stores the raw text and recomputes the values, so the remainder follows
        // the typing. Being tied to `textEdited`, it is not triggered when code sets the field.
        connect(v.paye, &QLineEdit::textEdited, this, [this](const QString& s) {
            etat_.textePaye = s;
            _majValeurs();
        });
        bv->addWidget(v.libellePaye);
        bv->addWidget(v.paye);
    }
    v.blocReste = bloc(QStringLiteral("Reste"), v.reste, "reste", &v.libelleReste);
    v.separateurTotaux = separateur(v.pied);
    v.retire = new QLabel(EtatBonCommande::messageProduitRetire(), v.pied);
    v.retire->setObjectName(QStringLiteral("produitRetire"));
    v.retire->setWordWrap(true);
    v.articles = new QLabel(v.pied);
    v.articles->setObjectName(QStringLiteral("piedArticles"));
    v.articles->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v.unites = new QLabel(v.pied);
    v.unites->setObjectName(QStringLiteral("piedUnites"));
    v.unites->setProperty("role", QStringLiteral("secondaire"));
    v.valider = new QToolButton(v.pied);
    v.valider->setObjectName(QStringLiteral("boutonValider"));
    v.valider->setIcon(iconeGlyphe(Glyphe::panier, AppTheme::courant().surPlein));
    v.valider->setIconSize(QSize(20, 20));
    v.valider->setText(etat_.mode() == EtatBonCommande::Mode::modification ? QStringLiteral("Enregistrer les modifications")
                       : etat_.mode() == EtatBonCommande::Mode::direct     ? QStringLiteral("Valider la commande")
                                                                           : QStringLiteral("Valider le bon de commande"));
    connect(v.valider, &QToolButton::clicked, this, &BonCommandeForm::valider);
    v.anneau = new AnneauProgression(18, AppTheme::courant().surPlein, v.valider);
    v.anneau->setObjectName(QStringLiteral("anneauValider"));
    // Hidden explicitly, since a child would otherwise appear together with its button.
    v.anneau->hide();
    // Hiding v.totaux covers its blocks on screen, but the separator is a child of the footer and
    // has to be hidden by itself. An explicit hide also survives the widgets being moved to
    // another layout. The cast gives the braced list a single element type.
    for (QWidget* w : {v.totaux, v.blocTotal, v.blocPaye, v.blocReste, static_cast<QWidget*>(v.separateurTotaux)})
        w->setVisible(etat_.affichagePrix());
}

// The two tabs of a narrow window and the cart's pill.
void BonCommandeForm::_construireOnglets()
{
    Vues& v = *vues_;
    v.onglets = new QTabBar(this);
    v.onglets->setObjectName(QStringLiteral("ongletsBonCommande"));
    v.onglets->setExpanding(true);
    v.onglets->setDrawBase(false);
    v.onglets->addTab(QStringLiteral("Produits"));
    v.onglets->addTab(QStringLiteral("Panier"));
    v.pastille = new QLabel(v.onglets);
    v.pastille->setObjectName(QStringLiteral("pastillePanier"));
    v.pastille->setAlignment(Qt::AlignCenter);
    v.onglets->setTabButton(1, QTabBar::RightSide, v.pastille);
    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged. The index is kept in the state even when there is no stack to switch, as no
    // build step creates one. Tab 0 is the products and tab 1 the cart, so the pages of the stack
    // must have the same order.
    connect(v.onglets, &QTabBar::currentChanged, this, [this](int i) {
        etat_.ongletMobile = i;
        if (vues_->pile) vues_->pile->setCurrentIndex(i);
    });
}

void BonCommandeForm::_appliquerTheme(const AppTheme& t)
{
    Vues& v = *vues_;
    const QString accent = t.accentFournisseur.name();
    const QString bordure = t.bordure.name();
    if (v.barre)
        v.barre->setStyleSheet(QStringLiteral("#barreTitre { background: %1; } #barreTitre QLabel, #barreTitre QToolButton "
                                              "{ color: %2; background: transparent; }")
                                   .arg(accent, t.texteSurPlein(t.accentFournisseur).name()));
    if (v.fournisseurFixe)
        v.fournisseurFixe->setStyleSheet(
            QStringLiteral("QLabel { color: %1; font-weight: bold; border: 1px solid %2; border-radius: 6px; padding: 0 8px; }")
                .arg(accent, bordure));
    v.iconeCodeBarre->setIcon(iconeGlyphe(Glyphe::codeBarre, t.texteSecondaire));
    v.loupe->setIcon(iconeGlypheNav(GlypheNav::loupe, t.texteSecondaire));
    v.nouveauProduit->setIcon(iconeGlyphe(Glyphe::plus, t.accentFournisseur));
    v.nouveauProduit->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px; padding: 0 12px; background: transparent; }")
            .arg(accent));
    v.ajouter->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: palette(highlighted-text); border-radius: 6px; padding: 0 14px; }"
                                            "QPushButton:disabled { background: %2; }")
                                 .arg(accent, bordure));
    // The tint is the accent at alpha 30 of 255, about 12 %, laid over what is behind the cart
    // head. It shows because the widget was built with autoFillBackground on, which paints the
    // palette's Window colour.
    QPalette pt = v.tete->palette();
    QColor teinte = t.accentFournisseur;
    teinte.setAlpha(30);
    pt.setColor(QPalette::Window, teinte);
    v.tete->setPalette(pt);
    v.blocTotal->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(t.texteSecondaire.name()));
    v.retire->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(t.erreur.name()));
    v.valider->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: palette(highlighted-text); border-radius: 8px; padding: 4px 18px; "
                                            "font-weight: bold; } QToolButton:disabled { background: %2; }")
                                 .arg(accent, bordure));
    // Each tab's glyph grey, in the accent colour on the selected tab.
    const auto iconeOnglet = [&t](auto pixmap) {
        // The parameter is generic because the two tabs draw from different glyph families, with
        // their own enum and function. QTabBar draws a selected tab's icon in the On state, so
        // storing both colours in one icon spares any update when the tab changes. Three sizes
        // give QIcon a close match at several pixel densities.
        QIcon icone;
        for (int taille : {16, 24, 32}) {
            icone.addPixmap(pixmap(taille, t.texteSecondaire), QIcon::Normal, QIcon::Off);
            icone.addPixmap(pixmap(taille, t.accentFournisseur), QIcon::Normal, QIcon::On);
        }
        return icone;
    };
    v.onglets->setTabIcon(0, iconeOnglet([](int taille, const QColor& c) { return pixmapGlypheNav(GlypheNav::boite, taille, c); }));
    v.onglets->setTabIcon(1, iconeOnglet([](int taille, const QColor& c) { return pixmapGlyphe(Glyphe::panier, taille, c); }));
    v.onglets->setStyleSheet(QStringLiteral("QTabBar::tab { color: %1; padding: 8px; } QTabBar::tab:selected { color: %2; "
                                            "font-weight: bold; border-bottom: 3px solid %2; }")
                                 .arg(t.texteSecondaire.name(), accent));
    v.pastille->setStyleSheet(QStringLiteral("background: %1; color: palette(highlighted-text); border-radius: 8px; padding: 0 6px; font-size: 10px;")
                                  .arg(accent));
    // What follows the state takes the theme when it is shown again: the chosen product, the
    // date chips, the remainder (the cart's lines follow on their own).
    _majSaisie();
    _majValeurs();
}
