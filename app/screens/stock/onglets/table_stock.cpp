/*
 * Turns a stock snapshot into a painted table. The model keeps the indexed products and derives
 * from them two lists, row positions from the filters and visible columns from the options and
 * hidden keys, and rebuilds these inside a model reset. The header asks the model for labels and
 * draws the price ones itself on two lines. The delegate reads text, column kind and alert flag
 * through model roles, takes the product itself from the model, and adds the rights and selection
 * last given to setEtat.
 */
#include "screens/stock/onglets/table_stock.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/suivi_theme.h"
#include "core/utils/formatters.h"
#include "services/stock/stock_service.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

using G = ColonneStock::Genre;

// Fills the column list from the default options, so the header has sections before the first
// setDonnees.
ModeleStockActuel::ModeleStockActuel(QObject* parent) : QAbstractTableModel(parent) { _recalculer(); }

// The three values must be stored before _recalculer, which reads the index and options. The reset
// makes attached views drop their old model indexes, since a row number may now point to another
// product or to none.
void ModeleStockActuel::setDonnees(IndexStock index, OptionsColonnes options, double seuilDefaut)
{
    beginResetModel();
    index_ = std::move(index);
    options_ = options;
    seuil_ = seuilDefaut;
    _recalculer();
    endResetModel();
}

// Hidden keys change the set of columns, so a column number does not keep its meaning across this
// call; the reset tells the views so.
void ModeleStockActuel::setMasquees(const QStringList& masquees)
{
    beginResetModel();
    masquees_ = masquees;
    _recalculer();
    endResetModel();
}

void ModeleStockActuel::setFiltres(const FiltresStock& filtres)
{
    beginResetModel();
    filtres_ = filtres;
    // Columns do not depend on the filters, so the rows alone are recomputed here.
    lignes_ = index_.filtrer(filtres_);
    endResetModel();
}

// lignes_ holds positions in index_.produits(), not product ids: with 3 and 7 in it, table row 1
// is the product at position 7. It must therefore be rebuilt whenever index_ is replaced, or
// produit() would read the wrong entry. The setters call this between beginResetModel and
// endResetModel.
void ModeleStockActuel::_recalculer()
{
    colonnes_ = colonnesStock(options_, masquees_);
    lignes_ = index_.filtrer(filtres_);
}

// Copies the visible products in row order, so the result stays usable after the next reset.
QList<StockProduit> ModeleStockActuel::filtres_produits() const
{
    QList<StockProduit> liste;
    liste.reserve(qsizetype(lignes_.size()));
    for (const int i : lignes_) liste.append(index_.produits().at(i));
    return liste;
}

// Sums the nominal widths of the shown columns, not the widths a user may have dragged in the
// view.
int ModeleStockActuel::largeurTable() const
{
    int total = 0;
    for (const ColonneStock& c : colonnes_) total += c.largeur;
    return total;
}

// A valid parent is a cell, and cells have no children in a flat table, hence 0.
int ModeleStockActuel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lignes_.size()); }

int ModeleStockActuel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(colonnes_.size()); }

// An index outside the current rows or columns gives an empty value, which protects the two at()
// reads below. Roles such as font or colour are left empty because the delegate decides them while
// painting.
QVariant ModeleStockActuel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const ColonneStock& c = colonnes_.at(index.column());
    const StockProduit& p = produit(index.row());
    switch (role) {
    case Qt::DisplayRole: return DelegueStock::texteCellule(p, c.genre);
    case RoleGenre: return int(c.genre);
    case RoleAlerte: return produitEnAlerte(p, seuil_);
    default: return {};
    }
}

