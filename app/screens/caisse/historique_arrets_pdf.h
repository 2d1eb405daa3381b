#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/arret_historique.h"
#include "models/config_cave.h"

#include <QDate>
#include <QList>

// Totals of a list of closings.
struct TotauxArrets {
    double netSysteme = 0;
    double compte = 0;
    double ecart = 0;
    double especes = 0;
    double mobile = 0;
    double carte = 0;
};
TotauxArrets totaliserArrets(const QList<ArretHistorique>& arrets);

// The printed list of closings: the shop's header, the period, one row per closing and the
// "TOTAUX" row; `limiteAtteinte` says the list holds only the newest closings. Throws an
// Erreur when the document cannot be made.
QByteArray construireHistoriqueArretsPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                         const MiseEnPage::FormatPage& format, bool a4, const QDate& du,
                                         const QDate& au, const QList<ArretHistorique>& arrets, bool limiteAtteinte);
