/*
 * Shows the stock journal with its filters, its totals and its PDF output. A filter change is
 * stored in debut_, fin_, produitId_ or type_ and leads to _charger, which runs the query as a
 * task and puts the answer in mouvements_; _majVue then sets the controls again from those fields.
 * A generation number discards answers overtaken by a newer load, and the first load waits for the
 * first showEvent. The delegate paints rows straight from the model's records, while printing and
 * export work on a copy of the rows and filters taken at the click.
 */
#include "screens/stock/onglets/mouvements_tab.h"

#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"
#include "services/stock/stock_service.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

// The role of a movement's type: its glyph, its quantity and its count in the footer.
RoleCouleur roleType(const QString& type)
{
    if (type == QLatin1String("entree")) return RoleCouleur::succes;
    if (type == QLatin1String("sortie")) return RoleCouleur::information;
    if (type == QLatin1String("defectueux")) return RoleCouleur::attention;
    if (type == QLatin1String("inventaire")) return RoleCouleur::accent;
    // Adjustments, which have a chip in chipsType but no case here, share the neutral role with
    // unknown types.
    return RoleCouleur::neutre;
}

QColor couleurType(const QString& type) { return roleCouleur(roleType(type)).texte; }

// Drawn glyphs of the types: plus or minus in a circle, a warning sign, a box, sliders.
QString iconeType(const QString& type)
{
    if (type == QLatin1String("entree")) return QStringLiteral("⊕");
    if (type == QLatin1String("sortie")) return QStringLiteral("⊖");
    if (type == QLatin1String("defectueux")) return QStringLiteral("⚠");
    if (type == QLatin1String("inventaire")) return QStringLiteral("▦");
    return QStringLiteral("☰");
}

constexpr int hauteurLigne = 64;
constexpr int ecartLignes = 4;

