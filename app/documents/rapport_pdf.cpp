#include "documents/rapport_pdf.h"

QByteArray buildRapportPdf(const ConfigCave&, const QDate&, const QDate&, const MiseEnPage::Polices&,
                           const MiseEnPage::FormatPage&, bool, const QList<StatCaveJour>&, const StatKpis&,
                           const QList<StatModePaiement>&, const QList<StatProduit>&)
{
    return {};
}
