/*
 * Shows supplier transactions as cards that open on a click, under a bar of filters and above a
 * footer of totals. New lists, filter choices and theme changes all lead to `appliquerFiltres`,
 * which works out the retained positions and the totals, then brings the model, row heights, bar
 * and footer into line. The model and its delegate read the tab's own lists by reference, so those
 * lists are changed first and the model is reset afterwards. Opened cards are remembered by
 * position in the whole list, not by row, so they stay open through a change of filter.
 */
#include "screens/fournisseur/onglets/versements_tab.h"
#include "screens/fournisseur/onglets/impression_onglets.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/texte_brut.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int largeurColonne = 820;
constexpr int largeurBarreLarge = 700;
constexpr int largeurPiedLarge = 500;
// The code given to `hasSousAccess`, both to show the print button and again at the moment of
// printing.
constexpr int droitImprimer = 213;
// The gap is part of the row's height: `hauteurCarte` adds it and the delegate leaves it unpainted
// at the bottom.
constexpr int ecartCartes = 6;
constexpr int margeCarte = 10;
constexpr int coteIcone = 40;

QColor couleurEntree(const QString& type)
{
    return VersementsRegles::estPaiement(type) ? AppTheme::courant().succes : AppTheme::courant().erreur;
}

// A balance of exactly zero counts as settled and takes the success colour, as a negative one
// does.
QColor couleurSolde(double solde)
{
    return solde > 0 ? AppTheme::courant().erreur : AppTheme::courant().succes;
}

// Must count the same lines as the `detail` calls in `paint`: the reason in all cases, the
// reference when not empty, the agent when present. An entry with a reference and no agent gives
// 2. A mismatch would leave an opened card too short or with a blank strip.
int lignesDetail(const FournisseurTransaction& t)
{
    return 1 + (t.ref_source.isEmpty() ? 0 : 1) + (t.agent_nom ? 1 : 0);
}

// Returns the label it was given so that it can wrap a `new QLabel`. The scale multiplies the
// point size, so it expects a font sized in points.
QLabel* gras(QLabel* l, qreal echelle = 1.0)
{
    QFont f = l->font();
    f.setWeight(QFont::Bold);
    if (echelle != 1.0) f.setPointSizeF(f.pointSizeF() * echelle);
    l->setFont(f);
    return l;
}

} // namespace

// The entries retained, read from the tab's lists (the positions index the whole list).
class ModeleVersementsFournisseurs : public QAbstractListModel {
public:
    // Keeps references, so the three containers must stay in place while the model is used. The
    // tab passes its own members and changes them directly; after a change of entries or positions
    // it has to call `recharger`.
    ModeleVersementsFournisseurs(const QList<FournisseurTransaction>& entrees, const QList<int>& positions,
                     const QSet<int>& ouvertes, QObject* parent)
        : QAbstractListModel(parent), entrees_(entrees), positions_(positions), ouvertes_(ouvertes)
    {
    }
    // The lists already hold their new content here. The reset makes the view forget its rows and
    // read them again, and custom row heights go with them, hence the call to `majHauteurs` that
    // follows in `appliquerFiltres`.
    void recharger()
    {
        beginResetModel();
        endResetModel();
    }
    int position(int ligne) const { return positions_.at(ligne); }
    // Two steps: the row gives a position, the position gives the entry. With positions {2, 5, 9},
    // row 1 is entry 5 of the whole list. The row must be within the retained ones.
    const FournisseurTransaction& entree(int ligne) const { return entrees_.at(positions_.at(ligne)); }
    bool ouverte(int ligne) const { return ouvertes_.contains(positions_.at(ligne)); }
    // A flat list: an entry has no children, so a valid parent gets 0 rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(positions_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= positions_.size()) return {};
        const FournisseurTransaction& t = entree(index.row());
        // The delegate paints from `entree` and does not use this text; it serves whoever asks the
        // model for words, such as a screen reader. The single `arg` call with three values
        // replaces them together, so a "%2" inside a supplier's name stays as typed.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QStringLiteral("%1 — %2 — %3")
                .arg(VersementsRegles::nomAffiche(t.fournisseur_nom), VersementsRegles::libelleType(t.type),
                     Formatters::montant(t.montant));
        return {};
    }

private:
    const QList<FournisseurTransaction>& entrees_;
    const QList<int>& positions_;
    const QSet<int>& ouvertes_;
};

namespace {

// One entry as a card: a tinted box (payment or debt), the supplier's name, the type badge and
// the amount, the date and time under them; opened, a rule and the reason, the reference and
// who recorded it. Green for a payment, red for any other entry.
class DelegueVersementFournisseur : public QStyledItemDelegate {
public:
    DelegueVersementFournisseur(const ModeleVersementsFournisseurs* modele, QObject* parent) : QStyledItemDelegate(parent), modele_(modele) {}

