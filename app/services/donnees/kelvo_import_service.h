#pragma once

#include "core/sql/connexion_sql.h"
#include "services/donnees/import_service.h"
#include "services/donnees/lecteur_access.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class DatabaseService;
struct SessionAuth;

// The twenty lists read from the Kelvo program's Access file, for the import. Each table
// holds exactly the columns that the import reads, in the order below and named so (any
// case finds them), with every row kept in the file's order, except the balances and credit
// notes, which keep only their rows above 0.
struct KelvoDonnees {
    QStringList familles;                 // T_Famille.Famille, a NULL as an empty text
    TableAccess tarifs;                   // T_tarif: CodeProduit, Désignation, Famille, Prix_Achat, Prix_unitaire,
                                          //   Prix_Revendeur, Qté_Boutique, Qté_Magasin
    TableAccess clients;                  // tblClient: NomClient, Adresse, Responsable, ContactResponsable
    TableAccess fournisseurs;             // tblFournisseurs: NomFournisseurs, Adresse, Responsable, ContactResponsable
    TableAccess creditsClients;           // T_OperationCredit: NomClient, Reste (Reste > 0)
    TableAccess creditsFournisseurs;      // T_OperationFCredit: NomFournisseurs, Reste (Reste > 0)
    TableAccess avoirs;                   // T_Avoir: NomClient, MontantAvoir, IdOperation (MontantAvoir > 0)
    TableAccess depensesCaisse;           // tblDepenses: Date, Categorie, Designation, Montant, N°Piece
    TableAccess depensesComptables;       // tblDepensesHC: the same columns
    TableAccess retraitsDef;              // T_Def: Operateur, IdRetrait, MontantRetrait, DateRetrait
    TableAccess defectueux;               // T_Defectueux: IdRetrait, Operateur, Désignation, DateRetrait,
                                          //   Prix_unitaire, Quantité, Prix_total
    TableAccess commandesFournisseur;     // T_OperationF, else T_OperationFournisseurs: IdOperation, DateOperation,
                                          //   HeureOperation, NomFournisseurs, ModePaiement, TotalPaiement
    TableAccess achats;                   // tblAchat: IdCommande, Désignation, Prix_unitaire, Quantité, Prix_total
    TableAccess corrections;              // T_Correction: IdCorrection, DateCorrection, HeureCorrection,
                                          //   NatureCorrection, Caissier, Vendeur
    TableAccess correctionsDetail;        // tblCorrection: IdOperation, Désignation, QteAv
    TableAccess operations;               // T_Operation: IdCaisse, IdOperation, DateOperation, HeureOperation,
                                          //   NomClient, TotalPaiement, MontantPaye, ModePayement
    TableAccess ventes;                   // tblVente: IdOperation, Date_vente, Désignation, Prix_unitaire,
                                          //   Quantité, Prix_total
    TableAccess arrets;                   // T_Arret: Date_Arret, Vendeur, Administrateur, Mt_Final, Mt_Caisse,
                                          //   Mt_Depenses, Mt_AvoirsPayes
    TableAccess remboursementsClients;    // T_CreditPayes: IdPaiement, DateOperation, HeureOperation, NomClient,
                                          //   MontantPaye
    TableAccess remboursementsFournisseurs; // T_FCreditPayes: IdPaiement, DateOperation, HeureOperation,
                                            //   NomFournisseurs, MontantPaye
};

// What the analysis found: one count per import phase, and the data the import consumes
// (shared and never changed, so the record copies cheaply between the tab and its workers).
struct KelvoAnalyse {
    int nbFamilles = 0;
    int nbTarifs = 0;
    int nbClients = 0;
    int nbFournisseurs = 0;
    int nbCreditsClients = 0;
    int nbCreditsFournisseurs = 0;
    int nbAvoirs = 0;
    int nbDepenses = 0;                // the till's and the accounts' expenses together
    int nbRetraitsDef = 0;             // withdrawal headers, not their lines
    int nbCommandesFournisseur = 0;
    int nbCorrections = 0;             // correction lines, not their headers
    int nbOperations = 0;              // sale headers, not their lines
    int nbRemboursementsClients = 0;
    int nbRemboursementsFournisseurs = 0;
    int nbArrets = 0;
    std::shared_ptr<const KelvoDonnees> donnees;
};

// The answer of `analyser`: exactly one of the two is set.
struct KelvoAnalyseResultat {
    std::optional<KelvoAnalyse> analyse;
    std::optional<QString> erreur; // the French message shown to the user
};

// Which of the fifteen phases an import runs (all by default). Declaration order is not the
// phase order: see KelvoImportService::phases().
struct KelvoImportOptions {
    bool categories = true;
    bool produits = true;
    bool clients = true;
    bool fournisseurs = true;
    bool creditsClients = true;
    bool creditsFournisseurs = true;
    bool avoirs = true;
    bool depenses = true;
    bool retraitsDefectueux = true;
    bool commandesFournisseur = true;
    bool correctionsStock = true;
    bool historiqueVentes = true;
    bool remboursementsClients = true;
    bool remboursementsFournisseurs = true;
    bool arretsCaisse = true;
};

