// A manual backup taken while four stations sell, then restored into a database of its own:
// the file holds whole sales only.
#include "services/vente/ventes_support.h"

#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/credentials_support.h"
#include "services/base/jeton_operation.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/vente/vente_service.h"
#include "support/compte_acteur.h"
#include "support/outils_mysql_factices.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Horodatage = std::chrono::steady_clock::time_point;

// The real dump tool and client against the test server; the restore goes into a database
// made and dropped by each test.
class VentesPendantSauvegardeBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        const ServeurTest& serveur = ServeurTest::actuel();
        OutilsFactices::installerServeurLocal(racine.chemin());
        OutilsFactices::installerOutilsReels(racine.chemin());
        // The migration files, which name the shop's tables and versions for the restore's check.
        const QString migrations = racine.chemin() + QStringLiteral("/sql/migrations");
        QDir().mkpath(migrations);
        const QDir sources(QStringLiteral(TARMELON_SOURCES "/sql/migrations"));
        for (const QString& nom : sources.entryList({QStringLiteral("migration_v*.sql")}, QDir::Files))
            QFile::copy(sources.filePath(nom), migrations + QLatin1Char('/') + nom);
        stockage.entrees[CredentialsService::cleUserPwd] = serveur.motDePasseUtilisateur;
        stockage.entrees[CredentialsService::cleRootPwd] = serveur.motDePasseRoot;
        restauree = serveur.base + QStringLiteral("_ventes");
        sql(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(restauree));
        sql(QStringLiteral("CREATE DATABASE `%1`").arg(restauree));
        copierCompte(*root, restauree, 1); // the acting account of the restore below
    }

    void TearDown() override
    {
        if (root)
            for (const QString& suffixe : {QString(), QStringLiteral("_avant_restauration")})
                sql(QStringLiteral("DROP DATABASE IF EXISTS `%1%2`").arg(restauree, suffixe));
        VentesBd::TearDown();
    }

    // A count over the restored database ({r}) and the live one ({v}).
    qint64 compte(const QString& texte, const ParametresSql& params = {})
    {
        QString requete = texte;
        requete.replace(QStringLiteral("{r}"), QStringLiteral("`%1`").arg(restauree))
            .replace(QStringLiteral("{v}"), QStringLiteral("`%1`").arg(ServeurTest::actuel().base));
        const ResultatSql r = sql(requete, params);
        return r.rows.isEmpty() ? -1 : r.rows.first().valeur(0).value_or(QStringLiteral("-1")).toLongLong();
    }

    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService coffre{stockage, secours};
    QString restauree;
};

struct VenteFaite {
    Horodatage debut;
    Horodatage fin;
    int folio;
};

