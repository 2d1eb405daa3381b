/*
 * Reads an Access file through the LecteurAccess and turns it into either a counted set of lists
 * or a French message for the user. The lists wanted are described as data: analyser matches each
 * one to a table of the file, exports it and finds its columns, then extraire keeps the wanted
 * columns and rows. Problems of structure are gathered over the whole file rather than stopping at
 * the first, and a single one means that no data is returned. When there is none, analyseDe counts
 * the lists and takes ownership of them.
 */
#include "services/kelvo_import_service.h"

#include "services/lecteur_mdbtools.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>

#include <exception>
#include <new>
#include <vector>

namespace {

using S = QStringList;

// One list of the import: the table it comes from (the first candidate that exists), the
// columns read, where it goes, and the column whose value must be above 0 for a row to stay.
struct ListeKelvo {
    // Candidates in order of preference: the first one found in the file is used, even if a later
    // one exists too.
    QStringList tables;
    // Sets the order and spelling of the columns in the table that is kept, whatever the file's
    // own order and case.
    QStringList colonnes;
    TableAccess KelvoDonnees::*membre; // none for the families, kept as plain texts
    // Empty for no filter. Otherwise the name must also be in `colonnes`, because extraire looks
    // up its place there without checking that it was found.
    QString colonnePositive;
};

// The twenty lists, in the order in which they are checked and read.
const std::vector<ListeKelvo>& listes()
{
    // Built at the first call and shared afterwards. A list added here needs a member of
    // KelvoDonnees to receive it: with nullptr its first column would go to `familles`, whatever
    // the table. The order is also that of the problems in the message shown to the user.
    static const std::vector<ListeKelvo> definitions{
        {S{QStringLiteral("T_Famille")}, S{QStringLiteral("Famille")}, nullptr, {}},
        {S{QStringLiteral("T_tarif")},
         S{QStringLiteral("CodeProduit"), QStringLiteral("Désignation"), QStringLiteral("Famille"),
           QStringLiteral("Prix_Achat"), QStringLiteral("Prix_unitaire"), QStringLiteral("Prix_Revendeur"),
           QStringLiteral("Qté_Boutique"), QStringLiteral("Qté_Magasin")},
         &KelvoDonnees::tarifs, {}},
        {S{QStringLiteral("tblClient")},
         S{QStringLiteral("NomClient"), QStringLiteral("Adresse"), QStringLiteral("Responsable"),
           QStringLiteral("ContactResponsable")},
         &KelvoDonnees::clients, {}},
        {S{QStringLiteral("tblFournisseurs")},
         S{QStringLiteral("NomFournisseurs"), QStringLiteral("Adresse"), QStringLiteral("Responsable"),
           QStringLiteral("ContactResponsable")},
         &KelvoDonnees::fournisseurs, {}},
        {S{QStringLiteral("T_OperationCredit")}, S{QStringLiteral("NomClient"), QStringLiteral("Reste")},
         &KelvoDonnees::creditsClients, QStringLiteral("Reste")},
        {S{QStringLiteral("T_OperationFCredit")}, S{QStringLiteral("NomFournisseurs"), QStringLiteral("Reste")},
         &KelvoDonnees::creditsFournisseurs, QStringLiteral("Reste")},
        {S{QStringLiteral("T_Avoir")},
         S{QStringLiteral("NomClient"), QStringLiteral("MontantAvoir"), QStringLiteral("IdOperation")},
         &KelvoDonnees::avoirs, QStringLiteral("MontantAvoir")},
        {S{QStringLiteral("tblDepenses")},
         S{QStringLiteral("Date"), QStringLiteral("Categorie"), QStringLiteral("Designation"), QStringLiteral("Montant"),
           QStringLiteral("N°Piece")},
         &KelvoDonnees::depensesCaisse, {}},
        {S{QStringLiteral("tblDepensesHC")},
         S{QStringLiteral("Date"), QStringLiteral("Categorie"), QStringLiteral("Designation"), QStringLiteral("Montant"),
           QStringLiteral("N°Piece")},
         &KelvoDonnees::depensesComptables, {}},
        {S{QStringLiteral("T_Def")},
         S{QStringLiteral("Operateur"), QStringLiteral("IdRetrait"), QStringLiteral("MontantRetrait"),
           QStringLiteral("DateRetrait")},
         &KelvoDonnees::retraitsDef, {}},
        {S{QStringLiteral("T_Defectueux")},
         S{QStringLiteral("IdRetrait"), QStringLiteral("Operateur"), QStringLiteral("Désignation"),
           QStringLiteral("DateRetrait"), QStringLiteral("Prix_unitaire"), QStringLiteral("Quantité"),
           QStringLiteral("Prix_total")},
         &KelvoDonnees::defectueux, {}},
        {S{QStringLiteral("T_OperationF"), QStringLiteral("T_OperationFournisseurs")},
         S{QStringLiteral("IdOperation"), QStringLiteral("DateOperation"), QStringLiteral("HeureOperation"),
           QStringLiteral("NomFournisseurs"), QStringLiteral("ModePaiement"), QStringLiteral("TotalPaiement")},
         &KelvoDonnees::commandesFournisseur, {}},
        {S{QStringLiteral("tblAchat")},
         S{QStringLiteral("IdCommande"), QStringLiteral("Désignation"), QStringLiteral("Prix_unitaire"),
           QStringLiteral("Quantité"), QStringLiteral("Prix_total")},
         &KelvoDonnees::achats, {}},
        {S{QStringLiteral("T_Correction")},
         S{QStringLiteral("IdCorrection"), QStringLiteral("DateCorrection"), QStringLiteral("HeureCorrection"),
           QStringLiteral("NatureCorrection"), QStringLiteral("Caissier"), QStringLiteral("Vendeur")},
         &KelvoDonnees::corrections, {}},
        {S{QStringLiteral("tblCorrection")},
         S{QStringLiteral("IdOperation"), QStringLiteral("Désignation"), QStringLiteral("QteAv")},
         &KelvoDonnees::correctionsDetail, {}},
        {S{QStringLiteral("T_Operation")},
         S{QStringLiteral("IdCaisse"), QStringLiteral("IdOperation"), QStringLiteral("DateOperation"),
           QStringLiteral("HeureOperation"), QStringLiteral("NomClient"), QStringLiteral("TotalPaiement"),
           QStringLiteral("MontantPaye"), QStringLiteral("ModePayement")},
         &KelvoDonnees::operations, {}},
        {S{QStringLiteral("tblVente")},
         S{QStringLiteral("IdOperation"), QStringLiteral("Date_vente"), QStringLiteral("Désignation"),
           QStringLiteral("Prix_unitaire"), QStringLiteral("Quantité"), QStringLiteral("Prix_total")},
         &KelvoDonnees::ventes, {}},
        {S{QStringLiteral("T_Arret")},
         S{QStringLiteral("Date_Arret"), QStringLiteral("Vendeur"), QStringLiteral("Administrateur"),
           QStringLiteral("Mt_Final"), QStringLiteral("Mt_Caisse"), QStringLiteral("Mt_Depenses"),
           QStringLiteral("Mt_AvoirsPayes")},
         &KelvoDonnees::arrets, {}},
        {S{QStringLiteral("T_CreditPayes")},
         S{QStringLiteral("IdPaiement"), QStringLiteral("DateOperation"), QStringLiteral("HeureOperation"),
           QStringLiteral("NomClient"), QStringLiteral("MontantPaye")},
         &KelvoDonnees::remboursementsClients, {}},
        {S{QStringLiteral("T_FCreditPayes")},
         S{QStringLiteral("IdPaiement"), QStringLiteral("DateOperation"), QStringLiteral("HeureOperation"),
           QStringLiteral("NomFournisseurs"), QStringLiteral("MontantPaye")},
         &KelvoDonnees::remboursementsFournisseurs, {}},
    };
    return definitions;
}

const QString fermeture = QStringLiteral("Corrigez le fichier source puis relancez l'analyse.");

void journaliser(const QString& texte)
{
    qDebug().noquote() << QStringLiteral("[Kelvo] analyser: ") + texte;
}

QString guillemets(const QString& nom)
{
    return QLatin1Char('"') + nom + QLatin1Char('"');
}

// A value that reads as a number above 0 (NULL, text and 0 do not).
bool positif(const ValeurAccess& valeur)
{
    // A NULL is left out like a 0. With the dot as decimal sign, "0.5" passes, while "0", "-3" and
    // "abc" do not.
    if (!valeur) return false;
    bool ok = false;
    const double nombre = valeur->trimmed().toDouble(&ok);
    return ok && nombre > 0;
}

// The columns of `definition` taken from `source`, in the definition's order and under its
// names, rows failing its filter left out. The source's values are moved, not copied.
TableAccess extraire(TableAccess&& source, const ListeKelvo& definition, const std::vector<qsizetype>& places)
{
    TableAccess table;
    table.nom = source.nom;
    table.colonnes = definition.colonnes;
    // `places` gives the position in the source of each wanted column. If the source has Id,
    // Reste, NomClient and the definition wants NomClient, Reste, then `places` is {2, 1}, and the
    // filter on Reste, second in the definition, reads position places[1] = 1. The value -1 means
    // that each row is kept.
    const qsizetype filtre = definition.colonnePositive.isEmpty()
                                 ? -1
                                 : places[static_cast<std::size_t>(definition.colonnes.indexOf(definition.colonnePositive))];
    table.lignes.reserve(source.lignes.size());
    for (LigneAccess& ligne : source.lignes) {
        // A row shorter than the header (never one the reader checked) reads as NULLs.
        auto prendre = [&ligne](qsizetype place) -> ValeurAccess {
            const auto i = static_cast<std::size_t>(place);
            return i < ligne.size() ? std::move(ligne[i]) : ValeurAccess();
        };
        // Tested before anything is taken from the row: prendre moves values out, so a filter run
        // later could find the number already gone.
        if (filtre >= 0 && !positif(static_cast<std::size_t>(filtre) < ligne.size()
                                        ? ligne[static_cast<std::size_t>(filtre)]
                                        : ValeurAccess()))
            continue;
        LigneAccess gardee;
        gardee.reserve(places.size());
        // Going through `places` puts the values in the definition's order: with {2, 1}, the
        // source's value 2 comes first, then its value 1. A column listed twice would already be
        // moved out the second time.
        for (const qsizetype place : places) gardee.push_back(prendre(place));
        table.lignes.push_back(std::move(gardee));
    }
    // The rows left here hold moved-out values and must not be read again.
    source.lignes.clear();
    return table;
}

int compte(const TableAccess& table)
{
    return static_cast<int>(table.lignes.size());
}

QString messageIncompatible(const QStringList& problemes)
{
    QStringList lignes;
    for (const QString& probleme : problemes) lignes << QStringLiteral("• ") + probleme;
    // The call to arg applies to the heading alone, before the problems are added, so a percent
    // sign in one of them is not taken for a placeholder.
    return QStringLiteral("Fichier incompatible — %1 problème(s) détecté(s) :\n").arg(problemes.size())
           + lignes.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + fermeture;
}

QString messageIntrouvable(const QString& chemin)
{
    return QStringLiteral("Fichier .accdb introuvable.\nVérifiez le chemin : ") + chemin;
}

// Chooses the advice by the error's nature, and for a failed tool by the English words mdbtools
// wrote, which must match exactly. What is not recognised falls through to the general text at the
// end, with the reader's own message.
QString messageLecteur(const ErreurLecteurAccess& erreur, const QString& chemin)
{
    switch (erreur.nature()) {
    case ErreurLecteurAccess::Nature::OutilsAbsents:
        return QStringLiteral("Outils de lecture Access (mdbtools) non installés.\nInstallez le paquet \"mdbtools\".");
    case ErreurLecteurAccess::Nature::EchecOutil:
        // The file went away after it was looked for (mdbtools then also says that it could
        // not open the database).
        if (erreur.message().contains(QLatin1String("File not found"))) return messageIntrouvable(chemin);
        // An encrypted file, or one that is not an Access database at all.
        if (erreur.message().contains(QLatin1String("Couldn't open database.")))
            return QStringLiteral("Erreur lecture :\n") + erreur.message()
                   + QStringLiteral("\nEnregistrez une copie sans mot de passe de cette base, puis analysez-la.");
        break;
    case ErreurLecteurAccess::Nature::Illisible:
        break;
    }
    return QStringLiteral("Erreur lecture :\n") + erreur.message();
}

} // namespace

