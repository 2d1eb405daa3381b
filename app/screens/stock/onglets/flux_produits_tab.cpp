/*
 * Shows what products sold, lost as defective or received over a period, and prints or exports it.
 * EtatFluxProduits holds the dates, options, filters and loaded data; the tab's widgets are
 * redrawn from it. Changing a date or an option goes through _charger(), which fetches again in
 * the background, whereas choosing a category or product only goes through _majVue() and refilters
 * what is already loaded. The table and the PDF both take their rows from categoriesAffichees(),
 * so they agree on the filter. Columns hidden for the PDF are kept apart and don't affect the
 * screen.
 */
#include "screens/stock/onglets/flux_produits_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "services/stock/stock_service.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace {

// The whole tool bar on one line only when every chip and button fits there at its natural
// width: a squeezed chip cuts its text on both sides.
QBoxLayout::Direction sensBarre(const QWidget* onglet, const QBoxLayout* barre)
{
    // Compares natural widths, not current ones, so the answer doesn't depend on how the bar is
    // laid out now. With margins of 12 + 12, a spacing of 8 and two groups of 700 and 500 px, the
    // need is 1232 px: a 1232 px tab keeps one line, a 1231 px tab stacks the groups.
    const QMargins marges = onglet->layout()->contentsMargins();
    int besoin = marges.left() + marges.right() + barre->spacing() * std::max(0, barre->count() - 1);
    for (int i = 0; i < barre->count(); ++i) besoin += barre->itemAt(i)->sizeHint().width();
    return onglet->width() >= besoin ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
}

// The waiting dialog of the PDF build: modal, no close button, Escape does nothing.
class AttentePdf : public QDialog {
public:
    // Parented to the tab and modal to its window; it is closed by code through fermer().
    explicit AttentePdf(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("attentePdfFlux"));
        // The dialog deletes itself once closed, so whoever keeps a pointer to it needs a guarded
        // one.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        auto* h = new QHBoxLayout(this);
        h->addWidget(new AnneauProgression(20, AppTheme::courant().primaire, this));
        h->addWidget(new QLabel(QStringLiteral("Génération du PDF..."), this));
    }
    // Goes through accept(), since reject() is emptied below and would leave the dialog open.
    void fermer() { QDialog::accept(); }

protected:
    // QDialog sends both Escape and a window close request through reject(); doing nothing here
    // keeps the dialog up until fermer().
    void reject() override {}
};

} // namespace

// --- state ---------------------------------------------------------------------------------

EtatFluxProduits::EtatFluxProduits(const QDate& aujourdhui) : debut(aujourdhui.addDays(-30)), fin(aujourdhui) {}

// Takes in a new result and keeps the user's filters as far as the new data still contains them.
// It also ends the loading state, so it must run before the view is redrawn.
void EtatFluxProduits::appliquer(QList<ProduitSortiCategorie> resultat)
{
    donnees = std::move(resultat);
    chargement = false;
    if (categorie) {
        const bool trouvee = std::any_of(donnees.cbegin(), donnees.cend(),
                                         [&](const ProduitSortiCategorie& c) { return c.categorie == *categorie; });
        // A category absent from the new period takes the product filter with it, so the tab falls
        // back to showing everything.
        if (!trouvee) {
            categorie.reset();
            produitId.reset();
            return;
        }
    }
    // The category survived but the product may not have: only the product filter is dropped then.
    if (produitId && !nomProduit(*produitId)) produitId.reset();
}

// Keeps the two filters consistent: a product from another category is dropped. Clearing the
// category with nullopt also drops a product present in the data, since its category differs from
// nullopt.
void EtatFluxProduits::choisirCategorie(const std::optional<QString>& nom)
{
    categorie = nom;
    if (produitId && categorieDuProduit(*produitId) != nom) produitId.reset();
}

