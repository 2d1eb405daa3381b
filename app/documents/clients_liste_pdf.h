#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/client.h"
#include "models/config_cave.h"

#include <QByteArray>
#include <QDate>
#include <QList>

// The two printed lists of the clients screen, for the clients it shows, in its order; A5
// sizes when `a4` is false; the shop's header and the title line on the first page only, no
// page numbers. Each throws an Erreur when the PDF cannot be made.

// "LISTE DES CLIENTS": name, address, phone in pairs, balance (bold unless zero), type;
// a totals row with the signed sum of the balances, then "<n> client(s)".
QByteArray construireListeClientsPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                     const MiseEnPage::FormatPage& format, bool a4, const QDate& jour,
                                     const QList<Client>& clients);

// "ÉTAT DES CRÉDITS ET AVOIRS CLIENTS": the clients whose balance is not zero (name, phone as
// stored, type, signed balance), then the count, "Total dû : " (the debts) and, when some
// client holds a credit, "Total avoir : " (the credits, as a positive amount).
QByteArray construireCreditAvoirPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                    const MiseEnPage::FormatPage& format, bool a4, const QDate& jour,
                                    const QList<Client>& clients);
