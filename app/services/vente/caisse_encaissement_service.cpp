#include "services/vente/caisse_encaissement_service.h"

#include "core/utils/montant.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/vente/avoirs_service.h"
#include "services/caisse/caisse_service.h"
#include "services/clients/clients_service.h"
#include "services/vente/ecriture_folio.h"
#include "services/clients/ecriture_solde.h"
#include "services/base/jeton_operation.h"
#include "services/vente/vente_service.h"

#include <algorithm>

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::journaliser;
using AidesDonnees::proteger;

constexpr const char* source = "CaisseEncaissementService";

// A folio's soft lock is live while taken less than 10 minutes ago by the server's clock.
const QString verrouVivant =
    QStringLiteral("(f.verrouillee_par IS NOT NULL AND f.verrouillee_depuis IS NOT NULL "
                   "AND f.verrouillee_depuis >= NOW() - INTERVAL %1 MINUTE)")
        .arg(CaisseEncaissementService::dureeVerrouMinutes);

QVariantMap echec(const QString& message)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

const QString messageLivraison = QStringLiteral("Stock insuffisant pour finaliser la livraison de cette vente.");

// Brings the folio's lines to the new delivery status, with their stock and movements.
// The lines are read locked: the correction follows the delivered quantities as they are
// now, not as an earlier statement of the transaction saw them.
void corrigerLivraison(ConnexionSql& c, int folioId, bool versLivre)
{
    const ResultatSql r = c.execute(QStringLiteral("SELECT boisson_id, description, quantite, qte_livree "
                                                   "FROM folio_lignes WHERE folio_id = :id ORDER BY id FOR UPDATE"),
                                    {{QStringLiteral("id"), folioId}});
    QList<EcritureFolio::VariationStock> variations;
    QList<EcritureFolio::Mouvement> mouvements;
    const QString reference = EcritureFolio::reference(folioId);
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        const int produit = l.entier(QStringLiteral("boisson_id"));
        const double quantite = l.decimal(QStringLiteral("quantite"));
        const double livree = l.decimal(QStringLiteral("qte_livree"));
        if (versLivre && quantite > livree) {
            const double reste = quantite - livree;
            variations.append({produit, l.texte(QStringLiteral("description")), 0, reste});
            mouvements.append({produit, QStringLiteral("sortie"), reste,
                               QStringLiteral("Correction caisse (passage à Livré)"), reference});
        } else if (!versLivre && livree > 0) {
            variations.append({produit, l.texte(QStringLiteral("description")), livree, 0});
            mouvements.append({produit, QStringLiteral("entree"), livree,
                               QStringLiteral("Correction caisse (passage à Non livré)"), reference});
        }
    }
    if (variations.isEmpty()) return;
    EcritureFolio::appliquerStock(c, variations, [](const QString&) { return messageLivraison; });
    c.execute(versLivre ? QStringLiteral("UPDATE folio_lignes SET qte_livree = quantite "
                                         "WHERE folio_id = :id AND quantite > qte_livree")
                        : QStringLiteral("UPDATE folio_lignes SET qte_livree = 0 WHERE folio_id = :id AND qte_livree > 0"),
              {{QStringLiteral("id"), folioId}});
    EcritureFolio::insererMouvements(c, mouvements);
}

// The pending folios as the desk lists them, with `condition` (on `f`) added to the status's.
QString requeteVentes(const QString& condition)
{
    return QStringLiteral("SELECT f.id, f.created_at, f.client_id, f.montant_total, f.statut_livraison, f.version, "
                          "COALESCE(c.nom, f.client_nom_cache, 'Client de passage') AS client_nom, "
                          "COALESCE(f.client_tel_cache, '') AS client_tel, p.nom AS poste_nom, "
                          "(SELECT COUNT(*) FROM folio_lignes l WHERE l.folio_id = f.id) AS nb_lignes, "
                          "CASE WHEN %1 THEN f.verrouillee_par END AS verrouillee_par, "
                          "CASE WHEN %1 THEN u.nom END AS verrouillee_par_nom "
                          "FROM folios f "
                          "LEFT JOIN clients c ON c.id = f.client_id "
                          "LEFT JOIN postes_travail p ON p.id = f.poste_id "
                          "LEFT JOIN utilisateurs u ON u.id = f.verrouillee_par "
                          "WHERE f.statut = 'en_attente'%2")
        .arg(verrouVivant, condition);
}

