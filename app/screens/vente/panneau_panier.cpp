/*
 * Shows the cart as a column of row widgets under a fixed head, kept in step with a ModelePanier
 * through its reset, insert, remove and data-changed signals. `lignes_` and the row layout follow
 * the model's order, so an index means the same in all three. Quantity changes and removals go out
 * through the `options_` callbacks, and the model's signals bring the result back to the rows. A
 * typed quantity is applied key by key, then judged by finSaisie() on Enter or when the field
 * loses the keyboard. The panel also switches between wide and narrow columns, and between
 * scrolling and growing with its lines.
 */
#include "screens/vente/panneau_panier.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/nom_coupe.h"
#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/vente/corps_vente.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/vente/etat_vente.h"
#include "screens/vente/modele_panier.h"
#include "screens/shared/texte_brut.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

using MP = ModelePanier;

// Widths of the columns shared by the head row and the rows.
constexpr int largeurConditionnement = 110;
// The head and the rows both take their widths from these constants; a width changed on one side
// only would move the titles off their columns.
constexpr int largeurPrix = 100;
constexpr int ecart = 20;
constexpr int ecartEtroit = 6;
constexpr int largeurQuantite = 100;
constexpr int largeurMontant = 110;
constexpr int largeurRetrait = 36;
constexpr int lignesVisiblesMin = 3; // the scrolling cart's least height, in lines
// It adds up to 26 px, the left margin the head row uses, so "Désignation" starts where the names
// do.
constexpr int margeGauche = 8 + 12 + 6; // the row's margin, the expiry dot and its gap
// The columns besides the name in the narrow form (the pack and the unit price under the name).
constexpr int largeurFixeEtroite = margeGauche + ecartEtroit + largeurQuantite + largeurMontant + largeurRetrait;
// This makes 502 px, against 278 px in the narrow form: the pack column (110), the price column
// (100) and 14 px of gap account for the difference.
constexpr int largeurFixeLarge =
    margeGauche + largeurConditionnement + largeurPrix + ecart + largeurQuantite + largeurMontant + largeurRetrait;
constexpr int caracteresNomLisibles = 24; // a name readable at a glance: "Castel Beer 65cl caisse "

// A width of 0 leaves the cell free, for the head's name column and the line under a name. Plain
// text keeps a product's name from being read as markup.
QLabel* cellule(QWidget* parent, int largeur, Qt::Alignment alignement)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    if (largeur > 0) l->setFixedWidth(largeur);
    l->setAlignment(alignement | Qt::AlignVCenter);
    return l;
}

// A coloured dot of 12 px with its tooltip, or an empty place of the same size.
class PointPeremption : public QWidget {
public:
    explicit PointPeremption(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }
    void setCouleur(const QColor& c)
    {
        couleur_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A default QColor is invalid, so a line without a colour draws nothing, yet the widget
        // keeps its 12 px and the names stay aligned.
        if (!couleur_.isValid()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(couleur_);
        p.drawEllipse(rect());
    }

private:
    QColor couleur_;
};

} // namespace

