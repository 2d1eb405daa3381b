// Benchmark of the direct sale (VenteService::saveVente) against a local MariaDB server.
//
//   bench_ventes [--racine DIR] [--ventes N] [--duree SECONDES]
//
// Server: with --racine, the root folder of a throwaway server, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-bd --port auto --neuf
//   build/bench/bench_ventes --racine /tmp/bench-bd
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-bd
// The port is read from DIR/mysql/port, the password of tarmelon_user from
// DIR/config/db_creds.json and the certificate authority from DIR/mysql/ssl/ca.pem.
// Without --racine: TARMELON_BD_PORT (default 3307), TARMELON_BD_MOT_DE_PASSE, and
// TARMELON_RACINE for the certificate authority, server at 127.0.0.1.
//
// It writes products, a cash desk and sales into the database `tarmelon` and deletes
// them at the end: run it against a throwaway server, never against a shop's database.
//
// One line per figure:
//   - the round trips of one such sale, on a fresh connection and once its statements
//     are kept;
//   - the statements that the server counts for one such sale, for a station's send of the
//     same cart and for its collection at the cash desk (the session's `Questions`);
//   - latency of saveVente for a 10-line sale paid in cash (median and p99 over N sales);
//   - the floor: the same statements in one transaction, sent through MariaDB
//     Connector/C itself, each prepared once and executed again for every sale, and the
//     ratio of the service to the floor;
//   - for reference, the same sale written one row per statement (a statement per line,
//     per stock change, per movement);
//   - sales per second with 1, 4 and 8 stations selling at once, each with its own
//     DatabaseService on its own thread, 10 products per sale drawn from 200; then the
//     same with the floor.

#include "bench_serveur.h"
#include "core/sql/connexion_mariadb.h"
#include "services/base/database_service.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>

#include <mysql.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <random>
#include <thread>
#include <vector>

namespace {

#if __has_include("services/base/jeton_operation.h")
// The presence of the token header at compile time sets this flag. It gates the token DELETE in
// nettoyer and both jetons_operation statements of venteAuPlancher, so the floor writes to that
// table only when it is true.
constexpr bool avecJetons = true; // sales carry an operation token
#else
constexpr bool avecJetons = false;
#endif

// Must not exceed nombreProduits: the random draw in panier keeps looping until it holds this many
// distinct products.
constexpr int lignesParVente = 10;
// With 10 lines per sale, consecutive carts cover the pool in 20 sales, then start again on the
// same rows.
constexpr int nombreProduits = 200;
// nettoyer spells this prefix out in its LIKE patterns. Change both together, or the rows of a run
// are no longer found and stay in the database.
const QString prefixe = QStringLiteral("BENCH VENTE ");

// Gives the bench a DatabaseService with a public default constructor, so that each station can
// own an instance of its own.
class BaseBench : public DatabaseService {
public:
    BaseBench() = default;
};

// Settings of one run. `ventes` is shared out over three rounds in main, and `dureeSecondes`
// applies to each of the six throughput runs, so the default of 5 means about 30 seconds of
// selling in that part.
struct Configuration {
    ParametresConnexion connexion;
    int ventes = 300;
    int dureeSecondes = 5;
};

void ecrire(const QString& ligne) { ecrireBench(ligne); }

// Each option takes the argument after it through `++i`. An option in last place has no value,
// fails its test and ends in the usage message. An empty result makes main exit with code 2.
std::optional<Configuration> lireConfiguration(const QStringList& args)
{
    Configuration c;
    QString racine;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--racine") && i + 1 < args.size()) racine = args[++i];
        else if (a == QStringLiteral("--ventes") && i + 1 < args.size()) c.ventes = args[++i].toInt();
        else if (a == QStringLiteral("--duree") && i + 1 < args.size()) c.dureeSecondes = args[++i].toInt();
        else {
            ecrire(QStringLiteral("Usage : bench_ventes [--racine DOSSIER] [--ventes N] [--duree SECONDES]"));
            return std::nullopt;
        }
    }
    const std::optional<ParametresConnexion> connexion = connexionBench(racine);
    if (!connexion) return std::nullopt;
    c.connexion = *connexion;
    return c;
}

// Opens one connected service. The outcome of init is read through connecte(), and a failure
// becomes an exception that main reports before it exits with code 1. main calls this before it
// starts any station thread, so the exception stays on the main thread.
std::unique_ptr<BaseBench> nouvelleBase(const Configuration& c)
{
    auto base = std::make_unique<BaseBench>();
    base->init(c.connexion.motDePasse);
    if (!base->connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));
    return base;
}

