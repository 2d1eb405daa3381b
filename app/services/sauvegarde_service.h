#pragma once

#include <atomic>

class CredentialsService;

// Local backups of the shop database. This version offers no backup on this PC
// (`estDisponibleLocalement` false), so that nothing waits for one at start or at exit;
// the dump, the automatic backups and the restore come with the backup services.
class SauvegardeService {
public:
    explicit SauvegardeService(CredentialsService& coffre);

    bool estDisponibleLocalement() const { return false; }
    void init() {}
    // The automatic backup made before the program exits; false when none was made.
    bool sauvegarderAuto() { return false; }

private:
    CredentialsService& coffre_;
};

// Off-site copies of the automatic backups; started after the local backups.
class GoogleDriveBackupService {
public:
    explicit GoogleDriveBackupService(SauvegardeService& sauvegarde);
    void init() {}
    // A till closing was recorded: the off-site copy may be brought forward. Returns at once.
    void notifierArretCaisse() { ++arretsNotifies_; }
    int arretsNotifies() const { return arretsNotifies_; }

private:
    SauvegardeService& sauvegarde_;
    std::atomic<int> arretsNotifies_{0};
};
