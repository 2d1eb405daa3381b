#include "screens/statistiques/top_produits_tab.h"

TopProduitsTab::TopProduitsTab(QWidget* parent) : QWidget(parent) {}

TopProduitsTab::~TopProduitsTab() = default;

void TopProduitsTab::setDonnees(const QList<StatProduit>&, bool) {}
