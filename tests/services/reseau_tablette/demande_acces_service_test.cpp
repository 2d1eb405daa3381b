#include "support/base_test.h"
#include "support/compte_jumelage_test.h"
#include "support/mysql_clair_factice.h"
#include "support/proxy_tcp.h"

#include "services/base/credentials_support.h"

#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/installation.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/reseau_tablette/pairing_service.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString messageExpiree = QStringLiteral("Cette demande a expiré ou a déjà été traitée.");
const QString messageCleInvalide = QStringLiteral("Clé de la demande invalide — demande à refuser.");

class DemandeAccesBd : public CompteJumelageBd {
protected:
    static DemandeEnCours preparer(const QString& hote = QStringLiteral(" 127.0.0.1 "),
                                   const QString& nom = QStringLiteral(" Caisse 2 "))
    {
        return DemandeAccesService::preparer(hote, nom).result();
    }

    // A pending row written as the requester would, `minutes` old.
    qint64 inserer(const QString& cle, int minutes = 0)
    {
        root->execute(QStringLiteral("INSERT INTO demandes_acces (poste_id, nom_poste, plateforme, cle_publique, created_at) "
                                     "VALUES (:id, :nom, 'windows', :cle, NOW() - INTERVAL :m MINUTE)"),
                      {{QStringLiteral("id"), QStringLiteral("%1").arg(++numero, 32, 10, QLatin1Char('0'))},
                       {QStringLiteral("nom"), QStringLiteral("Poste %1").arg(numero)},
                       {QStringLiteral("cle"), cle},
                       {QStringLiteral("m"), minutes}});
        return root->execute(QStringLiteral("SELECT MAX(id) AS id FROM demandes_acces")).rows.first().texte(QStringLiteral("id")).toLongLong();
    }

    DemandeAcces lire(qint64 id)
    {
        const ResultatSql r = root->execute(
            QStringLiteral("SELECT *, (created_at < NOW() - INTERVAL 30 MINUTE) AS expiree FROM demandes_acces WHERE id = :id"),
            {{QStringLiteral("id"), id}});
        return r.rows.isEmpty() ? DemandeAcces{} : DemandeAcces::_depuis(r.rows.first());
    }

    QString statut(qint64 id) { return lire(id).statut; }

    int numero = 0;
    DemandeAccesServiceTest demandeur; // the new PC: no data layer
};

