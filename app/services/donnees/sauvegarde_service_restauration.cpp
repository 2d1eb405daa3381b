// The restore half of SauvegardeService: a dump file loaded into a database of its own as a
// throwaway account, checked on the server's catalogue, then swapped in place of the shop's
// tables (sauvegarde_service_bascule.cpp).
#include "services/donnees/sauvegarde_service.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/base/outil_mysql.h"
#include "services/donnees/sauvegarde_service_interne.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cctype>
#include <memory>
#include <optional>

using namespace restauration;

const QString SauvegardeService::prefixeCompteRestauration = QStringLiteral("tarmelon_restau_");
const QString SauvegardeService::verrouRestauration = QStringLiteral("tarmelon_restauration");

namespace {

constexpr int codeRestauration = 1205;
constexpr qint64 tailleFin = 4096; // the tail read to find the dump's last line
constexpr qint64 tailleDebut = 4096; // the head read to find the dump's header

const QString messageNonAutorise = QStringLiteral("Restauration non autorisée pour cet utilisateur.");
const QString messageSansRoot =
    QStringLiteral("Identifiants root introuvables — la restauration n'est possible que sur le poste Serveur.");
const QString messageIncomplet = QStringLiteral("Fichier de sauvegarde incomplet : restauration non lancée.");
const QString messageAnnule = QStringLiteral("Restauration annulée : les données n'ont pas été modifiées.");
const QString messageRestaurationAilleurs =
    QStringLiteral("Une restauration est déjà en cours sur le serveur : restauration non lancée.");
const QString messageSansDonneesAvant =
    QStringLiteral("Aucune donnée d'avant une restauration n'est gardée sur le serveur.");
const QString finInchange = QStringLiteral(" Les données n'ont pas changé.");

QString messageEchecChargement(const QString& raison)
{
    return QStringLiteral("Restauration échouée : %1.").arg(raison) + finInchange;
}

// The dump tool's last line, "-- Dump completed on 2026-12-15  9:00:00"; none when the file
// does not end with it. Only the tail is read.
std::optional<QString> derniereLigne(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw Erreur(QStringLiteral("Fichier illisible : ") + chemin + QStringLiteral(" (") + fichier.errorString()
                     + QLatin1Char(')'));
    const qint64 debut = qMax<qint64>(0, fichier.size() - tailleFin);
    if (!fichier.seek(debut))
        throw Erreur(QStringLiteral("Fichier illisible : ") + chemin + QStringLiteral(" (") + fichier.errorString()
                     + QLatin1Char(')'));
    QByteArray fin = fichier.read(tailleFin);
    while (!fin.isEmpty() && std::isspace(static_cast<unsigned char>(fin.back()))) fin.chop(1);
    const qsizetype saut = fin.lastIndexOf('\n');
    // A last line longer than the tail is not the tool's closing line.
    if (saut < 0 && debut > 0) return std::nullopt;
    const QByteArray ligne = fin.mid(saut + 1);
    if (!ligne.startsWith("-- Dump completed")) return std::nullopt;
    return QString::fromUtf8(ligne);
}

// When the dump was made, from its last line; else the file's own date.
QDateTime dateDuDump(const QString& chemin, const QString& derniere)
{
    static const QRegularExpression date(QStringLiteral("([0-9]{4}-[0-9]{2}-[0-9]{2})\\s+([0-9]{1,2}:[0-9]{2}:[0-9]{2})"));
    const QRegularExpressionMatch m = date.match(derniere);
    if (m.hasMatch()) {
        const QDateTime lue = QDateTime::fromString(m.captured(1) + QLatin1Char(' ') + m.captured(2).rightJustified(8, QLatin1Char('0')),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (lue.isValid()) return lue;
    }
    return QFileInfo(chemin).lastModified();
}

// The dump tool names the database it read in its header: "-- Host: 127.0.0.1    Database:
// tarmelon". The name found there, empty when the header names none (a hand-written file, a
// dump of every database); nullopt when the file has no such line at all.
std::optional<QString> baseDuDump(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw Erreur(QStringLiteral("Fichier illisible : ") + chemin + QStringLiteral(" (") + fichier.errorString()
                     + QLatin1Char(')'));
    static const QRegularExpression entete(QStringLiteral("^-- Host: .*\\bDatabase:(.*)$"));
    for (const QByteArray& ligne : fichier.read(tailleDebut).split('\n')) {
        const QRegularExpressionMatch m = entete.match(QString::fromUtf8(ligne).trimmed());
        if (m.hasMatch()) return m.captured(1).trimmed();
    }
    return std::nullopt;
}

// Refuses a file that is not a dump of the shop's own database: its tables would replace
// the shop's. The message names what the header holds (at most a database name's length).
std::optional<QString> refusBase(const QString& chemin, const QString& attendue)
{
    const std::optional<QString> base = baseDuDump(chemin);
    if (base && *base == attendue) return std::nullopt;
    if (!base || base->isEmpty())
        return QStringLiteral("Fichier refusé : son en-tête ne nomme aucune base de données (attendu : « %1 »). "
                              "Restauration non lancée.")
            .arg(attendue);
    return QStringLiteral("Fichier refusé : c'est une sauvegarde de la base « %1 », pas de celle de la boutique "
                          "(« %2 »). Restauration non lancée.")
        .arg(base->left(64), attendue);
}

// Letters and digits only, so that the name and password go into the account statements as
// they are.
QString aleatoire(int longueur)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString texte;
    texte.reserve(longueur);
    for (int i = 0; i < longueur; ++i)
        texte += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return texte;
}

// The sessions of the restore's account that the server still runs: a client killed on this
// side leaves its last statement running there until it ends.
void arreterSessions(ConnexionSql& root, const QString& compte)
{
    const QString requete = QStringLiteral("SELECT id FROM information_schema.processlist WHERE user = :u");
    ParametresSql parametres;
    parametres.insert(QStringLiteral("u"), compte);
    for (const LigneSql& ligne : root.execute(requete, parametres).rows) {
        bool nombre = false;
        const qulonglong id = ligne.texte(QStringLiteral("id")).toULongLong(&nombre);
        if (!nombre) continue;
        try {
            root.execute(QStringLiteral("KILL CONNECTION %1").arg(id));
        } catch (const ErreurBd&) {
            // Ended meanwhile.
        }
    }
    // A killed session ends at its next check; the database is dropped after it.
    for (int i = 0; i < 100 && !root.execute(requete, parametres).rows.isEmpty(); ++i) QThread::msleep(100);
}

// What the loaded copy holds that a dump of the shop does not: anything but base tables, a
// table the schema does not have (or has under another case: `CLIENTS` is not `clients`), a
// table of another engine than InnoDB (a MEMORY table loses its rows at the server's next
// start), partitioned, or bound by a CHECK constraint that the shop's own tables do not have,
// a table of the baseline missing, a schema version this program does not know. The tables
// that later versions added may be missing: the migrations make them empty after the swap.
// The refusal names what it found, and what was refused: the file, or the previous data on
// the way back. Only the catalogue is read, and `db_version` once the rest holds.
std::optional<QString> refusCopie(ConnexionSql& root, const QString& base, const QString& boutique, bool retour)
{
    const QString refus = retour ? QStringLiteral("Données d'avant la restauration refusées : ")
                                 : QStringLiteral("Fichier refusé : ");
    // A file was loaded by then (beside the shop's data, never in their place): the restore
    // stopped before the swap. The previous data were only read.
    const QString fin = (retour ? QStringLiteral(" Restauration non lancée.")
                                : QStringLiteral(" Restauration arrêtée avant l'échange des données."))
                        + finInchange;
    const auto liste = [](QStringList noms) {
        const qsizetype total = noms.size();
        noms = noms.mid(0, 6);
        QString texte = noms.join(QStringLiteral(", "));
        if (total > noms.size()) texte += QStringLiteral(" et %1 autre(s)").arg(total - noms.size());
        return texte;
    };
    const auto nom = [](const QString& table) { return QStringLiteral("« %1 »").arg(table.left(64)); };
    const auto lire = [&](const QString& sql, const QString& format) {
        QStringList textes;
        for (const LigneSql& ligne : root.execute(sql, {{QStringLiteral("b"), base}, {QStringLiteral("s"), boutique}}).rows)
            textes << format.arg(nom(ligne.texte(QStringLiteral("t"))), ligne.texte(QStringLiteral("x")).left(64));
        return textes;
    };
    const QStringList objets = objetsEtrangers(root, base);
    if (!objets.isEmpty())
        return refus
               + (retour ? QStringLiteral("elles contiennent des objets") : QStringLiteral("il crée des objets"))
               + QStringLiteral(" qu'une sauvegarde de la boutique ne contient pas (%1).").arg(liste(objets)) + fin;
    const QStringList tables = tablesDe(root, base);
    const QStringList schema = tablesDuSchema(false);
    QStringList inconnues;
    QStringList casse;
    for (const QString& table : tables) {
        if (schema.contains(table)) continue;
        if (schema.contains(table.toLower())) casse << nom(table) + QStringLiteral(" pour ") + nom(table.toLower());
        else inconnues << nom(table);
    }
    if (!casse.isEmpty())
        return refus
               + QStringLiteral("des tables portent le nom d'une table de la boutique écrit avec d'autres majuscules "
                                "(%1) : la boutique ne les lirait pas.")
                     .arg(liste(casse))
               + fin;
    if (!inconnues.isEmpty())
        return refus + (retour ? QStringLiteral("elles contiennent") : QStringLiteral("il contient"))
               + QStringLiteral(" des tables que la boutique n'a pas (%1).").arg(liste(inconnues)) + fin;
    const QStringList moteurs = lire(
        QStringLiteral("SELECT table_name AS t, IFNULL(engine, '?') AS x FROM information_schema.tables WHERE "
                       "table_schema = :b AND table_type = 'BASE TABLE' AND IFNULL(engine, '') <> 'InnoDB' ORDER BY 1"),
        QStringLiteral("%1 en %2"));
    if (!moteurs.isEmpty())
        return refus
               + QStringLiteral("des tables n'ont pas le moteur InnoDB des tables de la boutique (%1) : leurs lignes "
                                "ne seraient pas gardées comme celles de la boutique.")
                     .arg(liste(moteurs))
               + fin;
    const QStringList partitionnees = lire(
        QStringLiteral("SELECT DISTINCT table_name AS t, '' AS x FROM information_schema.partitions WHERE "
                       "table_schema = :b AND partition_name IS NOT NULL ORDER BY 1"),
        QStringLiteral("%1%2"));
    if (!partitionnees.isEmpty())
        return refus
               + QStringLiteral("des tables sont partitionnées, ce que les tables de la boutique ne sont pas (%1).")
                     .arg(liste(partitionnees))
               + fin;
    // A constraint of the same table, name and clause as the shop's own passes.
    const QStringList contraintes = lire(
        QStringLiteral("SELECT c.table_name AS t, c.constraint_name AS x FROM information_schema.check_constraints c "
                       "WHERE c.constraint_schema = :b AND NOT EXISTS (SELECT 1 FROM information_schema.check_constraints "
                       "s WHERE s.constraint_schema = :s AND s.table_name = c.table_name AND s.constraint_name = "
                       "c.constraint_name AND s.check_clause = c.check_clause) ORDER BY 1, 2"),
        QStringLiteral("%1 : %2"));
    if (!contraintes.isEmpty())
        return refus
               + QStringLiteral("des tables portent des contraintes CHECK que la boutique n'a pas (%1) : elles "
                                "refuseraient des lignes des postes.")
                     .arg(liste(contraintes))
               + fin;
    QStringList manquantes;
    for (const QString& table : tablesDuSchema(true))
        if (!tables.contains(table)) manquantes << nom(table);
    if (!manquantes.isEmpty())
        return refus
               + (retour ? QStringLiteral("il leur manque") : QStringLiteral("il manque"))
               + QStringLiteral(" des tables de la boutique (%1).").arg(liste(manquantes)) + fin;
    // Plain InnoDB tables without triggers from here on: reading one runs nothing of the file.
    if (!tables.contains(QStringLiteral("db_version"))) return std::nullopt; // a schema without it
    const QList<qint64> connues = versionsDuSchema();
    QString lue;
    bool vide = false;
    try {
        const LigneSql ligne =
            root.execute(QStringLiteral("SELECT COUNT(*) AS n, MAX(version) AS v FROM %1.db_version").arg(sqlIdentifiant(base)))
                .rows.value(0);
        vide = ligne.texte(QStringLiteral("n")) == QStringLiteral("0");
        lue = ligne.texte(QStringLiteral("v"));
    } catch (const ErreurBd&) {
        lue = QStringLiteral("illisible");
    }
    bool nombre = false;
    const qint64 version = lue.toLongLong(&nombre);
    // A table without row is given its row by the baseline.
    if (!vide && (!nombre || connues.isEmpty() || version < 1 || version > connues.last()))
        return refus
               + QStringLiteral("la version du schéma enregistrée (« %1 ») n'est pas une version que ce programme "
                                "connaît (1 à %2).")
                     .arg(lue.left(20))
                     .arg(connues.isEmpty() ? 1 : connues.last())
               + fin;
    return std::nullopt;
}

} // namespace

