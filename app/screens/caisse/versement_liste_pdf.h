#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "services/caisse/versement_bancaire_service.h"

#include <QDate>
#include <QList>

// The sum of the deposits' amounts, all modes together.
double totalVersements(const QList<VersementBancaire>& versements);

// The printed list of bank deposits: the shop's header, "VERSEMENTS BANCAIRES" with the
// period and the printing time, one row per deposit in the given order and the "TOTAL" row.
// `a4` picks the text sizes. Throws an Erreur when the document cannot be made.
QByteArray construireListeVersementsPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                        const MiseEnPage::FormatPage& format, bool a4, const QDate& du,
                                        const QDate& au, const QList<VersementBancaire>& versements);
