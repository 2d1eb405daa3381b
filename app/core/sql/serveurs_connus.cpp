/*
 * Stores certificate fingerprints in a small text file, one line per host and port, and looks them
 * up again. Lookup and recording follow the same path: take the process-wide mutex, read the whole
 * file afresh with lire, then let chercher sort out the lines that concern the server. Nothing is
 * cached, so an edit made by hand counts from the next call. Inside, a file that cannot be used
 * travels as Refus; the lookup turns it into ErreurBd and the recording into Erreur. Recording
 * adds a line when chercher found neither a fingerprint nor a doubtful line, and replaces the file
 * through a temporary one.
 */
#include "core/sql/serveurs_connus.h"

#include "core/sql/connexion_sql.h"
#include "core/utils/erreur.h"
#include "core/utils/fichiers_prives.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Held across the whole read, append and rename of retenir: without it, two threads recording
// different servers could start from the same content and the last rename would lose the other's
// line.
QMutex verrouFichier; // connections of several threads may keep a server at once

constexpr qint64 tailleMax = 1024 * 1024;

// The start of a server's line, normalised so that " Caisse " and 3306 give "caisse 3306".
// chercher trims and lowercases the host in the same way; changing one without the other would
// make written lines impossible to find.
QString cle(const QString& hote, unsigned int port)
{
    return hote.trimmed().toLower() + QLatin1Char(' ') + QString::number(port);
}

// Why the file could not be opened or read, in the user's words.
QString raisonSysteme(int code)
{
    switch (code) {
    case EACCES:
    case EPERM: return QStringLiteral("accès refusé");
    case ENOTDIR: return QStringLiteral("un élément de son chemin n'est pas un dossier");
    case EIO: return QStringLiteral("erreur de lecture du disque");
    default: return QStringLiteral("erreur système %1").arg(code);
    }
}

// A file that cannot be trusted: not a plain file, or not read whole (`raison`).
struct Refus {
    // raison is filled for illisible and left empty for pasUnFichier, whose message has no place
    // for it.
    enum class Sorte { pasUnFichier, illisible } sorte;
    QString raison;
};

// The file's content: empty when it does not exist (no server met yet). It is opened without
// following a link and must be a plain file read whole; anything else throws Refus.
QByteArray lire(const QString& fichier)
{
    const QByteArray chemin = QFile::encodeName(fichier);
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a named pipe from blocking the
    // open until a writer comes, so that the type check below is reached.
    const int fd = ::open(chemin.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, since a later call may overwrite errno.
        const int code = errno;
        if (code == ENOENT) return {};
        if (code == ELOOP) throw Refus{Refus::Sorte::pasUnFichier, {}};
        throw Refus{Refus::Sorte::illisible, raisonSysteme(code)};
    }
    // Closes the descriptor on every way out, the throws below included.
    struct Fermeture {
        int fd;
        ~Fermeture() { ::close(fd); }
    } fermeture{fd};
    struct stat etat {};
    // Asked of the open descriptor, not of the path, so the object checked is the one that is read
    // even if the name changes meanwhile.
    if (::fstat(fd, &etat) != 0) throw Refus{Refus::Sorte::illisible, raisonSysteme(errno)};
    if (!S_ISREG(etat.st_mode)) throw Refus{Refus::Sorte::pasUnFichier, {}};
    if (etat.st_size > tailleMax) throw Refus{Refus::Sorte::illisible, QStringLiteral("plus de 1 Mio")};
    QByteArray contenu;
    char bloc[8192];
    for (;;) {
        const ssize_t lus = ::read(fd, bloc, sizeof bloc);
        if (lus < 0) {
            if (errno == EINTR) continue;
            throw Refus{Refus::Sorte::illisible, raisonSysteme(errno)};
        }
        if (lus == 0) break;
        contenu.append(bloc, lus);
        // Checked again while reading, because the file may grow after fstat. Exactly 1 048 576
        // bytes still pass.
        if (contenu.size() > tailleMax) throw Refus{Refus::Sorte::illisible, QStringLiteral("plus de 1 Mio")};
    }
    return contenu;
}