QVariant ModeleStockActuel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= colonnes_.size()) return {};
    const ColonneStock& c = colonnes_.at(section);
    // A price column's label carries its unit after a line break, so whatever reads the plain
    // display text still sees two lines; paintSection uses RoleLibelleFcfa to get the label alone.
    if (role == Qt::DisplayRole) return c.fcfa ? c.entete + QStringLiteral("\n(FCFA)") : c.entete;
    if (role == RoleLibelleFcfa) return c.fcfa ? QVariant(c.entete) : QVariant();
    // The sale-on-credit label stands over its "tick all" box, placed at the bottom.
    if (role == Qt::TextAlignmentRole && c.genre == G::decouvert)
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignTop);
    // A left-aligned column wins over the price rule, and what is neither is centred.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.aGauche ? Qt::AlignLeft | Qt::AlignVCenter
                                   : c.fcfa  ? Qt::AlignRight | Qt::AlignVCenter
                                             : Qt::AlignCenter);
    return {};
}

// --- header ----------------------------------------------------------------------------

EnteteStock::EnteteStock(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // With marge at 16 the side padding is 16 / 2 - 2 = 6 px. The first arg call fills %1, the
    // lowest marker, and the second fills %2 and %3 with the background and its text colour.
    suivreTheme(this, [this](const AppTheme& t) {
        setStyleSheet(QStringLiteral("QHeaderView::section { background: %2; color: %3; font-weight: bold; "
                                     "border: none; padding: 2px %1px; }")
                          .arg(marge / 2 - 2)
                          .arg(t.accentStock.name(), AppTheme::texteSur(t.accentStock).name()));
    });
}

// Stacks the two lines and centres them as one block. For a section 44 px high starting at 0, with
// lines of 16 and 13 px, the zone is 40 px from y = 2, the spare (40 - 29) / 2 gives 5, so the
// label starts at 7 and the unit at 23. In a section too low for both, the spare is held at 0 and
// the block starts at the top of the zone.
QList<EnteteStock::Ligne> EnteteStock::lignesPrix(const QString& libelle, const QFont& police, const QRect& section)
{
    QFont gras = police;
    gras.setBold(true);
    QFont petit = gras;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead,
    // never below 1.
    if (gras.pointSizeF() > 0) petit.setPointSizeF(gras.pointSizeF() * 0.8);
    else petit.setPixelSize(std::max(1, qRound(gras.pixelSize() * 0.8)));
    // The same room as the other sections' labels: the style sheet's padding.
    const QRect zone = section.adjusted(marge / 2 - 2, 2, -(marge / 2 - 2), -2);
    const int h1 = QFontMetrics(gras).height();
    const int h2 = QFontMetrics(petit).height();
    const int haut = zone.top() + std::max(0, (zone.height() - h1 - h2) / 2);
    return {{libelle, gras, QRect(zone.left(), haut, zone.width(), h1)},
            {QStringLiteral("(FCFA)"), petit, QRect(zone.left(), haut + h1, zone.width(), h2)}};
}

void EnteteStock::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const
{
    const QVariant libelle = model() ? model()->headerData(logicalIndex, orientation(), ModeleStockActuel::RoleLibelleFcfa)
                                     : QVariant();
    // Columns without a price answer an invalid value for this role and go through the usual
    // drawing.
    if (!libelle.isValid() || !rect.isValid()) {
        QHeaderView::paintSection(p, rect, logicalIndex);
        return;
    }
    // The section as the style draws it, without its text, then the two lines.
    QStyleOptionHeader o;
    // Order matters: the general call sets the rectangle to the whole widget and the second one
    // fills in the section's text, so the rectangle is replaced and the text cleared after both.
    // Otherwise the style would draw the label under our two lines.
    initStyleOption(&o);
    initStyleOptionForIndex(&o, logicalIndex);
    o.rect = rect;
    o.text.clear();
    p->save();
    style()->drawControl(QStyle::CE_Header, &o, p, this);
    p->restore();
    p->save();
    p->setPen(AppTheme::texteSur(AppTheme::courant().accentStock));
    for (const Ligne& l : lignesPrix(libelle.toString(), font(), rect)) {
        p->setFont(l.police);
        p->drawText(l.zone, int(Qt::AlignRight | Qt::AlignVCenter), l.texte);
    }
    p->restore();
}

// --- painting --------------------------------------------------------------------------

DelegueStock::DelegueStock(const ModeleStockActuel& modele, QObject* parent) : QStyledItemDelegate(parent), modele_(modele) {}