// The file runs as an account of its own whose rights stop at the loading database and at what
// a dump needs: it can create, fill, alter and drop tables there, and nothing else (no view,
// routine, trigger or event, no account, no file, no other database, no global setting).
// Root makes it before the load and drops it after, whatever happened.
class SauvegardeService::CompteRestauration {
public:
    CompteRestauration(const SauvegardeService& service, ConnexionSql& root) : service_(service), root_(root)
    {
        supprimerComptesRestes(root_, SauvegardeService::prefixeCompteRestauration);
        nom_ = SauvegardeService::prefixeCompteRestauration + aleatoire(12);
        motDePasse_ = aleatoire(32);
        const QString compte = sqlLitteral(nom_) + QStringLiteral("@'127.0.0.1'");
        try {
            root_.execute(QStringLiteral("CREATE USER ") + compte + QStringLiteral(" IDENTIFIED BY ")
                          + sqlLitteral(motDePasse_) + QStringLiteral(" REQUIRE SSL"));
            // In a grant's database name "_" and "%" match any character: escaped, the grant
            // names this one database, not `tarmelonXrestauration` beside it.
            QString base = service_.baseChargement();
            base.replace(QLatin1Char('_'), QStringLiteral("\\_")).replace(QLatin1Char('%'), QStringLiteral("\\%"));
            root_.execute(QStringLiteral("GRANT CREATE, DROP, ALTER, INDEX, INSERT, SELECT, LOCK TABLES, REFERENCES ON ")
                          + sqlIdentifiant(base) + QStringLiteral(".* TO ") + compte);
        } catch (...) {
            _supprimer(); // a constructor that throws runs no destructor
            throw;
        }
    }

