/*
 * Presents closed stock counts in bottom sheets and turns them into PDF reports. The two models
 * keep their own copy of the count data and translate a line into text, colours and alignment,
 * while the delegates paint the layouts that a plain cell can't hold. The sheet functions build
 * the header, plug in model and delegate, then open the sheet. Both PDF entry points go through
 * one helper that reads the settings and builds the bytes in a background task, then passes them
 * to the save dialog. A line without `stock_reel` was not counted: it shows a dash and a neutral
 * colour instead of a gap.
 */
#include "screens/stock/onglets/feuilles_inventaire.h"

#include "core/utils/formatters.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/feuille_bas.h"

#include "core/utils/erreur.h"
#include "core/utils/tache.h"
#include "documents/inventaire_rapport_pdf.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/onglets/cartes_inventaire.h"
#include "services/peripheriques/transports_impression.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace T = TextesInventaire;

namespace {

// The two places of a combined count: the shop in the information role, the storeroom in the accent.
QColor bleu() { return roleCouleur(RoleCouleur::information).texte; }
QColor violet() { return roleCouleur(RoleCouleur::accent).texte; }
// Stands in wherever a value can't be computed: no counted quantity or, for the amount, no
// purchase price.
const QString tiret = QStringLiteral("—");

// Read from the application palette on every call, so a palette change shows at the next paint.
QColor secondaire() { return QApplication::palette().color(QPalette::PlaceholderText); }

// The label has no parent here; the layout it is added to gives it one. The size is relative to
// the label's own font: 10 pt becomes 11.5 pt.
QLabel* titreFeuille(const QString& texte)
{
    auto* l = new QLabel(texte);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    l->setFont(f);
    return l;
}

// The name, and the purchase price in small secondary text under it when there is one.
class DelegueProduit : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only a product cell with a price is painted by hand; the other cells keep the standard
    // drawing.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString prix = index.data(ModeleDetailInventaire::PrixRole).toString();
        if (index.column() != ModeleDetailInventaire::Produit || prix.isEmpty()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The cell's own background and divider, then the name over its price.
        QStyleOptionViewItem cellule(option);
        initStyleOption(&cellule, index);
        // With the text cleared, the style draws only the cell's background and border. Left in
        // place, the name would be drawn twice, once centred and once above the price.
        cellule.text.clear();
        QStyle* style = cellule.widget ? cellule.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cellule, p, cellule.widget);
        // The remaining height is split 3/5 and 2/5 in integers: a 40 px row leaves 36 px, so 21
        // px for the name and 14 px for the price.
        const QRect r = option.rect.adjusted(4, 2, -4, -2);
        // The painter is shared with the other cells, so the pen and font changes below must be
        // undone before returning.
        p->save();
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(QRect(r.left(), r.top(), r.width(), r.height() * 3 / 5), Qt::AlignLeft | Qt::AlignBottom,
                    option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        QFont petit = option.font;
        petit.setPointSizeF(petit.pointSizeF() * 0.8);
        p->setFont(petit);
        p->setPen(secondaire());
        p->drawText(QRect(r.left(), r.top() + r.height() * 3 / 5, r.width(), r.height() * 2 / 5),
                    Qt::AlignLeft | Qt::AlignTop, prix);
        p->restore();
    }
};

