#pragma once

#include "models/caisse.h"
#include "screens/parametres/onglets/liste_noms_actifs.h"

#include <QList>

#include <functional>

class QDialog;

// What the cash desks' tab is handed by the settings screen. Each write runs off the GUI
// thread and calls `suite` on the GUI thread once the screen's list follows what is stored.
struct OperationsCaisses {
    std::function<void(const Caisse&, SuiteSauvegarde suite)> sauvegarder;
    std::function<void(int id, bool actif, SuiteSauvegarde suite)> toggleActif;
    std::function<bool(int code)> droit; // the logged-in user's control codes
};

// The cash desks of the shop: each with its name, a rename button and an active switch, and
// "Ajouter" for a desk named after the count ("Caisse 3"). Desks are never deleted here.
// "Ajouter" and a switch wait for their write: a second click cannot create a second desk of
// the same name, and a refused switch goes back to what is stored.
class CaissesTab : public ListeNomsActifs {
public:
    CaissesTab(const QList<Caisse>& caisses, OperationsCaisses operations, QWidget* parent = nullptr);

    // The screen's list after a reload.
    void setCaisses(const QList<Caisse>& caisses);
    const QList<Caisse>& caisses() const { return caisses_; }

    // "Caisse " and the number of desks plus one, inactive ones counted.
    QString _prochainNom() const;
    void _creerCaisse();
    QDialog* _ouvrirFormulaire(const Caisse& caisse);

private:
    void _construireLignes();
    QWidget* _ligne(const Caisse& caisse);
    bool _modifiable() const override { return operations_.droit && operations_.droit(918); }
    std::optional<bool> _retenirActif(int id, bool actif, bool reussi) override
    {
        return retenirActif(caisses_, id, actif, reussi);
    }

    QList<Caisse> caisses_;
    OperationsCaisses operations_;
};