    // Paints the card entirely by itself without calling the base class, so the style's own item
    // text and background are not drawn. Its vertical steps must agree with `hauteurCarte`, which
    // sizes the row beforehand: a line added here without its height there would run out of the
    // card.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const FournisseurTransaction& t = modele_->entree(index.row());
        const bool ouverte = modele_->ouverte(index.row());
        const AppTheme& theme = AppTheme::courant();
        const QColor teinte = couleurEntree(t.type);
        const QFontMetrics fm(option.font);
        const int h = fm.height();
        // The view lends the same painter to the other cards, so the pens, brushes, fonts and
        // render hint set below are undone by the `restore` at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect carte = option.rect.adjusted(0, 0, 0, -ecartCartes);
        p->setPen(theme.bordure);
        p->setBrush(theme.surface);
        // Shifted by half a pixel, a 1 px antialiased outline covers whole pixels instead of
        // blurring over two.
        p->drawRoundedRect(QRectF(carte).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRect zone = carte.adjusted(margeCarte, margeCarte, -margeCarte, -margeCarte);

        // Leading box
        const QRect boite(zone.left(), zone.top(), coteIcone, coteIcone);
        QColor fondBoite = teinte;
        fondBoite.setAlpha(35);
        p->setPen(Qt::NoPen);
        p->setBrush(fondBoite);
        p->drawRoundedRect(boite, 8, 8);
        const bool paiement = VersementsRegles::estPaiement(t.type);
        if (paiement) {
            // A banknote
            const QRectF billet = QRectF(boite).adjusted(9, 13, -9, -13);
            p->setPen(QPen(teinte, 1.8));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(billet, 2, 2);
            p->drawEllipse(billet.center(), 3.2, 3.2);
        } else {
            // The box is 40 px wide: 10 px off each side leaves a circle of 20, and 4 px more off
            // each side leaves 12 for the plus sign.
            const QRectF cercle = QRectF(boite).adjusted(10, 10, -10, -10);
            p->setPen(QPen(teinte, 1.8));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(cercle);
            peindreGlyphe(*p, Glyphe::plus, cercle.adjusted(4, 4, -4, -4), teinte);
        }

        // Title line: the amount and the badge at the right, the name before them.
        const int x0 = boite.right() + 12;
        QFont fGras = option.font;
        fGras.setWeight(QFont::Bold);
        const QFontMetrics mg(fGras);
        const QString montant = Formatters::montant(t.montant);
        const int lMontant = mg.horizontalAdvance(montant);
        // This line starts after the box and its 12 px gap. The right end is filled first, amount
        // then badge, because the name takes whatever width is left.
        const QRect ligne1(x0, zone.top(), zone.right() - x0, h + 4);
        p->setFont(fGras);
        p->setPen(teinte);
        p->drawText(ligne1, Qt::AlignRight | Qt::AlignVCenter, montant);
        QFont fBadge = option.font;
        fBadge.setWeight(QFont::DemiBold);
        fBadge.setPointSizeF(fBadge.pointSizeF() * 0.85);
        const QFontMetrics mb(fBadge);
        const QString badge = VersementsRegles::libelleType(t.type);
        // Placed backwards from the right edge: the amount, a gap of 10, then the badge's text
        // with 14 px of padding. With the edge at 700, an amount of 80 and a text of 50, the badge
        // starts at 546 and is 64 wide, so it ends about 10 px before the amount.
        const QRect rBadge(ligne1.right() - lMontant - 10 - mb.horizontalAdvance(badge) - 14, ligne1.top() + 1,
                           mb.horizontalAdvance(badge) + 14, h + 2);
        QColor fondBadge = teinte;
        fondBadge.setAlpha(30);
        p->setPen(Qt::NoPen);
        p->setBrush(fondBadge);
        p->drawRoundedRect(rBadge, 6, 6);
        p->setFont(fBadge);
        p->setPen(teinte);
        p->drawText(rBadge, Qt::AlignCenter, badge);
        p->setFont(fGras);
        p->setPen(theme.texte);
        // Held at 0 when the amount and the badge already take the whole line, so the rectangle
        // and the ellipsis never get a negative width. The cut is measured with `mg`, since the
        // name is painted in bold.
        const int lNom = std::max(0, rBadge.left() - 8 - x0);
        p->drawText(QRect(x0, ligne1.top(), lNom, ligne1.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    mg.elidedText(VersementsRegles::nomAffiche(t.fournisseur_nom), Qt::ElideRight, lNom));
        p->setFont(option.font);
        p->setPen(theme.texteSecondaire);
        p->drawText(QRect(x0, ligne1.bottom() + 2, zone.right() - x0, h), Qt::AlignLeft | Qt::AlignVCenter,
                    Formatters::dateHeure(t.created_at));

        if (ouverte) {
            // 8 px down to the rule and 6 px after it make up the 14 that `hauteurCarte` adds for
            // an opened card.
            int y = boite.bottom() + 8;
            p->setPen(QPen(theme.bordure, 1));
            p->drawLine(zone.left(), y, zone.right(), y);
            y += 6;
            // Paints one line "label : value" and moves `y` down by `h + 6`, the same step as in
            // `hauteurCarte`, so the order of the calls is the order on the card. The value starts
            // where the measured label ends and is cut to the width that remains.
            const auto detail = [&](const QString& libelle, const QString& valeur) {
                p->setPen(Qt::NoPen);
                p->setBrush(theme.texteSecondaire);
                p->drawEllipse(QPointF(zone.left() + 6, y + h / 2.0), 2.5, 2.5);
                const QString titre = libelle + QStringLiteral(" : ");
                p->setFont(option.font);
                p->setPen(theme.texteSecondaire);
                const int xl = zone.left() + 16;
                p->drawText(QRect(xl, y, zone.right() - xl, h), Qt::AlignLeft | Qt::AlignVCenter, titre);
                const int xv = xl + fm.horizontalAdvance(titre);
                p->setFont(fGras);
                p->setPen(theme.texte);
                p->drawText(QRect(xv, y, zone.right() - xv, h), Qt::AlignLeft | Qt::AlignVCenter,
                            mg.elidedText(valeur, Qt::ElideRight, std::max(0, zone.right() - xv)));
                y += h + 6;
            };
            detail(QStringLiteral("Motif"), VersementsRegles::motifAffiche(t.motif));
            // These two conditions are those of `lignesDetail` and have to change together with
            // them.
            if (!t.ref_source.isEmpty()) detail(QStringLiteral("Référence"), t.ref_source);
            if (t.agent_nom) detail(QStringLiteral("Enregistré par"), *t.agent_nom);
        }
        p->restore();
    }

private:
    const ModeleVersementsFournisseurs* modele_;
};

} // namespace

// Builds the bar, the list and the footer first and subscribes to the theme last: that
// subscription runs `appliquerFiltres`, which writes to widgets of all three, so they must exist
// by then.
VersementsTab::VersementsTab(ServicesApplication& services, QWidget* parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("versementsTab"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    // Without this the layout would impose its contents' minimum width on the tab, which could
    // then not shrink to the narrow arrangements of the bar and the footer.
    racine->setSizeConstraint(QLayout::SetNoConstraint);
    pile_ = new QStackedWidget(this);
    racine->addWidget(pile_);

    auto* page = new QWidget(pile_);
    auto* centrage = new QHBoxLayout(page);
    centrage->setContentsMargins(12, 8, 12, 8);
    colonne_ = new QWidget(page);
    colonne_->setMaximumWidth(largeurColonne);
    centrage->addStretch();
    // The column takes the available width up to its maximum of 820, and the two stretches share
    // the rest equally, which centres it. With 1000 px available, about 90 remain on each side.
    centrage->addWidget(colonne_, 1000);
    centrage->addStretch();
    auto* c = new QVBoxLayout(colonne_);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(construireBarre(colonne_));

    pileListe_ = new QStackedWidget(colonne_);
    modele_ = new ModeleVersementsFournisseurs(transactions_, positions_, ouvertes_, this);
    cartes_ = new QTableView(pileListe_);
    cartes_->setObjectName(QStringLiteral("cartesVersements"));
    cartes_->setModel(modele_);
    cartes_->horizontalHeader()->hide();
    // The model has a single column, so stretching the last section makes the cards as wide as the
    // view.
    cartes_->horizontalHeader()->setStretchLastSection(true);
    cartes_->verticalHeader()->hide();
    // One height per row state: thousands of rows are laid out without measuring them.
    cartes_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cartes_->setShowGrid(false);
    cartes_->setFrameShape(QFrame::NoFrame);
    cartes_->setSelectionMode(QAbstractItemView::NoSelection);
    cartes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cartes_->setFocusPolicy(Qt::NoFocus);
    cartes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cards have different heights once opened; scrolling by item would jump over a whole card at
    // a time.
    cartes_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cartes_->setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    cartes_->setItemDelegate(new DelegueVersementFournisseur(modele_, cartes_));
    // Clicks are still reported although selection is off, and a click on a row opens or closes
    // its card.
    connect(cartes_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) basculerCarte(i.row());
    });
    auto* vide = new QWidget(pileListe_);
    auto* colVide = new QVBoxLayout(vide);
    colVide->addStretch();
    auto* loupe = new QLabel(vide);
    loupe->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(44, 44, QIcon::Disabled));
    loupe->setAlignment(Qt::AlignCenter);
    colVide->addWidget(loupe);
    texteVide_ = new QLabel(vide);
    texteVide_->setObjectName(QStringLiteral("aucuneTransaction"));
    texteVide_->setAlignment(Qt::AlignCenter);
    texteVide_->setProperty("role", QStringLiteral("secondaire"));
    colVide->addWidget(texteVide_);
    colVide->addStretch();
    pileListe_->addWidget(cartes_); // 0
    pileListe_->addWidget(vide);    // 1
    c->addWidget(pileListe_, 1);
    c->addWidget(construirePied(colonne_));

    auto* attente = new QWidget(pile_);
    auto* colAttente = new QVBoxLayout(attente);
    colAttente->addStretch();
    auto* anneau = new AnneauProgression(36, AppTheme::courant().accentFournisseur, attente);
    suivreTheme(anneau, [anneau](const AppTheme& t) { anneau->setCouleur(t.accentFournisseur); });
    anneau->setObjectName(QStringLiteral("chargementVersements"));
    colAttente->addWidget(anneau, 0, Qt::AlignCenter);
    colAttente->addStretch();
    pile_->addWidget(page);    // 0
    pile_->addWidget(attente); // 1

    // Queued, so the button is updated from the event loop, once the code that emitted the change
    // has finished.
    connect(&services_.auth, &AuthService::changed, this, [this] { majDroits(); }, Qt::QueuedConnection);
    // The connection reports later changes only; this call sets the button for the rights held
    // now.
    majDroits();
    // The filter chips and the remainder take their colours from the theme in force.
    suivreTheme(this, [this](const AppTheme&) { appliquerFiltres(); });
}

