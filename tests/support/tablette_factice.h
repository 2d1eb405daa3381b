#pragma once

#include "core/tablette/chiffrement_tablette.h"
#include "core/tablette/objet_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <memory>

// A tablet of the shop on 127.0.0.1 (ephemeral port), served by a thread of its own so that
// a test may block on a call. It opens every /api envelope with the link key and checks it
// (device identifier `a`, keys in order, `t` near now, `n` 32 hexadecimal digits never seen
// before); what breaks a rule goes to `anomalies()` and is answered 400. Each path answers
// through a replaceable function (read on the tablet's thread): by default /api answers
// "pong" to "ping", "tx-1" to "begin" and an empty result to everything else, and /jumelage
// answers an empty object. Connections stay open between requests.
class TabletteFactice {
public:
    struct Requete {
        QString chemin;
        QHash<QByteArray, QByteArray> entetes; // names in lower case
        QByteArray corps;
        QByteArray texteCharge; // /api: the opened payload, as sent
        QJsonObject charge;     // /api: the same, parsed
        QString op() const { return charge.value(QStringLiteral("op")).toString(); }
    };
    struct Reponse {
        int statut = 200;
        QByteArray corps;
        QByteArray type = "application/json";
        bool retenue = false; // no answer at all
        bool sansFin = false; // a status, then a body that never ends
    };
    using Repondeur = std::function<Reponse(const Requete&)>;

    // On `adresse` (127.0.0.x: another "tablet" of the same PC) and `port` (0: ephemeral;
    // `ecoute()` tells whether it could be taken).
    TabletteFactice(QString appareil, QByteArray cle, const QHostAddress& adresse = QHostAddress::LocalHost,
                    quint16 port = 0)
        : appareil_(std::move(appareil)), cle_(std::move(cle))
    {
        api_ = [this](const Requete& r) {
            if (r.op() == QLatin1String("ping")) return ok(QStringLiteral("pong"));
            if (r.op() == QLatin1String("begin")) return ok(QStringLiteral("tx-1"));
            return ok(QJsonObject{{QStringLiteral("lignes"), QJsonArray()}, {QStringLiteral("aff"), 0}, {QStringLiteral("id"), 0}});
        };
        jumelage_ = [](const Requete&) { return brute(200, "{}"); };
        fil_.start();
        contexte_ = new QObject;
        contexte_->moveToThread(&fil_);
        QMetaObject::invokeMethod(contexte_, [this, adresse, port] {
            auto* serveur = new QTcpServer(contexte_);
            ecoute_ = serveur->listen(adresse, port);
            port_ = serveur->serverPort();
            QObject::connect(serveur, &QTcpServer::newConnection, contexte_, [this, serveur] {
                while (QTcpSocket* socket = serveur->nextPendingConnection()) _servir(socket);
            });
        }, Qt::BlockingQueuedConnection);
    }
    ~TabletteFactice()
    {
        QMetaObject::invokeMethod(contexte_, [this] { delete contexte_; }, Qt::BlockingQueuedConnection);
        fil_.quit();
        fil_.wait();
    }

    quint16 port() const { return port_; }
    bool ecoute() const { return ecoute_; }
    const QString& appareil() const { return appareil_; }
    const QByteArray& cle() const { return cle_; }

    void repondreApi(Repondeur repondeur)
    {
        QMutexLocker v(&verrou_);
        api_ = std::move(repondeur);
    }
    // Serves every device whose key `cles` gives (empty: unknown, answered 403), instead of
    // the one device of the constructor: a tablet with several paired stations.
    void servirAppareils(std::function<QByteArray(const QString& appareil)> cles)
    {
        QMutexLocker v(&verrou_);
        cles_ = std::move(cles);
    }
    void repondreJumelage(Repondeur repondeur)
    {
        QMutexLocker v(&verrou_);
        jumelage_ = std::move(repondeur);
    }

    // A status 200 whose body is `contenu` sealed with the link key.
    Reponse scellee(const QJsonObject& contenu) const
    {
        ObjetJson objet;
        for (auto it = contenu.constBegin(); it != contenu.constEnd(); ++it) objet.ajouter(it.key(), it.value());
        const MessageScelle scelle = ChiffrementTablette::chiffrer(cle_, objet);
        return brute(200, ObjetJson().ajouter(QStringLiteral("iv"), scelle.iv).ajouter(QStringLiteral("d"), scelle.d).texte());
    }
    Reponse ok(const QJsonValue& valeur) const { return scellee({{QStringLiteral("ok"), valeur}}); }
    Reponse erreur(const QString& texte) const { return scellee({{QStringLiteral("erreur"), texte}}); }
    static Reponse brute(int statut, const QByteArray& corps, const QByteArray& type = "application/json")
    {
        Reponse r;
        r.statut = statut;
        r.corps = corps;
        r.type = type;
        return r;
    }
    static Reponse retenue()
    {
        Reponse r;
        r.retenue = true;
        return r;
    }
    static Reponse sansFin()
    {
        Reponse r;
        r.sansFin = true;
        return r;
    }

