/*
 * Reads Access files by running two command-line tools and turning their standard output into
 * table names or a `TableAccess`. Both public methods go through `executer`, which runs one
 * process to its end under the limits in `bornes_` and returns its output only after exit code 0.
 * `tables` decodes that output as UTF-8 lines, `exporter` parses it as CSV with a header record
 * first. Failures leave as `ErreurLecteurAccess`, whose nature tells absent tools, a tool's own
 * error and an unreadable result apart.
 */
#include "services/donnees/lecteur_mdbtools.h"

#include "core/utils/lecteur_csv.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

const QString outilTables = QStringLiteral("mdb-tables");
const QString outilExport = QStringLiteral("mdb-export");
// Dates and date-times alike as "MM/dd/yyyy HH:mm:ss" (a time alone carries a fixed day).
const QString formatDate = QStringLiteral("%m/%d/%Y %H:%M:%S");

// The longest wait between two looks at a running tool, so a bound is noticed soon after it is
// passed.
constexpr int pasAttenteMs = 50;
// Enough of a tool's error output for its message; the rest is dropped.
constexpr qsizetype erreursMax = 64 * 1024;

using Nature = ErreurLecteurAccess::Nature;

// The tool's full path on PATH, looked up at each run.
QString programme(const QString& nom)
{
    const QString chemin = QStandardPaths::findExecutable(nom);
    if (chemin.isEmpty())
        throw ErreurLecteurAccess(Nature::OutilsAbsents, QStringLiteral("« %1 » introuvable dans le PATH.").arg(nom));
    return chemin;
}

// Whole multiples of 1024 Mo are shown in Go, anything else in Mo rounded down: 2048 Mo gives "2
// Go", but 1536 Mo stays "1536 Mo".
QString taille(qint64 octets)
{
    constexpr qint64 mo = 1024 * 1024;
    if (octets >= 1024 * mo && octets % (1024 * mo) == 0) return QStringLiteral("%1 Go").arg(octets / (1024 * mo));
    if (octets >= mo) return QStringLiteral("%1 Mo").arg(octets / mo);
    return QStringLiteral("%1 octets").arg(octets);
}

// Does nothing on a process that has already ended. After the kill it waits at most 5 seconds for
// the end.
void arreter(QProcess& processus)
{
    if (processus.state() == QProcess::NotRunning) return;
    processus.kill();
    processus.waitForFinished(5000);
}

// One run of `nom` with `arguments`: its standard output, whole. Throws when it cannot start,
// outlasts or outwrites its bounds, or ends other than with 0.
QByteArray executer(const QString& nom, const QStringList& arguments, const LecteurMdbtools::Bornes& bornes)
{
    const QString chemin = programme(nom);
    QProcess processus;
    processus.setProgram(chemin);
    processus.setArguments(arguments);
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    // `LC_ALL` overrides the user's other locale settings, and the error text is decoded as UTF-8
    // below.
    environnement.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    processus.setProcessEnvironment(environnement);
    // A tool that tries to read its input meets the end of file at once instead of waiting.
    processus.setStandardInputFile(QProcess::nullDevice());
    processus.start(QIODevice::ReadOnly);
    if (!processus.waitForStarted(10'000)) {
        const QString raison = processus.errorString();
        arreter(processus);
        throw ErreurLecteurAccess(Nature::Illisible, QStringLiteral("Impossible de lancer « %1 » : %2").arg(nom, raison));
    }

    QElapsedTimer chrono;
    chrono.start();
    QByteArray sortie;
    QByteArray erreurs;
    // Empties both channels on each call. Error text past `erreursMax` is still read, then
    // dropped, so it doesn't pile up in the process's buffer. Output of exactly `bornes.octets`
    // passes; one byte more stops the tool.
    auto recueillir = [&] {
        sortie += processus.readAllStandardOutput();
        const QByteArray morceau = processus.readAllStandardError();
        if (erreurs.size() < erreursMax) erreurs += morceau.left(erreursMax - erreurs.size());
        if (sortie.size() > bornes.octets) {
            arreter(processus);
            throw ErreurLecteurAccess(Nature::Illisible, QStringLiteral("Lecture arrêtée : « %1 » a écrit plus de %2.")
                                                             .arg(nom, taille(bornes.octets)));
        }
    };
    while (processus.state() != QProcess::NotRunning) {
        processus.waitForFinished(pasAttenteMs);
        recueillir();
        // The state is tested again because the tool may have ended during the wait: one that
        // finished is not reported as late.
        if (processus.state() != QProcess::NotRunning && chrono.elapsed() > bornes.duree.count()) {
            arreter(processus);
            // Rounded up to whole seconds: 1500 ms is announced as 2 s.
            const auto secondes = (bornes.duree.count() + 999) / 1000;
            throw ErreurLecteurAccess(Nature::Illisible, QStringLiteral("Lecture arrêtée : « %1 » n'a pas fini en %2 s.")
                                                             .arg(nom)
                                                             .arg(secondes));
        }
    }
    // The only read when the tool ended before the loop's first test.
    recueillir();

    const QString texteErreurs = QString::fromUtf8(erreurs).trimmed();
    // Tested before the exit code, which means something only after a normal exit.
    if (processus.exitStatus() != QProcess::NormalExit)
        throw ErreurLecteurAccess(Nature::Illisible, QStringLiteral("« %1 » s'est arrêté anormalement.").arg(nom));
    if (processus.exitCode() != 0)
        throw ErreurLecteurAccess(Nature::EchecOutil,
                                  texteErreurs.isEmpty()
                                      ? QStringLiteral("« %1 » a échoué (code %2).").arg(nom).arg(processus.exitCode())
                                      : texteErreurs);
    return sortie;
}

// The path as an absolute one: a file named "-x.mdb" is never taken for an option.
QString cheminAbsolu(const QString& chemin)
{
    return QFileInfo(chemin).absoluteFilePath();
}

} // namespace