// One movement: icon, product and its details, then the signed quantity, date and user.
class DelegueMouvement : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The height is 64 + 4 = 68 px; paint takes the 4 px off the bottom again, which leaves
        // the gap between cards. The size is the same for all rows, as setUniformItemSizes on the
        // list requires.
        return QSize(200, hauteurLigne + ecartLignes);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast is unchecked: the delegate may only serve a view whose model is a
        // MouvementsModele itself. A proxy model in between would make this undefined behaviour.
        const auto* modele = static_cast<const MouvementsModele*>(index.model());
        const StockMouvement& m = modele->at(index.row());
        const QColor couleur = couleurType(m.type);
        const QRect r = option.rect.adjusted(0, 0, 0, -ecartLignes);
        // The painter is shared with the other rows, so the pen, brush, font and render hint
        // changed below are put back by restore at the end. An early return added in between would
        // have to restore too.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath fond;
        // Half a pixel inwards puts the thin outline on pixel centres and keeps it inside the
        // card.
        fond.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p->fillPath(fond, option.palette.base());
        p->setPen(QPen(option.palette.mid().color(), 0.6));
        p->drawPath(fond);

        // Centred in height: in a card of 64 px the 36 px square starts (64 - 36) / 2 = 14 px from
        // the top.
        const QRect icone(r.left() + 10, r.top() + (r.height() - 36) / 2, 36, 36);
        QColor teinte = couleur;
        // 38 out of 255 is about 15 % opacity, so the full colour of the glyph stands out on its
        // own tint.
        teinte.setAlpha(38);
        p->setPen(Qt::NoPen);
        p->setBrush(teinte);
        p->drawRoundedRect(icone, 8, 8);
        QFont f = option.font;
        f.setPointSizeF(f.pointSizeF() * 1.4);
        p->setFont(f);
        p->setPen(couleur);
        p->drawText(icone, Qt::AlignCenter, iconeType(m.type));

        // Right column: quantity, date, user.
        const int largeurDroite = 150;
        // The three lines of this column take 18 + 16 + 16 = 50 px of the 52 px left by the 6 px
        // margins. A taller line here needs a larger hauteurLigne.
        const QRect droite(r.right() - largeurDroite - 10, r.top() + 6, largeurDroite, r.height() - 12);
        const QString quantite = JournalStock::signe(m.type) + Formatters::quantite(m.quantite) + QLatin1Char(' ')
                                 + m.produit_unite;
        QFont gras = option.font;
        gras.setBold(true);
        p->setFont(gras);
        p->drawText(QRect(droite.left(), droite.top(), droite.width(), 18), Qt::AlignRight | Qt::AlignVCenter, quantite);
        QFont petit = option.font;
        petit.setPointSizeF(option.font.pointSizeF() * 0.85);
        p->setFont(petit);
        p->setPen(option.palette.placeholderText().color());
        // A date that cannot be read is shown as the raw stored text, so the line is not left
        // blank.
        const auto date = JournalStock::lireDate(m.created_at);
        p->drawText(QRect(droite.left(), droite.top() + 18, droite.width(), 16), Qt::AlignRight | Qt::AlignVCenter,
                    date ? Formatters::dateHeure(*date) : m.created_at);
        const QString user = m.user_nom.trimmed();
        if (!user.isEmpty())
            p->drawText(QRect(droite.left(), droite.top() + 34, droite.width(), 16), Qt::AlignRight | Qt::AlignVCenter,
                        QFontMetrics(petit).elidedText(m.user_nom, Qt::ElideRight, droite.width()));

        // Middle column.
        const int x = icone.right() + 12;
        // What remains between the icon and the right column. In a row 600 px wide starting at 0,
        // the right column starts at 439 and x is 57, which leaves 439 - 8 - 57 = 374 px; longer
        // names and details are cut with an ellipsis.
        const int largeur = droite.left() - 8 - x;
        QFont semi = option.font;
        semi.setWeight(QFont::DemiBold);
        p->setFont(semi);
        p->setPen(option.palette.text().color());
        int y = r.top() + 6;
        p->drawText(QRect(x, y, largeur, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(semi).elidedText(m.produit_nom, Qt::ElideRight, largeur));
        y += 18;
        p->setFont(petit);
        p->setPen(option.palette.placeholderText().color());
        QStringList details;
        if (!m.motif.isEmpty()) details << m.motif;
        if (!m.reference.isEmpty()) details << m.reference;
        // y moves down only when there is something to write, so without reason or reference the
        // stock line takes this place: 24 px below the top of the card instead of 40.
        if (!details.isEmpty()) {
            p->drawText(QRect(x, y, largeur, 16), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(petit).elidedText(details.join(QStringLiteral(" · ")), Qt::ElideRight, largeur));
            y += 16;
        }
        // The line is left out when neither level is above zero. An exit that empties the stock, 5
        // → 0, still shows because the level before counts too.
        if (m.stock_avant > 0 || m.stock_apres > 0)
            p->drawText(QRect(x, y, largeur, 16), Qt::AlignLeft | Qt::AlignVCenter,
                        Formatters::quantite(m.stock_avant) + QStringLiteral(" → ") + Formatters::quantite(m.stock_apres)
                            + QLatin1Char(' ') + m.produit_unite);
        p->restore();
    }
};

QString pluriel(int n, const QString& mot)
{
    // French takes the plural from two on: "0 mouvement", "1 mouvement", "2 mouvements".
    return QString::number(n) + QLatin1Char(' ') + mot + (n >= 2 ? QStringLiteral("s") : QString());
}

} // namespace

QVariant MouvementsModele::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= mouvements_.size()) return {};
    const StockMouvement& m = mouvements_.at(index.row());
    // The delegate paints from the record and does not use this text; it serves whatever reads the
    // model through its roles, such as accessibility tools.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m.produit_nom + QLatin1Char(' ') + JournalStock::signe(m.type) + Formatters::quantite(m.quantite);
    return {};
}

void MouvementsModele::setMouvements(QList<StockMouvement> mouvements)
{
    // The rows are replaced as a whole, so the view is told to forget its indexes before the list
    // changes and to read it again afterwards.
    beginResetModel();
    mouvements_ = std::move(mouvements);
    endResetModel();
}

