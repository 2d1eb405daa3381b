#include "support/base_test.h"
#include "support/compte_jumelage_test.h"

#include "services/base/credentials_support.h"

#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/installation.h"
#include "models/lecture_ligne.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/reseau_tablette/pairing_service.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

namespace {

class PairingBd : public CompteJumelageBd {
protected:
    QString generer() { return service().genererCode(gerant, credentials); }
    PairingServiceTest service() { return PairingServiceTest(*db); }
    int lignes(const QString& condition = QStringLiteral("1"))
    {
        return root->execute(QStringLiteral("SELECT COUNT(*) AS n FROM pairing_codes WHERE ") + condition)
            .rows.first()
            .texte(QStringLiteral("n"))
            .toInt();
    }
};

// A code is drawn from its alphabet, only its hash and the encrypted password are stored
// (as every version computes them), and it opens the password once: typed in lower case
// with blanks around it the first time (the encrypted password goes with its use), then
// refused as used.
TEST_F(PairingBd, GenereRacheteUneSeuleFois)
{
    const QString code = generer();
    ASSERT_EQ(code.size(), PairingService::longueurCode);
    for (const QChar c : code) EXPECT_TRUE(PairingService::alphabet.contains(c)) << code.toStdString();

    const ResultatSql ligne =
        root->execute(QStringLiteral("SELECT code_hash, mdp_chiffre, iv, expire_at, utilise FROM pairing_codes"));
    ASSERT_EQ(ligne.rows.size(), 1);
    const LigneSql& l = ligne.rows.first();
    const auto champ = [&l](const char* nom) { return l.texte(QLatin1String(nom)); };
    EXPECT_EQ(champ("code_hash"), PairingService::hashCode(code));
    EXPECT_EQ(champ("code_hash").size(), 64);
    EXPECT_EQ(QByteArray::fromBase64(champ("iv").toLatin1()).size(), 16);
    EXPECT_FALSE(champ("mdp_chiffre").isEmpty());
    EXPECT_FALSE(champ("mdp_chiffre").contains(serveur().motDePasseUtilisateur));
    const QDateTime expire = QDateTime::fromString(champ("expire_at"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(expire)), 600.0, 5.0);
    EXPECT_EQ(champ("utilise"), QStringLiteral("0"));

    const PairingResult premier = service().recupererMotDePasse(QStringLiteral(" 127.0.0.1 "),
                                                                QStringLiteral("  ") + code.toLower() + QStringLiteral(" "));
    EXPECT_TRUE(premier.success) << premier.message.toStdString();
    EXPECT_EQ(premier.motDePasse, serveur().motDePasseUtilisateur);
    EXPECT_EQ(lignes(QStringLiteral("utilise = 1 AND mdp_chiffre IS NULL")), 1);

    const PairingResult second = service().recupererMotDePasse(QStringLiteral("127.0.0.1"), code);
    EXPECT_FALSE(second.success);
    EXPECT_TRUE(second.motDePasse.isEmpty());
    EXPECT_EQ(second.message, QStringLiteral("Ce code a déjà été utilisé"));
}

// The refusals of a redemption, each with its message: a malformed code (no connection), an
// unknown one, one past its time, then the same once a new code has purged it; a server
// where nothing answers, a station without the account's setting, a wrong setting (the login
// refused, as when the account changed its own password).
TEST_F(PairingBd, RefusDuRachat)
{
    const QString hote = QStringLiteral("127.0.0.1");
    const QString expire = generer();
    root->execute(QStringLiteral("UPDATE pairing_codes SET expire_at = '2000-01-01 00:00:00'"));

    EXPECT_EQ(service().recupererMotDePasse(hote, QStringLiteral("ABCD234")).message,
              QStringLiteral("Code invalide — 8 caractères attendus"));
    EXPECT_EQ(service().recupererMotDePasse(hote, QStringLiteral("ABCD2345")).message,
              QStringLiteral("Code introuvable ou déjà expiré"));
    EXPECT_EQ(service().recupererMotDePasse(hote, expire).message, QStringLiteral("Ce code a expiré"));
    EXPECT_EQ(lignes(QStringLiteral("utilise = 1")), 0);

    const QString valide = generer();
    EXPECT_EQ(lignes(), 1);
    EXPECT_EQ(service().recupererMotDePasse(hote, expire).message, QStringLiteral("Code introuvable ou déjà expiré"));

    // 127.0.0.2 is loopback too, but the server listens on 127.0.0.1 alone.
    const PairingResult ferme = service().recupererMotDePasse(QStringLiteral("127.0.0.2"), valide);
    EXPECT_FALSE(ferme.success);
    EXPECT_TRUE(ferme.message.startsWith(QStringLiteral("Connexion impossible : "))) << ferme.message.toStdString();
    EXPECT_GT(ferme.message.size(), QStringLiteral("Connexion impossible : ").size());

    QSettings reglages(AuthService::fichierReglagesInstallation(), QSettings::IniFormat);
    reglages.remove(PairingService::cleReglageJumelage);
    reglages.sync();
    const PairingResult sansReglage = service().recupererMotDePasse(hote, valide);
    EXPECT_TRUE(sansReglage.message.startsWith(QStringLiteral("Connexion impossible : réglage mot_de_passe_jumelage")))
        << sansReglage.message.toStdString();

    reglages.setValue(PairingService::cleReglageJumelage, QStringLiteral("PasLeBonMotDePasse42"));
    reglages.sync();
    const PairingResult refuse = service().recupererMotDePasse(hote, valide);
    EXPECT_EQ(refuse.message, PairingService::messageCompteChange);
    EXPECT_EQ(lignes(QStringLiteral("utilise = 1")), 0);
}

// Two PCs (and more) redeeming one code at the same moment: exactly one gets the password.
TEST_F(PairingBd, DeuxPostesEnMemeTemps)
{
    const QString code = generer();
    constexpr int postes = 4;
    std::vector<PairingResult> resultats(postes);
    std::atomic<int> prets = 0;
    std::vector<std::thread> fils;
    for (int i = 0; i < postes; ++i) {
        fils.emplace_back([&, i] {
            PairingServiceTest poste(*db);
            ++prets;
            while (prets < postes) std::this_thread::yield();
            resultats[i] = poste.recupererMotDePasse(QStringLiteral("127.0.0.1"), code);
        });
    }
    for (std::thread& f : fils) f.join();
    int succes = 0;
    for (const PairingResult& r : resultats) {
        if (r.success) {
            ++succes;
            EXPECT_EQ(r.motDePasse, serveur().motDePasseUtilisateur);
        } else {
            EXPECT_EQ(r.message, QStringLiteral("Ce code a déjà été utilisé"));
        }
    }
    EXPECT_EQ(succes, 1);
}

// Without code 907 (or nobody logged in) and without a stored password, generating is
// refused before anything is written: not even the expired codes are purged.
TEST_F(PairingBd, GenerationRefuseeNEcritRien)
{
    root->execute(QStringLiteral("INSERT INTO pairing_codes (code_hash, mdp_chiffre, iv, expire_at) "
                                 "VALUES (REPEAT('a', 64), 'x', 'y', '2000-01-01 00:00:00')"));
    SessionAuth caissier = gerant;
    caissier.role = QStringLiteral("caissier");
    caissier.permissions.clear();
    SessionAuth personne = gerant;
    personne.userId.reset();
    SessionAuth sans907 = gerant;
    sans907.permissions = {9, 901, 902};
    for (const SessionAuth& qui : {caissier, personne, sans907}) {
        try {
            service().genererCode(qui, credentials);
            ADD_FAILURE() << "code généré sans le droit 907";
        } catch (const Erreur& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Vous n'avez pas le droit de jumeler un poste."));
        }
    }
    stockage.entrees.clear();
    try {
        generer();
        ADD_FAILURE() << "code généré sans mot de passe";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Mot de passe local introuvable sur ce poste"));
    }
    EXPECT_EQ(lignes(), 1);
}

// The restricted account does what a new PC needs and nothing more.
TEST_F(PairingBd, CompteRestreintBorneASesDroits)
{
    const QString code = generer();
    std::unique_ptr<ConnexionMariaDb> c = connexionJumelage();
    c->execute(QStringLiteral("INSERT INTO demandes_acces (poste_id, nom_poste, plateforme, cle_publique) "
                              "VALUES (REPEAT('b', 32), 'Caisse 2', 'windows', 'ab:10001')"));
    EXPECT_EQ(c->execute(QStringLiteral("SELECT statut FROM demandes_acces")).rows.size(), 1);
    EXPECT_EQ(c->execute(QStringLiteral("UPDATE pairing_codes SET utilise = 1 WHERE code_hash = :h"),
                         {{QStringLiteral("h"), PairingService::hashCode(code)}})
                  .affectedRows,
              1u);

    const QStringList refuses = {
        QStringLiteral("UPDATE demandes_acces SET statut = 'acceptee'"),
        QStringLiteral("UPDATE demandes_acces SET mdp_chiffre = 'x'"),
        QStringLiteral("DELETE FROM demandes_acces"),
        QStringLiteral("INSERT INTO demandes_acces (poste_id, statut) VALUES (REPEAT('c', 32), 'acceptee')"),
        QStringLiteral("UPDATE pairing_codes SET mdp_chiffre = 'x'"),
        QStringLiteral("UPDATE pairing_codes SET expire_at = NOW() + INTERVAL 1 DAY"),
        QStringLiteral("DELETE FROM pairing_codes"),
        QStringLiteral("INSERT INTO pairing_codes (code_hash) VALUES (REPEAT('d', 64))"),
        QStringLiteral("SELECT COUNT(*) FROM utilisateurs"),
        QStringLiteral("INSERT INTO db_version VALUES (99)"),
        QStringLiteral("UPDATE db_version SET version = 999"),
        QStringLiteral("SELECT COUNT(*) FROM mysql.user"),
        QStringLiteral("CREATE TABLE essai (id INT)"),
        QStringLiteral("DROP TABLE pairing_codes"),
    };
    for (const QString& sql : refuses) {
        try {
            c->execute(sql);
            ADD_FAILURE() << "accepté : " << sql.toStdString();
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.nature(), ErreurBd::Nature::Serveur) << sql.toStdString();
            EXPECT_TRUE(e.code() == 1142 || e.code() == 1143 || e.code() == 1044) << sql.toStdString() << " " << e.code();
        }
    }
    const ResultatSql demande = root->execute(QStringLiteral("SELECT statut, mdp_chiffre FROM demandes_acces"));
    ASSERT_EQ(demande.rows.size(), 1);
    EXPECT_EQ(demande.rows.first().texte(QStringLiteral("statut")), QStringLiteral("en_attente"));
    EXPECT_TRUE(demande.rows.first().estNul(QStringLiteral("mdp_chiffre")));
    EXPECT_EQ(lignes(), 1);
}

