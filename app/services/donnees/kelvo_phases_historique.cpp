// The Kelvo import's phases 12 to 15: sales history, repayments and till closings. They
// change no stock and no balance (the balances came with phases 5 and 6); what an account's
// statement lists of them goes back into that account's opening entry.

#include "services/donnees/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"
#include "models/marqueurs_import.h"
#include "services/vente/ecriture_folio.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// One column of a source table, found once (any case) rather than at every row: the sales
// tables run to a hundred thousand rows.
class Colonne {
public:
    Colonne(const TableAccess& table, QStringView nom) : table_(table), place_(table.colonne(nom)) {}

    ValeurAccess operator()(std::size_t ligne) const
    {
        if (place_ < 0) return std::nullopt;
        const LigneAccess& valeurs = table_.lignes[ligne];
        const auto place = static_cast<std::size_t>(place_);
        return place < valeurs.size() ? valeurs[place] : std::nullopt;
    }

private:
    const TableAccess& table_;
    qsizetype place_;
};

// Rows grouped by their operation id, the groups in the order in which their id first comes.
class Groupes {
public:
    struct Groupe {
        QString id;
        std::vector<std::size_t> lignes;
    };

    void ajouter(const QString& id, std::size_t ligne)
    {
        const auto trouve = places_.constFind(id);
        if (trouve != places_.constEnd()) {
            groupes_[*trouve].lignes.push_back(ligne);
            return;
        }
        places_.insert(id, groupes_.size());
        groupes_.push_back({id, {ligne}});
    }
    std::optional<std::size_t> place(const QString& id) const
    {
        const auto trouve = places_.constFind(id);
        return trouve == places_.constEnd() ? std::nullopt : std::optional<std::size_t>(*trouve);
    }
    const std::vector<Groupe>& liste() const { return groupes_; }

private:
    QHash<QString, std::size_t> places_;
    std::vector<Groupe> groupes_;
};

// "credit" for a mode that begins with "cr" in any case, "cash" for anything else.
QString modeVente(const QString& mode)
{
    return mode.startsWith(QStringLiteral("cr"), Qt::CaseInsensitive) ? QStringLiteral("credit") : QStringLiteral("cash");
}

QVariant ouNul(const std::optional<QString>& texte) { return texte ? QVariant(*texte) : QVariant(); }

// Above what DECIMAL(12,2) holds: such a paid amount stands for the sale's total.
constexpr double payeMaximum = 9999999999.99;

const QString separateurNotes = QStringLiteral(" — ");

} // namespace

// ---- phase 12 ----

namespace {

// The number that a folio written by the import keeps of its source (`folios.numero_import`),
// by which a later import of the same file finds it: a sale's own operation number, or, for
// a line of no single header, its operation number and its rank among that number's lines.
QString numeroVente(const QString& operation) { return QStringLiteral("KELVO-V-") + operation; }
QString numeroLigne(const QString& operation, std::size_t rang)
{
    return QStringLiteral("KELVO-L-") + operation + QLatin1Char('-') + QString::number(rang);
}

} // namespace

// The sales history as it is written: its source columns, its rows grouped by operation, and
// what the folios held when the import began.
struct KelvoImportService::HistoriqueVentes {
    HistoriqueVentes(KelvoImportService& service, ConnexionSql& c, const KelvoDonnees& d);

    void lireEtat();
    bool dejaImportee(const QString& numero) const;
    bool importeeSansNumero(const QString& trouver, ParametresSql valeurs, const QString& numero) const;
    void insererLigne(quint64 folio, std::size_t i) const;
    Issue importerOperation(const QString& id, std::size_t entete, const std::vector<std::size_t>& sesLignes) const;
    Issue importerLigneOrpheline(const QString& id, std::size_t rang, std::size_t i) const;

    KelvoImportService& service;
    ConnexionSql& c;
    const Colonne idEntete, dateOperation, heureOperation, nomClient, totalPaiement, montantPaye, modePayement;
    const Colonne idVente, dateVente, designation, prixUnitaire, quantite, prixTotal;
    Groupes operations; // headers without an id are left out
    Groupes lignes;     // lines without an id make the group of the empty id
    qint64 dernierAvant = 0; // the last folio there when the import began
    bool numerotes = false;  // whether any folio carries a number at all (else none is looked for)
};

