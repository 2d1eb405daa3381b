#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The one rule of a balance edited on a form, for the client and the supplier forms alike.
// Amounts are given in centimes, each service converting its own values the way its column
// stores them.
//
// An edit must name the balance its form loaded: without it a changed balance could not be
// told from an unchanged one, so the edit is refused, never applied without its balance. A
// balance that the form left as loaded is not written (a sale or an entry recorded meanwhile
// stays); one that the form changed is written only while the locked row still holds what the
// form loaded, else the edit is refused with messageSoldeChange().
//
// A balance typed on a form is an entry of the account, so that its entries add up to it:
// the opening balance of a new account under motifOuverture(), a change under
// motifModification(), each with the difference it made and who typed it.
namespace EditionSolde {

QString messageSoldeChange();
QString messageSansSoldeCharge();

// "Solde d'ouverture", "Solde modifié sur la fiche": the motives the entries record, and
// the statements show.
QString motifOuverture();
QString motifModification();

// The loaded balance of an edit; throws Erreur(messageSansSoldeCharge()) when the form sent
// none. Checked before anything is read or written.
qint64 exigerSoldeCharge(const std::optional<qint64>& charge);

// Whether the edit writes the balance: the typed balance differs from the loaded one, and the
// locked row's balance (`stocke`) still equals the loaded one; throws
// RienAEnregistrer(messageSoldeChange()) when the balance moved since the form was loaded.
bool aEcrire(qint64 saisi, qint64 charge, qint64 stocke);

} // namespace EditionSolde