// One line of the cart. It keeps the line's key and not its row number, because rows shift when
// others come and go. majDepuis() copies the model into it, while inserer() connects its buttons
// and its field to the panel.
class PanneauPanier::Ligne : public QWidget {
public:
    Ligne(const QString& cle, QWidget* parent) : QWidget(parent), cle(cle)
    {
        // majVide() counts 46 px per line when it sizes the panel, so the two figures must change
        // together.
        setFixedHeight(46);
        setAutoFillBackground(true);
        auto* rangee = new QHBoxLayout(this);
        rangee->setContentsMargins(8, 0, 0, 0);
        rangee->setSpacing(0);
        point = new PointPeremption(this);
        // A long name never widens the row: cut in the middle with "…", whole in its tooltip.
        // In the narrow form the pack goes under the name, in place of its column.
        auto* celluleNom = new QWidget(this);
        auto* colonneNom = new QVBoxLayout(celluleNom);
        colonneNom->setContentsMargins(0, 0, 4, 0);
        colonneNom->setSpacing(0);
        nom = new NomCoupe(QString(), celluleNom, NomCoupe::Infobulle::oui, 40);
        nom->setObjectName(QStringLiteral("nomLigne"));
        nom->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        nom->setCoupure(Qt::ElideMiddle);
        sousNom = cellule(celluleNom, 0, Qt::AlignLeft);
        sousNom->setObjectName(QStringLiteral("conditionnementSousNom"));
        QFont petite = sousNom->font();
        petite.setPointSizeF(petite.pointSizeF() * 0.85);
        sousNom->setFont(petite);
        sousNom->hide();
        // The stretches above and below keep the name centred in the row, whether it stands alone
        // or with the line under it.
        colonneNom->addStretch();
        colonneNom->addWidget(nom);
        colonneNom->addWidget(sousNom);
        colonneNom->addStretch();
        badge = cellule(this, largeurConditionnement, Qt::AlignHCenter);
        badge->setObjectName(QStringLiteral("badgeLigne"));
        prix = cellule(this, largeurPrix, Qt::AlignRight);
        montant = cellule(this, largeurMontant, Qt::AlignRight);
        montant->setObjectName(QStringLiteral("montantLigne"));
        QFont gras = montant->font();
        gras.setBold(true);
        montant->setFont(gras);

        auto* compteur = new QWidget(this);
        compteur->setFixedWidth(largeurQuantite);
        auto* c = new QHBoxLayout(compteur);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(2);
        moins = new QPushButton(QStringLiteral("−"), compteur);
        moins->setObjectName(QStringLiteral("boutonMoins"));
        plus = new QPushButton(QStringLiteral("+"), compteur);
        plus->setObjectName(QStringLiteral("boutonPlus"));
        for (QPushButton* b : {moins, plus}) {
            b->setFixedSize(22, 22);
            b->setStyleSheet(QStringLiteral("padding: 0; font-size: 13px; font-weight: bold;")); // a thin "−" would not reach its ink
        }
        champ = new QLineEdit(compteur);
        champ->setObjectName(QStringLiteral("quantiteLigne"));
        champ->setFixedWidth(40);
        champ->setAlignment(Qt::AlignCenter);
        champ->setStyleSheet(QStringLiteral("padding: 2px;"));
        // The validator limits the characters, not the shape: "1.2.3" and an empty text both pass,
        // so the text still has to be read and judged afterwards.
        champ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), champ));
        champ->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        c->addStretch();
        c->addWidget(moins);
        c->addWidget(champ);
        c->addWidget(plus);
        c->addStretch();

        retirer = new QPushButton(QStringLiteral("✕"), this);
        retirer->setObjectName(QStringLiteral("boutonRetirer"));
        retirer->setToolTip(QStringLiteral("Retirer"));
        retirer->setFixedSize(28, 28);
        retirer->setStyleSheet(QStringLiteral("padding: 0; color: %1;").arg(CouleursVente::rouge().name()));

        rangee->addWidget(point);
        // With the 8 px margin and the 12 px dot, this gap completes margeGauche.
        rangee->addSpacing(6);
        rangee->addWidget(celluleNom, 1);
        rangee->addWidget(badge);
        rangee->addWidget(prix);
        // The layout owns the spacer; the pointer is kept so that setEtroite() can resize it.
        espace = new QSpacerItem(ecart, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        rangee->addSpacerItem(espace);
        rangee->addWidget(compteur);
        rangee->addWidget(montant);
        // The 28 px button is centred in a 36 px place, the width the head leaves blank at its
        // right end.
        auto* place = new QWidget(this);
        place->setFixedWidth(largeurRetrait);
        auto* p = new QHBoxLayout(place);
        p->setContentsMargins(0, 0, 0, 0);
        p->addWidget(retirer, 0, Qt::AlignCenter);
        rangee->addWidget(place);
    }

    void setEtroite(bool etroite)
    {
        badge->setVisible(!etroite);
        prix->setVisible(!etroite);
        sousNom->setVisible(etroite);
        espace->changeSize(etroite ? ecartEtroit : ecart, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // A spacer's new size is taken into account only once the layout is invalidated.
        layout()->invalidate();
    }

    // An index in any column will do: only its model and its row number are used to fetch the
    // cells.
    void majDepuis(const QModelIndex& i)
    {
        const QAbstractItemModel* m = i.model();
        const int r = i.row();
        // When the role holds no colour, value<QColor>() gives an invalid one, which empties the
        // dot.
        const QColor c = m->index(r, MP::colonneNom).data(MP::roleCouleurPeremption).value<QColor>();
        point->setCouleur(c);
        const QString infoBulle = m->index(r, MP::colonneNom).data(Qt::ToolTipRole).toString();
        point->setToolTip(infoBulle);
        nom->setNom(m->index(r, MP::colonneNom).data().toString());
        const QModelIndex conditionnement = m->index(r, MP::colonneConditionnement);
        const QString couleurConditionnement =
            QStringLiteral("color: %1;").arg(conditionnement.data(Qt::ForegroundRole).value<QColor>().name());
        badge->setText(conditionnement.data().toString());
        badge->setStyleSheet(couleurConditionnement);
        // The pack and the price are written for both forms at each update, so setEtroite() only
        // has to show and hide.
        sousNom->setText(conditionnement.data().toString() + QStringLiteral(" · ")
                         + m->index(r, MP::colonnePrix).data().toString());
        sousNom->setStyleSheet(couleurConditionnement);
        prix->setText(m->index(r, MP::colonnePrix).data().toString());
        montant->setText(m->index(r, MP::colonneMontant).data().toString());
        // While a keystroke is being applied, the model's answer would rewrite the field under the
        // cursor: a "1," on its way to "1,5" could lose its comma.
        if (!saisieEnCours) champ->setText(m->index(r, MP::colonneQuantite).data().toString());
        QPalette pal = palette();
        // The shading depends on the row number's parity, so an insertion or a removal means
        // refreshing the rows below it as well.
        pal.setColor(QPalette::Window, r % 2 == 1 ? CouleursVente::ombrageImpair() : QColor(Qt::transparent));
        setPalette(pal);
    }

    QString cle;
    bool saisieEnCours = false;
    std::optional<double> avantSaisie; // the line's units when the typing began
    PointPeremption* point;
    NomCoupe* nom;
    QLabel* sousNom;
    QLabel* badge;
    QSpacerItem* espace;
    QLabel* prix;
    QLabel* montant;
    QPushButton* moins;
    QPushButton* plus;
    QLineEdit* champ;
    QPushButton* retirer;
};

