/*
 * Runs the dialog that withdraws defective products: a product is picked or scanned, given a
 * quantity, a motif and an origin, and put in a basket that goes out as one operation. The base
 * class provides the product table, the date and the launching of the operation, while the
 * overrides here supply the entry row, the basket rows and the footer texts. A picked product
 * waits in selection_ until _ajouterLigne confirms it, whereas a direct scan goes straight to
 * panier_. The rows, the totals and the lines sent by _valider are all read from panier_, so
 * majCartPied follows its changes.
 */
#include "screens/stock/retrait_defectueux_screen.h"

#include "screens/shared/disposition_flux.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/texte_brut.h"
#include "screens/stock/dialogue_panier_stock_operation.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>

RetraitDefectueuxScreen::RetraitDefectueuxScreen(QList<StockProduit> produits, Operation operation, bool magasinActif,
                                                 QWidget* parent, LireModeCodeBarre lireMode)
    : DialoguePanierStock(std::move(produits), QStringLiteral("Retrait de produit défectueux"), QStringLiteral("⚠"),
                          QStringLiteral("Date du retrait"), parent),
      operation_(std::move(operation)), magasinActif_(magasinActif)
{
    setObjectName(QStringLiteral("retraitDefectueux"));
    QStringList entetes{QStringLiteral("Désignation")};
    if (magasinActif_) entetes << QStringLiteral("Boutique") << QStringLiteral("Magasin");
    else entetes << QStringLiteral("Stock");
    // Called from this body and not from the base constructor, where a virtual call would not
    // reach this class's creerSaisie or majPanier. Column 2 exists only with a warehouse, so the
    // lambda can test it without looking at magasinActif_.
    construire(entetes,
               [](const StockProduit& p, int c, int role) -> QVariant {
                   if (role == Qt::DisplayRole) {
                       if (c == 0) return p.nom;
                       if (c == 1) return Formatters::quantiteUneDecimale(p.stock_actuel);
                       if (c == 2) return Formatters::quantiteUneDecimale(p.stock_magasin);
                   }
                   if (c == 2 && role == Qt::ForegroundRole)
                       return p.stock_magasin > 0 ? roleCouleur(RoleCouleur::attention).texte : AppTheme::courant().texteSecondaire;
                   if (c == 2 && role == Qt::FontRole && p.stock_magasin > 0) {
                       QFont f;
                       f.setBold(true);
                       return f;
                   }
                   if (role == Qt::TextAlignmentRole && c >= 1) return int(Qt::AlignCenter);
                   return {};
               },
               QStringLiteral("Valider le retrait"));
    lireModeCodeBarre(std::move(lireMode));
}

QList<StockProduit> RetraitDefectueuxScreen::produitsFiltres(const QString& recherche) const
{
    return filtrerProduitsPanier(produits_, recherche, false);
}

// Index 1 is "Magasin" by the order in which creerSaisie fills the list, so reordering those items
// would change the stock a line is taken from. Without a warehouse origine_ stays null and the
// answer is the shop.
bool RetraitDefectueuxScreen::_depuisMagasin() const { return magasinActif_ && origine_ && origine_->currentIndex() == 1; }

QWidget* RetraitDefectueuxScreen::creerSaisie()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("saisieRapide"));
    // On one line when it fits, else wrapped: in a narrow window no field or button is drawn
    // over another.
    auto* h = new DispositionFlux(w, 8, 6);
    h->setContentsMargins(0, 0, 0, 0);
    boiteProduit_ = nouvelleBoiteProduit(w, 120);
    h->addWidget(boiteProduit_);
    qte_ = new QLineEdit(QStringLiteral("1"), w);
    qte_->setObjectName(QStringLiteral("champQuantite"));
    qte_->setPlaceholderText(QStringLiteral("Qté"));
    // Filters characters only: "2,5" passes, and so does an empty text. Turning the text into a
    // number is left to lireQuantiteSaisie and to the basket.
    qte_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), qte_));
    qte_->setFixedWidth(80);
    connect(qte_, &QLineEdit::textChanged, this, [this] { _majSaisie(); });
    connect(qte_, &QLineEdit::returnPressed, this, &RetraitDefectueuxScreen::_ajouterLigne);
    h->addWidget(qte_);
    if (magasinActif_) {
        origine_ = new QComboBox(w);
        origine_->setObjectName(QStringLiteral("choixOrigine"));
        origine_->addItems({QStringLiteral("Boutique"), QStringLiteral("Magasin")});
        origine_->setFixedWidth(120);
        h->addWidget(origine_);
    }
    motif_ = new QComboBox(w);
    motif_->setObjectName(QStringLiteral("choixMotif"));
    motif_->addItems(PanierRetrait::motifs());
    motif_->setFixedWidth(140);
    h->addWidget(motif_);
    libre_ = new QLineEdit(w);
    libre_->setObjectName(QStringLiteral("motifLibre"));
    libre_->setPlaceholderText(QStringLiteral("Précisez le motif"));
    libre_->setFixedWidth(160);
    h->addWidget(libre_);
    // Connected after addItems, which already changes the current text: _majSaisie checks only
    // boiteProduit_, and would reach valeur_ and ajouter_ before they are created. The call at the
    // end of the method sets the first state.
    connect(motif_, &QComboBox::currentTextChanged, this, [this] { _majSaisie(); });
    valeur_ = new QLabel(w);
    valeur_->setObjectName(QStringLiteral("apercuValeur"));
    valeur_->setFixedWidth(100);
    valeur_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(valeur_);
    ajouter_ = new QPushButton(QStringLiteral("Ajouter"), w);
    ajouter_->setObjectName(QStringLiteral("boutonAjouter"));
    connect(ajouter_, &QPushButton::clicked, this, &RetraitDefectueuxScreen::_ajouterLigne);
    h->addWidget(ajouter_);
    _majSaisie();
    return w;
}

