// BonCommandeForm: the page, the product list, the quick entry, the header, the cart and the
// footer. The widgets read `EtatBonCommande` and call it; they hold no rule of the order.

#include "screens/fournisseur/bon_commande_screen.h"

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

const QString dateAffichee = QStringLiteral("dd/MM/yyyy");

// One line of a name cut with an ellipsis when the room is short; the name stays plain text.
class NomElide : public QWidget {
public:
    NomElide(const QString& texte, QWidget* parent) : QWidget(parent), texte_(texte)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumHeight(fontMetrics().height());
        setToolTip(infobulleBrute(texte));
    }
    const QString& texte() const { return texte_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(texte_, Qt::ElideRight, width()));
    }

private:
    QString texte_;
};

// Digits, "." and "," only: quantities, prices and the paid amount.
void filtreNombre(QLineEdit* champ)
{
    champ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), champ));
    champ->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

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

QFrame* separateur(QWidget* parent, bool vertical = false)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    suivreTheme(f, [f](const AppTheme& t) { f->setStyleSheet(QStringLiteral("color: %1;").arg(t.bordure.name())); });
    return f;
}

// The last day an expiry date may take: now plus 5 × 365 days.
QDate dernierJourPeremption() { return Horloge::maintenant().addSecs(qint64(5) * 365 * 24 * 3600).date(); }

// The expiry chip: a date field showing `vide` until a day is chosen, and a cross that
// clears it.
struct PuceDate {
    QWidget* puce = nullptr;
    ChampDate* champ = nullptr;
    QToolButton* effacer = nullptr;
};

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
    p.champ->setPlage(aujourdhui, dernierJourPeremption());
    p.champ->setTexteVide(vide);
    p.champ->setJourInitial(aujourdhui);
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

// The new-product dialog: 640 × 560 (760 wide with category creation) from 700 px of room,
// the whole room below; a click outside does not close it.
class VoileNouveauProduit : public DialogueVoile {
public:
    VoileNouveauProduit(QWidget* parent, int largeur) : DialogueVoile(parent, false, 24), largeur_(largeur) {}

protected:
    QRect cadreBoite(const QRect& zone) const override
    {
        if (zone.width() < BonCommandeForm::largeurLarge) return zone;
        QRect r(0, 0, std::min(largeur_, zone.width()), std::min(560, zone.height()));
        r.moveCenter(zone.center());
        return r;
    }

private:
    int largeur_;
};

// The widgets of one cart line.
struct VueLigne {
    int produitId = 0;
    QLineEdit* qte = nullptr;
    QLineEdit* prix = nullptr;
    QLabel* montant = nullptr;
    PuceDate peremption;
};

} // namespace

struct BonCommandeForm::Vues {
    bool construit = false;
    QWidget* barre = nullptr;
    QVBoxLayout* racine = nullptr;
    QWidget* entete = nullptr;
    QWidget* corps = nullptr;
    // header
    QWidget* blocFournisseur = nullptr;
    QWidget* blocCode = nullptr;
    QWidget* blocPaiement = nullptr;
    QWidget* blocDate = nullptr;
    QWidget* blocStockage = nullptr;
    QComboBox* fournisseur = nullptr;
    QLabel* fournisseurFixe = nullptr;
    QLineEdit* codeBarre = nullptr;
    QAction* iconeCodeBarre = nullptr;
    QComboBox* paiement = nullptr;
    ChampDate* date = nullptr;
    QComboBox* stockage = nullptr;
    QPushButton* nouveauProduit = nullptr;
    // product list
    QWidget* liste = nullptr;
    std::array<QCheckBox*, 4> colonnes{};
    QLineEdit* recherche = nullptr;
    QAction* loupe = nullptr;
    QTableView* table = nullptr;
    QLabel* aucunProduit = nullptr;
    ModeleProduitsPanier* modele = nullptr;
    // quick entry
    QWidget* saisie = nullptr;
    QLabel* choisi = nullptr;
    QLineEdit* qte = nullptr;
    QLineEdit* prix = nullptr;
    PuceDate peremption;
    QPushButton* ajouter = nullptr;
    // cart
    QWidget* panier = nullptr;
    QWidget* tete = nullptr;
    QScrollArea* defile = nullptr;
    QWidget* lignes = nullptr;
    QVBoxLayout* lignesLayout = nullptr;
    QList<VueLigne> vuesLignes;
    QList<int> idsAffiches;
    // Counts the rebuilds and removals of the lines: a line's controls act only on the line
    // they were built for (two lines of a modified order may hold one product).
    int generationLignes = 0;
    bool lignesLarges = true;
    bool lignesFaites = false;
    QScrollArea* pageMobile = nullptr;
    // footer
    QWidget* pied = nullptr;
    QWidget* totaux = nullptr;
    QWidget* blocTotal = nullptr;
    QLabel* total = nullptr;
    QWidget* blocPaye = nullptr;
    QLabel* libellePaye = nullptr;
    QLineEdit* paye = nullptr;
    QWidget* blocReste = nullptr;
    QLabel* libelleReste = nullptr;
    QLabel* reste = nullptr;
    QFrame* separateurTotaux = nullptr;
    QLabel* retire = nullptr;
    QLabel* articles = nullptr;
    QLabel* unites = nullptr;
    QToolButton* valider = nullptr;
    AnneauProgression* anneau = nullptr;
    // narrow window
    QTabBar* onglets = nullptr;
    QLabel* pastille = nullptr;
    QStackedWidget* pile = nullptr;
};

