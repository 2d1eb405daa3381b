#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"

namespace DocumentsPdf {

// The shop's header of the A4/A5 pages, centred: the name in capitals (`nom`), then, each
// when not empty and `ecart` points below the previous line (`ligne`): `enteteFacture`,
// "adresse - ville" (the town only when given), the phone and the first mobile joined with
// " - ". The other mobiles never appear on these pages. `ecartEntete`, when not negative,
// is the gap above `enteteFacture` instead of `ecart`.
MiseEnPage::Ptr entetePage(const ConfigCave& config, const MiseEnPage::StyleTexte& nom,
                           const MiseEnPage::StyleTexte& ligne, qreal ecart = 0, qreal ecartEntete = -1);

} // namespace DocumentsPdf
