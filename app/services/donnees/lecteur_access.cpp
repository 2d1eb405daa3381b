/*
 * Looks up a table's cells by column name, ignoring case: `valeur` turns the name into a place
 * through `colonne`, then reads the row there.
 */
#include "services/donnees/lecteur_access.h"

qsizetype TableAccess::colonne(QStringView nomColonne) const
{
    for (qsizetype i = 0; i < colonnes.size(); ++i)
        if (QStringView(colonnes.at(i)).compare(nomColonne, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

ValeurAccess TableAccess::valeur(std::size_t ligne, QStringView nomColonne) const
{
    const qsizetype place = colonne(nomColonne);
    if (place < 0 || ligne >= lignes.size()) return std::nullopt;
    const LigneAccess& valeurs = lignes[ligne];
    // A row shorter than the header gives none too.
    return static_cast<std::size_t>(place) < valeurs.size() ? valeurs[static_cast<std::size_t>(place)] : std::nullopt;
}