// An older station redeems through its two statements as the restricted account: the right
// code opens the password once, its encrypted password goes with its use, and nothing makes a
// used code usable again, neither its row nor all of them at once, in any session mode.
TEST_F(PairingBd, AncienPosteRacheteUneFoisSansRetour)
{
    const QString code = generer();
    std::unique_ptr<ConnexionMariaDb> c = connexionJumelage();
    const ResultatSql lu =
        c->execute(QStringLiteral("SELECT id, mdp_chiffre, iv, expire_at, utilise FROM pairing_codes WHERE code_hash = :hash"),
                   {{QStringLiteral("hash"), PairingService::hashCode(code)}});
    ASSERT_EQ(lu.rows.size(), 1);
    const LectureLigne ligne(lu.rows.first());
    EXPECT_EQ(ligne.texte(QStringLiteral("utilise")), QStringLiteral("0"));
    const QByteArray clair = ChiffrementTablette::dechiffrerCbc(
        PairingService::cleDepuisCode(code), QByteArray::fromBase64(ligne.texte(QStringLiteral("iv")).toLatin1()),
        QByteArray::fromBase64(ligne.texte(QStringLiteral("mdp_chiffre")).toLatin1()));
    EXPECT_EQ(QString::fromUtf8(clair), serveur().motDePasseUtilisateur);
    const qint64 id = ligne.entier(QStringLiteral("id"));
    EXPECT_EQ(c->execute(QStringLiteral("UPDATE pairing_codes SET utilise = 1 WHERE id = :id"), {{QStringLiteral("id"), id}})
                  .affectedRows,
              1u);
    EXPECT_EQ(lignes(QStringLiteral("utilise = 1 AND mdp_chiffre IS NULL")), 1);

    // In a strict session as without strict mode, where NULL would be stored as 0.
    const std::vector<std::tuple<QString, QString, ParametresSql>> rearmements = {
        {QString(), QStringLiteral("UPDATE pairing_codes SET utilise = 0 WHERE id = :id"), {{QStringLiteral("id"), id}}},
        {QString(), QStringLiteral("UPDATE pairing_codes SET utilise = 0"), {}},
        {QString(), QStringLiteral("UPDATE pairing_codes SET utilise = NULL WHERE id = :id"), {{QStringLiteral("id"), id}}},
        {QStringLiteral("SET SESSION sql_mode = ''"), QStringLiteral("UPDATE pairing_codes SET utilise = NULL WHERE id = :id"),
         {{QStringLiteral("id"), id}}},
        {QStringLiteral("SET SESSION sql_mode = ''"), QStringLiteral("UPDATE pairing_codes SET utilise = NULL"), {}},
        {QStringLiteral("SET SESSION sql_mode = ''"), QStringLiteral("UPDATE pairing_codes SET utilise = 0 WHERE id = :id"),
         {{QStringLiteral("id"), id}}},
        {QStringLiteral("SET SESSION sql_mode = ''"), QStringLiteral("UPDATE pairing_codes SET utilise = 'non' WHERE id = :id"),
         {{QStringLiteral("id"), id}}},
    };
    for (const auto& [mode, sql, parametres] : rearmements) {
        try {
            if (!mode.isEmpty()) c->execute(mode);
            c->execute(sql, parametres);
            ADD_FAILURE() << "code réarmé : " << sql.toStdString();
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.code(), 1644u) << sql.toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("Ce code de jumelage a déjà été utilisé.")) << sql.toStdString();
        }
    }
    EXPECT_EQ(lignes(QStringLiteral("utilise = 1 AND mdp_chiffre IS NULL")), 1);
    EXPECT_EQ(service().recupererMotDePasse(QStringLiteral("127.0.0.1"), code).message,
              QStringLiteral("Ce code a déjà été utilisé"));
}

