#pragma once

#include "core/secrets/stockage_secrets.h"

// The system's keyring (the secret service of the desktop session), reached through
// QtKeychain. Its jobs are asynchronous and its job queue is not thread-safe, so every job
// of the process runs on one thread of its own; the calls here post the job there and wait
// for its end, at most a few seconds. After a job that never ended, the keyring counts as
// unavailable for the rest of the process.
class StockageTrousseau : public StockageSecrets {
public:
    // `service` groups the entries in the keyring; by default one group per installation root.
    explicit StockageTrousseau(QString service = serviceParDefaut(), int delaiMs = 15'000);

    std::optional<QString> lire(const QString& cle) override;
    void ecrire(const QString& cle, const QString& valeur) override;
    void supprimer(const QString& cle) override;
    QString description() const override;

    static QString serviceParDefaut();

    // Whether a keyring answers on this PC: a session bus with a secret service on it, and a
    // test read that ends within `delaiMs`. `raison` receives why not.
    static bool disponible(QString* raison, int delaiMs = 5'000);

private:
    QString service_;
    int delaiMs_;
};
