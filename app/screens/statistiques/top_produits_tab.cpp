/*
 * Shows a ranked table of products, or a waiting ring or an empty message in its place. The
 * constructor puts the three pages into one stack, at index 0 for waiting, 1 for empty and 2 for
 * the table, and setDonnees() chooses among them. When the list differs from the one held,
 * construireTableau() deletes the rows and makes them again, with shares, bar lengths and total
 * taken from RevenusRegles::derivesTop(). Colours come from theme callbacks and from one style
 * sheet that matches object names and the roleTop property.
 */
#include "screens/statistiques/top_produits_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/statistiques/revenus_regles.h"
#include "screens/statistiques/vues_statistiques.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the header and the product rows. Each row is a separate layout, so only equal fixed
// widths keep the columns in line; the product column takes what is left.
constexpr int largeurRang = 36;
constexpr int largeurQte = 70;
constexpr int largeurCa = 130;

// The rank cell: a trophy for the first three, else the number.
class RangBadge : public QWidget {
public:
    RangBadge(int rang, QWidget* parent) : QWidget(parent), rang_(rang)
    {
        setObjectName(QStringLiteral("rangBadge"));
        // The cell paints its content and has no text to read, so the rank is also kept as a
        // property.
        setProperty("rang", rang);
        setFixedSize(largeurRang, 28);
    }
    // The trophy's colour of the first three ranks, invalid for the others.
    static QColor couleurTrophee(int rang)
    {
        switch (rang) {
        case 1: return roleCouleur(RoleCouleur::medailleOr).texte;
        case 2: return roleCouleur(RoleCouleur::medailleArgent).texte;
        case 3: return roleCouleur(RoleCouleur::medailleBronze).texte;
        default: return {};
        }
    }

protected:
    // The colours are looked up at each paint, so a repaint is enough to follow a change of theme.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor trophee = couleurTrophee(rang_);
        if (trophee.isValid()) {
            // Centres a square of 22 px: in the fixed cell of 36 by 28 it starts at x = 7 and y =
            // 3.
            const QRectF zone((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22);
            peindreGlyphe(p, Glyphe::trophee, zone, trophee);
            return;
        }
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(AppTheme::courant().texteSecondaire);
        p.drawText(rect(), Qt::AlignCenter, QString::number(rang_));
    }

private:
    int rang_;
};

// Sets no colour itself: the tab's style sheet matches the roleTop property, so the label must
// live somewhere under the tab to turn grey.
QLabel* gris(const QString& texte, QWidget* parent, const char* nom)
{
    auto* l = new QLabel(texte, parent);
    l->setObjectName(QString::fromLatin1(nom));
    l->setProperty("roleTop", QStringLiteral("gris"));
    return l;
}

} // namespace

TopProduitsTab::TopProduitsTab(QWidget* parent) : QWidget(parent)
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    pile_ = new QStackedWidget(this);
    racine->addWidget(pile_);

    auto* attente = new QWidget(pile_);
    attente->setObjectName(QStringLiteral("chargementTop"));
    auto* centreAttente = new QVBoxLayout(attente);
    auto* anneau = new AnneauProgression(36, AppTheme::courant().primaire, attente);
    centreAttente->addWidget(anneau, 0, Qt::AlignCenter);
    pile_->addWidget(attente);

    auto* vide = new QWidget(pile_);
    vide->setObjectName(QStringLiteral("videTop"));
    auto* centreVide = new QVBoxLayout(vide);
    centreVide->addStretch(1);
    auto* icone = new QLabel(vide);
    icone->setObjectName(QStringLiteral("iconeVide"));
    centreVide->addWidget(icone, 0, Qt::AlignHCenter);
    auto* message = gris(QStringLiteral("Aucune vente sur cette période"), vide, "messageVide");
    centreVide->addWidget(message, 0, Qt::AlignHCenter);
    centreVide->addStretch(1);
    pile_->addWidget(vide);

    auto* onglet = new QWidget(pile_);
    onglet->setObjectName(QStringLiteral("tableauTop"));
    pile_->addWidget(onglet);
    QWidget* colonne = colonneDefilante(onglet, 860);
    // Counts on colonneDefilante() giving the column a parent that already has a layout.
    colonne->parentWidget()->layout()->setContentsMargins(0, 0, 0, 0); // the column's own 16 px only
    auto* pileColonne = new QVBoxLayout(colonne);
    pileColonne->setContentsMargins(16, 16, 16, 16);
    pileColonne->setSpacing(8);
    legende_ = gris(QString(), colonne, "legendeTop");
    QFont petit = legende_->font();
    petit.setPixelSize(12);
    petit.setBold(true);
    petit.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    legende_->setFont(petit);
    pileColonne->addWidget(legende_);
    auto* carte = new QFrame(colonne);
    carte->setObjectName(QStringLiteral("carteTop"));
    // This layout belongs to the card, and construireTableau() finds the card again through its
    // parentWidget().
    lignes_ = new QVBoxLayout(carte);
    lignes_->setContentsMargins(12, 8, 12, 8);
    lignes_->setSpacing(0);
    pileColonne->addWidget(carte);
    pileColonne->addSpacing(16);
    pileColonne->addStretch(1);

    suivreTheme(this, [this, anneau, icone](const AppTheme& t) {
        anneau->setCouleur(t.primaire);
        QColor estompe = t.texteSecondaire;
        estompe.setAlphaF(0.4f);
        icone->setPixmap(pixmapGlyphe(Glyphe::graphiqueBarres, 64, estompe));
        // Set on the tab and not on each row: Qt applies an ancestor's rules to children added
        // later, so rebuilt rows are styled without further work.
        setStyleSheet(QStringLiteral("QFrame#carteTop { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                     "QFrame#separateurTop, QFrame#separateurPied { background: %2; border: none; }"
                                     "QLabel[roleTop=\"gris\"] { color: %3; }"
                                     "QLabel[roleTop=\"primaire\"] { color: %4; }")
                          .arg(t.surface.name(), t.bordure.name(), t.texteSecondaire.name(), t.primaireTexte.name()));
    });

    // Opens on the empty page. When the first load is announced, produits_ is still empty, so the
    // tab goes to the ring and not to an empty table.
    setDonnees({}, false);
}

