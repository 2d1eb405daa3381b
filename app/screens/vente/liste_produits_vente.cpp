/*
 * Shows the sale's products in a table fed by a model, under a search field, with a label or a
 * failure page taking the table's place. Typed text goes to the model through setRecherche(); the
 * model's reset then comes back to refresh the column widths and to choose between table and empty
 * label. A private delegate draws the cells from the model's roles, so colours, marks and greying
 * are decided in the model and only placed here. A click returns through the produitChoisi
 * callback, with the product index read from the model rather than the row number.
 */
#include "screens/vente/liste_produits_vente.h"

#include "screens/vente/couleurs_vente.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/shared/echec_chargement.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using M = ModeleProduitsVente;

// Paints a product row from the model's roles: the expiry dot before the name, the stock
// figure in its colour followed by the reserve mark, and the whole row faded when greyed.
class DelegueProduits : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The save and restore pair encloses every branch, so the opacity, pen, brush and antialiasing
    // set for one cell cannot leak into the next. This is also why peindreStock() may return early
    // without undoing its painter settings.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        if (index.data(M::roleGrise).toBool()) p->setOpacity(0.4);
        const QVariant fond = index.data(Qt::BackgroundRole);
        // The shading uses option.rect, the full cell, before the name's rectangle is narrowed for
        // the dot; otherwise the strip under the dot would stay unshaded.
        if (fond.canConvert<QColor>()) p->fillRect(option.rect, fond.value<QColor>());

        QStyleOptionViewItem opt = option;
        // Filled here because peindreStock() needs the cell's font from it; the base paint() fills
        // its own copy again but leaves the rectangle and elide mode set below as they are.
        initStyleOption(&opt, index);
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        if (index.column() == M::colonneNom) {
            const QColor point = index.data(M::roleCouleurPeremption).value<QColor>();
            if (point.isValid()) {
                // The dot covers 8 pixels from 6 to 14 past the left edge, and the text area then
                // starts at 16, which leaves a gap of 2.
                const QRect r(opt.rect.left() + 6, opt.rect.center().y() - 4, 8, 8);
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(Qt::NoPen);
                p->setBrush(point);
                p->drawEllipse(r);
                opt.rect.adjust(16, 0, 0, 0);
            }
            opt.textElideMode = Qt::ElideRight;
            QStyledItemDelegate::paint(p, opt, index);
        } else if (index.column() == M::colonneStock) {
            peindreStock(p, opt, index);
        } else {
            QStyledItemDelegate::paint(p, opt, index);
        }
        p->restore();
    }

protected:
    // The row's shading is filled once by paint(), over the whole cell.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base paint() calls this override again, so clearing the brush here is what keeps it
        // from shading the cell twice. On a greyed row a second coat at 0.4 opacity would add up
        // to 0.64 and look darker.
        option->backgroundBrush = Qt::NoBrush;
    }

private:
    // Centres the figure and its mark as one group, then draws them from left to right. With a
    // figure 14 pixels wide and a dot, the group is 14 + 10 = 24 wide: the figure starts 12 left
    // of the centre, x moves on by 15, and the dot begins 4 right of the centre.
    static void peindreStock(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index)
    {
        const QString a = index.data(M::roleStock).toString();
        const QString b = index.data(M::roleReserve).toString();
        const QString mode = index.data(M::roleModeReserve).toString();
        QFont police = opt.font;
        const QFontMetrics fa(police);
        QFont policeMarque = police;
        policeMarque.setBold(true);
        policeMarque.setPointSize(mode == QStringLiteral("point") ? police.pointSize() : 17);
        const QFontMetrics fb(policeMarque);
        // No mark takes no room, so the figure alone is centred. The dot counts as 10 pixels, its
        // 8 plus one on either side; a text mark is measured in its own bold font, not in the
        // figure's.
        const int largeurMarque = b.isEmpty() ? 0 : mode == QStringLiteral("point") ? 10 : fb.horizontalAdvance(b) + 1;
        const int largeur = fa.horizontalAdvance(a) + largeurMarque;
        int x = opt.rect.center().x() - largeur / 2;
        p->setFont(police);
        p->setPen(index.data(M::roleCouleurStock).value<QColor>());
        p->drawText(QRect(x, opt.rect.top(), fa.horizontalAdvance(a) + 1, opt.rect.height()), Qt::AlignVCenter, a);
        x += fa.horizontalAdvance(a) + 1;
        if (b.isEmpty()) return;
        if (mode == QStringLiteral("point")) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(CouleursVente::orangeFonce());
            p->drawEllipse(QRect(x + 1, opt.rect.center().y() - 4, 8, 8));
            return;
        }
        p->setFont(policeMarque);
        p->setPen(CouleursVente::orangeFonce());
        p->drawText(QRect(x, opt.rect.top(), largeurMarque + 2, opt.rect.height()), Qt::AlignVCenter, b);
    }
};

} // namespace

