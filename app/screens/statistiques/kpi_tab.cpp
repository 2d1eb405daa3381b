#include "screens/statistiques/kpi_tab.h"

KpiTab::KpiTab(QWidget* parent) : QWidget(parent) {}

KpiTab::~KpiTab() = default;

void KpiTab::setDonnees(const std::optional<StatKpis>&, const QList<StatCaveJour>&, const QList<StatModePaiement>&, bool) {}
