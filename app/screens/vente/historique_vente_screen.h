#pragma once

#include "screens/shared/tentative_ecriture.h"
#include "services/vente/historique_vente_service.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class ChampDate;
class ChampRecherche;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;
class ModeleHistoriqueVentes;
class PageListe;
struct RecuVenteData;

// The sales of a period, newest first, 100 to a page, with filters on period, status,
// payment mode and client, the count and sum of the filter over every page and the printed
// list. A tapped sale shows its lines, totals and payments in the detail pane, from which it
// is reprinted (ticket, A4/A5 invoice) or cancelled. Below 700 px the rows become cards and
// the detail takes the whole body. Reads only through HistoriqueVenteService; only the
// newest answer of a page or detail read is applied.
class HistoriqueVenteScreen : public QWidget {
    Q_OBJECT

public:
    explicit HistoriqueVenteScreen(ServicesApplication& services, QWidget* parent = nullptr);
    ~HistoriqueVenteScreen() override;

    // Back to page 1, then the page and the totals of the filter.
    void charger();
    void chargerPage();
    void pageSuivante();
    void pagePrecedente();
    void chargerDetail(const LigneHistorique& vente);
    void effacerSelection();
    void reimprimerTicket();
    void reimprimerFacture();
    // Asks for confirmation, then cancels the selected sale. When the answer is lost, only
    // "Réessayer" (which finds the sale cancelled if the first attempt went through) or
    // giving up after confirmation remain.
    void annulerVente();
    void imprimerListe();

    // Runs each attempt of a cancellation: `annuler` is the service's write. By default it is
    // just called; the tests put a write whose answer is lost in front of it.
    using EcritureAnnulation = std::function<ResultatAnnulation(const std::function<ResultatAnnulation()>& annuler)>;
    void definirEcriture(EcritureAnnulation ecriture) { ecriture_ = std::move(ecriture); }

    // State read by the tests.
    const QList<LigneHistorique>& lignes() const { return lignes_; }
    int page() const { return page_; }
    int totalVentes() const { return total_; }
    double montantTotal() const { return montant_; }
    bool chargement() const;
    bool chargementDetail() const { return chargementDetail_; }
    // The error of the selected sale's detail when its read failed (the detail shows it).
    const std::optional<QString>& echecDetail() const { return echecDetail_; }
    // Page reads started: a burst of requests makes one.
    int lecturesPages() const { return lecturesPages_; }
    const std::optional<LigneHistorique>& selection() const { return selection_; }
    const QList<LigneDetail>& detail() const { return detail_; }
    const PaiementDetail& paiements() const { return paiements_; }
    bool etroit() const { return etroit_; }
    const TentativeEcriture& tentative() const { return tentative_; }
    HistoriqueVenteService& service() { return service_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    QWidget* construireFiltres();
    QWidget* construireDetail();
    QWidget* construireFooter();
    void appliquerDisposition();
    void majFooter();
    void lancerLecture();
    void majDetail();
    void selectionnerIndex(int ligne);
    struct DonneesRecu;
    void lireDonneesRecu(const LigneHistorique& vente, std::function<void(const DonneesRecu&)> suite);
    void choisirReimpression(const QString& titre, std::function<void(bool apercu)> suite);
    void sortirTicket(const LigneHistorique& vente, bool apercu, const DonneesRecu& donnees);
    void sortirFacture(const LigneHistorique& vente, bool apercu, const DonneesRecu& donnees);
    void imprimerFactureSur(const QString& imprimante, const RecuVenteData& recu, const QString& nomTravail);
    void imprimerFactureParDialogue(const RecuVenteData& recu, const QString& nomTravail);
    void echecFacture(const QString& message);
    void ajouterLignesDetail(QWidget* parent);
    void ajouterBoutonsDetail(const LigneHistorique& vente, QWidget* parent);
    void lancerAnnulation(int folioId);
    void proposerReprise(int folioId, const QString& message);

    ServicesApplication& services_;
    HistoriqueVenteService service_;

    QList<LigneHistorique> lignes_;
    int page_ = 1;
    int total_ = 0;
    double montant_ = 0;
    quint64 numeroPage_ = 0;   // the newest page request
    int lecturesPages_ = 0;    // page reads started
    bool lectureEnCours_ = false;
    bool lecturePrevue_ = false;
    bool totauxAFaire_ = true; // the next read also counts and sums the filter

    std::optional<LigneHistorique> selection_;
    QList<LigneDetail> detail_;
    PaiementDetail paiements_;
    bool chargementDetail_ = false;
    std::optional<QString> echecDetail_;
    quint64 numeroDetail_ = 0;
    // The cancellation's state: its status guards a retry, so no token is passed on.
    TentativeEcriture tentative_;
    EcritureAnnulation ecriture_;
    bool etroit_ = false;

    ChampDate* du_ = nullptr;
    ChampDate* au_ = nullptr;
    ChampRecherche* recherche_ = nullptr;
    QComboBox* statut_ = nullptr;
    QComboBox* mode_ = nullptr;
    QPushButton* boutonImprimerListe_ = nullptr;
    QGridLayout* grilleFiltres_ = nullptr;
    QHBoxLayout* filtresSuite_ = nullptr;
    ModeleHistoriqueVentes* modele_ = nullptr;
    PageListe* liste_ = nullptr;
    QTableView* table_ = nullptr;
    QListView* cartes_ = nullptr;
    QWidget* corpsListe_ = nullptr;
    QWidget* panneauDetail_ = nullptr;
    QWidget* retourDetail_ = nullptr;
    QVBoxLayout* contenuDetail_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* nbVentes_ = nullptr;
    QLabel* periode_ = nullptr;
    QLabel* pageTexte_ = nullptr;
    QLabel* montantTexte_ = nullptr;
    QPushButton* precedente_ = nullptr;
    QPushButton* suivante_ = nullptr;
};
