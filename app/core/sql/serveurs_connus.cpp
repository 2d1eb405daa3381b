#include "core/sql/serveurs_connus.h"

#include "core/utils/erreur.h"
#include "core/utils/fichiers_prives.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

namespace {

QMutex verrouFichier; // connections of several threads may keep a server at once

QString cle(const QString& hote, unsigned int port)
{
    return hote.trimmed().toLower() + QLatin1Char(' ') + QString::number(port);
}

QByteArray lire(const QString& fichier)
{
    QFile f(fichier);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(1024 * 1024);
}

QByteArray chercher(const QByteArray& contenu, const QString& hote, unsigned int port)
{
    const QByteArray prefixe = cle(hote, port).toUtf8() + ' ';
    for (const QByteArray& ligne : contenu.split('\n')) {
        const QByteArray l = ligne.trimmed();
        if (l.startsWith(prefixe)) return l.mid(prefixe.size()).trimmed().toLower();
    }
    return {};
}

} // namespace

QByteArray ServeursConnus::empreinte(const QString& hote, unsigned int port) const
{
    QMutexLocker garde(&verrouFichier);
    return chercher(lire(fichier_), hote, port);
}

void ServeursConnus::retenir(const QString& hote, unsigned int port, const QByteArray& empreinte) const
{
    QMutexLocker garde(&verrouFichier);
    QByteArray contenu = lire(fichier_);
    if (!chercher(contenu, hote, port).isEmpty()) return;
    if (!contenu.isEmpty() && !contenu.endsWith('\n')) contenu.append('\n');
    contenu.append(cle(hote, port).toUtf8() + ' ' + empreinte.toLower() + '\n');
    preparerDossierPrive(QFileInfo(fichier_).absolutePath());
    QSaveFile f(fichier_);
    if (!f.open(QIODevice::WriteOnly) || f.write(contenu) != contenu.size() || !f.setPermissions(droitsFichierPrive)
        || !f.commit())
        throw Erreur(QStringLiteral("Impossible d'enregistrer le certificat du serveur dans %1 : %2")
                         .arg(fichier_, f.errorString()));
}

QString ServeursConnus::messageCertificatChange(const QString& hote, unsigned int port) const
{
    return QStringLiteral("Le certificat du serveur %1:%2 n'est plus celui de la première connexion : connexion refusée. "
                          "Si le serveur a été réinstallé, retirez la ligne « %3 » du fichier %4 pour accepter son "
                          "nouveau certificat.")
        .arg(hote)
        .arg(port)
        .arg(cle(hote, port), fichier_);
}
