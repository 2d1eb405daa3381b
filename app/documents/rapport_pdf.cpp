/*
 * Lays out a sales statistics report and returns it as PDF bytes. A builder object keeps the text
 * styles for the chosen format and a growing list of blocks; each section method appends to that
 * list, so the order of the calls is the order on paper. The payment, product and evolution
 * sections add nothing when their list is empty, while the heading, key figures and summary are
 * printed in every case. The finished list is then moved into a paginated document with a dated
 * footer.
 */
#include "documents/rapport_pdf.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "documents/entete_boutique.h"
#include "documents/entete_page.h"

#include <QLocale>

#include <algorithm>

using namespace MiseEnPage;

namespace {

const QColor grisBande(0xE0, 0xE0, 0xE0);
const QColor bandeNet(0xF0, 0xF4, 0xF8);

// The sizes of the report, A4 or A5.
struct Tailles {
    // Both constants below fill these fields by position, so a size added or moved here must
    // change place in both. For example `cellule` is 10 on A4 and 8.5 on A5.
    qreal nom, entete, periode, section, cellule, resumeCa, resumeCompte;
};
constexpr Tailles taillesA4{20, 13, 12, 10, 10, 11, 10};
constexpr Tailles taillesA5{15, 10, 9, 8.5, 8.5, 9, 8};

// The style comes in by value, so the builder's shared styles stay as they are.
StyleTexte centre(StyleTexte s) { return s.avecAlignement(Qt::AlignHCenter); }
StyleTexte droite(StyleTexte s) { return s.avecAlignement(Qt::AlignRight); }

// A band across the width: `contenu` on `fond`, without rules.
Ptr bande(Ptr contenu, const QColor& fond)
{
    // A one-cell table carries the fill, and its single weighted column takes the full width.
    // `entete` is off because the only row is content, not a head row.
    StyleTableau s;
    s.bordure = 0;
    s.entete = false;
    s.remplissage = QMarginsF(4, 3, 4, 3);
    return tableau({{.poids = 1}}, {{Cellule(std::move(contenu)).avecFond(fond)}}, s);
}

// With `entete` false the first row is an ordinary one and gets no head fill, as in the sales
// figures, which have no column titles.
StyleTableau styleTableau(bool entete)
{
    StyleTableau s;
    s.bordure = 0.5;
    s.couleurBordure = Qt::black;
    s.fondEntete = entete ? grisBande : QColor();
    s.remplissage = QMarginsF(4, 3, 4, 3);
    s.entete = entete;
    return s;
}

// A row of the grey band: every cell bold on #E0E0E0.
std::vector<Cellule> surBande(std::vector<Cellule> cellules)
{
    // Only the weight and the fill change, so the alignment and shrink-to-fit chosen by the caller
    // survive in a total row.
    for (Cellule& c : cellules) {
        c.style.gras = true;
        c = c.avecFond(grisBande);
    }
    return cellules;
}

// The groups of the monthly table: one per calendar month, in the order of their first day
// in the list.
struct Mois {
    // The first day met for the month, not necessarily the 1st; it serves for matching and for the
    // printed month name.
    QDate premier;
    int nbVentes = 0;
    double caTtc = 0;
    double caPaye = 0;
};
QList<Mois> parMois(const QList<StatCaveJour>& jours)
{
    QList<Mois> mois;
    for (const StatCaveJour& j : jours) {
        // Year and month are both compared, so January of two different years makes two groups.
        // The days need not be sorted or without gaps, since all the groups are searched.
        auto it = std::find_if(mois.begin(), mois.end(), [&](const Mois& m) {
            return m.premier.year() == j.jour().year() && m.premier.month() == j.jour().month();
        });
        // Adding may move the list's storage, so `it` is taken again from `insert`. The new group
        // starts at zero and the sums below then add this day: 30 January, 31 January and 1
        // February give two groups.
        if (it == mois.end()) it = mois.insert(mois.end(), Mois{.premier = j.jour()});
        it->nbVentes += j.nbVentes();
        it->caTtc += j.caTtc();
        it->caPaye += j.caPaye();
    }
    return mois;
}

// The report's body, section by section, in the sizes of its format. Its blocks are the
// points where a page may end; a section's title stays with its head row and first row.
class CorpsRapport {
public:
    CorpsRapport(const ConfigCave& config, bool a4);

    // Callable only on an rvalue, as in `std::move(rapport).corps()`: it gives the blocks away, so
    // it has to come after the last section.
    std::vector<Ptr> corps() && { return std::move(corps_); }