BonCommandeForm::BonCommandeForm(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), etat_(_parametres(options_)),
      tentative_(std::make_shared<TentativeEcriture>()), vues_(std::make_unique<Vues>())
{
    _construire();
    _chargerConfig();
}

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

    // Title bar, only with a close callback.
    if (options_.onFermer) {
        auto* barre = new QWidget(this);
        v.barre = barre;
        barre->setObjectName(QStringLiteral("barreTitre"));
        barre->setAutoFillBackground(true);
        auto* h = new QHBoxLayout(barre);
        h->setContentsMargins(12, 6, 8, 6);
        auto* icone = new QLabel(barre);
        icone->setPixmap(pixmapGlyphe(Glyphe::panier, 20, Qt::white));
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

    // --- header blocks ---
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

    // --- product list ---
    v.liste = new QWidget(this);
    v.liste->setObjectName(QStringLiteral("listeProduitsBloc"));
    auto* vl = new QVBoxLayout(v.liste);
    vl->setContentsMargins(8, 8, 8, 0);
    vl->setSpacing(6);
    auto* bascules = new QWidget(v.liste);
    auto* flux = new DispositionFlux(bascules, 12, 4);
    flux->setContentsMargins(0, 0, 0, 0);
    const std::array<QString, 4> titres{QStringLiteral("Btq"), QStringLiteral("Mag"), QStringLiteral("P.A"), QStringLiteral("P.V")};
    const std::array<bool EtatBonCommande::*, 4> drapeaux{&EtatBonCommande::colBtq, &EtatBonCommande::colMag,
                                                        &EtatBonCommande::colPA, &EtatBonCommande::colPV};
    for (int c = 0; c < 4; ++c) {
        auto* b = new QCheckBox(titres[c], bascules);
        b->setObjectName(QStringLiteral("colonne") + titres[c]);
        b->setChecked(etat_.*drapeaux[c]);
        connect(b, &QCheckBox::toggled, this, [this, c, drapeaux](bool on) {
            etat_.*drapeaux[c] = on;
            vues_->table->setColumnHidden(c + 1, !on || (c == 1 && !etat_.magasinActif()));
        });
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
            if (role == Qt::TextAlignmentRole && colonne > 0) return int(Qt::AlignCenter);
            if (role == Qt::ForegroundRole && colonne == 0 && etat_.produitSelectionne() &&
                etat_.produitSelectionne()->id == p.id)
                return AppTheme::courant().accentFournisseur;
            if (role != Qt::DisplayRole) return {};
            switch (colonne) {
            case 0: return p.nom;
            case 1: return StockService::fmtQ(p.stock_actuel);
            case 2: return StockService::fmtQ(p.stock_magasin);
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
    v.table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    v.table->horizontalHeader()->setFixedHeight(30);
    for (int c = 1; c <= 4; ++c) {
        v.table->setColumnWidth(c, 60);
        v.table->setColumnHidden(c, true);
    }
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

    // --- quick entry ---
    v.saisie = new QWidget(this);
    v.saisie->setObjectName(QStringLiteral("saisieRapide"));
    v.choisi = new QLabel(v.saisie);
    v.choisi->setObjectName(QStringLiteral("produitChoisi"));
    v.choisi->setTextFormat(Qt::PlainText);
    v.choisi->setFixedHeight(36);
    v.choisi->setMinimumWidth(0);
    v.choisi->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    v.qte = new QLineEdit(v.saisie);
    v.qte->setObjectName(QStringLiteral("saisieQte"));
    v.qte->setPlaceholderText(QStringLiteral("Quantité"));
    v.qte->setAlignment(Qt::AlignCenter);
    v.qte->setFixedSize(100, 36);
    filtreNombre(v.qte);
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
    connect(v.peremption.champ, &ChampDate::jourChoisi, this, [this] {
        etat_.peremptionSaisie = vues_->peremption.champ->jour();
        _majSaisie();
    });
    connect(v.peremption.effacer, &QToolButton::clicked, this, [this] {
        etat_.peremptionSaisie.reset();
        _majSaisie();
    });
    v.ajouter = new QPushButton(iconeGlyphe(Glyphe::plus, Qt::white), QStringLiteral("Ajouter"), v.saisie);
    v.ajouter->setObjectName(QStringLiteral("boutonAjouter"));
    v.ajouter->setFixedHeight(36);
    connect(v.ajouter, &QPushButton::clicked, this, &BonCommandeForm::_ajouter);
    v.prix->setVisible(etat_.affichagePrix());
    v.peremption.puce->setVisible(etat_.saisiePeremption());

    // --- cart ---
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
    v.lignes = new QWidget;
    v.lignes->setObjectName(QStringLiteral("lignesPanier"));
    v.lignesLayout = new QVBoxLayout(v.lignes);
    v.lignesLayout->setContentsMargins(0, 0, 0, 0);
    v.lignesLayout->setSpacing(0);
    v.defile->setWidget(v.lignes);
    vp->addWidget(v.defile, 1);

    // --- footer ---
    v.pied = new QWidget(this);
    v.pied->setObjectName(QStringLiteral("piedBonCommande"));
    v.pied->installEventFilter(this);
    // Its own layout never sets its width: the footer takes the width it is given, and
    // stacks below 500.
    v.pied->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v.totaux = new QWidget(v.pied);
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
    v.valider->setIcon(iconeGlyphe(Glyphe::panier, Qt::white));
    v.valider->setIconSize(QSize(20, 20));
    v.valider->setText(etat_.mode() == EtatBonCommande::Mode::modification ? QStringLiteral("Enregistrer les modifications")
                       : etat_.mode() == EtatBonCommande::Mode::direct     ? QStringLiteral("Valider la commande")
                                                                           : QStringLiteral("Valider le bon de commande"));
    connect(v.valider, &QToolButton::clicked, this, &BonCommandeForm::valider);
    v.anneau = new AnneauProgression(18, Qt::white, v.valider);
    v.anneau->setObjectName(QStringLiteral("anneauValider"));
    v.anneau->hide();
    for (QWidget* w : {v.totaux, v.blocTotal, v.blocPaye, v.blocReste, static_cast<QWidget*>(v.separateurTotaux)})
        w->setVisible(etat_.affichagePrix());

    // --- narrow tabs ---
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
    connect(v.onglets, &QTabBar::currentChanged, this, [this](int i) {
        etat_.ongletMobile = i;
        if (vues_->pile) vues_->pile->setCurrentIndex(i);
    });

    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    v.construit = true;
    _disposerPied(true);
    _disposer(true);
    _rafraichir();
    // Colours from the theme in force, again after each change of theme.
    suivreTheme(this, [this](const AppTheme& t) { _appliquerTheme(t); });
}

void BonCommandeForm::_appliquerTheme(const AppTheme& t)
{
    Vues& v = *vues_;
    const QString accent = t.accentFournisseur.name();
    const QString bordure = t.bordure.name();
    if (v.barre)
        v.barre->setStyleSheet(QStringLiteral("#barreTitre { background: %1; } #barreTitre QLabel, #barreTitre QToolButton "
                                              "{ color: white; background: transparent; }")
                                   .arg(accent));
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
    v.ajouter->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 0 14px; }"
                                            "QPushButton:disabled { background: %2; }")
                                 .arg(accent, bordure));
    QPalette pt = v.tete->palette();
    QColor teinte = t.accentFournisseur;
    teinte.setAlpha(30);
    pt.setColor(QPalette::Window, teinte);
    v.tete->setPalette(pt);
    v.blocTotal->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(t.texteSecondaire.name()));
    v.retire->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(t.erreur.name()));
    v.valider->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 8px; padding: 4px 18px; "
                                            "font-weight: bold; } QToolButton:disabled { background: %2; }")
                                 .arg(accent, bordure));
    // Each tab's glyph grey, in the accent colour on the selected tab.
    const auto iconeOnglet = [&t](auto pixmap) {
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
    v.pastille->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; padding: 0 6px; font-size: 10px;")
                                  .arg(accent));
    // What follows the state takes the theme when it is shown again: the chosen product, the
    // date chips, the remainder (the cart's lines follow on their own).
    _majSaisie();
    _majValeurs();
}

