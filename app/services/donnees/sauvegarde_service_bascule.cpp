// The swap and the finish of a restore (its steps `_basculer` and `_finir`): the data that come
// in swapped in place of the shop's tables in one statement, the schema's triggers, event and
// migrations made again by the program; and what the next start does of a restore that a crash
// stopped.
#include "services/donnees/sauvegarde_service.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/base/echec_schema.h"
#include "services/base/outil_mysql.h"
#include "services/donnees/sauvegarde_service_interne.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QMutexLocker>
#include <QThread>

using namespace restauration;

namespace {

const QString prefixeCommentaire = QStringLiteral("restauration ");

QString liste(const QStringList& elements) { return elements.join(QStringLiteral(", ")); }

// What the next administrator's login is told of a restore that a crash stopped, one set for a
// file and one for the way back: finished (%1 the date of the data in place, or no date known),
// or undone.
struct AvisReprise {
    QString termineeDatee;
    QString terminee;
    QString annulee;
};

const AvisReprise avisFichier{
    QStringLiteral("Une restauration a été interrompue, puis terminée par le programme : les données sont celles de la "
                   "sauvegarde du %1."),
    QStringLiteral("Une restauration a été interrompue, puis terminée par le programme : les données restaurées sont en place."),
    QStringLiteral("Une restauration a été interrompue : les données n'ont pas changé."),
};

const AvisReprise avisRetour{
    QStringLiteral("Un retour aux données d'avant une restauration a été interrompu, puis terminé par le programme : les "
                   "données en place sont celles d'avant la restauration du %1."),
    QStringLiteral("Un retour aux données d'avant une restauration a été interrompu, puis terminé par le programme : les "
                   "données d'avant la restauration sont en place."),
    QStringLiteral("Un retour aux données d'avant une restauration a été interrompu : les données n'ont pas changé."),
};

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

std::optional<QString> SauvegardeService::_basculer(Restauration& r, const QList<Deplacement>& deplacements)
{
    ConnexionMariaDb& root = *r.root;
    const QString base = sqlIdentifiant(cible_.base);
    const QString echange = sqlIdentifiant(_baseEchange());
    try {
        // The side database and its mark, made while the stations write on. On a restore it
        // receives the previous data's old copy; on the way back the current tables pass through.
        r.basesCreees << _baseEchange();
        root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + echange);
        if (const std::optional<QString> refus = creerBase(root, _baseEchange())) return _abandonner(r, *refus);
        root.execute(QStringLiteral("CREATE TABLE %1.%2 (id INT)").arg(echange, sqlIdentifiant(marqueAvant)));
        if (const std::optional<QString> refus = creerBase(root, baseAvant(), true)) return _abandonner(r, *refus);

        const QStringList tablesCible = tablesDe(root, cible_.base);
        if (std::optional<QString> occupees = _attendreTables(r, tablesCible)) return occupees;
        if (observateurEtapes_) observateurEtapes_(QStringLiteral("lecture_seule"));
        // The swap's own wait: every table is free now.
        root.execute(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(cible_.attenteVerrous));
        const qint64 ecritures = qMax<qint64>(0, lignesModifiees(root, cible_.base) - r.ecrituresAvant);
        r.journal.etape = Etape::bascule;
        r.journalEcrit = true;
        ecrireJournal(r.journal);

        QHash<QString, QStringList> tables{{cible_.base, tablesCible}};
        for (const Deplacement& d : deplacements)
            if (!tables.contains(d.tablesDe)) tables.insert(d.tablesDe, tablesDe(root, d.tablesDe));
        // A table that carries triggers cannot move to another database; the baseline makes
        // them again after the swap, the program's own and no other.
        for (const LigneSql& ligne :
             root.execute(QStringLiteral("SELECT trigger_name AS t FROM information_schema.triggers WHERE trigger_schema = :b"),
                          {{QStringLiteral("b"), cible_.base}})
                 .rows) {
            r.declencheursOtes = true;
            root.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1.%2").arg(base, sqlIdentifiant(ligne.texte(QStringLiteral("t")))));
        }
        if (r.tablesVerrouillees) {
            root.execute(QStringLiteral("UNLOCK TABLES"));
            r.tablesVerrouillees = false;
        }

        if (observateurEtapes_) observateurEtapes_(QStringLiteral("bascule"));
        // One statement: every move, and the mark that says it was made.
        QStringList paires;
        for (const Deplacement& d : deplacements)
            for (const QString& table : std::as_const(tables[d.tablesDe]))
                paires << QStringLiteral("%1.%2 TO %3.%2").arg(sqlIdentifiant(d.de), sqlIdentifiant(table), sqlIdentifiant(d.vers));
        paires << QStringLiteral("%1.%2 TO %1.%3").arg(echange, sqlIdentifiant(marqueAvant), sqlIdentifiant(marqueApres));
        root.execute(QStringLiteral("RENAME TABLE ") + liste(paires));
        r.declencheursOtes = false;

        {
            QMutexLocker verrou(&verrou_);
            ecrituresPendant_ = ecritures;
        }
        r.journal.etape = Etape::socle;
        ecrireJournal(r.journal);
        if (ecritures > 0)
            _log(QStringLiteral("%1 ligne(s) modifiée(s) par les postes pendant le chargement, gardée(s) dans %2")
                     .arg(ecritures)
                     .arg(baseAvant()));
        if (observateurEtapes_) observateurEtapes_(QStringLiteral("socle"));
        return std::nullopt;
    } catch (const std::exception& e) {
        // None: the swap made, seen on a new connection; the finish goes on.
        return _echecBascule(r, e);
    }
}

