// Plain, independent readings and writings that the fuzzers hold the
// program's fast ones to.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// atoi's reading as the C library's strtoll gives it, clamped to 32 bits:
// strtoll skips the C locale's white space, takes one sign and the digits,
// gives 0 where there are none, and saturates far beyond int's range.
inline int refvalue(const char* s)
{
    const long long v = std::strtoll(s, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The line printf would write for v: "%d " for each, then a newline.
inline std::string refline(const std::vector<int>& v)
{
    std::string s;
    char buf[16];
    for (int x : v)
        s.append(buf, static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%d ", x)));
    return s + "\n";
}