    ~CompteRestauration() { _supprimer(); }

    const QString& nom() const { return nom_; }
    const QString& motDePasse() const { return motDePasse_; }

    CompteRestauration(const CompteRestauration&) = delete;
    CompteRestauration& operator=(const CompteRestauration&) = delete;

private:
    void _supprimer() const
    {
        try {
            root_.execute(QStringLiteral("DROP USER IF EXISTS ") + sqlLitteral(nom_) + QStringLiteral("@'127.0.0.1'"));
        } catch (const std::exception& e) {
            // The next restore, or the next start, drops it.
            service_._log(QStringLiteral("EXCEPTION restauration: compte temporaire non supprimé : ") + messageErreur(e));
        }
    }

    const SauvegardeService& service_;
    ConnexionSql& root_;
    QString nom_;
    QString motDePasse_;
};

// The server's named lock `verrouRestauration`, held for one restore from its start to its end
// on a connection of its own (one restore at a time, released by the server with the
// connection when the process dies).
class SauvegardeService::GardeRestauration {
public:
    GardeRestauration(const SauvegardeService& service, const QString& motDePasseRoot)
        : connexion_(service._connexionRoot(motDePasseRoot))
    {
        if (const std::optional<QString> qui = prendreVerrou(*connexion_, SauvegardeService::verrouRestauration,
                                                             [&service](const QString& texte) { service._log(texte); }))
            throw Erreur(qui->isEmpty() ? messageRestaurationAilleurs
                                        : QStringLiteral("Restauration non lancée : %1 reprend sans cesse le verrou de la "
                                                         "restauration sur le serveur.")
                                              .arg(*qui));
    }

