/*
 * Turns the dates, amounts and gaps of inventories into display text, and pairs the lines of a
 * shop count with those of a warehouse count. The text functions keep no state and leave the
 * layout of digits to Formatters, adding the parsing, the rounding and the plus sign.
 */
#include "documents/inventaire_textes.h"

#include "core/utils/formatters.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

namespace TextesInventaire {

QString date(const QString& texte)
{
    QString t = texte.trimmed();
    if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    QDateTime moment = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        // When date and time do not parse together, a date that reads alone stands for midnight of
        // that day.
        const QDate jour = QDate::fromString(t, Qt::ISODate);
        if (jour.isValid()) moment = QDateTime(jour, QTime(0, 0));
    }
    if (!moment.isValid()) return texte;
    return Formatters::dateHeure(moment);
}

QString montant(double valeur) { return Formatters::nombre(valeur); }

QString quantiteSignee(double ecart)
{
    const QString texte = Formatters::quantiteDeuxDecimales(ecart);
    return ecart >= 0 ? QStringLiteral("+") + texte : texte;
}

QString montantSigne(double ecart)
{
    // The sign follows the rounded value, so that -0.4 reads "+0" and not "-0".
    const double arrondi = std::round(ecart);
    // Rounding -0.4 gives a negative zero, which passes `>= 0`; `abs` drops its sign before
    // formatting.
    return arrondi >= 0 ? QStringLiteral("+") + montant(std::abs(arrondi)) : montant(arrondi);
}

QString origine(const StockInventaire& inventaire)
{
    return inventaire.origine_stock == QLatin1String("magasin") ? QStringLiteral("Magasin") : QStringLiteral("Boutique");
}

} // namespace TextesInventaire

QList<PaireLignesInventaire> fusionnerLignes(const StockInventaire& boutique, const StockInventaire& magasin)
{
    QHash<int, int> parProduit;
    // Inserting a key again replaces its index, so the later line wins. A product listed twice in
    // the shop member yields two pairs with the same warehouse line.
    for (int i = 0; i < magasin.lignes.size(); ++i) parProduit.insert(magasin.lignes.at(i).produit_id, i);
    QList<PaireLignesInventaire> paires;
    for (const StockInventaireLigne& b : boutique.lignes) {
        const auto it = parProduit.constFind(b.produit_id);
        if (it != parProduit.cend()) paires.append({b, magasin.lignes.at(*it)});
    }
    return paires;
}