VersementsTab::~VersementsTab() = default;

// The tab filters the events of both the bar and the scrolling strip, because `disposerBarre`
// computes their arrangement by hand from their widths.
QWidget* VersementsTab::construireBarre(QWidget* parent)
{
    barre_ = new QWidget(parent);
    barre_->installEventFilter(this);
    ligneBarre_ = new QHBoxLayout(barre_);
    ligneBarre_->setContentsMargins(0, 0, 0, 6);
    defilement_ = new QScrollArea(barre_);
    defilement_->setObjectName(QStringLiteral("defilementFiltres"));
    defilement_->setFrameShape(QFrame::NoFrame);
    // The scroll area must leave its contents' size alone: `disposerBarre` sets it for both
    // arrangements.
    defilement_->setWidgetResizable(false);
    defilement_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    defilement_->installEventFilter(this);
    controles_ = new QWidget;
    controles_->setObjectName(QStringLiteral("filtresVersements"));
    flux_ = new DispositionFlux(controles_, 8, 6);
    flux_->setContentsMargins(0, 0, 0, 0);

    // Read once, so both fields get the same day and the same upper limit even if midnight passes
    // during the construction.
    const QDate aujourdhui = Horloge::aujourdhui();
    auto* dates = new QWidget(controles_);
    auto* ligneDates = new QHBoxLayout(dates);
    ligneDates->setContentsMargins(0, 0, 0, 0);
    ligneDates->setSpacing(6);
    du_ = new ChampDate(aujourdhui, dates);
    au_ = new ChampDate(aujourdhui, dates);
    du_->setObjectName(QStringLiteral("du"));
    au_->setObjectName(QStringLiteral("au"));
    for (auto [champ, texte] : {std::pair{du_, "Du"}, std::pair{au_, "Au"}}) {
        champ->setPlage(ChampDate::premierJourSelecteur(aujourdhui), aujourdhui);
        champ->setTexteVide(QString::fromLatin1(texte));
        champ->setJourInitial(aujourdhui);
        champ->setFixedWidth(124);
        // The lambda holds its own copy of `champ` and picks the matching bound from it. An
        // emptied field gives a null date, which the filters read as no bound on that side.
        connect(champ, &ChampDate::jourChoisi, this, [this, champ] {
            (champ == du_ ? filtres_.du : filtres_.au) = champ->jour().value_or(QDate());
            appliquerFiltres();
        });
        ligneDates->addWidget(champ);
    }
    flux_->addWidget(dates);

    choixFournisseur_ = new QComboBox(controles_);
    choixFournisseur_->setObjectName(QStringLiteral("choixFournisseur"));
    choixFournisseur_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choixFournisseur_->setMinimumContentsLength(18);
    // This row carries no id. Its invalid data is what the handler below turns into "no supplier
    // filter".
    choixFournisseur_->addItem(QStringLiteral("Tous les fournisseurs"));
    // `activated` is emitted for a choice by the user, not for `clear` or `setCurrentIndex`.
    // `definir` and `majBarre` can therefore refill and reposition the list without starting
    // another filtering.
    connect(choixFournisseur_, &QComboBox::activated, this, [this](int i) {
        const QVariant id = choixFournisseur_->itemData(i);
        filtres_.fournisseurId = id.isValid() ? std::optional<int>(id.toInt()) : std::nullopt;
        appliquerFiltres();
    });
    flux_->addWidget(choixFournisseur_);

    choixType_ = new QComboBox(controles_);
    choixType_->setObjectName(QStringLiteral("choixType"));
    // The data of each row is the value compared with the entry's type; the empty one leaves the
    // type unfiltered. Cancellations have no row of their own and show under this first choice.
    choixType_->addItem(QStringLiteral("Tous les types"), QString());
    choixType_->addItem(QStringLiteral("Débit"), QStringLiteral("debit"));
    choixType_->addItem(QStringLiteral("Paiement"), QStringLiteral("paiement"));
    connect(choixType_, &QComboBox::activated, this, [this](int i) {
        filtres_.type = choixType_->itemData(i).toString();
        appliquerFiltres();
    });
    flux_->addWidget(choixType_);

    // The reset button and the counter share one parent so that `majBarre` shows or hides them
    // together.
    groupeReset_ = new QWidget(controles_);
    auto* ligneReset = new QHBoxLayout(groupeReset_);
    ligneReset->setContentsMargins(0, 0, 0, 0);
    ligneReset->setSpacing(4);
    auto* effacer = new QToolButton(groupeReset_);
    effacer->setObjectName(QStringLiteral("effacerFiltres"));
    effacer->setText(QStringLiteral("✕"));
    effacer->setToolTip(QStringLiteral("Effacer les filtres"));
    effacer->setAutoRaise(true);
    suivreTheme(effacer, [effacer](const AppTheme& t) {
        effacer->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; } QToolButton:enabled { color: %1; }").arg(t.erreur.name()));
    });
    connect(effacer, &QToolButton::clicked, this, [this] { reinitialiser(); });
    ligneReset->addWidget(effacer);
    compteur_ = new QLabel(groupeReset_);
    compteur_->setObjectName(QStringLiteral("compteurVersements"));
    compteur_->setProperty("role", QStringLiteral("secondaire"));
    ligneReset->addWidget(compteur_);
    flux_->addWidget(groupeReset_);

    // Done once the contents have their layout, as a scroll area requires; it also takes ownership
    // of `controles_`, which was created without a parent.
    defilement_->setWidget(controles_);
    ligneBarre_->addWidget(defilement_, 1);
    imprimer_ = new QPushButton(QStringLiteral("Imprimer"), barre_);
    imprimer_->setObjectName(QStringLiteral("imprimerVersements"));
    // The icon is a picture already drawn in one colour, which a style sheet cannot recolour, so
    // it is made again with the sheet at each theme change.
    suivreTheme(imprimer_, [b = imprimer_](const AppTheme& t) {
        const QColor encre = roleCouleur(t, RoleCouleur::marque).texte;
        b->setIcon(iconeGlyphe(Glyphe::imprimante, encre));
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 4px; padding: 5px 12px; "
                                        "color: %1; background: transparent; } QPushButton:disabled { color: %2; "
                                        "border-color: %2; }")
                             .arg(encre.name(), t.bordure.name()));
    });
    connect(imprimer_, &QPushButton::clicked, this, [this] { imprimerListe(); });
    // The button starts in the bar's own line; `disposerBarre` moves it into the wrapping strip,
    // and back, when the width crosses 700 px.
    ligneBarre_->addWidget(imprimer_, 0, Qt::AlignTop);
    return barre_;
}

