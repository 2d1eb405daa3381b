#pragma once

#include "models/config_cave.h"
#include "models/recu_vente_data.h"
#include "services/base/database_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a stored sale kept and gave back, as its checkout did: the amount kept (put on the
// client's account or, for a walk-in client, the overpayment turned into a credit note) and
// the change, EcritureFolio::rendu of what was received beyond the net due and the amount
// kept (none on credit). The history's detail and the reprint both read it. `resteDu`: what
// the sale left owing, the net due less what was received (a credit sale's remaining debt),
// 0 once paid.
struct MonnaieVente {
    double misDeCote = 0;
    double rendu = 0;
    double resteDu = 0;

    // `avoir`: the credit note made with the sale (0 without one); `passage`: the folio names
    // no client and no affinity client.
    static MonnaieVente du(const QString& mode, double total, double recu, double soldeUtilise, double versCompte,
                           double avoir, bool passage);
};

// One folio of the sales history. Amounts in FCFA.
struct LigneHistorique {
    int folioId = 0;
    QDateTime createdAt;
    QString heure; // "HH:mm" of createdAt
    QString clientNom;
    QString clientTel;
    double total = 0;       // after discount
    double montantRecu = 0;
    QString modePaiement;   // "" when none
    QString statut;         // "" when none
    std::optional<int> clientId;
    std::optional<int> clientAffiniteId;
    double versCompte = 0;
    double remise = 0;
    double soldeUtilise = 0; // the client's account credit used for this sale
    double avoir = 0;        // the credit note made with the sale (a walk-in overpayment)

    MonnaieVente monnaie() const;
    bool estAnnule() const { return statut == QStringLiteral("annule"); }
    // The discount as a share of the total before discount, in percent.
    double remisePct() const;
};

// One line of a folio as the history shows it.
struct LigneDetail {
    QString description; // the product's current name, else the stored description
    double quantite = 1;
    double prixUnitaire = 0;
    double montant = 0;
    bool venteEnLot = false;
    double qteParColis = 0; // 0 when the product no longer exists
};

// The money kept per mode for one folio.
struct PaiementDetail {
    double especes = 0;
    double mobile = 0;
    double carte = 0;
};

// What a cancellation answers. `details` is kept for later use and stays empty.
struct ResultatAnnulation {
    bool success = false;
    std::optional<QString> message;
    QStringList details;
    // The sale was found cancelled already (by a first attempt whose answer was lost, or by
    // another computer): success, with messageDejaAnnulee(), and nothing written.
    bool dejaAnnulee = false;
};

// The count and sum of the folios of one history filter.
struct ResumeVentes {
    double montant = 0;
    int total = 0;
};

// The reading and undoing side of the folios: the history list by period, mode, status and
// client, a folio's lines and payments, the receipt of any stored folio, and the
// cancellation of a sale. Holds only the data connection it was built with. Every
// operation catches its errors, logs them and answers its empty result.
class HistoriqueVenteService {
public:
    explicit HistoriqueVenteService(DatabaseService& db = DatabaseService::instance());

    static QString messagePartiellementLivree();
    static QString messageDejaAnnulee();
    static QString messageAvoirRembourse();
    // The reason written on a walk-in overpayment's credit note closed with its sale.
    static QString motifAvoirClos(int folioId);

    // "tous" switches the mode or status filter off; "cash" (the cash item) selects the folios
    // stored "cash" and "especes". Page sizes of 0 or below give every
    // folio; pages of 0 or below give the first page. Newest first.
    QList<LigneHistorique> getVentes(const QString& recherche, const QDate& debut, const QDate& fin,
                                     const QString& mode, int taillePage, const QString& statut, int page = 1);
    ResumeVentes getVentesResume(const QString& recherche, const QDate& debut, const QDate& fin,
                                 const QString& mode, const QString& statut);
    QList<LigneDetail> getDetail(int folioId);
    PaiementDetail getPaiementDetail(int folioId);
    // The receipt of a stored folio; none only when the database answered without that
    // folio. A failed read of the folio, its lines or its payments throws, as every read of
    // this service.
    std::optional<RecuVenteData> getRecuPourReimpression(int folioId, const ConfigCave& config,
                                                         const QString& caissierSecours);
    // Cancels a sale: status "annule", the delivered quantities back in stock, the balance
    // change of the sale (EcritureFolio::variationSolde over the folio's stored amounts)
    // taken back from its client or affinity client, the payment rows deleted, and the
    // credit note of a walk-in overpayment closed (declassed with motifAvoirClos), in one
    // transaction. A sale that a closing of its till has counted keeps its payment rows, and
    // the money given back leaves the till's open period instead
    // (CaisseService::rembourserVenteCloturee).
    // Refused (success false) for a missing folio (no message), a partly
    // delivered one, a credit note already paid out in part or whole, an account that no
    // longer exists and while the folio's cash desk is being closed (with the message). A sale found cancelled already succeeds
    // without writing (`dejaAnnulee`), whatever its desk's lock: the status guards a retry.
    // Throws ErreurBd of nature IssueInconnue when the commit got no answer (the sale may be
    // cancelled: cancel again to know).
    ResultatAnnulation annulerVente(int folioId);

private:
    DatabaseService& db_;
};
