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
    qreal nom, entete, periode, section, cellule, resumeCa, resumeCompte;
};
constexpr Tailles taillesA4{20, 13, 12, 10, 10, 11, 10};
constexpr Tailles taillesA5{15, 10, 9, 8.5, 8.5, 9, 8};

StyleTexte centre(StyleTexte s) { return s.avecAlignement(Qt::AlignHCenter); }
StyleTexte droite(StyleTexte s) { return s.avecAlignement(Qt::AlignRight); }

// A band across the width: `contenu` on `fond`, without rules.
Ptr bande(Ptr contenu, const QColor& fond)
{
    StyleTableau s;
    s.bordure = 0;
    s.entete = false;
    s.remplissage = QMarginsF(4, 3, 4, 3);
    return tableau({{.poids = 1}}, {{Cellule(std::move(contenu)).avecFond(fond)}}, s);
}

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
    for (Cellule& c : cellules) {
        c.style.gras = true;
        c = c.avecFond(grisBande);
    }
    return cellules;
}

// The groups of the monthly table: one per calendar month, in the order of their first day
// in the list.
struct Mois {
    QDate premier;
    int nbVentes = 0;
    double caTtc = 0;
    double caPaye = 0;
};
QList<Mois> parMois(const QList<StatCaveJour>& jours)
{
    QList<Mois> mois;
    for (const StatCaveJour& j : jours) {
        auto it = std::find_if(mois.begin(), mois.end(), [&](const Mois& m) {
            return m.premier.year() == j.jour().year() && m.premier.month() == j.jour().month();
        });
        if (it == mois.end()) it = mois.insert(mois.end(), Mois{.premier = j.jour()});
        it->nbVentes += j.nbVentes();
        it->caTtc += j.caTtc();
        it->caPaye += j.caPaye();
    }
    return mois;
}

} // namespace