// --- the collection's steps, in the order encaisserAvecAvoir runs them ---------------------

using DonneesEncaissement = CaisseEncaissementService::DonneesEncaissement;
using ResultatEncaissement = CaisseEncaissementService::ResultatEncaissement;

// In credit mode nothing is put aside, whatever the field held before the mode changed.
double versCompteRetenu(const DonneesEncaissement& e)
{
    return e.modeEcran == QStringLiteral("credit") ? 0.0 : e.versCompte;
}

// What the collection refuses before it touches the database, as the log words it; none
// when it may run.
std::optional<QString> refusAvantEcriture(const DonneesEncaissement& e)
{
    // A collection without cash desk would escape the till's figures and its closing lock.
    if (!e.caisseId) return QStringLiteral("encaissement sans caisse refusé");
    if (e.statutLivraisonCorrige && *e.statutLivraisonCorrige != QStringLiteral("livre")
        && *e.statutLivraisonCorrige != QStringLiteral("non_livre"))
        return QStringLiteral("statut de livraison inconnu : %1").arg(*e.statutLivraisonCorrige);
    if (const auto refus = AidesDonnees::refusMontants({{QStringLiteral("carte"), e.montantCarte},
                                                         {QStringLiteral("espèces"), e.montantEspeces},
                                                         {QStringLiteral("mobile"), e.montantMobile},
                                                         {QStringLiteral("montant reçu"), e.montantRecu},
                                                         {QStringLiteral("remise"), e.remise},
                                                         {QStringLiteral("solde utilisé"), e.soldeUtilise},
                                                         {QStringLiteral("versement sur compte"), e.versCompte}}))
        return *refus;
    // A name that names nobody would gather every such sale on one shared account.
    if (e.clientPassage && Client::nomPassageAnonyme(e.clientPassage->nom))
        return QStringLiteral("client de passage sans nom refusé");
    if (versCompteRetenu(e) < 0) return QStringLiteral("montant mis en compte négatif");
    return std::nullopt;
}

// The collection this token recorded already, with the credit note it made; none when the
// token is new (it is reserved then).
std::optional<ResultatEncaissement> dejaEncaisse(ConnexionSql& c, const QString& jeton)
{
    const std::optional<int> folio = JetonOperation::reserver(c, jeton, JetonOperation::encaissement);
    if (!folio) return std::nullopt;
    ResultatEncaissement r{*folio, std::nullopt, std::nullopt};
    const ResultatSql avoir = c.execute(QStringLiteral("SELECT id FROM avoirs WHERE folio_id = :folio ORDER BY id LIMIT 1"),
                                        {{QStringLiteral("folio"), *folio}});
    if (!avoir.rows.isEmpty()) r.avoirId = LectureLigne(avoir.rows.first()).entier(QStringLiteral("id"));
    return r;
}

// The claim: of two desks (or a desk and the seller) acting at once, only the first finds
// the folio pending. By its key, as every status change (see
// VentePosteService::reprendreVente). The claim holds the folio's row: its version, read
// then, is the one last committed, and no station changes it before this transaction ends.
void reclamer(ConnexionSql& c, int folioId, std::optional<int> version)
{
    const ResultatSql claim = c.execute(QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) SET statut = 'ferme' "
                                                       "WHERE id = :id AND statut = 'en_attente'"),
                                        {{QStringLiteral("id"), folioId}});
    // Taken by another desk: nothing is recorded, not even the token.
    if (claim.affectedRows == 0) throw RienAEnregistrer(QStringLiteral("vente déjà encaissée"));
    if (!version) return;
    const ResultatSql lu = c.execute(QStringLiteral("SELECT version FROM folios WHERE id = :id"),
                                     {{QStringLiteral("id"), folioId}});
    // Changed by its seller since the desk read it: the desk shows it again first.
    if (lu.rows.isEmpty() || LectureLigne(lu.rows.first()).entier(QStringLiteral("version")) != *version)
        throw CaisseEncaissementService::FolioModifie();
}

// The claimed folio as the collection sees it: the client it names, the one the cashier
// chose (a walk-in customer found or created here), the one the collection goes to, and
// its delivery status, stored and as it will be.
struct FolioEncaisse {
    std::optional<int> clientFolio;
    std::optional<int> clientChoisi;
    std::optional<int> client;
    QString statutStocke;
    QString statutNouveau;
    double montantTotal = 0;
};

