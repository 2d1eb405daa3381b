// The Kelvo import's phases 1 to 7, reference data and balances.

#include "services/donnees/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"
#include "core/utils/montant.h"
#include "models/marqueurs_import.h"
#include "services/base/aides_donnees.h"
#include "services/clients/edition_solde.h"

namespace {

using Issue = KelvoImportService::Issue;

// The motive of an imported credit note: the whole text, by which a later import finds it.
const QString motifAvoirImporte = QString::fromUtf8(MarqueursImport::motifAvoir);
const QByteArray sondeAvoirs = QByteArray("avoirs WHERE motif = '") + MarqueursImport::motifAvoir + "'";

// A supplier's or a client's card (phases 2 and 3): a source row whose name is already
// there is left alone, whatever its other fields.
struct CibleFiche {
    QString recherche; // ":nom" → a row when the name exists
    QString insertion; // ":nom", ":contact", ":telephone", ":adresse"
};

const CibleFiche ficheFournisseur{
    QStringLiteral("SELECT id FROM fournisseurs WHERE nom = :nom LIMIT 1"),
    QStringLiteral("INSERT INTO fournisseurs (nom, contact, telephone, adresse, actif) "
                   "VALUES (:nom, :contact, :telephone, :adresse, 1)"),
};
const CibleFiche ficheClient{
    QStringLiteral("SELECT id FROM clients WHERE nom = :nom LIMIT 1"),
    QStringLiteral("INSERT INTO clients (nom, prenom, telephone, adresse, actif) "
                   "VALUES (:nom, :contact, :telephone, :adresse, 1)"),
};

Issue insererFiche(ConnexionSql& c, const CibleFiche& cible, const TableAccess& t, std::size_t i, const QString& nom)
{
    if (!c.execute(cible.recherche, {{QStringLiteral("nom"), nom}}).rows.isEmpty()) return Issue::ignore;
    c.execute(cible.insertion, {{QStringLiteral("nom"), nom},
                                {QStringLiteral("contact"), KelvoImportService::_str(t.valeur(i, u"Responsable"))},
                                {QStringLiteral("telephone"), KelvoImportService::_str(t.valeur(i, u"ContactResponsable"))},
                                {QStringLiteral("adresse"), KelvoImportService::_str(t.valeur(i, u"Adresse"))}});
    return Issue::insere;
}

// An account's opening entry as the import writes it: found by its motive and its lack of an
// author (one typed on a form has its author), grown, or made.
struct CibleOuverture {
    QString croissance; // ":id", ":montant", ":motif"; no row: the account has none
    QString creation;   // ":id", ":montant", ":motif"
};

const CibleOuverture ouvertureClient{
    // The balances before and after follow the account's balance now, their difference the
    // entry's amount. Old values on the right of each assignment, whatever their order.
    QStringLiteral("UPDATE editions_solde_client SET "
                   "ancien_solde = (SELECT solde FROM clients WHERE id = :id) - (montant + :montant), "
                   "nouveau_solde = (SELECT solde FROM clients WHERE id = :id), montant = montant + :montant "
                   "WHERE client_id = :id AND motif = :motif AND cree_par IS NULL ORDER BY id LIMIT 1"),
    QStringLiteral("INSERT INTO editions_solde_client (client_id, ancien_solde, nouveau_solde, montant, motif) "
                   "SELECT id, solde - :montant, solde, :montant, :motif FROM clients WHERE id = :id"),
};
const CibleOuverture ouvertureFournisseur{
    QStringLiteral("UPDATE fournisseur_transactions SET montant = montant + :montant WHERE fournisseur_id = :id "
                   "AND type = 'debit' AND motif = :motif AND cree_par IS NULL ORDER BY id LIMIT 1"),
    QStringLiteral("INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif) "
                   "VALUES (:id, 'debit', :montant, :motif)"),
};

void ajouterOuverture(ConnexionSql& c, bool fournisseur, const QVariant& compte, double montant)
{
    const Montant m(montant);
    if (m.estNul()) return;
    const CibleOuverture& cible = fournisseur ? ouvertureFournisseur : ouvertureClient;
    const ParametresSql valeurs{{QStringLiteral("id"), compte},
                                {QStringLiteral("montant"), m.valeur()},
                                {QStringLiteral("motif"), EditionSolde::motifOuverture()}};
    if (c.execute(cible.croissance, valeurs).affectedRows == 0) c.execute(cible.creation, valeurs);
}

// The account that an opening balance goes to (phases 5 and 6). The flag
// `credit_import_applique` makes it once per account: a later balance row for an account that
// has it, in this import or any later one, leaves the balance alone.
struct CibleSolde {
    bool fournisseur;
    const char16_t* colonneSource; // the name's column in the source
    QString nomParDefaut;          // the account of a row without a name
    QString recherche;             // ":nom" → id, credit_import_applique (row locked)
    QString rechercheParDefaut;    // ":nom" → id of the default account an import made (row locked)
    QString creation;              // ":nom", ":reste"
    QString ajout;                 // ":id", ":reste"
};

const CibleSolde soldeClient{
    false,
    u"NomClient",
    QStringLiteral("Ordinaire"),
    QStringLiteral("SELECT id, credit_import_applique FROM clients WHERE nom = :nom LIMIT 1 FOR UPDATE"),
    QStringLiteral("SELECT id FROM clients WHERE nom = :nom AND credit_import_applique = 1 ORDER BY id LIMIT 1 FOR UPDATE"),
    QStringLiteral("INSERT INTO clients (nom, solde, actif, credit_import_applique) VALUES (:nom, :reste, 1, 1)"),
    QStringLiteral("UPDATE clients SET solde = solde + :reste, credit_import_applique = 1 WHERE id = :id"),
};
const CibleSolde soldeFournisseur{
    true,
    u"NomFournisseurs",
    QStringLiteral("Fournisseur"),
    QStringLiteral("SELECT id, credit_import_applique FROM fournisseurs WHERE nom = :nom LIMIT 1 FOR UPDATE"),
    QStringLiteral("SELECT id FROM fournisseurs WHERE nom = :nom AND credit_import_applique = 1 ORDER BY id LIMIT 1 "
                   "FOR UPDATE"),
    QStringLiteral("INSERT INTO fournisseurs (nom, solde_credit, actif, credit_import_applique) "
                   "VALUES (:nom, :reste, 1, 1)"),
    QStringLiteral("UPDATE fournisseurs SET solde_credit = solde_credit + :reste, credit_import_applique = 1 "
                   "WHERE id = :id"),
};

// The balances without a name go to one default account, which the first of them makes
// (`parDefaut`, kept by the phase) and the others of the same import add to. An import that
// finds the default account an earlier one made (by its name and flag; an account the shop
// named so itself is not it) leaves it alone. A named balance goes to the account of its name.
// Each amount added, taken at the centime, also goes to the account's opening entry, written
// after the balance moved, so that the account's statement adds up to its balance.
Issue appliquerSolde(ConnexionSql& c, const CibleSolde& cible, const QString& nom, double reste,
                     std::optional<int>& parDefaut)
{
    const double montant = Montant(reste).valeur();
    const auto ajouter = [&](const QVariant& id) {
        c.execute(cible.ajout, {{QStringLiteral("id"), id}, {QStringLiteral("reste"), montant}});
        ajouterOuverture(c, cible.fournisseur, id, montant);
    };
    const auto creer = [&](const QString& compte) {
        const int id =
            int(c.execute(cible.creation, {{QStringLiteral("nom"), compte}, {QStringLiteral("reste"), montant}})
                    .lastInsertID);
        ajouterOuverture(c, cible.fournisseur, id, montant);
        return id;
    };
    if (nom.isEmpty()) {
        if (parDefaut) {
            ajouter(*parDefaut);
            return Issue::insere;
        }
        if (!c.execute(cible.rechercheParDefaut, {{QStringLiteral("nom"), cible.nomParDefaut}}).rows.isEmpty())
            return Issue::ignore;
        parDefaut = creer(cible.nomParDefaut);
        return Issue::insere;
    }
    const ResultatSql r = c.execute(cible.recherche, {{QStringLiteral("nom"), nom}});
    if (r.rows.isEmpty()) {
        creer(nom);
        return Issue::insere;
    }
    const LigneSql& compte = r.rows.first();
    if (compte.texte(QStringLiteral("credit_import_applique")) == QLatin1String("1")) return Issue::ignore;
    ajouter(compte.texte(QStringLiteral("id")));
    return Issue::insere;
}

} // namespace