// Used and expired codes leave the table within a minute: a server event every minute, whose
// statement (run here as the event runs it) keeps the live codes alone, by the server's clock.
// The server runs its events, and the shop's database has its purge on (the tests' own
// databases have it off: see scripts/serveur_bd.sh).
TEST_F(PairingBd, PurgeDesCodesUtilisesOuExpires)
{
    root->execute(QStringLiteral("INSERT INTO pairing_codes (code_hash, mdp_chiffre, iv, expire_at, utilise) VALUES "
                                 "(REPEAT('a', 64), 'x', 'y', NOW() + INTERVAL 10 MINUTE, 0), "
                                 "(REPEAT('b', 64), 'x', 'y', NOW() + INTERVAL 10 MINUTE, 1), "
                                 "(REPEAT('c', 64), 'x', 'y', NOW() - INTERVAL 1 SECOND, 0), "
                                 "(REPEAT('d', 64), 'x', 'y', NULL, 0)"));
    const ResultatSql evenement = root->execute(
        QStringLiteral("SELECT EVENT_DEFINITION AS instruction, INTERVAL_VALUE AS n, INTERVAL_FIELD AS unite "
                       "FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE() AND EVENT_NAME = 'pairing_codes_purge'"));
    ASSERT_EQ(evenement.rows.size(), 1);
    const LigneSql& e = evenement.rows.first();
    EXPECT_EQ(e.texte(QStringLiteral("n")) + QLatin1Char(' ') + e.texte(QStringLiteral("unite")), QStringLiteral("1 MINUTE"));
    // By the server's clock, whatever the session's says: a day ahead and 13 hours east, the
    // live code stays.
    root->execute(QStringLiteral("SET time_zone = '+13:00', timestamp = UNIX_TIMESTAMP(SYSDATE()) + 86400"));
    root->execute(e.texte(QStringLiteral("instruction")));
    root->execute(QStringLiteral("SET time_zone = DEFAULT, timestamp = DEFAULT"));
    EXPECT_EQ(lignes(), 1);
    EXPECT_EQ(lignes(QStringLiteral("code_hash = REPEAT('a', 64)")), 1);

    EXPECT_EQ(root->execute(QStringLiteral("SELECT @@GLOBAL.event_scheduler AS v")).rows.first().texte(QStringLiteral("v")),
              QStringLiteral("ON"));
    const ResultatSql boutique = root->execute(QStringLiteral(
        "SELECT STATUS AS etat FROM information_schema.EVENTS WHERE EVENT_SCHEMA = 'tarmelon' AND EVENT_NAME = 'pairing_codes_purge'"));
    ASSERT_EQ(boutique.rows.size(), 1);
    EXPECT_EQ(boutique.rows.first().texte(QStringLiteral("etat")), QStringLiteral("ENABLED"));
}

