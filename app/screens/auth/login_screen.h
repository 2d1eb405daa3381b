#pragma once

#include "services/base/parametres_service.h"

#include <QList>
#include <QString>
#include <QWidget>

struct ServicesApplication;
class AnneauBouton;
class LogoBoutique;
class QComboBox;
class QFrame;
class BoiteErreur;
class QLabel;
class ChampMotDePasse;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The first screen whenever nobody is logged in on this PC: the shop's logo and name, the
// login form with the list of the shop's users, and the button that closes the program.
// While the database cannot be reached, the server panel takes the form's place; it comes
// back by itself when the database reconnects. A successful login changes the session; the
// root view then replaces this screen.
class LoginScreen : public QWidget {
    Q_OBJECT

public:
    // An entry of the identifier list: the login, and the label shown for it.
    using EntreeUtilisateur = ParametresService::UtilisateurConnexion;

    explicit LoginScreen(ServicesApplication& services, QWidget* parent = nullptr);

    // Reloads the shop name and logo, and the users (also after a tablet was linked).
    void _chargerNomCave();
    void _chargerUtilisateurs();

    // The tablet link and the pairing of this station: the tablet pairing dialog and what
    // follows it, the access request (from the server panel) and, from it, the pairing code.
    void _connecterTablette();
    void _ouvrirJumelage();
    void _ouvrirJumelageParCode();

Q_SIGNALS:
    void connexionTerminee(bool succes); // each login's answer, after the screen showed it

private:
    // The parts of the screen, built once.
    void _construireCadre();
    void _construireFormulaire();
    void _construireIdentifiant(QVBoxLayout* f);
    void _construirePanneauServeur();

    void _onDbChange();
    void _connecter();
    bool _valider();
    void _afficherIdentifiantLibre(bool libre);
    void _appliquerUtilisateurs(const QList<EntreeUtilisateur>& utilisateurs);
    void _montrerMessage(const QString& message);
    void _buildPanneauServeur();
    void _ouvrirConfigServeur();
    void _majBoutonConfig();
    // The line under the content: the tablet this station works on, or the way to link one.
    void _lienTablette();
    void _majOccupe();
    QString _loginSaisi() const;

    void resizeEvent(QResizeEvent* evenement) override;
    void showEvent(QShowEvent* evenement) override;

    ServicesApplication& services_;
    bool etaitConnecte_ = false;
    int connexionsEnCours_ = 0;
    bool identifiantLibre_ = false;
    QList<EntreeUtilisateur> utilisateurs_;

    QStackedWidget* contenu_;
    // login form
    QWidget* formulaire_;
    LogoBoutique* logo_;
    QLabel* nomBoutique_;
    QFrame* barreNom_;
    QStackedWidget* identifiant_;
    QComboBox* listeIdentifiant_;
    QLineEdit* champIdentifiant_;
    QPushButton* choisirDansListe_;
    QLabel* erreurIdentifiant_;
    ChampMotDePasse* champMotDePasse_;
    QLabel* erreurMotDePasse_;
    BoiteErreur* boiteErreur_;
    QPushButton* boutonConnecter_;
    AnneauBouton* anneauConnexion_;
    // server panel
    QWidget* panneau_;
    QLabel* iconePanneau_;
    QLabel* titrePanneau_;
    QLabel* textePanneau_;
    QWidget* lignePanneau_;
    QLabel* etatPanneau_;
    QWidget* cerclePanneau_;
    QPushButton* boutonJumeler_;
    QPushButton* boutonReessayer_;
    QPushButton* boutonConfigurer_;
    QPushButton* boutonDetacher_;
    bool reessaiEnCours_ = false;
    bool detachementEnCours_ = false;
    // tablet line
    QLabel* relieTablette_;
    QPushButton* boutonTablette_;
    // gear button
    QToolButton* boutonConfig_;
};