const QList<MouvementsTab::ChipType>& MouvementsTab::chipsType()
{
    // No type means no filter. The order counts: the buttons are made in this order, and _majVue
    // pairs chips_ with this list by position.
    static const QList<ChipType> chips{{QStringLiteral("Tout"), std::nullopt},
                                       {QStringLiteral("Entrées"), QStringLiteral("entree")},
                                       {QStringLiteral("Sorties"), QStringLiteral("sortie")},
                                       {QStringLiteral("Défectueux"), QStringLiteral("defectueux")},
                                       {QStringLiteral("Inventaires"), QStringLiteral("inventaire")},
                                       {QStringLiteral("Ajustements"), QStringLiteral("ajustement")}};
    return chips;
}

int MouvementsTab::compter(const QList<StockMouvement>& mouvements, const QString& type)
{
    return int(std::count_if(mouvements.cbegin(), mouvements.cend(), [&](const StockMouvement& m) { return m.type == type; }));
}

QString MouvementsTab::libelleTotal(int n) { return pluriel(n, QStringLiteral("mouvement")); }

QStringList MouvementsTab::libellesBadges(int entrees, int sorties, int defectueux, int inventaires)
{
    // Zero counts give no entry, so a position in the result does not tell the type: 3, 0, 1, 0
    // yields "3 entrées" and "1 défectueux". _majVue depends on this order and on the same test
    // for zero.
    QStringList badges;
    if (entrees > 0) badges << pluriel(entrees, QStringLiteral("entrée"));
    if (sorties > 0) badges << pluriel(sorties, QStringLiteral("sortie"));
    // The word ends in x and is the same in the plural, so it does not go through pluriel.
    if (defectueux > 0) badges << QStringLiteral("%1 défectueux").arg(defectueux);
    if (inventaires > 0) badges << pluriel(inventaires, QStringLiteral("inventaire"));
    return badges;
}

