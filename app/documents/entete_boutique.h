#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"

#include <QImage>

namespace DocumentsPdf {

// The shop's header of the documents, centred: the logo when there is one (40 pt high, then
// a 4 pt gap), the name in capitals (`nom`), "adresse - ville" when there is an address and
// the first three phones joined with " - " (`petit`); an absent text gives no line.
MiseEnPage::Ptr enteteBoutique(const ConfigCave& config, const QImage& logo, const MiseEnPage::StyleTexte& nom,
                               const MiseEnPage::StyleTexte& petit);

// The currency printed by the documents that follow the shop's setting: the sale and
// credit-note tickets (ESC/POS and PDF), the till-closing ticket and the statistics report.
// The shop's `devise`; when it is empty, `repli` ("FCFA"; an ESC/POS ticket passes its
// printer settings' copy). Screens and the other documents print `Formatters::deviseFixe`.
QString deviseDocument(const ConfigCave& config, const QString& repli = QStringLiteral("FCFA"));

} // namespace DocumentsPdf