FolioEncaisse lireFolio(ConnexionSql& c, const DonneesEncaissement& e)
{
    const ResultatSql lu = c.execute(
        QStringLiteral("SELECT client_id, montant_total, statut_livraison FROM folios WHERE id = :id"),
        {{QStringLiteral("id"), e.folioId}});
    if (lu.rows.isEmpty()) throw Erreur(QStringLiteral("Vente introuvable"));
    const LectureLigne l(lu.rows.first());
    FolioEncaisse folio;
    folio.clientFolio = l.entierOptionnel(QStringLiteral("client_id"));
    folio.clientChoisi = e.clientId;
    if (!folio.clientFolio && !folio.clientChoisi && e.clientPassage)
        folio.clientChoisi = ClientsService::trouverOuCreerClient(c, e.clientPassage->nom, e.clientPassage->telephone).id;
    folio.client = folio.clientFolio.has_value() ? folio.clientFolio : folio.clientChoisi;
    folio.statutStocke = l.texte(QStringLiteral("statut_livraison"), QStringLiteral("livre"));
    folio.statutNouveau = e.statutLivraisonCorrige.value_or(folio.statutStocke);
    folio.montantTotal = l.decimal(QStringLiteral("montant_total"));
    return folio;
}

// The collection's amounts: the total after the discount, the net due after the credit
// used, and the payments' split (none when nothing was received).
struct MontantsEncaissement {
    double total = 0;
    double netDu = 0;
    std::optional<RepartitionNette> parts;
};

// The money of the desk against the folio as read here: refused, worded for the cashier,
// when the collection cannot account for it (the transaction, token included, rolled back).
MontantsEncaissement calculerMontants(const DonneesEncaissement& e, const FolioEncaisse& folio, double versCompte)
{
    MontantsEncaissement m;
    m.total = EcritureFolio::totalApresRemise(folio.montantTotal, e.remise);
    AidesDonnees::exiger(EcritureFolio::refusReglement(
        {m.total, e.soldeUtilise, e.montantRecu, e.montantCarte, e.montantEspeces, e.montantMobile, versCompte,
         e.modeEcran == QStringLiteral("credit"), folio.client.has_value()}));
    m.netDu = EcritureFolio::netDu(m.total, e.soldeUtilise);
    m.parts = e.montantRecu > 0 ? std::optional(VenteService::repartitionNette(e.montantCarte, e.montantEspeces,
                                                                               e.montantMobile, e.montantRecu, m.netDu))
                                : std::nullopt;
    return m;
}

// The writes: the delivery corrected, the client's balance, the payments, the folio closed.
void ecrireEncaissement(ConnexionSql& c, const DonneesEncaissement& e, const FolioEncaisse& folio,
                        const MontantsEncaissement& m, const QString& mode, double versCompte)
{
    if (folio.statutNouveau != folio.statutStocke)
        corrigerLivraison(c, e.folioId, folio.statutNouveau == QStringLiteral("livre"));
    if (folio.client) {
        const double variation =
            EcritureFolio::variationSolde(e.modeEcran, m.netDu, e.montantRecu, e.soldeUtilise, versCompte);
        // The credit used is the credit the account holds now, else nothing is kept.
        EcritureSolde::ajusterSolde(c, EcritureSolde::CompteSolde::client(*folio.client), variation, e.soldeUtilise);
    }
    if (m.parts) EcritureFolio::insererPaiements(c, e.folioId, m.total, *m.parts);

    c.execute(QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) "
                             "SET statut = 'ferme', caisse_id = :caisse, montant_paye = :paye, "
                             "mode_paiement = :mode, statut_livraison = :livraison, montant_total = :total, "
                             "remise = :remise, vers_compte = :vers, solde_utilise = :utilise, "
                             "client_id = COALESCE(client_id, :client), date_fermeture = NOW(), "
                             "date_encaissement = NOW() WHERE id = :id"),
              {{QStringLiteral("caisse"), entierOuNul(e.caisseId)},
               {QStringLiteral("paye"), e.montantRecu},
               {QStringLiteral("mode"), mode},
               {QStringLiteral("livraison"), folio.statutNouveau},
               {QStringLiteral("total"), m.total},
               {QStringLiteral("remise"), e.remise},
               {QStringLiteral("vers"), folio.client ? versCompte : 0.0},
               {QStringLiteral("utilise"), folio.client ? e.soldeUtilise : 0.0},
               {QStringLiteral("client"), entierOuNul(folio.clientChoisi)},
               {QStringLiteral("id"), e.folioId}});
}