// Derives the whole entry row from selection_, the quantity text and the motif, so it can be
// called again after a change to one of them. The preview is quantity times purchase price: 3 at
// 2.50 gives 7.50.
void RetraitDefectueuxScreen::_majSaisie()
{
    if (!boiteProduit_) return;
    if (selection_) {
        // The label shows HTML, hence the escaping: a name such as "A<B" would otherwise be read
        // as a tag. Both values go in one arg call, so a "%1" inside the name is not replaced.
        boiteProduit_->setText(QStringLiteral("<b style='color:%1'>%2</b>").arg(roleCouleur(RoleCouleur::attention).texte.name(), selection_->nom.toHtmlEscaped()));
        valeur_->setText(Formatters::montant(lireQuantiteSaisie(qte_->text()) * selection_->prix_achat));
    } else {
        boiteProduit_->setText(QStringLiteral("<i>← Cliquer sur un produit</i>"));
        valeur_->setText(QStringLiteral("—"));
    }
    libre_->setVisible(motif_->currentText() == QLatin1String("Autre"));
    ajouter_->setEnabled(selection_.has_value());
}

// In direct mode a scan adds its line at once; otherwise it only selects the product, as a click
// in the table does.
void RetraitDefectueuxScreen::produitScanne(const StockProduit& produit)
{
    if (modeDirect_) _ajouterProduitDirect(produit);
    else _selectionnerProduit(produit);
}

void RetraitDefectueuxScreen::_selectionnerProduit(const StockProduit& produit)
{
    selection_ = produit;
    qte_->setText(QStringLiteral("1"));
    setSelectionne(produit.id);
    // Needed even after setText, which emits textChanged only when the text differs: with "1"
    // already in the field, the name and value of the new product would not be shown.
    _majSaisie();
    qte_->setFocus(Qt::OtherFocusReason);
    qte_->selectAll();
}

// Takes the motif and origin as they stand in the entry row and does not reset them, so a series
// of scans shares the same choices. selection_ and the quantity field are left alone.
void RetraitDefectueuxScreen::_ajouterProduitDirect(const StockProduit& produit)
{
    if (const std::optional<QString> refus = panier_.ajouterDirect(produit, motif_->currentText(), libre_->text(), _depuisMagasin()))
        snack(*refus, true);
    else majCartPied();
    focusCodeBarre();
}

void RetraitDefectueuxScreen::_ajouterLigne()
{
    if (!selection_) return;
    confirmerQuantite(qte_->text(), [this] { _ajouterLigneConfirmee(); });
}

void RetraitDefectueuxScreen::_ajouterLigneConfirmee()
{
    // Checked again because this runs as the continuation of confirmerQuantite, and the selection
    // is read from the member, not carried over from _ajouterLigne.
    if (!selection_) return;
    if (const std::optional<QString> refus =
            panier_.ajouter(*selection_, qte_->text(), motif_->currentText(), libre_->text(), _depuisMagasin())) {
        // A refused line leaves the selection and the fields untouched, so the entry can be
        // corrected and added again.
        snack(*refus, true);
        return;
    }
    selection_.reset();
    qte_->setText(QStringLiteral("1"));
    motif_->setCurrentIndex(0);
    libre_->clear();
    if (origine_) origine_->setCurrentIndex(0);
    setSelectionne(-1);
    _majSaisie();
    majCartPied();
    focusCodeBarre();
}

void RetraitDefectueuxScreen::_supprimerLigne(int index)
{
    panier_.supprimer(index);
    majCartPied();
}