// The model is held by reference and must outlive the panel.
PanneauPanier::PanneauPanier(ModelePanier& modele, Options options, QWidget* parent)
    : QWidget(parent), modele_(modele), options_(std::move(options))
{
    setObjectName(QStringLiteral("panneauPanier"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    auto* tete = new QWidget(this);
    tete->setObjectName(QStringLiteral("tetePanier"));
    tete->setFixedHeight(32);
    tete->setAutoFillBackground(true);
    // The colour is copied into the palette, so it has to be set again when the theme changes.
    suivreTheme(tete, [tete](const AppTheme&) {
        QPalette pal = tete->palette();
        pal.setColor(QPalette::Window, CouleursVente::teinteSelection());
        tete->setPalette(pal);
    });
    auto* t = new QHBoxLayout(tete);
    t->setContentsMargins(26, 0, 0, 0);
    t->setSpacing(0);
    QFont police = font();
    police.setWeight(QFont::DemiBold);
    police.setPointSizeF(police.pointSizeF() * 0.92);
    auto entete = [&](const QString& texte, int largeur, Qt::Alignment a) {
        QLabel* l = cellule(tete, largeur, a);
        l->setText(texte);
        l->setFont(police);
        return l;
    };
    t->addWidget(entete(QStringLiteral("Désignation"), 0, Qt::AlignLeft), 1);
    teteConditionnement_ = entete(QStringLiteral("Conditionnement"), largeurConditionnement, Qt::AlignHCenter);
    t->addWidget(teteConditionnement_);
    tetePrix_ = entete(QStringLiteral("Prix U."), largeurPrix, Qt::AlignRight);
    t->addWidget(tetePrix_);
    espaceTete_ = new QSpacerItem(ecart, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    t->addSpacerItem(espaceTete_);
    t->addWidget(entete(QStringLiteral("Quantité"), largeurQuantite, Qt::AlignHCenter));
    t->addWidget(entete(QStringLiteral("Montant"), largeurMontant, Qt::AlignRight));
    // Leaves the remove button's column without a title, so that the amounts' title stays above
    // the amounts.
    t->addSpacing(largeurRetrait);
    colonne->addWidget(tete);
    colonne->addWidget(regleVente(this));

    pile_ = new QStackedWidget(this);
    vide_ = new QLabel(QStringLiteral("Panier vide — cliquer sur un produit pour commencer"), pile_);
    vide_->setObjectName(QStringLiteral("panierVide"));
    vide_->setAlignment(Qt::AlignCenter);
    vide_->setMinimumHeight(80);
    QFont italique = vide_->font();
    italique.setItalic(true);
    vide_->setFont(italique);
    corps_ = new QWidget(pile_);
    colonneCorps_ = new QVBoxLayout(corps_);
    colonneCorps_->setContentsMargins(0, 0, 0, 0);
    defilement_ = new QScrollArea(corps_);
    defilement_->setFrameShape(QFrame::NoFrame);
    defilement_->setWidgetResizable(true);
    defilement_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent: setWidget() below gives it to the scroll area, which owns it until
    // setDefilant() takes it back.
    contenu_ = new QWidget;
    colonneLignes_ = new QVBoxLayout(contenu_);
    colonneLignes_->setContentsMargins(0, 0, 0, 0);
    colonneLignes_->setSpacing(0);
    // The stretch stays last: rows go in at their own index, before it, and are packed at the top.
    colonneLignes_->addStretch();
    defilement_->setWidget(contenu_);
    colonneCorps_->addWidget(defilement_);
    pile_->addWidget(vide_);
    pile_->addWidget(corps_);
    colonne->addWidget(pile_, 1);

    connect(&modele_, &QAbstractItemModel::modelReset, this, &PanneauPanier::reconstruire);
    connect(&modele_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int a, int b) { inserer(a, b); });
    connect(&modele_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int a, int b) { retirer(a, b); });
    connect(&modele_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b) { majLignes(a.row(), b.row()); });
    // The model may already hold lines, for which no insertion signal will come.
    reconstruire();
}