// Single source of cell text: data() returns it for the display role and paint() gets it from
// there. Empty texts, missing dates and prices of 0 or less become a dash, whereas a stock of 0 is
// still written as a number. Stocks of 3.5 in the shop and 2 in the warehouse total 5.5.
QString DelegueStock::texteCellule(const StockProduit& p, ColonneStock::Genre genre)
{
    const QString tiret = QStringLiteral("—");
    auto ouTiret = [&](const QString& t) { return t.isEmpty() ? tiret : t; };
    auto prix = [&](double v) { return v > 0 ? Formatters::nombre(v) : tiret; };
    auto date = [&](const std::optional<QDateTime>& d) { return d ? d->date().toString(QStringLiteral("dd/MM/yy")) : tiret; };
    switch (genre) {
    case G::codeBarre: return ouTiret(p.code_barre);
    case G::designation: return p.nom;
    case G::conditionnement: return ouTiret(p.conditionnement);
    case G::qteColis: return p.qte_par_colis > 0 ? Formatters::quantiteUneDecimale(p.qte_par_colis) : tiret;
    case G::categorie: return ouTiret(p.categorie);
    case G::etage: return ouTiret(p.etage);
    case G::etageMagasin: return ouTiret(p.etage_magasin);
    case G::stockBoutique: return Formatters::quantiteUneDecimale(p.stock_actuel);
    case G::stockMagasin: return Formatters::quantiteUneDecimale(p.stock_magasin);
    case G::stockTotal: return Formatters::quantiteUneDecimale(p.stock_actuel + p.stock_magasin);
    case G::pa: return prix(p.prix_achat);
    case G::standard: return prix(p.pv_standard);
    case G::grossiste: return prix(p.pv_special2);
    case G::peremptionBoutique: return date(p.date_peremption_boutique);
    case G::peremptionMagasin: return date(p.date_peremption_magasin);
    case G::decouvert: return p.vente_a_decouvert ? QStringLiteral("oui") : QStringLiteral("non");
    case G::poids: return p.vendu_au_poids ? QStringLiteral("oui") : QStringLiteral("non");
    // No text here: paint() draws the tick box or the three dots itself.
    case G::actions: return {};
    }
    return {};
}

namespace {

// Draws an 18 by 18 box centred in the cell, with the application's style when no widget is given.
// It is only a picture: no widget exists to receive the click.
void caseACocher(QPainter* p, const QRect& cellule, bool coche, bool actif, const QWidget* widget)
{
    QStyleOptionButton o;
    o.rect = QRect(0, 0, 18, 18);
    o.rect.moveCenter(cellule.center());
    o.state = (coche ? QStyle::State_On : QStyle::State_Off) | (actif ? QStyle::State_Enabled : QStyle::State_None);
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_CheckBox, &o, p, widget);
}

} // namespace