    ~GardeRestauration()
    {
        try {
            connexion_->execute(QStringLiteral("DO RELEASE_LOCK(:nom)"),
                                {{QStringLiteral("nom"), SauvegardeService::verrouRestauration}});
        } catch (const std::exception&) {
            // The connection died: the server released the lock with it.
        }
    }

    GardeRestauration(const GardeRestauration&) = delete;
    GardeRestauration& operator=(const GardeRestauration&) = delete;

private:
    std::unique_ptr<ConnexionMariaDb> connexion_;
};

std::unique_ptr<ConnexionMariaDb> SauvegardeService::_connexionRoot(const QString& motDePasseRoot,
                                                                   const QString& base) const
{
    ParametresConnexion p = DatabaseService::parametresRootLocal(motDePasseRoot, _port());
    p.base = base;
    // Dropping a large database, or the swap's wait for another session's locks, outlasts the
    // stations' statement limit.
    p.delaiRequeteSecondes = qMax(120, cible_.attenteVerrous + 60);
    return ConnexionMariaDb::ouvrir(p);
}

QString SauvegardeService::baseChargement() const { return cible_.base + QStringLiteral("_restauration"); }

QString SauvegardeService::baseAvant() const { return cible_.base + QStringLiteral("_avant_restauration"); }

qint64 SauvegardeService::ecrituresPendantRestauration() const
{
    QMutexLocker verrou(&verrou_);
    return ecrituresPendant_;
}

