/*
 * Runs `enfilerImpressionRelais` against a test database and a live widget, then checks three
 * outcomes: the boolean passed to the callback, the snack bar text and the rows left in
 * `file_impression`. Tests that need a user call `connecter` first, because it creates both the
 * account and the `services` they pass on. The failure test builds its own services over a
 * disconnected data layer instead. Answers arrive through the event loop, so each check waits for
 * the callback or the future first.
 */
#include "screens/ecrans_support.h"
#include "services/peripheriques/file_impression_support.h"

#include "core/utils/mot_de_passe.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"

#include <QTest>

namespace {

const QString motDePasse = QStringLiteral("Bière-Fraîche 42");

class RelaisBd : public FileImpressionBd {
protected:
    // The accounts are numbered from 1 in each process: those of a run stopped midway go first.
    void SetUp() override
    {
        FileImpressionBd::SetUp();
        oterComptes();
    }
    void TearDown() override
    {
        // Built on `*db`, so it is released while the base fixture is still up.
        services.reset();
        oterComptes();
        FileImpressionBd::TearDown();
    }
    // The doubled backslash reaches SQL as `\_`, so each underscore matches itself and not any
    // single character.
    void oterComptes() { sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_relais\\_%'"); }

    // Logs in a new account with these names.
    void connecter(const QString& prenom, const QString& nom)
    {
        // Static, so the count runs on across tests in the process and no two accounts share a
        // login.
        static int numero = 0;
        const QString login = QStringLiteral("essai_relais_%1").arg(++numero);
        userId = inserer("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                         "VALUES (:nom, :prenom, :login, :mdp, 'caissier', 1)",
                         {{"nom", nom}, {"prenom", prenom}, {"login", login}, {"mdp", MotDePasse::hacher(motDePasse)}});
        services = std::make_unique<ServicesEcranTest>(*db);
        ASSERT_TRUE(services->auth.connecter(login, motDePasse).success);
    }

    static QString snack(QWidget& vue)
    {
        const QList<SnackBar*> barres = vue.window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }

    std::unique_ptr<ServicesEcranTest> services;
    int userId = 0;
};

TEST_F(RelaisBd, EnfileAuNomDeLUtilisateurEtLeDit)
{
    connecter(QStringLiteral("Issa"), QStringLiteral("Kone"));
    QWidget vue;
    vue.resize(600, 400);
    vue.show();
    // Empty until the callback runs, which keeps "no answer yet" distinct from an answer of false.
    std::optional<bool> fini;
    QFuture<bool> f = enfilerImpressionRelais(&vue, services->services, 41, TypesImpression::factureA4A5, 12500,
                                              {.clientNom = QStringLiteral("Awa")}, [&](bool ok) { fini = ok; });
    ATTENDRE_FILE(fini.has_value());
    EXPECT_TRUE(*fini);
    EXPECT_TRUE(f.result());
    EXPECT_EQ(snack(vue), QStringLiteral("Envoyé au PC pour impression (Gestion de Vente → Impression)."));
    capturer(&vue, QStringLiteral("relais_envoye"));
    // The origin is first name then last name, and the amount 12500 reads back with two decimals.
    EXPECT_EQ(lignes("SELECT type_document, folio_id, client_nom_cache, montant_cache, poste_origine, cree_par "
                     "FROM file_impression"),
              QStringList{QStringLiteral("facture_a4a5|41|Awa|12500.00|Issa Kone|%1").arg(userId)});
}

TEST_F(RelaisBd, SilencieuxSansNomsEtVueFermee)
{
    // No names: the origin is stored NULL; silent: no snack bar, still the answer.
    connecter(QString(), QString());
    QWidget vue;
    vue.show();
    std::optional<bool> fini;
    enfilerImpressionRelais(&vue, services->services, 8, TypesImpression::avoir, 3000,
                            {.clientNom = QString(), .silencieux = true}, [&](bool ok) { fini = ok; });
    ATTENDRE_FILE(fini.has_value());
    EXPECT_TRUE(*fini);
    // Leaves time for a late snack bar to appear before its absence is checked.
    QTest::qWait(50);
    EXPECT_EQ(snack(vue), QString());

    // The view closes before the answer: the row is written, nothing is called back.
    bool rappele = false;
    // Declared outside the block so that the future outlives the view.
    QFuture<bool> f;
    {
        QWidget fermee;
        fermee.show();
        f = enfilerImpressionRelais(&fermee, services->services, 9, TypesImpression::ticketVente, 1000, {},
                                    [&](bool) { rappele = true; });
    }
    // Blocks until the insertion ends; the wait that follows runs the event loop, where a callback
    // still pending would show up.
    EXPECT_TRUE(f.result());
    QTest::qWait(50);
    EXPECT_FALSE(rappele);
    // ∅ stands for NULL: the empty client name and the default options both store none.
    EXPECT_EQ(lignes("SELECT folio_id, client_nom_cache, poste_origine FROM file_impression ORDER BY id"),
              (QStringList{"8|∅|∅", "9|∅|∅"}));
}

TEST_F(RelaisBd, EchecDeLInsertion)
{
    // A data layer that never reached the server.
    DatabaseServiceTest horsLigne;
    ServicesEcranTest s(horsLigne);
    QWidget vue;
    vue.show();
    std::optional<bool> fini;
    enfilerImpressionRelais(&vue, s.services, 1, TypesImpression::ticketVente, 500, {}, [&](bool ok) { fini = ok; });
    ATTENDRE_FILE(fini.has_value());
    EXPECT_FALSE(*fini);
    EXPECT_EQ(snack(vue), QStringLiteral("Impossible d'envoyer à la file d'impression."));
    capturer(&vue, QStringLiteral("relais_echec"));
    EXPECT_EQ(compter("file_impression"), 0);
}

} // namespace
