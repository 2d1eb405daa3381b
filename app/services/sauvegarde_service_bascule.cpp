// The second half of a restore: the loaded (or previous) data swapped in place of the shop's
// tables in one statement, the schema's triggers, event and migrations made again by the
// program, and what the next start does of a restore that a crash stopped.
#include "services/sauvegarde_service.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "services/credentials_service.h"
#include "services/database_service.h"
#include "services/outil_mysql.h"
#include "services/sauvegarde_service_interne.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

using namespace restauration;

namespace {

// Marks of the swap: the statement that swaps the tables also renames the first into the
// second, so a look after a crash tells whether it was made.
const QString marqueAvant = QStringLiteral("bascule_a_faire");
const QString marqueApres = QStringLiteral("bascule_faite");
const QString prefixeCommentaire = QStringLiteral("restauration ");

QString messageSchema(int version)
{
    return QStringLiteral("Restauration réussie, mais la mise à niveau du schéma a échoué (migration v%1) — "
                          "contactez le support avant d'utiliser l'application.")
        .arg(version);
}

// The sessions that hold an open transaction, by their account, address and age; a Kelvo
// import waiting for its "garder ou annuler" holds the server's lock named for it.
QString detenteurs(ConnexionSql& root)
{
    const ResultatSql lus = root.execute(QStringLiteral(
        "SELECT p.user AS u, p.host AS h, TIMESTAMPDIFF(SECOND, t.trx_started, NOW()) AS d, "
        "IFNULL(IS_USED_LOCK('tarmelon_import_kelvo_decision') = p.id, 0) AS kelvo "
        "FROM information_schema.innodb_trx t JOIN information_schema.processlist p ON p.id = t.trx_mysql_thread_id "
        "WHERE p.id <> CONNECTION_ID() ORDER BY t.trx_started"));
    QStringList textes;
    for (const LigneSql& ligne : lus.rows) {
        QString hote = ligne.texte(QStringLiteral("h"));
        if (const qsizetype deuxPoints = hote.lastIndexOf(QLatin1Char(':')); deuxPoints > 0) hote.truncate(deuxPoints);
        const QString age = ligne.texte(QStringLiteral("d"));
        if (ligne.texte(QStringLiteral("kelvo")) == QStringLiteral("1"))
            textes << QStringLiteral("un import Kelvo qui attend la réponse « garder ou annuler » (poste %1, depuis %2 s)")
                          .arg(hote.left(60), age);
        else
            textes << QStringLiteral("une transaction ouverte depuis %1 s par le compte %2 (poste %3)")
                          .arg(age, ligne.texte(QStringLiteral("u")).left(80), hote.left(60));
    }
    if (textes.isEmpty()) return QStringLiteral("une autre session du serveur");
    return textes.mid(0, 4).join(QStringLiteral(" ; "));
}

QString messageOccupees(int attente, const QString& qui)
{
    return QStringLiteral("Restauration non lancée : des tables de la boutique restent occupées depuis plus de %1 s "
                          "par %2. Terminez cette opération, puis relancez la restauration. Les données n'ont pas "
                          "changé.")
        .arg(attente)
        .arg(qui);
}

bool estDelaiVerrou(const std::exception& e)
{
    const auto* bd = dynamic_cast<const ErreurBd*>(&e);
    return bd && (bd->code() == 1205 || bd->code() == 1206);
}

// The server read-only for every account but root: from the swap to the last migration, so
// that no station writes to a table being swapped or to data without their triggers. Given
// back on every path but a crash, after which the next start lifts it once the data are whole.
class LectureSeule {
public:
    LectureSeule(ConnexionSql& root, int attente) : root_(root)
    {
        // Setting it waits for the commits under way.
        root_.execute(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(attente));
        root_.execute(QStringLiteral("SET GLOBAL read_only = ON"));
    }
    ~LectureSeule() { lever(); }
    // Leaves the server read-only (the data are not whole).
    void garder() noexcept { leve_ = true; }
    void lever() noexcept
    {
        if (leve_) return;
        try {
            root_.execute(QStringLiteral("SET GLOBAL read_only = OFF"));
            leve_ = true;
        } catch (const std::exception&) {
            // Left for the next start.
        }
    }
    LectureSeule(const LectureSeule&) = delete;
    LectureSeule& operator=(const LectureSeule&) = delete;

private:
    ConnexionSql& root_;
    bool leve_ = false;
};

QString liste(const QStringList& elements) { return elements.join(QStringLiteral(", ")); }

} // namespace

QString SauvegardeService::cheminJournal() { return Installation::chemin(QStringLiteral("mysql/restauration.etat")); }

QString SauvegardeService::cheminAvis() { return Installation::chemin(QStringLiteral("mysql/restauration.avis")); }

