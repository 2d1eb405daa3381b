#include "screens/shared/decision_demande_acces.h"

// (being written)
void afficherDecisionDemandeAcces(QWidget*, ServicesApplication&, const DemandeAcces&, bool, std::function<void(bool)> fini)
{
    if (fini) fini(false);
}

QString libellePlateforme(const QString& plateforme)
{
    if (plateforme == QStringLiteral("android")) return QStringLiteral("Téléphone Android");
    if (plateforme == QStringLiteral("windows")) return QStringLiteral("PC Windows");
    if (plateforme.isEmpty()) return QStringLiteral("Appareil");
    return plateforme;
}

Glyphe iconePlateforme(const QString& plateforme)
{
    return plateforme == QStringLiteral("android") ? Glyphe::telephone : Glyphe::caisse;
}
