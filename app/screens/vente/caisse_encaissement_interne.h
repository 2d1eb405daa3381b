#pragma once

// Shared by the files of the cash collection screen (caisse_encaissement_*.cpp) alone.

#include "models/vente_a_encaisser.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QColor;
class QLabel;
class QObject;
class QStyledItemDelegate;
class QWidget;

namespace EncaissementCaisse {

inline const QString cash = QStringLiteral("cash");
inline const QString credit = QStringLiteral("credit");
inline const QString livre = QStringLiteral("livre");
inline const QString nonLivre = QStringLiteral("non_livre");

// "dd/MM/yyyy HH:mm".
QString dateHeure(const QDateTime& moment);
// Who holds another desk's lock on a folio: the name, or "un collègue".
QString nomDetenteur(const VenteAEncaisser& v);
// A plain-text label, bold or larger as asked.
QLabel* libelle(const QString& texte, QWidget* parent, bool gras = false, double echelle = 1.0);
void colorer(QLabel* l, const QColor& couleur);
// The painter of a pending folio in the list (ModeleVentesEnAttente).
QStyledItemDelegate* nouveauDelegueVente(QObject* parent);

} // namespace EncaissementCaisse

// The pending folios, for the list column.
class ModeleVentesEnAttente : public QAbstractListModel {
public:
    static constexpr int roleVerrouillee = Qt::UserRole + 1;
    static constexpr int roleSelectionnee = Qt::UserRole + 2;

    ModeleVentesEnAttente(std::function<bool(const VenteAEncaisser&)> verrouillee, QObject* parent)
        : QAbstractListModel(parent), verrouillee_(std::move(verrouillee))
    {
    }

    void remplacer(const QList<VenteAEncaisser>& ventes, std::optional<int> selection)
    {
        beginResetModel();
        ventes_ = ventes;
        selection_ = selection;
        endResetModel();
    }
    const VenteAEncaisser& vente(int i) const { return ventes_.at(i); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ventes_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const VenteAEncaisser& v = ventes_.at(index.row());
        switch (role) {
        case Qt::DisplayRole: return v.client_nom;
        case roleVerrouillee: return verrouillee_(v);
        case roleSelectionnee: return selection_ && *selection_ == v.id;
        }
        return {};
    }

private:
    std::function<bool(const VenteAEncaisser&)> verrouillee_;
    QList<VenteAEncaisser> ventes_;
    std::optional<int> selection_;
};
