/*
 * Holds the constant table of countries and finds one by name, by comparing lower-cased text
 * against each row in turn.
 */
#include "core/data/pays_afrique.h"

const QList<PaysInfo>& paysAfrique()
{
    // Each row gives name, dialling code, number length and currency, in the field order of
    // PaysInfo. Names must stay distinct when lower-cased, since the first match wins. Neither
    // length nor currency identifies a country: "FCFA" and 8 digits recur in several rows.
    static const QList<PaysInfo> table = {
        {QStringLiteral("Bénin"), QStringLiteral("+229"), 8, QStringLiteral("FCFA")},
        {QStringLiteral("Burkina Faso"), QStringLiteral("+226"), 8, QStringLiteral("FCFA")},
        {QStringLiteral("Côte d'Ivoire"), QStringLiteral("+225"), 10, QStringLiteral("FCFA")},
        {QStringLiteral("Guinée"), QStringLiteral("+224"), 9, QStringLiteral("GNF")},
        {QStringLiteral("Mali"), QStringLiteral("+223"), 8, QStringLiteral("FCFA")},
        {QStringLiteral("Mauritanie"), QStringLiteral("+222"), 8, QStringLiteral("MRU")},
        {QStringLiteral("Niger"), QStringLiteral("+227"), 8, QStringLiteral("FCFA")},
        {QStringLiteral("Sénégal"), QStringLiteral("+221"), 9, QStringLiteral("FCFA")},
        {QStringLiteral("Togo"), QStringLiteral("+228"), 8, QStringLiteral("FCFA")},
        {QStringLiteral("Cameroun"), QStringLiteral("+237"), 9, QStringLiteral("FCFA")},
        {QStringLiteral("Congo-Brazzaville"), QStringLiteral("+242"), 9, QStringLiteral("FCFA")},
        {QStringLiteral("Congo-Kinshasa (RDC)"), QStringLiteral("+243"), 9, QStringLiteral("CDF")},
        {QStringLiteral("Gabon"), QStringLiteral("+241"), 9, QStringLiteral("FCFA")},
        {QStringLiteral("Guinée équatoriale"), QStringLiteral("+240"), 9, QStringLiteral("FCFA")},
        {QStringLiteral("République Centrafricaine"), QStringLiteral("+236"), 8, QStringLiteral("FCFA")},
        {QStringLiteral("Tchad"), QStringLiteral("+235"), 8, QStringLiteral("FCFA")},
        {QStringLiteral("Burundi"), QStringLiteral("+257"), 8, QStringLiteral("BIF")},
        {QStringLiteral("Comores"), QStringLiteral("+269"), 7, QStringLiteral("KMF")},
        {QStringLiteral("Djibouti"), QStringLiteral("+253"), 8, QStringLiteral("DJF")},
        {QStringLiteral("Madagascar"), QStringLiteral("+261"), 9, QStringLiteral("MGA")},
        {QStringLiteral("Rwanda"), QStringLiteral("+250"), 9, QStringLiteral("RWF")},
        {QStringLiteral("Seychelles"), QStringLiteral("+248"), 7, QStringLiteral("SCR")},
    };
    return table;
}

std::optional<PaysInfo> trouverPays(const QString& nom)
{
    // " CÔTE D'IVOIRE " becomes "côte d'ivoire" and matches. Accents still count: "Benin" does not
    // find "Bénin".
    const QString cherche = nom.trimmed().toLower();
    // A null, empty or blank text ends here, without a walk through the table.
    if (cherche.isEmpty()) return std::nullopt;
    for (const PaysInfo& pays : paysAfrique()) {
        // Whole names are compared, so "Guinée" cannot stop at "Guinée équatoriale". The row is
        // returned as a copy, which the caller may change freely.
        if (pays.nom.toLower() == cherche) return pays;
    }
    return std::nullopt;
}
