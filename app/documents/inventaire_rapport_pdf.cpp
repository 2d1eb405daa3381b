/*
 * Builds the PDF report of one stock count, or of a shop count and a warehouse count side by side.
 * Both builders turn their lines into plain strings, one vector per table row, and pass them with
 * a title block, a column list and a summary to `rapport`, which sets the table style and
 * assembles the document. `formatRapport` and `blocTitre` serve the two of them. A dash stands
 * where a count or a price is lacking. The file name and the single report's summary are separate
 * functions that need no PDF.
 */
#include "documents/inventaire_rapport_pdf.h"

#include "core/pdf/polices_pdf.h"
#include "core/utils/formatters.h"
#include "documents/inventaire_textes.h"

#include <QFontDatabase>

#include <cmath>

using namespace MiseEnPage;
namespace T = TextesInventaire;

namespace {

const QString tiret = QStringLiteral("—");
const QString point = QStringLiteral("  ·  ");

FormatPage formatRapport(const ConfigCave& config, bool combine)
{
    FormatPage f;
    const bool a5 = config.formatFacture == QLatin1String("A5");
    // The size is given upright for both papers and the orientation does the turning, so A5 stays
    // 419.53 wide here although it prints in landscape.
    f.taillePt = a5 ? QSizeF(419.53, 595.28) : QSizeF(595.28, 841.89);
    f.orientation = (a5 || combine) ? QPageLayout::Landscape : QPageLayout::Portrait;
    f.margesPt = QMarginsF(28, 28, 28, 28);
    return f;
}

// The title, the dates line, the notes, then a light rule.
Ptr blocTitre(const QString& titre, const StockInventaire& inventaire, bool avecCreateur)
{
    std::vector<Ptr> c;
    c.push_back(texte(titre, {.taille = 14, .gras = true}));
    c.push_back(ecartV(4));
    QString dates = QStringLiteral("Début : ") + T::date(inventaire.date_debut);
    // `cloture_at` is optional, and a count without it loses just this part of the line. The
    // creator is tested trimmed, so that a name made of spaces leaves no bare "Par : ".
    if (inventaire.cloture_at) dates += point + QStringLiteral("Clôturé : ") + T::date(*inventaire.cloture_at);
    if (avecCreateur && !inventaire.created_by_nom.trimmed().isEmpty())
        dates += point + QStringLiteral("Par : ") + inventaire.created_by_nom;
    c.push_back(texte(dates, {.taille = 9, .couleur = QColor(0x61, 0x61, 0x61)}));
    if (!inventaire.notes.isEmpty()) {
        c.push_back(ecartV(2));
        c.push_back(texte(QStringLiteral("Note : ") + inventaire.notes, {.taille = 9, .couleur = QColor(0x75, 0x75, 0x75)}));
    }
    c.push_back(ecartV(10));
    c.push_back(regle(1, 1, QColor(0xBD, 0xBD, 0xBD)));
    c.push_back(ecartV(6));
    return colonne(std::move(c));
}

struct Colonne {
    QString entete;
    Qt::Alignment alignement;
    int poids;
};

// Head row repeated on each page, one block per row, the summary under the table.
QByteArray rapport(const QString& titrePdf, Ptr titre, const std::vector<Colonne>& colonnes,
                   const std::vector<std::vector<QString>>& rangees, const QString& resume, const FormatPage& format)
{
    std::vector<ColonneTableau> largeurs;
    std::vector<std::vector<Cellule>> lignes;
    std::vector<Cellule> tete;
    for (const Colonne& c : colonnes) {
        // No fixed width, only weights. The weights of both column lists add up to 100, so each
        // one reads as a percentage: Produit at 30 takes 30 % of the single report's table.
        largeurs.push_back({0, c.poids});
        tete.emplace_back(c.entete, StyleTexte{.taille = 9, .gras = true, .couleur = Qt::white, .alignement = c.alignement});
    }
    lignes.push_back(std::move(tete));
    for (const std::vector<QString>& r : rangees) {
        std::vector<Cellule> l;
        // Cells find their alignment by index in `colonnes`, so a row must not hold more cells
        // than there are columns and must list them in the same order.
        for (std::size_t i = 0; i < r.size(); ++i)
            l.emplace_back(r[i], StyleTexte{.taille = 9, .alignement = colonnes[i].alignement});
        lignes.push_back(std::move(l));
    }
    StyleTableau style;
    style.bordure = 1;
    style.fondEntete = QColor(0x45, 0x5A, 0x64);
    style.remplissage = QMarginsF(5, 5, 5, 5);
    TableauEnBlocs t = tableauEnBlocs(std::move(largeurs), std::move(lignes), style);

    DocumentPagine d;
    d.corps.push_back(std::move(titre));
    for (Ptr& l : t.lignes) d.corps.push_back(std::move(l)); // the head row first
    d.corps.push_back(colonne({ecartV(10), texte(resume, {.taille = 9, .gras = true})}));
    // The head row is given twice: as a body block it opens the table on the first page, and as
    // `tete` it heads the pages that follow.
    d.tete = t.tete;
    d.styleNumero = {.taille = 8};
    return pdfPagine(d, format, policesRapportInventaire(), titrePdf);
}

// A line that was not counted has no `stock_reel` and prints a dash, which keeps it apart from a
// line counted at 0.
QString compte(const StockInventaireLigne& l) { return l.stock_reel ? Formatters::quantiteDeuxDecimales(*l.stock_reel) : tiret; }
// Counted minus theoretical, so a shortage is negative: 8 found for 10 expected gives -2.
QString ecartQ(const StockInventaireLigne& l)
{
    return l.stock_reel ? T::quantiteSignee(*l.stock_reel - l.stock_theorique) : tiret;
}

} // namespace

