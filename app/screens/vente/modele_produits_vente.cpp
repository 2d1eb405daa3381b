/*
 * Presents the products held by EtatVente as table rows. The model keeps positions in
 * etat_.produits() rather than the products themselves, so a reload of that list leaves them stale
 * until rafraichir() runs. A search narrows or rebuilds these positions inside a model reset,
 * while a selection change is announced as a data change. Cell values are computed on request from
 * the current state, so a change of lot mode, settings or reservations also needs rafraichir() for
 * the views to read them again.
 */
#include "screens/vente/modele_produits_vente.h"

#include "core/utils/formatters.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/vente/etat_vente.h"

#include <QFont>

ModeleProduitsVente::ModeleProduitsVente(const EtatVente& etat, bool marquesReserve, QObject* parent)
    : QAbstractTableModel(parent), etat_(etat), marquesReserve_(marquesReserve)
{
    // Filled without a reset signal, since no view can be attached during construction; the empty
    // search also leaves rechercheNormalisee_ empty, which sends the first setRecherche() through
    // a full filter.
    lignes_ = etat_.filtrer(recherche_);
}

int ModeleProduitsVente::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(lignes_.size());
}

int ModeleProduitsVente::columnCount(const QModelIndex& parent) const
{
    // The reserve column is counted whatever the settings are; colonneReserveActive() reports
    // separately whether they turn it on.
    return parent.isValid() ? 0 : nombreColonnes;
}

const StockProduit& ModeleProduitsVente::produit(int ligne) const
{
    // Two steps: the row gives a position in the full product list, and that position gives the
    // product. Both lookups need a valid index, which is why data() checks the row first.
    return etat_.produits().at(lignes_.at(ligne));
}

bool ModeleProduitsVente::colonneReserveActive() const
{
    return etat_.reglages().colonneReserveActive();
}

void ModeleProduitsVente::setRecherche(const QString& texte)
{
    // The raw text is stored before anything else because rafraichir() filters with it.
    recherche_ = texte;
    const QString normalisee = texte.trimmed().toLower();
    // After "sa", typing "sav" narrows the current rows, while going back from "sav" to "sa" must
    // start again from all products, because the rows dropped earlier may match once more.
    if (rechercheNormalisee_.isEmpty() || !normalisee.startsWith(rechercheNormalisee_)) {
        rafraichir();
        return;
    }
    // A text that extends the previous one keeps a subset of the previous rows.
    beginResetModel();
    lignes_ = etat_.filtrerParmi(lignes_, normalisee);
    rechercheNormalisee_ = normalisee;
    endResetModel();
}

void ModeleProduitsVente::rafraichir()
{
    beginResetModel();
    lignes_ = etat_.filtrer(recherche_);
    // Kept in step with lignes_, otherwise the next setRecherche() would narrow rows that were
    // filtered with another text.
    rechercheNormalisee_ = recherche_.trimmed().toLower();
    endResetModel();
}

void ModeleProduitsVente::setSelection(std::optional<int> produitId)
{
    // The selection is a product id, not a row, so it survives filtering and resets even while its
    // product is not listed. Two empty selections compare equal and emit nothing.
    if (selection_ == produitId) return;
    selection_ = produitId;
    // The whole table is announced because both the old and the new row change their font, colour
    // and background. With no rows the last index would be row -1, hence the test.
    if (!lignes_.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, nombreColonnes - 1));
}

QVariant ModeleProduitsVente::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    const bool lot = etat_.venteEnLot();
    if (role == Qt::DisplayRole) {
        switch (section) {
        case colonneNom: return QStringLiteral("Désignation");
        case colonnePrix: return lot ? QStringLiteral("Prix/lot") : QStringLiteral("Prix");
        case colonneStock: return lot ? QStringLiteral("Stock (lot)") : QStringLiteral("Stock");
        case colonneReserve: return QStringLiteral("Résa.");
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == colonnePrix ? Qt::AlignRight | Qt::AlignVCenter
                                   : section == colonneNom ? Qt::AlignLeft | Qt::AlignVCenter
                                                           : Qt::AlignCenter);
    return {};
}