// Only builds the widgets; no query runs here. The closing _majVue needs all of them to exist, so
// a new control it touches must be created before that call.
MouvementsTab::MouvementsTab(std::shared_ptr<StockService> service, QList<StockProduit> produits,
                             std::function<ConfigCave()> lireConfig, QWidget* parent)
    : QWidget(parent), service_(std::move(service)), lireConfig_(std::move(lireConfig)), produits_(std::move(produits))
{
    setObjectName(QStringLiteral("mouvementsTab"));
    auto* racine = new QHBoxLayout(this);
    racine->setContentsMargins(12, 12, 12, 12);
    cadre_ = new QWidget(this);
    cadre_->setMaximumWidth(860);
    // The layout follows the width given (wrapping below 700 and 500 px) rather than
    // holding the tab at the width of its widest line.
    cadre_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    racine->addWidget(cadre_);
    auto* v = new QVBoxLayout(cadre_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    // Filter line: the two days together, the product with the reset, the two PDF buttons.
    filtres_ = new QBoxLayout(QBoxLayout::LeftToRight);
    filtres_->setSpacing(8);
    auto* dates = new QHBoxLayout;
    // The days offered run from 2020 to tomorrow; an empty "Du" opens on 30 days back.
    du_ = new ChampDate(Horloge::aujourdhui(), cadre_);
    du_->setObjectName(QStringLiteral("chipDu"));
    du_->setTexteVide(QStringLiteral("Du"));
    au_ = new ChampDate(Horloge::aujourdhui(), cadre_);
    au_->setObjectName(QStringLiteral("chipAu"));
    au_->setTexteVide(QStringLiteral("Au"));
    for (ChampDate* champ : {du_, au_}) {
        champ->setCursor(Qt::PointingHandCursor);
        dates->addWidget(champ);
    }
    connect(du_, &ChampDate::jourChoisi, this, [this] { _setDebut(du_->jour()); });
    connect(au_, &ChampDate::jourChoisi, this, [this] { _setFin(au_->jour()); });
    dates->addStretch();
    filtres_->addLayout(dates);
    groupeProduit_ = new QHBoxLayout;
    produit_ = new QComboBox(cadre_);
    produit_->setObjectName(QStringLiteral("choixProduit"));
    // The width follows a fixed number of characters, so one long product name does not widen the
    // filter line.
    produit_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    produit_->setMinimumContentsLength(12);
    groupeProduit_->addWidget(produit_, 1);
    reset_ = new QToolButton(cadre_);
    reset_->setObjectName(QStringLiteral("resetFiltres"));
    reset_->setText(QStringLiteral("✕"));
    reset_->setToolTip(QStringLiteral("Effacer les filtres"));
    reset_->setStyleSheet(QStringLiteral("color: ") + roleCouleur(RoleCouleur::danger).texte.name() + QStringLiteral("; font-weight: bold;"));
    connect(reset_, &QToolButton::clicked, this, &MouvementsTab::_resetFiltres);
    groupeProduit_->addWidget(reset_);
    filtres_->addLayout(groupeProduit_, 1);
    auto* boutons = new QHBoxLayout;
    exporter_ = new QPushButton(QStringLiteral("Exporter"), cadre_);
    exporter_->setObjectName(QStringLiteral("boutonExporter"));
    imprimer_ = new QPushButton(QStringLiteral("Imprimer"), cadre_);
    imprimer_->setObjectName(QStringLiteral("boutonImprimer"));
    connect(exporter_, &QPushButton::clicked, this, &MouvementsTab::_exporterPdf);
    connect(imprimer_, &QPushButton::clicked, this, &MouvementsTab::_imprimerListe);
    boutons->addWidget(exporter_);
    boutons->addWidget(imprimer_);
    filtres_->addLayout(boutons);
    v->addLayout(filtres_);
    _remplirProduits();
    // activated comes only from a choice by the user, so refilling the list by code starts no
    // load. The first item carries no data; its invalid QVariant is read as no product filter.
    connect(produit_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = produit_->itemData(index);
        _setProduit(id.isValid() ? std::optional<int>(id.toInt()) : std::nullopt);
    });

    // Type chips, scrolling sideways.
    auto* defile = new QScrollArea(cadre_);
    defile->setFrameShape(QFrame::NoFrame);
    defile->setWidgetResizable(true);
    defile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rangee = new QWidget(defile);
    auto* h = new QHBoxLayout(rangee);
    h->setContentsMargins(0, 0, 0, 0);
    for (const ChipType& chip : chipsType()) {
        auto* b = new QToolButton(rangee);
        b->setObjectName(QStringLiteral("chipType_") + chip.type.value_or(QStringLiteral("tout")));
        b->setText(chip.libelle);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid); border-radius: 12px; padding: 3px 10px; }"
                                        "QToolButton:checked { background: %1; color: palette(highlighted-text); border-color: %1; }")
                             .arg(roleCouleur(RoleCouleur::marque).plein.name()));
        // Qt toggles a checkable button by itself on a click. _setType leads to _majVue, which
        // checks the chips again from type_, so one chip stays checked even when the active one is
        // clicked.
        connect(b, &QToolButton::clicked, this, [this, t = chip.type] { _setType(t); });
        h->addWidget(b);
        chips_ << b;
    }
    h->addStretch();
    defile->setWidget(rangee);
    // Leaves room for the horizontal scroll bar under the chips, which would otherwise cover part
    // of them when the tab is narrow.
    defile->setFixedHeight(rangee->sizeHint().height() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    v->addWidget(defile);

    // Content: progress, the failure, empty text, or the list.
    contenu_ = new QStackedWidget(cadre_);
    vueEchec_ = new EchecChargement(contenu_);
    vueEchec_->setRelance([this] { _charger(); });
    // The first page added to a stack becomes the current one, so the failure page would show
    // until _majVue picks the right one.
    contenu_->addWidget(vueEchec_);
    attente_ = new QWidget(contenu_);
    auto* va = new QVBoxLayout(attente_);
    auto* barre = new QProgressBar(attente_);
    // An empty range makes the bar a busy indicator, as the length of a query is not known.
    barre->setRange(0, 0);
    barre->setMaximumWidth(200);
    va->addStretch();
    va->addWidget(barre, 0, Qt::AlignHCenter);
    va->addStretch();
    vide_ = new QLabel(contenu_);
    vide_->setObjectName(QStringLiteral("texteVide"));
    vide_->setAlignment(Qt::AlignCenter);
    liste_ = new QListView(contenu_);
    liste_->setObjectName(QStringLiteral("listeMouvements"));
    // A view does not take ownership of its model or its delegate; giving the list as parent ties
    // both to its lifetime.
    modele_ = new MouvementsModele(liste_);
    liste_->setModel(modele_);
    liste_->setItemDelegate(new DelegueMouvement(liste_));
    liste_->setUniformItemSizes(true);
    liste_->setFrameShape(QFrame::NoFrame);
    liste_->setSelectionMode(QAbstractItemView::NoSelection);
    liste_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    contenu_->addWidget(attente_);
    contenu_->addWidget(vide_);
    contenu_->addWidget(liste_);
    v->addWidget(contenu_, 1);

    // Footer: the total at the left, the badges at the right.
    footer_ = new QWidget(cadre_);
    footer_->setObjectName(QStringLiteral("footerMouvements"));
    footerLigne_ = new QBoxLayout(QBoxLayout::LeftToRight, footer_);
    footerLigne_->setContentsMargins(4, 0, 4, 0);
    total_ = new QLabel(footer_);
    total_->setObjectName(QStringLiteral("totalMouvements"));
    footerLigne_->addWidget(total_);
    footerLigne_->addStretch();
    auto* rangBadges = new QHBoxLayout;
    // The same order as libellesBadges and the counts in _majVue, which address the badges by
    // position. Adjustments have no badge, so the badges can add up to less than the total.
    const QStringList types{QStringLiteral("entree"), QStringLiteral("sortie"), QStringLiteral("defectueux"),
                            QStringLiteral("inventaire")};
    for (int i = 0; i < 4; ++i) {
        auto* badge = new QLabel(footer_);
        badge->setObjectName(QStringLiteral("badge%1").arg(i));
        const TeinteRole& teinte = roleCouleur(roleType(types.at(i)));
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; "
                                            "font-weight: 600; }")
                                 .arg(teinte.texte.name(), teinte.pale.name()));
        rangBadges->addWidget(badge);
        badges_ << badge;
    }
    footerLigne_->addLayout(rangBadges);
    v->addWidget(footer_);

    _majVue();
}

