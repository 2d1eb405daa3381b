/*
 * Lets the user count the shop and storeroom stock of the same products side by side.
 * ModeleSaisieCombine pairs the lines of both inventories by product and holds the typed texts and
 * saved counts; a table and a list of cards show that one model, the available width deciding
 * which is visible. Confirming a card's field puts its text in the model, then calls saveLigne,
 * which reads it back by line id, so the text must be in the model first. Lines are named by id
 * throughout because filtering and sorting change the row numbers.
 */
#include "screens/stock/onglets/saisie_inventaire_combine.h"

#include "core/utils/formatters.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/responsive.h"
#include "documents/inventaire_textes.h"
#include "screens/stock/onglets/saisie_inventaire_interne.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"
#include "services/stock/stock_service.h"

#include <QButtonGroup>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

using namespace saisie_commune;

// Widths in pixels shared by the table columns and the group heads; the cards reuse the last two.
// A group head takes their sum, 56 + 74 + 52 = 182, so changing one constant keeps the heads over
// their columns.
constexpr int largeurSysteme = 56;
constexpr int largeurCompte = 74;
constexpr int largeurEcart = 52;
// The two places of a combined count: the shop in the information role, the storeroom in the accent.
QColor bleu() { return roleCouleur(RoleCouleur::information).texte; }
QColor violet() { return roleCouleur(RoleCouleur::accent).texte; }

// Tells whether a column belongs to one of the two stocks, and through `magasin` which one. It
// relies on the enum order: the storeroom columns start at SysM, and Carte comes after them
// without being one of them. For Produit, Espace and Carte it returns false with `magasin` false,
// so a caller that still needs a line falls back on the shop's.
bool cote(int colonne, bool& magasin)
{
    magasin = colonne >= ModeleSaisieCombine::SysM && colonne != ModeleSaisieCombine::Carte;
    return colonne != ModeleSaisieCombine::Produit && colonne != ModeleSaisieCombine::Espace &&
           colonne != ModeleSaisieCombine::Carte;
}

// Where a card draws its parts: the product name on two lines, then for each stock its
// system quantity and, under it, its count field with the gap beside it.
struct GeometrieCarte {
    QRect nom, libelleB, champB, ecartB, libelleM, champM, ecartM;
};

constexpr int hauteurChamp = 30;

// The one source of the card's layout: painting, click tests, editor placement and row height all
// come from here, so the real fields land on the painted ones. Coordinates are those of `carte`,
// not relative to its corner.
GeometrieCarte geometrie(const QRect& carte, const QFont& police)
{
    const auto [nom, x, largeur, debut, ligne] = cadreCarte(carte, police, 6);
    GeometrieCarte g;
    g.nom = nom;
    int y = debut;
    // std::tie makes tuples of references, so the assignments below write into `g` although the
    // loop variable is a copy. Each stock takes ligne + 40 px. With ligne = 16 and y starting at
    // debut, the shop has its label at +0 and its field at +20; the storeroom has its label at +56
    // and its field at +76, ending at +106.
    for (auto [libelle, champ, ecart] : {std::tie(g.libelleB, g.champB, g.ecartB), std::tie(g.libelleM, g.champM, g.ecartM)}) {
        libelle = QRect(x, y, largeur, ligne);
        y += ligne + 4;
        champ = QRect(x, y, largeurCompte, hauteurChamp);
        ecart = QRect(x + largeurCompte + 4, y, largeurEcart, hauteurChamp);
        y += hauteurChamp + 6;
    }
    return g;
}

int hauteurCarte(const QFont& police)
{
    return geometrie(QRect(0, 0, 300, 0), police).ecartM.bottom() + 1 + margeCarte - 6;
}