std::optional<QString> SauvegardeService::prendreAvisRestauration()
{
    const QString chemin = cheminAvis();
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString texte = QString::fromUtf8(fichier.readAll()).trimmed();
    fichier.close();
    QFile::remove(chemin);
    if (texte.isEmpty()) return std::nullopt;
    return texte;
}

QString SauvegardeService::_baseEchange() const { return cible_.base + QStringLiteral("_echange"); }

std::optional<QDateTime> SauvegardeService::donneesAvant() const
{
    if (!estDisponibleLocalement()) return std::nullopt;
    const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
    if (!motDePasseRoot || motDePasseRoot->isEmpty()) return std::nullopt;
    auto root = _connexionRoot(*motDePasseRoot);
    const ResultatSql lu =
        root->execute(QStringLiteral("SELECT s.schema_comment AS c, (SELECT COUNT(*) FROM information_schema.tables t "
                                     "WHERE t.table_schema = s.schema_name) AS n FROM information_schema.schemata s "
                                     "WHERE s.schema_name = :b"),
                      {{QStringLiteral("b"), baseAvant()}});
    if (lu.rows.isEmpty() || lu.rows.value(0).texte(QStringLiteral("n")).toInt() == 0) return std::nullopt;
    const QString commentaire = lu.rows.value(0).texte(QStringLiteral("c"));
    if (!commentaire.startsWith(prefixeCommentaire)) return std::nullopt;
    const QDateTime date = QDateTime::fromString(commentaire.mid(prefixeCommentaire.size()), Qt::ISODate);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::optional<QString> SauvegardeService::_basculer(ConnexionMariaDb& root, const QString& motDePasseRoot,
                                                    Journal& journal, qint64 ecrituresAvant)
{
    const bool retour = journal.source == baseAvant();
    const QString base = sqlIdentifiant(cible_.base);
    const QString echange = sqlIdentifiant(_baseEchange());
    const QString avant = sqlIdentifiant(baseAvant());
    const QString source = sqlIdentifiant(journal.source);
    bool tablesVerrouillees = false;
    bool declencheursOtes = false;
    std::optional<LectureSeule> lecture;
    try {
        try {
            lecture.emplace(root, cible_.attenteVerrous);
        } catch (const std::exception& e) {
            if (!estDelaiVerrou(e)) throw;
            const QString qui = detenteurs(root);
            if (!retour) root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + source);
            effacerJournal();
            _log(QStringLiteral("Restauration arrêtée : écritures en cours de ") + qui);
            return messageOccupees(cible_.attenteVerrous, qui);
        }
        const qint64 ecritures = qMax<qint64>(0, lignesModifiees(root, cible_.base) - ecrituresAvant);

        root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + echange);
        root.execute(QStringLiteral("CREATE DATABASE ") + echange);
        root.execute(QStringLiteral("CREATE TABLE %1.%2 (id INT)").arg(echange, sqlIdentifiant(marqueAvant)));
        journal.etape = Etape::bascule;
        ecrireJournal(journal);

        const QStringList tablesCible = tablesDe(root, cible_.base);
        const QStringList tablesSource = tablesDe(root, journal.source);
        // Every table of the shop at once, or none: the wait for another session's locks is
        // bounded and leaves nothing changed.
        if (!tablesCible.isEmpty()) {
            QStringList verrous;
            for (const QString& table : tablesCible) verrous << base + QLatin1Char('.') + sqlIdentifiant(table) + QStringLiteral(" WRITE");
            try {
                root.execute(QStringLiteral("LOCK TABLES ") + liste(verrous));
            } catch (const std::exception& e) {
                if (!estDelaiVerrou(e)) throw;
                const QString qui = detenteurs(root);
                root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + echange);
                if (!retour) root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + source);
                effacerJournal();
                _log(QStringLiteral("Restauration arrêtée : tables occupées par ") + qui);
                return messageOccupees(cible_.attenteVerrous, qui);
            }
            tablesVerrouillees = true;
        }
        // A table that carries triggers cannot move to another database; the baseline makes
        // them again after the swap, the program's own and no other.
        for (const LigneSql& ligne :
             root.execute(QStringLiteral("SELECT trigger_name AS t FROM information_schema.triggers WHERE trigger_schema = :b"),
                          {{QStringLiteral("b"), cible_.base}})
                 .rows) {
            declencheursOtes = true;
            root.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1.%2").arg(base, sqlIdentifiant(ligne.texte(QStringLiteral("t")))));
        }
        if (tablesVerrouillees) {
            root.execute(QStringLiteral("UNLOCK TABLES"));
            tablesVerrouillees = false;
        }
        if (!retour) {
            // The previous data of the last restore give way to the current ones.
            root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + avant);
            root.execute(QStringLiteral("CREATE DATABASE ") + avant);
        }

        if (observateurEtapes_) observateurEtapes_(QStringLiteral("bascule"));
        // One statement: the shop's tables to the side, the new ones in, the side ones to the
        // previous data, and the mark that says it was made.
        QStringList paires;
        for (const QString& table : tablesCible)
            paires << QStringLiteral("%1.%2 TO %3.%2").arg(base, sqlIdentifiant(table), echange);
        for (const QString& table : tablesSource)
            paires << QStringLiteral("%1.%2 TO %3.%2").arg(source, sqlIdentifiant(table), base);
        for (const QString& table : tablesCible)
            paires << QStringLiteral("%1.%2 TO %3.%2").arg(echange, sqlIdentifiant(table), avant);
        paires << QStringLiteral("%1.%2 TO %1.%3").arg(echange, sqlIdentifiant(marqueAvant), sqlIdentifiant(marqueApres));
        root.execute(QStringLiteral("RENAME TABLE ") + liste(paires));
        declencheursOtes = false;

        {
            QMutexLocker verrou(&verrou_);
            ecrituresPendant_ = ecritures;
        }
        journal.etape = Etape::socle;
        ecrireJournal(journal);
        if (ecritures > 0)
            _log(QStringLiteral("%1 ligne(s) modifiée(s) par les postes pendant le chargement, gardée(s) dans %2")
                     .arg(ecritures)
                     .arg(baseAvant()));
        if (observateurEtapes_) observateurEtapes_(QStringLiteral("socle"));
        // A migration that fails is said at once (the data are in place): nothing is left for
        // the next start.
        const std::optional<QString> erreur = _finirBascule(root, motDePasseRoot, journal);
        effacerJournal();
        return erreur;
    } catch (const std::exception& e) {
        const QString texte = messageErreur(e);
        _log(QStringLiteral("EXCEPTION bascule: ") + texte);
        // Before the swap: the shop's data are as they were; their triggers come back.
        try {
            if (tablesVerrouillees) root.execute(QStringLiteral("UNLOCK TABLES"));
            if (journal.etape != Etape::socle) {
                if (declencheursOtes) _rattraperMigrations(motDePasseRoot, true);
                root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + echange);
                if (!retour) root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + source);
                effacerJournal();
                return QStringLiteral("Restauration échouée (%1).").arg(texte)
                       + QStringLiteral(" Les données n'ont pas changé.");
            }
        } catch (const std::exception& f) {
            _log(QStringLiteral("EXCEPTION bascule: remise en état : ") + messageErreur(f));
        }
        // Swapped, or not known to be put back: read-only stays until the next start ends it.
        if (lecture) lecture->garder();
        return QStringLiteral("Restauration interrompue (%1) : elle sera terminée ou annulée au prochain démarrage "
                              "du programme sur ce poste.")
            .arg(texte);
    }
}