// --- layout -----------------------------------------------------------------------------------

void BonCommandeForm::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    const bool large = width() >= largeurLarge;
    if (large != large_) _disposer(large);
    else if (large) vues_->liste->setFixedWidth(largeurListe(width()));
}

bool BonCommandeForm::eventFilter(QObject* objet, QEvent* evenement)
{
    if (vues_ && objet == vues_->pied && evenement->type() == QEvent::Resize) {
        const bool large = vues_->pied->width() >= largeurPiedLarge;
        if (large != piedLarge_) _disposerPied(large);
    }
    // A line's box left: whatever it holds (the field's filter aside), the state decides what
    // it shows again.
    if (evenement->type() == QEvent::FocusOut) {
        const QVariant i = objet->property("ligneIndex");
        if (i.isValid()) {
            const int k = _indexLigne(i.toInt(), objet->property("ligneGeneration").toInt());
            if (objet->property("boitePrix").toBool()) etat_.quitterPrix(k);
            else etat_.quitterQte(k);
            _majValeurs();
        }
    }
    // A tap in a line's quantity box selects all of it.
    if (evenement->type() == QEvent::MouseButtonRelease && objet->property("toutSelectionner").toBool()) {
        if (auto* champ = qobject_cast<QLineEdit*>(objet)) QTimer::singleShot(0, champ, [champ] { champ->selectAll(); });
    }
    return QWidget::eventFilter(objet, evenement);
}

