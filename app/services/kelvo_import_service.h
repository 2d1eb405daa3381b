#pragma once

#include "services/lecteur_access.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class DatabaseService;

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

private:
    [[maybe_unused]] DatabaseService& db_; // the import's dedicated connection comes from it
    std::unique_ptr<LecteurAccess> lecteur_;
};