QWidget* VersementsTab::construirePied(QWidget* parent)
{
    pied_ = new QFrame(parent);
    pied_->setObjectName(QStringLiteral("piedVersements"));
    pied_->setStyleSheet(QStringLiteral("#piedVersements { border-top: 1px solid palette(mid); }"));
    pied_->installEventFilter(this);
    grillePied_ = new QGridLayout(pied_);
    grillePied_->setContentsMargins(4, 8, 4, 2);
    // Builds one framed total and hands its value label back through `valeur`, which
    // `appliquerFiltres` fills later. The frame is named after the label, "totalDebits" giving
    // "totalDebitsPuce", and the style sheet selects it by that name: a QLabel is also a QFrame,
    // so a rule on the class would draw a border around the inner labels too.
    const auto puce = [this](const QString& titre, QLabel*& valeur, const char* nom, QColor AppTheme::*couleur) {
        auto* w = new QFrame(pied_);
        w->setObjectName(QString::fromLatin1(nom) + QStringLiteral("Puce"));
        suivreTheme(w, [w, couleur](const AppTheme& t) {
            w->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 12px; } QLabel { color: %2; }")
                                 .arg(w->objectName(), (t.*couleur).name()));
        });
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(10, 3, 10, 3);
        l->addWidget(new QLabel(titre, w));
        valeur = gras(new QLabel(w));
        valeur->setObjectName(QString::fromLatin1(nom));
        l->addWidget(valeur);
        return w;
    };
    puceDebits_ = puce(QStringLiteral("Total débits"), totalDebits_, "totalDebits", &AppTheme::erreur);
    pucePaiements_ = puce(QStringLiteral("Total paiements"), totalPaiements_, "totalPaiements", &AppTheme::succes);
    puceAnnulations_ =
        puce(QStringLiteral("Total annulations"), totalAnnulations_, "totalAnnulations", &AppTheme::succes);
    blocSolde_ = new QWidget(pied_);
    auto* colSolde = new QVBoxLayout(blocSolde_);
    colSolde->setContentsMargins(0, 0, 0, 0);
    colSolde->setSpacing(0);
    auto* titreSolde = new QLabel(libelleRestantDu(), blocSolde_);
    titreSolde->setProperty("role", QStringLiteral("secondaire"));
    titreSolde->setAlignment(Qt::AlignRight);
    solde_ = gras(new QLabel(blocSolde_), 1.5);
    solde_->setObjectName(QStringLiteral("soldeRestant"));
    solde_->setAlignment(Qt::AlignRight);
    colSolde->addWidget(titreSolde);
    colSolde->addWidget(solde_);
    // On a line of its own under the balance, so that it never pushes the totals onto more lines.
    soldeEcritures_ = new QLabel(pied_);
    soldeEcritures_->setObjectName(QStringLiteral("soldeEcritures"));
    soldeEcritures_->setProperty("role", QStringLiteral("secondaire"));
    soldeEcritures_->setAlignment(Qt::AlignRight);
    soldeEcritures_->hide();
    // Nothing is in the grid before this call; with no arrangement recorded yet, it places the
    // pieces whatever the width.
    disposerPied();
    return pied_;
}