std::optional<QString> SauvegardeService::_finir(Restauration& r)
{
    for (;;) {
        try {
            // The data stay read-only, the journal at `socle`, until the schema's triggers, event
            // and migrations are made: whatever stops them, the next check makes them again.
            if (const std::optional<EchecMigration> echec = _finirBascule(*r.root, r.motDePasseRoot)) {
                // With the server answering, the data from before go back at once: a file that
                // fails on these data would fail at every try, and a passing failure leaves the
                // restore to be run again. A server gone ends it when it answers.
                if (!echec->serveurPerdu) return _revenirApresEchec(r, echec->raison);
                r.lecture->garder();
                repriseFaite_ = false;
                const QString texte = messageInterrompue(echec->raison, Cote::apres, r.journal.source == baseAvant());
                ecrireAvis(texte);
                return texte;
            }
            // Every file ran: a start's failure to bring the data to the schema no longer holds.
            QFile::remove(EchecSchema::chemin());
            // Told to the next login should the process stop before its end; taken back after.
            try {
                ecrireAvis(_avisReussite(r));
            } catch (const std::exception& e) {
                _log(QStringLiteral("ERREUR avis de la restauration non écrit : ") + messageErreur(e));
            }
            r.journal.etape = Etape::nettoyage;
            ecrireJournal(r.journal);
            if (observateurEtapes_) observateurEtapes_(QStringLiteral("nettoyage"));
            if (r.lecture->lever()) {
                effacerJournal();
                if (observateurEtapes_) observateurEtapes_(QStringLiteral("suppression"));
                // What may fail for a reason outside the restore comes last, the shop writable; what
                // it leaves, every start drops.
                _nettoyer(*r.root);
            } else {
                // The journal stays: the next check lifts it.
                _log(QStringLiteral("ERREUR restauration : lecture seule non levée (nouvel essai à la prochaine vérification)"));
                repriseFaite_ = false;
            }
            break;
        } catch (const std::exception& e) {
            // None: root's connection made again, the finish runs again from its start.
            if (std::optional<QString> texte = _echecBascule(r, e)) return texte;
        }
    }
    // The tables of later versions that the data lacked, made empty by the migrations (a
    // restore made stays made if they cannot be listed).
    try {
        QStringList creees;
        for (const QString& table : tablesDe(*r.root, cible_.base))
            if (!r.chargees.contains(table)) creees << table;
        QMutexLocker verrou(&verrou_);
        tablesCreees_ = creees;
    } catch (const std::exception& e) {
        _log(QStringLiteral("EXCEPTION restauration: tables créées non lues : ") + messageErreur(e));
    }
    return std::nullopt;
}

