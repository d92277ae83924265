// The one rule by which the tests refuse allocations, and what the program
// must do under it.
#pragma once

#include "values.h"

#include <algorithm>
#include <string>

// Whether the call-th allocation (counted from 1) is refused when the at-th
// is to fail: that one alone, or with from set every one from it on. at 0
// refuses none.
inline bool refused(long call, long at, bool from)
{
    return at != 0 && (call == at || (from && call > at));
}

// How many of a run's last allocations the program can do without, for
// the values in: the line's buffer, the last, for which a small one on the
// stack stands in; and, where the sort's first call merges its halves into
// an array of its own (the left half's largest value above the right
// half's least), the array of exactly n values the result then goes to,
// in whose place the sort's storage serves.
inline long spare(const values& in)
{
    const auto mid = in.begin() + static_cast<std::ptrdiff_t>(in.size() - in.size() / 2);
    const bool merges = in.size() >= 2 && *std::max_element(in.begin(), mid) > *std::min_element(mid, in.end());
    return merges ? 2 : 1;
}

// Whether a run of the whole program still writes its line when its at-th
// allocation of calls in all is refused (with from, every one from it on). A
// single refusal is got over by the second try; a heap that keeps refusing
// is got over only when all it refuses is among the last spare allocations.
inline bool survives(long at, long calls, bool from, long spare)
{
    return !from || at > calls - spare;
}

// What such a run ends with: its status and what it writes on stdout and
// stderr, for line the line it writes when it gets through.
struct faulted {
    int status;
    std::string out, err;
};
inline faulted underfault(long at, long calls, bool from, long spare, const std::string& line)
{
    if (survives(at, calls, from, spare))
        return {0, line, ""};
    return {1, "", "merge: memory exhausted\n"};
}
