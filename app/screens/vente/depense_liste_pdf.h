#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "models/depense.h"

#include <QByteArray>
#include <QDate>
#include <QList>

// The printed list of the expenses: the shop's header, "DÉPENSES DE CAISSE" with the period,
// one row per expense in the list's order (date, description, beneficiary, type, amount;
// the reason is not printed), the head row once, then the count and the totals per type;
// "Page n/N" when there are several pages. A5 sizes when `a4` is false. Throws an Erreur when
// the PDF cannot be made.
QByteArray construireDepensesPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                 const MiseEnPage::FormatPage& format, bool a4, const QDate& du, const QDate& au,
                                 const QList<Depense>& depenses);
