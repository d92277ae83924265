/*
 * Fills an array in one pass by index: the random and few-distinct shapes draw from a generator
 * seeded afresh on each call, the others depend on position and n alone.
 */
#include "data.h"

#include <algorithm>
#include <climits>
#include <random>

const char* shapename(shape s)
{
    switch (s) {
    case shape::random: return "random";
    case shape::ascending: return "ascending";
    case shape::descending: return "descending";
    case shape::organpipe: return "organpipe";
    case shape::fewdistinct: return "fewdistinct";
    case shape::allequal: return "allequal";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::vector<int> makeinput(shape s, std::size_t n, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> full(INT_MIN, INT_MAX);
    std::vector<int> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto k = static_cast<long long>(i), m = static_cast<long long>(n);
        switch (s) {
        case shape::random: v[i] = full(rng); break;
        case shape::ascending: v[i] = static_cast<int>(k); break;
        case shape::descending: v[i] = static_cast<int>(m - k); break;
        // Climbs to n / 2 and falls again: n = 6 gives 0 1 2 3 2 1.
        case shape::organpipe: v[i] = static_cast<int>(std::min(k, m - k)); break;
        case shape::fewdistinct: v[i] = static_cast<int>(rng() % 16); break;
        case shape::allequal: v[i] = 7; break;
        }
    }
    return v;
}
