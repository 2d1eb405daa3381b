#pragma once

#include "models/caisse.h"
#include "models/config_cave.h"
#include "models/poste_travail.h"
#include "models/utilisateur.h"
#include "screens/parametres/onglets/reponse_sauvegarde.h"
#include "screens/shared/page_a_onglets.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class EchecChargement;
class ParametresService;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class AnneauProgression;

// The page of the "Paramètres" group: up to eight tabs, each shown only to a user holding its
// control code. It reads once the records several tabs share (the settings row, the users,
// the cash desks, the work stations), hands each tab its data and the writes that change it,
// and keeps its copies equal to what is stored: after a tab's write, it reads again (or edits
// its list) and tells the tabs through its signals. Nothing is written before the four reads
// have succeeded: a failed read shows an error with "Réessayer".
class ParametresScreen : public QWidget, public PageAOnglets {
    Q_OBJECT

public:
    ParametresScreen(ServicesApplication& services, int ongletInitial, QWidget* parent = nullptr);
    ~ParametresScreen() override;

    // The eight tabs in their fixed order: the meaning of the initial tab index.
    static const QStringList& clesOnglets();

    // Another entry of the group while the screen is shown: switches tab, reloads nothing.
    void setOngletInitial(int onglet) override;

    // Runs `ecriture` on a worker thread, then `suite` with its result on the GUI thread
    // (never once the screen is gone). A failure of the worker answers false, with its text
    // when it is worded for the user (ErreurBd::messagePourUtilisateur, or a row found gone,
    // then `disparue`). The tabs' writes and the screen's follow-ups all go through it.
    void executer(std::function<bool(ParametresService&)> ecriture, SuiteSauvegarde suite);

    // The follow-ups of the tabs' writes: read again (or edit the list), then tell the tabs.
    // `suite` gets `reussi` (the lists': the write's answer) once the copy is up to date; a
    // list is read again after a write that found its row gone, too.
    void apresEcritureConfig(bool reussi, std::function<void(bool)> suite);
    void apresEcritureUtilisateurs(const ReponseSauvegarde& reponse, SuiteSauvegarde suite);
    void apresEcritureCaisses(const ReponseSauvegarde& reponse, SuiteSauvegarde suite);
    void apresEcriturePostes(const ReponseSauvegarde& reponse, SuiteSauvegarde suite);
    void retirerUtilisateur(int id);
    void retirerPoste(int id);

    ServicesApplication& services() { return services_; }

    // State read by the tabs and the tests.
    const QStringList& clesVisibles() const { return clesVisibles_; }
    QString cleCourante() const;
    QTabBar* barreOnglets() const { return barre_; }
    bool chargement() const { return chargement_; }
    bool erreurChargement() const { return erreur_; }
    const std::optional<ConfigCave>& config() const { return config_; }
    const QList<Utilisateur>& utilisateurs() const { return utilisateurs_; }
    const QList<Caisse>& caisses() const { return caisses_; }
    const QList<PosteTravail>& postes() const { return postes_; }
    bool enregistrementCaissierUnique() const { return enregistrementCaissierUnique_; }
    QWidget* page(const QString& cle) const;

    void _toggleCaissierUnique(bool valeur);

signals:
    void configRemplacee();
    void utilisateursRemplaces();
    void caissesRemplacees();
    void postesRemplaces();

private:
    struct Lecture;
    int _indexPour(int index) const;
    void _charger();
    void _appliquer(const Lecture& lecture);
    void _construirePages();
    QWidget* _contenuPour(const QString& cle);
    QWidget* _pageCaisse();
    QWidget* _ongletPostes();
    QWidget* _pageUtilisateurs();
    QWidget* _pageBoutique();
    void _majBadges();
    void _majCarteCaissierUnique();

    ServicesApplication& services_;
    QStringList clesVisibles_;
    int ongletInitial_ = 0;
    QTabBar* barre_ = nullptr;
    QStackedWidget* pile_ = nullptr;      // loading, error, pages
    QStackedWidget* pages_ = nullptr;     // one page per visible key
    QWidget* attente_ = nullptr;
    EchecChargement* ecranErreur_ = nullptr;
    QCheckBox* interrupteurCaissierUnique_ = nullptr;
    QLabel* texteCaissierUnique_ = nullptr;
    AnneauProgression* anneauCaissierUnique_ = nullptr;
    QLabel* erreurCaissierUnique_ = nullptr;

    bool chargement_ = true;
    bool erreur_ = false;
    bool enregistrementCaissierUnique_ = false;
    std::optional<ConfigCave> config_;
    QList<Utilisateur> utilisateurs_;
    QList<Caisse> caisses_;
    QList<PosteTravail> postes_;
};