void MouvementsTab::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    // The stock screen builds every tab it may show: the journal is read the first time the
    // tab is shown, not each time the screen opens.
    if (!chargeUneFois_) {
        // Set before the load starts, so that hiding and showing the tab during a slow query does
        // not launch a second one. It stays set after a failure too; a new try then comes from the
        // failure page or from a filter change.
        chargeUneFois_ = true;
        _charger();
    }
}

void MouvementsTab::setProduits(QList<StockProduit> produits)
{
    // Only the choice list is refreshed; the chosen product and the loaded movements stay as they
    // are.
    produits_ = std::move(produits);
    _remplirProduits();
}

void MouvementsTab::_remplirProduits()
{
    // Clearing, adding and selecting would each announce a change of index; the block keeps the
    // refill silent.
    const QSignalBlocker bloque(produit_);
    produit_->clear();
    produit_->addItem(QStringLiteral("Tous les produits"));
    const QFontMetrics fm(produit_->font());
    // Index 0 is "Tous les produits". It is still 0 after the loop in two cases, no product chosen
    // or the chosen one not found, and the test on produitId_ below tells them apart.
    int courant = 0;
    for (const StockProduit& p : produits_) {
        // Cut to the list's width; the whole name is the item's tooltip.
        produit_->addItem(fm.elidedText(p.nom, Qt::ElideRight, 320), p.id);
        produit_->setItemData(produit_->count() - 1, infobulleBrute(p.nom), Qt::ToolTipRole);
        if (produitId_ && p.id == *produitId_) courant = produit_->count() - 1;
    }
    // A chosen product no longer in the list stays applied to the loads, shown by its id.
    if (produitId_ && courant == 0) {
        produit_->addItem(QStringLiteral("Produit n° %1").arg(*produitId_), *produitId_);
        courant = produit_->count() - 1;
    }
    produit_->setCurrentIndex(courant);
}

