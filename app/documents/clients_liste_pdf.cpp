/*
 * Builds both client lists in the same order: one loop turns the clients into table rows and adds
 * up the balances, tableauEnBlocs makes blocks of the rows, and those blocks are moved into the
 * body of a DocumentPagine between the header and the closing lines. The small helpers keep the
 * header, the table look and the final conversion alike in both. `a4` selects sizes and column
 * widths only, while the page itself comes from `format`, so a caller has to pass the two in
 * agreement.
 */
#include "documents/clients_liste_pdf.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/telephone_input_formatter.h"
#include "documents/entete_page.h"

using namespace MiseEnPage;

namespace {

// The style is taken by copy, so the shared `base` and `gras` keep their own alignment for the
// other columns.
StyleTexte centre(StyleTexte s) { return s.avecAlignement(Qt::AlignHCenter); }
StyleTexte droite(StyleTexte s) { return s.avecAlignement(Qt::AlignRight); }

// The shop's header, its rule, and the title line with the day on the right.
void entete(DocumentPagine& doc, const ConfigCave& config, qreal tailleNom, qreal tailleLigne, const QString& titre,
            const QDate& jour)
{
    // The 3 is the gap between the header's lines; with no separate value given, it also applies
    // above `enteteFacture`.
    doc.corps.push_back(colonne({DocumentsPdf::entetePage(config, {.taille = tailleNom, .gras = true},
                                                          {.taille = tailleLigne}, 3),
                                 ecartV(6), regle(1.5, 1.5), ecartV(5)}));
    // The title is the stretched part of the line, which pushes the day to the right edge.
    doc.corps.push_back(ligne({etendu(texte(titre, {.taille = tailleLigne, .gras = true})),
                               texte(QStringLiteral("Le ") + Formatters::date(jour), {.taille = tailleLigne})},
                              Alignement::Centre));
    doc.corps.push_back(ecartV(8));
}

StyleTableau styleTableau()
{
    StyleTableau style;
    style.bordure = 0.5;
    style.fondEntete = QColor(0xE0, 0xE0, 0xE0);
    style.remplissage = QMarginsF(4, 3, 4, 3);
    return style;
}

// Last step of both lists. An empty result from pdfPagine is the sign of failure, and it becomes
// an Erreur here so that callers never receive empty bytes as a document.
QByteArray finir(DocumentPagine& doc, const FormatPage& format, const Polices& polices, const QString& titre)
{
    doc.numeroter = false;
    QByteArray pdf = pdfPagine(doc, format, polices, titre);
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
    return pdf;
}

} // namespace

QByteArray construireListeClientsPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format, bool a4,
                                     const QDate& jour, const QList<Client>& clients)
{
    const qreal cellule = a4 ? 8.5 : 7.5;
    const StyleTexte base{.taille = cellule};
    const StyleTexte gras{.taille = cellule, .gras = true};

    std::vector<std::vector<Cellule>> lignes;
    // The two extra places are for the head row and the totals row.
    lignes.reserve(std::size_t(clients.size()) + 2);
    lignes.push_back({Cellule(QStringLiteral("Client"), gras), Cellule(QStringLiteral("Adresse"), centre(gras)),
                      Cellule(QStringLiteral("Contact"), centre(gras)), Cellule(QStringLiteral("Créance"), droite(gras)),
                      Cellule(QStringLiteral("Type"), centre(gras))});
    double total = 0;
    for (const Client& c : clients) {
        // A signed sum, in which credits reduce the debts: balances of 500 and -200 give 300. The
        // other list keeps the two apart.
        total += c.solde;
        lignes.push_back({Cellule(pdfSafe(c.nomComplet()), gras), Cellule(pdfSafe(c.adresse), centre(base)),
                          Cellule(formatTelephoneAffichage(c.telephone), centre(base)),
                          Cellule(Formatters::nombre(c.solde), droite(c.solde == 0 ? base : gras)),
                          Cellule(pdfSafe(c.labelType()), centre(base))});
    }
    const QColor fondTotal(0xEE, 0xEE, 0xEE);
    // The background belongs to the cell, so the empty cells carry it too; without them the grey
    // band would have holes. The row needs one cell for each of the five columns.
    lignes.push_back({Cellule(QStringLiteral("TOTAUX"), gras).avecFond(fondTotal), Cellule(QString()).avecFond(fondTotal),
                      Cellule(QString()).avecFond(fondTotal),
                      Cellule(Formatters::nombre(total), droite(gras)).avecFond(fondTotal),
                      Cellule(QString()).avecFond(fondTotal)});
    // The name column takes what the fixed ones leave: they use 90 + 75 + 72 + 85 = 322 in A4 and
    // 75 + 62 + 58 + 70 = 265 in A5. `lignes` is moved from here and must not be read afterwards.
    TableauEnBlocs table = tableauEnBlocs({{.poids = 1}, {.fixe = a4 ? 90.0 : 75.0}, {.fixe = a4 ? 75.0 : 62.0},
                                           {.fixe = a4 ? 72.0 : 58.0}, {.fixe = a4 ? 85.0 : 70.0}},
                                          std::move(lignes), styleTableau());

    DocumentPagine doc;
    entete(doc, config, a4 ? 16.0 : 13.0, a4 ? 10.0 : 8.5, QStringLiteral("LISTE DES CLIENTS"), jour);
    // The head row is printed once, on the first page.
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
    // Counts the clients received, including those with a zero balance, since this list skips
    // none.
    doc.corps.push_back(colonne({ecartV(6), texte(QStringLiteral("%1 client(s)").arg(clients.size()),
                                                  {.taille = a4 ? 8.5 : 7.0})}));
    return finir(doc, format, polices, QStringLiteral("Liste des clients"));
}

