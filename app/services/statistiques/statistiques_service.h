#pragma once

#include "models/statistiques.h"
#include "services/base/database_service.h"

#include <QDate>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// The figures of the statistics over a period of whole days, `debut` to `fin` both
// included: key figures, sales per day, the ten best-selling products and the money per
// payment mode, over `created_at` bounds (`>= debut` and `< the day after fin`), so that
// the period indexes serve them; folios cancelled ("annule") count nowhere, every other
// status counts. The sums and groupings are the server's, statement by statement: a read over
// the folios runs as short statements over consecutive slices of whole days, so that a sale
// of the same station (one connection) passes between two of them, and the slices are added
// up here exactly (the ten best ranked over the whole period). While a read runs, the data
// layer is marked busy with a report (LectureLongue).
//
// A read can be stopped by whoever asked for it (a page closed, or another period asked for):
// the flag given is checked before each statement, and a raised flag ends the read with
// `LectureInterrompue`, so that the station's one connection is free for what comes next.
//
// It only reads. A failed read writes one debug line and throws (AidesDonnees::lire), so that
// a view tells a lost connection from an empty period.
// What ends a read stopped by its caller: nothing was read, nothing is to be shown.
class LectureInterrompue : public Erreur {
public:
    LectureInterrompue() : Erreur(QStringLiteral("Lecture interrompue.")) {}
};

class StatistiquesService {
public:
    // Raised by the caller to stop the reads under way; none: they run to their end.
    using Arret = std::shared_ptr<const std::atomic<bool>>;

    explicit StatistiquesService(DatabaseService& db = DatabaseService::instance(), Arret arret = {});

    StatKpis getKpis(const QDate& debut, const QDate& fin);
    QList<StatCaveJour> getVentesParJour(const QDate& debut, const QDate& fin); // oldest day first
    QList<StatProduit> getTopProduits(const QDate& debut, const QDate& fin);    // at most 10, best first
    QList<StatModePaiement> getModesPaiement(const QDate& debut, const QDate& fin); // highest amount first

    // The mode a payment row names, as the statistics group it: none → "especes",
    // "cash" → "especes", "mobile_money" → "mobile", any other unchanged.
    static QString normaliserMode(const std::optional<QString>& mode);

    // Per folio `f` of a statement: what it took in and kept ("Encaissé": what was received
    // up to its total less the client's own account credit used, never below 0, as its
    // payment rows and the till's closing count it), and what it left owing ("Crédit
    // accordé": its total less what was paid and less that credit, never below 0). Every
    // statement that reads these figures uses these expressions.
    static QString sqlEncaisse();
    static QString sqlCreditAccorde();

private:
    // Throws `LectureInterrompue` once the caller asked to stop.
    void verifierArret() const;

    DatabaseService& db_;
    Arret arret_;
};