// No log line of a generation, a redemption or their failures carries a password or a code.
TEST_F(PairingBd, AucunSecretDansLeJournal)
{
    CaptureJournal journal;
    const QString code = generer();
    EXPECT_TRUE(service().recupererMotDePasse(QStringLiteral("127.0.0.1"), code).success);
    service().recupererMotDePasse(QStringLiteral("127.0.0.1"), code);
    service().recupererMotDePasse(QStringLiteral("127.0.0.2"), generer());
    SessionAuth sans907 = gerant;
    sans907.permissions = {9};
    EXPECT_THROW(service().genererCode(sans907, credentials), Erreur);
    QSettings(AuthService::fichierReglagesInstallation(), QSettings::IniFormat)
        .setValue(PairingService::cleReglageJumelage, QStringLiteral("FauxMotDePasseJumelage7"));
    service().recupererMotDePasse(QStringLiteral("127.0.0.1"), generer());

    const QStringList secrets = {serveur().motDePasseUtilisateur, motDePasseJumelageServeur(),
                                 QStringLiteral("FauxMotDePasseJumelage7"), code};
    EXPECT_FALSE(journal.lignes().isEmpty());
    for (const QString& ligne : journal.lignes())
        for (const QString& secret : secrets) EXPECT_FALSE(ligne.contains(secret)) << ligne.toStdString();
}

} // namespace