// A whole request: the new PC inserts its row through the restricted account and reads it
// pending; a second insertion of the same id (a first answer lost) counts as sent; the
// deciding station lists it with the same code, accepts it, and the new PC reads the password.
TEST_F(DemandeAccesBd, DemandeAccepteeDonneLeMotDePasse)
{
    DemandeEnCours demande = preparer();
    EXPECT_EQ(demande.hote, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(demande.nom, QStringLiteral("Caisse 2"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(demande.identifiant).hasMatch());
    EXPECT_FALSE(demande.envoyee);

    EXPECT_EQ(demandeur.verifier(demande).etat, EtatDemande::enAttente);
    EXPECT_TRUE(demande.envoyee);
    demande.envoyee = false;
    EXPECT_NO_THROW(demandeur.envoyer(demande));
    EXPECT_TRUE(demande.envoyee);

    DemandeAccesServiceTest decideur(db.get());
    const QList<DemandeAcces> liste = decideur.demandesEnAttente();
    ASSERT_EQ(liste.size(), 1);
    const DemandeAcces& ligne = liste.first();
    EXPECT_EQ(ligne.posteId, demande.identifiant);
    EXPECT_EQ(ligne.nomPoste, QStringLiteral("Caisse 2"));
    EXPECT_EQ(ligne.plateforme, QStringLiteral("windows"));
    EXPECT_EQ(ligne.clePublique, demande.paire.clePublique());
    EXPECT_EQ(ChiffrementTablette::codeVerification(ligne.clePublique), demande.codeVerification());

    decideur.accepter(gerant, ligne, QStringLiteral("Gérant"), credentials);
    const ResultatSuivi accepte = demandeur.verifier(demande);
    EXPECT_EQ(accepte.etat, EtatDemande::acceptee);
    EXPECT_EQ(accepte.motDePasse, serveur().motDePasseUtilisateur);
}

// The reading of a row, each case set on the server as root.
TEST_F(DemandeAccesBd, LectureDeLaLigne)
{
    DemandeEnCours demande = preparer();
    demandeur.envoyer(demande);
    const QString chiffre = DemandeAccesService::chiffrerPour(demande.paire.clePublique(), QStringLiteral("motDePasse-é"));
    struct Cas {
        const char* nom;
        QString miseAJour; // on the request's row
        EtatDemande attendu;
    };
    const std::vector<Cas> cas = {
        {"en attente", QStringLiteral("statut = 'en_attente'"), EtatDemande::enAttente},
        {"acceptée sans mot de passe (NULL)", QStringLiteral("statut = 'acceptee', mdp_chiffre = NULL"), EtatDemande::enAttente},
        {"acceptée sans mot de passe (vide)", QStringLiteral("statut = 'acceptee', mdp_chiffre = ''"), EtatDemande::enAttente},
        {"refusée", QStringLiteral("statut = 'refusee', mdp_chiffre = NULL"), EtatDemande::refusee},
        {"en attente depuis 31 minutes",
         QStringLiteral("statut = 'en_attente', created_at = NOW() - INTERVAL 31 MINUTE"), EtatDemande::expiree},
        {"acceptée il y a deux heures", QStringLiteral("statut = 'acceptee', mdp_chiffre = :mdp"), EtatDemande::acceptee},
        {"refusée il y a deux heures", QStringLiteral("statut = 'refusee'"), EtatDemande::refusee},
        {"mot de passe illisible", QStringLiteral("statut = 'acceptee', mdp_chiffre = 'AAAA'"), EtatDemande::injoignable},
    };
    for (const Cas& c : cas) {
        ParametresSql params{{QStringLiteral("id"), demande.identifiant}};
        if (c.miseAJour.contains(QStringLiteral(":mdp"))) params.insert(QStringLiteral("mdp"), chiffre);
        root->execute(QStringLiteral("UPDATE demandes_acces SET ") + c.miseAJour + QStringLiteral(" WHERE poste_id = :id"),
                      params);
        CaptureJournal journal;
        const ResultatSuivi r = demandeur.verifier(demande);
        EXPECT_EQ(r.etat, c.attendu) << c.nom;
        EXPECT_EQ(r.motDePasse, c.attendu == EtatDemande::acceptee ? QStringLiteral("motDePasse-é") : QString()) << c.nom;
        if (c.attendu == EtatDemande::injoignable) {
            ASSERT_FALSE(journal.lignes().isEmpty());
            EXPECT_TRUE(journal.lignes().last().startsWith(QStringLiteral("[DemandeAcces] vérification : ")))
                << journal.lignes().last().toStdString();
        }
        if (c.miseAJour.contains(QStringLiteral("31 MINUTE")))
            root->execute(QStringLiteral("UPDATE demandes_acces SET created_at = NOW() - INTERVAL 2 HOUR"));
    }

    // Deleted by the cleaning: expired.
    root->execute(QStringLiteral("DELETE FROM demandes_acces"));
    EXPECT_EQ(demandeur.verifier(demande).etat, EtatDemande::expiree);
}

// A server that cannot be reached, a station without the account's setting or with a wrong
// one (the login refused, as when the account changed its own password) reads `injoignable`,
// the refused login with its message, and the insertion is tried again at the next check.
TEST_F(DemandeAccesBd, ServeurInjoignableRessaieLEnvoi)
{
    DemandeEnCours demande = preparer(QStringLiteral("127.0.0.2")); // nothing listens there
    const ResultatSuivi silence = demandeur.verifier(demande);
    EXPECT_EQ(silence.etat, EtatDemande::injoignable);
    EXPECT_TRUE(silence.motif.isEmpty()) << silence.motif.toStdString();
    EXPECT_FALSE(demande.envoyee);

    demande.hote = QStringLiteral("127.0.0.1");
    QSettings reglages(AuthService::fichierReglagesInstallation(), QSettings::IniFormat);
    reglages.remove(PairingService::cleReglageJumelage);
    reglages.sync();
    EXPECT_EQ(demandeur.verifier(demande).etat, EtatDemande::injoignable);
    EXPECT_THROW(demandeur.envoyer(demande), Erreur);
    EXPECT_FALSE(demande.envoyee);

    reglages.setValue(PairingService::cleReglageJumelage, QStringLiteral("PasLeBonMotDePasse42"));
    reglages.sync();
    const ResultatSuivi refus = demandeur.verifier(demande);
    EXPECT_EQ(refus.etat, EtatDemande::injoignable);
    EXPECT_EQ(refus.motif, PairingService::messageCompteChange);
    EXPECT_FALSE(demande.envoyee);

    reglages.setValue(PairingService::cleReglageJumelage, motDePasseJumelageServeur());
    reglages.sync();
    EXPECT_EQ(demandeur.verifier(demande).etat, EtatDemande::enAttente);
    EXPECT_TRUE(demande.envoyee);
}

// The restricted account's requests record the address they came from and are bounded: 3
// pending from one address, 20 pending in all, each refusal read as the check's motif with
// the server's message; a request already there still counts as sent, and decided or expired
// requests no longer count. Rows written as root stand for other stations' requests.
TEST_F(DemandeAccesBd, TropDeDemandesEnAttenteRefusees)
{
    const QString parPoste = QStringLiteral("Trop de demandes d'accès en attente depuis ce poste : attendez qu'un "
                                            "responsable les traite ou qu'elles expirent.");
    const QString auTotal = QStringLiteral("Trop de demandes d'accès en attente sur le serveur : réessayez plus tard.");
    const auto refus = [this](const QString& motif) {
        DemandeEnCours demande = preparer();
        const ResultatSuivi r = demandeur.verifier(demande);
        EXPECT_EQ(r.etat, EtatDemande::injoignable);
        EXPECT_EQ(r.motif, motif);
        EXPECT_FALSE(demande.envoyee);
    };
    const auto envoi = [this] {
        DemandeEnCours demande = preparer();
        EXPECT_EQ(demandeur.verifier(demande).etat, EtatDemande::enAttente);
        return demande;
    };

    DemandeEnCours premiere = envoi();
    envoi();
    envoi();
    refus(parPoste);
    const ResultatSql adresses = root->execute(QStringLiteral("SELECT DISTINCT ip_source FROM demandes_acces"));
    ASSERT_EQ(adresses.rows.size(), 1);
    EXPECT_EQ(adresses.rows.first().texte(QStringLiteral("ip_source")), QStringLiteral("127.0.0.1"));
    premiere.envoyee = false;
    EXPECT_NO_THROW(demandeur.envoyer(premiere));
    EXPECT_TRUE(premiere.envoyee);

    root->execute(QStringLiteral("UPDATE demandes_acces SET statut = 'refusee'"));
    for (int i = 0; i < 19; ++i) inserer(QStringLiteral("ab:10001"));
    envoi();
    refus(auTotal);
    root->execute(QStringLiteral("UPDATE demandes_acces SET created_at = NOW() - INTERVAL 31 MINUTE WHERE ip_source IS NULL"));
    envoi();
    EXPECT_EQ(root->execute(QStringLiteral("SELECT COUNT(*) AS n FROM demandes_acces")).rows.first().texte(QStringLiteral("n")),
              QStringLiteral("24"));
}

// Whatever clock its session sets, a restricted session's request is dated by the server's
// own clock and counted by it: a session a year back (`SET timestamp`) or at either end of the
// time zones gets its address's 3 pending requests, dated now as the deciding side reads it,
// then the refusal of a fourth; a session dated ahead of the server's clock is refused its
// row. Meanwhile a PC at another address still sends its request.
TEST_F(DemandeAccesBd, LimitesSurLHorlogeDuServeur)
{
    const QString parPoste = QStringLiteral("Trop de demandes d'accès en attente depuis ce poste : attendez qu'un "
                                            "responsable les traite ou qu'elles expirent.");
    const QString enAvance = QStringLiteral("Demande d'accès refusée : sa date est postérieure à l'heure du serveur.");
    const QString inserer = QStringLiteral("INSERT INTO demandes_acces (poste_id, nom_poste, plateforme, cle_publique) "
                                           "VALUES (:id, 'Caisse', 'windows', 'ab:10001')");
    const auto refusee = [&](ConnexionMariaDb& c, const QString& id, const QString& message) {
        try {
            c.execute(inserer, {{QStringLiteral("id"), id}});
            ADD_FAILURE() << "demande acceptée : " << id.toStdString();
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.code(), 1644u) << e.message().toStdString();
            EXPECT_EQ(e.message(), message);
        }
    };
    const QStringList horloges = {
        QStringLiteral("SET timestamp = UNIX_TIMESTAMP(SYSDATE()) - 365 * 86400"),
        QStringLiteral("SET time_zone = '-12:00'"),
        QStringLiteral("SET time_zone = '+13:00'"),
        QStringLiteral("SET time_zone = '+13:00', timestamp = UNIX_TIMESTAMP(SYSDATE()) - 86400"),
        QStringLiteral("SET time_zone = '-12:00', timestamp = UNIX_TIMESTAMP(SYSDATE()) - 86400"),
    };
    // Ahead of the server: a little, or to 2037 as read at either end of the time zones.
    const QStringList enAvanceSurLeServeur = {
        QStringLiteral("SET time_zone = DEFAULT, timestamp = UNIX_TIMESTAMP(SYSDATE()) + 120"),
        QStringLiteral("SET time_zone = '-12:00', timestamp = UNIX_TIMESTAMP('2037-06-01')"),
        QStringLiteral("SET time_zone = '+13:00', timestamp = UNIX_TIMESTAMP('2037-06-01')"),
    };
    int n = 0;
    const auto identifiant = [&n] { return QStringLiteral("%1").arg(++n, 32, 10, QLatin1Char('0')); };
    for (const QString& horloge : horloges) {
        SCOPED_TRACE(horloge.toStdString());
        root->execute(QStringLiteral("DELETE FROM demandes_acces"));
        std::unique_ptr<ConnexionMariaDb> c = connexionJumelage();
        c->execute(horloge);
        for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(c->execute(inserer, {{QStringLiteral("id"), identifiant()}}));
        refusee(*c, identifiant(), parPoste);
        EXPECT_EQ(root->execute(QStringLiteral("SELECT COUNT(*) AS n FROM demandes_acces WHERE created_at BETWEEN "
                                               "NOW() - INTERVAL 1 MINUTE AND NOW()"))
                      .rows.first()
                      .texte(QStringLiteral("n")),
                  QStringLiteral("3"));
        EXPECT_EQ(DemandeAccesServiceTest(db.get()).demandesEnAttente().size(), 3);
    }
    for (const QString& horloge : enAvanceSurLeServeur) {
        SCOPED_TRACE(horloge.toStdString());
        root->execute(QStringLiteral("DELETE FROM demandes_acces"));
        std::unique_ptr<ConnexionMariaDb> c = connexionJumelage();
        c->execute(horloge);
        refusee(*c, identifiant(), enAvance);
        EXPECT_EQ(root->execute(QStringLiteral("SELECT COUNT(*) AS n FROM demandes_acces")).rows.first().texte(QStringLiteral("n")),
                  QStringLiteral("0"));
    }

    // One address has filled its share, with whatever clock: another still asks.
    root->execute(QStringLiteral("DELETE FROM demandes_acces"));
    for (const QString& horloge : horloges) {
        std::unique_ptr<ConnexionMariaDb> c = connexionJumelage();
        c->execute(horloge);
        for (int i = 0; i < 3; ++i) {
            try {
                c->execute(inserer, {{QStringLiteral("id"), identifiant()}});
            } catch (const ErreurBd& e) {
                EXPECT_EQ(e.message(), parPoste);
            }
        }
    }
    ProxyTcp autrePoste(static_cast<unsigned short>(serveur().port));
    autrePoste.depuis("127.0.0.2");
    demandeur.autrePort = autrePoste.port();
    DemandeEnCours demande = preparer();
    const ResultatSuivi envoi = demandeur.verifier(demande);
    EXPECT_EQ(envoi.etat, EtatDemande::enAttente) << envoi.motif.toStdString();
    const ResultatSql adresses = root->execute(
        QStringLiteral("SELECT ip_source, COUNT(*) AS n FROM demandes_acces GROUP BY ip_source ORDER BY ip_source"));
    ASSERT_EQ(adresses.rows.size(), 2);
    EXPECT_EQ(adresses.rows[0].texte(QStringLiteral("ip_source")) + QLatin1Char(' ') + adresses.rows[0].texte(QStringLiteral("n")),
              QStringLiteral("127.0.0.1 3"));
    EXPECT_EQ(adresses.rows[1].texte(QStringLiteral("ip_source")) + QLatin1Char(' ') + adresses.rows[1].texte(QStringLiteral("n")),
              QStringLiteral("127.0.0.2 1"));
}

// `suivre` reports every check until the first final state; a cancel ends it at once, even
// in its pause.
TEST_F(DemandeAccesBd, SuivreJusquALaDecisionOuLAnnulation)
{
    DemandeEnCours demande = preparer();
    std::mutex verrou;
    std::vector<EtatDemande> etats;
    std::atomic<bool> annule = false;
    std::thread suivi([&] {
        demandeur.suivre(
            demande,
            [&](const ResultatSuivi& r) {
                std::lock_guard garde(verrou);
                etats.push_back(r.etat);
                return true;
            },
            annule, 50);
    });
    const auto nombre = [&] {
        std::lock_guard garde(verrou);
        return etats.size();
    };
    while (nombre() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    root->execute(QStringLiteral("UPDATE demandes_acces SET statut = 'refusee'"));
    suivi.join();
    ASSERT_GE(etats.size(), 3u);
    EXPECT_EQ(etats.front(), EtatDemande::enAttente);
    EXPECT_EQ(etats.back(), EtatDemande::refusee);

    // Cancelled during a 60 s pause: it ends long before the pause would have.
    DemandeEnCours autre = preparer();
    std::atomic<int> resultats = 0;
    std::thread attente([&] {
        demandeur.suivre(autre, [&](const ResultatSuivi&) {
            ++resultats;
            return true;
        }, annule, 60'000);
    });
    while (resultats == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto debut = std::chrono::steady_clock::now();
    annule = true;
    attente.join();
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(20));
    EXPECT_EQ(resultats, 1);
}

// Past 30 minutes a request still listed a moment ago can no longer be accepted, but can be
// refused; decided once, it stays decided.
TEST_F(DemandeAccesBd, ExpirationEtDecisionUnique)
{
    DemandeEnCours demande = preparer();
    demandeur.envoyer(demande);
    DemandeAccesServiceTest decideur(db.get());
    const DemandeAcces ligne = decideur.demandesEnAttente().value(0);
    ASSERT_GT(ligne.id, 0);
    root->execute(QStringLiteral("UPDATE demandes_acces SET created_at = NOW() - INTERVAL 30 MINUTE - INTERVAL 5 SECOND"));
    try {
        decideur.accepter(gerant, ligne, QStringLiteral("Gérant"), credentials);
        ADD_FAILURE() << "demande expirée acceptée";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.message(), messageExpiree);
    }
    EXPECT_TRUE(lire(ligne.id).decidePar == std::nullopt);
    decideur.refuser(gerant, ligne, QStringLiteral("Gérant"));
    EXPECT_EQ(statut(ligne.id), QStringLiteral("refusee"));
    EXPECT_EQ(lire(ligne.id).decidePar, QStringLiteral("Gérant"));
    try {
        decideur.refuser(gerant, ligne, QStringLiteral("Autre"));
        ADD_FAILURE() << "demande refusée deux fois";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cette demande a déjà été traitée."));
    }
    EXPECT_EQ(demandeur.verifier(demande).etat, EtatDemande::refusee);
}

// Two stations accepting at the same moment: exactly one decision goes through. Each station
// is a PC of its own, as in the shop: its secure store, its copy and its data layer are made,
// used and destroyed on its own thread, and nothing but the server is shared.
TEST_F(DemandeAccesBd, DeuxDecideursUnSeulGagne)
{
    DemandeEnCours demande = preparer();
    demandeur.envoyer(demande);
    const DemandeAcces ligne = DemandeAccesServiceTest(db.get()).demandesEnAttente().value(0);
    const QString motDePasse = serveur().motDePasseUtilisateur;
    constexpr int postes = 3;
    std::vector<QString> echecs(postes);
    std::vector<char> connectes(postes, 0);
    std::atomic<int> prets = 0;
    std::vector<std::thread> fils;
    for (int i = 0; i < postes; ++i) {
        fils.emplace_back([&, i] {
            StockageMemoire stockagePoste;
            stockagePoste.entrees[CredentialsService::cleUserPwd] = motDePasse;
            SecoursMemoire secoursPoste;
            CredentialsService coffre(stockagePoste, secoursPoste);
            DatabaseServiceTest base;
            base.init(motDePasse);
            connectes[std::size_t(i)] = base.connecte();
            DemandeAccesServiceTest poste(&base);
            ++prets;
            while (prets < postes) std::this_thread::yield();
            if (!connectes[std::size_t(i)]) return;
            try {
                poste.accepter(gerant, ligne, QStringLiteral("Poste %1").arg(i), coffre);
            } catch (const Erreur& e) {
                echecs[std::size_t(i)] = e.message();
            }
        });
    }
    for (std::thread& f : fils) f.join();
    ASSERT_EQ(std::count(connectes.begin(), connectes.end(), 1), postes);
    int gagnants = 0;
    for (const QString& e : echecs) {
        if (e.isEmpty()) ++gagnants;
        else EXPECT_EQ(e, messageExpiree);
    }
    EXPECT_EQ(gagnants, 1);
    const ResultatSuivi r = demandeur.verifier(demande);
    EXPECT_EQ(r.etat, EtatDemande::acceptee);
    EXPECT_EQ(r.motDePasse, serveur().motDePasseUtilisateur);
}

// The list of pending requests keeps the newest when it is cut, and leaves out the expired.
TEST_F(DemandeAccesBd, EnAttenteLesPlusRecentes)
{
    for (int minutes : {40, 12, 2, 10, 4, 8, 6, 14}) inserer(QStringLiteral("ab:10001"), minutes);
    QStringList noms;
    for (const DemandeAcces& d : DemandeAccesServiceTest(db.get()).demandesEnAttente(5)) noms.append(d.nomPoste);
    EXPECT_EQ(noms, (QStringList{QStringLiteral("Poste 3"), QStringLiteral("Poste 5"), QStringLiteral("Poste 7"),
                                 QStringLiteral("Poste 6"), QStringLiteral("Poste 4")}))
        << noms.join(QLatin1Char(',')).toStdString();
}

// Keys that cannot carry the password: accepting writes nothing, refusing still works.
TEST_F(DemandeAccesBd, CleInvalideRefusable)
{
    const QString modulus1024 = QStringLiteral("c") + QString(255, QLatin1Char('1'));
    const QString modulus2048 = QStringLiteral("c") + QString(511, QLatin1Char('1'));
    const QStringList cles = {modulus1024 + QStringLiteral(":10001"), modulus2048,
                              modulus2048 + QStringLiteral(":1000g"), QStringLiteral("xyz:10001")};
    DemandeAccesServiceTest decideur(db.get());
    for (const QString& cle : cles) {
        const DemandeAcces ligne = lire(inserer(cle));
        try {
            decideur.accepter(gerant, ligne, QStringLiteral("Gérant"), credentials);
            ADD_FAILURE() << "clé acceptée : " << cle.left(20).toStdString();
        } catch (const Erreur& e) {
            EXPECT_EQ(e.message(), messageCleInvalide) << cle.left(20).toStdString();
        }
        EXPECT_EQ(statut(ligne.id), QStringLiteral("en_attente"));
        decideur.refuser(gerant, ligne, QStringLiteral("Gérant"));
        EXPECT_EQ(statut(ligne.id), QStringLiteral("refusee"));
    }
}

// Without code 907 (or nobody logged in), neither decision writes anything.
TEST_F(DemandeAccesBd, DecisionSans907NEcritRien)
{
    DemandeEnCours demande = preparer();
    demandeur.envoyer(demande);
    DemandeAccesServiceTest decideur(db.get());
    const DemandeAcces ligne = decideur.demandesEnAttente().value(0);
    SessionAuth sans907 = gerant;
    sans907.permissions = {9, 901, 902};
    SessionAuth personne = gerant;
    personne.userId.reset();
    for (const SessionAuth& qui : {sans907, personne}) {
        EXPECT_THROW(decideur.accepter(qui, ligne, QStringLiteral("X"), credentials), Erreur);
        EXPECT_THROW(decideur.refuser(qui, ligne, QStringLiteral("X")), Erreur);
    }
    const DemandeAcces apres = lire(ligne.id);
    EXPECT_EQ(apres.statut, QStringLiteral("en_attente"));
    EXPECT_FALSE(apres.decidePar.has_value());
    EXPECT_FALSE(apres.decideAt.has_value());
}

// The cleaning deletes the pending rows older than a day, and nothing decided.
TEST_F(DemandeAccesBd, NettoyerLesVieillesDemandesEnAttente)
{
    const qint64 vieille = inserer(QStringLiteral("ab:10001"), 24 * 60 + 5);
    const qint64 expiree = inserer(QStringLiteral("ab:10001"), 23 * 60);
    const qint64 refusee = inserer(QStringLiteral("ab:10001"), 3 * 24 * 60);
    root->execute(QStringLiteral("UPDATE demandes_acces SET statut = 'refusee' WHERE id = :id"), {{QStringLiteral("id"), refusee}});
    DemandeAccesServiceTest(db.get()).nettoyer();
    EXPECT_EQ(lire(vieille).id, 0);
    EXPECT_EQ(lire(expiree).id, expiree);
    EXPECT_EQ(lire(refusee).id, refusee);
}

// A host that answers the MySQL port and asks for the password in the clear gets neither
// restricted connection's password: the access request's nor the pairing code's.
TEST_F(DemandeAccesBd, CompteRestreintJamaisEnClair)
{
    const QString secret = motDePasseJumelageServeur();
    {
        MysqlClairFactice pair(QHostAddress(QStringLiteral("127.0.0.7")));
        ASSERT_TRUE(pair.pret());
        DemandeEnCours demande = preparer(QStringLiteral("127.0.0.7"));
        demandeur.autrePort = pair.port();
        EXPECT_EQ(demandeur.verifier(demande).etat, EtatDemande::injoignable);
        pair.attendre();
        EXPECT_TRUE(pair.recu().contains("tarmelon_pairing")) << "le pair n'a pas reçu la demande de connexion";
        EXPECT_FALSE(pair.recu().contains(secret.toUtf8())) << "mot de passe envoyé en clair";
    }
    {
        MysqlClairFactice pair(QHostAddress(QStringLiteral("127.0.0.7")));
        ASSERT_TRUE(pair.pret());
        PairingServiceTest pairing(*db, pair.port());
        EXPECT_FALSE(pairing.recupererMotDePasse(QStringLiteral("127.0.0.7"), QStringLiteral("ABCD2345")).success);
        pair.attendre();
        EXPECT_TRUE(pair.recu().contains("tarmelon_pairing")) << "le pair n'a pas reçu la demande de connexion";
        EXPECT_FALSE(pair.recu().contains(secret.toUtf8())) << "mot de passe envoyé en clair";
    }
}

} // namespace
