// Money and stock writes while the server dies: several stations sell, send and collect
// folios (some paid from a client's account credit), take folios back and send them again
// changed while desks collect them, take client payments, refund returns and pay out a
// credit note in a loop while the MariaDB server is killed (SIGKILL) and restarted, then
// the database is checked against what each station was told.
//
//   coupures_ventes [--racine DIR] [--postes N] [--coupures N] [--intervalle SECONDES]
//
// It starts its own throwaway server under DIR (default: a temporary folder) with
// scripts/serveur_bd.sh, kills it `--coupures` times at random moments up to `--intervalle`
// seconds apart, restarts it each time, and deletes it at the end.
//
// Each operation carries its operation token. A station told "outcome unknown" retries with
// the same token until it gets an answer. Afterwards:
//   - every operation reported as recorded is present once and complete (a sale's lines,
//     movements and payments, a collection's payment), none is partial or recorded twice;
//   - every operation present was reported as recorded or as "outcome unknown", never as a
//     plain failure, and no plain failure left a token behind; no token lacks its result;
//   - each product's stock equals its starting stock minus its outgoing plus its incoming
//     movements, the lines and returns agree with the movements; the client's balance equals
//     its credit sales minus its payments and its returns on account; the credit note's
//     payouts are those recorded;
//   - the account credit: a second client starts with a credit that the stations spend at
//     once (direct sales and collections paid from it, each taking the credit its station
//     last read, as a page left open does) and that returns on its account refill; every
//     sale paid from it is recorded once with the credit it used, a refused one leaves
//     nothing, and the balance equals the starting credit less the credit used plus the
//     returns, never above 0: no credit is spent twice, even when a COMMIT's answer is lost;
//   - the folios that stations take back and send again changed (another cart, another
//     client) while desks collect them at the version they read: each is collected once, at
//     that version (its stored version, lines, total and client those the desk read), its
//     lines those of its last resend, and no folio uses more credit than its total.
// Exit code 0 when every check holds, 1 otherwise, 2 when the server cannot be run.

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "services/base/auth_service.h"
#include "services/vente/avoirs_service.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/clients/clients_service.h"
#include "services/base/database_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/retour_produit_service.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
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
constexpr double creditDepart = 100'000; // the credit client's starting credit (balance −100 000)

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

enum class Sorte { vente, envoi, renvoi, encaissement, versement, retour, paiementAvoir };

QString typeJeton(Sorte sorte)
{
    switch (sorte) {
    case Sorte::vente: return JetonOperation::vente;
    case Sorte::envoi: return VentePosteService::jetonEnvoi;
    case Sorte::renvoi: return VentePosteService::jetonRenvoi;
    case Sorte::encaissement: return JetonOperation::encaissement;
    case Sorte::versement: return JetonOperation::versementClient;
    case Sorte::retour: return JetonOperation::retourProduit;
    case Sorte::paiementAvoir: return JetonOperation::paiementAvoir;
    }
    return {};
}

