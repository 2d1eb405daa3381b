#pragma once

#include "models/banque.h"
#include "models/compte_bancaire.h"
#include "screens/parametres/onglets/reponse_sauvegarde.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <type_traits>

class EchecChargement;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What the bank list reads and writes; the settings screen runs each on a worker and answers
// on the GUI thread (tests give fakes). A failed read answers its message to the second
// function: the list shows its failure (`EchecChargement`), never "0 banques".
struct OperationsBancaires {
    std::function<void(std::function<void(const QList<Banque>&, const QList<CompteBancaire>&)>,
                       std::function<void(const QString&)>)>
        charger;
    std::function<void(const Banque&, SuiteSauvegarde)> sauvegarderBanque;
    std::function<void(int, SuiteSauvegarde)> supprimerBanque;
    std::function<void(const CompteBancaire&, SuiteSauvegarde)> sauvegarderCompte;
    std::function<void(int, SuiteSauvegarde)> supprimerCompte;
};

// The "Comptes Bancaires" page of the shop tab: the banks, each a card that opens on its
// accounts; creation, renaming, editing and deletions after a confirmation. The lists are
// replaced together by each load, which follows every successful write; a failed write keeps
// them and says so.
class ComptesBancairesTab : public QWidget {
    Q_OBJECT

public:
    explicit ComptesBancairesTab(OperationsBancaires operations, QWidget* parent = nullptr);

    void _chargerBanques();
    void _showBanqueDialog(const Banque* banque = nullptr);
    void _showCompteDialog(int banqueId, const CompteBancaire* compte = nullptr);
    void _supprimerBanque(const Banque& banque);
    void _supprimerCompte(const CompteBancaire& compte);
    void basculer(int banqueId);

    const QList<Banque>& banques() const { return banques_; }
    const QList<CompteBancaire>& comptes() const { return comptes_; }
    const QSet<int>& deplies() const { return deplies_; }
    bool charge() const { return charge_; }

    // "0 banques", "1 banque", "2 banques"; "1 compte", "3 comptes".
    static QString nombreBanques(int n);
    static QString nombreComptes(int n);
    // The question asked before deleting an account or a bank with `comptes` accounts.
    static QString questionCompte(const CompteBancaire& compte);
    static QString questionBanque(int comptes);

signals:
    void banquesChargees(); // the lists have been replaced

private:
    void _afficher();
    QWidget* _carteBanque(const Banque& banque);
    QWidget* _ligneCompte(const CompteBancaire& compte);
    int _comptesDe(int banqueId) const;
    // Runs `suite` only while this page exists.
    template <class... A>
    std::function<void(A...)> _garde(std::type_identity_t<std::function<void(A...)>> suite);

    OperationsBancaires operations_;
    QList<Banque> banques_;
    QList<CompteBancaire> comptes_;
    QSet<int> deplies_;
    bool charge_ = false;
    int lecture_ = 0; // only the newest load is applied
    QLabel* entete_ = nullptr;
    EchecChargement* echec_ = nullptr;
    QVBoxLayout* liste_ = nullptr;
};