QVariant ModeleProduitsVente::data(const QModelIndex& idx, int role) const
{
    if (!idx.isValid() || idx.row() >= lignes_.size()) return {};
    const StockProduit& p = produit(idx.row());
    const ReglagesVente& reglages = etat_.reglages();
    const bool parColis = etat_.parColis(p);
    // Prices are multiplied and stocks divided by the same pack size: with 12 units a pack, a unit
    // price of 100 shows as 1200 and a stock of 30 as 2.5.
    const double diviseur = parColis ? p.qte_par_colis : 1.0;
    const bool selectionne = selection_ && *selection_ == p.id;

    // Any setting other than "physique" shows the sellable stock. The value can be below 0, which
    // roleCouleurStock relies on.
    auto stockMontre = [&] {
        const double a = reglages.affichageStockType == QStringLiteral("physique") ? p.stock_actuel
                                                                                    : etat_.stockVendable(p);
        return a / diviseur;
    };
    auto reserveMontree = [&] { return etat_.reserve(p.id) / diviseur; };
    auto reserveMarquee = [&] { return reglages.reserveMarquee() && reserveMontree() > 0; };
    // An unknown setting value falls back to "exposant", so the callers see one of four modes.
    auto mode = [&] {
        const QString m = reglages.affichageStockReserve;
        if (m == QStringLiteral("colonne") || m == QStringLiteral("point") || m == QStringLiteral("indice")) return m;
        return QStringLiteral("exposant");
    };

    switch (role) {
    case roleIndexProduit: return lignes_.at(idx.row());
    case roleGrise: return etat_.grise(p);
    case Qt::DisplayRole:
        switch (idx.column()) {
        case colonneNom: return p.nom;
        case colonnePrix: return Formatters::quantite(etat_.prixPourType(p) * diviseur);
        case colonneStock: return Formatters::quantite(stockMontre());
        case colonneReserve:
            // The column is filled in "colonne" mode alone, whatever marquesReserve_ says;
            // roleReserve returns an empty text in that mode, so the reserve is not shown twice.
            return reserveMarquee() && mode() == QStringLiteral("colonne") ? Formatters::quantite(reserveMontree())
                                                                           : QString();
        default: return {};
        }
    case roleStock: return Formatters::quantite(stockMontre());
    case roleCouleurStock: {
        const double a = stockMontre();
        return a < 0 ? CouleursVente::rouge() : a == 0 ? CouleursVente::orange() : CouleursVente::vert();
    }
    case roleModeReserve: return mode();
    case roleReserve: {
        if (!reserveMarquee()) return QString();
        const QString m = mode();
        if (m == QStringLiteral("colonne")) return QString(); // in its own column
        if (!marquesReserve_) return QString();
        const QString b = Formatters::quantite(reserveMontree());
        if (m == QStringLiteral("point")) return b;
        return m == QStringLiteral("indice") ? ReglesVente::enIndice(b) : ReglesVente::enExposant(b);
    }
    case roleCouleurPeremption: {
        switch (etat_.couleurPeremption(p)) {
        case CouleurPeremption::rouge: return CouleursVente::rouge();
        case CouleurPeremption::orange: return CouleursVente::orange();
        case CouleurPeremption::aucune: return QColor();
        }
        return QColor();
    }
    case Qt::ToolTipRole:
        // The tests run in order and share no column: expiry on the name cell, reserve on the
        // stock cell. The reserve tooltip is limited to "point" mode.
        if (idx.column() == colonneNom && etat_.couleurPeremption(p) != CouleurPeremption::aucune)
            return ReglesVente::infoBullePeremption(p);
        if (idx.column() == colonneStock && marquesReserve_ && reserveMarquee() && mode() == QStringLiteral("point"))
            return Formatters::quantite(reserveMontree()) + QStringLiteral(" réservé(s) — vente non livrée");
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(idx.column() == colonneNom    ? Qt::AlignLeft | Qt::AlignVCenter
                                   : idx.column() == colonnePrix ? Qt::AlignRight | Qt::AlignVCenter
                                                                 : Qt::AlignCenter);
    case Qt::FontRole:
        if (idx.column() == colonneNom && selectionne) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (idx.column() == colonneReserve) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (idx.column() == colonneNom && selectionne) return CouleursVente::bleuFonce();
        // Goes through the role so that a plain view and a delegate reading roleCouleurStock get
        // the same colour.
        if (idx.column() == colonneStock) return data(idx, roleCouleurStock);
        if (idx.column() == colonneReserve) return CouleursVente::orangeFonce();
        return {};
    case Qt::BackgroundRole:
        // The selection tint comes before the stripes, so it also covers odd rows. Rows count from
        // 0, so the second, fourth and following even-placed rows are shaded.
        if (selectionne) return CouleursVente::teinteSelection();
        if (idx.row() % 2 == 1) return CouleursVente::ombrageImpair();
        return {};
    default: return {};
    }
}
