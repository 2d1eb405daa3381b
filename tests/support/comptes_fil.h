#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

// The kernel's accounts of one thread and of the cores it runs on, as the GUI watch reads them
// (support/surveillance_gui.cpp): from /proc/self/task/<tid>/schedstat, /proc/self/task/<tid>/sched
// and /proc/stat. Each reading is a pread of a file opened once, so that it costs no allocation.

// The kernel's account of a thread: nanoseconds run, nanoseconds waited for a core (both
// settled for a thread that sleeps), or false when it keeps none ("0 0 0").
bool lireCompte(int fdSchedstat, std::int64_t& executionNs, std::int64_t& attenteNs);

// The times the thread changed cores (se.nr_migrations of its sched file), or -1.
long migrationsFil(int fdSched);

// The time the host took from each core (the steal column of /proc/stat), in ticks, with the
// cores the thread may run on at the reading.
struct VolsCoeurs {
    bool lu = false;
    cpu_set_t coeurs;
    std::vector<long long> ticks; // by core
};
VolsCoeurs lireVols(int fdStat, pid_t tid);

// What the host can have taken from the thread between two readings, in ns: `avant` the ticks
// of the first reading, `apres` the second, `migrations` the thread's changes of core in
// between (-1: unknown), `resteNs` the interval's length less the thread's CPU time and its
// waits for a core over it (the only time in which it can have lost anything). See volPrisNs.
std::int64_t volSubiNs(const std::vector<long long>& avant, const VolsCoeurs& apres, long migrations,
                       std::int64_t resteNs);

// The bound itself, from each core's ticks taken over the interval (the cores the thread may
// run on): the thread is on one core at a time, on at most `migrations` + 1 of them, and the
// host takes its time from a core without regard to which thread is on it. So the thread lost
// at most the largest core's share over the interval, more only by what whole ticks hide when
// it moves (one tick a change of core), never more than the cores it used took in all, nor
// more than `resteNs`.
std::int64_t volPrisNs(std::vector<long long> ecartsTicks, long migrations, std::int64_t resteNs,
                       long ticksParSeconde);