void BonCommandeForm::_disposer(bool large)
{
    Vues& v = *vues_;
    large_ = large;
    const bool prix = etat_.affichagePrix();
    const bool magasin = prix && etat_.magasinActif();

    // Header: the blocks move into a fresh container.
    QWidget* ancienEntete = v.entete;
    v.entete = new QWidget(this);
    v.entete->setObjectName(QStringLiteral("enteteBonCommande"));
    for (QWidget* w : {v.blocFournisseur, v.blocCode, v.blocPaiement, v.blocDate, v.blocStockage,
                       static_cast<QWidget*>(v.nouveauProduit)})
        w->setParent(v.entete);
    v.blocPaiement->setVisible(prix);
    v.blocStockage->setVisible(magasin);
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

    // Body: the parts move into a fresh container.
    QWidget* ancienCorps = v.corps;
    v.corps = new QWidget(this);
    v.corps->setObjectName(QStringLiteral("corpsBonCommande"));
    for (QWidget* w : {v.liste, v.saisie, v.panier, v.pied, static_cast<QWidget*>(v.onglets)}) w->setParent(v.corps);
    v.pile = nullptr;
    v.pageMobile = nullptr;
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
        v.onglets->setCurrentIndex(etat_.ongletMobile);
        v.pile->setCurrentIndex(etat_.ongletMobile);
        for (QWidget* w : {v.liste, v.saisie, v.tete, v.lignes, v.pied}) w->show();
    }
    if (ancienEntete) {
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

void BonCommandeForm::_disposerSaisie(bool large)
{
    Vues& v = *vues_;
    delete v.saisie->layout();
    QWidget* champs[] = {v.qte, v.prix, v.peremption.puce, v.ajouter};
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
    flux->setEnroulement(!large);
    for (QWidget* w : {v.blocTotal, v.blocPaye, v.blocReste}) flux->addWidget(w);
    delete v.pied->layout();
    auto* c = new QVBoxLayout(v.pied);
    c->setContentsMargins(16, 10, 16, 12);
    c->setSpacing(8);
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
            f->hide();
            f->deleteLater();
        }
    _majValeurs();
}

// --- following the state ----------------------------------------------------------------------

void BonCommandeForm::_rafraichir()
{
    if (!vues_ || !vues_->construit) return;
    Vues& v = *vues_;
    if (v.fournisseur) {
        const int i = etat_.fournisseurId() ? v.fournisseur->findData(*etat_.fournisseurId()) : -1;
        v.fournisseur->setCurrentIndex(i);
    }
    v.paiement->setCurrentIndex(std::max(0, v.paiement->findData(etat_.modePaiement)));
    v.stockage->setCurrentIndex(std::max(0, v.stockage->findData(etat_.stockage)));
    v.date->setPlage(QDate(2020, 1, 1), Horloge::maintenant().addSecs(365 * 24 * 3600).date());
    v.date->setJour(etat_.dateCommande.date());
    if (v.paye->text() != etat_.textePaye) v.paye->setText(etat_.textePaye);
    _majListe();
    _majSaisie();
    _majPanier();
}

void BonCommandeForm::_majListe()
{
    Vues& v = *vues_;
    // The state's filter (`produitsFiltres`) as places in the catalogue: a key typed over
    // 20,000 products copies none of them.
    QList<int> lignes = indicesProduitsPanier(etat_.produits(), etat_.recherche(), false);
    const bool vide = lignes.isEmpty();
    v.modele->setProduitsFiltres(etat_.produits(), std::move(lignes),
                                 etat_.produitSelectionne() ? etat_.produitSelectionne()->id : -1);
    v.table->setVisible(!vide);
    v.aucunProduit->setVisible(vide);
}