// The two count fields of the card being edited, over the painted ones.
class EditeurCarte : public QWidget {
public:
    // The two ids are fixed when the editor opens, so its texts go to the same lines even if the
    // pair has since moved to another row. A field is disabled only while its own line saves; the
    // other side stays open to typing.
    EditeurCarte(int idB, int idM, bool enregistrementB, bool enregistrementM, QWidget* parent)
        : QWidget(parent), idB(idB), idM(idM)
    {
        champB = new SaisieChamp(enregistrementB, largeurCompte, this);
        champM = new SaisieChamp(enregistrementM, largeurCompte, this);
        champB->setObjectName(QStringLiteral("champBoutique"));
        champM->setObjectName(QStringLiteral("champMagasin"));
        champB->setEnabled(!enregistrementB);
        champM->setEnabled(!enregistrementM);
    }
    const int idB, idM;
    SaisieChamp* champB;
    SaisieChamp* champM;
    // Set once the first focus is given. Qt calls setEditorData again whenever the row's data
    // changes, and without this flag each refresh would pull the focus back to the side first
    // clicked.
    bool focusDonne = false;
};

// Paints a pair as a card and opens its two fields when the card is edited; a click on a
// painted check saves that line without opening the fields.
class DelegueCartePaire : public QStyledItemDelegate {
public:
    // The delegate must be installed on a view that shows `modele` directly: the methods take row
    // numbers from the view's index and use them on the model unchanged.
    DelegueCartePaire(ModeleSaisieCombine* modele, std::function<void(int)> enregistrer, QObject* parent)
        : QStyledItemDelegate(parent), modele_(modele), enregistrer_(enregistrer),
          champs_(new DelegueSaisie(std::move(enregistrer), this))
    {
    }

