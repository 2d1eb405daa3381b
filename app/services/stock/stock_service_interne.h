#pragma once

// What the files of StockService share and nobody else uses: included by stock_service*.cpp
// only.

#include "core/utils/erreur.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/stock/ecriture_stock.h"
#include "services/base/jeton_operation.h"

#include <QDate>
#include <QString>

#include <optional>

namespace StockServiceInterne {

using Colonne = EcritureStock::ColonneStock;
using Changement = EcritureStock::ChangementStock;

using AidesDonnees::acteurEnBase;
using AidesDonnees::autorise;
using AidesDonnees::IssueInconnue;
using AidesDonnees::marques;
using AidesDonnees::texteOuNul;

// The source named by the debug line of a failed operation. The writes that move stock let
// a commit left without answer through (IssueInconnue::transmettre): the move may be
// recorded, and a retry with the same token tells.
inline constexpr const char* source = "StockService";
using AidesDonnees::proteger;

// The right `code` on the acting account's row, read first in the write's own transaction
// (after its token, when it has one): an account switched off, deleted or stripped of it
// since its login fails the write, which writes nothing. `autorise` on the session stays the
// early answer before any statement.
inline void exigerDroit(ConnexionSql& c, const SessionAuth& session, int code)
{
    if (!AidesDonnees::autoriseEnBase(c, session, code)) throw Erreur(QStringLiteral("droit %1 absent").arg(code));
}

// A day "yyyy-MM-dd", or none.
inline std::optional<QString> jour(const QString& texte)
{
    const QDate d = QDate::fromString(texte, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

inline QString exigerJour(const QString& texte)
{
    const std::optional<QString> d = jour(texte);
    if (!d) throw Erreur(QStringLiteral("Date invalide : « %1 » (attendu AAAA-MM-JJ).").arg(texte));
    return *d;
}

inline Colonne colonneDe(const QString& stock)
{
    return stock == QLatin1String("magasin") ? Colonne::magasin : Colonne::boutique;
}
inline QString origineDe(Colonne colonne)
{
    return colonne == Colonne::magasin ? QStringLiteral("magasin") : QStringLiteral("boutique");
}
// Column names come from this fixed choice, never from text.
inline QString nomColonne(Colonne colonne)
{
    return colonne == Colonne::magasin ? QStringLiteral("stock_magasin") : QStringLiteral("stock_actuel");
}

// The quantity a recorded stock move left, read back from its journal row.
inline double stockApres(ConnexionSql& c, int mouvementId)
{
    const ResultatSql r = c.execute(QStringLiteral("SELECT stock_apres FROM mouvements_stock WHERE id = :id"),
                                    {{QStringLiteral("id"), mouvementId}});
    if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Mouvement de stock enregistré introuvable."));
    return LectureLigne(r.rows.first()).decimal(QStringLiteral("stock_apres"));
}

// One product's stock move under the operation's token `jeton` (reserved by the caller): the
// token records the journal row, which a retry reads back with `stockApres`. The stock the
// move left.
inline double ecrireSousJeton(ConnexionSql& c, const QString& jeton, const Changement& changement,
                              QHash<int, EcritureStock::EtatStock>& etats)
{
    const EcritureStock::ChangementEcrit ecrit = EcritureStock::ecrireStock(c, {changement}, etats).first();
    JetonOperation::enregistrer(c, jeton, ecrit.mouvementId);
    return ecrit.apres;
}

} // namespace StockServiceInterne
