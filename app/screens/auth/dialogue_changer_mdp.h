#pragma once

#include "screens/shared/dialogue_voile.h"

#include <QString>

class AuthService;
class AnneauProgression;
class QLabel;
class ChampMotDePasse;
class QPushButton;

// The logged-in user changes his own password, from the user menu of either bar. A sheet
// over the window, modal to it: the screen behind is veiled and gets neither the keyboard
// nor a scan while it is open (Tab goes round the dialog's own fields and buttons), and a
// click on the veil closes it like "Annuler" (even while the change runs: its answer is then
// dropped). Return in a field presses "Modifier".
class DialogueChangerMdp : public DialogueVoile {
    Q_OBJECT

public:
    // The two bars open the same dialog with a few differences: its width (the header's
    // follows narrow windows), the message on success and the fallback text of a failure.
    enum class Variante { barreMenu, entete };

    // Opens the dialog over the window of `contexte`; it deletes itself when closed.
    static DialogueChangerMdp* ouvrir(QWidget* contexte, AuthService& auth, Variante variante);

    // The messages under the three fields for these inputs (as typed); empty when valid.
    struct Validation {
        QString actuel;
        QString nouveau;
        QString confirmation;
        bool valide() const { return actuel.isEmpty() && nouveau.isEmpty() && confirmation.isEmpty(); }
    };
    static Validation valider(const QString& actuel, const QString& nouveau, const QString& confirmation);

    // The width given to the fields.
    int largeurChamps() const { return largeur_; }
    bool occupe() const { return occupe_; }
    // The new password and its confirmation are shown in clear.
    bool texteAffiche() const { return afficher_; }

    void _modifier();
    void _annuler();

    // Closes at once, whatever runs: Escape while idle, a click on the veil at any time.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    DialogueChangerMdp(QWidget* fenetre, AuthService& auth, Variante variante, int largeur);
    void majOccupe();
    void majAffichage();

    AuthService& auth_;
    Variante variante_;
    int largeur_;
    bool occupe_ = false;
    bool afficher_ = false;
    ChampMotDePasse* actuel_;
    ChampMotDePasse* nouveau_;
    ChampMotDePasse* confirmation_;
    QLabel* erreurActuel_;
    QLabel* erreurNouveau_;
    QLabel* erreurConfirmation_;
    QPushButton* annuler_;
    QPushButton* modifier_;
    AnneauProgression* anneau_;
};
