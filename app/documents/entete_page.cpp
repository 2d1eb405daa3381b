/*
 * Builds the page header as one column, passing the optional lines through a single helper that
 * handles both the gap and the text.
 */
#include "documents/entete_page.h"

#include <QStringList>

using namespace MiseEnPage;

namespace DocumentsPdf {

Ptr entetePage(const ConfigCave& cfg, const StyleTexte& nom, const StyleTexte& ligne, qreal ecart, qreal ecartEntete)
{
    const StyleTexte l = ligne.avecAlignement(Qt::AlignHCenter);
    std::vector<Ptr> c = {texte(cfg.nom.toUpper(), nom.avecAlignement(Qt::AlignHCenter))};
    // The gap is added with its text, so an empty field leaves no blank space.
    const auto ajouter = [&](const QString& t, qreal dessus) {
        if (t.isEmpty()) return;
        if (dessus > 0) c.push_back(ecartV(dessus));
        c.push_back(texte(t, l));
    };
    // Zero is a real value here and means no gap; a negative one falls back to `ecart`.
    ajouter(cfg.enteteFacture, ecartEntete < 0 ? ecart : ecartEntete);
    if (!cfg.adresse.isEmpty())
        ajouter(cfg.ville.isEmpty() ? cfg.adresse : cfg.adresse + QStringLiteral(" - ") + cfg.ville, ecart);
    QStringList tels;
    for (const QString& t : {cfg.telephone, cfg.mobile1})
        if (!t.isEmpty()) tels << t;
    ajouter(tels.join(QStringLiteral(" - ")), ecart);
    return colonne(std::move(c));
}

} // namespace DocumentsPdf
