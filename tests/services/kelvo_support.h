#pragma once

// Kelvo data built in memory for the import's tests: source tables as the analysis gives
// them (their columns, then rows of nullable texts) and the analysis that carries them.

#include "services/kelvo_import_service.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kelvo_support {

// A source table: its columns, then its rows (std::nullopt for a NULL).
inline TableAccess table(const QStringList& colonnes, std::vector<LigneAccess> lignes = {})
{
    return TableAccess{QString(), colonnes, std::move(lignes)};
}

// The analysis of the lists that `remplir` fills; its counts stay 0 (the import reads none).
inline KelvoAnalyse analyse(const std::function<void(KelvoDonnees&)>& remplir)
{
    auto donnees = std::make_shared<KelvoDonnees>();
    remplir(*donnees);
    KelvoAnalyse resultat;
    resultat.donnees = std::move(donnees);
    return resultat;
}

// Every phase off: a test switches on the ones it runs.
inline KelvoImportOptions aucunePhase()
{
    return KelvoImportOptions{false, false, false, false, false, false, false, false,
                              false, false, false, false, false, false, false};
}

} // namespace kelvo_support
