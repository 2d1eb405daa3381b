/*
 * Supplies what a sale screen is assembled from: a body that shows the product list beside the
 * sale's column or under two tabs, and free functions that build widgets and carry a scan, a
 * weighing or a typed entry to the sale. The sale state, product model and selection stay with the
 * caller; widgets built here keep references to them, so they must outlive those widgets. A
 * scanned code is looked up in EtatVente, and the kind of result decides which callback runs. To
 * change the layout, parts are taken out with retirer, placed again, and the matching container is
 * shown with montrer.
 */
#include "screens/vente/corps_vente.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"
#include "core/utils/tache.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/suivi_theme.h"
#include "screens/vente/etat_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/regles_vente.h"
#include "screens/vente/saisie_rapide.h"
#include "services/stock/ecriture_stock.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QFrame* regleVente(QWidget* parent, bool verticale)
{
    auto* r = new QFrame(parent);
    if (verticale) r->setFixedWidth(1);
    else r->setFixedHeight(1);
    suivreTheme(r, [r](const AppTheme& t) {
        r->setStyleSheet(QStringLiteral("background: %1;").arg(t.bordure.name()));
    });
    return r;
}

// Writes a quantity as the entry field shows it: at most two decimals, a comma, no trailing zeros.
// 1.5 gives "1.50" then "1,5"; 100 gives "100.00", then "100." and "100". The two fixed decimals
// make the zero stripping stop at the point, so the zeros of 100 itself are kept.
QString quantiteSaisieVente(double valeur)
{
    QString texte = QString::number(std::round(valeur * 100.0) / 100.0, 'f', 2);
    while (texte.endsWith(u'0')) texte.chop(1);
    if (texte.endsWith(u'.')) texte.chop(1);
    return texte.replace(u'.', u',');
}

ReglagesSaisieVente ReglagesSaisieVente::depuis(const TicketPrinterConfig& config)
{
    // A mode other than "direct" leaves codeBarreDirect false.
    return {.codeBarreActif = config.codebarreActif,
            .codeBarreDirect = config.codebarreMode == QStringLiteral("direct"),
            .balanceActive = config.balanceActive};
}

QLabel* titreVente(QWidget* parent)
{
    auto* titre = new QLabel(QStringLiteral("Vente — Standard"), parent);
    titre->setObjectName(QStringLiteral("titreVente"));
    titre->setProperty("role", "titre");
    titre->setAlignment(Qt::AlignCenter);
    titre->setContentsMargins(0, 6, 0, 6);
    return titre;
}

ListeProduitsVente* listeProduitsVente(ModeleProduitsVente& modele, const EtatVente& etat,
                                       std::function<void(const StockProduit& produit)> choisir, QWidget* parent)
{
    return new ListeProduitsVente(modele,
                                  {.produitChoisi =
                                       [&etat, choisir = std::move(choisir)](int i) {
                                           // The index is checked against the products held at the
                                           // moment of the choice, so a row that no longer matches
                                           // one is ignored.
                                           if (i >= 0 && i < etat.produits().size()) choisir(etat.produits().at(i));
                                       }},
                                  parent);
}

SaisieRapide* saisieRapideVente(const EtatVente& etat, const std::optional<StockProduit>& selectionne,
                                EtapesSaisieVente etapes, QWidget* parent)
{
    // The scan handler needs the form, which does not exist until its constructor returns. It
    // therefore captures a shared box that is filled just afterwards. The QPointer inside becomes
    // null when the form is destroyed and does not own it. The selection is captured by reference,
    // so each call sees the current product; pass a lasting variable, not a temporary.
    auto saisie = std::make_shared<QPointer<SaisieRapide>>();
    *saisie = new SaisieRapide(
        {.ajouter = etapes.ajouter,
         .peser = etapes.peser,
         .totalLigne = [&etat, &selectionne](const QString& q, const QString& p) {
             return totalSaisieVente(etat, selectionne, q, p);
         },
         .codeScanne =
             [&etat, &selectionne, saisie, ajouter = etapes.ajouter, rechercher = etapes.rechercherCode](
                 const QString& code) {
                 if (*saisie) traiterCodeDansSaisie(etat, **saisie, selectionne, code, ajouter, rechercher);
             }},
        parent);
    return *saisie;
}

QWidget* pageChargementVente(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* c = new QVBoxLayout(page);
    auto* indicateur = new QProgressBar(page);
    indicateur->setObjectName(QStringLiteral("indicateurChargement"));
    // An empty range makes the bar a busy indicator without a percentage.
    indicateur->setRange(0, 0);
    indicateur->setTextVisible(false);
    indicateur->setFixedSize(160, 6);
    c->addStretch();
    c->addWidget(indicateur, 0, Qt::AlignCenter);
    c->addStretch();
    return page;
}