    // The width is only a nominal 200; the height comes from the same geometry that paint uses, so
    // the last field is not cut off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {200, hauteurCarte(option.font)};
    }

    // Draws the frame, then the name, then the two stocks, each count field being handed to the
    // table's delegate so that both layouts show it alike. Gap text, font and colour are read from
    // the model's gap columns for the same reason.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int r = index.row();
        const GeometrieCarte g = geometrie(option.rect, option.font);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the centre of the one-pixel border in the middle of a pixel; on
        // whole coordinates antialiasing would spread it over two.
        const QRectF carte = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(AppTheme::courant().bordure);
        p->setBrush(option.palette.base());
        p->drawRoundedRect(carte, 8, 8);
        const QVariant vert = index.data(Qt::BackgroundRole); // both lines counted
        if (vert.isValid()) {
            p->setPen(Qt::NoPen);
            p->setBrush(vert.value<QColor>());
            p->drawRoundedRect(carte, 8, 8);
        }
        p->setFont(policeNomCarte(option.font));
        p->setPen(option.palette.text().color());
        p->save();
        // The name wraps to as many lines as it needs, so the clip keeps a long one from running
        // over the shop's label. The inner save and restore lift the clip before the rest is
        // drawn.
        p->setClipRect(g.nom);
        p->drawText(g.nom, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data().toString());
        p->restore();
        p->setFont(option.font);
        const struct {
            QRect libelle, champ, ecart;
            QString stock;
            QColor couleur;
            int sys, compte, ecartColonne;
        } cotes[] = {{g.libelleB, g.champB, g.ecartB, QStringLiteral("Boutique"), bleu(), ModeleSaisieCombine::SysB,
                      ModeleSaisieCombine::CompteB, ModeleSaisieCombine::EcartB},
                     {g.libelleM, g.champM, g.ecartM, QStringLiteral("Magasin"), violet(), ModeleSaisieCombine::SysM,
                      ModeleSaisieCombine::CompteM, ModeleSaisieCombine::EcartM}};
        for (const auto& c : cotes) {
            // The icon is chosen by comparing the label text with "Magasin", so renaming that
            // label in the table above must be matched here or the storeroom gets the house. The
            // icon is 12 px wide and the text starts at 18, leaving a 6 px gap.
            _icone(p, QRect(c.libelle.left(), c.libelle.center().y() - 6, 12, 12), c.couleur, c.stock == QLatin1String("Magasin"));
            p->setPen(option.palette.text().color());
            p->drawText(c.libelle.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        c.stock + QStringLiteral(" — système : ") + modele_->index(r, c.sys).data().toString());
            // DelegueSaisie paints into option.rect, so it gets a copy narrowed to the field
            // together with the index of the count column. Passing the card's own index would give
            // it the product name and no line id.
            QStyleOptionViewItem o = option;
            o.rect = c.champ;
            champs_->paint(p, o, modele_->index(r, c.compte));
            const QModelIndex e = modele_->index(r, c.ecartColonne);
            p->setFont(e.data(Qt::FontRole).value<QFont>());
            p->setPen(e.data(Qt::ForegroundRole).value<QColor>());
            p->drawText(c.ecart, Qt::AlignCenter, e.data().toString());
            p->setFont(option.font);
        }
        p->restore();
    }

    // Opens both fields at once, each wired to its own line id. The texts are not filled in here:
    // the view calls setEditorData next.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int idB = modele_->ligneB(index.row()).id;
        const int idM = modele_->ligneM(index.row()).id;
        auto* editeur = new EditeurCarte(idB, idM, modele_->enregistrement(idB), modele_->enregistrement(idM), parent);
        ModeleSaisieCombine* modele = modele_;
        const std::function<void(int)> enregistrer = enregistrer_;
        for (auto [champ, id] : {std::pair{editeur->champB, idB}, std::pair{editeur->champM, idM}}) {
            // The text goes into the model before saving because `enregistrer` receives the id
            // alone. With the editor as context object, the connection ends when the editor is
            // destroyed. The lambda captures its own copy of the function and the id, as both loop
            // variables are gone by the time it runs.
            connect(champ, &SaisieChamp::valider, editeur, [modele, enregistrer, champ, id] {
                modele->setTexte(id, champ->champ()->text());
                enregistrer(id);
            });
        }
        return editeur;
    }

    void setEditorData(QWidget* widget, const QModelIndex&) const override
    {
        auto* editeur = static_cast<EditeurCarte*>(widget);
        // A field that already shows the model's text is left alone, since setText would move the
        // cursor to the end and clear the undo history.
        for (auto [champ, id] : {std::pair{editeur->champB, editeur->idB}, std::pair{editeur->champM, editeur->idM}})
            if (champ->champ()->text() != modele_->texte(id)) champ->champ()->setText(modele_->texte(id));
        if (!editeur->focusDonne) {
            editeur->focusDonne = true;
            // The view gives the focus to the editor: it goes on to the side clicked.
            QLineEdit* champ = (magasinClique_ ? editeur->champM : editeur->champB)->champ();
            editeur->setFocusProxy(champ);
            champ->setFocus();
        }
    }

    void setModelData(QWidget* widget, QAbstractItemModel*, const QModelIndex&) const override
    {
        auto* editeur = static_cast<EditeurCarte*>(widget);
        modele_->setTexte(editeur->idB, editeur->champB->champ()->text());
        modele_->setTexte(editeur->idM, editeur->champM->champ()->text());
    }

    // The editor covers the whole card, and its fields are placed relative to its corner, hence
    // the shift by `origine`. For a card at (10, 100) with a painted field at (20, 150), the shift
    // gives (10, 50), and the 2 px inset then gives (12, 52) with a size of 70 by 26 instead of 74
    // by 30, leaving the painted frame visible around it.
    void updateEditorGeometry(QWidget* widget, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        auto* editeur = static_cast<EditeurCarte*>(widget);
        const GeometrieCarte g = geometrie(option.rect, option.font);
        editeur->setGeometry(option.rect);
        const QPoint origine = option.rect.topLeft();
        editeur->champB->setGeometry(g.champB.translated(-origine).adjusted(2, 2, -2, -2));
        editeur->champM->setGeometry(g.champM.translated(-origine).adjusted(2, 2, -2, -2));
    }

    // The view sends the mouse event here before it opens an editor, which lets this method note
    // the side clicked and lets a painted check stop the opening by returning true.
    bool editorEvent(QEvent* evenement, QAbstractItemModel* modele, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (evenement->type() == QEvent::MouseButtonPress || evenement->type() == QEvent::MouseButtonRelease) {
            const QPoint pos = static_cast<QMouseEvent*>(evenement)->position().toPoint();
            const GeometrieCarte g = geometrie(option.rect, option.font);
            // The storeroom's half starts at its label, so a click on the name, the shop's label
            // or the shop's field counts as the shop. setEditorData reads this to place the focus;
            // an edit opened without a click uses the side last pressed, or the shop at first.
            if (evenement->type() == QEvent::MouseButtonPress) magasinClique_ = pos.y() >= g.libelleM.top();
            for (auto [champ, colonne] : {std::pair{g.champB, int(ModeleSaisieCombine::CompteB)},
                                          std::pair{g.champM, int(ModeleSaisieCombine::CompteM)}}) {
                if (!champ.contains(pos)) continue;
                QStyleOptionViewItem o = option;
                o.rect = champ;
                // The rectangle is narrowed to the field and the index moved to its count column,
                // so DelegueSaisie locates its check and finds the line id as it would in a table
                // cell. When it does not take the event, the ordinary handling below still runs.
                if (champs_->editorEvent(evenement, modele, o, modele_->index(index.row(), colonne))) return true;
            }
        }
        return QStyledItemDelegate::editorEvent(evenement, modele, option, index);
    }

