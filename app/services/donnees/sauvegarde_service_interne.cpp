/*
 * Gives the swap and the resume of a restore their building blocks: what is kept on disk between
 * two runs, the questions asked of the server, the search of an SQL file for a folder clause, and
 * the French wording of failures. The journal ties them together: it is rewritten at each step,
 * and a later start reads it to know how far the restore went. At the step `bascule` the journal
 * cannot tell whether the tables moved, and the mark table in the side database answers instead.
 * Failures come back either as a refusal text or as an exception, so callers must handle both.
 */
#include "services/donnees/sauvegarde_service_interne.h"

#include "core/utils/erreur.h"
#include "core/utils/fichiers_prives.h"
#include "core/utils/installation.h"
#include "services/base/database_service.h"
#include "services/donnees/sauvegarde_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace restauration {

namespace {

// These words are what the journal holds on disk. Changing one makes a journal written before the
// change unreadable to `lireJournal`, and `_reprendre` then erases it without finishing or undoing
// the restore it described.
QString nomEtape(Etape etape)
{
    switch (etape) {
    case Etape::chargement: return QStringLiteral("chargement");
    case Etape::bascule: return QStringLiteral("bascule");
    case Etape::socle: return QStringLiteral("socle");
    case Etape::nettoyage: return QStringLiteral("nettoyage");
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler can warn
    // when a step is added without its name.
    return {};
}

// Tries the steps one after the other through `nomEtape`, so the two directions cannot disagree. A
// new step must be added to this list too: otherwise it could be written to the journal but not
// read back.
std::optional<Etape> etapeNommee(const QString& nom)
{
    for (const Etape etape : {Etape::chargement, Etape::bascule, Etape::socle, Etape::nettoyage})
        if (nomEtape(etape) == nom) return etape;
    return std::nullopt;
}

// Written whole under a temporary name, flushed to the disk, then renamed: a crash leaves the
// old text or the new one.
void ecrireFichier(const QString& chemin, const QByteArray& contenu)
{
    // QSaveFile does not make the folder of its target, so it is made first.
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QSaveFile fichier(chemin);
    // A short write counts as a failure like a refused open. As long as `commit()` has not
    // succeeded, the file under the final name is the old one.
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(contenu) != contenu.size() || !fichier.commit())
        throw Erreur(QStringLiteral("Impossible d'écrire %1 (%2).").arg(chemin, fichier.errorString()));
    QFile::setPermissions(chemin, droitsFichierPrive);
}

// The migration files of `dossier` ("migration_v<N>.sql"), by their number, in order.
QList<QPair<qint64, QString>> fichiersDuSchema(const QString& dossier)
{
    // One to six digits with no leading zero: "migration_v12.sql" gives 12, while
    // "migration_v012.sql" and "migration_v1234567.sql" are passed over. Two files therefore
    // cannot claim the same number in two spellings.
    static const QRegularExpression nomFichier(QStringLiteral("^migration_v([1-9][0-9]{0,5})\\.sql$"));
    QList<QPair<qint64, QString>> fichiers;
    const QDir lu(dossier);
    for (const QString& nom : lu.entryList(QDir::Files))
        if (const QRegularExpressionMatch m = nomFichier.match(nom); m.hasMatch())
            fichiers.append({m.captured(1).toLongLong(), lu.filePath(nom)});
    // Pairs compare by their number first, so 2 comes before 10, where an order by name would run
    // v10 before v2.
    std::sort(fichiers.begin(), fichiers.end());
    return fichiers;
}

// How long read-only waits for the commits under way, once no open transaction was seen: a
// station refused longer than this is one the swap's wait could not see.
constexpr int attenteCourte = 2; // seconds

} // namespace

// Puts the whole server in read-only, not one database. The short lock wait set here stays on the
// session afterwards, which is why `_basculer` sets its own before the swap. If a statement
// throws, no object exists, and the caller holds nothing to lift.
LectureSeule::LectureSeule(ConnexionSql& root) : root_(root)
{
    // Setting it waits for the commits under way.
    root_.execute(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(attenteCourte));
    root_.execute(QStringLiteral("SET GLOBAL read_only = ON"));
}

// May be called again: once lifted, it answers true without asking the server. A false answer must
// not be lost: `_finir` then keeps the journal, and that is what makes the next check try again.
bool LectureSeule::lever() noexcept
{
    if (leve_) return true;
    try {
        root_.execute(QStringLiteral("SET GLOBAL read_only = OFF"));
        leve_ = true;
    } catch (const std::exception&) {
        // Left for the next start.
    }
    return leve_;
}

