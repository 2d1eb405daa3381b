#include "screens/stock/onglets/stock_actuel_tab.h"

void StockActuelTab::imprimerListe() {}

void StockActuelTab::exporterPdf(const QByteArray&) {}
