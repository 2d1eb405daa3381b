/*
 * Checks the help screens: the update check of the about screen, the contact tiles and the
 * searchable manual. Comparing versions and reading the published document are tested first as
 * static functions, then as one path: verifier() shows the screen, clicks its button and waits for
 * verificationTerminee while a loopback server answers, after which the state, banner and buttons
 * are read. The contact screen is given the function that opens addresses, so a click starts no
 * outside program. Several tests also save a picture of the screen, which is not compared with
 * anything.
 */
#include "screens/aide/a_propos_screen.h"
#include "screens/aide/contact_screen.h"
#include "screens/aide/manuel_screen.h"
#include "screens/shared/snack_bar.h"

#include "screens/shared/app_theme.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Creates the folder if needed and overwrites a picture of the same name, so each name has to be
// unique among the tests.
void capturerAide(QWidget* widget, const QString& nom)
{
    const QString dossier = QStringLiteral(TARMELON_CAPTURES);
    QDir().mkpath(dossier);
    QTest::qWait(50); // pending layouts first
    widget->grab().save(dossier + QLatin1Char('/') + nom + QStringLiteral(".png"));
}

// Parts are compared as numbers, so 1.2.10 is newer than 1.2.9 although it sorts before it as
// text. A missing part counts as 0, which makes 1.2 equal to 1.2.0, and so does an unreadable one,
// which keeps 1.3.beta from beating 1.3.0. An installed version that cannot be read counts as 0
// too: 0.0.1 is newer than "indisponible", 0 is not.
TEST(APropos, ComparaisonDesVersions)
{
    struct Cas {
        const char* publiee;
        const char* installee;
        bool plusRecente;
    };
    const QList<Cas> cas{
        {"1.2.10", "1.2.9", true},  {"1.2", "1.2.0", false},     {"2.0", "1.9.9", true},
        {"1.3.beta", "1.3.0", false}, {"1.2.9", "1.2.10", false}, {"1.0.0", "1.0.0", false},
        {"0.0.1", "…", true},        {"0.0.1", "indisponible", true}, {"0", "indisponible", false},
        {"1.2.0.1", "1.2", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.publiee) + " / " + c.installee);
        EXPECT_EQ(AProposScreen::_versionPlusRecente(QString::fromUtf8(c.publiee), QString::fromUtf8(c.installee)),
                  c.plusRecente);
    }
}

// A document is accepted only with a "tarmelon" object holding a text version. The address may be
// null or absent, both giving none, but one of the wrong type, such as 5, rejects the whole
// document instead of just losing the address.
TEST(APropos, LectureDuDocumentDeVersion)
{
    struct Cas {
        const char* corps;
        bool valide;
        const char* version;
        std::optional<QString> url;
    };
    const QList<Cas> cas{
        {R"({"tarmelon": {"version": "1.4.2", "url": "https://exemple.test/t.exe"}})", true, "1.4.2",
         QStringLiteral("https://exemple.test/t.exe")},
        {R"({"tarmelon": {"version": "1.4.2", "url": null}})", true, "1.4.2", std::nullopt},
        {R"({"tarmelon": {"version": "1.4.2"}})", true, "1.4.2", std::nullopt},
        {R"({"autre": {"version": "1.4.2"}})", false, "", std::nullopt},
        {R"({"tarmelon": {"version": 2}})", false, "", std::nullopt},
        {R"({"tarmelon": {"version": "1.4.2", "url": 5}})", false, "", std::nullopt},
        {R"({"tarmelon": "1.4.2"})", false, "", std::nullopt},
        {R"(["tarmelon"])", false, "", std::nullopt},
        {"<html>erreur</html>", false, "", std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.corps);
        const auto d = AProposScreen::lireDocumentVersion(QByteArray(c.corps));
        ASSERT_EQ(d.has_value(), c.valide);
        // A refused document holds no value, so its fields must not be read.
        if (!d) continue;
        EXPECT_EQ(d->version, QString::fromUtf8(c.version));
        EXPECT_EQ(d->url, c.url);
    }
    // Only https addresses with a host may be opened.
    EXPECT_TRUE(AProposScreen::adresseTelechargementSure(QStringLiteral("https://exemple.test/t.exe")));
    for (const char* refusee : {"http://exemple.test/t.exe", "file:///tmp/t.exe", "javascript:alert(1)", "https://",
                                "ftp://exemple.test/t"})
        EXPECT_FALSE(AProposScreen::adresseTelechargementSure(QString::fromLatin1(refusee))) << refusee;
}