// One block of the combined sheet: the product, then its shop and warehouse rows.
class DeleguePaire : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height must match the rows placed in paint(). With a 16 px font, h is 18 there and the
    // last row ends at 4 + 3 * 18 + 4 = 62; 3 * 16 + 18 = 66 leaves the same 4 px margin below.
    // Changing a row offset in paint() means changing the 18 here.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(200, option.fontMetrics.height() * 3 + 18);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect.adjusted(8, 4, -8, -4);
        const int h = option.fontMetrics.height() + 2;
        p->save();
        QFont gras = option.font;
        gras.setWeight(QFont::DemiBold);
        p->setFont(gras);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(QRect(r.left(), r.top(), r.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        // Draws one side's row at height `y`: coloured square, label, system stock, counted stock,
        // then the gap at the right. The four ints are model roles, so the same code serves the
        // shop and the warehouse.
        const auto cote = [&](int y, const QString& libelle, const QColor& couleur, int sys, int compte, int ecart, int coul) {
            p->setFont(gras);
            p->setPen(couleur);
            p->setBrush(couleur);
            p->drawRoundedRect(QRectF(r.left(), y + h / 2.0 - 4, 8, 8), 2, 2);
            p->drawText(QRect(r.left() + 12, y, 62, h), Qt::AlignLeft | Qt::AlignVCenter, libelle);
            p->setFont(option.font);
            p->setPen(option.palette.color(QPalette::Text));
            // 74 px go to the square and label (12 + 62) and 50 px to the gap; the two quantities
            // share the rest. For a width of 324, 200 px remain: the system text starts at 74 and
            // the counted text at 174.
            const int reste = r.width() - 74 - 50;
            p->drawText(QRect(r.left() + 74, y, reste / 2, h), Qt::AlignLeft | Qt::AlignVCenter, index.data(sys).toString());
            p->drawText(QRect(r.left() + 74 + reste / 2, y, reste / 2, h), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data(compte).toString());
            p->setFont(gras);
            // The model has already chosen the colour, so the delegate needs no knowledge of the
            // sign of the gap.
            p->setPen(index.data(coul).value<QColor>());
            p->drawText(QRect(r.right() - 50, y, 50, h), Qt::AlignRight | Qt::AlignVCenter, index.data(ecart).toString());
        };
        cote(r.top() + h + 2, QStringLiteral("Boutique"), bleu(), ModeleDetailCombine::SystemeBRole,
             ModeleDetailCombine::CompteBRole, ModeleDetailCombine::EcartBRole, ModeleDetailCombine::CouleurBRole);
        cote(r.top() + 2 * h + 4, QStringLiteral("Magasin"), violet(), ModeleDetailCombine::SystemeMRole,
             ModeleDetailCombine::CompteMRole, ModeleDetailCombine::EcartMRole, ModeleDetailCombine::CouleurMRole);
        // The divider uses the item's full rectangle, not the reduced one, so it runs from edge to
        // edge between blocks.
        p->setPen(AppTheme::alpha(AppTheme::courant().ombre, 30));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
};

QString texteCompte(const StockInventaireLigne& l) { return l.stock_reel ? Formatters::quantiteDeuxDecimales(*l.stock_reel) : tiret; }
// Counted minus system: 10 counted against 12 in the system is a gap of -2, a shortage.
QString texteEcart(const StockInventaireLigne& l)
{
    return l.stock_reel ? T::quantiteSignee(*l.stock_reel - l.stock_theorique) : tiret;
}

// The report's bytes from the settings read on the worker, then the save dialog.
void exporter(QWidget* contexte, const QString& nomFichier, std::function<ConfigCave()> lireConfig,
              std::function<QByteArray(const ConfigCave&)> construire)
{
    // Shared by the two ways to fail: building the report and saving it.
    const auto echec = [](QWidget* w) {
        SnackBar::afficher(w, QStringLiteral("Erreur lors de la génération du PDF"), SnackBar::Type::erreur, 4000);
    };
    // The first function runs on the worker, so it captures copies and touches no widget; the two
    // callbacks after it deal with the widgets.
    lancerTache(
        contexte,
        [lireConfig, construire, nomFichier] {
            // Unreadable settings don't stop the export: when the reader is absent or throws, the
            // report is built with this empty configuration.
            ConfigCave config = ConfigCave::vide();
            if (lireConfig) {
                try {
                    config = lireConfig();
                } catch (...) {
                }
            }
            const QByteArray octets = construire(config);
            // An empty result is turned into an exception so that it ends in the failure callback,
            // rather than offering an empty file to be saved.
            if (octets.isEmpty() || nomFichier.isEmpty()) throw Erreur(QStringLiteral("Erreur lors de la génération du PDF"));
            return octets;
        },
        [contexte, nomFichier, echec](const QByteArray& octets) {
            // The save dialog answers later, when the widget may already be destroyed; the guarded
            // pointer then reads as null and the message is skipped.
            QPointer<QWidget> garde(contexte);
            dialoguesDocument()->enregistrer(contexte, octets, nomFichier, [garde, echec](std::optional<QString> erreur) {
                if (erreur && garde) echec(garde);
            });
        },
        [contexte, echec](const QString&) { echec(contexte); });
}

} // namespace

