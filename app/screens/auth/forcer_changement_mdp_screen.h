#pragma once

#include <QString>
#include <QWidget>

class AnneauBouton;
class AuthService;
class QFrame;
class BoiteErreur;
class QLabel;
class ChampMotDePasse;
class QPushButton;

// Shown instead of the main screen while the logged-in user still holds the installation's
// initial password: the user must choose a personal one. It is left only by saving a valid
// password (the root view then shows the main screen) or by closing the program.
class ForcerChangementMdpScreen : public QWidget {
    Q_OBJECT

public:
    explicit ForcerChangementMdpScreen(AuthService& auth, QWidget* parent = nullptr);

    // The messages of the two fields for these inputs; empty when valid.
    struct Validation {
        QString nouveau;
        QString confirmation;
        bool valide() const { return nouveau.isEmpty() && confirmation.isEmpty(); }
    };
    static Validation valider(const QString& nouveau, const QString& confirmation,
                              const QString& motDePasseInitial);

    void _valider();

Q_SIGNALS:
    void enregistrementTermine(bool succes);

protected:
    void showEvent(QShowEvent* evenement) override;

private:
    void majOccupe();
    void montrerMessage(const QString& message);

    AuthService& auth_;
    ChampMotDePasse* nouveau_;
    ChampMotDePasse* confirmation_;
    QLabel* erreurNouveau_;
    QLabel* erreurConfirmation_;
    BoiteErreur* boiteErreur_;
    QPushButton* bouton_;
    AnneauBouton* anneau_;
    bool enregistrement_ = false;
};