    // 1. The shop, 2. the title line.
    void entete(const QDate& debut, const QDate& fin);

    // 3-7. The key figures: money in and out side by side, the net encashed, the sales.
    void indicateurs(const StatKpis& kpis);

    // 8. The payment modes; shares of the encashed sales.
    void modesPaiement(const QList<StatModePaiement>& modes, const StatKpis& kpis);

    // 9. The top products, their total under the table.
    void topProduits(const QList<StatProduit>& produits);

    // 10. The sales by day, or by month past 31 days after the start.
    void evolution(const QList<StatCaveJour>& jours, const QDate& debut, const QDate& fin);

    // 11. The summary.
    void resume(qsizetype jours, const StatKpis& kpis);

private:
    // An amount with the document's currency. The evolution tables call `Formatters::nombre`
    // directly and so print bare numbers.
    QString somme(double v) const { return Formatters::avecDevise(Formatters::nombre(v), devise_, Formatters::separateur); }

    Ptr section(const QString& titre) const { return bande(texte(titre, titreSection_), grisBande); }

    void ajouterTableau(Ptr titre, TableauEnBlocs table);

    // Held by reference: the configuration must outlive the builder.
    const ConfigCave& config_;
    const bool a4_;
    // Declared before the styles on purpose. Members are initialised in declaration order and the
    // styles read their sizes from here, so moving it below them would make them read it too
    // early.
    const Tailles t_;
    const QString devise_;
    const StyleTexte base_;
    const StyleTexte gras_;
    const StyleTexte titreSection_;
    // This style and the next two are not const: the constructor's body derives them from `base_`
    // and `gras_` and then turns shrink-to-fit on.
    StyleTexte tete_;
    StyleTexte chiffre_;
    StyleTexte quantite_;
    std::vector<Ptr> corps_;
};

CorpsRapport::CorpsRapport(const ConfigCave& config, bool a4)
    : config_(config), a4_(a4), t_(a4 ? taillesA4 : taillesA5), devise_(DocumentsPdf::deviseDocument(config)),
      base_{.taille = t_.cellule}, gras_{.taille = t_.cellule, .gras = true},
      titreSection_(StyleTexte{.taille = t_.section, .gras = true})
{
    // Column heads on one line, shrunk rather than broken in a narrow column.
    tete_ = gras_;
    tete_.ajuster = true;
    // Amounts on one line too: a large one in a narrow A5 column shrinks instead of breaking.
    chiffre_ = droite(gras_);
    chiffre_.ajuster = true;
    quantite_ = centre(base_);
    quantite_.ajuster = true;
}

// Letterhead, rule and title line form a single block, so no page can end between them. `etendu`
// lets the title take the spare width, which pushes the period to the right edge.
void CorpsRapport::entete(const QDate& debut, const QDate& fin)
{
    corps_.push_back(colonne({DocumentsPdf::entetePage(config_, {.taille = t_.nom, .gras = true}, {.taille = t_.entete}, 2),
                              ecartV(6), regle(1.5, 1.5), ecartV(6),
                              ligne({etendu(texte(QStringLiteral("RAPPORT DE STATISTIQUES"),
                                                  {.taille = t_.entete, .gras = true})),
                                     texte(QStringLiteral("Du %1 au %2").arg(Formatters::date(debut), Formatters::date(fin)),
                                           {.taille = t_.periode})},
                                    Alignement::Centre),
                              ecartV(10)}));
}

// The whole section goes in as one block, so the figures are kept together, unlike the longer
// tables that are added row by row.
void CorpsRapport::indicateurs(const StatKpis& kpis)
{
    // 3 + 2 on each side makes two equal halves, which lines up the money in with the left band
    // and the money out with the right one.
    const std::vector<ColonneTableau> colonnes{{.poids = 3}, {.poids = 2}, {.poids = 3}, {.poids = 2}};
    // The four amounts of the left-hand rows below. A line added to the table must be added here
    // too, or the printed total no longer matches its column: 1000 + 200 + 50 + 0 prints 1250.
    const double entrees = kpis.caPaye() + kpis.versementsClient() + kpis.avoirsCrees() + kpis.versCompte();
    // The same for the right-hand rows.
    const double sorties =
        kpis.depensesCaisse() + kpis.depensesComptables() + kpis.retoursEspeces() + kpis.avoirsPayes();
    // One table row made of two independent label and value pairs. The values arrive already
    // formatted, so a plain count such as the number of sales can use it as well as an amount.
    const auto rangee = [&](const QString& a, const QString& va, const QString& b, const QString& vb) {
        return std::vector<Cellule>{Cellule(a, base_), Cellule(va, chiffre_), Cellule(b, base_), Cellule(vb, chiffre_)};
    };
    std::vector<std::vector<Cellule>> argent{
        {Cellule(QStringLiteral("Désignation"), tete_), Cellule(QStringLiteral("Montant"), droite(tete_)),
         Cellule(QStringLiteral("Désignation"), tete_), Cellule(QStringLiteral("Montant"), droite(tete_))},
        rangee(QStringLiteral("Ventes reçues"), somme(kpis.caPaye()), QStringLiteral("Dép. caisse"),
               somme(kpis.depensesCaisse())),
        rangee(QStringLiteral("Vers. client"), somme(kpis.versementsClient()), QStringLiteral("Dép. comptables"),
               somme(kpis.depensesComptables())),
        rangee(QStringLiteral("Avoirs créés"), somme(kpis.avoirsCrees()), QStringLiteral("Retours espèces"),
               somme(kpis.retoursEspeces())),
        rangee(QStringLiteral("Versement compte"), somme(kpis.versCompte()), QStringLiteral("Avoirs payés"),
               somme(kpis.avoirsPayes())),
        surBande(rangee(QStringLiteral("TOTAL ENTRÉES"), somme(entrees), QStringLiteral("TOTAL SORTIES"),
                        somme(sorties)))};
    const StyleTexte titreColonne = centre(titreSection_);
    const Ptr entreesSorties = ligne({etendu(bande(texte(QStringLiteral("ENTRÉES"), titreColonne), grisBande)),
                                      ecartH(2),
                                      etendu(bande(texte(QStringLiteral("SORTIES"), titreColonne), grisBande))});
    // Without a sale the average is 0 rather than a division by zero; 900 over 6 sales gives 150.
    const double panier = kpis.nbVentes() < 1 ? 0 : kpis.caTtc() / kpis.nbVentes();
    std::vector<std::vector<Cellule>> ventes{
        rangee(QStringLiteral("CA Période"), somme(kpis.caTtc()), QStringLiteral("Crédit accordé"),
               somme(kpis.creditAccorde())),
        rangee(QStringLiteral("Nb Ventes"), QString::number(kpis.nbVentes()), QStringLiteral("Panier moyen"),
               somme(panier)),
        rangee(QStringLiteral("Créances actuelles"), somme(kpis.creances()), QStringLiteral("Bénéfice (approx.)"),
               somme(kpis.benefice()))};
    // The net is the figure supplied by `kpis`, not the difference of the two totals computed
    // above.
    const Ptr net = bande(ligne({etendu(texte(QStringLiteral("Net Encaissé"), gras_)),
                                 texte(somme(kpis.netEspeces()), droite(gras_))},
                                Alignement::Centre),
                          bandeNet);
    corps_.push_back(colonne({section(QStringLiteral("INDICATEURS CLÉS")), ecartV(4), entreesSorties, ecartV(2),
                              tableau(colonnes, std::move(argent), styleTableau(true)), ecartV(4), net, ecartV(4),
                              tableau(colonnes, std::move(ventes), styleTableau(false)), ecartV(10)}));
}

// An empty list leaves out the title as well as the table.
void CorpsRapport::modesPaiement(const QList<StatModePaiement>& modes, const StatKpis& kpis)
{
    if (modes.isEmpty()) return;
    // Share of the encashed sales: 250 out of 1000 gives 25. When nothing was encashed the share
    // is "0 %", which avoids dividing by zero.
    const auto part = [&](double montant) {
        return kpis.caPaye() > 0 ? Formatters::pourcentageFixe(montant / kpis.caPaye() * 100) + QStringLiteral(" %")
                                 : QStringLiteral("0 %");
    };
    std::vector<std::vector<Cellule>> rangees{{Cellule(QStringLiteral("Mode"), tete_),
                                               Cellule(QStringLiteral("Nb ventes"), centre(tete_)),
                                               Cellule(QStringLiteral("Montant"), droite(tete_)),
                                               Cellule(QStringLiteral("%"), centre(tete_))}};
    int nb = 0;
    for (const StatModePaiement& m : modes) {
        nb += m.nb();
        rangees.push_back({Cellule(pdfSafe(m.label()), base_), Cellule(QString::number(m.nb()), centre(base_)),
                           Cellule(somme(m.montant()), chiffre_), Cellule(part(m.montant()), centre(base_))});
    }
    // The count is the sum of the rows, while the amount is `kpis.caPaye()`, the base on which the
    // shares are worked out.
    rangees.push_back(surBande({Cellule(QStringLiteral("TOTAL"), base_), Cellule(QString::number(nb), centre(base_)),
                                Cellule(somme(kpis.caPaye()), chiffre_),
                                Cellule(QStringLiteral("100 %"), centre(base_))}));
    // Weights in halves: 3 and 2.5.
    ajouterTableau(section(QStringLiteral("RÉPARTITION PAR MODE DE PAIEMENT")),
                   tableauEnBlocs({{.poids = 6}, {.fixe = 50}, {.poids = 5}, {.fixe = 52}}, std::move(rangees),
                                  styleTableau(true)));
    corps_.push_back(ecartV(10));
}

// The rank is the position in the list received; the products are not sorted here.
void CorpsRapport::topProduits(const QList<StatProduit>& produits)
{
    if (produits.isEmpty()) return;
    std::vector<std::vector<Cellule>> rangees{{Cellule(QStringLiteral("N°"), centre(tete_)),
                                               Cellule(QStringLiteral("Produit"), tete_),
                                               Cellule(QStringLiteral("Catégorie"), tete_),
                                               Cellule(QStringLiteral("Qté"), centre(tete_)),
                                               Cellule(QStringLiteral("CA"), droite(tete_))}};
    double total = 0;
    int rang = 0;
    for (const StatProduit& p : produits) {
        // Sums the listed products only, so the total belongs to this table and not to the whole
        // period.
        total += p.caTtc();
        // `++rang` raises the counter before printing it, so the first product is number 1.
        rangees.push_back({Cellule(QString::number(++rang), centre(base_)), Cellule(pdfSafe(p.nom()), base_),
                           Cellule(pdfSafe(p.categorie()), base_),
                           Cellule(Formatters::quantiteUneDecimale(p.qteVendue()), quantite_),
                           Cellule(somme(p.caTtc()), chiffre_)});
    }
    ajouterTableau(section(QStringLiteral("TOP PRODUITS")),
                   tableauEnBlocs({{.fixe = 24},
                                   {.poids = 4},
                                   {.fixe = a4_ ? 70.0 : 55.0},
                                   {.fixe = a4_ ? 40.0 : 32.0},
                                   {.fixe = a4_ ? 110.0 : 88.0}},
                                  std::move(rangees), styleTableau(true)));
    // The total is a block of its own and may start a new page apart from the last product. Its
    // title counts the rows really listed: 7 products print "TOTAL TOP 7".
    corps_.push_back(colonne(
        {ecartV(2),
         bande(ligne({etendu(texte(QStringLiteral("TOTAL TOP %1").arg(produits.size()), gras_)),
                      texte(somme(total), droite(gras_))},
                     Alignement::Centre),
               grisBande),
         ecartV(10)}));
}

void CorpsRapport::evolution(const QList<StatCaveJour>& jours, const QDate& debut, const QDate& fin)
{
    if (jours.isEmpty()) return;
    std::vector<std::vector<Cellule>> rangees;
    std::vector<ColonneTableau> colonnes;
    // `daysTo` leaves out the first day: 1 January to 1 February is 31 and stays daily, to 2
    // February is 32 and turns monthly. The requested dates decide, not the number of entries in
    // `jours`.
    const bool mensuel = debut.daysTo(fin) > 31;
    if (mensuel) {
        // A fixed French locale, so the month names do not follow the machine's settings.
        const QLocale fr(QLocale::French, QLocale::France);
        colonnes = {{.poids = 2}, {.fixe = 50}, {.poids = 2}, {.poids = 2}};
        rangees.push_back({Cellule(QStringLiteral("Mois"), tete_), Cellule(QStringLiteral("Nb ventes"), centre(tete_)),
                           Cellule(QStringLiteral("CA total"), droite(tete_)),
                           Cellule(QStringLiteral("Encaissé"), droite(tete_))});
        for (const Mois& m : parMois(jours))
            rangees.push_back({Cellule(fr.toString(m.premier, QStringLiteral("MMM yyyy")), base_),
                               Cellule(QString::number(m.nbVentes), centre(base_)),
                               Cellule(Formatters::nombre(m.caTtc), droite(gras_)),
                               Cellule(Formatters::nombre(m.caPaye), droite(base_))});
    } else {
        // Five columns against four by month: the credit granted is shown by day only, as `Mois`
        // does not add it up.
        colonnes = {{.fixe = a4_ ? 62.0 : 50.0}, {.fixe = 44}, {.poids = 2}, {.poids = 2}, {.poids = 2}};
        rangees.push_back({Cellule(QStringLiteral("Date"), tete_), Cellule(QStringLiteral("Nb ventes"), centre(tete_)),
                           Cellule(QStringLiteral("CA total"), droite(tete_)),
                           Cellule(QStringLiteral("Encaissé"), droite(tete_)),
                           Cellule(QStringLiteral("Créances"), droite(tete_))});
        // One row per entry received; a day missing from the list is not filled in with zeros.
        for (const StatCaveJour& j : jours)
            rangees.push_back({Cellule(Formatters::date(j.jour()), base_),
                               Cellule(QString::number(j.nbVentes()), centre(base_)),
                               Cellule(Formatters::nombre(j.caTtc()), droite(gras_)),
                               Cellule(Formatters::nombre(j.caPaye()), droite(base_)),
                               Cellule(Formatters::nombre(j.creditAccorde()), droite(base_))});
    }
    StyleTableau style = styleTableau(true);
    style.retour = false; // dates and grouped numbers on one line
    ajouterTableau(section(mensuel ? QStringLiteral("ÉVOLUTION MENSUELLE DU CA")
                                   : QStringLiteral("ÉVOLUTION JOURNALIÈRE DU CA")),
                   tableauEnBlocs(std::move(colonnes), std::move(rangees), style));
    corps_.push_back(ecartV(10));
}

// `jours` is the number of entries in the daily list, which can be smaller than the number of days
// between the two dates. The sales count and the revenue come from `kpis`.
void CorpsRapport::resume(qsizetype jours, const StatKpis& kpis)
{
    corps_.push_back(ligne({etendu(texte(QStringLiteral("%1 jour(s)  •  %2 vente(s)").arg(jours).arg(kpis.nbVentes()),
                                         {.taille = t_.resumeCompte})),
                            texte(QStringLiteral("CA Période : "), {.taille = t_.resumeCa}),
                            texte(somme(kpis.caTtc()), {.taille = t_.resumeCa, .gras = true})},
                           Alignement::Centre));
}

// Puts the title and the first rows in one block so that a page cannot end right after a title,
// then adds each remaining row as its own block.
void CorpsRapport::ajouterTableau(Ptr titre, TableauEnBlocs table)
{
    std::vector<Ptr> debutSection{std::move(titre), ecartV(4)};
    std::size_t i = 0;
    // Takes two rows when the table has a head (the head and the first data row), otherwise one.
    // The size test covers a table with fewer rows than that.
    for (; i < table.lignes.size() && i < (table.tete ? 2u : 1u); ++i) debutSection.push_back(table.lignes[i]);
    corps_.push_back(colonne(std::move(debutSection)));
    // `i` goes on from the loop above, so no row is lost or placed twice: a head and 10 rows give
    // one opening block with two of them, then 9 single blocks.
    for (; i < table.lignes.size(); ++i) corps_.push_back(table.lignes[i]);
}

} // namespace