MiseEnPage::Polices policesRapportInventaire()
{
    // Looked up once per process, on the first call, so a Roboto installed later is seen only
    // after a restart. C++ makes the initialisation of a local static thread-safe, which matters
    // because reports are built on a worker thread.
    static const bool roboto = QFontDatabase::families().contains(QStringLiteral("Roboto"));
    if (!roboto) return {loadPdfFont(QStringLiteral("arial")), loadPdfFont(QStringLiteral("arial"), true)};
    QFont normale(QStringLiteral("Roboto"));
    QFont grasse(QStringLiteral("Roboto"));
    grasse.setBold(true);
    return {normale, grasse};
}

QString nomFichierRapportInventaire(const StockInventaire& inventaire)
{
    // The length is checked but not the content: the first 10 characters are taken as they are.
    // Count 7 begun at "2026-03-01 08:30:00" gives "inventaire_7_2026-03-01.pdf".
    if (inventaire.date_debut.size() < 10) return {};
    return QStringLiteral("inventaire_%1_%2.pdf").arg(inventaire.id).arg(inventaire.date_debut.left(10));
}

QString resumeRapportInventaire(const StockInventaire& inventaire)
{
    int ecarts = 0;
    double valeurSysteme = 0, impact = 0;
    for (const StockInventaireLigne& l : inventaire.lignes) {
        // Must stay before the `continue`: the system value includes lines that were not counted,
        // while the gaps and their impact take counted lines only. A line of 10 units at 500 adds
        // 5000 here in either case.
        if (l.prix_achat_moyen > 0) valeurSysteme += l.stock_theorique * l.prix_achat_moyen;
        if (!l.stock_reel) continue;
        if (*l.stock_reel != l.stock_theorique) ++ecarts;
        impact += l.valeurEcart();
    }
    return QStringLiteral("Articles : ") + QString::number(inventaire.lignes.size()) + point + QStringLiteral("Saisis : ") +
           QString::number(inventaire.nbLignesSaisies()) + point + QStringLiteral("Écarts : ") + QString::number(ecarts) +
           point + QStringLiteral("Val. stock sys. : ") + Formatters::avecDevise(T::montant(valeurSysteme)) + point +
           QStringLiteral("Impact écarts : ") + Formatters::avecDevise(T::montantSigne(impact));
}