KelvoImportService::HistoriqueVentes::HistoriqueVentes(KelvoImportService& service, ConnexionSql& c,
                                                       const KelvoDonnees& d)
    : service(service), c(c), idEntete(d.operations, u"IdOperation"), dateOperation(d.operations, u"DateOperation"),
      heureOperation(d.operations, u"HeureOperation"), nomClient(d.operations, u"NomClient"),
      totalPaiement(d.operations, u"TotalPaiement"), montantPaye(d.operations, u"MontantPaye"),
      modePayement(d.operations, u"ModePayement"), idVente(d.ventes, u"IdOperation"), dateVente(d.ventes, u"Date_vente"),
      designation(d.ventes, u"Désignation"), prixUnitaire(d.ventes, u"Prix_unitaire"), quantite(d.ventes, u"Quantité"),
      prixTotal(d.ventes, u"Prix_total")
{
    for (std::size_t i = 0; i < d.operations.lignes.size(); ++i)
        if (const QString id = _str(idEntete(i)); !id.isEmpty()) operations.ajouter(id, i);
    for (std::size_t i = 0; i < d.ventes.lignes.size(); ++i) lignes.ajouter(_str(idVente(i)), i);
}

// One read before the first row: the last folio there now (the comparison of unnumbered sales
// stops at it), and whether any folio carries a number.
void KelvoImportService::HistoriqueVentes::lireEtat()
{
    const LigneSql etat = c.execute(QStringLiteral("SELECT COALESCE((SELECT MAX(id) FROM folios), 0) AS dernier, "
                                                   "EXISTS (SELECT 1 FROM folios WHERE numero_import IS NOT NULL) AS numerotes"))
                              .rows.value(0);
    dernierAvant = etat.texte(QStringLiteral("dernier")).toLongLong();
    numerotes = etat.texte(QStringLiteral("numerotes")) == QLatin1String("1");
}

bool KelvoImportService::HistoriqueVentes::dejaImportee(const QString& numero) const
{
    return numerotes
           && !c.execute(QStringLiteral("SELECT 1 FROM folios WHERE numero_import = :numero"),
                         {{QStringLiteral("numero"), numero}})
                   .rows.isEmpty();
}

// `trouver` (its `:avant` bound here) answers the id of an earlier, unnumbered folio of the
// same sale: that folio takes `numero`.
bool KelvoImportService::HistoriqueVentes::importeeSansNumero(const QString& trouver, ParametresSql valeurs,
                                                              const QString& numero) const
{
    if (dernierAvant == 0) return false;
    valeurs.insert(QStringLiteral("avant"), dernierAvant);
    const ResultatSql r = c.execute(trouver, valeurs);
    if (r.rows.isEmpty()) return false;
    const qint64 folio = r.rows.first().texte(QStringLiteral("id")).toLongLong();
    c.execute(QStringLiteral("UPDATE folios SET numero_import = :numero WHERE id = :id AND numero_import IS NULL"),
              {{QStringLiteral("numero"), numero}, {QStringLiteral("id"), folio}});
    return true;
}

// Line `i` on folio `folio`: nothing without a designation or a product of that name.
void KelvoImportService::HistoriqueVentes::insererLigne(quint64 folio, std::size_t i) const
{
    const QString nom = _str(designation(i));
    if (nom.isEmpty()) return;
    const std::optional<int> produit = service._produitIdParNom(c, nom);
    if (!produit) return;
    c.execute(QStringLiteral("INSERT INTO folio_lignes (folio_id, boisson_id, type, description, quantite, "
                             "prix_unitaire, montant) VALUES (:folio, :produit, 'boisson', :description, "
                             ":quantite, :prix, :montant)"),
              {{QStringLiteral("folio"), folio},
               {QStringLiteral("produit"), *produit},
               {QStringLiteral("description"), nom},
               {QStringLiteral("quantite"), _dbl(quantite(i))},
               {QStringLiteral("prix"), _dbl(prixUnitaire(i))},
               {QStringLiteral("montant"), _dbl(prixTotal(i))}});
}