void VersementsTab::definir(const QList<FournisseurTransaction>& transactions, const QList<Fournisseur>& fournisseurs,
                            bool chargement)
{
    // Compares the shared storage, not the entries: passing the same list again keeps the cards
    // open, while a separate list closes them even with equal content. The test has to come before
    // the assignment, after which both would share their storage.
    if (!transactions_.isSharedWith(transactions)) ouvertes_.clear(); // the positions belonged to the old list
    transactions_ = transactions;
    fournisseurs_ = fournisseurs;
    chargement_ = chargement;
    // Rebuilding the rows loses the current choice, but `filtres_` still holds it and `majBarre`,
    // reached through `appliquerFiltres`, selects it again by its id.
    choixFournisseur_->clear();
    choixFournisseur_->addItem(QStringLiteral("Tous les fournisseurs"));
    for (const Fournisseur& f : fournisseurs_) {
        choixFournisseur_->addItem(f.nom, f.id);
        choixFournisseur_->setItemData(choixFournisseur_->count() - 1, infobulleBrute(f.nom), Qt::ToolTipRole);
    }
    appliquerFiltres();
}

void VersementsTab::setFiltres(const FiltresVersements& filtres)
{
    filtres_ = filtres;
    appliquerFiltres();
}

void VersementsTab::reinitialiser()
{
    filtres_ = {};
    appliquerFiltres();
}

