#pragma once

// The Kelvo import's data built in memory for a test: the tables a test fills, every other
// list empty, and the analysis' counts taken from the lists.

#include "services/kelvo_import_service.h"

#include <QStringList>

#include <memory>
#include <vector>

// A table of the Access file: its columns, then each row's values in the same order
// (std::nullopt for a NULL).
inline TableAccess tableKelvo(const QString& nom, const QStringList& colonnes, std::vector<LigneAccess> lignes = {})
{
    return TableAccess{nom, colonnes, std::move(lignes)};
}

// The analysis of `donnees`, as the import receives it.
inline KelvoAnalyse analyseKelvo(KelvoDonnees donnees)
{
    KelvoAnalyse a;
    a.nbFamilles = int(donnees.familles.size());
    a.nbTarifs = int(donnees.tarifs.lignes.size());
    a.nbClients = int(donnees.clients.lignes.size());
    a.nbFournisseurs = int(donnees.fournisseurs.lignes.size());
    a.nbCreditsClients = int(donnees.creditsClients.lignes.size());
    a.nbCreditsFournisseurs = int(donnees.creditsFournisseurs.lignes.size());
    a.nbAvoirs = int(donnees.avoirs.lignes.size());
    a.nbDepenses = int(donnees.depensesCaisse.lignes.size() + donnees.depensesComptables.lignes.size());
    a.nbRetraitsDef = int(donnees.retraitsDef.lignes.size());
    a.nbCommandesFournisseur = int(donnees.commandesFournisseur.lignes.size());
    a.nbCorrections = int(donnees.correctionsDetail.lignes.size());
    a.nbOperations = int(donnees.operations.lignes.size());
    a.nbRemboursementsClients = int(donnees.remboursementsClients.lignes.size());
    a.nbRemboursementsFournisseurs = int(donnees.remboursementsFournisseurs.lignes.size());
    a.nbArrets = int(donnees.arrets.lignes.size());
    a.donnees = std::make_shared<const KelvoDonnees>(std::move(donnees));
    return a;
}

// The import's options with every phase switched off.
inline KelvoImportOptions aucuneOptionKelvo()
{
    return KelvoImportOptions{false, false, false, false, false, false, false, false,
                              false, false, false, false, false, false, false};
}