private:
    // A small house for the shop, a crate for the warehouse.
    static void _icone(QPainter* p, const QRect& r, const QColor& couleur, bool magasin)
    {
        p->save();
        p->setPen(Qt::NoPen);
        p->setBrush(couleur);
        if (magasin) {
            p->drawRoundedRect(r.adjusted(0, 2, 0, 0), 2, 2);
            p->setPen(QPen(AppTheme::courant().surPlein, 1.2));
            p->drawLine(QPointF(r.left() + 1, r.top() + 6.5), QPointF(r.right(), r.top() + 6.5));
        } else {
            // The roof's eaves stick out one pixel on each side of the walls. In a 12 px square
            // starting at x = 0, right() is 11, so the walls run from 0 to 11 and the eaves from
            // -1 to 12.
            QPainterPath maison;
            maison.moveTo(r.center().x() + 0.5, r.top());
            maison.lineTo(r.right() + 1, r.top() + 5);
            maison.lineTo(r.right(), r.top() + 5);
            maison.lineTo(r.right(), r.bottom() + 1);
            maison.lineTo(r.left(), r.bottom() + 1);
            maison.lineTo(r.left(), r.top() + 5);
            maison.lineTo(r.left() - 1, r.top() + 5);
            maison.closeSubpath();
            p->drawPath(maison);
        }
        p->restore();
    }

    ModeleSaisieCombine* modele_;
    std::function<void(int)> enregistrer_;
    // Must stay declared after enregistrer_: members are initialised in declaration order, and the
    // constructor copies the function into enregistrer_ before moving it into this delegate. The
    // other way round, enregistrer_ would be copied from an already emptied function.
    DelegueSaisie* champs_;
    mutable bool magasinClique_ = false;
};

} // namespace

// Pairs hold positions in the two line lists, and a product present in one stock only gets no pair
// and so no row. Shop products 7, 8, 9 against storeroom products 8, 9, 8 give parProduit {8: 2,
// 9: 1} and the pairs {1, 2} and {2, 1}.
ModeleSaisieCombine::ModeleSaisieCombine(const StockInventaire& boutique, const StockInventaire& magasin, QObject* parent)
    : ModeleSaisieBase(parent), boutique_(boutique), magasin_(magasin)
{
    // The later warehouse line of a product wins, as in the report's pairing.
    QHash<int, int> parProduit;
    for (int i = 0; i < magasin_.lignes.size(); ++i) parProduit.insert(magasin_.lignes.at(i).produit_id, i);
    for (int i = 0; i < boutique_.lignes.size(); ++i) {
        const auto it = parProduit.constFind(boutique_.lignes.at(i).produit_id);
        if (it == parProduit.cend()) continue;
        rangeeParLigne_.insert(boutique_.lignes.at(i).id, int(paires_.size()));
        rangeeParLigne_.insert(magasin_.lignes.at(*it).id, int(paires_.size()));
        paires_.append({i, *it});
    }
    // Texts are kept for unpaired lines too. Both stocks share this one table keyed by line id, as
    // does rangeeParLigne_, so a line id must not occur in both inventories.
    for (const StockInventaireLigne& l : boutique_.lignes) textes_.insert(l.id, compte_inventaire::texteInitial(l.stock_reel));
    for (const StockInventaireLigne& l : magasin_.lignes) textes_.insert(l.id, compte_inventaire::texteInitial(l.stock_reel));
    _recalculer();
}

// No row has children, so a valid parent gives zero, as Qt expects of a flat model.
int ModeleSaisieCombine::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(affichees_.size()); }
int ModeleSaisieCombine::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : NbColonnes; }

