// The Kelvo import's phases 8 to 11, expenses, withdrawals, supplier orders and stock corrections.
// They record the other program's history as it was: no stock quantity of `tarifs` and no
// supplier balance moves.

#include "services/donnees/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"
#include "models/marqueurs_import.h"
#include "services/base/aides_donnees.h"

#include <QHash>
#include <QSet>
#include <QVariant>

#include <cmath>

namespace {

// What the withdrawals and corrections add to the motif of their movements.
QString marqueMotif()
{
    return QStringLiteral(" (") + QLatin1String(MarqueursImport::dansMotifStock) + QStringLiteral(" SHOP)");
}

QVariant ouNul(const std::optional<QString>& texte) { return texte ? QVariant(*texte) : QVariant(); }

// The rows of a table grouped by the trimmed text of one column, the groups in the order in
// which their ids first appear.
struct GroupeLignes {
    QString id;
    QList<std::size_t> rangs;
};

QList<GroupeLignes> grouper(const TableAccess& t, QStringView colonne, bool sansIdVide)
{
    QList<GroupeLignes> groupes;
    QHash<QString, qsizetype> places;
    for (std::size_t i = 0; i < t.lignes.size(); ++i) {
        const QString id = KelvoImportService::_str(t.valeur(i, colonne));
        if (sansIdVide && id.isEmpty()) continue;
        auto it = places.constFind(id);
        if (it == places.constEnd()) {
            it = places.insert(id, groupes.size());
            groupes.append({id, {}});
        }
        groupes[*it].rangs.append(i);
    }
    return groupes;
}

// A withdrawal record; its time only when the date is known (else the server's now).
int creerOperationRetrait(ConnexionSql& c, const QString& agent, const std::optional<QString>& date)
{
    const QVariant agentTexte = AidesDonnees::texteOuNul(agent);
    const ResultatSql r =
        date ? c.execute(QStringLiteral("INSERT INTO retraits_defectueux (agent_texte, created_at) VALUES (:agent, :date)"),
                         {{QStringLiteral("agent"), agentTexte}, {QStringLiteral("date"), *date}})
             : c.execute(QStringLiteral("INSERT INTO retraits_defectueux (agent_texte) VALUES (:agent)"),
                         {{QStringLiteral("agent"), agentTexte}});
    return int(r.lastInsertID);
}

} // namespace

// ---- phase 8 ----

ImportResult KelvoImportService::_importerDepenses(ConnexionSql& c, const KelvoDonnees& d)
{
    Phase phase{QStringLiteral("Dépenses"), int(d.depensesCaisse.lignes.size() + d.depensesComptables.lignes.size())};
    _rendre(phase);
    const auto importerListe = [&](const TableAccess& t, const QString& type) {
        for (std::size_t i = 0; i < t.lignes.size(); ++i) {
            if (_annulationDemandee()) return;
            const double montant = _dbl(t.valeur(i, u"Montant"));
            const QString texteDate = _str(t.valeur(i, u"Date"));
            const QString description = _str(t.valeur(i, u"Designation"));
            if (!(montant > 0) || texteDate.isEmpty()) {
                ++phase.resultat.ignores;
            } else {
                _ligne(c, phase, description, [&] {
                    const std::optional<QString> date = _parseDateUS(texteDate); // an unreadable date fails the row
                    if (!date) return Issue::ignore;
                    const ParametresSql p{{QStringLiteral("date"), *date},
                                          {QStringLiteral("montant"), montant},
                                          {QStringLiteral("desc"), AidesDonnees::texte(description)},
                                          {QStringLiteral("cat"), AidesDonnees::texte(_str(t.valeur(i, u"Categorie")))},
                                          {QStringLiteral("type"), type},
                                          {QStringLiteral("piece"), AidesDonnees::texte(_str(t.valeur(i, u"N°Piece")))}};
                    // The amount compared as the column stores it, so that a replayed import finds it.
                    if (!c.execute(QStringLiteral("SELECT 1 FROM depenses WHERE date = :date "
                                                  "AND montant = CAST(:montant AS DECIMAL(12,2)) AND description = :desc "
                                                  "AND categorie = :cat AND type = :type AND piece_ref = :piece LIMIT 1"),
                                   p)
                             .rows.isEmpty())
                        return Issue::ignore;
                    c.execute(QStringLiteral("INSERT INTO depenses (date, montant, description, categorie, type, "
                                             "mode_reglement, piece_ref) "
                                             "VALUES (:date, :montant, :desc, :cat, :type, 'especes', :piece)"),
                              p);
                    return Issue::insere;
                });
            }
            _avancer(phase);
        }
    };
    importerListe(d.depensesCaisse, QStringLiteral("caisse"));
    if (!_annulationDemandee()) importerListe(d.depensesComptables, QStringLiteral("comptable"));
    return phase.resultat;
}

