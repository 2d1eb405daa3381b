/*
 * Turns an Access file into checked, in-memory tables ready for the import. analyser walks a fixed
 * table of lists: for each it finds the table whatever its case, exports it through the reader,
 * locates the needed columns, checks value lengths and moves what is kept into a KelvoDonnees.
 * Problems gather across the lists, and a single one means that no data come back. On success
 * analyseDe joins the shared data to their row counts, and importer later takes that KelvoAnalyse.
 * When the reader fails or lists no table, the file's header and size help choose the user's
 * message.
 */
#include "services/donnees/kelvo_import_service.h"

#include "core/utils/formatters.h"
#include "services/base/aides_donnees.h"
#include "services/donnees/import_service.h"
#include "services/donnees/lecteur_mdbtools.h"

#include <QFile>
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
    // Candidates are tried in order and compared without case. With several, a missing table is
    // reported by naming them all; with one, by that name alone.
    QStringList tables;
    // This order becomes the column order of the extracted table, and the list of places built by
    // analyser runs parallel to it.
    QStringList colonnes;
    // Pointer to the KelvoDonnees table to fill. When null, analyser copies the first column into
    // familles instead.
    TableAccess KelvoDonnees::*membre; // none for the families, kept as plain texts
    // Empty for no filter. Otherwise it must be spelled exactly as in colonnes, because extraire
    // uses its index there to find the place in the source row.
    QString colonnePositive;
};