// --- models ---------------------------------------------------------------------------------

ModeleDetailInventaire::ModeleDetailInventaire(const StockInventaire& inventaire, QObject* parent)
    : QAbstractTableModel(parent), inventaire_(inventaire)
{
}

// A table has no child rows, hence 0 under a valid parent.
int ModeleDetailInventaire::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(inventaire_.lignes.size());
}

int ModeleDetailInventaire::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : NbColonnes; }

// Serves the view through the standard roles and DelegueProduit through PrixRole. An invalid index
// or a row past the end gives an empty variant.
QVariant ModeleDetailInventaire::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= inventaire_.lignes.size()) return {};
    const StockInventaireLigne& l = inventaire_.lignes.at(index.row());
    // A price of zero or less counts as no price: the product cell loses its second line and the
    // amount becomes a dash.
    const bool prix = l.prix_achat_moyen > 0;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Produit:
            return l.produit_nom;
        case Systeme:
            return Formatters::quantiteDeuxDecimales(l.stock_theorique);
        case Compte:
            return texteCompte(l);
        case Ecart:
            return texteEcart(l);
        case Montant:
            // The amount needs both a counted quantity and a price; either one missing gives the
            // dash.
            return l.stock_reel && prix ? T::montantSigne(l.valeurEcart()) : tiret;
        }
        return {};
    // Answered whatever the column is; the delegate itself restricts the price to the product
    // column.
    case PrixRole:
        return prix ? Formatters::avecDevise(T::montant(l.prix_achat_moyen)) + QStringLiteral("/u") : QString();
    case Qt::ForegroundRole:
        if (index.column() == Systeme) return secondaire();
        // An empty variant leaves the view's normal text colour in place for a counted quantity.
        if (index.column() == Compte) return l.stock_reel ? QVariant() : QVariant(secondaire());
        if (index.column() == Ecart || index.column() == Montant) return feuilles_inventaire::couleurEcart(l, secondaire());
        return {};
    case Qt::FontRole:
        // Relies on the order of the Colonne enum: Compte, Ecart and Montant come last and turn
        // semi-bold once the line is counted. Moving a column in the enum changes which ones are
        // emphasised.
        if (index.column() >= Compte && l.stock_reel) {
            // Only the weight is set on this font; its other attributes are resolved from the
            // view's font.
            QFont f;
            f.setWeight(QFont::DemiBold);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Produit) return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (index.column() == Montant) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    }
    return {};
}

// The header alignments repeat those of the cells in data(), so the two must be changed together.
QVariant ModeleDetailInventaire::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole)
        return section == Produit ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                  : (section == Montant ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignCenter));
    if (role != Qt::DisplayRole) return {};
    // "Montant écart" takes two lines in its 80 px column.
    static const QStringList titres = {QStringLiteral("Produit"), QStringLiteral("Sys."), QStringLiteral("Compté"),
                                       QStringLiteral("Écart"), QStringLiteral("Montant\nécart")};
    // The titles are indexed by column number and must stay in the order of the enum; value()
    // gives an empty string for a section out of range.
    return titres.value(section);
}

// The two counts are merged once, here, so the rows stay fixed for the life of the model.
ModeleDetailCombine::ModeleDetailCombine(const StockInventaire& boutique, const StockInventaire& magasin, QObject* parent)
    : QAbstractListModel(parent), paires_(fusionnerLignes(boutique, magasin))
{
}

int ModeleDetailCombine::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(paires_.size()); }