const StockInventaireLigne& ModeleSaisieCombine::ligneB(int rangee) const
{
    return boutique_.lignes.at(paires_.at(affichees_.at(rangee)).b);
}

const StockInventaireLigne& ModeleSaisieCombine::ligneM(int rangee) const
{
    return magasin_.lignes.at(paires_.at(affichees_.at(rangee)).m);
}

// Serves both layouts: the table reads one column per value, while the cards read Carte for the
// name and reach the other columns by row. The gap's text and colour are worked out from the text
// held in textes_, not from the saved count, so they can differ from what is stored until the line
// is saved.
QVariant ModeleSaisieCombine::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= affichees_.size()) return {};
    const StockInventaireLigne& b = ligneB(index.row());
    const StockInventaireLigne& m = ligneM(index.row());
    bool magasin = false;
    const bool surCote = cote(index.column(), magasin);
    const StockInventaireLigne& l = magasin ? m : b;
    const QString texteLigne = textes_.value(l.id);
    const int c = index.column();
    const bool champ = c == CompteB || c == CompteM;
    switch (role) {
    case ModeleSaisieInventaire::ChampRole:
        return champ;
    case ModeleSaisieInventaire::LigneIdRole:
        return surCote ? QVariant(l.id) : QVariant();
    case ModeleSaisieInventaire::EnregistrementRole:
        return surCote && enCours_.contains(l.id);
    case Qt::BackgroundRole:
        // Looks at the counts set by setCompte, not at the texts, so typing on both sides does not
        // turn the pair green. One counted side is not enough.
        if (b.stock_reel && m.stock_reel) return AppTheme::alpha(roleCouleur(RoleCouleur::succes).plein, 13); // both sides counted
        return {};
    case Qt::TextAlignmentRole:
        return c == Produit ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant(int(Qt::AlignCenter));
    case Qt::FontRole:
        if (c == EcartB || c == EcartM) {
            QFont f;
            f.setWeight(QFont::DemiBold);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (c == EcartB || c == EcartM) return compte_inventaire::couleurEcart(texteLigne, l.stock_theorique);
        return {};
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (c) {
        case Produit:
        case Carte:
            return b.produit_nom;
        case SysB:
        case SysM:
            return Formatters::quantiteUneDecimale(l.stock_theorique);
        case CompteB:
        case CompteM:
            return texteLigne;
        case EcartB:
        case EcartM:
            return compte_inventaire::texteEcart(texteLigne, l.stock_theorique);
        }
    }
    return {};
}

// Takes edits in the two count columns only and refuses the others by returning false. The text is
// kept just as typed, without a check that it is a number; reading a quantity out of it is left to
// saveLigne.
bool ModeleSaisieCombine::setData(const QModelIndex& index, const QVariant& valeur, int role)
{
    if (!index.isValid() || role != Qt::EditRole || (index.column() != CompteB && index.column() != CompteM)) return false;
    const StockInventaireLigne& l = index.column() == CompteM ? ligneM(index.row()) : ligneB(index.row());
    textes_.insert(l.id, valeur.toString());
    Q_EMIT dataChanged(index, index);
    return true;
}

// Items are enabled but not selectable, so a row can be edited without being highlighted. A count
// cell stops being editable while its line saves. Carte cannot follow that rule, as one side's
// save would lock the other; EditeurCarte disables the field concerned instead.
Qt::ItemFlags ModeleSaisieCombine::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == Carte) return f | Qt::ItemIsEditable; // each field of the card keeps its own saving mark
    if ((index.column() == CompteB || index.column() == CompteM) &&
        !data(index, ModeleSaisieInventaire::EnregistrementRole).toBool())
        f |= Qt::ItemIsEditable;
    return f;
}

// Both stocks get the same three titles; the group heads above the table tell them apart. Espace
// and Carte have an empty title.
QVariant ModeleSaisieCombine::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole)
        return section == Produit ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case Produit:
        return QStringLiteral("Produit");
    case SysB:
    case SysM:
        return QStringLiteral("Sys.");
    case CompteB:
    case CompteM:
        return QStringLiteral("Compté");
    case EcartB:
    case EcartM:
        return QStringLiteral("Écart");
    }
    return QString();
}