// Deletes what carries the bench's prefix, children before parents. Tokens, payments and lines are
// found by joining through their folio to the cash desk's name, so removing folios or cash desks
// first would leave nothing to join on.
void nettoyer(ConnexionSql& c)
{
    // A token points at its folio through resultat_id, so this has to run while the folios still
    // exist.
    if (avecJetons)
        c.execute(QStringLiteral("DELETE j FROM jetons_operation j JOIN folios f ON f.id = j.resultat_id "
                                 "JOIN caisses c ON c.id = f.caisse_id WHERE c.nom LIKE 'BENCH VENTE %'"));
    c.execute(QStringLiteral("DELETE p FROM paiements p JOIN folios f ON f.id = p.folio_id "
                             "JOIN caisses c ON c.id = f.caisse_id WHERE c.nom LIKE 'BENCH VENTE %'"));
    c.execute(QStringLiteral("DELETE l FROM folio_lignes l JOIN folios f ON f.id = l.folio_id "
                             "JOIN caisses c ON c.id = f.caisse_id WHERE c.nom LIKE 'BENCH VENTE %'"));
    c.execute(QStringLiteral("DELETE f FROM folios f JOIN caisses c ON c.id = f.caisse_id "
                             "WHERE c.nom LIKE 'BENCH VENTE %'"));
    // Movements are found through the product's name rather than the folio, so they go before the
    // products do.
    c.execute(QStringLiteral("DELETE m FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id "
                             "WHERE t.nom LIKE 'BENCH VENTE %'"));
    c.execute(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE 'BENCH VENTE %'"));
    c.execute(QStringLiteral("DELETE FROM caisses WHERE nom LIKE 'BENCH VENTE %'"));
}

// Built once by preparer and then only read through const references, which is why the station
// threads share it without a lock.
struct Donnees {
    QList<StockProduit> produits; // nombreProduits, by id
    int caisseId = 0;
};

// Starts with a cleanup, so rows left by a run that stopped early do not mix with the new ones.
// The generated ids are kept in the returned data because the sales refer to products and cash
// desk by id.
Donnees preparer(ConnexionSql& c)
{
    nettoyer(c);
    Donnees d;
    d.caisseId = int(c.execute(QStringLiteral("INSERT INTO caisses (nom) VALUES (:nom)"),
                               {{QStringLiteral("nom"), prefixe + QStringLiteral("Caisse")}})
                         .lastInsertID);
    for (int i = 0; i < nombreProduits; ++i) {
        StockProduit p;
        p.nom = prefixe + QString::number(i + 1);
        // Large enough that the stock condition does not refuse a sale: a cart takes at most 3 of
        // a product, so it would take over 33 million sales of the same one to run out.
        p.stock_actuel = 1e8;
        // Prices run from 500 for the first product to 500 + 25 * 199 = 5475 for the last.
        p.pv_standard = 500 + 25 * i;
        p.id = int(c.execute(QStringLiteral("INSERT INTO tarifs (nom, stock_actuel, pv_standard) "
                                            "VALUES (:nom, :stock, :prix)"),
                             {{QStringLiteral("nom"), p.nom},
                              {QStringLiteral("stock"), p.stock_actuel},
                              {QStringLiteral("prix"), p.pv_standard}})
                       .lastInsertID);
        d.produits.append(p);
    }
    return d;
}

// The cart of sale number `n`: 10 products in a row of the pool, or drawn at random.
QList<LigneVente> panier(const Donnees& d, int n, std::mt19937* hasard = nullptr)
{
    QList<int> indices;
    if (hasard) {
        std::uniform_int_distribution<int> tirage(0, nombreProduits - 1);
        // Draws again whenever a product is already in the cart, so a cart holds 10 different
        // products and no id appears twice in the stock update.
        while (indices.size() < lignesParVente) {
            const int i = tirage(*hasard);
            if (!indices.contains(i)) indices << i;
        }
    } else {
        // Sale 0 takes products 0 to 9, sale 19 takes 190 to 199, and sale 20 wraps round to 0
        // again. Two carts in a row share no product.
        for (int k = 0; k < lignesParVente; ++k) indices << (n * lignesParVente + k) % nombreProduits;
    }
    QList<LigneVente> lignes;
    // The quantity depends on the index alone: products 0, 1, 2 and 3 sell 1, 2, 3 and 1. The same
    // cart number therefore gives the same sale to the service, the floor and the naive loop.
    for (const int i : indices) lignes.append(LigneVente{d.produits[i], double(1 + i % 3), d.produits[i].pv_standard, false});
    return lignes;
}

// Turns a cart into a cash sale for the bench's cash desk. The three ways of selling take this
// same structure, so they are compared on equal input.
VenteService::DonneesVente vente(const Donnees& d, const QList<LigneVente>& lignes)
{
    VenteService::DonneesVente v;
    v.caisseId = d.caisseId;
    v.lignes = lignes;
    double total = 0;
    for (const LigneVente& l : lignes) total += l.montant();
    v.montantEspeces = total + 500; // a little change
    v.montantRecu = total + 500;
    return v;
}

// The floor: MariaDB Connector/C itself, each statement prepared once on its connection and
// executed again for every sale, parameters bound in place, every value read as text.
class Plancher {
public:
    // A parameter value with its type. `type` tells executer which of the other fields to bind,
    // and the other fields are then ignored.
    struct Valeur {
        enum class Type { nul, entier, reel, texte } type = Type::nul;
        long long entier = 0;
        double reel = 0;
        QByteArray texte;
    };
    static Valeur nul() { return {}; }
    static Valeur ent(long long v) { return {Valeur::Type::entier, v, 0, {}}; }
    static Valeur dbl(double v) { return {Valeur::Type::reel, 0, v, {}}; }
    static Valeur txt(const QString& v) { return {Valeur::Type::texte, 0, 0, v.toUtf8()}; }

    explicit Plancher(const ParametresConnexion& p)
    {
        // mysql_init allocates the handle, and the options below have to be set on it before
        // mysql_real_connect, which is what applies them.
        mysql_ = mysql_init(nullptr);
        const my_bool oui = 1;
        mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        // Sent by the library as soon as the connection is made, so every transaction of the floor
        // runs at READ COMMITTED.
        mysql_optionsv(mysql_, MYSQL_INIT_COMMAND, "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
        mysql_optionsv(mysql_, MYSQL_OPT_SSL_ENFORCE, &oui);
        const QByteArray autorite = p.fichierAutorite.toLocal8Bit();
        // The server's certificate is checked against the authority only when a file is named. TLS
        // itself is required in both cases by the option above.
        if (!autorite.isEmpty()) {
            mysql_optionsv(mysql_, MYSQL_OPT_SSL_CA, autorite.constData());
            mysql_optionsv(mysql_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &oui);
        }
        // CLIENT_FOUND_ROWS makes an UPDATE report the rows it matched rather than those it
        // changed. The temporary byte arrays live until the end of this full expression, so their
        // pointers are valid for the whole call.
        if (!mysql_real_connect(mysql_, p.hote.toUtf8().constData(), p.utilisateur.toUtf8().constData(),
                                p.motDePasse.toUtf8().constData(), p.base.toUtf8().constData(), p.port, nullptr,
                                CLIENT_FOUND_ROWS))
            throw Erreur(QString::fromUtf8(mysql_error(mysql_)));
    }
    ~Plancher()
    {
        // Statements are closed while the connection is still open, so the server is told to
        // release each one.
        for (auto& [texte, st] : instructions_) mysql_stmt_close(st);
        mysql_close(mysql_);
    }

    // Runs a kept statement; returns its generated id. Rows are fetched and dropped.
    unsigned long long executer(const std::string& sql, const std::vector<Valeur>& valeurs = {})
    {
        // The SQL text is the key: a text seen for the first time gets a null entry and is
        // prepared, and later calls go straight to binding. Texts built from the line count must
        // come out identical from sale to sale, or each sale would pay for a new prepare.
        MYSQL_STMT*& st = instructions_[sql];
        if (!st) {
            st = mysql_stmt_init(mysql_);
            if (mysql_stmt_prepare(st, sql.data(), static_cast<unsigned long>(sql.size())) != 0) echec(st);
        }
        // The binds store addresses inside `valeurs` and `longueurs`. Both keep their size until
        // the statement has run, so no reallocation can move what the library reads.
        std::vector<MYSQL_BIND> binds(valeurs.size());
        std::vector<unsigned long> longueurs(valeurs.size());
        for (size_t i = 0; i < valeurs.size(); ++i) {
            const Valeur& v = valeurs[i];
            MYSQL_BIND& b = binds[i];
            b = MYSQL_BIND{};
            switch (v.type) {
            case Valeur::Type::nul: b.buffer_type = MYSQL_TYPE_NULL; break;
            case Valeur::Type::entier:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                // MYSQL_BIND takes a non-const pointer, but for a parameter the library only reads
                // from it.
                b.buffer = const_cast<long long*>(&v.entier);
                break;
            case Valeur::Type::reel:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = const_cast<double*>(&v.reel);
                break;
            case Valeur::Type::texte:
                // Text travels with an explicit byte count, so its length does not depend on a
                // terminator.
                longueurs[i] = static_cast<unsigned long>(v.texte.size());
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = const_cast<char*>(v.texte.constData());
                b.buffer_length = longueurs[i];
                b.length = &longueurs[i];
                break;
            }
        }
        // Binding is repeated on every call because the buffers are new each time, even when the
        // statement is a kept one. START TRANSACTION and COMMIT have no parameters and skip it.
        if (!binds.empty() && mysql_stmt_bind_param(st, binds.data())) echec(st);
        if (mysql_stmt_execute(st) != 0) echec(st);
        // A non-zero column count means that the statement returns rows, as the locking read does.
        // That branch returns 0, since there is no generated id to report.
        if (const unsigned int n = mysql_stmt_field_count(st)) {
            // Brings the whole result to the client, which leaves the connection free for the next
            // statement.
            if (mysql_stmt_store_result(st) != 0) echec(st);
            std::vector<MYSQL_BIND> resultat(n);
            // One 256-byte text buffer per column. The longest product name that the bench writes,
            // "BENCH VENTE 200", has 15 characters.
            std::vector<std::array<char, 256>> tampons(n);
            std::vector<unsigned long> tailles(n);
            std::vector<my_bool> nuls(n);
            for (unsigned int i = 0; i < n; ++i) {
                resultat[i] = MYSQL_BIND{};
                resultat[i].buffer_type = MYSQL_TYPE_STRING;
                resultat[i].buffer = tampons[i].data();
                resultat[i].buffer_length = 256;
                resultat[i].length = &tailles[i];
                resultat[i].is_null = &nuls[i];
            }
            mysql_stmt_bind_result(st, resultat.data());
            // Values are converted to QString although nobody uses them, so the floor's time
            // includes the cost of reading rows into Qt strings.
            QList<QString> lus;
            while (mysql_stmt_fetch(st) == 0)
                for (unsigned int i = 0; i < n; ++i)
                    if (!nuls[i]) lus.append(QString::fromUtf8(tampons[i].data(), qsizetype(tailles[i])));
            // The statement stays in the map and will be executed again, so its result is released
            // here.
            mysql_stmt_free_result(st);
            return 0;
        }
        // Zero for statements that generate no id, such as the stock update or COMMIT.
        // venteAuPlancher uses only the id of the folio.
        return mysql_stmt_insert_id(st);
    }

private:
    // Takes its text from the statement handle, where mysql_stmt_* errors are recorded. It does
    // not return, so callers need no branch after it.
    [[noreturn]] static void echec(MYSQL_STMT* st) { throw Erreur(QString::fromUtf8(mysql_stmt_error(st))); }

    MYSQL* mysql_ = nullptr;
    std::unordered_map<std::string, MYSQL_STMT*> instructions_;
};

// Joins n copies with the separator between them: "?" three times with ", " gives "?, ?, ?". For n
// = 0 the text is empty.
std::string repeter(const char* morceau, qsizetype n, const char* separateur)
{
    std::string texte;
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0) texte += separateur;
        texte += morceau;
    }
    return texte;
}

