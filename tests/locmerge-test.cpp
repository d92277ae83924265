#include "merge.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Merges l and r with locmerge, checks that both inputs are left as they
// were, and returns the merged values.
values merged(const values& l, const values& r)
{
    values lc = l, rc = r;
    int* out =
        locmerge(lc.data(), static_cast<std::uint32_t>(lc.size()), rc.data(), static_cast<std::uint32_t>(rc.size()));
    EXPECT_NE(out, nullptr);
    if (out == nullptr)
        return {};
    EXPECT_EQ(lc, l) << "left run changed";
    EXPECT_EQ(rc, r) << "right run changed";
    values v(out, out + l.size() + r.size());
    std::free(out);
    return v;
}

struct mergecase {
    values l, r, want;
};

TEST(locmerge, table)
{
    const mergecase cases[] = {
        {{1, 3, 5}, {2, 4}, {1, 2, 3, 4, 5}},
        {{7, 8}, {1, 2}, {1, 2, 7, 8}},
        {{1, 2}, {7, 8}, {1, 2, 7, 8}},
        {{2}, {2}, {2, 2}},
        {{-1}, {0}, {-1, 0}},
        {{1}, {-5}, {-5, 1}},
        {{INT_MAX}, {INT_MIN}, {INT_MIN, INT_MAX}},
        {{INT_MIN, 0, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN, 0, INT_MAX, INT_MAX}},
        {{}, {4, 5, 6}, {4, 5, 6}},
        {{4, 5, 6}, {}, {4, 5, 6}},
        {{}, {}, {}},
        {{1, 1, 1}, {0, 1, 2}, {0, 1, 1, 1, 1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merged(c.l, c.r), c.want) << "left size " << c.l.size() << ", right size " << c.r.size();
}

// Runs of every pair of sizes up to 40, values from a narrow range so that
// ties are common, against std::merge.
TEST(locmerge, sweep)
{
    std::mt19937 rng(12345);
    for (std::size_t nl = 0; nl <= 40; ++nl) {
        for (std::size_t nr = 0; nr <= 40; ++nr) {
            std::uniform_int_distribution<int> dist(-8, 8);
            values l(nl), r(nr);
            for (int& x : l)
                x = dist(rng);
            for (int& x : r)
                x = dist(rng);
            std::sort(l.begin(), l.end());
            std::sort(r.begin(), r.end());
            values want;
            std::merge(l.begin(), l.end(), r.begin(), r.end(), std::back_inserter(want));
            ASSERT_EQ(merged(l, r), want) << "sizes " << nl << " and " << nr;
        }
    }
}

} // namespace
