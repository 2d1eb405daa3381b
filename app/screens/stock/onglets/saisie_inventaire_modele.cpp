/*
 * Turns typed counts into numbers, gaps and colours, and serves the lines of one inventory as a
 * filtered, sorted table. The model works on its own copy of the inventory: a hash leads from a
 * line id to its place in that copy, and `affichees_` lists the places shown, in row order. Typed
 * text lives apart from the saved count, so the gap follows what is typed while the row's tint
 * follows what is saved. A new filter or sort rebuilds the rows; a saving mark or a saved count
 * only signals its own row.
 */
#include "screens/stock/onglets/saisie_inventaire_modele.h"

#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "services/stock/stock_service.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace compte_inventaire {

QString texteInitial(const std::optional<double>& compte)
{
    if (!compte) return {};
    // A value close to whole still takes the decimal branch: 2.04 gives "2.0", while 2 gives "2".
    if (*compte == std::trunc(*compte)) return QString::number(*compte, 'f', 0);
    // Rounded before formatting so that a tie goes away from zero: 2.25 becomes 22.5, then 23,
    // then "2.3".
    return QString::number(std::round(*compte * 10) / 10, 'f', 1);
}

std::optional<double> lire(const QString& texte)
{
    const MontantLu lu = lireMontant(texte, SigneSaisi::refuse);
    if (!lu.estNombre()) return std::nullopt;
    return lu.valeur;
}

QString texteEcart(const QString& texte, double theorique)
{
    const std::optional<double> v = lire(texte);
    if (!v) return QStringLiteral("—");
    const double ecart = *v - theorique;
    const QString t = Formatters::quantiteUneDecimale(ecart);
    // A negative gap already has its sign from the formatter, so only zero and above get one here.
    return ecart >= 0 ? QStringLiteral("+") + t : t;
}

QColor couleurEcart(const QString& texte, double theorique)
{
    const std::optional<double> v = lire(texte);
    if (!v) return roleCouleur(RoleCouleur::neutre).texte;
    const double e = *v - theorique;
    // The gap is compared unrounded: 10 typed against 10.04 leaves -0.04 and takes the colour of a
    // shortage.
    return roleCouleur(e == 0 ? RoleCouleur::succes : (e > 0 ? RoleCouleur::attention : RoleCouleur::danger)).texte;
}

} // namespace compte_inventaire

void ModeleSaisieBase::setFiltres(const QString& recherche, const QString& categorie, const QString& etage)
{
    // Trimmed and lowered once here, since `correspond` lowers only the value it tests; a filter
    // of blanks becomes empty and lets every row pass.
    recherche_ = recherche.trimmed().toLower();
    categorie_ = categorie.trimmed().toLower();
    etage_ = etage.trimmed().toLower();
    _recalculer();
}

void ModeleSaisieBase::setTri(const QString& tri)
{
    tri_ = tri;
    _recalculer();
}

void ModeleSaisieBase::setEnregistrement(int ligneId, bool actif)
{
    if (actif)
        enCours_.insert(ligneId);
    else
        enCours_.remove(ligneId);
    // Signalled after the set has changed, so that a view reading the row again gets the new mark
    // and flags.
    _changerLigne(ligneId);
}

bool ModeleSaisieBase::correspond(const QString& valeur, const QString& filtre)
{
    return filtre.isEmpty() || valeur.toLower().contains(filtre);
}

void ModeleSaisieBase::trier(QList<int>& rangees, const std::function<const QString&(int)>& cle)
{
    std::stable_sort(rangees.begin(), rangees.end(), [&](int a, int b) { return cle(a) < cle(b); });
}

ModeleSaisieInventaire::ModeleSaisieInventaire(const StockInventaire& inventaire, QObject* parent)
    : ModeleSaisieBase(parent), inventaire_(inventaire)
{
    // These places stay valid because lines are never added, removed or moved in the copy
    // afterwards; sorting only reorders `affichees_`.
    for (int i = 0; i < inventaire_.lignes.size(); ++i) {
        const StockInventaireLigne& l = inventaire_.lignes.at(i);
        indexParId_.insert(l.id, i);
        textes_.insert(l.id, compte_inventaire::texteInitial(l.stock_reel));
    }
    _recalculer();
}

bool ModeleSaisieInventaire::estMagasin() const { return inventaire_.origine_stock == QLatin1String("magasin"); }

QString ModeleSaisieInventaire::etageLigne(const StockInventaireLigne& ligne) const
{
    return estMagasin() ? ligne.etage_magasin : ligne.etage;
}

int ModeleSaisieInventaire::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(affichees_.size());
}

int ModeleSaisieInventaire::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : NbColonnes; }

