#pragma once

#include "core/sql/connexion_sql.h"

#include <type_traits>

// What the worker of a write hands back to its screen: the service's answer, or that the
// commit got no answer (`inconnue`: the move may be recorded, the screen offers a retry with
// the same token).
template <class T>
struct IssueEcriture {
    T reponse{};
    bool inconnue = false;
};

// Runs `ecriture` on the worker and turns "outcome unknown" into an answer; every other
// exception goes on to the task's failure handler.
template <class Ecriture>
auto essayerEcriture(Ecriture&& ecriture) -> IssueEcriture<std::invoke_result_t<Ecriture&>>
{
    try {
        return {ecriture(), false};
    } catch (const ErreurBd& e) {
        if (!e.issueInconnue()) throw;
        return {{}, true};
    }
}