void KelvoImportService::_ajouterOuverture(ConnexionSql& c, bool fournisseur, const QVariant& compte, double montant)
{
    ajouterOuverture(c, fournisseur, compte, montant);
}

ImportResult KelvoImportService::_importerCategories(ConnexionSql& c, const KelvoDonnees& d)
{
    Phase phase{QStringLiteral("Catégories"), int(d.familles.size())};
    _rendre(phase);
    for (const QString& famille : d.familles) {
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

ImportResult KelvoImportService::_importerFournisseurs(ConnexionSql& c, const KelvoDonnees& d)
{
    const TableAccess& t = d.fournisseurs;
    Phase phase{QStringLiteral("Fournisseurs"), int(t.lignes.size())};
    _rendre(phase);
    for (std::size_t i = 0; i < t.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString nom = _str(t.valeur(i, u"NomFournisseurs"));
        if (nom.isEmpty())
            ++phase.resultat.ignores;
        else
            _ligne(c, phase, nom, [&] { return insererFiche(c, ficheFournisseur, t, i, nom); });
        _avancer(phase);
    }
    return phase.resultat;
}

ImportResult KelvoImportService::_importerClients(ConnexionSql& c, const KelvoDonnees& d)
{
    const TableAccess& t = d.clients;
    Phase phase{QStringLiteral("Clients"), int(t.lignes.size())};
    _rendre(phase);
    for (std::size_t i = 0; i < t.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString nom = _str(t.valeur(i, u"NomClient"));
        if (nom.isEmpty())
            ++phase.resultat.ignores;
        else
            _ligne(c, phase, nom, [&] { return insererFiche(c, ficheClient, t, i, nom); });
        _avancer(phase);
    }
    return phase.resultat;
}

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

ImportResult KelvoImportService::_importerCreditsClients(ConnexionSql& c, const KelvoDonnees& d)
{
    return _importerSoldes(c, d.creditsClients, QStringLiteral("Crédits clients"), false);
}

ImportResult KelvoImportService::_importerCreditsFournisseurs(ConnexionSql& c, const KelvoDonnees& d)
{
    return _importerSoldes(c, d.creditsFournisseurs, QStringLiteral("Dettes fournisseurs"), true);
}

ImportResult KelvoImportService::_importerSoldes(ConnexionSql& c, const TableAccess& t, const QString& libelle,
                                                 bool fournisseurs)
{
    const CibleSolde& cible = fournisseurs ? soldeFournisseur : soldeClient;
    Phase phase{libelle, int(t.lignes.size())};
    _rendre(phase);
    std::optional<int> parDefaut;
    for (std::size_t i = 0; i < t.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString nom = _str(t.valeur(i, cible.colonneSource));
        const double reste = _dbl(t.valeur(i, u"Reste"));
        if (!(Montant(reste) > Montant())) // nothing at the centime (NaN too)
            ++phase.resultat.ignores;
        else
            _ligne(c, phase, nom.isEmpty() ? cible.nomParDefaut : nom,
                   [&] { return appliquerSolde(c, cible, nom, reste, parDefaut); });
        _avancer(phase);
    }
    return phase.resultat;
}

ImportResult KelvoImportService::_importerAvoirs(ConnexionSql& c, const KelvoDonnees& d)
{
    const TableAccess& t = d.avoirs;
    Phase phase{QStringLiteral("Avoirs clients"), int(t.lignes.size())};
    _rendre(phase);
    // Imported credit notes are looked for only when earlier imports left some: within one
    // import, two identical rows of the source are two credit notes.
    const bool dejaImportes = !t.lignes.empty() && !_tableVide(c, sondeAvoirs.constData());
    for (std::size_t i = 0; i < t.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString source = _str(t.valeur(i, u"NomClient"));
        const QString nom = source.isEmpty() ? soldeClient.nomParDefaut : source;
        const double montant = _dbl(t.valeur(i, u"MontantAvoir"));
        if (montant <= 0) {
            ++phase.resultat.ignores;
        } else {
            _ligne(c, phase, nom, [&] {
                // The amount compared as the column holds it.
                if (dejaImportes
                    && !c.execute(QStringLiteral("SELECT 1 FROM avoirs WHERE client_nom = :nom "
                                                 "AND montant = CAST(:montant AS DECIMAL(12,2)) AND motif = :motif LIMIT 1"),
                                  {{QStringLiteral("nom"), nom},
                                   {QStringLiteral("montant"), montant},
                                   {QStringLiteral("motif"), motifAvoirImporte}})
                            .rows.isEmpty())
                    return Issue::ignore; // imported before, whatever its ticket number
                c.execute(QStringLiteral("INSERT INTO avoirs (client_nom, montant, motif, numero_ticket) "
                                         "VALUES (:nom, :montant, :motif, :numero)"),
                          {{QStringLiteral("nom"), nom},
                           {QStringLiteral("montant"), montant},
                           {QStringLiteral("motif"), motifAvoirImporte},
                           {QStringLiteral("numero"), AidesDonnees::texteOuNul(_str(t.valeur(i, u"IdOperation")))}});
                return Issue::insere;
            });
        }
        _avancer(phase);
    }
    return phase.resultat;
}