// The statements that saveVente sends for a walk-in sale paid in cash, in one transaction.
void venteAuPlancher(Plancher& c, const VenteService::DonneesVente& v)
{
    using P = Plancher;
    // The number of lines sets the number of placeholders in the four texts built below, so carts
    // of equal size share the same prepared statements.
    const qsizetype n = v.lignes.size();
    // The folio is written only while the till is free, its row share-locked.
    static const std::string folio =
        "INSERT INTO folios (client_id, client_affinite_id, client_nom_cache, client_tel_cache, "
        "cree_par, caisse_id, statut, montant_total, remise, montant_paye, mode_paiement, "
        "statut_livraison, vers_compte, solde_utilise, date_fermeture) "
        "SELECT ?, NULL, NULL, NULL, ?, ?, 'ferme', ?, ?, ?, ?, ?, ?, ?, NOW() FROM caisses c WHERE c.id = ? "
        "AND (c.verrouillee_par IS NOT NULL AND c.verrouillee_depuis >= DATE_SUB(NOW(), INTERVAL 30 MINUTE)) "
        "IS NOT TRUE LOCK IN SHARE MODE";
    // Locks all the product rows of the cart in one statement, in id order. Stations with
    // overlapping carts then queue for the rows in the same order instead of each holding what the
    // other needs.
    const std::string lecture = "SELECT id, nom, stock_actuel, vente_a_decouvert FROM tarifs FORCE INDEX (PRIMARY) "
                                "WHERE id IN (" + repeter("?", n, ", ") + ") ORDER BY id FOR UPDATE";
    // The cart becomes a derived table of (id, rendre, prendre) rows. STRAIGHT_JOIN reads it first
    // and finds each product by primary key. With rendre 0 and prendre 3, a stock of 100000000
    // becomes 99999997. The WHERE keeps a product from going below zero unless vente_a_decouvert
    // is 1.
    const std::string maj = "UPDATE (" + repeter("SELECT CAST(? AS SIGNED) AS id, CAST(? AS DECIMAL(14,4)) AS rendre, "
                                                 "CAST(? AS DECIMAL(14,4)) AS prendre", n, " UNION ALL ")
                            + ") v STRAIGHT_JOIN tarifs t FORCE INDEX (PRIMARY) ON t.id = v.id "
                              "SET t.stock_actuel = t.stock_actuel + v.rendre - v.prendre "
                              "WHERE t.vente_a_decouvert = 1 OR v.prendre <= 0 OR t.stock_actuel + v.rendre >= v.prendre";
    // Eight placeholders per line, in the order in which `vli` is filled below: 80 parameters for
    // 10 lines. The type is a literal and takes no parameter.
    const std::string lignes = "INSERT INTO folio_lignes (folio_id, boisson_id, type, description, quantite, "
                               "qte_livree, prix_unitaire, montant, vente_en_lot) VALUES "
                               + repeter("(?, ?, 'boisson', ?, ?, ?, ?, ?, ?)", n, ", ");
    // Five placeholders per line, matching the five values pushed to `vmo`.
    const std::string mouvements = "INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, reference) "
                                   "VALUES " + repeter("(?, ?, ?, ?, ?)", n, ", ");
    static const std::string paiement = "INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) "
                                        "VALUES (?, ?, ?, ?)";
    double total = 0;
    for (const LigneVente& l : v.lignes) total += l.montant();

    c.executer("START TRANSACTION");
    const QString jeton = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The token goes in before the folio exists, so its resultat_id can only be filled in at the
    // end of the transaction.
    if (avecJetons)
        c.executer("INSERT INTO jetons_operation (jeton, type_operation) VALUES (?, ?)",
                   {P::txt(jeton), P::txt(QStringLiteral("vente"))});
    // Eleven parameters. The cash desk's id is bound twice, once as the folio's caisse_id and once
    // for the WHERE that checks the till. The generated id is needed by the lines, the movement
    // reference, the payment and the token.
    const long long id = (long long)c.executer(
        folio, {P::nul(), P::nul(), P::ent(*v.caisseId), P::dbl(total), P::dbl(0), P::dbl(v.montantRecu),
                P::txt(QStringLiteral("especes")), P::txt(QStringLiteral("livre")), P::dbl(0), P::dbl(0),
                P::ent(*v.caisseId)});

    // Sorts pointers rather than lines, so `v` stays untouched and its own order is still there
    // for the inserts below. The pointers are valid because `v` outlives this function.
    QList<const LigneVente*> parId;
    for (const LigneVente& l : v.lignes) parId << &l;
    std::sort(parId.begin(), parId.end(), [](auto a, auto b) { return a->produit.id < b->produit.id; });
    std::vector<P::Valeur> vl, vm, vli, vmo;
    for (const LigneVente* l : parId) {
        vl.push_back(P::ent(l->produit.id));
        // Three values per product for the stock update: the id, nothing to give back, and the
        // quantity sold.
        vm.push_back(P::ent(l->produit.id));
        vm.push_back(P::dbl(0));
        vm.push_back(P::dbl(l->quantite));
    }
    c.executer(lecture, vl);
    c.executer(maj, vm);
    // Folio 42 gives the reference "F#42", the same form that venteLigneALigne writes.
    const QString reference = QStringLiteral("F#%1").arg(id);
    // Lines and movements follow the cart's order. Only the read and the update of the stock need
    // the order by id.
    for (const LigneVente& l : v.lignes) {
        vli.insert(vli.end(), {P::ent(id), P::ent(l.produit.id), P::txt(l.produit.nom), P::dbl(l.quantite),
                               P::dbl(l.quantite), P::dbl(l.prixUnitaire), P::dbl(l.montant()), P::ent(0)});
        vmo.insert(vmo.end(), {P::ent(l.produit.id), P::txt(QStringLiteral("sortie")), P::dbl(l.quantite),
                               P::txt(QStringLiteral("Vente")), P::txt(reference)});
    }
    c.executer(lignes, vli);
    c.executer(mouvements, vmo);
    // The payment records the total in both amount columns, whereas the folio's montant_paye above
    // holds the cash received, which is 500 more.
    c.executer(paiement, {P::ent(id), P::dbl(total), P::dbl(total), P::txt(QStringLiteral("especes"))});
    // Links the token to its folio inside the same transaction, so the two are committed together
    // or not at all.
    if (avecJetons)
        c.executer("UPDATE jetons_operation SET resultat_id = ? WHERE jeton = ?", {P::ent(id), P::txt(jeton)});
    c.executer("COMMIT");
}