std::optional<SauvegardeService::EchecMigration>
SauvegardeService::_defaireBascule(ConnexionMariaDb& root, const QString& motDePasseRoot, Journal& journal)
{
    const bool retour = journal.source == baseAvant();
    const QString echange = sqlIdentifiant(_baseEchange());
    // The mark that the swap renamed is there to be renamed back (made again if a hand took it).
    if (const std::optional<QString> refus = creerBase(root, _baseEchange(), true)) throw Erreur(*refus);
    root.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (id INT)").arg(echange, sqlIdentifiant(marqueApres)));
    // From here the mark tells which side the data are on.
    journal.etape = Etape::bascule;
    ecrireJournal(journal);
    // The triggers the baseline made on the data that came in: a table carrying them cannot move.
    for (const LigneSql& ligne :
         root.execute(QStringLiteral("SELECT trigger_name AS t FROM information_schema.triggers WHERE trigger_schema = :b"),
                      {{QStringLiteral("b"), cible_.base}})
             .rows)
        root.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1.%2")
                         .arg(sqlIdentifiant(cible_.base), sqlIdentifiant(ligne.texte(QStringLiteral("t")))));

    // What each database holds now (the shop's with the tables the migrations made), moved back
    // the way the swap moved them.
    const QStringList boutique = tablesDe(root, cible_.base);
    const QStringList avant = tablesDe(root, baseAvant());
    QStringList ancienne = tablesDe(root, _baseEchange());
    ancienne.removeAll(marqueAvant);
    ancienne.removeAll(marqueApres);
    QStringList paires;
    const auto deplacer = [&paires](const QStringList& tables, const QString& de, const QString& vers) {
        for (const QString& table : tables)
            paires << QStringLiteral("%1.%2 TO %3.%2").arg(sqlIdentifiant(de), sqlIdentifiant(table), sqlIdentifiant(vers));
    };
    if (retour) {
        // The shop's data before the way back are the previous data now; they pass through
        // the side database.
        deplacer(avant, baseAvant(), _baseEchange());
        deplacer(boutique, cible_.base, baseAvant());
        deplacer(avant, _baseEchange(), cible_.base);
    } else {
        // The data that came in go to the loading database, dropped after.
        if (const std::optional<QString> refus = creerBase(root, baseChargement(), true)) throw Erreur(*refus);
        deplacer(boutique, cible_.base, baseChargement());
        deplacer(avant, baseAvant(), cible_.base);
        deplacer(ancienne, _baseEchange(), baseAvant());
    }
    paires << QStringLiteral("%1.%2 TO %1.%3").arg(echange, sqlIdentifiant(marqueApres), sqlIdentifiant(marqueAvant));
    root.execute(QStringLiteral("RENAME TABLE ") + liste(paires));
    _log(retour ? QStringLiteral("Retour annulé : les données qui étaient en place sont remises")
                : QStringLiteral("Restauration annulée : les données d'avant la restauration sont remises"));

    // Their triggers and event again. They had passed every file before: a later file that
    // fails on them now leaves them as they were, which the shop used.
    std::optional<EchecMigration> echec = _rattraperMigrations(motDePasseRoot, true);
    const QList<qint64> versions = versionsDuSchema();
    if (echec && !versions.isEmpty() && echec->version != versions.first()) {
        _log(QStringLiteral("Données d'avant remises sans la migration v%1 (%2)").arg(echec->version).arg(echec->raison));
        echec.reset();
    }
    return echec;
}

std::optional<SauvegardeService::EchecMigration> SauvegardeService::_finirBascule(ConnexionMariaDb& root,
                                                                                  const QString& motDePasseRoot)
{
    // The data in place passed the catalogue's check: their version is read, the baseline
    // makes the schema's triggers and event, the later files what the data lack.
    if (std::optional<EchecMigration> echec = _rattraperMigrations(motDePasseRoot)) return echec;
    // Dated once they stay: a swap undone leaves the previous data's old date.
    root.execute(QStringLiteral("ALTER DATABASE %1 COMMENT = %2")
                     .arg(sqlIdentifiant(baseAvant()),
                          sqlLitteral(prefixeCommentaire + Horloge::maintenant().toString(Qt::ISODate))));
    return std::nullopt;
}

