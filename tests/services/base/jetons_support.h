#pragma once

#include "services/vente/ventes_support.h"

#include "support/proxy_tcp.h"

#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

// Writes recorded at most once, and a commit whose answer is lost reported as such. The
// commit is held on the server (BACKUP STAGE BLOCK_COMMIT) while the client's connection,
// which goes through a loopback relay, is cut.
class JetonsOperationBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        proxy = std::make_unique<ProxyTcp>(static_cast<unsigned short>(ServeurTest::actuel().port));
        // A data connection through the relay.
        const QByteArray port = qgetenv("TARMELON_BD_PORT");
        qputenv("TARMELON_BD_PORT", QByteArray::number(proxy->port()));
        parProxy = nouvelleBase();
        qputenv("TARMELON_BD_PORT", port);
        ASSERT_TRUE(parProxy->connecte());
        caisseId = caisse("Caisse 1");
        gerant = utilisateur("gerant", "Sawadogo");
    }
    void TearDown() override
    {
        if (bloqueur) libererLesCommits();
        parProxy.reset();
        proxy.reset();
        VentesBd::TearDown();
    }

    void retenirLesCommits()
    {
        bloqueur = ServeurTest::actuel().connexionRoot();
        bloqueur->execute(QStringLiteral("BACKUP STAGE START"));
        bloqueur->execute(QStringLiteral("BACKUP STAGE BLOCK_COMMIT"));
    }
    void libererLesCommits()
    {
        bloqueur->execute(QStringLiteral("BACKUP STAGE END"));
        bloqueur.reset();
    }
    // Waits until the program's COMMIT reached the server and waits there.
    bool attendreCommitRetenu()
    {
        return attendre([&] {
            return nombre("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                          "WHERE USER = 'tarmelon_user' AND COMMAND <> 'Prepare' AND INFO = 'COMMIT'") > 0;
        });
    }
    // Waits until `condition` holds; false when it still does not after 30 s, a bound that only
    // stops a test whose awaited state never comes.
    bool attendre(const std::function<bool()>& condition)
    {
        const QDeadlineTimer limite(std::chrono::seconds(30));
        while (!condition()) {
            if (limite.hasExpired()) return condition();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Runs `operation` with commits held, cuts the connection during its COMMIT, then lets
    // the server go on. Gives the error the operation raised, if any.
    template <class Operation>
    std::optional<ErreurBd> couperPendantLeCommit(Operation&& operation)
    {
        retenirLesCommits();
        std::optional<ErreurBd> erreur;
        bool aRepondu = false;
        std::thread fil([&] {
            try {
                operation();
                aRepondu = true;
            } catch (const ErreurBd& e) {
                erreur = e;
            }
        });
        const bool retenu = attendreCommitRetenu();
        proxy->couper();
        fil.join();
        libererLesCommits();
        EXPECT_TRUE(retenu) << "le COMMIT n'est jamais arrivé au serveur";
        EXPECT_FALSE(aRepondu) << "l'opération a répondu au lieu de signaler une issue inconnue";
        return erreur;
    }

    void verrouillerLaCaisse()
    {
        sql("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() WHERE id = :id",
            {{"u", gerant}, {"id", caisseId}});
    }

    std::unique_ptr<ProxyTcp> proxy;
    std::unique_ptr<DatabaseServiceTest> parProxy;
    std::unique_ptr<ConnexionMariaDb> bloqueur;
    int caisseId = 0;
    int gerant = 0;
};