// The same sale written one row per statement, as a plain loop would.
void venteLigneALigne(ConnexionSql& c, const VenteService::DonneesVente& v)
{
    double total = 0;
    for (const LigneVente& l : v.lignes) total += l.montant();
    c.execute(QStringLiteral("START TRANSACTION"));
    c.execute(QStringLiteral("SELECT verrouillee_par, verrouillee_depuis FROM caisses WHERE id = :id"),
              {{QStringLiteral("id"), *v.caisseId}});
    const int id = int(c.execute(QStringLiteral("INSERT INTO folios (caisse_id, statut, montant_total, montant_paye, "
                                                "mode_paiement, statut_livraison, date_fermeture) "
                                                "VALUES (:caisse, 'ferme', :total, :paye, 'especes', 'livre', NOW())"),
                                 {{QStringLiteral("caisse"), *v.caisseId}, {QStringLiteral("total"), total},
                                  {QStringLiteral("paye"), v.montantRecu}}).lastInsertID);
    // Three statements per line. A 10-line sale thus sends 30 here and 5 around the loop, 35 in
    // all, against one statement per table for the whole cart at the floor.
    for (const LigneVente& l : v.lignes) {
        c.execute(QStringLiteral("INSERT INTO folio_lignes (folio_id, boisson_id, type, description, quantite, "
                                 "qte_livree, prix_unitaire, montant, vente_en_lot) "
                                 "VALUES (:f, :b, 'boisson', :d, :q, :q2, :p, :m, 0)"),
                  {{QStringLiteral("f"), id}, {QStringLiteral("b"), l.produit.id}, {QStringLiteral("d"), l.produit.nom},
                   {QStringLiteral("q"), l.quantite}, {QStringLiteral("q2"), l.quantite},
                   {QStringLiteral("p"), l.prixUnitaire}, {QStringLiteral("m"), l.montant()}});
        // The quantity is bound under two names, one for the subtraction and one for the stock
        // condition.
        c.execute(QStringLiteral("UPDATE tarifs SET stock_actuel = stock_actuel - :q "
                                 "WHERE id = :id AND (vente_a_decouvert = 1 OR stock_actuel >= :q2)"),
                  {{QStringLiteral("q"), l.quantite}, {QStringLiteral("q2"), l.quantite},
                   {QStringLiteral("id"), l.produit.id}});
        c.execute(QStringLiteral("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, reference) "
                                 "VALUES (:b, 'sortie', :q, 'Vente', :r)"),
                  {{QStringLiteral("b"), l.produit.id}, {QStringLiteral("q"), l.quantite},
                   {QStringLiteral("r"), QStringLiteral("F#%1").arg(id)}});
    }
    c.execute(QStringLiteral("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) "
                             "VALUES (:f, :t, :t2, 'especes')"),
              {{QStringLiteral("f"), id}, {QStringLiteral("t"), total}, {QStringLiteral("t2"), total}});
    c.execute(QStringLiteral("COMMIT"));
}