// One "key=value" per line, for example "etape=socle", the whole text replaced at each step. The
// date is left out when it is not known, and the resume then picks the notice that names no date.
void ecrireJournal(const Journal& journal)
{
    QByteArray texte;
    texte += "base=" + journal.base.toUtf8() + '\n';
    texte += "etape=" + nomEtape(journal.etape).toUtf8() + '\n';
    texte += "source=" + journal.source.toUtf8() + '\n';
    if (journal.dateDonnees.isValid())
        texte += "date_donnees=" + journal.dateDonnees.toString(Qt::ISODate).toUtf8() + '\n';
    ecrireFichier(SauvegardeService::cheminJournal(), texte);
}

// A missing file and an unusable one both give nullopt; `_reprendre` tells them apart by looking
// whether the file exists. The source is not checked here: it may come back empty, and the caller
// must compare it with the databases it knows before acting on it.
std::optional<Journal> lireJournal()
{
    QFile fichier(SauvegardeService::cheminJournal());
    if (!fichier.open(QIODevice::ReadOnly)) return std::nullopt;
    Journal journal;
    std::optional<Etape> etape;
    for (const QByteArray& ligne : fichier.readAll().split('\n')) {
        // The first "=" separates, so a value may hold others. Lines without one, such as the
        // empty one after the last line break, are skipped, as are unknown keys; a key given twice
        // keeps its last value.
        const qsizetype egal = ligne.indexOf('=');
        if (egal < 0) continue;
        const QString cle = QString::fromUtf8(ligne.left(egal));
        const QString valeur = QString::fromUtf8(ligne.mid(egal + 1));
        if (cle == QStringLiteral("base")) journal.base = valeur;
        else if (cle == QStringLiteral("etape")) etape = etapeNommee(valeur);
        else if (cle == QStringLiteral("source")) journal.source = valeur;
        else if (cle == QStringLiteral("date_donnees")) journal.dateDonnees = QDateTime::fromString(valeur, Qt::ISODate);
    }
    // The step and the database are what a resume cannot do without. A step whose name is unknown
    // leaves `etape` empty and ends here too, whereas an unreadable date merely stays invalid.
    if (!etape || journal.base.isEmpty()) return std::nullopt;
    journal.etape = *etape;
    return journal;
}

// From here a later start finds nothing to resume, so this must come once the data are settled.
// Removing a file that is not there does no harm, which lets `_reprendre` call it again near its
// end.
void effacerJournal() { QFile::remove(SauvegardeService::cheminJournal()); }

// One notice at a time: a new text replaces the one not yet read. `prendreAvisRestauration` gives
// it once, then deletes it.
void ecrireAvis(const QString& texte) { ecrireFichier(SauvegardeService::cheminAvis(), texte.toUtf8()); }

// Base tables only: a view is not in the list, and so is not moved by a swap built from it. A
// database that does not exist gives an empty list, not an error.
QStringList tablesDe(ConnexionSql& root, const QString& base)
{
    QStringList noms;
    for (const LigneSql& ligne :
         root.execute(QStringLiteral("SELECT table_name AS t FROM information_schema.tables WHERE table_schema = :b "
                                     "AND table_type = 'BASE TABLE' ORDER BY table_name"),
                      {{QStringLiteral("b"), base}})
             .rows)
        noms << ligne.texte(QStringLiteral("t"));
    return noms;
}

// An empty list means that the catalogue shows plain tables and nothing else. The other objects
// come back ready for a message, their kind before their name, such as "vue « ventes »".
QStringList objetsEtrangers(ConnexionSql& root, const QString& base)
{
    // The catalogue only: nothing that the database holds is read, called or opened.
    const ResultatSql lus = root.execute(
        QStringLiteral(
            "SELECT IF(table_type = 'VIEW', 'vue', IF(table_type = 'SEQUENCE', 'séquence', 'objet')) AS genre, "
            "table_name AS nom FROM information_schema.tables WHERE table_schema = :b AND table_type <> 'BASE TABLE' "
            "UNION ALL SELECT IF(routine_type = 'FUNCTION', 'fonction', 'procédure'), routine_name "
            "FROM information_schema.routines WHERE routine_schema = :b "
            "UNION ALL SELECT 'déclencheur', trigger_name FROM information_schema.triggers WHERE trigger_schema = :b "
            "UNION ALL SELECT 'événement', event_name FROM information_schema.events WHERE event_schema = :b"),
        {{QStringLiteral("b"), base}});
    QStringList objets;
    for (const LigneSql& ligne : lus.rows)
        objets << ligne.texte(QStringLiteral("genre")) + QStringLiteral(" « ")
                      + ligne.texte(QStringLiteral("nom")).left(64) + QStringLiteral(" »");
    return objets;
}