// An operation with one header (row `i`) and its lines: one folio, its lines and its payment.
KelvoImportService::Issue KelvoImportService::HistoriqueVentes::importerOperation(
    const QString& id, std::size_t i, const std::vector<std::size_t>& sesLignes) const
{
    const QString numero = numeroVente(id);
    if (dejaImportee(numero)) return Issue::ignore;
    const QString client = _str(nomClient(i));
    const std::optional<int> clientId = client.isEmpty() ? std::nullopt : service._clientIdSiExiste(c, client);
    const double total = _dbl(totalPaiement(i));
    double paye = _dbl(montantPaye(i));
    if (std::abs(paye) > payeMaximum) paye = total;
    const ParametresSql valeurs{
        {QStringLiteral("client"), clientId ? QVariant(*clientId) : QVariant()},
        {QStringLiteral("nom"), clientId || client.isEmpty() ? QVariant() : QVariant(client)},
        {QStringLiteral("total"), total},
        {QStringLiteral("paye"), paye},
        {QStringLiteral("mode"), modeVente(_str(modePayement(i)))},
        {QStringLiteral("creation"), ouNul(_parseDateHeureUS(_str(dateOperation(i)), _str(heureOperation(i))))},
        {QStringLiteral("numero"), numero}};
    if (importeeSansNumero(QStringLiteral("SELECT id FROM folios WHERE created_at <=> :creation "
                                          "AND montant_total = CAST(:total AS DECIMAL(12,2)) "
                                          "AND montant_paye = CAST(:paye AS DECIMAL(12,2)) AND mode_paiement = :mode "
                                          "AND numero_import IS NULL AND id <= :avant LIMIT 1"),
                           valeurs, numero))
        return Issue::ignore;
    const quint64 folio =
        c.execute(QStringLiteral("INSERT INTO folios (client_id, client_nom_cache, statut, montant_total, "
                                 "montant_paye, mode_paiement, created_at, numero_import) VALUES (:client, :nom, "
                                 "'ferme', :total, :paye, :mode, :creation, :numero)"),
                  valeurs)
            .lastInsertID;
    for (const std::size_t l : sesLignes) insererLigne(folio, l);
    if (paye > 0) {
        ParametresSql paiement = valeurs;
        paiement.insert(QStringLiteral("folio"), folio);
        c.execute(QStringLiteral("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) "
                                 "VALUES (:folio, :total, :paye, :mode)"),
                  paiement);
    }
    // What the client's statement lists for the sale (a dated sale of a known client), the
    // balance brought with the opening already holds: the opening takes it off.
    const QVariant compte = valeurs.value(QStringLiteral("client"));
    if (!compte.isNull() && !valeurs.value(QStringLiteral("creation")).isNull())
        _ajouterOuverture(c, false, compte,
                          -EcritureFolio::variationSolde(valeurs.value(QStringLiteral("mode")).toString(),
                                                         EcritureFolio::netDu(total, 0), paye, 0, 0));
    return Issue::insere; // whatever number of its lines found their product
}

// Line `i`, the `rang`-th (from 0) of the group `id` that no operation took: a cash folio of
// its own, dated at midnight of its day.
KelvoImportService::Issue KelvoImportService::HistoriqueVentes::importerLigneOrpheline(const QString& id,
                                                                                       std::size_t rang,
                                                                                       std::size_t i) const
{
    const QString numero = numeroLigne(id, rang + 1);
    if (dejaImportee(numero)) return Issue::ignore;
    const std::optional<int> produit = service._produitIdParNom(c, _str(designation(i)));
    if (!produit) return Issue::ignore;
    const double montant = _dbl(prixTotal(i));
    const ParametresSql valeurs{{QStringLiteral("creation"), ouNul(_parseDateUS(_str(dateVente(i))))},
                                {QStringLiteral("produit"), *produit},
                                {QStringLiteral("quantite"), _dbl(quantite(i))},
                                {QStringLiteral("montant"), montant},
                                {QStringLiteral("numero"), numero}};
    if (importeeSansNumero(QStringLiteral("SELECT f.id FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id "
                                          "WHERE f.created_at <=> :creation AND fl.boisson_id = :produit "
                                          "AND fl.quantite = CAST(:quantite AS DECIMAL(14,4)) "
                                          "AND fl.montant = CAST(:montant AS DECIMAL(12,2)) "
                                          "AND f.numero_import IS NULL AND f.id <= :avant LIMIT 1"),
                           valeurs, numero))
        return Issue::ignore;
    const quint64 folio =
        c.execute(QStringLiteral("INSERT INTO folios (statut, montant_total, montant_paye, mode_paiement, "
                                 "created_at, numero_import) VALUES ('ferme', :montant, :montant, 'cash', "
                                 ":creation, :numero)"),
                  valeurs)
            .lastInsertID;
    insererLigne(folio, i);
    return Issue::insere;
}

