#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// The pieces that the list documents (a period's sales, expenses, deposits or till closings,
// the client ranking, the undelivered products) lay out alike.
namespace DocumentsPdf {

// A list table's cell styles: plain and bold at one size (`retour` false: each cell on one
// line, clipped), and either aligned.
struct StylesCellule {
    MiseEnPage::StyleTexte base;
    MiseEnPage::StyleTexte gras;

    explicit StylesCellule(qreal taille, bool retour = true);
    static MiseEnPage::StyleTexte droite(MiseEnPage::StyleTexte s) { return s.avecAlignement(Qt::AlignRight); }
    static MiseEnPage::StyleTexte centre(MiseEnPage::StyleTexte s) { return s.avecAlignement(Qt::AlignHCenter); }
};

// The first page's head: the shop's header (`entetePage` with `nom`, `ligne` and `ecart`),
// then, `avant` points under it, a rule `epaisseur` thick and 5 points of space.
MiseEnPage::Ptr enteteListe(const ConfigCave& config, const MiseEnPage::StyleTexte& nom,
                            const MiseEnPage::StyleTexte& ligne, qreal ecart, qreal avant, qreal epaisseur);

// The list's title taking the free width, `periode` at the right, both centred on one line.
MiseEnPage::Ptr ligneTitreListe(const QString& titre, const MiseEnPage::StyleTexte& styleTitre,
                                const QString& periode, const MiseEnPage::StyleTexte& stylePeriode);

// "Du 01/03/2026 au 15/03/2026", followed by "  |  Imprimé le <now>" when `imprime`.
QString periodeListe(const QDate& du, const QDate& au, bool imprime);

// The document made; throws an Erreur when it could not be.
QByteArray pdfFait(QByteArray pdf);

} // namespace DocumentsPdf
