#pragma once

#include "models/file_impression.h"
#include "services/base/database_service.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The shared print queue (`file_impression`): a station that passes a document on to the
// printers of another PC queues one row naming it; every PC where a user is logged in prints
// the pending rows of the groups it takes (ImpressionAutoService). Holds only the data
// connection it was built with. No operation throws: a failure goes to the debug output
// ("[IMPRESSION] FileImpressionService.<operation> error: …") and the operation answers its
// empty result.
//
// So that no document prints twice, a PC claims a pending row before printing it
// (`prendre`): one conditional update gives the row to one holder until its lease lapses
// (two minutes by the server's clock). Marking it printed needs the claim; a failure clears
// it; a lapsed claim can be taken again.
//
// A row whose document is gone is abandoned once (`abandonner`): it keeps that message, is
// no longer pending, and no PC claims or prints it again.
class FileImpressionService {
public:
    explicit FileImpressionService(DatabaseService& db = DatabaseService::instance());

    static constexpr int longueurMaxErreur = 250;
    static constexpr int joursConservation = 7;
    static constexpr int maxImprimees = 50;
    static constexpr int bailSecondesDefaut = 120;

    // Queues one pending row; an empty client name or origin is stored as NULL. The new row's
    // id, none on failure.
    std::optional<int> enfiler(const QString& typeDocument, int documentId, const QString& clientNom, double montant,
                               const QString& posteOrigine, std::optional<int> creePar);

    // Pending rows of these types, oldest first (rows of one creation time by id); printed
    // rows of these types, the 50 most recently printed first; abandoned rows of these types,
    // the 50 most recently abandoned first. An empty list reads nothing.
    QList<FileImpressionJob> getAImprimer(const QStringList& types);
    QList<FileImpressionJob> getImprimees(const QStringList& types);
    QList<FileImpressionJob> getAbandonnees(const QStringList& types);

    enum class Prise {
        prise,         // this holder prints it now
        priseAilleurs, // another holder's claim is in force
        priseIci,      // this holder's own earlier claim is still in force
        dejaImprime,   // printed meanwhile
        introuvable,   // the row is gone
        abandonne,     // abandoned meanwhile: its document is gone
        echec,         // the database did not answer
    };
    // Claims a pending row for `detenteur` until now + `bailSecondes` (server clock), unless
    // another claim is still in force, even one of this very holder. For an abandoned row,
    // `erreur` (when given) receives the row's message.
    Prise prendre(int jobId, const QString& detenteur, double bailSecondes = bailSecondesDefaut,
                  QString* erreur = nullptr);

    // Marks the row printed (now, error cleared, claim released) when `detenteur` holds it;
    // false otherwise or on failure.
    bool marquerImprime(int jobId, const QString& detenteur);
    // Writes the message (its first 250 characters) on the row, printed or pending, and
    // releases the claim when `detenteur` holds it. An abandoned row is left as it is.
    void marquerErreur(int jobId, const QString& message, const QString& detenteur = {});
    // Abandons a pending row whose document is gone: the message (its first 250 characters)
    // as its error, the abandon time (now), any claim released. True when this call abandoned
    // it; false when it was no longer pending (printed or abandoned meanwhile) or on failure.
    bool abandonner(int jobId, const QString& message);
    // Deletes the rows printed, or abandoned, more than 7 days ago by the server's clock;
    // pending rows stay.
    void purgerAnciens();

private:
    enum class Etat { enAttente, imprimees, abandonnees };
    QList<FileImpressionJob> lire(const char* operation, const QStringList& types, Etat etat);

    DatabaseService& db_;
};
