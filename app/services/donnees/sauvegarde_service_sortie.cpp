// The ways out of a swap that failed: where the data are, read from the swap's mark; the swap
// undone, or the restore left for the next check once the server answers; the notices for the
// next administrator's login.
#include "services/donnees/sauvegarde_service.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "services/base/database_service.h"
#include "services/donnees/sauvegarde_service_interne.h"

#include <QMutexLocker>

using namespace restauration;

QString SauvegardeService::_avisReussite(const Restauration& r) const
{
    const bool retour = r.journal.source == baseAvant();
    const QString date = Formatters::dateHeure(r.journal.dateDonnees);
    QString texte = r.avisTrouve ? (retour ? QStringLiteral("Une restauration avait été interrompue ; le retour aux données "
                                                            "d'avant la restauration lancé ensuite a réussi : ")
                                           : QStringLiteral("Une restauration avait été interrompue ; la restauration "
                                                            "lancée ensuite a réussi : "))
                                 : (retour ? QStringLiteral("Le retour aux données d'avant la restauration a réussi : ")
                                           : QStringLiteral("La restauration a réussi : "));
    if (retour)
        texte += r.journal.dateDonnees.isValid()
                     ? QStringLiteral("les données en place sont celles d'avant la restauration du %1.").arg(date)
                     : QStringLiteral("les données d'avant la restauration sont en place.");
    else
        texte += r.journal.dateDonnees.isValid() ? QStringLiteral("les données sont celles de la sauvegarde du %1.").arg(date)
                                                 : QStringLiteral("les données restaurées sont en place.");
    return texte;
}

std::optional<QString> SauvegardeService::_echecBascule(Restauration& r, const std::exception& e)
{
    const QString texte = texteEchec(e);
    const bool retour = r.journal.source == baseAvant();
    _log(QStringLiteral("EXCEPTION bascule: ") + messageErreur(e));
    Cote cote = r.journal.etape == Etape::chargement ? Cote::avant
                : r.journal.etape == Etape::bascule  ? Cote::inconnu
                                                     : Cote::apres;
    // Root's connection lost: a new one tells where the data are, and lets the restore go on.
    const bool renouee = estConnexionPerdue(e) && _renouer(r);
    bool repond = !estConnexionPerdue(e) || renouee;
    if (repond && cote == Cote::inconnu) {
        try {
            cote = echangeFait(*r.root, _baseEchange()) ? Cote::apres : Cote::avant;
            _log(cote == Cote::apres ? QStringLiteral("Marque de l'échange : échange fait")
                                     : QStringLiteral("Marque de l'échange : échange non fait"));
        } catch (const std::exception& f) {
            _log(QStringLiteral("EXCEPTION bascule: marque de l'échange non lue : ") + messageErreur(f));
            repond = false;
        }
    }
    if (repond && cote == Cote::avant) {
        // Before the swap: the shop's data are as they were; their triggers come back.
        try {
            if (r.tablesVerrouillees) r.root->execute(QStringLiteral("UNLOCK TABLES"));
            r.tablesVerrouillees = false;
            if (r.declencheursOtes)
                if (const std::optional<EchecMigration> echec = _rattraperMigrations(r.motDePasseRoot, true))
                    throw Erreur(QStringLiteral("déclencheurs non refaits (migration v%1)").arg(echec->version));
            _abandonner(r, {});
            r.lecture.reset();
            return QStringLiteral("Restauration échouée (%1). Les données n'ont pas changé.").arg(texte);
        } catch (const std::exception& f) {
            _log(QStringLiteral("EXCEPTION bascule: remise en état : ") + messageErreur(f));
            repond = false;
        }
    }
    if (repond && cote == Cote::apres) {
        if (r.journal.etape != Etape::socle) {
            r.journal.etape = Etape::socle;
            ecrireJournal(r.journal);
        }
        r.declencheursOtes = false;
        // A connection made again: the finish goes on. An error with the server answering: the data
        // from before go back now.
        if (renouee) return std::nullopt;
        return _revenirApresEchec(r, texte);
    }
    // The server gone: read-only and the journal stay; the next check ends it once it answers.
    if (r.lecture) r.lecture->garder();
    repriseFaite_ = false;
    const QString message = messageInterrompue(texte, cote, retour);
    if (cote != Cote::avant) ecrireAvis(message);
    return message;
}

QString SauvegardeService::_revenirApresEchec(Restauration& r, const QString& raison)
{
    const bool retour = r.journal.source == baseAvant();
    _log(QStringLiteral("ERREUR après l'échange des tables (%1) : retour aux données d'avant").arg(raison));
    try {
        if (const std::optional<EchecMigration> echec = _defaireBascule(*r.root, r.motDePasseRoot, r.journal)) {
            // The data from before are back without their triggers: read-only stays; a new
            // restore and the way back stay open (the journal says the swap is undone).
            r.lecture->garder();
            repriseFaite_ = false;
            const QString texte = messageDefaite(retour, raison) + QLatin1Char(' ') + messageSansSocle(echec->raison);
            ecrireAvis(texte);
            return texte;
        }
    } catch (const std::exception& e) {
        _log(QStringLiteral("EXCEPTION retour aux données d'avant : ") + messageErreur(e));
        r.lecture->garder();
        repriseFaite_ = false;
        // Where the undo stopped, its journal says: at `bascule` from its first step.
        const QString texte = messageInterrompue(texteEchec(e), r.journal.etape == Etape::socle ? Cote::apres : Cote::inconnu, retour);
        ecrireAvis(texte);
        return texte;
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

void SauvegardeService::_rendreJournalLaisse(Restauration& r)
{
    if (r.lecture) r.lecture->garder();
    repriseFaite_ = false;
    try {
        const QString echange = sqlIdentifiant(_baseEchange());
        if (const std::optional<QString> refus = creerBase(*r.root, _baseEchange(), true)) throw Erreur(*refus);
        r.root->execute(QStringLiteral("DROP TABLE IF EXISTS %1.%2").arg(echange, sqlIdentifiant(marqueApres)));
        r.root->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (id INT)").arg(echange, sqlIdentifiant(marqueAvant)));
        ecrireJournal(*r.journalLaisse);
        r.root->execute(QStringLiteral("SET GLOBAL read_only = ON"));
    } catch (const std::exception& e) {
        _log(QStringLiteral("EXCEPTION restauration: journal des données sans déclencheurs non remis : ") + messageErreur(e));
    }
}

bool SauvegardeService::_serveurRepond(const QString& motDePasseRoot) const noexcept
{
    try {
        _connexionRoot(motDePasseRoot)->execute(QStringLiteral("DO 1"));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