void MouvementsTab::_charger()
{
    // Put up before the task starts, so that the progress page replaces the old content at once.
    chargement_ = true;
    _majVue();
    // If load 1 is still running when a filter starts load 2, the answer of load 1 finds 1 against
    // 2 and is dropped. The waiting state then lasts until load 2 answers.
    const quint64 generation = ++generation_;
    // The task gets copies of the filters and its own share of the service, so it reads no field
    // of the tab and the service lives at least as long as the query.
    std::shared_ptr<StockService> service = service_;
    const std::optional<QString> type = type_;
    const std::optional<QString> debut = debut_ ? std::optional<QString>(debut_->toString(QStringLiteral("yyyy-MM-dd")))
                                                : std::nullopt;
    const std::optional<QString> fin = fin_ ? std::optional<QString>(fin_->toString(QStringLiteral("yyyy-MM-dd")))
                                            : std::nullopt;
    const std::optional<int> produitId = produitId_;
    lancerTache(
        this, [service, type, debut, fin, produitId] { return service->getMouvements(type, debut, fin, produitId); },
        [this, generation](const QList<LigneSql>& lignes) {
            // Only the newest load is applied.
            if (generation != generation_) return;
            mouvements_.clear();
            echec_ = false;
            vueEchec_->setDetail(QString());
            for (const LigneSql& l : lignes) mouvements_.append(StockMouvement::fromJson(l));
            chargement_ = false;
            // Counts failures as well as successes, but not the answers dropped above. charge is
            // emitted last, when the fields and the view already show the result.
            ++chargementsAppliques_;
            _majVue();
            Q_EMIT charge();
        },
        [this, generation](const QString& message) {
            if (generation != generation_) return;
            // The rows of the previous load are dropped, so nothing older can be printed or
            // exported after a failure: an empty list also disables both PDF buttons.
            mouvements_.clear();
            echec_ = true;
            vueEchec_->setDetail(message);
            chargement_ = false;
            ++chargementsAppliques_;
            _majVue();
            Q_EMIT charge();
        });
}

void MouvementsTab::_setType(const std::optional<QString>& type)
{
    // Clicking the active type again clears it: "entree" twice ends with no type filter. The
    // "Tout" chip carries no type and clears it directly.
    type_ = (type && type_ == type) ? std::nullopt : type;
    _charger();
}

void MouvementsTab::_setDebut(std::optional<QDate> jour)
{
    debut_ = jour;
    _charger();
}

void MouvementsTab::_setFin(std::optional<QDate> jour)
{
    fin_ = jour;
    _charger();
}

void MouvementsTab::_setProduit(std::optional<int> produitId)
{
    produitId_ = produitId;
    _charger();
}

void MouvementsTab::_pickDate(bool debut) { (debut ? du_ : au_)->ouvrirCalendrier(); }

void MouvementsTab::_resetFiltres()
{
    debut_.reset();
    fin_.reset();
    produitId_.reset();
    type_.reset();
    // Must come after produitId_ is cleared: the list then goes back to its first item and loses
    // the entry that stood for a product no longer listed.
    _remplirProduits();
    _charger();
}

// The type is not counted here, as the "Tout" chip already clears it; a click on the reset clears
// it along with the rest.
bool MouvementsTab::resetVisible() const { return debut_ || fin_ || produitId_; }

bool MouvementsTab::boutonsPdfActifs() const { return exporter_->isEnabled() && imprimer_->isEnabled(); }

QString MouvementsTab::texteVide() const { return contenu_->currentWidget() == vide_ ? vide_->text() : QString(); }

QStringList MouvementsTab::texteFooter() const
{
    // isHidden looks at the widget's own flag and not at its parents, so the answer also holds
    // while the tab itself is not on screen.
    if (footer_->isHidden()) return {};
    QStringList textes{total_->text()};
    for (QLabel* b : badges_)
        if (!b->isHidden()) textes << b->text();
    return textes;
}

bool MouvementsTab::filtresSurUneLigne() const { return filtres_->direction() == QBoxLayout::LeftToRight; }

bool MouvementsTab::footerSurUneLigne() const { return footerLigne_->direction() == QBoxLayout::LeftToRight; }

