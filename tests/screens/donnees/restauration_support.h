/*
 * Gives the online-backup tests a browser, a Google and a window that need no person and no
 * network beyond this machine. When the drive service opens a consent page, the fake browser reads
 * the redirect address in it and sends the code there over a local socket, either at once or when
 * the test says so. The fixture joins this to the test database and the services, and offers
 * helpers to answer message boxes and read snack bars in the window.
 */
#pragma once

#include "core/utils/pool_attente.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "support/attente.h"
#include "support/google_factice.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTcpSocket>
#include <QUrlQuery>

#include <list>
#include <thread>

namespace {

// What the browser does with a consent page: once `repondre` is on, it goes straight to the
// redirect address with the page's state and the fake's code. Held pages wait for `repondre`.
struct NavigateurFactice {
    bool repondreAussitot = true;
    QList<QUrl> enAttente;
    // Each answer has its own thread. They must be joined through attendre() before the struct is
    // destroyed, because destroying a std::thread that is still joinable ends the program.
    std::list<std::thread> fils;

    // Returns true even when the page is held, so the caller believes the browser has opened and
    // goes on waiting for the redirect.
    bool ouvrir(const QUrl& url)
    {
        if (!repondreAussitot) {
            enAttente << url;
            return true;
        }
        const QUrlQuery page(url);
        // The redirect address is percent-encoded inside the query of the page, so it is decoded
        // in full before being parsed for its port.
        const QUrl retour(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery requete;
        requete.addQueryItem(QStringLiteral("state"), page.queryItemValue(QStringLiteral("state")));
        requete.addQueryItem(QStringLiteral("code"), QStringLiteral("code-essai"));
        const QByteArray ligne =
            "GET /?" + requete.query(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // The socket calls block, so they run away from the calling thread, whose event loop stays
        // free. The lambda copies its data because ouvrir() returns before the thread is done.
        fils.emplace_back([retour, ligne] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(retour.port()));
            if (!socket.waitForConnected(5000)) return;
            socket.write(ligne);
            // The reply is then read until the other side closes or stays silent for 5 seconds,
            // which keeps the connection open while it is being written.
            socket.waitForBytesWritten(5000);
            while (socket.waitForReadyRead(5000)) socket.readAll();
        });
        return true;
    }
    void repondre()
    {
        // The flag is set first, otherwise ouvrir() would put the pages straight back on hold.
        repondreAussitot = true;
        const QList<QUrl> pages = std::exchange(enAttente, {});
        for (const QUrl& u : pages) ouvrir(u);
    }
    void attendre()
    {
        for (std::thread& f : fils)
            if (f.joinable()) f.join();
        fils.clear();
    }
};

// The services over the test server, the fake Google named by the installation's
// configuration and the browser above.
class DriveEcranTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        google.ecrireConfiguration(racine.chemin());
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        // The master station lives in a database row that outlasts the test, so it is cleared both
        // before and after.
        remettreMaitre();
        s.drive.definirOuvreur([this](const QUrl& url) { return navigateur.ouvrir(url); });
        fenetre = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // The upload is cancelled and the held pages answered first, so that no task is left
        // waiting for them. The window goes next, then the tasks get time to end, and the browser
        // threads are joined last.
        s.drive.annulerSauvegarde();
        navigateur.repondre();
        fenetre.reset();
        attendreFinTaches(20000);
        navigateur.attendre();
        remettreMaitre();
    }
    static void remettreMaitre()
    {
        ServeurTest::actuel().connexionRoot()->execute(
            QStringLiteral("UPDATE boutiques SET sauvegarde_poste_maitre=NULL WHERE id=1"));
    }

    // Skips hidden boxes, as a box already answered may still be a child of the window.
    QMessageBox* confirmation() const
    {
        for (QMessageBox* b : fenetre->findChildren<QMessageBox*>())
            if (b->isVisible()) return b;
        return nullptr;
    }
    void repondre(const QString& bouton)
    {
        QMessageBox* b = confirmation();
        ASSERT_NE(b, nullptr);
        // Returns right after the click, which may close the box whose buttons are being walked
        // through.
        for (QAbstractButton* a : b->buttons())
            if (a->text() == bouton) return a->click();
        FAIL() << "pas de bouton " << bouton.toStdString();
    }
    // The newest bar shown, and its colour.
    SnackBar* barre() const
    {
        // Read from the end, where the children added last are found.
        const QList<SnackBar*> barres = fenetre->findChildren<SnackBar*>();
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return *it;
        return nullptr;
    }
    QString message() const { return barre() ? barre()->texte() : QString(); }

    RacineTest racine;
    GoogleFactice google;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    NavigateurFactice navigateur;
    std::unique_ptr<QWidget> fenetre;
};

} // namespace
