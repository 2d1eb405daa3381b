#pragma once

#include <QString>
#include <QStringList>

// Imports an SQL dump into the local base of a stand-alone tablet. This version never opens
// a local base: both members throw Erreur("Base locale indisponible sur ce poste.") if they
// are called.
class SauvegardeSql {
public:
    SauvegardeSql() = delete;

    // Would read the dump at `chemin` as one text and import it under the name "sauvegarde".
    static void importer(const QString& chemin);
    // Would run the statements of `textes` on the local base; `nom` names the import.
    static void importerTextes(const QStringList& textes, const QString& nom);
};
