/*
 * Turns a comptes_bancaires row into a bank account value, and throws unless both the account id
 * and its bank id parse.
 */
#include "models/compte_bancaire.h"

#include "core/utils/erreur.h"

CompteBancaire CompteBancaire::fromJson(const LigneSql& ligne)
{
    // Each parse has its own flag because toInt overwrites the one it is given: with a shared
    // flag, a valid banque_id would hide an invalid id.
    bool idOk = false;
    bool banqueOk = false;
    CompteBancaire compte;
    compte.id = ligne.texte(QStringLiteral("id")).toInt(&idOk);
    compte.banque_id = ligne.texte(QStringLiteral("banque_id")).toInt(&banqueOk);
    if (!idOk || !banqueOk) throw Erreur(QStringLiteral("Compte bancaire illisible : identifiant invalide."));
    compte.intitule = ligne.texte(QStringLiteral("intitule"));
    compte.numero_compte = ligne.texte(QStringLiteral("numero_compte"));
    compte.actif = ligne.texte(QStringLiteral("actif")) == QLatin1String("1");
    return compte;
}
