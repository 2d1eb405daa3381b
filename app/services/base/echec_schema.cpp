/*
 * Turns two sources, a failure note on disk and the version read from the server, into one kind of
 * answer: an empty optional, or a whole French sentence to show the user. refus() looks at the
 * file alone and needs no connection. controler() queries the view and leaves the verdict to
 * refusEtat(), which does no input or output of its own. Nothing is cached, so each call answers
 * from what it reads or is given then.
 */
#include "services/base/echec_schema.h"

#include "core/utils/installation.h"

#include <QFile>

#ifndef TARMELON_VERSION_SCHEMA
#error "TARMELON_VERSION_SCHEMA : version du schéma non fournie par le build"
#endif

namespace EchecSchema {

namespace {

// One sentence for every refusal: what is wrong, then what to do.
QString refusNomme(const QString& raison, const QString& issue)
{
    // The two-text arg() fills both places in one pass, so a "%2" inside `raison`, which may carry
    // text from the file, is not taken for a placeholder.
    return QStringLiteral("Enregistrement refusé : %1 Aucune vente ni autre écriture n'est enregistrée tant que %2.")
        .arg(raison, issue);
}

const QString issueServeur = QStringLiteral("la base n'est pas au schéma de ce programme");

} // namespace

QString chemin() { return Installation::chemin(QStringLiteral("mysql/schema.echec")); }

std::optional<QString> refus()
{
    QFile fichier(chemin());
    if (!fichier.open(QIODevice::ReadOnly)) return std::nullopt;
    // The read is bounded in bytes, the text shown in characters. A blank file still refuses, with
    // the stock reason below.
    const QString raison = QString::fromUtf8(fichier.read(600)).trimmed().left(400);
    return refusNomme(QStringLiteral("la base de données n'est pas au schéma de cette version du programme (%1).")
                          .arg(raison.isEmpty() ? QStringLiteral("mise à niveau échouée") : raison),
                      QStringLiteral("le serveur n'a pas redémarré sans erreur ou qu'une sauvegarde n'a pas été restaurée"));
}

QString vueEtat() { return QStringLiteral("etat_schema"); }

qint64 versionAttendue() { return TARMELON_VERSION_SCHEMA; }

std::optional<QString> refusEtat(const std::optional<Etat>& etat)
{
    const qint64 attendue = versionAttendue();
    const QString relancer = QStringLiteral("la mise à jour a échoué sur le poste serveur ; relancez le programme sur le "
                                            "poste serveur pour en voir la raison.");
    // Tested first, since the comparisons below need a version. The first arg() fills both %1, the
    // second puts `relancer` in %2.
    if (!etat || !etat->version)
        return refusNomme(QStringLiteral("la base du serveur ne dit pas sa version (antérieure à la version %1, ou sa mise "
                                         "à jour inachevée), ce programme attend la version %1 : %2")
                              .arg(attendue)
                              .arg(relancer),
                          issueServeur);
    const qint64 version = *etat->version;
    if (version > attendue)
        return refusNomme(QStringLiteral("la base du serveur est en version %1, ce programme attend %2 : mettez ce "
                                         "programme à jour.")
                              .arg(version)
                              .arg(attendue),
                          issueServeur);
    if (version < attendue)
        return refusNomme(QStringLiteral("la base du serveur est en version %1, ce programme attend %2 : %3")
                              .arg(version)
                              .arg(attendue)
                              .arg(relancer),
                          issueServeur);
    // Reached only when the highest version is the expected one: with 7 expected, rows 6 and 7
    // give version 7 and 2 lines, which is still refused.
    if (etat->lignes != 1)
        return refusNomme(QStringLiteral("la version de la base du serveur est ambiguë (%1 lignes, la plus haute %2), ce "
                                         "programme attend une seule version %3 : %4")
                              .arg(etat->lignes)
                              .arg(version)
                              .arg(attendue)
                              .arg(relancer),
                          issueServeur);
    return std::nullopt;
}

std::optional<QString> controler(ConnexionSql& connexion)
{
    std::optional<Etat> etat;
    try {
        const LigneSql ligne =
            connexion.execute(QStringLiteral("SELECT version AS v, lignes AS n FROM ") + vueEtat()).rows.value(0);
        Etat lu;
        if (const ValeurTexte v = ligne.valeur(QStringLiteral("v"))) {
            bool nombre = false;
            const qint64 version = v->toLongLong(&nombre);
            // Text that is not a number leaves the version empty, so it is refused as unknown
            // instead of compared as 0.
            if (nombre) lu.version = version;
        }
        lu.lignes = ligne.texte(QStringLiteral("n")).toLongLong();
        // Set only once the row is read in full: an ErreurBd before this leaves `etat` empty,
        // which refusEtat() refuses.
        etat = lu;
    } catch (const ErreurBd& e) {
        if (e.connexionPerdue()) throw;
    }
    return refusEtat(etat);
}

} // namespace EchecSchema