std::optional<QString> SauvegardeService::_finirBascule(ConnexionMariaDb& root, const QString& motDePasseRoot,
                                                        const Journal& journal)
{
    root.execute(QStringLiteral("ALTER DATABASE %1 COMMENT = %2")
                     .arg(sqlIdentifiant(baseAvant()),
                          sqlLitteral(prefixeCommentaire + Horloge::maintenant().toString(Qt::ISODate))));
    root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(_baseEchange()));
    if (journal.source != baseAvant())
        root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(journal.source));
    // The data in place passed the catalogue's check: their version is read, the baseline
    // makes the schema's triggers and event, the later files what the data lack.
    if (const std::optional<qint64> version = _rattraperMigrations(motDePasseRoot)) return messageSchema(int(*version));
    return std::nullopt;
}

bool SauvegardeService::reprendreRestaurationInterrompue()
{
    if (!estDisponibleLocalement()) return true;
    const auto retenir = [this](bool entiere) {
        QMutexLocker verrou(&verrou_);
        baseEntiere_ = entiere;
        return entiere;
    };
    try {
        const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
        if (!motDePasseRoot || motDePasseRoot->isEmpty()) return true;
        auto root = _connexionRoot(*motDePasseRoot);
        // A restore under way (this process's or another's) is left alone.
        if (root->execute(QStringLiteral("SELECT GET_LOCK(:nom, 0) AS pris"), {{QStringLiteral("nom"), verrouRestauration}})
                .rows.value(0)
                .texte(QStringLiteral("pris"))
            != QStringLiteral("1"))
            return true;

        if (const std::optional<Journal> journal = lireJournal(); journal && journal->base == cible_.base) {
            bool basculee = journal->etape == Etape::socle;
            if (journal->etape == Etape::bascule) {
                const QStringList marques = tablesDe(*root, _baseEchange());
                basculee = marques.contains(marqueApres) || !marques.contains(marqueAvant);
            }
            QString avis;
            if (basculee) {
                _log(QStringLiteral("Restauration interrompue après l'échange des tables : fin de la restauration"));
                if (const std::optional<QString> erreur = _finirBascule(*root, *motDePasseRoot, *journal)) {
                    // Left read-only, the journal kept: the next start tries again.
                    _log(QStringLiteral("ERREUR reprise de la restauration: ") + *erreur);
                    ecrireAvis(QStringLiteral("Une restauration a été interrompue et n'a pas pu être terminée au "
                                              "démarrage : le serveur reste en lecture seule. Contactez le support."));
                    return retenir(false);
                }
                avis = journal->dateDonnees.isValid()
                           ? QStringLiteral("Une restauration a été interrompue, puis terminée au démarrage : les données "
                                            "sont celles de la sauvegarde du %1.")
                                 .arg(Formatters::dateHeure(journal->dateDonnees))
                           : QStringLiteral("Une restauration a été interrompue, puis terminée au démarrage : les données "
                                            "restaurées sont en place.");
            } else {
                _log(QStringLiteral("Restauration interrompue avant l'échange des tables : annulée"));
                if (journal->etape == Etape::bascule)
                    if (const std::optional<qint64> version = _rattraperMigrations(*motDePasseRoot, true)) {
                        _log(QStringLiteral("ERREUR reprise de la restauration: migration v%1").arg(*version));
                        return retenir(false);
                    }
                if (journal->source != baseAvant())
                    root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(journal->source));
                avis = QStringLiteral("Une restauration a été interrompue : les données n'ont pas changé.");
            }
            root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(_baseEchange()));
            effacerJournal();
            ecrireAvis(avis);
        } else {
            // Left by a restore whose journal did not come to be written.
            root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(baseChargement()));
            root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(_baseEchange()));
        }
        supprimerComptesRestes(*root, prefixeCompteRestauration);
        const LigneSql etat = root->execute(QStringLiteral("SELECT @@GLOBAL.read_only AS lecture")).rows.value(0);
        if (etat.texte(QStringLiteral("lecture")) == QStringLiteral("1")) {
            root->execute(QStringLiteral("SET GLOBAL read_only = OFF"));
            _log(QStringLiteral("Serveur remis en écriture : une restauration interrompue l'avait laissé en lecture seule."));
        }
        root->execute(QStringLiteral("DO RELEASE_LOCK(:nom)"), {{QStringLiteral("nom"), verrouRestauration}});
        return retenir(true);
    } catch (const std::exception& e) {
        _log(QStringLiteral("EXCEPTION reprise de la restauration: ") + messageErreur(e));
        return retenir(!QFileInfo::exists(cheminJournal()));
    }
}