QByteArray construireCreditAvoirPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format, bool a4,
                                    const QDate& jour, const QList<Client>& clients)
{
    const qreal cellule = a4 ? 9.5 : 8;
    const StyleTexte base{.taille = cellule};
    const StyleTexte gras{.taille = cellule, .gras = true};

    std::vector<std::vector<Cellule>> lignes;
    lignes.push_back({Cellule(QStringLiteral("Client"), gras), Cellule(QStringLiteral("Contact"), centre(gras)),
                      Cellule(QStringLiteral("Type"), centre(gras)), Cellule(QStringLiteral("Solde"), droite(gras))});
    // Both sums are kept positive. Balances of 500, -200 and 0 give `du` 500, `avoir` 200 and
    // `nombre` 2.
    double du = 0, avoir = 0;
    int nombre = 0;
    for (const Client& c : clients) {
        // Skipped before the count, so the number printed below matches the rows and not
        // `clients.size()`.
        if (c.solde == 0) continue;
        ++nombre;
        if (c.solde > 0) du += c.solde;
        else avoir -= c.solde;
        lignes.push_back({Cellule(pdfSafe(c.nomComplet()), gras), Cellule(pdfSafe(c.telephone), centre(base)),
                          Cellule(pdfSafe(c.labelType()), centre(base)),
                          Cellule(Formatters::nombre(c.solde), droite(gras))});
    }
    TableauEnBlocs table = tableauEnBlocs(
        {{.poids = 1}, {.fixe = a4 ? 90.0 : 75.0}, {.fixe = a4 ? 80.0 : 65.0}, {.fixe = a4 ? 80.0 : 65.0}},
        std::move(lignes), styleTableau());

    DocumentPagine doc;
    entete(doc, config, a4 ? 18.0 : 14.0, a4 ? 11.0 : 9.0, QStringLiteral("ÉTAT DES CRÉDITS ET AVOIRS CLIENTS"), jour);
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
    const StyleTexte total{.taille = a4 ? 10.0 : 8.5, .gras = true};
    // The closing lines are collected first because the credit line is optional; they then enter
    // the body as a single column.
    std::vector<Ptr> fin{
        ecartV(8),
        ligne({texte(QStringLiteral("%1 client(s)").arg(nombre), {.taille = a4 ? 9.0 : 7.5}), espaceur(),
               texte(QStringLiteral("Total dû : %1").arg(Formatters::montantDocument(du)), total)},
              Alignement::Centre)};
    // True when at least one balance was negative. "Total dû" has no such test and is printed even
    // at zero.
    if (avoir > 0) {
        fin.push_back(ecartV(3));
        fin.push_back(
            ligne({espaceur(), texte(QStringLiteral("Total avoir : %1").arg(Formatters::montantDocument(avoir)), total)}));
    }
    doc.corps.push_back(colonne(std::move(fin)));
    return finir(doc, format, polices, QStringLiteral("Créance & Avoir"));
}