QStringList SauvegardeService::_nettoyer(ConnexionMariaDb& root)
{
    QStringList restes;
    for (const QString& nom : {baseChargement(), _baseEchange(), baseSchema(cible_.base)}) {
        try {
            root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(nom));
        } catch (const std::exception& e) {
            _log(QStringLiteral("ERREUR nettoyage de la restauration : base %1 non supprimée (%2) ; nouvel essai au "
                                "prochain démarrage")
                     .arg(nom, messageErreur(e)));
            restes << nom;
        }
    }
    return restes;
}

bool SauvegardeService::reprendreRestaurationInterrompue()
{
    if (!estDisponibleLocalement()) {
        repriseFaite_ = true;
        return true;
    }
    const auto retenir = [this](bool entiere) {
        QMutexLocker verrou(&verrou_);
        baseEntiere_ = entiere;
        return entiere;
    };
    try {
        const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
        if (!motDePasseRoot || motDePasseRoot->isEmpty()) {
            repriseFaite_ = true;
            return true;
        }
        auto root = _connexionRoot(*motDePasseRoot);
        // A restore under way (this process's or another's) is left alone, and looked at again
        // at the next check. The lock is held on a connection of its own, given back at the end.
        auto verrou = _connexionRoot(*motDePasseRoot);
        if (!prendreVerrouRestauration(*verrou)) {
            _log(QStringLiteral("Reprise de la restauration remise : une restauration est en cours"));
            repriseFaite_ = false;
            return true;
        }
        const Reprise reprise = _reprendre(*root, *motDePasseRoot);
        verrou.reset();
        // What would refuse the next restore is said at the start, before anyone asks for one.
        if (reprise.refus) _log(QStringLiteral("Au démarrage : ") + *reprise.refus);
        // A failure with the server answering would be met again, but for triggers that the data
        // from before could not get back: each check tries them again.
        repriseFaite_ = !reprise.laisse;
        return retenir(reprise.entiere);
    } catch (const std::exception& e) {
        // The server gone: tried again at the next check.
        _log(QStringLiteral("EXCEPTION reprise de la restauration: ") + messageErreur(e));
        repriseFaite_ = false;
        return retenir(!QFileInfo::exists(cheminJournal()));
    }
}

