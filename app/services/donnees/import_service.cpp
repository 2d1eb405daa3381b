#include "services/donnees/import_service.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/lecteur_csv.h"
#include "core/utils/texte_tableur.h"
#include "core/utils/lecteur_xlsx.h"
#include "core/utils/montant_formatter.h"
#include "models/bornes_champs.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/stock/ecriture_stock.h"
#include "services/base/jeton_operation.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace {

constexpr int droitImport = 1203;

const QString prefixeLecture = QStringLiteral("Impossible de lire le fichier : ");

QString messageNonAutorise() { return QStringLiteral("Import non autorisé pour cet utilisateur."); }

// The import right withdrawn from the acting account while the import ran: the import stops.
class ImportRefuse : public Erreur {
public:
    ImportRefuse() : Erreur(messageNonAutorise()) {}
};

// The import right on the acting account's row, read first in each row's own transaction.
void exigerDroitImport(ConnexionSql& c, const SessionAuth& session)
{
    if (!AidesDonnees::autoriseEnBase(c, session, droitImport)) throw ImportRefuse();
}

// An import refused before any row: its one error line, and the debug line.
ImportResult refus(const char* prefixe, const QString& ligne)
{
    qDebug().noquote() << QLatin1String(prefixe) + ligne;
    ImportResult r;
    r.erreurs.append(ligne);
    return r;
}

ImportResult echecLecture(const char* prefixe, const QString& erreur) { return refus(prefixe, prefixeLecture + erreur); }

// The rows of a read table: the first row's trimmed texts name the columns, each later row
// maps them to its values (empty past a short row's end, a long row's extra values dropped;
// a later column of the same name wins). A blank line of a text file, and a workbook's row
// whose cells are all blank, are skipped; a text line of separators alone is a row.
enum class Source { texte, classeur };
QList<ImportService::Ligne> lignesDe(const QList<QStringList>& tableau, Source source)
{
    QList<ImportService::Ligne> lignes;
    if (tableau.size() < 2) return lignes;
    QStringList entete;
    for (const QString& nom : tableau.first()) entete.append(nom.trimmed());
    lignes.reserve(tableau.size() - 1);
    for (qsizetype i = 1; i < tableau.size(); ++i) {
        const QStringList& valeurs = tableau.at(i);
        bool vide = source == Source::classeur || valeurs.size() <= 1;
        for (const QString& v : valeurs)
            if (!v.trimmed().isEmpty()) vide = false;
        if (vide) continue;
        ImportService::Ligne ligne;
        for (qsizetype j = 0; j < entete.size(); ++j) ligne.insert(entete.at(j), j < valeurs.size() ? valeurs.at(j) : QString());
        lignes.append(ligne);
    }
    return lignes;
}

// A number cell: empty is 0, "1 500" and "1500,50" read as typed amounts; anything else
// fails the row.
double nombre(const ImportService::Ligne& ligne, const QStringList& candidats)
{
    const QString texte = ImportService::_col(ligne, candidats);
    const MontantLu lu = lireMontant(texte);
    if (lu.estInvalide()) throw Erreur(QStringLiteral("nombre illisible « %1 »").arg(texte));
    return lu.valeur;
}

QString ligneErreur(int numero, const QString& message)
{
    return QStringLiteral("Ligne %1 : %2").arg(numero).arg(message);
}

enum class Issue { inseree, ignoree };

// The columns of a file that an import reads (`entetes`: the headers that may hold each one)
// and what their table's columns hold, the file's header as their label: a value the server
// refuses is told by the header the user sees.
struct ColonnesImport {
    QList<QStringList> entetes;
    ChampsFormulaire champs;
};

const QStringList entetesId{QStringLiteral("ID"), QStringLiteral("id")};

