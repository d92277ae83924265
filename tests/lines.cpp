#include "lines.h"

#include <algorithm>
#include <climits>
#include <random>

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
