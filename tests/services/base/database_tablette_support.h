#pragma once

#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "services/base/credentials_support.h"
#include "services/base/database_service.h"
#include "support/tablette_factice.h"

#include <QJsonArray>

// A data layer of its own on a fake tablet: its secure store in memory, the tablet's port and
// time limit given, and a network search that probes only the addresses given.
class ServiceTablette : public DatabaseService {
public:
    static inline const QString appareilEssai = QStringLiteral("0123456789abcdef0123456789abcdef");
    static inline const QByteArray cleEssai = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

    explicit ServiceTablette(quint16 port, int delaiMs = 3000, QStringList adresses = {})
        : port_(port), delaiMs_(delaiMs), adresses_(std::move(adresses))
    {
    }
    ~ServiceTablette() override { attendreFinTaches(20000); }

    // The preference's text of a pairing with `hote`.
    static QString pairing(const QString& hote)
    {
        return QStringLiteral(R"({"hote":"%1","appareil":"%2"})").arg(hote, appareilEssai);
    }
    // Stores a pairing with `hote` (the installation root's preferences, this store) and starts.
    void demarrerJumele(const QString& hote = QStringLiteral("127.0.0.1"))
    {
        Preferences::ecrire(clePreferenceTablette, pairing(hote));
        coffre.entrees[cleSecretTablette] = QString::fromLatin1(cleEssai.toBase64());
        init(QString());
    }

    mutable StockageMemoire coffre;
    using DatabaseService::definirIntervalleReconnexion;

protected:
    StockageSecrets& stockageSecrets() const override { return coffre; }
    quint16 portClientTablette() const override { return port_; }
    int delaiClientTabletteMs() const override { return delaiMs_; }
    QStringList _adressesReseauLocal() const override { return adresses_; }

private:
    quint16 port_;
    int delaiMs_;
    QStringList adresses_;
};

// Makes `tablette` answer `op` with `reponse`, and everything else as it does by default.
inline void repondreOperation(TabletteFactice& tablette, const QString& op, TabletteFactice::Reponse reponse)
{
    tablette.repondreApi([&tablette, op, reponse](const TabletteFactice::Requete& r) {
        if (r.op() == op) return reponse;
        if (r.op() == QLatin1String("ping")) return tablette.ok(QStringLiteral("pong"));
        if (r.op() == QLatin1String("begin")) return tablette.ok(QStringLiteral("tx-1"));
        return tablette.ok(QJsonObject{{QStringLiteral("lignes"), QJsonArray()}, {QStringLiteral("aff"), 0}, {QStringLiteral("id"), 0}});
    });
}