// Choosing a product also selects its category; clearing the product leaves the category as it
// was.
void EtatFluxProduits::choisirProduit(std::optional<int> id)
{
    produitId = id;
    if (id)
        if (const std::optional<QString> c = categorieDuProduit(*id)) categorie = c;
}

// Returns the first category that contains the product, or nullopt when it is not in the loaded
// data.
std::optional<QString> EtatFluxProduits::categorieDuProduit(int id) const
{
    for (const ProduitSortiCategorie& c : donnees)
        for (const ProduitSortiProduit& p : c.produits)
            if (p.id == id) return c.categorie;
    return std::nullopt;
}

// Also serves as a presence test: nullopt means that the loaded data no longer has this product.
std::optional<QString> EtatFluxProduits::nomProduit(int id) const
{
    for (const ProduitSortiCategorie& c : donnees)
        for (const ProduitSortiProduit& p : c.produits)
            if (p.id == id) return p.nom;
    return std::nullopt;
}

// The filtered rows behind the table, the PDF and the state of the print buttons. Without a
// product filter a category passes through with the totals it was loaded with.
QList<ProduitSortiCategorie> EtatFluxProduits::categoriesAffichees() const
{
    QList<ProduitSortiCategorie> resultat;
    for (const ProduitSortiCategorie& c : donnees) {
        if (categorie && c.categorie != *categorie) continue;
        if (!produitId) {
            resultat << c;
            continue;
        }
        // With a product filter the category is rebuilt around that product, because the loaded
        // totals cover the whole category.
        ProduitSortiCategorie seule;
        seule.categorie = c.categorie;
        for (const ProduitSortiProduit& p : c.produits) {
            if (p.id != *produitId) continue;
            seule.produits << p;
            // The totals are summed again from the product's own lines: sales of 3000 and 2000
            // give 5000 sold, and 2 defective units at a standard price of 1500 give 3000.
            for (const ProduitSortiLignePrix& v : p.lignesVente) seule.totalVendu += v.montant;
            for (const ProduitSortiLigneAchat& a : p.lignesAchat) seule.totalAchete += a.montant;
            seule.valeurDefectueux += p.qteDefectueuse * p.pvStandard;
        }
        // A category that doesn't hold the product is left out instead of showing as an empty
        // group.
        if (!seule.produits.isEmpty()) resultat << seule;
    }
    return resultat;
}

