#pragma once

#include "support/base_test.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

// A host that answers the MySQL port and asks for the password in the clear, on a thread of
// its own, until a connection brings a login: it greets as the shop's server does (TLS offered, the native
// login method), upgrades to TLS with the test server's certificate (so a client that holds
// the shop's authority would trust it by name only if it skipped the identity check), reads
// the login, then asks to switch to the cleartext method and keeps everything that comes.
// `recu()` is read once `attendre()` returned.
class MysqlClairFactice {
public:
    explicit MysqlClairFactice(const QHostAddress& adresse = QHostAddress::LocalHost)
    {
        const QString ssl = ServeurTest::actuel().racine + QStringLiteral("/mysql/ssl/");
        QFile fc(ssl + QStringLiteral("server-cert.pem"));
        QFile fk(ssl + QStringLiteral("server-key.pem"));
        if (fc.open(QIODevice::ReadOnly) && fk.open(QIODevice::ReadOnly)) {
            certificat_ = QSslCertificate(fc.readAll());
            cle_ = QSslKey(fk.readAll(), QSsl::Rsa);
        }
        fil_ = std::thread([this, adresse] { servir(adresse); });
        while (port_ == 0 && !fini_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~MysqlClairFactice() { attendre(); }

    bool pret() const { return !cle_.isNull() && port_ != 0; }
    quint16 port() const { return port_; }
    void attendre()
    {
        if (fil_.joinable()) fil_.join();
    }
    const QByteArray& recu() const { return recu_; }

    MysqlClairFactice(const MysqlClairFactice&) = delete;
    MysqlClairFactice& operator=(const MysqlClairFactice&) = delete;

private:
    class Ecoute : public QTcpServer {
    public:
        qintptr descripteur = -1;

    protected:
        void incomingConnection(qintptr d) override { descripteur = d; }
    };

    static QByteArray paquet(char sequence, const QByteArray& corps)
    {
        const int n = int(corps.size());
        QByteArray p;
        p.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(sequence);
        return p + corps;
    }

    void servir(const QHostAddress& adresse)
    {
        struct Fin {
            std::atomic<bool>& fini;
            ~Fin() { fini = true; }
        } fin{fini_};
        Ecoute ecoute;
        if (cle_.isNull() || !ecoute.listen(adresse)) return;
        port_ = ecoute.serverPort();
        // A client checks the server's certificate on a connection of its own first: the
        // connections are served in turn until one brings a login.
        for (int n = 0; n < 4 && recu_.isEmpty(); ++n) {
            ecoute.descripteur = -1;
            if (!ecoute.waitForNewConnection(10'000) || ecoute.descripteur < 0) return;
            servirUne(int(ecoute.descripteur));
        }
    }

    void servirUne(int d)
    {
        // The greeting and the request to switch to TLS go in the clear, on the bare socket:
        // the client starts its TLS handshake right after the request, and a buffered read
        // would keep those bytes from the TLS layer.
        const QByteArray accueil = QByteArray::fromHex(
            "0a352e352e352d31302e31312e31392d4d6172696144422d302b6465623132753100070000004a684e2c2e454d3500feff2d02"
            "00ff81150000000000001d0000005e5b2f762a674d2a282b3d31006d7973716c5f6e61746976655f70617373776f726400");
        const QByteArray premier = paquet(0, accueil);
        char demandeTls[4 + 32];
        if (::send(d, premier.constData(), size_t(premier.size()), 0) != premier.size()
            || ::recv(d, demandeTls, sizeof demandeTls, MSG_WAITALL) != ssize_t(sizeof demandeTls)) {
            ::close(d);
            return;
        }

        QSslSocket s;
        s.setSocketDescriptor(d);
        const auto lire = [&]() -> QByteArray {
            QByteArray tout = s.readAll(); // what came with the end of the handshake
            while (s.waitForReadyRead(2000)) tout += s.readAll();
            return tout;
        };
        s.setLocalCertificate(certificat_);
        s.setPrivateKey(cle_);
        s.setPeerVerifyMode(QSslSocket::VerifyNone);
        s.startServerEncryption();
        if (!s.waitForEncrypted(5000)) return;
        recu_ = lire(); // the login, with the scrambled password
        s.write(paquet(3, QByteArray("\xfe", 1) + "mysql_clear_password" + QByteArray(1, '\0')));
        s.flush();
        recu_ += lire();
    }

    QSslCertificate certificat_;
    QSslKey cle_;
    std::atomic<quint16> port_ = 0;
    std::atomic<bool> fini_ = false;
    QByteArray recu_;
    std::thread fil_;
};