// A loopback HTTP server that answers every request with `reponse` after `delaiMs`, or never
// when `reponse` is empty.
class ServeurVersion : public QObject {
public:
    // No port is given, so the system picks a free one and adresse() reads it back; a fixed port
    // could already be taken.
    ServeurVersion(QByteArray reponse, int delaiMs = 0) : reponse_(std::move(reponse)), delaiMs_(delaiMs)
    {
        serveur_.listen(QHostAddress::LocalHost);
        QObject::connect(&serveur_, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = serveur_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n") || reponse_.isEmpty()) return;
                    // The socket is the timer's context and a child of serveur_. If the server is
                    // destroyed before the delay ends, as when the screen gives up first, the
                    // callback is dropped instead of writing to a deleted socket.
                    QTimer::singleShot(delaiMs_, s, [this, s] {
                        s->write(reponse_);
                        // Closes only after the bytes waiting have been written, so the answer is
                        // not cut short.
                        s->disconnectFromHost();
                    });
                });
            }
        });
    }
    QUrl adresse() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/version.json").arg(serveur_.serverPort())); }

    // The length comes from corps itself, so the client knows where the body ends; "Connection:
    // close" announces that the server hangs up after one answer.
    static QByteArray http(int statut, const QByteArray& corps)
    {
        return "HTTP/1.1 " + QByteArray::number(statut) + " X\r\nContent-Type: application/json\r\nContent-Length: "
               + QByteArray::number(corps.size()) + "\r\nConnection: close\r\n\r\n" + corps;
    }

private:
    QTcpServer serveur_;
    QByteArray reponse_;
    int delaiMs_;
};

// Fixes the installed version at 1.2.9, against which the published versions below are judged. The
// application version is global to the process and stays set after these tests.
class VerificationVersion : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTheme::appliquer(false);
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.9"));
    }

    // Runs one check against `serveur`; the screen stays for the caller's checks.
    std::unique_ptr<AProposScreen> verifier(ServeurVersion& serveur, int attenteMs = 5000)
    {
        auto ecran = std::make_unique<AProposScreen>(nullptr, serveur.adresse());
        ecran->resize(700, 640);
        ecran->show();
        // The spy is in place before the click, so the end of the check cannot be missed.
        QSignalSpy fin(ecran.get(), &AProposScreen::verificationTerminee);
        ecran->findChild<QPushButton*>("boutonVerifier")->click();
        // The event loop has not run since the click, so no answer can have been handled yet: the
        // check must be under way and the button disabled, which prevents a second check from
        // starting meanwhile.
        EXPECT_EQ(ecran->etat(), AProposScreen::EtatVerif::enCours);
        EXPECT_FALSE(ecran->findChild<QPushButton*>("boutonVerifier")->isEnabled());
        // Waiting runs the event loop, which also drives the server: both live in this thread, and
        // blocking it would keep the answer from ever being sent.
        EXPECT_TRUE(fin.wait(attenteMs));
        return ecran;
    }

    // A missing label gives an empty text, so the caller's comparison fails cleanly instead of
    // reading through a null pointer.
    static QString bandeau(AProposScreen& e)
    {
        auto* l = e.findChild<QLabel*>("texteBandeau");
        return l ? l->text() : QString();
    }
};