// A cell longer than ImportService::celluleMax (a whole text pasted into it) would pass what
// the server takes in one statement, and the server would cut the connection: the row is
// refused before anything is sent, naming its cell, and the next row is tried. Only the
// columns the import reads count: any other cell (a long "Remarque") is never sent.
std::optional<QString> celluleTropLongue(const ImportService::Ligne& ligne, const ColonnesImport& lues)
{
    constexpr qsizetype celluleMax = ImportService::celluleMax;
    QStringList colonnes;
    for (const QString& colonne : ligne.keys()) {
        const bool lue = std::any_of(lues.entetes.cbegin(), lues.entetes.cend(),
                                     [&](const QStringList& entetes) { return entetes.contains(colonne); });
        if (lue) colonnes.append(colonne);
    }
    colonnes.sort();
    for (const QString& colonne : colonnes) {
        const qsizetype taille = ligne.value(colonne).size();
        if (taille > celluleMax)
            return QStringLiteral("la cellule « %1 » est trop longue (%2 caractères, %3 au plus) : la ligne n'a pas "
                                  "été envoyée.")
                .arg(colonne, Formatters::entier(taille), Formatters::entier(celluleMax));
    }
    return std::nullopt;
}

// Runs `ecrire` on each row (its line number: rows kept + 2, the header being line 1) and
// counts. A row without name is skipped; a failed row gets its error line and the next is
// tried, except after an unknown outcome or a refused right, where the import stops.
ImportResult parcourir(const QList<ImportService::Ligne>& lignes, const ColonnesImport& lues,
                       const std::function<Issue(const ImportService::Ligne&, int numero)>& ecrire)
{
    ImportResult r;
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const int numero = int(i) + 2;
        if (ImportService::_col(lignes.at(i), {QStringLiteral("Nom"), QStringLiteral("nom")}).isEmpty()) {
            ++r.ignores;
            continue;
        }
        if (const std::optional<QString> tropLongue = celluleTropLongue(lignes.at(i), lues)) {
            r.erreurs.append(ligneErreur(numero, *tropLongue));
            continue;
        }
        try {
            if (ecrire(lignes.at(i), numero) == Issue::inseree) ++r.inseres;
            else ++r.ignores;
        } catch (const ImportRefuse& e) {
            qDebug().noquote() << QStringLiteral("[Import] ") + ligneErreur(numero, e.message());
            r.erreurs.append(ligneErreur(numero, e.message()));
            return r;
        } catch (const ErreurBd& e) {
            r.erreurs.append(ligneErreur(numero, BornesChamps::messageRefus(lues.champs, e).value_or(e.message())));
            if (e.issueInconnue()) {
                r.issueInconnue = true;
                return r;
            }
        } catch (const std::exception& e) {
            r.erreurs.append(ligneErreur(numero, messageErreur(e)));
        }
    }
    return r;
}

// The statement of one row, with the id when the row has one; `actif` is 1. Always a plain
// INSERT: a value the server would change to fit its column (too long, out of range, not a
// valid value) fails the row under the server's strict mode, never lands altered.
QString insertion(const QString& table, const QStringList& colonnes, bool avecId)
{
    QStringList noms, marques;
    if (avecId) {
        noms.append(QStringLiteral("id"));
        marques.append(QStringLiteral(":id"));
    }
    for (const QString& c : colonnes) {
        noms.append(c);
        marques.append(QLatin1Char(':') + c);
    }
    noms.append(QStringLiteral("actif"));
    marques.append(QStringLiteral("1"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, noms.join(QStringLiteral(", ")), marques.join(QStringLiteral(", ")));
}

// A row whose id the table already holds is skipped and leaves that row as it is. `table` is
// one of the import's fixed names.
bool idPris(ConnexionSql& c, const QString& table, int id)
{
    return !c.execute(QStringLiteral("SELECT 1 FROM %1 WHERE id = :id").arg(table), {{QStringLiteral("id"), id}})
                .rows.isEmpty();
}

const QString motifStockInitial = QStringLiteral("Stock initial");

} // namespace

QString ImportService::jetonLigne(const QString& jeton, int ligne)
{
    return QUuid::createUuidV5(QUuid::fromString(jeton), QString::number(ligne)).toString(QUuid::WithoutBraces);
}

