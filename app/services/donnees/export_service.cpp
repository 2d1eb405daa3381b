/*
 * Writes the shop's clients, suppliers, stock, sales and till closings to semicolon-separated CSV
 * files. Each public export hands exporter a function that runs one SELECT, names the file and
 * fills a table of text rows, header first. exporter checks the right, runs that function in a
 * transaction and passes the rows to ecrire, which quotes and saves them. Cells go through the
 * small converters for text, numbers, dates and flags, so a NULL gets a defined output in each.
 * The result is the file's path, or nothing after a refusal or failure, whose reason goes to the
 * journal.
 */
#include "services/donnees/export_service.h"

#include "core/sql/resultat_sql.h"
#include "core/utils/erreur.h"
#include "core/utils/fichiers_prives.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "core/utils/texte_tableur.h"
#include "services/base/aides_donnees.h"
#include "services/base/database_service.h"

#include <QDir>
#include <QSaveFile>

#include <cmath>

namespace {

// The same right is tested twice by exporter, against the session and then against the account's
// row in the database.
constexpr int droitExport = 1202;

// Hours and minutes have no colon between them because Windows does not allow one in a file name.
const QString formatStamp = QStringLiteral("yyyy-MM-dd_HHmm");
// Used for the SQL date bounds as well as for the file names of the sales export.
const QString formatIso = QStringLiteral("yyyy-MM-dd");

using Colonne = std::optional<QString>;

// Quotes a field only when it holds a separator, a quote or a line feed; other values are returned
// as they are. For example, a"b;c becomes "a""b;c", which a CSV reader turns back into the
// original.
QString quoter(const QString& valeur)
{
    if (!valeur.contains(QLatin1Char(';')) && !valeur.contains(QLatin1Char('"')) && !valeur.contains(QLatin1Char('\n')))
        return valeur;
    QString echappe = valeur;
    // Inner quotes are doubled before the outer pair is added; the other way round, the enclosing
    // quotes would be doubled too.
    echappe.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + echappe + QLatin1Char('"');
}

} // namespace

ExportService::ExportService(DatabaseService& db) : db_(db) {}

// Trims before calling proteger, so that leading spaces do not hide the first real character from
// it. NULL gives an empty cell. Free text from the database should enter a report through here.
QString ExportService::texte(const Colonne& valeur)
{
    return valeur ? TexteTableur::proteger(valeur->trimmed()) : QString();
}

// Whole values lose their decimals and others get exactly two: "12.00" gives 12, "12.5" gives
// 12.50. NULL, text that is not a number, infinities and NaN all give an empty cell instead of a
// misleading 0. The decimal sign is a dot whatever the system's language.
QString ExportService::nombre(const Colonne& valeur)
{
    if (!valeur) return {};
    bool ok = false;
    const double n = valeur->toDouble(&ok);
    if (!ok || !std::isfinite(n)) return {};
    if (std::floor(n) == n) {
        if (n == 0) return QStringLiteral("0"); // -0 included
        return QString::number(n, 'f', 0);
    }
    return QString::number(n, 'f', 2);
}

// Reads the first ten characters as the day, then decides on the length. "2024-03-05" is shown as
// a date; "2024-03-05 14:30:00" has its separator at index 10 and its time from index 11, and is
// shown with the time. A valid day followed by something unreadable is returned whole, so no
// stored information is dropped.
QString ExportService::date(const Colonne& valeur)
{
    if (!valeur || valeur->isEmpty()) return {};
    const QString& t = *valeur;
    const QDate jour = QDate::fromString(t.left(10), Qt::ISODate);
    if (jour.isValid()) {
        if (t.size() == 10) return Formatters::date(jour);
        // The length test comes first: it guarantees that index 10 exists and that at least one
        // character of time follows.
        if (t.size() > 11 && (t.at(10) == QLatin1Char(' ') || t.at(10) == QLatin1Char('T'))) {
            const QTime heure = QTime::fromString(t.mid(11), Qt::ISODate);
            // UTC has no daylight-saving gaps, so each stored clock time is a valid one when the
            // date-time is built.
            if (heure.isValid()) return Formatters::dateHeure(QDateTime(jour, heure, Qt::UTC));
        }
    }
    return t; // not a date: as stored
}

