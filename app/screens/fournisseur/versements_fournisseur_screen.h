#pragma once

#include "models/fournisseur.h"
#include "models/fournisseur_transaction.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class EchecChargement;
class QLabel;
class QStackedWidget;
class VersementsTab;

// "Historique des Versements": every supplier account entry of the shop, newest first, with
// the active suppliers for the filters. Loaded once when it opens (on a worker, the newest
// load applied); a failed first load shows the error view and its "Réessayer", a failed
// later one keeps what is shown and says so in red.
class VersementsFournisseurScreen : public QWidget {
    Q_OBJECT

public:
    struct Donnees {
        QList<Fournisseur> fournisseurs;
        QList<FournisseurTransaction> transactions;
    };
    // Runs on a worker; none when either read failed.
    using Lecture = std::function<std::optional<Donnees>()>;

    // `lecture`: the service's two reads when empty (tests give slow or failing ones).
    explicit VersementsFournisseurScreen(ServicesApplication& services, Lecture lecture = {},
                                         QWidget* parent = nullptr);
    ~VersementsFournisseurScreen() override;

    void charger();

    // State read by the tests.
    VersementsTab& onglet() const { return *onglet_; }
    bool chargement() const { return chargement_; }
    bool erreur() const { return erreur_; }
    const QList<FournisseurTransaction>& transactions() const { return donnees_.transactions; }

private:
    QWidget* construireErreurChargement();
    void majVue();

    ServicesApplication& services_;
    Lecture lecture_;
    Donnees donnees_;
    bool chargement_ = true;
    bool erreur_ = false;
    bool charge_ = false;
    quint64 numero_ = 0;

    QStackedWidget* pile_ = nullptr;
    VersementsTab* onglet_ = nullptr;
    EchecChargement* vueErreur_ = nullptr;
};