// Restricted by the category but not by the chosen product, so the menu still offers the
// neighbouring products to switch to.
QList<std::pair<int, QString>> EtatFluxProduits::produitsPourFiltre() const
{
    QList<std::pair<int, QString>> entrees;
    for (const ProduitSortiCategorie& c : donnees) {
        if (categorie && c.categorie != *categorie) continue;
        for (const ProduitSortiProduit& p : c.produits) entrees.append({p.id, p.nom});
    }
    // Plain QString comparison orders by code unit, so capitals come before lower case; the stable
    // sort keeps products of the same name in their loaded order.
    std::stable_sort(entrees.begin(), entrees.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return entrees;
}

// --- column dialog -------------------------------------------------------------------------

ColonnesPdfDialogFlux::ColonnesPdfDialogFlux(const QSet<QString>& masquees, bool ventes,
                                             std::function<void(QString, bool)> onChanged, QWidget* parent)
    : QDialog(parent), masquees_(masquees), onChanged_(std::move(onChanged))
{
    // The dialog edits its own copy of the hidden keys and reports a change through the callback
    // at once; there is nothing to confirm, and "Fermer" only closes.
    setObjectName(QStringLiteral("colonnesPdfFlux"));
    setWindowTitle(QStringLiteral("Colonnes à imprimer"));
    setFixedWidth(300);
    const AppTheme& t = AppTheme::courant();
    auto* v = new QVBoxLayout(this);
    auto* titre = new QLabel(QStringLiteral("⎙ Colonnes à imprimer"), this);
    titre->setProperty("role", QStringLiteral("titre"));
    v->addWidget(titre);
    auto* aide = new QLabel(QStringLiteral("Décochez pour exclure du PDF — indépendant de l'affichage à l'écran."), this);
    aide->setWordWrap(true);
    v->addWidget(aide);
    auto* regle = new QFrame(this);
    regle->setFrameShape(QFrame::HLine);
    v->addWidget(regle);
    // Builds a small explanatory label and returns it, so that the caller can hide it when it
    // doesn't apply.
    auto note = [&](const QString& texte, const char* nom) {
        auto* l = new QLabel(texte, this);
        l->setObjectName(QString::fromLatin1(nom));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(t.attention.name()));
        v->addWidget(l);
        return l;
    };
    QLabel* noteProduit = note(QStringLiteral("Produit décoché : le PDF affiche une ligne de totaux par catégorie plutôt "
                                              "qu'une ligne par produit."),
                               "noteProduit");
    // The note matters only while the product column is hidden; the click handler below keeps it
    // up to date.
    noteProduit->setVisible(masquees_.contains(QStringLiteral("produit")));
    if (!ventes)
        note(QStringLiteral("Marge et Taux de marge nécessitent Ventes cochée (dans les filtres au-dessus)."), "noteVentes");
    for (const ColonneOptionnelleFlux& c : colonnesOptionnellesFlux()) {
        auto* boite = new QCheckBox(c.libelle, this);
        boite->setObjectName(QStringLiteral("case_") + c.cle);
        boite->setChecked(!masquees_.contains(c.cle));
        // Without sales the two margin boxes can't be changed, but they keep showing the stored
        // choice, which applies again once sales are included.
        if (!ventes && (c.cle == QLatin1String("marge") || c.cle == QLatin1String("taux_marge"))) boite->setEnabled(false);
        cases_.append({c.cle, boite});
        v->addWidget(boite);
        // The handler outlives the loop variable, so it captures its own copy of the key.
        const QString cle = c.cle;
        // Listens to clicked, which only a user action emits: the setChecked() below puts the tick
        // back without calling this handler again.
        connect(boite, &QCheckBox::clicked, this, [this, cle, boite, noteProduit](bool coche) {
            // Names the partner column that must stay visible if this one is hidden; empty for a
            // column without such a constraint.
            const QString autre = cle == QLatin1String("produit")   ? QStringLiteral("categorie")
                                  : cle == QLatin1String("categorie") ? QStringLiteral("produit")
                                                                      : QString();
            // With "categorie" already hidden, unticking "produit" is refused: the box is ticked
            // again, and neither the hidden set nor the callback is touched.
            if (!coche && !autre.isEmpty() && masquees_.contains(autre)) {
                boite->setChecked(true);
                SnackBar::afficher(this, QStringLiteral("Produit ou Catégorie doit rester coché"), SnackBar::Type::info, 4000);
                return;
            }
            if (coche) masquees_.remove(cle);
            else masquees_.insert(cle);
            noteProduit->setVisible(masquees_.contains(QStringLiteral("produit")));
            if (onChanged_) onChanged_(cle, coche);
        });
    }
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), this);
    fermer->setObjectName(QStringLiteral("boutonFermer"));
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(fermer, 0, Qt::AlignRight);
}

// Gives nullptr for a key that has no box.
QCheckBox* ColonnesPdfDialogFlux::caseDe(const QString& cle) const
{
    for (const auto& [c, b] : cases_)
        if (c == cle) return b;
    return nullptr;
}

// --- tab -----------------------------------------------------------------------------------