// A sale (header, lines, payment) is one row: it is written whole or not at all. Lines
// without a header of their own become folios of one line.
//
// Each folio carries its source number: a sale whose number is there was imported before and
// is skipped, so two sales alike of one file are both written, and written once. A sale whose
// number is not there may still be one that an import wrote before numbers were kept: it is
// compared, as those imports did, with the folios that were there when this import began and
// carry no number; the one it matches takes its number and nothing is written.
ImportResult KelvoImportService::_importerHistoriqueVentes(ConnexionSql& c, const KelvoDonnees& d)
{
    if (d.operations.lignes.empty() && d.ventes.lignes.empty()) return {};
    HistoriqueVentes h(*this, c, d);
    Phase phase{QStringLiteral("Historique de vente"), int(d.ventes.lignes.size())};
    _rendre(phase);
    h.lireEtat();

    // The operations with one header and lines.
    std::vector<bool> importees(h.lignes.liste().size(), false);
    for (const Groupes::Groupe& operation : h.operations.liste()) {
        if (_annulationDemandee()) break;
        const std::optional<std::size_t> place = h.lignes.place(operation.id);
        if (operation.lignes.size() != 1 || !place) continue;
        importees[*place] = true;
        const std::vector<std::size_t>& sesLignes = h.lignes.liste()[*place].lignes;
        _ligne(c, phase, operation.id,
               [&] { return h.importerOperation(operation.id, operation.lignes.front(), sesLignes); });
        _avancer(phase, int(sesLignes.size()));
    }

    // Lines of no operation taken above (no header, the empty id, an id on several headers).
    for (std::size_t g = 0; g < h.lignes.liste().size() && !_annulationDemandee(); ++g) {
        if (importees[g]) continue;
        const Groupes::Groupe& groupe = h.lignes.liste()[g];
        for (std::size_t rang = 0; rang < groupe.lignes.size(); ++rang) {
            if (_annulationDemandee()) break;
            const std::size_t i = groupe.lignes[rang];
            const QString nom = _str(h.designation(i));
            if (nom.isEmpty())
                ++phase.resultat.ignores;
            else
                _ligne(c, phase, QStringLiteral("ligne orpheline (") + nom + QLatin1Char(')'),
                       [&] { return h.importerLigneOrpheline(groupe.id, rang, i); });
            _avancer(phase);
        }
    }
    return phase.resultat;
}

// ---- phases 13 and 14 ----

// What tells a client repayment from a supplier payment: where it is read and written.
struct KelvoImportService::Remboursements {
    const TableAccess KelvoDonnees::*source;
    const char* libelle;
    const char16_t* colonneNom;
    int (KelvoImportService::*compte)(ConnexionSql&, const QString&); // found or created
    QByteArray sonde;                                                 // imported rows of this kind
    const char* doublon;                                              // :compte, :montant, :creation
    QByteArray insertion;                                             // :compte, :montant, :creation, :marque
    QString (*marque)(const QString& idPaiement);
    bool fournisseur; // the account of the opening entry that each payment goes back into
};

