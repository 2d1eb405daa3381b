/*
 * Keeps a print queue in the table file_impression. A job is inserted, taken by one holder under a
 * timed lease, then marked printed, abandoned, or given an error that frees it for another try.
 * Two dates carry the state: a job with neither imprime_at nor abandonne_at is still waiting. The
 * conditions of each change sit in the UPDATE itself, so the database settles competing holders,
 * and the affected row count tells the caller whether its change took place.
 */
#include "services/peripheriques/file_impression_service.h"

#include "services/base/aides_donnees.h"

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::proteger;
using AidesDonnees::texteOuNul;

// The printing logs share their tag.
constexpr const char* source = "[IMPRESSION] FileImpressionService";

} // namespace

FileImpressionService::FileImpressionService(DatabaseService& db) : db_(db) {}

std::optional<int> FileImpressionService::enfiler(const QString& typeDocument, int documentId,
                                                  const QString& clientNom, double montant,
                                                  const QString& posteOrigine, std::optional<int> creePar)
{
    return proteger(source, "enfiler", std::optional<int>(), [&] {
        const ResultatSql r = db_.query(
            QStringLiteral("INSERT INTO file_impression (type_document, folio_id, client_nom_cache, montant_cache, "
                           "poste_origine, cree_par) VALUES (:type, :folio, :client, :montant, :poste, :par)"),
            {{QStringLiteral("type"), typeDocument},
             {QStringLiteral("folio"), documentId},
             {QStringLiteral("client"), texteOuNul(clientNom)},
             {QStringLiteral("montant"), montant},
             {QStringLiteral("poste"), texteOuNul(posteOrigine)},
             {QStringLiteral("par"), entierOuNul(creePar)}});
        // An insert without an identifier is treated as a failure, so that callers never get 0 as
        // a job number.
        if (r.lastInsertID == 0) throw Erreur(QStringLiteral("aucun identifiant rendu"));
        return int(r.lastInsertID);
    }, AidesDonnees::IssueInconnue::absorber);
}

QList<FileImpressionJob> FileImpressionService::getAImprimer(const QStringList& types)
{
    return lire("getAImprimer", types, Etat::enAttente);
}

QList<FileImpressionJob> FileImpressionService::getImprimees(const QStringList& types)
{
    return lire("getImprimees", types, Etat::imprimees);
}

QList<FileImpressionJob> FileImpressionService::getAbandonnees(const QStringList& types)
{
    return lire("getAbandonnees", types, Etat::abandonnees);
}

QList<FileImpressionJob> FileImpressionService::lire(const char* operation, const QStringList& types, Etat etat)
{
    // An empty list would produce "IN ()", which MySQL rejects, so the answer is given without a
    // query.
    if (types.isEmpty()) return {};
    return AidesDonnees::lire(source, operation, [&] {
        // The types are bound values, one marker each.
        ParametresSql params;
        // Only the markers enter the SQL text; the types themselves travel in `params`.
        const QString marques = AidesDonnees::marques(types, params, "t");
        QString sql = QStringLiteral(
                          "SELECT id, type_document, folio_id, poste_origine, created_at, imprime_at, abandonne_at, "
                          "erreur, COALESCE(client_nom_cache, 'Client de passage') AS client_nom, "
                          "montant_cache AS montant_total FROM file_impression WHERE type_document IN (%1) ")
                          .arg(marques);
        switch (etat) {
        case Etat::enAttente:
            // Oldest first, the id settling equal dates. The lease is not looked at, so a job that
            // a holder has taken stays in this list until it is printed or abandoned.
            sql += QStringLiteral("AND imprime_at IS NULL AND abandonne_at IS NULL ORDER BY created_at, id");
            break;
        case Etat::imprimees:
            // Newest first, so the limit drops the oldest ones; the abandoned list shares the same
            // limit.
            sql += QStringLiteral("AND imprime_at IS NOT NULL ORDER BY imprime_at DESC, id DESC LIMIT %1")
                       .arg(maxImprimees);
            break;
        case Etat::abandonnees:
            sql += QStringLiteral("AND imprime_at IS NULL AND abandonne_at IS NOT NULL "
                                  "ORDER BY abandonne_at DESC, id DESC LIMIT %1")
                       .arg(maxImprimees);
            break;
        }
        QList<FileImpressionJob> jobs;
        for (const LigneSql& ligne : db_.query(sql, params).rows) jobs.append(FileImpressionJob::fromJson(ligne));
        return jobs;
    });
}