QList<ImportService::Ligne> ImportService::_lireFichier(const QString& chemin)
{
    QFile fichier(chemin);
    if (!QFileInfo(chemin).isFile()) throw Erreur(QStringLiteral("fichier introuvable"));
    if (!fichier.open(QIODevice::ReadOnly)) throw Erreur(QStringLiteral("ouverture refusée"));
    const QByteArray octets = fichier.readAll();
    if (fichier.error() != QFileDevice::NoError) throw Erreur(QStringLiteral("lecture interrompue"));
    if (chemin.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return lignesDe(LecteurXlsx::lirePremiereFeuille(octets), Source::classeur);
    return lignesDe(LecteurCsv::lire(octets, QLatin1Char(';')), Source::texte);
}

QString ImportService::_col(const Ligne& ligne, const QStringList& candidats)
{
    for (const QString& nom : candidats) {
        const auto it = ligne.constFind(nom);
        if (it == ligne.cend()) continue;
        const QString valeur = it->trimmed();
        if (valeur.isEmpty()) continue;
        // The export writes a text that a spreadsheet would run as a formula behind a "'".
        return TexteTableur::retirerProtection(valeur);
    }
    return {};
}

QString ImportService::_colOr(const Ligne& ligne, const QStringList& candidats, const QString& defaut)
{
    const QString v = _col(ligne, candidats);
    return v.isEmpty() ? defaut : v;
}

int ImportService::_parseId(const Ligne& ligne)
{
    const QString texte = _col(ligne, entetesId);
    if (texte.isEmpty()) return 0;
    // Digits alone: a sign, a decimal point, a grouping space or a letter is no id, and
    // neither is 0 (the tables count from 1).
    const bool chiffres =
        std::all_of(texte.cbegin(), texte.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    bool ok = false;
    const qulonglong valeur = texte.toULongLong(&ok);
    if (!chiffres || (ok && valeur == 0))
        throw Erreur(QStringLiteral("Identifiant illisible « %1 » : un nombre entier à partir de 1 est attendu, ou "
                                    "une cellule vide pour un nouvel enregistrement. Rien n'a été enregistré.")
                         .arg(texte));
    // Past what the id columns hold (INT), or past any number at all.
    if (!ok || valeur > qulonglong(std::numeric_limits<int>::max()))
        throw Erreur(QStringLiteral("Identifiant trop grand « %1 » : la base de données ne peut pas l'enregistrer. "
                                    "Rien n'a été enregistré.")
                         .arg(texte));
    return int(valeur);
}

namespace {

// A text column of clients or suppliers: the headers of the file that may hold it, and its
// value when none does.
struct ColonneTexte {
    QString nom;
    QStringList entetes;
    QString defaut = {};
};

// The texts the imports write, labelled by the file's headers; lengths as in
// sql/migrations/migration_v1.sql.
constexpr std::array champsClients{
    ChampColonne{"nom", "Nom", 150},          ChampColonne{"prenom", "Prénom", 100},
    ChampColonne{"telephone", "Téléphone", 30}, ChampColonne{"adresse", "Adresse", 255},
    ChampColonne{"type_client", "Type", 50},
};
constexpr std::array champsFournisseurs{
    ChampColonne{"nom", "Nom", 150},         ChampColonne{"contact", "Contact", 150},
    ChampColonne{"telephone", "Téléphone", 30}, ChampColonne{"email", "Email", 150},
    ChampColonne{"adresse", "Adresse", 255}, BornesChamps::texteLibre("notes", "Notes"),
};
constexpr double montantMax = BornesChamps::montantMax;
constexpr double quantiteMax = BornesChamps::quantiteMax;
constexpr std::array champsProduits{
    ChampColonne{"nom", "Nom", 150},
    ChampColonne{"reference", "Référence", 100},
    ChampColonne{"categorie", "Catégorie", 100},
    ChampColonne{"unite", "Unité", 100},
    ChampColonne{"prix_achat", "Prix achat", 0, -montantMax, montantMax},
    ChampColonne{"stock_minimum", "Stock minimum", 0, -quantiteMax, quantiteMax},
    ChampColonne{"pv_standard", "PV standard", 0, -montantMax, montantMax},
    ChampColonne{"pv_special2", "PV spécial 2", 0, -montantMax, montantMax},
    ChampColonne{"pv_special3", "PV spécial 3", 0, -montantMax, montantMax},
    ChampColonne{"stock_actuel", "Stock actuel", 0, -quantiteMax, quantiteMax},
};

// Clients and suppliers: each named row in a short transaction of its own, its texts as the
// file gives them, its id kept when the table does not hold it yet (skipped otherwise).
ImportResult importerTextes(DatabaseService& db, const SessionAuth& session, const QString& chemin, const char* prefixe,
                            const QString& table, const QList<ColonneTexte>& colonnes, ChampsFormulaire champs)
{
    if (!AidesDonnees::autorise(session, droitImport)) return refus(prefixe, messageNonAutorise());
    QList<ImportService::Ligne> lignes;
    try {
        lignes = ImportService::_lireFichier(chemin);
    } catch (const std::exception& e) {
        return echecLecture(prefixe, messageErreur(e));
    }
    QStringList noms;
    ColonnesImport lues{{entetesId}, champs};
    for (const ColonneTexte& colonne : colonnes) {
        noms.append(colonne.nom);
        lues.entetes.append(colonne.entetes);
    }
    return parcourir(lignes, lues, [&](const ImportService::Ligne& l, int) {
        const int id = ImportService::_parseId(l);
        ParametresSql p;
        for (const ColonneTexte& colonne : colonnes) {
            QString v = ImportService::_col(l, colonne.entetes);
            if (v.isEmpty() && !colonne.defaut.isEmpty()) v = colonne.defaut;
            p.insert(colonne.nom, AidesDonnees::texte(v));
        }
        if (id) p.insert(QStringLiteral("id"), id);
        return db.transaction([&](ConnexionSql& c) {
            exigerDroitImport(c, session);
            if (id && idPris(c, table, id)) return Issue::ignoree;
            c.execute(insertion(table, noms, id != 0), p);
            return Issue::inseree;
        });
    });
}

} // namespace

ImportResult ImportService::importerClients(const SessionAuth& session, const QString& chemin) const
{
    return importerTextes(db_, session, chemin, "[Import] Clients: ", QStringLiteral("clients"),
                          {{QStringLiteral("nom"), {QStringLiteral("Nom"), QStringLiteral("nom")}},
                           {QStringLiteral("prenom"), {QStringLiteral("Prénom"), QStringLiteral("prenom")}},
                           {QStringLiteral("telephone"), {QStringLiteral("Téléphone"), QStringLiteral("telephone")}},
                           {QStringLiteral("adresse"), {QStringLiteral("Adresse"), QStringLiteral("adresse")}},
                           {QStringLiteral("type_client"), {QStringLiteral("Type"), QStringLiteral("type_client")},
                            QStringLiteral("normal")}},
                          champsClients);
}

ImportResult ImportService::importerFournisseurs(const SessionAuth& session, const QString& chemin) const
{
    return importerTextes(db_, session, chemin, "[Import] Fournisseurs: ", QStringLiteral("fournisseurs"),
                          {{QStringLiteral("nom"), {QStringLiteral("Nom"), QStringLiteral("nom")}},
                           {QStringLiteral("contact"), {QStringLiteral("Contact"), QStringLiteral("contact")}},
                           {QStringLiteral("telephone"), {QStringLiteral("Téléphone"), QStringLiteral("telephone")}},
                           {QStringLiteral("email"), {QStringLiteral("Email"), QStringLiteral("email")}},
                           {QStringLiteral("adresse"), {QStringLiteral("Adresse"), QStringLiteral("adresse")}},
                           {QStringLiteral("notes"), {QStringLiteral("Notes"), QStringLiteral("notes")}}},
                          champsFournisseurs);
}

ImportResult ImportService::importerProduits(const SessionAuth& session, const QString& chemin,
                                             const QString& jeton) const
{
    const char* prefixe = "[Import] Produits: ";
    if (!AidesDonnees::autorise(session, droitImport)) return refus(prefixe, messageNonAutorise());
    if (!JetonOperation::valide(jeton)) return refus(prefixe, QStringLiteral("Jeton d'import invalide."));
    QList<Ligne> lignes;
    try {
        lignes = _lireFichier(chemin);
    } catch (const std::exception& e) {
        return echecLecture(prefixe, messageErreur(e));
    }
    const QStringList colonnes{QStringLiteral("nom"),         QStringLiteral("reference"),   QStringLiteral("categorie"),
                               QStringLiteral("unite"),       QStringLiteral("prix_achat"),  QStringLiteral("stock_minimum"),
                               QStringLiteral("pv_standard"), QStringLiteral("pv_special2"), QStringLiteral("pv_special3"),
                               QStringLiteral("stock_actuel")};
    // The headers that may hold each column, in `colonnes`' order: four texts, five numbers,
    // then the opening stock.
    constexpr qsizetype textes = 4;
    constexpr qsizetype stockActuel = 9;
    const QList<QStringList> entetes{
        {QStringLiteral("Nom"), QStringLiteral("nom")},
        {QStringLiteral("Référence"), QStringLiteral("reference")},
        {QStringLiteral("Catégorie"), QStringLiteral("categorie")},
        {QStringLiteral("Unité"), QStringLiteral("unite")},
        {QStringLiteral("Prix achat"), QStringLiteral("prix_achat")},
        {QStringLiteral("Stock minimum"), QStringLiteral("stock_minimum")},
        {QStringLiteral("PV standard"), QStringLiteral("pv_standard")},
        {QStringLiteral("PV spécial 2"), QStringLiteral("pv_special2")},
        {QStringLiteral("PV spécial 3"), QStringLiteral("pv_special3")},
        {QStringLiteral("Stock actuel"), QStringLiteral("stock_actuel")},
    };
    const ColonnesImport lues{QList<QStringList>{entetesId} + entetes, champsProduits};
    return parcourir(lignes, lues, [&](const Ligne& l, int numero) {
        const int id = _parseId(l);
        // Every number first: a row with an unreadable one writes nothing.
        const double stock = EcritureStock::quantiteStockee(nombre(l, entetes.at(stockActuel)));
        ParametresSql p;
        for (qsizetype c = 0; c < textes; ++c) p.insert(colonnes.at(c), AidesDonnees::texte(_col(l, entetes.at(c))));
        for (qsizetype c = textes; c < stockActuel; ++c) p.insert(colonnes.at(c), nombre(l, entetes.at(c)));
        // The opening stock goes into the new row; its journal row follows (below).
        p.insert(QStringLiteral("stock_actuel"), stock);
        if (id) p.insert(QStringLiteral("id"), id);
        const QString sql = insertion(QStringLiteral("tarifs"), colonnes, id != 0);
        const QString jetonDeLigne = jetonLigne(jeton, numero);
        return db_.transaction([&](ConnexionSql& c) {
            // A row with an id is its own guard (an id already there: skipped); one without
            // needs its token.
            if (!id && JetonOperation::reserver(c, jetonDeLigne, JetonOperation::importProduit)) return Issue::ignoree;
            exigerDroitImport(c, session);
            if (id && idPris(c, QStringLiteral("tarifs"), id)) return Issue::ignoree;
            const ResultatSql r = c.execute(sql, p);
            const int produit = id ? id : int(r.lastInsertID);
            if (stock != 0) {
                EcritureStock::ChangementStock ch;
                ch.boissonId = produit;
                ch.colonne = EcritureStock::ColonneStock::boutique;
                ch.variation = stock;
                ch.type = QStringLiteral("correction_manuelle");
                ch.motif = motifStockInitial;
                ch.origine = QStringLiteral("boutique");
                ch.createdBy = session.userId;
                EcritureStock::journaliserStockInitial(c, {ch});
            }
            if (!id) JetonOperation::enregistrer(c, jetonDeLigne, produit);
            return Issue::inseree;
        });
    });
}
