#pragma once

#include <QString>

#include <optional>

// Which work station this PC is: a choice made on the PC and kept in its own preferences,
// not in the database.
class PosteLocalService {
public:
    static inline const QString cle = QStringLiteral("poste_travail_id_local");

    // The id of the postes_travail row assigned to this PC; none when unset or 0.
    static std::optional<int> getPosteAssigne();
    // Assigns this PC to a station, replacing any earlier choice. Both answer whether the
    // preferences file took the change.
    static bool assigner(int posteId);
    static bool retirerAssignation();
};
