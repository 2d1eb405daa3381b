#pragma once

#include <QFileDevice>
#include <QString>

// Files that name people, amounts or secrets (backups, exports, the secrets' folders) are
// this user's alone, whatever the umask: the folder 0700, each file 0600.
inline constexpr QFileDevice::Permissions droitsDossierPrive =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions droitsFichierPrive = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates `dossier` when needed and makes it 0700, also when it was made by hand or by an
// older version. False when either step fails.
bool preparerDossierPrive(const QString& dossier);