// Computes the line total shown during entry, without touching the basket. It gives a dash while
// no product is selected.
QString totalSaisieVente(const EtatVente& etat, const std::optional<StockProduit>& produit, const QString& quantite,
                         const QString& prix)
{
    if (!produit) return QStringLiteral("—");
    double q = ReglesVente::lireQuantite(quantite);
    // For a product sold by the pack, the typed quantity counts packs and is turned into units
    // before pricing: 2 packs of 12 pass 24 to quantiteStockee. The price then multiplies units,
    // not packs.
    if (etat.parColis(*produit)) q = EcritureStock::quantiteStockee(q * produit->qte_par_colis);
    const MontantLu p = lirePrixStocke(prix);
    // A price that does not read as a number counts as 0, so a half-typed field still gives a
    // total.
    return Formatters::montant(Montant(q * (p.estNombre() ? p.valeur : 0.0)).valeur());
}

// Reads the scale in a task and writes the weight into the quantity field. The task shares
// ownership of the scale, which stays alive until the reading ends, while the form is held weakly
// because it may be closed meanwhile. Both outcomes lift the weighing state and call fin if one
// was given; erreur has to be callable.
void peserDansSaisie(QObject* contexte, std::shared_ptr<BalanceVente> balance, SaisieRapide& saisie,
                     std::function<void(const QString&)> erreur, std::function<void()> fin)
{
    saisie.setPesageEnCours(true);
    QPointer<SaisieRapide> champ(&saisie);
    lancerTache(
        contexte, [balance] { return balance->lireBalance(); },
        [champ, erreur, fin](const PeseeBalance& lecture) {
            if (champ) champ->setPesageEnCours(false);
            // A reading needs both ok and a weight to be used. Otherwise its message is reported
            // and the quantity already typed stays.
            if (!lecture.ok || !lecture.poids) erreur(lecture.message);
            else if (champ) champ->champQuantite()->setText(quantiteSaisieVente(*lecture.poids));
            if (fin) fin();
        },
        [champ, erreur, fin](const QString& message) {
            if (champ) champ->setPesageEnCours(false);
            erreur(QStringLiteral("Erreur balance : ") + message);
            if (fin) fin();
        });
}

// Sends a scanned code to the callback that suits it. An empty code is ignored silently, an
// unknown one is reported, and a label passes its product together with the value read from it. A
// plain product is selected, or added at once in direct mode.
void traiterCodeScanne(EtatVente& etat, const QString& code, bool direct, QWidget* contexte,
                       const DemandePeremption& demande, const SuitesCodeScanne& suites)
{
    const ResultatCode r = etat.rechercherCode(code);
    switch (r.nature) {
    case ResultatCode::Nature::vide: return;
    case ResultatCode::Nature::etiquetteInconnue:
    case ResultatCode::Nature::inconnu: suites.erreur(r.message()); return;
    case ResultatCode::Nature::etiquette: suites.etiquette(etat.produits().at(r.indexProduit), r.valeur); return;
    case ResultatCode::Nature::produit: {
        // A copy, because the answer about an expired product may arrive after the product list
        // has changed.
        const StockProduit p = etat.produits().at(r.indexProduit);
        if (!direct) {
            suites.selectionner(p);
            return;
        }
        if (!etat.estPerime(p)) {
            suites.ajouter(p);
            return;
        }
        // The question may be answered after the screen has closed; the guard then drops the
        // addition. The ajouter callback is copied too, so the answer does not depend on suites
        // still existing.
        QPointer<QWidget> garde(contexte);
        demande(contexte, p, [garde, ajouter = suites.ajouter, p](bool oui) {
            if (oui && garde) ajouter(p);
        });
        return;
    }
    }
}

// Handles a code scanned while the entry form is in use. Scanning the selected product again
// raises its quantity by one and adds it; anything else, including an empty code or a label, goes
// to scanner.
void traiterCodeDansSaisie(const EtatVente& etat, SaisieRapide& saisie, const std::optional<StockProduit>& selectionne,
                           const QString& code, const std::function<void()>& ajouter,
                           const std::function<void(const QString& code)>& scanner)
{
    const ResultatCode r = etat.rechercherCode(code);
    if (selectionne && r.nature == ResultatCode::Nature::produit &&
        etat.produits().at(r.indexProduit).id == selectionne->id) {
        const double q = ReglesVente::lireQuantite(saisie.champQuantite()->text());
        // A negative quantity counts as 0, so the result is at least 1: a field read as 2.5
        // becomes "3,5". The field is written before ajouter runs, since an addition such as
        // ajouterSaisieAuPanier takes the quantity from it.
        saisie.champQuantite()->setText(quantiteSaisieVente(std::max(q, 0.0) + 1));
        ajouter();
        return;
    }
    scanner(code);
}

