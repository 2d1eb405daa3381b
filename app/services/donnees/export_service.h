#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ConnexionSql;
class DatabaseService;
struct SessionAuth;

// The five CSV reports of the shared database, written to the installation's exports folder
// (created when missing): clients, suppliers, products with their shop stock, sales over a
// range of whole days, till closings. Each file is "<base>_<yyyy-MM-dd_HHmm>.csv" stamped by
// the shop's clock, written whole (UTF-8 with a byte-order mark, ";" between values, LF after
// every line) and replaced by a later export of the same kind within the same minute.
//
// The exports are synchronous (screens run them through lancerTache). Each takes the acting
// session and refuses without a logged-in user holding code 1202, writing nothing; the code is
// checked again on the acting account's row, read in the report's own transaction before the
// file is written (AidesDonnees::autoriseEnBase). Every
// export answers the written file's full path, or none on failure, with a debug line
// "[Export] <report>: <error>" (or "[Export] Écriture: …" for the file).
class ExportService {
public:
    explicit ExportService(DatabaseService& db);

    std::optional<QString> exporterClients(const SessionAuth& session);
    std::optional<QString> exporterFournisseurs(const SessionAuth& session);
    std::optional<QString> exporterStock(const SessionAuth& session);
    // The sales whose date lies in the days from `debut` to `fin`, both whole (the times are
    // ignored); no start reads from 1 January 2000 and names the file "ventes_tout_…", no end
    // reads up to tomorrow.
    std::optional<QString> exporterVentes(const SessionAuth& session, const std::optional<QDateTime>& debut,
                                          const std::optional<QDateTime>& fin);
    std::optional<QString> exporterArretsCaisse(const SessionAuth& session);

    // The value rules of the reports, from the database's text (none for NULL).
    static QString texte(const std::optional<QString>& valeur);  // trimmed, formula-proof
    static QString nombre(const std::optional<QString>& valeur); // 1500, -250, 0, 12.50
    static QString date(const std::optional<QString>& valeur);   // dd/MM/yyyy [HH:mm]
    static QString drapeau(const std::optional<QString>& valeur); // "Oui" for "1", else "Non"

    // One line of a report, its values quoted where needed, joined by ";", ending in LF.
    static QString ligneCsv(const QStringList& valeurs);

private:
    using Rapport = QList<QStringList>;
    // The right first, on the session and then on the acting account's row in one
    // transaction with `lire` (which reads on its connection and fills the base name and the
    // rows), then the file. A failure before the file is logged behind "[Export] <prefixe>: ".
    std::optional<QString> exporter(const SessionAuth& session, const QString& prefixe,
                                    const std::function<void(ConnexionSql&, QString& base, Rapport& rapport)>& lire);
    std::optional<QString> ecrire(const QString& base, const Rapport& rapport);

    DatabaseService& db_;
};
