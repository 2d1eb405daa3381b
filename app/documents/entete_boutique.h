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

// The currency of a document: the shop's, "FCFA" when empty.
QString deviseDocument(const ConfigCave& config);

} // namespace DocumentsPdf
