/*
 * Lays out supplier entries as a paginated PDF and works out the sums printed under them.
 * construireVersementsFournisseursPdf turns the entries into table rows, stacks identity, title,
 * filter line and column titles into one head, then hands head, rows and page foot to pdfPagine.
 * The sums are taken by totauxVersements before pagination, so each page's foot shows those of the
 * whole list, not of its own page.
 */
#include "documents/versements_fournisseurs_pdf.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"

#include <QStringList>

// Amounts print as stored (Formatters::Centimes).
using enum Formatters::Centimes;

using namespace MiseEnPage;

namespace {

const QColor gris(117, 117, 117);

// Both take the style by value: `base` and `gras` stay as they are and also serve the columns that
// keep their alignment.
StyleTexte centre(StyleTexte s) { return s.avecAlignement(Qt::AlignHCenter); }
StyleTexte droite(StyleTexte s) { return s.avecAlignement(Qt::AlignRight); }

// The shop's identity, centred: its name, then each line that has something to say, 3 pt
// below the previous one.
Ptr identite(const ConfigCave& config, qreal tailleNom, qreal tailleLigne)
{
    const StyleTexte l{.taille = tailleLigne, .alignement = Qt::AlignHCenter};
    std::vector<Ptr> c{texte(config.nom.toUpper(), {.taille = tailleNom, .gras = true, .alignement = Qt::AlignHCenter})};
    // The gap is added with its line, so an empty field leaves neither a blank line nor a doubled
    // gap.
    const auto ajouter = [&](const QString& t) {
        if (t.isEmpty()) return;
        c.push_back(ecartV(3));
        c.push_back(texte(t, l));
    };
    // The separator appears only between two non-empty parts: a mobile number alone prints without
    // a dash, and two empty parts give an empty string, which `ajouter` drops.
    const auto joindre = [](const QString& premier, const QString& second) {
        QStringList parts;
        if (!premier.isEmpty()) parts << premier;
        if (!second.isEmpty()) parts << second;
        return parts.join(QStringLiteral("  —  "));
    };
    ajouter(config.enteteFacture);
    if (!config.adresse.isEmpty() || !config.ville.isEmpty())
        ajouter(config.ville.isEmpty() ? config.adresse : config.adresse + QStringLiteral(" - ") + config.ville);
    // The label is attached only to a value that exists. Otherwise `joindre` would take a bare
    // "Tél : " for a part and print it; the same goes for RCCM and IFU below.
    ajouter(joindre(config.telephone.isEmpty() ? QString() : QStringLiteral("Tél : ") + config.telephone,
                    config.mobile1));
    ajouter(joindre(config.rccm.isEmpty() ? QString() : QStringLiteral("RCCM : ") + config.rccm,
                    config.ifu.isEmpty() ? QString() : QStringLiteral("IFU : ") + config.ifu));
    return colonne(std::move(c));
}

// Describes the filters in force on one line. With none set the result is empty, which tells the
// caller to leave out the line and its gap.
QString ligneFiltres(const ListeVersementsImprimee& liste)
{
    QStringList parts;
    // One bound is enough to print the period; the open side shows as "…", so an unset start gives
    // "Période : … → " and the end day.
    if (!liste.du.isNull() || !liste.au.isNull())
        parts << QStringLiteral("Période : %1 → %2")
                     .arg(liste.du.isNull() ? QStringLiteral("…") : Formatters::date(liste.du),
                          liste.au.isNull() ? QStringLiteral("…") : Formatters::date(liste.au));
    // The filter holds only an id; the name comes from the known suppliers. An id that is not
    // among them, or a supplier without a name, adds no part.
    if (liste.fournisseurId)
        for (const Fournisseur& f : liste.fournisseurs)
            if (f.id == *liste.fournisseurId) {
                if (!f.nom.isEmpty()) parts << QStringLiteral("Fournisseur : ") + pdfSafe(f.nom);
                break;
            }
    if (!liste.type.isEmpty())
        parts << QStringLiteral("Type : ") +
                     (liste.type == QStringLiteral("debit") ? QStringLiteral("Débit") : QStringLiteral("Paiement"));
    return parts.join(QStringLiteral("   |   "));
}

} // namespace

