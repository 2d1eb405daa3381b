#pragma once

// The Kelvo program's data written in memory for the import's tests: each list a table of
// named columns and rows of texts (nullptr for a NULL), as the analysis hands them over.

#include "services/auth_service.h"
#include "services/kelvo_import_service.h"

#include <QUuid>

#include <initializer_list>
#include <memory>
#include <utility>

namespace KelvoEssai {

// A table of the given columns; each row lists its values in the columns' order.
inline TableAccess table(const QStringList& colonnes, std::initializer_list<std::initializer_list<const char*>> lignes)
{
    TableAccess t{QStringLiteral("essai"), colonnes, {}};
    for (const auto& valeurs : lignes) {
        LigneAccess ligne;
        for (const char* v : valeurs) ligne.push_back(v ? ValeurAccess(QString::fromUtf8(v)) : std::nullopt);
        ligne.resize(colonnes.size());
        t.lignes.push_back(std::move(ligne));
    }
    return t;
}

// What the analysis of a file holding these lists would give the import.
inline KelvoAnalyse analyse(KelvoDonnees donnees)
{
    KelvoAnalyse a;
    a.donnees = std::make_shared<const KelvoDonnees>(std::move(donnees));
    return a;
}

// Every phase off, for a test to switch on the ones it looks at.
inline KelvoImportOptions aucunePhase()
{
    KelvoImportOptions o;
    for (const KelvoImportService::DefinitionPhase& phase : KelvoImportService::phases()) o.*phase.option = false;
    return o;
}

// A logged-in manager holding the import's right.
inline SessionAuth sessionImport()
{
    SessionAuth s;
    s.userId = 1;
    s.role = QStringLiteral("gerant");
    s.permissions = {1206};
    return s;
}

inline QString nouveauJeton() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The result of one phase, none when it did not run.
inline std::optional<ImportResult> resultatDe(const KelvoImportResult& r, const QString& libelle)
{
    for (const auto& [phase, resultat] : r.resultats)
        if (phase == libelle) return resultat;
    return std::nullopt;
}

// "<inserted> insérées, <ignored> ignorées", then the error lines cut after their identifier
// ("<identifiant> : …"), the server's wording left out.
inline QString resume(const std::optional<ImportResult>& r)
{
    if (!r) return QStringLiteral("absente");
    QString texte = QStringLiteral("%1 insérées, %2 ignorées").arg(r->inseres).arg(r->ignores);
    for (const QString& erreur : r->erreurs) {
        const qsizetype fin = erreur.indexOf(QStringLiteral(" : "));
        texte += QStringLiteral(" | ") + (fin < 0 ? erreur : erreur.left(fin) + QStringLiteral(" : …"));
        if (fin >= 0 && erreur.size() == fin + 3) texte += QStringLiteral("(sans message)");
    }
    return texte;
}

} // namespace KelvoEssai
