// The one rule by which the tests refuse allocations, and what the program
// must do under it.
#pragma once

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
