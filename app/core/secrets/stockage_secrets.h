#pragma once

#include "core/secrets/dossier_secret.h"

#include <QString>

#include <optional>

// The secure store of this PC: secrets kept by key for the user of the PC. Operations are
// synchronous and may be called from any thread.
class StockageSecrets {
public:
    virtual ~StockageSecrets() = default;

    // The value kept under `cle`, or none; throws Erreur when the store cannot be read.
    virtual std::optional<QString> lire(const QString& cle) = 0;
    // Throws Erreur when the value could not be kept.
    virtual void ecrire(const QString& cle, const QString& valeur) = 0;
    // Removes `cle`; a missing entry is not an error. Throws Erreur on failure.
    virtual void supprimer(const QString& cle) = 0;
    // What the store is, for the log ("trousseau du système", a folder…).
    virtual QString description() const = 0;

    // The store of this PC, chosen once per process at the first call: the system's keyring
    // when one answers, else files readable only by the user under the installation root
    // (StockageFichierSecrets). The choice is logged once.
    static StockageSecrets& systeme();
};

// Secrets as files: config/coffre below the installation root, the folder 0700 and one
// file per key 0600 holding the value in UTF-8. For PCs without a keyring service.
class StockageFichierSecrets : public StockageSecrets {
public:
    StockageFichierSecrets();

    std::optional<QString> lire(const QString& cle) override;
    void ecrire(const QString& cle, const QString& valeur) override;
    void supprimer(const QString& cle) override;
    QString description() const override;

    const DossierSecret& dossier() const { return dossier_; }

private:
    DossierSecret dossier_;
};