// Only the exact text "1" counts as yes; NULL, "0" and other values give "Non".
QString ExportService::drapeau(const Colonne& valeur)
{
    return valeur && *valeur == QLatin1String("1") ? QStringLiteral("Oui") : QStringLiteral("Non");
}

// Ends with a line feed, so lines can be appended one after another. Quoting is done here and
// nowhere else: a cell quoted earlier would have its quotes doubled.
QString ExportService::ligneCsv(const QStringList& valeurs)
{
    QStringList quotees;
    quotees.reserve(valeurs.size());
    for (const QString& v : valeurs) quotees.append(quoter(v));
    return quotees.join(QLatin1Char(';')) + QLatin1Char('\n');
}

std::optional<QString> ExportService::exporter(
    const SessionAuth& session, const QString& prefixe,
    const std::function<void(ConnexionSql&, QString&, Rapport&)>& lire)
{
    const QString refus = QStringLiteral("accès refusé (droit %1)").arg(droitExport);
    // The session is checked first, which turns away an account without the right before the
    // database is touched.
    if (!AidesDonnees::autorise(session, droitExport)) {
        AidesDonnees::journaliserEtape("Export", prefixe, refus);
        return std::nullopt;
    }
    // Filled inside the transaction but used after it, so that the file is written once the
    // transaction is over and a slow disk does not prolong it.
    QString base;
    Rapport rapport;
    try {
        // One transaction: the acting account's row first (an account switched off, deleted or
        // stripped of the right since its login gets no file), then the report's reads.
        const bool permis = db_.transaction([&](ConnexionSql& c) {
            // Returning false leaves before lire runs, so the report's tables are not read for an
            // account that has lost the right.
            if (!AidesDonnees::autoriseEnBase(c, session, droitExport)) return false;
            lire(c, base, rapport);
            return true;
        });
        // The base's refusal is journalled with the same text as the session's, and the caller
        // gets the same empty result.
        if (!permis) {
            AidesDonnees::journaliserEtape("Export", prefixe, refus);
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        AidesDonnees::journaliserEtape("Export", prefixe, messageErreur(e));
        return std::nullopt;
    } catch (...) {
        // Catches what does not derive from std::exception, so that errors raised by the
        // transaction or by lire end as a journal entry and an empty result.
        AidesDonnees::journaliserEtape("Export", prefixe, QStringLiteral("erreur inattendue"));
        return std::nullopt;
    }
    return ecrire(base, rapport);
}

// Takes rows already converted to text, and returns the path only once the file is complete on
// disk.
std::optional<QString> ExportService::ecrire(const QString& base, const Rapport& rapport)
{
    const QString dossier = Installation::dossierExports();
    // Names, phones and balances: the folder and its files are this user's alone, like backups.
    if (!preparerDossierPrive(dossier)) {
        AidesDonnees::journaliserEtape("Export", QStringLiteral("Écriture"),
                                       QStringLiteral("impossible de créer le dossier %1").arg(dossier));
        return std::nullopt;
    }
    // Gives a name such as clients_2024-03-05_1430.csv. The stamp stops at the minute, so the same
    // report exported twice within one minute gets the same path and the later file replaces the
    // earlier.
    const QString chemin =
        QDir(dossier).filePath(base + QLatin1Char('_') + Horloge::maintenant().toString(formatStamp) +
                               QStringLiteral(".csv"));
    // Starts with a byte order mark, by which spreadsheet programs recognise UTF-8; without it,
    // accented letters may be shown wrongly.
    QString contenu(QChar(0xFEFF));
    for (const QStringList& ligne : rapport) contenu += ligneCsv(ligne);
    const QByteArray octets = contenu.toUtf8();

    // QSaveFile writes to a temporary file and puts it under the final name only at commit. If a
    // step fails, an earlier file of that name is left intact and no half-written export appears.
    QSaveFile fichier(chemin);
    // The order matters: permissions are restricted before the first byte is written, so the data
    // is not exposed meanwhile. A short write counts as a failure and stops before commit.
    if (!fichier.open(QIODevice::WriteOnly) || !fichier.setPermissions(droitsFichierPrive)
        || fichier.write(octets) != octets.size() || !fichier.commit()) {
        AidesDonnees::journaliserEtape("Export", QStringLiteral("Écriture"), fichier.errorString());
        return std::nullopt;
    }
    return chemin;
}

std::optional<QString> ExportService::exporterClients(const SessionAuth& session)
{
    return exporter(session, QStringLiteral("Clients"),
        [](ConnexionSql& c, QString& base, Rapport& rapport) {
            // The condition on f.statut belongs in the ON clause: in a WHERE it would remove the
            // clients who have no closed folio. Those clients appear with 0 purchases, a total of
            // 0 and an empty last date. DISTINCT keeps each folio counted once.
            const ResultatSql r = c.execute(QStringLiteral(
                "SELECT c.id, c.nom, c.prenom, c.telephone, c.adresse, c.type_client, c.solde, c.actif, "
                "COUNT(DISTINCT f.id) AS nb_achats, COALESCE(SUM(f.montant_paye), 0) AS total_depense, "
                "MAX(f.created_at) AS dernier_achat "
                "FROM clients c LEFT JOIN folios f ON f.client_id = c.id AND f.statut = 'ferme' "
                "GROUP BY c.id, c.nom, c.prenom, c.telephone, c.adresse, c.type_client, c.solde, c.actif "
                "ORDER BY c.nom, c.prenom, c.id"));
            base = QStringLiteral("clients");
            // The headings and the cells below are matched by position alone, here and in the
            // other exports: a column added to one must be added at the same place in the other.
            rapport.append({"ID", "Nom", "Prénom", "Téléphone", "Adresse", "Type", "Solde", "Actif", "Nb achats",
                            "Total dépensé", "Dernier achat"});
            // Telephone numbers go through texte and not nombre, which would read "0612" as a
            // number and drop its leading zero.
            for (const LigneSql& l : r.rows)
                rapport.append({texte(l.valeur("id")), texte(l.valeur("nom")), texte(l.valeur("prenom")),
                                texte(l.valeur("telephone")), texte(l.valeur("adresse")),
                                texte(l.valeur("type_client")), nombre(l.valeur("solde")), drapeau(l.valeur("actif")),
                                texte(l.valeur("nb_achats")), nombre(l.valeur("total_depense")),
                                date(l.valeur("dernier_achat"))});
        });
}

std::optional<QString> ExportService::exporterFournisseurs(const SessionAuth& session)
{
    return exporter(session, QStringLiteral("Fournisseurs"),
        [](ConnexionSql& c, QString& base, Rapport& rapport) {
            // There is no filter on actif: inactive suppliers are exported too, and the last
            // column tells them apart. The id at the end of the ordering keeps suppliers with the
            // same name in a stable order.
            const ResultatSql r = c.execute(QStringLiteral(
                "SELECT id, nom, contact, telephone, email, adresse, notes, solde_credit, actif "
                "FROM fournisseurs ORDER BY nom, id"));
            base = QStringLiteral("fournisseurs");
            rapport.append(
                {"ID", "Nom", "Contact", "Téléphone", "Email", "Adresse", "Notes", "Solde crédit", "Actif"});
            // Notes may run over several lines; ligneCsv later quotes such a cell so that it stays
            // within one record.
            for (const LigneSql& l : r.rows)
                rapport.append({texte(l.valeur("id")), texte(l.valeur("nom")), texte(l.valeur("contact")),
                                texte(l.valeur("telephone")), texte(l.valeur("email")), texte(l.valeur("adresse")),
                                texte(l.valeur("notes")), nombre(l.valeur("solde_credit")),
                                drapeau(l.valeur("actif"))});
        });
}

std::optional<QString> ExportService::exporterStock(const SessionAuth& session)
{
    return exporter(session, QStringLiteral("Stock"),
        [](ConnexionSql& c, QString& base, Rapport& rapport) {
            // Inactive products are included, as the last column shows. Sorting by category first
            // keeps related products together in the sheet.
            const ResultatSql r = c.execute(QStringLiteral(
                "SELECT id, nom, reference, categorie, unite, prix_achat, stock_actuel, stock_minimum, "
                "pv_standard, pv_special2, pv_special3, actif FROM tarifs ORDER BY categorie, nom, id"));
            base = QStringLiteral("stock_produits");
            rapport.append({"ID", "Nom", "Référence", "Catégorie", "Unité", "Prix achat", "Stock actuel",
                            "Stock minimum", "PV standard", "PV spécial 2", "PV spécial 3", "Actif"});
            // Prices and quantities share nombre, so a quantity of 2.375 is exported with two
            // decimals, while 3.000 becomes 3.
            for (const LigneSql& l : r.rows)
                rapport.append({texte(l.valeur("id")), texte(l.valeur("nom")), texte(l.valeur("reference")),
                                texte(l.valeur("categorie")), texte(l.valeur("unite")),
                                nombre(l.valeur("prix_achat")), nombre(l.valeur("stock_actuel")),
                                nombre(l.valeur("stock_minimum")), nombre(l.valeur("pv_standard")),
                                nombre(l.valeur("pv_special2")), nombre(l.valeur("pv_special3")),
                                drapeau(l.valeur("actif"))});
        });
}

std::optional<QString> ExportService::exporterVentes(const SessionAuth& session,
                                                     const std::optional<QDateTime>& debut,
                                                     const std::optional<QDateTime>& fin)
{
    // The bounds are captured by reference, which is sound because exporter runs the function
    // before it returns and does not keep it.
    return exporter(session, QStringLiteral("Ventes"),
        [&](ConnexionSql& c, QString& base, Rapport& rapport) {
            const QDateTime maintenant = Horloge::maintenant();
            // Only the day of each bound counts, and both days are included in full: a start on
            // 2024-03-05 at 18:00 still selects from 00:00:00 that day. Without a start the range
            // begins in 2000; without an end it runs through tomorrow.
            const QDate premier = debut ? debut->date() : QDate(2000, 1, 1);
            const QDate dernier = fin ? fin->date() : maintenant.addSecs(24 * 3600).date();
            // The dates are bound as parameters in ISO form, which the server can compare with
            // created_at. Newest sales come first, and the id settles equal times.
            const ResultatSql r = c.execute(
                QStringLiteral("SELECT f.id, f.created_at, c.nom AS client_nom, c.telephone AS client_tel, "
                               "f.montant_total, f.montant_paye, f.mode_paiement, f.statut "
                               "FROM folios f LEFT JOIN clients c ON c.id = f.client_id "
                               "WHERE f.created_at BETWEEN :debut AND :fin "
                               "ORDER BY f.created_at DESC, f.id DESC"),
                {{"debut", premier.toString(formatIso) + QStringLiteral(" 00:00:00")},
                 {"fin", dernier.toString(formatIso) + QStringLiteral(" 23:59:59")}});
            // Without an end, the name shows today although the query reaches tomorrow: from
            // 2024-03-01, exported on 2024-03-05, it gives ventes_2024-03-01_au_2024-03-05.
            base = debut ? QStringLiteral("ventes_%1_au_%2")
                               .arg(debut->date().toString(formatIso),
                                    (fin ? fin->date() : maintenant.date()).toString(formatIso))
                         : QStringLiteral("ventes_tout");
            rapport.append({"ID", "Date", "Client", "Téléphone", "Montant total", "Montant payé", "Mode paiement",
                            "Statut"});
            for (const LigneSql& l : r.rows) {
                // The LEFT JOIN yields a NULL name for a sale with no matching client. Such a sale
                // stays in the report under the walk-in label instead of being dropped.
                const Colonne nomClient = l.valeur("client_nom");
                rapport.append({texte(l.valeur("id")), date(l.valeur("created_at")),
                                nomClient ? texte(nomClient) : QStringLiteral("Client de passage"),
                                texte(l.valeur("client_tel")), nombre(l.valeur("montant_total")),
                                nombre(l.valeur("montant_paye")), texte(l.valeur("mode_paiement")),
                                texte(l.valeur("statut"))});
            }
        });
}

std::optional<QString> ExportService::exporterArretsCaisse(const SessionAuth& session)
{
    return exporter(session, QStringLiteral("Arrêts caisse"),
        [](ConnexionSql& c, QString& base, Rapport& rapport) {
            // The LEFT JOIN keeps a till closing whose author has no matching row in utilisateurs.
            // The most recent period comes first.
            const ResultatSql r = c.execute(QStringLiteral(
                "SELECT a.id, a.periode_debut, a.periode_fin, a.sys_especes, a.retours_especes, a.depenses_caisse, "
                "a.sys_mobile, a.sys_carte, a.sys_virement, a.sys_credit, a.cnt_especes, a.cnt_mobile, "
                "a.cnt_carte, a.ecart_especes, a.ecart_mobile, a.ecart_carte, a.nb_transactions, a.notes, "
                "a.created_at, u.id AS agent_id, u.prenom AS agent_prenom, u.nom AS agent_nom "
                "FROM caisses_arrets a LEFT JOIN utilisateurs u ON u.id = a.cree_par "
                "ORDER BY a.periode_debut DESC, a.id DESC"));
            base = QStringLiteral("arrets_caisse");
            rapport.append({"ID", "Période début", "Période fin", "Espèces système", "Retours espèces",
                            "Dépenses caisse", "Mobile système", "Carte système", "Virement", "Crédit",
                            "Espèces comptées", "Mobile compté", "Carte comptée", "Écart espèces", "Écart mobile",
                            "Écart carte", "Nb transactions", "Notes", "Date arrêt", "Agent"});
            for (const LigneSql& l : r.rows) {
                // Blank parts are skipped before joining, so a user with only one of the two names
                // gets no stray space.
                QStringList agent;
                for (const char* partie : {"agent_prenom", "agent_nom"}) {
                    const QString t = l.texte(QLatin1String(partie)).trimmed();
                    if (!t.isEmpty()) agent.append(t);
                }
                QStringList ligne{texte(l.valeur("id")), date(l.valeur("periode_debut")),
                                  date(l.valeur("periode_fin"))};
                // These thirteen amounts must stay in the order of the headings from "Espèces
                // système" to "Écart carte". With three cells before them and four after, each row
                // has the header's twenty columns.
                for (const char* montant : {"sys_especes", "retours_especes", "depenses_caisse", "sys_mobile",
                                            "sys_carte", "sys_virement", "sys_credit", "cnt_especes", "cnt_mobile",
                                            "cnt_carte", "ecart_especes", "ecart_mobile", "ecart_carte"})
                    ligne.append(nombre(l.valeur(QLatin1String(montant))));
                // The agent's name is joined before it goes through texte, so the protection
                // applies to the cell as a whole.
                ligne.append({texte(l.valeur("nb_transactions")), texte(l.valeur("notes")),
                              date(l.valeur("created_at")), texte(agent.join(QLatin1Char(' ')))});
                rapport.append(ligne);
            }
        });
}