// A null reader is replaced here, so lecteur_ is set in both cases and analyser uses it without a
// test.
KelvoImportService::KelvoImportService(DatabaseService& db, std::unique_ptr<LecteurAccess> lecteur)
    : db_(db), lecteur_(lecteur ? std::move(lecteur) : std::make_unique<LecteurMdbtools>())
{
}

KelvoImportService::~KelvoImportService() = default;

// Needs a non-null pointer. Counts first and hands the pointer over last; `d` stays valid after
// that because the record returned then owns the same object. Expenses are the one count that adds
// two lists: 30 from the till and 12 from the accounts give 42.
KelvoAnalyse KelvoImportService::analyseDe(std::shared_ptr<const KelvoDonnees> donnees)
{
    const KelvoDonnees& d = *donnees;
    KelvoAnalyse analyse;
    analyse.nbFamilles = static_cast<int>(d.familles.size());
    analyse.nbTarifs = compte(d.tarifs);
    analyse.nbClients = compte(d.clients);
    analyse.nbFournisseurs = compte(d.fournisseurs);
    analyse.nbCreditsClients = compte(d.creditsClients);
    analyse.nbCreditsFournisseurs = compte(d.creditsFournisseurs);
    analyse.nbAvoirs = compte(d.avoirs);
    analyse.nbDepenses = compte(d.depensesCaisse) + compte(d.depensesComptables);
    analyse.nbRetraitsDef = compte(d.retraitsDef);
    analyse.nbCommandesFournisseur = compte(d.commandesFournisseur);
    analyse.nbCorrections = compte(d.correctionsDetail);
    analyse.nbOperations = compte(d.operations);
    analyse.nbRemboursementsClients = compte(d.remboursementsClients);
    analyse.nbRemboursementsFournisseurs = compte(d.remboursementsFournisseurs);
    analyse.nbArrets = compte(d.arrets);
    analyse.donnees = std::move(donnees);
    return analyse;
}

