// The sort's traffic in arrays, written plainly, to hold the real sort to:
// what mergesort must take and give back, in order, for given values.
#pragma once

#include "values.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// One array taken, of what values, or given back: array number what, arrays
// numbered in the order they were taken.
struct traffic {
    bool take;
    std::size_t what;
    bool operator==(const traffic&) const = default;
};

// Sorting the values in a, which live in array self (-1 for the caller's),
// appends to t what mergesort must take and give back, in order, and
// returns the array that holds the result. a ends up sorted; arrays counts
// the arrays taken.
inline int model(values& a, int self, std::vector<traffic>& t, int& arrays)
{
    if (a.size() < 2)
        return self;
    const std::size_t nl = a.size() - a.size() / 2;
    const int left = arrays++, right = arrays++;
    t.push_back({true, nl});
    t.push_back({true, a.size() - nl});
    values l(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(nl)),
        r(a.begin() + static_cast<std::ptrdiff_t>(nl), a.end());
    const int sl = model(l, left, t, arrays);
    const int sr = model(r, right, t, arrays);
    int out = self;
    if (l.back() > r.front()) {
        out = arrays++;
        t.push_back({true, a.size()});
    }
    std::merge(l.begin(), l.end(), r.begin(), r.end(), a.begin());
    for (auto [sorted, half] : {std::pair{sl, left}, std::pair{sr, right}}) {
        if (sorted != half)
            t.push_back({false, static_cast<std::size_t>(sorted)});
        t.push_back({false, static_cast<std::size_t>(half)});
    }
    return out;
}