QByteArray buildRapportPdf(const ConfigCave& config, const QDate& debut, const QDate& fin, const Polices& polices,
                           const FormatPage& format, bool a4, const QList<StatCaveJour>& jours, const StatKpis& kpis,
                           const QList<StatModePaiement>& modes, const QList<StatProduit>& produits)
{
    CorpsRapport rapport(config, a4);
    rapport.entete(debut, fin);
    rapport.indicateurs(kpis);
    rapport.modesPaiement(modes, kpis);
    rapport.topProduits(produits);
    rapport.evolution(jours, debut, fin);
    rapport.resume(jours.size(), kpis);

    DocumentPagine doc;
    // The footer set below prints the page numbers itself.
    doc.numeroter = false;
    doc.corps = std::move(rapport).corps();
    // Read once and copied into the footer function, so all the pages bear the same date even if
    // midnight passes during the layout.
    const QString jour = Formatters::date(Horloge::aujourdhui());
    // A function rather than a ready block, because the text depends on the page number and on the
    // page count.
    doc.piedDePage = [jour](int page, int pages) {
        return colonne({ecartV(6), regle(0.5, 0.5), ecartV(3),
                        texte(QStringLiteral("Imprimé le %1  •  Page %2/%3").arg(jour).arg(page).arg(pages),
                              {.taille = 8, .alignement = Qt::AlignRight})});
    };
    QByteArray pdf = pdfPagine(doc, format, polices, QStringLiteral("Rapport de statistiques"));
    // Empty bytes mean that the PDF could not be made; throwing keeps the caller from saving or
    // printing an empty document.
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
    return pdf;
}