    QList<Requete> requetes() const
    {
        QMutexLocker v(&verrou_);
        return requetes_;
    }
    // The operations of the /api requests, in arrival order.
    QStringList operations() const
    {
        QStringList ops;
        for (const Requete& r : requetes())
            if (r.chemin == QLatin1String("/api")) ops << r.op();
        return ops;
    }
    QStringList anomalies() const
    {
        QMutexLocker v(&verrou_);
        return anomalies_;
    }

private:
    void _servir(QTcpSocket* socket)
    {
        auto tampon = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, tampon] {
            *tampon += socket->readAll();
            for (;;) {
                const qsizetype fin = tampon->indexOf("\r\n\r\n");
                if (fin < 0) return;
                Requete requete;
                const QList<QByteArray> lignes = tampon->left(fin).split('\n');
                for (qsizetype i = 1; i < lignes.size(); ++i) {
                    const qsizetype deux = lignes[i].indexOf(':');
                    if (deux >= 0) requete.entetes.insert(lignes[i].left(deux).trimmed().toLower(), lignes[i].mid(deux + 1).trimmed());
                }
                const qsizetype longueur = requete.entetes.value("content-length").toLongLong();
                if (tampon->size() < fin + 4 + longueur) return;
                requete.chemin = QString::fromLatin1(lignes.first().trimmed().split(' ').value(1));
                requete.corps = tampon->mid(fin + 4, longueur);
                tampon->remove(0, fin + 4 + longueur);
                if (!_repondre(socket, _traiter(requete))) return;
            }
        });
    }

    Reponse _traiter(Requete& requete)
    {
        Repondeur repondeur;
        QString anomalie;
        if (requete.chemin == QLatin1String("/api")) {
            anomalie = _ouvrir(requete);
            QMutexLocker v(&verrou_);
            repondeur = api_;
        } else {
            QMutexLocker v(&verrou_);
            repondeur = jumelage_;
        }
        {
            QMutexLocker v(&verrou_);
            requetes_.append(requete);
            if (!anomalie.isEmpty()) anomalies_.append(anomalie);
        }
        if (anomalie == QLatin1String("appareil inconnu") && servirPlusieurs()) return brute(403, R"({"refus":"Appareil inconnu"})");
        if (!anomalie.isEmpty()) return brute(400, R"({"refus":"enveloppe invalide"})");
        return repondeur(requete);
    }

    bool servirPlusieurs() const
    {
        QMutexLocker v(&verrou_);
        return bool(cles_);
    }
    QByteArray cleDe(const QString& appareil) const
    {
        std::function<QByteArray(const QString&)> cles;
        {
            QMutexLocker v(&verrou_);
            cles = cles_;
        }
        if (cles) return cles(appareil);
        return appareil == appareil_ ? cle_ : QByteArray();
    }

    // Opens and checks the envelope of a data request; the anomaly found, or nothing.
    QString _ouvrir(Requete& requete)
    {
        static const QRegularExpression ordreEnveloppe(QStringLiteral(R"(^\{"a":"[^"]*","iv":"[^"]*","d":"[^"]*"\}$)"));
        if (!ordreEnveloppe.match(QString::fromUtf8(requete.corps)).hasMatch()) return QStringLiteral("enveloppe mal formée");
        const QJsonObject enveloppe = QJsonDocument::fromJson(requete.corps).object();
        const QString appareil = enveloppe.value(QStringLiteral("a")).toString();
        const QByteArray cle = cleDe(appareil);
        if (cle.isEmpty()) return QStringLiteral("appareil inconnu");
        try {
            requete.texteCharge = ChiffrementTablette::ouvrirGcm(cle, QByteArray::fromBase64(enveloppe.value(QStringLiteral("iv")).toString().toLatin1()),
                                                                 QByteArray::fromBase64(enveloppe.value(QStringLiteral("d")).toString().toLatin1()));
        } catch (const std::exception&) {
            return QStringLiteral("charge illisible");
        }
        requete.charge = QJsonDocument::fromJson(requete.texteCharge).object();
        static const QRegularExpression ordreCharge(QStringLiteral(R"x(^\{"op":.*,"t":\d+,"n":"([0-9a-f]{32})"\}$)x"));
        const QRegularExpressionMatch forme = ordreCharge.match(QString::fromUtf8(requete.texteCharge));
        if (!forme.hasMatch()) return QStringLiteral("charge mal formée");
        const qint64 ecart = QDateTime::currentMSecsSinceEpoch() - requete.charge.value(QStringLiteral("t")).toInteger();
        if (ecart < -60000 || ecart > 60000) return QStringLiteral("heure hors limite");
        QMutexLocker v(&verrou_);
        if (noncesVus_.contains(forme.captured(1))) return QStringLiteral("nonce rejoué");
        noncesVus_.insert(forme.captured(1));
        return {};
    }

    // Writes the answer; false when the connection is left to a held or endless answer.
    static bool _repondre(QTcpSocket* socket, const Reponse& reponse)
    {
        if (reponse.retenue) return false;
        QByteArray entete = "HTTP/1.1 " + QByteArray::number(reponse.statut) + " X\r\nContent-Type: " + reponse.type + "\r\n";
        if (reponse.sansFin) {
            socket->write(entete + "Connection: close\r\n\r\n");
            // 1 MiB more whenever the client has taken most of the last; at most 1 GiB.
            auto envoye = std::make_shared<qint64>(0);
            const auto nourrir = [socket, envoye] {
                while (socket->bytesToWrite() < 2 * 1024 * 1024 && *envoye < qint64(1) << 30) {
                    socket->write(QByteArray(1024 * 1024, 'x'));
                    *envoye += 1024 * 1024;
                }
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, nourrir);
            nourrir();
            return false;
        }
        socket->write(entete + "Content-Length: " + QByteArray::number(reponse.corps.size()) + "\r\n\r\n" + reponse.corps);
        return true;
    }

    const QString appareil_;
    const QByteArray cle_;
    mutable QMutex verrou_;
    Repondeur api_;
    Repondeur jumelage_;
    std::function<QByteArray(const QString&)> cles_;
    QList<Requete> requetes_;
    QStringList anomalies_;
    QSet<QString> noncesVus_;
    QThread fil_;
    QObject* contexte_ = nullptr;
    quint16 port_ = 0;
    bool ecoute_ = false;
};