// The twenty lists, in the order in which they are checked and read.
const std::vector<ListeKelvo>& listes()
{
    // Built once, at the first call, then shared. The order of the entries is also the order in
    // which problems appear in the user's message.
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

const QString etapeAnalyse = QStringLiteral("analyser"); // in the debug lines

// Quotes a table or column name for the messages.
QString guillemets(const QString& nom)
{
    return QLatin1Char('"') + nom + QLatin1Char('"');
}

// A value that reads as a number above 0 (NULL, text and 0 do not).
bool positif(const ValeurAccess& valeur)
{
    // NULL must be ruled out before the value is read. "12.50" passes; "0" and "-3" are numbers
    // but not above 0; an empty text fails to convert, so ok stays false.
    if (!valeur) return false;
    bool ok = false;
    const double nombre = valeur->trimmed().toDouble(&ok);
    return ok && nombre > 0;
}

// The columns of `definition` taken from `source`, in the definition's order and under its
// names, rows failing its filter left out. The source's values are moved, not copied.
TableAccess extraire(TableAccess&& source, const ListeKelvo& definition, const std::vector<qsizetype>& places)
{
    // places[i] is where definition.colonnes[i] sits in a source row, and each must be 0 or more:
    // analyser calls this only once every column has been found.
    TableAccess table;
    table.nom = source.nom;
    table.colonnes = definition.colonnes;
    // Position of the filter column in the source row, or -1 for none. For T_OperationCredit,
    // "Reste" is index 1 of the definition; if the file holds it in its eighth column, places[1]
    // is 7 and the filter reads cell 7.
    const qsizetype filtre = definition.colonnePositive.isEmpty()
                                 ? -1
                                 : places[static_cast<std::size_t>(definition.colonnes.indexOf(definition.colonnePositive))];
    // Room for every source row: an upper bound, since the filter may drop some.
    table.lignes.reserve(source.lignes.size());
    for (LigneAccess& ligne : source.lignes) {
        // A row shorter than the header (never one the reader checked) reads as NULLs.
        auto prendre = [&ligne](qsizetype place) -> ValeurAccess {
            // Takes the value out of the row, so each place can be taken once: a second take would
            // find a moved-from text.
            const auto i = static_cast<std::size_t>(place);
            return i < ligne.size() ? std::move(ligne[i]) : ValeurAccess();
        };
        // Tested before any cell is taken, while the value is still in the row. A row too short to
        // hold the filter column counts as NULL and is dropped.
        if (filtre >= 0 && !positif(static_cast<std::size_t>(filtre) < ligne.size()
                                        ? ligne[static_cast<std::size_t>(filtre)]
                                        : ValeurAccess()))
            continue;
        LigneAccess gardee;
        gardee.reserve(places.size());
        // Following places rather than the source row gives the definition's order, and leaves out
        // the columns that the import does not read.
        for (const qsizetype place : places) gardee.push_back(prendre(place));
        table.lignes.push_back(std::move(gardee));
    }
    // The caller's table outlives this call; clearing it here releases the emptied rows at once.
    source.lignes.clear();
    return table;
}

// The first value of the needed columns too long for any column the import writes (the server
// would cut the connection on its statement), as a problem of the file: found at the analysis,
// before anything is sent.
std::optional<QString> valeurTropLongue(const TableAccess& table, const QString& nom, const ListeKelvo& definition,
                                        const std::vector<qsizetype>& places)
{
    // Must run on the source table, before extraire moves its values and drops rows: the row
    // number then counts the file's rows. Rows that the filter would drop are checked too, and the
    // search stops at the first value found.
    for (std::size_t i = 0; i < table.lignes.size(); ++i) {
        const LigneAccess& ligne = table.lignes[i];
        for (std::size_t c = 0; c < places.size(); ++c) {
            const auto place = static_cast<std::size_t>(places[c]);
            // A value of exactly celluleMax characters is accepted. Missing cells and NULLs have
            // no length to check.
            if (place >= ligne.size() || !ligne[place] || ligne[place]->size() <= ImportService::celluleMax) continue;
            // Rows are numbered from 1 for the user: index 0 reads as "ligne 1". The same c
            // indexes places and definition.colonnes, which is how the column gets its name.
            return QStringLiteral("Table %1, ligne %2 : la valeur de %3 est trop longue (%4 caractères, %5 au plus).")
                .arg(guillemets(nom))
                .arg(i + 1)
                .arg(guillemets(definition.colonnes.at(qsizetype(c))), Formatters::entier(ligne[place]->size()),
                     Formatters::entier(ImportService::celluleMax));
        }
    }
    return std::nullopt;
}

int compte(const TableAccess& table)
{
    // The analysis keeps its counts as int, hence the narrowing from the container's size type.
    return static_cast<int>(table.lignes.size());
}

QString messageIncompatible(const QStringList& problemes)
{
    // One bullet per problem under a heading that counts them, then the closing advice after a
    // blank line.
    QStringList lignes;
    for (const QString& probleme : problemes) lignes << QStringLiteral("• ") + probleme;
    return QStringLiteral("Fichier incompatible — %1 problème(s) détecté(s) :\n").arg(problemes.size())
           + lignes.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + fermeture;
}

QString messageIntrouvable(const QString& chemin)
{
    return QStringLiteral("Fichier .accdb introuvable.\nVérifiez le chemin : ") + chemin;
}

// What the file itself shows, looked at once the reading tools could not read it: an Access
// database begins with its format's name at byte 4 and is made of whole pages (2 KB for the
// oldest format, flagged 0 at byte 20; 4 KB since), the first two at least.
enum class EtatFichier { illisible, vide, autreFormat, incomplet, enTeteAccess };

// The order of the tests matters: each state is returned only once the earlier ones are excluded,
// so an empty file is reported as empty and not as another format.
EtatFichier examinerFichier(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) return EtatFichier::illisible;
    const qint64 taille = fichier.size();
    if (taille == 0) return EtatFichier::vide;
    // The first 32 bytes cover both the format's name and the flag at byte 20. A shorter file
    // gives a shorter array.
    const QByteArray tete = fichier.read(32);
    // Both accepted names are 15 characters long. A file too short to hold one gives a truncated
    // text, which matches neither.
    const QByteArray format = tete.mid(4, 15);
    if (format != "Standard Jet DB" && format != "Standard ACE DB") return EtatFichier::autreFormat;
    // A header that stops before byte 20 falls to 4096, and such a tiny file then fails the size
    // test below.
    const qint64 page = tete.size() > 20 && tete.at(20) == 0 ? 2048 : 4096;
    // With 4096-byte pages, 8192 bytes pass; 10000 bytes exceed two pages but leave a remainder of
    // 1808, so the file is taken as cut short.
    if (taille < 2 * page || taille % page != 0) return EtatFichier::incomplet;
    // Says only that the header and the size fit. The pages themselves are not read, so the file
    // may still be encrypted or damaged.
    return EtatFichier::enTeteAccess;
}

// The user's text for a file that is not a readable Access database; none when the file looks
// like one.
std::optional<QString> messageFichier(EtatFichier etat)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when EtatFichier gains a value.
    switch (etat) {
    case EtatFichier::illisible:
        return QStringLiteral("Erreur lecture :\nLe fichier ne peut pas être ouvert. Vérifiez qu'il est accessible "
                              "en lecture sur ce poste.");
    case EtatFichier::vide:
        return QStringLiteral("Erreur lecture :\nLe fichier est vide (0 octet) : ce n'est pas une base KELVO SHOP.\n"
                              "Choisissez le fichier .accdb de KELVO SHOP.");
    case EtatFichier::autreFormat:
        return QStringLiteral("Erreur lecture :\nCe fichier n'est pas une base Access (.accdb ou .mdb).\n"
                              "Choisissez le fichier .accdb de KELVO SHOP.");
    case EtatFichier::incomplet:
        return QStringLiteral("Erreur lecture :\nLe fichier est incomplet ou endommagé (une copie interrompue ?).\n"
                              "Copiez-le à nouveau depuis le poste KELVO SHOP, puis analysez-le.");
    case EtatFichier::enTeteAccess: break;
    }
    // No text means that the file does not explain the failure: the caller must look for another
    // cause.
    return std::nullopt;
}