QStringList LecteurMdbtools::tables(const QString& chemin) const
{
    // Both tools are part of one package: a PC without the second one is told so at once.
    programme(outilExport);
    const QByteArray sortie = executer(outilTables, {QStringLiteral("-1"), cheminAbsolu(chemin)}, bornes_);
    // The conversion runs when its result becomes a QString, so `hasError` must come after that
    // assignment.
    QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texte = decodeur.decode(sortie);
    if (decodeur.hasError())
        throw ErreurLecteurAccess(Nature::Illisible, QStringLiteral("Liste des tables illisible : elle n'est pas en UTF-8."));
    QStringList noms;
    for (const QString& ligne : texte.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString nom = ligne;
        // Only the line ending is removed; other spaces stay, since `exporter` hands the name back
        // to the tool as it is.
        if (nom.endsWith(QLatin1Char('\r'))) nom.chop(1);
        if (!nom.trimmed().isEmpty()) noms << nom;
    }
    return noms;
}

TableAccess LecteurMdbtools::exporter(const QString& chemin, const QString& table) const
{
    QList<QStringList> enregistrements;
    {
        // Run outside the `try`: its errors derive from `Erreur` too, and would be caught below
        // and lose their own nature. The enclosing block frees the raw output once it is parsed.
        const QByteArray sortie = executer(outilExport,
                                           {QStringLiteral("-b"), QStringLiteral("strip"), QStringLiteral("-D"), formatDate,
                                            QStringLiteral("-T"), formatDate, cheminAbsolu(chemin), table},
                                           bornes_);
        try {
            enregistrements = LecteurCsv::lire(sortie, QLatin1Char(','));
        } catch (const Erreur& e) {
            throw ErreurLecteurAccess(Nature::Illisible,
                                      QStringLiteral("Table « %1 » illisible : %2.").arg(table, e.message()));
        }
    }
    // A table without rows still has its header record, and gives a result with columns and no
    // rows.
    if (enregistrements.isEmpty())
        throw ErreurLecteurAccess(Nature::Illisible, QStringLiteral("Table « %1 » illisible : en-tête absent.").arg(table));

    TableAccess resultat;
    resultat.nom = table;
    resultat.colonnes = enregistrements.takeFirst();
    const qsizetype largeur = resultat.colonnes.size();
    resultat.lignes.reserve(static_cast<std::size_t>(enregistrements.size()));
    for (qsizetype i = 0; i < enregistrements.size(); ++i) {
        QStringList& champs = enregistrements[i];
        // Values are found by their place alone, so a record of another width is refused rather
        // than shifted. The number reported counts the header as 1: the first data record, `i` =
        // 0, is 2.
        if (champs.size() != largeur)
            throw ErreurLecteurAccess(Nature::Illisible,
                                      QStringLiteral("Table « %1 » illisible : la ligne %2 n'a pas %3 champs.")
                                          .arg(table)
                                          .arg(i + 2)
                                          .arg(largeur));
        LigneAccess ligne;
        ligne.reserve(static_cast<std::size_t>(largeur));
        for (QString& champ : champs) {
            // An empty field becomes none, so an empty text and a NULL end up the same.
            if (champ.isEmpty())
                ligne.emplace_back(std::nullopt);
            else
                ligne.emplace_back(std::move(champ));
        }
        resultat.lignes.push_back(std::move(ligne));
        champs = QStringList(); // each record goes as soon as it is copied
    }
    return resultat;
}
