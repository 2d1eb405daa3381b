#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A folder below the installation root that only the user may enter (0700), holding one
// file per key that only the user may read (0600). Every call resolves the folder from the
// current root. Failures throw Erreur with a French message that names the file, never
// its content.
class DossierSecret {
public:
    explicit DossierSecret(QString relatif);

    QString chemin() const;                     // the folder
    QString fichier(const QString& cle) const;  // the file of a key

    // The bytes kept under `cle`, or none when there is no such file.
    std::optional<QByteArray> lire(const QString& cle) const;
    // Replaces the file of `cle` at once (written beside it, then renamed).
    void ecrire(const QString& cle, const QByteArray& octets) const;
    // Removes the file of `cle`; a missing file is not an error.
    void supprimer(const QString& cle) const;

    // Keys name files: letters, digits, '_', '-' and '.', not starting with '.'.
    static bool cleValide(const QString& cle);

private:
    QString preparerDossier() const; // creates the folder if needed and makes it 0700
    QString relatif_;
};
