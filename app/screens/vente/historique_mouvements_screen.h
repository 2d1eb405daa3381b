#pragma once

#include "screens/vente/historique_mouvements_regles.h"
#include "services/vente/historique_mouvements_service.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class ChampDate;
class ChampRecherche;
class EchecChargement;
class QComboBox;
class QGridLayout;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableView;
class ModeleClientsSoldes;
class ModeleMouvementsClient;

// The movements of one client's account over a period: a searchable list of the active
// clients, and for the chosen one his sales, repayments and returns with their debit and
// créance, the totals of the lines shown and their statement printed on an A4/A5 page.
// Read only. From 700 px the two panels stand side by side; narrower, one at a time (the
// movements as cards, a back arrow to the clients). A failed read keeps what is shown and
// says so in red; only the newest answer of each list is applied.
class HistoriqueMouvementsScreen : public QWidget {
    Q_OBJECT

public:
    explicit HistoriqueMouvementsScreen(ServicesApplication& services, QWidget* parent = nullptr);
    ~HistoriqueMouvementsScreen() override;

    // The reads, run on a worker; a failure is thrown. The service's by default; the tests
    // put slow or failing ones in their place.
    using LectureClients = std::function<QList<ClientSolde>(const QString& recherche)>;
    using LectureMouvements =
        std::function<QList<MouvementClient>(int clientId, const QDate& du, const QDate& au, const QString& type)>;
    void definirLectures(LectureClients clients, LectureMouvements mouvements);

    // Reads the clients matching the search field's text.
    void chargerClients();
    // Shows `client`'s movements over the current period and type.
    void selectionnerClient(const ClientSolde& client);
    // Reads the selected client's movements again; nothing without a client.
    void chargerMouvements();
    // Narrow layout: back to the client list (search, period and type kept).
    void revenirAuxClients();
    void setPeriode(const QDate& du, const QDate& au);
    // "tous", "vente", "versement" or "retour".
    void setType(const QString& type);
    // The print choice, then the statement of the lines shown.
    void imprimerMouvements();

    // State read by the tests.
    const QList<ClientSolde>& clients() const { return clients_; }
    const QList<MouvementClient>& mouvements() const { return liste_.lignes; }
    const std::optional<ClientSolde>& selection() const { return selection_; }
    bool chargementClients() const { return chargementClients_; }
    bool chargementMouvements() const { return chargementMouvements_; }
    HistoriqueMouvementsRegles::Totaux totaux() const { return HistoriqueMouvementsRegles::totaux(liste_.lignes); }
    QDate debut() const { return debut_; }
    QDate fin() const { return fin_; }
    QString type() const { return type_; }
    bool etroit() const { return etroit_; }
    int lecturesClients() const { return lecturesClients_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // The movements applied, with the client and the period they were read for.
    struct ListeMouvements {
        int clientId = 0;
        QDate du;
        QDate au;
        QList<MouvementClient> lignes;
    };

    QWidget* construireClients();
    QWidget* construireMouvements();
    QWidget* construireFiltres(QWidget* parent);
    QWidget* construirePied(QWidget* parent);
    void majClients();
    void majMouvements();
    void majEnteteClient();
    void appliquerDisposition();
    void disposerPied();

    ServicesApplication& services_;
    HistoriqueMouvementsService service_;
    LectureClients lectureClients_;
    LectureMouvements lectureMouvements_;

    QList<ClientSolde> clients_;
    std::optional<ClientSolde> selection_;
    ListeMouvements liste_;
    ListeMouvements avant_; // what a failed load gives back
    bool chargementClients_ = false;
    bool chargementMouvements_ = false;
    quint64 numeroClients_ = 0;
    quint64 numeroMouvements_ = 0;
    int lecturesClients_ = 0;
    QDate debut_;
    QDate fin_;
    QString type_ = QStringLiteral("tous");
    bool etroit_ = false;

    ModeleClientsSoldes* modeleClients_ = nullptr;
    ModeleMouvementsClient* modeleMouvements_ = nullptr;
    QWidget* panneauClients_ = nullptr;
    QWidget* panneauMouvements_ = nullptr;
    ChampRecherche* recherche_ = nullptr;
    QStackedWidget* pileClients_ = nullptr;
    QListView* listeClients_ = nullptr;
    EchecChargement* erreurClients_ = nullptr;
    ChampDate* du_ = nullptr;
    ChampDate* au_ = nullptr;
    QComboBox* choixType_ = nullptr;
    QPushButton* imprimer_ = nullptr;
    QWidget* barreRetour_ = nullptr;
    QLabel* nomEtroit_ = nullptr;
    QLabel* ardoiseEtroite_ = nullptr;
    QWidget* ligneClientLarge_ = nullptr;
    QLabel* nomLarge_ = nullptr;
    QLabel* ardoiseLarge_ = nullptr;
    QStackedWidget* pileMouvements_ = nullptr;
    QTableView* table_ = nullptr;
    QListView* cartes_ = nullptr;
    EchecChargement* erreurMouvements_ = nullptr;
    QWidget* pied_ = nullptr;
    QGridLayout* grillePied_ = nullptr;
    QLabel* compte_ = nullptr;
    QWidget* blocDebit_ = nullptr;
    QWidget* blocCreance_ = nullptr;
    QLabel* totalDebit_ = nullptr;
    QLabel* totalCreance_ = nullptr;
};
