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

// Marks of the swap: the statement that swaps the tables also renames the first into the
// second, so a look after a crash tells whether it was made.
const QString marqueAvant = QStringLiteral("bascule_a_faire");
const QString marqueApres = QStringLiteral("bascule_faite");
const QString prefixeCommentaire = QStringLiteral("restauration ");

QString messageSchema(int version)
{
    return QStringLiteral("Restauration faite, mais la mise à niveau du schéma a échoué (migration v%1) : le serveur "
                          "reste en lecture seule, et la mise à niveau sera reprise au prochain démarrage du programme "
                          "sur ce poste. Contactez le support si elle échoue encore.")
        .arg(version);
}

// A swap undone because the data that came in could not be brought to the schema (`raison`):
// which data are in place, for the user and for the next administrator's login alike.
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

QString messageInterrompue(const QString& texte)
{
    return QStringLiteral("Restauration interrompue (%1) : elle sera terminée ou annulée dès que le serveur répondra, "
                          "au plus tard au prochain démarrage du programme sur ce poste.")
        .arg(texte);
}

bool estConnexionPerdue(const std::exception& e)
{
    const auto* bd = dynamic_cast<const ErreurBd*>(&e);
    return bd && bd->connexionPerdue();
}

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
    QStringLiteral("Une restauration a été interrompue, puis terminée au démarrage : les données sont celles de la "
                   "sauvegarde du %1."),
    QStringLiteral("Une restauration a été interrompue, puis terminée au démarrage : les données restaurées sont en place."),
    QStringLiteral("Une restauration a été interrompue : les données n'ont pas changé."),
};

const AvisReprise avisRetour{
    QStringLiteral("Un retour aux données d'avant une restauration a été interrompu, puis terminé au démarrage : les "
                   "données en place sont celles d'avant la restauration du %1."),
    QStringLiteral("Un retour aux données d'avant une restauration a été interrompu, puis terminé au démarrage : les "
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
        return _echecBascule(r, e);
    }
}