// An unknown id or an unchanged text ends here without a signal, so committing an untouched field
// refreshes nothing.
void ModeleSaisieCombine::setTexte(int ligneId, const QString& texte)
{
    if (!textes_.contains(ligneId) || textes_.value(ligneId) == texte) return;
    textes_.insert(ligneId, texte);
    _changerLigne(ligneId);
}

// Records a count as stored, which is what the green background depends on. It leaves the text
// alone, and an id found in neither stock is ignored.
void ModeleSaisieCombine::setCompte(int ligneId, double quantite)
{
    if (StockInventaireLigne* l = _ligne(ligneId)) {
        l->stock_reel = quantite;
        _changerLigne(ligneId);
    }
}

// Searches the shop, then the storeroom, including lines that have no pair, and returns null when
// the id is in neither.
const StockInventaireLigne* ModeleSaisieCombine::_ligne(int ligneId) const
{
    for (const StockInventaire* i : {&boutique_, &magasin_})
        for (const StockInventaireLigne& l : i->lignes)
            if (l.id == ligneId) return &l;
    return nullptr;
}

StockInventaireLigne* ModeleSaisieCombine::_ligne(int ligneId)
{
    // std::as_const selects the const overload above; without it this function would call itself
    // without end.
    return const_cast<StockInventaireLigne*>(std::as_const(*this)._ligne(ligneId));
}

// Goes from line id to pair to displayed row. A line without a pair and a pair hidden by the
// filters both end at -1 and emit nothing, as no row shows them. The signal spans the whole row
// because one change can affect the gap, the background and the card's column as well as the
// count.
void ModeleSaisieCombine::_changerLigne(int ligneId)
{
    const int paire = rangeeParLigne_.value(ligneId, -1);
    const int r = paire < 0 ? -1 : int(affichees_.indexOf(paire));
    if (r >= 0) Q_EMIT dataChanged(index(r, 0), index(r, NbColonnes - 1));
}

// Rebuilds the list of displayed pairs from the full list, then sorts it; pairs_ itself does not
// move, so the positions in rangeeParLigne_ stay valid. The name, category and shelf filters must
// all pass. The reset makes the views drop their current row and any open editor.
void ModeleSaisieCombine::_recalculer()
{
    beginResetModel();
    affichees_.clear();
    for (int i = 0; i < paires_.size(); ++i) {
        const StockInventaireLigne& b = boutique_.lignes.at(paires_.at(i).b);
        const StockInventaireLigne& m = magasin_.lignes.at(paires_.at(i).m);
        // The shelf filter passes a pair whose shop or warehouse shelf matches.
        if (correspond(b.produit_nom, recherche_) && correspond(b.categorie, categorie_) &&
            (correspond(b.etage, etage_) || correspond(m.etage_magasin, etage_)))
            affichees_.append(i);
    }
    // Any order other than "categorie" or "etage" sorts by product name. The shelf order uses the
    // shop's shelf alone, although the filter also looks at the storeroom's. The explicit return
    // type keeps the key a reference; a plain lambda would copy the string.
    trier(affichees_, [this](int i) -> const QString& {
        const StockInventaireLigne& b = boutique_.lignes.at(paires_.at(i).b);
        if (tri_ == QLatin1String("categorie")) return b.categorie;
        if (tri_ == QLatin1String("etage")) return b.etage;
        return b.produit_nom;
    });
    endResetModel();
}

// --- the dialog ------------------------------------------------------------------------------