FluxProduitsTab::FluxProduitsTab(std::shared_ptr<StockService> service, std::function<ConfigCave()> lireConfig,
                                 QWidget* parent)
    : QWidget(parent), service_(std::move(service)), lireConfig_(std::move(lireConfig)), etat_(Horloge::aujourdhui())
{
    // Builds the bar and the stacked pages first and starts the first load last, because
    // _charger() redraws through nearly all of these widgets.
    setObjectName(QStringLiteral("ongletFlux"));
    const AppTheme& t = AppTheme::courant();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 8, 12, 0);
    v->setSpacing(8);
    // Holds the two groups of controls as sub-layouts; _ajusterBarre() only flips its direction to
    // put them side by side or one above the other.
    barre_ = new QBoxLayout(QBoxLayout::LeftToRight);
    barre_->setSpacing(8);
    auto* ligne1 = new QHBoxLayout;
    ligne1->setSpacing(8);
    auto* ligne2 = new QHBoxLayout;
    ligne2->setSpacing(8);
    // Makes either end of the period; `debut` decides which date is shown first and which one a
    // choice changes.
    auto champDate = [&](const char* nom, bool debut) {
        auto* champ = new ChampDate(debut ? etat_.debut : etat_.fin, this);
        champ->setObjectName(QString::fromLatin1(nom));
        connect(champ, &ChampDate::jourChoisi, this, [this, champ, debut] {
            // A field without a valid day changes nothing and starts no load.
            if (const std::optional<QDate> jour = champ->jour()) _setDate(debut, *jour);
        });
        return champ;
    };
    du_ = champDate("chipDebut", true);
    au_ = champDate("chipFin", false);
    ligne1->addWidget(du_);
    ligne1->addWidget(new QLabel(QStringLiteral("→"), this));
    ligne1->addWidget(au_);
    const QStringList libelles{QStringLiteral("Ventes"), QStringLiteral("Retraits défectueux"), QStringLiteral("Entrées (commandes)")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("option%1").arg(i));
        b->setText(libelles.at(i));
        b->setCheckable(true);
        // clicked, not toggled: _majFiltres() sets the checked state from code at every redraw,
        // and toggled would then start a new load each time.
        connect(b, &QToolButton::clicked, this, [this, i](bool coche) { _setOption(i, coche); });
        options_ << b;
        ligne1->addWidget(b);
    }
    ligne1->addStretch();
    // Creates a filter chip with its menu and its "×" button, and stores both in the members
    // passed by reference. The menu stays empty here; _majFiltres() fills it.
    auto filtre = [&](const char* nom, QToolButton*& chip, QToolButton*& efface) {
        chip = new QToolButton(this);
        chip->setObjectName(QString::fromLatin1(nom));
        chip->setPopupMode(QToolButton::InstantPopup);
        chip->setMaximumWidth(190);
        chip->setMenu(new QMenu(chip));
        efface = new QToolButton(this);
        efface->setObjectName(QString::fromLatin1(nom) + QStringLiteral("Effacer"));
        efface->setText(QStringLiteral("×"));
        ligne2->addWidget(chip);
        ligne2->addWidget(efface);
    };
    filtre("filtreCategorie", categorie_, effacerCategorie_);
    filtre("filtreProduit", produit_, effacerProduit_);
    connect(effacerCategorie_, &QToolButton::clicked, this, [this] { _choisirCategorie(std::nullopt); });
    connect(effacerProduit_, &QToolButton::clicked, this, [this] { _choisirProduit(std::nullopt); });
    ligne2->addStretch();
    auto* colonnes = new QPushButton(QStringLiteral("Col. Impr."), this);
    colonnes->setObjectName(QStringLiteral("boutonColonnesPdf"));
    exporter_ = new QPushButton(QStringLiteral("Exporter"), this);
    exporter_->setObjectName(QStringLiteral("boutonExporter"));
    imprimer_ = new QPushButton(QStringLiteral("Imprimer"), this);
    imprimer_->setObjectName(QStringLiteral("boutonImprimer"));
    connect(colonnes, &QPushButton::clicked, this, &FluxProduitsTab::_ouvrirColonnesPdf);
    connect(exporter_, &QPushButton::clicked, this, &FluxProduitsTab::_exporterPdf);
    connect(imprimer_, &QPushButton::clicked, this, &FluxProduitsTab::_imprimerListe);
    for (QPushButton* b : {colonnes, exporter_, imprimer_}) ligne2->addWidget(b);
    barre_->addLayout(ligne1);
    barre_->addLayout(ligne2);
    v->addLayout(barre_);
    auto* regle = new QFrame(this);
    regle->setFrameShape(QFrame::HLine);
    regle->setFixedHeight(1);
    v->addWidget(regle);

    // One page shows at a time: message, failure, waiting ring or table; _majVue() chooses which.
    contenu_ = new QStackedWidget(this);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("messageFlux"));
    message_->setAlignment(Qt::AlignCenter);
    attente_ = new QWidget(this);
    auto* a = new QVBoxLayout(attente_);
    a->addWidget(new AnneauProgression(32, t.primaire, attente_), 0, Qt::AlignCenter);
    table_ = new TableFluxProduits(this);
    contenu_->addWidget(message_);
    vueEchec_ = new EchecChargement(contenu_);
    // Retrying runs the same load again with the current dates and options.
    vueEchec_->setRelance([this] { _charger(); });
    contenu_->addWidget(vueEchec_);
    contenu_->addWidget(attente_);
    contenu_->addWidget(table_);
    v->addWidget(contenu_, 1);
    _majVue();
    // The chips take the theme's colours: styled again for a new one.
    suivreTheme(this, [this](const AppTheme&) { _majFiltres(); });
    _charger();
}