void MouvementsTab::_majVue()
{
    const QDate aujourdhui = Horloge::aujourdhui();
    for (ChampDate* champ : {du_, au_}) {
        const std::optional<QDate>& jour = champ == du_ ? debut_ : fin_;
        // Today is read again at each update, so the range and the opening days follow a tab left
        // open past midnight.
        champ->setPlage(ChampDate::premierJourSelecteur(), aujourdhui.addDays(1));
        champ->setJourInitial(champ == du_ ? aujourdhui.addDays(-30) : aujourdhui);
        champ->setJour(jour);
        champ->setStyleSheet(jour ? (QStringLiteral("QDateEdit { font-weight: 600; color: ") + roleCouleur(RoleCouleur::information).texte.name() + QStringLiteral("; }")) : QString());
    }
    reset_->setVisible(resetVisible());
    // Two empty optionals compare equal, so "Tout" is checked exactly when no type filter is set.
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(chipsType()[i].type == type_);

    const bool vide = mouvements_.isEmpty();
    exporter_->setEnabled(!vide);
    imprimer_->setEnabled(!vide);
    // The order of the cases matters. Loading comes first so that a retry replaces the failure
    // page with the progress bar, and failure comes before the empty text because a failed load
    // leaves the list empty too.
    if (chargement_) {
        contenu_->setCurrentWidget(attente_);
    } else if (echec_) {
        contenu_->setCurrentWidget(vueEchec_);
    } else if (vide) {
        vide_->setText(QStringLiteral("Aucun mouvement"));
        contenu_->setCurrentWidget(vide_);
    } else {
        // The model is filled only when the list is about to be shown; in the other states it
        // keeps its former rows behind another page.
        modele_->setMouvements(mouvements_);
        contenu_->setCurrentWidget(liste_);
    }
    footer_->setVisible(!chargement_ && !vide);
    total_->setText(libelleTotal(int(mouvements_.size())));
    const QList<int> nombres{_nbEntrees(), _nbSorties(), _nbDefectueux(), _nbInventaires()};
    const QStringList textes = libellesBadges(nombres[0], nombres[1], nombres[2], nombres[3]);
    // The texts exist only for counts above zero, so they need an index of their own. With 3, 0,
    // 1, 0, badge 0 takes text 0, badge 1 is hidden and badge 2 takes text 1.
    int t = 0;
    for (int i = 0; i < 4; ++i) {
        badges_[i]->setVisible(nombres[i] > 0);
        if (nombres[i] > 0) badges_[i]->setText(textes[t++]);
    }
}

void MouvementsTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    _majDisposition();
}