// The model is held by reference and not owned, so it must outlive this widget.
ListeProduitsVente::ListeProduitsVente(ModeleProduitsVente& modele, Options options, QWidget* parent)
    : QWidget(parent), modele_(modele), options_(std::move(options))
{
    setObjectName(QStringLiteral("listeProduits"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(8, 8, 8, 0);
    colonne->setSpacing(6);

    recherche_ = new QLineEdit(this);
    recherche_->setObjectName(QStringLiteral("rechercheProduit"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher par nom…"));
    recherche_->setClearButtonEnabled(true);
    recherche_->installEventFilter(this);
    colonne->addWidget(recherche_);

    pile_ = new QStackedWidget(this);
    vue_ = new QTableView(pile_);
    vue_->setObjectName(QStringLiteral("vueProduits"));
    vue_->setModel(&modele_);
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    vue_->setItemDelegate(new DelegueProduits(vue_));
    vue_->setSelectionMode(QAbstractItemView::NoSelection);
    vue_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A tap on a row leaves the keyboard focus where it was, for instance in the search field.
    vue_->setFocusPolicy(Qt::NoFocus);
    vue_->setShowGrid(false);
    vue_->setWordWrap(false);
    vue_->setFrameShape(QFrame::NoFrame);
    vue_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vue_->verticalHeader()->hide();
    vue_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vue_->verticalHeader()->setDefaultSectionSize(40);
    QHeaderView* tete = vue_->horizontalHeader();
    tete->setSectionResizeMode(QHeaderView::Fixed);
    // Must follow setModel(), since a single section can be given a mode only once the header has
    // it. The name column takes the width the fixed columns leave.
    tete->setSectionResizeMode(M::colonneNom, QHeaderView::Stretch);
    tete->setHighlightSections(false);
    vide_ = new QLabel(QStringLiteral("Aucun produit"), pile_);
    vide_->setObjectName(QStringLiteral("aucunProduit"));
    vide_->setTextFormat(Qt::PlainText);
    vide_->setAlignment(Qt::AlignCenter);
    QFont italique = vide_->font();
    italique.setItalic(true);
    vide_->setFont(italique);
    pile_->addWidget(vue_);
    pile_->addWidget(vide_);
    echec_ = EchecChargement::sur(pile_, {});
    echec_->setObjectName(QStringLiteral("echecProduits"));
    colonne->addWidget(pile_, 1);

    connect(recherche_, &QLineEdit::textChanged, this, [this](const QString& texte) { modele_.setRecherche(texte); });
    // Only a full reset refreshes the empty state and the columns; rows inserted or removed singly
    // would not reach this handler.
    connect(&modele_, &QAbstractItemModel::modelReset, this, [this] {
        majVide();
        majColonnes();
    });
    connect(vue_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // Greyed rows are still clickable for the view, so they are turned away here. The callback
        // is optional, and calling an empty std::function would throw.
        if (!index.isValid() || index.data(M::roleGrise).toBool()) return;
        if (options_.produitChoisi) options_.produitChoisi(index.data(M::roleIndexProduit).toInt());
    });
    // The model may have been filled before the connections above existed, so its present state is
    // applied once by hand.
    majColonnes();
    majVide();
}

void ListeProduitsVente::majColonnes()
{
    // The stock column gives up 5 pixels, from 60 to 55, when the separate reserve column of 45 is
    // shown.
    const bool colonneReserve = modele_.colonneReserveActive();
    vue_->setColumnWidth(M::colonnePrix, 80);
    vue_->setColumnWidth(M::colonneStock, colonneReserve ? 55 : 60);
    vue_->setColumnWidth(M::colonneReserve, 45);
    vue_->setColumnHidden(M::colonneReserve, !colonneReserve);
}

void ListeProduitsVente::setErreurChargement(const QString& message, std::function<void()> relance)
{
    // The retry action is in place before the failure is shown. An empty message hides the
    // failure, and the table or empty label is chosen again in both cases.
    echec_->setRelance(std::move(relance));
    if (message.isEmpty()) echec_->cacher();
    else echec_->montrer(message);
    majVide();
}

void ListeProduitsVente::majVide()
{
    pile_->setCurrentWidget(modele_.rowCount() == 0 ? static_cast<QWidget*>(vide_) : vue_);
}

bool ListeProduitsVente::eventFilter(QObject* objet, QEvent* evenement)
{
    // Each tap into the search starts a new search.
    if (objet == recherche_ && evenement->type() == QEvent::MouseButtonPress && !recherche_->text().isEmpty())
        recherche_->clear();
    // The press is passed on after the clearing, so the field still gets its focus and caret.
    // Clearing emits textChanged, which also resets the model's search.
    return QWidget::eventFilter(objet, evenement);
}