// The credit note of a walk-in client's overpayment, then the token recorded.
ResultatEncaissement terminer(ConnexionSql& c, const DonneesEncaissement& e, const FolioEncaisse& folio,
                              const QString& jeton, double versCompte)
{
    ResultatEncaissement r{e.folioId, std::nullopt, std::nullopt};
    // A walk-in client's overpayment put aside becomes a credit note, in this very
    // transaction: the collection is never recorded without it.
    if (!folio.client && versCompte > 0)
        r.avoirId = AvoirsService::insererAvoir(c, e.caisseId, e.clientNom, e.createurId,
                                                VenteService::motifTropPercu(e.folioId), versCompte, {}, e.folioId);
    // A client the collection writes on the folio is held to the commit (a deletion
    // waits, or fails this); one the folio named already was held by its send.
    if (folio.clientChoisi && !folio.clientFolio)
        JetonOperation::enregistrerPourClient(c, jeton, e.folioId, *folio.clientChoisi);
    else
        JetonOperation::enregistrer(c, jeton, e.folioId);
    return r;
}

} // namespace

CaisseEncaissementService::CaisseEncaissementService(DatabaseService& db) : db_(db), _posteService(db) {}

QList<VenteAEncaisser> CaisseEncaissementService::getVentesEnAttente(std::optional<int> caisseId,
                                                                     const QString& routage)
{
    return AidesDonnees::lire(source, "getVentesEnAttente", [&] {
        const bool choisie = routage == QStringLiteral("choisie");
        const QString sql =
            requeteVentes(choisie ? QStringLiteral(" AND (f.caisse_cible_id = :caisse OR f.caisse_cible_id IS NULL)")
                                  : QString())
            + QStringLiteral(" ORDER BY f.created_at, f.id");
        ParametresSql params;
        if (choisie) params.insert(QStringLiteral("caisse"), entierOuNul(caisseId));
        QList<VenteAEncaisser> ventes;
        for (const LigneSql& ligne : db_.query(sql, params).rows) ventes.append(VenteAEncaisser::fromJson(ligne));
        return ventes;
    });
}

QVariantMap CaisseEncaissementService::selectionner(int folioId, int utilisateurId)
{
    return proteger(source, "selectionner", echec(QStringLiteral("Erreur lors de la sélection.")), [&] {
        const ParametresSql params{{QStringLiteral("id"), folioId}, {QStringLiteral("user"), utilisateurId}};
        const ResultatSql pris = db_.query(
            QStringLiteral("UPDATE folios f FORCE INDEX (PRIMARY) "
                           "SET f.verrouillee_par = :user, f.verrouillee_depuis = NOW() "
                           "WHERE f.id = :id AND f.statut = 'en_attente' "
                           "AND (f.verrouillee_par = :user OR NOT %1)").arg(verrouVivant),
            params);
        if (pris.affectedRows > 0) return QVariantMap{{QStringLiteral("success"), true}};

        const ResultatSql r = db_.query(
            QStringLiteral("SELECT f.statut, (SELECT u.nom FROM utilisateurs u WHERE u.id = f.verrouillee_par) AS nom "
                           "FROM folios f WHERE f.id = :id"),
            {{QStringLiteral("id"), folioId}});
        if (r.rows.isEmpty()) return echec(QStringLiteral("Cette vente n'existe plus."));
        const LigneSql& ligne = r.rows.first();
        if (ligne.texte(QStringLiteral("statut")) != QStringLiteral("en_attente"))
            return echec(QStringLiteral("Cette vente vient d'être traitée (encaissée, renvoyée ou annulée)."));
        return echec(QStringLiteral("Cette vente est en cours de traitement par %1.")
                         .arg(ligne.texte(QStringLiteral("nom"), QStringLiteral("un collègue"))));
    }, AidesDonnees::IssueInconnue::absorber);
}

void CaisseEncaissementService::deselectionner(int folioId, int utilisateurId)
{
    proteger(source, "deselectionner", [&] {
        db_.query(QStringLiteral("UPDATE folios FORCE INDEX (PRIMARY) "
                                 "SET verrouillee_par = NULL, verrouillee_depuis = NULL "
                                 "WHERE id = :id AND verrouillee_par = :user"),
                  {{QStringLiteral("id"), folioId}, {QStringLiteral("user"), utilisateurId}});
    }, AidesDonnees::IssueInconnue::absorber);
}

