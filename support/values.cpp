#include "values.h"

#include "reference.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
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
    case shape::bounds: return "bounds";
    }
    return "?";
}

values makeinput(shape s, std::size_t n, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> full(INT_MIN, INT_MAX);
    values v(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto k = static_cast<long long>(i), m = static_cast<long long>(n);
        switch (s) {
        case shape::random: v[i] = full(rng); break;
        case shape::ascending: v[i] = static_cast<int>(k); break;
        case shape::descending: v[i] = static_cast<int>(m - k); break;
        case shape::organpipe: v[i] = static_cast<int>(std::min(k, m - k)); break;
        case shape::fewdistinct: v[i] = static_cast<int>(rng() % 16); break;
        case shape::allequal: v[i] = 7; break;
        case shape::bounds: v[i] = (rng() & 1) != 0 ? INT_MIN : INT_MAX; break;
        }
    }
    return v;
}

values descending(std::size_t n)
{
    return makeinput(shape::descending, n);
}

std::string sortedline(values v)
{
    std::sort(v.begin(), v.end());
    return refline(v);
}

values randomvalues(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> full(INT_MIN, INT_MAX);
    values v(n);
    for (int& x : v)
        x = full(rng);
    return v;
}

values fullwidth(std::size_t n, unsigned seed)
{
    values v = randomvalues(n, seed);
    for (int& x : v)
        x = INT_MIN + (x & 0x3fffffff);
    return v;
}

values linelength(std::size_t bytes)
{
    // Full-width values take 12 bytes with their blank; the rest, 0 to 11
    // bytes, goes to one value in front. A single byte cannot hold a value,
    // so then the lead takes 13: 2 + 11.
    const std::size_t lead = bytes % 12;
    values v;
    if (lead == 1) {
        v = {7, 1000000000};
    } else if (lead != 0) {
        int x = 1; // lead - 1 digits, then the blank
        for (std::size_t d = 2; d < lead; ++d)
            x *= 10;
        v = {x};
    }
    v.insert(v.end(), (bytes - (lead == 1 ? 13 : lead)) / 12, INT_MIN);
    return v;
}

std::vector<std::string> arguments(const values& v)
{
    std::vector<std::string> argv{"merge"};
    for (int x : v)
        argv.push_back(std::to_string(x));
    return argv;
}

int* heapcopy(const values& v)
{
    // Exactly what is held, so that a read or write one value past the end
    // falls outside the block, where valgrind sees even an aligned access.
    int* a = static_cast<int*>(std::malloc(v.empty() ? 1 : v.size() * sizeof(int)));
    if (a != nullptr && !v.empty())
        std::memcpy(a, v.data(), v.size() * sizeof(int));
    return a;
}
