#pragma once

#include "core/data/pays_afrique.h"
#include "models/client.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ChampCodeBarre;
class EchecChargement;
class DispositionFlux;
class EtatVente;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class ListeSuggestions;
class QListWidget;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// What the sale header shows besides the client section.
struct OptionsEntete {
    bool avecPaiementEtDate = true; // "Mode de paiement" and "Date opération"
    bool avecNouvelAvoir = true;    // the "Nouvel avoir" button
    bool repliable = true;          // below 600 px the options fold under "Plus d'options"
};

// What the header tells the screen that holds it. The header writes its choices into the
// sale state itself; these tell what follows from them.
struct RappelsEntete {
    std::function<void()> clientChange;           // mode, client or search: the cart was re-priced
    std::function<void()> changement;             // payment mode, delivery, lot flag, walk-in fields, date
    std::function<void()> nouvelAvoir;            // "Nouvel avoir"
    std::function<void(const QString&)> codeSoumis; // a scanned or typed barcode
};

// The band at the top of a sale screen: who buys (a walk-in customer at the standard price,
// or an account client found by name or phone), "Vente en lot", the delivery status, the
// barcode field and, on the direct sale screen, the payment mode, the operation date and
// "Nouvel avoir". Laid out in one row from 900 px, in a column from 600 px (the actions
// wrapped on as many lines as needed), folded under "Plus d'options" below.
class EnteteVente : public QWidget {
    Q_OBJECT

public:
    enum class Disposition { large, moyenne, etroite };
    static constexpr int largeurLarge = 900;
    static constexpr int largeurMoyenne = 600;

    EnteteVente(EtatVente& etat, std::function<QList<Client>()> clients, OptionsEntete options,
                RappelsEntete rappels, QWidget* parent = nullptr);
    ~EnteteVente() override;

    void setPays(std::optional<PaysInfo> pays);
    void setCodeBarreActif(bool actif);
    // The width of the whole screen: the barcode and search fields grow beyond 1150 px.
    void setLargeurEcran(int largeur);
    // A screen too low for the whole header (see VenteScreen::hauteurCompacte): the options fold
    // under "Plus d'options" as below 600 px, the barcode field stays in view.
    void setReplie(bool replie);
    // Shows the sale state again (after a reset, a resumed cart, an automatic mode change).
    void synchroniser();
    // While a checkout runs nothing of the header can be changed.
    void setVerrouille(bool verrouille);
    // The account clients could not be read (`message`; empty once they are): the client
    // search says so on one line, over the field, and its "Réessayer" runs `relance`.
    void setEchecClients(const QString& message, std::function<void()> relance);
    EchecChargement* echecClients() const { return echecClients_; }

    Disposition disposition() const { return disposition_; }
    bool optionsDepliees() const { return optionsDepliees_; }
    bool listeClientsVisible() const;

    void _switchMode(bool standard);
    void _selectionnerClient(const Client& client);
    void _showClientDropdown();
    void _hideClientDropdown();

    ChampCodeBarre* champCodeBarre() const { return codeBarre_; }
    QLineEdit* champNomPassage() const { return nomPassage_; }
    QLineEdit* champContact() const { return contact_; }
    QLineEdit* champRecherche() const { return recherche_; }
    QListWidget* listeClients() const;
    QLabel* typeClient() const { return typeClient_; }
    QPushButton* boutonStandard() const { return boutonStandard_; }
    QPushButton* boutonCompte() const { return boutonCompte_; }
    QCheckBox* caseLot() const { return caseLot_; }
    QComboBox* choixLivraison() const { return livraison_; }
    QComboBox* choixModePaiement() const { return modePaiement_; }
    QPushButton* boutonDate() const { return date_; }
    QPushButton* boutonNouvelAvoir() const { return nouvelAvoir_; }
    QToolButton* lienOptions() const { return lienOptions_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void construire();
    void construireActions();
    void construireClient();
    QWidget* construirePassage();
    QWidget* construireCompte();
    void construirePaiementDate();
    void disposer();
    void majVisibilite();
    void majListe();
    void choisirDate();
    void clientChange();
    void changement();

    EtatVente& etat_;
    std::function<QList<Client>()> clients_;
    OptionsEntete options_;
    RappelsEntete rappels_;
    Disposition disposition_ = Disposition::large;
    bool premiereDisposition_ = true;
    bool replie_ = false;
    bool optionsDepliees_ = false;
    bool codeBarreActif_ = true;
    bool verrouille_ = false;
    bool synchro_ = false;
    int largeurEcran_ = 0;
    std::optional<PaysInfo> pays_;

    QVBoxLayout* racine_;
    QWidget* actions_;
    DispositionFlux* fluxActions_;
    QWidget* ligneCodeBarre_;
    QWidget* sectionClient_;
    QWidget* blocPassage_;
    QWidget* blocCompte_;
    QWidget* paiementDate_;
    QFrame* separateur_;
    QToolButton* lienOptions_;
    QPushButton* nouvelAvoir_;
    QCheckBox* caseLot_;
    QComboBox* livraison_;
    ChampCodeBarre* codeBarre_;
    QPushButton* boutonStandard_;
    QPushButton* boutonCompte_;
    QLineEdit* nomPassage_;
    QLineEdit* contact_;
    QLineEdit* recherche_;
    EchecChargement* echecClients_ = nullptr;
    QLabel* typeClient_;
    // The client drop-down: drawn over the window, so a child of the window once shown; it
    // goes with the header (or earlier, with the window).
    QPointer<ListeSuggestions> liste_;
    QComboBox* modePaiement_;
    QPushButton* date_;
    QLabel* libelleModePaiement_;
    QLabel* libelleDate_;
};
