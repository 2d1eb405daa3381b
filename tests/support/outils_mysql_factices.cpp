/*
 * Builds an installation root on disk whose database tools are shell scripts, then reads back what
 * those scripts recorded. The installers write files only; a script leaves its traces when some
 * process runs it. Scripts and readers share just the traces folder beside the tools, where
 * entries pile up over runs and survive a reinstallation. A test therefore installs first, runs
 * the code under test, then reads.
 */
#include "support/outils_mysql_factices.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

QString dossierOutils(const QString& racine) { return racine + QStringLiteral("/mysql/bin"); }

// Joins a common header, which records the call and sets $resultat and $traces, to `corps`, which
// relies on both variables.
void ecrireScript(const QString& racine, const QString& nom, const QString& corps)
{
    const QString dossier = dossierOutils(racine);
    QDir().mkpath(dossier + QStringLiteral("/traces"));
    QFile fichier(dossier + QLatin1Char('/') + nom);
    // The name may be a link left by installerOutilsReels: opening it for writing would follow it
    // to the real tool.
    QFile::remove(fichier.fileName());
    fichier.open(QIODevice::WriteOnly);
    // The traces: the arguments, then the modes of the option file and of its folder.
    const QString entete = QStringLiteral(
        "#!/bin/sh\n"
        "traces=\"$(dirname \"$0\")/traces\"\n"
        "printf '%s\\n' \"$@\" >> \"$traces/arguments_%1.txt\"\n"
        "resultat=\"\"\n"
        "for a in \"$@\"; do\n"
        "  case \"$a\" in\n"
        "    --defaults-extra-file=*) f=\"${a#*=}\"; stat -c '%a' \"$f\" \"$(dirname \"$f\")\" >> \"$traces/modes_%1.txt\" ;;\n"
        "    --result-file=*) resultat=\"${a#*=}\" ;;\n"
        "  esac\n"
        "done\n").arg(nom);
    fichier.write((entete + corps).toUtf8());
    fichier.close();
    // A newly created file has no execute permission, and the script is started by its path.
    fichier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Blank lines are dropped, so an empty argument leaves no entry, nor does a call without
// arguments.
QStringList lignes(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(fichier.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

void OutilsFactices::installerServeurLocal(const QString& racine)
{
    QDir().mkpath(racine + QStringLiteral("/mysql"));
    QFile fichier(racine + QStringLiteral("/mysql/my.cnf"));
    fichier.open(QIODevice::WriteOnly);
    fichier.write("[mariadbd]\n");
}

void OutilsFactices::installerSocle(const QString& racine, const QStringList& tables)
{
    QDir().mkpath(racine + QStringLiteral("/sql/migrations"));
    QFile fichier(racine + QStringLiteral("/sql/migrations/migration_v1.sql"));
    fichier.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString& table : tables)
        fichier.write(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INT PRIMARY KEY);\n").arg(table).toUtf8());
}

void OutilsFactices::installerDump(const QString& racine, const Dump& dump)
{
    QString corps = QStringLiteral("printf -- '-- Dump factice\\nCREATE TABLE factice (id INT);\\n' > \"$resultat\"\n"
                                   "sleep %1\n")
                        .arg(dump.attenteSecondes);
    // The exit comes before the closing line, so a failing dump never has it: code 2 with
    // `complet` true still gives a truncated file and status 2.
    if (dump.code != 0)
        corps += QStringLiteral("echo 'erreur factice du dump' >&2\nexit %1\n").arg(dump.code);
    if (dump.complet) corps += QStringLiteral("printf -- '-- Dump completed on 2026-12-15  9:00:00\\n' >> \"$resultat\"\n");
    corps += QStringLiteral("exit 0\n");
    ecrireScript(racine, QStringLiteral("mariadb-dump"), corps);
}

void OutilsFactices::installerClient(const QString& racine, double attenteSecondes, int code, const QString& sortie)
{
    // The input is read to its end before the sleep, and appended, so successive runs add up in
    // one file.
    QString corps = QStringLiteral("cat >> \"$traces/entree_mariadb.sql\"\nsleep %1\n").arg(attenteSecondes);
    if (!sortie.isEmpty()) corps += QStringLiteral("printf '%s\\n' '%1'\n").arg(sortie);
    if (code != 0) corps += QStringLiteral("echo 'erreur factice du client' >&2\n");
    corps += QStringLiteral("exit %1\n").arg(code);
    ecrireScript(racine, QStringLiteral("mariadb"), corps);
}

void OutilsFactices::installerOutilsReels(const QString& racine)
{
    const QString dossier = dossierOutils(racine);
    QDir().mkpath(dossier);
    for (const QString& nom : {QStringLiteral("mariadb-dump"), QStringLiteral("mariadb")}) {
        // QFile::link does not overwrite: a script or an older link must go first.
        QFile::remove(dossier + QLatin1Char('/') + nom);
        QFile::link(QStandardPaths::findExecutable(nom), dossier + QLatin1Char('/') + nom);
    }
}

QStringList OutilsFactices::arguments(const QString& racine, const QString& outil)
{
    return lignes(dossierOutils(racine) + QStringLiteral("/traces/arguments_") + outil + QStringLiteral(".txt"));
}

// Each option file passed adds two entries, the file's mode then its folder's, in octal such as
// 600 and 700.
QStringList OutilsFactices::modes(const QString& racine, const QString& outil)
{
    return lignes(dossierOutils(racine) + QStringLiteral("/traces/modes_") + outil + QStringLiteral(".txt"));
}

QByteArray OutilsFactices::entreeClient(const QString& racine)
{
    QFile fichier(dossierOutils(racine) + QStringLiteral("/traces/entree_mariadb.sql"));
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}