QList<FournisseurTransaction> VersementsTab::retenues() const
{
    return VersementsRegles::extraire(transactions_, positions_);
}

// `ligne` counts the retained rows and is translated to a position first. A row out of range is
// reported as closed.
bool VersementsTab::carteOuverte(int ligne) const
{
    return ligne >= 0 && ligne < positions_.size() && ouvertes_.contains(positions_.at(ligne));
}

void VersementsTab::basculerCarte(int ligne)
{
    if (ligne < 0 || ligne >= positions_.size()) return;
    const int p = positions_.at(ligne);
    // `remove` returns false when the position was absent, that is when the card was closed, and
    // the card is then opened.
    if (!ouvertes_.remove(p)) ouvertes_.insert(p);
    // Resizing this one row avoids a model reset, which would put the other opened cards back to
    // the default height.
    cartes_->setRowHeight(ligne, hauteurCarte(p));
    cartes_->viewport()->update();
}

// Takes a position in the whole list. With a text height of 16, a closed card is 20 + max(40, 38)
// + 6 = 66 px; opened with a reason and a reference, it is 66 + 14 + 2 × 22 = 124. A position that
// is not opened gives the closed height without reading the entry.
int VersementsTab::hauteurCarte(int position) const
{
    const int h = QFontMetrics(cartes_->font()).height();
    const int fermee = 2 * margeCarte + std::max(coteIcone, 2 * h + 6) + ecartCartes;
    if (!ouvertes_.contains(position)) return fermee;
    return fermee + 14 + lignesDetail(transactions_.at(position)) * (h + 6);
}

// The order matters: the totals are computed from `retenues()`, which reads the new positions; the
// reset comes after the positions; the heights come after the reset, which drops them.
void VersementsTab::appliquerFiltres()
{
    positions_ = VersementsRegles::filtrer(transactions_, filtres_);
    // The suppliers and the chosen one go along with the entries, since the result holds a
    // remaining balance besides the one of the entries alone.
    totaux_ = totauxVersements(retenues(), fournisseurs_, filtres_.fournisseurId);
    modele_->recharger();
    majHauteurs();
    majBarre();
    totalDebits_->setText(Formatters::montant(totaux_.debits));
    totalPaiements_->setText(Formatters::montant(totaux_.paiements));
    totalAnnulations_->setText(Formatters::montant(totaux_.annulations));
    solde_->setText(Formatters::solde(totaux_.restantDu));
    solde_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(couleurSolde(totaux_.restantDu).name()));
    // The entries' own balance, beside it only when it differs.
    soldeEcritures_->setText(libelleSoldeEcritures() + QStringLiteral(" : ") + Formatters::solde(totaux_.solde()));
    soldeEcritures_->setVisible(totaux_.deuxSoldes());
    disposerPied(); // the totals' width follows their amounts
    texteVide_->setText(VersementsRegles::listeVide(filtres_.actif()));
    // The empty text takes the list's place when nothing is retained. The outer stack, set next,
    // covers bar, list and footer with the progress ring while loading.
    pileListe_->setCurrentIndex(positions_.isEmpty() ? 1 : 0);
    pile_->setCurrentIndex(chargement_ ? 1 : 0);
}

// Position -1 is never in `ouvertes_`, so it stands for any closed card when the default height is
// asked for.
void VersementsTab::majHauteurs()
{
    // A reset gives every row the default height: the opened cards get theirs back.
    cartes_->verticalHeader()->setDefaultSectionSize(hauteurCarte(-1));
    // Goes through the opened cards instead of all the rows, so the cost follows the few cards
    // opened and not the length of the list.
    for (int p : std::as_const(ouvertes_)) {
        // Finds the row by binary search in the ascending positions. With {2, 5, 9}, position 5
        // gives row 1; position 6 lands on 9, which differs, so that card is filtered out. It
        // stays in `ouvertes_` and is opened again when the filters let it back.
        const auto it = std::lower_bound(positions_.cbegin(), positions_.cend(), p);
        if (it != positions_.cend() && *it == p) cartes_->setRowHeight(int(it - positions_.cbegin()), hauteurCarte(p));
    }
}