// ---- phase 9 ----

ImportResult KelvoImportService::_importerRetraitsDefectueux(ConnexionSql& c, const KelvoDonnees& d)
{
    const TableAccess& entetes = d.retraitsDef;
    const TableAccess& lignes = d.defectueux;
    Phase phase{QStringLiteral("Retraits défectueux"), int(lignes.lignes.size())};
    _rendre(phase);
    // Any defective movement, imported or not, may be one of these lines.
    const bool doublonsPossibles =
        !lignes.lignes.empty() && !_tableVide(c, "mouvements_stock WHERE type_mouvement = 'defectueux'");
    const QString motif = QStringLiteral("Retrait défectueux") + marqueMotif();

    // One withdrawn line, dated by its own date, else by its withdrawal's (`texteDateRetrait`):
    // either that does not read fails the line. `retrait` is the withdrawal record of its
    // group, made at the group's first line actually inserted (and gone again with that line
    // when it fails).
    const auto importerLigne = [&](std::size_t i, const QString& idRetrait, const QString& agent,
                                   const QString& texteDateRetrait, std::optional<int>& retrait, bool orpheline) {
        const QString designation = _str(lignes.valeur(i, u"Désignation"));
        if (designation.isEmpty()) {
            ++phase.resultat.ignores;
            return;
        }
        const QString identifiant =
            orpheline ? QStringLiteral("ligne orpheline (") + designation + QLatin1Char(')') : designation;
        _ligne(c, phase, identifiant, [&] {
            const std::optional<QString> dateRetrait = _parseDateUS(texteDateRetrait);
            std::optional<QString> date = _parseDateUS(_str(lignes.valeur(i, u"DateRetrait")));
            if (!date) date = dateRetrait;
            const std::optional<int> produit = _produitIdParNom(c, designation);
            if (!produit) return Issue::ignore;
            const double quantite = _dbl(lignes.valeur(i, u"Quantité"));
            if (doublonsPossibles
                && !c.execute(QStringLiteral("SELECT 1 FROM mouvements_stock WHERE boisson_id = :bid "
                                             "AND type_mouvement = 'defectueux' AND quantite = CAST(:qte AS DECIMAL(14,4)) "
                                             "AND created_at <=> :created LIMIT 1"),
                              {{QStringLiteral("bid"), *produit},
                               {QStringLiteral("qte"), quantite},
                               {QStringLiteral("created"), ouNul(date)}})
                        .rows.isEmpty())
                return Issue::ignore;
            const int retraitId = retrait ? *retrait : creerOperationRetrait(c, agent, dateRetrait);
            c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, retrait_id, "
                                     "prix_unitaire_retrait, reference, created_at) VALUES (:bid, 'defectueux', :qte, "
                                     ":motif, :retrait, :prix, :reference, :created)"),
                      {{QStringLiteral("bid"), *produit},
                       {QStringLiteral("qte"), quantite},
                       {QStringLiteral("motif"), motif},
                       {QStringLiteral("retrait"), retraitId},
                       {QStringLiteral("prix"), _dbl(lignes.valeur(i, u"Prix_unitaire"))},
                       {QStringLiteral("reference"), QStringLiteral("KELVO-DEF-") + idRetrait + QLatin1Char('-') + designation},
                       {QStringLiteral("created"), ouNul(date)}});
            retrait = retraitId; // kept for the group's next lines once its first movement is in
            return Issue::insere;
        });
    };

    const QList<GroupeLignes> groupesEntetes = grouper(entetes, u"IdRetrait", true);
    const QList<GroupeLignes> groupesLignes = grouper(lignes, u"IdRetrait", false);
    QHash<QString, qsizetype> placeLignes;
    for (qsizetype g = 0; g < groupesLignes.size(); ++g) placeLignes.insert(groupesLignes[g].id, g);

    // First pass: a header alone under its id, with its lines (all of them, a cancel waits for
    // the group's end).
    QSet<QString> faits;
    for (const GroupeLignes& groupe : groupesEntetes) {
        if (_annulationDemandee()) break;
        const auto place = placeLignes.constFind(groupe.id);
        if (groupe.rangs.size() != 1 || place == placeLignes.constEnd()) continue;
        faits.insert(groupe.id);
        const std::size_t entete = groupe.rangs.first();
        const QString operateur = _str(entetes.valeur(entete, u"Operateur"));
        const QString dateEntete = _str(entetes.valeur(entete, u"DateRetrait"));
        std::optional<int> retrait;
        for (const std::size_t i : groupesLignes[*place].rangs) {
            importerLigne(i, groupe.id, operateur, dateEntete, retrait, false);
            _avancer(phase);
        }
    }

    // Second pass: every other line on its own, with a withdrawal record of its own.
    for (const GroupeLignes& groupe : groupesLignes) {
        if (_annulationDemandee()) break;
        if (faits.contains(groupe.id)) continue;
        for (const std::size_t i : groupe.rangs) {
            if (_annulationDemandee()) break;
            std::optional<int> retrait;
            importerLigne(i, groupe.id, _str(lignes.valeur(i, u"Operateur")), _str(lignes.valeur(i, u"DateRetrait")),
                          retrait, true);
            _avancer(phase);
        }
    }
    return phase.resultat;
}

