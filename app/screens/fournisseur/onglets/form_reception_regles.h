#pragma once

#include "core/utils/jours_offerts.h"
#include "models/stock_appro.h"
#include "services/stock/stock_service.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The rules of the reception form, without a window: what each order line starts with, how
// its typed quantity and price read, the amounts, the reception date, and the records that
// the form hands over. Quantities and prices are read as the lines store them
// (`lireQuantiteStockee`, four decimals; `lirePrixStocke`, the centime: "2,5" is 2.5); an
// empty field counts 0, text that is not a number is an error of its field, and nothing is
// sent while one remains. A price of 0 (empty) is sent as 0: the reception then keeps the
// product's purchase price.
class ReglesReception {
public:
    struct Ligne {
        StockApproLigne commande;
        QString quantite; // as typed
        QString prix;     // as typed
        std::optional<QDate> peremption;
    };

    // What may be sent: the records, or why not.
    struct Verification {
        QList<StockService::LigneReception> lignes;
        QHash<int, QString> erreursQuantite; // by line index
        QHash<int, QString> erreursPrix;     // by line index
        QString message;                     // shown red for 4 s
        bool valide() const { return erreursQuantite.isEmpty() && erreursPrix.isEmpty() && message.isEmpty(); }
    };

    ReglesReception(const StockAppro& appro, bool peremptionActivee);

    // The ordered quantity as the form writes it: the shortest exact text with a point, ".0"
    // added when whole (10 gives "10.0", 2.5 gives "2.5").
    static QString texteQuantiteCommandee(double quantite);
    // A price field's first text: the whole part of the price ("1 500" for 1500.75), empty
    // when the price is not above 0.
    static QString textePrixInitial(double prix);
    // "Cmd : 12.0 unité".
    static QString texteCommande(const StockApproLigne& ligne);

    static QDate premierJourReception() { return JoursOfferts::premier(); }
    static constexpr int joursPeremptionMax = 1825;

    static inline const QString messageNegatif = QStringLiteral("Quantité reçue invalide (négative).");
    static inline const QString messageEchec =
        QStringLiteral("Erreur lors de la réception. Vérifiez la connexion MySQL.");
    static inline const QString erreurQuantite = QStringLiteral("Quantité invalide");
    static inline const QString erreurPrix = QStringLiteral("Prix invalide");

    const StockAppro& appro() const { return appro_; }
    const QList<Ligne>& lignes() const { return lignes_; }
    bool peremptionActivee() const { return peremptionActivee_; }

    void setQuantite(int index, const QString& texte);
    void setPrix(int index, const QString& texte);
    // Ignored when the shop keeps no expiry dates.
    void setPeremption(int index, const std::optional<QDate>& jour);

    // A field as it reads: 0 when empty, none when it is not a number.
    std::optional<double> quantite(int index) const;
    std::optional<double> prix(int index) const;
    // Received quantity × unit price at the centime, as the line stores it; 0 while either
    // field does not read. The total is the sum of those.
    double montant(int index) const;
    double total() const;

    QDate dateReception; // today at the start
    QString dateReceptionTexte() const { return dateReception.toString(QStringLiteral("yyyy-MM-dd")); }

    // One record per order line, in the order's order, when every field reads and no
    // quantity is negative.
    Verification verifier() const;

private:
    StockAppro appro_;
    bool peremptionActivee_;
    QList<Ligne> lignes_;
};
