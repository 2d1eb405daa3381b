#include "screens/statistiques/revenus_tab.h"

RevenusTab::RevenusTab(QWidget* parent) : QWidget(parent) {}

RevenusTab::~RevenusTab() = default;

void RevenusTab::setDonnees(const QList<StatCaveJour>&, const QList<StatModePaiement>&, bool) {}
