#pragma once

#include "screens/shared/texte_brut.h"
#include "screens/vente/historique_vente_regles.h"

#include <QFont>
#include <QLabel>

// What the files of the sales history screen share.
namespace HistoriqueVenteInterne {

// A label holding its text as typed, in bold when asked.
inline QLabel* etiquette(const QString& texte, QWidget* parent, bool gras = false)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    if (gras) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

inline QString couleurCss(HistoriqueVenteRegles::Teinte t) { return HistoriqueVenteRegles::couleur(t).name(); }

} // namespace HistoriqueVenteInterne