std::optional<qint64> SauvegardeService::_rattraperMigrations(const QString& motDePasseRoot, bool socleSeul)
{
    // A cancel stops the load, never a migration halfway.
    const std::atomic<bool> jamais{false};
    const QString client = OutilMysql::programme(QStringLiteral("mariadb"));
    const QStringList connexion = OutilMysql::argumentsConnexion(QStringLiteral("root"), _port())
                                  << OutilMysql::argumentDelaiClient;

    // Every file of the installation in order, the baseline first, whatever the data's version:
    // each adds only what is missing (the tables that the data lack are made empty) and makes
    // its triggers and events anew, which a dump does not carry (see _ecrireDump) and the swap
    // took from the shop's tables. The data's version was checked before the swap (refusCopie).
    const QList<qint64> versions = versionsDuSchema();
    const QStringList argumentsMigration = QStringList(connexion) << QStringLiteral("--binary-mode=1") << cible_.base;
    for (const qint64 n : versions) {
        const QString fichier = Installation::dossierMigrations() + QStringLiteral("/migration_v%1.sql").arg(n);
        if (!QFileInfo::exists(fichier)) continue;
        const QString numero = QString::number(n);
        try {
            _log(QStringLiteral("Rattrapage migration v") + numero
                 + (socleSeul ? QStringLiteral(" sur les données remises en place...") : QStringLiteral(" après restauration...")));
            const ResultatOutil resultat = OutilMysql::executer(client, motDePasseRoot, argumentsMigration, fichier, jamais);
            if (resultat.code != 0) {
                _log(QStringLiteral("ERREUR rattrapage migration v") + numero + QStringLiteral(": ")
                     + resultat.raison(QStringLiteral("mariadb")));
                return n;
            }
            _log(QStringLiteral("Migration v") + numero + QStringLiteral(" rattrapée."));
        } catch (const std::exception& e) {
            _log(QStringLiteral("EXCEPTION rattrapage migration v") + numero + QStringLiteral(": ") + messageErreur(e));
            return n;
        }
    }
    return std::nullopt;
}