FileImpressionService::Prise FileImpressionService::prendre(int jobId, const QString& detenteur, double bailSecondes,
                                                            QString* erreur)
{
    return proteger(source, "prendre", Prise::echec, [&] {
        // Test and claim are one statement, so of two holders asking together only one gets the
        // row. The lease is set and compared on the database clock, whatever the stations' clocks
        // say. A lease of 1.5 s is bound as 1500 and becomes 1,500,000 microseconds.
        const ResultatSql r = db_.query(
            QStringLiteral("UPDATE file_impression SET pris_par = :p, "
                           "pris_jusqu_a = NOW(3) + INTERVAL :ms * 1000 MICROSECOND "
                           "WHERE id = :id AND imprime_at IS NULL AND abandonne_at IS NULL "
                           "AND (pris_par IS NULL OR pris_jusqu_a IS NULL OR pris_jusqu_a <= NOW(3))"),
            {{QStringLiteral("p"), detenteur},
             {QStringLiteral("ms"), qint64(bailSecondes * 1000)},
             {QStringLiteral("id"), jobId}});
        if (r.affectedRows == 1) return Prise::prise;
        // The refused claim is explained by a second read, so the row may have changed in between;
        // a row that is gone gives `introuvable`.
        const ResultatSql etat =
            db_.query(QStringLiteral("SELECT imprime_at, abandonne_at, erreur, pris_par FROM file_impression WHERE id = :id"),
                      {{QStringLiteral("id"), jobId}});
        if (etat.rows.isEmpty()) return Prise::introuvable;
        const LigneSql& ligne = etat.rows.first();
        if (ligne.valeur(0)) return Prise::dejaImprime;
        if (ligne.valeur(1)) {
            // The output pointer is optional, and a NULL error column becomes an empty text.
            if (erreur) *erreur = ligne.valeur(2).value_or(QString());
            return Prise::abandonne;
        }
        // A holder that asks again during its own lease gets `priseIci`, without an extension. A
        // claim released between the two queries reads as NULL, differs from `detenteur` and gives
        // `priseAilleurs`.
        return ligne.valeur(3) == detenteur ? Prise::priseIci : Prise::priseAilleurs;
    }, AidesDonnees::IssueInconnue::absorber);
}

bool FileImpressionService::marquerImprime(int jobId, const QString& detenteur)
{
    return proteger(source, "marquerImprime", false, [&] {
        // The holder must match but the lease's end is not checked: a slow print can still be
        // recorded after the lease ran out, as long as nobody else has taken the job. After that
        // the call returns false.
        const ResultatSql r = db_.query(
            QStringLiteral("UPDATE file_impression SET imprime_at = NOW(), erreur = NULL, pris_jusqu_a = NULL, "
                           "pris_par = NULL WHERE id = :id AND imprime_at IS NULL AND abandonne_at IS NULL "
                           "AND pris_par = :p"),
            {{QStringLiteral("id"), jobId}, {QStringLiteral("p"), detenteur}});
        return r.affectedRows == 1;
    }, AidesDonnees::IssueInconnue::absorber);
}

void FileImpressionService::marquerErreur(int jobId, const QString& message, const QString& detenteur)
{
    // The error text is stored whoever holds the job, but the claim is released only when it
    // belongs to `detenteur`. `<=>` compares NULL as an ordinary value, so the test is true or
    // false and never NULL.
    proteger(source, "marquerErreur", [&] {
        // The lease first: it is cleared on the holder's claim before that claim goes.
        db_.query(QStringLiteral("UPDATE file_impression SET erreur = :m, "
                                 "pris_jusqu_a = IF(pris_par <=> :p, NULL, pris_jusqu_a), "
                                 "pris_par = IF(pris_par <=> :p, NULL, pris_par) "
                                 "WHERE id = :id AND abandonne_at IS NULL"),
                  {{QStringLiteral("m"), message.left(longueurMaxErreur)},
                   {QStringLiteral("p"), texteOuNul(detenteur)},
                   {QStringLiteral("id"), jobId}});
    }, AidesDonnees::IssueInconnue::absorber);
}

bool FileImpressionService::abandonner(int jobId, const QString& message)
{
    return proteger(source, "abandonner", false, [&] {
        // No holder is required, so a job can be abandoned during another's lease; that holder's
        // `marquerImprime` then returns false. A second call finds abandonne_at set and returns
        // false too.
        const ResultatSql r = db_.query(
            QStringLiteral("UPDATE file_impression SET abandonne_at = NOW(), erreur = :m, pris_par = NULL, "
                           "pris_jusqu_a = NULL WHERE id = :id AND imprime_at IS NULL AND abandonne_at IS NULL"),
            {{QStringLiteral("m"), message.left(longueurMaxErreur)}, {QStringLiteral("id"), jobId}});
        return r.affectedRows == 1;
    }, AidesDonnees::IssueInconnue::absorber);
}

void FileImpressionService::purgerAnciens()
{
    proteger(source, "purgerAnciens", [&] {
        // A job with neither date is kept whatever its age, so waiting jobs are not lost here.
        db_.query(QStringLiteral("DELETE FROM file_impression WHERE (imprime_at IS NOT NULL AND imprime_at < "
                                 "NOW() - INTERVAL :j DAY) OR (abandonne_at IS NOT NULL AND abandonne_at < "
                                 "NOW() - INTERVAL :j DAY)"),
                  {{QStringLiteral("j"), joursConservation}});
    }, AidesDonnees::IssueInconnue::absorber);
}