// ---- phase 10 ----

ImportResult KelvoImportService::_importerCommandesFournisseur(ConnexionSql& c, const KelvoDonnees& d)
{
    const TableAccess& commandes = d.commandesFournisseur;
    const TableAccess& achats = d.achats;
    Phase phase{QStringLiteral("Commandes fournisseur"), int(commandes.lignes.size())};
    _rendre(phase);
    static const QByteArray sonde =
        QByteArray("approvisionnements WHERE notes LIKE '") + MarqueursImport::debutNotes + QByteArray("%'");
    const bool doublonsPossibles = !commandes.lignes.empty() && !_tableVide(c, sonde.constData());
    QHash<QString, QList<std::size_t>> lignesParCommande;
    for (const GroupeLignes& groupe : grouper(achats, u"IdCommande", false)) lignesParCommande.insert(groupe.id, groupe.rangs);

    for (std::size_t i = 0; i < commandes.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString nomFournisseur = _str(commandes.valeur(i, u"NomFournisseurs"));
        if (nomFournisseur.isEmpty()) {
            ++phase.resultat.ignores;
        } else {
            // The order and its lines are one row: a line that fails takes the order with it.
            _ligne(c, phase, nomFournisseur, [&] {
                const QString operation = _str(commandes.valeur(i, u"IdOperation"));
                const int fournisseur = _obtenirOuCreerFournisseur(c, nomFournisseur);
                const QString dateTexte = _str(commandes.valeur(i, u"DateOperation"));
                const std::optional<QString> date = _parseDateUS(dateTexte);
                const double montant = _dbl(commandes.valeur(i, u"TotalPaiement"));
                if (doublonsPossibles
                    && !c.execute(QStringLiteral("SELECT 1 FROM approvisionnements WHERE fournisseur_id = :fid "
                                                 "AND montant_total = CAST(:montant AS DECIMAL(12,2)) "
                                                 "AND date_livraison <=> :date LIMIT 1"),
                                  {{QStringLiteral("fid"), fournisseur},
                                   {QStringLiteral("montant"), montant},
                                   {QStringLiteral("date"), ouNul(date)}})
                            .rows.isEmpty())
                    return Issue::ignore;
                QString notes = QString::fromUtf8(MarqueursImport::debutNotes);
                if (const QString mode = _str(commandes.valeur(i, u"ModePaiement")); !mode.isEmpty())
                    notes += QStringLiteral(" — Paiement: ") + mode;
                notes += QStringLiteral(" — Réf. import: KELVO-CF-") + operation;
                const int commande = int(
                    c.execute(QStringLiteral("INSERT INTO approvisionnements (fournisseur_id, statut, montant_total, notes, "
                                             "date_livraison, created_at) VALUES (:fid, 'recu', :montant, :notes, :date, "
                                             ":created)"),
                              {{QStringLiteral("fid"), fournisseur},
                               {QStringLiteral("montant"), montant},
                               {QStringLiteral("notes"), notes},
                               {QStringLiteral("date"), ouNul(date)},
                               {QStringLiteral("created"),
                                ouNul(_parseDateHeureUS(dateTexte, _str(commandes.valeur(i, u"HeureOperation"))))}})
                        .lastInsertID);
                for (const std::size_t l : lignesParCommande.value(operation)) {
                    const QString designation = _str(achats.valeur(l, u"Désignation"));
                    if (designation.isEmpty()) continue;
                    const std::optional<int> produit = _produitIdParNom(c, designation);
                    if (!produit) continue;
                    const double quantite = _dbl(achats.valeur(l, u"Quantité"));
                    c.execute(QStringLiteral("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue, "
                                             "prix_unitaire, montant) VALUES (:appro, :bid, :qte, :qte, :prix, :montant)"),
                              {{QStringLiteral("appro"), commande},
                               {QStringLiteral("bid"), *produit},
                               {QStringLiteral("qte"), quantite},
                               {QStringLiteral("prix"), _dbl(achats.valeur(l, u"Prix_unitaire"))},
                               {QStringLiteral("montant"), _dbl(achats.valeur(l, u"Prix_total"))}});
                }
                return Issue::insere;
            });
        }
        _avancer(phase);
    }
    return phase.resultat;
}