void MouvementsTab::_majDisposition()
{
    // Capped at the maximum width of cadre_. The two limits are separate: at 699 px the filters
    // are stacked while the footer is still on one line, and below 500 px both are stacked.
    const int largeur = std::min(width(), 860);
    const bool large = largeur >= 700;
    filtres_->setDirection(large ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (large) {
        // setFixedWidth in the narrow layout sets both the minimum and the maximum, so both have
        // to be released here or the list would stay at 200 px.
        produit_->setMinimumWidth(0);
        produit_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        produit_->setFixedWidth(200);
    }
    groupeProduit_->setStretch(0, large ? 1 : 0);
    // The group holds the product list and the reset button; when narrow, a third item, a stretch,
    // pushes them to the left. Testing the count keeps repeated resizes from piling up stretches,
    // and takeAt hands the item over, hence the delete.
    if (!large && groupeProduit_->count() == 2) groupeProduit_->addStretch();
    else if (large && groupeProduit_->count() == 3) delete groupeProduit_->takeAt(2);
    footerLigne_->setDirection(largeur >= 500 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Has to follow setDirection, as the height needed depends on whether the total and the badges
    // are side by side or stacked.
    footer_->setFixedHeight(footerLigne_->sizeHint().height());
    cadre_->layout()->invalidate();
}

MouvementsPdfArgs MouvementsTab::_buildPdfArgs(const ConfigCave& config) const
{
    MouvementsPdfArgs a;
    a.config = config;
    a.mouvements = mouvements_;
    QStringList parties;
    // The period has three wordings, for both days, for the end alone and for the start alone;
    // with no day set it is left out. The parts are joined with " | ", for example "Depuis le ...
    // | Type : Sorties".
    if (debut_ && fin_)
        parties << QStringLiteral("Du ") + Formatters::date(*debut_) + QStringLiteral(" au ") + Formatters::date(*fin_);
    else if (fin_) parties << QStringLiteral("Jusqu'au ") + Formatters::date(*fin_);
    else if (debut_) parties << QStringLiteral("Depuis le ") + Formatters::date(*debut_);
    if (produitId_) {
        // The number stays when the product is no longer in the list, so the document still says
        // which filter was applied.
        QString nom = QStringLiteral("n° %1").arg(*produitId_);
        for (const StockProduit& p : produits_)
            if (p.id == *produitId_) nom = p.nom;
        parties << QStringLiteral("Produit : ") + nom;
    }
    if (type_)
        for (const ChipType& chip : chipsType())
            if (chip.type == type_) parties << QStringLiteral("Type : ") + chip.libelle;
    a.filtres = parties.isEmpty() ? QStringLiteral("Tous les mouvements") : parties.join(QStringLiteral(" | "));
    // With a type filter the rows share one type, which the filter text already names.
    a.afficherType = !type_.has_value();
    a.nbEntrees = _nbEntrees();
    a.nbSorties = _nbSorties();
    a.nbDefectueux = _nbDefectueux();
    a.nbInventaires = _nbInventaires();
    return a;
}

void MouvementsTab::_imprimerListe()
{
    if (mouvements_.isEmpty()) return;
    ImpressionListe impression;
    impression.titreChoix = QStringLiteral("Imprimer les mouvements");
    impression.contenuChoix = QStringLiteral("Choisissez une action :");
    impression.prefixe = QStringLiteral("mouvements_stock");
    impression.titreApercu = QStringLiteral("Mouvements de stock");
    // A missing start is passed on as a null date, while a missing end becomes today.
    impression.du = debut_.value_or(QDate());
    impression.au = fin_.value_or(Horloge::aujourdhui());
    impression.paysage = true;
    impression.tailleApercu = QSize(900, 650);
    impression.lireConfig = lireConfig_;
    // The bundle is copied now: a later filter or load does not reach the build.
    MouvementsPdfArgs args = _buildPdfArgs(ConfigCave::vide());
    // The lambda is mutable because it writes the settings it receives into its own copy of the
    // arguments. The fonts and the page format are not used by this document.
    impression.document = [args](const ConfigCave& config, const MiseEnPage::Polices&, const MiseEnPage::FormatPage&,
                                 bool) mutable {
        args.config = config;
        return genererMouvementsPdfBytes(args);
    };
    imprimerListe(this, std::move(impression));
}

void MouvementsTab::_exporterPdf()
{
    if (mouvements_.isEmpty()) return;
    // The settings are empty for now; the task below reads the real ones once a file has been
    // chosen.
    MouvementsPdfArgs args = _buildPdfArgs(ConfigCave::vide());
    QPointer<MouvementsTab> moi(this);
    auto lireConfig = lireConfig_;
    // The callback owns its copy of the rows and filters, so a load that ends while the file
    // dialog is open does not change what is written.
    choisirFichierPdf(this, QStringLiteral("mouvements_stock_"), [moi, args, lireConfig](const QString& chemin) mutable {
        // Settings, document and file off the GUI thread, no waiting dialog.
        lancerTache(
            moi.data(),
            [args, lireConfig, chemin]() mutable {
                // Goes first so that a reader that is missing or throws leaves the empty settings,
                // and the export goes on.
                args.config = ConfigCave::vide();
                if (lireConfig) {
                    try {
                        args.config = lireConfig();
                    } catch (...) {
                    }
                }
                // A write that fails comes back as false and is announced with the path; an
                // exception from the build goes to the last callback instead.
                return ecrireFichierPdf(chemin, genererMouvementsPdfBytes(args));
            },
            [moi, chemin](bool ecrit) { annoncerPdfEnregistre(moi, chemin, ecrit); },
            [moi](const QString&) {
                SnackBar::afficher(moi, QStringLiteral("Impossible de générer le PDF."), SnackBar::Type::erreur);
            });
    });
}