TopProduitsTab::~TopProduitsTab() = default;

void TopProduitsTab::setDonnees(const QList<StatProduit>& produits, bool chargement)
{
    if (produits.isEmpty()) {
        // While a reload runs the previous table stays until the new list comes.
        if (chargement && construit_ && !produits_.isEmpty()) {
            pile_->setCurrentIndex(2);
            return;
        }
        // An empty list means "still waiting" during a load and "nothing sold" after it.
        pile_->setCurrentIndex(chargement ? 0 : 1);
        // Without this, the next load would pass the test above and bring back the table of an
        // earlier period.
        produits_.clear();
        construit_ = !chargement;
        return;
    }
    pile_->setCurrentIndex(2);
    // The page hands over its lists both when a load starts and when it ends, so the same list
    // often comes twice, and an equal one keeps its rows. The four fields compared are those the
    // rows read: a new column must add its field here, or its changes would not be drawn. Lists of
    // different lengths are unequal, and so are the same products in another order, as the rank is
    // the position.
    const bool memes = construit_
                       && std::equal(produits_.begin(), produits_.end(), produits.begin(), produits.end(),
                                     [](const StatProduit& a, const StatProduit& b) {
                                         return a.nom() == b.nom() && a.categorie() == b.categorie()
                                                && a.qteVendue() == b.qteVendue() && a.caTtc() == b.caTtc();
                                     });
    if (memes)
        return;
    produits_ = produits;
    construit_ = true;
    construireTableau();
}