ImportResult KelvoImportService::_importerRemboursements(ConnexionSql& c, const KelvoDonnees& d, const Remboursements& r)
{
    const TableAccess& t = d.*r.source;
    if (t.lignes.empty()) return {};
    const Colonne idPaiement(t, u"IdPaiement"), date(t, u"DateOperation"), heure(t, u"HeureOperation"),
        nomCompte(t, r.colonneNom), montantPaye(t, u"MontantPaye");

    Phase phase{QString::fromUtf8(r.libelle), int(t.lignes.size())};
    _rendre(phase);
    const bool sonder = !_tableVide(c, r.sonde.constData());
    for (std::size_t i = 0; i < t.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString nom = _str(nomCompte(i));
        const double montant = _dbl(montantPaye(i));
        if (nom.isEmpty() || montant <= 0) {
            ++phase.resultat.ignores;
        } else {
            _ligne(c, phase, nom, [&] {
                const ParametresSql valeurs{
                    {QStringLiteral("compte"), (this->*r.compte)(c, nom)},
                    {QStringLiteral("montant"), montant},
                    {QStringLiteral("creation"), ouNul(_parseDateHeureUS(_str(date(i)), _str(heure(i))))},
                    {QStringLiteral("marque"), r.marque(_str(idPaiement(i)))}};
                if (sonder && !c.execute(QString::fromUtf8(r.doublon), valeurs).rows.isEmpty()) return Issue::ignore;
                c.execute(QString::fromUtf8(r.insertion), valeurs);
                // The balance brought with the opening is what was left after the payment: the
                // opening was higher by it. Every supplier entry is listed, dated or not; the
                // client's statement lists only what has a date.
                if (r.fournisseur || !valeurs.value(QStringLiteral("creation")).isNull())
                    _ajouterOuverture(c, r.fournisseur, valeurs.value(QStringLiteral("compte")), montant);
                return Issue::insere;
            });
        }
        _avancer(phase);
    }
    return phase.resultat;
}

ImportResult KelvoImportService::_importerRemboursementsClients(ConnexionSql& c, const KelvoDonnees& d)
{
    static const Remboursements clients{
        &KelvoDonnees::remboursementsClients, "Remboursements clients", u"NomClient",
        &KelvoImportService::_obtenirOuCreerClient,
        QByteArray("versements_client WHERE notes LIKE '") + MarqueursImport::debutNotes + "%'",
        "SELECT 1 FROM versements_client WHERE client_id = :compte AND montant = CAST(:montant AS DECIMAL(12,2)) AND created_at <=> :creation "
        "LIMIT 1",
        QByteArray("INSERT INTO versements_client (client_id, montant, mode_paiement, notes, created_at) "
                   "VALUES (:compte, :montant, 'especes', :marque, :creation)"),
        [](const QString& id) {
            return QString::fromUtf8(MarqueursImport::debutNotes) + separateurNotes + QStringLiteral("Réf. import: KELVO-RC-") + id;
        },
        false};
    return _importerRemboursements(c, d, clients);
}

ImportResult KelvoImportService::_importerRemboursementsFournisseurs(ConnexionSql& c, const KelvoDonnees& d)
{
    // The supplier payment carries the marker as its motive and its reference apart.
    static const Remboursements fournisseurs{
        &KelvoDonnees::remboursementsFournisseurs, "Remboursements fournisseurs", u"NomFournisseurs",
        &KelvoImportService::_obtenirOuCreerFournisseur,
        QByteArray("fournisseur_transactions WHERE motif = '") + MarqueursImport::motifFournisseur + "'",
        "SELECT 1 FROM fournisseur_transactions WHERE fournisseur_id = :compte AND montant = CAST(:montant AS DECIMAL(12,2)) "
        "AND created_at <=> :creation LIMIT 1",
        QByteArray("INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, ref_source, created_at) "
                   "VALUES (:compte, 'paiement', :montant, '") + MarqueursImport::motifFournisseur + "', :marque, :creation)",
        [](const QString& id) { return QStringLiteral("KELVO-RF-") + id; },
        true};
    return _importerRemboursements(c, d, fournisseurs);
}

// ---- phase 15 ----