// Moves the one rows container between the scroll area and the plain column. The rows themselves
// are not rebuilt, so a quantity being typed stays in its field.
void PanneauPanier::setDefilant(bool defilant)
{
    if (defilant_ == defilant) return;
    defilant_ = defilant;
    if (defilant) {
        colonneCorps_->removeWidget(contenu_);
        defilement_->setWidget(contenu_);
        defilement_->show();
    } else {
        // takeWidget() gives up ownership and leaves the container without a parent, so it must be
        // given one again at once.
        defilement_->takeWidget();
        contenu_->setParent(corps_);
        colonneCorps_->addWidget(contenu_);
        // Changing a widget's parent hides it, hence the explicit show().
        contenu_->show();
        defilement_->hide();
    }
    // The height rules differ between the two modes, so they are applied again after the move.
    majVide();
}

// With an average character of 7 px this gives 168 px: the panel's least width is then 446 px, and
// the wide form starts at 670 px.
int PanneauPanier::largeurNomLisible() const
{
    return fontMetrics().averageCharWidth() * caracteresNomLisibles;
}

QSize PanneauPanier::minimumSizeHint() const
{
    // The same in both forms, so that the width the screen gives the panel never depends on
    // the form it then takes.
    return {largeurFixeEtroite + largeurNomLisible(), QWidget::minimumSizeHint().height()};
}

void PanneauPanier::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // The wide form needs its fixed columns plus a readable name; one pixel less and the pack and
    // the price go under the name.
    setEtroit(width() < largeurFixeLarge + largeurNomLisible());
}

