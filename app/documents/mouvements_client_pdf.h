#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "services/vente/historique_mouvements_service.h"

#include <QByteArray>
#include <QDate>
#include <QList>

// What a client's statement prints: the client as the history showed him (his balance of
// that reading), the period its lines were read for, the lines oldest first and their sums.
struct ReleveMouvements {
    ClientSolde client;
    QDate du;
    QDate au;
    QList<MouvementClient> mouvements;
    double totalDebit = 0;
    double totalCreance = 0;
};

// A client's movements statement, portrait, laid out on `format` whatever paper is chosen
// later: the shop's block, "HISTORIQUE DES MOUVEMENTS" with the period, the client line
// ("Tél." only when he has a phone), the table whose head row is printed once at its top
// (the lines run on over the pages without it), then the count and the two totals after the
// last line. No page header, foot nor number. `a4` picks the sizes. Throws an Erreur when
// the PDF cannot be made.
QByteArray construireMouvementsClientPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                         const MiseEnPage::FormatPage& format, bool a4,
                                         const ReleveMouvements& releve);

// The type of a line as the statement prints it: "Vente", "Versement", "Retour", "Solde",
// any other unchanged.
QString libelleTypeReleve(const QString& type);