QByteArray buildInventairePdf(const StockInventaire& inventaire, const ConfigCave& config)
{
    const Qt::Alignment G = Qt::AlignLeft, C = Qt::AlignHCenter, D = Qt::AlignRight;
    const std::vector<Colonne> colonnes = {{QStringLiteral("Produit"), G, 30},       {QStringLiteral("Unité"), C, 10},
                                           {QStringLiteral("Prix unit."), D, 11},    {QStringLiteral("Val. système"), D, 13},
                                           {QStringLiteral("Qté comptée"), D, 12},   {QStringLiteral("Écart qté"), D, 11},
                                           {QStringLiteral("Écart montant"), D, 13}};
    std::vector<std::vector<QString>> rangees;
    for (const StockInventaireLigne& l : inventaire.lignes) {
        // A price of 0 or less is treated as unknown and puts a dash in the unit price, the system
        // value and the money gap, while the quantity cells do not depend on it. The money gap
        // needs a count as well.
        const bool prix = l.prix_achat_moyen > 0;
        rangees.push_back({l.produit_nom, l.produit_unite, prix ? T::montant(l.prix_achat_moyen) : tiret,
                           prix ? T::montant(l.stock_theorique * l.prix_achat_moyen) : tiret, compte(l), ecartQ(l),
                           prix && l.stock_reel ? T::montantSigne(l.valeurEcart()) : tiret});
    }
    // One text serves as the printed title and as the title of the PDF document.
    const QString titre = QStringLiteral("Rapport d'inventaire N°%1 — %2").arg(inventaire.id).arg(T::origine(inventaire));
    return rapport(titre, blocTitre(titre, inventaire, true), colonnes, rangees, resumeRapportInventaire(inventaire),
                   formatRapport(config, false));
}

QByteArray buildInventairePdfCombine(const StockInventaire& boutique, const StockInventaire& magasin,
                                     const ConfigCave& config)
{
    const Qt::Alignment G = Qt::AlignLeft, D = Qt::AlignRight;
    const std::vector<Colonne> colonnes = {{QStringLiteral("Produit"), G, 28},   {QStringLiteral("Sys. Btq"), D, 12},
                                           {QStringLiteral("Compté Btq"), D, 12}, {QStringLiteral("Écart Btq"), D, 12},
                                           {QStringLiteral("Sys. Mag"), D, 12},  {QStringLiteral("Compté Mag"), D, 12},
                                           {QStringLiteral("Écart Mag"), D, 12}};
    // A product held by only one of the two members gets no row, because the pairing keeps only
    // shop lines that have a warehouse counterpart.
    const QList<PaireLignesInventaire> paires = fusionnerLignes(boutique, magasin);
    std::vector<std::vector<QString>> rangees;
    for (const PaireLignesInventaire& p : paires)
        rangees.push_back({p.b.produit_nom, Formatters::quantiteDeuxDecimales(p.b.stock_theorique), compte(p.b), ecartQ(p.b),
                           Formatters::quantiteDeuxDecimales(p.m.stock_theorique), compte(p.m), ecartQ(p.m)});
    // Articles is the number of pairs, whereas the two Saisis figures are asked of each whole
    // member and not of the paired lines.
    const QString resume = QStringLiteral("Articles : ") + QString::number(paires.size()) + point +
                           QStringLiteral("Saisis Boutique : ") + QString::number(boutique.nbLignesSaisies()) + point +
                           QStringLiteral("Saisis Magasin : ") + QString::number(magasin.nbLignesSaisies());
    const QString titre = QStringLiteral("Rapport d'inventaire N°%1 — Boutique + Magasin").arg(boutique.id);
    // The dates and notes come from the shop member, as does the number in the title; `false`
    // leaves the creator out.
    return rapport(titre, blocTitre(titre, boutique, false), colonnes, rangees, resume, formatRapport(config, true));
}