TotauxVersements totauxVersements(const QList<FournisseurTransaction>& versements,
                                  const QList<Fournisseur>& fournisseurs, std::optional<int> fournisseurId)
{
    Montant debits, paiements, annulations;
    for (const FournisseurTransaction& v : versements) {
        // Each amount is added as stored, without a sign: the subtraction is left to
        // TotauxVersements::solde(). An entry of another type enters none of the three sums.
        if (v.type == QStringLiteral("debit")) debits += Montant(v.montant);
        else if (v.type == QStringLiteral("paiement")) paiements += Montant(v.montant);
        else if (v.type == QStringLiteral("annulation")) annulations += Montant(v.montant);
    }
    // Filled by position, in the order of the struct's fields. All four are doubles, so a swapped
    // pair would still compile and print under the wrong labels.
    return {debits.valeur(), paiements.valeur(), annulations.valeur(),
            soldeFournisseurs(fournisseurs, fournisseurId).valeur()};
}

QByteArray construireVersementsFournisseursPdf(const ConfigCave& config, const Polices& polices,
                                               const FormatPage& format, bool a4, const ListeVersementsImprimee& liste)
{
    const qreal tailleCellule = a4 ? 10 : 8.5;
    const qreal tailleTotaux = a4 ? 10 : 9;
    const StyleTexte base{.taille = tailleCellule};
    const StyleTexte gras{.taille = tailleCellule, .gras = true};
    // The order must match the five cells of each row below. Date, type and amount have fixed
    // widths, 68 + 68 + 90 = 226 pt on A4 and 56 + 58 + 75 = 189 pt otherwise; supplier and reason
    // are weighted 4 to 3.
    const std::vector<ColonneTableau> colonnes{
        {.fixe = a4 ? 68.0 : 56.0}, {.poids = 4}, {.fixe = a4 ? 68.0 : 58.0}, {.poids = 3}, {.fixe = a4 ? 90.0 : 75.0}};

    std::vector<std::vector<Cellule>> lignes;
    lignes.reserve(std::size_t(liste.versements.size()) + 1);
    // The column titles are row 0, hence the + 1 in the reserve above and the loop from 1 when the
    // body is filled.
    lignes.push_back({Cellule(QStringLiteral("Date"), centre(gras)), Cellule(QStringLiteral("Fournisseur"), gras),
                      Cellule(QStringLiteral("Type"), centre(gras)), Cellule(QStringLiteral("Motif"), gras),
                      Cellule(QStringLiteral("Montant"), droite(gras))});
    for (const FournisseurTransaction& v : liste.versements) {
        const bool paiement = v.type == QStringLiteral("paiement");
        // Passed through pdfSafe before the test for empty, so the "—" below also stands in when
        // nothing is left of the reason.
        const QString motif = pdfSafe(v.motif);
        const QString type = paiement                                   ? QStringLiteral("Paiement")
                             : v.type == QStringLiteral("annulation") ? QStringLiteral("Annulation")
                                                                        : QStringLiteral("Débit");
        // A payment's amount is in bold, that of any other entry in the normal weight.
        lignes.push_back({Cellule(Formatters::date(v.created_at.date()), centre(base)),
                          Cellule(pdfSafe(v.fournisseur_nom), base), Cellule(type, centre(base)),
                          Cellule(motif.isEmpty() ? QStringLiteral("—") : motif, base),
                          Cellule(Formatters::nombre(v.montant, siPresents), droite(paiement ? gras : base))});
    }
    StyleTableau style;
    style.bordure = 0.5;
    style.couleurBordure = QColor(189, 189, 189);
    style.fondEntete = QColor(224, 224, 224);
    style.remplissage = QMarginsF(4, 5, 4, 5);
    TableauEnBlocs table = tableauEnBlocs(colonnes, std::move(lignes), style);

    // The head of every page: the first page holds it at the top of its body, the others
    // repeat it.
    std::vector<Ptr> tete{identite(config, a4 ? 18 : 14, a4 ? 11 : 9), ecartV(4), regle(1.5, 1.5), ecartV(6),
                          ligne({etendu(texte(QStringLiteral("VERSEMENTS FOURNISSEURS"), {.taille = a4 ? 13.0 : 11.0, .gras = true})),
                                 texte(Formatters::date(liste.jour), {.taille = a4 ? 10.0 : 9.0})},
                                Alignement::Centre)};
    const QString filtres = ligneFiltres(liste);
    if (!filtres.isEmpty()) {
        tete.push_back(ecartV(3));
        tete.push_back(texte(filtres, {.taille = a4 ? 9.0 : 8.0, .couleur = gris}));
    }
    tete.push_back(ecartV(8));
    // The titles go into the head rather than the body: that is what repeats them on each page.
    tete.push_back(table.tete);

    const TotauxVersements totaux = totauxVersements(liste.versements, liste.fournisseurs, liste.fournisseurId);
    const StyleTexte libelle{.taille = tailleTotaux};
    const StyleTexte montant{.taille = tailleTotaux, .gras = true};
    const Ptr ligneTotaux = ligne(
        {texte(QStringLiteral("Total débits : "), libelle), texte(Formatters::nombre(totaux.debits, siPresents), montant),
         ecartH(20), texte(QStringLiteral("Total paiements : "), libelle),
         texte(Formatters::nombre(totaux.paiements, siPresents), montant),
         ecartH(20), texte(QStringLiteral("Total annulations : "), libelle),
         texte(Formatters::nombre(totaux.annulations, siPresents), montant), espaceur(),
         colonne({texte(libelleRestantDu(), {.taille = a4 ? 9.0 : 8.0, .alignement = Qt::AlignRight}),
                  texte(Formatters::nombre(totaux.restantDu, siPresents),
                        {.taille = a4 ? 13.0 : 11.0, .gras = true, .alignement = Qt::AlignRight})})},
        Alignement::Centre);
    // The entries' own balance, on a line of its own under "Solde restant dû", when it differs.
    std::vector<Ptr> pied{ligneTotaux};
    // For example, debits 500, payments 200 and cancellations 50 give a balance of 250: with 250
    // owed the foot keeps one line, with 300 owed it gains a second one showing 250.
    if (totaux.deuxSoldes())
        pied.push_back(texte(libelleSoldeEcritures() + QStringLiteral(" : ")
                                 + Formatters::nombre(totaux.solde(), siPresents),
                             {.taille = a4 ? 9.0 : 8.0, .alignement = Qt::AlignRight}));
    // Built once and captured by the foot's lambda: all pages share this block, and only the page
    // number differs.
    const Ptr totauxPied = colonne(std::move(pied));

    DocumentPagine doc;
    // The foot writes "Page n / N" itself, so the document's own numbering stays off.
    doc.numeroter = false;
    doc.tete = colonne(tete);
    doc.corps.push_back(doc.tete);
    // Starts after row 0, already placed by the head; from 0 the titles would print twice on the
    // first page. A list without entries adds nothing here.
    for (std::size_t i = 1; i < table.lignes.size(); ++i) doc.corps.push_back(std::move(table.lignes[i]));
    doc.piedDePage = [totauxPied](int page, int pages) {
        return colonne({ecartV(8), regle(0.8, 0.8), totauxPied, ecartV(4),
                        texte(QStringLiteral("Page %1 / %2").arg(page).arg(pages),
                              {.taille = 8, .couleur = gris, .alignement = Qt::AlignHCenter})});
    };
    QByteArray pdf = pdfPagine(doc, format, polices, QStringLiteral("Versements fournisseurs"));
    // An empty result means failure; the exception keeps a caller from previewing or printing an
    // empty document.
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
    return pdf;
}
