#pragma once

#include "core/sql/resultat_sql.h"
#include "services/base/database_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One bank deposit as listed, with the names of its bank, account and recording user (empty
// or none when they were deleted since).
struct VersementBancaire {
    int id = 0;
    QDateTime date;
    int banqueId = 0;
    QString banqueNom;
    std::optional<int> compteBancaireId;
    QString compteNumero;
    double montant = 0;
    QString mode;
    QString reference;
    QString notes;
    std::optional<QString> agentNom;

    // From one listing row: an unreadable date is now, a NULL mode "especes", a NULL or
    // unreadable amount 0.
    static VersementBancaire depuisLigne(const LigneSql& ligne);
};

// The shop's bank deposits: listed by period, bank and account, recorded, corrected,
// deleted; and the active banks offered to the deposit form. Independent of the tills: no
// lock is tested and no other table is written. Validates nothing: the form does.
class VersementBancaireService {
public:
    // An account as the form offers it: known by its number.
    struct CompteBancaire {
        int id = 0;
        QString numeroCompte;
    };
    // An active bank with all its accounts (inactive ones too), in title order.
    struct Banque {
        int id = 0;
        QString nom;
        QList<CompteBancaire> comptes;
    };
    // What a write answers: success, else the error's text; `disparu` when the deposit it
    // names is gone (deleted meanwhile from another station): the screen reloads.
    struct Resultat {
        bool success = false;
        QString message;
        bool disparu = false;
    };
    // "Ce versement n'existe plus."
    static QString messageDisparu();

    explicit VersementBancaireService(DatabaseService& db = DatabaseService::instance());

    // The active banks by name. A failure is thrown (AidesDonnees::lire).
    QList<Banque> getBanques();
    // The deposits from `debut` to `fin` (local days, both included), of one bank and one
    // account when given; newest day first, then most recently recorded. A failure is thrown.
    QList<VersementBancaire> getVersements(std::optional<int> banqueId, std::optional<int> compteId,
                                           const QDateTime& debut, const QDateTime& fin);

    // Records a deposit in one transaction. `jeton` (JetonOperation, empty: a new one) is kept
    // by the caller for every retry of the same deposit: a token already recorded succeeds
    // and writes nothing. Throws ErreurBd of nature IssueInconnue when the commit got no
    // answer (the deposit may be recorded: retry with the same token).
    Resultat saveVersement(int banqueId, std::optional<int> compteId, int creePar, const QDateTime& jour,
                           const QString& mode, double montant, const QString& notes, const QString& reference,
                           const QString& jeton);
    // The recording user stays. A vanished id changes nothing and answers messageDisparu.
    Resultat updateVersement(int id, int banqueId, std::optional<int> compteId, const QDateTime& jour,
                             const QString& mode, double montant, const QString& notes, const QString& reference);
    // A vanished id deletes nothing and answers messageDisparu.
    Resultat supprimerVersement(int id);

    // The label of a mode code ("Espèces", "Mobile Money", "Chèque", "Virement"); any other
    // code as itself.
    static QString libelleMode(const QString& code);
    // The four mode codes, in the form's order.
    static QStringList codesModes();
    // "yyyy-MM-dd" of the local day.
    static QString texteJour(const QDateTime& moment);

private:
    DatabaseService& db_;
};