bool empreinteLisible(const QByteArray& texte)
{
    if (texte.size() != 40 && texte.size() != 64) return false; // SHA-1 or SHA-256, in hexadecimal
    for (const char c : texte)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// What the file says of `hote`:`port`: its fingerprint (empty when no line names it), or the
// numbers of the lines that make it unsure: unreadable lines that may name it, or lines naming
// it with different fingerprints.
struct Recherche {
    QByteArray empreinte;
    QList<int> lignesIllisibles;
    QList<int> lignesContraires;
};

// Reads all the lines even after a match, since a later one may contradict it or be unreadable.
// Line numbers start at 1 and count blank lines, as a text editor shows them.
Recherche chercher(const QByteArray& contenu, const QString& hote, unsigned int port)
{
    const QByteArray hoteCherche = hote.trimmed().toLower().toUtf8();
    Recherche r;
    QList<int> lignesTrouvees;
    bool contraires = false;
    const QList<QByteArray> lignes = contenu.split('\n');
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        // Runs of spaces and tabs become one space and a trailing carriage return goes, so
        // hand-edited files split into the same fields.
        const QByteArray l = lignes[i].simplified();
        if (l.isEmpty()) continue;
        const QList<QByteArray> champs = l.split(' ');
        bool portLu = false;
        // value(1) is empty when the line has a single field, so the conversion fails and the port
        // counts as unread, just as 0 or 70000 does.
        const uint portLigne = champs.value(1).toUInt(&portLu);
        portLu = portLu && portLigne >= 1 && portLigne <= 65535;
        // A line that names another server by its host and port concerns that one only,
        // readable or not; one whose port cannot be told may name any.
        if (portLu && (champs[0].toLower() != hoteCherche || portLigne != port)) continue;
        // What arrives here either names this server or has no usable port. "caisse 3306" without
        // a fingerprint blocks that server alone, while "caisse 33x6 …" blocks the lookup of any
        // server.
        if (champs.size() != 3 || !portLu || !empreinteLisible(champs[2])) {
            r.lignesIllisibles.append(int(i + 1));
            continue;
        }
        const QByteArray empreinte = champs[2].toLower();
        // The first fingerprint is the reference; the same one repeated, in either letter case, is
        // no contradiction.
        if (r.empreinte.isEmpty()) r.empreinte = empreinte;
        contraires = contraires || empreinte != r.empreinte;
        lignesTrouvees.append(int(i + 1));
    }
    if (contraires) r.lignesContraires = lignesTrouvees;
    return r;
}

QString messageRefus(const Refus& refus, const QString& fichier, const QString& hote, unsigned int port)
{
    if (refus.sorte == Refus::Sorte::pasUnFichier)
        return QStringLiteral("Connexion au serveur %1:%2 refusée : %3, le fichier des serveurs connus, n'est pas un "
                              "fichier ordinaire (dossier, lien ou autre). Vérifiez ce chemin et remplacez-le par un "
                              "fichier de ce poste, ou retirez-le : les certificats des serveurs seront alors retenus "
                              "de nouveau à leur prochaine connexion.")
            .arg(hote)
            .arg(port)
            .arg(fichier);
    return QStringLiteral("Connexion au serveur %1:%2 refusée : le fichier des serveurs connus %3 ne peut pas être lu "
                          "(%4). Vérifiez que ce fichier et son dossier appartiennent à l'utilisateur du programme et "
                          "lui sont lisibles, ou remplacez-le.")
        .arg(hote)
        .arg(port)
        .arg(fichier, refus.raison);
}

// "ligne 3", "lignes 3, 5".
QString listeLignes(const QList<int>& lignes)
{
    QStringList textes;
    for (const int n : lignes) textes << QString::number(n);
    return (lignes.size() > 1 ? QStringLiteral("lignes ") : QStringLiteral("ligne ")) + textes.join(QStringLiteral(", "));
}

} // namespace

// Doubtful lines are tested before the result is used, so a readable fingerprint elsewhere in the
// file does not outweigh an unreadable line that may name the same server.
QByteArray ServeursConnus::empreinte(const QString& hote, unsigned int port) const
{
    QMutexLocker garde(&verrouFichier);
    QByteArray contenu;
    try {
        contenu = lire(fichier_);
    } catch (const Refus& refus) {
        throw ErreurBd(messageRefus(refus, fichier_, hote, port), ErreurBd::Nature::Inaccessible);
    }
    const Recherche r = chercher(contenu, hote, port);
    if (!r.lignesIllisibles.isEmpty())
        throw ErreurBd(QStringLiteral("Connexion au serveur %1:%2 refusée : le fichier des serveurs connus %3 a une ligne "
                                      "illisible qui peut le concerner (%4). Chaque ligne doit être « hôte port "
                                      "empreinte » : corrigez ou retirez cette ligne dans %3. Une fois la ligne retirée, "
                                      "le certificat présenté à la prochaine connexion est retenu : assurez-vous alors "
                                      "d'être sur le réseau de la boutique.")
                           .arg(hote)
                           .arg(port)
                           .arg(fichier_, listeLignes(r.lignesIllisibles)),
                       ErreurBd::Nature::Inaccessible);
    if (!r.lignesContraires.isEmpty())
        throw ErreurBd(QStringLiteral("Connexion au serveur %1:%2 refusée : le fichier des serveurs connus %3 lui donne "
                                      "plusieurs certificats (%4). Gardez dans %3 une seule ligne « %5 … », celle "
                                      "du serveur de la boutique.")
                           .arg(hote)
                           .arg(port)
                           .arg(fichier_, listeLignes(r.lignesContraires), cle(hote, port)),
                       ErreurBd::Nature::Inaccessible);
    return r.empreinte;
}

