// The one rule by which the tests refuse allocations, and what the program
// must do under it.
#pragma once

#include <string>

// Whether the call-th allocation (counted from 1) is refused when the at-th
// is to fail: that one alone, or with from set every one from it on. at 0
// refuses none.
inline bool refused(long call, long at, bool from)
{
    return at != 0 && (call == at || (from && call > at));
}

// Whether a run of the whole program still writes its line when its at-th
// allocation of calls in all is refused (with from, every one from it on). A
// single refusal is got over by the second try; a heap that keeps refusing
// is got over only when all it refuses is the line's buffer, the last
// allocation, for which a small one on the stack stands in.
inline bool survives(long at, long calls, bool from)
{
    return !from || at == calls;
}

// What such a run ends with: its status and what it writes on stdout and
// stderr, for line the line it writes when it gets through.
struct faulted {
    int status;
    std::string out, err;
};
inline faulted underfault(long at, long calls, bool from, const std::string& line)
{
    if (survives(at, calls, from))
        return {0, line, ""};
    return {1, "", "merge: memory exhausted\n"};
}