TEST_F(VentesPendantSauvegardeBd, VentesPendantLeDumpPuisRestauration)
{
    constexpr int postes = 4;
    constexpr double stockInitial = 1'000'000;
    const int caisseId = caisse("Caisse 1");
    const int vendeur = utilisateur("awa", "Awa");
    QList<LigneVente> catalogue;
    for (const char* nom : {"Eau", "Bière", "Jus", "Soda"})
        catalogue << ligne(produit(QString::fromUtf8(nom), stockInitial, 500), 1, 500);
    // Carts of one to three lines, some with part quantities.
    const QList<QList<QPair<int, double>>> paniers{
        {{0, 1}}, {{1, 2}, {2, 1.5}}, {{3, 1}, {0, 0.25}, {2, 4}}, {{1, 1}, {3, 3}}};

    std::atomic<bool> fin = false;
    std::atomic<int> faites = 0, echecs = 0;
    std::mutex verrou;
    std::vector<VenteFaite> ventes;
    std::vector<std::thread> fils;
    for (int poste = 0; poste < postes; ++poste) {
        fils.emplace_back([&, poste] {
            auto base = nouvelleBase();
            VenteService service(*base);
            const QString modes[3] = {"especes", "mobile", "carte"};
            for (int n = 0; !fin; ++n) {
                VenteService::DonneesVente v;
                v.caisseId = caisseId;
                v.utilisateurId = vendeur;
                double total = 0;
                for (const auto& [k, quantite] : paniers[(n + poste) % paniers.size()]) {
                    v.lignes << catalogue[k];
                    v.lignes.last().quantite = quantite;
                    total += quantite * 500;
                }
                const QString mode = modes[(n + poste) % 3];
                (mode == "especes" ? v.montantEspeces : mode == "mobile" ? v.montantMobile : v.montantCarte) = total;
                v.montantRecu = total;
                v.jeton = JetonOperation::nouveau();
                const Horodatage debut = std::chrono::steady_clock::now();
                std::optional<int> folio;
                for (int essai = 0; essai < 3 && !folio; ++essai) {
                    try {
                        folio = service.saveVente(v);
                        if (!folio) break;
                    } catch (const ErreurBd& e) {
                        if (!e.issueInconnue()) break; // else the same token tells
                    } catch (...) {
                        break;
                    }
                }
                if (!folio) {
                    ++echecs;
                    continue;
                }
                std::lock_guard garde(verrou);
                ventes.push_back({debut, std::chrono::steady_clock::now(), *folio});
                ++faites;
            }
        });
    }

    // The dump lasts while the stations sell because the test holds it, not because the
    // machine is slow: a connection of the test write-locks a table no sale touches, so the
    // dump, its snapshot taken, waits at that table's rows until a few sales have begun and
    // ended behind it, then the lock is let go.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto venduesDepuis = [&](Horodatage depuis) {
        std::lock_guard garde(verrou);
        return std::count_if(ventes.begin(), ventes.end(), [&](const VenteFaite& v) { return v.debut >= depuis; });
    };
    std::atomic<bool> verrouPris = false, dumpRetenu = false;
    QString erreurRetenue; // read once the thread has ended
    std::thread retenue([&] {
        try {
            auto verrouilleur = ServeurTest::actuel().connexionRoot();
            auto observateur = ServeurTest::actuel().connexionRoot();
            verrouilleur->execute(QStringLiteral("LOCK TABLES banques WRITE"));
            verrouPris = true;
            const auto attendu = [&] {
                return observateur
                           ->execute(QStringLiteral(
                               "SELECT COUNT(*) AS n FROM information_schema.processlist WHERE db = DATABASE() "
                               "AND state LIKE 'Waiting for table metadata lock' AND info LIKE '%FROM `banques`%'"))
                           .rows.value(0)
                           .texte(QStringLiteral("n"))
                       != QStringLiteral("0");
            };
            while (!attendu() && std::chrono::steady_clock::now() < limite)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            dumpRetenu = attendu();
            const Horodatage retenu = std::chrono::steady_clock::now();
            while (venduesDepuis(retenu) < 3 && std::chrono::steady_clock::now() < limite)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            verrouilleur->execute(QStringLiteral("UNLOCK TABLES"));
        } catch (const ErreurBd& e) {
            erreurRetenue = e.message();
            verrouPris = true; // the dump goes on unheld, and the test fails below
        }
    });

    // The dump starts once the stations have made a few sales, and they go on after it.
    SauvegardeService sauvegarde(coffre, SauvegardeService::Cible{ServeurTest::actuel().base, ServeurTest::actuel().port});
    while ((faites < 4 * postes || !verrouPris) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Horodatage avantDump = std::chrono::steady_clock::now();
    const std::optional<QString> chemin = sauvegarde.sauvegarderMaintenant();
    const Horodatage apresDump = std::chrono::steady_clock::now();
    retenue.join();
    const int aLaFin = faites;
    while (faites < aLaFin + 2 * postes && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fin = true;
    for (std::thread& f : fils) f.join();

    ASSERT_TRUE(chemin.has_value()) << sauvegarde.derniereErreur().value_or(QString()).toStdString();
    EXPECT_TRUE(dumpRetenu.load()) << "le dump n'a pas attendu à la table verrouillée " << erreurRetenue.toStdString();
    EXPECT_EQ(echecs.load(), 0);
    QList<int> avant, pendant, apres; // ended before the dump, made during it, begun after it
    for (const VenteFaite& v : ventes) {
        if (v.fin < avantDump) avant << v.folio;
        else if (v.debut >= avantDump && v.fin <= apresDump) pendant << v.folio;
        else if (v.debut > apresDump) apres << v.folio;
    }
    qInfo() << "ventes : avant le dump" << avant.size() << ", pendant" << pendant.size() << ", après" << apres.size()
            << "; dump en"
            << std::chrono::duration_cast<std::chrono::milliseconds>(apresDump - avantDump).count() << "ms";
    EXPECT_GE(pendant.size(), 3);
    ASSERT_FALSE(apres.isEmpty());

    SessionAuth admin;
    admin.userId = 1;
    admin.role = QStringLiteral("admin");
    // The copy goes to a database of its own, so that the live one stays to compare with: its
    // header names that database, as a dump of the shop's own names the shop's.
    {
        QFile fichier(*chemin);
        ASSERT_TRUE(fichier.open(QIODevice::ReadWrite));
        QByteArray texte = fichier.readAll();
        const QByteArray vivante = "Database: " + ServeurTest::actuel().base.toUtf8() + '\n';
        const qsizetype position = texte.indexOf(vivante);
        ASSERT_GE(position, 0);
        ASSERT_LT(position, 4096);
        texte.replace(position, vivante.size(), "Database: " + restauree.toUtf8() + '\n');
        ASSERT_TRUE(fichier.resize(0));
        ASSERT_EQ(fichier.write(texte), texte.size());
    }
    SauvegardeService restauration(coffre, SauvegardeService::Cible{restauree, ServeurTest::actuel().port});
    ASSERT_TRUE(restauration.restaurer(admin, *chemin)) << restauration.derniereErreur().value_or(QString()).toStdString();

    // What ended before the dump is there, what began after it is not.
    const auto presents = [&](const QList<int>& folios) {
        ParametresSql p;
        const QString marques = AidesDonnees::marques(folios, p);
        return compte(QStringLiteral("SELECT COUNT(*) FROM {r}.folios WHERE id IN (%1)").arg(marques), p);
    };
    EXPECT_EQ(presents(avant), avant.size());
    EXPECT_EQ(presents(apres), 0);
    EXPECT_GE(compte(QStringLiteral("SELECT COUNT(*) FROM {r}.folios")), avant.size());

    // Every folio has the lines, payments and stock movements it has in the live database,
    // and nothing points to a folio the file lacks.
    EXPECT_EQ(compte(QStringLiteral(
                  "SELECT COUNT(*) FROM {r}.folios f WHERE "
                  "(SELECT COUNT(*) FROM {r}.folio_lignes l WHERE l.folio_id = f.id) = 0 "
                  "OR (SELECT COUNT(*) FROM {r}.paiements p WHERE p.folio_id = f.id) = 0 "
                  "OR (SELECT COUNT(*) FROM {r}.mouvements_stock m WHERE m.reference = CONCAT('F#', f.id)) = 0 "
                  "OR (SELECT COUNT(*) FROM {r}.folio_lignes l WHERE l.folio_id = f.id) "
                  "   <> (SELECT COUNT(*) FROM {v}.folio_lignes l WHERE l.folio_id = f.id) "
                  "OR (SELECT COUNT(*) FROM {r}.paiements p WHERE p.folio_id = f.id) "
                  "   <> (SELECT COUNT(*) FROM {v}.paiements p WHERE p.folio_id = f.id) "
                  "OR (SELECT SUM(l.quantite) FROM {r}.folio_lignes l WHERE l.folio_id = f.id) "
                  "   <> (SELECT SUM(m.quantite) FROM {r}.mouvements_stock m WHERE m.reference = CONCAT('F#', f.id) "
                  "       AND m.type_mouvement = 'sortie')")),
              0);
    EXPECT_EQ(compte(QStringLiteral("SELECT (SELECT COUNT(*) FROM {r}.folio_lignes l WHERE NOT EXISTS "
                                    "  (SELECT 1 FROM {r}.folios f WHERE f.id = l.folio_id)) "
                                    "+ (SELECT COUNT(*) FROM {r}.paiements p WHERE NOT EXISTS "
                                    "  (SELECT 1 FROM {r}.folios f WHERE f.id = p.folio_id)) "
                                    "+ (SELECT COUNT(*) FROM {r}.mouvements_stock m WHERE NOT EXISTS "
                                    "  (SELECT 1 FROM {r}.folios f WHERE CONCAT('F#', f.id) = m.reference))")),
              0);

    // Every token points to a folio of the file, and every folio has its token.
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM {r}.jetons_operation j WHERE NOT EXISTS "
                                    "(SELECT 1 FROM {r}.folios f WHERE f.id = j.resultat_id)")),
              0);
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM {r}.folios f WHERE (SELECT COUNT(*) FROM {r}.jetons_operation j "
                                    "WHERE j.type_operation = :type AND j.resultat_id = f.id) <> 1"),
                     {{QStringLiteral("type"), JetonOperation::vente}}),
              0);

    // Each product's stock is its first stock less the sales' movements the file holds.
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM {r}.mouvements_stock WHERE type_mouvement <> 'sortie'")), 0);
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM {r}.tarifs t WHERE t.nom LIKE 'ESSAI VENTE %' AND "
                                    "t.stock_actuel <> :initial - (SELECT COALESCE(SUM(m.quantite), 0) FROM "
                                    "{r}.mouvements_stock m WHERE m.boisson_id = t.id)"),
                     {{QStringLiteral("initial"), stockInitial}}),
              0);
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM {r}.tarifs WHERE nom LIKE 'ESSAI VENTE %'")), catalogue.size());
}

} // namespace