SaisieInventaireCombine::SaisieInventaireCombine(const StockInventaire& boutique, const StockInventaire& magasin,
                                                 bool etageBoutiqueActif, bool etageMagasinActif,
                                                 SaisieInventaire::Enregistrement enregistrer,
                                                 std::function<void()> fermer, QWidget* parent)
    : QDialog(parent), enregistrer_(std::move(enregistrer)), fermer_(std::move(fermer))
{
    setModal(true);
    setObjectName(QStringLiteral("saisieInventaireCombine"));
    modele_ = new ModeleSaisieCombine(boutique, magasin, this);
    const QString titreTexte = QStringLiteral("Saisie inventaire — Boutique + Magasin");
    setWindowTitle(titreTexte);

    auto* racine = new QVBoxLayout(this);
    racine->addLayout(ligneTitre(this, titreTexte));

    auto* filtres = new QBoxLayout(QBoxLayout::LeftToRight);
    filtres_ = filtres;
    recherche_ = champFiltre(QStringLiteral("Rechercher un produit…"), 200);
    categorie_ = champFiltre(QStringLiteral("Catégorie…"), 160);
    QList<QLineEdit*> champs{recherche_, categorie_};
    // One shelf field serves both stocks and is created when either uses shelves. Otherwise there
    // is none, which is why the later uses of etage_ test it for null.
    if (etageBoutiqueActif || etageMagasinActif) {
        etage_ = champFiltre(QStringLiteral("Étage (Boutique ou Magasin)…"), 160);
        champs.append(etage_);
    }
    for (QLineEdit* f : champs) {
        filtres->addWidget(f);
        connect(f, &QLineEdit::textChanged, this, &SaisieInventaireCombine::_majFiltres);
    }
    filtres->addStretch();
    racine->addLayout(filtres);

    chips_ = new QButtonGroup(this);
    QList<QPair<QString, QString>> ordres = {{QStringLiteral("Ordre alphabétique"), QStringLiteral("alpha")},
                                             {QStringLiteral("Catégorie"), QStringLiteral("categorie")}};
    // Offered on the shop's setting alone, since the shelf order sorts by the shop's shelf.
    if (etageBoutiqueActif) ordres.append({QStringLiteral("Étage"), QStringLiteral("etage")});
    racine->addLayout(ligneTri(chips_, ordres, modele_->tri()));

    // First head row: the two stocks over their three columns.
    entetesGroupes_ = new QWidget;
    auto* groupes = new QHBoxLayout(entetesGroupes_);
    groupes->setContentsMargins(0, 0, 0, 0);
    groupes->setSpacing(0);
    groupes->addStretch();
    const auto enTeteGroupe = [](const QString& texte, const QColor& couleur) {
        auto* l = new QLabel(texte);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedWidth(largeurSysteme + largeurCompte + largeurEcart);
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(couleur.name()));
        return l;
    };
    groupes->addWidget(enTeteGroupe(QStringLiteral("Boutique"), bleu()));
    // Matches the 8 px of the Espace column, so that the storeroom's head starts where its columns
    // do.
    groupes->addSpacing(8);
    groupes->addWidget(enTeteGroupe(QStringLiteral("Magasin"), violet()));
    racine->addWidget(entetesGroupes_);

    vue_ = new QTableView;
    preparerTable(vue_, QStringLiteral("lignesSaisieCombine"), modele_, [this](int id) { saveLigne(id); });
    vue_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Always shown, so the columns end at the same place whatever the number of rows; the group
    // heads reserve a matching space at their right.
    vue_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QHeaderView* entete = vue_->horizontalHeader();
    entete->setSectionResizeMode(ModeleSaisieCombine::Produit, QHeaderView::Stretch);
    // Indexed by column number, so it must follow the enum's order and length. The first 0 is not
    // used, as Produit stretches and the loop starts at 1; the last belongs to Carte, which the
    // table hides.
    const int largeurs[] = {0, largeurSysteme, largeurCompte, largeurEcart, 8, largeurSysteme, largeurCompte, largeurEcart, 0};
    for (int c = 1; c < ModeleSaisieCombine::NbColonnes; ++c) {
        entete->setSectionResizeMode(c, QHeaderView::Fixed);
        entete->resizeSection(c, largeurs[c]);
    }
    vue_->setColumnHidden(ModeleSaisieCombine::Carte, true);
    racine->addWidget(vue_, 1);

    // Narrow layout: one card per pair, painted; the card being edited gets its two fields.
    cartes_ = new QListView;
    preparerCartes(cartes_, QStringLiteral("cartesSaisieCombine"), modele_, ModeleSaisieCombine::Carte,
                   new DelegueCartePaire(modele_, [this](int id) { saveLigne(id); }, cartes_));
    racine->addWidget(cartes_, 1);
    // Added after the storeroom's head and as wide as the table's scroll bar, it pushes both heads
    // left by that amount and keeps them over their columns.
    groupes->addSpacing(vue_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    vide_ = libelleVide(modele_->rowCount() == 0);
    racine->addWidget(vide_);
    brancherTri(chips_, vue_, cartes_, vide_, modele_);

    auto* pied = new QHBoxLayout;
    progressionB_ = new QLabel;
    progressionB_->setObjectName(QStringLiteral("progressionBoutique"));
    progressionM_ = new QLabel;
    progressionM_->setObjectName(QStringLiteral("progressionMagasin"));
    pied->addWidget(progressionB_);
    pied->addSpacing(16);
    pied->addWidget(progressionM_);
    pied->addStretch();
    pied->addWidget(boutonFermer(this));
    racine->addLayout(pied);
    // These two calls come last because they use the labels, the filters, the group heads and both
    // views, which must all exist by then.
    _majProgression();
    _appliquerDisposition();
}