QStringList SauvegardeService::tablesCreeesParRestauration() const
{
    QMutexLocker verrou(&verrou_);
    return tablesCreees_;
}

bool SauvegardeService::restaurer(const SessionAuth& acteur, const QString& chemin)
{
    return _restaurer(acteur, chemin, false);
}

bool SauvegardeService::revenirAuxDonneesAvant(const SessionAuth& acteur) { return _restaurer(acteur, {}, true); }

bool SauvegardeService::_restaurer(const SessionAuth& acteur, const QString& chemin, bool retour)
{
    if (!AidesDonnees::autorise(acteur, codeRestauration)) {
        _definirErreur(messageNonAutorise);
        Q_EMIT changed();
        return false;
    }
    if (!_prendre(Occupation::restauration)) return false;
    {
        QMutexLocker verrou(&verrou_);
        ecrituresPendant_ = 0;
        tablesCreees_.clear();
    }
    const auto finir = [this](const std::optional<QString>& erreur) {
        _liberer(Occupation::restauration, erreur);
        Q_EMIT changed();
        return !erreur.has_value();
    };

    const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
    if (!motDePasseRoot || motDePasseRoot->isEmpty()) return finir(messageSansRoot);
    Q_EMIT changed();

    // The busy flag goes back only once the server's lock is given back (the guard's scope): a
    // restore asked just after never finds it still held.
    const auto restaurerSousGarde = [&]() -> std::optional<QString> {
        bool chargementCree = false;
        bool journalEcrit = false;
        std::unique_ptr<ConnexionMariaDb> root;
        // A load that stopped, or a copy refused: its database and journal go, the shop's data
        // were never touched.
        const auto abandonner = [&](const QString& message) -> QString {
            // The journal first (this restore's own: one an earlier restore left stays for the
            // recovery): a drop that fails leaves a database that the next start drops.
            if (journalEcrit) effacerJournal();
            try {
                if (chargementCree) root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(baseChargement()));
            } catch (const std::exception& e) {
                // The next restore, or the next start, drops it.
                _log(QStringLiteral("EXCEPTION restauration: base de chargement non supprimée : ") + messageErreur(e));
            }
            return message;
        };
        try {
            Journal journal{cible_.base, Etape::chargement, retour ? baseAvant() : baseChargement(), {}};
            if (!retour) {
                const std::optional<QString> derniere = derniereLigne(chemin);
                if (!derniere) return messageIncomplet;
                if (const std::optional<QString> refus = refusBase(chemin, cible_.base)) return *refus;
                // Read before it runs: such a table's files are written where the clause says.
                if (const std::optional<qint64> ligne = ligneClauseDossier(chemin))
                    return QStringLiteral("Fichier refusé : il place les fichiers d'une table hors du dossier des données "
                                          "du serveur (DATA DIRECTORY ou INDEX DIRECTORY, ligne %1). Restauration non "
                                          "lancée.")
                               .arg(*ligne)
                           + finInchange;
                journal.dateDonnees = dateDuDump(chemin, *derniere);
            }
            if (tablesDuSchema(true).isEmpty())
                return QStringLiteral("Fichiers du schéma introuvables (%1) : restauration non lancée.")
                    .arg(Installation::dossierMigrations());
            root = _connexionRoot(*motDePasseRoot);
            // The right again, on the acting account's row as the database holds it just before
            // the load: an account switched off, deleted or stripped of it since its login loads
            // nothing.
            if (!AidesDonnees::autoriseEnBase(*_connexionRoot(*motDePasseRoot, cible_.base), acteur, codeRestauration))
                return messageNonAutorise;

            const GardeRestauration garde(*this, *motDePasseRoot);
            // What an earlier restore left is finished or undone first (its journal, read-only,
            // its databases); one it cannot end refuses this one, naming it.
            {
                const Reprise reprise = _reprendre(*root, *motDePasseRoot);
                {
                    QMutexLocker verrou(&verrou_);
                    baseEntiere_ = reprise.entiere;
                }
                if (reprise.blocage) {
                    _log(QStringLiteral("Restauration refusée : ") + *reprise.blocage);
                    return QStringLiteral("Restauration non lancée : %1.").arg(*reprise.blocage);
                }
                repriseFaite_ = true;
            }
            if (retour) {
                const std::optional<QDateTime> date = donneesAvant();
                if (!date) return messageSansDonneesAvant;
                journal.dateDonnees = *date;
            }
            const qint64 ecrituresAvant = lignesModifiees(*root, cible_.base);

            if (!retour) {
                journalEcrit = true; // written whole or not at all
                ecrireJournal(journal);
                const LigneSql jeu = root->execute(QStringLiteral("SELECT default_character_set_name AS j, "
                                                                  "default_collation_name AS c FROM "
                                                                  "information_schema.schemata WHERE schema_name = :b"),
                                                   {{QStringLiteral("b"), cible_.base}})
                                         .rows.value(0);
                root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(baseChargement()));
                chargementCree = true;
                root->execute(QStringLiteral("CREATE DATABASE %1 CHARACTER SET %2 COLLATE %3")
                                  .arg(sqlIdentifiant(baseChargement()),
                                       sqlIdentifiant(jeu.texte(QStringLiteral("j"), QStringLiteral("utf8mb4"))),
                                       sqlIdentifiant(jeu.texte(QStringLiteral("c"), QStringLiteral("utf8mb4_general_ci")))));
                const CompteRestauration compte(*this, *root);
                if (observateurEtapes_) observateurEtapes_(QStringLiteral("chargement"));
                // No --force: the load stops at the first failing statement, and its exit code
                // tells it. No file of this PC reaches the load: the client refuses LOAD DATA
                // LOCAL, and binary mode leaves it no command of its own (source, system) but
                // DELIMITER.
                const ResultatOutil resultat =
                    OutilMysql::executer(OutilMysql::programme(QStringLiteral("mariadb")), compte.motDePasse(),
                                         OutilMysql::argumentsConnexion(compte.nom(), _port())
                                             << OutilMysql::argumentDelaiClient << QStringLiteral("--binary-mode=1")
                                             << QStringLiteral("--local-infile=0") << baseChargement(),
                                         chemin, annulationDemandee_);
                const bool annule = resultat.annule || annulationDemandee_;
                if (annule || resultat.code != 0) {
                    _log(annule ? QStringLiteral("Restauration annulée par l'utilisateur")
                                : QStringLiteral("ERREUR restauration: ") + resultat.raison(QStringLiteral("mariadb")));
                    try {
                        arreterSessions(*root, compte.nom());
                    } catch (const std::exception& e) {
                        _log(QStringLiteral("EXCEPTION restauration: session du chargement non arrêtée : ")
                             + messageErreur(e));
                    }
                    return abandonner(annule ? messageAnnule
                                             : messageEchecChargement(raisonChargement(
                                                   resultat.erreurs, resultat.code, resultat.signalFin)));
                }
            }
            if (observateurEtapes_) observateurEtapes_(QStringLiteral("verification"));
            // Nothing the file made is read, called or run before this look at the catalogue.
            if (const std::optional<QString> refus = refusCopie(*root, journal.source, cible_.base, retour)) {
                _log(QStringLiteral("Restauration refusée : ") + *refus);
                return abandonner(*refus);
            }
            if (annulationDemandee_) return abandonner(messageAnnule);
            const QStringList chargees = tablesDe(*root, journal.source);
            const std::optional<QString> erreur = _basculer(*root, *motDePasseRoot, journal, ecrituresAvant);
            if (!erreur) {
                // The tables of later versions that the data lacked, made empty by the migrations
                // (a restore made stays made if they cannot be listed).
                try {
                    QStringList creees;
                    for (const QString& table : tablesDe(*root, cible_.base))
                        if (!chargees.contains(table)) creees << table;
                    QMutexLocker verrou(&verrou_);
                    tablesCreees_ = creees;
                } catch (const std::exception& e) {
                    _log(QStringLiteral("EXCEPTION restauration: tables créées non lues : ") + messageErreur(e));
                }
            }
            if (!erreur)
                _log(retour ? QStringLiteral("Données d'avant la restauration remises en place")
                            : QStringLiteral("Restauration réussie depuis ") + chemin);
            return erreur;
        } catch (...) {
            _log(QStringLiteral("EXCEPTION restauration: ") + messageErreur(std::current_exception()));
            // The server gone is said so, never in the connector's words.
            QString texte = messageErreur(std::current_exception());
            try {
                throw;
            } catch (const std::exception& e) {
                if (texteEchec(e) != messageErreur(e)) texte = messageEchecChargement(texteEchec(e));
            } catch (...) {
            }
            if (!root) return annulationDemandee_ ? messageAnnule : texte;
            return abandonner(annulationDemandee_ ? messageAnnule : texte);
        }
    };
    return finir(restaurerSousGarde());
}
