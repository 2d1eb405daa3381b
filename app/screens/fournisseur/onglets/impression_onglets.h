#pragma once

#include "screens/shared/app_theme.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/impression_liste.h"
#include "services/base/parametres_service.h"

#include <QColor>

// How the supplier tabs print their lists: the choice "Imprimer la liste", a preview of
// 1040 × 700 with its title alone, 24 px from the window's edges, the printer's mark in its
// band, the shop settings read through `parametres` (which outlives the print). The tab adds
// its text, names and document.
inline ImpressionListe impressionListeOnglet(ParametresService& parametres)
{
    ImpressionListe impression;
    impression.titreChoix = QStringLiteral("Imprimer la liste");
    impression.tailleApercu = QSize(1040, 700);
    impression.titreApercuSeul = true;
    impression.margeApercu = 24;
    impression.marque = pixmapGlyphe(Glyphe::imprimante, 20, AppTheme::courant().surPlein);
    impression.lireConfig = [&parametres] { return parametres.getConfig(); };
    return impression;
}