// The outcome of an import: one result per phase that ran, in phase order (a phase switched
// off, skipped after a cancel or ended by an error has none).
struct KelvoImportResult {
    QList<std::pair<QString, ImportResult>> resultats;
    std::optional<QString> messageErreur; // what rolled the import back, or why nothing started
    bool annule = false;                  // stopped on a cancel: the transaction waits for keep or drop
    // The final COMMIT got no answer: the import may be recorded. A retry with the same token
    // records it once (or answers that it was).
    bool issueInconnue = false;

    int totalInseres() const;
    int totalIgnores() const;
};

// The import of the Kelvo program's Access database. Its first step, `analyser`, reads the
// file, checks that every table and column the import needs is there (table and column names
// in any case) and keeps the twenty lists; it reads and writes nothing of the shop's database.
class KelvoImportService {
public:
    // `lecteur`: how the file is read; none for mdbtools.
    explicit KelvoImportService(DatabaseService& db, std::unique_ptr<LecteurAccess> lecteur = {});
    ~KelvoImportService();
    KelvoImportService(const KelvoImportService&) = delete;
    KelvoImportService& operator=(const KelvoImportService&) = delete;

    // Synchronous (the tab runs it through lancerTache); never throws. A file that is not
    // there is told before any tool runs; a file whose structure falls short gives the
    // "Fichier incompatible — …" message listing every problem found.
    KelvoAnalyseResultat analyser(const QString& chemin) const;
    // The analysis of lists already kept: their counts, and the lists themselves.
    static KelvoAnalyse analyseDe(std::shared_ptr<const KelvoDonnees> donnees);

    // ---- the import ----
    // (phase label, rows done, rows of the phase)
    using Progression = std::function<void(const QString& phase, int faits, int total)>;

    struct DefinitionPhase {
        const char* libelle; // the key of `resultats`, the text of the progress and of the tab
        bool KelvoImportOptions::*option;
        ImportResult (KelvoImportService::*executer)(ConnexionSql&, const KelvoDonnees&);
    };
    // The fifteen phases in the order they run.
    static const QList<DefinitionPhase>& phases();

    // The limits of the import's connection and session.
    struct Bornes {
        int connexionSecondes = 5;    // the whole connection
        int lectureSecondes = 120;    // each answer: a server silent longer is gone
        int attenteVerrouSecondes = 5; // a row held longer by another station fails alone
        int instructionSecondes = 30;  // each statement of the phases (COMMIT and ROLLBACK: none)
        int cadenceProgressionMs = 100; // at most one report per this interval within a phase
    };
    void definirBornes(const Bornes& bornes) { bornes_ = bornes; } // before `importer`

    // Writes the analysed data in the chosen phases, on a connection of its own, in one
    // transaction: committed at the end, rolled back on an error, left open after a cancel
    // until `finaliserGarder` or `finaliserSupprimer`. Synchronous, for a worker thread.
    // Refused without code 1206 of `acteur` (the reason in `messageErreur`, no connection
    // opened), and rolled back with the same reason when the acting account's row, read right
    // after the token in the import's transaction and share-locked until its end, no longer
    // holds it (switched off, deleted or stripped of the code). `jeton` (kind import_kelvo) is kept by the caller for every retry of the same
    // import; an empty one gets a new token. `progression` runs on the calling thread: each
    // phase's first and last report, the others at most every `cadenceProgressionMs`.
    // Throws only when the connection cannot be opened.
    KelvoImportResult importer(const SessionAuth& acteur, const KelvoAnalyse& analyse, const KelvoImportOptions& options,
                               const QString& jeton, Progression progression);
    // From any thread: the running phase stops before its next row, the later ones are skipped.
    void demanderAnnulation();
    // After a cancelled import: COMMIT (keep) or ROLLBACK (drop), then the connection closes.
    // Nothing when no import waits. A COMMIT without answer throws ErreurBd of nature
    // IssueInconnue; a ROLLBACK without answer is a drop all the same (the server discards
    // the work of a connection that goes away). Other failures are thrown after the
    // connection was closed. From any thread: `finaliserSupprimer` while an import runs asks
    // it to stop, and the import then rolls itself back.
    void finaliserGarder();
    void finaliserSupprimer();
    bool enAttenteDecision() const;

    // ---- what the phases share (public for their tests) ----
    static double _dbl(const ValeurAccess& valeur);  // "," read as ".", unreadable 0
    static QString _str(const ValeurAccess& valeur); // trimmed, null as ""
    // "M/d/yyyy …" → "yyyy-MM-dd"; none when it is not of that form. Of that form but no day
    // of the calendar (mdbtools' "01/00/1900" for a date it could not read): throws Erreur,
    // which fails the row that reads it.
    static std::optional<QString> _parseDateUS(const QString& texte);
    // The date of `date` and the time of day of `heure` ("00:00:00" without one); throws as
    // `_parseDateUS`.
    static std::optional<QString> _parseDateHeureUS(const QString& date, const QString& heure);

