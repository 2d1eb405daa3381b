/*
 * Turns loaded suppliers and typed text into what the account screen displays or refuses. The
 * functions keep no state and can be called in any order. Search, counter and debt list work on
 * the supplier list as loaded, without changing it; a balance above 0 is what the shop owes, one
 * below 0 what the supplier owes. Typed amounts go through `lireMontant`, and the checks that
 * decide on a debt or a payment compare `Montant` values rather than raw doubles.
 */
#include "screens/fournisseur/compte_fournisseur_regles.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"

#include <algorithm>
#include <cmath>

namespace CompteFournisseurRegles {

QList<Fournisseur> filtrer(const QList<Fournisseur>& fournisseurs, const QString& recherche)
{
    if (recherche.isEmpty()) return fournisseurs;
    // Name and phone are lowered like the search, so "DUP" finds "Dupont".
    const QString cle = recherche.toLower();
    QList<Fournisseur> gardes;
    for (const Fournisseur& f : fournisseurs)
        if (f.nom.toLower().contains(cle) || f.telephone.toLower().contains(cle)) gardes.append(f);
    return gardes;
}

QString compteur(int n)
{
    // 0 and 1 both stay singular: "0 fournisseur", "2 fournisseurs".
    return QStringLiteral("%1 fournisseur%2").arg(n).arg(n > 1 ? QStringLiteral("s") : QString());
}

int nombreEnDebit(const QList<Fournisseur>& fournisseurs)
{
    return int(std::count_if(fournisseurs.cbegin(), fournisseurs.cend(),
                             [](const Fournisseur& f) { return f.solde_credit > 0; }));
}

QString initiale(const QString& nom)
{
    return nom.isEmpty() ? QStringLiteral("?") : nom.left(1).toUpper();
}

Etats etats(const QList<Fournisseur>& fournisseurs)
{
    Etats e;
    e.total = soldeFournisseurs(fournisseurs).valeur();
    for (const Fournisseur& f : fournisseurs)
        if (f.solde_credit > 0) e.dettes.append({f, 0});
    // Stable: equal debts keep the loaded order, which is by name (the database's collation).
    std::stable_sort(e.dettes.begin(), e.dettes.end(), [](const Dette& a, const Dette& b) {
        // Strictly greater, as the sort requires: with >= two equal debts would each come before
        // the other.
        return a.fournisseur.solde_credit > b.fournisseur.solde_credit;
    });
    // Negative balances lower the total but have no row, so shares can exceed 1: balances of 300,
    // 100 and -200 total 200 and give 1.5 and 0.5. A total at or below 0 gives 0 instead of a
    // division.
    for (Dette& d : e.dettes) d.part = e.total > 0 ? d.fournisseur.solde_credit / e.total : 0;
    return e;
}

QString pourcentage(double part)
{
    return Formatters::pourcentageFixe(part * 100) + QLatin1Char('%');
}

QString texteDesactivation(const Fournisseur& f)
{
    const QString debut = QStringLiteral("Le fournisseur \"%1\" sera désactivé").arg(f.nom);
    const QString fin = QStringLiteral("\nCette action est irréversible.");
    const Montant solde(f.solde_credit);
    if (solde.estNul()) return debut + QLatin1Char('.') + fin;
    // The sign is dropped because the sentence itself says who owes whom.
    const QString montant = Formatters::solde(solde > Montant() ? solde.valeur() : (-solde).valeur());
    return debut +
           (solde > Montant() ? QStringLiteral(" alors que la boutique lui doit encore %1.").arg(montant)
                              : QStringLiteral(" alors qu'il doit encore %1 à la boutique.").arg(montant)) +
           QStringLiteral("\nCe solde ne comptera plus dans les totaux des fournisseurs (liste, États, "
                          "Historique des Versements).") +
           fin;
}

QString texteSolde(double solde)
{
    return solde == 0 ? QString() : Formatters::nombreExact(solde);
}

std::optional<double> lireSolde(const QString& texte)
{
    const MontantLu lu = lireMontant(texte, SigneSaisi::permis);
    // Keeps an unreadable text apart from a typed 0, which is a valid balance.
    if (lu.estInvalide()) return std::nullopt;
    return lu.valeur;
}

double lireDebit(const QString& texte)
{
    const MontantLu lu = lireMontant(texte, SigneSaisi::refuse);
    // Unlike `lireSolde`, an unreadable text and an empty one both come back as 0, so the caller
    // cannot tell them apart.
    return lu.estNombre() ? lu.valeur : 0;
}

QString refusPaiement(double montant, double solde)
{
    // Paying the exact balance is allowed: 500 on 500 returns an empty text, 501 on 500 the
    // refusal.
    if (Montant(montant) <= Montant(solde)) return {};
    return QStringLiteral("Le montant payé (%1) dépasse le solde dû (%2).")
        .arg(Formatters::montant(montant), Formatters::solde(solde));
}

} // namespace CompteFournisseurRegles
