// Sales while the server dies: several stations sell in a loop while the MariaDB server is
// killed (SIGKILL) and restarted, then the database is checked against what each station
// was told.
//
//   coupures_ventes [--racine DIR] [--postes N] [--coupures N] [--intervalle SECONDES]
//
// It starts its own throwaway server under DIR (default: a temporary folder) with
// scripts/serveur_bd.sh, kills it `--coupures` times at random moments up to `--intervalle`
// seconds apart, restarts it each time, and deletes it at the end.
//
// Each sale carries its operation token. A station told "outcome unknown" retries with the
// same token until it gets an answer. Afterwards:
//   - every sale reported as recorded is present and complete (lines, movements, payments,
//     its token), none is partial or recorded twice;
//   - every folio present was reported as recorded or as "outcome unknown", never as a
//     plain failure, and no plain failure left a token behind;
//   - each product's stock equals its starting stock minus its movements, and the lines
//     agree with the movements; the client's balance equals the sum of its credit sales.
// Exit code 0 when every check holds, 1 otherwise, 2 when the server cannot be run.

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "services/database_service.h"
#include "services/jeton_operation.h"
#include "services/vente_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int nombreProduits = 20;
constexpr double stockDepart = 1'000'000;

void ecrire(const QString& ligne)
{
    std::printf("%s\n", ligne.toUtf8().constData());
    std::fflush(stdout);
}

class BasePoste : public DatabaseService {
public:
    BasePoste() = default;
};

enum class Issue { enregistree, inconnue, echec, refusee };

QString texte(Issue issue)
{
    switch (issue) {
    case Issue::enregistree: return QStringLiteral("enregistrée");
    case Issue::inconnue: return QStringLiteral("issue inconnue");
    case Issue::echec: return QStringLiteral("échec");
    case Issue::refusee: return QStringLiteral("refusée");
    }
    return {};
}

// One sale as its station saw it.
struct Tentative {
    QString jeton;
    QList<LigneVente> lignes;
    bool credit = false;
    Issue premiere = Issue::echec; // what the first attempt answered
    std::optional<int> folio;      // the folio finally reported
    int reprises = 0;
};

struct Serveur {
    QString script;
    QString racine;
    unsigned int port = 0;
    QString motDePasse;
    QString motDePasseRoot;

    bool lancer(bool neuf) const
    {
        QStringList args{script, QStringLiteral("demarrer"), QStringLiteral("--racine"), racine};
        if (neuf) args << QStringLiteral("--port") << QStringLiteral("auto") << QStringLiteral("--neuf");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), args);
        if (!p.waitForFinished(180'000) || p.exitCode() != 0) {
            ecrire(QStringLiteral("Le serveur ne démarre pas : %1").arg(QString::fromUtf8(p.readAll())));
            return false;
        }
        return true;
    }
    void supprimer() const
    {
        QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("supprimer"), QStringLiteral("--racine"), racine});
    }
    bool tuer() const
    {
        QFile f(racine + QStringLiteral("/mysql/run/mysqld.pid"));
        if (!f.open(QIODevice::ReadOnly)) return false;
        const pid_t pid = pid_t(QString::fromUtf8(f.readAll()).trimmed().toInt());
        if (pid <= 0 || ::kill(pid, SIGKILL) != 0) return false;
        for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    bool lire()
    {
        QFile fport(racine + QStringLiteral("/mysql/port"));
        QFile creds(racine + QStringLiteral("/config/db_creds.json"));
        if (!fport.open(QIODevice::ReadOnly) || !creds.open(QIODevice::ReadOnly)) return false;
        port = QString::fromUtf8(fport.readAll()).trimmed().toUInt();
        const QJsonObject o = QJsonDocument::fromJson(creds.readAll()).object();
        motDePasse = o.value(QStringLiteral("user_pwd")).toString();
        motDePasseRoot = o.value(QStringLiteral("root_pwd")).toString();
        return port > 0 && !motDePasse.isEmpty();
    }
    ParametresConnexion root() const
    {
        ParametresConnexion p;
        p.port = port;
        p.utilisateur = QStringLiteral("root");
        p.motDePasse = motDePasseRoot;
        p.fichierAutorite = racine + QStringLiteral("/mysql/ssl/ca.pem");
        return p;
    }
};

struct Fixture {
    QList<StockProduit> produits;
    int caisseId = 0;
    int clientId = 0;
};

