// The Kelvo import's phases 1 to 7, reference data and balances.

#include "services/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"

// Each family name is trimmed, and a blank one is counted as ignored without reaching the
// database. Progress moves on for blank rows too, because the phase's total is the raw size of the
// list. With " Papier ", "" and "Papier", the total is 3: the first is sent as "Papier", the
// second is ignored, and the third is ignored as well once the first is in the table.
ImportResult KelvoImportService::_importerCategories(ConnexionSql& c, const KelvoDonnees& d)
{
    Phase phase{QStringLiteral("Catégories"), int(d.familles.size())};
    _rendre(phase);
    for (const QString& famille : d.familles) {
        // A cancel is looked at between rows, so a row already begun is finished and the counts
        // gathered so far are returned.
        if (_annulationDemandee()) break;
        const QString nom = famille.trimmed();
        if (nom.isEmpty()) {
            ++phase.resultat.ignores;
        } else {
            _ligne(c, phase, nom, [&] {
                const ResultatSql r =
                    c.execute(QStringLiteral("INSERT IGNORE INTO categories (nom) VALUES (:nom)"), {{QStringLiteral("nom"), nom}});
                return r.affectedRows > 0 ? Issue::insere : Issue::ignore; // none: the family exists
            });
        }
        _avancer(phase);
    }
    return phase.resultat;
}
ImportResult KelvoImportService::_importerFournisseurs(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerClients(ConnexionSql&, const KelvoDonnees&) { return {}; }
// A product is recognised by its name alone, and the barcode plays no part. When the source holds
// two rows named "Stylo", the first one inserted sets prices and stock, and the second is ignored
// even if its code differs.
ImportResult KelvoImportService::_importerProduits(ConnexionSql& c, const KelvoDonnees& d)
{
    const TableAccess& t = d.tarifs;
    Phase phase{QStringLiteral("Produits"), int(t.lignes.size())};
    _rendre(phase);
    for (std::size_t i = 0; i < t.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString nom = _str(t.valeur(i, u"Désignation"));
        if (nom.isEmpty()) {
            ++phase.resultat.ignores;
        } else {
            _ligne(c, phase, nom, [&] {
                // This lookup has to come before the insert, which has no IGNORE of its own and
                // would add to a product already there.
                if (!c.execute(QStringLiteral("SELECT id FROM tarifs WHERE nom = :nom LIMIT 1"), {{QStringLiteral("nom"), nom}})
                         .rows.isEmpty())
                    return Issue::ignore; // the product exists: its prices and stock stay
                // The opening quantities go straight into the stock columns, without a movement.
                c.execute(QStringLiteral("INSERT INTO tarifs (nom, code_barre, categorie, prix_achat, pv_standard, pv_special2, "
                                         "stock_actuel, stock_magasin, unite, actif) VALUES (:nom, :code, :categorie, "
                                         ":achat, :pv, :pv2, :boutique, :magasin, 'unité', 1)"),
                          {{QStringLiteral("nom"), nom},
                           {QStringLiteral("code"), _str(t.valeur(i, u"CodeProduit"))},
                           {QStringLiteral("categorie"), _str(t.valeur(i, u"Famille"))},
                           {QStringLiteral("achat"), _dbl(t.valeur(i, u"Prix_Achat"))},
                           {QStringLiteral("pv"), _dbl(t.valeur(i, u"Prix_unitaire"))},
                           {QStringLiteral("pv2"), _dbl(t.valeur(i, u"Prix_Revendeur"))},
                           {QStringLiteral("boutique"), _dbl(t.valeur(i, u"Qté_Boutique"))},
                           {QStringLiteral("magasin"), _dbl(t.valeur(i, u"Qté_Magasin"))}});
                return Issue::insere;
            });
        }
        _avancer(phase);
    }
    return phase.resultat;
}
ImportResult KelvoImportService::_importerCreditsClients(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerCreditsFournisseurs(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerAvoirs(ConnexionSql&, const KelvoDonnees&) { return {}; }
