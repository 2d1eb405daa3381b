#pragma once

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"

#include <QColor>

// The colours of the sale screens' marks, taken once here.
namespace CouleursVente {
inline QColor rouge() { return AppTheme::courant().erreur; }
inline QColor orange() { return AppTheme::courant().attention; }
inline QColor vert() { return AppTheme::courant().succes; }
inline QColor orangeFonce() { return roleCouleur(RoleCouleur::attention).texte; } // reserved stock
inline QColor violet() { return roleCouleur(RoleCouleur::accent).texte; }          // pack badge
inline QColor gris() { return AppTheme::courant().texteSecondaire; }
inline QColor bleuFonce() { return roleCouleur(RoleCouleur::marque).texte; }        // selected product
inline QColor teinteSelection() { QColor c = AppTheme::courant().primaire; c.setAlpha(40); return c; }
inline QColor ombrageImpair() { QColor c = AppTheme::courant().texte; c.setAlpha(10); return c; }
} // namespace CouleursVente
