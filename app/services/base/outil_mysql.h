#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// One run of a database tool of this PC (the dump tool, the command-line client), for a
// worker thread: started directly with an argument list (never through a shell), its
// password in an option file of its own, readable by this user alone in a folder of its own
// (0700), passed as the first argument and removed with the folder on every path. The run
// is ended by the thread that started it: the cancel flag is looked at while it waits.
struct ResultatOutil {
    int code = -1;         // the exit code; -1 when the tool did not end by itself
    bool annule = false;   // the cancel flag stopped it
    int signalFin = 0;     // the signal that ended it (crashed, or killed from outside); 0: none
    bool arreteParRegard = false; // the look at its input stopped it (see `executer`)
    QString erreurProcessus; // what QProcess said of the run when it saw an error (a crash, a write refused)
    QString erreurs;       // its standard error, as UTF-8 (malformed bytes accepted): its last 64 KiB

    // Why a run that was not cancelled failed, for a message: the exit code or the signal,
    // then the tool's own words (its standard error, else QProcess's), at most a few lines.
    // `outil` names the tool ("mariadb").
    QString raison(const QString& outil) const;
};

namespace OutilMysql {

// The tool's full path in the installation's tool folder ("mariadb-dump", "mariadb").
QString programme(const QString& nom);

// The arguments that reach this PC's server as `utilisateur`: 127.0.0.1 on `port`, TLS (the
// server's certificate checked against the installation's authority when it holds one).
// The client's time limit, `argumentDelaiClient`, is the client's alone: the dump tool
// refuses it.
QStringList argumentsConnexion(const QString& utilisateur, unsigned int port);
inline const QString argumentDelaiClient = QStringLiteral("--connect-timeout=5");
// The client prints each row as it comes rather than holding a statement's whole result
// first: a file's SELECT of any size keeps its memory small.
inline const QString argumentFlux = QStringLiteral("--quick");

// Runs `programme` with "--defaults-extra-file=<option file holding `motDePasse`>" then
// `arguments`. Its standard output is discarded (a file's SELECT never fills this program's
// memory), its standard error kept to its last 64 KiB. When
// `fichierEntree` is given, its bytes are streamed unchanged into the tool's standard input,
// which is then closed (the file is never read whole). Waits for the end; when `annulation`
// becomes true meanwhile, the tool is killed and the result says `annule`.
// `regard`, when given, is shown each piece of the input before the tool gets it, then an empty
// piece before the input is closed: once it answers false, nothing more is written, the tool is
// killed and the result says `arreteParRegard` (what the tool got before is whatever it ran).
// Throws Erreur when the option file cannot be written, the tool cannot be started or the
// input file cannot be read.
using RegardEntree = std::function<bool(QByteArrayView)>;
ResultatOutil executer(const QString& programme, const QString& motDePasse, const QStringList& arguments,
                       const QString& fichierEntree, const std::atomic<bool>& annulation,
                       const RegardEntree& regard = {});

// Removes the option files' folders that a process of this user killed during a run left in
// the temporary folder (each folder names the process that made it; a living one's stay).
void supprimerRestes();

} // namespace OutilMysql