// Draws in layers: background, bottom line, then content by column kind. The switch picks text,
// font, colour and alignment for the shared drawing at the end, while tick boxes and actions draw
// themselves and return early. Each exit must call restore to match the save, or pen and opacity
// would leak into the next cells.
void DelegueStock::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& t = AppTheme::courant();
    const ColonneStock::Genre genre = ColonneStock::Genre(index.data(ModeleStockActuel::RoleGenre).toInt());
    const StockProduit& produit = modele_.produit(index.row());
    const bool alerte = index.data(ModeleStockActuel::RoleAlerte).toBool();
    // The set belongs to whoever called setEtat and is read through a pointer, so it must outlive
    // the painting. Outside selection mode a ticked product is not highlighted.
    const bool selectionne = etat_.modeSelection && etat_.selection && etat_.selection->contains(produit.id);
    const QColor olive = t.accentStock;

    p->save();
    QColor fond = index.row() % 2 == 0 ? t.surface : t.fond;
    if (selectionne) fond = QColor(olive.red(), olive.green(), olive.blue(), 60);
    p->fillRect(option.rect, fond);
    p->setPen(t.bordure);
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const QRect r = option.rect.adjusted(6, 0, -8, 0);
    QFont police = option.font;
    QFont gras = police;
    gras.setBold(true);
    QColor couleur = t.texte;
    const QColor grise = t.texteSecondaire;
    Qt::Alignment alignement = Qt::AlignCenter;
    QString texte = index.data(Qt::DisplayRole).toString();
    // Tested before the switch, because the expiry columns prefix the text and it would no longer
    // equal the dash.
    const bool tiret = texte == QStringLiteral("—");
    QFont f = gras;
    const TeinteRole* role = nullptr; // the role of a count shown on its fill

    switch (genre) {
    case G::codeBarre:
        f = police;
        f.setPointSizeF(police.pointSizeF() * 0.9);
        couleur = grise;
        alignement = Qt::AlignLeft | Qt::AlignVCenter;
        break;
    case G::designation:
        alignement = Qt::AlignLeft | Qt::AlignVCenter;
        if (alerte) texte = QStringLiteral("⚠ ") + texte;
        break;
    case G::stockBoutique:
        role = &roleCouleur(t, alerte ? RoleCouleur::danger : RoleCouleur::succes);
        couleur = role->texte;
        break;
    case G::stockMagasin:
    case G::etageMagasin:
        role = &roleCouleur(t, RoleCouleur::information);
        couleur = role->texte;
        break;
    case G::pa:
    case G::standard:
    case G::grossiste: alignement = Qt::AlignRight | Qt::AlignVCenter; break;
    case G::peremptionBoutique:
    case G::peremptionMagasin: {
        // No date gives grey in the regular font without the cross; -3 days gives the error
        // colour; 0 or 12 days give the primary text colour.
        const auto jours = genre == G::peremptionBoutique ? produit.joursAvantPeremptionBoutique()
                                                          : produit.joursAvantPeremptionMagasin();
        couleur = !jours ? grise : *jours < 0 ? t.erreur : t.primaireTexte;
        texte = QStringLiteral("▦ ") + texte + (jours ? QStringLiteral("  ✕") : QString());
        if (!jours) f = police;
        // The background is already drawn, so the fading touches the text alone, until restore.
        if (!etat_.peutModifier) p->setOpacity(0.4);
        break;
    }
    case G::decouvert:
    case G::poids:
        caseACocher(p, option.rect, genre == G::decouvert ? produit.vente_a_decouvert : produit.vendu_au_poids,
                    etat_.peutModifier, option.widget);
        p->restore();
        return;
    case G::actions:
        // In selection mode this column becomes the tick box; otherwise the dots appear if at
        // least one of the three rights is held.
        if (etat_.modeSelection) caseACocher(p, option.rect, selectionne, true, option.widget);
        else if (etat_.peutModifier || etat_.peutSupprimer || etat_.peutRetirer) {
            p->setPen(t.texte);
            p->setFont(gras);
            p->drawText(option.rect, Qt::AlignCenter, QStringLiteral("⋮"));
        }
        p->restore();
        return;
    default: break;
    }
    // Expiry cells are left out because they have already chosen colour and font from the
    // remaining days.
    if (tiret && genre != G::peremptionBoutique && genre != G::peremptionMagasin) {
        couleur = grise;
        f = police;
    }
    p->setFont(f);
    p->setPen(couleur);
    // The pill shows that the count can be corrected, so it depends on that right. A text 30 px
    // wide and 14 px high gets a pill of 46 by 20. The pen is set back afterwards, since NoPen
    // would hide the text.
    if (genre == G::stockBoutique || genre == G::stockMagasin) {
        if (etat_.peutCorriger) {
            QFontMetrics fm(f);
            QRect zone(0, 0, fm.horizontalAdvance(texte) + 16, fm.height() + 6);
            zone.moveCenter(option.rect.center());
            // A count's own pale fill, opaque: it reads the same on every row, striped or chosen.
            p->setBrush(role && !tiret ? role->pale : AppTheme::alpha(couleur, 30));
            p->setPen(Qt::NoPen);
            p->drawRoundedRect(zone, 6, 6);
            p->setPen(couleur);
        }
    }
    p->drawText(r, int(alignement), QFontMetrics(f).elidedText(texte, Qt::ElideRight, r.width()));
    p->restore();
}
