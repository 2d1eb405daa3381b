#include "documents/entete_page.h"

#include <QStringList>

using namespace MiseEnPage;

namespace DocumentsPdf {

Ptr entetePage(const ConfigCave& cfg, const StyleTexte& nom, const StyleTexte& ligne, qreal ecart)
{
    const StyleTexte l = ligne.avecAlignement(Qt::AlignHCenter);
    std::vector<Ptr> c = {texte(cfg.nom.toUpper(), nom.avecAlignement(Qt::AlignHCenter))};
    const auto ajouter = [&](const QString& t) {
        if (t.isEmpty()) return;
        if (ecart > 0) c.push_back(ecartV(ecart));
        c.push_back(texte(t, l));
    };
    ajouter(cfg.enteteFacture);
    if (!cfg.adresse.isEmpty())
        ajouter(cfg.ville.isEmpty() ? cfg.adresse : cfg.adresse + QStringLiteral(" - ") + cfg.ville);
    QStringList tels;
    for (const QString& t : {cfg.telephone, cfg.mobile1})
        if (!t.isEmpty()) tels << t;
    ajouter(tels.join(QStringLiteral(" - ")));
    return colonne(std::move(c));
}

} // namespace DocumentsPdf
