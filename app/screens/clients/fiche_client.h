#pragma once

#include "models/client.h"
#include "models/folio_resume.h"
#include "models/versement_client.h"
#include "screens/clients/versement_dialogue.h"
#include "screens/shared/dialogue_voile.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class EchecChargement;
class NomCoupe;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class TiroirVente;
struct ServicesApplication;

// The account sheet of one client over `contexte`'s window: its details, its sales and its
// repayments, and the repayment dialog. `apresChangement` runs (on the GUI thread) after the
// sheet recorded something and when the sheet closes, whatever the way, so that the caller
// reloads its list.
void ouvrirFicheClient(QWidget* contexte, ServicesApplication& services, const Client& client,
                       std::function<void()> apresChangement);
// The same, with the pencil "Modifier": it closes the sheet and hands `modifier` the client as
// last reloaded, so that the form opens with the balance after a repayment.
void ouvrirFicheClient(QWidget* contexte, ServicesApplication& services, const Client& client,
                       std::function<void()> apresChangement, std::function<void(const Client&)> modifier);

// What the sheet uses besides the services; each one left empty takes the real one.
struct DependancesFiche {
    std::shared_ptr<TiroirVente> tiroir;                                  // the till's drawer
    EcritureVersement ecriture;                                           // ClientsService::saveVersement
    std::function<QList<FolioResume>(int clientId)> lireFolios;           // the 30 latest
    std::function<QList<VersementClient>(int clientId)> lireVersements;   // all, newest first
    std::function<void(const Client&)> modifier;                          // no pencil when empty
};

// The sheet: a header (initials, name, phone, "Doit"/"Avoir"/"Soldé" over the balance), the
// tabs "Achats (n)" and "Versements (n)" and the footer with "Enregistrer un versement".
// Both lists are read on a worker, the newest load applied; a failed read keeps what is shown
// and says so in red. A click outside closes it.
class FicheClient : public DialogueVoile {
public:
    FicheClient(ServicesApplication& services, const Client& client, std::function<void()> apresChangement,
                DependancesFiche dependances, QWidget* parent);

    const Client& client() const { return client_; }
    bool chargement() const { return chargement_; }
    void charger();
    // "Enregistrer un versement": the shop's modes read, then the dialog.
    void nouveauVersement();

private:
    struct Liste {
        EchecChargement* erreur = nullptr; // over the list: it could not be read
        QLabel* vide = nullptr;
        QWidget* lignes = nullptr;
        QVBoxLayout* disposition = nullptr;
    };
    QWidget* pageListe(Liste& liste, const QString& nom, const QString& vide);
    void majEntete();
    void afficherFolios(const QList<FolioResume>& folios);
    void afficherVersements(const QList<VersementClient>& versements);
    void apresVersement();

    ServicesApplication& services_;
    Client client_;
    std::function<void()> apresChangement_;
    DependancesFiche dep_;
    int generation_ = 0;
    bool chargement_ = false;
    int nbFolios_ = 0;
    int nbVersements_ = 0;

    QLabel* badge_ = nullptr;
    NomCoupe* nom_ = nullptr;
    QLabel* telephone_ = nullptr;
    QLabel* statut_ = nullptr;
    QLabel* solde_ = nullptr;
    QTabWidget* onglets_ = nullptr;
    QStackedWidget* pile_ = nullptr;
    Liste achats_;
    Liste versements_;
    QLabel* pied_ = nullptr;
    QPushButton* versement_ = nullptr;
};
