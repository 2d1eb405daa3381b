/*
 * Builds a supplier record from a result row and adds up supplier balances. LectureLigne does the
 * reading, so a NULL or absent column gives an empty text or 0 instead of an error.
 */
#include "models/fournisseur.h"

#include "models/lecture_ligne.h"

Fournisseur Fournisseur::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    Fournisseur f;
    f.id = l.entier(QStringLiteral("id"));
    f.nom = l.texte(QStringLiteral("nom"));
    f.contact = l.texte(QStringLiteral("contact"));
    f.telephone = l.texte(QStringLiteral("telephone"));
    f.email = l.texte(QStringLiteral("email"));
    f.adresse = l.texte(QStringLiteral("adresse"));
    f.notes = l.texte(QStringLiteral("notes"));
    f.solde_credit = l.decimal(QStringLiteral("solde_credit"));
    return f;
}

Montant soldeFournisseurs(const QList<Fournisseur>& fournisseurs, std::optional<int> seul)
{
    Montant total;
    // Each double balance becomes a Montant before it is added, so the sum itself is not run in
    // doubles.
    for (const Fournisseur& f : fournisseurs)
        if (!seul || f.id == *seul) total += Montant(f.solde_credit);
    return total;
}
