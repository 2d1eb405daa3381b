#include "services/base/outil_mysql.h"

#include "core/utils/erreur.h"
#include "core/utils/installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

namespace {

constexpr int pasAttenteMs = 50;
constexpr qint64 tailleMorceau = 64 * 1024;
// What waits in this program for the tool's input, beside what the pipe itself holds.
constexpr qint64 tamponMax = 1024 * 1024;
// The input pipe's size asked for (the system's default cap for any user): a tool that reads
// fast is not left waiting for this program's thread between two pieces.
constexpr int taillePipeEntree = 1024 * 1024;
constexpr qsizetype erreursMax = 64 * 1024;
const QString prefixeDossier = QStringLiteral("tarmelon-outil-");

// The tool's standard error read so far, its last `erreursMax` bytes kept.
void lireErreurs(QProcess& processus, QByteArray& erreurs)
{
    erreurs += processus.readAllStandardError();
    if (erreurs.size() > erreursMax) erreurs.remove(0, erreurs.size() - erreursMax);
}

// The option file's line of the password: quoted, its backslashes doubled. A password that
// no quoting can carry is refused rather than cut.
QByteArray lignePassword(const QString& motDePasse)
{
    if (motDePasse.contains(QLatin1Char('\n')) || motDePasse.contains(QLatin1Char('\r')))
        throw Erreur(QStringLiteral("Mot de passe de la base illisible par les outils (saut de ligne)."));
    QString valeur = motDePasse;
    valeur.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    QChar guillemet = QLatin1Char('"');
    if (valeur.contains(guillemet)) guillemet = QLatin1Char('\'');
    if (valeur.contains(guillemet))
        throw Erreur(QStringLiteral("Mot de passe de la base illisible par les outils (guillemets)."));
    return QStringLiteral("password=%1%2%1\n").arg(guillemet, valeur).toUtf8();
}

// In the child between fork and exec: every descriptor above the standard three is closed by
// the exec (the ones QProcess still needs until then stay open).
void fermerALExecution()
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    const long plafond = qMin<long>(::sysconf(_SC_OPEN_MAX), 65'536);
    for (int fd = 3; fd < plafond; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The same, for a tool fed by this program: its input pipe made larger first (a refusal leaves
// the default size, which only slows the feed).
void fermerALExecutionEntreeLarge()
{
    ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, taillePipeEntree);
    fermerALExecution();
}

void arreter(QProcess& processus)
{
    if (processus.state() == QProcess::NotRunning) return;
    processus.kill();
    processus.waitForFinished(5000);
}

} // namespace

QString ResultatOutil::raison(const QString& outil) const
{
    constexpr qsizetype longueurMax = 600;
    // The client shows the statement that failed before its "ERROR …" line: that statement
    // (a whole block of rows, maybe) is left out.
    QStringList lignesErreur;
    for (const QString& ligne : erreurs.split(QLatin1Char('\n')))
        if (ligne.startsWith(QLatin1String("ERROR "))) lignesErreur << ligne.trimmed();
    QString paroles = lignesErreur.isEmpty() ? erreurs.trimmed() : lignesErreur.join(QLatin1Char(' '));
    if (paroles.isEmpty()) paroles = erreurProcessus.trimmed();
    if (paroles.size() > longueurMax) paroles = paroles.left(longueurMax) + QStringLiteral("…");
    QString texte;
    if (signalFin != 0) {
        const char* nom = ::strsignal(signalFin);
        texte = QStringLiteral("%1 arrêté par le signal %2").arg(outil).arg(signalFin);
        if (nom) texte += QStringLiteral(" (") + QString::fromLocal8Bit(nom) + QLatin1Char(')');
    } else if (code < 0) {
        texte = outil + QStringLiteral(" arrêté sans code de sortie");
    } else {
        texte = QStringLiteral("code %1").arg(code);
    }
    if (paroles.isEmpty()) return texte + QStringLiteral(", sans message de l'outil");
    return texte + QStringLiteral(" : ") + paroles;
}

QString OutilMysql::programme(const QString& nom)
{
    return Installation::dossierOutilsMysql() + QLatin1Char('/') + nom;
}

QStringList OutilMysql::argumentsConnexion(const QString& utilisateur, unsigned int port)
{
    QStringList arguments{QStringLiteral("-u"), utilisateur, QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("--port=") + QString::number(port)};
    const QString autorite = Installation::fichierAutoriteCertification();
    if (QFileInfo::exists(autorite))
        arguments << QStringLiteral("--ssl-ca=") + autorite << QStringLiteral("--ssl-verify-server-cert");
    else
        arguments << QStringLiteral("--ssl");
    return arguments;
}

ResultatOutil OutilMysql::executer(const QString& programme, const QString& motDePasse, const QStringList& arguments,
                                   const QString& fichierEntree, const std::atomic<bool>& annulation,
                                   const RegardEntree& regard)
{
    // The folder is made 0700 by QTemporaryDir and goes with everything in it; its name holds
    // this process's id, for the clean-up after a kill (supprimerRestes).
    QTemporaryDir dossier(QDir::tempPath() + QLatin1Char('/') + prefixeDossier + QString::number(::getpid())
                          + QStringLiteral("-XXXXXX"));
    if (!dossier.isValid()) throw Erreur(QStringLiteral("Dossier temporaire impossible à créer : ") + dossier.errorString());
    QFile options(dossier.filePath(QStringLiteral("client.cnf")));
    if (!options.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Erreur(QStringLiteral("Fichier d'options impossible à créer : ") + options.errorString());
    const QByteArray contenu = QByteArrayLiteral("[client]\n") + lignePassword(motDePasse);
    if (options.write(contenu) != contenu.size() || !options.flush())
        throw Erreur(QStringLiteral("Fichier d'options impossible à écrire : ") + options.errorString());
    options.close();

    QFile entree;
    if (!fichierEntree.isEmpty()) {
        entree.setFileName(fichierEntree);
        if (!entree.open(QIODevice::ReadOnly))
            throw Erreur(QStringLiteral("Fichier illisible : ") + fichierEntree + QStringLiteral(" (")
                         + entree.errorString() + QLatin1Char(')'));
    }

    QProcess processus;
    processus.setProgram(programme);
    processus.setArguments(QStringList{QStringLiteral("--defaults-extra-file=") + options.fileName()} + arguments);
    // Without an input file the tool reads nothing: a tool that waits for its input would
    // otherwise wait for ever on an open pipe.
    // The tool inherits none of this program's files or connections (a restore's lock among
    // them): a tool left running by a process that died must not hold them open.
    processus.setChildProcessModifier(fichierEntree.isEmpty() ? fermerALExecution : fermerALExecutionEntreeLarge);
    processus.setStandardOutputFile(QProcess::nullDevice());
    if (fichierEntree.isEmpty()) processus.setStandardInputFile(QProcess::nullDevice());
    processus.start(fichierEntree.isEmpty() ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    if (!processus.waitForStarted(10'000)) {
        const QString raison = processus.errorString();
        arreter(processus);
        throw Erreur(QStringLiteral("Impossible de lancer ") + QFileInfo(programme).fileName() + QStringLiteral(" : ")
                     + raison);
    }

    ResultatOutil resultat;
    QByteArray erreurs;
    auto annule = [&] {
        if (!annulation.load()) return false;
        resultat.annule = true;
        arreter(processus);
        return true;
    };
    // The piece (empty: the input's end) shown to the look before the tool gets it; false once
    // the look stopped the tool.
    auto regarde = [&](QByteArrayView morceau) {
        if (!regard || regard(morceau)) return true;
        resultat.arreteParRegard = true;
        arreter(processus);
        return false;
    };

    if (entree.isOpen()) {
        // The standard error is read by QProcess while it waits for the input to leave, so a
        // tool that writes much there never stalls the feed.
        bool fin = false;
        while (!fin && processus.state() == QProcess::Running) {
            if (annule()) break;
            if (processus.bytesToWrite() < tamponMax) {
                const QByteArray morceau = entree.read(tailleMorceau);
                if (morceau.isEmpty()) {
                    if (entree.error() != QFileDevice::NoError) {
                        const QString raison = entree.errorString();
                        arreter(processus);
                        throw Erreur(QStringLiteral("Fichier illisible : ") + fichierEntree + QStringLiteral(" (")
                                     + raison + QLatin1Char(')'));
                    }
                    fin = true;
                } else {
                    if (!regarde(morceau)) break;
                    processus.write(morceau);
                }
            }
            processus.waitForBytesWritten(pasAttenteMs);
            lireErreurs(processus, erreurs);
        }
        while (!resultat.annule && processus.state() == QProcess::Running && processus.bytesToWrite() > 0) {
            if (annule()) break;
            processus.waitForBytesWritten(pasAttenteMs);
            lireErreurs(processus, erreurs);
        }
        // The last word of the input ends with it: looked at before the tool reads the end.
        if (!resultat.annule && !resultat.arreteParRegard && regarde({}) && processus.state() == QProcess::Running)
            processus.closeWriteChannel();
    }

    if (resultat.arreteParRegard) {
        lireErreurs(processus, erreurs);
        resultat.erreurs = QString::fromUtf8(erreurs);
        return resultat;
    }
    while (!resultat.annule && processus.state() != QProcess::NotRunning) {
        if (annule()) break;
        processus.waitForFinished(pasAttenteMs);
        lireErreurs(processus, erreurs);
    }
    lireErreurs(processus, erreurs);
    resultat.erreurs = QString::fromUtf8(erreurs);
    if (processus.error() != QProcess::UnknownError) resultat.erreurProcessus = processus.errorString();
    if (resultat.annule) return resultat;
    if (processus.exitStatus() == QProcess::NormalExit) {
        resultat.code = processus.exitCode();
    } else {
        // Ended by a signal: it wrote nothing of its own, and its exit code means nothing.
        // On this system QProcess keeps the signal's number in its place.
        resultat.signalFin = processus.exitCode() > 0 ? processus.exitCode() : 0;
        if (resultat.erreurProcessus.isEmpty()) resultat.erreurProcessus = processus.errorString();
    }
    return resultat;
}

void OutilMysql::supprimerRestes()
{
    static const QRegularExpression nom(QStringLiteral("^tarmelon-outil-([0-9]+)-[A-Za-z0-9]{6}$"));
    const QDir temporaire(QDir::tempPath());
    for (const QFileInfo& dossier : temporaire.entryInfoList({prefixeDossier + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = nom.match(dossier.fileName());
        if (!m.hasMatch() || dossier.isSymLink() || dossier.ownerId() != ::geteuid()) continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        // A process that still runs keeps its folder (its tool may not have read it yet).
        if (pid <= 0 || (::kill(pid, 0) == 0 || errno == EPERM)) continue;
        QDir(dossier.absoluteFilePath()).removeRecursively();
    }
}