// ---- phase 11 ----

ImportResult KelvoImportService::_importerCorrectionsStock(ConnexionSql& c, const KelvoDonnees& d)
{
    const TableAccess& entetes = d.corrections;
    const TableAccess& lignes = d.correctionsDetail;
    Phase phase{QStringLiteral("Corrections de stock"), int(lignes.lignes.size())};
    _rendre(phase);
    // Any inventory movement, imported or not, may be one of these lines.
    const bool doublonsPossibles =
        !lignes.lignes.empty() && !_tableVide(c, "mouvements_stock WHERE type_mouvement = 'inventaire'");
    QHash<QString, std::size_t> entetesParId; // the last header of an id wins
    for (std::size_t i = 0; i < entetes.lignes.size(); ++i)
        if (const QString id = _str(entetes.valeur(i, u"IdCorrection")); !id.isEmpty()) entetesParId.insert(id, i);

    for (std::size_t i = 0; i < lignes.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString designation = _str(lignes.valeur(i, u"Désignation"));
        const double qteAv = _dbl(lignes.valeur(i, u"QteAv"));
        if (designation.isEmpty() || qteAv == 0) {
            ++phase.resultat.ignores;
        } else {
            _ligne(c, phase, designation, [&] {
                const std::optional<int> produit = _produitIdParNom(c, designation);
                if (!produit) return Issue::ignore;
                const QString operation = _str(lignes.valeur(i, u"IdOperation"));
                QString nature;
                QString agent;
                std::optional<QString> created;
                if (const auto it = entetesParId.constFind(operation); it != entetesParId.constEnd()) {
                    nature = _str(entetes.valeur(*it, u"NatureCorrection"));
                    agent = _str(entetes.valeur(*it, u"Caissier"));
                    if (agent.isEmpty()) agent = _str(entetes.valeur(*it, u"Vendeur"));
                    created = _parseDateHeureUS(_str(entetes.valeur(*it, u"DateCorrection")),
                                                _str(entetes.valeur(*it, u"HeureCorrection")));
                }
                // The direction lives in the motif alone: the quantity is written without its sign.
                const double quantite = std::abs(qteAv);
                if (doublonsPossibles
                    && !c.execute(QStringLiteral("SELECT 1 FROM mouvements_stock WHERE boisson_id = :bid "
                                                 "AND type_mouvement = 'inventaire' AND quantite = CAST(:qte AS DECIMAL(14,4)) "
                                                 "AND created_at <=> :created LIMIT 1"),
                                  {{QStringLiteral("bid"), *produit},
                                   {QStringLiteral("qte"), quantite},
                                   {QStringLiteral("created"), ouNul(created)}})
                            .rows.isEmpty())
                    return Issue::ignore;
                QString motif = QStringLiteral("Correction stock — ")
                                + (nature.toLower() == QStringLiteral("ajout") ? QStringLiteral("Ajout (excédent)")
                                                                                : QStringLiteral("Retrait (manquant)"))
                                + marqueMotif();
                if (!agent.isEmpty()) motif += QStringLiteral(" — ") + agent;
                c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, reference, "
                                         "created_at) VALUES (:bid, 'inventaire', :qte, :motif, :reference, :created)"),
                          {{QStringLiteral("bid"), *produit},
                           {QStringLiteral("qte"), quantite},
                           {QStringLiteral("motif"), motif},
                           {QStringLiteral("reference"), QStringLiteral("KELVO-COR-") + operation + QLatin1Char('-') + designation},
                           {QStringLiteral("created"), ouNul(created)}});
                return Issue::insere;
            });
        }
        _avancer(phase);
    }
    return phase.resultat;
}