QVariant ModeleDetailCombine::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= paires_.size()) return {};
    const PaireLignesInventaire& p = paires_.at(index.row());
    // The side is picked by comparing role numbers: the four shop roles come before SystemeMRole
    // and the four warehouse roles start at it. CompteMRole is above SystemeMRole and so reads
    // `p.m`, while CompteBRole and the display role are below it and read `p.b`. A new role must
    // respect this split.
    const StockInventaireLigne& l = role >= SystemeMRole ? p.m : p.b;
    switch (role) {
    case Qt::DisplayRole:
        return p.b.produit_nom;
    case SystemeBRole:
    case SystemeMRole:
        return QStringLiteral("Sys. ") + Formatters::quantiteDeuxDecimales(l.stock_theorique);
    case CompteBRole:
    case CompteMRole:
        return QStringLiteral("Compté ") + texteCompte(l);
    case EcartBRole:
    case EcartMRole:
        return texteEcart(l);
    case CouleurBRole:
    case CouleurMRole:
        return feuilles_inventaire::couleurEcart(l, secondaire());
    }
    return {};
}

// --- sheets ---------------------------------------------------------------------------------

namespace feuilles_inventaire {

// The sign of counted minus system decides: 15 against 12 gives +3 and the attention colour, 12
// against 12 the success colour, 10 against 12 gives -2 and the danger colour. The caller supplies
// the colour for an uncounted line.
QColor couleurEcart(const StockInventaireLigne& ligne, const QColor& secondaire)
{
    if (!ligne.stock_reel) return secondaire;
    const double e = *ligne.stock_reel - ligne.stock_theorique;
    return roleCouleur(e > 0 ? RoleCouleur::attention : (e == 0 ? RoleCouleur::succes : RoleCouleur::danger)).texte;
}

// Shows one card per closed count in the order received, or a centred message when the list is
// empty.
FeuilleBas* voirHistorique(QWidget* contexte, const QList<EntreeInventaire>& clotures, const ActionsInventaire& actions)
{
    auto* feuille = new FeuilleBas(contexte, 0.85, 0.4, 0.95);
    feuille->setObjectName(QStringLiteral("feuilleHistorique"));
    feuille->entete()->addWidget(titreFeuille(QStringLiteral("Historique des inventaires")), 1);
    feuille->entete()->addWidget(new QLabel(QString::number(clotures.size())));
    if (clotures.isEmpty()) {
        auto* vide = new QLabel(QStringLiteral("Aucun inventaire clôturé"));
        vide->setAlignment(Qt::AlignCenter);
        feuille->contenu()->addWidget(vide, 1);
    } else {
        auto* zone = new QScrollArea;
        // Lets the list follow the width of the scroll area instead of keeping its own size.
        zone->setWidgetResizable(true);
        zone->setFrameShape(QFrame::NoFrame);
        auto* liste = new QWidget;
        auto* pile = new QVBoxLayout(liste);
        pile->setSpacing(6);
        for (const EntreeInventaire& e : clotures) pile->addWidget(new CarteInventaire(e, actions));
        // The stretch takes up the spare height, which keeps a few cards together at the top.
        pile->addStretch();
        zone->setWidget(liste);
        feuille->contenu()->addWidget(zone, 1);
    }
    feuille->ouvrir();
    return feuille;
}

FeuilleBas* voirDetail(QWidget* contexte, const StockInventaire& inventaire)
{
    auto* feuille = new FeuilleBas(contexte, 0.75, 0.4, 0.95);
    feuille->setObjectName(QStringLiteral("feuilleDetail"));
    auto* titres = new QVBoxLayout;
    titres->addWidget(titreFeuille(QStringLiteral("Inventaire N°%1 — %2").arg(inventaire.id).arg(T::origine(inventaire))));
    titres->addWidget(new QLabel(QStringLiteral("Clôturé le ") + T::date(inventaire.cloture_at.value_or(QString()))));
    feuille->entete()->addLayout(titres, 1);
    feuille->entete()->addWidget(new QLabel(QStringLiteral("%1 article(s)").arg(inventaire.lignes.size())));
    auto* vue = new QTableView;
    vue->setObjectName(QStringLiteral("tableDetail"));
    // setModel() and setItemDelegate() don't take ownership, so the view is given as parent and
    // both objects go with it.
    vue->setModel(new ModeleDetailInventaire(inventaire, vue));
    vue->setItemDelegate(new DelegueProduit(vue));
    vue->setSelectionMode(QAbstractItemView::NoSelection);
    vue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vue->setShowGrid(false);
    vue->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vue->verticalHeader()->hide();
    // The fixed height spares the view from measuring rows and gives DelegueProduit the room for
    // its two text lines.
    vue->verticalHeader()->setDefaultSectionSize(40);
    vue->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The line and header tints are derived from the theme's text colour when the sheet is built,
    // and then stay in the style sheet.
    const QColor trait = AppTheme::courant().texte;
    vue->setStyleSheet(QStringLiteral("QTableView::item { border-bottom: 1px solid %1; }"
                                      "QHeaderView::section { font-weight: bold; background: %2; border: none;"
                                      " border-bottom: 1px solid %3; padding: 4px 2px; }")
                           .arg(AppTheme::rgba(trait, 0.08), AppTheme::rgba(trait, 0.06), AppTheme::rgba(trait, 0.2)));
    QHeaderView* h = vue->horizontalHeader();
    QFont police = h->font(); // a little smaller, so that "Compté" fits its 55 px in bold
    police.setPointSizeF(police.pointSizeF() * 0.9);
    h->setFont(police);
    h->setSectionResizeMode(ModeleDetailInventaire::Produit, QHeaderView::Stretch);
    // Indexed by column; the first entry is unused because the product column stretches and the
    // loop starts at 1. The fixed columns take 55 + 55 + 50 + 80 = 240 px, so a 600 px viewport
    // leaves 360 px for the name.
    const int largeurs[] = {0, 55, 55, 50, 80};
    for (int c = 1; c < ModeleDetailInventaire::NbColonnes; ++c) {
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        h->resizeSection(c, largeurs[c]);
    }
    feuille->contenu()->addWidget(vue, 1);
    feuille->ouvrir();
    return feuille;
}

// The number and the closing date in the header are taken from the shop count and stand for the
// pair.
FeuilleBas* voirDetailCombine(QWidget* contexte, const StockInventaire& boutique, const StockInventaire& magasin)
{
    auto* feuille = new FeuilleBas(contexte, 0.75, 0.4, 0.95);
    feuille->setObjectName(QStringLiteral("feuilleDetailCombine"));
    // Created before the header is filled, because the article count shown there is the number of
    // merged pairs, not the number of lines on either side.
    auto* modele = new ModeleDetailCombine(boutique, magasin, feuille);
    auto* titres = new QVBoxLayout;
    titres->addWidget(titreFeuille(QStringLiteral("Inventaire N°%1 — Boutique + Magasin").arg(boutique.id)));
    titres->addWidget(new QLabel(QStringLiteral("Clôturé le ") + T::date(boutique.cloture_at.value_or(QString()))));
    feuille->entete()->addLayout(titres, 1);
    feuille->entete()->addWidget(new QLabel(QStringLiteral("%1 article(s)").arg(modele->rowCount())));
    auto* vue = new QListView;
    vue->setObjectName(QStringLiteral("listeDetailCombine"));
    vue->setModel(modele);
    vue->setItemDelegate(new DeleguePaire(vue));
    // Valid because DeleguePaire's size depends on the font alone; the view can then measure one
    // item for the whole list.
    vue->setUniformItemSizes(true);
    vue->setSelectionMode(QAbstractItemView::NoSelection);
    vue->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    feuille->contenu()->addWidget(vue, 1);
    feuille->ouvrir();
    return feuille;
}

// The count is captured by value, so the worker builds from its own copy even if the sheet or the
// caller's object is gone.
void exporterPdf(QWidget* contexte, const StockInventaire& inventaire, std::function<ConfigCave()> lireConfig)
{
    exporter(contexte, nomFichierRapportInventaire(inventaire), std::move(lireConfig),
             [inventaire](const ConfigCave& config) { return buildInventairePdf(inventaire, config); });
}

// Same path as the single report, with the file name drawn from the shop count.
void exporterPdfCombine(QWidget* contexte, const StockInventaire& boutique, const StockInventaire& magasin,
                        std::function<ConfigCave()> lireConfig)
{
    exporter(contexte, nomFichierRapportInventaire(boutique), std::move(lireConfig),
             [boutique, magasin](const ConfigCave& config) { return buildInventairePdfCombine(boutique, magasin, config); });
}

} // namespace feuilles_inventaire
