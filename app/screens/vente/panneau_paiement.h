#pragma once

#include "screens/shared/bouton_icone_dessus.h"
#include "screens/vente/montants_paiement.h"
#include "screens/vente/regles_vente.h"

#include <QIcon>
#include <QSet>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;

// What the payment panel tells the screen.
struct RappelsPaiement {
    std::function<void()> saisie;             // a field changed: the amounts are to be shown again
    std::function<void()> montantPayeQuitte;  // the amount paid field was left
    std::function<void()> encaisser;          // "Encaisser"
};

// The footer of the cart: the totals (products, discount, account credit, to pay), the
// amount the customer hands over with its mobile money and card shares, the overpayment
// kept and the change, or the balance left on a credit sale, and the "Encaisser" button.
// It shows the amounts the screen computes from its fields (MontantsPaiement).
class PanneauPaiement : public QWidget {
    Q_OBJECT

public:
    static constexpr int largeurCoteACote = 700;

    explicit PanneauPaiement(RappelsPaiement rappels, QWidget* parent = nullptr);

    SaisiePaiement saisie() const;
    // Shows the amounts for the settings, the client mode and the payment mode.
    void afficher(const MontantsPaiement& m, const ReglagesVente& reglages, bool modeCompte, bool credit);
    // The fields as after a sale: paid and discount empty, the shares and the kept amount "0".
    void reinitialiser();
    // The default discount when the screen loads and after each sale: the percentage, and the
    // amount it gives, which then follows the cart's total.
    void initialiserRemise(const QString& pourcent, double total);
    // The till glyph that "Encaisser" carries above its text, in the colour of that text (white).
    static QIcon iconeEncaisser();
    void setAvecBouton(bool avec);
    void setBoutonActif(bool actif);
    // A checkout under way locks the button; while its write runs (`ecriture`) the button's
    // text gives way to a running busy mark, which stops (the button reading "Encaisser",
    // disabled) while a question waits on the cashier.
    void setEncaissementEnCours(bool enCours, bool ecriture = true);
    // Under the payment fields: why the write takes long ("Enregistrement…"), none when empty.
    void setAttenteEcriture(const QString& texte);
    QLabel* attenteEcriture() const { return attente_; }
    void setVerrouille(bool verrouille);
    // The screen that gave the callbacks is going: the focus leaving a field while the panel is
    // destroyed calls nothing of it.
    void oublierRappels() { rappels_ = {}; }

    QLineEdit* champRemisePourcent() const { return remisePct_; }
    QLineEdit* champRemiseMontant() const { return remiseMontant_; }
    QLineEdit* champMontantPaye() const { return montantPaye_; }
    QLineEdit* champMobile() const { return mobile_; }
    QLineEdit* champCarte() const { return carte_; }
    QLineEdit* champVersCompte() const { return versCompte_; }
    BoutonIconeDessus* boutonEncaisser() const { return encaisser_; }
    QLabel* valeur(const QString& nom) const; // "totalProduits", "netARegler", "especes", …

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // Each builds one part of the panel, in the order the constructor calls them.
    void construireTotaux();
    void construireLigneRemise();
    void construirePaiement();
    void construireMethodes();
    void construireBlocsReste();
    void construireBoutonEncaisser();
    void brancherSaisies();
    void disposer();
    void syncPourcentVersMontant();
    void syncMontantVersPourcent();
    // After a change of the cart's total: the discount's other field computed again from the
    // one that leads; whether it changed (and the screen was told).
    bool suivreTotal();

    RappelsPaiement rappels_;
    double totalBoisson_ = 0;
    bool sync_ = false;
    // The discount is led by its percentage (the default one, or one typed), whose amount
    // follows the cart; false once an amount was typed, which then stays as it is.
    bool remiseParPourcent_ = true;
    bool large_ = false;
    bool premiere_ = true;
    bool avecBouton_ = true;
    // The amount fields the cashier changed (typed in, or emptied by a click) since they took
    // the keyboard: only those are put right and answered when the keyboard leaves them.
    QSet<const QLineEdit*> modifies_;

    QBoxLayout* racine_;
    QWidget* totaux_;
    QWidget* paiement_;
    QFrame* regleBlocs_;
    QWidget* ligneRemise_;
    QFrame* regleRemise_;
    QWidget* ligneCredit_;
    QFrame* regleCredit_;
    QLabel* libelleMontantPaye_;
    QWidget* methodes_;
    QWidget* ligneMobile_;
    QWidget* ligneCarte_;
    QWidget* blocCash_;
    QWidget* blocCredit_;
    QStackedWidget* blocsReste_; // the cash rows or the credit row, in one place
    QLabel* libelleVersCompte_;
    QLabel* erreurRemise_;
    QLineEdit* remisePct_;
    QLineEdit* remiseMontant_;
    QLineEdit* montantPaye_;
    QLineEdit* mobile_;
    QLineEdit* carte_;
    QLineEdit* versCompte_;
    BoutonIconeDessus* encaisser_;
    QProgressBar* rouet_;
    QLabel* attente_;
};
