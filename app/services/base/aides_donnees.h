#pragma once

#include "core/sql/connexion_sql.h"
#include "core/utils/erreur.h"

#include <QDebug>
#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <optional>

struct SessionAuth;

// The small helpers every service shares to write its statements, log its failures and
// check a control right. One copy: a service needing another such helper adds it here.
namespace AidesDonnees {

// The debug line of a failed operation: "<source>.<operation> error: <erreur>", or
// "<operation> error: <erreur>" when `source` is empty.
inline void journaliser(const char* source, const char* operation, const QString& erreur)
{
    const QString nom = source && *source
                            ? QLatin1String(source) + QLatin1Char('.') + QLatin1String(operation)
                            : QString(QLatin1String(operation));
    qDebug().noquote() << nom + QStringLiteral(" error: ") + erreur;
}

// The debug line of a step of a long job (an import, an export): "[<tache>] <etape>: <texte>".
inline void journaliserEtape(const char* tache, const QString& etape, const QString& texte)
{
    qDebug().noquote() << QLatin1Char('[') + QLatin1String(tache) + QStringLiteral("] ") + etape + QStringLiteral(": ") +
                              texte;
}

// A value bound to a nullable column: NULL when absent or empty.
inline QVariant entierOuNul(const std::optional<int>& valeur) { return valeur ? QVariant(*valeur) : QVariant(); }
inline QVariant texteOuNul(const QString& texte) { return texte.isEmpty() ? QVariant() : QVariant(texte); }
// A value bound to a text column that takes no NULL: a null text is written "".
inline QVariant texte(const QString& valeur) { return valeur.isNull() ? QStringLiteral("") : valeur; }

// Why amounts cannot be written, or none: one of them is not a finite number (NaN or
// infinity would be stored as 0.00). Each amount comes with its name for the message.
std::optional<QString> refusMontants(const QList<QPair<QString, double>>& montants);
// Throws the refusal, when there is one, as an ErreurBd worded for the user (nature
// Refus): inside a write's transaction, everything of it is rolled back, its operation
// token included.
void exiger(const std::optional<QString>& refus);

// Whether the session is logged in and holds the control right `code`, as it stood at the
// login: a screen's early answer only. A write decides on autoriseEnBase.
bool autorise(const SessionAuth& session, int code);

// The acting account of `session` as its row of utilisateurs stands now, read on `connexion`:
// the connection of the write's own transaction, before its first write. The row is
// share-locked until that transaction ends, so a change of the account either commits before
// the read (and is seen) or waits for the write. Its role and own list replace the session's,
// by the login's rule (SessionAuth::lireDroits); none when the session names nobody, or the
// account is gone or switched off. Every right checked for a write is decided on this.
std::optional<SessionAuth> acteurEnBase(ConnexionSql& connexion, const SessionAuth& session);
// Whether that account holds the control right `code` now.
bool autoriseEnBase(ConnexionSql& connexion, const SessionAuth& session, int code);

// The placeholders ":<prefixe>0, :<prefixe>1, …" of an IN list, their values put in `p`.
// `debut` and `fin` pick a slice of `ids` (the whole list by default); the slice's first id
// is ":<prefixe>0".
QString marques(const QList<int>& ids, ParametresSql& p, const char* prefixe = "i", qsizetype debut = 0,
                qsizetype fin = -1);
// The same for a list of texts.
QString marques(const QStringList& textes, ParametresSql& p, const char* prefixe = "i", qsizetype debut = 0,
                qsizetype fin = -1);

// A write by id whose statement matched no row: the row is gone (deleted meanwhile from
// another station). Thrown with `message` ("Ce versement n'existe plus.") so the caller
// says so instead of reporting a success, and the screen reloads.
class LigneDisparue : public Erreur {
public:
    using Erreur::Erreur;
};

// Throws LigneDisparue(message) when `lignes` (the statement's matched rows) is 0.
inline void exigerLigne(quint64 lignes, const QString& message)
{
    if (lignes == 0) throw LigneDisparue(message);
}

// What a guarded operation does with a write whose outcome is unknown (a COMMIT, or a write
// sent alone, left without answer). Every guard states it: a write that the caller can retry
// safely (with its token, or guarded by a status) passes it on; one that absorbs it answers
// with its failure value although the work may be recorded.
enum class IssueInconnue {
    absorber,    // logged and answered with the failure value, like any other failure
    transmettre, // rethrown: the work may be recorded, and the caller (a retry with the same
                 // token, or one that finds the status reached) tells
};

// Runs `travail`; any failure gives `echec` and the debug line of `journaliser` (an unknown
// outcome that is passed on is logged too). A row found gone (LigneDisparue) is no failure
// of the write: it goes through to the caller, which says so.
template <class T, class Travail>
T proteger(const char* source, const char* operation, T echec, Travail&& travail, IssueInconnue inconnue)
{
    try {
        return travail();
    } catch (const LigneDisparue& e) {
        journaliser(source, operation, e.message());
        throw;
    } catch (const ErreurBd& e) {
        journaliser(source, operation, e.message());
        // An unknown outcome, and every failure worded for the user (a restore in progress, a
        // value too long, a lost connection), go on to the caller, which shows their text.
        if (inconnue == IssueInconnue::transmettre && e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        journaliser(source, operation, messageErreur(e));
    } catch (...) {
        journaliser(source, operation, QStringLiteral("erreur inattendue"));
    }
    return echec;
}

// A read: its failure reaches the caller as the exception it raised (an ErreurBd carries
// its French message), logged first, never as an empty answer, so that "none" and "could
// not read" stay apart and a screen's `echec` tells the second. An empty list, or an empty
// std::optional, answers only a read that found nothing.
template <class Travail>
decltype(auto) lire(const char* source, const char* operation, Travail&& travail)
{
    try {
        return travail();
    } catch (const std::exception& e) {
        journaliser(source, operation, messageErreur(e));
        throw;
    } catch (...) {
        journaliser(source, operation, QStringLiteral("erreur inattendue"));
        throw;
    }
}

// The same for work that answers nothing: a failure is only logged.
template <class Travail>
void proteger(const char* source, const char* operation, Travail&& travail, IssueInconnue inconnue)
{
    proteger(
        source, operation, false,
        [&] {
            travail();
            return true;
        },
        inconnue);
}

} // namespace AidesDonnees