TEST_F(VerificationVersion, NouvelleVersionPublieeAvecTelechargementHttps)
{
    ServeurVersion serveur(ServeurVersion::http(
        200, R"({"tarmelon": {"version": "1.2.10", "url": "https://exemple.test/tarmelon-1.2.10.exe"}})"));
    auto ecran = verifier(serveur);
    EXPECT_EQ(ecran->findChild<QLabel*>("version")->text(), QStringLiteral("Version 1.2.9"));
    EXPECT_EQ(ecran->etat(), AProposScreen::EtatVerif::disponible);
    EXPECT_EQ(bandeau(*ecran), QStringLiteral("Nouvelle version disponible : 1.2.10"));
    EXPECT_NE(ecran->findChild<QPushButton*>("boutonTelecharger"), nullptr);
    // The button disabled during the check has to come back, or the user could not check again.
    EXPECT_TRUE(ecran->findChild<QPushButton*>("boutonVerifier")->isEnabled());
    capturerAide(ecran.get(), QStringLiteral("a_propos_disponible"));
}

// The newer version is still announced; only the button is withheld. An absent address and a plain
// http one are treated alike.
TEST_F(VerificationVersion, TelechargementCacheSansAdresseHttps)
{
    for (const QByteArray& url : {QByteArray("null"), QByteArray("\"http://exemple.test/t.exe\"")}) {
        SCOPED_TRACE(url.toStdString());
        ServeurVersion serveur(ServeurVersion::http(200, R"({"tarmelon": {"version": "2.0", "url": )" + url + "}}"));
        auto ecran = verifier(serveur);
        EXPECT_EQ(ecran->etat(), AProposScreen::EtatVerif::disponible);
        EXPECT_EQ(ecran->findChild<QPushButton*>("boutonTelecharger"), nullptr);
    }
}

TEST_F(VerificationVersion, MemeVersion)
{
    ServeurVersion serveur(ServeurVersion::http(200, R"({"tarmelon": {"version": "1.2.9.0"}})"));
    auto ecran = verifier(serveur);
    EXPECT_EQ(ecran->etat(), AProposScreen::EtatVerif::ajour);
    EXPECT_EQ(bandeau(*ecran), QStringLiteral("Vous êtes sur la dernière version ✓"));
    capturerAide(ecran.get(), QStringLiteral("a_propos_a_jour"));
}

// Three failures lead to the same state and message. The 404 answer carries a well-formed document
// with a newer version, which shows that the body of an error answer is not used.
TEST_F(VerificationVersion, DocumentMalformeOuStatutEnErreur)
{
    const QString attendu = QStringLiteral("Vérification impossible — contrôlez votre connexion internet.");
    for (const QByteArray& reponse : {ServeurVersion::http(200, R"({"tarmelon": {"version": 3}})"),
                                      ServeurVersion::http(200, "pas du json"),
                                      ServeurVersion::http(404, R"({"tarmelon": {"version": "9.0"}})")}) {
        ServeurVersion serveur(reponse);
        auto ecran = verifier(serveur);
        EXPECT_EQ(ecran->etat(), AProposScreen::EtatVerif::erreur);
        EXPECT_EQ(bandeau(*ecran), attendu);
    }
}

// The check gives up at its limit, before an answer that comes at 7 s: the server's delay and
// the screen's limit are timers of the same thread, which fire in the order of their due
// times however late the machine runs them, so the verdict tells the limit from the answer.
// The wait for the end only catches a check that never ends.
TEST_F(VerificationVersion, PasDeReponseEnSixSecondes)
{
    ServeurVersion serveur(ServeurVersion::http(200, R"({"tarmelon": {"version": "9.0"}})"), 7000);
    QElapsedTimer chrono;
    chrono.start();
    auto ecran = verifier(serveur, 30'000);
    // Shows that the error came from reaching the limit, not from an early failure. The 100 ms
    // leave room for a timer that fires slightly before its due time.
    EXPECT_GE(chrono.elapsed(), AProposScreen::delaiVerificationMs - 100);
    EXPECT_EQ(ecran->etat(), AProposScreen::EtatVerif::erreur);
    capturerAide(ecran.get(), QStringLiteral("a_propos_erreur"));
}

TEST(Contact, TuilesEtEchecDOuverture)
{
    AppTheme::appliquer(false);
    QList<QUrl> ouvertes;
    bool reussit = true;
    // The opener captures reussit by reference, so the test can make it fail later without
    // building the screen again.
    ContactScreen ecran(nullptr, [&](const QUrl& u) {
        ouvertes.append(u);
        return reussit;
    });
    ecran.resize(700, 600);
    ecran.show();
    const QList<ContactScreen::Tuile> tuiles = ContactScreen::tuiles();
    // ASSERT, because the checks below read the tiles by position, up to index 3.
    ASSERT_EQ(tuiles.size(), 4);
    EXPECT_EQ(tuiles.at(1).adresse.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(tuiles.at(2).adresse.scheme(), QStringLiteral("tel"));
    // The spaces that make a number easy to read must not end up in the address to dial.
    EXPECT_FALSE(tuiles.at(2).adresse.toString().contains(QLatin1Char(' ')));
    EXPECT_EQ(tuiles.at(3).adresse.scheme(), QStringLiteral("https"));
    capturerAide(&ecran, QStringLiteral("contact"));

    QWidget* appel = ecran.findChild<QWidget*>("tuileAppel");
    ASSERT_NE(appel, nullptr);
    // One click opens the address of tile 2 exactly once, and a success shows no message.
    QTest::mouseClick(appel, Qt::LeftButton);
    ASSERT_EQ(ouvertes.size(), 1);
    EXPECT_EQ(ouvertes.first(), tuiles.at(2).adresse);
    EXPECT_EQ(ecran.findChild<SnackBar*>(), nullptr);

    // From here on the opener reports a failure, so the same click must bring up a message naming
    // what could not be opened.
    reussit = false;
    QTest::mouseClick(appel, Qt::LeftButton);
    auto* message = ecran.findChild<SnackBar*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->texte(), QStringLiteral("Impossible d'ouvrir téléphone"));
}

// The order matters beyond display: the search test below reaches a section by its position, 9
// being "Paramètres de la boutique".
TEST(Manuel, SectionsDansLOrdre)
{
    const QStringList attendus{"Prise en main",
                               "Vente & Encaissement",
                               "Stock & Inventaire",
                               "Fournisseurs",
                               "Clients",
                               "Impression — tickets & factures",
                               "Sauvegarde & Google Drive",
                               "Jumelage & connexion au serveur",
                               "Statistiques",
                               "Paramètres de la boutique",
                               "Import de données"};
    QStringList titres;
    for (const ManuelSection& s : ManuelScreen::sections()) {
        titres.append(s.titre);
        EXPECT_FALSE(s.corps.isEmpty()) << s.titre.toStdString();
    }
    EXPECT_EQ(titres, attendus);
    // The initial password is named by its setting, never written out.
    const QString priseEnMain = ManuelScreen::sections().first().corps;
    EXPECT_TRUE(priseEnMain.contains(QStringLiteral("mot_de_passe_admin_initial")));
    EXPECT_FALSE(priseEnMain.contains(QStringLiteral("vwqtz")));
}

// One screen goes through a series of queries, each step starting from the state left by the one
// before, such as a card closed by hand. The steps cannot be reordered freely.
TEST(Manuel, Recherche)
{
    AppTheme::appliquer(false);
    ManuelScreen ecran;
    ecran.resize(900, 700);
    ecran.show();
    QLineEdit* champ = ecran.champRecherche();
    QAction* effacer = ecran.findChild<QAction*>("effacerRecherche");
    ASSERT_NE(effacer, nullptr);
    EXPECT_EQ(ecran.titresAffiches().size(), 11);
    // Without a query the cards start closed; a search opens the ones it finds.
    EXPECT_FALSE(ecran.carteOuverte(QStringLiteral("Clients")));

    // Spaces only: everything, no clear button.
    QTest::keyClicks(champ, QStringLiteral("   "));
    EXPECT_EQ(ecran.titresAffiches().size(), 11);
    EXPECT_FALSE(effacer->isVisible());

    // Case ignored; the cards found start open.
    champ->setText(QStringLiteral("JUMELAGE"));
    const QStringList jumelage = ecran.titresAffiches();
    // The word is not in this title, so the match comes from the body: both are searched.
    EXPECT_TRUE(jumelage.contains(QStringLiteral("Prise en main")));
    EXPECT_TRUE(jumelage.contains(QStringLiteral("Jumelage & connexion au serveur")));
    EXPECT_FALSE(jumelage.contains(QStringLiteral("Statistiques")));
    EXPECT_TRUE(ecran.carteOuverte(QStringLiteral("Prise en main")));
    EXPECT_TRUE(effacer->isVisible());
    // A card the user closed stays closed while the query changes.
    ecran.basculerCarte(QStringLiteral("Prise en main"));
    // The added space makes this a new query, so the list is filtered again and the closed card is
    // put to the test.
    champ->setText(QStringLiteral("JUMELAGE "));
    EXPECT_FALSE(ecran.carteOuverte(QStringLiteral("Prise en main")));
    champ->setText(QStringLiteral("JUMELAGE"));
    capturerAide(&ecran, QStringLiteral("manuel_recherche"));

    // Not trimmed: "ticket " only where the word is followed by a space ("tickets" does not match).
    champ->setText(QStringLiteral("ticket "));
    EXPECT_EQ(ecran.titresAffiches(), QStringList{QStringLiteral("Impression — tickets & factures")});
    // This section holds "tickets" yet is not in the result above, which shows that the trailing
    // space took part in the match.
    EXPECT_TRUE(ManuelScreen::sections().at(9).corps.contains(QStringLiteral("tickets")));

    // Nothing found: the line with the query quoted.
    champ->setText(QStringLiteral("zorglub"));
    EXPECT_TRUE(ecran.titresAffiches().isEmpty());
    auto* aucun = ecran.findChild<QLabel*>("aucunResultat");
    // isVisible() is true only if the window itself is shown, hence the show() at the start.
    EXPECT_TRUE(aucun->isVisible());
    EXPECT_EQ(aucun->text(), QStringLiteral("Aucun résultat pour \"zorglub\"."));
    capturerAide(&ecran, QStringLiteral("manuel_aucun_resultat"));

    // The clear button gives every section back.
    effacer->trigger();
    // Triggering the action empties the field itself, not just the filter, so the text and the
    // list of cards stay in agreement.
    EXPECT_TRUE(champ->text().isEmpty());
    EXPECT_EQ(ecran.titresAffiches().size(), 11);
    EXPECT_FALSE(aucun->isVisible());
}

// A single line break inside a paragraph becomes a space, as usual in Markdown, and the ** marks
// turn into formatting instead of being shown. The colour is compared without regard to case,
// since HTML accepts both.
TEST(Manuel, RenduMarkdown)
{
    const QString html = ManuelScreen::rendreCorps(QStringLiteral("### Titre\n\nUne ligne\nsuivie de **gras**."), false);
    EXPECT_TRUE(html.contains(QStringLiteral("#1a3a5c"), Qt::CaseInsensitive));
    EXPECT_TRUE(html.contains(QStringLiteral("Une ligne suivie de")));
    EXPECT_FALSE(html.contains(QStringLiteral("**")));
}

} // namespace
