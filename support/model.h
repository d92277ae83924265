// The sort's traffic in arrays, written plainly, to hold the real sort to:
// what mergesort must take and give back, in order, for given values, and
// where each array it takes stands in the call tree.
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

// What an array is to the call that takes it: its left or its right copy,
// or the array it merges into.
enum class role { left, right, merged };

// One array taken: its count, the depth of the call that took it (0 for the
// first call) and its role there.
struct taking {
    std::size_t n, depth;
    role as;
};

struct model {
    bool record = true;          // keep events and takes; when off, only count
    std::vector<traffic> events; // everything taken and given back, in order
    std::vector<taking> takes;   // every array taken, in order
    int arrays = 0;              // the arrays taken
    long merged = 0;             // of them, the merged ones

    // Sorts a, which lives in array self (-1 for the caller's), as
    // mergesort does at depth, and returns the array that holds the result.
    int sort(values& a, int self = -1, std::size_t depth = 0)
    {
        if (a.size() < 2)
            return self;
        const std::size_t nl = a.size() - a.size() / 2;
        const int left = take(nl, depth, role::left);
        const int right = take(a.size() - nl, depth, role::right);
        values l(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(nl)),
            r(a.begin() + static_cast<std::ptrdiff_t>(nl), a.end());
        const int sl = sort(l, left, depth + 1);
        const int sr = sort(r, right, depth + 1);
        int out = self;
        if (l.back() > r.front()) {
            out = take(a.size(), depth, role::merged);
            ++merged;
        }
        std::merge(l.begin(), l.end(), r.begin(), r.end(), a.begin());
        for (auto [sorted, half] : {std::pair{sl, left}, std::pair{sr, right}}) {
            if (sorted != half)
                give(sorted);
            give(half);
        }
        return out;
    }

private:
    int take(std::size_t n, std::size_t depth, role as)
    {
        if (record) {
            events.push_back({true, n});
            takes.push_back({n, depth, as});
        }
        return arrays++;
    }
    void give(int array)
    {
        if (record)
            events.push_back({false, static_cast<std::size_t>(array)});
    }
};