// One operation as its station saw it.
struct Tentative {
    Sorte sorte = Sorte::vente;
    QString jeton;
    QList<LigneVente> lignes; // a sale's or a send's lines; a return's one line
    bool credit = false;      // a sale on the client's account, a return refunded on it
    double soldeUtilise = 0;  // a sale's or a collection's account credit used (the credit client)
    bool surCredit = false;   // a return refunded on the credit client's account
    double montant = 0;       // a payment's, a return's, a payout's or a collection's amount
    int folioEncaisse = 0;    // the folio a collection collects, or a resend rewrites
    std::optional<int> version; // the folio's version a desk read and collects
    std::optional<int> client;  // the client of the folio a desk read and collects
    bool modifiee = false;      // a collection refused: the folio changed since the desk read it
    Issue premiere = Issue::echec; // what the first attempt answered
    std::optional<int> folio;      // a sale's, send's or collection's folio finally reported
    bool enregistree = false;      // finally reported recorded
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
        // Up to a minute on a busy PC; the restart must not find the old server still there.
        for (int i = 0; i < 6000; ++i) {
            if (!enVie(pid)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // A killed server stays a zombie until something reaps it, which may take seconds where
    // nothing reaps orphans at once: it is gone once every thread of it has ended.
    static bool enVie(pid_t pid)
    {
        if (::kill(pid, 0) != 0) return false;
        const QString taches = QStringLiteral("/proc/%1/task").arg(pid);
        if (!QDir(taches).exists()) return true;
        for (const QString& tache : QDir(taches).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(taches + QLatin1Char('/') + tache + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray texte = stat.readAll();
            const qsizetype fin = texte.lastIndexOf(") ");
            if (fin < 0 || texte.mid(fin + 2, 1) != "Z") return true;
        }
        return false;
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
    int clientCredit = 0; // starts with creditDepart of credit on account
    int posteId = 0;
    int avoirId = 0;
    SessionAuth caissier; // the client payments' session: code 110 at the bench's cash desk
};

Fixture preparer(ConnexionSql& c)
{
    Fixture f;
    f.caisseId = int(c.execute(QStringLiteral("INSERT INTO caisses (nom) VALUES ('Caisse coupures')")).lastInsertID);
    f.clientId = int(c.execute(QStringLiteral("INSERT INTO clients (nom, solde) VALUES ('Client coupures', 0)")).lastInsertID);
    f.clientCredit = int(c.execute(QStringLiteral("INSERT INTO clients (nom, solde) VALUES ('Client crédit coupures', :s)"),
                                   {{QStringLiteral("s"), -creditDepart}})
                             .lastInsertID);
    f.caissier.userId =
        int(c.execute(QStringLiteral("INSERT INTO utilisateurs (login, permissions) VALUES ('caissier_coupures', '[110]')"))
                .lastInsertID);
    f.caissier.caisseId = f.caisseId;
    f.caissier.permissions = {110};
    f.posteId = int(c.execute(QStringLiteral("INSERT INTO postes_travail (nom) VALUES ('Poste coupures')")).lastInsertID);
    f.avoirId = int(c.execute(QStringLiteral("INSERT INTO avoirs (client_nom, montant, motif) "
                                             "VALUES ('Client coupures', 1000000000, 'Avoir coupures')"))
                        .lastInsertID);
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

// The folios sent to the desks without being collected at once: desks collect them at the
// version they read while stations take them back and send them again. A folio is taken
// back by one station at a time (`reprise`), so its resends follow one another in the log.
struct FolioEnAttente {
    int id = 0;
    bool reprise = false;
};
struct FileAttente {
    std::mutex verrou;
    std::vector<FolioEnAttente> folios;

    void ajouter(int id)
    {
        std::lock_guard garde(verrou);
        folios.push_back({id, false});
    }
    void retirer(int id)
    {
        std::lock_guard garde(verrou);
        std::erase_if(folios, [id](const FolioEnAttente& f) { return f.id == id; });
    }
    // One of the oldest folios, so that desks and stations often meet on the same one; for
    // a take-back, one no other station is taking back (marked).
    std::optional<int> choisir(std::mt19937& hasard, bool pourReprise)
    {
        std::lock_guard garde(verrou);
        std::vector<int> libres;
        for (const FolioEnAttente& f : folios)
            if ((!pourReprise || !f.reprise) && libres.size() < 3) libres.push_back(f.id);
        if (libres.empty()) return std::nullopt;
        const int id = libres[std::uniform_int_distribution<size_t>(0, libres.size() - 1)(hasard)];
        if (pourReprise)
            for (FolioEnAttente& f : folios)
                if (f.id == id) f.reprise = true;
        return id;
    }
    void finirReprise(int id)
    {
        std::lock_guard garde(verrou);
        for (FolioEnAttente& f : folios)
            if (f.id == id) f.reprise = false;
    }
};

double total(const QList<LigneVente>& lignes)
{
    double t = 0;
    for (const LigneVente& l : lignes) t += l.montant();
    return t;
}

// Runs `essai` until it answers, with the same token when the first answer was "outcome
// unknown": the retries of a station that keeps its token until it learns the outcome.
template <class Essai>
void jusquAuBout(Tentative& t, Essai&& essai)
{
    auto [issue, id] = essai();
    t.premiere = issue;
    QElapsedTimer patience;
    patience.start();
    // A refusal comes after the token's row: nothing was recorded, by this attempt or an earlier one.
    while (issue != Issue::enregistree && issue != Issue::refusee && t.premiere == Issue::inconnue
           && patience.elapsed() < 120'000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++t.reprises;
        std::tie(issue, id) = essai();
    }
    t.enregistree = issue == Issue::enregistree;
    t.folio = id;
}

// One attempt of a write: its answer, or how it failed.
template <class Ecriture>
std::pair<Issue, std::optional<int>> tenter(Ecriture&& ecriture)
{
    try {
        if (const std::optional<int> id = ecriture()) return {Issue::enregistree, id};
        return {Issue::echec, std::nullopt};
    } catch (const CreditInsuffisantException&) {
        return {Issue::refusee, std::nullopt};
    } catch (const CaisseEncaissementService::FolioModifie&) {
        return {Issue::refusee, std::nullopt};
    } catch (const ErreurBd& e) {
        return {e.issueInconnue() ? Issue::inconnue : Issue::echec, std::nullopt};
    } catch (const std::exception&) {
        return {Issue::refusee, std::nullopt};
    }
}

std::optional<int> oui(bool fait) { return fait ? std::optional<int>(0) : std::nullopt; }

// One station: sells, sends and collects, takes payments and returns, pays out the credit
// note, until told to stop, and finishes the operation it is retrying.
void poste(int numero, const Fixture& f, const QString& motDePasse, const std::atomic<bool>& arret,
           std::mutex& verrou, QList<Tentative>& journal, FileAttente& file)
{
    BasePoste base;
    base.init(motDePasse);
    VenteService ventes(base);
    VentePosteService postes(base);
    CaisseEncaissementService caisse(base);
    ClientsService clients(base);
    RetourProduitService retours(base);
    AvoirsService avoirs(base);
    std::mt19937 hasard(unsigned(4242 + numero));
    std::uniform_int_distribution<int> produit(0, nombreProduits - 1), nbLignes(1, 4), quantite(1, 3), mode(0, 3),
        sorte(0, 14), centaines(1, 20), attenteCourte(0, 60);

    const auto panier = [&] {
        QList<LigneVente> lignes;
        QList<int> pris;
        for (int n = nbLignes(hasard); pris.size() < n;) {
            const int i = produit(hasard);
            if (pris.contains(i)) continue;
            pris << i;
            const StockProduit& p = f.produits[i];
            lignes.append(LigneVente{p, double(quantite(hasard)), p.pv_standard, false});
        }
        return lignes;
    };
    const auto noter = [&](Tentative&& t) {
        std::lock_guard garde(verrou);
        journal.append(std::move(t));
    };
    // The credit client's balance as this station last read it: read again after each write
    // on the account, as a sale screen does, so that other stations' spending meanwhile is
    // the only stale part (which the write refuses).
    double creditLu = creditDepart;
    const auto relireCredit = [&] {
        try {
            if (const std::optional<Client> c = clients.lireClient(f.clientCredit))
                creditLu = std::max(-c->solde, 0.0);
        } catch (const std::exception&) {
        }
    };
    // The credit a sale of `montant` takes: all of it when the credit read covers it.
    const auto creditPour = [&](double montant) { return std::min(montant, creditLu); };

    while (!arret) {
        const int tirage = sorte(hasard);
        Tentative t;
        t.jeton = JetonOperation::nouveau();
        if (tirage == 10 || tirage == 11) { // a send left to the desks
            t.sorte = Sorte::envoi;
            t.lignes = panier();
            VentePosteService::DonneesVenteEnAttente envoi;
            envoi.lignes = t.lignes;
            envoi.posteId = f.posteId;
            envoi.jeton = t.jeton;
            if (mode(hasard) == 1) envoi.clientId = f.clientCredit;
            jusquAuBout(t, [&] { return tenter([&] { return postes.creerVenteEnAttente(envoi); }); });
            if (t.enregistree && t.folio) file.ajouter(*t.folio);
            noter(std::move(t));
            continue;
        }
        if (tirage == 12) { // the station takes a pending folio back and sends it again changed
            const std::optional<int> folio = file.choisir(hasard, true);
            if (!folio) continue;
            // Taken back (or found so after a lost answer); false: collected meanwhile.
            std::optional<bool> reprise;
            QElapsedTimer patience;
            patience.start();
            while (!reprise && patience.elapsed() < 120'000) {
                try {
                    reprise = postes.reprendreVente(*folio);
                } catch (const std::exception&) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(attenteCourte(hasard))); // the seller corrects the cart
            // Sent again until recorded: a plain failure left nothing, so the seller presses again.
            for (int essai = 0; reprise.value_or(false) && essai < 50; ++essai) {
                Tentative r;
                r.sorte = Sorte::renvoi;
                r.jeton = JetonOperation::nouveau();
                r.lignes = panier();
                r.folioEncaisse = *folio;
                VentePosteService::DonneesRenvoi renvoi;
                renvoi.folioId = *folio;
                renvoi.lignes = r.lignes;
                renvoi.jeton = r.jeton;
                if (mode(hasard) == 1) renvoi.clientId = f.clientCredit;
                jusquAuBout(r, [&] { return tenter([&] { return postes.modifierEtRenvoyer(renvoi); }); });
                const bool fait = r.enregistree || r.premiere == Issue::inconnue;
                noter(std::move(r));
                if (fait) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            file.finirReprise(*folio);
            continue;
        }
        if (tirage >= 13) { // a desk collects a pending folio as it reads it
            const std::optional<int> folio = file.choisir(hasard, false);
            if (!folio) continue;
            std::optional<CaisseEncaissementService::FolioOuvert> lu;
            try {
                lu = caisse.ouvrirVente(*folio);
            } catch (const std::exception&) {
                continue;
            }
            if (!lu) continue; // taken back, or collected by another desk
            t.sorte = Sorte::encaissement;
            t.folioEncaisse = *folio;
            t.version = lu->vente.version;
            t.client = lu->vente.client_id;
            t.montant = lu->vente.montant_total;
            t.lignes = lu->lignes;
            CaisseEncaissementService::DonneesEncaissement d;
            d.caisseId = f.caisseId;
            d.folioId = *folio;
            d.version = lu->vente.version;
            if (lu->vente.client_id == f.clientCredit) t.soldeUtilise = d.soldeUtilise = creditPour(t.montant);
            d.montantEspeces = d.montantRecu = t.montant - d.soldeUtilise;
            d.jeton = t.jeton;
            std::this_thread::sleep_for(std::chrono::milliseconds(attenteCourte(hasard))); // the cashier counts the money
            jusquAuBout(t, [&] {
                return tenter([&] {
                    try {
                        return caisse.encaisser(d);
                    } catch (const CaisseEncaissementService::FolioModifie&) {
                        t.modifiee = true;
                        throw;
                    }
                });
            });
            if (t.enregistree) file.retirer(*folio);
            if (t.soldeUtilise > 0) relireCredit();
            noter(std::move(t));
            continue;
        }
        if (tirage < 4) { // a direct sale
            t.sorte = Sorte::vente;
            const int m = mode(hasard);
            t.credit = m == 0;
            t.lignes = panier();
            VenteService::DonneesVente v;
            v.caisseId = f.caisseId;
            v.lignes = t.lignes;
            v.jeton = t.jeton;
            if (t.credit) {
                v.modeEcran = QStringLiteral("credit");
                v.clientId = f.clientId;
            } else if (m == 1 && creditLu > 0) { // paid from the credit client's account
                v.clientId = f.clientCredit;
                t.soldeUtilise = v.soldeUtilise = creditPour(total(t.lignes));
                v.montantEspeces = v.montantRecu = total(t.lignes) - t.soldeUtilise;
            } else {
                v.montantEspeces = v.montantRecu = total(t.lignes);
            }
            jusquAuBout(t, [&] { return tenter([&] { return ventes.saveVente(v); }); });
            if (t.soldeUtilise > 0) relireCredit();
        } else if (tirage < 6) { // a station's send, then its collection at the desk
            t.sorte = Sorte::envoi;
            t.lignes = panier();
            const bool surCredit = mode(hasard) == 1 && creditLu > 0;
            VentePosteService::DonneesVenteEnAttente envoi;
            envoi.lignes = t.lignes;
            envoi.posteId = f.posteId;
            envoi.jeton = t.jeton;
            if (surCredit) envoi.clientId = f.clientCredit;
            jusquAuBout(t, [&] { return tenter([&] { return postes.creerVenteEnAttente(envoi); }); });
            const int folio = t.enregistree ? t.folio.value_or(0) : 0;
            const double montant = total(t.lignes);
            noter(std::move(t));
            if (folio == 0) continue;
            Tentative e;
            e.sorte = Sorte::encaissement;
            e.jeton = JetonOperation::nouveau();
            e.folioEncaisse = folio;
            e.montant = montant;
            CaisseEncaissementService::DonneesEncaissement d;
            d.caisseId = f.caisseId;
            d.folioId = folio;
            if (surCredit) e.soldeUtilise = d.soldeUtilise = creditPour(montant);
            d.montantEspeces = d.montantRecu = montant - d.soldeUtilise;
            d.jeton = e.jeton;
            jusquAuBout(e, [&] { return tenter([&] { return caisse.encaisser(d); }); });
            if (e.soldeUtilise > 0) relireCredit();
            noter(std::move(e));
            continue;
        } else if (tirage < 8) { // a payment by the client, or a refund of a return
            if (tirage == 6) {
                t.sorte = Sorte::versement;
                t.montant = 100.0 * centaines(hasard);
                jusquAuBout(t, [&] {
                    return tenter([&] {
                        return oui(clients.saveVersement(f.caissier, f.clientId, QStringLiteral("especes"), {},
                                                         t.montant, t.jeton));
                    });
                });
            } else {
                t.sorte = Sorte::retour;
                const int m = mode(hasard);
                t.credit = m == 0;
                t.surCredit = m == 1; // refills the credit client's account
                const StockProduit& p = f.produits[produit(hasard)];
                t.lignes = {LigneVente{p, double(quantite(hasard)), p.pv_standard, false}};
                t.montant = total(t.lignes);
                const QList<LigneRetour> lignes{{p, t.lignes.first().quantite, p.pv_standard}};
                jusquAuBout(t, [&] {
                    return tenter([&] {
                        return oui(retours.saveRetour(f.caisseId, t.surCredit ? f.clientCredit : f.clientId,
                                                      QDateTime::currentDateTime(), lignes,
                                                      t.credit || t.surCredit ? QStringLiteral("compte")
                                                                              : QStringLiteral("especes"),
                                                      {}, t.jeton));
                    });
                });
                if (t.surCredit) relireCredit();
            }
        } else { // a payout of the credit note
            t.sorte = Sorte::paiementAvoir;
            t.montant = 100.0 * centaines(hasard);
            jusquAuBout(t, [&] {
                return tenter([&] {
                    return oui(avoirs.payerAvoir(f.avoirId, f.caisseId, std::nullopt, QStringLiteral("especes"), {},
                                                 t.montant, t.jeton));
                });
            });
        }
        if (!t.enregistree) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        noter(std::move(t));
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
        QHash<int, const Tentative*> encaissementDuFolio;
        // The resends of each folio, in order (one station at a time takes a folio back): the
        // last recorded one gives its lines; a folio whose last resend failed waits
        // "renvoyee"; one whose resend's outcome stayed unknown is not checked further.
        QHash<int, const Tentative*> dernierRenvoi;
        QHash<int, const Tentative*> derniereTentativeRenvoi;
        QSet<int> incertains;
        for (const Tentative& t : journal) {
            parJeton.insert(t.jeton, &t);
            if (t.sorte == Sorte::encaissement && t.enregistree) {
                // Collected once: a second collection recorded is a folio paid twice.
                if (encaissementDuFolio.contains(t.folioEncaisse))
                    echec(QStringLiteral("folio %1 encaissé deux fois").arg(t.folioEncaisse));
                encaissementDuFolio.insert(t.folioEncaisse, &t);
            }
            if (t.sorte == Sorte::renvoi) {
                derniereTentativeRenvoi.insert(t.folioEncaisse, &t);
                if (t.enregistree) dernierRenvoi.insert(t.folioEncaisse, &t);
                else if (t.premiere == Issue::inconnue) incertains.insert(t.folioEncaisse);
            }
        }

        // Every token present belongs to an operation reported recorded or unknown, of its
        // kind, and points to what it recorded; every operation reported recorded has its
        // token; a plain failure left none.
        QHash<QString, QString> typeDuJeton;
        for (const LigneSql& l : c_.execute(QStringLiteral("SELECT jeton, type_operation, resultat_id "
                                                           "FROM jetons_operation")).rows) {
            const QString jeton = l.texte(QStringLiteral("jeton"));
            typeDuJeton.insert(jeton, l.texte(QStringLiteral("type_operation")));
            const Tentative* t = parJeton.value(jeton);
            if (!t) {
                echec(QStringLiteral("jeton « %1 » sans tentative connue").arg(jeton));
                continue;
            }
            if (l.texte(QStringLiteral("type_operation")) != typeJeton(t->sorte))
                echec(QStringLiteral("jeton « %1 » d'un autre type").arg(jeton));
            if (!l.valeur(QStringLiteral("resultat_id")).has_value())
                echec(QStringLiteral("jeton « %1 » sans résultat").arg(jeton));
            if (t->premiere != Issue::enregistree && t->premiere != Issue::inconnue)
                echec(QStringLiteral("%1 présent mais annoncé « %2 »").arg(typeJeton(t->sorte), texte(t->premiere)));
            if (!t->enregistree) echec(QStringLiteral("%1 enregistré, issue jamais connue").arg(typeJeton(t->sorte)));
        }
        for (const Tentative& t : journal)
            if (t.enregistree && !typeDuJeton.contains(t.jeton))
                echec(QStringLiteral("%1 annoncé enregistré, absent").arg(typeJeton(t.sorte)));

        // Every folio present comes from one sale or send, with its token; a sale or a send
        // reported recorded is there, whole, once, collected when its collection was.
        QHash<int, QString> jetonDuFolio;
        for (const LigneSql& l :
             c_.execute(QStringLiteral("SELECT f.id, j.jeton FROM folios f LEFT JOIN jetons_operation j "
                                       "ON j.resultat_id = f.id AND j.type_operation IN (:vente, :envoi)"),
                        {{QStringLiteral("vente"), JetonOperation::vente},
                         {QStringLiteral("envoi"), VentePosteService::jetonEnvoi}})
                 .rows) {
            const int id = l.texte(QStringLiteral("id")).toInt();
            const QString jeton = l.texte(QStringLiteral("jeton"));
            if (jetonDuFolio.contains(id)) echec(QStringLiteral("folio %1 : plusieurs jetons").arg(id));
            jetonDuFolio.insert(id, jeton);
            const Tentative* t = parJeton.value(jeton);
            if (!t) echec(QStringLiteral("folio %1 sans tentative connue (jeton « %2 »)").arg(id).arg(jeton));
            else if (t->folio != id) echec(QStringLiteral("folio %1 présent, le poste en a reçu un autre").arg(id));
        }
        for (const Tentative& t : journal) {
            if ((t.sorte != Sorte::vente && t.sorte != Sorte::envoi) || !t.enregistree) continue;
            const int id = t.folio.value_or(0);
            if (jetonDuFolio.value(id) != t.jeton) {
                echec(QStringLiteral("folio %1 annoncé enregistré, absent").arg(id));
                continue;
            }
            if (incertains.contains(id)) continue;
            const ParametresSql p{{QStringLiteral("id"), id}, {QStringLiteral("ref"), QStringLiteral("F#%1").arg(id)}};
            // A folio sent again holds its last resend's lines; its movements are checked
            // with the stock's, below.
            const bool renvoye = dernierRenvoi.contains(id);
            const QList<LigneVente>& lignes = renvoye ? dernierRenvoi.value(id)->lignes : t.lignes;
            if (nombre(QStringLiteral("SELECT COUNT(*) FROM folio_lignes WHERE folio_id = :id"), p) != lignes.size()
                || (!renvoye
                    && nombre(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE reference = :ref"), p)
                           != lignes.size()))
                echec(QStringLiteral("folio %1 incomplet").arg(id));
            if (std::abs(nombre(QStringLiteral("SELECT SUM(montant) FROM folio_lignes WHERE folio_id = :id"), p)
                         - total(lignes))
                > 0.005)
                echec(QStringLiteral("folio %1 : lignes fausses").arg(id));
            if (std::abs(nombre(QStringLiteral("SELECT montant_total FROM folios WHERE id = :id"), p) - total(lignes)) > 0.005)
                echec(QStringLiteral("folio %1 : total faux").arg(id));
            const bool encaisse = t.sorte == Sorte::vente ? !t.credit : encaissementDuFolio.contains(id);
            // The account credit used, as the sale or its collection recorded it; what it
            // left to pay in cash has its payment row.
            const double soldeUtilise =
                t.sorte == Sorte::vente ? t.soldeUtilise
                                        : (encaisse ? encaissementDuFolio.value(id)->soldeUtilise : 0.0);
            const bool resteAPayer = std::abs(total(lignes) - soldeUtilise) > 0.005;
            const double paiements = nombre(QStringLiteral("SELECT COUNT(*) FROM paiements WHERE folio_id = :id"), p);
            if (paiements != (encaisse && resteAPayer ? 1 : 0))
                echec(QStringLiteral("folio %1 : %2 paiement(s)").arg(id).arg(paiements));
            if (std::abs(nombre(QStringLiteral("SELECT solde_utilise FROM folios WHERE id = :id"), p) - soldeUtilise) > 0.005)
                echec(QStringLiteral("folio %1 : crédit utilisé faux").arg(id));
            const Tentative* renvoi = derniereTentativeRenvoi.value(id);
            const QString statutAttendu = encaisse                      ? QStringLiteral("ferme")
                                          : renvoi && !renvoi->enregistree ? QStringLiteral("renvoyee")
                                                                           : QStringLiteral("en_attente");
            if (t.sorte == Sorte::envoi
                && colonne(QStringLiteral("SELECT statut FROM folios WHERE id = :id"), p).value(0) != statutAttendu)
                echec(QStringLiteral("folio %1 : statut faux").arg(id));
        }

        // A folio collected at the version its desk read: that version is the one stored
        // (nothing changes a collected folio), with the lines, total and client it read; and
        // no folio uses more account credit than its total.
        for (const Tentative& t : journal) {
            if (t.sorte != Sorte::encaissement || !t.enregistree || !t.version) continue;
            const ParametresSql p{{QStringLiteral("id"), t.folioEncaisse}};
            const LigneSql l = c_.execute(QStringLiteral("SELECT statut, version, montant_total, IFNULL(client_id, 0) AS client, "
                                                         "(SELECT COUNT(*) FROM folio_lignes WHERE folio_id = f.id) AS nb, "
                                                         "(SELECT SUM(montant) FROM folio_lignes WHERE folio_id = f.id) AS lignes "
                                                         "FROM folios f WHERE id = :id"),
                                          p)
                                   .rows.value(0);
            if (l.texte(QStringLiteral("statut")) != QStringLiteral("ferme")
                || l.texte(QStringLiteral("version")).toInt() != *t.version
                || std::abs(l.texte(QStringLiteral("montant_total")).toDouble() - t.montant) > 0.005
                || std::abs(l.texte(QStringLiteral("lignes")).toDouble() - total(t.lignes)) > 0.005
                || l.texte(QStringLiteral("nb")).toInt() != t.lignes.size()
                || l.texte(QStringLiteral("client")).toInt() != t.client.value_or(0))
                echec(QStringLiteral("folio %1 encaissé à la version %2 (total %3), enregistré : %4 version %5, total %6, "
                                     "lignes %7, client %8")
                          .arg(t.folioEncaisse).arg(*t.version).arg(t.montant).arg(l.texte(QStringLiteral("statut")))
                          .arg(l.texte(QStringLiteral("version")), l.texte(QStringLiteral("montant_total")),
                               l.texte(QStringLiteral("lignes")), l.texte(QStringLiteral("client"))));
        }
        if (nombre(QStringLiteral("SELECT COUNT(*) FROM folios WHERE solde_utilise > montant_total + 0.005")) > 0)
            echec(QStringLiteral("crédit utilisé au-delà du total d'une vente"));
        if (nombre(QStringLiteral("SELECT COUNT(*) FROM folios f WHERE NOT EXISTS "
                                  "(SELECT 1 FROM folio_lignes l WHERE l.folio_id = f.id)")) > 0)
            echec(QStringLiteral("folio sans lignes"));

        // Payments, returns and payouts: as many rows and as much money as reported recorded.
        struct Table {
            Sorte sorte;
            const char* sql;
        };
        for (const Table& table : {Table{Sorte::versement, "SELECT COUNT(*), COALESCE(SUM(montant), 0) FROM versements_client"},
                                   Table{Sorte::retour, "SELECT COUNT(*), COALESCE(SUM(montant), 0) FROM retour_produit"},
                                   Table{Sorte::paiementAvoir,
                                         "SELECT COUNT(*), COALESCE(SUM(montant), 0) FROM avoirs_paiements"}}) {
            int attendues = 0;
            double somme = 0;
            for (const Tentative& t : journal)
                if (t.sorte == table.sorte && t.enregistree) ++attendues, somme += t.montant;
            const LigneSql l = c_.execute(QString::fromLatin1(table.sql)).rows.value(0);
            const int lignes = l.valeur(0).value_or(QString()).toInt();
            const double montant = l.valeur(1).value_or(QString()).toDouble();
            if (lignes != attendues || std::abs(montant - somme) > 0.005)
                echec(QStringLiteral("%1 : %2 ligne(s) pour %3, %4 pour %5")
                          .arg(typeJeton(table.sorte)).arg(lignes).arg(attendues).arg(montant).arg(somme));
        }

        // Stock against its movements, the balance against its operations.
        for (const StockProduit& p : f.produits) {
            const ParametresSql id{{QStringLiteral("id"), p.id}};
            const double stock = nombre(QStringLiteral("SELECT stock_actuel FROM tarifs WHERE id = :id"), id);
            const double sorties = nombre(QStringLiteral("SELECT COALESCE(SUM(quantite), 0) FROM mouvements_stock "
                                                         "WHERE boisson_id = :id AND type_mouvement = 'sortie'"), id);
            const double entrees = nombre(QStringLiteral("SELECT COALESCE(SUM(quantite), 0) FROM mouvements_stock "
                                                         "WHERE boisson_id = :id AND type_mouvement = 'entree'"), id);
            // What a resend gave back of the lines it replaced.
            const double remplacees = nombre(QStringLiteral("SELECT COALESCE(SUM(quantite), 0) FROM mouvements_stock "
                                                            "WHERE boisson_id = :id AND type_mouvement = 'entree' "
                                                            "AND motif = 'Modification vente (poste)'"), id);
            const double vendues = nombre(QStringLiteral("SELECT COALESCE(SUM(quantite), 0) FROM folio_lignes "
                                                         "WHERE boisson_id = :id"), id);
            const double rendues = nombre(QStringLiteral("SELECT COALESCE(SUM(quantite), 0) FROM retour_produit "
                                                         "WHERE boisson_id = :id"), id);
            if (std::abs(stockDepart - sorties + entrees - stock) > 1e-6 || std::abs(vendues - (sorties - remplacees)) > 1e-6
                || std::abs(rendues - (entrees - remplacees)) > 1e-6)
                echec(QStringLiteral("%1 : stock %2, sorties %3, entrées %4, lignes %5, retours %6")
                          .arg(p.nom).arg(stock).arg(sorties).arg(entrees).arg(vendues).arg(rendues));
        }
        const ParametresSql client{{QStringLiteral("id"), f.clientId}};
        const double solde = nombre(QStringLiteral("SELECT solde FROM clients WHERE id = :id"), client);
        const double credits = nombre(QStringLiteral("SELECT COALESCE(SUM(montant_total), 0) FROM folios "
                                                     "WHERE client_id = :id AND mode_paiement = 'credit'"), client);
        const double versements = nombre(QStringLiteral("SELECT COALESCE(SUM(montant), 0) FROM versements_client "
                                                        "WHERE client_id = :id"), client);
        const double retoursCompte = nombre(QStringLiteral("SELECT COALESCE(SUM(montant), 0) FROM retour_produit "
                                                           "WHERE client_id = :id AND mode_remboursement = 'compte'"), client);
        if (std::abs(solde - (credits - versements - retoursCompte)) > 0.005)
            echec(QStringLiteral("solde client %1, ventes à crédit %2, versements %3, retours sur compte %4")
                      .arg(solde).arg(credits).arg(versements).arg(retoursCompte));

        // The credit client: its balance moved only by the credit used and its returns, the
        // credit used is what the stations were told recorded, and never more than it had.
        const ParametresSql compte{{QStringLiteral("id"), f.clientCredit}};
        const double soldeCredit = nombre(QStringLiteral("SELECT solde FROM clients WHERE id = :id"), compte);
        const double utilise = nombre(QStringLiteral("SELECT COALESCE(SUM(solde_utilise), 0) FROM folios "
                                                     "WHERE client_id = :id AND statut = 'ferme'"), compte);
        const double rendus = nombre(QStringLiteral("SELECT COALESCE(SUM(montant), 0) FROM retour_produit "
                                                    "WHERE client_id = :id AND mode_remboursement = 'compte'"), compte);
        double annonce = 0;
        for (const Tentative& t : journal)
            if (t.enregistree && (t.sorte == Sorte::vente || t.sorte == Sorte::encaissement)) annonce += t.soldeUtilise;
        if (std::abs(utilise - annonce) > 0.005)
            echec(QStringLiteral("crédit utilisé %1 enregistré, %2 annoncé").arg(utilise).arg(annonce));
        if (std::abs(soldeCredit - (-creditDepart + utilise - rendus)) > 0.005)
            echec(QStringLiteral("solde du client crédit %1, crédit de départ %2, utilisé %3, retours %4")
                      .arg(soldeCredit).arg(creditDepart).arg(utilise).arg(rendus));
        if (soldeCredit > 0.005) echec(QStringLiteral("crédit dépensé deux fois : solde %1").arg(soldeCredit));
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
    FileAttente file;
    std::vector<std::thread> fils;
    for (int i = 0; i < postes; ++i)
        fils.emplace_back([&, i] { poste(i, fixture, serveur.motDePasse, arret, verrou, journal, file); });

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
    QHash<QString, int> parSorte;
    for (const Tentative& t : journal) {
        ++compte[int(t.premiere)];
        if (t.premiere == Issue::inconnue && t.enregistree) ++retrouvees;
        if (t.enregistree) ++parSorte[typeJeton(t.sorte)];
    }
    ecrire(QStringLiteral("%1 poste(s), %2 coupure(s), %3 tentatives : %4 enregistrées, %5 issue inconnue "
                          "(%6 retrouvées par leur jeton), %7 échecs, %8 refusées")
               .arg(postes).arg(faites).arg(journal.size()).arg(compte[0]).arg(compte[1]).arg(retrouvees)
               .arg(compte[2]).arg(compte[3]));
    QStringList detail;
    for (Sorte sorte : {Sorte::vente, Sorte::envoi, Sorte::renvoi, Sorte::encaissement, Sorte::versement,
                        Sorte::retour, Sorte::paiementAvoir})
        detail << QStringLiteral("%1 %2").arg(typeJeton(sorte)).arg(parSorte.value(typeJeton(sorte)));
    ecrire(QStringLiteral("Enregistrées par sorte : ") + detail.join(QStringLiteral(", ")));
    int surCredit[4] = {0, 0, 0, 0}, surCreditRetrouvees = 0;
    double creditUtilise = 0;
    for (const Tentative& t : journal) {
        if (!(t.soldeUtilise > 0)) continue;
        ++surCredit[int(t.premiere)];
        if (t.premiere == Issue::inconnue && t.enregistree) ++surCreditRetrouvees;
        if (t.enregistree) creditUtilise += t.soldeUtilise;
    }
    int modifiees = 0, apresRenvoi = 0;
    for (const Tentative& t : journal) {
        if (t.modifiee) ++modifiees;
        if (t.enregistree && t.version.value_or(0) > 0) ++apresRenvoi;
    }
    ecrire(QStringLiteral("Ventes reprises au poste : %1 encaissement(s) refusé(s) (vente modifiée), %2 encaissée(s) "
                          "après une reprise")
               .arg(modifiees).arg(apresRenvoi));
    ecrire(QStringLiteral("Payées sur le crédit du compte : %1 enregistrées, %2 issue inconnue (%3 retrouvées par leur "
                          "jeton), %4 échecs, %5 refusées (crédit épuisé) ; crédit utilisé %6")
               .arg(surCredit[0]).arg(surCredit[1]).arg(surCreditRetrouvees).arg(surCredit[2]).arg(surCredit[3])
               .arg(creditUtilise, 0, 'f', 2));

    try {
        ParametresConnexion p = serveur.root();
        p.base = QStringLiteral("tarmelon");
        auto c = ConnexionMariaDb::ouvrir(p);
        Controle controle(*c);
        controle.verifier(journal, fixture);
        if (surCredit[0] + surCreditRetrouvees == 0)
            controle.echec(QStringLiteral("aucune vente payée sur le crédit du compte enregistrée"));
        for (Sorte sorte : {Sorte::vente, Sorte::envoi, Sorte::renvoi, Sorte::encaissement, Sorte::versement,
                            Sorte::retour, Sorte::paiementAvoir})
            if (parSorte.value(typeJeton(sorte)) == 0)
                controle.echec(QStringLiteral("aucune opération « %1 » enregistrée").arg(typeJeton(sorte)));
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