void FluxProduitsTab::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _ajusterBarre();
}

// Starts a background load for the current dates and options. Several may be running at once; only
// the latest one started may change the tab.
void FluxProduitsTab::_charger()
{
    // The state is set and drawn before the task starts, so the waiting page replaces the old
    // table or failure at once.
    etat_.chargement = true;
    echec_ = false;
    _majVue();
    // If load 6 starts while load 5 is still running, the answer to 5 finds generation_ at 6 and
    // is dropped, even when it arrives last.
    const quint64 generation = ++generation_;
    // The task works on its own copies: a share of the service, the dates as text and the option
    // values. It never reads the tab's state from the worker.
    auto service = service_;
    const QString debut = etat_.debut.toString(QStringLiteral("yyyy-MM-dd"));
    const QString fin = etat_.fin.toString(QStringLiteral("yyyy-MM-dd"));
    const bool v = etat_.ventes, d = etat_.defectueux, e = etat_.entrees;
    lancerTache(
        this, [service, debut, fin, v, d, e] { return service->getProduitsSortis(debut, fin, v, d, e); },
        [this, generation](const QList<ProduitSortiCategorie>& resultat) {
            if (generation != generation_) return;
            echec_ = false;
            vueEchec_->setDetail(QString());
            // Filters are settled and loading is cleared here before _majVue() reads them; the
            // signal comes last, once the view matches the data.
            etat_.appliquer(resultat);
            ++chargementsAppliques_;
            _majVue();
            emit charge();
        },
        [this, generation](const QString& message) {
            if (generation != generation_) return;
            echec_ = true;
            vueEchec_->setDetail(message);
            // An empty result ends the loading state and removes the old rows; as nothing is found
            // in it, the category and product filters are cleared too.
            etat_.appliquer({});
            // Counts failed loads as well as successful ones, but not superseded ones.
            ++chargementsAppliques_;
            _majVue();
            emit charge();
        });
}

void FluxProduitsTab::_setDate(bool debut, const QDate& jour)
{
    (debut ? etat_.debut : etat_.fin) = jour;
    _charger();
}

void FluxProduitsTab::_pickDate(bool debut) { (debut ? du_ : au_)->ouvrirCalendrier(); }

// The index follows the order in which the constructor creates the buttons: 0 sales, 1 defective,
// anything else receipts.
void FluxProduitsTab::_setOption(int option, bool valeur)
{
    (option == 0 ? etat_.ventes : option == 1 ? etat_.defectueux : etat_.entrees) = valeur;
    _charger();
}