// Latency of a series of sales, in milliseconds.
struct Mesure {
    double medianeMs = 0;
    double p99Ms = 0;
};

// Times `n` calls of `une` one by one and returns two ranks of the sorted durations. `n` must be
// at least 1, since the rank lookup needs a non-empty list; main makes sure of it.
Mesure mesurer(int n, const std::function<void(int)>& une)
{
    // Up to 20 untimed calls, with the same sale numbers as the first timed ones, so that
    // preparing statements and filling caches stays out of the figures.
    for (int i = 0; i < std::min(20, n); ++i) une(i); // warm-up
    std::vector<double> durees;
    durees.reserve(size_t(n));
    QElapsedTimer chrono;
    for (int i = 0; i < n; ++i) {
        chrono.start();
        une(i);
        durees.push_back(double(chrono.nsecsElapsed()) / 1e6);
    }
    std::sort(durees.begin(), durees.end());
    // For 100 durations the median is element 50 and the p99 element 99, the slowest one. The min
    // keeps the rank inside the list.
    const auto rang = [&](double q) { return durees[std::min(durees.size() - 1, size_t(q * double(durees.size())))]; };
    return Mesure{rang(0.5), rang(0.99)};
}

// Round trips that this session made: statements prepared, executed, or sent as text.
qint64 allersRetours(DatabaseService& base)
{
    // These counters belong to the session, so they have to be read through the very connection
    // whose sales are measured.
    const ResultatSql r = base.query(QStringLiteral(
        "SELECT SUM(VARIABLE_VALUE) FROM information_schema.SESSION_STATUS "
        "WHERE VARIABLE_NAME IN ('COM_STMT_PREPARE', 'COM_STMT_EXECUTE', 'COM_QUERY')"));
    // No row or a null value counts as 0. The query is itself counted, so callers work with
    // differences and subtract the cost of one reading.
    return r.rows.isEmpty() ? 0 : r.rows.first().valeur(0).value_or(QStringLiteral("0")).toLongLong();
}