QVariant ModeleSaisieInventaire::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= affichees_.size()) return {};
    const StockInventaireLigne& l = ligneAffichee(index.row());
    const QString texteLigne = textes_.value(l.id);
    switch (role) {
    case ChampRole:
        return index.column() == Compte;
    case LigneIdRole:
        return l.id;
    case EnregistrementRole:
        return enCours_.contains(l.id);
    case CompteRole:
        // An invalid variant means not counted, which keeps it distinct from a count of 0.
        return l.stock_reel ? QVariant(*l.stock_reel) : QVariant();
    case SystemeCarteRole:
        return (estMagasin() ? QStringLiteral("Système (magasin)") : QStringLiteral("Système (boutique)")) +
               QStringLiteral(" : ") + Formatters::quantiteUneDecimale(l.stock_theorique);
    case Qt::BackgroundRole:
        // Tests whether a count is present, not its value: a line counted at 0 is tinted too.
        if (l.stock_reel) return AppTheme::alpha(roleCouleur(RoleCouleur::succes).plein, 13); // green at 5 %
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == Produit ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant(int(Qt::AlignCenter));
    case Qt::ForegroundRole:
        if (index.column() == Ecart) return compte_inventaire::couleurEcart(texteLigne, l.stock_theorique);
        return {};
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case Produit:
        case Carte:
            return l.produit_nom;
        case Systeme:
            return Formatters::quantiteUneDecimale(l.stock_theorique);
        case Compte:
            return texteLigne;
        case Ecart:
            return compte_inventaire::texteEcart(texteLigne, l.stock_theorique);
        }
    }
    return {};
}

bool ModeleSaisieInventaire::setData(const QModelIndex& index, const QVariant& valeur, int role)
{
    if (!index.isValid() || index.column() != Compte || role != Qt::EditRole) return false;
    // The gap follows the typed text only at the next rebuild: only the text is kept here.
    textes_.insert(ligneAffichee(index.row()).id, valeur.toString());
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags ModeleSaisieInventaire::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // A card opens its field as the count cell does, not while its line saves.
    if ((index.column() == Compte || index.column() == Carte) && !data(index, EnregistrementRole).toBool())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ModeleSaisieInventaire::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Produit:
        return QStringLiteral("Produit");
    case Systeme:
        return estMagasin() ? QStringLiteral("Sys. Mag.") : QStringLiteral("Sys. Btq");
    case Compte:
        return QStringLiteral("Qté comptée");
    case Ecart:
        return QStringLiteral("Écart");
    }
    return {};
}

int ModeleSaisieInventaire::rangeeDe(int ligneId) const
{
    // Goes from id to place, then from place to row: with `affichees_` at [2, 0], the line at
    // place 2 is on row 0 and the one at place 1 gives -1.
    const int i = indexParId_.value(ligneId, -1);
    return i < 0 ? -1 : int(affichees_.indexOf(i));
}

void ModeleSaisieInventaire::setTexte(int ligneId, const QString& texte)
{
    // An unknown id must not add an entry to `textes_`. Unlike `setData`, this emits no signal.
    if (!indexParId_.contains(ligneId)) return;
    textes_.insert(ligneId, texte);
}

void ModeleSaisieInventaire::setCompte(int ligneId, double quantite)
{
    const int i = indexParId_.value(ligneId, -1);
    if (i < 0) return;
    // Counts the line even when it is filtered out, so progress stays right. The rows need no
    // rebuild, as neither filters nor sort read the count.
    inventaire_.lignes[i].stock_reel = quantite;
    _changerLigne(ligneId);
}

void ModeleSaisieInventaire::_changerLigne(int ligneId)
{
    const int r = rangeeDe(ligneId);
    // The whole row is signalled because the tint and the saving mark are served for each of its
    // columns.
    if (r >= 0) Q_EMIT dataChanged(index(r, 0), index(r, NbColonnes - 1));
}

void ModeleSaisieInventaire::_recalculer()
{
    // The row list may only change between the begin and end of the reset, which invalidates the
    // indexes views hold.
    beginResetModel();
    affichees_.clear();
    for (int i = 0; i < inventaire_.lignes.size(); ++i) {
        const StockInventaireLigne& l = inventaire_.lignes.at(i);
        if (correspond(l.produit_nom, recherche_) && correspond(l.categorie, categorie_) &&
            correspond(etageLigne(l), etage_))
            affichees_.append(i);
    }
    // The return type must stay a reference: a deduced one would be a copy, and `trier` would
    // compare dangling strings. That is why the shelf is read from the fields and not through
    // `etageLigne`, which returns by value. Any other sort key falls back to the product name.
    trier(affichees_, [this](int i) -> const QString& {
        const StockInventaireLigne& l = inventaire_.lignes.at(i);
        if (tri_ == QLatin1String("categorie")) return l.categorie;
        if (tri_ == QLatin1String("etage")) return estMagasin() ? l.etage_magasin : l.etage;
        return l.produit_nom;
    });
    endResetModel();
}
