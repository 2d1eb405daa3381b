#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "models/statistiques.h"

#include <QByteArray>
#include <QDate>
#include <QList>

// The statistics report of a period: the shop's header, the key figures with the money in
// and out, the payment modes, the top products, the sales by day (or by month past 31 days)
// and a summary line; "Imprimé le … • Page n/m" at the foot of every page. Portrait on
// `format` (its 24 pt margins already in it), `a4` picking the sizes. Reads nothing: it
// draws the figures it is given, in their order. Any thread; throws an Erreur when the PDF
// cannot be made.
QByteArray buildRapportPdf(const ConfigCave& config, const QDate& debut, const QDate& fin,
                           const MiseEnPage::Polices& polices, const MiseEnPage::FormatPage& format, bool a4,
                           const QList<StatCaveJour>& jours, const StatKpis& kpis,
                           const QList<StatModePaiement>& modes, const QList<StatProduit>& produits);