void PanneauPanier::setEtroit(bool etroit)
{
    if (etroit == etroit_) return;
    etroit_ = etroit;
    teteConditionnement_->setVisible(!etroit);
    tetePrix_->setVisible(!etroit);
    espaceTete_->changeSize(etroit ? ecartEtroit : ecart, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    teteConditionnement_->parentWidget()->layout()->invalidate();
    // Covers the rows that exist now; those added later receive the form in inserer().
    for (Ligne* l : lignes_) l->setEtroite(etroit);
}

// Returns null when no line has this key. The field belongs to its row, so the pointer must not be
// kept past the line's removal or a model reset.
QLineEdit* PanneauPanier::champQuantite(const QString& cle) const
{
    for (Ligne* l : lignes_)
        if (l->cle == cle) return l->champ;
    return nullptr;
}

QWidget* PanneauPanier::ligne(int index) const
{
    return index >= 0 && index < lignes_.size() ? lignes_.at(index) : nullptr;
}

// The rows' handlers keep the key and ask for the index when they run, because an index stored at
// creation would be wrong after a removal above. They take a negative result as a line that is
// gone.
int PanneauPanier::indexDe(const QString& cle) const
{
    return modele_.panier().indexDe(cle);
}

void PanneauPanier::reconstruire()
{
    qDeleteAll(lignes_);
    lignes_.clear();
    if (modele_.rowCount() > 0) inserer(0, modele_.rowCount() - 1);
    // inserer() is not called for an empty model, so this call is what brings up the empty cart's
    // message.
    majVide();
}

void PanneauPanier::inserer(int premiere, int derniere)
{
    for (int r = premiere; r <= derniere; ++r) {
        const QString cle = modele_.index(r, 0).data(MP::roleCle).toString();
        auto* l = new Ligne(cle, contenu_);
        // A new row is built in the wide form and must take the panel's current one.
        l->setEtroite(etroit_);
        l->champ->installEventFilter(this);
        connect(l->plus, &QPushButton::clicked, this, [this, cle] {
            const int i = indexDe(cle);
            if (i >= 0 && options_.definirQuantite) options_.definirQuantite(i, modele_.panier().quantiteApresPlus(i));
        });
        connect(l->moins, &QPushButton::clicked, this, [this, cle] {
            const int i = indexDe(cle);
            if (i < 0) return;
            // An empty result means the cart offers no lower quantity, and the click then does
            // nothing.
            if (const auto q = modele_.panier().quantiteApresMoins(i); q && options_.definirQuantite)
                options_.definirQuantite(i, *q);
        });
        connect(l->retirer, &QPushButton::clicked, this, [this, cle] {
            const int i = indexDe(cle);
            if (i >= 0 && options_.supprimer) options_.supprimer(i);
        });
        connect(l->champ, &QLineEdit::textEdited, this, [this, l](const QString& texte) {
            const int i = indexDe(l->cle);
            // The test below is written as a negation so that NaN is turned away too: it is
            // neither above nor below zero.
            const double valeur = ReglesVente::lireQuantite(texte);
            // Above the bound nothing follows the typing; the end of the entry says why.
            if (i < 0 || !(valeur > 0) || valeur > BorneQuantite::saisieMax || !options_.saisieQuantite) return;
            const LigneVente& ligne = modele_.panier().ligne(i);
            // Only the first accepted key stores the quantity; later ones would store values the
            // typing itself had applied. finSaisie() uses it to undo a refused entry.
            if (!l->avantSaisie) l->avantSaisie = ligne.quantite;
            // Raised around the callback alone, so updates arriving during it leave this field's
            // text as typed, while its other cells are refreshed.
            l->saisieEnCours = true;
            // The cart counts in units: typing 2 on a line sold in packs of 12 asks for 24, and on
            // a line sold by the unit, for 2.
            options_.saisieQuantite(i, ligne.venteEnLot ? valeur * ligne.produit.qte_par_colis : valeur);
            l->saisieEnCours = false;
        });
        connect(l->champ, &QLineEdit::returnPressed, this, [this, l] { finSaisie(l->champ); });
        // The list and the layout receive the row at the same index, which majLignes() and
        // retirer() depend on.
        lignes_.insert(r, l);
        colonneLignes_->insertWidget(r, l);
    }
    // Refreshes down to the last row and not just the new ones, since the rows pushed down change
    // shading.
    majLignes(premiere, int(lignes_.size()) - 1);
    majVide();
}

void PanneauPanier::retirer(int premiere, int derniere)
{
    // Going from the last to the first keeps the remaining indexes valid: for rows 2 to 4 it takes
    // 4, then 3, then 2.
    for (int r = derniere; r >= premiere; --r) {
        // Taken out of the list before being hidden: if its field had the keyboard, hiding it ends
        // the entry, and finSaisie() then finds no such line and does nothing.
        Ligne* l = lignes_.takeAt(r);
        l->hide();
        // The deletion waits for the event loop, because the removal may come from a click on this
        // very row's button, whose handler is still running.
        l->deleteLater();
    }
    majLignes(premiere, int(lignes_.size()) - 1);
    majVide();
}

void PanneauPanier::majLignes(int premiere, int derniere)
{
    // Both ends are clamped to the existing rows, so the range left after removing the last line
    // is simply empty.
    for (int r = std::max(0, premiere); r <= derniere && r < lignes_.size(); ++r)
        lignes_.at(r)->majDepuis(modele_.index(r, 0));
}

void PanneauPanier::majVide()
{
    // The cast gives both branches of the conditional the same type, as a QLabel pointer and a
    // QWidget pointer need here.
    pile_->setCurrentWidget(lignes_.isEmpty() ? static_cast<QWidget*>(vide_) : corps_);
    if (!defilant_) {
        contenu_->adjustSize();
        // Without scrolling the panel is exactly as tall as its content: 230 px for five lines, or
        // the message's 80 px when empty.
        pile_->setFixedHeight(lignes_.isEmpty() ? vide_->minimumHeight() : 46 * int(lignes_.size()));
    } else {
        // However small the window, three lines show; the page around scrolls instead.
        pile_->setMinimumHeight(lignesVisiblesMin * 46);
        // Lifts the upper bound that setFixedHeight() leaves behind when the panel comes from the
        // other mode.
        pile_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// Ends an entry, on Enter or when the keyboard leaves the field, so it can run twice for one
// entry. The second run finds no stored quantity and, if the field shows the line's quantity,
// stops there.
void PanneauPanier::finSaisie(QLineEdit* champ)
{
    Ligne* ligne = nullptr;
    for (Ligne* l : lignes_)
        if (l->champ == champ) ligne = l;
    if (!ligne) return;
    const int i = indexDe(ligne->cle);
    if (i < 0) return;
    const LigneVente& l = modele_.panier().ligne(i);
    // Read and emptied in one step, before any return below, so the next entry starts with a fresh
    // starting quantity.
    const std::optional<double> avant = std::exchange(ligne->avantSaisie, std::nullopt);
    // A field left as it shows the line changes nothing: it rounds to two decimals, and
    // reading it back would turn 0.3333 or a weighed 0.125 into 0.33 or 0.13.
    if (!avant && champ->text() == Formatters::quantite(PanierVente::qteAffichee(l))) return;
    const double valeur = ReglesVente::lireQuantite(champ->text());
    if (BorneQuantite::juger(valeur) != BorneQuantite::Verdict::admise) {
        // The line goes back to what it held before the typing, whatever the keys applied.
        if (avant && *avant != l.quantite && options_.definirQuantite) options_.definirQuantite(i, *avant);
        // The line is read again from the cart, because the callback just above may have changed
        // its quantity.
        champ->setText(Formatters::quantite(PanierVente::qteAffichee(modele_.panier().ligne(i))));
        SnackBar::afficher(this, BorneQuantite::messageRefusSaisie(), SnackBar::Type::erreur, 3000);
        return;
    }
    if (valeur > 0) {
        // The final value is sent even though the keys already applied it, this time through the
        // callback the buttons use. On a line sold in packs of 24, "1.5" asks for 36 units.
        if (options_.definirQuantite)
            options_.definirQuantite(i, l.venteEnLot ? valeur * l.produit.qte_par_colis : valeur);
    } else {
        // A value that is admitted but not above zero does not remove the line: the field goes
        // back to showing the line's quantity, and removal is left to its own button.
        champ->setText(Formatters::quantite(PanierVente::qteAffichee(l)));
    }
}

bool PanneauPanier::eventFilter(QObject* objet, QEvent* evenement)
{
    if (auto* champ = qobject_cast<QLineEdit*>(objet)) {
        // The selection waits for the next turn of the event loop, because the click that gave the
        // focus would otherwise place the cursor and undo it. With the field as the timer's
        // context, nothing runs if the row is deleted meanwhile.
        if (evenement->type() == QEvent::FocusIn) QTimer::singleShot(0, champ, [champ] { champ->selectAll(); });
        else if (evenement->type() == QEvent::FocusOut) finSaisie(champ);
    }
    return QWidget::eventFilter(objet, evenement);
}