// Draws one row per basket line, on a single line when large, else with the name and remove button
// above the details. The origin appears only with a warehouse, in step with the column titles.
void RetraitDefectueuxScreen::majPanier(QVBoxLayout* lignes, bool large)
{
    QWidget* parent = lignes->parentWidget();
    if (panierVide(lignes, panier_.lignes.isEmpty())) return;
    QStringList titres{QStringLiteral("Désignation")};
    if (magasinActif_) titres << QStringLiteral("Origine");
    titres << QStringLiteral("Motif") << QStringLiteral("Qté") << QStringLiteral("Valeur");
    teteColonnes(lignes, large, titres);
    for (int i = 0; i < panier_.lignes.size(); ++i) {
        const LigneRetraitPanier& l = panier_.lignes.at(i);
        QWidget* rang = nouveauRang(parent, i);
        auto* nom = libelleBrut(new QLabel(rang));
        auto* retirer = new QToolButton(rang);
        retirer->setObjectName(QStringLiteral("retirer"));
        retirer->setText(QStringLiteral("✕"));
        retirer->setStyleSheet(QStringLiteral("color: ") + roleCouleur(RoleCouleur::danger).texte.name() + QStringLiteral(";"));
        // The row keeps its position in the basket, not an id. Removing row 0 shifts the others
        // down by one, so the rows must be drawn again after each removal.
        connect(retirer, &QToolButton::clicked, this, [this, i] { _supprimerLigne(i); });
        const QString origine = l.depuisMagasin ? QStringLiteral("Magasin") : QStringLiteral("Boutique");
        const QString valeur = Formatters::montant(l.quantite * l.produit.prix_achat);
        if (large) {
            nom->setText(nom->fontMetrics().elidedText(l.produit.nom, Qt::ElideRight, 360));
            auto* h = new QHBoxLayout(rang);
            h->setContentsMargins(8, 4, 8, 4);
            h->addWidget(nom, 1);
            if (magasinActif_) h->addWidget(new QLabel(origine, rang));
            h->addWidget(libelleBrut(new QLabel(l.motif, rang)));
            h->addWidget(new QLabel(Formatters::quantiteUneDecimale(l.quantite), rang));
            h->addWidget(new QLabel(valeur, rang));
            h->addWidget(retirer);
        } else {
            nom->setText(l.produit.nom);
            nom->setWordWrap(true);
            auto* v = new QVBoxLayout(rang);
            v->setContentsMargins(8, 4, 8, 4);
            auto* haut = new QHBoxLayout;
            haut->addWidget(nom, 1);
            haut->addWidget(retirer);
            v->addLayout(haut);
            auto* bas = new QHBoxLayout;
            if (magasinActif_) bas->addWidget(new QLabel(origine, rang));
            bas->addWidget(libelleBrut(new QLabel(l.motif, rang)));
            bas->addWidget(new QLabel(QStringLiteral("Qté : ") + Formatters::quantiteUneDecimale(l.quantite), rang));
            bas->addWidget(new QLabel(valeur, rang));
            bas->addStretch();
            v->addLayout(bas);
        }
        lignes->addWidget(rang);
    }
}

QString RetraitDefectueuxScreen::texteFooter() const
{
    return libelleArticles(panier_.nbArticles(), QStringLiteral(" à retirer"));
}

QString RetraitDefectueuxScreen::texteFooterSecond() const
{
    return QStringLiteral("Valeur totale : ") + Formatters::montant(panier_.valeurTotale());
}

void RetraitDefectueuxScreen::_valider()
{
    if (panier_.lignes.isEmpty()) {
        snack(QStringLiteral("Aucun produit dans la liste"), true);
        return;
    }
    // The operation runs on a worker thread, so it gets copies of the function, the date and the
    // lines, and touches neither the dialog nor the basket.
    const Operation operation = operation_;
    const QString date = date_.toString(QStringLiteral("yyyy-MM-dd"));
    const QList<StockService::LigneRetrait> lignes = panier_.versService();
    // Text form of what is about to be sent: the date, then product, quantity, origin and motif of
    // each line. Product 12, 2.5 units from the warehouse, adds "|12:2.5:1:" and the motif.
    // Seventeen significant digits keep two different quantities from giving the same text, and
    // the motif is substituted last so that a "%" in it is left as typed.
    QByteArray signature = date.toUtf8();
    for (const StockService::LigneRetrait& l : lignes)
        signature += QStringLiteral("|%1:%2:%3:%4")
                         .arg(l.produitId)
                         .arg(l.quantite, 0, 'g', 17)
                         .arg(l.depuisMagasin ? 1 : 0)
                         .arg(l.motif)
                         .toUtf8();
    lancerOperation<bool>(
        signature, [operation, date, lignes](const QString& jeton) { return operation(jeton, date, lignes); },
        [](const bool& enregistre) { return enregistre; }, QStringLiteral("Erreur lors du retrait"),
        [this](const bool&) {
            snack(QStringLiteral("Retrait effectué avec succès"));
            // The dialog stays open half a second after the message. With this as context, the
            // timer does nothing if the dialog is destroyed first.
            QTimer::singleShot(500, this, [this] { accept(); });
        });
}