// No new load: the filter applies to the data already in memory.
void FluxProduitsTab::_choisirCategorie(const std::optional<QString>& nom)
{
    etat_.choisirCategorie(nom);
    _majVue();
}

void FluxProduitsTab::_choisirProduit(std::optional<int> id)
{
    etat_.choisirProduit(id);
    _majVue();
}

// The text of the message page, or an empty string while another page is in front.
QString FluxProduitsTab::texteContenu() const { return contenu_->currentWidget() == message_ ? message_->text() : QString(); }

bool FluxProduitsTab::boutonsPdfActifs() const { return imprimer_->isEnabled() && exporter_->isEnabled(); }

// Redraws the bar from the state: dates, option chips and both filter menus. Called at every
// change of view and when the theme changes, so it must not trigger a load itself.
void FluxProduitsTab::_majFiltres()
{
    const AppTheme& t = AppTheme::courant();
    const QString plein = QStringLiteral("QToolButton { color: palette(highlighted-text); background: %1; border-radius: 14px; padding: 4px 10px; }")
                              .arg(t.primaire.name());
    // The alpha of 30 gives a light tint of the primary colour; HexArgb keeps that alpha in the
    // style sheet, where the plain name would lose it.
    const QString vide = QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 14px; padding: 4px 10px; }")
                             .arg(t.primaire.name(), QColor(t.primaire.red(), t.primaire.green(), t.primaire.blue(), 30).name(QColor::HexArgb));
    for (ChampDate* champ : {du_, au_}) {
        // The upper limit is read again at each redraw, so it follows the day if the application
        // stays open past midnight.
        champ->setPlage(ChampDate::premierJourSelecteur(), Horloge::aujourdhui());
        champ->setJour(champ == du_ ? etat_.debut : etat_.fin);
    }
    const bool valeurs[] = {etat_.ventes, etat_.defectueux, etat_.entrees};
    for (int i = 0; i < 3; ++i) {
        options_.at(i)->setChecked(valeurs[i]);
        // The box is part of the text, so the label has to be rewritten along with the checked
        // state.
        options_.at(i)->setText((valeurs[i] ? QStringLiteral("☑ ") : QStringLiteral("☐ "))
                                + QStringList{QStringLiteral("Ventes"), QStringLiteral("Retraits défectueux"),
                                              QStringLiteral("Entrées (commandes)")}
                                      .at(i));
        options_.at(i)->setStyleSheet(valeurs[i] ? plein : vide);
    }
    auto libelle = [](QToolButton* b, const QString& texte) {
        // The chip shows at most 140 px of the name; the tooltip carries it uncut.
        b->setText(texteBoutonBrut(b->fontMetrics().elidedText(texte, Qt::ElideRight, 140)));
        b->setToolTip(infobulleBrute(texte));
    };
    // Category menu.
    QMenu* mc = categorie_->menu();
    // The menu is rebuilt because the categories depend on the last load.
    mc->clear();
    QAction* toutes = mc->addAction(QStringLiteral("Toutes les catégories"));
    connect(toutes, &QAction::triggered, this, [this] { _choisirCategorie(std::nullopt); });
    // Walks the loaded data rather than the filtered rows, otherwise the menu would offer only the
    // category already chosen.
    for (const ProduitSortiCategorie& c : etat_.donnees) {
        QAction* a = mc->addAction(texteBoutonBrut(c.categorie));
        a->setCheckable(true);
        a->setChecked(etat_.categorie == c.categorie);
        const QString nom = c.categorie;
        connect(a, &QAction::triggered, this, [this, nom] { _choisirCategorie(nom); });
    }
    libelle(categorie_, etat_.categorie ? QStringLiteral("▦ ") + *etat_.categorie : QStringLiteral("▦ Toutes catégories ▾"));
    // The label carries its own "▾": no second arrow from the style.
    const QString sansFleche = QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0; }");
    categorie_->setStyleSheet((etat_.categorie ? plein : vide) + sansFleche);
    effacerCategorie_->setVisible(etat_.categorie.has_value());
    // Product menu.
    QMenu* mp = produit_->menu();
    mp->clear();
    QAction* tous = mp->addAction(QStringLiteral("Tous les produits"));
    connect(tous, &QAction::triggered, this, [this] { _choisirProduit(std::nullopt); });
    // Limited to the chosen category, so choosing one also shortens this menu.
    for (const auto& [id, nom] : etat_.produitsPourFiltre()) {
        QAction* a = mp->addAction(texteBoutonBrut(nom));
        a->setCheckable(true);
        a->setChecked(etat_.produitId == id);
        // A plain copy, as a structured binding can't be captured by a lambda before C++20.
        const int ident = id;
        connect(a, &QAction::triggered, this, [this, ident] { _choisirProduit(ident); });
    }
    // A product without a name in the data is drawn as if no filter were set, which also hides its
    // "×" button.
    const std::optional<QString> nomProduit = etat_.produitId ? etat_.nomProduit(*etat_.produitId) : std::nullopt;
    libelle(produit_, nomProduit ? QStringLiteral("▣ ") + *nomProduit : QStringLiteral("▣ Tous produits ▾"));
    produit_->setStyleSheet((nomProduit ? plein : vide) + sansFleche);
    effacerProduit_->setVisible(nomProduit.has_value());
    _ajusterBarre(); // a chosen name may make the chips wider
}

