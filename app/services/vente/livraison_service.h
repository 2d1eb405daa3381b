#pragma once

#include "models/produit_non_livre.h"
#include "services/base/database_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// An undelivered sale as the undelivered-products screen lists it.
struct VenteNonLivree {
    int folioId = 0;
    QDateTime createdAt;
    QString clientNom;
    double total = 0;
    int nbRestantes = 0; // lines still open
};

// One line of a folio with what has been delivered of it.
struct LigneLivraison {
    int id = 0; // folio_lignes.id
    QString produitNom;
    double quantite = 0;
    double qteLivree = 0;

    // What is left to deliver, within [0, quantite].
    double reste() const;
    // Nothing left at the four decimals the columns keep.
    bool estComplete() const { return reste() < 0.00005; }
};

// One recorded delivery.
struct LivraisonHistorique {
    int id = 0;
    QDateTime createdAt;
    int folioId = 0;
    QString clientNom;
    std::optional<QString> agentNom;
    int nbLignes = 0;
};

struct LivraisonHistoriqueLigne {
    QString produitNom;
    double quantite = 0;
};

// Sales closed with the products left in the shop: the quantities they reserve, the
// undelivered sales and products, the deliveries with their stock leaving at that moment,
// and the deliveries made. Holds only the data connection it was built with. Every
// operation catches its errors, logs them and answers its empty result.
class LivraisonService {
public:
    explicit LivraisonService(DatabaseService& db = DatabaseService::instance());

    // Product id → quantity still owed by undelivered sales.
    QMap<int, double> getReservations();
    QList<VenteNonLivree> getVentesNonLivrees(const QDate& fin, const std::optional<QDate>& debut = std::nullopt,
                                              const std::optional<QString>& clientRecherche = std::nullopt);
    QList<ProduitNonLivre> getProduitsNonLivresAgreges(const QString& recherche, const QDate& debut, const QDate& fin);
    QList<LigneLivraison> getLignes(int folioId);

    // Records a delivery of the folio: line id → quantity. Entries not above 0 are left
    // out; with none left, or nothing still owed on the lines asked, nothing is written and
    // the answer is true. Each line gives at most what is still owed on it (read locked,
    // with its folio), and that quantity leaves the stock. A cancelled or missing folio, a
    // quantity that is not a number or a malformed token writes nothing and answers false.
    // `jeton` (JetonOperation, empty: a new one) is kept by the caller for every retry of
    // the same delivery: a token already recorded answers true and writes nothing. Throws
    // ErreurBd of nature IssueInconnue when the commit got no answer (retry with the token).
    bool livrer(const QString& agentNom, std::optional<int> utilisateurId, int folioId,
                const QMap<int, double>& quantites, const QString& jeton);

    QList<LivraisonHistorique> getHistorique(const QString& recherche, const QDate& debut, const QDate& fin);
    QList<LivraisonHistoriqueLigne> getHistoriqueLignes(int livraisonId);

private:
    DatabaseService& db_;
};
