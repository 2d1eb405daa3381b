#pragma once

// The lists of the client movements history: the clients with their balance, the movements
// (a table when wide, cards when narrow) and the delegates that paint a client row and a
// movement card.

#include "services/vente/historique_mouvements_service.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QColor>
#include <QList>

#include <functional>

class QObject;
class QStyledItemDelegate;

// The clients of the search, painted by `DelegueClient`.
class ModeleClientsSoldes : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void definir(const QList<ClientSolde>& clients)
    {
        beginResetModel();
        clients_ = clients;
        endResetModel();
    }
    const ClientSolde& client(int ligne) const { return clients_.at(ligne); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(clients_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ClientSolde> clients_;
};

// The movements shown: the columns of the wide table; the cards read the lines themselves.
class ModeleMouvementsClient : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void definir(const QList<MouvementClient>& lignes)
    {
        beginResetModel();
        lignes_ = lignes;
        endResetModel();
    }
    const MouvementClient& ligne(int r) const { return lignes_.at(r); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(lignes_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<MouvementClient> lignes_;
};

namespace VuesMouvements {

// A balance's colour: red when owed, else green.
QColor couleurSolde(double solde);

// A client row: the name (bold when the client is `selection`'s), the phone, the balance.
QStyledItemDelegate* delegueClient(const ModeleClientsSoldes* modele, std::function<int()> selection, QObject* parent);

// A movement as a card of the narrow layout.
QStyledItemDelegate* delegueCarte(const ModeleMouvementsClient* modele, QObject* parent);

} // namespace VuesMouvements
