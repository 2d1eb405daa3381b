#pragma once

// The list of the credit notes screen: its model and the delegate that paints a credit note
// as a row (wide) or a card (narrow) and turns a click on one of its buttons into an action.

#include "models/avoir.h"

#include <QAbstractListModel>
#include <QFont>
#include <QList>
#include <QStyledItemDelegate>

#include <functional>
#include <utility>

class QListView;

namespace ListeAvoirs {

// What a credit note's buttons do.
enum Action { aucune = -1, voir, imprimer, payer, declasser };

QFont policeGrasse(QFont f);

} // namespace ListeAvoirs

// The credit notes shown (after search and filter), one item each.
class ModeleAvoirs : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void remplacer(const QList<Avoir>& avoirs)
    {
        beginResetModel();
        avoirs_ = avoirs;
        endResetModel();
    }
    const Avoir& avoir(int i) const { return avoirs_.at(i); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(avoirs_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        const Avoir& a = avoirs_.at(index.row());
        return QStringLiteral("%1 %2").arg(a.client_nom, a.numeroTicket());
    }

private:
    QList<Avoir> avoirs_;
};

// Paints a credit note as a row (wide) or a card (narrow) and turns a click on one of its
// buttons into an action. The same geometry serves the painting and the clicks.
class DelegueAvoirs : public QStyledItemDelegate {
public:
    DelegueAvoirs(QListView* vue, std::function<void(int, int)> action);

    bool etroit = false;
    bool administrateur = false;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* evenement, QAbstractItemModel* modele, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* evenement, QAbstractItemView* vue, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The buttons of a credit note and where they stand in `rect`.
    QList<std::pair<int, QRect>> zones(const QRect& rect, const QFontMetrics& fm, const Avoir& a) const;
    int actionEn(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& point) const;

private:
    QListView* vue_;
    std::function<void(int, int)> action_;
};