void TopProduitsTab::construireTableau()
{
    // takeAt() only removes the item from the layout. The item and its widget are separate
    // objects, and both must be deleted; deleting a row's widget takes its labels and bar with it.
    while (QLayoutItem* element = lignes_->takeAt(0)) {
        delete element->widget();
        delete element;
    }
    QWidget* carte = lignes_->parentWidget();
    // The title and the footer use the number of products received, so a list of 7 reads "TOP 7
    // PRODUITS" and "TOTAL TOP 7".
    const int n = int(produits_.size());
    legende_->setText(QStringLiteral("TOP %1 PRODUITS").arg(n));
    // The shares and fractions are read below with the index of produits_, so each needs one entry
    // per product in the same order.
    const RevenusRegles::DerivesTop d = RevenusRegles::derivesTop(produits_);

    auto colonnes = [](QHBoxLayout* rang) {
        rang->setContentsMargins(0, 8, 0, 8);
        rang->setSpacing(10);
    };
    auto enGras = [](QLabel* l) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };

    auto* entete = new QWidget(carte);
    entete->setObjectName(QStringLiteral("enteteTop"));
    auto* rangEntete = new QHBoxLayout(entete);
    colonnes(rangEntete);
    auto* diese = enGras(new QLabel(QStringLiteral("#"), entete));
    diese->setFixedWidth(largeurRang);
    diese->setAlignment(Qt::AlignCenter);
    rangEntete->addWidget(diese);
    rangEntete->addWidget(enGras(new QLabel(QStringLiteral("Produit"), entete)), 1);
    auto* qte = enGras(new QLabel(QStringLiteral("Qté"), entete));
    qte->setFixedWidth(largeurQte);
    qte->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rangEntete->addWidget(qte);
    auto* ca = enGras(new QLabel(QStringLiteral("CA"), entete));
    ca->setFixedWidth(largeurCa);
    ca->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rangEntete->addWidget(ca);
    lignes_->addWidget(entete);
    // A child created under a visible parent starts hidden, and the layout would show it only on a
    // later turn of the event loop. The rows and rules below are shown at once for the same
    // reason.
    entete->show();

    for (int i = 0; i < n; ++i) {
        const StatProduit& p = produits_.at(i);
        // A category without a colour of its own takes the theme's primary for text.
        const std::optional<int> serie = RevenusRegles::serieCategorie(p.categorie());
        // A rule goes before each row but the first, so 3 products get 2 rules and none touches
        // the header.
        if (i > 0) {
            auto* trait = new QFrame(carte);
            trait->setObjectName(QStringLiteral("separateurTop"));
            trait->setFixedHeight(1);
            lignes_->addWidget(trait);
            trait->show();
        }

        auto* ligne = new QWidget(carte);
        ligne->setObjectName(QStringLiteral("ligneProduit"));
        auto* rang = new QHBoxLayout(ligne);
        colonnes(rang);
        // The rank is the position plus one. Nothing is sorted here: the list must come in its
        // final order, and indexes 0 to 2 get the trophies.
        rang->addWidget(new RangBadge(i + 1, ligne), 0, Qt::AlignVCenter);

        auto* produit = new QVBoxLayout;
        produit->setSpacing(4);
        auto* haut = new QHBoxLayout;
        haut->setSpacing(8);
        auto* nom = new NomCoupe(p.nom(), ligne, NomCoupe::Infobulle::oui, 20);
        nom->setObjectName(QStringLiteral("nomProduit"));
        QFont demiGras = nom->font();
        demiGras.setWeight(QFont::DemiBold);
        nom->setFont(demiGras);
        haut->addWidget(nom, 1);
        haut->addWidget(gris(Formatters::pourcentageFixe(d.partsPct.at(i)) + QStringLiteral(" %"), ligne, "partProduit"));
        produit->addLayout(haut);
        // Made without a colour; the theme callback just below supplies it.
        auto* barre = new BarreProportion(d.fractions.at(i), {}, ligne);
        barre->setObjectName(QStringLiteral("barreProduit"));
        // The category's series, else the brand's colour for text, in the theme in force.
        suivreTheme(barre, [barre, serie](const AppTheme& t) {
            barre->setCouleur(serie ? serieCouleur(t, *serie).texte : t.primaireTexte);
        });
        produit->addWidget(barre);
        // A product without a category gets no empty third line, so its row is lower than the
        // others.
        if (!p.categorie().isEmpty()) {
            auto* categorie = libelleBrut(gris(p.categorie(), ligne, "categorieProduit"));
            QFont petit = categorie->font();
            petit.setPixelSize(11);
            categorie->setFont(petit);
            produit->addWidget(categorie);
        }
        rang->addLayout(produit, 1);

        auto* quantite = gris(Formatters::quantiteUneDecimale(p.qteVendue()), ligne, "qteProduit");
        quantite->setFixedWidth(largeurQte);
        quantite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rang->addWidget(quantite);
        auto* montant = new QLabel(Formatters::montant(p.caTtc()), ligne);
        montant->setObjectName(QStringLiteral("caProduit"));
        montant->setFixedWidth(largeurCa);
        montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A series colour differs from row to row, so it goes into the label's own style sheet,
        // which has to be written again at each change of theme.
        if (serie)
            suivreTheme(montant, [montant, n = *serie](const AppTheme& t) {
                montant->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(serieCouleur(t, n).texte.name()));
            });
        else {
            // Here the label's own sheet sets the weight alone, and the colour comes from the
            // tab's rule for "primaire". That rule is rewritten with the theme, so no callback is
            // needed. The property is set before the label is first shown; changing it later would
            // need a new polish of the style.
            montant->setProperty("roleTop", QStringLiteral("primaire"));
            montant->setStyleSheet(QStringLiteral("font-weight: bold;"));
        }
        rang->addWidget(montant);
        lignes_->addWidget(ligne);
        ligne->show();
    }

    // The total line is the card's footer: a rule sets it apart from the products.
    auto* trait = new QFrame(carte);
    trait->setObjectName(QStringLiteral("separateurPied"));
    trait->setFixedHeight(1);
    lignes_->addWidget(trait);
    trait->show();
    auto* pied = new QWidget(carte);
    pied->setObjectName(QStringLiteral("piedTop"));
    auto* rangPied = new QHBoxLayout(pied);
    colonnes(rangPied);
    auto* libelleTotal = enGras(new QLabel(QStringLiteral("TOTAL TOP %1").arg(n), pied));
    libelleTotal->setObjectName(QStringLiteral("libelleTotalTop"));
    rangPied->addWidget(libelleTotal, 1);
    // Computed from produits_ alone, so it covers the products listed and not all the sales of the
    // period.
    auto* total = new QLabel(Formatters::montant(d.totalListe), pied);
    total->setObjectName(QStringLiteral("totalTop"));
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total->setProperty("roleTop", QStringLiteral("primaire"));
    total->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // The total has no fixed width, unlike the amounts above it. The label beside it takes the
    // free space, which pushes the total to the right edge under the CA column.
    rangPied->addWidget(total);
    lignes_->addWidget(pied);
    pied->show();
}