CorpsVente::CorpsVente(const QString& nomOnglets, QWidget* parent) : QWidget(parent)
{
    auto* corps = new QVBoxLayout(this);
    corps->setContentsMargins(0, 0, 0, 0);

    // Wide: the list, a rule, and the column of the sale.
    conteneurLarge_ = new QWidget(this);
    ligneLarge_ = new QHBoxLayout(conteneurLarge_);
    ligneLarge_->setContentsMargins(0, 0, 0, 0);
    ligneLarge_->setSpacing(0);
    auto* droite = new QWidget(conteneurLarge_);
    colonneDroite_ = new QVBoxLayout(droite);
    colonneDroite_->setContentsMargins(0, 0, 0, 0);
    colonneDroite_->setSpacing(0);
    // The rule and the right column stay here for good; placerListe later inserts the list in
    // front of them. The column's stretch gives it the width that the list leaves.
    ligneLarge_->addWidget(regleVente(conteneurLarge_, true));
    ligneLarge_->addWidget(droite, 1);
    corps->addWidget(conteneurLarge_);

    // Narrow: two tabs.
    etroit_ = new QWidget(this);
    colonneEtroite_ = new QVBoxLayout(etroit_);
    colonneEtroite_->setContentsMargins(0, 0, 0, 0);
    colonneEtroite_->setSpacing(0);
    onglets_ = new QTabBar(etroit_);
    onglets_->setObjectName(nomOnglets);
    onglets_->setExpanding(true);
    onglets_->setDrawBase(true);
    onglets_->addTab(QStringLiteral("Produits"));
    onglets_->addTab(QStringLiteral("Panier"));
    // Each tab's glyph, muted, in the brand colour on the selected tab, which is underlined.
    suivreTheme(onglets_, [barre = onglets_](const AppTheme& t) {
        barre->setStyleSheet(QStringLiteral("QTabBar::tab { color: %1; padding: 8px; border: none; "
                                            "border-bottom: 3px solid transparent; } "
                                            "QTabBar::tab:selected { color: %2; font-weight: bold; "
                                            "border-bottom: 3px solid %2; }")
                                 .arg(t.texte.name(), t.primaireTexte.name()));
        // The icons are built along with the style sheet because a pixmap keeps the colour it was
        // drawn with, which a style sheet cannot change.
        const auto icone = [&t](const auto& pixmap) {
            QIcon i;
            for (int taille : {16, 24, 32}) {
                i.addPixmap(pixmap(taille, t.texteSecondaire), QIcon::Normal, QIcon::Off);
                i.addPixmap(pixmap(taille, t.primaireTexte), QIcon::Normal, QIcon::On);
            }
            return i;
        };
        barre->setTabIcon(0, icone([](int taille, const QColor& c) { return pixmapGlypheNav(GlypheNav::boite, taille, c); }));
        barre->setTabIcon(1, icone([](int taille, const QColor& c) { return pixmapGlyphe(Glyphe::panier, taille, c); }));
    });
    colonneEtroite_->addWidget(onglets_);
    pagesEtroit_ = new QStackedWidget(etroit_);
    auto* pageProduits = new QWidget(pagesEtroit_);
    colonneProduits_ = new QVBoxLayout(pageProduits);
    colonneProduits_->setContentsMargins(0, 0, 0, 0);
    defilementPanier_ = new QScrollArea(pagesEtroit_);
    defilementPanier_->setObjectName(QStringLiteral("defilementPanier"));
    defilementPanier_->setWidgetResizable(true);
    defilementPanier_->setFrameShape(QFrame::NoFrame);
    // Created without a parent: setWidget below hands it to the scroll area, once its layout is in
    // place.
    auto* colonnePanier = new QWidget;
    colonnePanier_ = new QVBoxLayout(colonnePanier);
    colonnePanier_->setContentsMargins(0, 0, 0, 0);
    colonnePanier_->setSpacing(0);
    // Keeps the parts packed at the top. A part has to be inserted before this stretch; one
    // appended after it would be pushed to the bottom.
    colonnePanier_->addStretch();
    defilementPanier_->setWidget(colonnePanier);
    // Pages are added in the order of the tabs, products at 0 and basket at 1, so one index serves
    // both.
    pagesEtroit_->addWidget(pageProduits);
    pagesEtroit_->addWidget(defilementPanier_);
    colonneEtroite_->addWidget(pagesEtroit_, 1);
    corps->addWidget(etroit_);
}

// True when the part lies directly in neither the wide column nor the basket tab. The places of
// the product list are not looked at.
bool CorpsVente::horsColonnes(QWidget* part) const
{
    return colonneDroite_->indexOf(part) < 0 && colonnePanier_->indexOf(part) < 0;
}