    // Progress and rows of the running phase.
    struct Phase {
        QString libelle;
        int total = 0;
        int faits = 0;
        ImportResult resultat{};
    };
    enum class Issue { insere, ignore };

private:
    void _rendre(const Phase& phase); // reports the phase's progress
    void _avancer(Phase& phase, int lignes = 1);
    bool _annulationDemandee() const { return annulationDemandee_.load(); }
    void _rendreEnSuspens(); // the phase's last report, held back by the cadence
    // One source row under a savepoint: counted inserted or ignored as `travail` answers; an
    // error rolls the row back (ids it cached leave the caches) and adds the line
    // "<identifiant> : <message>". An error after which the transaction is gone is thrown.
    void _ligne(ConnexionSql& c, Phase& phase, const QString& identifiant, const std::function<Issue()>& travail);
    bool _tableVide(ConnexionSql& c, const char* tableEtCondition);
    int _obtenirOuCreerFournisseur(ConnexionSql& c, const QString& nom);
    int _obtenirOuCreerClient(ConnexionSql& c, const QString& nom);
    std::optional<int> _produitIdParNom(ConnexionSql& c, const QString& nom);
    std::optional<int> _clientIdSiExiste(ConnexionSql& c, const QString& nom);
    void _viderCaches();

    // Phases 1 to 7: reference data and balances (kelvo_phases_reference.cpp).
    ImportResult _importerCategories(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerFournisseurs(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerClients(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerProduits(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerCreditsClients(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerCreditsFournisseurs(ConnexionSql& c, const KelvoDonnees& d);
    // The two phases above: each row's remaining balance ("Reste") onto the client's, or the
    // supplier's, of its name.
    ImportResult _importerSoldes(ConnexionSql& c, const TableAccess& t, const QString& libelle, bool fournisseurs);
    ImportResult _importerAvoirs(ConnexionSql& c, const KelvoDonnees& d);
    // The import's opening entry of a client's (`fournisseur` false) or a supplier's account
    // grows by `montant`, at the centime; it is made when the account has none. That entry
    // ("Solde d'ouverture", written without an author, in `editions_solde_client` or as the
    // supplier's "debit") is the balance the import brought less the imported movements that
    // the account's statement lists: an opening balance adds its amount, an imported repayment
    // or credit sale, which the balance already holds, adds the opposite of what it moves the
    // statement by. So opening, imported movements and the shop's own entries add up to the
    // balance, whatever phases ran, in whatever order, and over several imports.
    static void _ajouterOuverture(ConnexionSql& c, bool fournisseur, const QVariant& compte, double montant);
    // Phases 8 to 11: expenses, withdrawals, orders, corrections (kelvo_phases_mouvements.cpp).
    ImportResult _importerDepenses(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerRetraitsDefectueux(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerCommandesFournisseur(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerCorrectionsStock(ConnexionSql& c, const KelvoDonnees& d);
    // Phases 12 to 15: sales, repayments, till closings (kelvo_phases_historique.cpp).
    struct HistoriqueVentes; // phase 12's source columns, groups and steps
    ImportResult _importerHistoriqueVentes(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerRemboursementsClients(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerRemboursementsFournisseurs(ConnexionSql& c, const KelvoDonnees& d);
    ImportResult _importerArretsCaisse(ConnexionSql& c, const KelvoDonnees& d);
    struct Remboursements; // phases 13 and 14 differ only in where they read and write
    ImportResult _importerRemboursements(ConnexionSql& c, const KelvoDonnees& d, const Remboursements& r);

    DatabaseService& db_; // the import's dedicated connection comes from it
    std::unique_ptr<LecteurAccess> lecteur_;

    // Name → id, kept between imports, cleared at the start of each. A null: no such row.
    QHash<QString, std::optional<int>> cacheProduits_;
    QHash<QString, std::optional<int>> cacheClientsExistants_;
    QHash<QString, int> cacheClients_;
    QHash<QString, int> cacheFournisseurs_;
    // What the current row put into the caches, taken out again when the row rolls back.
    QList<std::pair<QHash<QString, int>*, QString>> ajoutsLigne_;
    QList<std::pair<QHash<QString, std::optional<int>>*, QString>> ajoutsLigneOptionnels_;

    mutable QMutex verrouConnexion_;          // connexion_, enCours_, abandonDemande_
    std::unique_ptr<ConnexionSql> connexion_; // of a running import, or of one waiting for a decision
    bool enCours_ = false;                    // `importer` runs: only it touches the connection
    bool abandonDemande_ = false;             // `finaliserSupprimer` came while it ran
    std::atomic<bool> annulationDemandee_{false};
    Progression progression_;
    Bornes bornes_;
    // Progress cadence: when the last report went out, and the one held back since.
    std::chrono::steady_clock::time_point dernierRendu_{};
    std::optional<std::tuple<QString, int, int>> renduEnSuspens_;

    friend class AccesKelvoImport; // the tests of the shared helpers
};
