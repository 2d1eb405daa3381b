#pragma once

// Where a benchmark finds its throwaway server. With a root folder (--racine): the port
// from DIR/mysql/port, the password of tarmelon_user from DIR/config/db_creds.json and the
// certificate authority from DIR/mysql/ssl/ca.pem (TARMELON_RACINE and TARMELON_BD_PORT are
// set to them). Without: TARMELON_BD_PORT (default 3307), TARMELON_BD_MOT_DE_PASSE, and
// TARMELON_RACINE for the certificate authority, server at 127.0.0.1.

#include "core/sql/connexion_mariadb.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

inline void ecrireBench(const QString& ligne)
{
    std::printf("%s\n", ligne.toUtf8().constData());
    std::fflush(stdout);
}

inline std::optional<ParametresConnexion> connexionBench(const QString& racine)
{
    ParametresConnexion c;
    if (!racine.isEmpty()) {
        QFile port(racine + QStringLiteral("/mysql/port"));
        QFile creds(racine + QStringLiteral("/config/db_creds.json"));
        if (!port.open(QIODevice::ReadOnly) || !creds.open(QIODevice::ReadOnly)) {
            ecrireBench(QStringLiteral("Serveur introuvable sous %1").arg(racine));
            return std::nullopt;
        }
        c.port = QString::fromUtf8(port.readAll()).trimmed().toUInt();
        c.motDePasse = QJsonDocument::fromJson(creds.readAll()).object().value(QStringLiteral("user_pwd")).toString();
        qputenv("TARMELON_RACINE", racine.toUtf8());
        qputenv("TARMELON_BD_PORT", QByteArray::number(c.port));
    } else {
        bool ok = false;
        const unsigned int port = qEnvironmentVariable("TARMELON_BD_PORT").toUInt(&ok);
        c.port = ok ? port : 3307;
        c.motDePasse = qEnvironmentVariable("TARMELON_BD_MOT_DE_PASSE");
    }
    const QString autorite = qEnvironmentVariable("TARMELON_RACINE") + QStringLiteral("/mysql/ssl/ca.pem");
    if (QFile::exists(autorite)) c.fichierAutorite = autorite;
    if (c.motDePasse.isEmpty()) {
        ecrireBench(QStringLiteral("Mot de passe de tarmelon_user inconnu (--racine ou TARMELON_BD_MOT_DE_PASSE)."));
        return std::nullopt;
    }
    return c;
}
