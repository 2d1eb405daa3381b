#pragma once

#include "models/avoir.h"
#include "screens/vente/avoir_regles.h"
#include "services/vente/avoirs_service.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct ConfigCave;
struct ServicesApplication;
struct AppTheme;
class ModeleAvoirs;
class DelegueAvoirs;
class EchecChargement;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TiroirVente;

// The shop's credit notes in three views (open, settled, declassed), searched by client or
// ticket number and filtered by expiry. From here a credit note is created (its ticket
// preview follows), paid out in whole or in part, declassed by an administrator once
// expired, printed on the ticket printer or passed on to the printing PC, or previewed.
// Creating and paying out need the user's cash desk. Rows are painted by a delegate; below
// 700 px they become cards.
class AvoirsScreen : public QWidget {
    Q_OBJECT

public:
    // The writes, run off the GUI thread: AvoirsService::creerAvoir and payerAvoir, throwing
    // as they do.
    using Creation = std::function<std::optional<Avoir>(std::optional<int> caisseId, const QString& client,
                                                        std::optional<int> utilisateurId, const QString& motif,
                                                        double montant, const QString& notes, const QString& jeton)>;
    using Paiement = std::function<bool(int avoirId, std::optional<int> caisseId, std::optional<int> utilisateurId,
                                        const QString& mode, const QString& notes, double montant,
                                        const QString& jeton)>;

    // `tiroir`: the cash drawer opened by a cash pay-out; none gives the till's own.
    explicit AvoirsScreen(ServicesApplication& services, std::shared_ptr<TiroirVente> tiroir = {},
                          QWidget* parent = nullptr);
    ~AvoirsScreen() override;

    // Replaces the writes (tests).
    void setEcritures(Creation creation, Paiement paiement)
    {
        creation_ = std::move(creation);
        paiement_ = std::move(paiement);
    }

    // Reads the list of the current view; `apres` runs once the newest answer is shown.
    void charger(std::function<void()> apres = {});

    void nouvelAvoir();
    void payerAvoir(const Avoir& avoir);
    void declasserAvoir(const Avoir& avoir);
    void imprimerSurTicket(const Avoir& avoir);
    void voirTicket(const Avoir& avoir);
    // An item of the filter menu: "soldes", "declasses", "exp:tous", "exp:valides", "exp:expires".
    void choisirFiltre(const QString& valeur);

    // State read by the tests.
    const QList<Avoir>& avoirs() const { return avoirs_; }
    QList<Avoir> avoirsFiltres() const;
    bool chargement() const { return chargement_; }
    bool vueSoldes() const { return vueSoldes_; }
    bool vueDeclasses() const { return vueDeclasses_; }
    const QString& filtreExpiration() const { return filtreExpiration_; }
    bool etroit() const { return etroit_; }
    bool administrateur() const;
    QListView* liste() const { return liste_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    static QString styleFiltre(bool actif, const AppTheme& t);
    void majVue();
    void appliquerDisposition();
    void actionLigne(int ligne, int action);
    struct Reglages;
    struct SaisiePaiement;
    // The pay-out's steps: the form (its modes from the shop's settings), the write of its
    // entry, what follows a recorded payment (the drawer for cash, the list read again).
    void ouvrirPaiement(const Avoir& avoir, int caisseId, const ConfigCave& config);
    void validerPaiement(const SaisiePaiement& saisie);
    void paiementEnregistre(const QString& mode);
    void lireReglages(std::function<void(const Reglages&)> suite);

    ServicesApplication& services_;
    AvoirsService service_;
    Creation creation_;
    Paiement paiement_;
    std::shared_ptr<TiroirVente> tiroir_;

    QList<Avoir> avoirs_;
    bool chargement_ = true;
    quint64 numeroChargement_ = 0;
    bool vueSoldes_ = false;
    bool vueDeclasses_ = false;
    QString recherche_;
    QString filtreExpiration_ = AvoirRegles::expirationTous;
    bool etroit_ = false;

    QGridLayout* barre_ = nullptr;
    QLabel* compte_ = nullptr;
    QToolButton* filtre_ = nullptr;
    QPushButton* nouvel_ = nullptr;
    QLineEdit* champRecherche_ = nullptr;
    QStackedWidget* pile_ = nullptr;
    EchecChargement* echec_ = nullptr;
    QLabel* vide_ = nullptr;
    QListView* liste_ = nullptr;
    ModeleAvoirs* modele_ = nullptr;
    DelegueAvoirs* delegue_ = nullptr;
};