// Writes `filtres_` back into the controls, so that filters set by `setFiltres` or cleared by
// `reinitialiser` show there just like those chosen by hand.
void VersementsTab::majBarre()
{
    const QColor accent = AppTheme::courant().accentFournisseur;
    const QString actif = QStringLiteral("{ border: 1px solid %1; border-radius: 4px; background: %2; "
                                         "color: %1; font-weight: 600; padding: 2px 4px; }")
                              .arg(accent.name(), AppTheme::rgba(accent, 30 / 255.0));
    // Both states keep the same border and padding, so a chip never changes size.
    const QString inactif = QStringLiteral("{ border: 1px solid %1; border-radius: 4px; padding: 2px 4px; }")
                                .arg(AppTheme::courant().bordure.name());
    const auto style = [&](QWidget* w, const char* classe, bool estActif) {
        w->setStyleSheet(QString::fromLatin1(classe) + QLatin1Char(' ') + (estActif ? actif : inactif));
    };
    {
        // Blocked while the days are written back, so that `jourChoisi` cannot start
        // `appliquerFiltres` again from within itself.
        const QSignalBlocker b1(du_), b2(au_);
        du_->setJour(filtres_.du.isValid() ? std::optional<QDate>(filtres_.du) : std::nullopt);
        au_->setJour(filtres_.au.isValid() ? std::optional<QDate>(filtres_.au) : std::nullopt);
    }
    style(du_, "QDateEdit", filtres_.du.isValid());
    style(au_, "QDateEdit", filtres_.au.isValid());
    const int iFournisseur = filtres_.fournisseurId ? choixFournisseur_->findData(*filtres_.fournisseurId) : 0;
    choixFournisseur_->setCurrentIndex(std::max(iFournisseur, 0));
    style(choixFournisseur_, "QComboBox", filtres_.fournisseurId.has_value());
    // `findData` returns -1 when no row carries the type; the maximum turns that into the first
    // row, as an index of -1 would leave the box blank.
    choixType_->setCurrentIndex(std::max(choixType_->findData(filtres_.type), 0));
    style(choixType_, "QComboBox", !filtres_.type.isEmpty());
    groupeReset_->setVisible(filtres_.actif());
    compteur_->setText(VersementsRegles::compteur(positions_.size(), transactions_.size()));
    imprimer_->setEnabled(!positions_.isEmpty());
    // The reset group, the counter and the heavier text change the pieces' sizes without any
    // resize of the bar. Clearing the flag makes the next call lay the strip out again at an
    // unchanged width.
    barreDisposee_ = false;
    disposerBarre(true);
}

// Hiding the button is not the only check: `imprimerListe` asks for the right again.
void VersementsTab::majDroits()
{
    imprimer_->setVisible(services_.auth.hasSousAccess(droitImprimer));
}

bool VersementsTab::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::Resize) {
        if (objet == pied_) disposerPied();
        // The bar's own resize comes before its layout places anything: the print button may
        // change layouts then. The strip's comes from inside that placing: sizes only.
        if (objet == barre_) disposerBarre(true);
        if (objet == defilement_) disposerBarre(false);
    }
    // The event is passed on, not consumed, so the resized widget still handles it.
    return QWidget::eventFilter(objet, evenement);
}

