#pragma once

#include "models/arret_historique.h"
#include "models/caisse_arret_data.h"
#include "services/base/auth_service.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/base/database_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The till: the lock taken while a till is being closed, the figures of the till since its
// last closing, the closings themselves and their corrections.
// Holds only the data connection it was built with.
//
// Periods are half-open on the server's clock: a closing covers what was stamped from the
// previous closing's `created_at` (included) to its own `created_at` (excluded).
class CaisseService {
public:
    explicit CaisseService(DatabaseService& db = DatabaseService::instance());

    // Minutes during which a closing lock stays in force (by the server's clock).
    static constexpr int dureeVerrouMinutes = 30;
    // Most closings that the history returns.
    static constexpr int limiteHistorique = 100;

    // The refusal message while the till `caisseId` is locked for its closing, none when
    // it is free, when its lock has lapsed, when no such till exists or when no id is
    // given. Never throws: an error is logged and gives none.
    std::optional<QString> caisseVerrouilleeMessage(std::optional<int> caisseId);

    // The same test as the first statement of a cash write's own transaction: the till's
    // row stays share-locked until that transaction ends, so a closing cannot lock the till
    // (and take its figures) while the write is still open, and a write that starts after
    // the lock sees it. Errors are passed on and fail the transaction.
    static std::optional<QString> caisseVerrouilleeMessage(ConnexionSql& connexion,
                                                           std::optional<int> caisseId);
    // Throws CaisseVerrouilleeException with the message when the till is locked.
    static void exigerCaisseLibre(ConnexionSql& connexion, std::optional<int> caisseId);
    // The same test carried by a write's first insert, which then needs no statement of its
    // own: the end of an `INSERT … SELECT <values>` that yields its one row only when the till
    // `:caisse` exists and its lock is not in force, share-locking the till's row as the test
    // above does. An insert that wrote nothing calls exigerCaisseLibre to learn why.
    static QString siCaisseLibre();

    // The money that a sale's cancellation gives back when the sale lies in a closed period
    // of its till (before the till's last closing, by its collection time, else its
    // creation): the closed period keeps the sale's payments, and the refund is recorded as
    // leaving the till's open period (`remboursements_annulation`), so that exactly one
    // closing counts it. It is what the cancellation of a sale of the open period takes off
    // the figures: the payments by mode, and in cash what was put on the account and the
    // walk-in overpayment's credit note. Runs in the cancellation's transaction, after its
    // till test (the till's row share-locked, so no closing lands in between): true when the
    // sale's period was closed (its payment rows must then stay), false for a sale of the
    // open period or without a till (nothing written).
    static bool rembourserVenteCloturee(ConnexionSql& connexion, int folioId);

    // What an operation answers: success, or the message to show.
    struct Resultat {
        bool success = false;
        QString message;
    };

    // Locks the till for its closing. Waits for the cash writes still open on the till
    // (they hold its row), so that once it answers no write of the till is in flight and
    // none can start. A free till, a lapsed lock or a lock without start time can be taken;
    // a lock in force cannot, even by its holder (the message names the holder).
    Resultat bloquerCaisse(int caisseId, int utilisateurId);
    // Releases the till when this user holds its lock; true when it was released.
    bool debloquerCaisse(int caisseId, int utilisateurId);

    // The figures of the till since its last closing (up to now); a till never closed counts
    // from its first movement. A failed read throws, as every read of this service.
    std::optional<CaisseArretData> getCaisseArret(int caisseId);

    struct ResultatArret {
        bool success = false;
        QString message;
        int id = 0;       // the new closing
        QDateTime moment; // its time, as stored in periode_fin and created_at
    };
    // Records a closing of the till from the figures read while this user held its lock, in one
    // transaction: refused when the lock is no longer this user's or has lapsed, or when another closing
    // was recorded since the figures were read. Stamped with the server's time, taken later than every
    // write the figures count; keeps the sales and client payments of all means it prints. Does not unlock.
    ResultatArret fermerCaisseArret(const CaisseArretData& donnees, double cntCarte, double cntEspeces,
                                    double cntMobile, const QString& notes, int utilisateurId, int caisseId,
                                    const QString& agentTexte, const QString& caisseTexte);

    struct Historique {
        QList<ArretHistorique> arrets; // newest first
        // The limit was reached: the list holds only the newest closings of the period.
        bool limiteAtteinte = false;
    };
    // Closings made from `premierJour` to `dernierJour` (days included), by an agent whose
    // name contains `agent` (empty: any), on one till or all.
    Historique getHistorique(const QString& agent, std::optional<int> caisseId, const QDate& premierJour,
                             const QDate& dernierJour);
    // One closing; none only when the database answered without it. A failed read throws
    // (AidesDonnees::lire).
    std::optional<ArretHistorique> getArretHistoriqueParId(int id);

    // Changes the counted amounts, gaps and notes of a closing; only a super_admin session
    // may, whose account is still one on its row, read in the write's transaction
    // (AidesDonnees::acteurEnBase). Amounts must be finite.
    Resultat modifierArretCaisse(const SessionAuth& session, int id, const QString& notes, double cntCarte,
                                 double cntEspeces, double cntMobile, double ecartCarte, double ecartEspeces,
                                 double ecartMobile);

    // Texts of the refusals.
    static QString messageVerrouExpire()
    {
        return QStringLiteral("Le verrouillage de cette caisse a expiré : bloquez-la de nouveau.");
    }
    static QString messageChiffresPerimes()
    {
        return QStringLiteral("Un arrêt de cette caisse a été enregistré entre-temps : rechargez les chiffres.");
    }
    static QString messageCorrectionRefusee()
    {
        return QStringLiteral("Seul le super administrateur peut modifier un arrêt de caisse.");
    }

private:
    DatabaseService& db_;
};
