/*
 * Lays out a client's statement as a list of blocks and has it turned into PDF bytes. The blocks
 * follow the reading order: shop head, title with the period, client line, table rows, then count
 * and totals. The table is built first as a grid of cells and its rows join the document later,
 * one block each. Amounts, dates and sums come ready in `ReleveMouvements`; the code here formats
 * them and computes none.
 */
#include "documents/mouvements_client_pdf.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "documents/entete_page.h"

// Amounts print as stored (Formatters::Centimes).
using enum Formatters::Centimes;

using namespace MiseEnPage;

QString libelleTypeReleve(const QString& type)
{
    if (type == QStringLiteral("vente")) return QStringLiteral("Vente");
    if (type == QStringLiteral("versement")) return QStringLiteral("Versement");
    if (type == QStringLiteral("retour")) return QStringLiteral("Retour");
    if (type == QStringLiteral("solde")) return QStringLiteral("Solde");
    // A type not listed above prints as stored, so a new kind of movement still shows on the
    // statement.
    return type;
}

QByteArray construireMouvementsClientPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format,
                                         bool a4, const ReleveMouvements& releve)
{
    // `a4` sets type sizes and column widths only. The paper comes from `format`, so the caller
    // has to keep the two in agreement.
    const qreal tailleNom = a4 ? 18 : 14;
    const qreal tailleEntete = a4 ? 11 : 9;
    const qreal tailleClient = a4 ? 10 : 8;
    const qreal tailleCellule = a4 ? 9.5 : 8;
    const qreal tailleTotaux = a4 ? 10 : 8.5;
    const qreal tailleCompte = a4 ? 9 : 7.5;
    // The date column and the three short ones take 105 + 3 × 62 = 291 points on A4, and 88 + 3 ×
    // 52 = 244 otherwise. The description is the one weighted column and gets the width that is
    // left.
    const qreal largeurDate = a4 ? 105 : 88;
    const qreal largeurCourte = a4 ? 62 : 52;

    const StyleTexte cellule{.taille = tailleCellule};
    const StyleTexte centre = cellule.avecAlignement(Qt::AlignHCenter);
    const StyleTexte montant{.taille = tailleCellule, .gras = true, .alignement = Qt::AlignRight};
    const StyleTexte tete{.taille = tailleCellule, .gras = true, .ajuster = true};

    std::vector<std::vector<Cellule>> lignes;
    // One more than the movements, for the head row.
    lignes.reserve(std::size_t(releve.mouvements.size()) + 1);
    lignes.push_back({Cellule(QStringLiteral("Date"), tete.avecAlignement(Qt::AlignHCenter)),
                      Cellule(QStringLiteral("Type"), tete.avecAlignement(Qt::AlignHCenter)),
                      Cellule(QStringLiteral("Description"), tete),
                      Cellule(QStringLiteral("Débit"), tete.avecAlignement(Qt::AlignRight)),
                      Cellule(QStringLiteral("Créance"), tete.avecAlignement(Qt::AlignRight))});
    // The two amounts follow different tests: a debit is left blank unless it is positive, while a
    // `creance` is left blank only at 0, so a negative one is printed.
    for (const MouvementClient& m : releve.mouvements)
        lignes.push_back({Cellule(Formatters::dateHeure(m.date), centre), Cellule(libelleTypeReleve(m.type), centre),
                          Cellule(m.description, cellule),
                          Cellule(m.debit > 0 ? Formatters::nombre(m.debit, siPresents) : QString(), montant),
                          Cellule(m.creance != 0 ? Formatters::nombre(m.creance, siPresents) : QString(), montant)});
    StyleTableau style;
    style.fondEntete = QColor(0xE0, 0xE0, 0xE0);
    style.remplissage = QMarginsF(4, 3, 4, 3);
    TableauEnBlocs table = tableauEnBlocs({{.fixe = largeurDate}, {.fixe = largeurCourte}, {.poids = 2},
                                           {.fixe = largeurCourte}, {.fixe = largeurCourte}},
                                          std::move(lignes), style);

    DocumentPagine doc;
    doc.numeroter = false;
    doc.corps.push_back(colonne({DocumentsPdf::entetePage(config, {.taille = tailleNom, .gras = true},
                                                          {.taille = tailleEntete}, 3),
                                 ecartV(6), regle(16, 1.5)}));
    doc.corps.push_back(colonne(
        {ecartV(5),
         ligne({etendu(texte(QStringLiteral("HISTORIQUE DES MOUVEMENTS"), {.taille = tailleEntete, .gras = true})),
                texte(QStringLiteral("Du %1 au %2").arg(Formatters::date(releve.du), Formatters::date(releve.au)),
                      {.taille = tailleClient})},
               Alignement::Centre),
         ecartV(4)}));
    // Built piece by piece because the phone is optional. The name is the stretched part: it takes
    // the free width and pushes the phone and the balance to the right.
    std::vector<Ptr> client{texte(QStringLiteral("Client : "), {.taille = tailleClient}),
                            etendu(texte(pdfSafe(releve.client.nom), {.taille = tailleClient, .gras = true}))};
    if (!releve.client.telephone.isEmpty())
        client.push_back(texte(QStringLiteral("   Tél. : ") + pdfSafe(releve.client.telephone), {.taille = tailleClient}));
    client.push_back(ecartH(8));
    client.push_back(texte(QStringLiteral("Ardoise : "), {.taille = tailleClient}));
    client.push_back(texte(Formatters::montantDocument(releve.client.solde),
                           {.taille = tailleClient, .gras = true}));
    doc.corps.push_back(colonne({ligne(std::move(client), Alignement::Centre), ecartV(8)}));
    // The head row once, at the top of the table (the first of the blocks): no document head,
    // so the pages after the first carry the lines alone.
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
    // The leading spacer pushes the label and its amount against the right edge, where they line
    // up with the debit total of the row above.
    const auto total = [&](const QString& libelle, double valeur) {
        return ligne({espaceur(), texte(libelle, {.taille = tailleTotaux}),
                      texte(Formatters::montantDocument(valeur), {.taille = tailleTotaux, .gras = true})},
                     Alignement::Centre);
    };
    // Appended after the table's rows, so it follows the last movement. The count shares its row
    // with the debit total, and the other total comes beneath. Both sums are read from `releve`
    // and not added up here, so the caller must have summed the same lines that it passes.
    doc.corps.push_back(colonne(
        {ecartV(8),
         ligne({texte(QStringLiteral("%1 mouvement(s)").arg(releve.mouvements.size()), {.taille = tailleCompte}),
                espaceur(), texte(QStringLiteral("Total Débit : "), {.taille = tailleTotaux}),
                texte(Formatters::montantDocument(releve.totalDebit),
                      {.taille = tailleTotaux, .gras = true})},
               Alignement::Centre),
         ecartV(3), total(QStringLiteral("Total Créance : "), releve.totalCreance)}));
    QByteArray pdf = pdfPagine(doc, format, polices,
                               QStringLiteral("Mouvements de %1").arg(pdfSafe(releve.client.nom)));
    // An empty result becomes an exception, so the caller does not have to test the returned
    // bytes.
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
    return pdf;
}
