#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "models/produit_non_livre.h"
#include "services/vente/historique_vente_service.h"

#include <QByteArray>
#include <QDate>
#include <QList>

// The filter a printed sales list was made with.
struct FiltreListeVentes {
    QDate du;
    QDate au;
    QString recherche;
    QString statut = QStringLiteral("tous");
    QString mode = QStringLiteral("tous");
};

// The printed list of the sales history: the shop's header, the title with the filter's
// suffixes and the period, one row per sale (cut, not wrapped, at the cell's edge), then the
// count and "Total période" with `totalPeriode` right under the table; "Page n/N" when there
// are several pages.
// Throws an Erreur when the PDF cannot be made.
QByteArray construireListeVentesPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                    const MiseEnPage::FormatPage& format, bool a4, const FiltreListeVentes& filtre,
                                    double totalPeriode, const QList<LigneHistorique>& ventes);

// The A4/A5 landscape page of the products still to deliver over a period: the shop's
// header, the title and the period, the table (its head row again on every later page),
// then, 8 pt under the table's last row, the number of products in italics.
QByteArray construireProduitsNonLivresPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                          const MiseEnPage::FormatPage& format, bool a4, const QDate& du,
                                          const QDate& au, const QList<ProduitNonLivre>& produits);
