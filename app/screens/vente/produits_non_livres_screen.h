#pragma once

#include "models/config_cave.h"
#include "models/produit_non_livre.h"
#include "screens/shared/tentative_ecriture.h"
#include "services/vente/livraison_service.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class PageListe;
class ChampDate;
class ChampRecherche;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

// The sales recorded "non livré" with what remains to hand over: the list over a period and
// a client search, the lines of the selected sale, the delivery dialog, the history of the
// deliveries, and the products still owed printed as a ticket, previewed, or laid out on a
// landscape A4/A5 page. The first load has no lower bound, so that "Du" starts on the
// oldest undelivered sale. Only the newest answer of a list or lines read is applied.
class ProduitsNonLivresScreen : public QWidget {
    Q_OBJECT

public:
    explicit ProduitsNonLivresScreen(ServicesApplication& services, QWidget* parent = nullptr);
    ~ProduitsNonLivresScreen() override;

    void chargerInitial();
    // Reloads the list; `apres` runs once the answer is applied.
    void charger(std::function<void()> apres = {});
    void selectionner(const VenteNonLivree& vente);
    void effacerSelection();
    void ouvrirLivraison();
    void ouvrirHistorique();
    void imprimerListeProduits();
    // Records the delivery of the selected sale from the texts typed per short line. Refused
    // while a delivery is being recorded or its outcome is unknown: then only "Réessayer"
    // (the same delivery with the same token) or giving up after confirmation remain.
    void livrer(const QMap<int, QString>& saisies);

    // The choice offered before the products still owed are printed.
    enum class ChoixProduits { ignorer, facture, apercu, imprimer };

    // Runs each attempt of a delivery: `livrer` is the service's write under `jeton`. By
    // default it is just called; the tests put a write whose answer is lost in front of it.
    using EcritureLivraison = std::function<bool(const QString& jeton, const std::function<bool()>& livrer)>;
    void definirEcriture(EcritureLivraison ecriture) { ecriture_ = std::move(ecriture); }

    // State read by the tests.
    const QList<VenteNonLivree>& ventes() const { return ventes_; }
    const std::optional<VenteNonLivree>& selection() const { return selection_; }
    const QList<LigneLivraison>& lignes() const { return lignes_; }
    bool chargement() const;
    bool chargementDetail() const { return chargementDetail_; }
    // The error of the selected sale's lines when their read failed (the detail shows it).
    const std::optional<QString>& echecDetail() const { return echecDetail_; }
    const TentativeEcriture& tentative() const { return tentative_; }
    QDate debut() const { return debut_; }
    QDate fin() const { return fin_; }
    bool etroit() const { return etroit_; }
    int lecturesListe() const { return lecturesListe_; }
    LivraisonService& service() { return service_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    QWidget* construireFiltres();
    QWidget* construireDetail();
    void appliquerListe(const QList<VenteNonLivree>& ventes);
    void majListe();
    void majDetail();
    void appliquerDisposition();
    void debuterSurPlusAncienne(const QList<VenteNonLivree>& ventes);
    void proposerImpressionProduits(const QList<ProduitNonLivre>& produits, const QDate& du, const QDate& au);
    void imprimerProduits(const QList<ProduitNonLivre>& produits, const QDate& du, const QDate& au,
                          ChoixProduits choix);
    struct ReglagesImpression;
    void sortirProduits(const QList<ProduitNonLivre>& produits, const QDate& du, const QDate& au, ChoixProduits choix,
                        const ReglagesImpression& reglages);
    void imprimerA4A5(const QList<ProduitNonLivre>& produits, const QDate& du, const QDate& au, const ConfigCave& config);
    void enregistrerLivraison();
    void proposerReprise(const QString& message);

    ServicesApplication& services_;
    LivraisonService service_;

    QList<VenteNonLivree> ventes_;
    std::optional<VenteNonLivree> selection_;
    QList<LigneLivraison> lignes_;
    // The delivery being recorded (kept for "Réessayer" after an unknown outcome).
    struct DemandeLivraison {
        int folioId = 0;
        QMap<int, double> quantites;
    };
    std::optional<DemandeLivraison> demande_;
    TentativeEcriture tentative_;
    EcritureLivraison ecriture_;
    bool chargementDetail_ = false;
    std::optional<QString> echecDetail_;
    quint64 numeroLignes_ = 0;
    int lecturesListe_ = 0;
    bool debutFixe_ = false; // the first read came back: "Du" starts on the oldest sale
    QDate debut_;
    QDate fin_;
    bool etroit_ = false;

    ChampDate* du_ = nullptr;
    ChampDate* au_ = nullptr;
    ChampRecherche* recherche_ = nullptr;
    QPushButton* imprimer_ = nullptr;
    QGridLayout* grilleFiltres_ = nullptr;
    QHBoxLayout* filtresSuite_ = nullptr;
    PageListe* liste_ = nullptr;
    QTableWidget* table_ = nullptr;
    QListWidget* cartes_ = nullptr;
    QWidget* corpsListe_ = nullptr;
    QWidget* panneauDetail_ = nullptr;
    QWidget* barreRetour_ = nullptr;
    QVBoxLayout* contenuDetail_ = nullptr;
    QLabel* footer_ = nullptr;
};