// The tools' own words go to the log only: the user reads what the file shows, or the cause.
QString messageLecteur(const ErreurLecteurAccess& erreur, const QString& chemin)
{
    // Each nature of error goes from the most certain explanation to the vaguest. A case that
    // finds none leaves the switch and shows the reader's own message.
    switch (erreur.nature()) {
    case ErreurLecteurAccess::Nature::OutilsAbsents:
        return QStringLiteral("Outils de lecture Access (mdbtools) non installés.\nInstallez le paquet \"mdbtools\".");
    case ErreurLecteurAccess::Nature::EchecOutil:
        // The file went away after it was looked for.
        if (!QFileInfo(chemin).isFile()) return messageIntrouvable(chemin);
        // The file's state comes before the tool's text: an empty or foreign file may also fail to
        // open, and must not be reported as password-protected.
        if (const std::optional<QString> message = messageFichier(examinerFichier(chemin))) return *message;
        // An Access database that the tools cannot open: an encrypted one.
        if (erreur.message().contains(QLatin1String("Couldn't open database.")))
            return QStringLiteral("Erreur lecture :\nLa base n'a pas pu être ouverte : elle est protégée par un mot de "
                                  "passe.\nEnregistrez une copie sans mot de passe de cette base, puis analysez-la.");
        // Reached when the header and size look right and the tool did not say that it could not
        // open the database: the contents are then blamed.
        return QStringLiteral("Erreur lecture :\nLe fichier est endommagé : sa lecture a échoué.\n"
                              "Copiez-le à nouveau depuis le poste KELVO SHOP, puis analysez-le.");
    case ErreurLecteurAccess::Nature::Illisible:
        // The reader's bounds and checks, in its own French words, unless the file explains it.
        if (const std::optional<QString> message = messageFichier(examinerFichier(chemin))) return *message;
        // The file looks like an Access database, so the reader's message is the best explanation
        // left.
        break;
    }
    return QStringLiteral("Erreur lecture :\n") + erreur.message();
}

} // namespace

// A null reader selects the mdbtools one, so lecteur_ is set in both cases and analyser uses it
// without a test.
KelvoImportService::KelvoImportService(DatabaseService& db, std::unique_ptr<LecteurAccess> lecteur)
    : db_(db), lecteur_(lecteur ? std::move(lecteur) : std::make_unique<LecteurMdbtools>())
{
}

// Ends no import by itself: a connection still waiting for finaliserGarder or finaliserSupprimer
// is simply destroyed with the service.
KelvoImportService::~KelvoImportService() = default;

// The pointer must not be null: it is dereferenced at once. The counts are those of the extracted
// tables, so credits and avoirs rejected by the filter are not in them.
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
    // The two expense tables are shown as one figure: 12 rows in one and 5 in the other give 17.
    analyse.nbDepenses = compte(d.depensesCaisse) + compte(d.depensesComptables);
    analyse.nbRetraitsDef = compte(d.retraitsDef);
    analyse.nbCommandesFournisseur = compte(d.commandesFournisseur);
    // Counts the detail rows of tblCorrection, not the T_Correction operations that they belong
    // to.
    analyse.nbCorrections = compte(d.correctionsDetail);
    analyse.nbOperations = compte(d.operations);
    analyse.nbRemboursementsClients = compte(d.remboursementsClients);
    analyse.nbRemboursementsFournisseurs = compte(d.remboursementsFournisseurs);
    analyse.nbArrets = compte(d.arrets);
    // Moving the pointer leaves d valid, since the object itself does not move. The analysis now
    // shares ownership, which keeps the rows alive until importer reads them.
    analyse.donnees = std::move(donnees);
    return analyse;
}