// Each closing takes the credit sales and the number of folios of its day from `folios`: the
// sales of phase 12 in this transaction and those the shop recorded itself.
ImportResult KelvoImportService::_importerArretsCaisse(ConnexionSql& c, const KelvoDonnees& d)
{
    const TableAccess& t = d.arrets;
    if (t.lignes.empty()) return {};
    const Colonne dateArret(t, u"Date_Arret"), vendeur(t, u"Vendeur"), administrateur(t, u"Administrateur"),
        montantFinal(t, u"Mt_Final"), montantCaisse(t, u"Mt_Caisse"), depenses(t, u"Mt_Depenses"),
        avoirsPayes(t, u"Mt_AvoirsPayes");

    Phase phase{QStringLiteral("Arrêts de caisse"), int(t.lignes.size())};
    _rendre(phase);
    static const QByteArray importes =
        QByteArray("caisses_arrets WHERE notes LIKE '") + MarqueursImport::debutNotes + "%'";
    const bool sonder = !_tableVide(c, importes.constData());
    for (std::size_t i = 0; i < t.lignes.size(); ++i) {
        if (_annulationDemandee()) break;
        const QString texteDate = _str(dateArret(i));
        if (texteDate.isEmpty()) {
            ++phase.resultat.ignores;
        } else {
            _ligne(c, phase, texteDate, [&] {
                const std::optional<QString> jour = _parseDateUS(texteDate); // an unreadable date fails the row
                if (!jour) return Issue::ignore;
                const double systeme = _dbl(montantFinal(i));
                const double compte = _dbl(montantCaisse(i));
                ParametresSql valeurs{{QStringLiteral("jour"), *jour},
                                      {QStringLiteral("sysEsp"), systeme},
                                      {QStringLiteral("cntEsp"), compte},
                                      {QStringLiteral("dep"), _dbl(depenses(i))},
                                      {QStringLiteral("ret"), _dbl(avoirsPayes(i))}};
                // Day ranges keep the indexes on the dates in use.
                if (sonder
                    && !c.execute(QStringLiteral("SELECT 1 FROM caisses_arrets WHERE periode_debut >= :jour "
                                                 "AND periode_debut < DATE_ADD(:jour, INTERVAL 1 DAY) "
                                                 "AND sys_especes = CAST(:sysEsp AS DECIMAL(12,2)) AND cnt_especes = CAST(:cntEsp AS DECIMAL(12,2)) "
                                                 "AND depenses_caisse = CAST(:dep AS DECIMAL(12,2)) AND retours_especes = CAST(:ret AS DECIMAL(12,2)) LIMIT 1"),
                                  valeurs)
                            .rows.isEmpty())
                    return Issue::ignore;
                // The day's credit sales and folios in one read of the covering index on the dates.
                const ResultatSql jourLu = c.execute(
                    QStringLiteral("SELECT COALESCE(SUM(CASE WHEN mode_paiement = 'credit' "
                                   "THEN montant_total - montant_paye END), 0) AS credit, COUNT(*) AS nb FROM folios "
                                   "WHERE created_at >= :jour AND created_at < DATE_ADD(:jour, INTERVAL 1 DAY)"),
                    valeurs);
                const LigneSql totaux = jourLu.rows.value(0);
                const QString vend = _str(vendeur(i));
                const QString admin = _str(administrateur(i));
                QStringList notes{QString::fromUtf8(MarqueursImport::debutNotes)};
                if (!vend.isEmpty()) notes << QStringLiteral("Vendeur: ") + vend;
                if (!admin.isEmpty()) notes << QStringLiteral("Administrateur: ") + admin;
                notes << QStringLiteral("Réf. import: KELVO-ARR-") + *jour;
                const QString fin = *jour + QStringLiteral(" 23:59:59");
                valeurs.insert({{QStringLiteral("debut"), *jour + QStringLiteral(" 00:00:00")},
                                {QStringLiteral("fin"), fin},
                                {QStringLiteral("nb"), totaux.texte(QStringLiteral("nb")).toInt()}, // 0 when unreadable
                                {QStringLiteral("credit"), totaux.texte(QStringLiteral("credit")).toDouble()},
                                {QStringLiteral("ecart"), compte - systeme},
                                {QStringLiteral("notes"), notes.join(separateurNotes)},
                                {QStringLiteral("agent"), vend.isEmpty() ? QVariant() : QVariant(vend)}});
                c.execute(QStringLiteral("INSERT INTO caisses_arrets (periode_debut, periode_fin, nb_transactions, "
                                         "sys_especes, cnt_especes, depenses_caisse, retours_especes, sys_credit, "
                                         "ecart_especes, sys_mobile, sys_carte, sys_virement, cnt_mobile, cnt_carte, "
                                         "ecart_mobile, ecart_carte, notes, agent_texte, created_at) VALUES (:debut, "
                                         ":fin, :nb, :sysEsp, :cntEsp, :dep, :ret, :credit, :ecart, 0, 0, 0, 0, 0, 0, "
                                         "0, :notes, :agent, :fin)"),
                          valeurs);
                return Issue::insere;
            });
        }
        _avancer(phase);
    }
    return phase.resultat;
}