void VersementsTab::disposerBarre(bool changerDisposition)
{
    // From 700 px: one line that scrolls sideways, "Imprimer" at its right end; narrower,
    // the pieces wrap and "Imprimer" follows them.
    const bool large = changerDisposition ? barre_->width() >= largeurBarreLarge : barreLarge_;
    // Skipped when the arrangement is unchanged and still valid, which leaves just the sizes to
    // compute below.
    if (changerDisposition && (large != barreLarge_ || !barreDisposee_)) {
        // The button changes layout only when the arrangement does, and leaves the old one before
        // it enters the other, so that two layouts never place it at once.
        if (large != barreLarge_) {
            if (large) {
                flux_->removeWidget(imprimer_);
                ligneBarre_->addWidget(imprimer_, 0, Qt::AlignTop);
            } else {
                ligneBarre_->removeWidget(imprimer_);
                flux_->addWidget(imprimer_);
            }
        }
        barreLarge_ = large;
        barreDisposee_ = true;
        flux_->setEnroulement(!large);
    }
    // The strip's contents are sized here, not by the scroll area: one line at least as wide as
    // the strip (a scroll bar under it when longer), or the wrapped lines of the strip's width.
    const int largeurVue = std::max(1, defilement_->width());
    int largeurControles = largeurVue;
    int hauteur = 0;
    bool defile = false;
    if (large) {
        // With a strip of 600 px and a line of 720 × 30, the contents become 720 × 30 and the
        // scroll bar is shown, its height added to the 30. With a line of 500, the contents are
        // widened to 600 and there is no scroll bar.
        const QSize ligne = flux_->sizeHint();
        defile = ligne.width() > largeurVue;
        largeurControles = std::max(largeurVue, ligne.width());
        hauteur = ligne.height();
    } else {
        hauteur = flux_->heightForWidth(largeurVue);
    }
    controles_->resize(largeurControles, hauteur);
    defilement_->setHorizontalScrollBarPolicy(defile ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int hauteurBande = hauteur + (defile ? defilement_->horizontalScrollBar()->sizeHint().height() : 0);
    // Changing the height resizes the strip, which comes back here through `eventFilter`; setting
    // it only when it differs lets that exchange settle.
    if (defilement_->height() != hauteurBande) defilement_->setFixedHeight(hauteurBande);
}

void VersementsTab::disposerPied()
{
    // From 500 px, and as long as they all fit on one line (the amounts may be long): the
    // three totals at the left, the balance at the right, the entries' balance under it;
    // narrower, they wrap.
    int besoin = 0;
    // Counts 16 px of spacing for each piece. With widths of 150, 170, 180 and 200 the need is
    // 764; the margins of 4 + 4 and a reserve of 24 bring the threshold to 796, above the minimum
    // of 500.
    for (QWidget* w : {puceDebits_, pucePaiements_, puceAnnulations_, blocSolde_}) besoin += w->sizeHint().width() + 16;
    const QMargins marges = grillePied_->contentsMargins();
    const bool large = pied_->width() >= std::max(largeurPiedLarge, besoin + marges.left() + marges.right() + 24);
    // The property remembers the arrangement in place. It is invalid until the first pass, which
    // therefore always places the pieces; later calls stop here unless the arrangement changes.
    const QVariant avant = pied_->property("large");
    if (avant.isValid() && avant.toBool() == large) return;
    pied_->setProperty("large", large);
    // Taken out of the grid without being deleted: the pieces keep their parent and are placed
    // again below.
    for (QWidget* w : {puceDebits_, pucePaiements_, puceAnnulations_, blocSolde_, static_cast<QWidget*>(soldeEcritures_)})
        grillePied_->removeWidget(w);
    // Stretches belong to the grid and outlive its widgets, so those of the previous arrangement,
    // column 3 or column 0, have to be cleared.
    for (int i = 0; i < 5; ++i) grillePied_->setColumnStretch(i, 0);
    if (large) {
        grillePied_->addWidget(puceDebits_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grillePied_->addWidget(pucePaiements_, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grillePied_->addWidget(puceAnnulations_, 0, 2, Qt::AlignLeft | Qt::AlignVCenter);
        // Column 3 stays empty and absorbs the spare width, which pushes the balance to the right
        // edge.
        grillePied_->setColumnStretch(3, 1);
        grillePied_->addWidget(blocSolde_, 0, 4, Qt::AlignRight | Qt::AlignVCenter);
        grillePied_->addWidget(soldeEcritures_, 1, 0, 1, 5, Qt::AlignRight);
    } else {
        grillePied_->addWidget(puceDebits_, 0, 0, Qt::AlignLeft);
        grillePied_->addWidget(pucePaiements_, 1, 0, Qt::AlignLeft);
        grillePied_->addWidget(puceAnnulations_, 2, 0, Qt::AlignLeft);
        grillePied_->addWidget(blocSolde_, 3, 0, Qt::AlignRight);
        grillePied_->addWidget(soldeEcritures_, 4, 0, Qt::AlignRight);
        grillePied_->setColumnStretch(0, 1);
    }
}

void VersementsTab::imprimerListe()
{
    // The right is asked for again because the button follows `AuthService::changed` through a
    // queued call and may still be visible just after the right is withdrawn.
    if (positions_.isEmpty() || chargement_ || !services_.auth.hasSousAccess(droitImprimer)) return;
    // A snapshot of the entries retained, the filters, the suppliers and the day: the document is
    // built from it even if the tab receives another list or other filters in the meantime.
    const ListeVersementsImprimee liste{retenues(), filtres_.du,   filtres_.au, filtres_.fournisseurId,
                                       filtres_.type, fournisseurs_, Horloge::aujourdhui()};
    ImpressionListe impression = impressionListeOnglet(services_.parametres);
    impression.contenuChoix = VersementsRegles::contenuChoix(liste.versements.size());
    impression.prefixe = QStringLiteral("versements_fournisseurs");
    impression.titreApercu = QStringLiteral("Versements fournisseurs");
    impression.paysage = false;
    impression.margeSelonFormat = [](bool a4) { return margeVersementsFournisseurs(a4); };
    // Captures `liste` by value, as the function may run after this method has returned; the
    // settings, fonts and page format are supplied at each call.
    impression.document = [liste](const ConfigCave& config, const MiseEnPage::Polices& polices,
                                  const MiseEnPage::FormatPage& format, bool a4) {
        return construireVersementsFournisseursPdf(config, polices, format, a4, liste);
    };
    ::imprimerListe(this, std::move(impression));
}
