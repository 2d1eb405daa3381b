/*
 * Stacks the shop's header from whichever parts are filled in, and chooses the currency text a
 * document prints.
 */
#include "documents/entete_boutique.h"

#include <QStringList>

using namespace MiseEnPage;

namespace DocumentsPdf {

Ptr enteteBoutique(const ConfigCave& cfg, const QImage& logo, const StyleTexte& nom, const StyleTexte& petit)
{
    const StyleTexte n = nom.avecAlignement(Qt::AlignHCenter);
    const StyleTexte p = petit.avecAlignement(Qt::AlignHCenter);
    std::vector<Ptr> c;
    if (!logo.isNull()) {
        c.push_back(image(logo, 40));
        c.push_back(ecartV(4));
    }
    c.push_back(texte(cfg.nom.toUpper(), n));
    // The address decides this line: a town without an address is not printed.
    if (!cfg.adresse.isEmpty())
        c.push_back(texte(cfg.ville.isEmpty() ? cfg.adresse : cfg.adresse + QStringLiteral(" - ") + cfg.ville, p));
    QStringList tels;
    // The limit counts filled numbers, not fields: with `telephone` empty the three mobiles are
    // printed, with all four filled `mobile3` is dropped.
    for (const QString& t : {cfg.telephone, cfg.mobile1, cfg.mobile2, cfg.mobile3})
        if (!t.isEmpty() && tels.size() < 3) tels << t;
    if (!tels.isEmpty()) c.push_back(texte(tels.join(QStringLiteral(" - ")), p));
    return colonne(std::move(c));
}

QString deviseDocument(const ConfigCave& config, const QString& repli)
{
    return config.devise.isEmpty() ? repli : config.devise;
}

} // namespace DocumentsPdf