// The direction is set only when it differs, so resizing doesn't invalidate the layout for
// nothing.
void FluxProduitsTab::_ajusterBarre()
{
    const QBoxLayout::Direction sens = sensBarre(this, barre_);
    if (barre_->direction() != sens) barre_->setDirection(sens);
}

// Single place where the state becomes visible. It is called after a change of filter, at the
// start of a load and at its end.
void FluxProduitsTab::_majVue()
{
    _majFiltres();
    const QList<ProduitSortiCategorie> affichees = etat_.categoriesAffichees();
    // Both buttons follow the filtered rows, the same test that the print and export methods make
    // again on entry.
    exporter_->setEnabled(!affichees.isEmpty());
    imprimer_->setEnabled(!affichees.isEmpty());
    const AppTheme& t = AppTheme::courant();
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
    // The order of the tests matters. No option ticked wins even during a load, loading hides an
    // older result, and a failure comes before the empty case because a failed load also leaves no
    // rows and would otherwise read as "Aucun mouvement".
    if (!etat_.uneOption()) {
        message_->setText(QStringLiteral("Cochez au moins une option ci-dessus"));
        contenu_->setCurrentWidget(message_);
    } else if (etat_.chargement) {
        contenu_->setCurrentWidget(attente_);
    } else if (echec_) {
        contenu_->setCurrentWidget(vueEchec_);
    } else if (affichees.isEmpty()) {
        message_->setText(QStringLiteral("Aucun mouvement sur cette période"));
        contenu_->setCurrentWidget(message_);
    } else {
        // The table receives its rows only when it is about to be shown, with the same option
        // values that were used for the load.
        table_->setDonnees(affichees, etat_.ventes, etat_.defectueux, etat_.entrees);
        contenu_->setCurrentWidget(table_);
    }
}