void BonCommandeForm::_majSaisie()
{
    Vues& v = *vues_;
    const AppTheme& t = AppTheme::courant();
    if (const std::optional<StockProduit>& p = etat_.produitSelectionne()) {
        v.choisi->setText(p->nom);
        v.choisi->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(t.accentFournisseur.name()));
    } else {
        v.choisi->setText(QStringLiteral("← Cliquer sur un produit"));
        v.choisi->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(t.texteSecondaire.name()));
    }
    if (v.qte->text() != etat_.texteQteSaisie) v.qte->setText(etat_.texteQteSaisie);
    if (v.prix->text() != etat_.textePrixSaisie) v.prix->setText(etat_.textePrixSaisie);
    montrerDate(v.peremption, etat_.peremptionSaisie, t.accentFournisseur);
    v.ajouter->setEnabled(etat_.produitSelectionne().has_value() && !saisieVerrouillee_);
}

int BonCommandeForm::_indexLigne(int index, int generation) const
{
    if (!vues_ || generation != vues_->generationLignes || index < 0 || index >= etat_.lignes().size()) return -1;
    return index;
}

void BonCommandeForm::_majPanier()
{
    Vues& v = *vues_;
    QList<int> ids;
    for (const LigneBonCommande& l : etat_.lignes()) ids.append(l.produit.id);
    if (v.lignesFaites && ids == v.idsAffiches && v.lignesLarges == large_) return _majValeurs();

    // The lines changed (an add, a removal, a reset) or took the other form: rebuilt. Typing
    // in a line's box never comes here, so the box keeps its focus and caret.
    v.lignesFaites = true;
    v.idsAffiches = ids;
    ++v.generationLignes;
    const int gen = v.generationLignes;
    v.lignesLarges = large_;
    v.vuesLignes.clear();
    while (QLayoutItem* item = v.lignesLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until it goes, an old line answers to no name and its controls to nothing.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool prix = etat_.affichagePrix();
    const bool peremption = etat_.saisiePeremption();

    // Head row.
    delete v.tete->layout();
    for (QWidget* w : v.tete->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto* ht = new QHBoxLayout(v.tete);
    ht->setContentsMargins(10, 0, 10, 0);
    ht->setSpacing(8);
    auto titre = [&](const QString& s, int largeur, Qt::Alignment a = Qt::AlignCenter) {
        auto* l = new QLabel(s, v.tete);
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
        l->setAlignment(a | Qt::AlignVCenter);
        if (largeur > 0) l->setFixedWidth(largeur);
        ht->addWidget(l, largeur > 0 ? 0 : 1);
    };
    if (large_) {
        v.tete->setFixedHeight(32);
        titre(QStringLiteral("Désignation"), 0, Qt::AlignLeft);
        if (prix) titre(QStringLiteral("Prix achat"), 90);
        titre(QStringLiteral("Quantité"), 100);
        if (prix) titre(QStringLiteral("Montant"), 90, Qt::AlignRight);
        if (peremption) titre(QStringLiteral("Péremption"), 130);
        ht->addSpacing(36);
    } else {
        v.tete->setFixedHeight(28);
        titre(QStringLiteral("Produit"), 0, Qt::AlignLeft);
    }
    v.tete->setVisible(!ids.isEmpty());

    if (ids.isEmpty()) {
        auto* vide = new QLabel(QStringLiteral("<i>Aucun produit — cliquer sur un produit pour commencer</i>"), v.lignes);
        vide->setObjectName(QStringLiteral("panierVide"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setMinimumHeight(80);
        vide->setProperty("role", QStringLiteral("secondaire"));
        v.lignesLayout->addWidget(vide);
    }

    for (int i = 0; i < etat_.lignes().size(); ++i) {
        const LigneBonCommande& l = etat_.lignes().at(i);
        const int id = l.produit.id;
        VueLigne vl;
        vl.produitId = id;
        auto* rang = new QWidget(v.lignes);
        rang->setObjectName(QStringLiteral("lignePanier%1").arg(i));
        rang->setAutoFillBackground(true);

        auto* moins = new QToolButton(rang);
        auto* plus = new QToolButton(rang);
        for (auto [b, texte, nom] : {std::tuple{moins, QStringLiteral("−"), "boutonMoins"}, std::tuple{plus, QStringLiteral("+"), "boutonPlus"}}) {
            b->setObjectName(QString::fromLatin1(nom));
            b->setText(texte);
            b->setFixedSize(22, 22);
        }
        connect(moins, &QToolButton::clicked, this, [this, i, gen] {
            etat_.moins(_indexLigne(i, gen));
            _majValeurs();
        });
        connect(plus, &QToolButton::clicked, this, [this, i, gen] {
            etat_.plus(_indexLigne(i, gen));
            _majValeurs();
        });
        vl.qte = new QLineEdit(l.texteQte, rang);
        vl.qte->setObjectName(QStringLiteral("qteLigne"));
        vl.qte->setAlignment(Qt::AlignCenter);
        vl.qte->setMinimumWidth(40);
        filtreNombre(vl.qte);
        vl.qte->setProperty("toutSelectionner", true);
        vl.qte->installEventFilter(this);
        connect(vl.qte, &QLineEdit::textEdited, this, [this, i, gen](const QString& s) {
            etat_.saisirQte(_indexLigne(i, gen), s);
            _majValeurs();
        });
        connect(vl.qte, &QLineEdit::returnPressed, this, [this, i, gen] {
            etat_.quitterQte(_indexLigne(i, gen));
            _majValeurs();
        });
        vl.qte->setProperty("ligneIndex", i);
        vl.qte->setProperty("ligneGeneration", gen);
        auto* qteBloc = new QWidget(rang);
        qteBloc->setFixedWidth(100);
        auto* hq = new QHBoxLayout(qteBloc);
        hq->setContentsMargins(0, 0, 0, 0);
        hq->setSpacing(3);
        hq->addWidget(moins);
        hq->addWidget(vl.qte, 1);
        hq->addWidget(plus);

        if (prix) {
            vl.prix = new QLineEdit(l.textePrix, rang);
            vl.prix->setObjectName(QStringLiteral("prixLigne"));
            vl.prix->setAlignment(Qt::AlignCenter);
            vl.prix->setFixedWidth(large_ ? 90 : 80);
            filtreNombre(vl.prix);
            connect(vl.prix, &QLineEdit::textEdited, this, [this, i, gen](const QString& s) {
                etat_.saisirPrix(_indexLigne(i, gen), s);
                _majValeurs();
            });
            connect(vl.prix, &QLineEdit::returnPressed, this, [this, i, gen] {
                etat_.quitterPrix(_indexLigne(i, gen));
                _majValeurs();
            });
            vl.prix->setProperty("ligneIndex", i);
            vl.prix->setProperty("ligneGeneration", gen);
            vl.prix->setProperty("boitePrix", true);
            vl.prix->installEventFilter(this);
            vl.montant = new QLabel(rang);
            vl.montant->setObjectName(QStringLiteral("montantLigne"));
            vl.montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            vl.montant->setFixedWidth(90);
        }
        if (peremption) {
            vl.peremption = puceDate(rang, large_ ? QStringLiteral("Optionnel") : QStringLiteral("Péremption"));
            vl.peremption.champ->setJour(l.datePeremption);
            connect(vl.peremption.champ, &ChampDate::jourChoisi, this, [this, i, gen] {
                const int k = _indexLigne(i, gen);
                if (k < 0 || k >= vues_->vuesLignes.size()) return;
                etat_.setPeremption(k, vues_->vuesLignes.at(k).peremption.champ->jour());
                _majValeurs();
            });
            connect(vl.peremption.effacer, &QToolButton::clicked, this, [this, i, gen] {
                etat_.setPeremption(_indexLigne(i, gen), std::nullopt);
                _majValeurs();
            });
        }
        auto* supprimer = new QToolButton(rang);
        supprimer->setObjectName(QStringLiteral("boutonSupprimerLigne"));
        supprimer->setText(QStringLiteral("✕"));
        supprimer->setToolTip(QStringLiteral("Retirer"));
        supprimer->setAutoRaise(true);
        supprimer->setFixedWidth(36);
        suivreTheme(rang, [rang, moins, plus, supprimer, impair = i % 2 != 0](const AppTheme& t) {
            if (impair) {
                QPalette p = rang->palette();
                p.setColor(QPalette::Window, t.fond);
                rang->setPalette(p);
            }
            for (QToolButton* b : {moins, plus})
                b->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 4px; font-weight: bold; }")
                                     .arg(t.accentFournisseur.name()));
            supprimer->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 15px;").arg(t.erreur.name()));
        });
        connect(supprimer, &QToolButton::clicked, this, [this, i, gen] {
            const int k = _indexLigne(i, gen);
            if (k < 0) return;
            etat_.supprimerLigne(k);
            ++vues_->generationLignes;
            // Leaving a box of the removed line must not reach a line that took its place.
            QTimer::singleShot(0, this, [this] { _majPanier(); });
        });

        auto* nom = new NomElide(l.produit.nom, rang);
        nom->setObjectName(QStringLiteral("nomLigne"));
        if (large_) {
            rang->setFixedHeight(46);
            auto* h = new QHBoxLayout(rang);
            h->setContentsMargins(10, 0, 10, 0);
            h->setSpacing(8);
            h->addWidget(nom, 1);
            if (vl.prix) h->addWidget(vl.prix);
            h->addWidget(qteBloc);
            if (vl.montant) h->addWidget(vl.montant);
            if (vl.peremption.puce) h->addWidget(vl.peremption.puce);
            h->addWidget(supprimer);
        } else {
            nom->hide();
            auto* c = new QVBoxLayout(rang);
            c->setContentsMargins(10, 6, 6, 6);
            c->setSpacing(4);
            auto* r1 = new QHBoxLayout;
            auto* nomMobile = libelleBrut(new QLabel(l.produit.nom, rang));
            nomMobile->setObjectName(QStringLiteral("nomLigne"));
            nomMobile->setWordWrap(true);
            nomMobile->setMaximumHeight(nomMobile->fontMetrics().lineSpacing() * 2 + 2);
            nomMobile->setStyleSheet(QStringLiteral("font-weight: bold;"));
            r1->addWidget(nomMobile, 1);
            r1->addWidget(supprimer, 0, Qt::AlignTop);
            c->addLayout(r1);
            auto* r2 = new QWidget(rang);
            auto* flux = new DispositionFlux(r2, 8, 6);
            flux->setContentsMargins(0, 0, 0, 0);
            for (QWidget* w : {static_cast<QWidget*>(vl.prix), qteBloc, static_cast<QWidget*>(vl.montant), vl.peremption.puce})
                if (w) {
                    w->setParent(r2);
                    flux->addWidget(w);
                }
            c->addWidget(r2);
        }
        v.lignesLayout->addWidget(rang);
        v.vuesLignes.append(vl);
    }
    v.lignesLayout->addStretch(1);
    _majValeurs();
}

void BonCommandeForm::_majValeurs()
{
    Vues& v = *vues_;
    const AppTheme& t = AppTheme::courant();
    // Lines: values in place; a box keeps its text while it is what the state holds.
    for (int i = 0; i < v.vuesLignes.size() && i < etat_.lignes().size(); ++i) {
        const VueLigne& vl = v.vuesLignes.at(i);
        const LigneBonCommande& l = etat_.lignes().at(i);
        if (vl.produitId != l.produit.id) break;
        if (vl.qte->text() != l.texteQte) vl.qte->setText(l.texteQte);
        if (vl.prix && vl.prix->text() != l.textePrix) vl.prix->setText(l.textePrix);
        if (vl.montant) vl.montant->setText(StockService::fmtQ(l.qte * l.prixUnitaire));
        if (vl.peremption.puce) montrerDate(vl.peremption, l.datePeremption, t.primaire);
    }
    // Footer.
    v.total->setText(Formatters::montant(etat_.montantTotal()));
    v.libellePaye->setText(etat_.modePaiement == QLatin1String("credit") ? QStringLiteral("Avance versée")
                                                                       : QStringLiteral("Montant payé"));
    const double reste = etat_.reste();
    v.reste->setText(Formatters::montant(reste));
    const QString couleurReste = (reste > 0 ? t.erreur : t.succes).name();
    v.reste->setStyleSheet(QStringLiteral("color: %1;").arg(couleurReste));
    v.libelleReste->setStyleSheet(QStringLiteral("color: %1;").arg(couleurReste));
    v.paiement->setCurrentIndex(std::max(0, v.paiement->findData(etat_.modePaiement)));
    v.retire->setVisible(etat_.produitRetire());
    v.articles->setText(etat_.libelleArticles());
    v.unites->setText(etat_.libelleUnites());
    v.unites->setVisible(!etat_.lignes().isEmpty());
    const int n = int(etat_.lignes().size());
    v.pastille->setText(QString::number(n));
    v.pastille->setVisible(n > 0);
    // The button: its icon (narrow) or its icon and label (wide) give way to the spinner.
    const bool enCours = etat_.enregistrement;
    v.valider->setEnabled(etat_.peutValider() && !saisieVerrouillee_);
    const QString libelle = etat_.mode() == EtatBonCommande::Mode::modification ? QStringLiteral("Enregistrer les modifications")
                            : etat_.mode() == EtatBonCommande::Mode::direct     ? QStringLiteral("Valider la commande")
                                                                                : QStringLiteral("Valider le bon de commande");
    v.valider->setText(enCours && piedLarge_ ? QString() : libelle);
    v.valider->setIcon(enCours ? QIcon() : iconeGlyphe(Glyphe::panier, Qt::white));
    v.anneau->setVisible(enCours);
    if (enCours) {
        const int x = piedLarge_ ? (v.valider->width() - v.anneau->width()) / 2 : 18;
        v.anneau->move(x, (v.valider->height() - v.anneau->height()) / 2);
    }
}

void BonCommandeForm::_verrouillerSaisie(bool verrouille)
{
    if (!vues_ || !vues_->construit) return;
    Vues& v = *vues_;
    // While a direct order runs, and after its outcome was lost, the order stays as it was sent.
    for (QWidget* w : {static_cast<QWidget*>(v.fournisseur), static_cast<QWidget*>(v.date), static_cast<QWidget*>(v.paiement),
                       static_cast<QWidget*>(v.stockage), static_cast<QWidget*>(v.paye), v.lignes, v.saisie,
                       static_cast<QWidget*>(v.codeBarre), v.liste, static_cast<QWidget*>(v.nouveauProduit)})
        if (w) w->setEnabled(!verrouille);
    v.ajouter->setEnabled(!verrouille && etat_.produitSelectionne().has_value());
}

// --- actions ----------------------------------------------------------------------------------

void BonCommandeForm::_ajouter()
{
    if (saisieVerrouillee_) return;
    if (const std::optional<double> grande = etat_.quantiteAConfirmer()) {
        demanderConfirmation(this, QStringLiteral("Grande quantité"), BorneQuantite::questionConfirmation(*grande),
                             QStringLiteral("Ajouter"), [this](bool oui) {
                                 if (oui) _ajouterConfirme();
                             });
        return;
    }
    _ajouterConfirme();
}

void BonCommandeForm::_ajouterConfirme()
{
    if (saisieVerrouillee_) return;
    if (const std::optional<QString> refus = etat_.ajouterLigne()) return _snack(*refus, true);
    if (etat_.produitSelectionne()) return; // no product chosen: nothing happened
    _majListe();
    _majSaisie();
    _majPanier();
    vues_->codeBarre->setFocus(Qt::OtherFocusReason);
}

void BonCommandeForm::_rechercherCodeBarre()
{
    Vues& v = *vues_;
    const QString texte = v.codeBarre->text();
    v.codeBarre->clear();
    if (saisieVerrouillee_) return;
    const EtatBonCommande::IssueCodeBarre issue = etat_.rechercherParCodeBarre(texte);
    switch (issue.nature) {
    case EtatBonCommande::IssueCodeBarre::Nature::vide:
        return;
    case EtatBonCommande::IssueCodeBarre::Nature::inconnu:
        _snack(issue.message, true);
        v.codeBarre->setFocus(Qt::OtherFocusReason);
        return;
    case EtatBonCommande::IssueCodeBarre::Nature::ajoute:
        _majPanier();
        v.codeBarre->setFocus(Qt::OtherFocusReason);
        return;
    case EtatBonCommande::IssueCodeBarre::Nature::selectionne:
        _majListe();
        _majSaisie();
        v.qte->setFocus(Qt::OtherFocusReason);
        v.qte->selectAll();
        return;
    }
}

void BonCommandeForm::_ouvrirNouveauProduit()
{
    if (!options_.onSaveProduit) return;
    auto* d = new VoileNouveauProduit(this, options_.onCreerCategorie ? 760 : 640);
    d->setObjectName(QStringLiteral("dialogueNouveauProduit"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Nouveau produit"));
    d->boite()->setProperty("carte", true);
    auto* v = new QVBoxLayout(d->boite());
    v->setContentsMargins(0, 0, 0, 0);
    NouveauProduitScreen::Options o;
    o.categories = options_.categories;
    o.etages = options_.etages;
    o.magasinActif = options_.magasinActif;
    o.seuilStockMinimumDefaut = options_.seuilStockMinimumDefaut;
    o.etageBoutiqueActif = options_.etageBoutiqueActif;
    o.etageMagasinActif = options_.etageMagasinActif;
    o.conditionnementActif = options_.conditionnementActif;
    o.qteColisActif = options_.qteColisActif;
    o.stockInitialAutorise = false;
    o.creerCategorie = options_.onCreerCategorie;
    auto* form = new NouveauProduitScreen(std::move(o), options_.onSaveProduit, d->boite());
    v->addWidget(form);
    // The new product reaches the list when the opener passes its new catalogue.
    connect(form, &NouveauProduitScreen::ferme, d, [d](bool ok) { ok ? d->accept() : d->reject(); });
    d->open();
}