Fixture preparer(ConnexionSql& c)
{
    Fixture f;
    f.caisseId = int(c.execute(QStringLiteral("INSERT INTO caisses (nom) VALUES ('Caisse coupures')")).lastInsertID);
    f.clientId = int(c.execute(QStringLiteral("INSERT INTO clients (nom, solde) VALUES ('Client coupures', 0)")).lastInsertID);
    for (int i = 0; i < nombreProduits; ++i) {
        StockProduit p;
        p.nom = QStringLiteral("Produit coupures %1").arg(i + 1);
        p.stock_actuel = stockDepart;
        p.pv_standard = 300 + 50 * i;
        p.id = int(c.execute(QStringLiteral("INSERT INTO tarifs (nom, stock_actuel, pv_standard) VALUES (:n, :s, :p)"),
                             {{QStringLiteral("n"), p.nom}, {QStringLiteral("s"), p.stock_actuel},
                              {QStringLiteral("p"), p.pv_standard}})
                       .lastInsertID);
        f.produits.append(p);
    }
    return f;
}

double total(const QList<LigneVente>& lignes)
{
    double t = 0;
    for (const LigneVente& l : lignes) t += l.montant();
    return t;
}

// One station: sells until told to stop, and finishes the sale it is retrying.
void poste(int numero, const Fixture& f, const QString& motDePasse, const std::atomic<bool>& arret,
           std::mutex& verrou, QList<Tentative>& journal)
{
    BasePoste base;
    base.init(motDePasse);
    VenteService service(base);
    std::mt19937 hasard(unsigned(4242 + numero));
    std::uniform_int_distribution<int> produit(0, nombreProduits - 1), nbLignes(1, 4), quantite(1, 3), mode(0, 3);

    const auto tenter = [&](const VenteService::DonneesVente& v) -> std::pair<Issue, std::optional<int>> {
        try {
            if (const std::optional<int> id = service.saveVente(v)) return {Issue::enregistree, id};
            return {Issue::echec, std::nullopt};
        } catch (const ErreurBd& e) {
            return {e.issueInconnue() ? Issue::inconnue : Issue::echec, std::nullopt};
        } catch (const std::exception&) {
            return {Issue::refusee, std::nullopt};
        }
    };

    while (!arret) {
        Tentative t;
        t.jeton = JetonOperation::nouveau();
        t.credit = mode(hasard) == 0;
        QList<int> pris;
        for (int n = nbLignes(hasard); pris.size() < n;) {
            const int i = produit(hasard);
            if (pris.contains(i)) continue;
            pris << i;
            const StockProduit& p = f.produits[i];
            t.lignes.append(LigneVente{p, double(quantite(hasard)), p.pv_standard, false});
        }
        VenteService::DonneesVente v;
        v.caisseId = f.caisseId;
        v.lignes = t.lignes;
        v.jeton = t.jeton;
        if (t.credit) {
            v.modeEcran = QStringLiteral("credit");
            v.clientId = f.clientId;
        } else {
            v.montantEspeces = v.montantRecu = total(t.lignes);
        }
        auto [issue, id] = tenter(v);
        t.premiere = issue;
        // The outcome is unknown: ask again with the same token until the server answers.
        QElapsedTimer patience;
        patience.start();
        while (issue != Issue::enregistree && t.premiere == Issue::inconnue && patience.elapsed() < 120'000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++t.reprises;
            std::tie(issue, id) = tenter(v);
        }
        t.folio = id;
        if (!id) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard garde(verrou);
        journal.append(std::move(t));
    }
}

class Controle {
public:
    explicit Controle(ConnexionSql& c) : c_(c) {}

    void echec(const QString& message)
    {
        if (erreurs_ < 20) ecrire(QStringLiteral("ÉCHEC : ") + message);
        ++erreurs_;
    }
    int erreurs() const { return erreurs_; }

    QStringList colonne(const QString& sql, const ParametresSql& p = {})
    {
        QStringList valeurs;
        for (const LigneSql& l : c_.execute(sql, p).rows) valeurs << l.valeur(0).value_or(QString());
        return valeurs;
    }
    double nombre(const QString& sql, const ParametresSql& p = {})
    {
        return colonne(sql, p).value(0, QStringLiteral("0")).toDouble();
    }