// Statements that the server counted on this session (`Questions`).
qint64 questions(DatabaseService& base)
{
    const ResultatSql r = base.query(QStringLiteral(
        "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'QUESTIONS'"));
    return r.rows.isEmpty() ? 0 : r.rows.first().valeur(0).value_or(QStringLiteral("0")).toLongLong();
}

// The statements of `operation` on `base`, the counter's own reading taken off.
qint64 instructionsDe(DatabaseService& base, const std::function<void()>& operation)
{
    // This first reading is thrown away: it lets the query be prepared, so the next readings all
    // cost the same.
    questions(base);
    const qint64 a = questions(base);
    // Two readings in a row differ by exactly what one reading costs.
    const qint64 lecture = questions(base) - a;
    const qint64 avant = questions(base);
    operation();
    // The difference holds the operation plus one reading. With a reading at 1, going from 20 to
    // 31 gives 10 statements for the operation.
    return questions(base) - avant - lecture;
}

// Statements counted by the server for a direct sale, a station's send and its collection at the
// cash desk.
struct Instructions {
    qint64 vente = 0, envoi = 0, encaissement = 0;
};

// A sale, a station's send of the same cart and its collection, each once its statements are
// kept (a first run of each before).
Instructions compterInstructions(DatabaseService& base, const Donnees& d)
{
    // The three services share one DatabaseService, hence one session, which is the one whose
    // counter is read.
    VenteService ventes(base);
    VentePosteService poste(base);
    CaisseEncaissementService caisse(base);
    // `folio` and `total` carry the result of envoyer over to encaisser, which collects that very
    // folio for its exact amount. envoyer must therefore run first; it throws when no folio comes
    // back, so the dereference in encaisser has a value.
    std::optional<int> folio;
    double total = 0;
    const auto envoyer = [&](int n) {
        VentePosteService::DonneesVenteEnAttente e;
        e.lignes = panier(d, n);
        total = 0;
        for (const LigneVente& l : e.lignes) total += l.montant();
        e.posteId = 1;
        folio = poste.creerVenteEnAttente(e);
        if (!folio) throw Erreur(QStringLiteral("Envoi du poste en échec."));
    };
    const auto encaisser = [&] {
        CaisseEncaissementService::DonneesEncaissement e;
        e.caisseId = d.caisseId;
        e.folioId = *folio;
        e.montantEspeces = total;
        e.montantRecu = total;
        if (!caisse.encaisser(e)) throw Erreur(QStringLiteral("Encaissement en échec."));
    };
    Instructions n;
    // The second round overwrites the counts of the first, so what is returned excludes the
    // one-time cost of preparing the statements.
    for (int tour = 0; tour < 2; ++tour) {
        n.vente = instructionsDe(base, [&] {
            if (!ventes.saveVente(vente(d, panier(d, tour)))) throw Erreur(QStringLiteral("Vente en échec."));
        });
        n.envoi = instructionsDe(base, [&] { envoyer(tour); });
        n.encaissement = instructionsDe(base, encaisser);
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Configuration> config = lireConfiguration(app.arguments());
    if (!config) return 2;

    try {
        // This connection prepares the data, runs the naive sales and does the final cleanup. The
        // service and the floor each have their own.
        auto connecteur = ConnexionMariaDb::ouvrir(config->connexion);
        const Donnees donnees = preparer(*connecteur);
        Plancher plancher(config->connexion);
        auto base = nouvelleBase(*config);
        VenteService service(*base);
        // Counts failed service sales outside the throughput part, warm-up included. A plain int
        // is enough because only the main thread runs this lambda.
        int echecs = 0;
        const auto venteService = [&](int n) {
            if (!service.saveVente(vente(donnees, panier(donnees, n)))) ++echecs;
        };
        const auto ventePlancher = [&](int n) { venteAuPlancher(plancher, vente(donnees, panier(donnees, n))); };
        const auto venteNaive = [&](int n) { venteLigneALigne(*connecteur, vente(donnees, panier(donnees, n))); };

        // Round trips of one sale, on a fresh connection then once its statements are kept
        // (the counter's own reading is one more, taken off).
        allersRetours(*base);
        qint64 avant = allersRetours(*base);
        const qint64 courant = allersRetours(*base);
        // What one reading adds to the counter, measured by two readings in a row just like in
        // instructionsDe.
        const qint64 lecture = courant - avant;
        avant = allersRetours(*base);
        venteService(0);
        // The first sale on this connection also pays for preparing its statements; the second
        // one, measured below, reuses them.
        const qint64 premiere = allersRetours(*base) - avant - lecture;
        avant = allersRetours(*base);
        venteService(1);
        const qint64 parVente = allersRetours(*base) - avant - lecture;

        const Instructions instructions = compterInstructions(*base, donnees);

        // Interleaved rounds, so that the server's state drifts alike for each.
        const int tour = std::max(1, config->ventes / 3);
        std::vector<Mesure> ms, mp, mn;
        for (int t = 0; t < 3; ++t) {
            ms.push_back(mesurer(tour, venteService));
            mp.push_back(mesurer(tour, ventePlancher));
            mn.push_back(mesurer(tour, venteNaive));
        }
        // Takes its vector by value, so sorting leaves the caller's rounds alone, and picks the
        // middle one of three. Median and p99 are chosen separately and may come from different
        // rounds.
        const auto mediane = [](std::vector<Mesure> v, double Mesure::*champ) {
            std::sort(v.begin(), v.end(), [&](const Mesure& a, const Mesure& b) { return a.*champ < b.*champ; });
            return v[v.size() / 2].*champ;
        };
        const Mesure s{mediane(ms, &Mesure::medianeMs), mediane(ms, &Mesure::p99Ms)};
        const Mesure p{mediane(mp, &Mesure::medianeMs), mediane(mp, &Mesure::p99Ms)};
        const Mesure naif{mediane(mn, &Mesure::medianeMs), mediane(mn, &Mesure::p99Ms)};

        ecrire(QStringLiteral("vente de %1 lignes, %2 ventes par mesure, %3 allers-retours par vente "
                              "(%4 pour la première d'une connexion)")
                   .arg(lignesParVente).arg(tour * 3).arg(parVente).arg(premiere));
        ecrire(QStringLiteral("instructions comptées par le serveur : vente %1 (cible ≤ 10), envoi d'un poste %2, "
                              "encaissement %3")
                   .arg(instructions.vente).arg(instructions.envoi).arg(instructions.encaissement));
        ecrire(QStringLiteral("service saveVente      : médiane %1 ms, p99 %2 ms")
                   .arg(s.medianeMs, 0, 'f', 3).arg(s.p99Ms, 0, 'f', 3));
        ecrire(QStringLiteral("plancher (connecteur, instructions gardées) : médiane %1 ms, p99 %2 ms")
                   .arg(p.medianeMs, 0, 'f', 3).arg(p.p99Ms, 0, 'f', 3));
        ecrire(QStringLiteral("ratio service/plancher : médiane %1, p99 %2 (cible ≤ 1.2)")
                   .arg(s.medianeMs / p.medianeMs, 0, 'f', 2).arg(s.p99Ms / p.p99Ms, 0, 'f', 2));
        ecrire(QStringLiteral("ligne à ligne (repère) : médiane %1 ms, p99 %2 ms, ratio service %3")
                   .arg(naif.medianeMs, 0, 'f', 3).arg(naif.p99Ms, 0, 'f', 3)
                   .arg(s.medianeMs / naif.medianeMs, 0, 'f', 2));

        // Six runs: the service with 1, 4 and 8 stations, then the floor with the same numbers.
        for (const bool auPlancher : {false, true})
        for (const int postes : {1, 4, 8}) {
            // Connections are opened here, before the clock starts, and are owned outside the
            // threads. Thread i uses only entry i, so no connection is shared.
            std::vector<std::unique_ptr<BaseBench>> bases;
            std::vector<std::unique_ptr<Plancher>> planchers;
            for (int i = 0; i < postes; ++i) {
                if (auPlancher) planchers.push_back(std::make_unique<Plancher>(config->connexion));
                else bases.push_back(nouvelleBase(*config));
            }
            // Atomic because all the stations of a run add to them at the same time.
            std::atomic<int> reussies = 0, rates = 0;
            // One more than the stations, for the main thread: nobody passes the latch until every
            // thread is ready, so the creation of threads does not eat into the measured time.
            std::latch depart(postes + 1);
            std::vector<std::thread> fils;
            for (int i = 0; i < postes; ++i) {
                // `i` is captured by copy because the loop goes on changing it. The rest is
                // captured by reference, which holds because the threads are joined before these
                // variables go out of scope.
                fils.emplace_back([&, i] {
                    std::optional<VenteService> poste;
                    if (!auPlancher) poste.emplace(*bases[size_t(i)]);
                    // A fixed seed per station: station 2 draws the same sequence of carts in the
                    // service run and in the floor run, while two stations of one run draw
                    // differently.
                    std::mt19937 hasard(unsigned(1234 + i));
                    depart.arrive_and_wait();
                    QElapsedTimer chrono;
                    chrono.start();
                    // The time is checked before each sale, so one begun just before the limit is
                    // still finished and counted.
                    while (chrono.elapsed() < config->dureeSecondes * 1000) {
                        try {
                            const auto v = vente(donnees, panier(donnees, 0, &hasard));
                            if (auPlancher) {
                                try {
                                    venteAuPlancher(*planchers[size_t(i)], v);
                                    ++reussies;
                                } catch (const std::exception&) {
                                    // A failed sale leaves its transaction open on this
                                    // connection. Without the rollback, the next START TRANSACTION
                                    // would implicitly commit the half-written sale. The exception
                                    // then goes on to the outer catch, which counts the failure.
                                    planchers[size_t(i)]->executer("ROLLBACK");
                                    throw;
                                }
                            } else if (poste->saveVente(v)) {
                                ++reussies;
                            } else {
                                ++rates;
                            }
                        } catch (const std::exception&) {
                            // An exception that left the thread's function would end the whole
                            // program, so it is counted as a failed sale and the station carries
                            // on.
                            ++rates;
                        }
                    }
                });
            }
            QElapsedTimer chrono;
            depart.arrive_and_wait();
            chrono.start();
            for (std::thread& f : fils) f.join();
            // Measured up to the last join, so the rate divides by the time really spent,
            // including sales that ran past the limit, rather than by the requested duration.
            const double secondes = double(chrono.elapsed()) / 1000.0;
            ecrire(QStringLiteral("débit %1 %2 poste(s) : %3 ventes/s (%4 ventes, %5 échecs)")
                       .arg(auPlancher ? QStringLiteral("plancher") : QStringLiteral("service "))
                       .arg(postes).arg(double(reussies) / secondes, 0, 'f', 1).arg(reussies.load()).arg(rates.load()));
        }
        if (echecs > 0) ecrire(QStringLiteral("attention : %1 ventes du service ont échoué").arg(echecs));
        // Reached only when no exception was thrown. After an error the rows stay until the
        // cleanup at the start of the next run's preparer.
        nettoyer(*connecteur);
    } catch (const std::exception& e) {
        ecrire(QStringLiteral("Erreur : %1").arg(messageErreur(e)));
        return 1;
    }
    return 0;
}
