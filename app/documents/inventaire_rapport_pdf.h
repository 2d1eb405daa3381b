#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "models/stock_inventaire.h"

#include <QByteArray>

// The report of a closed count: a title block, one table row per line (or per product of a
// combined count) with its head row repeated on every page, and a summary line. Pages are
// A5 landscape when the shop's format is exactly "A5", else A4 (portrait for one stock,
// landscape for a combined count). Built on a worker thread; reads no table.
QByteArray buildInventairePdf(const StockInventaire& inventaire, const ConfigCave& config);
QByteArray buildInventairePdfCombine(const StockInventaire& boutique, const StockInventaire& magasin,
                                     const ConfigCave& config);

// Roboto (fonts-roboto) when installed, else the faces of loadPdfFont.
MiseEnPage::Polices policesRapportInventaire();

// "inventaire_<id>_<yyyy-MM-dd>.pdf" from the count's start date; empty when that date is
// shorter than 10 characters.
QString nomFichierRapportInventaire(const StockInventaire& inventaire);

// "Articles : … · Impact écarts : +0 FCFA" of a single report.
QString resumeRapportInventaire(const StockInventaire& inventaire);