// Returns either an analysis or a message for the user, never both. Failures derived from
// std::exception during the reading are turned into messages below, so the caller tests the result
// instead of catching them.
KelvoAnalyseResultat KelvoImportService::analyser(const QString& chemin) const
{
    const QFileInfo fichier(chemin);
    // Checked before any tool is started, so that a wrong path gets its own message. A directory
    // is refused too.
    if (chemin.isEmpty() || !fichier.isFile()) {
        AidesDonnees::journaliserEtape("Kelvo", etapeAnalyse, QStringLiteral("fichier introuvable : ") + chemin);
        return {std::nullopt, messageIntrouvable(chemin)};
    }

    try {
        QHash<QString, QString> tablesDuFichier; // lower-cased name → name as stored
        const QStringList tables = lecteur_->tables(chemin);
        // No table at all: a file that is no database says what it is rather than every table missing.
        if (tables.isEmpty())
            if (const std::optional<QString> message = messageFichier(examinerFichier(chemin))) {
                AidesDonnees::journaliserEtape("Kelvo", etapeAnalyse, QStringLiteral("aucune table : ") + *message);
                return {std::nullopt, *message};
            }
        for (const QString& nom : tables) {
            const QString cle = nom.toLower();
            // If two stored names differ only by case, the first one listed is kept.
            if (!tablesDuFichier.contains(cle)) tablesDuFichier.insert(cle, nom);
        }

        // Filled list by list. If a problem turns up, this object is dropped with whatever it
        // already holds.
        auto donnees = std::make_shared<KelvoDonnees>();
        QStringList problemes;
        for (const ListeKelvo& definition : listes()) {
            // demandee is the definition's spelling, used in messages; stockee is the file's,
            // which the export needs. A file holding "t_tarif" is exported under that name, while
            // its problems mention "T_tarif".
            QString demandee;
            QString stockee;
            for (const QString& candidat : definition.tables) {
                // An absent key gives an empty string, which serves as the "not found" mark here
                // and after the loop.
                stockee = tablesDuFichier.value(candidat.toLower());
                if (!stockee.isEmpty()) {
                    demandee = candidat;
                    break;
                }
            }
            if (stockee.isEmpty()) {
                problemes << (definition.tables.size() > 1
                                  ? QStringLiteral("Aucune des tables suivantes n'existe : ")
                                        + definition.tables.join(QStringLiteral(" / "))
                                  : QStringLiteral("Table %1 introuvable.").arg(guillemets(definition.tables.first())));
                // Goes on with the next list, so that the user gets the problems of the whole file
                // in one message.
                continue;
            }

            TableAccess table = lecteur_->exporter(chemin, stockee);
            std::vector<qsizetype> places;
            bool complete = true;
            for (const QString& colonne : definition.colonnes) {
                const qsizetype place = table.colonne(colonne);
                if (place < 0) {
                    problemes << QStringLiteral("Table %1 : colonne %2 introuvable.")
                                     .arg(guillemets(demandee), guillemets(colonne));
                    complete = false;
                }
                // A missing column adds its -1 as well, which keeps places parallel to the
                // definition. That value is never used as an index: an incomplete table is skipped
                // just below.
                places.push_back(place);
            }
            // Once a problem is known the data will not be used: the rest of the file is read
            // only for its columns.
            if (!complete || !problemes.isEmpty()) continue;
            // Must come before the extraction, which empties the table. At most one such problem
            // is reported per list, and it also stops the loading of the lists that follow.
            if (const std::optional<QString> tropLongue = valeurTropLongue(table, demandee, definition, places)) {
                problemes << *tropLongue;
                continue;
            }

            if (definition.membre) {
                // The pointer to member picks the destination, so one line serves every list that
                // has a table of its own.
                donnees.get()->*definition.membre = extraire(std::move(table), definition, places);
            } else {
                // The families' definition asks for a single column, so its place is the first. A
                // NULL or missing cell is kept as an empty text: nothing is filtered out here.
                const std::size_t place = static_cast<std::size_t>(places.front());
                donnees->familles.reserve(static_cast<qsizetype>(table.lignes.size()));
                for (LigneAccess& ligne : table.lignes)
                    donnees->familles << (place < ligne.size() ? std::move(ligne[place]).value_or(QString()) : QString());
            }
        }

        // Decided only after the last list, once the problems are complete.
        if (!problemes.isEmpty()) {
            AidesDonnees::journaliserEtape("Kelvo", etapeAnalyse,
                                           QStringLiteral("fichier incompatible, %1 problème(s)").arg(problemes.size()));
            return {std::nullopt, messageIncompatible(problemes)};
        }

        return {analyseDe(std::move(donnees)), std::nullopt};
    } catch (const ErreurLecteurAccess& e) {
        // The log receives the reader's raw message, while the user gets the text that
        // messageLecteur chooses.
        AidesDonnees::journaliserEtape("Kelvo", etapeAnalyse, e.message());
        return {std::nullopt, messageLecteur(e, chemin)};
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, from which bad_alloc derives; the general handler would
        // otherwise take it and lose this clearer text.
        AidesDonnees::journaliserEtape("Kelvo", etapeAnalyse, QStringLiteral("mémoire insuffisante"));
        return {std::nullopt, QStringLiteral("Erreur lecture :\nMémoire insuffisante pour lire ce fichier.")};
    } catch (const std::exception& e) {
        AidesDonnees::journaliserEtape("Kelvo", etapeAnalyse, messageErreur(e));
        return {std::nullopt, QStringLiteral("Erreur lecture :\n") + messageErreur(e)};
    }
}