QByteArray buildRapportPdf(const ConfigCave& config, const QDate& debut, const QDate& fin, const Polices& polices,
                           const FormatPage& format, bool a4, const QList<StatCaveJour>& jours, const StatKpis& kpis,
                           const QList<StatModePaiement>& modes, const QList<StatProduit>& produits)
{
    const Tailles t = a4 ? taillesA4 : taillesA5;
    const QString devise = DocumentsPdf::deviseDocument(config);
    const auto somme = [&](double v) { return Formatters::nombre(v) + Formatters::separateur + devise; };
    const StyleTexte base{.taille = t.cellule};
    const StyleTexte gras{.taille = t.cellule, .gras = true};
    // Column heads on one line, shrunk rather than broken in a narrow column.
    StyleTexte tete = gras;
    tete.ajuster = true;
    // Amounts on one line too: a large one in a narrow A5 column shrinks instead of breaking.
    StyleTexte chiffre = droite(gras);
    chiffre.ajuster = true;
    StyleTexte quantite = centre(base);
    quantite.ajuster = true;
    const StyleTexte titreSection{.taille = t.section, .gras = true};
    const auto section = [&](const QString& titre) { return bande(texte(titre, titreSection), grisBande); };

    // Body blocks: a page ends only between two of them. A section's title stays with its
    // head row and first row.
    std::vector<Ptr> corps;
    const auto ajouterTableau = [&](Ptr titre, TableauEnBlocs table) {
        std::vector<Ptr> debutSection{std::move(titre), ecartV(4)};
        std::size_t i = 0;
        for (; i < table.lignes.size() && i < (table.tete ? 2u : 1u); ++i) debutSection.push_back(table.lignes[i]);
        corps.push_back(colonne(std::move(debutSection)));
        for (; i < table.lignes.size(); ++i) corps.push_back(table.lignes[i]);
    };

    // 1. The shop, 2. the title line.
    corps.push_back(colonne({DocumentsPdf::entetePage(config, {.taille = t.nom, .gras = true}, {.taille = t.entete}, 2),
                             ecartV(6), regle(1.5, 1.5), ecartV(6),
                             ligne({etendu(texte(QStringLiteral("RAPPORT DE STATISTIQUES"),
                                                 {.taille = t.entete, .gras = true})),
                                    texte(QStringLiteral("Du %1 au %2").arg(Formatters::date(debut), Formatters::date(fin)),
                                          {.taille = t.periode})},
                                   Alignement::Centre),
                             ecartV(10)}));

    // 3-7. The key figures.
    {
        const std::vector<ColonneTableau> colonnes{{.poids = 3}, {.poids = 2}, {.poids = 3}, {.poids = 2}};
        const double entrees = kpis.caPaye() + kpis.versementsClient() + kpis.avoirsCrees() + kpis.versCompte();
        const double sorties = kpis.depensesCaisse() + kpis.depensesComptables() + kpis.retours() + kpis.avoirsPayes();
        const auto rangee = [&](const QString& a, const QString& va, const QString& b, const QString& vb) {
            return std::vector<Cellule>{Cellule(a, base), Cellule(va, chiffre), Cellule(b, base), Cellule(vb, chiffre)};
        };
        std::vector<std::vector<Cellule>> argent{
            {Cellule(QStringLiteral("Désignation"), tete), Cellule(QStringLiteral("Montant"), droite(tete)),
             Cellule(QStringLiteral("Désignation"), tete), Cellule(QStringLiteral("Montant"), droite(tete))},
            rangee(QStringLiteral("Ventes reçues"), somme(kpis.caPaye()), QStringLiteral("Dép. caisse"),
                   somme(kpis.depensesCaisse())),
            rangee(QStringLiteral("Vers. client"), somme(kpis.versementsClient()), QStringLiteral("Dép. comptables"),
                   somme(kpis.depensesComptables())),
            rangee(QStringLiteral("Avoirs créés"), somme(kpis.avoirsCrees()), QStringLiteral("Retours produit"),
                   somme(kpis.retours())),
            rangee(QStringLiteral("Versement compte"), somme(kpis.versCompte()), QStringLiteral("Avoirs payés"),
                   somme(kpis.avoirsPayes())),
            surBande(rangee(QStringLiteral("TOTAL ENTRÉES"), somme(entrees), QStringLiteral("TOTAL SORTIES"),
                            somme(sorties)))};
        const StyleTexte titreColonne = centre(titreSection);
        const Ptr entreesSorties = ligne({etendu(bande(texte(QStringLiteral("ENTRÉES"), titreColonne), grisBande)),
                                          ecartH(2),
                                          etendu(bande(texte(QStringLiteral("SORTIES"), titreColonne), grisBande))});
        const double panier = kpis.nbVentes() < 1 ? 0 : kpis.caTtc() / kpis.nbVentes();
        std::vector<std::vector<Cellule>> ventes{
            rangee(QStringLiteral("CA Période"), somme(kpis.caTtc()), QStringLiteral("Crédit accordé"),
                   somme(kpis.caTtc() - kpis.caPaye())),
            rangee(QStringLiteral("Nb Ventes"), QString::number(kpis.nbVentes()), QStringLiteral("Panier moyen"),
                   somme(panier)),
            rangee(QStringLiteral("Créances actuelles"), somme(kpis.creances()), QStringLiteral("Bénéfice (approx.)"),
                   somme(kpis.benefice()))};
        const Ptr net = bande(ligne({etendu(texte(QStringLiteral("Net Encaissé"), gras)),
                                     texte(somme(kpis.netEspeces()), droite(gras))},
                                    Alignement::Centre),
                              bandeNet);
        corps.push_back(colonne({section(QStringLiteral("INDICATEURS CLÉS")), ecartV(4), entreesSorties, ecartV(2),
                                 tableau(colonnes, std::move(argent), styleTableau(true)), ecartV(4), net, ecartV(4),
                                 tableau(colonnes, std::move(ventes), styleTableau(false)), ecartV(10)}));
    }

    // 8. The payment modes; shares of the encashed sales.
    if (!modes.isEmpty()) {
        const auto part = [&](double montant) {
            return kpis.caPaye() > 0 ? Formatters::pourcentageFixe(montant / kpis.caPaye() * 100) + QStringLiteral(" %")
                                     : QStringLiteral("0 %");
        };
        std::vector<std::vector<Cellule>> rangees{{Cellule(QStringLiteral("Mode"), tete),
                                                   Cellule(QStringLiteral("Nb ventes"), centre(tete)),
                                                   Cellule(QStringLiteral("Montant"), droite(tete)),
                                                   Cellule(QStringLiteral("%"), centre(tete))}};
        int nb = 0;
        for (const StatModePaiement& m : modes) {
            nb += m.nb();
            rangees.push_back({Cellule(pdfSafe(m.label()), base), Cellule(QString::number(m.nb()), centre(base)),
                               Cellule(somme(m.montant()), chiffre), Cellule(part(m.montant()), centre(base))});
        }
        rangees.push_back(surBande({Cellule(QStringLiteral("TOTAL"), base), Cellule(QString::number(nb), centre(base)),
                                    Cellule(somme(kpis.caPaye()), chiffre),
                                    Cellule(QStringLiteral("100 %"), centre(base))}));
        // Weights in halves: 3 and 2.5.
        ajouterTableau(section(QStringLiteral("RÉPARTITION PAR MODE DE PAIEMENT")),
                       tableauEnBlocs({{.poids = 6}, {.fixe = 50}, {.poids = 5}, {.fixe = 52}}, std::move(rangees),
                                      styleTableau(true)));
        corps.push_back(ecartV(10));
    }

    // 9. The top products, their total under the table.
    if (!produits.isEmpty()) {
        std::vector<std::vector<Cellule>> rangees{{Cellule(QStringLiteral("N°"), centre(tete)),
                                                   Cellule(QStringLiteral("Produit"), tete),
                                                   Cellule(QStringLiteral("Catégorie"), tete),
                                                   Cellule(QStringLiteral("Qté"), centre(tete)),
                                                   Cellule(QStringLiteral("CA"), droite(tete))}};
        double total = 0;
        int rang = 0;
        for (const StatProduit& p : produits) {
            total += p.caTtc();
            rangees.push_back({Cellule(QString::number(++rang), centre(base)), Cellule(pdfSafe(p.nom()), base),
                               Cellule(pdfSafe(p.categorie()), base),
                               Cellule(Formatters::quantiteUneDecimale(p.qteVendue()), quantite),
                               Cellule(somme(p.caTtc()), chiffre)});
        }
        ajouterTableau(section(QStringLiteral("TOP PRODUITS")),
                       tableauEnBlocs({{.fixe = 24},
                                       {.poids = 4},
                                       {.fixe = a4 ? 70.0 : 55.0},
                                       {.fixe = a4 ? 40.0 : 32.0},
                                       {.fixe = a4 ? 110.0 : 88.0}},
                                      std::move(rangees), styleTableau(true)));
        corps.push_back(colonne(
            {ecartV(2),
             bande(ligne({etendu(texte(QStringLiteral("TOTAL TOP %1").arg(produits.size()), gras)),
                          texte(somme(total), droite(gras))},
                         Alignement::Centre),
                   grisBande),
             ecartV(10)}));
    }

    // 10. The sales by day, or by month past 31 days after the start.
    if (!jours.isEmpty()) {
        std::vector<std::vector<Cellule>> rangees;
        std::vector<ColonneTableau> colonnes;
        const bool mensuel = debut.daysTo(fin) > 31;
        if (mensuel) {
            const QLocale fr(QLocale::French, QLocale::France);
            colonnes = {{.poids = 2}, {.fixe = 50}, {.poids = 2}, {.poids = 2}};
            rangees.push_back({Cellule(QStringLiteral("Mois"), tete), Cellule(QStringLiteral("Nb ventes"), centre(tete)),
                               Cellule(QStringLiteral("CA total"), droite(tete)),
                               Cellule(QStringLiteral("Encaissé"), droite(tete))});
            for (const Mois& m : parMois(jours))
                rangees.push_back({Cellule(fr.toString(m.premier, QStringLiteral("MMM yyyy")), base),
                                   Cellule(QString::number(m.nbVentes), centre(base)),
                                   Cellule(Formatters::nombre(m.caTtc), droite(gras)),
                                   Cellule(Formatters::nombre(m.caPaye), droite(base))});
        } else {
            colonnes = {{.fixe = a4 ? 62.0 : 50.0}, {.fixe = 44}, {.poids = 2}, {.poids = 2}, {.poids = 2}};
            rangees.push_back({Cellule(QStringLiteral("Date"), tete), Cellule(QStringLiteral("Nb ventes"), centre(tete)),
                               Cellule(QStringLiteral("CA total"), droite(tete)),
                               Cellule(QStringLiteral("Encaissé"), droite(tete)),
                               Cellule(QStringLiteral("Créances"), droite(tete))});
            for (const StatCaveJour& j : jours)
                rangees.push_back({Cellule(Formatters::date(j.jour()), base),
                                   Cellule(QString::number(j.nbVentes()), centre(base)),
                                   Cellule(Formatters::nombre(j.caTtc()), droite(gras)),
                                   Cellule(Formatters::nombre(j.caPaye()), droite(base)),
                                   Cellule(Formatters::nombre(j.caTtc() - j.caPaye()), droite(base))});
        }
        StyleTableau style = styleTableau(true);
        style.retour = false; // dates and grouped numbers on one line
        ajouterTableau(section(mensuel ? QStringLiteral("ÉVOLUTION MENSUELLE DU CA")
                                       : QStringLiteral("ÉVOLUTION JOURNALIÈRE DU CA")),
                       tableauEnBlocs(std::move(colonnes), std::move(rangees), style));
        corps.push_back(ecartV(10));
    }

    // 11. The summary.
    corps.push_back(ligne({etendu(texte(QStringLiteral("%1 jour(s)  •  %2 vente(s)").arg(jours.size()).arg(kpis.nbVentes()),
                                        {.taille = t.resumeCompte})),
                           texte(QStringLiteral("CA Période : "), {.taille = t.resumeCa}),
                           texte(somme(kpis.caTtc()), {.taille = t.resumeCa, .gras = true})},
                          Alignement::Centre));

    DocumentPagine doc;
    doc.numeroter = false;
    doc.corps = std::move(corps);
    const QString jour = Formatters::date(Horloge::aujourdhui());
    doc.piedDePage = [jour](int page, int pages) {
        return colonne({ecartV(6), regle(0.5, 0.5), ecartV(3),
                        texte(QStringLiteral("Imprimé le %1  •  Page %2/%3").arg(jour).arg(page).arg(pages),
                              {.taille = 8, .alignement = Qt::AlignRight})});
    };
    QByteArray pdf = pdfPagine(doc, format, polices, QStringLiteral("Rapport de statistiques"));
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
    return pdf;
}