void FluxProduitsTab::_ouvrirColonnesPdf()
{
    QPointer<FluxProduitsTab> moi(this);
    auto* d = new ColonnesPdfDialogFlux(etat_.colonnesPdfMasquees, etat_.ventes, [moi](const QString& cle, bool visible) {
        if (!moi) return;
        // Only the stored set changes: these columns concern the PDF, so the screen isn't redrawn.
        // The set serves the next print and the next opening of the dialog.
        if (visible) moi->etat_.colonnesPdfMasquees.remove(cle);
        else moi->etat_.colonnesPdfMasquees.insert(cle);
    }, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, which is why the choices come back through the callback and not
    // through a result.
    d->open();
}

// Copies the filtered rows, options, dates and hidden columns into one bundle that no longer
// depends on the tab.
FluxPdfArgs FluxProduitsTab::_buildPdfArgs(const ConfigCave& config) const
{
    FluxPdfArgs a;
    a.config = config;
    a.categories = etat_.categoriesAffichees();
    a.ventes = etat_.ventes;
    a.defectueux = etat_.defectueux;
    a.entrees = etat_.entrees;
    a.debut = etat_.debut;
    a.fin = etat_.fin;
    a.colonnesMasquees = etat_.colonnesPdfMasquees;
    return a;
}

void FluxProduitsTab::_imprimerListe()
{
    // Tested again here since the method can be called without going through the button.
    if (etat_.categoriesAffichees().isEmpty()) return;
    ImpressionListe impression;
    impression.titreChoix = QStringLiteral("Imprimer Flux produits");
    impression.contenuChoix = QStringLiteral("Choisissez une action :");
    impression.prefixe = QStringLiteral("flux_produits");
    impression.titreApercu = QStringLiteral("Flux produits");
    impression.du = etat_.debut;
    impression.au = etat_.fin;
    // Built with an empty configuration because the orientation is needed before the settings have
    // been read; the real ones are put in at build time.
    FluxPdfArgs args = _buildPdfArgs(ConfigCave::vide());
    impression.paysage = miseEnPageFlux(args).paysage;
    impression.margePt = 22;
    impression.tailleApercu = QSize(900, 650);
    impression.lireConfig = lireConfig_;
    // The bundle is copied now: a later choice or load does not reach the build.
    impression.document = [args](const ConfigCave& config, const MiseEnPage::Polices&, const MiseEnPage::FormatPage&,
                                 bool) mutable {
        // Writes into the closure's own copy of the bundle, hence the mutable lambda; the rows and
        // options stay those of the moment of the click.
        args.config = config;
        return genererFluxPdfBytesV2(args);
    };
    imprimerListe(this, std::move(impression));
}

void FluxProduitsTab::_exporterPdf()
{
    if (etat_.categoriesAffichees().isEmpty()) return;
    // Taken before the file is chosen, so the PDF holds the rows that were filtered when the
    // button was pressed.
    FluxPdfArgs args = _buildPdfArgs(ConfigCave::vide());
    QPointer<FluxProduitsTab> moi(this);
    auto lireConfig = lireConfig_;
    choisirFichierPdf(this, QStringLiteral("flux_produits_"), [moi, args, lireConfig](const QString& chemin) mutable {
        // Settings, document and file off the GUI thread, under the waiting dialog.
        QPointer<AttentePdf> attente = new AttentePdf(moi);
        // open() doesn't block: the dialog stays up while the task below runs, and either callback
        // closes it.
        attente->open();
        lancerTache(
            moi.data(),
            [args, lireConfig, chemin]() mutable {
                // Starts from the empty configuration, so a reader that is absent or throws still
                // lets the document be built.
                args.config = ConfigCave::vide();
                if (lireConfig) {
                    try {
                        args.config = lireConfig();
                    } catch (...) {
                    }
                }
                // A file that can't be written comes back as false to the first callback; an
                // exception while building goes to the second one.
                return ecrireFichierPdf(chemin, genererFluxPdfBytesV2(args));
            },
            [moi, chemin, attente](bool ecrit) {
                // The guarded pointer is null if the dialog has already been destroyed, for
                // example along with its parent. It is closed before the outcome is announced.
                if (attente) attente->fermer();
                annoncerPdfEnregistre(moi, chemin, ecrit);
            },
            [moi, attente](const QString&) {
                if (attente) attente->fermer();
                SnackBar::afficher(moi, QStringLiteral("Impossible de générer le PDF."), SnackBar::Type::erreur);
            });
    });
}
