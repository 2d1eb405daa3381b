#pragma once

#include "core/data/pays_afrique.h"
#include "models/client.h"
#include "screens/clients/clients_regles.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class ModeleClients;
class PageListe;
class QCheckBox;
class QModelIndex;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

// "Gestion des comptes clients": the clients with their balance and type, filtered on the
// loaded list by a search, a type and "Avec solde" ("Inactifs" loads the inactive ones too),
// a totals row, the client form, the account sheet, deletion and the two printed lists.
// Only the newest load is applied; a failed one keeps what is shown and says so in red.
class ClientsScreen : public QWidget {
    Q_OBJECT

public:
    explicit ClientsScreen(ServicesApplication& services, QWidget* parent = nullptr);
    ~ClientsScreen() override;

    // Loads the clients; `silencieux` keeps the list on screen meanwhile. `apres` runs once
    // this load's answer is applied (not when a newer load replaced it).
    void charger(bool silencieux = false, std::function<void()> apres = {});
    void ouvrirFiche(const Client& client);
    void ouvrirFormulaire(const std::optional<Client>& client = std::nullopt);
    void confirmerSuppression(const Client& client);
    // The row menu of a client ("Fiche & Versement", "Modifier", "Supprimer") at `position`
    // (global); answers the menu shown.
    QMenu* ouvrirMenu(const Client& client, const QPoint& position);
    // Where a row's menu opens (global): under the cell it was asked from, at its left.
    QPoint positionMenu(const QModelIndex& cellule) const;
    void imprimerListe();
    void imprimerCredit();

    // The read of the clients, run on a worker (a failure is thrown); the tests put a slow or
    // failing one in front.
    using Lecture = std::function<QList<Client>(bool avecInactifs)>;
    void definirLecture(Lecture lecture) { lecture_ = std::move(lecture); }

    // State read by the tests.
    const QList<Client>& clients() const { return clients_; }
    const QList<Client>& clientsFiltres() const { return filtres_; }
    bool chargement() const;
    int chargementsEnCours() const;

private:
    QWidget* construireBarre();
    void majVue();
    void imprimer(bool credit);

    ServicesApplication& services_;
    Lecture lecture_;
    QList<Client> clients_;
    QList<Client> filtres_;
    std::optional<PaysInfo> pays_;
    bool charge_ = false; // a load has succeeded once

    QLineEdit* recherche_ = nullptr;
    QComboBox* type_ = nullptr;
    QCheckBox* avecSolde_ = nullptr;
    QCheckBox* inactifs_ = nullptr;
    QLabel* nombre_ = nullptr;
    QPushButton* credit_ = nullptr;
    QPushButton* liste_ = nullptr;
    PageListe* pile_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* aucunResultat_ = nullptr;
    ModeleClients* modele_ = nullptr;
    QTimer* clicSimple_ = nullptr;
    int ligneCliquee_ = -1;
};
