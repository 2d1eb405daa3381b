/*
 * Reads a thread's scheduling figures from open kernel files and turns two readings of the cores'
 * steal counters into an upper bound on the time the host took from that thread. lireVols gives
 * the counters at one moment, volSubiNs subtracts an earlier set from them, and volPrisNs caps the
 * result. A figure that cannot be read comes back as false, -1 or `lu` false, and an unusable
 * interval counts as 0 ns.
 */
#include "support/comptes_fil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include <unistd.h>

bool lireCompte(int fdSchedstat, std::int64_t& executionNs, std::int64_t& attenteNs)
{
    if (fdSchedstat < 0) return false;
    char texte[128];
    // Reading at offset 0 leaves the file position alone, so the same descriptor serves for each
    // reading.
    const ssize_t n = pread(fdSchedstat, texte, sizeof texte - 1, 0);
    if (n <= 0) return false;
    texte[n] = '\0';
    long long execution = 0, attente = 0;
    if (std::sscanf(texte, "%lld %lld", &execution, &attente) != 2) return false;
    executionNs = execution;
    attenteNs = attente;
    // The outputs are already written here, so a false result may leave zeros in them.
    return execution > 0;
}

long migrationsFil(int fdSched)
{
    if (fdSched < 0) return -1;
    char texte[8192];
    const ssize_t n = pread(fdSched, texte, sizeof texte - 1, 0);
    if (n <= 0) return -1;
    texte[n] = '\0';
    const char* p = std::strstr(texte, "se.nr_migrations");
    if (!p || !(p = std::strchr(p, ':'))) return -1;
    return std::strtol(p + 1, nullptr, 10);
}

VolsCoeurs lireVols(int fdStat, pid_t tid)
{
    VolsCoeurs v;
    CPU_ZERO(&v.coeurs);
    if (fdStat < 0 || sched_getaffinity(tid, sizeof v.coeurs, &v.coeurs) != 0) return v;
    char texte[16384];
    const ssize_t n = pread(fdStat, texte, sizeof texte - 1, 0);
    if (n <= 0) return v;
    texte[n] = '\0';
    // The total line "cpu " opens the file with no newline before it, so this search starts at the
    // first numbered core.
    for (const char* ligne = std::strstr(texte, "\ncpu"); ligne; ligne = std::strstr(ligne + 1, "\ncpu")) {
        int coeur = -1;
        unsigned long long u, ni, sy, id, io, irq, sirq, vol;
        if (std::sscanf(ligne + 4, "%d %llu %llu %llu %llu %llu %llu %llu %llu", &coeur, &u, &ni, &sy, &id, &io,
                        &irq, &sirq, &vol)
                != 9
            || coeur < 0 || coeur >= CPU_SETSIZE)
            continue;
        // Indexed by core number: a core absent from the file keeps 0.
        if (std::size_t(coeur) >= v.ticks.size()) v.ticks.resize(std::size_t(coeur) + 1, 0);
        v.ticks[std::size_t(coeur)] = (long long)vol;
    }
    v.lu = !v.ticks.empty();
    return v;
}

std::int64_t volPrisNs(std::vector<long long> ecartsTicks, long migrations, std::int64_t resteNs,
                       long ticksParSeconde)
{
    if (ecartsTicks.empty() || resteNs <= 0 || ticksParSeconde <= 0) return 0;
    std::sort(ecartsTicks.begin(), ecartsTicks.end(), std::greater<>());
    const std::size_t nombre =
        migrations < 0 ? ecartsTicks.size() : std::min(ecartsTicks.size(), std::size_t(migrations) + 1);
    long long somme = 0;
    for (std::size_t i = 0; i < nombre; ++i) somme += std::max(0LL, ecartsTicks[i]);
    // With gaps of 5, 2 and 0 ticks and one migration, two cores count: the sum is 7, the per-core
    // bound 5 + 1 = 6, so 6 ticks, or 60 ms at 100 ticks a second.
    const long long parCoeur = std::max(0LL, ecartsTicks.front()) + (long long)(nombre - 1);
    const std::int64_t ns = std::min(somme, parCoeur) * 1'000'000'000 / ticksParSeconde;
    return std::min(ns, resteNs);
}

std::int64_t volSubiNs(const std::vector<long long>& avant, const VolsCoeurs& apres, long migrations,
                       std::int64_t resteNs)
{
    if (avant.empty() || !apres.lu) return 0;
    std::vector<long long> ecarts;
    // Cores present in just one of the readings are left out, as are those outside the mask of the
    // second.
    for (std::size_t c = 0; c < std::min(avant.size(), apres.ticks.size()); ++c)
        if (CPU_ISSET(c, &apres.coeurs)) ecarts.push_back(apres.ticks[c] - avant[c]);
    static const long ticksParSeconde = sysconf(_SC_CLK_TCK);
    return volPrisNs(std::move(ecarts), migrations, resteNs, ticksParSeconde);
}
