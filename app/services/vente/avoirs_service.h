#pragma once

#include "models/avoir.h"
#include "services/base/auth_service.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/base/database_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Credit notes: amounts the shop owes to a named person, with an expiry taken from the shop
// settings, paid out in one or several payments, declassed, and listed as pending, settled
// or declassed. Holds only the data connection it was built with.
class AvoirsService {
public:
    explicit AvoirsService(DatabaseService& db = DatabaseService::instance());

    // One credit note; none only when the database answered without that row. A failed read
    // throws (AidesDonnees::lire), as every read of this service.
    std::optional<Avoir> getAvoirById(int avoirId);
    // The credit note made of a sale's walk-in overpayment (`folio_id`); none when absent.
    std::optional<Avoir> getAvoirDeVente(int folioId);
    QList<Avoir> getAvoirsNonSoldes(); // rest above 0, not declassed, newest first
    QList<Avoir> getAvoirsSoldes();    // rest 0 or below, not declassed, newest first
    QList<Avoir> getAvoirsDeclasses(); // most recently declassed first

    // A new credit note, read back. None for an amount that is not above 0 (or not a
    // number), a malformed token and on failure. Throws CaisseVerrouilleeException while the
    // desk is being closed (nothing is written then), and ErreurBd of nature IssueInconnue
    // when the COMMIT got no answer (it may be recorded: retry with the same token).
    // `jeton`: the operation token (empty for a new one); a retry with a recorded token
    // gives that credit note back and writes nothing.
    std::optional<Avoir> creerAvoir(std::optional<int> caisseId, const QString& clientNom,
                                    std::optional<int> utilisateurId, const QString& motif, double montant,
                                    const QString& notes = {}, const QString& jeton = {});

    // The insertion step of creerAvoir, for a caller's own transaction on the connection it
    // received (the collection and the checkout turn an overpayment into a credit note):
    // same holder rule, same expiry, same numbering. The caller's transaction checks its
    // till. `folioId`: the sale whose overpayment the note holds (none for a note made by
    // hand). Returns the new id; none (nothing written) for an amount that is not above 0 or
    // not a number. A database error is passed on, so that the caller's transaction fails.
    static std::optional<int> insererAvoir(ConnexionSql& connexion, std::optional<int> caisseId,
                                           const QString& clientNom, std::optional<int> utilisateurId,
                                           const QString& motif, double montant, const QString& notes = {},
                                           std::optional<int> folioId = std::nullopt);

    // One payment out of a pending credit note, at most its rest plus one centime, recorded at
    // the centime (`Montant`). False for an
    // amount not above 0, a declassed or missing credit note, too large an amount, a
    // malformed token or a failure. Throws CaisseVerrouilleeException while the desk is
    // being closed, and ErreurBd of nature IssueInconnue when the COMMIT got no answer.
    // `jeton`: the operation token (empty for a new one); a retry with a recorded token
    // answers true and writes nothing.
    bool payerAvoir(int avoirId, std::optional<int> caisseId, std::optional<int> utilisateurId, const QString& mode,
                    const QString& notes, double montant, const QString& jeton = {});

    // Takes a credit note out of the pending list for good, as the acting user `acteur`, who
    // must be logged in as an administrator (Droits::estAdministrateur) and still be one on
    // its row, read in the write's transaction (AidesDonnees::acteurEnBase): otherwise throws
    // an Erreur and writes nothing. False for a blank motif, a credit note already declassed or
    // missing, or a failure.
    bool declasserAvoir(const SessionAuth& acteur, int avoirId, const QString& agentNom, std::optional<int> utilisateurId,
                        const QString& motif);
    static QString messageDeclassementRefuse();

    // The expiry of a credit note created at `maintenant` under the settings `valeur` and
    // `unite`: none for a value of 0 or below; "mois" counts months, anything else days.
    static std::optional<QDateTime> dateExpiration(int valeur, const QString& unite, const QDateTime& maintenant);
    // `date` plus `mois` months, the day held within the target month, at midnight.
    static QDateTime ajouterMois(const QDateTime& date, int mois);
    // "yyyy-MM-dd", the form in which the expiry is stored.
    static QString dSeul(const QDate& date);

private:
    QList<Avoir> _lister(const char* operation, const QString& condition, const QString& ordre);

    DatabaseService& db_;
};
