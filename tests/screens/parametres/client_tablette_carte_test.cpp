/*
 * Tests the card that shows which tablet this station is paired with and lets the user detach from
 * it. A fake tablet answers the database service, so a test can make it stop answering and watch
 * the title change or the product read fail. Detaching goes through a confirmation: cancelling
 * must leave the pairing and the login alone, while confirming logs out first and then erases the
 * pairing. The user id preference stands for the login.
 */
#include "screens/parametres/onglets/client_tablette_carte.h"

#include "screens/ecrans_support.h"
#include "screens/vente/vente_screen.h"
#include "services/base/database_tablette_support.h"
#include "support/attente.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class CarteClientTablette : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pairing has to be in place before the card is built, since the card shows it from
        // the start. A failed connection here stops the test before its body runs.
        db.demarrerJumele();
        ASSERT_TRUE(db.connecte());
        carte = std::make_unique<ClientTabletteCarte>(s.services);
        carte->resize(520, 320);
        carte->show();
    }
    void TearDown() override
    {
        // The card goes first, then background tasks get up to ten seconds to finish, because they
        // may still use the services that are destroyed with the fixture.
        carte.reset();
        attendreFinTaches(10000);
    }

    // The confirmation's button labelled `libelle`, once the dialog is open.
    QPushButton* boutonConfirmation(const QString& libelle)
    {
        QMessageBox* boite = nullptr;
        if (!QTest::qWaitFor([&] { return (boite = carte->findChild<QMessageBox*>()) != nullptr && boite->isVisible(); }, 2000))
            return nullptr;
        EXPECT_EQ(boite->windowTitle(), QStringLiteral("Se détacher de la tablette ?"));
        for (QAbstractButton* b : boite->buttons())
            if (b->text() == libelle) return qobject_cast<QPushButton*>(b);
        return nullptr;
    }

    RacineTemporaire racine;
    // The order of these members matters: the service needs the tablet's port, the services need
    // the database, and destruction runs the other way round.
    TabletteFactice tablette{ServiceTablette::appareilEssai, ServiceTablette::cleEssai};
    ServiceTablette db{tablette.port(), 300};
    ServicesEcranTest s{db};
    std::unique_ptr<ClientTabletteCarte> carte;
};

TEST_F(CarteClientTablette, SuitLaTabletteInjoignablePuisRetrouvee)
{
    EXPECT_EQ(carte->titre(), QStringLiteral("Relié à la tablette TARMELON 127.0.0.1"));
    capturer(carte.get(), QStringLiteral("client_tablette_carte_connecte"));

    repondreOperation(tablette, QStringLiteral("query"), TabletteFactice::retenue());
    // The title changes because a query failed: the held-back answer makes this call throw, and
    // the card then follows the connection state.
    EXPECT_THROW(db.query(QStringLiteral("SELECT 1")), ErreurBd);
    ATTENDRE_EGAL(carte->titre(), QStringLiteral("Relié à la tablette TARMELON 127.0.0.1 (injoignable)"));
    capturer(carte.get(), QStringLiteral("client_tablette_carte_injoignable"));

    EXPECT_TRUE(db.reessayer(false));
    ATTENDRE_EGAL(carte->titre(), QStringLiteral("Relié à la tablette TARMELON 127.0.0.1"));
}

// The sale screens' products on a station whose tablet stops answering: the read fails with
// the tablet's own words, never as an empty catalogue.
TEST_F(CarteClientTablette, ProduitsDeVenteQuandLaTabletteNeRepondPlus)
{
    const SourceVente source = SourceVente::services(db);
    EXPECT_NO_THROW(source.produits());
    repondreOperation(tablette, QStringLiteral("query"), TabletteFactice::retenue());
    try {
        source.produits();
        // Without this, a read that returned normally, for instance with an empty list, would let
        // the test pass.
        ADD_FAILURE() << "aucune erreur";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.message(), SourceVente::messageProduitsIndisponibles(true));
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("La tablette est injoignable.")));
    }
}

TEST_F(CarteClientTablette, AnnulerLaisseLeJumelage)
{
    Preferences::ecrire(QStringLiteral("user_id"), 5);
    carte->boutonDetacher()->click();
    QPushButton* annuler = boutonConfirmation(QStringLiteral("Annuler"));
    ASSERT_NE(annuler, nullptr);
    annuler->click();
    // Nothing signals that a detachment did not happen, so the test leaves time for one to start
    // and finish before checking that all is still in place.
    QTest::qWait(100);
    attendreFinTaches(2000);
    EXPECT_TRUE(db.modeClientTablette());
    EXPECT_TRUE(Preferences::contient(DatabaseService::clePreferenceTablette));
    EXPECT_TRUE(Preferences::contient(QStringLiteral("user_id"))); // still logged in
}

TEST_F(CarteClientTablette, SeDetacherDeconnectePuisDetache)
{
    Preferences::ecrire(QStringLiteral("user_id"), 5);
    // What the logout sees: the station still on its tablet.
    std::atomic<int> deconnexions = 0;
    std::atomic<bool> jumeleALaDeconnexion = false;
    QObject::connect(&s.auth, &AuthService::changed, &s.auth, [&] {
        // The signal may come more than once, and the first one is what counts: the pairing must
        // still exist at that moment. The direct connection reads it during the emission, on the
        // emitting thread, hence the atomics.
        if (deconnexions++ == 0) jumeleALaDeconnexion = db.modeClientTablette();
    }, Qt::DirectConnection);

    bool detache = false;
    QObject::connect(carte.get(), &ClientTabletteCarte::detache, [&] { detache = true; });
    carte->boutonDetacher()->click();
    QPushButton* confirmer = boutonConfirmation(QStringLiteral("Se détacher"));
    ASSERT_NE(confirmer, nullptr);
    confirmer->click();
    ATTENDRE(detache);

    EXPECT_GE(deconnexions.load(), 1);
    EXPECT_TRUE(jumeleALaDeconnexion);
    EXPECT_FALSE(Preferences::contient(QStringLiteral("user_id")));
    // The pairing must be gone from three places: the running service, the saved preference and
    // the secret in the vault.
    EXPECT_FALSE(db.modeClientTablette());
    EXPECT_FALSE(Preferences::contient(DatabaseService::clePreferenceTablette));
    EXPECT_FALSE(db.coffre.valeur(DatabaseService::cleSecretTablette).has_value());
}

} // namespace