// The fingerprint is written unchecked apart from its letter case, so the caller must pass 40 or
// 64 hexadecimal digits; anything else would be an unreadable line for this server at the next
// lookup.
void ServeursConnus::retenir(const QString& hote, unsigned int port, const QByteArray& empreinte) const
{
    QMutexLocker garde(&verrouFichier);
    const auto echec = [this](const QString& raison) {
        return Erreur(QStringLiteral("Impossible d'enregistrer le certificat du serveur dans %1 : %2").arg(fichier_, raison));
    };
    QByteArray contenu;
    try {
        contenu = lire(fichier_);
    } catch (const Refus& refus) {
        throw echec(refus.sorte == Refus::Sorte::pasUnFichier ? QStringLiteral("ce n'est pas un fichier ordinaire")
                                                              : refus.raison);
    }
    const Recherche r = chercher(contenu, hote, port);
    // Contradictory lines stop here too, since chercher then also fills empreinte.
    if (!r.empreinte.isEmpty() || !r.lignesIllisibles.isEmpty()) return; // kept, or left for the user to mend
    // Without this, a last line left without its line end would run into the new one and spoil
    // both.
    if (!contenu.isEmpty() && !contenu.endsWith('\n')) contenu.append('\n');
    contenu.append(cle(hote, port).toUtf8() + ' ' + empreinte.toLower() + '\n');

    // Written whole: a new file beside it, this user's alone, then renamed over the old one
    // (a rename replaces the name, never what a link there points to).
    const QString dossier = QFileInfo(fichier_).absolutePath();
    if (!preparerDossierPrive(dossier)) throw echec(QStringLiteral("dossier %1 impossible à préparer").arg(dossier));
    // In the same folder, hence on the same file system, which rename needs. mkostemp writes the
    // chosen name into modele, and rename and unlink use it afterwards.
    QByteArray modele = QFile::encodeName(fichier_) + ".XXXXXX";
    const int fd = ::mkostemp(modele.data(), O_CLOEXEC); // created here, 0600
    if (fd < 0) throw echec(raisonSysteme(errno));
    int code = 0;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) code = errno;
    // A write may take part of the data, so the next one resumes at fait. The first error stays in
    // code and skips the remaining steps up to the cleanup.
    for (qsizetype fait = 0; code == 0 && fait < contenu.size();) {
        const ssize_t n = ::write(fd, contenu.constData() + fait, size_t(contenu.size() - fait));
        if (n > 0) fait += n;
        else if (errno != EINTR) code = n < 0 ? errno : EIO;
    }
    // Flushed before the rename, so that a power cut does not leave the final name on incomplete
    // content.
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    ::close(fd);
    if (code == 0 && ::rename(modele.constData(), QFile::encodeName(fichier_).constData()) != 0) code = errno;
    // The old file is still in place here; just the temporary one is removed. code was saved
    // earlier because close and unlink may change errno.
    if (code != 0) {
        ::unlink(modele.constData());
        throw echec(raisonSysteme(code));
    }
}

// Quotes the line's start as cle writes it, for instance "caisse 3306", so the user can search for
// it in the file.
QString ServeursConnus::messageCertificatChange(const QString& hote, unsigned int port) const
{
    return QStringLiteral("Le certificat du serveur %1:%2 n'est plus celui de la première connexion : connexion refusée. "
                          "Si le serveur a été réinstallé, retirez la ligne « %3 » du fichier %4 pour accepter son "
                          "nouveau certificat.")
        .arg(hote)
        .arg(port)
        .arg(cle(hote, port), fichier_);
}
