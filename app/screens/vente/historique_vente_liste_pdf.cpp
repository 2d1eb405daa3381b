/*
 * Builds two printable lists as PDF bytes: the sales of a period and the products still to be
 * delivered. Both take the same path: rows of cells with the titles first, cut into blocks by
 * tableauEnBlocs, then a paginated document whose repeated parts and body are filled before
 * pdfPagine lays it out. The data, filters and total come from the caller. `a4` only picks font
 * sizes and column widths while the page itself comes from `format`, so the two arguments must
 * agree.
 */
#include "screens/vente/historique_vente_liste_pdf.h"

#include "core/utils/formatters.h"
#include "documents/entete_page.h"
#include "documents/liste_pdf.h"
#include "screens/shared/app_theme.h"
#include "screens/vente/historique_vente_regles.h"

using namespace MiseEnPage;
using namespace DocumentsPdf;

// `totalPeriode` is printed as received, not summed from `ventes`, so the caller must pass the
// total that matches the list. The count in the footer does come from the list, and reads "0
// vente(s)" when it is empty.
QByteArray construireListeVentesPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format,
                                    bool a4, const FiltreListeVentes& filtre, double totalPeriode,
                                    const QList<LigneHistorique>& ventes)
{
    using namespace HistoriqueVenteRegles;
    const StylesCellule styles(a4 ? 10 : 8.5, false);
    const StyleTexte& base = styles.base;
    const StyleTexte& gras = styles.gras;
    const auto centre = StylesCellule::centre;
    const auto droite = StylesCellule::droite;

    std::vector<std::vector<Cellule>> lignes;
    // One more than the sales, for the row of titles.
    lignes.reserve(std::size_t(ventes.size()) + 1);
    // Titles, sale rows and the column widths further down share one order of six columns; adding
    // or moving a column means changing all three.
    lignes.push_back({Cellule(QStringLiteral("N°"), centre(gras)), Cellule(QStringLiteral("Date"), gras),
                      Cellule(QStringLiteral("Client"), gras), Cellule(QStringLiteral("Montant"), droite(gras)),
                      Cellule(QStringLiteral("Mode"), centre(gras)), Cellule(QStringLiteral("Statut"), centre(gras))});
    for (const LigneHistorique& v : ventes)
        lignes.push_back({Cellule(QString::number(v.folioId), centre(base)),
                          Cellule(Formatters::date(v.createdAt), base), Cellule(v.clientNom, base),
                          Cellule(Formatters::nombre(v.total), droite(gras)),
                          Cellule(libelleModeListe(v.modePaiement), centre(base)),
                          Cellule(libelleStatutListe(v), centre(base))});
    StyleTableau style;
    style.fondEntete = AppTheme::imprime().fondEnteteBleu;
    style.remplissage = QMarginsF(4, 3, 4, 3);
    style.retour = false;
    // Only the client column has a weight, so it takes what the fixed ones leave. These add up to
    // 50 + 54 + 58 + 54 + 70 = 286 on A4 and 40 + 54 + 46 + 42 + 56 = 238 otherwise.
    TableauEnBlocs table = tableauEnBlocs({{.fixe = a4 ? 50.0 : 40.0}, {.fixe = 54}, {.poids = 1},
                                           {.fixe = a4 ? 58.0 : 46.0}, {.fixe = a4 ? 54.0 : 42.0},
                                           {.fixe = a4 ? 70.0 : 56.0}}, // "Dû 1 250 000"
                                          std::move(lignes), style);

    DocumentPagine doc;
    doc.corps.push_back(colonne({DocumentsPdf::entetePage(config, {.taille = a4 ? 20.0 : 15.0, .gras = true},
                                                          {.taille = a4 ? 13.0 : 10.0}),
                                 regle(10, 1.5)}));
    doc.corps.push_back(
        ligne({etendu(texte(titreListe(filtre.statut, filtre.mode), {.taille = a4 ? 11.0 : 9.0, .gras = true})),
               ecartH(8),
               texte(periodeListe(filtre.du, filtre.au, filtre.recherche), {.taille = a4 ? 12.0 : 9.0})},
              Alignement::Centre));
    doc.corps.push_back(ecartV(6));
    doc.tete = table.tete;
    // Each row becomes a body block of its own, after the heading and the filter line. The blocks
    // are moved out, so `table.lignes` must not be used after this loop.
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
    doc.pied = colonne(
        {ecartV(6),
         ligne({texte(QStringLiteral("%1 vente(s)").arg(ventes.size()), {.taille = a4 ? 10.0 : 8.0}), espaceur(),
                texte(QStringLiteral("Total période : %1").arg(Formatters::montantDocument(totalPeriode)),
                      {.taille = a4 ? 11.0 : 9.0, .gras = true})},
               Alignement::Centre)});
    doc.piedSousCorps = true;
    doc.styleNumero = {.taille = a4 ? 9.0 : 7.5};
    return pdfFait(pdfPagine(doc, format, polices, QStringLiteral("Historique des ventes")));
}

// Same assembly as the sales list, with two columns and no total.
QByteArray construireProduitsNonLivresPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format,
                                          bool a4, const QDate& du, const QDate& au,
                                          const QList<ProduitNonLivre>& produits)
{
    // The heading texts derive from this size: the title is one point larger and the period and
    // footer one smaller, so 13 and 11 on A4, 11 and 9 otherwise. Table cells have their own size.
    const qreal baseT = a4 ? 12 : 10;
    const qreal cellule = a4 ? 9 : 8;
    std::vector<std::vector<Cellule>> lignes;
    lignes.push_back({Cellule(QStringLiteral("Produit"), {.taille = cellule, .gras = true}),
                      Cellule(QStringLiteral("Quantité restant à livrer"),
                              {.taille = cellule, .gras = true, .alignement = Qt::AlignRight})});
    for (const ProduitNonLivre& p : produits)
        lignes.push_back({Cellule(p.nom, {.taille = cellule}),
                          Cellule(Formatters::quantite(p.reste), {.taille = cellule, .alignement = Qt::AlignRight})});
    StyleTableau style;
    style.fondEntete = AppTheme::imprime().fondEntete;
    style.remplissage = QMarginsF(6, 5, 6, 5);
    // The weights share the width three to one: 400 units would give 300 to the name and 100 to
    // the quantity. `lignes` is moved from here and must not be read again.
    TableauEnBlocs table = tableauEnBlocs({{.poids = 3}, {.poids = 1}}, std::move(lignes), style);

    DocumentPagine doc;
    doc.corps.push_back(enteteListe(config, {.taille = a4 ? 20.0 : 15.0, .gras = true}, {.taille = baseT}, 0, 5, 1.5));
    doc.corps.push_back(ligneTitreListe(QStringLiteral("PRODUITS NON LIVRÉS"), {.taille = baseT + 1, .gras = true},
                                        periodeListe(du, au, true), {.taille = baseT - 1}));
    doc.corps.push_back(ecartV(8));
    doc.tete = table.tete;
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
    // Counts the entries of the list, not the quantities: three products with 10 left each print
    // 3.
    doc.pied = colonne({ecartV(8), texte(QStringLiteral("%1 produit(s) différent(s) en attente").arg(produits.size()),
                                         {.taille = baseT - 1, .italique = true})});
    doc.piedSousCorps = true;
    return pdfFait(pdfPagine(doc, format, polices, QStringLiteral("Produits non livrés")));
}