SauvegardeService::Reprise SauvegardeService::_reprendre(ConnexionMariaDb& root, const QString& motDePasseRoot)
{
    Reprise reprise;
    std::optional<Journal> journal = lireJournal();
    // Only the shop's own loading or previous-data database is ever dropped or swapped in on
    // the journal's word: a journal that names another one is set aside, nothing done after it.
    if (journal
        && (journal->base != cible_.base || (journal->source != baseChargement() && journal->source != baseAvant()))) {
        _log(QStringLiteral("Journal de restauration refusé (base « %1 », source « %2 ») : ignoré")
                 .arg(journal->base.left(64), journal->source.left(64)));
        journal.reset();
    }
    if (!journal && QFileInfo::exists(cheminJournal())) {
        if (!lireJournal()) _log(QStringLiteral("Journal de restauration illisible : ignoré"));
        effacerJournal();
    }

    std::optional<QString> avis;
    if (journal) {
        const AvisReprise& textes = journal->source == baseAvant() ? avisRetour : avisFichier;
        const bool retour = journal->source == baseAvant();
        bool basculee = journal->etape == Etape::socle || journal->etape == Etape::nettoyage;
        if (journal->etape == Etape::bascule) basculee = echangeFait(root, _baseEchange());
        if (basculee) {
            _log(QStringLiteral("Restauration interrompue après l'échange des tables : fin de la restauration"));
            // At `nettoyage` the data were whole: only read-only and the clean-ups were left.
            const std::optional<EchecMigration> echec =
                journal->etape == Etape::nettoyage ? std::nullopt : _finirBascule(root, motDePasseRoot);
            if (echec && echec->serveurPerdu) {
                // Tried again at the next check, once the server answers (or the client runs).
                const QString texte = messageInterrompue(echec->raison, Cote::apres, retour);
                ecrireAvis(texte);
                throw Erreur(texte);
            }
            if (echec) {
                // These data cannot be brought to the schema now: the data from before go back.
                _log(QStringLiteral("ERREUR reprise de la restauration: %1 : retour aux données d'avant").arg(echec->raison));
                if (const std::optional<EchecMigration> socle = _defaireBascule(root, motDePasseRoot, *journal)) {
                    _log(QStringLiteral("ERREUR reprise de la restauration: ") + socle->raison);
                    ecrireAvis(messageDefaite(retour, echec->raison) + QLatin1Char(' ') + messageSansSocle(socle->raison));
                    reprise.entiere = false;
                    reprise.laisse = true;
                    return reprise;
                }
                avis = messageDefaite(retour, echec->raison);
            } else {
                journal->etape = Etape::nettoyage;
                ecrireJournal(*journal);
                avis = journal->dateDonnees.isValid()
                           ? textes.termineeDatee.arg(Formatters::dateHeure(journal->dateDonnees))
                           : textes.terminee;
            }
        } else {
            _log(QStringLiteral("Restauration interrompue avant l'échange des tables : annulée"));
            // The swap may have dropped the shop's triggers before it stopped.
            if (journal->etape == Etape::bascule)
                if (const std::optional<EchecMigration> echec = _rattraperMigrations(motDePasseRoot, true)) {
                    if (echec->serveurPerdu)
                        throw Erreur(messageInterrompue(QStringLiteral("le serveur ne répond plus"), Cote::avant, retour));
                    // The data in place are those from before, without their triggers: read-only
                    // stays, and a new restore or the way back may go on over them.
                    _log(QStringLiteral("ERREUR reprise de la restauration: ") + echec->raison);
                    reprise.entiere = false;
                    reprise.laisse = true;
                    return reprise;
                }
            // The journal goes before anything is dropped.
            effacerJournal();
            avis = textes.annulee;
        }
    }
    // The data are whole: the shop writable again, then what may fail for an outside reason.
    const LigneSql etat = root.execute(QStringLiteral("SELECT @@GLOBAL.read_only AS lecture")).rows.value(0);
    if (etat.texte(QStringLiteral("lecture")) == QStringLiteral("1")) {
        root.execute(QStringLiteral("SET GLOBAL read_only = OFF"));
        _log(QStringLiteral("Serveur remis en écriture : une restauration interrompue l'avait laissé en lecture seule."));
    }
    if (avis) ecrireAvis(*avis);
    effacerJournal();
    if (const QStringList restes = _nettoyer(root); !restes.isEmpty())
        reprise.refus = QStringLiteral("Restauration non lancée : la base « %1 » laissée par une restauration précédente ne "
                                       "peut pas être supprimée : retirez les fichiers ajoutés à son dossier (mysql/data/%1).")
                            .arg(restes.first());
    // A plain file under the name of a database the restore makes stops every restore: named
    // here, at each start and before each restore.
    else if (std::optional<QString> entree = entreeALaPlaceDeBase(root, {baseChargement(), _baseEchange(), baseAvant(), baseSchema(cible_.base)}))
        reprise.refus = std::move(entree);
    try {
        supprimerComptesRestes(root, prefixeCompteRestauration);
    } catch (const std::exception& e) {
        _log(QStringLiteral("ERREUR comptes temporaires non supprimés : ") + messageErreur(e));
    }
    OutilMysql::supprimerRestes();
    return reprise;
}

std::optional<SauvegardeService::EchecMigration> SauvegardeService::_rattraperMigrations(const QString& motDePasseRoot,
                                                                                         bool socleSeul)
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
                const bool passager = echecPassager(resultat.erreurs);
                // A server stopped under the file is told as such, never as the file failing; a
                // client stopped without a server's error is left for a later try too.
                if (passager && !_serveurRepond(motDePasseRoot))
                    return EchecMigration{n, true,
                                          QStringLiteral("le serveur ne répond plus pendant la mise à niveau du schéma, "
                                                         "migration v%1")
                                              .arg(n),
                                          true};
                return EchecMigration{n, passager, raisonMigration(n, resultat.erreurs),
                                      passager && !resultat.erreurs.contains(QStringLiteral("ERROR "))};
            }
            _log(QStringLiteral("Migration v") + numero + QStringLiteral(" rattrapée."));
        } catch (const std::exception& e) {
            // The client not run: nothing of the file is at fault.
            _log(QStringLiteral("EXCEPTION rattrapage migration v") + numero + QStringLiteral(": ") + messageErreur(e));
            return EchecMigration{n, true, QStringLiteral("la migration v%1 n'a pas pu être lancée").arg(n), true};
        }
    }
    return std::nullopt;
}
