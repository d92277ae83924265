#include "merge.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What one mergesort call did: its sorted values, whether it returned the
// given array, and what the given array held afterwards.
struct outcome {
    values sorted;
    bool same = false;
    values given;
};

outcome sortcopy(const values& in)
{
    auto n = static_cast<std::uint32_t>(in.size());
    int* a = heapcopy(in);
    int* r = mergesort(a, n);
    outcome o;
    if (r == nullptr) {
        ADD_FAILURE() << "mergesort returned nullptr";
    } else {
        o.sorted.assign(r, r + n);
        o.same = r == a;
        o.given.assign(a, a + n);
        if (r != a)
            std::free(r);
    }
    std::free(a);
    return o;
}

struct sortcase {
    values in, want;
    bool same; // the given array comes back, rather than a new one
};

TEST(mergesort, table)
{
    const sortcase cases[] = {
        {{}, {}, true},
        {{7}, {7}, true},
        {{2, 1}, {1, 2}, false},
        {{1, 2}, {1, 2}, true},
        {{2, 1, 3, 4}, {1, 2, 3, 4}, true},
        {{3, 1, 2}, {1, 2, 3}, false},
        {{1, 4, 4, 5}, {1, 4, 4, 5}, true},
        {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, false},
        {{2147483647, -2147483648}, {-2147483648, 2147483647}, false},
        {{5, -2, 5, 0}, {-2, 0, 5, 5}, false},
        {{3, 3, 3}, {3, 3, 3}, true},
    };
    for (const auto& c : cases) {
        outcome o = sortcopy(c.in);
        EXPECT_EQ(o.sorted, c.want);
        EXPECT_EQ(o.same, c.same) << "input size " << c.in.size();
        // A new array leaves the given one exactly as it was.
        EXPECT_EQ(o.given, c.same ? c.want : c.in);
    }
}

// Every size up to 1100 in every shape, against std::sort. The seed is
// fixed, so that a failure replays; --gtest_random_seed=N tries another.
TEST(mergesort, sweep)
{
    const int flag = GTEST_FLAG_GET(random_seed);
    const unsigned seed = flag != 0 ? static_cast<unsigned>(flag) : 20261218u;
    for (shape kind : shapes) {
        for (std::size_t n = 0; n <= 1100; ++n) {
            values in = makeinput(kind, n, seed + n);
            values want = in;
            std::sort(want.begin(), want.end());
            outcome o = sortcopy(in);
            auto at = std::mismatch(o.sorted.begin(), o.sorted.end(), want.begin(), want.end());
            ASSERT_EQ(at.first, o.sorted.end())
                << shapename(kind) << " input, seed " << seed << ", size " << n << ": index "
                << (at.first - o.sorted.begin()) << " holds " << *at.first << ", want " << *at.second;
            ASSERT_EQ(o.given, o.same ? want : in) << shapename(kind) << ", seed " << seed << ", size " << n;
            if (std::is_sorted(in.begin(), in.end())) {
                ASSERT_TRUE(o.same) << "sorted input came back in a new array, size " << n;
            }
        }
    }
}

} // namespace