    void verifier(const QList<Tentative>& journal, const Fixture& f)
    {
        QHash<QString, const Tentative*> parJeton;
        for (const Tentative& t : journal) parJeton.insert(t.jeton, &t);

        // Every folio present has its token, and was reported recorded or unknown.
        QHash<int, QString> jetonDuFolio;
        for (const LigneSql& l :
             c_.execute(QStringLiteral("SELECT f.id, j.jeton FROM folios f LEFT JOIN jetons_operation j "
                                       "ON j.resultat_id = f.id AND j.type_operation = 'vente'")).rows) {
            const int id = l.texte(QStringLiteral("id")).toInt();
            const QString jeton = l.texte(QStringLiteral("jeton"));
            if (jetonDuFolio.contains(id)) echec(QStringLiteral("folio %1 : plusieurs jetons").arg(id));
            jetonDuFolio.insert(id, jeton);
            const Tentative* t = parJeton.value(jeton);
            if (!t) {
                echec(QStringLiteral("folio %1 sans tentative connue (jeton « %2 »)").arg(id).arg(jeton));
                continue;
            }
            if (t->premiere != Issue::enregistree && t->premiere != Issue::inconnue)
                echec(QStringLiteral("folio %1 présent mais annoncé « %2 »").arg(id).arg(texte(t->premiere)));
            if (t->folio != id) echec(QStringLiteral("folio %1 présent, le poste en a reçu un autre").arg(id));
        }
        if (nombre(QStringLiteral("SELECT COUNT(*) FROM jetons_operation WHERE resultat_id IS NULL")) > 0)
            echec(QStringLiteral("jeton sans folio"));

        // Every sale reported recorded is there, whole, once.
        for (const Tentative& t : journal) {
            if (!t.folio) {
                if (nombre(QStringLiteral("SELECT COUNT(*) FROM jetons_operation WHERE jeton = :j"),
                           {{QStringLiteral("j"), t.jeton}}) > 0)
                    echec(QStringLiteral("vente annoncée « %1 » mais enregistrée").arg(texte(t.premiere)));
                continue;
            }
            const int id = *t.folio;
            if (jetonDuFolio.value(id) != t.jeton) {
                echec(QStringLiteral("vente annoncée enregistrée (folio %1) absente").arg(id));
                continue;
            }
            const ParametresSql p{{QStringLiteral("id"), id}, {QStringLiteral("ref"), QStringLiteral("F#%1").arg(id)}};
            if (nombre(QStringLiteral("SELECT COUNT(*) FROM folio_lignes WHERE folio_id = :id"), p) != t.lignes.size()
                || nombre(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE reference = :ref"), p)
                       != t.lignes.size())
                echec(QStringLiteral("folio %1 incomplet").arg(id));
            if (std::abs(nombre(QStringLiteral("SELECT montant_total FROM folios WHERE id = :id"), p) - total(t.lignes)) > 0.005)
                echec(QStringLiteral("folio %1 : total faux").arg(id));
            const double paiements = nombre(QStringLiteral("SELECT COUNT(*) FROM paiements WHERE folio_id = :id"), p);
            if (paiements != (t.credit ? 0 : 1)) echec(QStringLiteral("folio %1 : %2 paiement(s)").arg(id).arg(paiements));
        }
        if (nombre(QStringLiteral("SELECT COUNT(*) FROM folios f WHERE NOT EXISTS "
                                  "(SELECT 1 FROM folio_lignes l WHERE l.folio_id = f.id)")) > 0)
            echec(QStringLiteral("folio sans lignes"));

        // Stock and balance against their movements.
        for (const StockProduit& p : f.produits) {
            const ParametresSql id{{QStringLiteral("id"), p.id}};
            const double stock = nombre(QStringLiteral("SELECT stock_actuel FROM tarifs WHERE id = :id"), id);
            const double sorties = nombre(QStringLiteral("SELECT COALESCE(SUM(quantite), 0) FROM mouvements_stock "
                                                         "WHERE boisson_id = :id AND type_mouvement = 'sortie'"), id);
            const double vendues = nombre(QStringLiteral("SELECT COALESCE(SUM(quantite), 0) FROM folio_lignes "
                                                         "WHERE boisson_id = :id"), id);
            if (std::abs(stockDepart - sorties - stock) > 1e-6 || std::abs(vendues - sorties) > 1e-6)
                echec(QStringLiteral("%1 : stock %2, sorties %3, lignes %4").arg(p.nom).arg(stock).arg(sorties).arg(vendues));
        }
        const ParametresSql client{{QStringLiteral("id"), f.clientId}};
        const double solde = nombre(QStringLiteral("SELECT solde FROM clients WHERE id = :id"), client);
        const double credits = nombre(QStringLiteral("SELECT COALESCE(SUM(montant_total), 0) FROM folios "
                                                     "WHERE client_id = :id AND mode_paiement = 'credit'"), client);
        if (std::abs(solde - credits) > 0.005) echec(QStringLiteral("solde client %1, ventes à crédit %2").arg(solde).arg(credits));
    }

private:
    ConnexionSql& c_;
    int erreurs_ = 0;
};

void silencieux(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int postes = 4, coupures = 8;
    double intervalle = 3;
    QString racine;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString suivant = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QStringLiteral("--postes")) postes = suivant.toInt(), ++i;
        else if (a == QStringLiteral("--coupures")) coupures = suivant.toInt(), ++i;
        else if (a == QStringLiteral("--intervalle")) intervalle = suivant.toDouble(), ++i;
        else if (a == QStringLiteral("--racine")) racine = suivant, ++i;
        else {
            ecrire(QStringLiteral("Usage : coupures_ventes [--racine DOSSIER] [--postes N] [--coupures N] "
                                  "[--intervalle SECONDES]"));
            return 2;
        }
    }
    if (postes < 1 || coupures < 0 || !(intervalle > 0)) return 2;
    QTemporaryDir temporaire;
    if (racine.isEmpty()) racine = temporaire.path() + QStringLiteral("/bd");

    Serveur serveur;
    serveur.script = QStringLiteral(TARMELON_SOURCES "/scripts/serveur_bd.sh");
    serveur.racine = QDir(racine).absolutePath();
    if (!serveur.lancer(true) || !serveur.lire()) return 2;
    struct Suppression {
        const Serveur& s;
        ~Suppression() { s.supprimer(); }
    } suppression{serveur};
    qputenv("TARMELON_RACINE", serveur.racine.toUtf8());
    qputenv("TARMELON_BD_PORT", QByteArray::number(serveur.port));
    qInstallMessageHandler(silencieux); // the stations' connection messages

    Fixture fixture;
    try {
        ParametresConnexion p = serveur.root();
        p.base = QStringLiteral("tarmelon");
        fixture = preparer(*ConnexionMariaDb::ouvrir(p));
    } catch (const std::exception& e) {
        ecrire(QStringLiteral("Préparation impossible : %1").arg(messageErreur(e)));
        return 2;
    }

    std::atomic<bool> arret = false;
    std::mutex verrou;
    QList<Tentative> journal;
    std::vector<std::thread> fils;
    for (int i = 0; i < postes; ++i)
        fils.emplace_back([&, i] { poste(i, fixture, serveur.motDePasse, arret, verrou, journal); });

    std::mt19937 hasard(77);
    std::uniform_int_distribution<int> attente(300, int(intervalle * 1000));
    int faites = 0;
    for (int k = 0; k < coupures; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attente(hasard)));
        if (!serveur.tuer()) {
            ecrire(QStringLiteral("Le serveur n'a pas pu être tué."));
            break;
        }
        ++faites;
        if (!serveur.lancer(false)) {
            arret = true;
            for (std::thread& f : fils) f.join();
            return 2;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(attente(hasard)));
    arret = true;
    for (std::thread& f : fils) f.join();

    int compte[4] = {0, 0, 0, 0}, retrouvees = 0;
    for (const Tentative& t : journal) {
        ++compte[int(t.premiere)];
        if (t.premiere == Issue::inconnue && t.folio) ++retrouvees;
    }
    ecrire(QStringLiteral("%1 poste(s), %2 coupure(s), %3 tentatives : %4 enregistrées, %5 issue inconnue "
                          "(%6 retrouvées par leur jeton), %7 échecs, %8 refusées")
               .arg(postes).arg(faites).arg(journal.size()).arg(compte[0]).arg(compte[1]).arg(retrouvees)
               .arg(compte[2]).arg(compte[3]));

    try {
        ParametresConnexion p = serveur.root();
        p.base = QStringLiteral("tarmelon");
        auto c = ConnexionMariaDb::ouvrir(p);
        Controle controle(*c);
        controle.verifier(journal, fixture);
        if (compte[0] == 0) controle.echec(QStringLiteral("aucune vente enregistrée"));
        if (controle.erreurs() > 0) {
            ecrire(QStringLiteral("%1 contrôle(s) en échec.").arg(controle.erreurs()));
            return 1;
        }
    } catch (const std::exception& e) {
        ecrire(QStringLiteral("Contrôle impossible : %1").arg(messageErreur(e)));
        return 1;
    }
    ecrire(QStringLiteral("Tous les contrôles passent."));
    return 0;
}
