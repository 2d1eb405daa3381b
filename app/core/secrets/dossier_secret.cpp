/*
 * Maps each key to one file of a folder and reads, replaces or removes that file. The three
 * operations check the key before building a path from it, and only writing creates the folder.
 */
#include "core/secrets/dossier_secret.h"

#include "core/utils/erreur.h"
#include "core/utils/fichiers_prives.h"
#include "core/utils/installation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

void verifierCle(const QString& cle)
{
    if (!DossierSecret::cleValide(cle))
        throw Erreur(QStringLiteral("Clé de stockage invalide : « %1 »").arg(cle));
}

} // namespace

DossierSecret::DossierSecret(QString relatif)
    : relatif_(std::move(relatif))
{
}

QString DossierSecret::chemin() const { return Installation::chemin(relatif_); }

// Joins the key as it comes; the operations call verifierCle first.
QString DossierSecret::fichier(const QString& cle) const { return chemin() + QLatin1Char('/') + cle; }

bool DossierSecret::cleValide(const QString& cle)
{
    // One first character, then up to 127 more. "db.main" passes; "", ".x", "-x" and "a/b" fail,
    // so a key cannot climb out of the folder.
    static const QRegularExpression motif(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,127}$"));
    return motif.match(cle).hasMatch();
}

QString DossierSecret::preparerDossier() const
{
    const QString dossier = chemin();
    if (!preparerDossierPrive(dossier))
        throw Erreur(QStringLiteral("Impossible de créer le dossier %1 ou de le réserver à l'utilisateur").arg(dossier));
    return dossier;
}

std::optional<QByteArray> DossierSecret::lire(const QString& cle) const
{
    verifierCle(cle);
    QFile f(fichier(cle));
    // No file gives none, whereas an empty file gives an empty array.
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw Erreur(QStringLiteral("Lecture de %1 impossible : %2").arg(f.fileName(), f.errorString()));
    return f.readAll();
}

void DossierSecret::ecrire(const QString& cle, const QByteArray& octets) const
{
    verifierCle(cle);
    preparerDossier();
    // QSaveFile writes to a temporary file, so the old content stays in place until commit()
    // succeeds and an early throw discards the new bytes.
    QSaveFile f(fichier(cle));
    // The new file is made private before the first byte goes in.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(droitsFichierPrive))
        throw Erreur(QStringLiteral("Écriture de %1 impossible : %2").arg(f.fileName(), f.errorString()));
    // A short write counts as a failure and stops before commit().
    if (f.write(octets) != octets.size() || !f.commit())
        throw Erreur(QStringLiteral("Écriture de %1 impossible : %2").arg(f.fileName(), f.errorString()));
}

void DossierSecret::supprimer(const QString& cle) const
{
    verifierCle(cle);
    QFile f(fichier(cle));
    // Makes a second removal of the same key succeed quietly.
    if (!f.exists()) return;
    if (!f.remove())
        throw Erreur(QStringLiteral("Suppression de %1 impossible : %2").arg(f.fileName(), f.errorString()));
}
