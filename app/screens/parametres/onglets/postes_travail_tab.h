#pragma once

#include "models/poste_travail.h"
#include "screens/parametres/onglets/liste_noms_actifs.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QStackedWidget;
class QTabBar;

// What the work stations' tab is handed by the settings screen. Each write runs off the GUI
// thread and calls `suite` on the GUI thread once the screen's list follows what is stored.
// This PC's assignment lives in its preferences (`PosteLocalService` by default); those three
// run on a worker too.
struct OperationsPostes {
    std::function<void(const PosteTravail&, SuiteSauvegarde suite)> sauvegarder;
    std::function<void(int id, bool actif, SuiteSauvegarde suite)> toggleActif;
    std::function<void(int id, SuiteSauvegarde suite)> supprimer;
    std::function<bool(int code)> droit; // the logged-in user's control codes
    std::function<std::optional<int>()> posteAssigne;
    std::function<bool(int id)> assigner;
    std::function<bool()> retirerAssignation;
};

// The stations of one type ("vente" or "caisse"): one row each with its name, the chip
// "Cet ordinateur" on the one this PC is assigned to, the assign, edit and delete buttons
// the user's codes allow, and the active switch; "Ajouter" names the next "Poste V…" or
// "Poste C…". "Ajouter" and a switch wait for their write.
class ListePostes : public ListeNomsActifs {
public:
    ListePostes(const QString& type, const QList<PosteTravail>& postes, const OperationsPostes& operations,
                QWidget* parent = nullptr);

    // The screen's whole list: this type's stations are kept, in its order.
    void setPostes(const QList<PosteTravail>& postes);
    const QList<PosteTravail>& postes() const { return postes_; }
    const QString& type() const { return type_; }

    // This PC's station, as known to this list (none until the preference has been read).
    std::optional<int> posteAssigne() const { return assigne_; }
    void setPosteAssigne(std::optional<int> id);
    // Told when this list assigns the PC or removes the assignment.
    std::function<void(std::optional<int>)> assignationChangee;

    QString _prochainNom() const;
    void _chargerAssignationLocale();
    void _ajouterAutomatique();
    QDialog* _ouvrirFormulaire(const PosteTravail& poste);
    void _confirmerSuppression(const PosteTravail& poste);
    void _assignerOrdinateur(const PosteTravail& poste);
    void _retirerAssignation();

private:
    QString _libelle() const;
    QString _prefixe() const;
    void _construireLignes();
    QWidget* _ligne(const PosteTravail& poste);
    bool _droit(int code) const { return operations_.droit && operations_.droit(code); }
    bool _modifiable() const override { return _droit(920); }
    std::optional<bool> _retenirActif(int id, bool actif, bool reussi) override
    {
        return retenirActif(postes_, id, actif, reussi);
    }

    QString type_;
    QList<PosteTravail> postes_;
    OperationsPostes operations_;
    std::optional<int> assigne_;
};

// The "Poste de travail" page: the sale stations and the cash-desk stations under two
// sub-tabs, the first chosen when it opens.
class PostesTravailTab : public QWidget {
public:
    PostesTravailTab(const QList<PosteTravail>& postes, OperationsPostes operations, QWidget* parent = nullptr);

    void setPostes(const QList<PosteTravail>& postes);
    QTabBar* sousOnglets() const { return sousOnglets_; }
    ListePostes* liste(const QString& type) const;

private:
    QTabBar* sousOnglets_ = nullptr;
    QStackedWidget* pile_ = nullptr;
    ListePostes* ventes_ = nullptr;
    ListePostes* caisses_ = nullptr;
};
