#pragma once

#include "core/data/droits.h"
#include "models/caisse.h"
#include "models/utilisateur.h"
#include "screens/parametres/onglets/reponse_sauvegarde.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class AnneauProgression;
class FeuilleBas;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The own permission list of an account as the editor changes it: module codes (navigation
// groups) and the codes under them, in the order they were ticked. Codes that the catalogue
// does not offer (a code of the other cash-desk mode) stay as they are.
class PermissionsEditees {
public:
    PermissionsEditees(QList<Droits::ModulePermissions> modules, QList<int> permissions);

    const QList<Droits::ModulePermissions>& modules() const { return modules_; }
    const QList<int>& permissions() const { return permissions_; }
    const QSet<int>& ouverts() const { return ouverts_; }
    // Every code the catalogue offers, modules included (80 or 81).
    int nombreCodesCatalogue() const;
    bool complet() const { return permissions_.size() == nombreCodesCatalogue(); }

    // A module without codes under it: its own code; else every code under it.
    bool moduleCoche(int module) const;
    // Some but not all of the codes under the module.
    bool modulePartiel(int module) const;
    void basculerModule(int module);
    // Ticking a code ticks its prerequisite and its module; unticking the last code of a
    // module unticks the module, and leaves the codes that needed it.
    void basculerCode(int module, int code);
    void basculerOuvert(int module);
    void toutCocher();
    void toutDecocher();
    // The list of a role's defaults (the open modules stay).
    void remplacer(QList<int> permissions) { permissions_ = std::move(permissions); }

private:
    const Droits::ModulePermissions* _module(int code) const;

    QList<Droits::ModulePermissions> modules_;
    QList<int> permissions_;
    QSet<int> ouverts_;
};

// The account form of the users tab, in a sheet over the window: creates an account (none
// given) or edits one, its own permission list included. `sauvegarder` stores the account
// with the new password (trimmed; none when the field is empty) and answers; the sheet closes
// on success, and keeps its input with a message on failure (the refusal's own, when it has one).
class DialogueUtilisateur : public QWidget {
    Q_OBJECT

public:
    using Sauvegarde =
        std::function<void(const Utilisateur&, const std::optional<QString>&, SuiteSauvegarde suite)>;

    DialogueUtilisateur(std::optional<Utilisateur> utilisateur, QList<Caisse> caisses, bool modeVenteCaisse,
                        Sauvegarde sauvegarder, QWidget* parent = nullptr);

    // Opens the form in a sheet of 92 % of the window's height.
    static FeuilleBas* ouvrir(QWidget* contexte, std::optional<Utilisateur> utilisateur, QList<Caisse> caisses,
                              bool modeVenteCaisse, Sauvegarde sauvegarder);

    // State read and driven by the tests.
    PermissionsEditees& permissions() { return permissions_; }
    RoleUtilisateur role() const { return role_; }
    bool enregistrement() const { return enregistrement_; }
    void choisirRole(RoleUtilisateur role);
    // Validates, then saves.
    void sauvegarder();
    // Repaints the permission box from the list.
    void majPermissions();

private:
    QWidget* _boitePermissions();
    void _majCaisse();
    bool _valider();
    void _fermer();

    std::optional<Utilisateur> utilisateur_;
    QList<Caisse> caisses_;
    bool modeVenteCaisse_;
    Sauvegarde sauvegarder_;
    RoleUtilisateur role_ = RoleUtilisateur::caissier;
    bool enregistrement_ = false;
    PermissionsEditees permissions_;

    QLineEdit* nom_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* mdp_ = nullptr;
    QLineEdit* mdpConfirme_ = nullptr;
    QComboBox* choixRole_ = nullptr;
    QWidget* blocCaisse_ = nullptr;
    QComboBox* caisse_ = nullptr;
    QCheckBox* actif_ = nullptr;
    QLabel* erreurNom_ = nullptr;
    QLabel* erreurLogin_ = nullptr;
    QLabel* erreurCaisse_ = nullptr;
    QLabel* erreurMdp_ = nullptr;
    QLabel* erreurConfirme_ = nullptr;
    QLabel* erreurEnregistrement_ = nullptr;
    QPushButton* valider_ = nullptr;
    AnneauProgression* anneau_ = nullptr;
    QPushButton* toutCocher_ = nullptr;
    QBoxLayout* enteteBoite_ = nullptr;
    QBoxLayout* ligneLien_ = nullptr;
    QVBoxLayout* lignesModules_ = nullptr;
    QWidget* boite_ = nullptr;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
};