QList<LigneVente> CaisseEncaissementService::getLignesVente(int folioId)
{
    return _posteService.getLignesVente(folioId);
}

std::optional<CaisseEncaissementService::FolioOuvert> CaisseEncaissementService::ouvrirVente(int folioId)
{
    return AidesDonnees::lire(source, "ouvrirVente", [&]() -> std::optional<FolioOuvert> {
        const QString sql = requeteVentes(QStringLiteral(" AND f.id = :id"));
        const ParametresSql id{{QStringLiteral("id"), folioId}};
        // Every change of the lines raises the version in the same commit: lines read between
        // two reads of the same version are of that version.
        for (int essai = 0; essai < 5; ++essai) {
            const ResultatSql avant = db_.query(sql, id);
            if (avant.rows.isEmpty()) return std::nullopt;
            FolioOuvert folio{VenteAEncaisser::fromJson(avant.rows.first()), _posteService.getLignesVente(folioId)};
            const ResultatSql apres = db_.query(
                QStringLiteral("SELECT version FROM folios WHERE id = :id AND statut = 'en_attente'"), id);
            if (apres.rows.isEmpty()) return std::nullopt;
            if (LectureLigne(apres.rows.first()).entier(QStringLiteral("version")) == folio.vente.version) return folio;
        }
        throw Erreur(QStringLiteral("La vente est en cours de modification au poste : réessayez."));
    });
}

bool CaisseEncaissementService::annuler(int folioId) { return _posteService.annulerVenteEnAttente(folioId); }

bool CaisseEncaissementService::renvoyerAuVendeur(int folioId) { return _posteService.reprendreVente(folioId); }

std::optional<int> CaisseEncaissementService::encaisser(const DonneesEncaissement& e)
{
    if (const std::optional<ResultatEncaissement> r = encaisserAvecAvoir(e)) return r->folioId;
    return std::nullopt;
}

std::optional<CaisseEncaissementService::ResultatEncaissement>
CaisseEncaissementService::encaisserAvecAvoir(const DonneesEncaissement& e)
{
    if (const std::optional<QString> refus = refusAvantEcriture(e)) {
        journaliser(source, "encaisser", *refus);
        return std::nullopt;
    }
    const double versCompte = versCompteRetenu(e);
    const std::optional<QString> jeton = JetonOperation::pour(e.jeton, "encaisser");
    if (!jeton) return std::nullopt;
    const QString mode = EcritureFolio::modePaiementStocke(e.modeEcran, e.montantCarte, e.montantEspeces,
                                                           e.montantMobile);
    try {
        std::optional<ResultatEncaissement> resultat =
            db_.transaction([&](ConnexionSql& c) -> std::optional<ResultatEncaissement> {
            // A retry of a collection already recorded gets its folio back, whatever the
            // till and the stock say now, with the credit note it made.
            if (std::optional<ResultatEncaissement> deja = dejaEncaisse(c, *jeton)) return deja;
            CaisseService::exigerCaisseLibre(c, e.caisseId);
            reclamer(c, e.folioId, e.version);
            const FolioEncaisse folio = lireFolio(c, e);
            const MontantsEncaissement montants = calculerMontants(e, folio, versCompte);
            ecrireEncaissement(c, e, folio, montants, mode, versCompte);
            return terminer(c, e, folio, *jeton, versCompte);
        });
        if (resultat && resultat->avoirId) {
            // Recorded: a credit note that cannot be read back leaves only its ticket out.
            try {
                resultat->avoir = AvoirsService(db_).getAvoirById(*resultat->avoirId);
            } catch (const std::exception&) {
            }
        }
        return resultat;
    } catch (const CaisseVerrouilleeException&) {
        throw;
    } catch (const RienAEnregistrer& ex) {
        journaliser(source, "encaisser", ex.message());
    } catch (const ErreurBd& ex) {
        journaliser(source, "encaisser", ex.message());
        if (ex.messagePourUtilisateur()) throw;
    } catch (const StockInsuffisantException& ex) {
        journaliser(source, "encaisser", ex.message());
        throw;
    } catch (const std::exception& ex) {
        journaliser(source, "encaisser", messageErreur(ex));
    }
    return std::nullopt;
}