std::optional<QString> SauvegardeService::_finir(Restauration& r)
{
    try {
        // The data stay read-only, the journal at `socle`, until the schema's triggers, event
        // and migrations are made: whatever stops them, the next start makes them again.
        if (const std::optional<EchecMigration> echec = _finirBascule(*r.root, r.motDePasseRoot)) {
            // A file that fails on these data would fail at every try: the data from before
            // go back. A failure that may pass is tried again by the next check.
            if (!echec->passager) return _revenirApresEchec(r, echec->raison);
            r.lecture->garder();
            repriseFaite_ = false;
            return messageSchema(int(echec->version));
        }
        r.journal.etape = Etape::nettoyage;
        ecrireJournal(r.journal);
        if (observateurEtapes_) observateurEtapes_(QStringLiteral("nettoyage"));
        if (r.lecture->lever()) {
            effacerJournal();
            // What may fail for a reason outside the restore comes last, the shop writable; what
            // it leaves, every start drops.
            _nettoyer(*r.root);
        } else {
            // The journal stays: the next check lifts it.
            _log(QStringLiteral("ERREUR restauration : lecture seule non levée (nouvel essai à la prochaine vérification)"));
            repriseFaite_ = false;
        }
    } catch (const std::exception& e) {
        return _echecBascule(r, e);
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

QString SauvegardeService::_echecBascule(Restauration& r, const std::exception& e)
{
    const QString texte = texteEchec(e);
    _log(QStringLiteral("EXCEPTION bascule: ") + messageErreur(e));
    // Before the swap: the shop's data are as they were; their triggers come back.
    try {
        if (r.tablesVerrouillees) r.root->execute(QStringLiteral("UNLOCK TABLES"));
        if (r.journal.etape == Etape::chargement || r.journal.etape == Etape::bascule) {
            if (r.declencheursOtes)
                if (const std::optional<EchecMigration> echec = _rattraperMigrations(r.motDePasseRoot, true))
                    throw Erreur(QStringLiteral("déclencheurs non refaits (migration v%1)").arg(echec->version));
            _abandonner(r, {});
            r.lecture.reset();
            return QStringLiteral("Restauration échouée (%1). Les données n'ont pas changé.").arg(texte);
        }
    } catch (const std::exception& f) {
        _log(QStringLiteral("EXCEPTION bascule: remise en état : ") + messageErreur(f));
    }
    // Swapped, with the server answering: the data from before go back now.
    if (r.journal.etape == Etape::socle && r.lecture && !estConnexionPerdue(e)) return _revenirApresEchec(r, texte);
    // Swapped, or not known to be put back: read-only stays until the next start ends it.
    if (r.lecture) r.lecture->garder();
    repriseFaite_ = false;
    return messageInterrompue(texte);
}

QString SauvegardeService::_revenirApresEchec(Restauration& r, const QString& raison)
{
    const bool retour = r.journal.source == baseAvant();
    _log(QStringLiteral("ERREUR après l'échange des tables (%1) : retour aux données d'avant").arg(raison));
    try {
        if (const std::optional<EchecMigration> echec = _defaireBascule(*r.root, r.motDePasseRoot, r.journal)) {
            // The data from before are back without their triggers: read-only stays, and the
            // next check makes them again (the journal says the swap is undone).
            r.lecture->garder();
            repriseFaite_ = false;
            return messageInterrompue(echec->raison);
        }
    } catch (const std::exception& e) {
        _log(QStringLiteral("EXCEPTION retour aux données d'avant : ") + messageErreur(e));
        r.lecture->garder();
        repriseFaite_ = false;
        return messageInterrompue(texteEchec(e));
    }
    // The data from before are whole: the journal goes, the shop is writable again, then what
    // may fail for an outside reason; the next login is told the same.
    effacerJournal();
    if (!r.lecture->lever()) {
        // Without a journal, the next check lifts it.
        _log(QStringLiteral("ERREUR restauration : lecture seule non levée (nouvel essai à la prochaine vérification)"));
        repriseFaite_ = false;
    }
    const QString texte = messageDefaite(retour, raison);
    ecrireAvis(texte);
    _nettoyer(*r.root);
    {
        QMutexLocker verrou(&verrou_);
        baseEntiere_ = true;
        ecrituresPendant_ = 0;
    }
    return texte;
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
        // A failure with the server answering would be met again: the next start tries.
        repriseFaite_ = true;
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
        bool basculee = journal->etape == Etape::socle || journal->etape == Etape::nettoyage;
        if (journal->etape == Etape::bascule) {
            const QStringList marques = tablesDe(root, _baseEchange());
            basculee = marques.contains(marqueApres) || !marques.contains(marqueAvant);
        }
        if (basculee) {
            _log(QStringLiteral("Restauration interrompue après l'échange des tables : fin de la restauration"));
            // At `nettoyage` the data were whole: only read-only and the clean-ups were left.
            const std::optional<EchecMigration> echec =
                journal->etape == Etape::nettoyage ? std::nullopt : _finirBascule(root, motDePasseRoot);
            if (echec && !echec->passager) {
                // These data cannot be brought to the schema: the data from before go back.
                _log(QStringLiteral("ERREUR reprise de la restauration: %1 : retour aux données d'avant").arg(echec->raison));
                if (const std::optional<EchecMigration> socle = _defaireBascule(root, motDePasseRoot, *journal)) {
                    _log(QStringLiteral("ERREUR reprise de la restauration: ") + socle->raison);
                    reprise.entiere = false;
                    reprise.refus = QStringLiteral("Restauration non lancée : une restauration interrompue n'a pas pu "
                                                   "être annulée (%1).")
                                        .arg(socle->raison);
                    return reprise;
                }
                avis = messageDefaite(journal->source == baseAvant(), echec->raison);
            } else if (echec) {
                // Left read-only, the journal kept: the next check tries again.
                _log(QStringLiteral("ERREUR reprise de la restauration: ") + echec->raison);
                ecrireAvis(QStringLiteral("Une restauration a été interrompue et n'a pas pu être terminée au "
                                          "démarrage (%1) : le serveur reste en lecture seule, et le programme la "
                                          "reprend à chaque vérification.")
                               .arg(echec->raison));
                reprise.entiere = false;
                reprise.refus = QStringLiteral("Restauration non lancée : une restauration interrompue n'a pas pu être "
                                               "terminée (%1).")
                                    .arg(echec->raison);
                return reprise;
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
                    _log(QStringLiteral("ERREUR reprise de la restauration: ") + echec->raison);
                    reprise.entiere = false;
                    reprise.refus = QStringLiteral("Restauration non lancée : une restauration interrompue n'a pas pu "
                                                   "être annulée (migration v%1).")
                                        .arg(echec->version);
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
                return EchecMigration{n, echecPassager(resultat.erreurs), raisonMigration(n, resultat.erreurs)};
            }
            _log(QStringLiteral("Migration v") + numero + QStringLiteral(" rattrapée."));
        } catch (const std::exception& e) {
            // The client not run: nothing of the file is at fault.
            _log(QStringLiteral("EXCEPTION rattrapage migration v") + numero + QStringLiteral(": ") + messageErreur(e));
            return EchecMigration{n, true, QStringLiteral("la migration v%1 n'a pas pu être lancée").arg(n)};
        }
    }
    return std::nullopt;
}
