#pragma once

#include <QDialog>

#include <optional>

struct ServicesApplication;
class QLabel;
class QLineEdit;
class QPushButton;

// The server dialog of the login screen: the server's address, a test of it, and saving it
// (which reconnects the data layer to the new address).
class DialogConfigServeur : public QDialog {
    Q_OBJECT

public:
    explicit DialogConfigServeur(ServicesApplication& services, QWidget* parent = nullptr);

    void _tester();
    void _enregistrer();

Q_SIGNALS:
    void testTermine(); // a test's answer is on screen
    void enregistrementRefuse(); // the address could not be stored: the reason is on screen

private:
    void majEtat();
    void majBoutons();
    void afficherResultat(const std::optional<QString>& echec); // none: the test passed

    ServicesApplication& services_;
    QLineEdit* ctrl_;
    QLabel* etat_;
    QPushButton* tester_;
    QLabel* resultat_;
    QPushButton* annuler_;
    QPushButton* enregistrer_;
    bool enTest_ = false;
    bool enEnregistrement_ = false;
    int test_ = 0; // only the newest test's answer is shown
};
