#pragma once

#include "core/utils/erreur.h"
#include "core/sql/resultat_sql.h"
#include "core/sql/valeur_hors_colonne.h"

#include <QVariantMap>

// Named parameters of a statement: name (without the colon) to value. A value is a text,
// a whole number, a real, a bool (written 1/0) or null (an invalid or null QVariant).
// QDate and QDateTime are written "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss".
using ParametresSql = QVariantMap;

// A failure of the data layer. `code` is the MySQL error number (0 when none applies).
// `IssueInconnue` is the one failure after which the work may be in the database: the
// caller must check (or retry with the same operation token) before doing it again.
class ErreurBd : public Erreur {
public:
    enum class Nature {
        Serveur,          // the server refused the statement (duplicate key, syntax…)
        ConnexionAvant,   // the connection was dead before the statement reached the server
        ConnexionPendant, // the connection broke after the statement was sent
        Client,           // the statement could not be prepared on this side
        Inaccessible,     // no connection could be made
        Refus,            // the call itself is not allowed (see the message)
        IssueInconnue,    // a COMMIT was sent and no answer came: it may have been recorded
    };

    ErreurBd(const QString& message, Nature nature, unsigned int code = 0, QString colonne = {})
        : Erreur(message), nature_(nature), code_(code), colonne_(std::move(colonne)) {}

    Nature nature() const { return nature_; }
    unsigned int code() const { return code_; }
    // The column the server named when it refused one of its values (estRefusDeValeur),
    // as it wrote it; the message itself is already in French.
    const QString& colonne() const { return colonne_; }
    bool connexionPerdue() const
    {
        return nature_ == Nature::ConnexionAvant || nature_ == Nature::ConnexionPendant
               || nature_ == Nature::IssueInconnue;
    }
    bool issueInconnue() const { return nature_ == Nature::IssueInconnue; }
    // The server refused a value that its column cannot hold (out of range, too long): the
    // message names the field, for the user (core/sql/valeur_hors_colonne).
    bool valeurHorsColonne() const { return nature_ == Nature::Serveur && estValeurHorsColonne(code_); }
    // The message tells the user in French what became of the write and what to do, so a
    // screen shows it as it stands: a lost connection or none to be had, an outcome unknown, a
    // call refused, and the server's refusals worded by this layer (a restore in progress, a
    // value its column cannot hold, another station's lock held too long, a deadlock). Only
    // the other refusals, in the server's own English, get the screen's general message.
    bool messagePourUtilisateur() const
    {
        return (nature_ != Nature::Serveur && nature_ != Nature::Client) || expliquee_;
    }
    // Marks a refusal of the server whose message this layer wrote in French.
    ErreurBd& expliquee()
    {
        expliquee_ = true;
        return *this;
    }

    // The message for a COMMIT left without answer.
    static QString messageIssueInconnue();

private:
    Nature nature_;
    unsigned int code_;
    QString colonne_;
    bool expliquee_ = false;
};

// An open connection as services use it inside a transaction: one statement at a time.
class ConnexionSql {
public:
    virtual ~ConnexionSql() = default;
    virtual ResultatSql execute(const QString& sql, const ParametresSql& params = {}) = 0;
    virtual void close() = 0;
};