// Takes the parts out of whichever layout holds them; removing a widget from a layout that lacks
// it does nothing, so the current arrangement need not be known. The widgets are neither deleted
// nor hidden, and have to be placed again.
void CorpsVente::retirer(std::initializer_list<QWidget*> parts)
{
    for (QWidget* part : parts) {
        ligneLarge_->removeWidget(part);
        colonneDroite_->removeWidget(part);
        colonneProduits_->removeWidget(part);
        colonnePanier_->removeWidget(part);
    }
}

void CorpsVente::placerListe(QWidget* liste, bool large, int largeurEcran)
{
    if (large) {
        liste->setFixedWidth(largeurListe(largeurEcran));
        ligneLarge_->insertWidget(0, liste);
    } else {
        // Undoes the fixed width of the wide arrangement, which had set both the minimum and the
        // maximum; otherwise the list could not fill its tab.
        liste->setMinimumWidth(0);
        liste->setMaximumWidth(QWIDGETSIZE_MAX);
        colonneProduits_->addWidget(liste);
    }
}

int CorpsVente::largeurListe(int largeurEcran) const
{
    const int voulue = int(std::round(ReglesVente::largeurListeProduits(largeurEcran)));
    // The page's scroll bar may take its width; the column keeps its parts' least width and
    // the rule beside it.
    const int barre = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Only parts already in the column count towards its least width, so they should be placed
    // before the list is sized.
    const int colonne = colonneDroite_->parentWidget()->minimumSizeHint().width() + 1;
    // With 1000 px, a 16 px bar and a 601 px column, 383 px remain: a wish of 400 gives 383, a
    // wish of 350 gives 350, as long as largeurListeMin is lower. When space runs out that minimum
    // wins over the column. std::clamp requires largeurListeMin not to exceed voulue.
    return std::clamp(largeurEcran - barre - colonne, largeurListeMin, voulue);
}

QScrollArea* defilementPageVente(QWidget* page, QWidget* parent)
{
    auto* defilement = new QScrollArea(parent);
    // The name derives from the page's, so the page must be named before this call.
    defilement->setObjectName(page->objectName() + QStringLiteral("Defilante"));
    defilement->setFrameShape(QFrame::NoFrame);
    // A click on the page between its fields leaves the keyboard where it was (a reader's
    // codes go on reaching the barcode field).
    defilement->setFocusPolicy(Qt::NoFocus);
    defilement->setWidgetResizable(true);
    defilement->setWidget(page);
    return defilement;
}

void CorpsVente::montrer(bool large)
{
    // Both containers sit in the same vertical layout and would stack if shown together, so the
    // outgoing one is hidden first.
    if (large) {
        etroit_->hide();
        conteneurLarge_->show();
    } else {
        conteneurLarge_->hide();
        etroit_->show();
    }
}

void envoyerAfficheurVente(AfficheurVente& afficheur, const LignesAfficheur& l)
{
    // The call's result is dropped as well, so the caller never learns whether the lines were
    // displayed.
    try {
        (void)afficheur.envoyerAfficheur(l.ligne1, l.ligne2, l.centrer, l.montant);
    } catch (...) {
        // The display's failures never reach the sale.
    }
}

void choisirProduitSaisie(const EtatVente& etat, SaisieRapide& saisie, ModeleProduitsVente& modele,
                          const ReglagesSaisieVente& reglages, const StockProduit& p)
{
    // The price is filled in as a whole number, 1499.6 becoming "1500". Weighing is offered when
    // the scale is enabled and the product is sold by weight.
    saisie.afficherProduit(p.nom, QString::number(std::llround(etat.prixPourType(p))), etat.parColis(p),
                           reglages.balanceActive && p.vendu_au_poids);
    modele.setSelection(p.id);
    saisie.champQuantite()->setFocus();
    // With the text selected, the next key typed replaces the quantity.
    saisie.champQuantite()->selectAll();
}

// Adds the typed entry to the basket and returns the index given by the state, or nothing on
// refusal. A refused entry keeps its text and selection so it can be corrected.
std::optional<int> ajouterSaisieAuPanier(EtatVente& etat, SaisieRapide& saisie, ModeleProduitsVente& modele,
                                         const StockProduit& p, const std::function<void(const QString&)>& erreur)
{
    const ResultatAjout r = etat.ajouterSaisie(p, saisie.champQuantite()->text(), saisie.champPrix()->text());
    // A bad price is shown at its own field, which takes the keyboard; other refusals go to
    // erreur.
    if (r.statut == ResultatAjout::Statut::prixInvalide) {
        saisie.setErreurPrix(r.message);
        saisie.champPrix()->setFocus();
        return std::nullopt;
    }
    if (!r.ok()) {
        erreur(r.message);
        return std::nullopt;
    }
    saisie.effacer();
    modele.setSelection(std::nullopt);
    return r.index;
}
