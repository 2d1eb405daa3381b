#pragma once

// The Kelvo import's data written in memory for its tests: tables of the source as the
// analysis keeps them (columns, then rows of texts where nullptr stands for a NULL), an
// analysis over them, and options with every phase off to switch on only those a test needs;
// and the trial file of scripts/essai_kelvo.sh.

#include "services/donnees/import_service.h"
#include "services/donnees/kelvo_import_service.h"

#include "services/base/auth_service.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo_support {

// A source table: `colonnes`, then one list of values per row, in the columns' order.
inline TableAccess table(const QStringList& colonnes, std::initializer_list<std::initializer_list<const char*>> lignes)
{
    TableAccess t;
    t.colonnes = colonnes;
    for (const auto& ligne : lignes) {
        LigneAccess valeurs;
        for (const char* texte : ligne) valeurs.push_back(texte ? ValeurAccess(QString::fromUtf8(texte)) : ValeurAccess());
        t.lignes.push_back(std::move(valeurs));
    }
    return t;
}

// A source table from rows built by a test.
inline TableAccess table(const QStringList& colonnes, std::vector<LigneAccess> lignes = {})
{
    TableAccess t;
    t.colonnes = colonnes;
    t.lignes = std::move(lignes);
    return t;
}

// The analysis of `donnees`, its counts as the analysis takes them.
inline KelvoAnalyse analyse(KelvoDonnees donnees)
{
    return KelvoImportService::analyseDe(std::make_shared<const KelvoDonnees>(std::move(donnees)));
}

// The analysis of the lists that `remplir` fills.
inline KelvoAnalyse analyse(const std::function<void(KelvoDonnees&)>& remplir)
{
    KelvoDonnees donnees;
    remplir(donnees);
    return analyse(std::move(donnees));
}

// Every phase off.
inline KelvoImportOptions aucunePhase()
{
    return KelvoImportOptions{false, false, false, false, false, false, false, false,
                              false, false, false, false, false, false, false};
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

// A new operation token for one import.
inline QString jeton() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A phase's result as "<inserted> insérées, <ignored> ignorées", then its error lines.
inline QString resume(const ImportResult& r)
{
    return QStringLiteral("%1 insérées, %2 ignorées").arg(r.inseres).arg(r.ignores)
           + (r.erreurs.isEmpty() ? QString() : QStringLiteral(" | ") + r.erreurs.join(QStringLiteral(" | ")));
}

// The result of the phase `libelle`, or none when the phase did not run.
inline std::optional<ImportResult> resultatDe(const KelvoImportResult& r, const QString& libelle)
{
    for (const auto& [phase, resultat] : r.resultats)
        if (phase == libelle) return resultat;
    return std::nullopt;
}

// "<inserted> insérées, <ignored> ignorées", then the error lines cut after their identifier
// ("<identifiant> : …"), the server's wording left out; "absente" when the phase did not run.
inline QString resumeCourt(const std::optional<ImportResult>& r)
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

// The trial Kelvo SHOP file that scripts/essai_kelvo.sh writes, its stand-in tools first on
// PATH from `ecrire` until this goes: the real mdbtools reader analyses it as the tab does.
class FichierEssai {
public:
    FichierEssai() = default;
    FichierEssai(const FichierEssai&) = delete;
    FichierEssai& operator=(const FichierEssai&) = delete;
    ~FichierEssai()
    {
        if (ancienPath_) qputenv("PATH", *ancienPath_);
    }

    // False, with the script's output as a failure, when the file could not be written.
    bool ecrire()
    {
        if (!dossier_.isValid()) return false;
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {QStringLiteral(TARMELON_SOURCES "/scripts/essai_kelvo.sh"), dossier_.path()});
        if (!script.waitForFinished(60'000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
            ADD_FAILURE() << "essai_kelvo.sh : " << script.readAll().toStdString();
            return false;
        }
        ancienPath_ = qgetenv("PATH");
        qputenv("PATH", dossier_.path().toLocal8Bit() + ':' + *ancienPath_);
        return true;
    }
    QString chemin() const { return dossier_.filePath(QStringLiteral("DONNEES Kelvo SHOP.accdb")); }

private:
    QTemporaryDir dossier_;
    std::optional<QByteArray> ancienPath_;
};

} // namespace kelvo_support