QStringList tablesDuSchema(bool socleSeul) { return tablesDuSchema(Installation::dossierMigrations(), socleSeul); }

// Collects the names by reading the text of the migration files, without asking the server. A
// table created in several files counts once, and names are in lower case, so callers must compare
// in lower case as well. With `socleSeul`, version 1 alone is read. A table that a later file
// drops would still be listed.
QStringList tablesDuSchema(const QString& dossier, bool socleSeul)
{
    // The statement must begin its line: "  create table if not exists `Ventes` (" gives "ventes",
    // while "-- CREATE TABLE ventes" gives nothing because the line starts with dashes.
    static const QRegularExpression creation(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?`?([A-Za-z0-9_]+)`?"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QSet<QString> noms;
    for (const auto& [version, chemin] : fichiersDuSchema(dossier)) {
        if (socleSeul && version != 1) continue;
        QFile fichier(chemin);
        // Refused rather than skipped: a list short of one file's tables would look like a
        // complete one.
        if (!fichier.open(QIODevice::ReadOnly))
            throw Erreur(QStringLiteral("Fichier de migration illisible : %1").arg(fichier.fileName()));
        const QString texte = QString::fromUtf8(fichier.readAll());
        for (auto i = creation.globalMatch(texte); i.hasNext();) noms.insert(i.next().captured(1).toLower());
    }
    QStringList liste(noms.begin(), noms.end());
    liste.sort();
    return liste;
}

// In ascending order, the baseline first when it is there. The list is empty if the folder holds
// no migration, so `first()` needs a test before it, as in `_defaireBascule`.
QList<qint64> versionsDuSchema()
{
    QList<qint64> versions;
    for (const auto& fichier : fichiersDuSchema(Installation::dossierMigrations())) versions << fichier.first;
    return versions;
}

namespace {

// The characters of a word as the server's reader splits them, and their upper case.
struct TableMots {
    std::array<bool, 256> mot{};
    std::array<char, 256> majuscule{};
    constexpr TableMots()
    {
        // Both tables are indexed by byte value from 0 to 255, so a `char`, which may be signed,
        // must be cast to `unsigned char` before the lookup. Bytes from 128 up are not word
        // characters here: an accented letter ends the word before it.
        for (int c = 0; c < 256; ++c) {
            const bool lettre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            mot[size_t(c)] = lettre || (c >= '0' && c <= '9') || c == '_' || c == '$';
            majuscule[size_t(c)] = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
};
constexpr TableMots tableMots;

constexpr bool estChiffre(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Closes the word being gathered and says whether it completes DATA DIRECTORY or INDEX DIRECTORY.
// With no word pending it changes nothing, so spaces, line breaks or a comment between the two
// words do not make the first one forgotten; another word does. It must be called at each
// character that ends a word, and once at the end of the text.
bool LecteurClauseDossier::_finirMot()
{
    if (longueur_ == 0) return false;
    const QByteArrayView lu(mot_.data(), std::min(longueur_, int(mot_.size())));
    const bool clause = apresDataOuIndex_ && lu == "DIRECTORY";
    apresDataOuIndex_ = lu == "DATA" || lu == "INDEX";
    longueur_ = 0;
    return clause;
}

// Reads the text block by block with a small state machine, and gives the line of the first folder
// clause met outside strings, quoted names and plain comments. Its state lives in the members, so
// a word, a string or a comment may be cut anywhere between two blocks; the blocks must come in
// order, and one reader serves one file. Once a clause is found, later calls give the same line.
std::optional<qint64> LecteurClauseDossier::lire(QByteArrayView octets)
{
    if (trouvee_) return trouvee_;
    const char* const d = octets.data();
    const qsizetype n = octets.size();
    // Counts the line breaks before `i`, not the one at `i`: when a line break is what ends
    // DIRECTORY, the line given is still that of the word.
    const auto trouver = [&](qsizetype i) {
        trouvee_ = ligne_ + std::count(d, d + i, '\n');
        return trouvee_;
    };
    qsizetype i = 0;
    while (i < n) {
        const char c = d[i];
        const auto u = static_cast<unsigned char>(c);
        switch (etat_) {
        case Etat::code:
            if (tableMots.mot[u]) {
                // A word's letters one after the other, without going round the states.
                for (; i < n && tableMots.mot[static_cast<unsigned char>(d[i])]; ++i) {
                    if (versionAttendue_ && estChiffre(d[i])) continue;
                    versionAttendue_ = false;
                    // Letters past the buffer are dropped, and the counter stops one past its
                    // size, so a very long word neither overflows the buffer nor the count.
                    if (longueur_ < int(mot_.size())) mot_[size_t(longueur_)] = tableMots.majuscule[static_cast<unsigned char>(d[i])];
                    if (longueur_ <= int(mot_.size())) ++longueur_;
                }
                // If the block ended inside the word, it stays pending: the next block goes on
                // with it, or `finir` closes it.
                continue;
            }
            versionAttendue_ = false;
            // The word is judged before the character that ended it is looked at, since that
            // character may itself open a string or a comment, as in DIRECTORY'/x'.
            if (_finirMot()) return trouver(i);
            if (c == '\'' || c == '"' || c == '`') {
                etat_ = c == '`' ? Etat::identifiant : Etat::chaine;
                guillemet_ = c;
                echappe_ = false;
            } else if (c == '#') etat_ = Etat::commentaireLigne;
            else if (c == '/') etat_ = Etat::barre;
            else if (c == '-') etat_ = Etat::tiret;
            else if (c == '*' && executable_) etat_ = Etat::etoileExecutable;
            ++i;
            continue;
        case Etat::chaine:
        case Etat::identifiant: {
            // The escape is remembered in a member because a backslash can be the last byte of a
            // block and the quote it protects the first of the next. Without it, the quote in
            // 'l\'an' would end the string, and the rest of the row would be read as code.
            if (echappe_) {
                echappe_ = false;
                ++i;
                continue;
            }
            // The bulk of a dump: the rows' strings, passed up to their end or a backslash.
            const bool barreOblique = etat_ == Etat::chaine;
            while (i < n && d[i] != guillemet_ && !(barreOblique && d[i] == '\\')) ++i;
            if (i == n) continue;
            if (d[i] == '\\') echappe_ = true;
            else etat_ = Etat::code; // a doubled quote opens again at once
            ++i;
            continue;
        }
        case Etat::commentaireLigne: {
            const void* fin = std::memchr(d + i, '\n', size_t(n - i));
            if (!fin) {
                i = n;
                continue;
            }
            i = static_cast<const char*>(fin) - d + 1;
            etat_ = Etat::code;
            continue;
        }
        // Jumps from star to star; the next state looks at what follows each one.
        case Etat::commentaire: {
            const void* etoile = std::memchr(d + i, '*', size_t(n - i));
            if (!etoile) {
                i = n;
                continue;
            }
            i = static_cast<const char*>(etoile) - d + 1;
            etat_ = Etat::commentaireEtoile;
            continue;
        }
        case Etat::commentaireEtoile:
            etat_ = c == '/' ? Etat::code : c == '*' ? Etat::commentaireEtoile : Etat::commentaire;
            ++i;
            continue;
        case Etat::barre:
            // Anything but a star is read again as code.
            etat_ = Etat::code;
            if (c == '*') {
                etat_ = Etat::barreEtoile;
                ++i;
            }
            continue;
        case Etat::barreEtoile:
        case Etat::barreEtoileM:
            if (c == '!') {
                executable_ = versionAttendue_ = true;
                etat_ = Etat::code;
            } else if (c == 'M' && etat_ == Etat::barreEtoile) etat_ = Etat::barreEtoileM;
            else etat_ = c == '*' ? Etat::commentaireEtoile : Etat::commentaire;
            ++i;
            continue;
        case Etat::tiret:
            // A single dash is an operator: the character after it is not consumed and is read
            // again as code, since it may begin a word or a string.
            etat_ = c == '-' ? Etat::tiretTiret : Etat::code;
            if (c == '-') ++i;
            continue;
        case Etat::tiretTiret:
            // Two dashes open a comment only before a space or a control character: "5--3" stays
            // code. The unsigned value matters, as a signed accented byte would be negative and
            // pass for a control character. A line break right after the dashes ends the comment
            // at once.
            if (u <= ' ') {
                etat_ = c == '\n' ? Etat::code : Etat::commentaireLigne;
                ++i;
            } else {
                etat_ = Etat::code;
            }
            continue;
        // In a comment that the server runs, a star closes it only with a slash behind; in "2*3"
        // the 3 is read again as code.
        case Etat::etoileExecutable:
            etat_ = Etat::code;
            if (c == '/') {
                executable_ = false;
                ++i;
            }
            continue;
        }
    }
    // The whole block is counted only when nothing was found in it; `trouver` counts its own part,
    // so no line is counted twice.
    ligne_ += std::count(d, d + n, '\n');
    return std::nullopt;
}

// To be called after the last block: a text that ends right on DIRECTORY has no character behind
// it to close the word, and `lire` alone would miss it.
std::optional<qint64> LecteurClauseDossier::finir()
{
    if (!trouvee_ && _finirMot()) trouvee_ = ligne_;
    return trouvee_;
}

// Reads the file by blocks of 1 MiB, so a large dump is not held in memory, and stops at the first
// clause found.
std::optional<qint64> ligneClauseDossier(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw Erreur(QStringLiteral("Fichier illisible : %1 (%2)").arg(chemin, fichier.errorString()));
    LecteurClauseDossier lecteur;
    QByteArray bloc;
    while (!(bloc = fichier.read(1 << 20)).isEmpty())
        if (const std::optional<qint64> ligne = lecteur.lire(bloc)) return ligne;
    // An empty read means the end of the file or a read error. Without this test, a file that
    // failed halfway would be taken for one without the clause.
    if (fichier.error() != QFileDevice::NoError)
        throw Erreur(QStringLiteral("Fichier illisible : %1 (%2)").arg(chemin, fichier.errorString()));
    return lecteur.finir();
}

// A running total, not the count of one period: the caller keeps a first reading and subtracts it.
// With 120 before the load and 135 at the swap, 15 rows were changed meanwhile. The first call
// also turns the server's statistics on, so it must come before the writes to be counted. No row
// at all gives 0.
qint64 lignesModifiees(ConnexionSql& root, const QString& base)
{
    root.execute(QStringLiteral("SET GLOBAL userstat = ON"));
    return root
        .execute(QStringLiteral("SELECT COALESCE(SUM(rows_changed), 0) AS n FROM information_schema.table_statistics "
                                "WHERE table_schema = :b"),
                 {{QStringLiteral("b"), base}})
        .rows.value(0)
        .texte(QStringLiteral("n"))
        .toLongLong();
}

// The lock is a row locked by a transaction left open on `connexion`. It lasts as long as that
// transaction: the caller must keep the connection and run nothing on it that commits, DDL
// included. Closing the connection frees it, and so does the death of the process. False means
// that someone else holds it; other failures are thrown.
bool prendreVerrouRestauration(ConnexionSql& connexion)
{
    const QString base = SauvegardeService::baseVerrous;
    const QString table = sqlIdentifiant(base) + QStringLiteral(".restauration");
    // Nothing here waits long behind the holder: its statements give up in a second.
    connexion.execute(QStringLiteral("SET SESSION lock_wait_timeout = 5, innodb_lock_wait_timeout = 1"));
    // Made once; a DDL statement on a table that a restore holds would queue behind it.
    if (connexion
            .execute(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = :b AND "
                                    "table_name = 'restauration'"),
                     {{QStringLiteral("b"), base}})
            .rows.isEmpty()) {
        if (const std::optional<QString> refus = creerBase(connexion, base, true)) throw Erreur(*refus);
        connexion.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id TINYINT UNSIGNED NOT NULL PRIMARY KEY) "
                                         "ENGINE=InnoDB")
                              .arg(table));
    }
    try {
        // The row is inserted only when it is missing: trying it each time would make the insert
        // wait on the lock of a restore under way.
        if (connexion.execute(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).rows.value(0).texte(QStringLiteral("n"))
            == QStringLiteral("0"))
            connexion.execute(QStringLiteral("INSERT IGNORE INTO %1 VALUES (1)").arg(table));
        connexion.execute(QStringLiteral("START TRANSACTION"));
        connexion.execute(QStringLiteral("SELECT id FROM %1 WHERE id = 1 FOR UPDATE NOWAIT").arg(table));
        return true;
    } catch (const ErreurBd& e) {
        // 1205 is the lock refused, by NOWAIT or by the insert's one second wait. The rollback
        // closes whatever transaction was opened, leaving the connection usable.
        if (e.code() != 1205) throw;
        connexion.execute(QStringLiteral("ROLLBACK"));
        return false;
    }
}

void supprimerComptesRestes(ConnexionSql& root, const QString& prefixe)
{
    static const QRegularExpression lettres(QStringLiteral("^[A-Za-z0-9]+$"));
    QString motif = prefixe;
    // In LIKE an underscore stands for any character; escaped, it matches itself. The prefix "ab_"
    // gives the pattern "ab\_%", which does not match "abcd".
    motif.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    const ResultatSql restes = root.execute(QStringLiteral("SELECT User, Host FROM mysql.user WHERE User LIKE :motif"),
                                            {{QStringLiteral("motif"), motif + QLatin1Char('%')}});
    for (const LigneSql& ligne : restes.rows) {
        const QString nom = ligne.texte(QStringLiteral("User"));
        // LIKE may ignore case, depending on the collation, so the name is compared again exactly.
        // What follows the prefix must be letters and digits, at least one: an account named by
        // the prefix alone is kept.
        if (!nom.startsWith(prefixe) || !lettres.match(nom.mid(prefixe.size())).hasMatch()) continue;
        // A dropped account keeps its sessions: the load of a process that died (its client
        // left running) ends with them.
        for (const LigneSql& session :
             root.execute(QStringLiteral("SELECT id FROM information_schema.processlist WHERE user = :u"),
                          {{QStringLiteral("u"), nom}})
                 .rows) {
            try {
                root.execute(QStringLiteral("KILL CONNECTION %1").arg(session.texte(QStringLiteral("id")).toULongLong()));
            } catch (const ErreurBd&) {
                // Ended meanwhile.
            }
        }
        // An account is a name and a host together: the same name on two hosts gives two rows,
        // each dropped on its own turn.
        root.execute(QStringLiteral("DROP USER IF EXISTS ") + sqlLitteral(nom) + QLatin1Char('@')
                     + sqlLitteral(ligne.texte(QStringLiteral("Host"))));
    }
}

namespace {

QString dossierDonnees(ConnexionSql& root)
{
    return root.execute(QStringLiteral("SELECT @@GLOBAL.datadir AS d")).rows.value(0).texte(QStringLiteral("d"));
}

// Whether the server lists `nom` among its databases. The whole list is read: asked for one
// name, the catalogue only looks whether the data folder holds an entry of that name, a plain
// file included.
bool baseListee(ConnexionSql& root, const QString& nom)
{
    for (const LigneSql& ligne : root.execute(QStringLiteral("SHOW DATABASES")).rows)
        if (ligne.valeur(0).value_or(QString()) == nom) return true;
    return false;
}

} // namespace

QString messageEntreeALaPlace(const QString& chemin)
{
    return QStringLiteral("Restauration non lancée : le fichier « %1 » occupe dans le dossier des données du serveur la "
                          "place d'une base que la restauration crée. Supprimez ce fichier, puis relancez la "
                          "restauration. Les données n'ont pas changé.")
        .arg(chemin);
}

// Looks at the disk, not at the catalogue, and names the first entry in the way. When the server's
// data folder cannot be seen from this machine, nothing can be checked and the answer is nullopt,
// as for a free place.
std::optional<QString> entreeALaPlaceDeBase(ConnexionSql& root, const QStringList& bases)
{
    const QString dossier = dossierDonnees(root);
    if (dossier.isEmpty() || !QFileInfo(dossier).isDir()) return std::nullopt;
    for (const QString& nom : bases) {
        // A link is looked at through: one to a folder is a database, a broken one is not.
        const QFileInfo entree(QDir(dossier).filePath(nom));
        if ((entree.exists() || entree.isSymLink()) && !entree.isDir()) return messageEntreeALaPlace(entree.filePath());
    }
    return std::nullopt;
}

// Gives nullopt once the database is really there, the text of a refusal when a plain file holds
// its place, and throws for the rest. Without `siAbsente`, a database that already exists is an
// error.
std::optional<QString> creerBase(ConnexionSql& root, const QString& nom, bool siAbsente, const QString& options)
{
    try {
        root.execute(QStringLiteral("CREATE DATABASE ") + (siAbsente ? QStringLiteral("IF NOT EXISTS ") : QString())
                     + sqlIdentifiant(nom) + (options.isEmpty() ? QString() : QLatin1Char(' ') + options));
    } catch (const ErreurBd& e) {
        // 1007 says that the name is taken. If the server lists the database, it is a true
        // duplicate and the error goes on; if not, a file holds the name, and the code below words
        // the refusal.
        if (e.code() != 1007 || baseListee(root, nom)) throw;
    }
    // Success is checked too: with IF NOT EXISTS the statement can pass over a name that is taken
    // without any database being made.
    if (baseListee(root, nom)) return std::nullopt;
    return messageEntreeALaPlace(QDir(dossierDonnees(root)).filePath(nom));
}

namespace {

// The server's error number in the client's words ("ERROR 1062 (23000) at line 4: …"), its line.
QRegularExpressionMatch erreurServeur(const QString& erreurs)
{
    static const QRegularExpression ligneErreur(QStringLiteral("ERROR ([0-9]+) \\(([0-9A-Z]+)\\)(?: at line ([0-9]+))?"));
    return ligneErreur.match(erreurs);
}

} // namespace

QString raisonChargement(const QString& erreurs, int code, int signalFin)
{
    // The client's own refusals name no server error: "ERROR at line 2: Unknown command '\\!'."
    static const QRegularExpression commandeClient(QStringLiteral("ERROR at line ([0-9]+): "));
    const QRegularExpressionMatch m = erreurServeur(erreurs);
    if (const QRegularExpressionMatch client = commandeClient.match(erreurs); !m.hasMatch() && client.hasMatch())
        return QStringLiteral("le fichier contient une commande que le chargement refuse (ligne %1)").arg(client.captured(1));
    if (!m.hasMatch()) {
        if (signalFin != 0) return QStringLiteral("le programme de chargement s'est arrêté (signal %1)").arg(signalFin);
        return QStringLiteral("le programme de chargement a échoué (code %1)").arg(code);
    }
    const int numero = m.captured(1).toInt();
    const QString ligne = m.captured(3).isEmpty() ? QString() : QStringLiteral(", ligne %1").arg(m.captured(3));
    static const QSet<int> refus{1044, 1045, 1142, 1143, 1148, 1211, 1227, 1290, 1370, 1410, 1419, 1465, 1548, 1698, 4166};
    if (refus.contains(numero))
        return QStringLiteral("le fichier contient une instruction qu'une restauration n'autorise pas (erreur %1%2)")
            .arg(numero)
            .arg(ligne);
    if (numero == 1064 || numero == 1149)
        return QStringLiteral("le fichier contient une instruction illisible (erreur %1%2)").arg(numero).arg(ligne);
    // The server gone or unreachable (2026: its TLS stream ended): nothing of the file is at fault.
    static const QSet<int> perdu{2002, 2003, 2006, 2013, 2026, 2055};
    // 2026 is also the TLS handshake refused: the server's certificate, TLS required.
    static const QRegularExpression tlsRefuse(QStringLiteral("certificate|Fingerprint|SSL is required"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Must come before the test of `perdu`, which holds 2026 as well: the number alone cannot tell
    // a refused handshake from a lost server, so the client's words decide.
    if (numero == 2026 && tlsRefuse.match(erreurs).hasMatch())
        return QStringLiteral("la connexion chiffrée au serveur a été refusée (erreur %1%2)").arg(numero).arg(ligne);
    if (perdu.contains(numero))
        return QStringLiteral("le serveur ne répond plus (erreur %1%2)").arg(numero).arg(ligne);
    return QStringLiteral("le serveur a refusé une instruction du fichier (erreur %1%2)").arg(numero).arg(ligne);
}

// Tells a failure that may pass on another try from one the file would meet again: a deadlock
// (1213) gives true, a duplicate key (1062) false. Text without a server error number counts as
// passing, since no server error then blames the file. `_rattraperMigrations` uses this before
// asking whether the server still answers.
bool echecPassager(const QString& erreurs)
{
    const QRegularExpressionMatch m = erreurServeur(erreurs);
    if (!m.hasMatch()) return true;
    const int numero = m.captured(1).toInt();
    // 1053 server shutting down, 1205 lock wait, 1213 deadlock, 1317 interrupted, 1927
    // connection killed, 1969 and 3024 statement time limit; 2000 and above: the client's own.
    static const QSet<int> passagers{1053, 1205, 1213, 1317, 1927, 1969, 3024};
    return numero >= 2000 || passagers.contains(numero);
}

QString raisonMigration(qint64 version, const QString& erreurs)
{
    const QRegularExpressionMatch m = erreurServeur(erreurs);
    if (!m.hasMatch()) return QStringLiteral("la migration v%1 a échoué").arg(version);
    const QString ligne = m.captured(3).isEmpty() ? QString() : QStringLiteral(", ligne %1").arg(m.captured(3));
    // A connection or statement ended, a lock waited for: the file did not fail on the data.
    if (echecPassager(erreurs))
        return QStringLiteral("la migration v%1 a été interrompue (erreur %2%3)").arg(version).arg(m.captured(1), ligne);
    return QStringLiteral("la migration v%1 a échoué sur ces données (erreur %2%3)").arg(version).arg(m.captured(1), ligne);
}

// States as done that the data from before are back, so it may be used only after
// `_defaireBascule` has moved them.
QString messageDefaite(bool retour, const QString& raison)
{
    if (retour)
        return QStringLiteral("Le retour aux données d'avant la restauration a échoué après l'échange : %1. Les données "
                              "qui étaient en place avant ce retour ont été remises en place.")
            .arg(raison);
    return QStringLiteral("La restauration a échoué après l'échange : %1. Les données d'avant la restauration ont été "
                          "remises en place.")
        .arg(raison);
}

// `cote` is the side of the swap the data are known to be on, and must be `inconnu` when that
// could not be established: the text tells the user which data are in place. `retour` changes the
// opening, and the sentence for `apres`, where the data in place are not the same.
QString messageInterrompue(const QString& texte, Cote cote, bool retour)
{
    const QString debut = retour ? QStringLiteral("Retour aux données d'avant la restauration interrompu (%1) : ")
                                 : QStringLiteral("Restauration interrompue (%1) : ");
    QString etat;
    switch (cote) {
    case Cote::avant:
        etat = QStringLiteral("les données n'ont pas changé, mais le serveur est resté en lecture seule. Le programme le "
                              "remet en écriture dès qu'il répond.");
        break;
    case Cote::apres:
        etat = retour ? QStringLiteral("les données d'avant la restauration sont en place, en lecture seule. ")
                      : QStringLiteral("les données de la sauvegarde sont en place, en lecture seule. ");
        etat += QStringLiteral("Dès que le serveur répond, le programme termine l'opération, ou remet les données qui "
                               "étaient en place si elle ne peut pas l'être.");
        break;
    case Cote::inconnu:
        etat = QStringLiteral("le serveur ne dit pas encore si l'échange des données a été fait ; il reste en lecture "
                              "seule. Dès qu'il répond, le programme termine l'opération ou remet les données qui "
                              "étaient en place, et le dit à la prochaine connexion.");
        break;
    }
    return debut.arg(texte) + etat;
}

// Made to follow another sentence about the data put back, which its first word refers to;
// `_reprendre` joins it to `messageDefaite` with a space.
QString messageSansSocle(const QString& raison)
{
    return QStringLiteral("Leurs déclencheurs n'ont pas pu être refaits (%1) : le serveur reste en lecture seule. Relancez "
                          "une restauration, ou revenez aux données d'avant la restauration, pour le remettre en "
                          "écriture.")
        .arg(raison);
}

// Reads the mark that the swap renames in the same statement as the tables: "before" alone means
// not made, "after" means made. Neither one counts as made, because `_basculer` creates the first
// mark before the journal says `bascule`. The answer therefore holds from that step on, not
// earlier. An undone swap renames the mark back, and so reads as not made.
bool echangeFait(ConnexionSql& root, const QString& echange)
{
    const QStringList marques = tablesDe(root, echange);
    return marques.contains(marqueApres) || !marques.contains(marqueAvant);
}

// An exception of another type gives a null pointer here and counts as not lost.
bool estConnexionPerdue(const std::exception& e)
{
    const auto* bd = dynamic_cast<const ErreurBd*>(&e);
    return bd && bd->connexionPerdue();
}

QString texteEchec(const std::exception& e)
{
    // A connection that could not be made is already worded in French by the data layer.
    if (const auto* bd = dynamic_cast<const ErreurBd*>(&e); bd && bd->connexionPerdue())
        return QStringLiteral("le serveur ne répond plus");
    return messageErreur(e);
}

} // namespace restauration