KelvoAnalyseResultat KelvoImportService::analyser(const QString& chemin) const
{
    const QFileInfo fichier(chemin);
    // isFile is false for a missing path and for a directory alike, so both get the same message
    // and the reader is not called.
    if (chemin.isEmpty() || !fichier.isFile()) {
        journaliser(QStringLiteral("fichier introuvable : ") + chemin);
        return {std::nullopt, messageIntrouvable(chemin)};
    }

    try {
        // Lets tables be found in any case while keeping the stored spelling, which is the one
        // given to the reader for the export.
        QHash<QString, QString> tablesDuFichier; // lower-cased name → name as stored
        for (const QString& nom : lecteur_->tables(chemin)) {
            const QString cle = nom.toLower();
            // If two names differ only by case, the first one listed is kept.
            if (!tablesDuFichier.contains(cle)) tablesDuFichier.insert(cle, nom);
        }

        // Filled list by list and visible to nobody else until analyseDe receives it. On a problem
        // or an exception it is simply destroyed, so a partial read never leaves this method.
        auto donnees = std::make_shared<KelvoDonnees>();
        QStringList problemes;
        for (const ListeKelvo& definition : listes()) {
            QString demandee;
            QString stockee;
            for (const QString& candidat : definition.tables) {
                // A key that is absent gives an empty text, which is why emptiness stands for "not
                // found" here and after the loop.
                stockee = tablesDuFichier.value(candidat.toLower());
                if (!stockee.isEmpty()) {
                    demandee = candidat;
                    break;
                }
            }
            // The message names each candidate when there are several, since any one of them would
            // have been enough.
            if (stockee.isEmpty()) {
                problemes << (definition.tables.size() > 1
                                  ? QStringLiteral("Aucune des tables suivantes n'existe : ")
                                        + definition.tables.join(QStringLiteral(" / "))
                                  : QStringLiteral("Table %1 introuvable.").arg(guillemets(definition.tables.first())));
                continue;
            }

            // Exported even when an earlier table had a problem, because its columns must still be
            // checked for the list of problems to be complete.
            TableAccess table = lecteur_->exporter(chemin, stockee);
            std::vector<qsizetype> places;
            bool complete = true;
            for (const QString& colonne : definition.colonnes) {
                const qsizetype place = table.colonne(colonne);
                if (place < 0) {
                    // Names the table as the definition writes it, which may differ in case from
                    // the name in the file.
                    problemes << QStringLiteral("Table %1 : colonne %2 introuvable.")
                                     .arg(guillemets(demandee), guillemets(colonne));
                    complete = false;
                }
                // Pushed even when it is negative, to keep `places` aligned with the definition's
                // columns. Such a list stops at the test below, so neither extraire nor the
                // families' branch sees a negative place.
                places.push_back(place);
            }
            // Once a problem is known the data will not be used: the rest of the file is read
            // only for its columns.
            if (!complete || !problemes.isEmpty()) continue;

            if (definition.membre) {
                // The raw pointer is needed because shared_ptr has no operator for pointers to
                // members.
                donnees.get()->*definition.membre = extraire(std::move(table), definition, places);
            } else {
                // The families' definition has a single column, so its place is the first one, and
                // it is known to be valid once the test above has passed.
                const std::size_t place = static_cast<std::size_t>(places.front());
                donnees->familles.reserve(static_cast<qsizetype>(table.lignes.size()));
                // A row whose value is NULL or absent still adds an empty text, so the number of
                // families stays the number of rows in the table.
                for (LigneAccess& ligne : table.lignes)
                    donnees->familles << (place < ligne.size() ? std::move(ligne[place]).value_or(QString()) : QString());
            }
        }

        // One missing table or column is enough to refuse the whole file, even if lists read
        // before it were complete.
        if (!problemes.isEmpty()) {
            journaliser(QStringLiteral("fichier incompatible, %1 problème(s)").arg(problemes.size()));
            return {std::nullopt, messageIncompatible(problemes)};
        }

        return {analyseDe(std::move(donnees)), std::nullopt};
    } catch (const ErreurLecteurAccess& e) {
        // The log gets the reader's raw text, while the user gets the version worded by
        // messageLecteur.
        journaliser(e.message());
        return {std::nullopt, messageLecteur(e, chemin)};
    } catch (const std::bad_alloc&) {
        // This handler must stay above the one for std::exception, from which bad_alloc derives.
        // By the time it runs, the lists read so far have been freed, which leaves room to build
        // the message.
        journaliser(QStringLiteral("mémoire insuffisante"));
        return {std::nullopt, QStringLiteral("Erreur lecture :\nMémoire insuffisante pour lire ce fichier.")};
    } catch (const std::exception& e) {
        // Last resort for the other standard exceptions, so that they too come back as a message
        // instead of reaching the caller.
        journaliser(messageErreur(e));
        return {std::nullopt, QStringLiteral("Erreur lecture :\n") + messageErreur(e)};
    }
}
