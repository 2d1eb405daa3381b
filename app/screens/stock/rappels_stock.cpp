/*
 * Converts between the stock screens' structures and their neighbours: SQL rows become catalogue
 * entries, and a typed product becomes the service's input. It also supplies the fixed list of
 * packagings.
 */
#include "screens/stock/rappels_stock.h"

// An id that does not read as an integer becomes -1, since toInt alone would return 0; "12" gives
// 12.
EntreeCatalogue EntreeCatalogue::depuis(const LigneSql& ligne)
{
    bool ok = false;
    const int id = ligne.texte(QStringLiteral("id")).toInt(&ok);
    return {ok ? id : -1, ligne.texte(QStringLiteral("nom")), ligne.texte(QStringLiteral("type"))};
}

QList<EntreeCatalogue> EntreeCatalogue::depuis(const QList<LigneSql>& lignes)
{
    QList<EntreeCatalogue> entrees;
    entrees.reserve(lignes.size());
    for (const LigneSql& l : lignes) entrees.append(depuis(l));
    return entrees;
}

// Copies field by field without checking; a field added to both structures must be added here too.
StockService::ProduitSaisi SaisieProduit::versService() const
{
    StockService::ProduitSaisi p;
    p.id = id;
    p.nom = nom;
    p.categorie = categorie;
    p.codeBarre = codeBarre;
    p.conditionnement = conditionnement;
    p.qteParColis = qteParColis;
    p.stockMinimum = stockMinimum;
    p.prixAchat = prixAchat;
    p.pvStandard = pvStandard;
    p.pvSpecial2 = pvSpecial2;
    p.etage = etage;
    p.etageMagasin = etageMagasin;
    return p;
}

QStringList conditionnementsStock()
{
    return {QStringLiteral("Carton"), QStringLiteral("Boîte"), QStringLiteral("Sachet"),
            QStringLiteral("Bouteille"), QStringLiteral("Pièce"), QStringLiteral("Vrac")};
}