// The layout is worked out again here because the parent window may have changed size since the
// dialog was built.
void SaisieInventaireCombine::showEvent(QShowEvent* evenement)
{
    _appliquerDisposition();
    QDialog::showEvent(evenement);
}

// Chooses between table and cards from the parent window's size less 48 px each way. A window 800
// px wide leaves 752 and gets the cards; one of 808 leaves 760 and gets the table. Without a
// parent, 1000 by 800 is assumed, hence the table. The view being hidden also loses its current
// index, which closes an editor left open in it.
void SaisieInventaireCombine::_appliquerDisposition()
{
    const QWidget* fenetre = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize dispo = fenetre ? fenetre->size() - QSize(48, 48) : QSize(1000, 800);
    etroit_ = dispo.width() < 760;
    // Narrow: the cards in place of the table and its two head rows.
    entetesGroupes_->setVisible(!etroit_);
    vue_->setVisible(!etroit_);
    cartes_->setVisible(etroit_);
    (etroit_ ? vue_ : static_cast<QAbstractItemView*>(cartes_))->setCurrentIndex({});
    for (QLineEdit* f : {recherche_, categorie_, etage_}) {
        if (f && etroit_) f->setMinimumWidth(0), f->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Narrow: the filters one under the other, each full width.
    filtres_->setDirection(etroit_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The narrow dialog takes all the room available; the wide one has a fixed height of 640.
    if (etroit_)
        resize(dispo);
    else
        resize(int(responsiveDialogWidth(parentWidget(), 760)), 640);
}

// Runs at each change in a filter field. When there is no shelf field, an empty shelf filter is
// passed.
void SaisieInventaireCombine::_majFiltres()
{
    apresTri(vue_, cartes_, vide_, *modele_, [this] {
        modele_->setFiltres(recherche_->text(), categorie_->text(), etage_ ? etage_->text() : QString());
    });
}

void SaisieInventaireCombine::_majProgression()
{
    progressionB_->setText(QStringLiteral("Boutique : %1/%2 saisi(s)").arg(modele_->nbSaisiesBoutique()).arg(modele_->nbLignesBoutique()));
    progressionM_->setText(QStringLiteral("Magasin : %1/%2 saisi(s)").arg(modele_->nbSaisiesMagasin()).arg(modele_->nbLignesMagasin()));
}

// Shared by the table, the painted checks and the cards' fields. The quantity is read from the
// model's text for this line, not from an editor; when none comes back, nothing is saved and the
// open field stays open.
void SaisieInventaireCombine::saveLigne(int ligneId)
{
    const std::optional<double> quantite = compteASauver(*modele_, ligneId, ferme_);
    if (!quantite) return;
    // Clearing the current index makes Qt commit and close an open editor. Both views are cleared,
    // so the caller need not know which layout is showing.
    vue_->setCurrentIndex({});
    cartes_->setCurrentIndex({});
    sauverCompte(this, modele_, enregistrer_, ligneId, *quantite, ferme_, [this] { _majProgression(); });
}

// Replaces QDialog's own handling, so Escape and the window's close button come here too, and
// hiding the dialog is left to fermer_. The flag is set before the call so that a second reject,
// even one made from within fermer_, does nothing.
void SaisieInventaireCombine::reject()
{
    if (ferme_) return;
    ferme_ = true;
    if (fermer_) fermer_();
}
